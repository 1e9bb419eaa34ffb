/*
 * Keeps the slots in one static array, so objects of derived classes and the free functions all
 * see the same values, and checks each index before use.
 */
#include "Dravik/config/DataCollab.h"

#include <cstring>

long long cDataCollab::m_Data[cDataCollab::kSlotCount] = {};
bool cDataCollab::m_Initialized = false;

namespace {
bool InTable(int slot) { return slot >= 0 && slot < cDataCollab::kSlotCount; }
}  // namespace

cDataCollab::cDataCollab() {
  // The static puts do not set the mark, so values stored before the first object is built are
  // wiped here.
  if (!m_Initialized) Init();
}

void cDataCollab::Init() {
  std::memset(m_Data, 0, sizeof m_Data);
  m_Initialized = true;
}

std::int32_t cDataCollab::CoGetValue(int slot) {
  if (!InTable(slot)) return 0;
  // Cuts to the low half through unsigned types: -1 is stored as 64 one bits and comes back as -1,
  // while a pointer would lose its upper half.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(m_Data[slot])));
}

void cDataCollab::CoPutValue(int slot, std::int32_t value) {
  if (InTable(slot)) m_Data[slot] = value;
}

long long cDataCollab::CoGetPtr(int slot) { return InTable(slot) ? m_Data[slot] : 0; }

void cDataCollab::CoPutPtr(int slot, long long value) {
  if (InTable(slot)) m_Data[slot] = value;
}

void cDataCollab::WriteLogFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogFmtV(format, args);
  va_end(args);
}

void cDataCollab::WriteLogFmtX(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogFmtXV(format, args);
  va_end(args);
}

void cDataCollab::ResetForTests() {
  std::memset(m_Data, 0, sizeof m_Data);
  m_Initialized = false;
}

std::int32_t CoGetValue(int slot) { return cDataCollab::CoGetValue(slot); }
void CoPutValue(int slot, std::int32_t value) { cDataCollab::CoPutValue(slot, value); }

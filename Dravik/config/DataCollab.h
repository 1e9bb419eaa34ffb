// The analysis parameter table: one process-wide table of 100 numbered slots
// of 64 bits through which every analysis class shares its inputs, settings
// and results (the analysis does not use the collaboration bus).
//
// A 32-bit value is stored sign-extended and read back as its low 32 bits; a
// pointer takes a whole slot. A slot outside 0..99 reads 0 and ignores
// writes. The table is not locked: it belongs to the thread that runs the
// analysis.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Dravik/config/AnalysisLog.h"

class cDataCollab {
 public:
  static constexpr int kSlotCount = 100;

  // Clears the table when it was not yet initialised.
  cDataCollab();

  // Clears the table, always.
  static void Init();

  static std::int32_t CoGetValue(int slot);
  static void CoPutValue(int slot, std::int32_t value);
  static long long CoGetPtr(int slot);
  static void CoPutPtr(int slot, long long value);

  // The text a slot points at, or null.
  static const char* CoGetText(int slot) { return reinterpret_cast<const char*>(CoGetPtr(slot)); }

  // The analysis log, reached through the class so that inside an analysis
  // class these names always mean the analysis log, even where the engine
  // log's functions of the same names are visible too (the engine's
  // WriteLogFmt(category, level, format, ...) would otherwise win the
  // overload for calls such as WriteLogFmt("%d %s", n, text)).
  static void ClearLog() { ::ClearLog(); }
  static void WriteLog(const char* text) { ::WriteLog(text); }
  static void WriteLogX(const char* text) { ::WriteLogX(text); }
  static void WriteLogInt(const char* text, std::int32_t value) { ::WriteLogInt(text, value); }
  static void WriteLogFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void WriteLogFmtX(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // Tests: forgets the table and its initialised mark.
  static void ResetForTests();

 private:
  static long long m_Data[kSlotCount];
  static bool m_Initialized;
};

// The free forms of the slot access.
std::int32_t CoGetValue(int slot);
void CoPutValue(int slot, std::int32_t value);

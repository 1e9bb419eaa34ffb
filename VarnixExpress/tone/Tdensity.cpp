/*
 * Keeps two shared 65536-entry lookup tables, one from linear 16-bit values to density scaled over
 * 0 to 4.9, the other back. Tables are built on request, not by the constructors, which just count
 * live objects. One mutex guards the count and both pointers.
 */
#include "VarnixExpress/tone/Tdensity.h"

#include <cmath>
#include <mutex>
#include <new>

std::int32_t Tdensity::m_refCount = 0;
unsigned short* Tdensity::m_toDensity = nullptr;
unsigned short* Tdensity::m_toRadiance = nullptr;

namespace {

std::mutex& tableLock() {
  static std::mutex lock;
  return lock;
}

constexpr int kEntries = 65536;

// The caller must hold tableLock(), which is not recursive. An existing table counts as success.
bool buildDensityLocked() {
  if (Tdensity::m_toDensity) return true;
  unsigned short* t = new (std::nothrow) unsigned short[kEntries];
  if (!t) return false;
  for (int v = 1; v < kEntries; ++v) {
    const double d = -std::log10(v / 65535.0);
    t[v] = d > 4.9 ? 65535 : static_cast<unsigned short>(d * 65535 / 4.9);
  }
  // Zero has no finite logarithm, so it shares the density of 1, 64417.
  t[0] = t[1];
  Tdensity::m_toDensity = t;
  return true;
}

bool buildRadianceLocked() {
  if (Tdensity::m_toRadiance) return true;
  unsigned short* t = new (std::nothrow) unsigned short[kEntries];
  if (!t) return false;
  for (int c = 0; c < kEntries; ++c) {
    const double d = c / 65535.0 * 4.9;
    // Truncates: code 0 gives 65535, code 65535 gives 0.
    t[c] = static_cast<unsigned short>(65535 * std::pow(10.0, -d));
  }
  Tdensity::m_toRadiance = t;
  return true;
}

}  // namespace

Tdensity::Tdensity() {
  std::lock_guard<std::mutex> guard(tableLock());
  ++m_refCount;
}

Tdensity::Tdensity(const Tdensity&) {
  std::lock_guard<std::mutex> guard(tableLock());
  ++m_refCount;
}

Tdensity::~Tdensity() {
  std::lock_guard<std::mutex> guard(tableLock());
  --m_refCount;
  // The last object frees both tables; null pointers let a later build start afresh.
  if (m_refCount <= 0) {
    delete[] m_toDensity;
    delete[] m_toRadiance;
    m_toDensity = nullptr;
    m_toRadiance = nullptr;
  }
}

bool Tdensity::buildTables() {
  std::lock_guard<std::mutex> guard(tableLock());
  const bool density = buildDensityLocked();
  // Runs even if the density table failed, so one table may exist after false.
  const bool radiance = buildRadianceLocked();
  return density && radiance;
}

bool Tdensity::buildDensityTable() {
  std::lock_guard<std::mutex> guard(tableLock());
  return buildDensityLocked();
}

bool Tdensity::buildRadianceTable() {
  std::lock_guard<std::mutex> guard(tableLock());
  return buildRadianceLocked();
}

/*
 * Keeps counts per level and answers percentile, mean and share questions on them, either in
 * levels or rescaled to a caller's range. reallocate is the one place that changes the storage,
 * and it holds the rule the rest relies on: m_levels is above zero only while m_counts points to
 * that many counters. An empty or failed allocation therefore behaves as a histogram without
 * levels.
 */
#include "VarnixExpress/analysis/Thistogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "VarnixExpress/tone/Ttonemap.h"

Thistogram::Thistogram(int levels) { reallocate(levels); }

Thistogram::Thistogram(const Thistogram& other) {
  if (reallocate(other.m_levels) && m_levels > 0)
    std::memcpy(m_counts, other.m_counts, sizeof(std::uint32_t) * static_cast<std::size_t>(m_levels));
}

Thistogram::~Thistogram() { delete[] m_counts; }

bool Thistogram::reallocate(int levels) {
  delete[] m_counts;
  m_counts = nullptr;
  m_levels = 0;
  if (levels <= 0) return true;
  // The trailing parentheses zero the counters; m_levels is set only once the storage exists.
  m_counts = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(levels)]();
  if (!m_counts) return false;
  m_levels = levels;
  return true;
}

Thistogram& Thistogram::operator=(const Thistogram& other) {
  if (this == &other) return *this;
  // Storage of equal size is reused. If a new allocation fails, this histogram is left without
  // levels.
  if (m_levels != other.m_levels && !reallocate(other.m_levels)) return *this;
  if (m_levels > 0 && other.m_counts)
    std::memcpy(m_counts, other.m_counts, sizeof(std::uint32_t) * static_cast<std::size_t>(m_levels));
  return *this;
}

void Thistogram::init() {
  if (m_counts) std::fill(m_counts, m_counts + m_levels, 0u);
}

std::uint32_t Thistogram::count(int i) const {
  if (!m_counts || i < 0 || i >= m_levels) return 0;
  return m_counts[i];
}

double Thistogram::doCount() const {
  // Summed as a double, since the total of many 32-bit counts can exceed 32 bits.
  double total = 0.0;
  for (int i = 0; i < m_levels; ++i) total += m_counts[i];
  return total;
}

double Thistogram::average() const {
  double total = 0.0, weighted = 0.0;
  for (int i = 0; i < m_levels; ++i) {
    total += m_counts[i];
    weighted += static_cast<double>(i) * m_counts[i];
  }
  return total > 0.0 ? weighted / total : 0.0;
}

double Thistogram::average(int range) const {
  if (m_levels <= 0) return 0.0;
  return average() * range / m_levels;
}

int Thistogram::minLevel(double percent) const {
  if (!m_counts || m_levels <= 0) return 0;
  // With counts 10, 20, 30, 40 and 25 percent the target is 25; the running totals 10 and 30 give
  // level 1. A histogram with no counts has target 0 and gives level 0.
  const double target = percent / 100.0 * doCount();
  double sum = 0.0;
  int i = 0;
  for (; i < m_levels - 1; ++i) {
    sum += m_counts[i];
    if (!(sum < target)) break;
  }
  return i;
}

int Thistogram::maxLevel(double percent) const {
  if (!m_counts || m_levels <= 0) return 0;
  const double target = percent / 100.0 * doCount();
  double sum = 0.0;
  // The same walk from the top, so a histogram with no counts gives the highest level.
  int i = m_levels - 1;
  for (; i > 0; --i) {
    sum += m_counts[i];
    if (!(sum < target)) break;
  }
  return i;
}

namespace {
int toRange(int level, int range, int levels) {
  if (levels <= 0) return 0;
  // Level 125 of 4096 becomes 2000 on a range of 65536, and the top level 4095 becomes 65520, not
  // the full range.
  return static_cast<int>(static_cast<double>(level) * range / levels + 0.5);
}
}  // namespace

int Thistogram::minLevel(double percent, int range) const { return toRange(minLevel(percent), range, m_levels); }
int Thistogram::maxLevel(double percent, int range) const { return toRange(maxLevel(percent), range, m_levels); }

double Thistogram::integralPercent(int level) const {
  if (!m_counts || m_levels <= 0) return 0.0;
  // Clamping lets the range overload pass values at or past either end, such as value equal to
  // range, which computes one level too many.
  level = std::clamp(level, 0, m_levels - 1);
  double partial = 0.0;
  for (int i = 0; i <= level; ++i) partial += m_counts[i];
  const double total = doCount();
  return total > 0.0 ? 100.0 * partial / total : 0.0;
}

double Thistogram::integralPercent(int value, int range) const {
  if (range == 0) return 0.0;
  return integralPercent(static_cast<int>(static_cast<double>(value) / range * m_levels + 0.5));
}

void Thistogram::tonemap(const Ttonemap& map, const Thistogram& source) {
  if (!m_counts || m_levels <= 0) return;
  // Clears before source is read, so source has to be another histogram. A map with fewer entries
  // than there are levels leaves the counts at zero.
  init();
  const int ratio = map.size() / m_levels;
  if (ratio <= 0 || !map.map()) return;
  // For 65536 entries and 4096 levels the ratio is 16 and the shift 4: level 100 reads entry 1600,
  // and an output of 3200 lands in level 200.
  const int shift = static_cast<int>(std::log2(static_cast<double>(ratio)) + 0.5);
  const int size = map.size();
  for (int i = 0; i < m_levels; ++i) {
    // The map index wraps at 16 bits as on the scanner's tables; a map
    // smaller than that is read inside its own entries.
    int index = (i << shift) & 0xFFFF;
    if (index >= size) index = size - 1;
    const int level = map[index] >> shift;
    if (level >= 0 && level < m_levels) m_counts[level] += source.count(i);
  }
}

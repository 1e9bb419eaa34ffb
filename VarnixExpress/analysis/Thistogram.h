// A plain histogram of counts with percentile levels, averages and the
// mapping of a histogram through a tone map. The analyses use 4096 levels
// for 16-bit data (level = value / 16) and so can predict the histogram of
// their output for any candidate tone map without touching the image again.
#pragma once

#include <cstdint>

class Ttonemap;

class Thistogram {
 public:
  explicit Thistogram(int levels);
  Thistogram(const Thistogram& other);
  ~Thistogram();
  Thistogram& operator=(const Thistogram& other);

  void init();
  // Count of level i; 0 for a level outside the histogram.
  std::uint32_t count(int i) const;
  // Total of all counts.
  double doCount() const;
  // Adds one pixel (or `n`) at level i; levels outside are ignored.
  void add(int i, std::uint32_t n = 1) {
    if (i >= 0 && i < m_levels) m_counts[i] += n;
  }

  int levels() const { return m_levels; }
  std::uint32_t* counts() { return m_counts; }
  const std::uint32_t* counts() const { return m_counts; }

  // Mean level; 0 for an empty histogram. With a range: the mean on that
  // scale (average() * range / levels).
  double average() const;
  double average(int range) const;

  // Lowest (highest) level at which the running total from the bottom (top)
  // reaches percent/100 of the total.
  int minLevel(double percent) const;
  int maxLevel(double percent) const;
  // The same levels on the scale of `range` (level * range / levels, rounded).
  int minLevel(double percent, int range) const;
  int maxLevel(double percent, int range) const;

  // Share in percent of the pixels at levels 0..level (clamped).
  double integralPercent(int level) const;
  // The same for a value on the scale of `range`.
  double integralPercent(int value, int range) const;

  // Makes this histogram the one `source` would have after `map`.
  void tonemap(const Ttonemap& map, const Thistogram& source);

 private:
  bool reallocate(int levels);

  std::int32_t m_levels = 0;
  std::uint32_t* m_counts = nullptr;
};

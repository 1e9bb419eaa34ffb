// A two-dimensional histogram of pixel chromaticity: a 128 x 128 grid of the
// red-minus-green and blue-minus-green density differences (steps of 1024
// density codes, 64 = neutral), weighted towards brighter pixels. It gives
// two estimates of a scene's colour cast: a count-weighted mean (grey world)
// and a mean that favours near-neutral colours (geometric mean).
#pragma once

#include <cstdint>

class Tdensity;

class TchromaticityMap {
 public:
  static constexpr int kSide = 128;
  static constexpr int kCells = kSide * kSide;
  static constexpr int kNeutral = 64;

  TchromaticityMap();
  TchromaticityMap(const TchromaticityMap&) = delete;
  TchromaticityMap& operator=(const TchromaticityMap&) = delete;
  ~TchromaticityMap();

  // Clears the counters and builds the density tables; 0, or 2 when storage
  // is missing (logged with its location).
  short init();
  void threshold(unsigned short t) { m_threshold = t; }
  unsigned short threshold() const { return m_threshold; }

  // Counts one 16-bit pixel when all three channels exceed the threshold.
  void measure(unsigned short r, unsigned short g, unsigned short b);

  // Red-to-green and blue-to-green ratios of the mean colour, relative to a
  // grey of 1000.
  void grayWorld(double& x, double& y) const;
  void geoMean(double& x, double& y) const;

  std::uint32_t cell(int u, int v) const { return m_cells ? m_cells[u * kSide + v] : 0; }

 private:
  double ratio(double meanCell, bool truncateOffset) const;

  std::uint32_t* m_cells = nullptr;
  Tdensity* m_density = nullptr;
  std::uint16_t m_threshold = 327;
};

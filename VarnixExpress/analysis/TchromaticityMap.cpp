/*
 * Collects pixel chromaticity as weighted counts on a density-difference grid and reads two mean
 * colours from it. measure fills the cells, grayWorld and geoMean average the cell coordinates in
 * their own ways, and both pass the mean through ratio. The density tables are shared statics of
 * Tdensity, built in init, and every user tests for them.
 */
#include "VarnixExpress/analysis/TchromaticityMap.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tone/Tdensity.h"

TchromaticityMap::TchromaticityMap() {
  // Either allocation may fail without an exception; init logs it, and the methods that touch the
  // cells test the pointer.
  m_cells = new (std::nothrow) std::uint32_t[kCells];
  m_density = new (std::nothrow) Tdensity();
  init();
}

TchromaticityMap::~TchromaticityMap() {
  delete[] m_cells;
  delete m_density;
}

short TchromaticityMap::init() {
  if (!m_cells) return static_cast<short>(LogErrorLoc(2, "", "TchromaticityMap", __LINE__));
  std::fill(m_cells, m_cells + kCells, 0u);
  if (!m_density || !Tdensity::buildTables()) return static_cast<short>(LogErrorLoc(2, "", "TchromaticityMap", 109));
  return 0;
}

void TchromaticityMap::measure(unsigned short r, unsigned short g, unsigned short b) {
  if (r <= m_threshold || g <= m_threshold || b <= m_threshold) return;
  const unsigned short* d = Tdensity::m_toDensity;
  if (!m_cells || !d) return;
  const int dg = d[g];
  // Two 16-bit codes differ by at most 65535, so the shift gives -64..63 and the index 0..127
  // without a check. The shift rounds down: a difference of -1 falls in cell 63, and cell 64 holds
  // 0..1023.
  const int u = ((d[r] - dg) >> 10) + kNeutral;
  const int v = ((d[b] - dg) >> 10) + kNeutral;
  // The weight runs from 2 for the darkest pixels to 25 for full white.
  m_cells[u * kSide + v] += ((static_cast<std::uint32_t>(r) + g + b) >> 13) + 2;
}

// Converts a mean cell coordinate back to a ratio against a grey of 1000.
// The grey-world estimate truncates the density code as a whole, the
// geometric mean its offset from the grey first.
double TchromaticityMap::ratio(double meanCell, bool truncateOffset) const {
  const unsigned short* d = Tdensity::m_toDensity;
  const unsigned short* rad = Tdensity::m_toRadiance;
  if (!d || !rad) return 0.0;
  // The added 512 aims at the middle of the cell, because measure rounded down to its lower edge.
  double offset = (meanCell - kNeutral) * 1024 + 512;
  if (truncateOffset) offset = static_cast<double>(static_cast<long long>(offset));
  const double code = d[1000] + offset;
  const int index = static_cast<int>(std::clamp(code, 0.0, 65535.0));
  return rad[index] / 1000.0;
}

void TchromaticityMap::grayWorld(double& x, double& y) const {
  if (!m_cells) return;
  double n = 0, su = 0, sv = 0;
  for (int u = 0; u < kSide; ++u) {
    for (int v = 0; v < kSide; ++v) {
      const double c = m_cells[u * kSide + v];
      n += c;
      su += c * u;
      sv += c * v;
    }
  }
  const double mu = n > 0 ? su / n : su;
  const double mv = n > 0 ? sv / n : sv;
  x = ratio(mu, false);
  y = ratio(mv, false);
}

void TchromaticityMap::geoMean(double& x, double& y) const {
  if (!m_cells) return;
  int w[kSide];
  // After the shift by 3 a neutral coordinate weighs 4, one 12 cells away 1, and one 13 away 0.
  for (int k = 0; k < kSide; ++k) w[k] = 128 / (std::abs(k - kNeutral) + 4);
  double n = 0, su = kNeutral, sv = kNeutral;
  for (int u = 0; u < kSide; ++u) {
    for (int v = 0; v < kSide; ++v) {
      if (m_cells[u * kSide + v] == 0) continue;
      // The count in the cell plays no part, only that it is occupied, so a large coloured area
      // weighs no more than a small one.
      const int c = (w[u] >> 3) + (w[v] >> 3);
      n += c;
      su += static_cast<double>(c) * u;
      sv += static_cast<double>(c) * v;
    }
  }
  const double mu = n > 0 ? su / n : su;
  const double mv = n > 0 ? sv / n : sv;
  x = ratio(mu, true);
  y = ratio(mv, true);
}

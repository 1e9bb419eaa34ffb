/*
 * Draws a tone map by walking a density table row by row and joining the resulting points with
 * straight pieces. Both makeMap forms compare their arguments with the remembered ones and then
 * hand over to draw, which takes input positions from the row number, outputs from curve, and
 * turns both into entries with counts. The gamma form also keeps an inverse gamma map that bends
 * the input positions. copyMap bypasses the table and fills the entries from another map.
 */
#include "VarnixExpress/analysis/TphotoTonemap.h"

#include <algorithm>
#include <cmath>
#include <new>

TphotoTonemap::TphotoTonemap(int size, const double* table, double step, short rows, short split)
    : Ttonemap(size, GAMMA_POWER), m_table(table), m_step(step), m_rows(rows), m_split(split) {}

TphotoTonemap::~TphotoTonemap() { delete m_gammaMap; }

double TphotoTonemap::density(int c) const {
  const int top = m_size > 1 ? m_size - 1 : 1;
  return -std::log10(static_cast<double>(c < 1 ? 1 : c) / top);
}

int TphotoTonemap::counts(double d) const {
  const int top = m_size > 0 ? m_size - 1 : 0;
  // With 4096 entries, density 0.3 gives 0.5012 x 4095 = 2052.4, so entry 2052. A negative density
  // lies beyond full scale and is held at the last entry.
  const double c = std::pow(10.0, -d) * top;
  // NaN and values beyond the map go to its ends.
  if (!(c > 0.0)) return 0;
  if (c >= top) return top;
  return static_cast<int>(c);
}

double TphotoTonemap::curve(short row, double highlight, double shadow) const {
  if (!m_table || row < 0 || row >= m_rows) return 0.0;
  const double h = std::clamp(highlight, -1.0, 1.0);
  const double s = std::clamp(shadow, -1.0, 1.0);
  const double* p = m_table + 3 * row;
  // The outer columns serve the two sides in opposite senses: a positive shadow leans to p[2], a
  // positive highlight to p[0]. With s = -0.25 the result is 0.75 p[1] + 0.25 p[0].
  if (row < m_split) return s >= 0 ? (1 - s) * p[1] + s * p[2] : (1 + s) * p[1] - s * p[0];
  return h >= 0 ? (1 - h) * p[1] + h * p[0] : (1 + h) * p[1] - h * p[2];
}

void TphotoTonemap::draw(double offset, double highlight, double shadow, const Ttonemap* gammaMap) {
  if (!m_map || m_size <= 0 || !m_table || m_rows < 1) return;
  auto position = [&](double d) {
    const int x = counts(d);
    return gammaMap ? static_cast<int>((*gammaMap)[x]) : x;
  };
  for (short i = 0; i + 1 < m_rows; ++i) {
    // Input positions fall as i rises. With step and offset both 0.25, row 1 lies at density 0,
    // the last entry, and row 0 is clamped onto the same place.
    interpolate(position(i * m_step - offset), counts(curve(i, highlight, shadow)),
                position((i + 1) * m_step - offset), counts(curve(static_cast<short>(i + 1), highlight, shadow)), 1);
  }
  // Beyond the densest row and beyond density 0 the curve stays flat.
  const int k = std::min(position((m_rows - 1) * m_step - offset), m_size - 1);
  // Both flat ends copy entries drawn by the loop above, so they have to follow it.
  for (int i = 0; i < k; ++i) m_map[i] = m_map[k];
  const int k0 = std::min(position(-offset), m_size - 1);
  for (int i = k0 + 1; i < m_size; ++i) m_map[i] = m_map[k0];
  entriesChanged();
}

int TphotoTonemap::makeMap(double offset, double highlight, double shadow) {
  if (highlight == m_lastHighlight && shadow == m_lastShadow && offset == m_lastOffset) return 0;
  m_lastHighlight = highlight;
  m_lastShadow = shadow;
  m_lastOffset = offset;
  draw(offset, highlight, shadow, nullptr);
  return 1;
}

int TphotoTonemap::makeMap(double offset, double highlight, double shadow, double gamma) {
  if (highlight == m_lastHighlight && shadow == m_lastShadow && offset == m_lastOffset && gamma == m_lastGamma)
    return 0;
  m_lastHighlight = highlight;
  m_lastShadow = shadow;
  m_lastOffset = offset;
  if (!m_gammaMap) {
    m_gammaMap = new (std::nothrow) Ttonemap(m_size, GAMMA_POWER);
    // draw looks this map up with positions of the outer map's size, so one of another size cannot
    // be used.
    if (m_gammaMap && m_gammaMap->size() != m_size) {
      delete m_gammaMap;
      m_gammaMap = nullptr;
    }
  }
  if (!m_gammaMap) {
    // Without memory for the gamma curve the map is drawn without it; the
    // next call tries again.
    m_lastGamma = 0.0;
    draw(offset, highlight, shadow, nullptr);
    return 1;
  }
  // The inverse is worked out only for a new gamma; a change of offset, highlight or shadow alone
  // reuses it.
  if (gamma != m_lastGamma) {
    m_gammaMap->gamma(gamma);
    m_gammaMap->inverse(*m_gammaMap);
    m_lastGamma = gamma;
  }
  draw(offset, highlight, shadow, m_gammaMap);
  return 1;
}

void TphotoTonemap::copyMap(const Ttonemap& other) {
  if (!m_map || m_size <= 0 || !other.map() || other.size() <= 0) return;
  const int n = other.size();
  if (n == m_size) {
    std::copy(other.map(), other.map() + n, m_map);
  } else if (n < m_size) {
    auto up = [&](int v) { return Ttonemap::convRange(static_cast<int>(v), 0, n, 0, m_size); };
    for (int i = 0; i + 1 < n; ++i) interpolate(up(i), up(other[i]), up(i + 1), up(other[i + 1]), 1);
  } else {
    for (int j = 0; j < m_size; ++j) {
      const int from = std::min(Ttonemap::convRange(j, 0, m_size, 0, n), n - 1);
      const int v = Ttonemap::convRange(static_cast<int>(other[from]), 0, n, 0, m_size);
      m_map[j] = static_cast<unsigned short>(std::clamp(v, 0, m_size - 1));
    }
  }
  entriesChanged();
  // The entries are no longer a curve of the remembered arguments.
  m_lastHighlight = -2.0;
}

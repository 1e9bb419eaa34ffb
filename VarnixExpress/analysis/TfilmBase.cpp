/*
 * Separates film from open lamp in a stream of rows and feeds the film pixels to the
 * brightest-pixel list. row stores each line in a ring of five and marks the lamp's reach
 * sideways; judge adds the reach up and down, so one lamp pixel rules out a 5 x 5 square. Judged
 * rows wait as copies until they are taken.
 */
#include "VarnixExpress/analysis/TfilmBase.h"

#include <algorithm>

void TfilmBase::init() {
  m_list.init();
  m_width = 0;
  m_seen = 0;
  m_judgedTo = 0;
  m_judgedCount = 0;
}

void TfilmBase::row(const std::uint16_t* pixels, int samples, int width, int line) {
  if (!pixels || samples < 3 || width <= 0) return;
  if (width != m_width || (m_seen > 0 && line != m_line[(m_seen - 1) % kRows] + 1)) {
    // The rows before have no rows below them any more.
    finish();
    m_width = width;
    m_seen = 0;
    m_judgedTo = 0;
  }
  const int slot = m_seen % kRows;
  m_line[slot] = line;
  std::vector<std::uint16_t>& rgb = m_pixels[slot];
  std::vector<std::uint8_t>& near = m_nearLamp[slot];
  rgb.resize(static_cast<std::size_t>(width) * 3);
  near.assign(static_cast<std::size_t>(width), 0);
  for (int x = 0; x < width; ++x) {
    const std::uint16_t* p = pixels + static_cast<std::size_t>(x) * samples;
    for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>(x) * 3 + c] = p[c];
    if (isLamp(p))
      for (int k = std::max(0, x - kBlendReach), end = std::min(width - 1, x + kBlendReach); k <= end; ++k) near[k] = 1;
  }
  ++m_seen;
  // The row two above has its rows below now.
  if (m_seen > kBlendReach) judge(m_seen - 1 - kBlendReach);
}

void TfilmBase::finish() {
  while (m_judgedTo < m_seen) judge(m_judgedTo);
}

void TfilmBase::judge(int row) {
  const int slot = row % kRows;
  // The vector only grows, so entries already taken are reused with their buffers.
  if (static_cast<int>(m_judged.size()) <= m_judgedCount) m_judged.resize(static_cast<std::size_t>(m_judgedCount) + 1);
  Judged& j = m_judged[static_cast<std::size_t>(m_judgedCount++)];
  j.line = m_line[slot];
  // Copied, because the ring slot is overwritten five rows later.
  j.rgb = m_pixels[slot];
  const std::vector<std::uint16_t>& rgb = j.rgb;
  std::vector<std::uint8_t>& film = j.film;
  film.assign(static_cast<std::size_t>(m_width), 1);
  const int first = std::max(0, row - kBlendReach), last = std::min(m_seen - 1, row + kBlendReach);
  for (int x = 0; x < m_width; ++x) {
    for (int y = first; y <= last && film[x]; ++y)
      if (m_nearLamp[y % kRows][x]) film[x] = 0;
    if (!film[x]) continue;
    const std::uint16_t* p = &rgb[static_cast<std::size_t>(x) * 3];
    m_list.measure(p[0], p[1], p[2]);
  }
  m_judgedTo = row + 1;
}

bool TfilmBase::base(double* r, double* g, double* b) {
  if (m_list.count() == 0) return false;
  m_list.average(r, g, b);
  return true;
}

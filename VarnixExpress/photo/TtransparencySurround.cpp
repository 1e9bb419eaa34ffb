#include "VarnixExpress/photo/TtransparencySurround.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "VarnixExpress/tone/Tdensity.h"
#include "VarnixExpress/tone/Ttonemap.h"

// The white point starts at full-scale linear values (65535 in each
// channel), whose density code is 0: until a strip brings the slide's own
// white point, densities are taken as they are.
TtransparencySurround::TtransparencySurround() : m_density(new (std::nothrow) Tdensity()), m_white{0, 0, 0} {}

TtransparencySurround::~TtransparencySurround() { delete m_density; }

bool TtransparencySurround::initialize() { return m_density != nullptr && Tdensity::buildTables(); }

void TtransparencySurround::whitePoint(int& r, int& g, int& b) {
  const int v[3] = {r, g, b};
  for (int c = 0; c < 3; ++c) {
    const double value = std::clamp(v[c], 1, 65535);
    m_white[c] = static_cast<std::int32_t>(-std::log10(value / 65535) * 65535 / 4.9);
  }
}

int TtransparencySurround::apply(Ttonemap* curve, unsigned short* r, unsigned short* g, unsigned short* b) {
  const unsigned short* toDensity = Tdensity::m_toDensity;
  const unsigned short* toRadiance = Tdensity::m_toRadiance;
  if (!m_density || !toDensity || !toRadiance || !curve || !curve->map() || curve->size() < 65536) return 0;
  unsigned short* v[3] = {r, g, b};
  int d[3];
  for (int c = 0; c < 3; ++c) d[c] = std::clamp(static_cast<int>(toDensity[*v[c]]) - m_white[c], 0, 65535);
  int k = 0;
  if (d[1] < d[k]) k = 1;
  if (d[2] < d[k]) k = 2;
  // The brightest channel goes through the curve; the others keep their
  // density distance from it.
  const int step = static_cast<int>((*curve)[d[k]]) - d[k];
  for (int& density : d) density += step;
  for (int c = 0; c < 3; ++c) *v[c] = toRadiance[std::clamp(d[c], 0, 65535)];
  return d[0];
}

void TtransparencySurround::applyPixels(Ttonemap* curve, std::uint16_t* pixels, int count) {
  const unsigned short* toDensity = Tdensity::m_toDensity;
  const unsigned short* toRadiance = Tdensity::m_toRadiance;
  if (!m_density || !toDensity || !toRadiance || !curve || !curve->map() || curve->size() < 65536 || !pixels) return;
  const unsigned short* c = curve->map();
  const int w0 = m_white[0], w1 = m_white[1], w2 = m_white[2];
  for (int i = 0; i < count; ++i, pixels += 3) {
    const int d0 = std::clamp(static_cast<int>(toDensity[pixels[0]]) - w0, 0, 65535);
    const int d1 = std::clamp(static_cast<int>(toDensity[pixels[1]]) - w1, 0, 65535);
    const int d2 = std::clamp(static_cast<int>(toDensity[pixels[2]]) - w2, 0, 65535);
    // Ties go to red, then green, as in apply().
    const int least = d1 < d0 ? (d2 < d1 ? d2 : d1) : (d2 < d0 ? d2 : d0);
    const int step = static_cast<int>(c[least]) - least;
    pixels[0] = toRadiance[std::clamp(d0 + step, 0, 65535)];
    pixels[1] = toRadiance[std::clamp(d1 + step, 0, 65535)];
    pixels[2] = toRadiance[std::clamp(d2 + step, 0, 65535)];
  }
}

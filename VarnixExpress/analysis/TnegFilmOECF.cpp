/*
 * Builds one lookup map per channel that turns the scan level of a negative into scene radiance.
 * The generic film curve is resampled once onto an even density grid; makeChannel then stretches
 * that grid over each channel's regression limits, moved up if the film base requires it, and
 * joins the points by straight lines. New limits or film terms redraw all three maps, and
 * toSceneSpace only looks values up.
 */
#include "VarnixExpress/analysis/TnegFilmOECF.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "VarnixExpress/tone/Ttonemap.h"

// The densities must stay in rising order, because resampleTables searches them for a bracket.
const double TnegFilmOECF::kGenericFilmOECF[kGenericPoints] = {1.67, 1.70, 1.86, 1.92, 2.00, 3.08,
                                                               3.15, 3.21, 3.27, 3.32, 3.40, 3.415};
const double TnegFilmOECF::kGenericLogSceneRadiance[kGenericPoints] = {0.0,   -0.05, -0.4,  -0.55, -0.7, -2.72,
                                                                       -2.84, -2.96, -3.1,  -3.2,  -3.57, -4.0};
// Low and high limits in pairs for red, green and blue, as log10 of a level on a 0..4095 scale.
const double TnegFilmOECF::kDefaultRegression[6] = {2.22, 3.744, 1.803, 3.625, 1.643, 3.648};

namespace {

// v + 0.5 truncated, held inside 0..hi (also for values no int can hold,
// which regression limits from the bus may produce).
int roundClamped(double v, int hi) {
  const double r = v + 0.5;
  // Written as a negated test so that NaN also ends at 0; the upper test comes before the cast,
  // which is undefined for values an int cannot hold.
  if (!(r > 0.0)) return 0;
  if (r >= hi) return hi;
  return static_cast<int>(r);
}

Ttonemap* newMap(int entries) {
  Ttonemap* t = new (std::nothrow) Ttonemap(entries, GAMMA_POWER);
  // A map without storage is dropped here, so callers have only a null pointer to expect.
  if (t && !t->map()) {
    delete t;
    t = nullptr;
  }
  return t;
}

}  // namespace

TnegFilmOECF::TnegFilmOECF(unsigned short largest, unsigned char build)
    : m_largest(largest), m_r(nullptr), m_g(nullptr), m_b(nullptr), m_filmTerm{0.0, 0.0, 0.0} {
  // One entry more than the largest value, so that the largest value itself is a valid index.
  const int entries = static_cast<int>(largest) + 1;
  m_r = newMap(entries);
  m_g = newMap(entries);
  m_b = newMap(entries);
  std::copy(kDefaultRegression, kDefaultRegression + 6, m_regression);
  std::fill(m_gridDensity, m_gridDensity + kGridPoints, 0.0);
  std::fill(m_gridLogRadiance, m_gridLogRadiance + kGridPoints, 0.0);
  resampleTables();
  if (build) makeTables();
}

TnegFilmOECF::~TnegFilmOECF() {
  delete m_r;
  delete m_g;
  delete m_b;
}

double TnegFilmOECF::convRange(double v, double a, double b, double c, double d) {
  // Equal ends would divide by zero. Outside the source range the result is held at the nearer
  // end, also when a is above b.
  if (a == b) return d;
  double r = (v - a) / (b - a) * (d - c) + c;
  if (a < b) {
    if (v < a) r = c;
    if (v > b) r = d;
  } else {
    if (v < b) r = d;
    if (v > a) r = c;
  }
  return r;
}

void TnegFilmOECF::resampleTables() {
  const double first = kGenericFilmOECF[0];
  const double last = kGenericFilmOECF[kGenericPoints - 1];
  for (int i = 0; i < kGridPoints; ++i) {
    const double g = first + i * (last - first) / (kGridPoints - 1);
    m_gridDensity[i] = g;
    // The first generic point at or above g closes the bracket.
    int k = 0;
    while (k < kGenericPoints - 1 && kGenericFilmOECF[k] < g) ++k;
    double L;
    if (k == 0 || kGenericFilmOECF[k] < g) {
      L = kGenericLogSceneRadiance[k];  // outside the table: the end value
    } else {
      const double d0 = kGenericFilmOECF[k - 1], d1 = kGenericFilmOECF[k];
      const double l0 = kGenericLogSceneRadiance[k - 1], l1 = kGenericLogSceneRadiance[k];
      // Density 1.78 lies midway between 1.70 and 1.86, so its log radiance is midway between
      // -0.05 and -0.4, at -0.225.
      L = l0 + (g - d0) / (d1 - d0) * (l1 - l0);
    }
    m_gridLogRadiance[i] = L;
  }
}

void TnegFilmOECF::makeChannel(Ttonemap* map, double low, double high, double term) {
  if (!map || !map->map()) return;
  // A film base denser than the range moves the whole range up to it.
  if (high < term) {
    // Low moves by the same amount, which keeps the width: limits 2.22 and 3.744 with a term of
    // 3.8 become 2.276 and 3.8.
    low += term - high;
    high = term;
  }
  double d[kGridPoints];
  for (int i = 0; i < kGridPoints; ++i)
    d[i] = convRange(m_gridDensity[i], m_gridDensity[0], m_gridDensity[kGridPoints - 1], low, high);

  const int top = m_largest;
  const double perLevel = top / 4095.0;
  // With largest 65535 and red's default limits, the first point sits at level 2656 and yields
  // 65535, while the last is clamped to level 65535 and yields 7: dark negative becomes bright
  // scene.
  auto index = [&](int i) { return roundClamped(perLevel * std::pow(10.0, d[i]), top); };
  auto value = [&](int i) { return roundClamped(top * std::pow(10.0, m_gridLogRadiance[i]), top); };
  for (int i = 0; i + 1 < kGridPoints; ++i)
    map->interpolate(index(i), value(i), index(i + 1), value(i + 1), 1);
  // Flat beyond the first and the last point.
  map->interpolate(0, value(0), index(0), value(0), 1);
  map->interpolate(index(kGridPoints - 1), value(kGridPoints - 1), top, value(kGridPoints - 1), 1);
}

void TnegFilmOECF::makeTables() {
  makeChannel(m_r, m_regression[0], m_regression[1], m_filmTerm[0]);
  makeChannel(m_g, m_regression[2], m_regression[3], m_filmTerm[1]);
  makeChannel(m_b, m_regression[4], m_regression[5], m_filmTerm[2]);
}

void TnegFilmOECF::regressionParameters(const double* p) {
  if (!p) return;
  // One limit that is zero, negative or NaN rejects the whole set, and the old limits stay.
  for (int i = 0; i < 6; ++i)
    if (!(p[i] > 0.0)) return;
  // Unchanged limits skip the redraw, so this call draws nothing for the values already held.
  if (std::equal(p, p + 6, m_regression)) return;
  std::copy(p, p + 6, m_regression);
  makeTables();
}

void TnegFilmOECF::filmTerms(unsigned short r, unsigned short g, unsigned short b, unsigned short full) {
  if (full == 0) return;
  const double scale = 4095.0 / full;
  // Puts the base on the log scale of the limits: a level equal to full gives log10(4095) = 3.612.
  // A level of 0 gives minus infinity, which never exceeds the high limit and so moves nothing.
  m_filmTerm[0] = std::log10(r * scale);
  m_filmTerm[1] = std::log10(g * scale);
  m_filmTerm[2] = std::log10(b * scale);
  makeTables();
}

void TnegFilmOECF::toSceneSpace(unsigned short& r, unsigned short& g, unsigned short& b) const {
  auto look = [](const Ttonemap* t, unsigned short& v) {
    // A channel without a map passes through unchanged; values past the last entry read the last
    // one.
    if (!t || !t->map() || t->size() <= 0) return;
    v = (*t)[std::min(static_cast<int>(v), t->size() - 1)];
  };
  look(m_r, r);
  look(m_g, g);
  look(m_b, b);
}

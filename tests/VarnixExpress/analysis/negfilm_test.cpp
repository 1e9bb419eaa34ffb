#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VarnixExpress/analysis/TnegFilmOECF.h"
#include "VarnixExpress/analysis/TphotoTonemap2.h"
#include "VarnixExpress/tone/Ttonemap.h"

namespace {

constexpr int kTop = 16383;

// The last input that still reads full scale.
int lastFullIndex(const Ttonemap& m) {
  int i = 0;
  while (i + 1 < m.size() && m[i + 1] == m[0]) ++i;
  return i;
}

bool nonIncreasing(const Ttonemap& m) {
  for (int i = 1; i < m.size(); ++i)
    if (m[i] > m[i - 1]) return false;
  return true;
}

bool nonDecreasing(const Ttonemap& m) {
  for (int i = 1; i < m.size(); ++i)
    if (m[i] < m[i - 1]) return false;
  return true;
}

}  // namespace

TEST(TnegFilmOECF, DefaultCurvesStartFullAtTheLowDensityAndFall) {
  TnegFilmOECF film(kTop, 1);
  const struct {
    const Ttonemap* map;
    int lastFull;  // largest / 4095 x 10^low + 0.5, truncated
  } cases[] = {{film.rMap(), 664}, {film.gMap(), 254}, {film.bMap(), 176}};
  for (const auto& c : cases) {
    ASSERT_NE(c.map, nullptr);
    ASSERT_EQ(c.map->size(), kTop + 1);
    EXPECT_EQ((*c.map)[0], kTop);
    EXPECT_EQ(lastFullIndex(*c.map), c.lastFull);
    EXPECT_TRUE(nonIncreasing(*c.map));
    // The densest raw values are 10^-4 of the scene's full scale.
    EXPECT_LE((*c.map)[kTop], 2);
  }
  // Without the build flag the maps stay as made.
  TnegFilmOECF unbuilt(kTop, 0);
  EXPECT_EQ((*unbuilt.rMap())[1000], 1000);
}

TEST(TnegFilmOECF, GridFollowsTheGenericCurve) {
  TnegFilmOECF film(kTop, 0);
  EXPECT_DOUBLE_EQ(film.gridDensity(0), 1.67);
  EXPECT_NEAR(film.gridDensity(31), 3.415, 1e-12);
  EXPECT_DOUBLE_EQ(film.gridLogRadiance(0), 0.0);
  EXPECT_NEAR(film.gridLogRadiance(31), -4.0, 1e-9);
  // Grid point 1 (1.7263) lies between generic points 1 and 2.
  EXPECT_NEAR(film.gridLogRadiance(1), -0.05 + (1.67 + 1.745 / 31 - 1.70) / 0.16 * -0.35, 1e-12);
}

TEST(TnegFilmOECF, DenseFilmBaseShiftsOnlyItsChannel) {
  TnegFilmOECF film(kTop, 1);
  TnegFilmOECF reference(kTop, 1);
  // A small full scale lets the red base reach beyond the regression's
  // red high limit (3.744): log10(60000 x 4095 / 8000) = 4.487.
  film.filmTerms(60000, 100, 100, 8000);
  const double term = std::log10(60000.0 * 4095 / 8000);
  EXPECT_NEAR(film.filmTerm(0), term, 1e-12);
  const double low = 2.22 + (term - 3.744);
  EXPECT_EQ(lastFullIndex(*film.rMap()), static_cast<int>(kTop / 4095.0 * std::pow(10.0, low) + 0.5));
  // Green and blue bases below their high limits change nothing.
  EXPECT_TRUE(*film.gMap() == *reference.gMap());
  EXPECT_TRUE(*film.bMap() == *reference.bMap());
  // A zero full scale is no film base at all.
  film.filmTerms(1, 1, 1, 0);
  EXPECT_NEAR(film.filmTerm(0), term, 1e-12);
}

TEST(TnegFilmOECF, RegressionNeedsSixPositiveValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double rejected[][6] = {
      {0.0, 3.0, 1.8, 3.6, 1.6, 3.6},
      {2.0, 3.0, 1.8, 3.6, 1.6, -1.0},
      {2.0, nan, 1.8, 3.6, 1.6, 3.6},
  };
  for (const auto& p : rejected) {
    TnegFilmOECF film(kTop, 1);
    TnegFilmOECF reference(kTop, 1);
    film.regressionParameters(p);
    EXPECT_TRUE(*film.rMap() == *reference.rMap());
    EXPECT_DOUBLE_EQ(film.regression()[0], 2.22);
  }
  TnegFilmOECF film(kTop, 1);
  const double taken[6] = {2.0, 3.5, 1.8, 3.6, 1.6, 3.6};
  film.regressionParameters(taken);
  EXPECT_DOUBLE_EQ(film.regression()[0], 2.0);
  EXPECT_EQ(lastFullIndex(*film.rMap()), static_cast<int>(kTop / 4095.0 * 100.0 + 0.5));
  film.regressionParameters(nullptr);
  EXPECT_DOUBLE_EQ(film.regression()[1], 3.5);
}

TEST(TnegFilmOECF, ConvRangeAndSceneSpace) {
  const struct {
    double v, a, b, c, d, expected;
  } cases[] = {
      {5.0, 1.0, 1.0, 0.0, 7.0, 7.0},    // a = b: d whatever v is
      {-9.0, 1.0, 1.0, 0.0, 7.0, 7.0},
      {1.5, 1.0, 2.0, 10.0, 20.0, 15.0},
      {0.0, 1.0, 2.0, 10.0, 20.0, 10.0},  // clamped below
      {3.0, 1.0, 2.0, 10.0, 20.0, 20.0},  // and above
      {3.0, 2.0, 1.0, 10.0, 20.0, 10.0},  // reversed input range
      {0.0, 2.0, 1.0, 10.0, 20.0, 20.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TnegFilmOECF::convRange(c.v, c.a, c.b, c.c, c.d), c.expected);

  TnegFilmOECF film(kTop, 1);
  unsigned short r = 3000, g = 3000, b = 60000;
  film.toSceneSpace(r, g, b);
  EXPECT_EQ(r, (*film.rMap())[3000]);
  EXPECT_EQ(g, (*film.gMap())[3000]);
  EXPECT_EQ(b, (*film.bMap())[kTop]);  // beyond the map: its last entry
}

TEST(TphotoTonemap2, CurveBlendsTheColumns) {
  const auto& t = TphotoTonemap2::inLogExposure;
  const struct {
    double highlight, shadow;
    int column15up, column14down;  // 0 left, 1 middle, 2 right
  } cases[] = {
      {0.0, 0.0, 1, 1}, {1.0, 0.0, 2, 1}, {-1.0, 0.0, 0, 1}, {0.0, 1.0, 1, 0},
      {0.0, -1.0, 1, 2}, {2.5, -7.0, 2, 2},  // controls clamp to -1..1
  };
  for (const auto& c : cases)
    for (short row = 0; row < TphotoTonemap2::kRows; ++row)
      EXPECT_DOUBLE_EQ(TphotoTonemap2::curve(row, c.highlight, c.shadow), t[row][row >= 15 ? c.column15up : c.column14down])
          << "row " << row << " h " << c.highlight << " s " << c.shadow;
  EXPECT_DOUBLE_EQ(TphotoTonemap2::curve(20, 0.5, 0.0), 0.5 * 0.408 + 0.5 * 0.25);
  EXPECT_DOUBLE_EQ(TphotoTonemap2::curve(3, 0.0, -0.25), 0.25 * 1.423 + 0.75 * 1.812);
}

TEST(TphotoTonemap2, HeadroomAndItsTopRow) {
  EXPECT_NEAR(TphotoTonemap2::getRenderHeadroom(), 2.466, 0.0005);
  EXPECT_DOUBLE_EQ(TphotoTonemap2::getRenderHeadroom(), std::pow(10.0, 0.392));
  // Exposed by the headroom, the left value of the last row falls on the
  // last input index.
  TphotoTonemap2 m(65536);
  m.zero();
  const double x = TphotoTonemap2::curve(23, -1.0, 0.0) + std::log10(TphotoTonemap2::getRenderHeadroom());
  m.interpolateSegment(x, x, 1.0, 1.0, 0, 0);
  EXPECT_EQ(m[65535], 6553);  // 65536 x 10^-1 - 1, rounded
  EXPECT_EQ(m[65534], 0);
}

TEST(TphotoTonemap2, RenderCurveRisesFromBlackToWhite) {
  const double e = std::log10(TphotoTonemap2::getRenderHeadroom());
  for (double h : {-1.0, 0.0, 1.0})
    for (double s : {-1.0, 0.0, 1.0}) {
      TphotoTonemap2 m(65536);
      ASSERT_EQ(m.makeMap(e, h, s, 0), 1);
      EXPECT_TRUE(nonDecreasing(m)) << h << " " << s;
      EXPECT_EQ(m[0], 0);
      EXPECT_EQ(m[65535], 65535);
    }
  // Both controls 0: at the input of row 10 the output of density 1.2,
  // stretched from 1 % of full scale.
  TphotoTonemap2 m(65536);
  m.makeMap(e, 0.0, 0.0, 1);
  const int in = static_cast<int>(65536 * std::pow(10.0, -(1.15 + e)) - 1 + 0.5);
  const int out = static_cast<int>(65536 * std::pow(10.0, -1.2) - 1 + 0.5);
  EXPECT_EQ(m[in], Ttonemap::convRange(out, 655, 65535, 0, 65535));
}

TEST(TphotoTonemap2, RebuildsOnlyWhenAskedOrChanged) {
  TphotoTonemap2 m(65536);
  ASSERT_EQ(m.makeMap(0.4, 0.1, -0.2, 0), 1);
  const unsigned short kept = m[20000];
  m[20000] = 7;
  EXPECT_EQ(m.makeMap(0.4, 0.1, -0.2, 0), 0);
  EXPECT_EQ(m[20000], 7);
  EXPECT_EQ(m.makeMap(0.4, 0.1, -0.2, 1), 1);
  EXPECT_EQ(m[20000], kept);
  EXPECT_EQ(m.makeMap(0.4, 0.1, -0.3, 0), 1);
  EXPECT_DOUBLE_EQ(m.lastShadow(), -0.3);

  TphotoTonemap2 small(1024);
  small.copyMap(m);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[1023], 1023);
  EXPECT_TRUE(nonDecreasing(small));
}

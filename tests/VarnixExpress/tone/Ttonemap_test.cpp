#include "VarnixExpress/tone/Ttonemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Reference power curve at one input, rounded as the map rounds.
int powerAt(int i, int M, double g) {
  return static_cast<int>(M * std::pow(static_cast<double>(i) / M, 1 / g) + 0.5);
}

std::vector<int> entries(const Ttonemap& t) { return std::vector<int>(t.map(), t.map() + t.size()); }

bool isIdentityTable(const Ttonemap& t) {
  for (int i = 0; i < t.size(); ++i)
    if (t[i] != i) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TEST(TtonemapConstruct, FormulasFillTheirCurves) {
  Ttonemap id(65536, GAMMA_POWER);
  EXPECT_EQ(id.size(), 65536);
  EXPECT_TRUE(isIdentityTable(id));
  EXPECT_TRUE(id.isIdentity());
  EXPECT_TRUE(id.isMonotonic());
  EXPECT_FALSE(id.isGammaValid());
  EXPECT_DOUBLE_EQ(id.getGamma(), 1.0);

  Ttonemap srgb(256, GAMMA_SRGB);
  EXPECT_EQ(srgb[0], 0);
  EXPECT_EQ(srgb[255], 255);
  EXPECT_DOUBLE_EQ(srgb.getGamma(), 2.2);
  EXPECT_TRUE(srgb.isGammaValid());
  EXPECT_FALSE(srgb.isIdentity());
  srgb.gamma(1.8);  // sRGB maps keep their curve
  EXPECT_EQ(srgb, Ttonemap(256, GAMMA_SRGB));

  // The device curve also fills maps beyond 32767 entries.
  Ttonemap aio(65536, GAMMA_AIO);
  EXPECT_EQ(aio[0], 0);
  EXPECT_EQ(aio[65535], 65535);
  aio.testMonotonic();
  EXPECT_TRUE(aio.isMonotonic());
  const double x = 30000.0 / 65535;
  EXPECT_EQ(aio[30000], static_cast<int>(65535 * (1.08 * std::pow(x, 1 / 2.4) - 0.08) + 0.5));
  EXPECT_EQ(aio[400], static_cast<int>(65535 * (6.967735 * (400.0 / 65535)) + 0.5));
}

TEST(TtonemapConstruct, EmptyMapIgnoresEveryOperation) {
  for (int size : {0, -5}) {
    Ttonemap t(size, GAMMA_POWER);
    Ttonemap other(256, GAMMA_POWER);
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.map(), nullptr);
    t.gamma(2.2);
    t.gamma(2.2, 16.0);
    t.applyGamma(2.0);
    t.sRGBgamma();
    t.aioToneCurve();
    t.zero();
    t.line(10, 20);
    t.stretch(0, 10, 0, 20);
    t *= 2.0;
    t.signedMult(2.0);
    t *= other;
    t.weightedAverage(other, other, 0.5);
    t.smooth(4);
    t.scannerPolarity();
    t.interpolate(0, 0, 10, 10, 1);
    t.inverse(other);
    t = other;
    EXPECT_EQ(t.inverse(static_cast<unsigned short>(5)), 0);
    unsigned char out[256] = {1};
    t.scannerFormat8(out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(t.size(), 0);
  }
}

TEST(TtonemapConstruct, PointsConstructorJoinsSegments) {
  unsigned short pts[] = {10, 100, 20, 200, 30, 150};
  Ttonemap t(256, pts, 3);
  EXPECT_EQ(t.formula(), GAMMA_POWER);
  EXPECT_FALSE(t.isIdentity());
  EXPECT_TRUE(t.isMonotonicTestPending());
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(t[i], 100) << i;
  EXPECT_EQ(t[15], 150);
  EXPECT_EQ(t[20], 200);
  EXPECT_EQ(t[25], 175);
  for (int i = 30; i < 256; ++i) EXPECT_EQ(t[i], 150) << i;
  t.testMonotonic();
  EXPECT_FALSE(t.isMonotonic());
}

TEST(TtonemapConstruct, CopyIsDeepAndEqualityComparesEntries) {
  Ttonemap a(1024, GAMMA_POWER);
  a.gamma(2.2);
  Ttonemap b(a);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(b.isGammaValid());
  b[100] = 0;
  EXPECT_NE(a, b);
  EXPECT_NE(a, Ttonemap(256, GAMMA_POWER));

  Ttonemap c(1024, GAMMA_POWER);
  c.copy(a);
  EXPECT_EQ(c, a);
  EXPECT_FALSE(c.isGammaValid());
  EXPECT_TRUE(c.isMonotonicTestPending());
  Ttonemap small(256, GAMMA_POWER);
  small.copy(a);  // sizes disagree: nothing copied
  EXPECT_TRUE(isIdentityTable(small));
}

// ---------------------------------------------------------------------------
// interpolate

TEST(TtonemapInterpolate, SegmentsFromTheTable) {
  struct Case {
    int x0, y0, x1, y1;
    unsigned char clamp;
    int from;
    std::vector<int> expect;
  };
  const std::vector<Case> cases = {
      {0, 0, 3, 2, 1, 0, {0, 0, 1, 1}},
      {3, 2, 0, 0, 1, 0, {0, 0, 1, 1}},  // end points in either order
      {5, 7, 5, 9, 1, 4, {4, 7, 6}},     // one point: only entry 5, y1 unused
      {-10, 0, 10, 20, 1, 0, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {10, 50, 12, 50, 1, 9, {9, 50, 50, 50, 13}},
      {0, 10, 4, 2, 1, 0, {10, 8, 6, 4, 2}},
  };
  for (const Case& c : cases) {
    Ttonemap t(256, GAMMA_POWER);
    t.interpolate(c.x0, c.y0, c.x1, c.y1, c.clamp);
    for (size_t k = 0; k < c.expect.size(); ++k)
      EXPECT_EQ(t[c.from + static_cast<int>(k)], c.expect[k]) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " @" << k;
    EXPECT_FALSE(t.isIdentity());
    EXPECT_FALSE(t.isMonotonic());
    EXPECT_TRUE(t.isMonotonicTestPending());
  }
}

TEST(TtonemapInterpolate, CeilingFollowsTheClampFlag) {
  Ttonemap t(256, GAMMA_POWER);
  t.interpolate(0, 0, 255, 1000, 1);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[200], 255);
  t.interpolate(0, 0, 255, 1000, 0);
  EXPECT_EQ(t[255], 999);  // truncated slope: one short of the end value
  t.interpolate(0, 300, 255, 300, 1);
  EXPECT_EQ(t[0], 255);
  t.interpolate(0, 300, 255, 300, 0);
  EXPECT_EQ(t[128], 300);
  t.interpolate(0, -100, 10, 100, 1);  // negative outputs clamp to 0
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[10], 100);
}

TEST(TtonemapInterpolate, SinglePointOutsideTheMapIsIgnored) {
  Ttonemap t(256, GAMMA_POWER);
  const std::vector<int> before = entries(t);
  t.interpolate(300, 7, 300, 9, 1);
  t.interpolate(65535, 7, 65535, 9, 1);
  t.interpolate(-1, 7, -1, 9, 1);  // -1 is 65535 modulo 65536: beyond this map
  EXPECT_EQ(entries(t), before);
  // Segments reaching past either end are cut to the map.
  t.interpolate(200, 0, 70000, 69800, 1);
  EXPECT_EQ(t[255], 55);
  EXPECT_EQ(t[199], 199);

  Ttonemap big(65536, GAMMA_POWER);
  big.interpolate(65536 + 5, 9, 65536 + 5, 9, 1);  // taken modulo 65536
  EXPECT_EQ(big[5], 9);
}

// ---------------------------------------------------------------------------
// gamma

TEST(TtonemapGamma, NearOneMakesTheIdentityAndRecordsGamma) {
  Ttonemap t(65536, GAMMA_POWER);
  t.gamma(2.2);
  t.gamma(1.0005);
  EXPECT_TRUE(isIdentityTable(t));
  EXPECT_TRUE(t.isIdentity());
  EXPECT_TRUE(t.isGammaValid());
  EXPECT_DOUBLE_EQ(t.getGamma(), 1.0005);
  t[10] = 99;  // the identity flag stays set: a second call leaves entries alone
  t.gamma(1.0004);
  EXPECT_EQ(t[10], 99);
  EXPECT_DOUBLE_EQ(t.getGamma(), 1.0004);
}

TEST(TtonemapGamma, SameGammaIsNotRebuilt) {
  Ttonemap t(65536, GAMMA_POWER);
  t.gamma(2.2);
  const int saved = t[1000];
  t[1000] = 0;
  t.gamma(2.2009);  // within 0.001 of the recorded gamma
  EXPECT_EQ(t[1000], 0);
  t.gamma(2.3);
  EXPECT_NE(t[1000], 0);
  t.gamma(2.2);
  EXPECT_EQ(t[1000], saved);
}

TEST(TtonemapGamma, PowerCurveIsExactAtItsSamples) {
  for (int size : {256, 16384, 65536}) {
    for (double g : {0.45, 1.8, 2.2}) {
      Ttonemap t(size, GAMMA_POWER);
      t.gamma(g);
      const int M = size - 1;
      const int step = size / 256;
      for (int i = 0; i < size; i += step) ASSERT_EQ(t[i], powerAt(i, M, g)) << size << " g" << g << " @" << i;
      for (int i = size / 2; i < size; ++i) ASSERT_LE(std::abs(t[i] - powerAt(i, M, g)), 2) << i;
      EXPECT_GE(t[M], M - 1);  // the truncated Q15 slope may end one short
      EXPECT_TRUE(t.isGammaValid());
      EXPECT_TRUE(t.isMonotonic());
      EXPECT_FALSE(t.isMonotonicTestPending());
      EXPECT_FALSE(t.isIdentity());
      t.testMonotonic();
      EXPECT_TRUE(t.isMonotonic());
    }
  }
}

TEST(TtonemapGamma, VideoFormulaHasOffsetAndLinearToe) {
  const double g = 1 / 0.45;
  const double a = 0.041340895 * (std::exp(g - 1) - 1);
  EXPECT_NEAR(a, 0.099, 0.0005);
  Ttonemap t(65536, GAMMA_VIDEO);
  t.gamma(g);
  const int M = 65535;
  const int k0 = 1179;  // trunc(0.018 * 65536)
  auto curve = [&](int i) {
    return static_cast<int>(M * ((1 + a) * std::pow(static_cast<double>(i) / M, 1 / g) - a) + 0.5);
  };
  for (int i = k0 + 256; i < 65536; i += 256) ASSERT_EQ(t[i], curve(i)) << i;
  EXPECT_NEAR(t[k0], curve(k0), 1);  // the toe line ends on it, possibly one short
  // The toe: the straight line from the origin to the curve's point at k0.
  const double slope = static_cast<double>(curve(k0)) / k0;
  for (int i = 0; i <= k0; ++i) ASSERT_NEAR(t[i], slope * i, 1.05) << i;  // Q15: floor of a truncated slope
  EXPECT_EQ(t[0], 0);

  // The device formula builds as formula 0 when asked for a gamma.
  Ttonemap aio(65536, GAMMA_AIO);
  aio.gamma(g);
  EXPECT_EQ(aio, t);
}

TEST(TtonemapGamma, FineFormulaSamplesEveryTwoEntries) {
  Ttonemap t(256, GAMMA_POWER_FINE);
  t.gamma(2.2);
  for (int i = 0; i < 256; i += 2) EXPECT_EQ(t[i], powerAt(i, 255, 2.2)) << i;
  EXPECT_EQ(t[1], powerAt(1, 255, 2.2));
}

TEST(TtonemapGamma, SlopeLimitStraightensTheDarkEnd) {
  for (double limit : {16.0, 4.0}) {
    Ttonemap plain(65536, GAMMA_POWER);
    plain.gamma(2.2);
    int first = 1;
    while (first < 65535 && static_cast<double>(plain[first]) / first > limit) ++first;
    ASSERT_GT(first, 1);

    Ttonemap t(65536, GAMMA_VIDEO);
    t.gamma(2.2, limit);
    EXPECT_EQ(t.formula(), GAMMA_POWER);
    EXPECT_NEAR(t[first], plain[first], 1);
    const double slope = static_cast<double>(plain[first]) / first;
    for (int i = 0; i <= first; ++i) {
      ASSERT_NEAR(t[i], slope * i, 1.0) << i;
      if (i > 0) {
        ASSERT_LE(static_cast<double>(t[i]) / i, slope + 1e-9) << i;
      }
    }
    for (int i = first + 1; i < 65536; ++i) ASSERT_EQ(t[i], plain[i]) << i;
    t.testMonotonic();
    EXPECT_TRUE(t.isMonotonic());
  }
}

TEST(TtonemapGamma, ApplyGammaRaisesTheCurrentCurve) {
  // On an identity map it is gamma(g).
  Ttonemap id(65536, GAMMA_POWER);
  id.applyGamma(2.2);
  Ttonemap ref(65536, GAMMA_POWER);
  ref.gamma(2.2);
  EXPECT_EQ(id, ref);

  // On another curve: exact at every 64th entry, straight between.
  Ttonemap t(65536, GAMMA_POWER);
  t.line(1000, 60000);
  Ttonemap orig(t);
  t.applyGamma(2.0);
  for (int i = 0; i < 65536; i += 64) {
    const int expect = std::min(65535, static_cast<int>(65535 * std::pow(orig[i] / 65535.0, 0.5) + 0.5));
    ASSERT_EQ(t[i], expect) << i;
  }
  EXPECT_FALSE(t.isGammaValid());
  EXPECT_FALSE(t.isMonotonicTestPending());
  t.testMonotonic();
  EXPECT_TRUE(t.isMonotonic());

  // Gamma near 1 changes nothing.
  Ttonemap same(orig);
  same.applyGamma(1.005);
  EXPECT_EQ(same, orig);
}

TEST(TtonemapGamma, ApplyGammaOnMapsShorterThanItsSampleStep) {
  // 256 entries: sampled at every entry. 3001 entries: the last run starts on
  // the last entry and must not write past it (checked under the sanitizers).
  for (int size : {256, 1025, 3001}) {
    Ttonemap t(size, GAMMA_POWER);
    t.line(size / 10, size - 1);
    Ttonemap orig(t);
    t.applyGamma(2.0);
    const int M = size - 1;
    const int step = std::max(1, size / 1024);
    for (int i = 0; i < size; i += step) {
      const int expect = std::min(M, static_cast<int>(M * std::pow(static_cast<double>(orig[i]) / M, 0.5) + 0.5));
      ASSERT_EQ(t[i], expect) << size << " @" << i;
    }
    EXPECT_EQ(t[M], M);
  }
}

TEST(TtonemapGamma, SRGBCurveUsesItsOwnBreakPoint) {
  Ttonemap t(65536, GAMMA_POWER);
  t.sRGBgamma();
  for (int i = 0; i < 65536; ++i) {
    const double x = i / 65535.0;
    double y = x <= 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    if (y > 1) y = 1;
    ASSERT_EQ(t[i], static_cast<int>(65535 * y + 0.5)) << i;
  }
  EXPECT_TRUE(t.isGammaValid());
  EXPECT_TRUE(t.isMonotonic());
}

// ---------------------------------------------------------------------------
// Conversions

TEST(TtonemapConvRange, FormsRoundAndClamp) {
  EXPECT_EQ(Ttonemap::convRange(5, 5, 5, 0, 100), 100);
  EXPECT_EQ(Ttonemap::convRange(74, 0, 100, -10, 0), -3);  // -2.6
  EXPECT_EQ(Ttonemap::convRange(24, 0, 100, 0, 10), 2);    // 2.4
  EXPECT_EQ(Ttonemap::convRange(25, 0, 100, 0, 10), 2);    // 2.5: rounds with 0.499
  EXPECT_EQ(Ttonemap::convRange(75, 0, 100, -10, 0), -2);  // -2.5
  EXPECT_EQ(Ttonemap::convRange(-5, 0, 100, 10, 20), 10);
  EXPECT_EQ(Ttonemap::convRange(105, 0, 100, 10, 20), 20);
  EXPECT_EQ(Ttonemap::convRange(105, 100, 0, 10, 20), 10);  // reversed input range
  EXPECT_EQ(Ttonemap::convRange(-5, 100, 0, 10, 20), 20);
  EXPECT_EQ(Ttonemap::convRange(25, 100, 0, 0, 100), 75);

  using U = unsigned short;
  EXPECT_EQ(Ttonemap::convRange(U(1), U(0), U(255), U(0), U(65535)), 257);
  EXPECT_EQ(Ttonemap::convRange(U(128), U(0), U(65535), U(0), U(255)), 0);
  EXPECT_EQ(Ttonemap::convRange(U(129), U(0), U(65535), U(0), U(255)), 1);  // 0.502
  EXPECT_EQ(Ttonemap::convRange(U(9), U(9), U(9), U(0), U(40)), 40);

  EXPECT_DOUBLE_EQ(Ttonemap::convRange(2.5, 0.0, 10.0, 0.0, 1.0), 0.25);
  EXPECT_DOUBLE_EQ(Ttonemap::convRange(11.0, 0.0, 10.0, 0.0, 1.0), 1.0);
}

TEST(TtonemapConvRange, SmallHelpers) {
  EXPECT_EQ(Ttonemap::piecewiseLinear(0.5, 3, 1), 3);   // 2.5 + 0.5
  EXPECT_EQ(Ttonemap::piecewiseLinear(0.4, 3, 1), 2);   // 2.2 + 0.5
  EXPECT_EQ(Ttonemap::piecewiseLinear(1.0, -4, 0), -3);  // trunc(-3.5)

  struct Dark {
    int v, expect;
  };
  const std::vector<Dark> dark = {
      {0, 0},
      {1132, static_cast<int>(4.424 * 1132 + 0.5)},
      {1133, static_cast<int>(4.0406 * 1133 + 434 + 0.5)},
      {2367, static_cast<int>(3.5726 * 2367 + 1542 + 0.5)},
      {3768, static_cast<int>(2.968 * 3768 + 3821 + 0.5)},
      {5452, static_cast<int>(2.158 * 5452 + 8237 + 0.5)},
      {7490, static_cast<int>(2.158 * 7490 + 8237 + 0.5)},
      {7491, -1},
  };
  for (const Dark& d : dark) EXPECT_EQ(Ttonemap::straightenDarkCurve(d.v, -1), d.expect) << d.v;
  EXPECT_EQ(Ttonemap::straightenDarkCurve(1000, 0), 4424);
}

TEST(TtonemapDevice, ScannerFormatsRunFromTheTop) {
  Ttonemap id(65536, GAMMA_POWER);
  unsigned char out8[256];
  id.scannerFormat8(out8);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out8[i], 255 - i) << i;

  unsigned char out10[1024];
  id.scannerFormat10(out10);
  EXPECT_EQ(out10[0], 255);
  EXPECT_EQ(out10[1023], 0);
  for (int i = 1; i < 1024; ++i) ASSERT_LE(out10[i], out10[i - 1]);
  for (int i = 0; i < 1024; ++i) ASSERT_NEAR(out10[1023 - i], i * 255.0 / 1023, 0.51) << i;

  Ttonemap small(256, GAMMA_SRGB);
  small.scannerFormat8(out8);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out8[255 - i], small[i]) << i;
}

// ---------------------------------------------------------------------------
// Editing

TEST(TtonemapEdit, LineStretchAndScaling) {
  Ttonemap t(256, GAMMA_POWER);
  t.line(50, 100);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(t[i], 0);
  for (int i = 100; i < 256; ++i) EXPECT_EQ(t[i], 255);
  EXPECT_NEAR(t[75], 127.5, 1.0);
  EXPECT_FALSE(t.isIdentity());

  Ttonemap s(256, GAMMA_POWER);
  s.stretch(10, 245, 0, 255);
  EXPECT_EQ(s[5], 0);
  EXPECT_EQ(s[10], 0);
  EXPECT_EQ(s[245], 255);
  EXPECT_EQ(s[250], 255);
  EXPECT_EQ(s[128], Ttonemap::convRange(128, 10, 245, 0, 255));
  EXPECT_TRUE(s.isMonotonicTestPending());

  Ttonemap m(256, GAMMA_POWER);
  m *= 1.5;
  EXPECT_EQ(m[1], 2);     // 1.5 + 0.5
  EXPECT_EQ(m[200], 255);  // clamped to the map's range
  EXPECT_FALSE(m.isIdentity());
  m *= -1.0;
  EXPECT_EQ(m[100], 0);

  Ttonemap sm(256, GAMMA_POWER);
  sm.signedMult(1.0);
  EXPECT_TRUE(sm.isIdentity());  // nothing changed
  sm.signedMult(300.0);
  EXPECT_EQ(sm[100], 30000);  // only the 16-bit range limits it
  EXPECT_EQ(sm[255], 65535);
  EXPECT_FALSE(sm.isIdentity());
}

TEST(TtonemapEdit, WeightedAverageSmoothAndPolarity) {
  Ttonemap a(256, GAMMA_POWER);
  Ttonemap b(256, GAMMA_POWER);
  b.zero();
  Ttonemap w(256, GAMMA_POWER);
  w.weightedAverage(a, b, 0.25);
  EXPECT_EQ(w[100], 25);
  EXPECT_EQ(w[2], 1);  // 0.5 + 0.5
  w.weightedAverage(a, b, 1.5);  // out of range: weight 0, the second map
  EXPECT_EQ(w, b);

  Ttonemap g(65536, GAMMA_POWER);
  g.gamma(2.2);
  Ttonemap kept(g);
  g.smooth(16);  // step (65536 + 1) / 16 = 4096
  for (int i = 0; i < 65535; i += 4096) EXPECT_EQ(g[i], kept[i]) << i;
  EXPECT_NEAR(g[2048], (kept[0] + kept[4096]) / 2.0, 1.0);
  EXPECT_NEAR(g[65535], kept[65535], 1.0);

  Ttonemap p(256, GAMMA_POWER);
  p.scannerPolarity();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p[i], 255 - i);
  EXPECT_FALSE(p.isIdentity());
  p.testMonotonic();
  EXPECT_TRUE(p.isMonotonic());  // falling
}

TEST(TtonemapEdit, MonotonicTest) {
  Ttonemap t(256, GAMMA_POWER);
  t[100] = 50;
  t.testMonotonic();
  EXPECT_FALSE(t.isMonotonic());
  EXPECT_FALSE(t.isMonotonicTestPending());
  t.zero();
  t.testMonotonic();
  EXPECT_TRUE(t.isMonotonic());  // flat counts as monotonic
}

// ---------------------------------------------------------------------------
// Copying between sizes and composition

TEST(TtonemapCompose, AssignmentResamplesBetweenSizes) {
  Ttonemap big(65536, GAMMA_POWER);
  big.gamma(2.2);
  Ttonemap small(256, GAMMA_POWER);
  small[255] = 7;
  small = big;
  for (int i = 0; i < 256; ++i) {
    using U = unsigned short;
    const int x = Ttonemap::convRange(U(i), U(0), U(255), U(0), U(65535));
    ASSERT_EQ(small[i], Ttonemap::convRange(big[x], U(0), U(65535), U(0), U(255))) << i;
  }
  EXPECT_EQ(small[255], 255);  // the last entry is filled too
  EXPECT_FALSE(small.isIdentity());

  Ttonemap up(65536, GAMMA_POWER);
  up.zero();
  up = Ttonemap(256, GAMMA_POWER);  // the identity, upsampled
  EXPECT_TRUE(isIdentityTable(up));

  Ttonemap same(65536, GAMMA_POWER);
  same = big;
  EXPECT_EQ(same, big);
  EXPECT_FALSE(same.isGammaValid());
}

TEST(TtonemapCompose, CompositionAppliesThisMapFirst) {
  Ttonemap g(65536, GAMMA_POWER);
  g.gamma(2.2);
  Ttonemap l(65536, GAMMA_POWER);
  l.line(1000, 50000);

  Ttonemap c(l);
  c *= g;
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(c[i], g[l[i]]) << i;
  EXPECT_FALSE(c.isGammaValid());

  Ttonemap keep(g);
  keep *= Ttonemap(65536, GAMMA_POWER);  // composed with the identity: unchanged
  EXPECT_EQ(keep, g);
  EXPECT_TRUE(keep.isGammaValid());

  Ttonemap id(65536, GAMMA_POWER);
  id *= g;  // the identity takes the other map
  EXPECT_EQ(id, g);
  Ttonemap idSmall(256, GAMMA_POWER);
  idSmall *= g;  // ... resampled to its own size
  Ttonemap expect(256, GAMMA_POWER);
  expect.zero();
  expect = g;
  EXPECT_EQ(idSmall, expect);

  Ttonemap differ(l);
  Ttonemap small(256, GAMMA_POWER);
  small.gamma(2.2);
  differ *= small;  // sizes differ: entries unchanged
  EXPECT_EQ(differ, l);

  Ttonemap self(g);
  self *= self;
  Ttonemap twice(g);
  twice *= Ttonemap(g);
  EXPECT_EQ(self, twice);
}

// ---------------------------------------------------------------------------
// Inversion

TEST(TtonemapInverse, IdentityInvertsToItself) {
  Ttonemap id(65536, GAMMA_POWER);
  for (int x = 0; x < 65536; ++x) ASSERT_EQ(id.inverse(static_cast<unsigned short>(x)), x);
  id.inverse(id);
  EXPECT_TRUE(isIdentityTable(id));
  EXPECT_FALSE(id.isIdentity());

  Ttonemap other(256, GAMMA_POWER);
  other.zero();
  other.inverse(id);  // sizes differ: nothing happens
  EXPECT_EQ(other[200], 0);

  // Into another map; and an identity whose marks say nothing of it.
  Ttonemap into(65536, GAMMA_POWER);
  into.zero();
  into.inverse(id);
  EXPECT_TRUE(isIdentityTable(into));
  EXPECT_TRUE(into.isMonotonicTestPending());
  Ttonemap plain(65536, GAMMA_POWER);
  plain *= 2.0;
  for (int x = 0; x < 65536; ++x) plain[x] = static_cast<unsigned short>(x);
  into.zero();
  into.inverse(plain);
  EXPECT_TRUE(isIdentityTable(into));
  // One entry off the identity is searched as any map is.
  plain[1000] = 999;
  into.inverse(plain);
  for (int x = 0; x < 65536; x += 97) ASSERT_EQ(into[x], plain.binSearchLookup(static_cast<unsigned short>(x))) << x;
  EXPECT_EQ(into[1000], plain.binSearchLookup(1000));
}

// The searches made several at a time give what each search gives alone,
// for maps of any size, rising or falling, with long runs of one value (where
// a search stops early on an equal entry) and with steps.
TEST(TtonemapInverse, SearchesMadeTogetherGiveWhatEachGivesAlone) {
  std::mt19937 rng(11);
  for (const int size : {1, 2, 3, 17, 256, 1000, 4096, 65536})
    for (int shape = 0; shape < 4; ++shape) {
      SCOPED_TRACE("size " + std::to_string(size) + " shape " + std::to_string(shape));
      Ttonemap t(size, GAMMA_POWER);
      unsigned v = 0;
      for (int i = 0; i < size; ++i) {
        if (shape == 0) v = static_cast<unsigned>(65535.0 * std::pow((i + 0.5) / size, 2.2));
        // Plateaus and jumps.
        if (shape == 1) v = std::min(65535u, v + (rng() % 4 == 0 ? static_cast<unsigned>(rng() % 3000) : 0u));
        if (shape == 2) v = static_cast<unsigned>(i) * 65535u / static_cast<unsigned>(std::max(size - 1, 1));
        if (shape == 3) v = static_cast<unsigned>(i / 7) * 7u;  // runs of seven
        t[i] = static_cast<unsigned short>(std::min(v, 65535u));
      }
      for (const bool falling : {false, true}) {
        Ttonemap m(t);
        if (falling)
          for (int i = 0; i < size; ++i) m[i] = t[size - 1 - i];
        const int count = std::min(size, 65536);
        std::vector<unsigned short> together(static_cast<std::size_t>(count));
        m.binSearchLookups(0, count, together.data());
        for (int x = 0; x < count; ++x)
          ASSERT_EQ(together[static_cast<std::size_t>(x)], m.binSearchLookup(static_cast<unsigned short>(x)))
              << "x " << x << (falling ? " falling" : " rising");
        // Every value a sample can have, from a middle start and a short run.
        std::vector<unsigned short> part(13);
        m.binSearchLookups(40000, 13, part.data());
        for (int k = 0; k < 13; ++k)
          ASSERT_EQ(part[static_cast<std::size_t>(k)], m.binSearchLookup(static_cast<unsigned short>(40000 + k)));
      }
    }
}

// Inverting the same full map again (in place or into another map, in any
// order among other maps, a map differing in one entry, a falling and a
// non-monotonic map) gives the entries the per-entry inverse gives.
TEST(TtonemapInverse, InvertingAMapAgainGivesTheSameEntries) {
  auto curve = [](double g) {
    Ttonemap t(65536, GAMMA_POWER);
    t.gamma(g, 4.0);
    return t;
  };
  std::vector<Ttonemap> maps;
  for (double g : {2.2, 1.8, 0.45, 2.2, 1.3, 2.6, 1.8, 2.2}) maps.push_back(curve(g));
  Ttonemap bumped = curve(2.2);
  bumped[40000] = static_cast<unsigned short>(bumped[40000] + 1);
  maps.push_back(bumped);
  Ttonemap falling = curve(1.8);
  for (int i = 0; i < 65536; ++i) falling[i] = static_cast<unsigned short>(65535 - falling[i]);
  maps.push_back(falling);
  Ttonemap bumpy = curve(2.2);
  bumpy[100] = 65535;  // not monotonic: the other search
  maps.push_back(bumpy);
  for (int round = 0; round < 2; ++round)
    for (std::size_t k = 0; k < maps.size(); ++k) {
      SCOPED_TRACE("map " + std::to_string(k) + " round " + std::to_string(round));
      Ttonemap source(maps[k]);
      std::vector<unsigned short> expected(65536);
      for (int x = 0; x < 65536; ++x) expected[x] = source.inverse(static_cast<unsigned short>(x));
      Ttonemap into(65536, GAMMA_POWER);
      into.inverse(source);
      Ttonemap self(maps[k]);
      self.inverse(self);
      for (int x = 0; x < 65536; ++x) {
        ASSERT_EQ(into[x], expected[x]) << x;
        ASSERT_EQ(self[x], expected[x]) << x;
      }
      EXPECT_TRUE(into.isMonotonicTestPending());
    }
}

class TtonemapInverseSizes : public ::testing::TestWithParam<int> {};

TEST_P(TtonemapInverseSizes, InverseOfMapIsWithinOneLevel) {
  const int size = GetParam();
  // A gentle curve (slope never below 1/2): inverse(map(x)) lands within one
  // level of x, both through the single lookup and through an inverted map.
  for (double g : {1.2, 1.8}) {
    Ttonemap t(size, GAMMA_POWER);
    t.gamma(g);
    Ttonemap inv(t);
    inv.inverse(inv);
    for (int x = 0; x < size; ++x) {
      ASSERT_LE(std::abs(t.inverse(t[x]) - x), 1) << size << " g" << g << " x" << x;
      ASSERT_LE(std::abs(inv[t[x]] - x), 1) << size << " g" << g << " x" << x;
    }
  }
  // A steep, slope-limited curve: every output it reaches is found again.
  Ttonemap s(size, GAMMA_POWER);
  s.gamma(2.2, 16.0);
  for (int x = 0; x < size; ++x) ASSERT_LE(std::abs(s[s.inverse(s[x])] - s[x]), 1) << size << " x" << x;
  // The same for the falling curve the scanner polarity makes.
  Ttonemap f(s);
  f.scannerPolarity();
  for (int x = 0; x < size; ++x) ASSERT_LE(std::abs(f[f.inverse(f[x])] - f[x]), 1) << size << " x" << x;
}

INSTANTIATE_TEST_SUITE_P(Sizes, TtonemapInverseSizes, ::testing::Values(256, 16384, 65536));

TEST(TtonemapInverse, NonMonotonicMapSearchesLinearly) {
  unsigned short pts[] = {0, 0, 100, 200, 150, 100, 255, 255};
  Ttonemap t(256, pts, 4);
  EXPECT_EQ(t.inverse(static_cast<unsigned short>(150)), 75);   // the first rise reaching it
  EXPECT_EQ(t.inverse(static_cast<unsigned short>(210)), 225);  // beyond the peak
  EXPECT_FALSE(t.isMonotonic());

  Ttonemap z(256, GAMMA_POWER);
  z.zero();
  z[10] = 5;  // not monotonic, falling overall (entry 0 == last entry)
  z.entriesChanged();
  EXPECT_EQ(z.inverse(static_cast<unsigned short>(3)), 0);
}

// The whole 16-bit range stretched onto itself and a gain of 1 change no
// entry the general formulas would not change, and leave the same flags.
TEST(TtonemapEdit, StretchOfTheWholeRangeAndAGainOfOneAreTheGeneralFormulas) {
  std::mt19937 rng(9);
  for (const int size : {65536, 256}) {
    Ttonemap t(size, GAMMA_POWER);
    for (int i = 0; i < size; ++i) t[i] = static_cast<unsigned short>(rng());
    t[0] = 0;
    t[1] = 65535;
    std::vector<unsigned short> stretched(static_cast<std::size_t>(size)), gained(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
      stretched[i] = static_cast<unsigned short>(
          std::clamp(Ttonemap::convRange(static_cast<int>(t[i]), 0, 65535, 0, 65535), 0, 65535));
      gained[i] = static_cast<unsigned short>(std::min(static_cast<int>(stretched[i]), size - 1));
    }
    t.setIdentity(true);
    t.stretch(0, 65535, 0, 65535);
    EXPECT_FALSE(t.isIdentity());
    EXPECT_TRUE(t.isMonotonicTestPending());
    EXPECT_TRUE(std::equal(stretched.begin(), stretched.end(), t.map())) << size;
    t.setIdentity(true);
    t *= 1.0;
    EXPECT_FALSE(t.isIdentity());
    EXPECT_TRUE(std::equal(gained.begin(), gained.end(), t.map())) << size;
  }
  // Every 16-bit value comes back as itself through the whole-range stretch.
  for (int x = 0; x < 65536; ++x) ASSERT_EQ(Ttonemap::convRange(x, 0, 65535, 0, 65535), x);
}

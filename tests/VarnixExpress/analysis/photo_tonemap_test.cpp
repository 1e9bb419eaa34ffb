#include "VarnixExpress/analysis/TphotoTonemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VarnixExpress/analysis/TautoColorNegative.h"

namespace {

constexpr short kRows = TautoColorNegative::kCurveRows;
constexpr short kSplit = TautoColorNegative::kCurveSplit;
const double* colour() { return TautoColorNegative::colorCurves; }

TphotoTonemap colourMap(double step = 0.069) { return TphotoTonemap(65536, colour(), step, kRows, kSplit); }

std::vector<unsigned short> entries(const Ttonemap& t) { return {t.map(), t.map() + t.size()}; }

}  // namespace

TEST(TphotoTonemap, DensityAndCountsOfEntries) {
  TphotoTonemap t = colourMap();
  EXPECT_EQ(t.counts(0.0), 65535);
  EXPECT_EQ(t.counts(6.0), 0);
  EXPECT_EQ(t.counts(-0.5), 65535);  // clamped at the top
  EXPECT_EQ(t.counts(1.0), 6553);    // 6553.5 truncated
  EXPECT_EQ(t.counts(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(t.density(0), t.density(1));
  EXPECT_DOUBLE_EQ(t.density(65535), 0.0);
  EXPECT_NEAR(t.density(6553), 1.0, 1e-4);
}

TEST(TphotoTonemap, RowsBlendTowardTheirVariants) {
  TphotoTonemap t = colourMap();
  const double* p = colour();
  struct Case {
    double highlight, shadow;
    // Column weights (left, middle, right) below and from the split row.
    double below[3], above[3];
  } cases[] = {
      {0, 0, {0, 1, 0}, {0, 1, 0}},
      {1, -1, {1, 0, 0}, {1, 0, 0}},
      {-1, 1, {0, 0, 1}, {0, 0, 1}},
      {0.5, 0.25, {0, 0.75, 0.25}, {0.5, 0.5, 0}},
      {-0.5, -0.25, {0.25, 0.75, 0}, {0, 0.5, 0.5}},
      {3.0, -7.0, {1, 0, 0}, {1, 0, 0}},  // clamped to -1..1
  };
  for (const Case& c : cases) {
    for (short i = 0; i < kRows; ++i) {
      const double* w = i < kSplit ? c.below : c.above;
      const double* row = p + 3 * i;
      EXPECT_NEAR(t.curve(i, c.highlight, c.shadow), w[0] * row[0] + w[1] * row[1] + w[2] * row[2], 1e-12)
          << c.highlight << " " << c.shadow << " row " << i;
    }
  }
}

TEST(TphotoTonemap, DrawsANegativeCurveAndSkipsUnchangedArguments) {
  TphotoTonemap t = colourMap();
  // A fresh map draws whatever the arguments: -2.0 lies outside the range.
  EXPECT_EQ(t.makeMap(0.0, 0.0, 0.0), 1);
  // Clear film (bright raw input) becomes the deepest output, dense film
  // white; the curve falls monotonically between them.
  EXPECT_EQ(t[65535], t.counts(3.33));
  EXPECT_EQ(t[0], 65535);
  const int densest = t.counts(26 * 0.069);
  for (int i = 0; i < densest; ++i) ASSERT_EQ(t[i], 65535) << i;
  for (int i = 1; i < 65536; ++i) ASSERT_LE(t[i], t[i - 1]) << i;
  // Row 15 (density 15 x 0.069 of the input) lands on its base density.
  EXPECT_NEAR(t.density(t[t.counts(15 * 0.069)]), 0.69, 0.01);

  const auto first = entries(t);
  EXPECT_EQ(t.makeMap(0.0, 0.0, 0.0), 0);
  EXPECT_EQ(entries(t), first);
  // More exposure (offset) brightens every tone.
  EXPECT_EQ(t.makeMap(0.3, 0.0, 0.0), 1);
  EXPECT_GT(t[20000], first[20000]);
  // A negative offset flattens the densest input beyond density 0.
  EXPECT_EQ(t.makeMap(-0.2, 0.0, 0.0), 1);
  const int k0 = t.counts(0.2);
  for (int i = k0; i < 65536; ++i) ASSERT_EQ(t[i], t[k0]) << i;
}

TEST(TphotoTonemap, InputGammaForm) {
  TphotoTonemap plain = colourMap();
  TphotoTonemap bent = colourMap();
  plain.makeMap(0.35, 0.2, -0.3);
  EXPECT_EQ(bent.makeMap(0.35, 0.2, -0.3, 1.0), 1);
  EXPECT_EQ(entries(bent), entries(plain));  // gamma 1.0: the same curve
  EXPECT_EQ(bent.makeMap(0.35, 0.2, -0.3, 1.0), 0);
  // Another gamma alone redraws; the gamma is applied before the curve.
  EXPECT_EQ(bent.makeMap(0.35, 0.2, -0.3, 2.0), 1);
  ASSERT_NE(bent.inputGammaMap(), nullptr);
  EXPECT_NE(entries(bent), entries(plain));
  Ttonemap g(65536, GAMMA_POWER);
  g.gamma(2.0);
  // Input y renders as its gamma output g(y) does on the plain curve (up to
  // the straight segments being straight in different input scales).
  for (int y : {1500, 6000, 20000, 45000}) {
    EXPECT_NEAR(bent.density(bent[y]), plain.density(plain[g[y]]), 0.03) << y;
  }
}

TEST(TphotoTonemap, CopyTakesTheEntriesAndForgetsTheLastBuild) {
  struct Case {
    int size;
  } cases[] = {{65536}, {4096}, {131072}};
  for (const Case& c : cases) {
    TphotoTonemap target = colourMap();
    target.makeMap(0.35, 0.0, 0.0);
    const auto drawn = entries(target);
    TphotoTonemap other(c.size, TautoColorNegative::grayCurves, 0.095, kRows, kSplit);
    other.makeMap(0.5, 0.0, 0.0);
    target.copyMap(other);
    if (c.size == 65536) {
      EXPECT_EQ(entries(target), entries(other));
    }
    // Resampled copies follow the other curve at the same relative place.
    const int probe = 40000;
    const long long from = static_cast<long long>(probe) * c.size / 65536;
    EXPECT_NEAR(target[probe], static_cast<double>(other[static_cast<int>(from)]) * 65536 / c.size, 70) << c.size;
    // The entries are no curve of the remembered arguments any more.
    EXPECT_EQ(target.makeMap(0.35, 0.0, 0.0), 1) << c.size;
    EXPECT_EQ(entries(target), drawn) << c.size;
  }
}

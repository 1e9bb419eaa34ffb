#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>

#include "VarnixExpress/analysis/TautoColorPositive.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/tone/Ttonemap.h"

namespace {

bool isIdentity(const Ttonemap& m) {
  for (int i = 0; i < m.size(); ++i)
    if (m[i] != i) return false;
  return true;
}

// Measures a synthetic image: `n` pixels of each listed colour.
void measureColours(TautoColorPositive& a, std::initializer_list<std::array<unsigned short, 3>> colours, int n) {
  a.init();
  for (const auto& c : colours)
    for (int i = 0; i < n; ++i) a.measure(c[0], c[1], c[2]);
}

double mappedMean(TautoColorPositive& a, int channel) {
  Thistogram* h[3] = {a.rHistogram(), a.gHistogram(), a.bHistogram()};
  Ttonemap* m[3] = {a.rTonemap(), a.gTonemap(), a.bTonemap()};
  Thistogram out(4096);
  out.tonemap(*m[channel], *h[channel]);
  return out.average(65536);
}

TEST(TautoColorPositive, NeutralControlsGiveIdentityMaps) {
  TautoColorPositive a;
  a.makeMaps(0);
  EXPECT_TRUE(isIdentity(*a.rTonemap()));
  EXPECT_TRUE(isIdentity(*a.gTonemap()));
  EXPECT_TRUE(isIdentity(*a.bTonemap()));
  EXPECT_FALSE(a.changed());
}

TEST(TautoColorPositive, HuePairsBecomeColourPointsAndBack) {
  TautoColorPositive a;
  ThueAuto zero;
  a.hueXY(0, zero);
  a.hueXY(1, zero);
  a.hueXY(2, zero);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(a.whitePoints()[c], 65535);
    EXPECT_EQ(a.greyPoints()[c], 32768);
    EXPECT_EQ(a.blackPoints()[c], 0);
  }
  for (short i = 0; i < 3; ++i) {
    EXPECT_NEAR(a.hueXY(i).x, 0.0, 1e-12) << i;
    EXPECT_NEAR(a.hueXY(i).y, 0.0, 1e-12) << i;
  }
  ThueAuto red{1.0, 0.0};
  a.hueXY(0, red);
  EXPECT_EQ(a.whitePoints()[0], 26214);
  EXPECT_EQ(a.whitePoints()[1], 65535);
  EXPECT_EQ(a.whitePoints()[2], 65535);
  // Each index reads back its own pair within the integer precision.
  struct Case {
    short index;
    double x, y;
  } cases[] = {{0, 0.4, -0.3}, {1, -0.2, 0.5}, {2, 0.6, 0.6}, {0, 3.0, 4.0}};
  for (const Case& c : cases) {
    ThueAuto p{c.x, c.y};
    a.hueXY(c.index, p);
    const double len = std::max(1.0, std::hypot(c.x, c.y));
    const double tol = c.index == 2 ? 2e-3 : 1e-4;  // black points carry a small scale
    EXPECT_NEAR(a.hueXY(c.index).x, c.x / len, tol) << c.index;
    EXPECT_NEAR(a.hueXY(c.index).y, c.y / len, tol) << c.index;
  }
}

TEST(TautoColorPositive, ControlsAndLevels) {
  TautoColorPositive a;
  struct Case {
    short highlight, shadow;
    int level, white, shadowLevel, black;
  } cases[] = {
      {50, 0, 40959, 65535, 0, 0},   {-50, 0, 65535, 57343, 0, 0}, {0, -100, 65535, 65535, 2184, 0},
      {0, 100, 65535, 65535, 0, 4369}, {100, 0, 16384, 65535, 0, 0}, {-100, 0, 65535, 49152, 0, 0},
  };
  for (const Case& c : cases) {
    a.highlight(c.highlight);
    a.shadow(c.shadow);
    a.setHighlightFromControl();
    a.setShadowFromControl();
    EXPECT_EQ(a.highlightLevel(), c.level) << c.highlight;
    EXPECT_EQ(a.whiteOutput(), c.white) << c.highlight;
    EXPECT_EQ(a.shadowLevel(), c.shadowLevel) << c.shadow;
    EXPECT_EQ(a.blackOutput(), c.black) << c.shadow;
  }
  EXPECT_EQ(a.setControlFromHighlight(40959), 50);
  EXPECT_EQ(a.setControlFromWhiteLevel(57343), -50);
  EXPECT_EQ(a.setControlFromShadow(2184), -100);
  EXPECT_EQ(a.setControlFromBlackLevel(4369), 100);
  a.autoMatchesOriginal(0, 1);
  EXPECT_EQ(a.shadowRangeDivisor(), 7);
  a.highCorrection(1);
  a.autoMatchesOriginal(1, 0);
  EXPECT_EQ(a.shadowRangeDivisor(), 10);
  EXPECT_EQ(a.fixedLevels(), 1);
}

TEST(TautoColorPositive, StrongHighlightHueDoesNotWrapTheWhiteEnd) {
  TautoColorPositive a;
  ThueAuto red{1.0, 0.0};
  a.hue(red, 0);
  a.highlight(0);
  a.makeMaps(0);
  const Ttonemap& g = *a.gTonemap();
  const Ttonemap& r = *a.rTonemap();
  EXPECT_EQ(r[65535], 65535);
  EXPECT_LT(g[65535], 65535);  // green's white end lies above the map
  for (int i = 1; i < 65536; ++i) ASSERT_GE(g[i], g[i - 1]) << i;
  int wr = 0, wg = 0, wb = 0;
  a.whitePoint(wr, wg, wb);
  EXPECT_LT(wr, wg);
  EXPECT_EQ(wg, wb);
}

TEST(TautoColorPositive, GreyImageKeepsTheNeutralPair) {
  TautoColorPositive a;
  measureColours(a, {{{20000, 20000, 20000}}, {{40000, 40000, 40000}}}, 50);
  EXPECT_NEAR(a.evaluateColor(0, 0), 0.0, 1e-6);
  // The cost is nearly the same in every probe direction, so the search
  // ends next to the neutral pair with next to no cost.
  double x = 0, y = 0;
  const double cost = a.grayWorld(x, y, 0.1);
  EXPECT_NEAR(x, 0.0, 2e-3);
  EXPECT_NEAR(y, 0.0, 2e-3);
  EXPECT_LT(cost, 100.0);
  EXPECT_NEAR(a.hue(1).x, 0.0, 1e-12);  // evaluating never moves the stored pair
}

// A cost that is the same everywhere: the line search must still end on a
// finite point.
class FlatCost : public TautoColorPositive {
 public:
  double evaluateColor(double, double) override { return 7.0; }
};

TEST(TautoColorPositive, FlatCostLineSearchStaysFinite) {
  FlatCost a;
  double x = 0.1, y = -0.2;
  EXPECT_EQ(a.VectorMinimum(x, y, 7.0, 0.3, 0.0), 1);
  EXPECT_TRUE(std::isfinite(x));
  EXPECT_TRUE(std::isfinite(y));
  EXPECT_NEAR(y, -0.2, 1e-12);
}

TEST(TautoColorPositive, EmptyWhitePointsRaiseTheHighlightLevel) {
  TautoColorPositive a;
  measureColours(a, {{{5, 5, 5}}}, 100);  // every pixel at level 0
  a.analyze(ANALYSIS_EXPOSURE_ONLY);
  EXPECT_EQ(a.highlight(), a.setControlFromHighlight(48495));
  EXPECT_EQ(a.midtone(), 0);
}

TEST(TautoColorPositive, FixedLevelsMode) {
  TautoColorPositive a;
  a.autoMatchesOriginal(1, 0);
  measureColours(a, {{{50000, 50000, 50000}}, {{3000, 3000, 3000}}}, 100);
  a.analyze(ANALYSIS_EXPOSURE_ONLY);
  EXPECT_EQ(a.highlight(), a.setControlFromHighlight(56295));
  EXPECT_EQ(a.shadow(), 0);
}

TEST(TautoColorPositive, AnalysisTypesKeepWhatTheyMayNotChange) {
  TautoColorPositive a;
  measureColours(a, {{{30000, 20000, 20000}}, {{60000, 50000, 50000}}, {{8000, 4000, 4000}}}, 200);
  ThueAuto user{0.2, 0.1};
  a.hue(user, 0);
  ThueAuto mid{-0.1, 0.3};
  a.hue(mid, 1);
  a.highlight(12);
  a.shadow(-7);

  a.analyze(ANALYSIS_EXPOSURE_ONLY);
  EXPECT_NEAR(a.hue(0).x, 0.2, 1e-12);
  EXPECT_NEAR(a.hue(1).y, 0.3, 1e-12);
  EXPECT_NE(a.highlight(), 12);
  EXPECT_EQ(a.midtone(), 0);

  a.highlight(12);
  a.shadow(-7);
  a.analyze(ANALYSIS_COLOR_ONLY);
  EXPECT_EQ(a.highlight(), 12);
  EXPECT_EQ(a.shadow(), -7);
  // The user's highlight cast is still in force after a colour analysis.
  EXPECT_NEAR(a.hue(0).x, 0.2, 2e-3);
  EXPECT_NEAR(a.hue(0).y, 0.1, 2e-3);
}

TEST(TautoColorPositive, ColourSearchRemovesPartOfACast) {
  TautoColorPositive a;
  // A red cast on a range of tones.
  measureColours(a, {{{36000, 30000, 30000}}, {{24000, 18000, 18000}}, {{12000, 8000, 8000}}}, 300);
  const double before = std::fabs(mappedMean(a, 0) - mappedMean(a, 1));
  a.analyze(ANALYSIS_COLOR_ONLY);
  const double after = std::fabs(mappedMean(a, 0) - mappedMean(a, 1));
  EXPECT_LT(after, before);
  // Golden result of the search on this image (one third of the cast found
  // is corrected).
  EXPECT_NEAR(a.hue(1).x, -0.1530, 0.005);
  EXPECT_NEAR(a.hue(1).y, 0.0, 0.005);
}

TEST(TautoColorPositive, HighCorrectionFindsCastsAndMidtone) {
  TautoColorPositive a;
  a.highCorrection(1);
  measureColours(a, {{{20000, 16000, 16000}}, {{9000, 6000, 6000}}, {{4000, 2000, 2000}}}, 300);
  a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
  // Stretched to its white point the image is far above 18 % grey: the
  // midtone search darkens it down to the end of its range.
  EXPECT_EQ(a.midtone(), -60);
  EXPECT_LT(a.evaluateExposure(-60, 0), a.evaluateExposure(0, 0));
  // The casts of the highlights are removed: red and green end close.
  const double r = mappedMean(a, 0), g = mappedMean(a, 1);
  EXPECT_NEAR(r, g, 0.05 * g);
}

}  // namespace

/*
 * Exercises the base class of the automatic analyses through a probe that measures nothing, and
 * the chromaticity map that estimates a colour cast. The controls clamp their input and set a
 * changed flag, which makeMaps clears, so the tests call makeMaps(0) to start from an unchanged
 * state. analyze stores its type and then calls postAnalyze, which copies the current controls and
 * hues into the automatic results that the reset methods later bring back.
 */
#include <gtest/gtest.h>

#include "VarnixExpress/analysis/TautoAnalysis.h"
#include "VarnixExpress/analysis/TchromaticityMap.h"
#include "VarnixExpress/analysis/Thistogram.h"

namespace {

// The smallest analysis: measures nothing, records the type it ran with and
// counts map rebuilds.
class ProbeAnalysis : public TautoAnalysis {
 public:
  int init() override { return 0; }
  // The type has to be stored before postAnalyze runs, since it decides whether exposure, colour
  // or both are recorded.
  int analyze(ANALYSIS_TYPE type) override {
    m_analysisType = type;
    postAnalyze();
    return 0;
  }
  // Counts a rebuild just when something changed or force is set, then clears the flag as a real
  // rebuild would.
  int makeMaps(unsigned char force) override {
    if (m_changed || force) ++rebuilds;
    m_changed = 0;
    return 0;
  }
  int rebuilds = 0;
};

TEST(TautoAnalysis, ControlsClampAndMarkChanges) {
  ProbeAnalysis a;
  // A new analysis counts as changed, so its first makeMaps builds the maps even without force.
  EXPECT_TRUE(a.changed());
  a.makeMaps(0);
  a.highlight(150);
  EXPECT_EQ(a.highlight(), 100);
  a.shadow(-250);
  EXPECT_EQ(a.shadow(), -100);
  EXPECT_TRUE(a.changed());
  a.makeMaps(0);
  // The earlier 150 was clamped to 100, so this sets the held value and must not mark a change.
  a.highlight(100);  // the value already held
  a.midtone(0);
  EXPECT_FALSE(a.changed());
  a.blackAndWhite(0);
  a.highCorrection(0);
  EXPECT_FALSE(a.changed());
  a.blackAndWhite(1);
  EXPECT_TRUE(a.changed());
  a.makeMaps(0);
  a.highCorrection(1);
  EXPECT_TRUE(a.changed());
  EXPECT_EQ(a.rHistogram()->levels(), 4096);
  EXPECT_EQ(a.lumHistogram()->levels(), 4096);
}

TEST(TautoAnalysis, HuePairsAreLimitedToUnitLength) {
  ProbeAnalysis a;
  a.makeMaps(0);
  // Length 5, so both parts are divided by 5, giving 0.6 and 0.8.
  ThueAuto h{3.0, 4.0};
  EXPECT_EQ(a.hue(h, 1), 1);
  EXPECT_DOUBLE_EQ(h.x, 0.6);  // the caller's pair is scaled too
  EXPECT_DOUBLE_EQ(h.y, 0.8);
  EXPECT_DOUBLE_EQ(a.hue(1).x, 0.6);
  EXPECT_DOUBLE_EQ(a.hue(7).y, 0.8);  // any other index is pair 1

  a.makeMaps(0);
  // Both parts differ from the held pair by 0.0005, under the 0.001 at which pairs count as
  // different, so nothing is stored and 0 is returned.
  ThueAuto close{0.6005, 0.7995};
  EXPECT_EQ(a.hue(close, 1), 0);
  EXPECT_FALSE(a.changed());

  // Length 0.5 is within the limit, so the pair is stored unscaled.
  ThueAuto inside{0.3, -0.4};
  EXPECT_EQ(a.hue(inside, 0), 1);
  EXPECT_DOUBLE_EQ(a.hue(0).x, 0.3);
  ThueAuto shadowPair{-1.0, 0.0};
  a.hue(shadowPair, 2);
  EXPECT_DOUBLE_EQ(a.hue(2).x, -1.0);
  EXPECT_TRUE((ThueAuto{0, 0} != ThueAuto{0.001, 0}));
  EXPECT_FALSE((ThueAuto{0, 0} != ThueAuto{0.0009, -0.0009}));
}

TEST(TautoAnalysis, RangeConversionAndDensity) {
  struct Case {
    int v, inA, inB, outA, outB, want;
  } cases[] = {
      {50, 0, 100, 0, 10, 5},     {-5, 0, 100, 0, 10, 0},  {150, 0, 100, 0, 10, 10},
      {123, 7, 7, -3, 9, 9},      {-8, 7, 7, 4, -2, -2},   {24, 100, 0, 0, 10, 8},
      {-1, 100, 0, 0, 10, 10},    {101, 100, 0, 0, 10, 0}, {1, 0, 1000, 0, -10, 0},
      {51, 0, 100, 0, -10, -5},
  };
  // The ranges may run downwards: 24 in 100..0 is 76 % of the way, 7.6 in 0..10, hence 8. Values
  // outside are held at the nearer end, and an input range of zero width gives outB.
  for (const Case& c : cases) {
    EXPECT_EQ(TautoAnalysis::convRange(c.v, c.inA, c.inB, c.outA, c.outB), c.want) << c.v;
  }
  // 0.499, not 0.5: a result of exactly .5 rounds toward zero.
  EXPECT_EQ(TautoAnalysis::convRange(55, 0, 100, 0, 10), 5);
  EXPECT_EQ(TautoAnalysis::convRange(25, 100, 0, 0, 10), 7);
  EXPECT_EQ(TautoAnalysis::convRange(55, 0, 100, 0, -10), -5);
  EXPECT_EQ(TautoAnalysis::convRange(56, 0, 100, 0, 10), 6);

  EXPECT_DOUBLE_EQ(TautoAnalysis::density(65535), 0.0);
  // Zero is treated as 1, which keeps the logarithm finite.
  EXPECT_DOUBLE_EQ(TautoAnalysis::density(0), TautoAnalysis::density(1));
  EXPECT_NEAR(TautoAnalysis::density(6554), 1.0, 1e-4);
}

TEST(TautoAnalysis, AutomaticResultsAndResets) {
  ProbeAnalysis a;
  a.highlight(40);
  a.shadow(-20);
  a.midtone(10);
  ThueAuto h{0.1, 0.2};
  a.hue(h, 1);
  a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
  EXPECT_EQ(a.autoHighlight(), 40);
  EXPECT_DOUBLE_EQ(a.autoHue(1).y, 0.2);

  // Exposure only: the automatic hues keep their earlier values.
  ThueAuto h2{0.5, 0.5};
  a.hue(h2, 1);
  a.highlight(-60);
  a.analyze(ANALYSIS_EXPOSURE_ONLY);
  EXPECT_EQ(a.autoHighlight(), -60);
  EXPECT_DOUBLE_EQ(a.autoHue(1).x, 0.1);
  // Colour only: the automatic controls keep theirs.
  a.highlight(70);
  // Records the hue 0.5 set before the exposure-only run, but not the highlight 70.
  a.analyze(ANALYSIS_COLOR_ONLY);
  EXPECT_EQ(a.autoHighlight(), -60);
  EXPECT_DOUBLE_EQ(a.autoHue(1).x, 0.5);
  // High correction records nothing.
  a.highCorrection(1);
  a.highlight(5);
  a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
  EXPECT_EQ(a.autoHighlight(), -60);

  // With 1 the controls return to the recorded values; with 0 they go to zero. resetToAutoHue
  // follows the same rule.
  a.resetToAutoExposure(1);
  EXPECT_EQ(a.highlight(), -60);
  EXPECT_EQ(a.shadow(), -20);
  a.resetToAutoExposure(0);
  EXPECT_EQ(a.highlight(), 0);
  EXPECT_EQ(a.midtone(), 0);
  a.resetToAutoHue(1);
  EXPECT_DOUBLE_EQ(a.hue(1).x, 0.5);
  const int before = a.rebuilds;
  a.resetToAutoHue(0);
  EXPECT_DOUBLE_EQ(a.hue(1).x, 0.0);
  EXPECT_DOUBLE_EQ(a.hue(0).y, 0.0);
  // The reset rebuilds the maps itself, once.
  EXPECT_EQ(a.rebuilds, before + 1);
  a.highlightEyedropper(nullptr);
}

TEST(TchromaticityMap, NeutralPixelsAndThreshold) {
  TchromaticityMap map;
  ASSERT_EQ(map.init(), 0);
  // A pixel is dropped as soon as one channel is at or below the threshold, however bright the
  // others are.
  map.measure(327, 60000, 60000);  // a channel at the threshold
  map.measure(60000, 60000, 200);
  EXPECT_EQ(map.cell(64, 64), 0u);
  map.measure(8192, 8192, 8192);
  // One pixel raises the cell by 5, so the cells hold weights and not plain pixel counts.
  EXPECT_EQ(map.cell(64, 64), 5u);
  map.threshold(9000);
  // 8192 now lies below the threshold of 9000, so the cell keeps its 5.
  map.measure(8192, 8192, 8192);
  EXPECT_EQ(map.cell(64, 64), 5u);

  double x = 0, y = 0;
  map.grayWorld(x, y);
  EXPECT_NEAR(x, 0.915, 0.002);
  EXPECT_NEAR(y, 0.915, 0.002);
  EXPECT_DOUBLE_EQ(x, y);
}

TEST(TchromaticityMap, CastsMoveTheEstimates) {
  TchromaticityMap map;
  // A red cast: red transmits more, so its density is lower than green's.
  for (int i = 0; i < 50; ++i) map.measure(40000, 20000, 20000);
  // Stays -1 if no cell in the row is filled, which the assertion below catches. Row 64 is
  // searched because blue equals green.
  int u = -1;
  for (int k = 0; k < 128; ++k)
    if (map.cell(k, 64)) u = k;
  ASSERT_GE(u, 0);
  EXPECT_LT(u, 64);
  double x = 0, y = 0;
  map.grayWorld(x, y);
  EXPECT_GT(x, 1.5);  // about twice the green
  EXPECT_NEAR(y, 0.915, 0.002);

  // The geometric mean counts a cell alike for one pixel or many.
  TchromaticityMap once, many;
  once.measure(40000, 20000, 20000);
  once.measure(20000, 20000, 20000);
  many.measure(40000, 20000, 20000);
  for (int i = 0; i < 1000; ++i) many.measure(20000, 20000, 20000);
  double ox, oy, mx, my;
  once.geoMean(ox, oy);
  many.geoMean(mx, my);
  EXPECT_DOUBLE_EQ(ox, mx);
  EXPECT_DOUBLE_EQ(oy, my);
  many.grayWorld(mx, my);
  once.grayWorld(ox, oy);
  // The thousand neutral pixels pull the red estimate of the second map towards neutral.
  EXPECT_LT(mx, ox);  // grey world follows the counts
  map.init();
  EXPECT_EQ(map.cell(u, 64), 0u);
}

}  // namespace

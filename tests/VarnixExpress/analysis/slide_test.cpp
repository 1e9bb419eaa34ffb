/*
 * Drives the slide analysis with synthetic pixels and checks the estimates, hue pairs, midtone and
 * maps it derives. Tests that need an image fill the histograms through measureUniform(), then run
 * an analysis or a single estimate on them and compare the controls with worked numbers. Where the
 * midtone search itself is followed, a subclass replaces the exposure cost, so the result depends
 * on step and bounds instead of pixels. Each analysis is made by a TestEngine, whose bus can also
 * supply the midtone limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VarnixExpress/analysis/TautoColorTransparency.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/VarnixExpress/foundation/BusHarness.h"

namespace {

using bustest::Probe;
using bustest::TestEngine;

// A slide analysis whose exposure cost is a parabola around `target`, so
// the midtone searches can be followed step by step.
class ParabolaSlide : public TautoColorTransparency {
 public:
  explicit ParabolaSlide(cCollaborationDictionary* dict) : TautoColorTransparency(dict) {}
  double target = 0;
  // The second argument plays no part. The cost is 0 at the target and grows alike on both sides,
  // so a search has exactly one minimum to find.
  double evaluateExposure(double m, unsigned char) override { return (m - target) * (m - target); }
};

void measureUniform(TautoColorTransparency& a, unsigned short r, unsigned short g, unsigned short b, int n = 500) {
  // Starts a new measurement, so a second call on the same analysis does not mix two colours.
  a.init();
  for (int i = 0; i < n; ++i) a.measure(r, g, b);
}

bool sameMaps(const Ttonemap& a, const Ttonemap& b) { return !(a != b); }

TEST(TautoColorTransparency, DimHighlightsMoveTowardMidScale) {
  struct Case {
    unsigned short white;
    int level;
  } cases[] = {{10000, 21845}, {30000, 31384}, {40000, 40000}};
  // A white below mid scale moves halfway to 32768: 30000 gives 31384. From 10000 that would be
  // 21384, but the level stops at 21845, a third of full scale. 40000 lies above the middle and
  // stays. The white estimate itself keeps the measured value.
  for (const Case& c : cases) {
    TestEngine engine;
    auto& a = engine.make<TautoColorTransparency>();
    measureUniform(a, c.white, c.white, c.white);
    a.lowCorrectionAnalyze(ANALYSIS_EXPOSURE_ONLY);
    EXPECT_EQ(a.highlight(), a.setControlFromHighlight(c.level)) << c.white;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.whiteEstimate()[k], c.white) << c.white;
  }
}

TEST(TautoColorTransparency, GreyPointCorrectsAFifthOfTheCast) {
  struct Case {
    double a, b;
    std::int32_t grey[3];
  } cases[] = {
      {1.0, 1.0, {32768, 32768, 32768}},
      {1.2, 1.0, {26255, 27306, 27306}},
      {2.0, 0.5, {26255, 27306, 28247}},  // clamped to 1.2 and 0.8333
  };
  for (const Case& c : cases) {
    std::int32_t grey[3];
    // For ratios 1.2 and 1.0, green is 32768 / 1.2 = 27306, and red is that divided by 1 + 0.2 / 5
    // = 1.04, which gives 26255. A ratio of 0.8333 divides blue by 0.9667 instead, giving 28247.
    // Fractions are cut at each stage.
    TautoColorTransparency::greyPointFromRatios(c.a, c.b, grey);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(grey[k], c.grey[k]) << c.a << " " << c.b << " channel " << k;
  }
  // A neutral grey point reads back as the neutral hue pair.
  TestEngine engine;
  auto& a = engine.make<TautoColorTransparency>();
  ThueAuto zero;
  a.hueXY(1, zero);
  EXPECT_NEAR(a.hueXY(1).x, 0.0, 1e-12);
  EXPECT_NEAR(a.hueXY(1).y, 0.0, 1e-12);
}

TEST(TautoColorTransparency, ExposureOnlyKeepsTheWhitePointsNeutral) {
  TestEngine engine;
  auto& a = engine.make<TautoColorTransparency>();
  measureUniform(a, 20000, 30000, 40000);
  // The three channels differ widely, so a cast leaking into the hue pair would show here.
  a.lowCorrectionAnalyze(ANALYSIS_EXPOSURE_ONLY);
  EXPECT_NEAR(a.hue(0).x, 0.0, 1e-3);
  EXPECT_NEAR(a.hue(0).y, 0.0, 1e-3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a.whitePoints()[k], 65535);
  // With colour the cast of the white estimate enters hue pair 0, halved.
  a.lowCorrectionAnalyze(ANALYSIS_EXPOSURE_AND_COLOR);
  EXPECT_GT(std::hypot(a.hue(0).x, a.hue(0).y), 0.01);
}

TEST(TautoColorTransparency, LowCorrectionMapsIgnoreTheHighlight) {
  TestEngine engine;
  auto& a = engine.make<TautoColorTransparency>();
  // Marks the maps as outdated so that makeMaps(0) draws them.
  a.changed(true);
  a.makeMaps(0);
  // A copy, not a reference: the later makeMaps calls redraw the analysis's own map.
  const Ttonemap plain(*a.rTonemap());
  for (int i = 0; i < 65536; i += 4093) EXPECT_EQ(plain[i], i);

  a.highlight(60);
  a.makeMaps(0);
  EXPECT_TRUE(sameMaps(*a.rTonemap(), plain));

  a.shadow(-50);  // shadow level 1092
  a.makeMaps(0);
  EXPECT_FALSE(sameMaps(*a.rTonemap(), plain));
  // The shadow level is the last input that still gives 0; ten entries further on the curve has
  // already left black.
  EXPECT_EQ((*a.rTonemap())[a.shadowLevel()], 0);
  EXPECT_GT((*a.rTonemap())[a.shadowLevel() + 10], 0);
  EXPECT_TRUE(sameMaps(*a.rTonemap(), *a.gTonemap()));
  EXPECT_TRUE(sameMaps(*a.rTonemap(), *a.bTonemap()));

  // High correction draws the positive maps, where the highlight counts.
  a.highCorrection(1);
  // With the shadow back at 0, only the highlight of 60 is left to make the map differ from the
  // plain one.
  a.shadow(0);
  a.changed(true);
  a.makeMaps(0);
  EXPECT_FALSE(sameMaps(*a.rTonemap(), plain));
}

TEST(TautoColorTransparency, MidtoneSearchSteps) {
  struct Case {
    short step, upper, lower;
    double target;
    double result;
  } cases[] = {
      {8, 20, 0, 100, 24},    // the upward search ends one step past the bound
      {8, 20, 0, 10, 8},
      {8, 20, 0, -50, 0},     // never below the lower bound
      {20, 100, -100, 200, 80},
      {20, 100, -100, -200, -60},
      {20, 100, -100, 30, 20},
  };
  // With step 20 and target 30 the costs at 20 and 40 are both 100, and such a tie does not move
  // the search on. The two far targets with step 20 end at 80 and -60, short of their bounds.
  for (const Case& c : cases) {
    TestEngine engine;
    auto& a = engine.make<ParabolaSlide>();
    a.target = c.target;
    a.midtone(5);
    double m = 0;
    a.grayAverage(m, c.step, c.upper, c.lower, 0);
    EXPECT_EQ(m, c.result) << "step " << c.step << " target " << c.target;
    EXPECT_EQ(a.midtone(), 5);  // the control is left as it was
  }
}

TEST(TautoColorTransparency, MidtoneLimitComesFromTheBus) {
  for (double limit : {0.0, 0.5}) {
    TestEngine engine;
    Probe& bus = engine.make<Probe>("bus", nullptr);
    bus.CoPublish(CM_SLIDE_MIDTONE_LIMIT);
    // The bus carries the limit as a fixed-point number. The target of 100 pulls the search to its
    // end: 24 as with step 8 and bound 20 above, while 56 fits a bound of 50, since 48 is still
    // below it and one more step follows.
    bus.values[{CM_SLIDE_MIDTONE_LIMIT, -1}] = DoubleToFix(limit);
    auto& a = engine.make<ParabolaSlide>();
    a.target = 100;
    measureUniform(a, 20000, 20000, 20000);
    a.lowCorrectionAnalyze(ANALYSIS_EXPOSURE_AND_COLOR);
    EXPECT_EQ(a.midtone(), limit == 0.0 ? 24 : 56) << limit;
  }
}

TEST(TautoColorTransparency, BlackEstimatesAreCapped) {
  TestEngine engine;
  auto& a = engine.make<TautoColorTransparency>();
  measureUniform(a, 3000, 3200, 3400);
  a.estimateBlackPoint();
  a.estimateDarkPoint();
  // The cap works crosswise: channel values are capped for black but not for dark, luminance for
  // dark but not for black.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a.blackEstimate()[k], TautoColorTransparency::kBlackCap);
  EXPECT_EQ(a.luminanceBlack(), 3200);  // the luminance level is not capped
  EXPECT_EQ(a.luminanceDark(), TautoColorTransparency::kBlackCap);
  EXPECT_EQ(a.darkEstimate()[2], 3392);  // histogram level of 3400
  int level = 0;
  a.shadowWorld(level);
  EXPECT_EQ(level, 3200);

  measureUniform(a, 600, 700, 800);
  a.estimateBlackPoint();
  // Below the cap the histogram level comes through: levels are 16 apart, so 600 reads as 37 x 16
  // = 592 and 800 stays 800.
  EXPECT_EQ(a.blackEstimate()[0], 592);
  EXPECT_EQ(a.blackEstimate()[2], 800);
}

TEST(TautoColorTransparency, HighCorrectionSearchesAWiderMidtone) {
  TestEngine engine;
  auto& a = engine.make<TautoColorTransparency>();
  measureUniform(a, 4000, 5000, 6000, 300);
  for (int i = 0; i < 100; ++i) a.measure(60000, 60000, 60000);
  a.highCorrection(1);
  a.analyze(ANALYSIS_EXPOSURE_AND_COLOR);
  EXPECT_DOUBLE_EQ(a.hueScale(0), 1.3);
  EXPECT_DOUBLE_EQ(a.hueScale(2), 0.1);
  // These limits are the ends the search with step 20 reached above, and the result must lie on
  // one of its steps.
  EXPECT_GE(a.midtone(), -60);
  EXPECT_LE(a.midtone(), 80);
  EXPECT_EQ(a.midtone() % 20, 0);
}

TEST(TautoColorTransparency, EmptyMeasurementGivesSaneControls) {
  for (int high : {0, 1}) {
    TestEngine engine;
    auto& a = engine.make<TautoColorTransparency>();
    // No pixel follows, so the analysis has to cope with empty histograms.
    a.init();
    a.highCorrection(static_cast<unsigned char>(high));
    // The types run one after another on the same analysis, so each starts from the controls the
    // previous one left.
    for (ANALYSIS_TYPE t : {ANALYSIS_EXPOSURE_AND_COLOR, ANALYSIS_EXPOSURE_ONLY, ANALYSIS_COLOR_ONLY}) {
      EXPECT_EQ(a.analyze(t), 0);
      EXPECT_GE(a.highlight(), -100);
      EXPECT_LE(a.highlight(), 100);
      EXPECT_GE(a.midtone(), -100);
      EXPECT_LE(a.midtone(), 100);
      EXPECT_TRUE(std::isfinite(a.hue(0).x) && std::isfinite(a.hue(1).y)) << high << " " << t;
    }
  }
}

}  // namespace

/*
 * Drives the stage made for PHOTO_NEGATIVE_2 from a synthetic source through to a sink, and
 * compares the pixels, the bus writes and the state of its analysis object. Neg2Chain holds the
 * bus settings, make() builds the stage and pass() runs one rendering or analysis task through it.
 * A setting goes on the bus before the pass that is to read it. Expected pixels are looked up in
 * the tables the stage or its analysis holds, so no film curve is fixed here as numbers.
 */
#include "VarnixExpress/photo/TphotNeg2.h"

#include <gtest/gtest.h>

#include <memory>

#include "VarnixExpress/analysis/TautoColorNegative3.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/VarnixExpress/photo/PhotoFixtures.h"

using phototest::kImage;
using phototest::PhotoChain;
using phototest::source16;

namespace {

// A chain whose bus also carries the hue pairs of slides and negatives.
struct Neg2Chain : PhotoChain<TphotNeg2> {
  // These settings must not count as writes: the case "all equal" expects a write count of 0 for
  // CM_AUTO_NEGATIVE_HUE_XY although it is set here. That message is read back as a ThueAuto
  // pointer, so its 0 is a null one.
  explicit Neg2Chain(const vxtest::SyntheticSource::Config& cfg) : PhotoChain<TphotNeg2>(cfg) {
    for (COLLAB_MSG m : {CM_NEGATIVE_HUE_X, CM_NEGATIVE_HUE_Y, CM_AUTO_NEGATIVE_HUE_XY}) bus.set(m, 0);
  }
};

vxtest::Pattern constant(std::uint32_t v) {
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Constant;
  p.value = v;
  return p;
}

}  // namespace

TEST(TphotNeg2, FactoryMakesItForTheSecondNegativeType) {
  cCollaborationDictionary dict;
  std::unique_ptr<Tphoto> p(Tphoto::createTransform(PHOTO_NEGATIVE_2, &dict, kImage));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getType(), 4);
  EXPECT_NE(dynamic_cast<TphotNeg2*>(p.get()), nullptr);
  EXPECT_STREQ(p->m_name, "Tphoto");  // keeps the base's name
  ASSERT_NE(p->m_redMap, nullptr);
  // One entry for each 16-bit code, so a 16-bit sample can index the table without a range check.
  EXPECT_EQ(p->m_redMap->size(), 65536);
  EXPECT_EQ(p->m_compositeMap, nullptr);
}

TEST(TphotNeg2, RenderingAppliesTheResampledAnalysisMaps) {
  // A constant source makes 30000 the one index that matters. Samples are interleaved, so out[0]
  // is the red and out[1] the green of the first pixel, and 8 x 4 pixels give 96 samples.
  Neg2Chain c(source16(3, 8, 4, constant(30000)));
  TphotNeg2& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  TautoColorNegative3* a = stage.negativeAnalysis();
  Ttonemap expected(65536, GAMMA_POWER);
  a->gTonemap(&expected);
  EXPECT_TRUE(expected == *stage.m_greenMap);
  const auto out = c.sinkSamples();
  ASSERT_EQ(out.size(), 8u * 4 * 3);
  EXPECT_EQ(out[1], expected[30000]);
  EXPECT_EQ(out[0], (*stage.m_redMap)[30000]);
}

TEST(TphotNeg2, BlackAndWhiteRendersRedButMeasuresAsScanned) {
  Neg2Chain c(source16(3, 16, 8));  // the ramp: channels differ by 101
  TphotNeg2& stage = c.make();
  TautoColorNegative3* a = stage.negativeAnalysis();
  a->filmKind(3);
  a->isColorNegative();
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  EXPECT_EQ(stage.blackAndWhite(), 1);
  const auto in = c.sourceSamples();
  const auto out = c.sinkSamples();
  ASSERT_EQ(in.size(), out.size());
  for (std::size_t i = 0; i < out.size(); i += 3) {
    // The index is the red sample of the pixel; the next two lines then demand the same result for
    // green and blue, whose own samples differ.
    ASSERT_EQ(out[i], (*stage.m_redMap)[in[i]]);
    ASSERT_EQ(out[i + 1], out[i]);  // with a neutral hue the three tables agree
    ASSERT_EQ(out[i + 2], out[i]);
  }

  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  // Green and blue were counted from their own values, not from red.
  const int greenLevel = (5 * 7 + 3 * 13 + 101) >> 4;
  // The sums are 74 for red, 175 for green and 276 for blue. Shifted right by 4 they fall in
  // levels 4, 10 and 17, so a copy of red would put this pixel in neither level tested here.
  EXPECT_GT(a->gHistogram()->count(greenLevel), 0u);
  EXPECT_GT(a->bHistogram()->count((5 * 7 + 3 * 13 + 202) >> 4), 0u);
  EXPECT_EQ(a->rHistogram()->doCount(), a->gHistogram()->doCount());
}

TEST(TphotNeg2, PublishesOnlyTheHuePairsThatMoved) {
  const struct {
    const char* name;
    // CM_ACTIVITY_STATE serves as the marker for "set nothing"; the loop skips the bus write when
    // it finds it.
    COLLAB_MSG busX, busY;  // set to 0.25 on the bus (or nothing)
    bool transparency, hue, negative;
  } cases[] = {
      {"all equal", CM_ACTIVITY_STATE, CM_ACTIVITY_STATE, false, false, false},
      {"pair 2 y", CM_NEGATIVE_HUE_Y, CM_NEGATIVE_HUE_Y, false, false, true},
      {"pair 0 x", CM_TRANSPARENCY_HUE_X, CM_TRANSPARENCY_HUE_X, true, false, false},
  };
  for (const auto& k : cases) {
    Neg2Chain c(source16(3, 8, 4, constant(30000)));
    if (k.busX != CM_ACTIVITY_STATE) c.bus.set(k.busX, DoubleToFix(0.25));
    c.make();
    ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
    EXPECT_EQ(c.writeCount(CM_AUTO_TRANSPARENCY_HUE_XY), k.transparency ? 1u : 0u) << k.name;
    EXPECT_EQ(c.writeCount(CM_AUTO_HUE_XY), k.hue ? 1u : 0u) << k.name;
    EXPECT_EQ(c.writeCount(CM_AUTO_NEGATIVE_HUE_XY), k.negative ? 1u : 0u) << k.name;
    if (k.negative) {
      const auto* pair = reinterpret_cast<const ThueAuto*>(c.lastWrite(CM_AUTO_NEGATIVE_HUE_XY));
      ASSERT_NE(pair, nullptr);
      // The pair sent out is the analysis's own, still neutral, and not the 0.25 from the bus. The
      // bus value only makes the two differ, which is what causes the write.
      EXPECT_DOUBLE_EQ(pair->y, 0.0);
    }
  }
  // A bypassed stage still publishes.
  Neg2Chain c(source16(3, 8, 4, constant(30000)));
  c.bus.set(CM_TRANSPARENCY_HUE_Y, DoubleToFix(-0.5));
  TphotNeg2& stage = c.make();
  // No lines run here: both steps are called by hand with m_bypass set between them, and the write
  // must still come.
  stage.setDefaults(IM_TASK_RENDER);
  stage.m_bypass = 1;
  stage.postTerm();
  EXPECT_EQ(c.writeCount(CM_AUTO_TRANSPARENCY_HUE_XY), 1u);
}

TEST(TphotNeg2, AnalysisPassPublishesTheAutomaticControls) {
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Noise;
  p.value = 99;
  Neg2Chain c(source16(3, 48, 36, p));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
  TphotNeg2& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  TautoColorNegative3* a = stage.negativeAnalysis();
  EXPECT_EQ(c.lastWrite(CM_AUTO_MIDTONE_GAMMA), a->midtone());
  EXPECT_GE(a->midtone(), -90);
  EXPECT_LE(a->midtone(), 90);
  const auto* hue = reinterpret_cast<const ThueAuto*>(c.lastWrite(CM_AUTO_HUE_XY));
  ASSERT_NE(hue, nullptr);
  EXPECT_DOUBLE_EQ(hue->x, a->hue(1).x);
  // Inside the central two thirds every pixel, outside every fifth.
  EXPECT_GT(a->rHistogram()->doCount(), 0.0);
  // The image has 48 x 36 = 1728 pixels; a count that high would mean the surround had been
  // measured in full.
  EXPECT_LT(a->rHistogram()->doCount(), 48.0 * 36.0);
}

TEST(TphotNeg2, RequestsResetTheAnalysisAndPostTheControls) {
  Neg2Chain c(source16(3, 8, 4));
  c.bus.listen(CM_HIGHLIGHT);
  c.bus.listen(CM_HUE_X);
  TphotNeg2& stage = c.make();
  TautoColorNegative3* a = stage.negativeAnalysis();
  a->midtone(40);
  ThueAuto h{0.2, 0.1};
  a->hue(h, 1);
  // The effects are checked straight after the call, so the stage has to handle the request before
  // CoPostMessage returns.
  c.bus.CoPostMessage(CM_DEFAULT_EXPOSURE_REQUEST, kImage);
  EXPECT_EQ(a->midtone(), 0);
  EXPECT_GE(c.bus.received(CM_HIGHLIGHT), 1);
  c.bus.CoPostMessage(CM_AUTO_HUE_REQUEST, kImage);
  EXPECT_EQ(a->hue(1), ThueAuto{});
  EXPECT_GE(c.bus.received(CM_HUE_X), 1);
  // Another image's request is not ours.
  a->midtone(40);
  c.bus.CoPostMessage(CM_DEFAULT_EXPOSURE_REQUEST, kImage + 1);
  EXPECT_EQ(a->midtone(), 40);
}

TEST(TphotNeg2, BlackAndWhiteOrInactiveStaysInSoftware) {
  const struct {
    bool blackAndWhite, active;
    int answer;
  } cases[] = {{true, true, 2}, {false, false, 2}, {false, true, 3}};
  for (const auto& k : cases) {
    Neg2Chain c(source16(3, 8, 4));
    c.bus.set(CM_SCANNER_HAS_RGB_TONEMAPS, 0);
    TphotNeg2& stage = c.make();
    ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);  // the film curves differ per channel
    // Both flags are written after the pass so that it cannot change them. The first two cases
    // answer 2 although the tables differ and the scanner has no maps for them, so these flags
    // outrank the check that answers 3.
    stage.m_blackAndWhite = k.blackAndWhite ? 1 : 0;
    stage.m_active = k.active ? 1 : 0;
    TlutControl control;
    // Distinct channel tables need a scanner with three tone maps: without
    // them the stage stays in software (3).
    EXPECT_EQ(stage.delegateToHW(&control), k.answer) << k.blackAndWhite << k.active;
    EXPECT_EQ(control.m_folded, 0);
  }
  Neg2Chain c(source16(3, 8, 4));
  TphotNeg2& stage = c.make();
  EXPECT_EQ(stage.getCurve(), nullptr);  // no grey table
}

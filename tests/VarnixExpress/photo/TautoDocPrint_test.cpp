/*
 * Runs the automatic document exposure stage between a synthetic source and a sink, with the
 * image's settings on a bus. An analysis pass at screen resolution measures the pixels, publishes
 * the corrections it finds and delivers the pixels unchanged. A render pass instead builds tone
 * curves from the user's highlight and shadow and applies them to the samples. Settings are put on
 * the bus before the stage is made and the pass is run.
 */
#include "VarnixExpress/photo/TautoDocPrint.h"

#include <gtest/gtest.h>

#include "VarnixExpress/analysis/TautoColorPrint.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "tests/VarnixExpress/photo/PhotoFixtures.h"

using phototest::kImage;
using phototest::PhotoChain;
using phototest::source16;

namespace {

// The document analysis pass runs on the screen-resolution image.
void screenLevel(PhotoChain<TautoDocPrint>& c) { c.src.getOutputMap()->m_resLevel = ScrnRes; }

}  // namespace

TEST(TautoDocPrint, AnalysisPassMeasuresTheWindowAndPublishes) {
  struct Case {
    const char* name;
    int samples;
    int inverted;
  } cases[] = {{"colour", 3, 0}, {"grey", 1, 0}, {"colour inverted", 3, 1}};
  for (const Case& k : cases) {
    PhotoChain<TautoDocPrint> c(source16(k.samples, 40, 32, phototest::castNoise()));
    c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
    c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
    c.bus.set(CM_INVERT_COLORS, k.inverted);
    screenLevel(c);
    TautoDocPrint& stage = c.make();
    EXPECT_EQ(stage.getType(), 0);
    ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0) << k.name;
    EXPECT_EQ(c.sinkSamples(), c.sourceSamples()) << k.name;
    auto* a = stage.printAnalysis();
    // Rows 4..28 and columns 5..35 of 40 x 32; nothing outside.
    EXPECT_EQ(a->lumHistogram()->doCount(), 25.0 * 31.0) << k.name;
    // A grey image has one sample per pixel, which is counted alike in all three channel
    // histograms.
    if (k.samples == 1) {
      for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(a->rHistogram()->count(i), a->gHistogram()->count(i)) << i;
        ASSERT_EQ(a->rHistogram()->count(i), a->bHistogram()->count(i)) << i;
      }
    }
    const short h = a->highlight(), m = a->midtone(), s = a->shadow();
    // Inverting swaps the ends and turns the signs: the measured shadow, negated, is published as
    // the highlight and the other way round, while the midtone just changes sign.
    EXPECT_EQ(c.lastWrite(CM_AUTO_HIGHLIGHT), k.inverted ? -s : h) << k.name;
    EXPECT_EQ(c.lastWrite(CM_AUTO_MIDTONE_GAMMA), k.inverted ? -m : m) << k.name;
    EXPECT_EQ(c.lastWrite(CM_AUTO_SHADOW), k.inverted ? -h : s) << k.name;
    const auto* hue = reinterpret_cast<const ThueAuto*>(c.lastWrite(CM_AUTO_HUE_XY));
    ASSERT_NE(hue, nullptr);
    EXPECT_DOUBLE_EQ(hue->x, a->hue(1).x);
    // The line counter is back at zero, ready for another pass.
    EXPECT_EQ(stage.m_linesProcessed, 0);
  }
}

TEST(TautoDocPrint, HueIsPublishedOnlyWithAutoColour) {
  PhotoChain<TautoDocPrint> c(source16(3, 16, 16, phototest::castNoise()));
  // Exposure is enabled without automatic colour, so the highlight is written once and the hue not
  // at all.
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  screenLevel(c);
  c.make();
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  EXPECT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), 1u);
  EXPECT_EQ(c.writeCount(CM_AUTO_HUE_XY), 0u);
}

TEST(TautoDocPrint, AnalysisPassAtAnotherLevelPassesThrough) {
  PhotoChain<TautoDocPrint> c(source16(3, 16, 16, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  TautoDocPrint& stage = c.make();  // the source delivers the full resolution
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  // The stage bypasses itself for this pass: its histogram stays empty and nothing is published,
  // so no correction comes from the wrong resolution.
  EXPECT_EQ(stage.m_bypass, 1);
  EXPECT_EQ(stage.printAnalysis()->lumHistogram()->doCount(), 0.0);
  EXPECT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), 0u);
  EXPECT_EQ(c.sinkSamples(), c.sourceSamples());
}

TEST(TautoDocPrint, RenderingPassAppliesTheUserCurves) {
  struct Case {
    int inverted;
    // In the inverted case the user's 30 and -40 trade places with their signs turned, becoming
    // highlight 40 and shadow -30.
    short highlight, shadow;
  } cases[] = {{0, 30, -40}, {1, 40, -30}};
  for (const Case& k : cases) {
    PhotoChain<TautoDocPrint> c(source16(3, 12, 6, phototest::castNoise()));
    c.bus.set(CM_HIGHLIGHT, 30);
    // The negative setting travels as an unsigned 16-bit number, 65536 - 40 = 65496, and must be
    // read back as a signed short.
    c.bus.set(CM_SHADOW, static_cast<CoValue>(static_cast<std::uint16_t>(-40)));
    c.bus.set(CM_INVERT_COLORS, k.inverted);
    TautoDocPrint& stage = c.make();
    ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
    auto* a = stage.printAnalysis();
    EXPECT_EQ(a->highlight(), k.highlight);
    EXPECT_EQ(a->shadow(), k.shadow);
    const Ttonemap* maps[3] = {a->rTonemap(), a->gTonemap(), a->bTonemap()};
    const auto in = c.sourceSamples();
    const auto out = c.sinkSamples();
    ASSERT_EQ(in.size(), out.size());
    // Samples are interleaved, so i % 3 picks the red, green or blue curve.
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], (*maps[i % 3])[in[i]]) << i;
    EXPECT_EQ(stage.getCurve(), a->grayTonemap()->map());
  }
}

/*
 * Drives the photo stages through a fake bus and a synthetic image source, and checks what they do
 * to the lines, to the analysis object and to the bus. Most tests put control values on the bus
 * first, then make the stage, then either pull a whole pass through a PhotoChain or call
 * setDefaults and postInit by hand. An analysis pass leaves the samples alone, fills the
 * histograms and writes the automatic results to the bus. A rendering pass sends each sample
 * through the tone maps the analysis object holds. State left in the stage by one pass influences
 * the next, so the tests that run several passes depend on their order.
 */
#include "VarnixExpress/photo/Tphoto.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VarnixExpress/analysis/TautoColorPrint.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/photo/TautoDocPrint.h"
#include "VarnixExpress/photo/TphotPrt.h"
#include "VarnixExpress/photo/TphotTransparency.h"
#include "tests/VarnixExpress/photo/PhotoFixtures.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"

using phototest::kImage;
using phototest::PhotoChain;
using phototest::source16;

TEST(Tphoto, FactoryMakesTheStageOfTheMedia) {
  cCollaborationDictionary dict;
  struct Case {
    // Kept as an int and cast, so the table can also hold values outside the known media: 7 and -1
    // both fall back to the print stage, type 1.
    int type;
    int stageType;
    const char* name;
  } cases[] = {{0, 0, "TautoDocPrint"}, {1, 1, "TphotPrt"},  {2, 2, "TphotTransparency"},
               {3, 3, "TphotNeg"},      {7, 1, "TphotPrt"},  {-1, 1, "TphotPrt"}};
  for (const Case& c : cases) {
    std::unique_ptr<Tphoto> stage(Tphoto::createTransform(static_cast<PHOTO_XFORM_TYPE>(c.type), &dict, kImage));
    ASSERT_NE(stage, nullptr) << c.type;
    EXPECT_EQ(stage->getType(), c.stageType) << c.type;
    EXPECT_STREQ(stage->name(), c.name);
    EXPECT_EQ(stage->m_mode, 3);
    EXPECT_EQ(stage->imageId(), kImage);
  }
}

// Prints lose an eighth on each side: 400 / 8 = 50 gives columns 50 to 350. Edges are rounded, so
// width 13 has 1.625 become 2 and 11.375 become 11. Negatives lose a sixth, and there the expected
// edges are cut down instead: 400 / 6 = 66.67 gives 66, and 200 * 5 / 6 = 166.67 gives 166.
TEST(Tphoto, AnalysisRectangleIsTheCentreOfTheImage) {
  struct Case {
    const char* name;
    int negative;
    int width, height;
    int top, left, bottom, right;
  } cases[] = {
      {"print 400 x 200", 0, 400, 200, 25, 50, 175, 350},
      {"odd sizes round", 0, 13, 7, 1, 2, 6, 11},
      {"negative", 1, 400, 200, 33, 66, 166, 333},
  };
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    vxtest::BusValues bus(&dict);
    bus.set(CM_PHOT_NEG, c.negative);
    TphotPrt stage(&dict, kImage);
    tonetest::setLayout(stage, tonetest::map16(3, c.width, c.height));
    stage.updateAnalysisRect();
    const TrectBase& r = stage.analysisRect();
    EXPECT_EQ(r.top, c.top) << c.name;
    EXPECT_EQ(r.left, c.left) << c.name;
    EXPECT_EQ(r.bottom, c.bottom) << c.name;
    EXPECT_EQ(r.right, c.right) << c.name;
  }
}

// One switch at a time. Exposure can be requested by either of two messages with the same effect,
// and a single active switch is enough to lift the bypass.
TEST(Tphoto, AnalysisPassSwitches) {
  struct Case {
    const char* name;
    int doExpose, exposeEnable, doColor, colorEnable, faded;
    bool bypass;
    int autoExposure, autoColor, high;
  } cases[] = {
      {"all off", 0, 0, 0, 0, 0, true, 0, 0, 0},
      {"auto exposure asked", 1, 0, 0, 0, 0, false, 1, 0, 0},
      {"auto exposure enabled", 0, 1, 0, 0, 0, false, 1, 0, 0},
      {"auto colour", 0, 0, 0, 1, 0, false, 0, 1, 0},
      {"faded colour alone", 0, 0, 0, 0, 1, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    vxtest::BusValues bus(&dict);
    bus.set(CM_DO_AUTO_EXPOSE, c.doExpose);
    bus.set(CM_AUTO_EXPOSE_ENABLE, c.exposeEnable);
    bus.set(CM_DO_AUTO_COLOR, c.doColor);
    bus.set(CM_AUTO_COLOR_ENABLE, c.colorEnable);
    bus.set(CM_FADED_COLOR_ENABLE, c.faded);
    TphotPrt stage(&dict, kImage);
    EXPECT_EQ(stage.setDefaults(IM_TASK_ANALYSIS), 0);
    EXPECT_EQ(stage.m_bypass != 0, c.bypass) << c.name;
    EXPECT_EQ(stage.m_autoExposure, c.autoExposure) << c.name;
    EXPECT_EQ(stage.m_autoColor, c.autoColor) << c.name;
    EXPECT_EQ(stage.m_highCorrection, c.high) << c.name;
    EXPECT_EQ(stage.highCorrection(), c.high) << c.name;  // passed on to the analysis
    // A rendering pass clears the switches and the bypass.
    stage.setDefaults(IM_TASK_RENDER);
    EXPECT_EQ(stage.m_bypass, 0);
    EXPECT_EQ(stage.m_autoExposure + stage.m_autoColor + stage.m_highCorrection, 0);
  }
}

// The first pass leaves a record that its result included auto colour. With the switch then off, a
// saturation change of 0.004 is ignored, but a move to 1.2 turns the colour analysis on again,
// although CM_AUTO_COLOR_ENABLE is still 0.
TEST(Tphoto, ChangedSaturationKeepsAutoColourOfThePreviousAnalysis) {
  PhotoChain<TphotPrt> c(source16(3, 32, 24, phototest::castNoise()));
  c.bus.set(CM_SATURATION, DoubleToFix(1.0));
  c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
  TphotPrt& stage = c.make();
  c.pass(IM_TASK_ANALYSIS);
  EXPECT_EQ(stage.imageAutoHasAutoColor(), 1);
  c.bus.set(CM_AUTO_COLOR_ENABLE, 0);
  c.bus.set(CM_SATURATION, DoubleToFix(1.004));  // within the tolerance
  stage.setDefaults(IM_TASK_ANALYSIS);
  EXPECT_EQ(stage.m_autoColor, 0);
  c.bus.set(CM_SATURATION, DoubleToFix(1.2));
  stage.setDefaults(IM_TASK_ANALYSIS);
  EXPECT_EQ(stage.m_autoColor, 1);
}

// Inversion exchanges highlight and shadow and negates all three tone controls: highlight becomes
// -(-10) = 10, midtone -5 and shadow -20. The hue pair passes through unchanged in both cases.
TEST(TphotPrt, InvertedColoursSwapTheControls) {
  struct Case {
    int inverted;
    short highlight, midtone, shadow;
  } cases[] = {{0, 20, 5, -10}, {1, 10, -5, -20}};
  for (const Case& k : cases) {
    PhotoChain<TphotPrt> c(source16(3, 8, 8));
    c.bus.set(CM_HIGHLIGHT, 20);
    c.bus.set(CM_MIDTONE_GAMMA, 5);
    // The cast puts 65526 on the bus, not a sign-extended -10, so the stage has to read the
    // control back as a signed 16-bit number to arrive at -10.
    c.bus.set(CM_SHADOW, static_cast<CoValue>(static_cast<std::uint16_t>(-10)));  // a 16-bit value
    c.bus.set(CM_HUE_X, DoubleToFix(0.25));
    c.bus.set(CM_HUE_Y, DoubleToFix(-0.5));
    c.bus.set(CM_INVERT_COLORS, k.inverted);
    TphotPrt& stage = c.make();
    stage.setDefaults(IM_TASK_RENDER);
    TautoAnalysis* a = stage.analysis();
    EXPECT_EQ(a->highlight(), k.highlight) << k.inverted;
    EXPECT_EQ(a->midtone(), k.midtone) << k.inverted;
    EXPECT_EQ(a->shadow(), k.shadow) << k.inverted;
    EXPECT_DOUBLE_EQ(a->hue(1).x, 0.25);
    EXPECT_DOUBLE_EQ(a->hue(1).y, -0.5);
  }
}

TEST(TphotPrt, AnalysisPassMeasuresTheCentreAndPublishes) {
  struct Case {
    const char* name;
    int inverted;
  } cases[] = {{"plain", 0}, {"inverted", 1}};
  // The measured area follows from the print margin of an eighth: 48 / 8 = 6 and 64 / 8 = 8.
  // Because both bounds count, that is 37 rows of 49 pixels.
  for (const Case& k : cases) {
    PhotoChain<TphotPrt> c(source16(3, 64, 48, phototest::castNoise()));
    c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
    c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
    c.bus.set(CM_INVERT_COLORS, k.inverted);
    TphotPrt& stage = c.make();
    const auto r = c.pass(IM_TASK_ANALYSIS);
    ASSERT_EQ(r.code, 0) << k.name;
    EXPECT_EQ(r.lines, 48);
    // An analysis pass measures; it does not change the lines.
    EXPECT_EQ(c.sinkSamples(), c.sourceSamples()) << k.name;
    // Rows 6..42 and columns 8..56 of 64 x 48, bounds inclusive.
    EXPECT_EQ(stage.analysis()->lumHistogram()->doCount(), 37.0 * 49.0) << k.name;

    TautoAnalysis* a = stage.analysis();
    const short h = a->highlight(), m = a->midtone(), s = a->shadow();
    ASSERT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), 1u);
    // Publishing mirrors the swap made on input. An inverted stage writes -s as the highlight, and
    // reading that back as an inverted control yields shadow s again, so the round trip keeps the
    // analysis result.
    EXPECT_EQ(c.lastWrite(CM_AUTO_HIGHLIGHT), k.inverted ? -s : h) << k.name;
    EXPECT_EQ(c.lastWrite(CM_AUTO_MIDTONE_GAMMA), k.inverted ? -m : m) << k.name;
    EXPECT_EQ(c.lastWrite(CM_AUTO_SHADOW), k.inverted ? -h : s) << k.name;
    // This bus value carries the address of a ThueAuto, not a fixed-point number, hence the fatal
    // null check before it is read.
    const auto* hue = reinterpret_cast<const ThueAuto*>(c.lastWrite(CM_AUTO_HUE_XY));
    ASSERT_NE(hue, nullptr);
    EXPECT_DOUBLE_EQ(hue->x, a->hue(1).x);
    EXPECT_DOUBLE_EQ(hue->y, a->hue(1).y);
    EXPECT_EQ(stage.imageAutoHasAutoExposure(), 1);
    EXPECT_EQ(stage.imageAutoHasAutoColor(), 1);
    EXPECT_EQ(stage.imageAutoHasAutoFadedColor(), 0);
  }
}

// Two separate reasons lead to the same bypass: nothing was asked for, or the input is below full
// resolution although exposure was. In both the histogram stays empty and the bus is not written,
// while the lines still reach the sink.
TEST(TphotPrt, AnalysisPassThatSkipsWorkPublishesNothing) {
  struct Case {
    const char* name;
    int autoExpose;
    IM_RESLEVEL level;
  } cases[] = {{"no switch on", 0, FullRes}, {"not the full resolution", 1, ScrnRes}};
  for (const Case& k : cases) {
    PhotoChain<TphotPrt> c(source16(3, 16, 16, phototest::castNoise()));
    c.bus.set(CM_AUTO_EXPOSE_ENABLE, k.autoExpose);
    // The level is set on the source's map before the pass starts, so the stage meets it while
    // setting itself up.
    c.src.getOutputMap()->m_resLevel = k.level;
    TphotPrt& stage = c.make();
    EXPECT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
    EXPECT_EQ(stage.m_bypass, 1) << k.name;
    EXPECT_EQ(stage.analysis()->lumHistogram()->doCount(), 0.0) << k.name;
    EXPECT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), 0u) << k.name;
    EXPECT_EQ(c.writeCount(CM_AUTO_HUE_XY), 0u) << k.name;
    EXPECT_EQ(c.sinkSamples(), c.sourceSamples()) << k.name;
  }
}

TEST(TphotPrt, RenderingPassAppliesTheAnalysisMaps) {
  PhotoChain<TphotPrt> c(source16(3, 20, 10, phototest::castNoise()));
  c.bus.set(CM_HIGHLIGHT, 40);
  c.bus.set(CM_MIDTONE_GAMMA, 30);
  c.bus.set(CM_HUE_X, DoubleToFix(0.5));
  TphotPrt& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  auto* a = static_cast<TautoColorPrint*>(stage.analysis());
  // Samples are interleaved, so index i % 3 picks the map of the channel: sample 4 is green and
  // goes through maps[1].
  const Ttonemap* maps[3] = {a->rTonemap(), a->gTonemap(), a->bTonemap()};
  const auto in = c.sourceSamples();
  const auto out = c.sinkSamples();
  ASSERT_EQ(in.size(), out.size());
  int changed = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(out[i], (*maps[i % 3])[in[i]]) << i;
    changed += out[i] != in[i];
  }
  // Guards against a hollow success: with identity maps the loop above would pass without any
  // rendering having taken place.
  EXPECT_GT(changed, 0);
  // Compares pointers. The stage shares the grey map of its analysis object and does not hold a
  // copy.
  EXPECT_EQ(stage.m_compositeMap, a->grayTonemap());
  EXPECT_EQ(stage.getCurve(), a->grayTonemap()->map());
}

TEST(TphotPrt, BypassedRenderingPassCountsTheLines) {
  PhotoChain<TphotPrt> c(source16(3, 20, 10, phototest::castNoise()));
  c.bus.set(CM_HIGHLIGHT, 40);
  TphotPrt& stage = c.make();
  stage.setDefaults(IM_TASK_RENDER);
  // Has to come after setDefaults, because a rendering setDefaults clears the bypass.
  stage.m_bypass = 1;
  ASSERT_EQ(c.sink.init(), 0);
  // The buffer takes its line layout from the sink's output map, so it is made after init.
  Tbuffer buffer(c.sink.getOutputMap());
  ASSERT_TRUE(buffer.resize(6));
  int lines = 6;
  ASSERT_EQ(c.sink.getImage(&lines, &buffer), 0);
  EXPECT_EQ(stage.m_linesProcessed, 6);
  const auto in = c.sourceSamples();
  // Six lines of 20 pixels with 3 samples each are 6 * 60 = 360 samples, equal to the source even
  // though a highlight of 40 is set.
  EXPECT_EQ(c.sinkSamples(), std::vector<std::uint16_t>(in.begin(), in.begin() + 6 * 60));
  c.sink.term();
  EXPECT_EQ(stage.m_linesProcessed, 0);
}

TEST(TphotPrt, GreyImageIsMeasuredAsEqualChannels) {
  PhotoChain<TphotPrt> c(source16(1, 40, 40, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  TphotPrt& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  TautoAnalysis* a = stage.analysis();
  EXPECT_EQ(a->blackAndWhite(), 1);
  EXPECT_EQ(stage.blackAndWhite(), 1);
  // Without this the comparison of the bins would also hold for three empty histograms.
  EXPECT_GT(a->rHistogram()->doCount(), 0.0);
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(a->rHistogram()->count(i), a->gHistogram()->count(i)) << i;
    ASSERT_EQ(a->rHistogram()->count(i), a->bHistogram()->count(i)) << i;
  }
  // An exposure-only analysis of the image publishes the exposure.
  EXPECT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), 1u);
}

TEST(TphotPrt, PreviousAnalysisDecidesTheResetOfTheNextPass) {
  PhotoChain<TphotPrt> c(source16(3, 32, 32, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  TphotPrt& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  TautoAnalysis* a = stage.analysis();
  // Saved before the control is moved. The shift of 30 goes down when going up would pass 100, so
  // 80 becomes 50 and 60 becomes 90; either way the control differs from the automatic value.
  const short autoHighlight = a->autoHighlight();
  // The user moves the highlight; a new analysis pass with auto exposure on
  // starts again from the automatic result.
  a->highlight(static_cast<short>(autoHighlight + 30 > 100 ? autoHighlight - 30 : autoHighlight + 30));
  // setDefaults reads the switches and postInit then acts on them, so the reset is visible only
  // after both calls.
  stage.setDefaults(IM_TASK_ANALYSIS);
  stage.postInit();
  EXPECT_EQ(a->highlight(), autoHighlight);
  // With auto exposure switched off since, the enable message (off) gives
  // the print's default exposure back.
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 0);
  c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
  // An arbitrary value that the reset must overwrite; if postInit left the control alone, 44 would
  // remain.
  a->highlight(44);
  stage.setDefaults(IM_TASK_ANALYSIS);
  stage.postInit();
  auto* print = static_cast<TautoColorPrint*>(a);
  EXPECT_EQ(a->highlight(), print->setControlFromHighlight(print->defaultHighlightLevel()));
}

// The counterpart of the skipped screen-resolution pass: the high-resolution task measures and
// publishes on the same kind of input. The margin is 16 / 8 = 2, which leaves 13 rows of 13
// pixels.
TEST(TphotPrt, HighResolutionAnalysisPassMeasuresAtAnyLevel) {
  PhotoChain<TphotPrt> c(source16(3, 16, 16, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  c.src.getOutputMap()->m_resLevel = ScrnRes;
  TphotPrt& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS_HIGHRES).code, 0);
  EXPECT_EQ(stage.m_bypass, 0);
  EXPECT_EQ(stage.analysis()->lumHistogram()->doCount(), 13.0 * 13.0);  // rows and columns 2..14
  EXPECT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), 1u);
}

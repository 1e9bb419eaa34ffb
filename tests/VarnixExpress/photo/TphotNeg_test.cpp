#include "VarnixExpress/photo/TphotNeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "VarnixExpress/analysis/TautoColorNegative.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TphotoTonemap.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/VarnixExpress/photo/PhotoFixtures.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"

using phototest::kImage;
using phototest::PhotoChain;
using phototest::source16;

namespace {

CoValue control(int v) { return static_cast<CoValue>(static_cast<std::uint16_t>(v)); }  // a 16-bit value

std::vector<std::uint16_t> pixels(int samples, int count, std::uint16_t base) {
  std::vector<std::uint16_t> v;
  for (int i = 0; i < count * samples; ++i) v.push_back(static_cast<std::uint16_t>(base + 100 * i));
  return v;
}

}  // namespace

TEST(TphotNeg, FactoryMakesTheNegativeStage) {
  cCollaborationDictionary dict;
  vxtest::BusValues bus(&dict);
  bus.set(CM_NEGATIVE_TONEMAP_COEFF, DoubleToFix(0.05));
  std::unique_ptr<Tphoto> stage(Tphoto::createTransform(PHOTO_NEGATIVE, &dict, kImage));
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->getType(), 3);
  EXPECT_STREQ(stage->name(), "TphotNeg");
  EXPECT_EQ(stage->m_mode, 3);
  EXPECT_EQ(stage->m_active, 0);
  auto& neg = static_cast<TphotNeg&>(*stage);
  // The density step from the bus serves all four maps.
  TautoColorNegative* a = neg.negativeAnalysis();
  ASSERT_NE(a, nullptr);
  a->filmKind(2);
  a->makeMaps(0);
  TphotoTonemap expected(65536, TautoColorNegative::colorCurves, FixToDouble(DoubleToFix(0.05)), 27, 15);
  expected.makeMap(a->densityShift()[0] + 0.35, 0.0, 0.0, 1.0);
  EXPECT_TRUE(*a->rTonemap() == expected);
  // High correction stays with the stage; the analysis never gets it.
  neg.highCorrection(1);
  EXPECT_EQ(neg.m_highCorrection, 1);
  EXPECT_EQ(neg.highCorrection(), 0);
  // There is no grey table.
  EXPECT_EQ(neg.getCurve(), nullptr);
  EXPECT_EQ(neg.m_redMap, a->rTonemap());
}

TEST(TphotNeg, InvertedColoursSwapTheControls) {
  struct Case {
    int inverted;
    short highlight, midtone, shadow;
  } cases[] = {{0, 10, 5, -20}, {1, 20, -5, -10}};
  for (const Case& k : cases) {
    PhotoChain<TphotNeg> c(source16(3, 8, 8));
    c.bus.set(CM_HIGHLIGHT, control(10));
    c.bus.set(CM_MIDTONE_GAMMA, control(5));
    c.bus.set(CM_SHADOW, control(-20));
    c.bus.set(CM_HUE_X, DoubleToFix(0.25));
    c.bus.set(CM_HUE_Y, DoubleToFix(-0.5));
    c.bus.set(CM_INVERT_COLORS, k.inverted);
    TphotNeg& stage = c.make();
    stage.setDefaults(IM_TASK_RENDER);
    TautoColorNegative* a = stage.negativeAnalysis();
    EXPECT_EQ(a->highlight(), k.highlight) << k.inverted;
    EXPECT_EQ(a->midtone(), k.midtone) << k.inverted;
    EXPECT_EQ(a->shadow(), k.shadow) << k.inverted;
    EXPECT_DOUBLE_EQ(a->hue(1).x, 0.25);
    EXPECT_DOUBLE_EQ(a->hue(1).y, -0.5);
  }
}

TEST(TphotNeg, AnalysisPassPublishesWhatWasAskedFor) {
  struct Case {
    const char* name;
    int autoExpose, autoColour, inverted;
    ANALYSIS_TYPE type;
  } cases[] = {
      {"exposure and colour", 1, 1, 0, ANALYSIS_EXPOSURE_AND_COLOR},
      {"inverted", 1, 1, 1, ANALYSIS_EXPOSURE_AND_COLOR},
      {"exposure only", 1, 0, 0, ANALYSIS_EXPOSURE_ONLY},
      {"colour only", 0, 1, 0, ANALYSIS_COLOR_ONLY},
  };
  for (const Case& k : cases) {
    // Noise below the lamp's level: every pixel is film.
    vxtest::Pattern film;
    film.kind = vxtest::Pattern::Painted;
    film.paint = [noise = phototest::castNoise()](int x, int y, int c) { return noise.sample(x, y, c) % 55000; };
    PhotoChain<TphotNeg> c(source16(3, 48, 36, film));
    c.bus.set(CM_AUTO_EXPOSE_ENABLE, k.autoExpose);
    c.bus.set(CM_AUTO_COLOR_ENABLE, k.autoColour);
    c.bus.set(CM_INVERT_COLORS, k.inverted);
    c.bus.set(CM_PHOT_NEG, 1);
    TphotNeg& stage = c.make();
    const auto r = c.pass(IM_TASK_ANALYSIS);
    ASSERT_EQ(r.code, 0) << k.name;
    EXPECT_EQ(r.lines, 36) << k.name;
    TautoColorNegative* a = stage.negativeAnalysis();
    EXPECT_EQ(a->analysisType(), k.type) << k.name;
    EXPECT_EQ(a->filmKind(), 2) << k.name;
    // The central two thirds in full, every fifth pixel of the surround of
    // the rows each strip (of 16 lines) lets be judged: all but the last two
    // seen; the pass's end measures those.
    const TrectBase& rect = stage.analysisRect();
    double expected = 0;
    const int groups[][2] = {{0, 14}, {14, 30}, {30, 34}, {34, 36}};
    for (const auto& g : groups) {
      int outside = 0;
      for (int y = g[0]; y < g[1]; ++y)
        for (int x = 0; x < 48; ++x) {
          if (y >= rect.top && y <= rect.bottom && x >= rect.left && x <= rect.right)
            ++expected;
          else
            ++outside;
        }
      expected += outside / 5;
    }
    EXPECT_EQ(a->rHistogram()->doCount(), expected) << k.name;

    const short h = a->highlight(), m = a->midtone(), s = a->shadow();
    ASSERT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), k.autoExpose ? 1u : 0u) << k.name;
    if (k.autoExpose) {
      EXPECT_EQ(c.lastWrite(CM_AUTO_HIGHLIGHT), k.inverted ? -s : h) << k.name;
      EXPECT_EQ(c.lastWrite(CM_AUTO_MIDTONE_GAMMA), k.inverted ? -m : m) << k.name;
      EXPECT_EQ(c.lastWrite(CM_AUTO_SHADOW), k.inverted ? -h : s) << k.name;
    }
    ASSERT_EQ(c.writeCount(CM_AUTO_HUE_XY), k.autoColour ? 1u : 0u) << k.name;
    if (k.autoColour) {
      const auto* hue = reinterpret_cast<const ThueAuto*>(c.lastWrite(CM_AUTO_HUE_XY));
      ASSERT_NE(hue, nullptr);
      EXPECT_DOUBLE_EQ(hue->x, a->hue(1).x);
      EXPECT_DOUBLE_EQ(hue->y, a->hue(1).y);
    }
    EXPECT_EQ(stage.imageAutoHasAutoExposure(), k.autoExpose) << k.name;
    EXPECT_EQ(stage.imageAutoHasAutoColor(), k.autoColour) << k.name;
    EXPECT_EQ(stage.m_linesProcessed, 0);
  }
}

TEST(TphotNeg, AnalysisBelowFullResolutionIsBypassed) {
  PhotoChain<TphotNeg> c(source16(3, 16, 16, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  c.src.getOutputMap()->m_resLevel = ScrnRes;
  TphotNeg& stage = c.make();
  EXPECT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  EXPECT_EQ(stage.m_bypass, 1);
  EXPECT_EQ(stage.negativeAnalysis()->rHistogram()->doCount(), 0.0);
  EXPECT_EQ(c.writeCount(CM_AUTO_HIGHLIGHT), 0u);
  EXPECT_EQ(c.sinkSamples(), c.sourceSamples());
}

TEST(TphotNeg, AutomaticExposureStaysOnOnceAnAnalysisHadIt) {
  PhotoChain<TphotNeg> c(source16(3, 16, 16, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
  TphotNeg& stage = c.make();
  c.pass(IM_TASK_ANALYSIS);
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 0);
  stage.setDefaults(IM_TASK_ANALYSIS);
  EXPECT_EQ(stage.m_autoExposure, 1);
}

TEST(TphotNeg, MeasuresTheRectangleAndSamplesTheSurround) {
  struct Case {
    const char* name;
    int samples;
    bool rectangleCoversAll;
    double histogram;  // pixels counted into the raw histograms
  } cases[] = {
      {"colour, rectangle covers nothing", 3, false, 4},  // 20 pixels: every fifth
      {"colour, rectangle covers all", 3, true, 20},
      {"grey outside the rectangle", 1, false, 0},
      {"grey inside the rectangle", 1, true, 20},
  };
  for (const Case& k : cases) {
    cCollaborationDictionary dict;
    TphotNeg stage(&dict, kImage);
    tonetest::Lines block(k.samples, 5, 4, pixels(k.samples, 20, 30000));
    tonetest::setLayout(stage, block.map);
    stage.m_rect = k.rectangleCoversAll ? TrectBase(0, 0, 3, 4) : TrectBase(100, 100, 200, 200);
    TautoColorNegative* a = stage.negativeAnalysis();
    a->init();
    int lines = 4, line = 0;
    stage.measure(&lines, &block.buffer, line);
    EXPECT_EQ(line, 4) << k.name;
    // Colour rows wait for the two below them; the pass's end takes the
    // last ones.
    stage.finishMeasure();
    EXPECT_EQ(a->rHistogram()->doCount(), k.histogram) << k.name;
    // The others still reach the brightest list.
    if (k.samples == 3 && !k.rectangleCoversAll) {
      EXPECT_EQ(a->brightestList()->count(), 10) << k.name;
      EXPECT_EQ(a->brightestList()->entry(0).r, 30000 + 100 * 57) << k.name;  // the last pixel
    }
  }
}

TEST(TphotNeg, BlackAndWhiteFilmIsMadeGreyFirst) {
  PhotoChain<TphotNeg> c(source16(3, 12, 6, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  TphotNeg& stage = c.make();
  stage.blackAndWhite(1);
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  TautoColorNegative* a = stage.negativeAnalysis();
  EXPECT_EQ(a->filmKind(), 3);
  EXPECT_EQ(a->blackAndWhiteFilm(), 1);
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(a->rHistogram()->count(i), a->gHistogram()->count(i)) << i;
    ASSERT_EQ(a->rHistogram()->count(i), a->bHistogram()->count(i)) << i;
  }
  // A rendering pass: grey in, the shared grey curve out (hue pair 0 is
  // neutral, so the channel gammas are 1).
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  const auto in = c.sourceSamples();
  const auto out = c.sinkSamples();
  ASSERT_EQ(in.size(), out.size());
  const TphotoTonemap& map = *a->rTonemap();
  for (std::size_t i = 0; i + 2 < in.size(); i += 3) {
    const int v = (in[i] + 2 * in[i + 1] + in[i + 2]) >> 2;
    ASSERT_EQ(out[i], map[v]) << i;
    ASSERT_EQ(out[i + 1], out[i]) << i;
    ASSERT_EQ(out[i + 2], out[i]) << i;
  }
  // Grey film stays in software.
  EXPECT_EQ(stage.delegateToHW(nullptr), 2);
}

TEST(TphotNeg, ChannelHelpers) {
  cCollaborationDictionary dict;
  TphotNeg stage(&dict, kImage);
  struct Case {
    const char* name;
    int samples;
    bool blend;
    std::vector<std::uint16_t> in, out;
  } cases[] = {
      {"blend", 3, true, {100, 200, 303, 65535, 65535, 65535}, {200, 200, 200, 65535, 65535, 65535}},
      {"red copy", 3, false, {100, 200, 303, 7, 8, 9}, {100, 100, 100, 7, 7, 7}},
      {"grey lines are left alone", 1, true, {100, 200}, {100, 200}},
  };
  for (const Case& k : cases) {
    tonetest::Lines block(k.samples, 2, 1, k.in);
    tonetest::setLayout(stage, block.map);
    int lines = 1;
    if (k.blend)
      stage.blendChannels(&lines, &block.buffer);
    else
      stage.copyRedChannel(&lines, &block.buffer);
    EXPECT_EQ(block.samples(), k.out) << k.name;
  }
}

TEST(TphotNeg, RequestsOfTheImage) {
  struct Case {
    COLLAB_MSG request;
    bool exposure;  // else hue
  } cases[] = {{CM_AUTO_EXPOSE_REQUEST, true},
               {CM_DEFAULT_EXPOSURE_REQUEST, true},
               {CM_AUTO_HUE_REQUEST, false},
               {CM_DEFAULT_HUE_REQUEST, false}};
  for (const Case& k : cases) {
    PhotoChain<TphotNeg> c(source16(3, 8, 8));
    TphotNeg& stage = c.make();
    TautoColorNegative* a = stage.negativeAnalysis();
    a->highlight(30);
    a->midtone(-40);
    ThueAuto cast{0.4, 0.2};
    a->hue(cast, 1);
    c.bus.CoPostMessage(k.request, kImage + 1);  // another image: ignored
    EXPECT_EQ(a->highlight(), 30);
    EXPECT_EQ(c.bus.received(CM_HIGHLIGHT) + c.bus.received(CM_HUE_X), 0);
    c.bus.CoPostMessage(k.request, kImage);
    if (k.exposure) {
      EXPECT_EQ(a->highlight(), 0) << k.request;
      EXPECT_EQ(a->midtone(), 0) << k.request;
      EXPECT_EQ(a->hue(1), cast) << k.request;
      EXPECT_EQ(c.bus.received(CM_HIGHLIGHT), 1) << k.request;
      EXPECT_EQ(c.bus.received(CM_MIDTONE_GAMMA), 1) << k.request;
      EXPECT_EQ(c.bus.received(CM_SHADOW), 1) << k.request;
    } else {
      EXPECT_EQ(a->hue(1), ThueAuto{}) << k.request;
      EXPECT_EQ(a->highlight(), 30) << k.request;
      EXPECT_EQ(c.bus.received(CM_HUE_X), 1) << k.request;
      EXPECT_EQ(c.bus.received(CM_HUE_Y), 1) << k.request;
    }
  }
}

TEST(TphotNeg, RenderingPassAppliesTheNegativeMaps) {
  PhotoChain<TphotNeg> c(source16(3, 20, 10, phototest::castNoise()));
  c.bus.set(CM_MIDTONE_GAMMA, control(20));
  c.bus.set(CM_HUE_X, DoubleToFix(0.3));
  TphotNeg& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  TautoColorNegative* a = stage.negativeAnalysis();
  EXPECT_EQ(a->midtone(), 20);
  const Ttonemap* maps[3] = {a->rTonemap(), a->gTonemap(), a->bTonemap()};
  const auto in = c.sourceSamples();
  const auto out = c.sinkSamples();
  ASSERT_EQ(in.size(), out.size());
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], (*maps[i % 3])[in[i]]) << i;
  // A paused pipe (activity state 2) leaves the lines alone.
  c.bus.set(CM_ACTIVITY_STATE, 2);
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  EXPECT_EQ(c.sinkSamples(), in);
}

// ---- The film base ----------------------------------------------------------------

namespace {

// A colour negative strip 36 pixels wide on an orange mask of densities
// 0.17, 0.55 and 0.97, open lamp beside it (and two pixels of its blend
// with the film), a frame of grey scene densities 0.3 to 1.0 above the base
// from x = 16 to 40 and y = 4 to 44; with `frameOnly` the frame fills the
// image. 60 x 48 pixels.
constexpr double kMask[3] = {0.17, 0.55, 0.97};

std::uint16_t transmitted(double density) { return static_cast<std::uint16_t>(65535 * std::pow(10.0, -density) + 0.5); }

// `gain` lifts each channel as a linearisation before the stage would
// (clipped at full scale, as the lamp is).
vxtest::Pattern strip(bool frameOnly, const double* gain = nullptr) {
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Painted;
  p.paint = [frameOnly, gain](int x, int y, int c) -> std::uint32_t {
    const bool frame = frameOnly || (x >= 16 && x < 40 && y >= 4 && y < 44);
    double v = 65535;
    if (frame)
      v = transmitted(kMask[c] + 0.3 + 0.7 * (x % 24) / 23.0);
    else if (x >= 10 && x < 12)
      v = (65535 + transmitted(kMask[c])) / 2;  // the blend at the film's edge
    else if (x >= 12 && x < 48)
      v = transmitted(kMask[c]);
    return static_cast<std::uint32_t>(std::min(65535.0, v * (gain ? gain[c] : 1.0)));
  };
  return p;
}

// The spread of the channel means of the frame's rendered middle, in
// 8-bit levels.
double frameSpread(const std::vector<std::uint16_t>& samples, int width, bool frameOnly) {
  double sum[3] = {0, 0, 0};
  for (int y = 8; y < 40; ++y)
    for (int x = frameOnly ? 2 : 18; x < (frameOnly ? 58 : 38); ++x)
      for (int c = 0; c < 3; ++c) sum[c] += samples[(static_cast<std::size_t>(y) * width + x) * 3 + c];
  return (*std::max_element(sum, sum + 3) - *std::min_element(sum, sum + 3)) /
         (32.0 * (frameOnly ? 56 : 20)) / 257.0;
}

}  // namespace

// The analysis pass hands the analysis the film base measured on the film,
// never the open lamp beside it: the brightest film pixels away from the
// lamp, and the lighter of those and the base the page analysis measured
// beside the image; a rendering with the hue it found renders the grey
// frame grey (its channel means within 8 levels of 255).
TEST(TphotNeg, TheFilmBaseIsMeasuredOnTheFilm) {
  const std::int32_t measured = kFilmBaseMeasured | transmitted(kMask[0]) / 257 << 16 |
                                transmitted(kMask[1]) / 257 << 8 | transmitted(kMask[2]) / 257;
  // Gains that lift the mask close to the lamp, every channel above the
  // lamp's own level: the lamp's level is lifted with them.
  const double lift[3] = {1.3, 3.2, 8.5};
  struct Case {
    const char* name;
    bool frameOnly;
    std::int32_t found;  // CM_FILM_BASE
    int byFinder;        // the base given is the finder's 8-bit levels
    const double* gain;  // of the linearisation before the stage
  } cases[] = {
      {"the base beside the frame", false, 0, 0, nullptr},
      {"the finder's base, no base in the image", true, measured, 1, nullptr},
      {"a finder's gap without light is no base", false, kFilmBaseMeasured, 0, nullptr},
      {"a linearisation lifts the mask near the lamp", false, 0, 0, lift},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PhotoChain<TphotNeg> c(source16(3, 60, 48, strip(k.frameOnly, k.gain)));
    c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
    c.bus.set(CM_PHOT_NEG, 1);
    c.bus.set(CM_FILM_BASE, k.found);
    std::vector<std::unique_ptr<Ttonemap>> tables;
    if (k.gain)
      for (int ch = 0; ch < 3; ++ch) {
        tables.push_back(std::make_unique<Ttonemap>(65536, GAMMA_POWER));
        *tables.back() *= k.gain[ch];
        c.bus.set(static_cast<COLLAB_MSG>(CM_NEGATIVE_LINEAR_MAP_RED + ch), reinterpret_cast<CoValue>(tables.back().get()));
      }
    TphotNeg& stage = c.make();
    ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
    TautoColorNegative* a = stage.negativeAnalysis();
    ASSERT_TRUE(a->filmBaseGiven());
    for (int ch = 0; ch < 3; ++ch) {
      int expected = k.byFinder ? transmitted(kMask[ch]) / 257 * 257 : transmitted(kMask[ch]);
      if (k.gain) expected = static_cast<int>(std::min(65535.0, expected * k.gain[ch]));
      EXPECT_EQ(a->givenFilmBase()[ch], expected) << ch;
    }
    const ThueAuto hue = a->hue(1);
    c.bus.set(CM_HUE_X, DoubleToFix(hue.x));
    c.bus.set(CM_HUE_Y, DoubleToFix(hue.y));
    c.sink.rows.clear();
    ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
    EXPECT_LE(frameSpread(c.sinkSamples(), 60, k.frameOnly), 8.0);
  }
}

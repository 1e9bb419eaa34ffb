/*
 * Checks the slide stage at two levels: whole passes from a synthetic source to a sink, and direct
 * calls to TtransparencySurround, which does the density arithmetic for a pixel. A pixel's samples
 * become density codes, the white point's codes are taken off, the density curve moves the
 * brightest channel and the others follow by the same shift. The midtone on the bus shapes that
 * curve, so it is set before the pass or the hand-made start-up that builds it. Expected values
 * are mostly read from the Tdensity tables, which keeps their rounding out of the comparison.
 */
#include "VarnixExpress/photo/TphotTransparency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VarnixExpress/analysis/TautoColorTransparency.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/photo/TtransparencySurround.h"
#include "VarnixExpress/tone/Tdensity.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/VarnixExpress/photo/PhotoFixtures.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"

using phototest::kImage;
using phototest::PhotoChain;
using phototest::source16;

namespace {

vxtest::Pattern constant(std::uint32_t v) {
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Constant;
  p.value = v;
  return p;
}

}  // namespace

// The probe and the result are both density codes. At 65535 the product with the step is 65535 x
// 65536 = 4294901760, beyond a signed 32-bit integer, while 30000 x 65536 = 1966080000 still fits;
// hence both identity probes. The midtones -100, -50 and 100 scale by 2, 4/3 and 1/2.
TEST(TphotTransparency, DensityCurveFollowsTheMidtone) {
  struct Case {
    short midtone;
    int probe;
    int expected;
  } cases[] = {
      {0, 30000, 30000},    // identity: the step 65536 needs 64-bit products
      {0, 65535, 65535},
      {-100, 1000, 2000},   // densities doubled
      {-100, 40000, 65535}, // and clamped
      {-50, 30000, 40000},
      {100, 20000, 10000},  // halved where the floor is lower
  };
  for (const Case& k : cases) {
    PhotoChain<TphotTransparency> c(source16(3, 8, 8));
    // The cast by way of 16 bits stops the sign from spreading into the wider bus value: -100
    // travels as 65436.
    c.bus.set(CM_MIDTONE_GAMMA, static_cast<CoValue>(static_cast<std::uint16_t>(k.midtone)));
    TphotTransparency& stage = c.make();
    ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
    ASSERT_NE(stage.densityCurve(), nullptr);
    EXPECT_EQ((*stage.densityCurve())[k.probe], k.expected) << "midtone " << k.midtone << " at " << k.probe;
  }
  // The floor 65535 x (i / 65535)^6 holds the densest codes in place.
  PhotoChain<TphotTransparency> c(source16(3, 8, 8));
  c.bus.set(CM_MIDTONE_GAMMA, 100);
  TphotTransparency& stage = c.make();
  c.pass(IM_TASK_RENDER);
  const Ttonemap& curve = *stage.densityCurve();
  EXPECT_EQ(curve[65535], Tdensity::m_toRadiance[0]);
  // Raising a radiance to the sixth power multiplies its density by six, so the floor can be read
  // from the two tables. At 65000 it is about 62390, far above the halved code 32500, so here the
  // floor decides.
  EXPECT_GE(curve[65000], Tdensity::m_toRadiance[static_cast<int>(6.0 * Tdensity::m_toDensity[65000] + 0.5)]);
}

TEST(TphotTransparency, MidtoneZeroKeepsWhitePointRelativeDensities) {
  PhotoChain<TphotTransparency> c(source16(3, 6, 4, constant(20000)));
  TphotTransparency& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  // Identity maps and curve: each value comes back from its density less
  // the white point's (the analysis's neutral white point is 65535: code 0).
  for (int k = 0; k < 3; ++k) EXPECT_EQ(stage.surround()->whitePointCodes()[k], 0);
  // The round trip through the tables loses a little: near 20000 one density code is about 3.4
  // radiance levels. The pixels must therefore match the table's own answer, and that answer may
  // lie up to 20 from 20000.
  const unsigned short expected = Tdensity::m_toRadiance[Tdensity::m_toDensity[20000]];
  for (std::uint16_t v : c.sinkSamples()) ASSERT_EQ(v, expected);
  EXPECT_NEAR(expected, 20000, 20);
}

TEST(TphotTransparency, SurroundKeepsTheChannelDistances) {
  TtransparencySurround s;
  ASSERT_TRUE(s.initialize());
  Ttonemap identity(65536, GAMMA_POWER);
  // A white point equal to the pixel gives density 0 in every channel.
  int r = 30000, g = 20000, b = 10000;
  s.whitePoint(r, g, b);
  // The scale spreads 4.9 decades of density over 65535 codes. For 30000 that gives about 4538.7,
  // and the cast cuts it to 4538 instead of rounding.
  EXPECT_EQ(s.whitePointCodes()[0], static_cast<int>(-std::log10(30000 / 65535.0) * 65535 / 4.9));
  unsigned short pr = 30000, pg = 20000, pb = 10000;
  const int red = s.apply(&identity, &pr, &pg, &pb);
  EXPECT_NEAR(red, 0, 2);
  // One density code near full scale is about 11 radiance levels, so 40 allows for some three
  // codes of rounding.
  EXPECT_NEAR(pr, 65535, 40);
  EXPECT_NEAR(pg, 65535, 40);
  EXPECT_NEAR(pb, 65535, 40);

  // A doubling curve moves the brightest channel; the others keep their
  // density distance to it.
  Ttonemap doubling(65536, GAMMA_POWER);
  doubling *= 2.0;
  int w = 65535;
  // Full scale has density 0, which clears the white point set above; otherwise its codes would
  // still be taken off the next pixel.
  s.whitePoint(w, w, w);
  pr = 40000, pg = 20000, pb = 10000;
  const int dr = Tdensity::m_toDensity[40000], dg = Tdensity::m_toDensity[20000], db = Tdensity::m_toDensity[10000];
  // Red has the lowest density, about 2868, and the curve doubles it, a shift of 2868. Green at
  // about 6894 moves by that same amount to about 9762, not to twice its own code.
  EXPECT_EQ(s.apply(&doubling, &pr, &pg, &pb), 2 * dr);
  EXPECT_EQ(pr, Tdensity::m_toRadiance[2 * dr]);
  EXPECT_EQ(pg, Tdensity::m_toRadiance[dg + dr]);
  EXPECT_EQ(pb, Tdensity::m_toRadiance[db + dr]);
}

TEST(TphotTransparency, FourSampleSlidesBypass) {
  PhotoChain<TphotTransparency> c(source16(4, 10, 6, phototest::castNoise()));
  // A midtone of 60 would alter the pixels if the curve were applied, so equal samples show that
  // the lines went through untouched.
  c.bus.set(CM_MIDTONE_GAMMA, 60);
  TphotTransparency& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  EXPECT_EQ(stage.m_bypass, 1);
  EXPECT_EQ(c.sinkSamples(), c.sourceSamples());
}

TEST(TphotTransparency, LinesArePassedUpToTheImageHeight) {
  auto cfg = source16(3, 8, 100, phototest::castNoise());
  // The pass asks for 64 lines at a time. The source could fill the second block too, but only 100
  // - 64 = 36 lines belong to the image.
  cfg.deliver = 128;  // the source runs on past the image
  PhotoChain<TphotTransparency> c(cfg);
  c.make();
  const auto r = c.pass(IM_TASK_RENDER, 64, 1000);
  ASSERT_EQ(r.code, 0);
  ASSERT_GE(c.sink.blocks.size(), 2u);
  EXPECT_EQ(c.sink.blocks[0], 64);
  EXPECT_EQ(c.sink.blocks[1], 36);
  EXPECT_EQ(c.sink.rows.size(), 100u);
}

TEST(TphotTransparency, RequestsOfTheImage) {
  struct Case {
    const char* name;
    COLLAB_MSG request;
    // Posts expected for each single control, not their sum. They are counted after both requests,
    // so an answer to the other image's request would show up here as well.
    int exposurePosts, huePosts;
  } cases[] = {
      {"auto exposure", CM_AUTO_EXPOSE_REQUEST, 2, 0},
      {"default exposure", CM_DEFAULT_EXPOSURE_REQUEST, 2, 0},
      {"auto hue", CM_AUTO_HUE_REQUEST, 0, 1},
      {"default hue", CM_DEFAULT_HUE_REQUEST, 0, 1},
  };
  for (const Case& k : cases) {
    PhotoChain<TphotTransparency> c(source16(3, 8, 8));
    TphotTransparency& stage = c.make();
    TautoAnalysis* a = stage.analysis();
    ThueAuto cast{0.3, -0.2};
    a->hue(cast, 0);
    a->highlight(40);
    a->midtone(-20);
    c.bus.CoPostMessage(k.request, kImage + 1);  // another image: ignored
    EXPECT_EQ(a->highlight(), 40);
    c.bus.CoPostMessage(k.request, kImage);
    EXPECT_EQ(c.bus.received(CM_HIGHLIGHT), k.exposurePosts) << k.name;
    EXPECT_EQ(c.bus.received(CM_MIDTONE_GAMMA), k.exposurePosts) << k.name;
    EXPECT_EQ(c.bus.received(CM_SHADOW), k.exposurePosts) << k.name;
    EXPECT_EQ(c.bus.received(CM_HUE_X), k.huePosts) << k.name;
    EXPECT_EQ(c.bus.received(CM_HUE_Y), k.huePosts) << k.name;
    if (k.huePosts) {
      // The request clears all three pairs, although only pair 0 was given a cast.
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a->hue(i).x, 0.0) << k.name;
        EXPECT_EQ(a->hue(i).y, 0.0) << k.name;
      }
      EXPECT_EQ(a->highlight(), 40);
    } else {
      EXPECT_EQ(a->highlight(), 0) << k.name;  // no automatic result yet: all zero
      EXPECT_EQ(a->midtone(), 0) << k.name;
      EXPECT_DOUBLE_EQ(a->hue(0).x, 0.3);
    }
  }
}

TEST(TphotTransparency, AnalysisPassPublishesTheSlideHue) {
  PhotoChain<TphotTransparency> c(source16(3, 48, 40, phototest::castNoise()));
  c.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  c.bus.set(CM_AUTO_COLOR_ENABLE, 1);
  TphotTransparency& stage = c.make();
  ASSERT_EQ(c.pass(IM_TASK_ANALYSIS).code, 0);
  TautoAnalysis* a = stage.analysis();
  // Rows 5..35, columns 6..42.
  EXPECT_EQ(a->lumHistogram()->doCount(), 31.0 * 37.0);
  EXPECT_EQ(c.lastWrite(CM_AUTO_HIGHLIGHT), a->highlight());
  EXPECT_EQ(c.lastWrite(CM_AUTO_MIDTONE_GAMMA), a->midtone());
  EXPECT_EQ(c.lastWrite(CM_AUTO_SHADOW), a->shadow());
  // A slide's hue is pair 0 and has a message of its own; the general hue message must stay
  // unwritten.
  EXPECT_EQ(c.writeCount(CM_AUTO_HUE_XY), 0u);
  const auto* hue = reinterpret_cast<const ThueAuto*>(c.lastWrite(CM_AUTO_TRANSPARENCY_HUE_XY));
  ASSERT_NE(hue, nullptr);
  EXPECT_DOUBLE_EQ(hue->x, a->hue(0).x);
  EXPECT_DOUBLE_EQ(hue->y, a->hue(0).y);

  // The next rendering pass draws the maps from the user's controls, which
  // the attributes hand back as the automatic values.
  c.bus.set(CM_HIGHLIGHT, a->highlight());
  c.bus.set(CM_SHADOW, static_cast<CoValue>(static_cast<std::uint16_t>(a->shadow())));
  c.bus.set(CM_TRANSPARENCY_HUE_X, DoubleToFix(hue->x));
  c.bus.set(CM_TRANSPARENCY_HUE_Y, DoubleToFix(hue->y));
  ASSERT_EQ(c.pass(IM_TASK_RENDER).code, 0);
  EXPECT_NE(c.sinkSamples(), c.sourceSamples());
}

TEST(TphotTransparency, CountsTheLiveStages) {
  cCollaborationDictionary dict;
  // The counter is static and shared by all stages, so the test compares with its value at the
  // start. The inner block destroys both stages before the last check.
  const int before = TphotTransparency::m_refCount;
  {
    TphotTransparency a(&dict, 1);
    TphotTransparency b(&dict, 2);
    EXPECT_EQ(TphotTransparency::m_refCount, before + 2);
    EXPECT_DOUBLE_EQ(static_cast<TautoColorTransparency*>(a.analysis())->lowCorrectionLevel(), 0.0015);
  }
  EXPECT_EQ(TphotTransparency::m_refCount, before);
}

TEST(TphotTransparency, PixelQueriesGoThroughTheSurround) {
  struct Case {
    short midtone;
    bool darker;
  } cases[] = {{0, false}, {-100, true}};
  for (const Case& k : cases) {
    cCollaborationDictionary dict;
    vxtest::BusValues bus(&dict);
    bus.set(CM_MIDTONE_GAMMA, static_cast<CoValue>(static_cast<std::uint16_t>(k.midtone)));
    tonetest::PixelHead head(&dict);
    head.value[0] = head.value[1] = head.value[2] = 20000;
    TphotTransparency stage(&dict, kImage);
    stage.connectInput(&head);
    tonetest::setLayout(stage, tonetest::map16(3, 4, 4));
    // Without a chain the start-up is done by hand: input and layout first, then setDefaults to
    // read the midtone, then preInit and postInit, before a pixel is asked for.
    stage.setDefaults(IM_TASK_RENDER);
    ASSERT_EQ(stage.preInit(), 0);
    ASSERT_EQ(stage.postInit(), 0);
    Tpixel p{};
    ASSERT_NE(stage.getPixel(p), 0);
    const unsigned short same = Tdensity::m_toRadiance[Tdensity::m_toDensity[20000]];
    for (int c = 0; c < 3; ++c) {
      if (k.darker)
        EXPECT_LT(p.result[c], same / 2) << c;
      else
        EXPECT_EQ(p.result[c], same) << c;
    }
  }
}

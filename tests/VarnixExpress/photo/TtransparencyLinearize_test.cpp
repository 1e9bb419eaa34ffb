/*
 * Checks how the slide linearization stage turns scanner coefficients from the bus into three tone
 * maps, and how it then pulls dark pixels toward grey. A bench owns the dictionary, the bus helper
 * and the stage; tests set coefficients, make the stage and run one block through layout, preInit,
 * postInit and postGetImage. Maps are built in preInit when marked dirty, so a later coefficient
 * shows in them only after another run. Expected maps are composed from Ttonemap operations in the
 * same order and compared whole. The remaining tests cover who owns the published map addresses
 * and a run in a real chain.
 */
#include "VarnixExpress/photo/TtransparencyLinearize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/VarnixExpress/photo/PhotoFixtures.h"
#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"

using phototest::kImage;
using phototest::source16;

namespace {

// Fractional settings travel over the bus as fixed-point numbers; plain switches and counts are
// set without this conversion.
CoValue fix(double v) { return DoubleToFix(v); }
// A value as it arrives from the bus.
double arrived(double v) { return FixToDouble(DoubleToFix(v)); }

// The scanner's slide coefficients on a dictionary, and a stage made after
// them (as the transparency pipe does).
struct LinearizeBench {
  // Members are destroyed in reverse order, so the stage goes first and can still withdraw its
  // publications from a living dictionary.
  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};
  std::unique_ptr<TtransparencyLinearize> stage;

  // Normal set: black levels 100, 200, 300; gains 1.1; gammas 1.2.
  void slideCoefficients() {
    // Relies on the messages having consecutive values: 1 to 3 are the black levels, 4 to 6 the
    // gains and 7 to 9 the gammas, each in red, green, blue order.
    for (int c = 0; c < 3; ++c) {
      bus.set(static_cast<COLLAB_MSG>(CM_TRANSPARENCY_LINEARIZE_1 + c), fix(100.0 * (c + 1)));
      bus.set(static_cast<COLLAB_MSG>(CM_TRANSPARENCY_LINEARIZE_4 + c), fix(1.1));
      bus.set(static_cast<COLLAB_MSG>(CM_TRANSPARENCY_LINEARIZE_7 + c), fix(1.2));
    }
  }
  // Call once per bench. A second call would construct the new stage while the old one still
  // exists, and the old one would still own the map publications.
  TtransparencyLinearize& make() {
    stage = std::make_unique<TtransparencyLinearize>(&dict, kImage);
    return *stage;
  }
  // Runs the stage over the lines as a chain would (layout, preInit,
  // postInit, one block).
  std::vector<std::uint16_t> run(int samples, int width, const std::vector<std::uint16_t>& values) {
    // The line count follows from the data: 12 values at 3 samples and width 4 make one line. Pass
    // whole lines, since the division drops a remainder.
    const int lines = static_cast<int>(values.size()) / (samples * width);
    tonetest::Lines block(samples, width, lines, values);
    tonetest::setLayout(*stage, block.map);
    EXPECT_EQ(stage->preInit(), 0);
    EXPECT_EQ(stage->postInit(), 0);
    int n = lines;
    // The stage works in place, so the samples are read back from the same block.
    EXPECT_EQ(stage->postGetImage(&n, &block.buffer), 0);
    return block.samples();
  }
};

// Entries up to start become 0 and the rest spreads over the full range; start 0 gives the
// identity.
Ttonemap stretchFrom(int start) {
  Ttonemap t(65536, GAMMA_POWER);
  t.stretch(start, 65535, 0, 65535);
  return t;
}

}  // namespace

// Black levels, gains and gammas are set on purpose and must have no effect: all three maps start
// at the offset of 50. Desaturation is switched on as well, and must not act either.
TEST(TtransparencyLinearize, BlackAndWhiteSlidesStretchByTheOffsetAlone) {
  LinearizeBench b;
  b.slideCoefficients();
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_19, fix(50.0));
  b.bus.set(CM_IMAGE_TYPE, 2);
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_20, 1);
  TtransparencyLinearize& s = b.make();
  b.bus.CoPostMessage(CM_IMAGE_TYPE, kImage);  // the attributes announce the type
  EXPECT_EQ(s.m_blackAndWhite, 1);
  const auto out = b.run(3, 1, {400, 100, 100});
  const Ttonemap expected = stretchFrom(50);
  EXPECT_TRUE(*s.m_redMap == expected);
  EXPECT_TRUE(*s.m_greenMap == expected);
  EXPECT_TRUE(*s.m_blueMap == expected);
  // Mapped, but not pulled toward grey.
  EXPECT_EQ(out, (std::vector<std::uint16_t>{expected[400], expected[100], expected[100]}));
}

TEST(TtransparencyLinearize, ColourSlidesGetStretchGammaAndGain) {
  LinearizeBench b;
  b.slideCoefficients();
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_19, fix(10.0));
  TtransparencyLinearize& s = b.make();
  b.run(3, 1, {0, 0, 0});
  Ttonemap* maps[3] = {s.m_redMap, s.m_greenMap, s.m_blueMap};
  for (int c = 0; c < 3; ++c) {
    // The offset is added to each channel's black level, giving starts of 110, 210 and 310.
    // Stretch, gamma and gain must be applied in this order, as the steps do not commute.
    Ttonemap expected = stretchFrom(100 * (c + 1) + 10);
    Ttonemap g(65536, GAMMA_POWER);
    // 1.2 has no exact fixed-point form, so the expected map uses the value after the round trip;
    // the unrounded number could differ in some entries.
    g.gamma(arrived(1.2));
    expected *= g;
    expected *= arrived(1.1);
    EXPECT_TRUE(*maps[c] == expected) << c;
  }
  EXPECT_EQ(s.m_dirty, 0);
  // A changed coefficient marks the maps for the next preInit.
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_5, fix(1.0));
  b.bus.CoPutValue(CM_TRANSPARENCY_LINEARIZE_5, fix(1.0));
  EXPECT_EQ(s.m_dirty, 1);
  // The coefficient is stored as soon as the message arrives; only the maps wait. Message 5 is the
  // second gain, hence index 1.
  EXPECT_DOUBLE_EQ(s.m_normal.gain[1], 1.0);
}

// Any nonzero value in the table switches the effect on, but 5 keeps the level of 436 that the off
// case also shows, while 100 raises it to 655.
TEST(TtransparencyLinearize, DesaturationSetting) {
  struct Case {
    int value;
    int on;
    int level;
  } cases[] = {{0, 0, 436}, {5, 1, 436}, {100, 1, 655}};
  for (const Case& k : cases) {
    LinearizeBench b;
    b.bus.set(CM_TRANSPARENCY_LINEARIZE_20, k.value);
    TtransparencyLinearize& s = b.make();
    const auto out = b.run(3, 1, {400, 100, 100});
    EXPECT_EQ(s.m_desaturate, k.on) << k.value;
    EXPECT_EQ(s.m_desaturationLevel, k.level) << k.value;
    if (!k.on) {
      EXPECT_EQ(out, (std::vector<std::uint16_t>{400, 100, 100}));
    }
  }
}

TEST(TtransparencyLinearize, ShadowsArePulledTowardGrey) {
  LinearizeBench b;
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_20, 1);
  b.make();
  // Neutral coefficients: identity maps, so only the desaturation acts.
  const auto out = b.run(3, 4, {0, 0, 0, 400, 100, 100, 1744, 0, 0, 60000, 100, 100});
  // The spread of the second pixel shrinks from 300 to 273 - 142 = 131. Black has nothing to pull.
  // The effect has faded out at a brightest sample of 1744, which is 4 * 436, and bright pixels
  // are untouched.
  EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 0, 0, 273, 142, 142, 1744, 0, 0, 60000, 100, 100}));
  // Four-sample pixels step by four; the fourth sample stays.
  TransformMap map = tonetest::map16(3, 2, 1);
  // Changed before the buffer is made, so that its lines have room for four samples per pixel.
  map.type(static_cast<IMAGE_TYPE>(11));
  Tbuffer four(&map);
  ASSERT_TRUE(four.resize(1));
  // The 9s reveal a wrong step: moving by three would take 9, 0, 0 as the second pixel and alter
  // it.
  const std::uint16_t pixels[8] = {400, 100, 100, 9, 0, 0, 0, 9};
  std::memcpy(four.data(), pixels, sizeof pixels);
  tonetest::setLayout(*b.stage, map);
  // No preInit here: the identity maps of the run above are still in place, and only the new
  // layout has to be taken over.
  ASSERT_EQ(b.stage->postInit(), 0);
  int n = 1;
  b.stage->postGetImage(&n, &four);
  const auto* p = reinterpret_cast<const std::uint16_t*>(four.data());
  EXPECT_EQ(std::vector<std::uint16_t>(p, p + 8), (std::vector<std::uint16_t>{273, 142, 142, 9, 0, 0, 0, 9}));
}

TEST(TtransparencyLinearize, EightBitUnitsMoveTheBlackLevel) {
  LinearizeBench b;
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_1, fix(2.0));
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_2, fix(2.0));
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_3, fix(2.0));
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_23, 1);
  TtransparencyLinearize& s = b.make();
  EXPECT_EQ(s.m_eightBitUnits, 1);
  b.run(3, 1, {0, 0, 0});
  // A black level of 2 in 8-bit units is 2 * 256 = 512, so 512 is the last entry at 0. The white
  // end does not move.
  EXPECT_EQ((*s.m_redMap)[512], 0);
  EXPECT_GT((*s.m_redMap)[513], 0);
  EXPECT_EQ((*s.m_blueMap)[65535], 65535);
}

TEST(TtransparencyLinearize, DarkEndIsStraightened) {
  LinearizeBench b;
  b.slideCoefficients();
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_21, 10);  // centre and width in 8-bit units
  b.bus.set(CM_TRANSPARENCY_LINEARIZE_22, 8);
  TtransparencyLinearize& s = b.make();
  b.run(3, 1, {0, 0, 0});
  const Ttonemap& red = *s.m_redMap;
  // A straight line up to 1536, then on to the curve at 3584.
  EXPECT_EQ(red[768], 768);
  // Centre 10 * 256 = 2560 and half the width, 4 * 256 = 1024, give the range 1536 to 3584. Below
  // it the identity replaces the stretch from black level 100.
  EXPECT_EQ(red[1536], 1536);
  // The centre lies halfway along the joining line; the tolerance of 1 covers rounding.
  EXPECT_NEAR(red[2560], (1536 + red[3584]) / 2, 1);

  // The dark-values fix clears the range; switching it off reads the
  // dark tuning coefficients.
  b.bus.set(CM_DARK_TUNING_COEFF_1, 20);
  b.bus.set(CM_DARK_TUNING_COEFF_2, 4);
  b.bus.set(CM_DARK_VALUES_FIX_ENABLE, 1);
  b.bus.CoPutValue(CM_DARK_VALUES_FIX_ENABLE, 1);
  EXPECT_EQ(s.m_darkValuesFix, 1);
  EXPECT_EQ(s.m_darkCentre, 0);
  EXPECT_EQ(s.m_darkWidth, 0);
  b.bus.CoPutValue(CM_DARK_VALUES_FIX_ENABLE, 0);
  EXPECT_EQ(s.m_darkValuesFix, 0);
  // The earlier 10 and 8 do not return: once cleared, the range is filled from the tuning
  // coefficients.
  EXPECT_EQ(s.m_darkCentre, 20);
  EXPECT_EQ(s.m_darkWidth, 4);
}

TEST(TtransparencyLinearize, KodachromeSet) {
  LinearizeBench b;
  b.slideCoefficients();
  b.bus.set(CM_KODACHROME_ENABLE, 1);
  TtransparencyLinearize& s = b.make();
  // The scanner has no Kodachrome coefficients: the first build uses the
  // neutral set, and the normal set is copied in for the next one.
  b.run(3, 1, {0, 0, 0});
  EXPECT_TRUE(*s.m_redMap == stretchFrom(0));
  EXPECT_DOUBLE_EQ(s.m_kodachrome.black[2], 300.0);
  // Repeating the message makes the next run build its maps again, this time from the copied set.
  s.CoReceiveMessage(CM_KODACHROME_ENABLE, kImage);
  b.run(3, 1, {0, 0, 0});
  EXPECT_EQ((*s.m_redMap)[100], 0);
  EXPECT_GT((*s.m_redMap)[101], 0);
  // Negative rendering keeps the Kodachrome set as it is.
  LinearizeBench n;
  n.slideCoefficients();
  n.bus.set(CM_NEGATIVE_RENDER, 1);
  TtransparencyLinearize& t = n.make();
  n.run(3, 1, {0, 0, 0});
  EXPECT_TRUE(t.m_kodachrome.neutral());
}

TEST(TtransparencyLinearize, FirstStageOwnsTheMapPublications) {
  LinearizeBench b;
  TtransparencyLinearize& first = b.make();
  b.run(3, 1, {0, 0, 0});
  EXPECT_EQ(first.m_mapOwner, 1);
  EXPECT_EQ(b.bus.CoGetValue(CM_TRANSPARENCY_LINEARIZE_RED_MAP), reinterpret_cast<CoValue>(first.m_redMap));
  EXPECT_EQ(b.bus.CoGetValue(CM_TRANSPARENCY_LINEARIZE_BLUE_MAP), reinterpret_cast<CoValue>(first.m_blueMap));
  EXPECT_EQ(b.bus.CoGetValue(CM_TRANSPARENCY_LINEARIZE_GRAY_MAP), 0);
  {
    TtransparencyLinearize second(&b.dict, kImage + 1);
    EXPECT_EQ(second.m_mapOwner, 0);
  }
  EXPECT_TRUE(b.bus.CoIsPublished(CM_TRANSPARENCY_LINEARIZE_RED_MAP));
  b.stage.reset();
  EXPECT_FALSE(b.bus.CoIsPublished(CM_TRANSPARENCY_LINEARIZE_RED_MAP));
}

TEST(TtransparencyLinearize, RunsInAChain) {
  cCollaborationDictionary dict;
  vxtest::BusValues bus(&dict);
  bus.set(CM_TRANSPARENCY_LINEARIZE_20, 1);
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Constant;
  // Well inside the dark range where desaturation acts, so an unchanged 300 shows that equal
  // channels are kept, not that the pixel was skipped.
  p.value = 300;
  vxtest::SyntheticSource src(&dict, source16(3, 5, 20, p));
  TtransparencyLinearize stage(&dict, kImage);
  vxtest::CollectingSink sink(&dict);
  stage.connectInput(&src);
  sink.connectInput(&stage);
  const auto r = vxtest::pullChain(&sink, 8);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(stage.m_lineCount, 20);
  ASSERT_EQ(sink.rows.size(), 20u);
  // Grey pixels stay grey under the desaturation.
  const auto* px = reinterpret_cast<const std::uint16_t*>(sink.rows[7].data());
  EXPECT_EQ(px[0], 300);
  EXPECT_EQ(px[1], 300);
}

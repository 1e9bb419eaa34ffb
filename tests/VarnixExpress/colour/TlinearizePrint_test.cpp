/*
 * Checks the lookup maps that TlinearizePrint builds from the device's coefficients, and its
 * decision whether to run at all. LinRig puts neutral coefficients on a dictionary and a test
 * changes the few it is about. The stage takes them in at construction and through later puts,
 * which mark its maps dirty; preInit rebuilds the maps, and postInit decides on the bypass once
 * the line layout is known. Expected maps are either computed by hand or built from Ttonemap steps
 * and compared entry by entry.
 */
#include "VarnixExpress/colour/TlinearizePrint.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"
#include "tests/support/SyntheticStages.h"

using tonetest::Lines;
using vxtest::BusValues;

namespace {

// Gammas, gains and black levels travel on the bus in fixed point, whereas switches and the two
// dark tuning coefficients are put as plain integers.
CoValue fix(double d) { return DoubleToFix(d); }

// The device's coefficients on a dictionary, as the scanner attributes
// publish them.
struct LinRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  std::unique_ptr<TlinearizePrint> stage;

  LinRig() {
    for (COLLAB_MSG m : {CM_PRINT_LINEARIZE_1, CM_PRINT_LINEARIZE_2, CM_PRINT_LINEARIZE_3, CM_PRINT_LINEARIZE_4,
                         CM_PRINT_LINEARIZE_5, CM_PRINT_LINEARIZE_6, CM_PRINT_LINEARIZE_11, CM_PRINT_LINEARIZE_12})
      bus.set(m, fix(1.0));
    for (COLLAB_MSG m : {CM_PRINT_LINEARIZE_7, CM_PRINT_LINEARIZE_8, CM_PRINT_LINEARIZE_9, CM_PRINT_LINEARIZE_10,
                         CM_PRINT_LINEARIZE_13, CM_DARK_TUNING_COEFF_1, CM_DARK_TUNING_COEFF_2,
                         CM_DARK_VALUES_FIX_ENABLE, CM_NEGATIVE_RENDER, CM_ADF_SCANNER})
      bus.set(m, 0);
  }
  // The stage works on dict and must be gone before it. The explicit reset keeps that true
  // whatever the order of the members.
  ~LinRig() { stage.reset(); }

  // Puts a value as the device would (subscribers hear of it).
  void put(COLLAB_MSG m, CoValue v) { bus.CoPutValue(m, v); }

  TlinearizePrint& make() {
    stage = std::make_unique<TlinearizePrint>(&dict);
    return *stage;
  }
  // Builds the maps and decides the bypass for 16-bit lines of `samples`.
  TlinearizePrint& run(int samples = 3) {
    if (!stage) make();
    EXPECT_EQ(stage->preInit(), 0);
    tonetest::setLayout(*stage, tonetest::map16(samples, 4, 2));
    EXPECT_EQ(stage->postInit(), 0);
    return *stage;
  }
};

// The map the plain build makes for one channel, without straightening.
Ttonemap plainChannel(double black, double gamma, double gain) {
  Ttonemap t(65536, GAMMA_POWER);
  t.identity();
  // Scales a black level from 0..255 to 0..65535, a factor of 257: level 16 becomes 4112.
  t.stretch(static_cast<std::int16_t>(static_cast<int>(black * 65535 / 255)), 65535, 0, 65535);
  t.applyGamma(gamma);
  t *= gain;
  return t;
}

}  // namespace

TEST(TlinearizePrint, StartsAsALookupStageInChannelMode) {
  LinRig rig;
  TlinearizePrint& s = rig.make();
  EXPECT_STREQ(s.name(), "TlinearizePrint");
  EXPECT_EQ(s.m_mode, 3);
  EXPECT_EQ(s.m_mapOwner, 1);
  // A new stage has no valid maps yet; the first preInit builds them and clears the mark.
  EXPECT_EQ(s.m_dirty, 1);
  EXPECT_EQ(s.preInit(), 0);
  EXPECT_EQ(s.m_dirty, 0);
  for (Ttonemap* t : {s.m_redMap, s.m_greenMap, s.m_blueMap, s.m_compositeMap}) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size(), 65536);
  }
}

TEST(TlinearizePrint, BypassFollowsGammasBlacksAndTheData) {
  struct Case {
    const char* name;
    COLLAB_MSG msg;
    double value;
    int samples;
    bool eightBit;
    bool bypass;
  };
  // Gains alone do not make the stage run: red gain 2.0 with neutral gammas and black levels is
  // still bypassed. A gamma or black level of a colour channel does, but not for 8-bit data, where
  // even a red gamma of 2.0 is passed over.
  const std::vector<Case> cases = {
      {"neutral_with_gains_is_bypassed", CM_PRINT_LINEARIZE_4, 2.0, 3, false, true},
      {"grey_gamma_alone_is_neutral", CM_PRINT_LINEARIZE_12, 2.0, 3, false, true},
      {"red_gamma_runs", CM_PRINT_LINEARIZE_1, 2.0, 3, false, false},
      {"blue_black_runs", CM_PRINT_LINEARIZE_9, 8.0, 3, false, false},
      {"single_sample_16_bit_runs", CM_PRINT_LINEARIZE_2, 1.5, 1, false, false},
      {"eight_bit_data_passes", CM_PRINT_LINEARIZE_1, 2.0, 3, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinRig rig;
    rig.put(c.msg, fix(c.value));
    TlinearizePrint& s = rig.make();
    ASSERT_EQ(s.preInit(), 0);
    TransformMap map = tonetest::map16(c.samples, 4, 2);
    if (c.eightBit) {
      map.m_format = static_cast<IMAGE_FORMAT>(1);
      map.type(static_cast<IMAGE_TYPE>(0));
    }
    tonetest::setLayout(s, map);
    ASSERT_EQ(s.postInit(), 0);
    EXPECT_EQ(s.m_bypass, c.bypass ? 1 : 0);
    EXPECT_EQ(s.m_active, c.bypass ? 0 : 1);
  }
}

TEST(TlinearizePrint, RedBlackLevel16ClearsTheDarkEnd) {
  LinRig rig;
  rig.put(CM_PRINT_LINEARIZE_7, fix(16.0));
  TlinearizePrint& s = rig.run();
  const Ttonemap& red = *s.m_redMap;
  // Level 16 is 4112 on the 16-bit scale, and that entry itself still maps to 0; 4113 is the first
  // to give a positive value.
  for (int i = 0; i <= 4112; ++i) ASSERT_EQ(red[i], 0) << i;
  EXPECT_GT(red[4113], 0);
  EXPECT_EQ(red[65535], 65535);
  EXPECT_TRUE(*s.m_greenMap == plainChannel(0, 1, 1));

  // Lines: red goes through the red map, green and blue are unchanged.
  Lines lines(3, 2, 1, {4000, 4000, 4000, 40000, 40000, 40000});
  tonetest::setLayout(s, lines.map);
  int n = 1;
  ASSERT_EQ(s.postGetImage(&n, &lines.buffer), 0);
  // Red 4000 lies below 4112 and becomes 0, while the same 4000 in green and blue is left alone.
  EXPECT_EQ(lines.samples(), (std::vector<std::uint16_t>{0, 4000, 4000, red[40000], 40000, 40000}));
}

TEST(TlinearizePrint, DarkStraighteningJoinsTheIdentityToTheCurve) {
  struct Case {
    const char* name;
    int centre;
    int width;
    bool fix;
    bool straight;
  };
  // Straightening needs a positive centre, a non-zero width and the dark values fix switched off.
  // Each of the last three rows breaks one of these conditions and must give the plain curve.
  const std::vector<Case> cases = {
      {"centre_8_width_4", 8, 4, false, true},
      {"dark_values_fix_keeps_the_curve", 8, 4, true, false},
      {"zero_width_keeps_the_curve", 8, 0, false, false},
      {"negative_centre_keeps_the_curve", -8, 4, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinRig rig;
    rig.put(CM_PRINT_LINEARIZE_1, fix(2.0));
    rig.put(CM_PRINT_LINEARIZE_2, fix(2.0));
    rig.put(CM_PRINT_LINEARIZE_3, fix(2.0));
    rig.put(CM_DARK_TUNING_COEFF_1, c.centre);
    rig.put(CM_DARK_TUNING_COEFF_2, c.width);
    rig.put(CM_DARK_VALUES_FIX_ENABLE, c.fix ? 1 : 0);
    TlinearizePrint& s = rig.run();
    // The gamma takes the same trip through fixed point as on the bus, so that both maps are built
    // from an identical number.
    const Ttonemap curve = plainChannel(0, FixToDouble(DoubleToFix(2.0)), 1);
    const Ttonemap& red = *s.m_redMap;
    if (!c.straight) {
      EXPECT_TRUE(red == curve);
      continue;
    }
    // Centre 8 and width 4 span 6 to 10, which times 256 gives 1536 to 2560. Below that range the
    // map is the identity.
    for (int i = 0; i < 1536; ++i) ASSERT_EQ(red[i], i) << i;
    // A straight line from (1536, 1536) to the curve's own value at 2560.
    const int top = curve[2560];
    for (int i : {1536, 1800, 2048, 2300, 2560}) {
      // Linear interpolation over 1024 entries: at 2048, halfway, the expected value is the mean
      // of 1536 and top. The tolerance of 1 allows for rounding.
      const double expect = 1536 + (top - 1536) * (i - 1536) / 1024.0;
      EXPECT_NEAR(red[i], expect, 1.0) << i;
    }
    for (int i = 2561; i < 65536; i += 997) ASSERT_EQ(red[i], curve[i]) << i;
    // The composite map is straightened too.
    EXPECT_EQ((*s.m_compositeMap)[1000], 1000);
  }
}

TEST(TlinearizePrint, DarkValuesFixDropsAndRestoresTheDarkCoefficients) {
  LinRig rig;
  rig.put(CM_DARK_TUNING_COEFF_1, 8);
  rig.put(CM_DARK_TUNING_COEFF_2, 4);
  TlinearizePrint& s = rig.make();
  EXPECT_EQ(s.m_darkCentre, 8);
  s.preInit();
  // The fix sets the stage's own centre and width to 0 while the coefficients stay on the bus.
  // That is why switching it off can bring back 8 and 4.
  rig.put(CM_DARK_VALUES_FIX_ENABLE, 1);
  EXPECT_EQ(s.m_darkValuesFix, 1);
  EXPECT_EQ(s.m_darkCentre, 0);
  EXPECT_EQ(s.m_darkWidth, 0);
  EXPECT_EQ(s.m_dirty, 1);
  rig.put(CM_DARK_VALUES_FIX_ENABLE, 0);
  EXPECT_EQ(s.m_darkCentre, 8);
  EXPECT_EQ(s.m_darkWidth, 4);
  // An unchanged coefficient does not mark the maps dirty.
  s.preInit();
  // Putting 1.0 over 1.0 must not cost a rebuild of the maps; the change to 1.2 below must.
  rig.put(CM_PRINT_LINEARIZE_1, fix(1.0));
  EXPECT_EQ(s.m_dirty, 0);
  rig.put(CM_PRINT_LINEARIZE_1, fix(1.2));
  EXPECT_EQ(s.m_dirty, 1);
}

TEST(TlinearizePrint, ComposedGammaVariantStartsTheStraightPartAtTheBlackLevel) {
  LinRig rig;
  // Selects the variant in which the black level is multiplied by 256 instead of 257, so level 16
  // ends at 4096 and not at 4112.
  rig.put(CM_PRINT_LINEARIZE_13, 1);
  rig.put(CM_PRINT_LINEARIZE_7, fix(16.0));
  rig.put(CM_PRINT_LINEARIZE_1, fix(2.0));
  TlinearizePrint& s = rig.run();
  const Ttonemap& red = *s.m_redMap;
  // Black × 256 = 4096 maps to 0.
  for (int i = 0; i <= 4096; i += 64) ASSERT_EQ(red[i], 0) << i;
  EXPECT_GT(red[4097], 0);
  // The stretch, then the gamma curve.
  Ttonemap expect(65536, GAMMA_POWER);
  expect.identity();
  expect.stretch(4096, 65535, 0, 65535);
  Ttonemap g(65536, GAMMA_POWER);
  g.gamma(FixToDouble(DoubleToFix(2.0)));
  // Multiplying by a map chains the two lookups, unlike the multiplication by a plain gain in
  // plainChannel.
  expect *= g;
  EXPECT_TRUE(red == expect);

  // With dark tuning the line runs from (4096, 0) to (4096 + 1536, 1536) and
  // on to the curve's value at 4096 + 2560.
  rig.put(CM_DARK_TUNING_COEFF_1, 8);
  rig.put(CM_DARK_TUNING_COEFF_2, 4);
  // Rebuilds the maps with the new coefficients. The reference red is read again afterwards, so
  // the rebuild has to refill the same map object.
  s.preInit();
  EXPECT_EQ(red[4096], 0);
  // Halfway along the straight part, the output equals the distance from the black level, 768.
  EXPECT_NEAR(red[4096 + 768], 768, 1);
  EXPECT_NEAR(red[4096 + 1536], 1536, 1);
  EXPECT_EQ(red[4096 + 2560], expect[4096 + 2560]);
  EXPECT_EQ(red[30000], expect[30000]);
}

// This variant multiplies red and green by 1.1, leaves blue as the identity, and ignores the black
// level and dark tuning set here.
TEST(TlinearizePrint, NegativeRenderThroughTheFeederLiftsRedAndGreen) {
  LinRig rig;
  rig.put(CM_NEGATIVE_RENDER, 1);
  rig.put(CM_ADF_SCANNER, 1);
  rig.put(CM_PRINT_LINEARIZE_7, fix(16.0));  // not used by this variant
  rig.put(CM_DARK_TUNING_COEFF_1, 8);
  rig.put(CM_DARK_TUNING_COEFF_2, 4);
  TlinearizePrint& s = rig.run();
  for (int i : {0, 1000, 30000, 59577, 59578, 65535}) {
    // Rounded, then capped: 1000 gives 1100, 59577 gives exactly 65535, and 59578 would give 65536
    // and is the first entry that needs the cap.
    const int lifted = std::min(65535, static_cast<int>(i * 1.1 + 0.5));
    EXPECT_EQ((*s.m_redMap)[i], lifted) << i;
    EXPECT_EQ((*s.m_greenMap)[i], lifted) << i;
    EXPECT_EQ((*s.m_blueMap)[i], i) << i;
  }
}

TEST(TlinearizePrint, OnlyTheFirstInstancePublishesTheMaps) {
  LinRig rig;
  TlinearizePrint& first = rig.make();
  first.preInit();
  // Created while the first stage is publishing, so it finds the messages taken and becomes a
  // reader of the maps.
  auto second = std::make_unique<TlinearizePrint>(&rig.dict);
  EXPECT_EQ(second->m_mapOwner, 0);
  second->preInit();
  const COLLAB_MSG maps[4] = {CM_PRINT_LINEARIZE_RED_MAP, CM_PRINT_LINEARIZE_GREEN_MAP, CM_PRINT_LINEARIZE_BLUE_MAP,
                              CM_PRINT_LINEARIZE_GRAY_MAP};
  const Ttonemap* own[4] = {first.m_redMap, first.m_greenMap, first.m_blueMap, first.m_compositeMap};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rig.dict.publisher(maps[i]), &first);
    // The bus hands out the addresses of the first stage's maps, not copies, so they are valid no
    // longer than that stage.
    EXPECT_EQ(reinterpret_cast<Ttonemap*>(rig.bus.CoGetValue(maps[i])), own[i]);
  }
  second.reset();  // a subscriber leaves the publications alone
  EXPECT_TRUE(rig.bus.CoIsPublished(CM_PRINT_LINEARIZE_RED_MAP));
  // Destroying the owner must withdraw all four publications, or readers would keep addresses of
  // deleted maps. The reference first is not usable from here on.
  rig.stage.reset();
  for (COLLAB_MSG m : maps) EXPECT_FALSE(rig.bus.CoIsPublished(m));
}

/*
 * Compares the curves and pixel output of the gamma stages with reference maps built by srgb() and
 * power(). GammaRig puts the default gamma and flare level on the bus before make() creates the
 * stage, which reads them during construction and publishes its curve and gamma under the image
 * number. Later gamma changes arrive as bus values, messages or putGamma calls and show in curve()
 * at once, whereas a new flare level waits for postInit. The last tests cover the removing stage,
 * which undoes the sRGB curve, and Tgamma, which has its curve ready after preInit.
 */
#include "VarnixExpress/tonestages/Tgamma.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"
#include "tests/support/SyntheticStages.h"

using tonetest::Lines;
using vxtest::BusValues;

namespace {

constexpr int kImage = 3;

Ttonemap srgb() {
  Ttonemap t(65536, GAMMA_POWER);
  t.sRGBgamma();
  return t;
}

Ttonemap power(double g) {
  Ttonemap t(65536, GAMMA_POWER);
  t.gamma(g, 16.0);
  return t;
}

// The bus holds gamma as fixed point, so a value sent this way can come back slightly off;
// comparisons need a tolerance or the same round trip.
CoValue fix(double d) { return DoubleToFix(d); }

// A dictionary with the global values the gamma stage reads.
struct GammaRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  // Built by make() and not by the constructor, so that a test can still change bus values which
  // the stage reads while it is being constructed.
  std::unique_ptr<TapplyStandardGamma> stage;
  explicit GammaRig(double defaultGamma, bool publishDefault = true) {
    if (publishDefault) bus.set(CM_DEFAULT_GAMMA, fix(defaultGamma));
    bus.set(CM_FLARE_LEVEL, 0);
    bus.listen(CM_GAMMA_TONEMAP);
    bus.listen(CM_GAMMA);
  }
  TapplyStandardGamma& make() {
    stage = std::make_unique<TapplyStandardGamma>(&dict, kImage);
    return *stage;
  }
  // The bus value is the address of the stage's own map, not a copy, so the reference is good only
  // while the stage lives.
  const Ttonemap& curve() { return *reinterpret_cast<Ttonemap*>(bus.CoGetValue(CM_GAMMA_TONEMAP, kImage)); }
  double recorded() { return FixToDouble(static_cast<std::int32_t>(bus.CoGetValue(CM_GAMMA, kImage))); }
  ~GammaRig() { stage.reset(); }
};

}  // namespace

TEST(TapplyStandardGamma, DefaultGammaChoosesSrgbOrPowerCurve) {
  struct Case {
    const char* name;
    double gamma;
    bool publish;
    bool sRGB;
    double recorded;
  };
  // Gammas close to 2.2 select the sRGB curve and are recorded as 2.2, so 2.249 reads back as 2.2
  // while 2.3 stays a power curve. Zero, negative and unpublished defaults end as gamma 1.
  const std::vector<Case> cases = {
      {"near_2_2_is_srgb", 2.22, true, true, 2.2},
      {"just_inside_the_window", 2.249, true, true, 2.2},
      {"2_3_is_a_power_curve", 2.3, true, false, 2.3},
      {"1_8", 1.8, true, false, 1.8},
      {"zero_becomes_1", 0.0, true, false, 1.0},
      {"negative_becomes_1", -2.0, true, false, 1.0},
      {"unpublished_becomes_1", 0.0, false, false, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GammaRig rig(c.gamma, c.publish);
    TapplyStandardGamma& s = rig.make();
    EXPECT_STREQ(s.name(), "TapplyStdGamma");
    EXPECT_EQ(s.m_mode, 1);
    ASSERT_NE(s.m_compositeMap, nullptr);
    EXPECT_EQ(&rig.curve(), s.m_compositeMap);
    if (c.sRGB)
      EXPECT_TRUE(rig.curve() == srgb());
    else
      EXPECT_TRUE(rig.curve() == power(FixToDouble(DoubleToFix(c.recorded))));
    EXPECT_NEAR(rig.recorded(), c.recorded, 1e-4);
  }
}

TEST(TapplyStandardGamma, GammaPutOnTheBusAndPutGammaUseDifferentWindows) {
  GammaRig rig(2.2);
  TapplyStandardGamma& s = rig.make();
  struct Case {
    const char* name;
    bool viaBus;
    double g;
    bool sRGB;
  };
  // 2.25 tells the two routes apart: put on the bus it gives a power curve, while putGamma still
  // takes it as sRGB and changes over by 2.26.
  const std::vector<Case> cases = {
      {"bus_2_2", true, 2.2, true},
      {"bus_2_25", true, 2.25, false},
      {"putGamma_2_25", false, 2.25, true},
      {"putGamma_2_26", false, 2.26, false},
      {"bus_1_5", true, 1.5, false},
      {"bus_zero_is_1", true, 0.0, false},
      {"putGamma_nan_is_1", false, std::nan(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.viaBus)
      EXPECT_TRUE(rig.bus.CoPutValue(CM_GAMMA, fix(c.g), kImage));
    else
      EXPECT_EQ(s.putGamma(c.g), 0);
    // Only the bus route rounds to fixed point; putGamma keeps the double. NaN is replaced here,
    // and zero in the comparison below, by the 1.0 the stage falls back to.
    const double used = c.viaBus ? FixToDouble(DoubleToFix(c.g)) : (std::isnan(c.g) ? 1.0 : c.g);
    if (c.sRGB)
      EXPECT_TRUE(rig.curve() == srgb());
    else
      EXPECT_TRUE(rig.curve() == power(used > 0 ? used : 1.0));
  }
}

TEST(TapplyStandardGamma, FlareLevelsAndTheFlareMap) {
  struct Case {
    const char* name;
    int level;
    bool negative;
    double density;
    int used;
  };
  // For a negative render the expected level fits 65535 * 10^-density: density 3 gives 65.5,
  // rounded to 66, and density -1 gives 655350, cut to 65535. Plain levels are held to 0..65535 as
  // well.
  const std::vector<Case> cases = {
      {"none", 0, false, 0.0, 0},
      {"256", 256, false, 0.0, 256},
      {"negative_render_density_3", 0, true, 3.0, 66},
      {"negative_level_clamped", -500, false, 0.0, 0},
      {"huge_level_clamped", 70000, false, 0.0, 65535},
      {"negative_density_clamped", 0, true, -1.0, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GammaRig rig(2.2);
    rig.bus.set(CM_FLARE_LEVEL, c.level);
    rig.bus.set(CM_NEGATIVE_RENDER, c.negative);
    rig.bus.set(CM_FLARE_DENSITY, fix(c.density));
    TapplyStandardGamma& s = rig.make();
    EXPECT_EQ(s.flareLevel(), c.used);
    EXPECT_EQ(s.postInit(), 0);
    EXPECT_EQ(s.m_flareDirty, 0);
    const Ttonemap& f = *s.m_flareMap;
    // The subtraction stops at 0 instead of wrapping: with level 256, inputs 255 and 256 both give
    // 0 and 1000 gives 744.
    for (int v : {0, 1, 255, 256, 1000, 65535}) EXPECT_EQ(f[v], v >= c.used ? v - c.used : 0) << v;
  }
}

TEST(TapplyStandardGamma, SubtractsFlareBeforeTheGamma) {
  struct Case {
    int level;
    std::vector<unsigned short> in;
    std::vector<unsigned short> linear;  // after the flare
  };
  const std::vector<Case> cases = {
      {0, {0, 256, 1000}, {0, 256, 1000}},
      {256, {200, 256, 1000}, {0, 0, 744}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    GammaRig rig(2.2);
    rig.bus.set(CM_FLARE_LEVEL, c.level);
    TapplyStandardGamma& s = rig.make();
    ASSERT_EQ(s.preInit(), 0);
    ASSERT_EQ(s.postInit(), 0);
    Lines l(3, 1, 2, c.in);
    tonetest::setLayout(s, l.map);
    int lines = 1;
    EXPECT_EQ(s.postGetImage(&lines, &l.buffer), 0);
    const Ttonemap ref = srgb();
    const auto out = l.samples();
    // The curve is looked up with the reduced value: 1000 at level 256 must give ref[744], not
    // ref[1000] less 256.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], ref[c.linear[i]]) << i;
    EXPECT_EQ(s.m_lineCount, 1);

    // The same path for a pixel query.
    tonetest::PixelHead head(&rig.dict);
    for (int i = 0; i < 3; ++i) head.value[i] = c.in[i];
    s.connectInput(&head);
    s.m_bypass = 1;  // the pixel path of this stage has no bypass test
    Tpixel p{};
    EXPECT_EQ(s.getPixel(p), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.result[i], ref[c.linear[i]]) << i;
    // head is destroyed at the end of this pass, before the stage is, so the stage must let go of
    // its address first.
    s.connectInput(nullptr);
  }
}

TEST(TapplyStandardGamma, FoldedGammaStillTakesTheFlareOffInSoftware) {
  GammaRig rig(2.2);
  rig.bus.set(CM_FLARE_LEVEL, 256);
  TapplyStandardGamma& s = rig.make();
  ASSERT_EQ(s.preInit(), 0);
  ASSERT_EQ(s.postInit(), 0);
  TlutControl control;
  // delegateToHW hands the gamma curve over in control, so the strip may only have the flare
  // removed: 1000 becomes 744 and not srgb()[744]. Using the curve here too would apply it twice.
  ASSERT_EQ(s.delegateToHW(&control), 2);
  EXPECT_TRUE(*control.m_green == srgb());
  Lines l(3, 1, 1, {200, 256, 1000});
  tonetest::setLayout(s, l.map);
  int lines = 1;
  EXPECT_EQ(s.postGetImage(&lines, &l.buffer), 0);
  EXPECT_EQ(l.samples(), (std::vector<unsigned short>{0, 0, 744}));
  EXPECT_EQ(s.m_lineCount, 1);
}

TEST(TapplyStandardGamma, CurveChangesReachTheNextStrip) {
  GammaRig rig(2.2);
  rig.bus.set(CM_FLARE_LEVEL, 256);
  TapplyStandardGamma& s = rig.make();
  ASSERT_EQ(s.preInit(), 0);
  ASSERT_EQ(s.postInit(), 0);
  auto strip = [&]() {
    Lines l(3, 1, 1, {1000, 1000, 1000});
    tonetest::setLayout(s, l.map);
    int lines = 1;
    EXPECT_EQ(s.postGetImage(&lines, &l.buffer), 0);
    return l.samples()[0];
  };
  // With 256 taken off, 1000 is looked up as 744. The three gamma changes below need no new
  // preInit or postInit; the flare change does need postInit, and then gives 1000 - 100 = 900.
  EXPECT_EQ(strip(), srgb()[744]);
  s.putGamma(1.0);
  EXPECT_EQ(strip(), 744);
  EXPECT_TRUE(rig.bus.CoPutValue(CM_GAMMA, fix(1.5), kImage));
  EXPECT_EQ(strip(), power(1.5)[744]);
  rig.bus.CoPostMessage(CM_AUTO_EXPOSE_REQUEST, kImage);
  EXPECT_EQ(strip(), srgb()[744]);
  EXPECT_TRUE(rig.bus.CoPutValue(CM_FLARE_LEVEL, 100));
  ASSERT_EQ(s.postInit(), 0);
  EXPECT_EQ(strip(), srgb()[900]);
}

TEST(TapplyStandardGamma, FlareLevelChangesRebuildAtTheNextRun) {
  GammaRig rig(2.2);
  TapplyStandardGamma& s = rig.make();
  ASSERT_EQ(s.postInit(), 0);
  EXPECT_EQ((*s.m_flareMap)[1000], 1000);
  EXPECT_TRUE(rig.bus.CoPutValue(CM_FLARE_LEVEL, 100));
  EXPECT_EQ(s.m_flareDirty, 1);
  EXPECT_EQ((*s.m_flareMap)[1000], 1000);  // not before the next run
  ASSERT_EQ(s.postInit(), 0);
  EXPECT_EQ((*s.m_flareMap)[1000], 900);
}

TEST(TapplyStandardGamma, FollowsDefaultGammaAndExposureRequests) {
  GammaRig rig(2.2);
  TapplyStandardGamma& s = rig.make();
  // One count serves both messages, as the stage is expected to have posted CM_GAMMA as often as
  // CM_GAMMA_TONEMAP; the new default adds one to each.
  const int postsBefore = rig.bus.received(CM_GAMMA_TONEMAP);

  EXPECT_TRUE(rig.bus.CoPutValue(CM_DEFAULT_GAMMA, fix(1.5)));
  EXPECT_TRUE(rig.curve() == power(1.5));
  EXPECT_EQ(rig.bus.received(CM_GAMMA_TONEMAP), postsBefore + 1);
  EXPECT_EQ(rig.bus.received(CM_GAMMA), postsBefore + 1);

  // A user gamma lasts until the next exposure request.
  s.putGamma(2.6);
  rig.bus.CoPostMessage(CM_AUTO_EXPOSE_REQUEST, kImage + 1);  // another image
  EXPECT_TRUE(rig.curve() == power(2.6));
  for (COLLAB_MSG m : {CM_AUTO_EXPOSE_REQUEST, CM_DEFAULT_EXPOSURE_REQUEST, CM_DO_AUTO_EXPOSE}) {
    // The user gamma is put back before each message, so each of the three has to restore the
    // default 1.5 by itself.
    s.putGamma(2.6);
    rig.bus.CoPostMessage(m, kImage);
    EXPECT_TRUE(rig.curve() == power(1.5)) << m;
  }

  // This message resets the gamma only if its value on the bus is on: at 0 the user's 2.6 stays,
  // at 1 the default returns.
  rig.bus.set(CM_AUTO_EXPOSE_ENABLE, 0);
  s.putGamma(2.6);
  rig.bus.CoPostMessage(CM_AUTO_EXPOSE_ENABLE, kImage);
  EXPECT_TRUE(rig.curve() == power(2.6));
  rig.bus.set(CM_AUTO_EXPOSE_ENABLE, 1);
  rig.bus.CoPostMessage(CM_AUTO_EXPOSE_ENABLE, kImage);
  EXPECT_TRUE(rig.curve() == power(1.5));
}

TEST(TapplyStandardGamma, AlternateGammaModeSwapsBetweenSrgbAnd1_8) {
  GammaRig rig(2.2);
  rig.bus.set(CM_GAMMA_18_MODE, 1);
  TapplyStandardGamma& s = rig.make();  // subscribes with update: 1.8 at once
  EXPECT_EQ(s.m_alternateGamma, 1);
  EXPECT_TRUE(rig.curve() == power(1.8));
  EXPECT_DOUBLE_EQ(s.m_compositeMap->getGamma(), 1.8);

  // Exposure requests start from 1.8 in this mode.
  s.putGamma(2.6);
  rig.bus.CoPostMessage(CM_DO_AUTO_EXPOSE, kImage);
  EXPECT_TRUE(rig.curve() == power(1.8));

  EXPECT_TRUE(rig.bus.CoPutValue(CM_GAMMA_18_MODE, 0));
  EXPECT_EQ(s.m_alternateGamma, 0);
  EXPECT_TRUE(rig.curve() == srgb());

  // A user gamma is left alone by the mode switch.
  s.putGamma(2.6);
  EXPECT_TRUE(rig.bus.CoPutValue(CM_GAMMA_18_MODE, 1));
  EXPECT_TRUE(rig.curve() == power(2.6));
}

TEST(TapplyStandardGamma, LeavesTheBusWhenDestroyed) {
  GammaRig rig(2.2);
  rig.make();
  EXPECT_TRUE(rig.bus.CoIsPublished(CM_GAMMA, kImage));
  rig.stage.reset();
  EXPECT_FALSE(rig.bus.CoIsPublished(CM_GAMMA, kImage));
  // The published map belonged to the stage, so an address left on the bus would point at freed
  // memory.
  EXPECT_FALSE(rig.bus.CoIsPublished(CM_GAMMA_TONEMAP, kImage));
  EXPECT_TRUE(rig.bus.CoPutValue(CM_DEFAULT_GAMMA, fix(1.5)));  // nobody left to hear it
}

// A device whose samples are display-encoded: the default gamma leaves them
// alone, another gamma is applied relative to it, the reported gamma stays
// the one asked for, and no flare is taken off.
TEST(TapplyStandardGamma, DisplayEncodedDataKeepsItsToneAtTheDefault) {
  struct Case {
    const char* name;
    double defaultGamma;
    double asked;  // put on the bus; 0: the default curve only
    double applied;
  };
  // applied is the asked gamma divided by the default: 2.7 / 1.8 = 1.5, and 1 where the two agree.
  // At 1 the data must pass unchanged, even with a default of 2.2, which would otherwise select
  // sRGB.
  const std::vector<Case> cases = {
      {"host_default_1_8", 1.8, 0.0, 1.0},
      {"engine_default_2_2_not_srgb", 2.2, 0.0, 1.0},
      {"image_at_the_default", 1.8, 1.8, 1.0},
      {"brighter_than_the_default", 1.8, 2.7, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GammaRig rig(c.defaultGamma);
    rig.bus.set(CM_SCANNER_DISPLAY_ENCODED, 1);
    rig.bus.set(CM_FLARE_LEVEL, 327);
    TapplyStandardGamma& s = rig.make();
    if (c.asked > 0) {
      EXPECT_TRUE(rig.bus.CoPutValue(CM_GAMMA, fix(c.asked), kImage));
    }
    const double asked = c.asked > 0 ? c.asked : c.defaultGamma;
    EXPECT_NEAR(rig.recorded(), asked, 1e-3);
    EXPECT_EQ(s.flareLevel(), 0);
    ASSERT_EQ(s.preInit(), 0);
    ASSERT_EQ(s.postInit(), 0);
    const std::vector<unsigned short> in = {0, 257, 128 * 257, 200 * 257, 65280, 65535};
    Lines l(3, 2, 2, in);
    tonetest::setLayout(s, l.map);
    int lines = 2;
    EXPECT_EQ(s.postGetImage(&lines, &l.buffer), 0);
    const auto out = l.samples();
    for (std::size_t i = 0; i < in.size(); ++i) {
      // For 128 * 257 = 32896 and an applied gamma of 1.5 this is about 41392, with about 85
      // levels allowed either way; at 1.0 no difference is allowed.
      const double expected = 65535.0 * std::pow(in[i] / 65535.0, 1.0 / c.applied);
      // The curve's slope-limited dark end is allowed its few levels.
      EXPECT_NEAR(out[i], expected, c.applied == 1.0 ? 0.0 : 2.0 + 0.002 * expected) << in[i];
    }
  }
  // Real devices keep the sRGB curve and the flare at the same settings.
  GammaRig rig(2.2);
  rig.bus.set(CM_SCANNER_DISPLAY_ENCODED, 0);
  rig.bus.set(CM_FLARE_LEVEL, 327);
  TapplyStandardGamma& s = rig.make();
  EXPECT_TRUE(rig.curve() == srgb());
  EXPECT_EQ(s.flareLevel(), 327);
}

TEST(TremoveStandardGamma, RemoveThenApplyReturnsSrgbDataWithinAFewLevels) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_DEFAULT_GAMMA, fix(2.2));
  TremoveStandardGamma remove(&dict);
  TapplyStandardGamma apply(&dict, kImage);
  EXPECT_STREQ(remove.name(), "TremoveStandardGamma");

  std::vector<unsigned short> in;
  // Steps of 7 end at 65534, so full scale is added by hand, and copies of it fill the last pixel:
  // 9364 values grow to 9366, or 3122 pixels.
  for (int v = 0; v < 65536; v += 7) in.push_back(static_cast<unsigned short>(v));
  in.push_back(65535);
  while (in.size() % 3) in.push_back(65535);
  Lines l(3, static_cast<int>(in.size() / 3), 1, in);
  tonetest::setLayout(remove, l.map);
  tonetest::setLayout(apply, l.map);
  // Both stages have their curves from construction, so no preInit is needed here; postInit
  // prepares the flare map of the applying stage.
  ASSERT_EQ(apply.postInit(), 0);
  int lines = 1;
  // Both stages work in place on one buffer, so the order matters: the data is made linear first
  // and coded again afterwards.
  ASSERT_EQ(remove.postGetImage(&lines, &l.buffer), 0);
  ASSERT_EQ(apply.postGetImage(&lines, &l.buffer), 0);
  const auto out = l.samples();
  int worst = 0;
  for (std::size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(int(out[i]) - int(in[i])));
  // One linear level moves the coded value by up to 12.92 levels at the
  // dark end of the sRGB curve, so that is the most a round trip can miss.
  EXPECT_LE(worst, 13);
}

TEST(Tgamma, BuildsItsCurveAtPreInit) {
  struct Case {
    const char* name;
    double gamma;
    bool sRGB;
    bool invert;
    int kind;  // 0 power(gamma), 1 srgb, 2 inverse of power(1/gamma), 3 inverse of srgb
  };
  // Below 1 the expected curve is found backwards: for 0.5 it is the inverse of power(1 / 0.5),
  // that is of power(2).
  const std::vector<Case> cases = {
      {"power_2_2", 2.2, false, false, 0},
      {"power_1_0", 1.0, false, false, 0},
      {"srgb", 2.2, true, false, 1},
      {"below_1_is_an_inverted_power", 0.5, false, false, 2},
      {"srgb_inverted_removes_srgb", 2.2, true, true, 3},
      {"zero_is_1", 0.0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cCollaborationDictionary dict;
    Tgamma s(&dict);
    EXPECT_STREQ(s.name(), "Tgamma");
    EXPECT_DOUBLE_EQ(s.getGamma(), 1.0);  // no default gamma on the bus
    s.putGamma(c.gamma);
    s.putSRGB(c.sRGB);
    s.putInvert(c.invert);
    ASSERT_EQ(s.preInit(), 0);
    EXPECT_EQ(s.m_rebuild, 0);
    ASSERT_NE(s.m_compositeMap, nullptr);
    Ttonemap want(65536, GAMMA_POWER);
    const double g = c.gamma > 0 ? c.gamma : 1.0;
    switch (c.kind) {
      case 0: want = power(g); break;
      case 1: want = srgb(); break;
      case 2: {
        Ttonemap p = power(1.0 / g);
        want.inverse(p);
        break;
      }
      default: {
        Ttonemap p = srgb();
        want.inverse(p);
        break;
      }
    }
    EXPECT_TRUE(*s.m_compositeMap == want);
  }
}

TEST(Tgamma, RebuildsOnlyOnChangeAndWorksInSoftwareAfterAFold) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);
  bus.set(CM_DEFAULT_GAMMA, fix(1.8));
  Tgamma s(&dict);
  EXPECT_NEAR(s.getGamma(), 1.8, 1e-4);
  ASSERT_EQ(s.preInit(), 0);
  // getGamma() is passed back instead of 1.8 because the stored gamma came through fixed point and
  // may differ slightly, which would count as a change.
  s.putGamma(s.getGamma());
  EXPECT_EQ(s.m_rebuild, 0);
  s.putGamma(2.0);
  EXPECT_EQ(s.m_rebuild, 1);

  TlutControl control;
  EXPECT_EQ(s.delegateToHW(&control), 2);
  EXPECT_EQ(s.m_active, 0);
  // The fold switched the stage off; preInit switches it on again, and by then the map must hold
  // the curve for 2.0.
  ASSERT_EQ(s.preInit(), 0);
  EXPECT_EQ(s.m_active, 1);
  EXPECT_TRUE(*s.m_compositeMap == power(2.0));
}

// Every stage gets the inverse of the sRGB curve, entry for entry and with
// the same record, as one worked out for it alone; and a map of its own.
TEST(TremoveStandardGamma, EveryStageHasTheInverseOfTheSrgbCurveAsItsOwnMap) {
  Ttonemap expected(65536, GAMMA_POWER);
  expected.sRGBgamma();
  expected.inverse(expected);
  cCollaborationDictionary dict;
  TremoveStandardGamma first(&dict);
  TremoveStandardGamma second(&dict);
  for (const TremoveStandardGamma* stage : {&first, &second}) {
    ASSERT_NE(stage->m_compositeMap, nullptr);
    const Ttonemap& m = *stage->m_compositeMap;
    EXPECT_TRUE(m == expected);
    EXPECT_EQ(m.getGamma(), expected.getGamma());
    EXPECT_EQ(m.isGammaValid(), expected.isGammaValid());
    EXPECT_EQ(m.isIdentity(), expected.isIdentity());
    EXPECT_EQ(m.isMonotonicTestPending(), expected.isMonotonicTestPending());
  }
  // Equal contents must not mean shared storage: changing entry 100 of the first map has to leave
  // the second as it was.
  EXPECT_NE(first.m_compositeMap->map(), second.m_compositeMap->map());
  (*first.m_compositeMap)[100] = 1;
  EXPECT_TRUE(*second.m_compositeMap == expected);
}

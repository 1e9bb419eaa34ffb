/*
 * Feeds small rows of 16-bit samples through a clip stage and checks which ones it paints as
 * highlight or shadow alarms. ClipRig puts a ClipSetup on the bus and calls setDefaults, then
 * preInit; run() lays the samples out, passes them through postGetImage and returns the buffer as
 * the stage left it. Some tests also look into the stage's members, or repeat the two set-up calls
 * after changing the bus.
 */
#include "VarnixExpress/tonestages/Tclip.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/VarnixExpress/tonestages/ToneStageFixtures.h"
#include "tests/support/SyntheticStages.h"

using tonetest::Lines;
using vxtest::BusValues;

namespace {

constexpr int kImage = 7;

struct ClipSetup {
  bool highlight = false;
  bool shadow = false;
  int channel = 1;
  int imageType = 3;
};

// A clip stage configured from the bus as a pipe would set it up.
struct ClipRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  Tclip clip{&dict, kImage};
  // The bus gets only the address of this array, so it is a member and lasts as long as the clip.
  std::int32_t range[2] = {10, 240};
  explicit ClipRig(const ClipSetup& s) {
    bus.set(CM_HIGHLIGHT_CLIP_ALARM_ENABLE, s.highlight);
    bus.set(CM_SHADOW_CLIP_ALARM_ENABLE, s.shadow);
    bus.set(CM_CLIP_ALARM_CHANNEL, s.channel);
    bus.set(CM_CLIP_ALARM_RANGE, reinterpret_cast<CoValue>(range));
    bus.set(CM_IMAGE_TYPE, s.imageType);
    EXPECT_EQ(clip.setDefaults(IM_TASK_RENDER), 0);
    EXPECT_EQ(clip.preInit(), 0);
  }
  std::vector<unsigned short> run(int samples, const std::vector<unsigned short>& in) {
    // in.size() must be a multiple of samples, as the division drops a remainder: 6 values at 3
    // samples make a row 2 pixels wide.
    const int width = static_cast<int>(in.size()) / samples;
    Lines l(samples, width, 1, in);
    tonetest::setLayout(clip, l.map);
    int lines = 1;
    EXPECT_EQ(clip.postGetImage(&lines, &l.buffer), 0);
    EXPECT_EQ(lines, 1);
    return l.samples();
  }
};

using P = std::vector<unsigned short>;

}  // namespace

TEST(Tclip, PaintsColourAlarmsAndDimsTheRest) {
  struct Case {
    const char* name;
    ClipSetup setup;
    P in;
    P out;
  };
  // Highlight starts at 65280 and shadow ends at 255. With image type 3 an alarm comes out pure
  // red or pure green, whichever channel is watched, and an unpainted value v becomes v / 4 +
  // 16383 in whole numbers: 65279 gives 16319 + 16383 = 32702, and 0 gives 16383.
  const std::vector<Case> cases = {
      {"red_highlight", {true, false, 2}, {65280, 10, 10}, {65535, 0, 0}},
      {"red_just_below_highlight_is_dimmed", {true, false, 2}, {65279, 65535, 65535}, {32702, 32766, 32766}},
      {"green_shadow", {false, true, 3}, {100, 255, 100}, {0, 65535, 0}},
      {"green_at_256_is_dimmed", {false, true, 3}, {0, 256, 0}, {16383, 16447, 16383}},
      {"blue_shadow", {true, true, 4}, {300, 300, 255}, {0, 65535, 0}},
      {"composite_any_sample_high", {true, true, 1}, {10, 30000, 65535}, {65535, 0, 0}},
      {"composite_any_sample_low", {true, true, 1}, {65000, 30000, 3}, {0, 65535, 0}},
      {"highlight_wins_over_shadow", {true, true, 1}, {0, 65535, 0}, {65535, 0, 0}},
      {"image_type_2_black_and_white", {true, true, 2, 2}, {65535, 0, 0, 0, 0, 0}, {0, 0, 0, 65535, 65535, 65535}},
      {"image_type_1_untouched", {true, true, 2, 1}, {65535, 0, 0}, {65535, 0, 0}},
      {"image_type_0_untouched", {true, true, 2, 0}, {65535, 0, 0}, {65535, 0, 0}},
      {"unknown_channel_untouched", {true, true, 5}, {65535, 0, 0}, {65535, 0, 0}},
      {"alarms_off_untouched", {false, false, 2}, {65535, 0, 0}, {65535, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipRig rig(c.setup);
    EXPECT_EQ(rig.run(3, c.in), c.out);
  }
}

TEST(Tclip, PaintsGrayAlarms) {
  struct Case {
    const char* name;
    ClipSetup setup;
    P in;
    P out;
  };
  // Both sides of each limit are present: 255 and 256, 65279 and 65280. One-sample data gets black
  // for a highlight and white for a shadow, and the rest keeps its value instead of being dimmed.
  const P in = {0, 255, 256, 30000, 65279, 65280, 65535};
  const std::vector<Case> cases = {
      {"both_off", {false, false}, in, in},
      {"highlight", {true, false}, in, {0, 255, 256, 30000, 65279, 0, 0}},
      {"shadow", {false, true}, in, {65535, 65535, 256, 30000, 65279, 65280, 65535}},
      {"both", {true, true}, in, {65535, 65535, 256, 30000, 65279, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipRig rig(c.setup);
    EXPECT_EQ(rig.run(1, c.in), c.out);
  }
}

TEST(Tclip, PaintsEvenWhenFoldedButNotBilevelOrEightBitData) {
  ClipRig rig({true, false, 2});
  rig.clip.m_active = 0;
  EXPECT_EQ(rig.run(3, {65535, 1, 1}), (P{65535, 0, 0}));

  // The 1s reveal any painting, since a red alarm would turn them into 0. Both calls work on the
  // same buffer, so the single comparison at the end covers them both.
  Lines l(3, 1, 1, {65535, 1, 1});
  tonetest::setLayout(rig.clip, l.map);
  rig.clip.m_outMap.m_format = static_cast<IMAGE_FORMAT>(1);
  int lines = 1;
  EXPECT_EQ(rig.clip.postGetImage(&lines, &l.buffer), 0);
  rig.clip.m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
  rig.clip.m_outMap.m_type = static_cast<IMAGE_TYPE>(22);
  EXPECT_EQ(rig.clip.postGetImage(&lines, &l.buffer), 0);
  EXPECT_EQ(l.samples(), (P{65535, 1, 1}));
}

TEST(Tclip, CompositeMapCarriesTheAlarmsForPalettes) {
  ClipRig rig({true, true, 1});
  ASSERT_NE(rig.clip.m_compositeMap, nullptr);
  const Ttonemap& t = *rig.clip.m_compositeMap;
  EXPECT_EQ(t[65280], 0);
  EXPECT_EQ(t[65279], 65279);
  EXPECT_EQ(t[255], 65535);
  EXPECT_EQ(t[256], 256);
  EXPECT_EQ(rig.clip.m_mode, 1);
  EXPECT_EQ(rig.clip.m_rangeAlarm, 0);
  EXPECT_EQ(rig.clip.m_rangeLow, 10);
  EXPECT_EQ(rig.clip.m_rangeHigh, 240);

  Tpalette p{};
  p.count = 3;
  p.red[0] = 65535, p.red[1] = 100, p.red[2] = 30000;
  // The palette goes through the composite map: 65535 becomes 0, 100 becomes 65535, and 30000 lies
  // between the limits and stays.
  EXPECT_EQ(rig.clip.putAnimTable(&p), 0);
  EXPECT_EQ(p.red[0], 0);
  EXPECT_EQ(p.red[1], 65535);
  EXPECT_EQ(p.red[2], 30000);

  // Alarms switched off: the next preInit makes an identity map.
  rig.bus.set(CM_HIGHLIGHT_CLIP_ALARM_ENABLE, 0);
  rig.bus.set(CM_SHADOW_CLIP_ALARM_ENABLE, 0);
  rig.bus.set(CM_CLIP_ALARM_RANGE, 0);  // no range: the stored one stays
  EXPECT_EQ(rig.clip.setDefaults(IM_TASK_RENDER), 0);
  EXPECT_EQ(rig.clip.preInit(), 0);
  EXPECT_EQ((*rig.clip.m_compositeMap)[65535], 65535);
  EXPECT_EQ(rig.clip.m_rangeLow, 10);
}

TEST(Tclip, PixelQueriesAreOnlyForwarded) {
  cCollaborationDictionary dict;
  tonetest::PixelHead head(&dict);
  // In a strip this value would set off the composite highlight alarm, so getting it back
  // unchanged shows that the query is not painted.
  head.value[0] = 65535;
  ClipRig rig({true, true, 1});
  rig.clip.connectInput(&head);
  Tpixel p{};
  EXPECT_EQ(rig.clip.getPixel(p), 1);
  EXPECT_EQ(p.result[0], 65535);
}

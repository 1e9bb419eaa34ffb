/*
 * Checks the print analysis through its own setters and getters and through bus messages, with a
 * new TestEngine in each test. The engine makes the analysis, and engine.self() reads and writes
 * the same controls by message. Probe objects share that bus: one logs what the analysis posts,
 * another publishes scanner values for it to take up. The corrector maps and their reference count
 * are static, so the exact counts in the last test hold only if analyses made earlier are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "VarnixExpress/analysis/TautoColorPrint.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "tests/VarnixExpress/foundation/BusHarness.h"

namespace {

using bustest::Probe;
using bustest::TestEngine;

TEST(TautoColorPrint, NewAnalysisDefaults) {
  TestEngine engine;
  auto& a = engine.make<TautoColorPrint>();
  EXPECT_EQ(a.highlight(), 27);
  EXPECT_EQ(a.shadow(), 0);
  EXPECT_EQ(a.exposureStep(), 3);
  // One brightness step is (52428 - 16384) / 128 = 281.6 levels, so the 164 levels missing at
  // control 27 round up to 1.
  EXPECT_EQ(a.getBrightness(), 1);  // control 27 is level 52264, just below 52428
  EXPECT_EQ(a.getContrast(), 0);
  EXPECT_DOUBLE_EQ(a.hueScale(0), 0.45);
  EXPECT_EQ(engine.self().CoGetValue(CM_PRINT_EXPOSURE_STEP), 3);
  EXPECT_EQ(engine.self().CoGetValue(CM_BRIGHTNESS), 1);
  ASSERT_NE(TautoColorPrint::m_pRCorrector, nullptr);
  EXPECT_EQ((*TautoColorPrint::m_pGCorrector)[1234], 1234);
}

TEST(TautoColorPrint, BrightnessAndContrastScales) {
  TestEngine engine;
  auto& a = engine.make<TautoColorPrint>();
  struct B {
    // Positive brightness lowers the highlight level and keeps the white output full; at -127 the
    // level is full and the white output drops instead. 500 gives the same result as 128, the top
    // of the scale. Brightness 0 belongs to level 52428, and 27 is the nearest whole control.
    int b, level, white, control;
  } bright[] = {{128, 16384, 65535, 100}, {500, 16384, 65535, 100}, {-127, 65535, 49151, -100}, {0, 52428, 65535, 27}};
  for (const B& c : bright) {
    a.brightness(c.b);
    EXPECT_EQ(a.highlightLevel(), c.level) << c.b;
    EXPECT_EQ(a.whiteOutput(), c.white) << c.b;
    EXPECT_EQ(a.highlight(), c.control) << c.b;
  }
  struct C {
    // Reading back is not exact near the negative end: -1 sets black output 34 (4369 / 127, cut to
    // a whole number) and returns as 0, while -127 returns as -126.
    int c, shadowLevel, black, control, readBack;
  } contrast[] = {{128, 2185, 0, -100, 128}, {-127, 0, 4369, 100, -126}, {-1, 0, 34, 1, 0}, {0, 0, 0, 0, 0}};
  for (const C& c : contrast) {
    a.contrast(c.c);
    EXPECT_EQ(a.shadowLevel(), c.shadowLevel) << c.c;
    EXPECT_EQ(a.blackOutput(), c.black) << c.c;
    EXPECT_EQ(a.shadow(), c.control) << c.c;
    EXPECT_EQ(a.getContrast(), c.readBack) << c.c;
  }
  // Round trips through the bus.
  engine.self().CoPutValue(CM_BRIGHTNESS, 64);
  EXPECT_NEAR(static_cast<double>(engine.self().CoGetValue(CM_BRIGHTNESS)), 64, 1);
  engine.self().CoPutValue(CM_CONTRAST, 40);
  EXPECT_NEAR(static_cast<double>(engine.self().CoGetValue(CM_CONTRAST)), 40, 1);
  a.brightness(-60);
  EXPECT_NEAR(a.getBrightness(), -60, 1);
}

TEST(TautoColorPrint, GreyMapFollowsTheLevelsOnly) {
  TestEngine engine;
  auto& a = engine.make<TautoColorPrint>();
  ThueAuto cast{0.8, 0.0};
  a.hue(cast, 0);
  a.highlight(50);
  a.makeMaps(0);
  const Ttonemap& grey = *a.grayTonemap();
  EXPECT_EQ(grey[0], 0);
  // Highlight 50 stands for level 40959, so grey is full from there and half that input, 20480,
  // gives about 32768. The hue pair must not alter these numbers.
  EXPECT_EQ(grey[40959], 65535);
  EXPECT_NEAR(grey[20480], 32768, 2);
  EXPECT_NE((*a.rTonemap())[30000], (*a.gTonemap())[30000]);  // colour maps carry the cast
}

TEST(TautoColorPrint, ExposureStepsPostTheirMessages) {
  TestEngine engine;
  bustest::Log log;
  auto& watcher = engine.make<Probe>("w", &log);
  watcher.CoSubscribe(CM_HIGHLIGHT);
  watcher.CoSubscribe(CM_MIDTONE_GAMMA);
  watcher.CoSubscribe(CM_SHADOW);
  watcher.CoSubscribe(CM_AUTO_EXPOSE_REQUEST);
  auto& a = engine.make<TautoColorPrint>();
  a.makeMaps(0);
  // Taken before any step is chosen, because step 1 below raises the highlight level itself.
  const int H = a.highlightLevel();

  auto posted = [&](COLLAB_MSG m) {
    // The 7 is the third argument given to CoPutValue below; a log entry counts only if it follows
    // the message number.
    const std::string needle = " " + std::to_string(static_cast<int>(m)) + " 7";
    return std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.find(needle) != std::string::npos; });
  };
  engine.self().CoPutValue(CM_PRINT_EXPOSURE_STEP, 4, 7);
  EXPECT_EQ(a.exposureStep(), 4);
  // A step away from 3 moves the midtone by about 100 / 3: one up gives 33, two down give -67.
  EXPECT_EQ(a.midtone(), 33);
  EXPECT_EQ(a.highlight(), 27);  // left where it was
  EXPECT_EQ(posted(CM_AUTO_EXPOSE_REQUEST), 1);
  EXPECT_EQ(posted(CM_SHADOW), 1);
  EXPECT_EQ(posted(CM_MIDTONE_GAMMA), 1);
  EXPECT_EQ(posted(CM_HIGHLIGHT), 0);

  log.clear();
  engine.self().CoPutValue(CM_PRINT_EXPOSURE_STEP, 1, 7);
  EXPECT_EQ(a.midtone(), -67);
  // H is 52264, so step 1 asks for level 62716, a fifth higher.
  EXPECT_EQ(a.highlight(), a.setControlFromHighlight(H * 12 / 10));
  EXPECT_EQ(posted(CM_HIGHLIGHT), 1);

  log.clear();
  engine.self().CoPutValue(CM_PRINT_EXPOSURE_STEP, 9, 7);  // out of range
  // A refused step keeps the old one and posts no midtone, yet the shadow message still goes out
  // once.
  EXPECT_EQ(a.exposureStep(), 1);
  EXPECT_EQ(posted(CM_MIDTONE_GAMMA), 0);
  EXPECT_EQ(posted(CM_SHADOW), 1);
}

TEST(TautoColorPrint, ScannerTargetsAndTheFeeder) {
  TestEngine engine;
  auto& scanner = engine.make<Probe>("s", nullptr);
  scanner.values[{CM_ADF_SCANNER, -1}] = 0;
  scanner.values[{CM_PRINT_AUTO_SHADOW_TARGET, -1}] = 990;
  scanner.values[{CM_PRINT_AUTO_HIGHLIGHT_TARGET, -1}] = 1200;
  scanner.CoPublish(CM_ADF_SCANNER);
  scanner.CoPublish(CM_PRINT_AUTO_SHADOW_TARGET);
  scanner.CoPublish(CM_PRINT_AUTO_HIGHLIGHT_TARGET);
  // Made after the values are published, as the levels checked next are expected without a posted
  // message. They fit (1000 - 990) / 1000 and (2000 - 1200) / 1000 of 65536, cut to whole numbers.
  auto& a = engine.make<TautoColorPrint>();
  EXPECT_EQ(a.defaultShadowLevel(), 655);
  EXPECT_EQ(a.defaultHighlightLevel(), 52428);
  EXPECT_EQ(a.shadow(), 0);

  // The value changes before the post, so that the analysis finds the new state when the message
  // arrives. Shadow control -30 is 0.3 x 2184 = 655, the default shadow level above.
  scanner.values[{CM_ADF_SCANNER, -1}] = 1;
  scanner.CoPostMessage(CM_ADF_SCANNER);
  EXPECT_TRUE(a.feeder());
  EXPECT_EQ(a.shadow(), -30);
  scanner.values[{CM_ADF_SCANNER, -1}] = 0;
  scanner.CoPostMessage(CM_ADF_SCANNER);
  EXPECT_EQ(a.shadow(), 0);

  // An untouched highlight follows a new target; a user's setting stays.
  scanner.values[{CM_PRINT_AUTO_HIGHLIGHT_TARGET, -1}] = 1100;
  scanner.CoPostMessage(CM_PRINT_AUTO_HIGHLIGHT_TARGET);
  EXPECT_EQ(a.defaultHighlightLevel(), 58982);
  EXPECT_EQ(a.highlight(), a.setControlFromHighlight(58982));
  a.highlight(-5);
  scanner.values[{CM_PRINT_AUTO_HIGHLIGHT_TARGET, -1}] = 1200;
  scanner.CoPostMessage(CM_PRINT_AUTO_HIGHLIGHT_TARGET);
  EXPECT_EQ(a.highlight(), -5);
  // Targets outside the scale stay inside the 16-bit range.
  scanner.values[{CM_PRINT_AUTO_HIGHLIGHT_TARGET, -1}] = -300;
  scanner.CoPostMessage(CM_PRINT_AUTO_HIGHLIGHT_TARGET);
  EXPECT_EQ(a.defaultHighlightLevel(), 65535);
  scanner.values[{CM_PRINT_AUTO_SHADOW_TARGET, -1}] = 1800;
  scanner.CoPostMessage(CM_PRINT_AUTO_SHADOW_TARGET);
  EXPECT_EQ(a.defaultShadowLevel(), 0);

  // Unlike a new target, this call replaces the highlight of -5 as well.
  a.defaultExposure();
  EXPECT_EQ(a.highlight(), a.setControlFromHighlight(65535));
  EXPECT_EQ(a.midtone(), 0);
}

TEST(TautoColorPrint, CorrectorsAreSharedAndReleasedWithTheLast) {
  {
    TestEngine engine;
    auto& a = engine.make<TautoColorPrint>();
    auto& b = engine.make<TautoColorPrint>();
    EXPECT_EQ(TautoColorPrint::m_refCount, 2);
    (void)a;
    // Destroying one analysis must leave the shared maps alive for the other; the end of the scope
    // then takes the engine and the last user with it.
    engine.destroy(&b);
    EXPECT_EQ(TautoColorPrint::m_refCount, 1);
    EXPECT_NE(TautoColorPrint::m_pBCorrector, nullptr);
  }
  EXPECT_EQ(TautoColorPrint::m_refCount, 0);
  EXPECT_EQ(TautoColorPrint::m_pBCorrector, nullptr);
}

}  // namespace

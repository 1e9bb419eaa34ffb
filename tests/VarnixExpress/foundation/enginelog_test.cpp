// Engine log: category switches and levels, error lines, task timers, the
// profiler report, and the private log folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/LogClock.h"
#include "platform/Preferences.h"
#include "platform/TempRoot.h"
#include "tests/support/TestEnv.h"

namespace fs = std::filesystem;

namespace {

// Tests move this by hand, so elapsed times come out exact and do not depend on the machine. SetUp
// puts it back to 1000.
DWORD g_tick = 1000;
DWORD FakeTick() { return g_tick; }
// Fixed so that a stamped line can be compared whole: these fields print as "Mar 05,2024
// 14:03:09". tm_year counts from 1900 and tm_mon from 0, hence 2 for March.
void FakeLocalTime(std::tm* out) {
  *out = std::tm{};
  out->tm_year = 2024 - 1900;
  out->tm_mon = 2;  // March
  out->tm_mday = 5;
  out->tm_hour = 14;
  out->tm_min = 3;
  out->tm_sec = 9;
  out->tm_wday = 2;
}

std::string Golden(const std::string& name) {
  return vxtest::readFile(vxtest::sourceDir() + "/tests/VarnixExpress/foundation/golden/" + name);
}

// The engine log's state, clock hooks and preferences outlive a single test, so SetUp and TearDown
// both reset them. A test sets its preferences first, then calls WriteLogInit, then logs and
// compares the files.
class EngineLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxlog::ResetEngineLogForTests();
    vxlog::LogClockHooks hooks;
    hooks.tickCount = &FakeTick;
    hooks.localTime = &FakeLocalTime;
    vxlog::SetLogClockHooks(hooks);
    g_tick = 1000;
    folder_ = vxplat::TempRoot() + "VarnixExpressLog";
    std::error_code ec;
    fs::remove_all(folder_, ec);
    // The folder has a second possible name, with the effective user id appended, used when the
    // plain name is taken by a link. Both must go, or files of an earlier run would show up in the
    // comparisons. The error_code overload keeps a failed removal from throwing.
    fs::remove_all(folder_ + "-" + std::to_string(geteuid()), ec);
    Prefs({});
  }
  void TearDown() override {
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
    vxlog::ResetLogClockHooks();
    vxlog::ResetEngineLogForTests();
  }

  // Builds a new dictionary each time, so a key left out of the call is no longer set.
  // ClearAllLogsHonoursLogNoClear relies on this to drop LogNoClear.
  void Prefs(const std::vector<std::pair<std::string, vxplat::PlistValue>>& values) {
    auto dict = vxplat::PlistValue::Dictionary();
    for (const auto& [k, v] : values) dict.set(k, v);
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, dict);
  }
  static vxplat::PlistValue N(std::int64_t v) { return vxplat::PlistValue::Integer(v); }

  // Logging on, level 3, the given categories switched on.
  void EnableLog(std::vector<std::pair<std::string, vxplat::PlistValue>> extra = {}) {
    std::vector<std::pair<std::string, vxplat::PlistValue>> v = {
        {"LogEnable", N(1)}, {"LogLevel", N(3)}, {"Pipelines", N(1)}, {"Flip", N(1)},
        {"Sequence", N(1)},  {"Interface", N(1)}, {"Profile", N(PROFILE_SCAN)}, {"FileAccess", N(1)}};
    // Extras come after the defaults, and the later set of a key wins: passing Sequence 0 switches
    // off the Sequence that the list above switched on.
    for (auto& e : extra) v.push_back(e);
    Prefs(v);
    WriteLogInit();
    ASSERT_TRUE(LogEnabled());
  }
  std::string File(const std::string& category) { return vxtest::readFile(std::string(LogFolder()) + category + ".txt"); }

  std::string folder_;
};

TEST_F(EngineLogTest, NothingIsWrittenWithoutLogEnable) {
  Prefs({{"Pipelines", N(1)}, {"LogLevel", N(9)}});
  WriteLogInit();
  EXPECT_FALSE(LogEnabled());
  // The error code is handed back even with logging off, so callers can return the result of
  // LogErrorLoc directly.
  EXPECT_EQ(LogErrorLoc(22, "", "Tform", 191), 22);
  WriteLog("Pipelines", 0, "Init");
  EXPECT_FALSE(fs::exists(folder_));
}

// The level limit is inclusive: with LogLevel 3, a line of level 3 is written and one of level 4
// is dropped. A category set to 0 or without a preference writes nothing, even at level 0.
TEST_F(EngineLogTest, LevelAndCategorySwitches) {
  EnableLog({{"Sequence", N(0)}});
  EXPECT_EQ(LogLevel(), 3u);
  struct Case {
    const char* category;
    unsigned level;
    const char* text;
  } cases[] = {{"Pipelines", 3, "Init"}, {"Pipelines", 4, "too deep"}, {"Sequence", 0, "switched off"},
               {"Attributes", 0, "no preference"}, {"../escape", 0, "not a file name"}};
  for (const auto& c : cases) WriteLog(c.category, c.level, c.text);
  EXPECT_EQ(File("Pipelines"), "Mar 05,2024 14:03:09   Init\n");
  EXPECT_FALSE(fs::exists(std::string(LogFolder()) + "Sequence.txt"));
  EXPECT_FALSE(fs::exists(std::string(LogFolder()) + "Attributes.txt"));
  // Seen from the log folder, "../escape" would name this file one directory up, so this is where
  // a stray write would land.
  EXPECT_FALSE(fs::exists(vxplat::TempRoot() + "escape.txt"));
}

TEST_F(EngineLogTest, LogErrorLocWritesOneLineToEachOfTheFourCategories) {
  EnableLog();
  EXPECT_EQ(LogErrorLoc(22, "", "/home/build/VarnixExpress/transform/Tform.cpp", 191), 22);
  EXPECT_EQ(LogErrorLoc(2, "GetImageError  Tconv8                    2", "Tform", 217), 2);
  const std::string golden = Golden("logerrorloc.txt");
  // An empty golden text would match empty logs and prove nothing, so the test stops here first.
  ASSERT_FALSE(golden.empty());
  for (const char* category : {"Pipelines", "Flip", "Sequence", "Interface"}) {
    EXPECT_EQ(File(category), golden) << category;
  }
}

TEST_F(EngineLogTest, NoDateTimeAndFormattedLinesAreCut) {
  EnableLog({{"LogNoDateTime", N(1)}});
  WriteLogFmt("Pipelines", 1, "Value %d %s", 7, "x");
  // 3000 characters go in and 1023 come out; the newline is added after the cut, so the line still
  // ends properly.
  WriteLogFmt("Pipelines", 1, "%s", std::string(3000, 'a').c_str());
  EXPECT_EQ(File("Pipelines"), "Value 7 x\n" + std::string(1023, 'a') + "\n");
}

// Two ways to time a task: without a slot number the call picks a free slot from 10 up and returns
// it; with one, the caller owns slots 0 to 9 and a higher number is ignored. Ending a free slot
// writes nothing.
TEST_F(EngineLogTest, TaskTimers) {
  EnableLog();
  int slot = MarkBeginTask("FileAccess", "Rotation");
  EXPECT_EQ(slot, 10);
  g_tick += 1500;
  LogEndTask(slot, "FileAccess", "Rotation");
  MarkBeginTask(3, "FileAccess", "Capture");
  MarkBeginTask(12, "FileAccess", "ignored: slot above 9");
  g_tick += 250;
  LogEndTask(3, "FileAccess", "Capture");
  LogEndTask(3, "FileAccess", "slot already free");
  EXPECT_EQ(File("FileAccess"), Golden("tasktimers.txt"));

  // Slots 10..99 run out; an empty category starts a slot without a line.
  std::vector<int> slots;
  for (int i = 0; i < 90; ++i) slots.push_back(MarkBeginTask("", ""));
  EXPECT_EQ(slots.front(), 10);
  EXPECT_EQ(slots.back(), 99);
  // All ninety slots are taken now, so the next request gets -1 instead of reusing a running
  // timer.
  EXPECT_EQ(MarkBeginTask("", ""), -1);
  ClearLog("FileAccess");
  EXPECT_FALSE(fs::exists(std::string(LogFolder()) + "FileAccess.txt"));
  // ClearLog released the slots as well as removing the file: a moment ago none was free, now
  // numbering starts at 10 again.
  EXPECT_EQ(MarkBeginTask("", ""), 10);
}

TEST_F(EngineLogTest, ProfileReport) {
  EnableLog();
  // EnableLog set the Profile preference to PROFILE_SCAN, so a preview run does not start, and
  // without a run a cookie request yields 0.
  StartProfile(PROFILE_PREVIEW, "not profiled");
  EXPECT_FALSE(ProfileRunning());
  EXPECT_EQ(CreateProfileCookie("Tconv8"), 0);

  StartProfile(PROFILE_SCAN, "Final scan");
  ASSERT_TRUE(ProfileRunning());
  int scanner = CreateProfileCookie("TScanModelKesta");
  int conv = CreateProfileCookie("Tconv8");
  EXPECT_EQ(scanner, 2);
  EXPECT_EQ(conv, 3);
  EXPECT_EQ(ProfileCookieExists("Tconv8"), 3);
  EXPECT_EQ(ProfileCookieExists("missing"), 0);
  // Ticks by the end: in the init phase 100 + 1 outside any segment and 5 in Tconv8; in the work
  // stage 40 + 10 for Tconv8 and 250 for the nested scanner segment. That makes 406 in all.
  g_tick += 100;  // unaccounted, init phase
  SetProfileStage(PROFILE_STAGE_WORK);
  StartProfileSegment(conv);
  g_tick += 40;
  StartProfileSegment(scanner);  // the input's time is charged to the input
  g_tick += 250;
  EndProfileSegment(scanner);
  g_tick += 10;
  EndProfileSegment(conv);
  SetProfileStage(7);  // becomes init
  StartProfileSegment(conv);
  g_tick += 5;
  EndProfileSegment(conv);
  g_tick += 1;
  WriteLogProfile();
  EXPECT_FALSE(ProfileRunning());
  EXPECT_EQ(File("Profile"), Golden("profile.txt"));
  // Time stamps are back after the report.
  WriteLog("Pipelines", 0, "after");
  EXPECT_EQ(File("Pipelines"), "Mar 05,2024 14:03:09   after\n");
}

// Cookies start at 2, so the 98th call returns 99 and the last two get 99 again: latecomers share
// the last cookie. The repeated name also shows that creating a cookie does not look for an
// existing one.
TEST_F(EngineLogTest, CookiesRunOutAt99) {
  EnableLog();
  StartProfile(PROFILE_SCAN, "many");
  int last = 0;
  for (int i = 0; i < 100; ++i) last = CreateProfileCookie("stage");
  EXPECT_EQ(last, 99);
  EXPECT_EQ(CreateProfileCookie("one more"), 99);
}

TEST_F(EngineLogTest, SegmentsOutOfSequenceStopProfiling) {
  EnableLog({{"LogNoDateTime", N(1)}});
  StartProfile(PROFILE_SCAN, "bad nesting");
  int a = CreateProfileCookie("Tconv8");
  int b = CreateProfileCookie("Tscale");
  StartProfileSegment(a);
  // Segments must end in reverse order of their start. Cookie 2 is open and cookie 3 is ended, so
  // both are reported and the run stops.
  EndProfileSegment(b);
  EXPECT_FALSE(ProfileRunning());
  EXPECT_EQ(File("Pipelines"),
            "ERROR  0  Out of sequence Stack 2 - Tconv8    Log  Line#337\n"
            "ERROR  0  Out of sequence Call  3 - Tscale    Log  Line#339\n");

  StartProfile(PROFILE_SCAN, "pop");
  // No segment is open in this new run, so there is nothing to pop.
  EndProfileSegment(0);
  EXPECT_FALSE(ProfileRunning());
  // Searched for, not compared whole, because the first half of the test logged errors too.
  EXPECT_NE(File("Interface").find("ERROR  0  Tried to pop Profile Stack    Log  Line#345\n"), std::string::npos);
}

TEST_F(EngineLogTest, ClearAllLogsHonoursLogNoClear) {
  EnableLog({{"LogNoClear", N(1)}});
  WriteLog("Pipelines", 0, "old run");
  ClearAllLogs();
  EXPECT_FALSE(File("Pipelines").empty());

  // LogNoClear is gone from the preferences, and ClearAllLogs obeys that without another
  // WriteLogInit.
  Prefs({{"LogEnable", N(1)}, {"Pipelines", N(1)}});
  std::string outside = vxplat::TempRoot() + "outside.txt";
  vxtest::writeFile(outside, "keep me");
  std::string folder = LogFolder();
  // The link has a log's ending, so it is cleared like one, but only the link may go, not the file
  // it points to.
  ASSERT_EQ(symlink(outside.c_str(), (folder + "link.txt").c_str()), 0);
  vxtest::writeFile(folder + "notes.dat", "not a log");
  ClearAllLogs();
  EXPECT_FALSE(fs::exists(folder + "Pipelines.txt"));
  EXPECT_FALSE(fs::is_symlink(folder + "link.txt"));
  EXPECT_EQ(vxtest::readFile(outside), "keep me");
  EXPECT_TRUE(fs::exists(folder + "notes.dat"));
}

TEST_F(EngineLogTest, LogFolderIsPrivateAndNeverALink) {
  std::string elsewhere = vxtest::makeTempDir("elsewhere");
  // The link occupies the usual folder name before logging starts, which forces the name with the
  // user id.
  ASSERT_EQ(symlink(elsewhere.c_str(), folder_.c_str()), 0);
  EnableLog();
  std::string used = LogFolder();
  EXPECT_EQ(used, folder_ + "-" + std::to_string(geteuid()) + "/");
  struct stat st;
  // lstat, not stat: a link to a directory would pass the S_ISDIR check with stat.
  ASSERT_EQ(lstat(used.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  WriteLog("Pipelines", 0, "x");
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A log file that is a link is not written through.
  std::string target = vxplat::TempRoot() + "target.txt";
  vxtest::writeFile(target, "");
  ASSERT_EQ(symlink(target.c_str(), (used + "Flip.txt").c_str()), 0);
  WriteLog("Flip", 0, "must not land in the target");
  EXPECT_EQ(vxtest::readFile(target), "");
  unlink(folder_.c_str());
}

TEST_F(EngineLogTest, NamesAndPreferenceReads) {
  const char* levels[] = {"ThmbRes", "ScrnRes", "FullRes", "HighRes", "Temp  ", "None  "};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(strResLevel(i), levels[i]);
  EXPECT_STREQ(strResLevel(6), "");
  EXPECT_STREQ(strBufferType(0), "Image  ");
  EXPECT_STREQ(strBufferType(1), "IR     ");
  EXPECT_STREQ(strBufferType(2), "Retinex");
  EXPECT_STREQ(strBufferType(-1), "");

  Prefs({{"Num", N(0x12345678)}, {"Big", N(0x100000005LL)}, {"Flag", vxplat::PlistValue::Boolean(true)},
         {"Text", vxplat::PlistValue::String("5")}, {"Name", vxplat::PlistValue::String("scanner")},
         {"One", vxplat::PlistValue::String("x")}});
  EXPECT_EQ(GetRegistryDWord("Num"), 0x12345678u);
  // Only the low 32 bits are kept: 0x100000005 reads as 5.
  EXPECT_EQ(GetRegistryDWord("Big"), 5u);
  EXPECT_EQ(GetRegistryDWord("Flag"), 1u);
  // A text value is not converted, even when it spells a number.
  EXPECT_EQ(GetRegistryDWord("Text"), 0u);
  EXPECT_EQ(GetRegistryDWord("Missing"), 0u);
  char out[8];
  EXPECT_EQ(GetRegistryString("Name", out, sizeof out), 7);
  EXPECT_STREQ(out, "scanner");
  // The size includes the terminator: 4 leaves room for "sca", and the result counts the 3
  // characters copied.
  EXPECT_EQ(GetRegistryString("Name", out, 4), 3);
  EXPECT_STREQ(out, "sca");
  EXPECT_EQ(GetRegistryString("One", out, sizeof out), 0);  // a length of 1 reads as 0
  EXPECT_EQ(GetRegistryString("Missing", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(SetRegistryDWord("Num", 3), 0);
}

}  // namespace

// The analysis log, the debug logs, MyAssert and the configuration dump.
// (This file leaves the engine log out of view on purpose: see
// analysisclass_test.cpp for code that sees both.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "tests/Dravik/config/AnalysisFixture.h"

namespace {

using dravik_test::AnalysisTest;

// Checks what the log calls leave on disk, by reading the files back from the temp root, and what
// their switches and name checks suppress. Slot 34 governs the analysis log and the dump, while a
// DebugLog depends on two preferences. Symbolic links planted at the output names show that
// neither the log nor the dump writes through to a link's target.
class AnalysisLogTest : public AnalysisTest {};

TEST_F(AnalysisLogTest, LinesWithAndWithoutTimeStamp) {
  WriteLog("first");
  WriteLogX("abc");
  WriteLogFmt("%d items of %s", 3, "ten");
  WriteLogFmtX(">S  %d  %s", 240, "ModelX");
  WriteLogInt("width", -42);
  // The X variants omit the stamp; WriteLogInt has one and puts four blanks between name and
  // number.
  EXPECT_EQ(Log(), Stamped("first") + "abc\n" + Stamped("3 items of ten") + ">S  240  ModelX\n" +
                       Stamped("width    -42"));
  struct stat st;
  ASSERT_EQ(::stat(Tmp("_AnalysisLog.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ClearLog();
  EXPECT_FALSE(Exists("_AnalysisLog.txt"));
}

TEST_F(AnalysisLogTest, FormattedTextIsCutAt1023Characters) {
  const std::string long_text(3000, 'q');
  WriteLogFmtX("%s", long_text.c_str());
  // The newline is added after the cut, so it does not count towards the 1023.
  EXPECT_EQ(Log(), std::string(1023, 'q') + "\n");
}

TEST_F(AnalysisLogTest, SwitchedOffNothingIsCreatedOrDeleted) {
  // Starting with a file in place lets one comparison catch both a deletion by ClearLog and an
  // added line.
  vxtest::writeFile(Tmp("_AnalysisLog.txt"), "kept\n");
  cDataCollab::CoPutValue(34, 0);
  ClearLog();
  WriteLog("x");
  WriteLogX("x");
  WriteLogFmt("%d", 1);
  EXPECT_FALSE(MyAssert(false, "t", "f.cpp", 1));
  EXPECT_EQ(Log(), "kept\n");

  cDataCollab::CoPutValue(77, reinterpret_cast<long long>("DravikConfig\n"));
  WriteDCF(0);
  EXPECT_FALSE(Exists("_AnalysisDCF.dcf"));
}

TEST_F(AnalysisLogTest, WithoutAFileNameNothingIsWritten) {
  for (const char* name : {static_cast<const char*>(nullptr), "", "../escape.txt", "sub/log.txt", ".."}) {
    SetLogfile(name);
    // A refused name leaves an empty string, not null, and also replaces the valid name set in
    // SetUp.
    EXPECT_STREQ(LogfileName, "");
    WriteLog("lost");
  }
  EXPECT_FALSE(Exists("escape.txt"));
  EXPECT_FALSE(Exists("_AnalysisLog.txt"));
}

TEST_F(AnalysisLogTest, ALinkInPlaceOfTheLogIsNotFollowed) {
  vxtest::writeFile(Tmp("victim.txt"), "victim\n");
  ASSERT_EQ(::symlink(Tmp("victim.txt").c_str(), Tmp("_AnalysisLog.txt").c_str()), 0);
  WriteLog("line");
  EXPECT_EQ(vxtest::readFile(Tmp("victim.txt")), "victim\n");
  ::unlink(Tmp("_AnalysisLog.txt").c_str());
  ::unlink(Tmp("victim.txt").c_str());
}

TEST_F(AnalysisLogTest, MyAssertLogsOnlyFailedChecks) {
  EXPECT_TRUE(MyAssert(true, "never", "Finder.cpp", 10));
  EXPECT_FALSE(Exists("_AnalysisLog.txt"));
  Prefs({{"ShowAssertion", 1}});
  EXPECT_FALSE(MyAssert(false, "width > 0", "Finder.cpp", 42));
  EXPECT_EQ(Log(), Stamped("ANALYSIS ASSERT -  Finder.cpp  Line42  >>  width > 0"));
}

TEST_F(AnalysisLogTest, DebugLogNeedsBothPreferences) {
  struct Case {
    std::int64_t master, own;
    bool on;
  } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}, {1, 5, true}};
  // A non-zero own value such as 5 counts as on, yet {0, 1} stays off because the master is zero.
  for (const Case& c : cases) {
    Prefs({{"DebugLog", c.master}, {"TypeLog", c.own}});
    ::unlink(Tmp("_LogType.txt").c_str());
    DebugLog log("TypeLog", "_LogType.txt");
    EXPECT_EQ(log.IsOn(), c.on) << c.master << " " << c.own;
    log.WriteLog("line");
    log.WriteLogFmt("n=%d", 4);
    // Debug lines carry no time stamp.
    EXPECT_EQ(vxtest::readFile(Tmp("_LogType.txt")), c.on ? "line\nn=4\n" : "") << c.master << " " << c.own;
    log.ClearLog();
    EXPECT_FALSE(Exists("_LogType.txt"));
  }
}

TEST_F(AnalysisLogTest, DebugLogRefusesNamesThatAreNotOnePathComponent) {
  Prefs({{"DebugLog", 1}, {"FillLog", 1}});
  // Both preferences are on, so the name alone can cause the refusal.
  DebugLog bad("FillLog", "../_LogFill.txt");
  EXPECT_FALSE(bad.IsOn());
  DebugLog good("FillLog", "_LogFill.txt");
  EXPECT_TRUE(good.IsOn());
  EXPECT_EQ(std::string(good.Path()), Tmp("_LogFill.txt"));
}

TEST_F(AnalysisLogTest, WriteDCFNamesTheDumpByLogStyleAndReplacesIt) {
  WriteDCF(0);  // no configuration text: nothing
  EXPECT_FALSE(Exists("_AnalysisDCF.dcf"));

  const char* text = "DravikConfig\r\n>M A B\r\n";
  cDataCollab::CoPutValue(77, 0);
  cDataCollab::CoPutPtr(77, reinterpret_cast<long long>(text));
  // The old dump has 30 characters and the new text 22, so overwriting without truncating would
  // leave 8 stale ones.
  vxtest::writeFile(Tmp("_AnalysisDCF.dcf"), "an older and much longer dump\n");
  WriteDCF(0);
  EXPECT_EQ(vxtest::readFile(Tmp("_AnalysisDCF.dcf")), text);
  EXPECT_FALSE(Exists("_QuobelDCF.dcf"));

  // Slot 22 at 2 selects the second dump name.
  cDataCollab::CoPutValue(22, 2);
  vxtest::writeFile(Tmp("victim.txt"), "victim\n");
  ASSERT_EQ(::symlink(Tmp("victim.txt").c_str(), Tmp("_QuobelDCF.dcf").c_str()), 0);
  WriteDCF(0);
  EXPECT_EQ(vxtest::readFile(Tmp("_QuobelDCF.dcf")), text);
  EXPECT_EQ(vxtest::readFile(Tmp("victim.txt")), "victim\n");
  struct stat st;
  // lstat looks at the entry itself: a link that survived would fail S_ISREG, where stat would
  // report its target.
  ASSERT_EQ(::lstat(Tmp("_QuobelDCF.dcf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::unlink(Tmp("victim.txt").c_str());
}

}  // namespace

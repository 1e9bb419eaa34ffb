// The analysis configuration: sources, first-line gating, sections, every key
// form and its defaults, numbers that do not parse, and long lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Dravik/config/ConfigFile.h"
#include "tests/Dravik/config/AnalysisFixture.h"

namespace {

using dravik_test::AnalysisTest;

// Feeds configuration texts to CConfigFile::Update() and checks the results in the slot table. The
// text's address goes into slot 77 and the scanner's two names into 68 and 69; Update() picks a
// source, checks its first line and applies the keys of the matching sections. Plain numbers land
// in value slots such as 8, 1, 66, 41 and 42, while entry lists and structs are reached through
// pointers in slots 37 to 40 and 44. Destroying the CConfigFile zeroes those pointers, so the
// accessors need a live, updated one.
class ConfigFileTest : public AnalysisTest {
 protected:
  void SetUp() override {
    // The base step comes first because it resets the table, which would wipe the names stored
    // below.
    AnalysisTest::SetUp();
    CConfigFileBase::SetLaunchPath(nullptr);
    cDataCollab::CoPutPtr(68, reinterpret_cast<long long>(model_));
    cDataCollab::CoPutPtr(69, reinterpret_cast<long long>(variant_));
    cDataCollab::CoPutValue(66, 200);
  }
  void TearDown() override {
    CConfigFileBase::SetLaunchPath(nullptr);
    AnalysisTest::TearDown();
  }

  // Reads `text` as the scanner profile's configuration block.
  void Read(const std::string& text) {
    // The slot holds just an address, so the text is kept in a member that outlives the call;
    // later Update() calls read it again.
    text_ = text;
    cDataCollab::CoPutPtr(77, reinterpret_cast<long long>(text_.c_str()));
    config_.Update();
  }
  // A valid configuration whose one section is the scanner's.
  void ReadSection(const std::string& lines) { Read("DravikConfig\n>M ModelA V1\n" + lines); }

  // Slot 40 must have been filled by an Update() whose CConfigFile still exists, or the
  // dereference is invalid; the accessors below share this precondition.
  static const std::vector<sFillAreaDescr>& Fills() {
    return *reinterpret_cast<const std::vector<sFillAreaDescr>*>(cDataCollab::CoGetPtr(40));
  }
  static const std::vector<STMAIDDescr>& Ids() {
    return *reinterpret_cast<const std::vector<STMAIDDescr>*>(cDataCollab::CoGetPtr(37));
  }
  static const std::vector<STMALayoutDescr>& Layouts() {
    return *reinterpret_cast<const std::vector<STMALayoutDescr>*>(cDataCollab::CoGetPtr(38));
  }
  static const sGeneralDescr& General() {
    return *reinterpret_cast<const sGeneralDescr*>(cDataCollab::CoGetPtr(39));
  }
  static const sLidRemovalDescr& LidRemoval() {
    return *reinterpret_cast<const sLidRemovalDescr*>(cDataCollab::CoGetPtr(44));
  }
  void ExpectDefaults() {
    EXPECT_EQ(CoGetValue(41), 250);
    EXPECT_EQ(CoGetValue(42), 80);
    EXPECT_TRUE(Fills().empty());
    EXPECT_TRUE(Ids().empty());
    EXPECT_TRUE(Layouts().empty());
    EXPECT_EQ(General().given, 0);
    EXPECT_EQ(LidRemoval().selector, 0);
    EXPECT_STREQ(LidRemoval().text, "");
  }

  char model_[16] = "ModelA";
  char variant_[16] = "V1";
  std::string text_;
  // Constructed before SetUp() runs, so its constructor sees the state before the test's
  // preferences and table are in place; it is destroyed after TearDown().
  CConfigFile config_;
};

TEST_F(ConfigFileTest, NoSourceKeepsTheDefaults) {
  config_.Update();
  ExpectDefaults();
  EXPECT_EQ(Log(), Stamped("No Config File"));
}

TEST_F(ConfigFileTest, FirstLineMustBeginWithDravikConfig) {
  struct Case {
    const char* first;
    bool valid;
  } cases[] = {
      {"DravikConfig", true},         {"DravikConfig version 3 of the table", true},
      {"DravikConfigX", true},        {"dravikconfig", false},
      {"DravikConfi", false},         {" DravikConfig", false},
      {">M ModelA V1", false},        {"", false},
  };
  for (const Case& c : cases) {
    ::unlink(Tmp("_AnalysisLog.txt").c_str());
    // The section is the same in each case, so slot 41 turns to 1 only if the first line passed.
    // The match is an exact prefix: DravikConfigX passes, while a lower-case word or a leading
    // blank fails.
    Read(std::string(c.first) + "\n>M ModelA V1\n>IB 1 2\n");
    EXPECT_EQ(CoGetValue(41), c.valid ? 1 : 250) << c.first;
    // The source is logged before its first line is checked, so this line appears for rejected
    // texts too.
    const std::string expected = Stamped("Using SPF-DCF data block") +
                                 (c.valid ? std::string() : Stamped("!!!!! Invalid Config File"));
    EXPECT_EQ(Log(), expected) << c.first;
  }
}

TEST_F(ConfigFileTest, OnlyTheScannersSectionCounts) {
  Read(
      "DravikConfig\n"
      ">AM 1\n"                    // before any section
      ">M ModelA V2\n>AM 2\n"      // other variant
      ">M modela V1\n>AM 3\n"      // names compare exactly
      ">M ModelA V1\n>AT 4\n"      // the scanner's section
      ">M ModelB V1\n>AM 5\n"      // another model ends it
      ">M ModelA V1 extra\n>IB 6 7\n"  // selected again (further words ignored)
      ">M ModelA\n>LC 8\n"         // missing variant: not selected
      ">M ModelA V1\n> AM 9\n>AMX 9\n>am 9\n");  // not the key AM
  EXPECT_EQ(CoGetValue(8), 0);
  EXPECT_EQ(CoGetValue(1), 4);
  // A later matching section adds to the earlier one: slot 1 keeps its 4 while 41 and 42 come from
  // this second section.
  EXPECT_EQ(CoGetValue(41), 6);
  EXPECT_EQ(CoGetValue(42), 7);
  EXPECT_EQ(CoGetValue(66), 200);
}

TEST_F(ConfigFileTest, ASectionWithoutNamesIsNeverTheScanners) {
  cDataCollab::CoPutPtr(68, 0);
  cDataCollab::CoPutPtr(69, 0);
  // The line yields empty names and the scanner has none; treating the two as equal would wrongly
  // apply >AM 1.
  Read("DravikConfig\n>M   \n>AM 1\n");
  EXPECT_EQ(CoGetValue(8), 0);
}

TEST_F(ConfigFileTest, ValueKeysGoToTheirSlots) {
  ReadSection(">AM 2\n>AT -1\n>LC 230\n>IB 240 60\n>G 1.8 0.5\n");
  EXPECT_EQ(CoGetValue(8), 2);
  EXPECT_EQ(CoGetValue(1), -1);
  EXPECT_EQ(CoGetValue(66), 230);
  EXPECT_EQ(CoGetValue(41), 240);
  EXPECT_EQ(CoGetValue(42), 60);
  EXPECT_EQ(General().given, 1);
  EXPECT_FLOAT_EQ(General().gamma, 1.8f);
  EXPECT_FLOAT_EQ(General().value2, 0.5f);
}

TEST_F(ConfigFileTest, FillAreaKeys) {
  ReadSection(
      ">FXV 0.1 0.2 1.5 2.5 128\n"
      ">FML 1 2 3 4\n"
      ">ISV 1 2 3 4 7\n"
      ">ILL 1 2 3 4 99\n"   // lid variant: the number comes from slot 66
      ">FFV 5 6 7 8 9\n"    // any other letter is kind 0
      ">LC 10\n>IXL 0 0 1 1\n"
      ">IB 1 2\n"           // not an entry
      ">FXVV 1 2 3 4 5\n>FX 1 2\n");  // not entry keys
  const auto& f = Fills();
  // The second letter gives the kind (X 1, M 2, S 3, L 4), and a third letter L takes the fill
  // number from slot 66 instead of the line. Six of the lines are entries.
  ASSERT_EQ(f.size(), 6u);
  struct Want {
    int kind;
    float x, y, w, h;
    int fill;
  } want[] = {{1, 0.1f, 0.2f, 1.5f, 2.5f, 128}, {2, 1, 2, 3, 4, 200}, {3, 1, 2, 3, 4, 7},
              {4, 1, 2, 3, 4, 200},            {0, 5, 6, 7, 8, 9},   {1, 0, 0, 1, 1, 10}};
  // The lid number is fixed when the line is read: >ILL gets 200, while >IXL, placed after >LC 10,
  // gets 10.
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].kind, want[i].kind) << i;
    EXPECT_FLOAT_EQ(f[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(f[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(f[i].width, want[i].w) << i;
    EXPECT_FLOAT_EQ(f[i].height, want[i].h) << i;
    EXPECT_EQ(f[i].fill, want[i].fill) << i;
  }
}

TEST_F(ConfigFileTest, IdentificationAndLayoutKeys) {
  ReadSection(
      ">TIF 1 2 0.5 0.25 1.5 0.75 128\n"
      ">TIH 3 12 0.1 0.2 8.5 0.3\n"
      ">TIB 1.5 2.5 3.5 4.5\n"
      ">TIL 0.125 0.25\n"
      ">TIX 1 2\n"
      ">TLP 1 2.5 3.5\n"
      ">TLW 3 0.5 1 6 8\n"
      ">TLG 1 0.75 1.25 2.5 3.5 4 5\n"
      ">TLQ 1\n");
  const auto& ids = Ids();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0].kind, 'F');
  // Fields are numbered from 1 in line order, and the letter decides which are integers: F has
  // them at 1, 2 and 7.
  EXPECT_EQ(ids[0].Int(1), 1);
  EXPECT_EQ(ids[0].Int(2), 2);
  EXPECT_FLOAT_EQ(ids[0].Float(3), 0.5f);
  EXPECT_FLOAT_EQ(ids[0].Float(6), 0.75f);
  EXPECT_EQ(ids[0].Int(7), 128);
  EXPECT_EQ(ids[1].kind, 'H');
  EXPECT_EQ(ids[1].Int(2), 12);
  EXPECT_FLOAT_EQ(ids[1].Float(5), 8.5f);
  EXPECT_EQ(ids[1].Int(7), 0);
  EXPECT_EQ(ids[2].kind, 'B');
  EXPECT_FLOAT_EQ(ids[2].Float(1), 1.5f);
  EXPECT_FLOAT_EQ(ids[2].Float(4), 4.5f);
  EXPECT_EQ(ids[3].kind, 'L');
  EXPECT_FLOAT_EQ(ids[3].Float(1), 0.125f);
  EXPECT_FLOAT_EQ(ids[3].Float(2), 0.25f);

  const auto& lay = Layouts();
  ASSERT_EQ(lay.size(), 3u);
  EXPECT_EQ(lay[0].kind, 'P');
  EXPECT_EQ(lay[0].Int(1), 1);
  EXPECT_FLOAT_EQ(lay[0].Float(3), 3.5f);
  EXPECT_EQ(lay[1].kind, 'W');
  EXPECT_EQ(lay[1].Int(1), 3);
  EXPECT_FLOAT_EQ(lay[1].Float(5), 8.0f);
  EXPECT_EQ(lay[2].kind, 'G');
  EXPECT_FLOAT_EQ(lay[2].Float(2), 0.75f);
  EXPECT_FLOAT_EQ(lay[2].Float(5), 3.5f);
  // In a >TLG line the integers are fields 1, 6 and 7, with floats between them.
  EXPECT_EQ(lay[2].Int(6), 4);
  EXPECT_EQ(lay[2].Int(7), 5);
}

TEST_F(ConfigFileTest, LidRemovalTextIsTheRestAfterTheFirstP) {
  ReadSection(">LR 1 P 240 240 200 230 240\n");
  EXPECT_EQ(LidRemoval().selector, 1);
  // The blank after P belongs to the text.
  EXPECT_STREQ(LidRemoval().text, " 240 240 200 230 240");

  ReadSection(">LR 2\n");
  EXPECT_EQ(LidRemoval().selector, 2);
  EXPECT_STREQ(LidRemoval().text, "");

  // The key part >LR 3 P takes 7 characters, and 7 + 248 = 255, so the whole tail must arrive
  // uncut.
  const std::string tail(248, '7');  // the longest line: 255 characters
  ReadSection(">LR 3 P" + tail + "\n");
  EXPECT_EQ(std::string(LidRemoval().text), tail);
}

TEST_F(ConfigFileTest, NumbersThatDoNotParseKeepOldValues) {
  // Non-zero starting values let the test tell a kept slot from one overwritten with 0.
  cDataCollab::CoPutValue(8, 3);
  cDataCollab::CoPutValue(1, 2);
  ReadSection(
      ">AM x\n>AT 99999999999\n>LC\n"   // slots keep their values
      ">IB 300 abc\n"                    // second number stays at its default
      ">G nan 2\n"                       // flag set, numbers unread
      ">TIF 1 2 0.5 zz 1 1 1\n"          // fields after the bad one stay 0
      ">TLG 4 inf\n"
      ">FXV 1 2 1e40 4 5\n"
      ">LR q P abc\n");
  EXPECT_EQ(CoGetValue(8), 3);
  EXPECT_EQ(CoGetValue(1), 2);
  EXPECT_EQ(CoGetValue(66), 200);
  EXPECT_EQ(CoGetValue(41), 300);
  EXPECT_EQ(CoGetValue(42), 80);
  EXPECT_EQ(General().given, 1);
  EXPECT_EQ(General().gamma, 0.0f);

  ASSERT_EQ(Ids().size(), 1u);
  const STMAIDDescr& id = Ids()[0];
  EXPECT_EQ(id.Int(1), 1);
  EXPECT_EQ(id.Int(2), 2);
  EXPECT_FLOAT_EQ(id.Float(3), 0.5f);
  // Reading stops at zz, so the three 1s after it are not stored either.
  for (int n = 4; n <= 7; ++n) EXPECT_EQ(id.Int(n), 0) << n;
  ASSERT_EQ(Layouts().size(), 1u);
  EXPECT_EQ(Layouts()[0].Int(1), 4);
  EXPECT_EQ(Layouts()[0].Int(2), 0);
  ASSERT_EQ(Fills().size(), 1u);
  // 1e40 is beyond float's range of about 3.4e38 and ends the read: x and y are kept, the width
  // and later fields stay 0.
  EXPECT_FLOAT_EQ(Fills()[0].y, 2.0f);
  EXPECT_EQ(Fills()[0].width, 0.0f);
  EXPECT_EQ(Fills()[0].fill, 0);
  // The P is looked for independently of the number, so the text is filled although q did not
  // parse.
  EXPECT_EQ(LidRemoval().selector, 0);
  EXPECT_STREQ(LidRemoval().text, " abc");
}

TEST_F(ConfigFileTest, NumbersReadAsScanfReadsThem) {
  // "%d" stops at the first non-digit and the next number starts there;
  // blanks of any kind separate; signs are accepted.
  ReadSection(">IB 12.75 -3\n>TIF +1\t-2   .5 1. 2e1 -0.25 7\n>AT 2147483647\n>AM -2147483648\n");
  // The first read takes 12 and leaves .75, where the second one fails, so -3 is not reached.
  EXPECT_EQ(CoGetValue(41), 12);
  EXPECT_EQ(CoGetValue(42), 80);  // ".75" is not an integer
  ASSERT_EQ(Ids().size(), 1u);
  EXPECT_EQ(Ids()[0].Int(1), 1);
  EXPECT_EQ(Ids()[0].Int(2), -2);
  EXPECT_FLOAT_EQ(Ids()[0].Float(3), 0.5f);
  EXPECT_FLOAT_EQ(Ids()[0].Float(4), 1.0f);
  EXPECT_FLOAT_EQ(Ids()[0].Float(5), 20.0f);
  EXPECT_FLOAT_EQ(Ids()[0].Float(6), -0.25f);
  EXPECT_EQ(Ids()[0].Int(7), 7);
  EXPECT_EQ(CoGetValue(1), 2147483647);
  EXPECT_EQ(CoGetValue(8), -2147483648);
}

TEST_F(ConfigFileTest, ShortLinesCommentsAndCrLfEndings) {
  // Lines of 3 characters or less and lines not starting with '>' are
  // skipped; CR LF ends lines as the scanner profile writes them.
  Read("DravikConfig\r\n\r\n>M ModelA V1\r\n>G\r\n AM 5\r\n# >AM 6\r\n>IB 9 8\r\n>AM 1\r\n");
  // The line >G has two characters and is skipped, so the flag stays 0.
  EXPECT_EQ(General().given, 0);
  EXPECT_EQ(CoGetValue(8), 1);
  EXPECT_EQ(CoGetValue(41), 9);
  EXPECT_EQ(CoGetValue(42), 8);
}

TEST_F(ConfigFileTest, LongLinesAreSplitAt255Characters) {
  // A comment of 255 characters runs straight into a key: the key is read
  // as a line of its own.
  const std::string comment(255, '#');
  // The >AT line has 305 characters, so its last 50 blanks become a line of their own and must do
  // no harm.
  ReadSection(comment + ">AM 2\n" + ">AT 1" + std::string(300, ' ') + "\n");
  EXPECT_EQ(CoGetValue(8), 2);
  EXPECT_EQ(CoGetValue(1), 1);

  char line[CConfigFile::kLineSize];
  const std::string text = std::string(300, 'a') + "\r\n\n\nxyz";
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(CConfigFile::ReadLine(f, line, CConfigFile::kLineSize), 255);
  EXPECT_EQ(std::string(line), std::string(255, 'a'));
  EXPECT_EQ(CConfigFile::ReadLine(f, line, CConfigFile::kLineSize), 45);
  // The call returns 3, not 0, because empty lines are passed over; 0 is left to mean the end of
  // the file.
  EXPECT_EQ(CConfigFile::ReadLine(f, line, CConfigFile::kLineSize), 3);
  EXPECT_STREQ(line, "xyz");
  EXPECT_EQ(CConfigFile::ReadLine(f, line, CConfigFile::kLineSize), 0);
  EXPECT_STREQ(line, "");
  std::fclose(f);
}

TEST_F(ConfigFileTest, UpdateStartsAfresh) {
  ReadSection(">IB 1 2\n>FXV 1 2 3 4 5\n>TIL 1 2\n>TLP 1 2 3\n>G 2 3\n>LR 1 P x\n");
  ASSERT_EQ(Fills().size(), 1u);
  ReadSection("");
  ExpectDefaults();
  EXPECT_EQ(reinterpret_cast<const void*>(cDataCollab::CoGetPtr(39)), reinterpret_cast<const void*>(&General()));
}

TEST_F(ConfigFileTest, LegacyFileInTheSupportFolder) {
  const std::string folder = vxtest::makeTempDir("support");
  vxtest::writeFile(folder + "/zqLegacy.dcf", "DravikConfig\n>M ModelA V1\n>IB 11 22\n");

  config_.Update();  // no folder known: no file
  EXPECT_EQ(CoGetValue(41), 250);

  CConfigFileBase::SetLaunchPath(folder.c_str());
  char path[260];
  CConfigFileBase::GetLaunchPath(path, false);
  // The returned path ends in a slash, added only when missing, so a file name can be appended
  // directly.
  EXPECT_EQ(std::string(path), folder.back() == '/' ? folder : folder + "/");
  ::unlink(Tmp("_AnalysisLog.txt").c_str());
  config_.Update();
  EXPECT_EQ(CoGetValue(41), 11);
  EXPECT_EQ(CoGetValue(42), 22);
  EXPECT_EQ(Log(), Stamped("Using Legacy Dravik Configuration File"));

  // The profile's block wins over the file.
  ReadSection(">IB 33 44\n");
  EXPECT_EQ(CoGetValue(41), 33);

  // A link or a pipe in place of the file is not read.
  cDataCollab::CoPutPtr(77, 0);
  ::unlink((folder + "/zqLegacy.dcf").c_str());
  // Opening a pipe for reading normally blocks until a writer comes, so a plain open would hang
  // here.
  ASSERT_EQ(::mkfifo((folder + "/zqLegacy.dcf").c_str(), 0600), 0);
  config_.Update();
  EXPECT_EQ(CoGetValue(41), 250);
  ::unlink((folder + "/zqLegacy.dcf").c_str());
  // The link's target is a valid configuration; 11 in slot 41 would show that the link was
  // followed.
  vxtest::writeFile(folder + "/real.dcf", "DravikConfig\n>M ModelA V1\n>IB 11 22\n");
  ASSERT_EQ(::symlink((folder + "/real.dcf").c_str(), (folder + "/zqLegacy.dcf").c_str()), 0);
  config_.Update();
  EXPECT_EQ(CoGetValue(41), 250);
}

TEST_F(ConfigFileTest, DestructionTakesThePointersBack) {
  {
    CConfigFile other;
    other.Update();
    EXPECT_NE(cDataCollab::CoGetPtr(37), 0);
  }
  // These slots held addresses into the destroyed object; zero keeps readers from following them.
  for (int slot : {37, 38, 39, 40, 44}) EXPECT_EQ(cDataCollab::CoGetPtr(slot), 0) << slot;
  EXPECT_EQ(CoGetValue(41), 250);
}

TEST_F(ConfigFileTest, ConfigLogIsClearedAtConstruction) {
  Prefs({{"DebugLog", 1}, {"ConfigLog", 1}});
  vxtest::writeFile(Tmp("_LogConfig.txt"), "old\n");
  // A second object is needed, since config_ was constructed before these preferences and the old
  // file existed.
  CConfigFile fresh;
  EXPECT_FALSE(Exists("_LogConfig.txt"));
}

}  // namespace

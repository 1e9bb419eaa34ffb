#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TestEnv.h"

namespace {

using vxplat::PlistValue;

// Writes a property list with plistlib (to a new file renamed into place,
// as an editor saving the file would).
void WritePrefs(const std::string& path, const std::string& dictExpr) {
  std::string script = vxtest::makeTempDir("py") + "p.py";
  vxtest::writeFile(script, "import plistlib, sys, os\nd = " + dictExpr +
                                "\nwith open(sys.argv[1] + '.new', 'wb') as f:\n    plistlib.dump(d, f)\n"
                                "os.replace(sys.argv[1] + '.new', sys.argv[1])\n");
  ASSERT_EQ(0, vxtest::runCommand("python3 '" + script + "' '" + path + "'"));
}

class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    vxplat::ResetPreferences();
    path_ = std::getenv("VARNIX_PREFS");
    std::remove(path_.c_str());
  }
  void TearDown() override {
    std::remove(path_.c_str());
    vxplat::ResetPreferences();
  }
  std::string path_;
};

TEST_F(Preferences, EngineDomainFileComesFromTheEnvironment) {
  EXPECT_EQ(path_, vxplat::PreferencesFilePath(vxplat::kEngineDomain));
  EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")) + "/org.example.other.plist",
            vxplat::PreferencesFilePath("org.example.other"));
  EXPECT_EQ("", vxplat::PreferencesFilePath("../escape"));
  EXPECT_EQ("", vxplat::PreferencesFilePath("a/b"));
}

TEST_F(Preferences, ValuesAreReadByNameAndFollowTheFile) {
  EXPECT_FALSE(vxplat::CopyAppValue("LogLevel"));  // no file: empty domain
  WritePrefs(path_, "{'LogLevel': 3, 'LogFile': '/tmp/x.log', 'LogEnabled': True}");
  auto level = vxplat::CopyAppValue("LogLevel");
  ASSERT_TRUE(level);
  EXPECT_EQ(3, level->integer());
  EXPECT_EQ("/tmp/x.log", vxplat::CopyAppValue("LogFile")->string());
  EXPECT_TRUE(vxplat::CopyAppValue("LogEnabled")->boolean());
  EXPECT_FALSE(vxplat::CopyAppValue("Missing"));

  WritePrefs(path_, "{'LogLevel': 5}");
  EXPECT_EQ(5, vxplat::CopyAppValue("LogLevel")->integer());
  EXPECT_FALSE(vxplat::CopyAppValue("LogFile"));
}

TEST_F(Preferences, BrokenFileReadsAsEmpty) {
  for (const char* text : {"<plist><dict><key>a</key>", "\x01\x02garbage", "<?xml version=\"1.0\"?><plist "
                                                                            "version=\"1.0\"><array/></plist>"}) {
    vxplat::ResetPreferences();
    vxtest::writeFile(path_, text);
    EXPECT_FALSE(vxplat::CopyAppValue("a"));
    EXPECT_EQ(0u, vxplat::CopyDomain().size());
  }
}

// VARNIX_PREFS naming something other than a plain, sane property list:
// the domain reads as empty at once (no hang on a FIFO or /dev/zero, no
// abort on a NUL, no stack overflow on deep nesting), and a write never
// replaces what is there.
TEST_F(Preferences, HostileFileReadsAsEmptyAndIsNotReplaced) {
  const std::string dir = vxtest::makeTempDir("hostile");
  ASSERT_EQ(0, mkfifo((dir + "fifo").c_str(), 0600));
  ASSERT_EQ(0, mkdir((dir + "folder").c_str(), 0700));
  std::string deep = "<plist version=\"1.0\">";
  std::string closes;
  for (int i = 0; i < 200000; ++i) deep += "<dict><key>a</key>", closes += "</dict>";
  vxtest::writeFile(dir + "deep.plist", deep + "<true/>" + closes + "</plist>");
  vxtest::writeFile(dir + "nul.plist", std::string("<plist version=\"1.0\"><dict><key>a\0b</key><true/></dict></plist>", 63));
  const std::string saved = path_;
  for (const std::string& file : {dir + "fifo", dir + "folder", std::string("/dev/zero"), dir + "deep.plist",
                                  dir + "nul.plist"}) {
    SCOPED_TRACE(file);
    setenv("VARNIX_PREFS", file.c_str(), 1);
    vxplat::ResetPreferences();
    EXPECT_FALSE(vxplat::CopyAppValue("a"));
    EXPECT_EQ(0u, vxplat::CopyDomain().size());
  }
  for (const std::string& file : {dir + "fifo", dir + "folder"}) {
    SCOPED_TRACE(file);
    setenv("VARNIX_PREFS", file.c_str(), 1);
    vxplat::ResetPreferences();
    struct stat before, after;
    ASSERT_EQ(0, lstat(file.c_str(), &before));
    EXPECT_FALSE(vxplat::SetAppValue("a", PlistValue::Integer(1)));
    ASSERT_EQ(0, lstat(file.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
  }
  setenv("VARNIX_PREFS", saved.c_str(), 1);
}

TEST_F(Preferences, MemoryDomainReplacesTheFile) {
  WritePrefs(path_, "{'a': 1}");
  PlistValue mem;
  mem.set("a", PlistValue::Integer(2));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, mem);
  EXPECT_EQ(2, vxplat::CopyAppValue("a")->integer());
  EXPECT_TRUE(vxplat::SetAppValue("b", PlistValue::String("x")));
  EXPECT_EQ("x", vxplat::CopyAppValue("b")->string());
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
  EXPECT_EQ(1, vxplat::CopyAppValue("a")->integer());
  EXPECT_FALSE(vxplat::CopyAppValue("b"));
}

TEST_F(Preferences, SetAppValueRewritesTheFileKeepingOtherValues) {
  WritePrefs(path_, "{'keep': 'me', 'drop': 1}");
  ASSERT_TRUE(vxplat::SetAppValue("added", PlistValue::Integer(9)));
  ASSERT_TRUE(vxplat::SetAppValue("drop", std::nullopt));
  std::string out;
  ASSERT_EQ(0, vxtest::runCommand("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                  "print(sorted(d.items()))\" '" + path_ + "'",
                                  &out));
  EXPECT_EQ("[('added', 9), ('keep', 'me')]\n", out);
}

TEST_F(Preferences, FrameworkDefaultsAreTheirOwnDomain) {
  PlistValue mem;
  mem.set("ZQProfileChooserSplitViewIsCollapsed", PlistValue::Boolean(true));
  vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, mem);
  EXPECT_TRUE(vxplat::CopyAppValue("ZQProfileChooserSplitViewIsCollapsed", vxplat::kFrameworkDomain)->boolean());
  EXPECT_FALSE(vxplat::CopyAppValue("ZQProfileChooserSplitViewIsCollapsed"));
  EXPECT_TRUE(vxplat::SetAppValue("x", PlistValue::Integer(1), vxplat::kFrameworkDomain));
  EXPECT_EQ(1, vxplat::CopyAppValue("x", vxplat::kFrameworkDomain)->integer());
  EXPECT_FALSE(vxplat::CopyAppValue("x"));
  vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
  EXPECT_NE(std::string::npos, vxplat::PreferencesFilePath(vxplat::kFrameworkDomain).find("org.varnixscan.framework.plist"));
}

}  // namespace

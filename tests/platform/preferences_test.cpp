#include "platform/Preferences.h"

#include <gtest/gtest.h>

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

}  // namespace

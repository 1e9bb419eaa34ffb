/*
 * Checks how the active scanner's id and product name are read from the first usable file in a
 * bundle's candidate list. Each test writes its property lists with Python into a temporary
 * folder, points the framework bundle variable at a small bundle naming them, and then calls the
 * static readers. HOME is moved into that folder too, so paths beginning with "~" stay inside the
 * test. The environment belongs to the whole process, so the fixture saves both variables before
 * changing them and sets them again afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/profile/_ScannerPrefs.h"
#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;

namespace {

class ScannerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into strings at once, because the setenv calls that follow may invalidate the
    // pointers getenv returned.
    saved = std::getenv("VARNIX_FRAMEWORK_BUNDLE") ? std::getenv("VARNIX_FRAMEWORK_BUNDLE") : "";
    savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    dir = makeTempDir("prefs");
    setenv("HOME", (dir + "home").c_str(), 1);
    runCommand("mkdir -p '" + dir + "home'");
  }
  void TearDown() override {
    setenv("VARNIX_FRAMEWORK_BUNDLE", saved.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
  }
  // A framework bundle whose "ZQScannerPrefs" is the Python expression
  // `candidates`, written by plistlib.
  void Bundle(const std::string& candidates) {
    // The counter gives each bundle a new path, fw1.framework, then fw2.framework, so a second
    // call within one test cannot be answered by anything remembered for the first.
    static int n = 0;
    std::string b = dir + "fw" + std::to_string(++n) + ".framework";
    // `candidates` is inserted as it stands, so a test can also give a value of the wrong type,
    // such as a plain string in place of a list.
    Python("import os\nos.makedirs('" + b + "/Contents', exist_ok=True)\n"
           "plistlib.dump({'CFBundleIdentifier': 'x', 'ZQScannerPrefs': " + candidates + "}, open('" + b +
           "/Contents/Info.plist', 'wb'))\n");
    setenv("VARNIX_FRAMEWORK_BUNDLE", b.c_str(), 1);
  }
  void Python(const std::string& body) {
    writeFile(dir + "w.py", "import plistlib\n" + body);
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "w.py'"), 0);
  }
  // Writes the preferences file `name` in the test folder from the Python
  // expression `root` (binary or XML).
  void Prefs(const std::string& name, const std::string& root, bool binary = false) {
    // Without a format plistlib writes XML, so only the binary case has to name one.
    Python("plistlib.dump(" + root + ", open('" + dir + name + "', 'wb')" +
           (binary ? ", fmt=plistlib.FMT_BINARY" : "") + ")\n");
  }
  std::string dir, saved, savedHome;
};

// Each row gives a file's root and the two answers expected from it. Id and name are judged
// separately: an id without a usable entry still counts, but a name is never found without an id.
TEST_F(ScannerPrefsTest, ActiveScannerTable) {
  struct Case {
    const char* name;
    std::string root;
    unsigned short id;
    const char* product;  // null: none
  };
  const Case cases[] = {
      {"number and entry", "{'activeScannerID': 4097, '4097': {'_ProductName_': 'ZQ Lumora 4097'}}", 4097,
       "ZQ Lumora 4097"},
      {"id as a string", "{'activeScannerID': '4097', '4097': {'_ProductName_': 'ZQ Lumora 4097'}}", 0, nullptr},
      {"no id", "{'4097': {'_ProductName_': 'x'}}", 0, nullptr},
      {"no entry for the id", "{'activeScannerID': 4097, '4098': {'_ProductName_': 'x'}}", 4097, nullptr},
      {"entry not a dictionary", "{'activeScannerID': 12, '12': 'ZQ'}", 12, nullptr},
      {"product name not a string", "{'activeScannerID': 12, '12': {'_ProductName_': 5}}", 12, nullptr},
      // The id is 16-bit; the entry is keyed by the stored value.
      {"beyond 16 bits", "{'activeScannerID': 65537, '65537': {'_ProductName_': 'wide'}}", 1, "wide"},
      {"root an array", "[4097]", 0, nullptr},
  };
  // One bundle serves all rows. Only p.plist is rewritten, at the same path, so the rows depend on
  // the file being read afresh each time.
  Bundle("['" + dir + "p.plist']");
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " xml"));
      Prefs("p.plist", c.root, binary);
      // 65537 is 65536 + 1, so its low 16 bits give the id 1, while the name is still looked up
      // under '65537'.
      EXPECT_EQ(ScannerPrefs::activeScannerID(), c.id);
      std::optional<std::string> product = ScannerPrefs::activeScannerProductName();
      // Presence is compared first and the text only when both sides have one, so a wrong row
      // fails without reading an empty optional.
      EXPECT_EQ(product.has_value(), c.product != nullptr);
      if (c.product && product) {
        EXPECT_EQ(*product, c.product);
      }
    }
  }
  // Read again on every call.
  Prefs("p.plist", "{'activeScannerID': 7}");
  EXPECT_EQ(ScannerPrefs::activeScannerID(), 7);
}

TEST_F(ScannerPrefsTest, CandidatesAreTriedInOrder) {
  // Every readable file holds a different id, so the number returned tells which file was used.
  Prefs("second.plist", "{'activeScannerID': 2}");
  Prefs("third.plist", "{'activeScannerID': 3}");
  writeFile(dir + "garbage.plist", "not a property list");
  // The link leads to a valid file, so following it would return 3. Only refusing the link itself
  // lets the search go on.
  runCommand("ln -s '" + dir + "third.plist' '" + dir + "link.plist'");
  Python("import os\nos.makedirs('" + dir + "home/.config', exist_ok=True)\n"
         "plistlib.dump({'activeScannerID': 5}, open('" + dir + "home/.config/p.plist', 'wb'))\n");

  // Only the second exists.
  Bundle("['" + dir + "missing.plist', '" + dir + "second.plist']");
  EXPECT_EQ(ScannerPrefs::activeScannerID(), 2);
  EXPECT_EQ(ScannerPrefs::sharedScannerPrefs()._scannerPrefsPath(), dir + "second.plist");
  // Unparsable files, links, folders and another user's file are skipped,
  // each said; a leading "~" is home.
  Prefs("nobody.plist", "{'activeScannerID': 9}");
  // Giving a file away takes root rights. If the owner stayed the same, this file would be
  // accepted and return 9 before the home file is reached.
  runCommand("chown 65534 '" + dir + "nobody.plist'");
  // The bad entries all stand before the good one, so each must be passed over to reach 5. The
  // number 42 tests an entry that is not a path at all.
  Bundle("['" + dir + "garbage.plist', '" + dir + "link.plist', '" + dir + "', 42, '" + dir +
         "nobody.plist', '~/.config/p.plist']");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ScannerPrefs::activeScannerID(), 5);
  const std::string said = testing::internal::GetCapturedStderr();
  // The unparsable file is matched by its path alone; the other three must also give the reason.
  for (const std::string& refused : {dir + "garbage.plist: ", dir + "link.plist: is a symbolic link",
                                     dir + ": not a regular file (a folder)", dir + "nobody.plist: belongs to another user"})
    EXPECT_NE(said.find(refused), std::string::npos) << refused << " in " << said;
  EXPECT_EQ(ScannerPrefs::sharedScannerPrefs()._scannerPrefsPath(), dir + "home/.config/p.plist");
  // None reads, or no candidates at all.
  Bundle("['" + dir + "missing.plist', '" + dir + "link.plist']");
  EXPECT_EQ(ScannerPrefs::activeScannerID(), 0);
  EXPECT_FALSE(ScannerPrefs::sharedScannerPrefs()._dictionary());
  // A value that is not a list counts as no candidates.
  Bundle("'not an array'");
  EXPECT_EQ(ScannerPrefs::activeScannerID(), 0);
  EXPECT_FALSE(ScannerPrefs::activeScannerProductName());
}

TEST_F(ScannerPrefsTest, TheFrameworkBundleListsTheConventionalFile) {
  // Goes back to the bundle the test run started with, while HOME still points into the test
  // folder.
  setenv("VARNIX_FRAMEWORK_BUNDLE", saved.c_str(), 1);
  const vxplat::Bundle framework = vxplat::FrameworkBundle();
  const vxplat::PlistValue* list = framework.infoDictionary().find(k_scanner_prefs_name);
  // These checks are fatal because the lines after them use the list and its first item.
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isArray());
  ASSERT_GE(list->size(), 1u);
  EXPECT_EQ(list->items()[0].string(), k_path_to_scanner_prefs);
  Python("import os\nos.makedirs('" + dir + "home/.config', exist_ok=True)\n"
         "plistlib.dump({'activeScannerID': 4097, '4097': {'_ProductName_': 'ZQ'}}, open('" + dir +
         "home/.config/org.varnixscan.ZQScannerPrefs.plist', 'wb'))\n");
  // The file was written to a spelled-out path under HOME, so reading 4097 shows that the bundle's
  // own list leads there.
  EXPECT_EQ(ScannerPrefs::activeScannerID(), 4097);
  EXPECT_EQ(ScannerPrefs::activeScannerProductName().value_or(""), "ZQ");
}

}  // namespace

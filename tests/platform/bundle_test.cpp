/*
 * Checks how a bundle finds its Info.plist, resources and translated strings, using a small
 * framework folder built on disk for each test. The folder has four localizations, two of them
 * with damaged string tables. Each test first fixes the locale variables with a ScopedEnv, then
 * builds a Bundle and compares its answers, so the results don't depend on the language of the
 * machine. The variables belong to the whole process, so these tests must not run on parallel
 * threads within it.
 */
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

using vxplat::Bundle;
using vxplat::PlistValue;

// Sets (or, with nullopt, clears) environment variables for one scope.
class ScopedEnv {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may not survive
  // the change. Name each variable once per scope: a second entry would save the value the first
  // had just set, and restoring it last would leave that value behind. The names are kept as bare
  // pointers and must outlive the object.
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }
  // A variable that was unset is removed again instead of being left empty, since the two are
  // different states.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  // Values from before the scope, in the order given; nullopt means the variable did not exist.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Wraps any plist element, not just a dictionary, so the tests can also write well-formed files
// with the wrong top-level type.
std::string StringsXml(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Every test gets its own temporary folder, so a test may damage or replace fixture files without
// touching the others.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parents come before children in the list below because mkdir creates one level at a time.
    root_ = vxtest::makeTempDir() + "Fixture.framework";
    const std::string res = root_ + "/Contents/Resources";
    for (const std::string& d : {root_, root_ + "/Contents", res, res + "/en.lproj", res + "/fr.lproj",
                                 res + "/de.lproj", res + "/es.lproj"})
      mkdir(d.c_str(), 0700);
    vxtest::writeFile(root_ + "/Contents/Info.plist",
                      StringsXml("<dict><key>CFBundleIdentifier</key><string>org.example.fixture</string></dict>"));
    vxtest::writeFile(res + "/Picture.png", "png");
    vxtest::writeFile(res + "/NoType", "x");
    // Present in the French folder alone, so finding it proves that the localized folders are
    // searched too.
    vxtest::writeFile(res + "/fr.lproj/OnlyFrench.txt", "fr");
    vxtest::writeFile(res + "/en.lproj/Localizable.strings",
                      StringsXml("<dict><key>Hello</key><string>Hello</string>"
                                 "<key>Only English</key><string>English text</string></dict>"));
    // French deliberately lacks "Only English", which the fallback test relies on.
    vxtest::writeFile(res + "/fr.lproj/Localizable.strings",
                      StringsXml("<dict><key>Hello</key><string>Bonjour</string></dict>"));
    // Damaged tables: not a dictionary; holding a non-string.
    vxtest::writeFile(res + "/de.lproj/Localizable.strings", StringsXml("<array><string>Hallo</string></array>"));
    vxtest::writeFile(res + "/es.lproj/Localizable.strings",
                      StringsXml("<dict><key>Hello</key><integer>3</integer><key>Bye</key><string>Adios</string></dict>"));
  }
  std::string root_;
};

TEST_F(BundleTest, InfoDictionaryAndResourcePaths) {
  // LC_ALL and LC_MESSAGES outrank LANG, so both are cleared to let LANG decide.
  ScopedEnv env{{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "fr_FR.UTF-8"}};
  Bundle b(root_);
  EXPECT_TRUE(b.exists());
  EXPECT_EQ("org.example.fixture", b.infoDictionary().find("CFBundleIdentifier")->string());
  EXPECT_EQ(root_ + "/Contents/Resources", b.resourcePath());
  EXPECT_EQ(b.resourcePath() + "/Picture.png", b.pathForResource("Picture", "png"));
  // With an empty type no dot is added to the name.
  EXPECT_EQ(b.resourcePath() + "/NoType", b.pathForResource("NoType", ""));
  EXPECT_EQ(b.resourcePath() + "/fr.lproj/OnlyFrench.txt", b.pathForResource("OnlyFrench", "txt"));
  // Missing, a folder, or names that are not one safe path component.
  for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
           {"Picture", "tif"}, {"Missing", "png"}, {"en", "lproj"}, {"../Resources/Picture", "png"},
           {"Picture", "png/.."}, {"..", ""}, {"", "png"}, {"a b", "png"}, {"fr.lproj/OnlyFrench", "txt"}}) {
    SCOPED_TRACE(name + " . " + type);
    EXPECT_EQ("", b.pathForResource(name, type));
  }
  // No Info.plist, or one that is not a property list: an empty dictionary.
  Bundle missing(root_ + "-missing");
  EXPECT_FALSE(missing.exists());
  EXPECT_TRUE(missing.infoDictionary().isDictionary());
  EXPECT_EQ(0u, missing.infoDictionary().size());
  EXPECT_EQ("", missing.pathForResource("Picture", "png"));
  EXPECT_EQ("Hello", missing.localizedStringForKey("Hello"));
  // Cut short, an array, a FIFO (never waited on): an empty dictionary too;
  // the same for a strings table that is a FIFO.
  const std::string info = root_ + "/Contents/Info.plist";
  // Each damaged file is read through a new Bundle, since b has already answered from the good
  // Info.plist and may keep it.
  for (const std::string& bytes : {std::string("<plist><dict><key>x</key>"),
                                   StringsXml("<array><string>x</string></array>")}) {
    vxtest::writeFile(info, bytes);
    EXPECT_EQ(0u, Bundle(root_).infoDictionary().size());
  }
  // mkfifo fails on an existing path, so the file has to go first. Opening a FIFO for reading
  // normally blocks until a writer comes, and none ever does here; a reader that waited would hang
  // the test.
  ASSERT_EQ(0, unlink(info.c_str()));
  ASSERT_EQ(0, mkfifo(info.c_str(), 0600));
  EXPECT_EQ(0u, Bundle(root_).infoDictionary().size());
  const std::string table = root_ + "/Contents/Resources/en.lproj/Fifo.strings";
  ASSERT_EQ(0, mkfifo(table.c_str(), 0600));
  EXPECT_EQ("Hello", Bundle(root_).localizedStringForKey("Hello", "", "Fifo"));
}

// The first non-empty variable of LC_ALL, LC_MESSAGES and LANG decides, and the language is the
// part before the country, encoding or modifier. In the fourth case LC_ALL is unset, so
// "fr_CA@euro" gives "fr" although LANG asks for English. A language without a folder in the
// bundle ends at "en".
TEST_F(BundleTest, LocalizationComesFromTheEnvironment) {
  struct Case {
    // nullopt leaves the variable unset, while "" sets it to an empty value; the cases use both.
    std::optional<std::string> lcAll, lcMessages, lang;
    const char* localization;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, "en"},
      {std::nullopt, std::nullopt, "fr_FR.UTF-8", "fr"},
      {std::nullopt, std::nullopt, "fr", "fr"},
      {std::nullopt, "fr_CA@euro", "en_US.UTF-8", "fr"},
      {"en_GB", "fr_FR", "fr_FR", "en"},
      {"", "", "fr_BE", "fr"},              // empty variables are skipped
      {std::nullopt, std::nullopt, "xx_YY", "en"},  // no such localization
      {std::nullopt, std::nullopt, "C", "en"},
      {std::nullopt, std::nullopt, "../fr", "en"},  // never a path
      {std::nullopt, std::nullopt, "fr/../..", "en"},
      {std::nullopt, std::nullopt, "..", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang.value_or("(unset)"));
    ScopedEnv env{{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
    EXPECT_EQ(c.localization, Bundle(root_).localization());
  }
}

// English stands in for a table that is missing or unusable as a whole, not for one missing key.
// That is why "Only English" answers its own key under French although the English table has a
// text for it.
TEST_F(BundleTest, LocalizedStringsAndTheirFallbacks) {
  ScopedEnv env{{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "fr_FR.UTF-8"}};
  Bundle fr(root_);
  EXPECT_EQ("Bonjour", fr.localizedStringForKey("Hello", "", "Localizable"));
  // Without a table name the lookup uses Localizable, so this must match the line above.
  EXPECT_EQ("Bonjour", fr.localizedStringForKey("Hello"));
  // Missing in the chosen table: the value, else the key.
  EXPECT_EQ("Only English", fr.localizedStringForKey("Only English"));
  EXPECT_EQ("fallback", fr.localizedStringForKey("Missing", "fallback"));
  // An empty fallback counts as none, and the key itself comes back.
  EXPECT_EQ("Missing", fr.localizedStringForKey("Missing", ""));
  // A table the localization lacks comes from English; an unknown or unsafe
  // table name answers the fallback.
  vxtest::writeFile(root_ + "/Contents/Resources/en.lproj/PaperSizes.strings",
                    StringsXml("<dict><key>iso-a4</key><string>A4</string></dict>"));
  // The table was written after fr had already answered lookups, so this passes only if a table is
  // looked for when it is first asked for, not when the bundle is built.
  EXPECT_EQ("A4", fr.localizedStringForKey("iso-a4", "", "PaperSizes"));
  EXPECT_EQ("iso-a4", fr.localizedStringForKey("iso-a4", "", "NoSuchTable"));
  EXPECT_EQ("Hello", fr.localizedStringForKey("Hello", "", "../en.lproj/Localizable"));
  // A table that is not a dictionary falls back to English; a non-string
  // entry answers the fallback, its string neighbours are read.
  {
    // Only LANG is replaced; the outer scope still keeps the other two variables cleared, and LANG
    // returns to French at the closing brace.
    ScopedEnv de{{"LANG", "de_DE"}};
    EXPECT_EQ("Hello", Bundle(root_).localizedStringForKey("Hello"));
  }
  {
    ScopedEnv es{{"LANG", "es_ES"}};
    Bundle b(root_);
    EXPECT_EQ("Hello", b.localizedStringForKey("Hello"));
    // The integer under "Hello" spoils that entry alone, so "Bye" from the same table is still
    // answered.
    EXPECT_EQ("Adios", b.localizedStringForKey("Bye"));
  }
}

TEST_F(BundleTest, FrameworkBundleIsFoundThroughTheEnvironment) {
  {
    ScopedEnv env{{vxplat::kFrameworkBundleVariable, root_}};
    // The path comes back exactly as the variable gives it.
    EXPECT_EQ(root_, vxplat::FrameworkBundlePath());
    EXPECT_EQ("org.example.fixture", vxplat::FrameworkBundle().infoDictionary().find("CFBundleIdentifier")->string());
  }
  {
    // A missing folder: a bundle without resources, every lookup its fallback.
    ScopedEnv env{{vxplat::kFrameworkBundleVariable, root_ + "/nowhere"}};
    Bundle b = vxplat::FrameworkBundle();
    EXPECT_FALSE(b.exists());
    EXPECT_EQ("", b.pathForResource("Picture", "png"));
    EXPECT_EQ("Hello", b.localizedStringForKey("Hello"));
  }
  {
    // An empty variable counts as unset and the default location applies. Only the folder name is
    // checked, as what precedes it depends on where the program is installed.
    ScopedEnv env{{vxplat::kFrameworkBundleVariable, std::string()}};
    EXPECT_NE(std::string::npos, vxplat::FrameworkBundlePath().find("/VarnixScan.framework"));
  }
}

}  // namespace

/*
 * Checks the lookups between keys and localized names for papers, selections, profiles and units,
 * plus profile icons and language-dependent defaults. The fixture writes a small framework bundle
 * and a devices folder into a temporary directory, then points the library at them through
 * environment variables. Because the strings class and the product loader are used through static
 * calls, state can outlive a test, so both are reset whenever the language changes and again at
 * teardown. Device profiles reach the strings class only after a test writes a device bundle and
 * calls reloadProfilesForDevice.
 */
#include "framework/profile/ZQProfileStrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/support/KJProductLoader.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;

namespace {

// A framework bundle with English, Japanese and French tables, and a
// devices folder; the locale is set per case through LANG.
class ProfileStringsTest : public ::testing::Test {
 protected:
  // The tables are written before the variables are set, and setLang comes last because its resets
  // must precede the first lookup of the test.
  void SetUp() override {
    dir = makeTempDir("pstrings");
    const std::string res = dir + "VarnixScan.framework/Contents/Resources";
    // The tables differ on purpose: only French translates a unit, Japanese has no unit entries,
    // and German carries a language name that matches none of the others. PaperSizes exists in
    // English alone and leaves out na-legal, which a test relies on.
    Python("import os\n"
           "def table(lang, d):\n"
           "  os.makedirs('" + res + "/' + lang + '.lproj', exist_ok=True)\n"
           "  plistlib.dump(d, open('" + res + "/' + lang + '.lproj/Localizable.strings', 'wb'))\n"
           "table('en', {'Default Language': 'English', 'Choose when scan begins': 'Choose when scan begins',"
           " 'Scan Profile Chooser...': 'Scan Profile Chooser...', 'pixels/inch': 'pixels/inch',"
           " 'pixels/cm': 'pixels/cm'})\n"
           "table('ja', {'Default Language': 'Japanese'})\n"
           "table('fr', {'Default Language': 'French', 'pixels/cm': 'pixels/cm (fr)'})\n"
           "table('de', {'Default Language': 'Klingon'})\n"
           "os.makedirs('" + res + "/en.lproj', exist_ok=True)\n"
           "plistlib.dump({'iso-a4': 'A4', 'na-letter': 'US Letter'}, open('" + res +
           "/en.lproj/PaperSizes.strings', 'wb'))\n"
           "os.makedirs('" + dir + "devices', exist_ok=True)\n");
    setenv(vxplat::kFrameworkBundleVariable, (dir + "VarnixScan.framework").c_str(), 1);
    setenv(kDevicesPathVariable, (dir + "devices").c_str(), 1);
    // Both variables take precedence over LANG in the POSIX locale order, so a value inherited
    // from the shell would override what setLang chooses.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setLang("en_US.UTF-8");
  }
  // The variables go first, so nothing loaded after the resets can pick up this test's directory.
  void TearDown() override {
    unsetenv(vxplat::kFrameworkBundleVariable);
    unsetenv(kDevicesPathVariable);
    unsetenv("LANG");
    ZQProfileStrings::ResetForTests();
    KJProductLoader::ResetForTests();
  }
  // The environment changes before the resets, so whatever is loaded next is loaded under the new
  // language.
  void setLang(const std::string& lang) {
    setenv("LANG", lang.c_str(), 1);
    ZQProfileStrings::ResetForTests();
    KJProductLoader::ResetForTests();
  }
  // Runs the body as a script with plistlib already imported; any other module has to be imported
  // by the body itself. ASSERT_EQ needs a void function and, on failure, returns from this helper
  // only, not from its caller.
  void Python(const std::string& body) {
    writeFile(dir + "w.py", "import plistlib\n" + body);
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "w.py'"), 0);
  }
  // A device bundle "Scanner9" whose profiles are the Python dict `profiles`.
  void Device(const std::string& profiles) {
    // The profiles text is pasted into the script unquoted, so it must be a valid Python
    // expression. It lands two levels down, in the inner Profiles dictionary beside LastProfileID.
    Python("import os\nb = '" + dir + "devices/Scanner9.kJProduct/Contents'\n"
           "os.makedirs(b, exist_ok=True)\n"
           "plistlib.dump({'kJDevicePID': 'ZQ09', 'kJDeviceExtras': {'Profiles': {'LastProfileID': 3, 'Profiles': " +
           profiles + "}}}, open(b + '/Info.plist', 'wb'))\n");
  }
  // File names are appended without a separator, so the value has to end in a slash.
  std::string dir;
};

TEST_F(ProfileStringsTest, PapersSelectionsAndIcons) {
  struct Paper {
    const char* key;
    // Empty for a paper that has no known size, as with iso-a3.
    std::optional<ZQRect> rect;
  };
  const Paper papers[] = {{"iso-a4", ZQRect(0, 0, 594.99f, 841.98f)},
                          {"na-legal", ZQRect(0, 0, 612, 1008)},
                          {"na-letter", ZQRect(0, 0, 612, 792)},
                          {"iso-a3", std::nullopt}};
  for (const auto& p : papers) EXPECT_EQ(ZQProfileStrings::paperSizeForKey(std::string(p.key)), p.rect) << p.key;
  EXPECT_FALSE(ZQProfileStrings::paperSizeForKey(std::nullopt));
  // The unknown iso-a3 is dropped and the remaining names keep the order of the list.
  EXPECT_EQ(ZQProfileStrings::localizedPaperNamesFromList({"iso-a4", "iso-a3", "na-letter"}),
            (std::vector<std::string>{"A4", "US Letter"}));
  // PaperSizes has no entry for na-legal, so the key doubles as the name and maps back to itself.
  EXPECT_EQ(ZQProfileStrings::keyForLocalizedPaperName(std::string("na-legal")), "na-legal");  // untranslated
  EXPECT_EQ(ZQProfileStrings::allLocalizedPaperNames().size(), 3u);

  EXPECT_EQ(ZQProfileStrings::keyForLocalizedSelectionName(std::string("Choose when scan begins")),
            "Choose when scan begins");
  EXPECT_FALSE(ZQProfileStrings::localizedSelectionNameForKey(std::nullopt));

  struct Icon {
    // An empty optional leaves its key out of the profile altogether.
    std::optional<vxplat::PlistValue> type, image;
    const char* name;
  };
  using P = vxplat::PlistValue;
  // The type picks the base name and the image type the suffix: "S" with 6 gives
  // Profile_Slides-BW, with 5 Profile_Slides-Gray, with 1 no suffix. A known type without an image
  // type still falls back to Profile_Unknown.
  const Icon icons[] = {{P::String("S"), P::Integer(6), "Profile_Slides-BW"},
                        {P::String("S"), P::Integer(5), "Profile_Slides-Gray"},
                        {P::String("S"), P::Integer(1), "Profile_Slides"},
                        {P::String("S"), std::nullopt, "Profile_Unknown"},
                        {P::String("D"), P::Integer(5), "Profile_Documents-Gray"},
                        {P::String("X"), P::Integer(5), "Profile_Unknown"},
                        {std::nullopt, P::Integer(5), "Profile_Unknown"}};
  for (const auto& c : icons) {
    P profile = P::Dictionary();
    if (c.type) profile.set(k_profile_type_key, *c.type);
    if (c.image) profile.set(k_profile_image_type_key, *c.image);
    EXPECT_EQ(ZQProfileStrings::profileIconForProfile(&profile), c.name);
  }
  EXPECT_EQ(ZQProfileStrings::profileIconForProfile(nullptr), "Profile_Unknown");
}

TEST_F(ProfileStringsTest, ProfileNamesInNumberOrderBetweenTheSpecialEntries) {
  // Before any device is loaded the profile section is empty, which leaves its two separators side
  // by side.
  EXPECT_EQ(ZQProfileStrings::sortedProfileNames(), (std::vector<std::string>{"Choose when scan begins", "-", "-",
                                                                              "Scan Profile Chooser..."}));
  // The digits after the prefix are hexadecimal, so 0a420009, 0a42000a and 0a420010 run Nine, Ten,
  // Sixteen; sorting by display name would put Sixteen before Ten. The S_ entry holds a string
  // instead of a dictionary and is left out of the list.
  Device("{'P_0a420010': {'prDisplayName': 'Sixteen'}, 'P_0a42000a': {'prDisplayName': 'Ten'},"
         " 'D_0a420009': {'prDisplayName': 'Nine'}, 'S_0a420001': 'not a profile'}");
  ZQProfileStrings::reloadProfilesForDevice(std::string("Scanner9"));
  EXPECT_EQ(ZQProfileStrings::sortedProfileNames(),
            (std::vector<std::string>{"Choose when scan begins", "-", "Nine", "Ten", "Sixteen", "-",
                                      "Scan Profile Chooser..."}));
  EXPECT_EQ(ZQProfileStrings::profileKeyForLocalizedName(std::string("Ten")), "P_0a42000a");
  EXPECT_EQ(ZQProfileStrings::profileLocalizedNameForKey(std::string("D_0a420009")), "Nine");
  // A separator is shown in the list but stands for no profile, so it has no key, whereas the two
  // special entries map to fixed keys.
  EXPECT_FALSE(ZQProfileStrings::profileKeyForLocalizedName(std::string("-")));
  EXPECT_FALSE(ZQProfileStrings::profileKeyForLocalizedName(std::nullopt));
  EXPECT_EQ(ZQProfileStrings::profileKeyForLocalizedName(std::string("Choose when scan begins")), "__NO_PROFILE__");
  EXPECT_EQ(ZQProfileStrings::profileKeyForLocalizedName(std::string("Scan Profile Chooser...")),
            "__SELECT_PROFILE__");
  // A device that cannot be read keeps the names it had.
  ZQProfileStrings::reloadProfilesForDevice(std::string("Missing"));
  EXPECT_EQ(ZQProfileStrings::profileLocalizedNameForKey(std::string("P_0a420010")), "Sixteen");
}

TEST_F(ProfileStringsTest, LanguageDefaultsFollowTheLocalizationThenTheLocale) {
  struct Case {
    const char* messages;  // picks the localization (with LANG)
    const char* lang;
    const char* ocr;
    const char* units;
  };
  // The French row shows LC_MESSAGES choosing the table over LANG, and the unit then comes back in
  // its French wording. The en_US and en_GB rows share one English table, so only the region
  // separates inches from centimetres.
  const Case cases[] = {
      {"", "ja_JP.UTF-8", "400", "pixels/cm"},    // Japanese localization
      {"", "ja_US.UTF-8", "400", "pixels/inch"},  // whatever the system's region
      {"", "ko_KR.UTF-8", "300", "pixels/inch"},  // no Korean table: English wins over the locale
      {"fr_FR", "en_US.UTF-8", "300", "pixels/cm (fr)"},  // French localization on an English system
      {"", "en_US.UTF-8", "300", "pixels/inch"},  // the current locale decides
      {"", "en_GB.UTF-8", "300", "pixels/cm"},
      {"", "de_DE.UTF-8", "300", "pixels/cm"},    // "Default Language" outside the table: the locale
      {"", "xx_LR", "300", "pixels/inch"},        // no such localization: English
  };
  for (const auto& c : cases) {
    if (*c.messages)
      setenv("LC_MESSAGES", c.messages, 1);
    else
      unsetenv("LC_MESSAGES");
    // Has to follow the LC_MESSAGES change, because the resets inside it make both variables take
    // effect together.
    setLang(c.lang);
    EXPECT_EQ(ZQProfileStrings::optimalResolutionForOCR(), c.ocr) << c.messages << " " << c.lang;
    EXPECT_EQ(ZQProfileStrings::defaultLocalizedUnits(), c.units) << c.messages << " " << c.lang;
  }
  // TearDown does not clear LC_MESSAGES, so the test that sets it does.
  unsetenv("LC_MESSAGES");
  setLang("en_US.UTF-8");
  EXPECT_EQ(ZQProfileStrings::unitsForLocalizedUnits(std::string("pixels/cm")), "pixels/cm");
  EXPECT_EQ(ZQProfileStrings::allLocalizedUnits().size(), 2u);
}

}  // namespace

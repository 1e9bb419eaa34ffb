#include <QColor>
#include <sys/stat.h>

#include "tests/framework/destination/DestinationFixture.h"

namespace desttest {
namespace {

QColor FirstPixel(const ZQDestinationIcon& icon) { return QColor(icon.image.representations.front().pixel(1, 1)); }

TEST_F(DestinationTest, TheBundleIsTheFirstExistingSearchPath) {
  Destinations("{}", "{}", installed);
  EXPECT_EQ(ZQDestinationBundle::destinationBundlePath().value_or("none"), installed);
  EXPECT_EQ(ZQDestinationBundle::destinationDictionaryPath().value_or("none"), installed + "/Contents/Live.plist");
  EXPECT_EQ(ZQDestinationBundle::destinationDefaultDictionaryPath().value_or("none"),
            installed + "/Contents/Factory.plist");
  Destinations("{}");
  EXPECT_EQ(ZQDestinationBundle::destinationBundlePath().value_or("none"), user);

  // Without the destinations file's name there is no bundle, whatever exists.
  Info("['" + user + "']", false);
  EXPECT_FALSE(ZQDestinationBundle::destinationBundlePath());
  EXPECT_FALSE(ZQDestinationBundle::destinationDictionaryPath());
  EXPECT_FALSE(ZQDestinationBundle::destinationDictionary());
  PlistValue any = PlistValue::Dictionary();
  EXPECT_FALSE(ZQDestinationBundle::saveDestinationDictionary(&any));
}

TEST_F(DestinationTest, AnInstalledBundleIsCopiedToTheUsersPlaceBeforeUse) {
  Info("['~/.local/share/varnixscan/Destinations.bundle', '" + installed + "']");
  Destinations(kFourDestinations, "{}", installed);
  const std::string mine = home + "/.local/share/varnixscan/Destinations.bundle";
  ASSERT_EQ(ZQDestinationBundle::destinationBundlePath().value_or("none"), mine);
  EXPECT_EQ(vxtest::readFile(mine + "/Contents/Live.plist"), vxtest::readFile(installed + "/Contents/Live.plist"));
  EXPECT_FALSE(vxtest::readFile(mine + "/Contents/Resources/en.lproj/InfoPlist.strings").empty());

  std::optional<PlistValue> file = ZQDestinationBundle::destinationDictionary();
  ASSERT_TRUE(file);
  file->set("currentDestination", PlistValue::String("P_0004"));
  EXPECT_TRUE(ZQDestinationBundle::saveDestinationDictionary(&*file));
  EXPECT_EQ(Saved("d['currentDestination']", mine), "P_0004");
  EXPECT_EQ(Saved("d['currentDestination']", installed), "A_0001");
  // No temporary folder is left beside the copy.
  std::string listing;
  vxtest::runCommand("ls -a '" + home + "/.local/share/varnixscan'", &listing);
  EXPECT_EQ(listing, ".\n..\nDestinations.bundle\n");
}

TEST_F(DestinationTest, FilesThatDoNotParseReadAsNoneAndSavesAreWhole) {
  Destinations("{}");
  for (const char* bytes : {"not a property list", "<?xml version=\"1.0\"?><plist><array/></plist>", ""}) {
    SCOPED_TRACE(bytes);
    vxtest::writeFile(LiveFile(), bytes);
    EXPECT_FALSE(ZQDestinationBundle::destinationDictionary());
  }
  ::unlink(LiveFile().c_str());
  EXPECT_FALSE(ZQDestinationBundle::destinationDictionary());
  // A planted link is not read through.
  Python("plistlib.dump({'a': 1}, open('" + dir + "elsewhere.plist', 'wb'))\n"
         "os.symlink('" + dir + "elsewhere.plist', '" + LiveFile() + "')\n");
  EXPECT_FALSE(ZQDestinationBundle::destinationDictionary());

  // Nor saved over: the link and its target stay as they are.
  PlistValue d = Parse(kFourDestinations);
  EXPECT_FALSE(ZQDestinationBundle::saveDestinationDictionary(&d));
  EXPECT_EQ(Saved("plistlib.load(open('" + dir + "elsewhere.plist', 'rb'))"), "{'a': 1}");
  struct stat st;
  ASSERT_EQ(::lstat(LiveFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ::unlink(LiveFile().c_str());
  EXPECT_TRUE(ZQDestinationBundle::saveDestinationDictionary(&d));
  EXPECT_EQ(Saved("sorted(d['ZQSDDestinations'])"), "['A_0001', 'F_0002', 'M_0003', 'P_0004']");
  // A tree that cannot be written (a NUL in a key) leaves the file as it was.
  PlistValue bad = d;
  bad.set(std::string("a\0b", 3), PlistValue::Integer(1));
  EXPECT_FALSE(ZQDestinationBundle::saveDestinationDictionary(&bad));
  EXPECT_EQ(Saved("d['Next_Destination_Index']"), "4");
  EXPECT_FALSE(ZQDestinationBundle::saveDestinationDictionary(nullptr));
}

// The destinations file is a settings file: a regular file of this user,
// within the property-list bound, reached through the bundle and its
// "Contents" without following a link. Anything else is neither read nor
// saved over or through (a file too large to read is replaced by a save),
// and the refusal is logged.
TEST_F(DestinationTest, OnlyASettingsFileIsReadOrSavedAndEachRefusalIsLogged) {
  struct Case {
    const char* what;
    bool contents;      // the bundle `b` gets its own "Contents" folder first
    const char* plant;  // Python making the fault at `b` (elsewhere: `e`)
    const char* logged;
    bool saves = false;  // a save replaces it (a file of ours, only too large to read)
  } cases[] = {
      {"a link", true, "os.symlink(e + '/Contents/Live.plist', b + '/Contents/Live.plist')",
       "/Contents/Live.plist: is a symbolic link"},
      {"a FIFO", true, "os.mkfifo(b + '/Contents/Live.plist')", "/Contents/Live.plist: not a regular file (a FIFO)"},
      {"a folder", true, "os.mkdir(b + '/Contents/Live.plist')",
       "/Contents/Live.plist: not a regular file (a folder)"},
      {"30 MB", true, "open(b + '/Contents/Live.plist', 'wb').write(b' ' * (30 << 20))", "larger than 16777216 bytes", true},
      {"another user's", true,
       "shutil.copy(e + '/Contents/Live.plist', b + '/Contents/Live.plist'); "
       "os.chown(b + '/Contents/Live.plist', 65534, 65534)",
       "/Contents/Live.plist: belongs to another user (uid 65534)"},
      {"a linked Contents", false, "os.symlink(e + '/Contents', b + '/Contents')",
       "Destinations.bundle/Contents is a symbolic link"},
      {"a linked bundle", false, "os.rmdir(b); os.symlink(e, b)", "user/Destinations.bundle is a symbolic link"},
  };
  const std::string elsewhere = dir + "elsewhere/Destinations.bundle";
  Destinations(kFourDestinations, "{}", elsewhere);
  const std::string kept = vxtest::readFile(elsewhere + "/Contents/Live.plist");
  PlistValue d = Parse("{'ZQSDDestinations': {}, 'currentDestination': 'none'}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Python("import shutil\nb, e = '" + user + "', '" + elsewhere + "'\n"
           "if os.path.islink(b): os.unlink(b)\n"
           "shutil.rmtree(b, ignore_errors=True)\nos.makedirs(b)\n" +
           (c.contents ? "os.makedirs(b + '/Contents')\n" : "") + c.plant + "\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ZQDestinationBundle::destinationDictionary());
    EXPECT_EQ(ZQDestinationBundle::saveDestinationDictionary(&d), c.saves);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.logged), std::string::npos) << said;
    EXPECT_EQ(vxtest::readFile(elsewhere + "/Contents/Live.plist"), kept) << "nothing is written through a link";
  }
  Python("import shutil\nb = '" + user + "'\nos.unlink(b)\nos.makedirs(b + '/Contents')\n");
  EXPECT_TRUE(ZQDestinationBundle::saveDestinationDictionary(&d));
  EXPECT_EQ(Saved("d['currentDestination']"), "none");
}

TEST_F(DestinationTest, NamesLocalizeThroughTheDestinationBundle) {
  Destinations("{}");
  EXPECT_EQ(ZQDestinationBundle::localizedStringForKey("Printer Destination"), "Imprimante");
  EXPECT_EQ(ZQDestinationBundle::localizedStringForKey("No Such Key"), "No Such Key");
  ::rename(user.c_str(), (dir + "gone").c_str());
  EXPECT_EQ(ZQDestinationBundle::localizedStringForKey("Printer Destination"), "Printer Destination");
}

TEST_F(DestinationTest, CellIconsByType) {
  Destinations("{}");
  // Each destination (a Python dict) with the colour of the picture chosen.
  const QColor unknown(200, 0, 0), app(200, 200, 0), folder(0, 200, 0), printer(0, 0, 200);
  const std::string missingApp = dir + "apps/Gone";
  const std::string fullApp = dir + "apps/Preview";
  const std::vector<std::pair<std::string, QColor>> cases = {
      {"{'ZQSDType': 'Application'}", app},  // "Preview" by default, found by name
      {"{'ZQSDType': 'Application', 'ZQSDApplicationPath': 'Preview'}", app},
      {"{'ZQSDType': 'Application', 'ZQSDApplicationPath': '" + fullApp + "'}", app},
      {"{'ZQSDType': 'Application', 'ZQSDApplicationPath': '" + missingApp + "'}", unknown},
      {"{'ZQSDType': 'Application', 'ZQSDApplicationPath': 'Unheard'}", unknown},
      {"{'ZQSDType': 'Finder'}", folder},  // the Documents folder
      {"{'ZQSDType': 'Finder', 'ZQSDSaveToFileConfigData': 'not a dictionary'}", folder},
      {"{'ZQSDType': 'Mail'}", unknown},  // no mail application installed
      {"{'ZQSDType': 'Print'}", printer},
      {"{'ZQSDType': 'Workflow'}", unknown},
      {"{'ZQSDType': 7}", unknown},
      {"{}", unknown},
  };
  for (const auto& [text, colour] : cases) {
    SCOPED_TRACE(text);
    const PlistValue d = Parse(text);
    std::optional<ZQDestinationIcon> icon = ZQDestinationBundle::cellIconForDestination(&d);
    ASSERT_TRUE(icon);
    EXPECT_EQ(FirstPixel(*icon), colour);
    EXPECT_EQ(icon->width, 48);
    EXPECT_EQ(icon->height, 48);
  }
  std::optional<ZQDestinationIcon> none = ZQDestinationBundle::cellIconForDestination(nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(FirstPixel(*none), unknown);
  EXPECT_EQ(none->width, 32);
  EXPECT_EQ(none->height, 32);

  // By key: the entry of the file; an absent key gives the unknown picture.
  Destinations(kFourDestinations);
  EXPECT_EQ(FirstPixel(*ZQDestinationBundle::iconForDestinationKey("P_0004")), printer);
  EXPECT_EQ(ZQDestinationBundle::iconForDestinationKey("P_0009")->width, 32);
  // Without any unknown picture there is no icon.
  ::unlink((res + "/Destination_Unknown.png").c_str());
  EXPECT_FALSE(ZQDestinationBundle::cellIconForDestination(nullptr));
}

TEST_F(DestinationTest, ImagesAreLookedUpByExtensionInOrder) {
  // A "tif" that does not decode is passed over for the "png".
  vxtest::writeFile(res + "/Only.tif", "not an image");
  Python("from PIL import Image\nImage.new('RGB', (5, 7), (1, 2, 3)).save('" + res + "/Only.png')\n");
  std::optional<IconImage> image = ZQDestinationBundle::imageForName("Only");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->representations.front().width(), 5);
  EXPECT_FALSE(ZQDestinationBundle::imageForName("Missing"));
  EXPECT_FALSE(ZQDestinationBundle::imageForName("../Resources/Only"));
}

}  // namespace
}  // namespace desttest

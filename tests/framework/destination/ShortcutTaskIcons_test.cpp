/*
 * Has the icon of a product's shortcut task rebuilt and checks what lands on disk. A product is
 * written into the installed devices folder, the shared loader picks it up from there, and the
 * update puts its result into a copy of the product in the user's devices folder, which the tests
 * read back with Python. The folders reach the loader through an environment variable and the
 * loader outlives a call, so it has to be reset once the folders or the product have changed.
 */
#include "framework/destination/ShortcutTaskIcons.h"

#include "tests/framework/destination/DestinationFixture.h"

namespace desttest {
namespace {

class ShortcutIconTest : public DestinationTest {
 protected:
  // The base class runs first because `dir` is needed for the two folders. The loader is reset
  // after the variable is set, so that the one made next starts from these folders. The installed
  // folder is not made here; Product makes it.
  void SetUp() override {
    DestinationTest::SetUp();
    devicesUser = dir + "devices-user";
    devicesInstalled = dir + "devices-installed";
    Python("os.makedirs('" + devicesUser + "', exist_ok=True)\n");
    setenv(kDevicesPathVariable, (devicesUser + ":" + devicesInstalled).c_str(), 1);
    // Notifications go to a function that does nothing, so an update in the test reaches no one
    // outside it.
    SetProductNotificationPoster([](const std::string&, const OptValue&) {});
    KJProductLoader::ResetForTests();
    Destinations(kFourDestinations);
  }
  // The variable, the poster and the loader belong to the process and not to the fixture, so
  // whatever stayed set would reach the tests that run after this one. The base class is torn down
  // last, in the reverse of SetUp.
  void TearDown() override {
    unsetenv(kDevicesPathVariable);
    SetProductNotificationPoster(nullptr);
    KJProductLoader::ResetForTests();
    DestinationTest::TearDown();
  }
  // The installed product "Flat" with one task of the shortcut `key`,
  // whose profile and destination keys are the Python values given.
  void Product(const std::string& key, const std::string& profile, const std::string& destination) {
    // The profile and destination are pasted as Python source: a string brings its own quotes,
    // None leaves the key out, and 7 stores a number. The task's event ID and the shortcut's key
    // are the same `key`, which ties the two together. The icon starts as 'Old', so a changed name
    // can be told from an untouched one.
    const std::string b = devicesInstalled + "/Flat.kJProduct/Contents";
    Python("os.makedirs('" + b + "', exist_ok=True)\n"
           "s = {}\n"
           "if " + profile + " is not None: s['Profile'] = " + profile + "\n"
           "if " + destination + " is not None: s['Destination'] = " + destination + "\n"
           "plistlib.dump({'kJDevicePID': '0a42', 'kJDeviceTasks': [{'DisplayName': 'Scan', 'ExecuteEventClass':"
           " '0a42', 'ExecuteEventID': '" + key + "', 'DisplayIcon': 'Old'}], 'kJDeviceExtras': {'Shortcuts':"
           " {'Next ID': 2, 'Shortcuts': {'" + key + "': s}}, 'Profiles': {'Profiles': {'P_0a420001':"
           " {'prScanType': 'P', 'tImageType': 2, 'prDisplayName': 'Photo'}}}}}, open('" + b + "/Info.plist', 'wb'))\n");
  }
  std::string UserFile() const { return devicesUser + "/Flat.kJProduct/Contents/Info.plist"; }
  // Evaluates a Python expression in which `d` is the user's copy of the plist, and returns what
  // it prints without the final newline. The copy must exist already, so it is called after an
  // update that writes.
  std::string Task(const std::string& expression) {
    std::string out;
    Python("d = plistlib.load(open('" + UserFile() + "', 'rb'))\nprint(" + expression + ")\n", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string devicesUser, devicesInstalled;
};

TEST_F(ShortcutIconTest, AComposedIconIsWrittenIntoTheUsersCopy) {
  Product("ZQ01", "'P_0a420001'", "'F_0002'");
  updateIconForKJTaskIndex(KJProductLoader::sharedKJProductLoader(), 0, "Flat");
  EXPECT_EQ(Task("d['kJDeviceTasks'][0]['DisplayIcon']"), "ZQ01");
  const std::string icon = devicesUser + "/Flat.kJProduct/Contents/Resources/ZQ01.icns";
  std::string listing;
  // Listing the file with icns2png shows that it is a real icns and not just a file of that name;
  // the assertion stops the test with the tool's output if it is not.
  ASSERT_EQ(vxtest::runCommand("icns2png -l '" + icon + "' 2>&1", &listing), 0) << listing;
  EXPECT_NE(listing.find("128x128"), std::string::npos) << listing;
  // Nothing is written into the installed bundle.
  EXPECT_TRUE(vxtest::readFile(devicesInstalled + "/Flat.kJProduct/Contents/Resources/ZQ01.icns").empty());
}

TEST_F(ShortcutIconTest, AProfileKeyOfNoProfileGetsTheDefaultIcon) {
  // The key has the form of a profile key, but the product's one profile is P_0a420001. A key that
  // finds nothing still changes the icon, to ZQScan, while a missing key, as in the next test,
  // changes nothing.
  Product("ZQ01", "'P_0a42ffff'", "'F_0002'");
  updateIconForKJTaskIndex(KJProductLoader::sharedKJProductLoader(), 0, "Flat");
  EXPECT_EQ(Task("d['kJDeviceTasks'][0]['DisplayIcon']"), "ZQScan");
}

TEST_F(ShortcutIconTest, MissingPiecesAndUnsafeKeysChangeNothing) {
  struct Case {
    const char* key;
    const char* profile;
    const char* destination;
    std::int32_t index;
  };
  // Index 3 lies past the product's single task. The last two keys matter because the key becomes
  // a file name, as in ZQ01.icns.
  const Case cases[] = {
      {"ZQ01", "None", "'F_0002'", 0},        {"ZQ01", "'P_0a420001'", "None", 0},
      {"ZQ01", "'P_0a420001'", "7", 0},       {"ZQ01", "'P_0a420001'", "'F_0002'", 3},
      {"..", "'P_0a420001'", "'F_0002'", 0},   {"a b", "'P_0a420001'", "'F_0002'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.profile + " " + c.destination);
    Product(c.key, c.profile, c.destination);
    // Product has just rewritten the same bundle, and the shared loader must not answer from the
    // round before.
    KJProductLoader::ResetForTests();
    updateIconForKJTaskIndex(KJProductLoader::sharedKJProductLoader(), c.index, "Flat");
    // readFile giving nothing stands for no user's copy having been made, so the installed product
    // remains the one in force.
    EXPECT_TRUE(vxtest::readFile(UserFile()).empty());
  }
  updateIconForKJTaskIndex(KJProductLoader::sharedKJProductLoader(), 0, "NoSuchDevice");
  // Without the destination's picture nothing is written either.
  Product("ZQ01", "'P_0a420001'", "'F_0002'");
  KJProductLoader::ResetForTests();
  ::unlink((res + "/Destination_Unknown.png").c_str());
  ::unlink((res + "/Folder_Documents.png").c_str());
  // The picture can come from the two files just removed or from the workspace's table, so all of
  // these have to go. The table is handed over again after it is emptied.
  table.pictures.clear();
  vxplat::SetWorkspaceForTests(table);
  updateIconForKJTaskIndex(KJProductLoader::sharedKJProductLoader(), 0, "Flat");
  EXPECT_TRUE(vxtest::readFile(UserFile()).empty());
}

}  // namespace
}  // namespace desttest

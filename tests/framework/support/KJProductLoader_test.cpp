/*
 * Runs the product loader against bundles that Python's plistlib writes into temporary folders, so
 * the loader's reading and writing are checked by an independent property list implementation. The
 * fixture puts a user folder ahead of an installed one on the search path, resets the shared
 * loader around each of its tests and records the notifications posted. The tests cover lookup,
 * caching, saving into the user's copy, factory reset, task archives and malformed data. Two
 * further groups check the device bundles of the test tree and the image lookup by name.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/support/CharCodeUtils.h"
#include "framework/support/KJProductLoader.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;

namespace {

// Gives each test its own folders and a loader without earlier state. The loader is a process-wide
// singleton, so both the environment variable and the poster have to be undone in `TearDown`, or a
// later test would see them.
class KJProductLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = makeTempDir("loader");
    user = dir + "user";
    installed = dir + "installed";
    runCommand("mkdir -p '" + user + "' '" + installed + "'");
    // The order is the priority: user before installed. The folder in between does not exist, so
    // each lookup that reaches the installed bundles also shows that a missing folder is passed
    // over.
    setenv(kDevicesPathVariable, (user + ":" + dir + "missing:" + installed).c_str(), 1);
    KJProductLoader::ResetForTests();
    // The callback holds `this`, so it must be removed before the fixture is destroyed.
    SetProductNotificationPoster([this](const std::string& name, const OptValue&) { posted.push_back(name); });
  }
  void TearDown() override {
    unsetenv(kDevicesPathVariable);
    SetProductNotificationPoster(nullptr);
    KJProductLoader::ResetForTests();
  }
  // Runs `body` as a script and fails the test when it exits with an error. The assertion returns
  // from this helper only; the calling test goes on.
  void Python(const std::string& body, std::string* out = nullptr) {
    writeFile(dir + "w.py", "import plistlib, os, sys\n" + body);
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "w.py'", out), 0);
  }
  // A bundle `folder`/`name`.kJProduct whose live file is the Python
  // expression `live` and factory file `factory` (none when empty).
  void Product(const std::string& folder, const std::string& name, const std::string& live,
               const std::string& factory = "") {
    // `live` and `factory` are pasted into the script as source text, so they must be valid
    // Python, with `True` and `False` spelled that way.
    std::string b = folder + "/" + name + ".kJProduct/Contents";
    Python("os.makedirs('" + b + "', exist_ok=True)\n"
           "plistlib.dump(" + live + ", open('" + b + "/Info.plist', 'wb'))\n" +
           (factory.empty() ? "" : "plistlib.dump(" + factory + ", open('" + b + "/DefaultInfo.plist', 'wb'))\n"));
  }
  // The Python expression read back from `file` by plistlib.
  std::string Reread(const std::string& file, const std::string& expression) {
    // `print` ends its output with a newline, which is stripped here. Results are Python's own
    // text, so a boolean comes back as "True" or "False".
    std::string out;
    Python("d = plistlib.load(open('" + file + "', 'rb'))\nprint(" + expression + ")\n", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // One product with a single task and the shortcut that belongs to it, tied together by the key
  // ZQ00. `extra` lands inside kJDeviceExtras after another entry, so it must begin with a comma.
  static std::string Live(const std::string& pid, const std::string& extra = "") {
    return "{'kJDevicePID': '" + pid + "', 'kJDeviceTasks': [{'DisplayName': 'Scan', 'ExecuteEventClass': '" + pid +
           "', 'ExecuteEventID': 'ZQ00'}], 'kJDeviceExtras': {'Shortcuts': {'Next ID': 1, 'Shortcuts': {'ZQ00': "
           "{'Profile': 'p', 'Destination': 'd'}}}" + extra + "}}";
  }
  std::string dir, user, installed;
  // Names of the notifications in the order they were posted; their values are ignored.
  std::vector<std::string> posted;
};

TEST_F(KJProductLoaderTest, BundlesAreFoundByProductIdOrDeviceName) {
  Product(installed, "Bare", Live("0a42"));
  Product(installed, "Prefixed", Live("0x0b42"));
  Product(installed, "Upper", Live("0C42"));
  KJProductLoader& l = KJProductLoader::sharedKJProductLoader();
  EXPECT_EQ(&l, &KJProductLoader::sharedKJProductLoader());
  struct Case {
    const char* device;
    const char* bundle;  // null: none
  };
  // An id is matched after a lower-case "0x", and the stored id may have that prefix or not.
  // Letter case counts: "0x0c42" does not find the stored "0C42". Names with a path separator or a
  // leading dot, and the empty name, are refused even where the path would lead to a real bundle.
  const Case cases[] = {
      {"0x0a42", "Bare"}, {"0x0b42", "Prefixed"}, {"0X0A42", nullptr}, {"0x0c42", nullptr}, {"0x0C42", "Upper"},
      {"Bare", "Bare"},   {"../installed/Bare", nullptr}, {"..", nullptr}, {".Bare", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    std::optional<std::string> path = l._KJProductBundlePathForDevice(c.device);
    EXPECT_EQ(path.has_value(), c.bundle != nullptr);
    if (c.bundle && path) {
      EXPECT_EQ(*path, installed + "/" + c.bundle + ".kJProduct");
    }
  }
  // A name finds the folder in the first search path that has one, whatever
  // is in it (even nothing at all).
  runCommand("mkdir -p '" + user + "/ZQ Lumora 42.kJProduct' '" + installed + "/ZQ Lumora 42.kJProduct'");
  EXPECT_EQ(l._KJProductBundlePathForDevice("ZQ Lumora 42").value_or(""), user + "/ZQ Lumora 42.kJProduct");
  // Existence asks only for the folder, while loading needs a readable file in it. So the same
  // empty bundle exists and yet has no dictionary.
  EXPECT_TRUE(KJProductLoader::kJProductExistsForDevice("ZQ Lumora 42"));
  EXPECT_FALSE(KJProductLoader::reloadKJProductDictionaryForDevice(std::string("ZQ Lumora 42")));
  // A link out of the search folder is not followed.
  runCommand("ln -s '" + installed + "/Bare.kJProduct' '" + user + "/Linked.kJProduct'");
  EXPECT_FALSE(l._KJProductBundlePathForDevice("Linked"));
}

TEST_F(KJProductLoaderTest, DictionariesAreCachedSharedAndNeedExtras) {
  Product(installed, "A", Live("0a42"));
  Product(installed, "NoExtras", "{'kJDevicePID': '0a43', 'kJDeviceTasks': []}");
  writeFile(installed + "/Broken.kJProduct/Contents/Info.plist", "garbage");
  ProductDictionary a = KJProductLoader::scannerSettingsForDevice("A");
  ASSERT_TRUE(a);
  // The pointers are compared, not the contents: a second request must hand out the very same
  // object.
  EXPECT_EQ(a, KJProductLoader::scannerSettingsForDevice("A"));
  // The loader adds the path of the live file to the dictionary, which is where a later save finds
  // it.
  EXPECT_EQ(a->find(k_kJProduct_file_path)->string(), installed + "/A.kJProduct/Contents/Info.plist");
  EXPECT_FALSE(KJProductLoader::scannerSettingsForDevice("NoExtras"));
  EXPECT_FALSE(KJProductLoader::scannerSettingsForDevice("Broken"));
  // A reload replaces the entry; the old dictionary lives on for its holder.
  ProductDictionary b = KJProductLoader::reloadKJProductDictionaryForDevice(std::string("A"));
  ASSERT_TRUE(b);
  // `a` is still held here, so the new dictionary cannot reuse its address and the comparison is
  // reliable.
  EXPECT_NE(a, b);
  EXPECT_TRUE(hasExtras(*a));
  EXPECT_FALSE(KJProductLoader::reloadKJProductDictionaryForDevice(std::nullopt));
  // A reload without a device answers none but still drops what was cached, so the next request
  // builds a new dictionary instead of returning `b`.
  EXPECT_NE(KJProductLoader::scannerSettingsForDevice("A"), b);

  OptValue tasks = KJProductLoader::loadAllKJTasks();
  ASSERT_TRUE(tasks);
  // Only A contributes: NoExtras has an empty task list and Broken has no dictionary.
  EXPECT_EQ(tasks->size(), 1u);
}

TEST_F(KJProductLoaderTest, TasksByEventMatchTheWholeKey) {
  // ZQ100 stands before ZQ10 on purpose: a search by prefix would stop at "hundred".
  Product(installed, "A",
          "{'kJDevicePID': '0a42', 'kJDeviceExtras': {}, 'kJDeviceTasks': ["
          "{'ExecuteEventClass': '0a42', 'ExecuteEventID': 'ZQ100', 'DisplayName': 'hundred'},"
          "{'ExecuteEventClass': '0a42', 'ExecuteEventID': 'ZQ10', 'DisplayName': 'ten'}]}");
  // A user's copy hides the installed bundle of the same name.
  Product(user, "B", Live("0b42"));
  Product(installed, "B", Live("0c42"));
  auto code = [](const char* s) { return CharCodeUtils::fourCharCodeFromString(s); };
  OptValue ten = KJProductLoader::taskForVirtualEventClass(code("0a42"), code("ZQ10"));
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->find("DisplayName")->string(), "ten");
  EXPECT_TRUE(KJProductLoader::taskForHardwareEventClass(code("0b42"), code("ZQ00")));
  EXPECT_FALSE(KJProductLoader::taskForHardwareEventClass(code("0c42"), code("ZQ00")));
  // Two tasks from A and one from the user's B. Counting the hidden installed B as well would give
  // 4.
  EXPECT_EQ(KJProductLoader::loadAllKJTasks()->size(), 3u);
}

TEST_F(KJProductLoaderTest, SavesWriteTheLiveFileInTheUsersCopyAndAnnounceIt) {
  Product(installed, "A", Live("0a42", ", 'ScannerSettings': {'changed': True}"));
  KJProductLoader& l = KJProductLoader::sharedKJProductLoader();
  // While editing is on, a change is neither saved nor announced: no notification appears and no
  // user's copy is made.
  l.startEditing();
  KJProductLoader::clearScannerSettingsChangedForDevice("A");
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(runCommand("test -e '" + user + "/A.kJProduct'"), 1);
  l.endEditing();
  EXPECT_FALSE(l.isEditing());
  KJProductLoader::clearScannerSettingsChangedForDevice("A");
  // Exactly one entry, so ending the edit posted nothing by itself; the name came from the save
  // after it.
  EXPECT_EQ(posted, (std::vector<std::string>{"kJProduct_Task_Renamed"}));
  // Installed bundles stay as they were; the user's copy holds the change.
  const std::string copy = user + "/A.kJProduct/Contents/Info.plist";
  EXPECT_EQ(Reread(copy, "d['kJDeviceExtras']['ScannerSettings']['changed']"), "False");
  EXPECT_EQ(Reread(installed + "/A.kJProduct/Contents/Info.plist", "d['kJDeviceExtras']['ScannerSettings']['changed']"),
            "True");
  // After the save the loader works on the user's copy, and the cached dictionary's path says so.
  EXPECT_EQ(KJProductLoader::scannerSettingsForDevice("A")->find(k_kJProduct_file_path)->string(), copy);
}

TEST_F(KJProductLoaderTest, ResetReplacesTheLiveFileWithTheFactoryCopy) {
  // The live file turns the buttons off, and the factory file leaves that key out, so the two can
  // be told apart after the reset.
  Product(user, "A", Live("0a42", ", 'FrontPanelButtonsEnabled': False"),
          Live("0a42", ", 'Profiles': {'Profiles': {'D_0a420001': {'prScanType': 'D', 'prLocked': True}}}"));
  EXPECT_FALSE(KJProductLoader::frontPanelButtonsEnabledForDevice("A"));
  ASSERT_TRUE(KJProductLoader::resetKJProductDictionaryForDevice(std::string("A")));
  EXPECT_FALSE(KJProductLoader::sharedKJProductLoader().isEditing());
  // A missing key counts as enabled.
  EXPECT_TRUE(KJProductLoader::frontPanelButtonsEnabledForDevice("A"));
  // "False" here means that the key is absent from the file, not that it holds false.
  EXPECT_EQ(Reread(user + "/A.kJProduct/Contents/Info.plist", "'FrontPanelButtonsEnabled' in d['kJDeviceExtras']"),
            "False");
  EXPECT_TRUE(KJProductLoader::defaultKJProductProfileWithKey("D_0a420001", "A"));

  // A failing reset (no factory file, or an unwritable folder) keeps the
  // live file and leaves editing off.
  Product(user, "NoFactory", Live("0a43"));
  EXPECT_FALSE(KJProductLoader::resetKJProductDictionaryForDevice(std::string("NoFactory")));
  EXPECT_FALSE(KJProductLoader::resetKJProductDictionaryForDevice(std::nullopt));
  // Root may write regardless of the permission bits, so the unwritable folder can only be tried
  // as an ordinary user.
  if (geteuid() != 0) {
    runCommand("chmod 500 '" + user + "/A.kJProduct/Contents'");
    EXPECT_FALSE(KJProductLoader::resetKJProductDictionaryForDevice(std::string("A")));
    // Write permission is given back before the check, so the folder does not stay locked after
    // the test.
    runCommand("chmod 700 '" + user + "/A.kJProduct/Contents'");
    EXPECT_TRUE(KJProductLoader::frontPanelButtonsEnabledForDevice("A"));
  }
  EXPECT_FALSE(KJProductLoader::sharedKJProductLoader().isEditing());
}

// A product's files are settings files: a bundle whose Contents is a link
// is neither read nor written through, and each refusal is logged.
TEST_F(KJProductLoaderTest, AProductReachedThroughALinkIsNeitherReadNorSavedThrough) {
  Product(dir + "elsewhere", "A", Live("0a42"), Live("0a42"));
  const std::string target = dir + "elsewhere/A.kJProduct/Contents/Info.plist";
  // The bytes behind the link are kept so that any write through it would show, even one that
  // leaves equal values.
  const std::string kept = readFile(target);
  runCommand("mkdir '" + user + "/A.kJProduct' && ln -s '" + dir + "elsewhere/A.kJProduct/Contents' '" + user +
             "/A.kJProduct/Contents'");
  KJProductLoader& l = KJProductLoader::sharedKJProductLoader();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(KJProductLoader::scannerSettingsForDevice("A"));
  EXPECT_FALSE(KJProductLoader::resetKJProductDictionaryForDevice(std::string("A")));
  // Lookup already refuses the linked bundle, so a dictionary with the path through the link is
  // built by hand. This makes the save itself meet the link.
  auto planted = std::make_shared<vxplat::PlistValue>(vxplat::PlistValue::Dictionary());
  planted->set(k_kJProduct_file_path, vxplat::PlistValue::String(user + "/A.kJProduct/Contents/Info.plist"));
  EXPECT_FALSE(l._saveKJProductDictionary(planted, "A"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(user + "/A.kJProduct/Contents is a symbolic link"), std::string::npos) << said;
  EXPECT_EQ(readFile(target), kept);
  EXPECT_TRUE(posted.empty());
}

TEST_F(KJProductLoaderTest, TaskArchivesRestoreOnlyATaskAndItsShortcut) {
  Product(user, "A", Live("0a42"));
  std::optional<std::string> archive = KJProductLoader::kJTaskArchiveForDevice("A", 0);
  ASSERT_TRUE(archive);
  // The product has one task, so index 1 is past the end and gives no archive.
  EXPECT_FALSE(KJProductLoader::kJTaskArchiveForDevice("A", 1));
  ProductDictionary d = KJProductLoader::scannerSettingsForDevice("A");
  // A copy of the value, not of the pointer: `d` is shared, and comparing it with itself would
  // prove nothing.
  const PlistValue before = *d;

  // Each bad archive is wrong in its own way: three dictionaries, two strings, bytes that are no
  // property list, and no archive at all. After each one the dictionary must equal the copy, and
  // nothing may be announced.
  PlistValue three = PlistValue::Array();
  for (int i = 0; i < 3; ++i) three.append(PlistValue::Dictionary());
  PlistValue strings = PlistValue::Array();
  strings.append(PlistValue::String("x"));
  strings.append(PlistValue::String("y"));
  for (const std::optional<std::string>& bad :
       {std::optional<std::string>(vxplat::ToBinaryPropertyList(three)),
        std::optional<std::string>(vxplat::ToBinaryPropertyList(strings)), std::optional<std::string>("not a plist"),
        std::optional<std::string>()}) {
    KJProductLoader::restoreTaskFromArchive(bad, "A", 0);
    EXPECT_EQ(*d, before);
  }
  EXPECT_TRUE(posted.empty());

  // A good archive, after the task was renamed, brings the old task back.
  KJProductLoader::sharedKJProductLoader().setKJTaskValue(PlistValue::String("Renamed"), "A", 0, "DisplayName");
  EXPECT_EQ(KJProductLoader::taskForDevice("A", 0)->find("DisplayName")->string(), "Renamed");
  KJProductLoader::restoreTaskFromArchive(archive, "A", 0);
  EXPECT_EQ(KJProductLoader::taskForDevice("A", 0)->find("DisplayName")->string(), "Scan");
  // The restored task has to reach the file on disk as well as the dictionary in memory.
  EXPECT_EQ(Reread(user + "/A.kJProduct/Contents/Info.plist", "d['kJDeviceTasks'][0]['DisplayName']"), "Scan");
}

TEST_F(KJProductLoaderTest, MalformedDictionariesAnswerNone) {
  // The extras are a string and the features a number where dictionaries are expected, and there
  // are no tasks at all. The getters then fall back to false, 0 or none.
  Product(user, "Flat", "{'kJDeviceExtras': 'flat', 'kJDeviceFeatures': 3}");
  EXPECT_FALSE(KJProductLoader::frontPanelButtonsEnabledForDevice("Flat"));
  EXPECT_EQ(KJProductLoader::scannerFrontPanelLCDMaxCharsForDevice("Flat"), 0);
  EXPECT_FALSE(KJProductLoader::newShortcutForDevice("Flat"));
  EXPECT_FALSE(KJProductLoader::taskForDevice("Flat", 0));
}

}  // namespace

namespace {

TEST(DeviceSupportBundles, TheStandInDevicesHaveProductDictionaries) {
  // The reset has to follow the change of search path, so that nothing cached from another folder
  // answers here.
  setenv(kDevicesPathVariable, VX_TEST_DEVICES_ROOT, 1);
  KJProductLoader::ResetForTests();
  for (const char* device : {"ZQ Lumora Simulated Scanner", "0x2505", "ZQ Lumora BMP Driver", "0xffff"}) {
    SCOPED_TRACE(device);
    ProductDictionary d = KJProductLoader::scannerSettingsForDevice(device);
    ASSERT_TRUE(d);
    EXPECT_GE(kJDeviceTasks(*d)->size(), 3u);
    for (const char* type : {"D", "P", "S", "N"}) {
      // The key is the type letter, the product id and a four-digit number counted from the
      // letter's place in "DPSN": D ends in 0001 and N in 0004.
      std::string key = std::string(type) + "_" + d->find("kJDevicePID")->string() + "000" +
                        std::to_string(std::string("DPSN").find(type) + 1);
      OptValue factory = KJProductLoader::defaultKJProductProfileWithKey(key, device);
      ASSERT_TRUE(factory) << key;
      EXPECT_TRUE(factory->find("prLocked")->boolean());
    }
  }
  EXPECT_EQ(frontPanelButtonCount(*KJProductLoader::scannerSettingsForDevice("ZQ Lumora Simulated Scanner")), 4u);
  unsetenv(kDevicesPathVariable);
  KJProductLoader::ResetForTests();
}

}  // namespace

namespace {

TEST(ZQImageLookup, TheFirstExtensionThatLoadsWinsWithAllItsRepresentations) {
  std::string dir = makeTempDir("images");
  // The Scan.icns written here is not an image, so the search has to go on to Scan.tif. Scan.png
  // is valid too but comes later in the order, and its 2 by 2 size would give it away.
  writeFile(dir + "w.py",
            "from PIL import Image\n"
            "d = '" + dir + "'\n"
            "open(d + 'Scan.icns', 'wb').write(b'not an icon')\n"
            "Image.new('RGB', (8, 4), 'red').save(d + 'Scan.tif')\n"
            "Image.new('RGB', (2, 2)).save(d + 'Scan.png')\n"
            "Image.new('RGB', (5, 5)).save(d + 'Pages.tiff', save_all=True,"
            " append_images=[Image.new('RGB', (9, 7))])\n"
            "Image.new('P', (3, 3)).save(d + 'Only.gif')\n");
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "w.py'"), 0);
  struct Case {
    const char* name;
    const char* file;  // null: none
    size_t reps;
    int width, height;
  };
  // Both pages of Pages.tiff are kept as representations, and the size reported is that of the
  // larger second page, 9 by 7. A name that climbs out of the folder finds nothing.
  const Case cases[] = {
      {"Scan", "Scan.tif", 1, 8, 4}, {"Pages", "Pages.tiff", 2, 9, 7}, {"Only", "Only.gif", 1, 3, 3},
      {"Missing", nullptr, 0, 0, 0},  {"../images", nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ZQLoadedImage> image = ZQImageForName(dir, c.name);
    ASSERT_EQ(image.has_value(), c.file != nullptr);
    if (!image) continue;
    EXPECT_EQ(image->path, dir + "/" + c.file);
    EXPECT_EQ(image->representations.size(), c.reps);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
  }
}

}  // namespace

namespace {

TEST_F(KJProductLoaderTest, TaskValuesLookUpIconsAndTexts) {
  Product(user, "A", Live("0a42"));
  // Python evaluates the condition of a conditional expression first, so `makedirs` creates the
  // folder before `save` runs; it returns None, which makes the condition true.
  Python("from PIL import Image\nImage.new('RGB', (4, 4)).save('" + user +
         "/A.kJProduct/Contents/Resources/ZQScan.png') if os.makedirs('" + user +
         "/A.kJProduct/Contents/Resources', exist_ok=True) is None else None\n");
  KJProductLoader& l = KJProductLoader::sharedKJProductLoader();
  KJProductLoader::taskForDevice("A", 0);
  l.setKJTaskValue(PlistValue::String("ZQScan"), "A", 0, "DisplayIcon");
  OptValue icon = l._kJTaskValueForDevice("A", 0, "DisplayIcon");
  ASSERT_TRUE(icon);
  // For DisplayIcon the stored name is turned into the full path of the matching image in the
  // bundle's Resources; other texts, such as DisplayName, come back as stored.
  EXPECT_EQ(icon->string(), user + "/A.kJProduct/Contents/Resources/ZQScan.png");
  EXPECT_EQ(l._kJTaskValueForDevice("A", 0, "DisplayName")->string(), "Scan");
  l.setKJTaskValue(PlistValue::String("Nowhere"), "A", 0, "DisplayIcon");
  // An icon name without a matching image gives none rather than the bare name.
  EXPECT_FALSE(l._kJTaskValueForDevice("A", 0, "DisplayIcon"));
  EXPECT_FALSE(l._kJTaskValueForDevice("A", 5, "DisplayName"));
}

}  // namespace

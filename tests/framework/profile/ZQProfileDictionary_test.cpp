/*
 * Checks the profile store: how keys are parsed, listed and selected, how profiles are made,
 * copied, removed and reset, and what reaches the saved file. Tests with a store write a product
 * file from Python source, open a store on it, act, and then look at both the store and the file,
 * because several operations change memory first and save later. The user's files are removed
 * between table cases so that each starts from the installed product. The last tests query by key
 * or device name without a store, and feed in a damaged product.
 */
#include "framework/profile/ZQProfileDictionary.h"

#include <gtest/gtest.h>

namespace {

// Parsing is static and needs no store. Malformed keys must give zeros or an empty type rather
// than fail, since keys may come from a file.
TEST(ProfileKeys, ProductIdNumberAndTypeAreReadFromTheKey) {
  struct Case {
    const char* key;
    std::uint16_t pid, tag;
    const char* type;
    bool selectable;
  };
  // A key is a type letter, an underscore, four characters of product id and the number, both in
  // hex. Product and number are read even where the key is not selectable: "P_0a4200001" still
  // gives 1, but has 11 characters. Selection does not look at the digits, so "P_zz42000a" passes
  // with product 0.
  const Case cases[] = {
      {"P_0a42000a", 0x0A42, 10, "P", true},
      {"P_zz42000a", 0, 10, "P", true},
      {"D_0a420002", 0x0A42, 2, "D", true},
      {"N_0a420001", 0x0A42, 1, "N", true},
      {"X_0a420001", 0x0A42, 1, "X", false},
      {"P-0a420001", 0x0A42, 1, "P", false},
      {"P_0a4200001", 0x0A42, 1, "P", false},
      {"__NO_PROFILE__", 0, 0, "_", false},
      {"S_0a4", 0x0A4, 0, "S", false},  // shorter than 10: what is there
      {"S_", 0, 0, "S", false},
      {"", 0, 0, "", false},
      {"P_0x1f0x2f", 0x1F, 0x2F, "P", true},            // an optional "0x"
      {"P_0a42fffffffff", 0x0A42, 0xFFFF, "P", false},  // too large: the low 16 bits of the largest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZQProfileDictionary::pidFromProfileKey(c.key), c.pid) << c.key;
    EXPECT_EQ(ZQProfileDictionary::tagFromProfileKey(c.key), c.tag) << c.key;
    EXPECT_EQ(ZQProfileDictionary::profileTypeFromProfileKey(c.key), c.type) << c.key;
    EXPECT_EQ(ZQProfileDictionary::isSelectableProfileKey(c.key), c.selectable) << c.key;
  }
  // Scanner names have this form: "0x" and four lower-case hex digits, padded with zeros.
  EXPECT_EQ(ZQProfileDictionary::_keyForPID(0x0A42), "0x0a42");
}

}  // namespace

#include <QColor>

#include <functional>

#include "tests/framework/profile/ProfileStoreFixture.h"

namespace {

using namespace profiletest;

// Three profiles of product 0a42: documents 2 (locked), slides 9, pictures
// 10, an entry that is not a dictionary, and the counter at 7.
const char* const kThree =
    "'ProductID': 0x0A42, 'LastProfileID': 7, 'Profiles': {"
    "'P_0a42000a': {'prScanType': 'P', 'prDisplayName': 'Photo', 'prLocked': False, 'tImageType': 1},"
    "'D_0a420002': {'prScanType': 'D', 'prDisplayName': 'Document', 'prLocked': True, 'tFinalResolution': 300},"
    "'S_0a420009': {'prScanType': 'S', 'prDisplayName': 'Slide', 'prLocked': False},"
    "'P_0a420003': 'not a profile'}";

TEST_F(ProfileStoreTest, StoreListsScannersInRecordOrderAndNeedsRecords) {
  Product(kThree);
  auto store = ZQProfileDictionary::initWithOnlyConnectedScanners(false);
  ASSERT_TRUE(store);
  // This has to be checked before scannerNames() is called, because listing the scanners selects
  // the first one.
  EXPECT_FALSE(store->selectedScannerName());
  EXPECT_EQ(store->scannerNames(), (std::vector<std::string>{"0x0a42", "0x0b42"}));
  EXPECT_EQ(store->selectedScannerName(), "0x0a42") << "the first is selected when none was";
  EXPECT_EQ(store->scannerDisplayNames(), (std::vector<std::string>{"ZQ Lumora 42", "ZQ Lumora 43"}));
  EXPECT_EQ(store->selectedScannerDisplayName(), "ZQ Lumora 42");
  // A profile is selected first so that the change of scanner has something to drop.
  store->_setSelectedProfileKey(std::string("D_0a420002"));
  store->setSelectedScannerDisplayName(std::string("ZQ Lumora 43"));
  EXPECT_EQ(store->selectedScannerName(), "0x0b42");
  EXPECT_FALSE(store->_selectedProfileKey()) << "another scanner drops the selected profile";
  EXPECT_FALSE(store->profiles()) << "no bundle for 0x0b42";
  EXPECT_EQ(store->_nextProfileID(), 0);

  auto connected = ZQProfileDictionary::initWithOnlyConnectedScanners(true);
  ASSERT_TRUE(connected);
  // Only the first scanner is marked connected, so the second is left out when the flag is set.
  EXPECT_EQ(connected->scannerNames(), (std::vector<std::string>{"0x0a42"}));
  SetScanners({{0x0b42, "ZQ Lumora 43", false}});
  EXPECT_FALSE(ZQProfileDictionary::initWithOnlyConnectedScanners(true)) << "no record matches the flag";
  SetScanners({});
  // An empty record list gives no store even when unconnected scanners would be accepted.
  EXPECT_FALSE(ZQProfileDictionary::initWithOnlyConnectedScanners(false));
}

TEST_F(ProfileStoreTest, KeysListInNumberOrderAndOnlySelectableKeysAreSelected) {
  Product(kThree);
  auto store = Store();
  ASSERT_TRUE(store);
  // The order is by number, 2, 9, 10, not by letter or file position. "P_0a420003" is missing
  // because its value is not a dictionary.
  EXPECT_EQ(store->_profileKeys(), (std::vector<std::string>{"D_0a420002", "S_0a420009", "P_0a42000a"}));
  EXPECT_EQ(store->_profileKeysOfType("P"), (std::vector<std::string>{"P_0a42000a"}));
  EXPECT_TRUE(store->_profileKeysOfType("N").empty());

  int told = 0;
  store->addObserver(this, "selectedProfile", [&](const std::string&) { ++told; });
  store->_setSelectedProfileKey(std::string("S_0a420009"));
  // A key of another scanner (0b42) is no key of this one.
  for (const char* ignored : {"__NO_PROFILE__", "X_0a420001", "P-0a420001", "P_0a4200001", "", "P_0b420002"}) {
    store->_setSelectedProfileKey(std::string(ignored));
    EXPECT_EQ(store->_selectedProfileKey(), "S_0a420009") << ignored;
  }
  store->_setSelectedProfileKey(std::nullopt);
  // Only the first selection was told; the ignored keys and the empty one told nobody.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(store->stickyProfileKey(), "S_0a420009");
  // The sticky index is a position in the list above, where "S_0a420009" comes second.
  EXPECT_EQ(store->stickyProfileIndex(), 1);
  // `test -e` exits with 1 when the file is absent.
  EXPECT_EQ(vxtest::runCommand("test -e '" + LiveFile() + "'"), 1) << "the sticky key waits for the next save";

  store->_setSelectedProfileKey(std::string("N_0a420001"));
  EXPECT_EQ(store->_selectedProfileKey(), "N_0a420001");
  EXPECT_FALSE(store->selectedProfile()) << "a key without a profile is selected all the same";
  EXPECT_EQ(store->stickyProfileIndex(), 0) << "not in the list";

  // This tag is a position in the key list, not the number inside the key: 2 selects the third
  // profile, number 10.
  store->setSelectedProfileTag(2);
  EXPECT_EQ(store->_selectedProfileKey(), "P_0a42000a");
  store->setSelectedProfileTag(3);
  // The tag reads back as 3 although there is no fourth profile; only the selected key is kept
  // from changing.
  EXPECT_EQ(store->selectedProfileTag(), 3);
  EXPECT_EQ(store->_selectedProfileKey(), "P_0a42000a") << "an index at the end selects nothing";
  store->setSelectedProfileTag(-1);
  EXPECT_EQ(store->_selectedProfileKey(), "P_0a42000a");
  // This getter selects the profile it returns, which the next two checks rely on.
  ASSERT_TRUE(store->_profileAtIndex(0));
  EXPECT_EQ(store->_selectedProfileKey(), "D_0a420002");
  EXPECT_EQ(store->stickyProfileKey(), "P_0a42000a") << "by index directly: no sticky key";
  EXPECT_FALSE(store->_profileAtIndex(3));

  // The path runs from the product dictionary through the profiles container to the selected
  // profile, so it changes with the selection. An empty key has no path.
  EXPECT_EQ(store->_keyPathForKey("tImageType"), "kJDeviceExtras.Profiles.Profiles.D_0a420002.tImageType");
  EXPECT_FALSE(store->_keyPathForKey(""));
  EXPECT_EQ(store->_profileObjectForKey("tFinalResolution")->integer(), 300);
  store->removeObserver(this);
}

TEST_F(ProfileStoreTest, NewKeysAreNumberedAndTheCounterIsSavedBeforeTheProfile) {
  struct Case {
    const char* container;  // besides 'ProductID': 0x0A42
    const char* type;
    const char* key;
    const char* counter;  // "LastProfileID" in the file afterwards
  };
  // The counter holds the next number to use: with 7 the key gets 7 and 8 is saved. If 7 and 8 are
  // taken, the key gets 9 and 10 is saved. Whole keys are compared, so "N_0a420007" does not block
  // "P_0a420007". From 0x10005 = 65541 the key takes 5, while the full counter goes on to 65542.
  const Case cases[] = {
      {"'LastProfileID': 7, 'Profiles': {}", "P", "P_0a420007", "8"},
      {"'Profiles': {}", "D", "D_0a420000", "1"},
      // A number already taken (by a key made under another rule) is skipped.
      {"'LastProfileID': 7, 'Profiles': {'P_0a420007': {'prScanType': 'P'}, 'P_0a420008': {}}", "P", "P_0a420009",
       "10"},
      {"'LastProfileID': 7, 'Profiles': {'N_0a420007': {'prScanType': 'N'}}", "P", "P_0a420007", "8"},
      {"'LastProfileID': 0x10005, 'Profiles': {}", "S", "S_0a420005", "65542"},  // the low 16 bits
      // Counters that are no counter count from 0.
      {"'LastProfileID': -5, 'Profiles': {}", "P", "P_0a420000", "1"},
      {"'LastProfileID': 'seven', 'Profiles': {}", "P", "P_0a420000", "1"},
      {"'LastProfileID': 2**40, 'Profiles': {}", "P", "P_0a420000", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    vxtest::runCommand("rm -rf '" + user + "'/*");
    Product(std::string("'ProductID': 0x0A42, ") + c.container);
    auto store = Store();
    ASSERT_TRUE(store);
    const std::optional<std::string> key = store->_newProfileOfType(c.type);
    EXPECT_EQ(key, c.key);
    // The counter is saved at once and the profile later, so a number is used up even if its
    // profile is never saved.
    EXPECT_EQ(Saved("c['LastProfileID']"), c.counter);
    EXPECT_EQ(Saved("'" + std::string(c.key) + "' in c['Profiles']"), "False") << "not saved yet";
    store->_saveDictionary();
    // Only the new profile carries its own key as "__profileKey__"; the ones from the file do not.
    // A single match therefore also shows that an existing key was not taken over.
    EXPECT_EQ(Saved("[(k, p['prLocked']) for k, p in c['Profiles'].items() if p.get('__profileKey__') == k]"),
              "[('" + std::string(c.key) + "', False)]")
        << "saved, and no profile replaced";
  }
}

// Showing a profile fills in what it lacks; a selected key without a
// profile gets none made by showing it, and the file stays as it was.
TEST_F(ProfileStoreTest, GettersFillInOnlyAProfileThatExists) {
  using Getter = std::function<void(ZQProfileDictionary&)>;
  // These getters save a default when the entry is missing, so each could create a profile just by
  // being read.
  const std::vector<std::pair<const char*, Getter>> getters = {
      {"detectImageBorders", [](ZQProfileDictionary& s) { s.detectImageBorders(); }},
      {"detectionAlgorithm", [](ZQProfileDictionary& s) { s.detectionAlgorithm(); }},
      {"analysisMode", [](ZQProfileDictionary& s) { s.analysisMode(); }},
      {"autoSharpenEnabled", [](ZQProfileDictionary& s) { s.autoSharpenEnabled(); }},
      {"paperName", [](ZQProfileDictionary& s) { s.paperName(); }},
      {"blackWhiteScanChannelEnabled", [](ZQProfileDictionary& s) { s.blackWhiteScanChannelEnabled(); }},
      {"blackWhiteScanChannelSelection", [](ZQProfileDictionary& s) { s.blackWhiteScanChannelSelection(); }},
      {"blackWhiteScanChannel", [](ZQProfileDictionary& s) { s.blackWhiteScanChannel(); }},
  };
  Product(kThree);
  const std::string installedFile = installed + "/ZQ Lumora 42.kJProduct/Contents/Info.plist";
  // The installed file is read before any getter runs, as the reference for the comparison below.
  const std::string before = vxtest::readFile(installedFile);
  for (const auto& [name, get] : getters) {
    SCOPED_TRACE(name);
    // Without this the file saved by one getter would make the absence check of the next one fail.
    vxtest::runCommand("rm -rf '" + user + "'/*");
    auto store = Store();
    ASSERT_TRUE(store);
    // This key has a valid form but no profile in the product, which is the case where filling in
    // must not happen.
    store->_setSelectedProfileKey(std::string("N_0a420001"));
    get(*store);
    EXPECT_FALSE(store->profiles()->find("N_0a420001")) << "no profile made";
    EXPECT_EQ(vxtest::runCommand("test -e '" + LiveFile() + "'"), 1) << "nothing saved";
    EXPECT_EQ(vxtest::readFile(installedFile), before);
    store->_setSelectedProfileKey(std::string("S_0a420009"));
    get(*store);
    // The slide profile starts with exactly these three entries, so a different list means the
    // getter added one.
    EXPECT_EQ(Saved("sorted(c['Profiles']['S_0a420009']) != ['prDisplayName', 'prLocked', 'prScanType']"), "True")
        << "an existing profile is filled in and saved";
  }
}

// Without "ProductID" new keys carry the scanner's own product id, so that
// they are keys of that scanner.
TEST_F(ProfileStoreTest, NewKeysOfAContainerWithoutProductIdCarryTheScannersId) {
  Product("'LastProfileID': 3, 'Profiles': {'P_0a420001': {'prScanType': 'P', 'prLocked': True}}");
  auto store = Store();
  ASSERT_TRUE(store);
  // The id comes from the selected scanner's name, "0x0a42", as the container has none.
  EXPECT_EQ(store->_profileDeviceID(), 0x0a42);
  const std::optional<std::string> key = store->_newProfileOfType("P");
  ASSERT_EQ(key, "P_0a420003");
  store->_setSelectedProfileKey(key);
  // Keys of another product are ignored by the selection, so reading the key back shows that the
  // new key belongs to this scanner.
  EXPECT_EQ(store->_selectedProfileKey(), key);
}

TEST_F(ProfileStoreTest, NewAndCopiedProfilesTakeTheirTemplate) {
  Product("'ProductID': 0x0A42, 'LastProfileID': 20, 'Profiles': {"
          "'P_0a42000c': {'prScanType': 'P', 'prDisplayName': 'Late', 'prLocked': True},"
          "'P_0a420004': {'prScanType': 'P', 'prDisplayName': 'Early', 'prLocked': True, 'tImageType': 5},"
          "'P_0a420002': {'prScanType': 'P', 'prDisplayName': 'Free', 'prLocked': False},"
          "'D_0a420001': {'prScanType': 'D', 'prDisplayName': 'Doc', 'prLocked': False}}");
  auto store = Store();
  ASSERT_TRUE(store);
  // Of two locked templates the lowest number serves; else the first of the type.
  const std::optional<std::string> picture = store->_newProfileOfType("P");
  // The number is printed in hex: counter 20 becomes 0014.
  ASSERT_EQ(picture, "P_0a420014");
  std::optional<PlistValue> made = store->profiles();
  const PlistValue* p = made->find(*picture);
  // "Early" is number 4. "Free" has the lower number 2 but is passed over because it is not
  // locked.
  EXPECT_EQ(p->find("prDisplayName")->string(), "Early");
  EXPECT_EQ(p->find("tImageType")->integer(), 5);
  // The template's lock is not inherited, or the new profile could not be renamed.
  EXPECT_FALSE(p->find("prLocked")->boolean());
  EXPECT_EQ(p->find("__profileKey__")->string(), *picture);
  const std::optional<std::string> document = store->_newProfileOfType("D");
  ASSERT_EQ(document, "D_0a420015");
  // No document profile is locked, so the first of the type serves although it is unlocked.
  EXPECT_EQ(store->profiles()->find(*document)->find("prDisplayName")->string(), "Doc");

  EXPECT_FALSE(store->_duplicateSelectedProfile()) << "nothing selected";
  store->_setSelectedProfileKey(std::string("P_0a42000c"));
  const std::optional<std::string> copy = store->_duplicateSelectedProfile();
  // The third number taken: 20 and 21 went to the two new profiles, and 22 is 0x16.
  ASSERT_EQ(copy, "P_0a420016");
  EXPECT_EQ(store->_selectedProfileKey(), "P_0a42000c") << "the copy is not selected";
  EXPECT_EQ(store->profiles()->find(*copy)->find("prDisplayName")->string(), "Late");
  EXPECT_FALSE(store->profiles()->find(*copy)->find("prLocked")->boolean());
  EXPECT_TRUE(store->profiles()->find("P_0a42000c")->find("prLocked")->boolean()) << "the original stays";
  // The file holds 23, one past the copy's number, even though the new profiles have not been
  // saved explicitly.
  EXPECT_EQ(Saved("c['LastProfileID']"), "23");
}

TEST_F(ProfileStoreTest, RemovalSelectsTheNeighbourAndSaves) {
  struct Case {
    int removed;  // index in number order
    const char* selected;  // null: nothing
    const char* left;
  };
  // The profile that moves into the freed position is selected: removing index 0 selects number 9.
  // Removing the last one, index 2, has no successor and selects the one before it.
  const Case cases[] = {
      {0, "S_0a420009", "['P_0a42000a', 'S_0a420009']"},
      {1, "P_0a42000a", "['D_0a420002', 'P_0a42000a']"},
      {2, "S_0a420009", "['D_0a420002', 'S_0a420009']"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    vxtest::runCommand("rm -rf '" + user + "'/*");
    Product(kThree);
    auto store = Store();
    ASSERT_TRUE(store);
    store->setSelectedProfileTag(c.removed);
    store->_removeSelectedProfile();
    EXPECT_EQ(store->_selectedProfileKey(), c.selected);
    // The entry that is not a dictionary stays in the file, so the expression filters it out
    // before comparing.
    EXPECT_EQ(Saved("sorted(k for k in c['Profiles'] if isinstance(c['Profiles'][k], dict))"), c.left);
  }
  Product("'Profiles': {'P_0a420001': {'prScanType': 'P'}}");
  vxtest::runCommand("rm -rf '" + user + "'/*");
  auto store = Store();
  store->_setSelectedProfileKey(std::string("P_0a420001"));
  store->_removeSelectedProfile();
  EXPECT_FALSE(store->_selectedProfileKey()) << "the only profile leaves nothing selected";
  EXPECT_EQ(Saved("c['Profiles']"), "{}");
}

TEST_F(ProfileStoreTest, ResetReplacesOnlyALockedProfileAndWritesNothing) {
  // The second argument holds the factory profiles that a reset takes its replacement from. The
  // photo has one too, so that only its missing lock can keep it from being replaced.
  Product(kThree, "{'D_0a420002': {'prScanType': 'D', 'prDisplayName': 'Factory', 'prLocked': True},"
                  " 'P_0a42000a': {'prScanType': 'P', 'prDisplayName': 'Factory photo'}}");
  auto store = Store();
  ASSERT_TRUE(store);
  int changed = 0;
  store->addObserver(this, "profileChanged", [&](const std::string&) { ++changed; });
  store->_setSelectedProfileKey(std::string("P_0a42000a"));
  // A copy by value, so that it can be compared with the profile after the reset.
  const PlistValue before = *store->selectedProfile();
  store->_resetSelectedProfile();
  EXPECT_EQ(*store->selectedProfile(), before) << "not locked";
  EXPECT_EQ(changed, 0);
  store->_setSelectedProfileKey(std::string("D_0a420002"));
  store->_resetSelectedProfile();
  const PlistValue after = *store->selectedProfile();
  // The stored profile had four entries. Merging would have kept "tFinalResolution"; replacing
  // leaves the three of the factory profile.
  EXPECT_EQ(after.size(), 3u) << "replaced whole";
  EXPECT_EQ(after.find("prDisplayName")->string(), "Factory");
  EXPECT_FALSE(after.find("tFinalResolution"));
  EXPECT_EQ(changed, 1);
  // The reset lives in memory only; a save has to follow if it is to last.
  EXPECT_EQ(vxtest::runCommand("test -e '" + LiveFile() + "'"), 1) << "nothing written";
  store->_setSelectedProfileKey(std::string("S_0a420009"));
  // The slide profile is not locked and has no factory counterpart, so it must come through
  // unchanged.
  store->_resetSelectedProfile();  // no factory profile
  EXPECT_EQ(store->selectedProfile()->find("prDisplayName")->string(), "Slide");
  store->removeObserver(this);
}

TEST_F(ProfileStoreTest, DisplayItemsShareTheProfileAndCompareByKey) {
  Product(kThree);
  auto store = Store();
  ASSERT_TRUE(store);
  auto items = store->_profileDisplayItemsForKeys(store->_profileKeys());
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 3u);
  // The reference points into `items`, which has to outlive it. Index 1 is the slide because the
  // items follow the key order.
  const ZQProfileDisplayItem& slide = *(*items)[1];
  EXPECT_EQ(slide.itemKey(), "S_0a420009");
  EXPECT_EQ(slide.itemTag(), 9);
  EXPECT_EQ(slide.displayName(), "Slide") << "no InfoPlist table: the stored name";
  EXPECT_TRUE(slide.isEqual(std::string("S_0a420009")));
  EXPECT_TRUE(slide.isEqual(PlistValue::String("S_0a420009")));
  EXPECT_TRUE(slide.isEqual(*slide.item()));
  // A dictionary holding nothing but the key is equal, which shows that the other entries are not
  // compared.
  PlistValue other = PlistValue::Dictionary();
  other.set("__profileKey__", PlistValue::String("S_0a420009"));
  EXPECT_TRUE(slide.isEqual(other));
  other.set("__profileKey__", PlistValue::String("P_0a42000a"));
  EXPECT_FALSE(slide.isEqual(other));
  EXPECT_FALSE(slide.isEqual(std::string("P_0a42000a")));
  EXPECT_FALSE(slide.isEqual(*(*items)[0]));
  // The item sees the profile change, and its observers learn of an update.
  store->_setSelectedProfileKey(std::string("S_0a420009"));
  store->setProfileDisplayName(std::string("Renamed"));
  // The item was made before the rename and still shows the new name, so it does not keep a name
  // of its own.
  EXPECT_EQ(slide.displayName(), "Renamed");
  std::vector<std::string> told;
  auto& item = *(*items)[1];
  for (const char* key : {"displayName", "displayIconImage"})
    item.addObserver(this, key, [&](const std::string& k) { told.push_back(k); });
  // Nothing changed just before: update() tells both properties, the name first, without comparing
  // old and new values.
  item.update();
  EXPECT_EQ(told, (std::vector<std::string>{"displayName", "displayIconImage"}));
  EXPECT_FALSE(item.displayIconImage()) << "no picture in the bundle";
  // Passing no key list means the store's own list, here the three profiles.
  EXPECT_EQ(store->_profileDisplayItemsForKeys(std::nullopt)->size(), 3u);
}

TEST_F(ProfileStoreTest, DisplayIconsAreTheFrameworkPicturesOfTheProfileType) {
  Product(kThree);
  const std::string res = dir + "VarnixScan.framework/Contents/Resources/";
  // Needs the `convert` tool of ImageMagick; the assertion stops the test here if the picture was
  // not made.
  ASSERT_EQ(vxtest::runCommand("convert -size 32x32 xc:red '" + res + "Profile_Pictures.tif'"), 0);
  vxtest::writeFile(res + "Profile_Unknown.tif", "not a picture");
  auto store = Store();
  ASSERT_TRUE(store);
  auto items = store->_profileDisplayItemsForKeys(store->_profileKeys());
  ASSERT_TRUE(items);
  // Index 2 is the picture profile, the last in number order. Its icon is scaled from 32 × 32 to
  // 94 × 94, and the pixel at 47, 47 is the middle of the result.
  const std::optional<QImage> photo = (*items)[2]->displayIconImage();
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->size(), QSize(94, 94));
  EXPECT_EQ(QColor(photo->pixel(47, 47)), QColor(Qt::red));
  // There is no slide picture, so the lookup falls back to the unknown one, which holds plain text
  // here.
  EXPECT_FALSE((*items)[1]->displayIconImage()) << "the unknown picture does not decode";
  const std::optional<QImage> byKey = ZQProfileDictionary::iconForProfileKey("P_0a42000a");
  ASSERT_TRUE(byKey);
  // By key the picture comes in its own size; only the display item scales it.
  EXPECT_EQ(byKey->size(), QSize(32, 32));
  EXPECT_FALSE(ZQProfileDictionary::iconForProfileKey("P_0c42000a"));
}

TEST_F(ProfileStoreTest, ProfilesAreAnsweredFromAKeyAlone) {
  Product(kThree);
  EXPECT_EQ(ZQProfileDictionary::_deviceNameForPID(0x0a42), "ZQ Lumora 42");
  EXPECT_EQ(ZQProfileDictionary::_deviceNameForPID(0x0b42), "ZQ Lumora 43") << "connected or not";
  EXPECT_FALSE(ZQProfileDictionary::_deviceNameForPID(0x0c42));
  // The three failures lie at different steps: the product id matches no scanner, the scanner has
  // no such profile, or it has no bundle to read from.
  EXPECT_FALSE(ZQProfileDictionary::scanProfileDictionaryForProfileKey("P_0c42000a")) << "no such scanner";
  EXPECT_FALSE(ZQProfileDictionary::scanProfileDictionaryForProfileKey("P_0a42000b")) << "no such profile";
  EXPECT_FALSE(ZQProfileDictionary::scanProfileDictionaryForProfileKey("P_0b42000a")) << "no bundle";
  std::optional<PlistValue> p = ZQProfileDictionary::scanProfileForProfileKey("P_0a42000a");
  ASSERT_TRUE(p);
  // The key and the model name are not in the product file written above; the lookup adds them to
  // the profile it returns.
  EXPECT_EQ(p->find("__profileKey__")->string(), "P_0a42000a");
  EXPECT_EQ(p->find("modelName")->string(), "ZQ Lumora 42");
  EXPECT_EQ(p->find("prDisplayName")->string(), "Photo");

  const PlistValue names = ZQProfileDictionary::profileKeyDictionaryForDevice("ZQ Lumora 42");
  // Three names for four entries: the one that is not a dictionary is left out.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names.find("D_0a420002")->string(), "Document");
  // A device without a bundle gives an empty dictionary, not a missing one.
  EXPECT_EQ(ZQProfileDictionary::profileKeyDictionaryForDevice("ZQ Lumora 43").size(), 0u);
  EXPECT_EQ(ZQProfileDictionary::localizedProfileDisplayNameForProfile(PlistValue::Dictionary(), "ZQ Lumora 42"),
            "nothing");
  EXPECT_TRUE(ZQProfileDictionary::_dictionaryForDevice("ZQ Lumora 42")->find("LastProfileID"));
  EXPECT_EQ(ZQProfileDictionary::_profileIconMappings()->size(), 1u);
  // The mapping holds points per unit, so 72 for an inch.
  EXPECT_EQ(ZQProfileDictionary::_profileMeasurementUnitMappings()->find("Inches")->real(), 72.0);
}

TEST_F(ProfileStoreTest, ADamagedProductDictionaryAnswersNoneAndIsNotWritten) {
  // The profiles container is a string: every key path through it raises.
  const std::string b = installed + "/ZQ Lumora 42.kJProduct/Contents";
  // The product file is dumped directly, with a string where the container of profiles belongs, so
  // that a path such as kJDeviceExtras.Profiles.Profiles cannot be followed.
  Python("os.makedirs('" + b + "', exist_ok=True)\n"
         "plistlib.dump({'kJDevicePID': '0a42', 'kJDeviceExtras': {'Profiles': 'broken'}},"
         " open('" + b + "/Info.plist', 'wb'))\n");
  auto store = Store();
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->profiles());
  EXPECT_TRUE(store->_profileKeys().empty());
  // From here on the calls go through the broken container in turn. None may let an exception out,
  // and each has to answer empty or zero.
  store->_setSelectedProfileKey(std::string("P_0a420001"));
  EXPECT_FALSE(store->selectedProfile());
  EXPECT_FALSE(store->stickyProfileKey());
  EXPECT_FALSE(store->_newProfileOfType("P"));
  EXPECT_EQ(store->_nextProfileID(), 0);
  store->_setProfileObject(PlistValue::Integer(1), "tImageType");
  store->setFinalResolution(300);
  // Here the answer is 0, not the 200 that a scanner without a product dictionary gives.
  EXPECT_EQ(store->finalResolution(), 0);
  store->_removeSelectedProfile();
  EXPECT_FALSE(store->_profileDisplayItemsForKeys(std::nullopt));
  EXPECT_FALSE(ZQProfileDictionary::scanProfileDictionaryForProfileKey("P_0a420001"));
  EXPECT_FALSE(ZQProfileDictionary::_dictionaryForDevice("ZQ Lumora 42"));
  // Checked after all the calls, so that it covers the setters, the new profile and the removal
  // together.
  EXPECT_EQ(vxtest::runCommand("test -e '" + LiveFile() + "'"), 1) << "nothing written";
}

}  // namespace

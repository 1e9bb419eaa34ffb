// The profile chooser driven headless: scripted windows pick, make, copy,
// delete and end; the store's files are read back by plistlib.
#include "framework/profile/ScanProfile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/PlatformException.h"
#include "platform/Preferences.h"
#include "tests/framework/profile/ProfileStoreFixture.h"
#include "tests/framework/profile/ScriptedWindow.h"

namespace {

using choosertest::ScriptedNibs;
using choosertest::ScriptedWindow;
using vxplat::PlistValue;

// Written without outer braces, as Product expects. One locked and two unlocked profiles let the
// menu test see both cases, and the tests that count list entries start from these three.
const char* const kProfiles =
    "'ProductID': 0x0A42, 'LastProfileID': 7, 'Profiles': {"
    "'D_0a420002': {'prScanType': 'D', 'prDisplayName': 'Document', 'prLocked': True},"
    "'P_0a420004': {'prScanType': 'P', 'prDisplayName': 'Photo', 'prLocked': False},"
    "'S_0a420006': {'prScanType': 'S', 'prDisplayName': 'Slide', 'prLocked': False}}";

// An entry as text ("none" when missing).
std::string Entry(const PlistValue* d, const char* key) {
  // A null dictionary and a missing key both give "none". Anything but a string is read as an
  // integer, so a product id of 0x0a42 comes out as "2626".
  const PlistValue* v = d ? d->find(key) : nullptr;
  if (!v) return "none";
  return v->isString() ? v->string() : std::to_string(v->integer());
}

// Adds to the store fixture what a chooser window needs: button images, a preferences domain held
// in memory and a product with three profiles. The base SetUp must run first, because it makes the
// folders written to here.
class ScanProfileTest : public profiletest::ProfileStoreTest {
 protected:
  void SetUp() override {
    ProfileStoreTest::SetUp();
    const std::string res = dir + "VarnixScan.framework/Contents/Resources";
    // Each image is one solid color, so a single pixel tells which of them a button shows: red for
    // N, blue for H. The system's Python needs the PIL module for this.
    Python("from PIL import Image\n"
           "Image.new('RGB', (16, 16), (255, 0, 0)).save('" + res + "/BB_Info-N.tif')\n"
           "Image.new('RGB', (16, 16), (0, 0, 255)).save('" + res + "/BB_Info-H.tif')\n");
    // An empty domain in memory keeps the stored split state of one test from reaching the next;
    // TearDown clears it again.
    vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, PlistValue::Dictionary());
    Product(kProfiles);
  }
  void TearDown() override {
    vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
    ProfileStoreTest::TearDown();
  }
  // The cast to a reference throws if the window's owner is not a ScanProfile, so a wrong owner
  // cannot pass unnoticed.
  static ScanProfile& Owner(ScriptedWindow& w) { return dynamic_cast<ScanProfile&>(w.owner); }
  // Reads the selection from the list view, not from the store, so tests can compare the two. No
  // selection gives "none".
  static std::string SelectedItemKey(ScriptedWindow& w) {
    auto* item = dynamic_cast<ZQProfileLayoutItem*>(w.list.selectedObject().get());
    return item ? item->displayItem().itemKey() : "none";
  }
  ScriptedNibs nibs;
};

// Two scanners are connected, so a list of one cannot be the reason that switching is off. The
// same pair allows switching further down, where no scanner was named.
TEST_F(ScanProfileTest, AProductIdOpensItsScannerWithSwitchingOff) {
  SetScanners({{0x0a42, "ZQ Lumora 42", true}, {0x0a1b, "ZQ Lumora 1B", true}});
  std::optional<std::string> seen;
  // Starts as the opposite of the expected value, so the test fails if the script never runs.
  bool switching = true;
  nibs.script = [&](ScriptedWindow& w) {
    seen = Owner(w).selectedScannerName();
    switching = Owner(w).allowScannerSelection();
    w.send("endSheet");
  };
  EXPECT_FALSE(ScanProfile::returnProfileKeyForDeviceWithPID(0x0A1B, nullptr));
  EXPECT_EQ(seen, "0x0a1b");
  EXPECT_FALSE(switching);
  // A chooser opened without a name may switch between two connected scanners.
  auto chooser = ScanProfile::sharedScanProfile();
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(chooser->allowScannerSelection());
  EXPECT_TRUE(chooser->scannerSelectionEnabled());
}

TEST_F(ScanProfileTest, WithoutANameTheRealScannerIsChosenOverThePseudoDevice) {
  // The pseudo device comes first and is connected too, so simply taking the first connected
  // scanner would give "0xffff".
  SetScanners({{0xffff, "ZQ Lumora BMP Driver", true}, {0x0a42, "ZQ Lumora 42", true}});
  std::optional<std::string> seen;
  nibs.script = [&](ScriptedWindow& w) {
    seen = Owner(w).selectedScannerName();
    w.send("endSheet");
  };
  auto chooser = ScanProfile::sharedScanProfile();
  ASSERT_TRUE(chooser);
  chooser->_openProfilesForDeviceWithName(std::nullopt, nullptr);
  EXPECT_EQ(seen, "0x0a42");
}

TEST_F(ScanProfileTest, ChooseReturnsACopyCarryingKeyModelAndProductId) {
  nibs.script = [&](ScriptedWindow& w) {
    // The click is aimed by the tile's frame, so the list must be laid out first. Five units in
    // from the origin falls inside the second tile.
    w.list.doLayout();
    const ZQRect second = w.list.subviews().at(1)->frame();  // P_0a420004
    w.list.mouseUp({second.x() + 5, second.y() + 5});
    w.send("chooseSheetProfile");
  };
  // With a parent the window runs as a sheet, which ends with a code and is only hidden. The
  // cancel test passes null and sees the window closed instead.
  choosertest::HostWindow parent;
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  std::optional<PlistValue> chosen = chooser->_openProfilesForDeviceWithName(std::string("ZQ Lumora 42"), &parent);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(Entry(&*chosen, "__profileKey__"), "P_0a420004");
  EXPECT_EQ(Entry(&*chosen, "modelName"), "ZQ Lumora 42");
  EXPECT_EQ(Entry(&*chosen, "ProductID"), std::to_string(0x0a42));
  EXPECT_EQ(nibs.last->sheetParent, &parent);
  EXPECT_FALSE(nibs.last->visible);
  EXPECT_FALSE(nibs.last->closed) << "a sheet is ordered out, not closed";
  EXPECT_EQ(nibs.last->sheetCode, 1);
  // The chooser's own selected profile must carry the same three entries, not just the value that
  // was returned.
  std::optional<PlistValue> stored = chooser->selectedProfile();
  ASSERT_TRUE(stored);
  const PlistValue* profile = &*stored;
  EXPECT_EQ(Entry(profile, "__profileKey__"), "P_0a420004");
  EXPECT_EQ(Entry(profile, "modelName"), "ZQ Lumora 42");
  EXPECT_EQ(Entry(profile, "ProductID"), std::to_string(0x0a42));
}

TEST_F(ScanProfileTest, CancelReturnsNoneAndLogsNothingAndClosesAModalWindow) {
  nibs.script = [](ScriptedWindow& w) { w.send("endSheet"); };
  testing::internal::CaptureStderr();
  // The slide profile is preselected, so the empty result shows that cancelling drops even an
  // existing selection.
  EXPECT_FALSE(ScanProfile::returnProfileKeyForDeviceWithName(std::string("0x0a42"), nullptr, false,
                                                              std::string("S_0a420006")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(nibs.last->closed);
  EXPECT_TRUE(nibs.last->stopped);
  // Choose on a scanner without profiles logs what is missing.
  nibs.script = [](ScriptedWindow& w) { w.send("chooseSheetProfile"); };
  testing::internal::CaptureStderr();
  // No bundle has product 0c00, so there is no profile to choose. Both messages are expected, in
  // this order.
  EXPECT_FALSE(ScanProfile::returnProfileKeyForDeviceWithName(std::string("0x0c00"), nullptr, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing profile\nmissing profile key\n");
}

TEST_F(ScanProfileTest, TheActionsMenuOffersResetForALockedProfileAndDeleteOtherwise) {
  nibs.menuItems = {{"Reset", 1, "resetCurrentProfile"}, {"Duplicate", 2, "duplicateCurrentProfile"},
                    {"Delete", 3, "deleteCurrentProfile"}};
  std::vector<std::vector<bool>> seen;
  nibs.script = [&](ScriptedWindow& w) {
    // The selection changes before each popup, since the enabled states depend on the profile
    // selected at that moment. The flags follow the order of `menuItems`: locked D gives Reset and
    // Duplicate, unlocked P gives Duplicate and Delete.
    for (const char* key : {"D_0a420002", "P_0a420004"}) {
      Owner(w).setSelectedProfileKey(std::string(key));
      w.send("runProfileActionsPopup");
      seen.push_back(w.enabled);
    }
    w.send("endSheet");
  };
  ScanProfile::returnProfileKeyForDeviceWithPID(0x0a42, nullptr, false);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<bool>{true, true, false}));
  EXPECT_EQ(seen[1], (std::vector<bool>{false, true, true}));
  EXPECT_EQ(nibs.last->popupPoint, (ZQPoint{0, 26}));
}

TEST_F(ScanProfileTest, ACollapsedStateOpensWithTheListAloneAndTheShowButton) {
  // The state must be stored before the window loads, because loading is what applies it.
  vxplat::SetAppValue(k_profile_chooser_split_view_collapsed, PlistValue::Boolean(true), vxplat::kFrameworkDomain);
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  // The qualified name calls the store's setter directly, bypassing any the chooser has of its
  // own. The scanner is selected before loading, so the list has profiles to show.
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  chooser->_loadProfileNib();
  ScriptedWindow& w = *nibs.last;
  EXPECT_EQ(w.split.subviewFrame(1).width(), 0);
  // A fatal check, because the next line dereferences the image.
  ASSERT_TRUE(w.images[ZQChooserButton::Info]);
  EXPECT_EQ(w.images[ZQChooserButton::Info]->pixelColor(8, 8), QColor(255, 0, 0)) << "BB_Info-N";
  EXPECT_EQ(w.tips[ZQChooserButton::Info], "Show Profile Settings");
  EXPECT_EQ(w.tips[ZQChooserButton::Add], "Create new profile");
  EXPECT_EQ(w.tips[ZQChooserButton::Action], "Perform tasks with the selected profile");
  EXPECT_EQ(w.list.count(), 3u);
  EXPECT_EQ(nibs.nibs.front(), "ProfileInspector");
  // Toggling shows the settings and the hide button, and stores the state.
  w.send("toggleSettingsView");
  EXPECT_GT(w.split.subviewFrame(1).width(), 0);
  EXPECT_EQ(w.images[ZQChooserButton::Info]->pixelColor(8, 8), QColor(0, 0, 255)) << "BB_Info-H";
  EXPECT_EQ(w.tips[ZQChooserButton::Info], "Hide Profile Settings");
  // Collapsed was stored as true above, so false here can only come from the toggle. The value is
  // dereferenced at once and must exist.
  EXPECT_FALSE(vxplat::CopyAppValue(k_profile_chooser_split_view_collapsed, vxplat::kFrameworkDomain)->boolean());
}

// The list goes from three entries to four, back to three and to four again. After each step the
// list's selection is compared with the store's key, because the two are kept separately and must
// move together.
TEST_F(ScanProfileTest, DuplicateSavesAtOnceAndDeleteRefillsAroundTheNeighbour) {
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  chooser->_loadProfileNib();
  ScriptedWindow& w = *nibs.last;
  chooser->setSelectedProfileKey(std::string("P_0a420004"));
  w.send("duplicateCurrentProfile");
  // Python reads the file while the chooser is still open, so the copy must have been written by
  // the action itself and not on closing.
  EXPECT_EQ(Saved("len(c['Profiles'])"), "4") << "saved at once";
  ASSERT_TRUE(chooser->_selectedProfileKey());
  // Kept by value, since the selection changes again below.
  const std::string copy = *chooser->_selectedProfileKey();
  EXPECT_NE(copy, "P_0a420004");
  EXPECT_EQ(SelectedItemKey(w), copy);
  EXPECT_EQ(w.list.count(), 4u);

  chooser->setSelectedProfileKey(std::string("P_0a420004"));
  w.send("deleteCurrentProfile");
  EXPECT_EQ(w.list.count(), 3u);
  // The deleted profile was the selected one, so another must have taken its place. Which neighbor
  // that is stays open; the list and the store only have to agree.
  ASSERT_TRUE(chooser->_selectedProfileKey());
  EXPECT_EQ(SelectedItemKey(w), *chooser->_selectedProfileKey()) << "the list shows the store's neighbour";
  EXPECT_EQ(Saved("'P_0a420004' in c['Profiles']"), "False");

  w.send("newDocumentProfile");
  EXPECT_EQ(w.list.count(), 4u);
  // The first letter of a key is the profile's type, as in D_0a420002.
  EXPECT_EQ(chooser->_selectedProfileKey()->substr(0, 1), "D");
  EXPECT_EQ(SelectedItemKey(w), *chooser->_selectedProfileKey());
}

TEST_F(ScanProfileTest, AWindowThatDoesNotLoadRaisesTheChooserError) {
  nibs.windowLoads = false;
  // Falling through to FAIL means nothing was thrown. An exception of another type is not caught
  // here, and the test framework reports it as a failure.
  try {
    ScanProfile::returnProfileKeyForDeviceWithPID(0x0a42, nullptr, false);
    FAIL() << "no exception";
  } catch (const vxplat::PlatformException& e) {
    EXPECT_EQ(e.name(), "PROFILE CHOOSER ERROR");
    EXPECT_EQ(e.reason(), "Unable to open ProfileInspector.nib");
  }
}

}  // namespace

namespace {

bool Has(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The pane shows each profile type its own settings and the switches the
// scanner supports; the find menu writes the two entries behind it.
TEST_F(ScanProfileTest, ThePaneHoldsTheSettingsOfTheProfilesType) {
  // Overwrites the bundle made in SetUp with one profile of each type. This has to happen before
  // the chooser is created and reads it.
  Product("'ProductID': 0x0A42, 'Profiles': {'D_0a420001': {'prScanType': 'D', 'tImageType': 6},"
          " 'P_0a420002': {'prScanType': 'P'}, 'S_0a420003': {'prScanType': 'S'}, 'N_0a420004': {'prScanType': 'N'}}");
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  const std::optional<ZQSettingsPane> pane = chooser->settingsPane();
  ASSERT_TRUE(pane);
  // `shown` and `hidden` need not cover every setting: a key in neither list is not checked.
  struct Case {
    const char* key;
    std::vector<const char*> shown, hidden;
  };
  // The fixture's scanner supports the duplex feeder only.
  const Case cases[] = {
      {"D_0a420001",
       {"profileDisplayName", "imageType", "finalResolutionString", "crop", "usingPaperSize", "paperName",
        "autoThresholdEnabled", "blackWhiteScanChannelSelection", "adfDuplexEnabled", "ocrOptimized", "demoireEnabled"},
       {"analysisMode", "dustAndScratchEnabled", "autoColorEnabled", "kodachromeEnabled", "deepPixelEnabled"}},
      {"P_0a420002",
       {"analysisMode", "imagePathForAnalysisMode", "autoColorEnabled", "dustAndScratchEnabled", "demoireEnabled"},
       {"crop", "paperName", "autoThresholdEnabled", "adfDuplexEnabled", "ocrOptimized", "hwDustAndScratchEnabled",
        "deepPixelEnabled", "S3LEnabled", "kodachromeEnabled"}},
      {"S_0a420003", {"analysisMode", "restoreFadedColorEnabled"}, {"demoireEnabled", "invertColorsEnabled", "kodachromeEnabled"}},
      {"N_0a420004", {"analysisMode", "autoExposureEnabled"}, {"crop", "demoireEnabled", "kodachromeEnabled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    chooser->setSelectedProfileKey(std::string(c.key));
    // Asked again for each profile: the pane is fetched once, but what it shows follows the
    // chooser's current selection.
    const std::vector<std::string> shown = ZQShownSettingKeys(*pane);
    for (const char* key : c.shown) EXPECT_TRUE(Has(shown, key)) << key;
    for (const char* key : c.hidden) EXPECT_FALSE(Has(shown, key)) << key;
    EXPECT_TRUE(pane->enabled());
  }
  // A maker's profile keeps its name; without a profile nothing is edited.
  EXPECT_TRUE(ZQSettingEnabled(*ZQFindSettingRow(*pane, "profileDisplayName"), *chooser));
  // No profile has this key, so the selection points at nothing and the pane must turn itself off.
  chooser->setSelectedProfileKey(std::string("N_0a420009"));
  EXPECT_FALSE(pane->enabled());
  // Each mode of the find menu is stored as borders and method.
  chooser->setSelectedProfileKey(std::string("P_0a420002"));
  const ZQSettingRow& mode = *ZQFindSettingRow(*pane, "analysisMode");
  EXPECT_EQ(mode.options.size(), 4u);
  // Borders are detected for modes 0, 1 and 2 and not for 3. Mode 1 comes last, after 3, so
  // borders must come back on and the file is left with method 1, which is checked below.
  for (int m : {0, 2, 3, 1}) {
    ZQWriteSetting(mode, *chooser, PlistValue::Integer(m));
    EXPECT_EQ(chooser->analysisMode(), m);
    EXPECT_EQ(chooser->detectImageBorders(), m != 3);
  }
  // The test never asks for a save, so finding the value in the file shows that writing a setting
  // also stores it.
  EXPECT_EQ(Saved("c['Profiles']['P_0a420002']['prPictureAutoFind']"), "1");
}

}  // namespace

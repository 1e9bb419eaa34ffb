// The destination chooser driven headless: scripted windows pick, make,
// delete and end; the destinations file is read back by plistlib.
#include "framework/destination/DestinationChooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <set>

#include "platform/PlatformException.h"

#include "platform/Preferences.h"
#include "tests/framework/destination/DestinationFixture.h"
#include "tests/framework/profile/ScriptedWindow.h"

namespace {

using choosertest::HostWindow;
using choosertest::ScriptedNibs;
using choosertest::ScriptedWindow;
using vxplat::PlistValue;
using S = ZQDestinationStrings;

// The four destinations with none locked.
std::string kFourDestinationsUnlocked() {
  // The 17 is the length of the text found, quotes and colon included. If the shared literal is
  // ever respelled, find gives npos and replace throws std::out_of_range, so the tests stop rather
  // than run on a locked destination. Only the first match is changed, which suffices while one
  // destination carries the flag.
  std::string text = desttest::kFourDestinations;
  text.replace(text.find("'dstLocked': True"), 17, "'dstLocked': False");
  return text;
}

// Keeps the view it is handed, so a test can tell that attaching reached the panel without any
// real save dialog.
class RecordingPanel : public ZQSavePanel {
 public:
  void setAccessoryView(const ZQViewPtr& view) override { accessory = view; }
  ZQViewPtr accessory;
};

// Adds to the destination fixture what a chooser window needs: the two pictures of the info
// button, an empty preferences domain for the framework, and nibs whose windows obey a script.
class DestinationChooserTest : public desttest::DestinationTest {
 protected:
  void SetUp() override {
    // The base must run first: it fills in `res` and creates that folder, and the pictures below
    // are saved there.
    DestinationTest::SetUp();
    // Plain red for N and plain blue for H, so one pixel tells a test which picture a button
    // carries.
    Python("from PIL import Image\n"
           "Image.new('RGB', (16, 16), (255, 0, 0)).save('" + res + "/BB_Info-N.tif')\n"
           "Image.new('RGB', (16, 16), (0, 0, 255)).save('" + res + "/BB_Info-H.tif')\n");
    // Each test starts from an empty dictionary, so a collapsed flag set by one test does not
    // decide how the next one's window opens.
    vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, PlistValue::Dictionary());
  }
  void TearDown() override {
    vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
    DestinationTest::TearDown();
  }
  static DestinationChooser& Owner(ScriptedWindow& w) { return dynamic_cast<DestinationChooser&>(w.owner); }
  // Reads the selection from the list itself, not from the store, so the tests can compare the
  // two. An empty selection, an item of another class, an item without a dictionary and a
  // dictionary without a key all come out as "none".
  static std::string SelectedKey(ScriptedWindow& w) {
    auto* item = dynamic_cast<ZQDestinationLayoutItem*>(w.list.selectedObject().get());
    const PlistValue* d = item ? item->displayItem().item() : nullptr;
    return d ? destinationKey(*d).value_or("none") : "none";
  }
  // A chooser whose window is built (not run).
  std::unique_ptr<DestinationChooser> Built() {
    auto chooser = std::make_unique<DestinationChooser>();
    // EXPECT and not ASSERT, because gtest allows ASSERT only in functions returning void. After a
    // failed load the chooser is still returned and the test goes on.
    EXPECT_TRUE(chooser->_loadDestinationNib());
    return chooser;
  }
  ScriptedNibs nibs;
};

TEST_F(DestinationChooserTest, KeysListByTheirNumbersWhateverTheirType) {
  // The numbers are chosen to tell the orders apart: by text the keys would run A_0001, F_0010,
  // M_0002, by number they run 1, 2, 10.
  Destinations("{'ZQSDDestinations': {'F_0010': {'ZQSDType': 'Finder'}, 'M_0002': {'ZQSDType': 'Mail'},"
               " 'A_0001': {'ZQSDType': 'Application'}}, 'currentDestination': 'M_0002'}");
  auto chooser = Built();
  EXPECT_EQ(chooser->_destinationKeys(), (std::vector<std::string>{"A_0001", "M_0002", "F_0010"}));
  EXPECT_EQ(DestinationChooser::_keyNumberSort("F_0002", "M_0003"), -1);
  // F comes before P in the alphabet, yet the answer is 1 because 2 is greater than 1. The letter
  // does not break ties either: F_0002 and A_0002 compare as 0.
  EXPECT_EQ(DestinationChooser::_keyNumberSort("F_0002", "P_0001"), 1);
  EXPECT_EQ(DestinationChooser::_keyNumberSort("F_0002", "A_0002"), 0);
  EXPECT_EQ(nibs.last->list.count(), 3u);
  EXPECT_EQ(SelectedKey(*nibs.last), "M_0002") << "the store's current destination is selected";
  // The tag is the number in the key, not a code for the type: the Mail destination M_0002 has tag
  // 2 here, while tag 2 picks the Finder destination F_0002 in the settings pane test.
  EXPECT_EQ(chooser->selectedDestinationTag(), 2);
}

TEST_F(DestinationChooserTest, DeletingSelectsTheNewLastOrTheOneMovingIntoPlace) {
  struct Case {
    const char* deleted;
    const char* selected;
  };
  // Of the positions 0 to 3, deleting P_0004 at 3 leaves M_0003 as the last row, deleting A_0001
  // at 0 moves F_0002 up to 0, and deleting M_0003 at 2 moves P_0004 up to 2. The selection stays
  // at its position unless that position is gone.
  for (const Case& c : {Case{"P_0004", "M_0003"}, Case{"A_0001", "F_0002"}, Case{"M_0003", "P_0004"}}) {
    SCOPED_TRACE(c.deleted);
    // Written anew for each case, since a deletion is saved to the file and the next case again
    // needs all four.
    Destinations(kFourDestinationsUnlocked());
    auto chooser = Built();
    chooser->setKey(std::string(c.deleted));
    chooser->deleteCurrentDestination();
    // The store and the list each hold a notion of the current destination; both have to move, or
    // the pane would edit another destination than the one highlighted.
    EXPECT_EQ(chooser->store()->key(), c.selected);
    EXPECT_EQ(SelectedKey(*nibs.last), c.selected);
    EXPECT_EQ(nibs.last->list.count(), 3u);
    EXPECT_EQ(Saved(std::string("'") + c.deleted + "' in d['ZQSDDestinations']"), "False");
  }
}

TEST_F(DestinationChooserTest, ALockedDestinationOffersResetAndNotDelete) {
  Destinations(desttest::kFourDestinations);
  // The order matters: the `enabled` flags checked below are in the order of these items.
  nibs.menuItems = {{"Duplicate", 0, "duplicateCurrentDestination"},
                    {"Reset", 0, "resetCurrentDestination"},
                    {"Delete", 0, "deleteCurrentDestination"}};
  auto chooser = Built();
  chooser->setKey(std::string("F_0002"));
  chooser->runDestinationActionsPopup();
  // F_0002 is locked, so Duplicate and Reset are on and Delete is off. For the unlocked M_0003 the
  // last two swap.
  EXPECT_EQ(nibs.last->enabled, (std::vector<bool>{true, true, false}));
  chooser->setKey(std::string("M_0003"));
  chooser->runDestinationActionsPopup();
  EXPECT_EQ(nibs.last->enabled, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(nibs.last->popupPoint, (ZQPoint{0, 26}));
  // A locked destination is not deleted.
  chooser->setKey(std::string("F_0002"));
  // Called directly, past the disabled menu item, to show that the method itself refuses a locked
  // destination and does not rely on the menu.
  chooser->deleteCurrentDestination();
  EXPECT_EQ(Saved("'F_0002' in d['ZQSDDestinations']"), "True");
}

TEST_F(DestinationChooserTest, ANewDestinationOfNoTagLeavesTheListButExpandsThePane) {
  // Keys carry four digits, and with the next index at 10000 the list keeps its one row and its
  // selection.
  Destinations("{'ZQSDDestinations': {'F_0001': {'ZQSDType': 'Finder'}}, 'Next_Destination_Index': 10000}");
  // Has to be set before the window is built, because the build is what applies the collapsed
  // state to the split view.
  vxplat::SetAppValue(k_destination_chooser_split_view_collapsed, PlistValue::Boolean(true), vxplat::kFrameworkDomain);
  auto chooser = Built();
  ScriptedWindow& w = *nibs.last;
  // A precondition of the test: were the pane already open, the check for a width above 0 after
  // the action would prove nothing.
  ASSERT_EQ(w.split.subviewFrame(1).width(), 0);
  w.send("newFileDestination");
  EXPECT_EQ(w.list.count(), 1u);
  EXPECT_EQ(SelectedKey(w), "F_0001");
  EXPECT_GT(w.split.subviewFrame(1).width(), 0) << "expanded";
  // With room left, the new destination is listed and selected.
  Destinations("{'ZQSDDestinations': {'F_0001': {'ZQSDType': 'Finder'}}, 'Next_Destination_Index': 5}");
  // The new chooser is built before the assignment destroys the old one. From here on `w` belongs
  // to the earlier window, so the checks go through `nibs.last`.
  chooser = Built();
  nibs.last->send("newMailDestination");
  EXPECT_EQ(nibs.last->list.count(), 2u);
  // Only the type's letter is checked, and the full key is then compared with the store's, so the
  // test does not depend on which number is handed out.
  EXPECT_EQ(SelectedKey(*nibs.last).substr(0, 2), "M_");
  EXPECT_EQ(SelectedKey(*nibs.last), chooser->store()->key());
}

TEST_F(DestinationChooserTest, ASecondBuildDoesNotSetTheListUpAgain) {
  Destinations(desttest::kFourDestinations);
  auto chooser = Built();
  // Building again answers true and reuses what is there. The counters below would show a second
  // window, cell prototype or file-type view as 2.
  EXPECT_TRUE(chooser->_loadDestinationNib());
  EXPECT_TRUE(chooser->fileTypeView());
  EXPECT_EQ(nibs.windows, 1);
  EXPECT_EQ(nibs.cells, 1) << "one cell prototype: the list was set up once";
  EXPECT_EQ(nibs.views, 1);
  // Still one row for each destination: the second call did not add them to the list again.
  EXPECT_EQ(nibs.last->list.count(), 4u);
  EXPECT_EQ(nibs.last->fileTypeView, chooser->fileTypeView()) << "the placeholder shows the file-type view";
}

TEST_F(DestinationChooserTest, ChooseOnASheetHidesTheWindowAndCancelClosesIt) {
  Destinations(desttest::kFourDestinations);
  HostWindow parent;
  // The script plays the user while the window runs, so it must be in place before the call that
  // opens the window.
  nibs.script = [](ScriptedWindow& w) { w.send("chooseSheetDestination"); };
  auto chooser = std::make_unique<DestinationChooser>();
  // The second argument becomes isBW and the third selects the destination, so choosing without
  // touching the list returns the key passed in.
  EXPECT_EQ(chooser->returnDestinationKeyUsingSheetForWindowWithKey(&parent, true, std::string("M_0003")), "M_0003");
  EXPECT_TRUE(chooser->isBW());
  EXPECT_EQ(nibs.last->sheetParent, &parent);
  // A sheet that was answered with Choose is hidden but kept, whereas Cancel below closes it. The
  // result codes are 1 and 0.
  EXPECT_FALSE(nibs.last->visible);
  EXPECT_FALSE(nibs.last->closed);
  EXPECT_TRUE(nibs.last->stopped);
  EXPECT_EQ(nibs.last->sheetCode, 1);

  nibs.script = [](ScriptedWindow& w) { w.send("cancelSheet"); };
  // This form takes no key and makes its own chooser; a cancelled run gives an empty result and
  // not the current key.
  EXPECT_FALSE(DestinationChooser::returnDestinationKeyUsingSheetForWindow(&parent, false));
  EXPECT_TRUE(nibs.last->closed);
  EXPECT_EQ(nibs.last->sheetCode, 0);
  nibs.script = [](ScriptedWindow& w) { w.send("chooseSheetDestination"); };
  // Without a parent window the chooser runs as a modal session and not as a sheet.
  std::optional<PlistValue> chosen = DestinationChooser::openDestinationsInSheetForWindow(nullptr, false);
  ASSERT_TRUE(chosen);
  // The file was written with A_0001 as current, so M_0003 here proves that the key given to the
  // first run was saved and that the cancelled run did not put the old one back.
  EXPECT_EQ(destinationKey(*chosen), "M_0003") << "the current destination the last run left";
  EXPECT_TRUE(nibs.last->closed) << "a modal session closes its window";
  // A window that does not load ends the run with no result.
  nibs.windowLoads = false;
  EXPECT_FALSE(DestinationChooser::openDestinationsInSheetForWindow(&parent, false));
}

TEST_F(DestinationChooserTest, TheCollapsedStateShowsTheListAloneAndTheShowButton) {
  Destinations(desttest::kFourDestinations);
  vxplat::SetAppValue(k_destination_chooser_split_view_collapsed, PlistValue::Boolean(true), vxplat::kFrameworkDomain);
  auto chooser = Built();
  ScriptedWindow& w = *nibs.last;
  EXPECT_EQ(w.split.subviewFrame(1).width(), 0);
  // ASSERT, because the next line dereferences the picture.
  ASSERT_TRUE(w.images[ZQChooserButton::Info]);
  // Red is the N picture drawn in SetUp; blue would mean that the H picture was put on the button
  // at rest.
  EXPECT_EQ(w.images[ZQChooserButton::Info]->pixelColor(8, 8), QColor(255, 0, 0)) << "BB_Info-N";
  EXPECT_EQ(w.tips[ZQChooserButton::Info], "Show Destination Settings");
  EXPECT_EQ(w.tips[ZQChooserButton::Add], "Create new destination");
  EXPECT_EQ(w.tips[ZQChooserButton::Action], "Perform tasks with the selected destination");
  // The tip names what a click will do, so it turns from Show to Hide as soon as the pane opens.
  w.send("toggleSettingsView");
  EXPECT_EQ(w.tips[ZQChooserButton::Info], "Hide Destination Settings");
}

TEST_F(DestinationChooserTest, TheAccessoryNeedsAStoreAViewAndAPanel) {
  Destinations(desttest::kFourDestinations);
  RecordingPanel panel;
  // The panel is valid here; the missing store alone is enough to make attaching fail.
  EXPECT_FALSE(DestinationChooser(nullptr)._attachFileTypeChooserToSavePanel(&panel));
  nibs.viewSet = false;
  // Reading the captured text ends the capture, so every call below starts a new one and sees only
  // its own messages.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DestinationChooser::attachFileTypeChooserToSavePanel(nullptr));
  // Both messages come from one call: a missing view does not stop the check of the panel, and the
  // view is reported first.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "_fileTypeView not set\npanel was nil\n");
  nibs.viewSet = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DestinationChooser::attachFileTypeChooserToSavePanel(nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "panel was nil\n");
  nibs.viewLoads = false;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DestinationChooser::attachFileTypeChooserToSavePanel(&panel));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to load nib named:ImageFileTypeChooser\n");
  nibs.viewLoads = true;

  // Edits the file in place, leaving A_0001 as the current destination. The key F_0002 below can
  // therefore only come from the default file destination.
  Python("d = plistlib.load(open('" + LiveFile() + "', 'rb'))\nd['Default File Destination'] = 'F_0002'\n"
         "plistlib.dump(d, open('" + LiveFile() + "', 'wb'))\n");
  std::unique_ptr<DestinationChooser> chooser = DestinationChooser::attachFileTypeChooserToSavePanel(&panel);
  ASSERT_TRUE(chooser);
  EXPECT_TRUE(panel.accessory);
  // Being read-only does not stop edits of the destination's values: the image type set below
  // still reaches the file.
  EXPECT_TRUE(chooser->store()->readOnly());
  EXPECT_EQ(chooser->store()->key(), "F_0002");
  // A choice in the panel changes the default file destination like any edit.
  chooser->setValueForKey(PlistValue::String("JPEG"), "destinationImageType");
  EXPECT_EQ(Saved("d['ZQSDDestinations']['F_0002']['ZQSDImageConfigData']['ZQSDImageType']"), "JPEG");
}

// --- Bound properties ------------------------------------------------------------------

TEST_F(DestinationChooserTest, CopiesAreHeldToOneToNineThousandNineHundredNinetyNine) {
  struct Case {
    PlistValue in, out;
  };
  // Strings lose their non-digits first, so "12a3" becomes "123", and "abc", with nothing left,
  // becomes "1". Twenty-six digits, too many for a 64-bit integer, still give "9999". "000042" is
  // returned unchanged, as its value 42 is in range whatever its length. The type is kept: text
  // gives text, integers give integers.
  const Case cases[] = {
      {PlistValue::String("12a3"), PlistValue::String("123")},
      {PlistValue::String("abc"), PlistValue::String("1")},
      {PlistValue::String("123456"), PlistValue::String("9999")},
      {PlistValue::String("99999999999999999999999999"), PlistValue::String("9999")},
      {PlistValue::String("000042"), PlistValue::String("000042")},
      {PlistValue::Integer(0), PlistValue::Integer(1)},
      {PlistValue::Integer(-5), PlistValue::Integer(1)},
      {PlistValue::Integer(10000), PlistValue::Integer(9999)},
      {PlistValue::Integer(250), PlistValue::Integer(250)},
  };
  for (const Case& c : cases) EXPECT_EQ(DestinationChooser::validateDestinationCopiesToPrint(c.in), c.out);
  Destinations(desttest::kFourDestinations);
  DestinationChooser chooser;
  // The number of copies is kept in the print settings, so the print destination is made current
  // first.
  chooser.setKey(std::string("P_0004"));
  // The setter applies the same limits: 0 goes in and 1 is saved.
  chooser.setValueForKey(PlistValue::Integer(0), "destinationCopiesToPrint");
  EXPECT_EQ(Saved("d['ZQSDDestinations']['P_0004']['ZQSDPrintConfigData']['ZQSDCopiesNumber']"), "1");
}

TEST_F(DestinationChooserTest, BlackAndWhiteLeavesLZWOut) {
  Destinations("{'ZQSDDestinations': {'F_0001': {'ZQSDType': 'Finder', 'ZQSDImageConfigData':"
               " {'ZQSDImageType': 'TIFF', 'ZQSDTIFFCompression': 5}}}, 'currentDestination': 'F_0001'}");
  // The label is looked up from the stored constant, so the test holds whatever the string table
  // calls it.
  const std::string lzw = *S::tiffCompressionLocalizedLabelForConstant(5);
  DestinationChooser chooser;
  auto labels = chooser.allDestinationTiffImageCompressionTypeLabels();
  EXPECT_NE(std::find(labels.begin(), labels.end(), lzw), labels.end());
  EXPECT_EQ(chooser.valueForKey("destinationTiffImageCompressionType")->string(), lzw);
  // The flag works in two places: the label leaves the list of choices, and the stored 5, which no
  // longer matches a choice, reads as the default compression instead.
  chooser.setIsBW(true);
  labels = chooser.allDestinationTiffImageCompressionTypeLabels();
  EXPECT_EQ(std::find(labels.begin(), labels.end(), lzw), labels.end());
  EXPECT_EQ(chooser.valueForKey("destinationTiffImageCompressionType")->string(),
            destinationDefaultTiffImageCompressionType(*chooser.currentDestination()));
}

TEST_F(DestinationChooserTest, PrintHidesTheImageStuffAndMailUsesIt) {
  Destinations(desttest::kFourDestinations);
  DestinationChooser chooser;
  // The two bound values are opposites: P_0004 hides the image settings and uses no image type,
  // M_0003 shows them and uses one.
  for (auto [key, hidden] : {std::pair{"P_0004", true}, std::pair{"M_0003", false}}) {
    chooser.setKey(std::string(key));
    EXPECT_EQ(chooser.valueForKey("stuffHidden")->boolean(), hidden) << key;
    EXPECT_EQ(chooser.valueForKey("imageTypeUsed")->boolean(), !hidden) << key;
  }
}

TEST_F(DestinationChooserTest, ChoosingAnApplicationNamesTheDestinationAfterIt) {
  Destinations(desttest::kFourDestinations);
  // Points the applications folder at the temporary directory, so the mail programs found do not
  // depend on the machine running the test.
  setenv("VARNIX_APPLICATIONS_ROOT", (dir + "Applications").c_str(), 1);
  Python("os.makedirs('" + dir + "Applications/Preview.app/Contents', exist_ok=True)\n"
         "os.makedirs('" + dir + "Applications/Mail.app', exist_ok=True)\n"
         "os.makedirs('" + dir + "Applications/AOL', exist_ok=True)\n");
  DestinationChooser chooser;
  // The code decides, not the path: with 0 the path is ignored although one is given, and the file
  // keeps its old value.
  chooser.applicationPanelDidEnd(0, {dir + "Applications/Preview.app"});
  EXPECT_EQ(Saved("d['ZQSDDestinations']['A_0001']['ZQSDApplicationPath']"), "Preview") << "Cancel stores nothing";
  chooser.applicationPanelDidEnd(1, {dir + "Applications/Preview.app"});
  // Taken from the last part of the path, with its ending, and it replaces the earlier name
  // 'Viewer'. The path itself is stored whole.
  EXPECT_EQ(Saved("d['ZQSDDestinations']['A_0001']['ZQSDDisplayName']"), "Preview.app");
  EXPECT_EQ(Saved("d['ZQSDDestinations']['A_0001']['ZQSDApplicationPath']"), dir + "Applications/Preview.app");
  // Preview.app lies in the same folder but is not listed, while a folder without the .app ending
  // is. The order is not alphabetical.
  EXPECT_EQ(chooser.mailApps(), (std::vector<std::string>{"Mail.app", "AOL"}));
  chooser.setValueForKey(PlistValue::String("Mail.app"), "mailApp");
  EXPECT_EQ(chooser.mailApp(), "Mail.app");
  unsetenv("VARNIX_APPLICATIONS_ROOT");
}

TEST_F(DestinationChooserTest, TheFolderIconFallsBackToAnExistingParent) {
  Destinations(desttest::kFourDestinations);
  // The base table has a picture for Documents but none for Pictures, which this test looks up.
  table.pictures[home + "/Pictures"] = "Folder_Documents";
  vxplat::SetWorkspaceForTests(table);
  DestinationChooser chooser;
  chooser.setKey(std::string("F_0002"));
  // ~/Pictures/Missing does not exist, so its parent ~/Pictures supplies the icon. For
  // none/Missing the parent is absent too, and there is no image.
  for (auto [path, icon] : {std::pair{std::string("~/Pictures/Missing"), true}, std::pair{std::string("~/Pictures"), true},
                            std::pair{dir + "none/Missing", false}}) {
    chooser.setValueForKey(PlistValue::String(path), "destinationFilePath");
    std::optional<QImage> image = chooser.targetFolderIcon();
    EXPECT_EQ(bool(image), icon) << path;
    if (image) {
      // The picture on disk is 64 × 64, so the chooser has scaled it.
      EXPECT_EQ(image->size(), QSize(48, 48));
    }
  }
  // The filter lets through existing folders only: a missing path and a plain file are both turned
  // down.
  EXPECT_TRUE(DestinationChooser::panelShouldShowFilename(home));
  EXPECT_FALSE(DestinationChooser::panelShouldShowFilename(dir + "none"));
  EXPECT_FALSE(DestinationChooser::panelShouldShowFilename(dir + "apps/Preview")) << "a file";
}

TEST_F(DestinationChooserTest, EachChangedKeyAnnouncesItsDependents) {
  Destinations(desttest::kFourDestinations);
  DestinationChooser chooser;
  // Each row gives a changed key and keys that must be announced because of it. A key that is
  // announced but not listed goes unnoticed, since only the listed ones are observed.
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"destinationImageType",
       {"localizedSaveFileString", "localizedCreateAttachementString", "destinationImageTypePanelLabel"}},
      {"destinationFilePath", {"targetFolderIcon", "localizedDestinationFilePath", "destinationIcon", "destinationDisplayName"}},
      {"destinationApplicationPath", {"localizedDestinationApplicationPath", "destinationIcon", "destinationDisplayName"}},
      {"mailApplication", {"destinationIcon"}},
      {"useDestinationTargetForDisplayName", {"destinationDisplayName"}},
      {"imageTextLayering",
       {"createBookMarks", "includeGraphics", "retainTextColors", "embedFonts", "createMultiPageFilesEnabled",
        "createBookMarksEnabled", "includeGraphicsEnabled", "retainTextColorsEnabled", "embedFontsEnabled",
        "ocrLanguageEnabled"}},
      {"updateDestinationBindings",
       {"useDestinationTargetForDisplayName", "stuffHidden", "destinationImageCompressionType", "mailBody",
        "ocrLanguage", "targetFolderIcon", "destinationIcon", "localizedSaveFileString"}},
      {"selectedDestinationTag", {"mailApps", "destinationCopiesToPrint", "destinationDisplayName"}},
  };
  for (const auto& [changed, dependents] : rows) {
    // A set, so a dependent reached by two routes counts once; the test asks whether it was
    // announced, not how often.
    std::set<std::string> heard;
    for (const std::string& d : dependents) chooser.addObserver(this, d, [&heard](const std::string& k) { heard.insert(k); });
    // Announces the change without changing a value, so only the dependency table is at work.
    chooser.didChangeValueForKey(changed);
    EXPECT_EQ(heard, std::set<std::string>(dependents.begin(), dependents.end())) << changed;
    // The observers hold a reference to `heard`, which ends with this pass, so they must go before
    // the next row.
    chooser.removeObserver(this);
  }
  // The six keys ending in Enabled hear a change of everything through the
  // text layering, which depends on it.
  std::set<std::string> heard;
  chooser.addObserver(this, "embedFontsEnabled", [&heard](const std::string& k) { heard.insert(k); });
  chooser.setUpdateDestinationBindings(true);
  EXPECT_EQ(heard.size(), 1u);
  heard.clear();
  std::set<std::string> layering;
  // A second observer under its own address, so that it can be removed apart from `this`.
  chooser.addObserver(&layering, "imageTextLayering", [&layering](const std::string& k) { layering.insert(k); });
  EXPECT_TRUE(chooser.setValueForKey(PlistValue::String("Text"), "imageTextLayering"));
  EXPECT_EQ(layering.size(), 1u);
  EXPECT_EQ(heard.size(), 1u);
  // Both observers refer to local sets that are destroyed before the chooser, which was declared
  // first.
  chooser.removeObserver(&layering);
  chooser.removeObserver(this);
}

TEST_F(DestinationChooserTest, WithoutAStoreReadsAnswerDefaultsAndWritesAreDropped) {
  Destinations(desttest::kFourDestinations);
  // The stamp holds the time to the nanosecond and the inode, so a file rewritten or replaced
  // shows up even when its contents are the same.
  const std::string before = Mtime(LiveFile());
  DestinationChooser chooser(nullptr);
  // An empty optional means the key has no value at all, which differs from an empty string such
  // as the mail subject's.
  const std::vector<std::pair<const char*, std::optional<PlistValue>>> defaults = {
      {"destinationType", std::nullopt},
      {"destinationDisplayName", std::nullopt},
      {"useDestinationTargetForDisplayName", PlistValue::Boolean(true)},
      {"openDirectoryInFinderAfterSave", PlistValue::Boolean(false)},
      {"destinationImageFileNumbering", PlistValue::Boolean(true)},
      {"hideOpenDirectoryCheckBox", PlistValue::Boolean(true)},
      {"destinationImageType", PlistValue::String("TIFF")},
      {"destinationImageTypePanelLabel", PlistValue::String("-")},
      {"localizedSaveFileString", PlistValue::String("")},
      {"destinationTiffImageCompressionType", PlistValue::String("None")},
      {"destinationCopiesToPrint", PlistValue::Integer(1)},
      {"mailApplication", PlistValue::String("Mail")},
      {"mailSubject", PlistValue::String("")},
      {"mailRescaleImage", PlistValue::Boolean(false)},
      {"createBookMarks", PlistValue::Boolean(false)},
      {"embedFontsEnabled", PlistValue::Boolean(true)},
      {"imageTextLayering", PlistValue::String("Text")},
      {"ocrStyle", std::nullopt},
      {"ocrLanguage", PlistValue::String("English")},
      {"updateDestinationBindings", PlistValue::Boolean(true)},
  };
  for (const auto& [key, expected] : defaults) {
    EXPECT_EQ(chooser.valueForKey(key), expected) << key;
    // The same text goes to every key, the boolean and integer ones included; each must still read
    // as its default afterwards.
    chooser.setValueForKey(PlistValue::String("x"), key);
    EXPECT_EQ(chooser.valueForKey(key), expected) << key << " after a write";
  }
  chooser.setDestinationApplicationPath(std::string("/x/Preview.app"));
  chooser.newFileDestination();
  chooser.deleteCurrentDestination();
  EXPECT_FALSE(chooser.canDeleteCurrentDestination());
  // None of the reads, writes and actions above has created a store on the side.
  EXPECT_FALSE(chooser.store());
  EXPECT_EQ(Mtime(LiveFile()), before);
  // A key the chooser does not define goes to a store made for it.
  EXPECT_EQ(chooser.value("ZQSDType"), PlistValue::String("Application"));
  EXPECT_TRUE(chooser.store());
}

TEST_F(DestinationChooserTest, ADamagedFileReachesTheHostAsTheStoresException) {
  // Written by hand, because the fixture's own helper would produce a valid property list.
  Python("os.makedirs('" + user + "/Contents', exist_ok=True)\nopen('" + user + "/Contents/Live.plist', 'w').write('x')\n");
  try {
    DestinationChooser::openDestinationsInSheetForWindow(nullptr, false);
    // Reached only when the call returns normally, so a swallowed exception fails the test.
    ADD_FAILURE() << "no exception";
  } catch (const vxplat::PlatformException& e) {
    EXPECT_EQ(e.name(), kDestinationDictionaryException);
  }
}

// An open panel that answers OK with `path` at once and keeps the options.
class AnsweringPanel : public ZQOpenPanel {
 public:
  // `seen` stays the caller's: it must outlive the panel, which only writes through it.
  AnsweringPanel(std::string path, ZQOpenPanelOptions* seen) : m_path(std::move(path)), m_seen(seen) {}
  void beginSheet(const ZQOpenPanelOptions& options, ZQChooserWindow*, Completion done) override {
    *m_seen = options;
    // The completion runs inside beginSheet, so the browse methods have stored the answer by the
    // time they return and the test need not wait. The 1 stands for OK.
    done(1, {m_path});
  }

 private:
  std::string m_path;
  ZQOpenPanelOptions* m_seen;
};

TEST_F(DestinationChooserTest, BrowsePanelsStoreTheChosenFolderAndApplication) {
  Destinations(desttest::kFourDestinations);
  setenv("VARNIX_APPLICATIONS_ROOT", (dir + "Applications").c_str(), 1);
  ZQOpenPanelOptions seen;
  std::string answer = home + "/Desktop";
  // Starts from the factories already installed and replaces only the open panel; the scripted
  // windows stay in use.
  ZQNibFactories f = ZQInstalledNibFactories();
  // `answer` is captured by reference and read when a panel is made, so changing it later changes
  // what the second browse returns.
  f.openPanel = [&] { return std::make_unique<AnsweringPanel>(answer, &seen); };
  ZQSetNibFactories(f);
  DestinationChooser chooser;
  chooser.setKey(std::string("F_0002"));
  chooser.browseForFilePath();
  EXPECT_TRUE(seen.canChooseDirectories && seen.canCreateDirectories && !seen.canChooseFiles);
  // ASSERT, since calling an empty std::function on the next line would throw.
  ASSERT_TRUE(seen.shouldShowFilename);
  EXPECT_TRUE(seen.shouldShowFilename(home));
  // The panel answered with the full path under the home folder; it is saved shortened to a tilde.
  EXPECT_EQ(Saved("d['ZQSDDestinations']['F_0002']['ZQSDSaveToFileConfigData']['ZQSDFilePath']"), "~/Desktop");
  chooser.setKey(std::string("A_0001"));
  // No such application was created, so the panel's answer is stored without the path having to
  // exist.
  answer = dir + "Applications/Viewer.app";
  chooser.browseForApplication();
  EXPECT_EQ(seen.directory, dir + "Applications");
  EXPECT_EQ(seen.fileTypes, (std::vector<std::string>{"app"}));
  EXPECT_EQ(Saved("d['ZQSDDestinations']['A_0001']['ZQSDDisplayName']"), "Viewer.app");
  unsetenv("VARNIX_APPLICATIONS_ROOT");
}

TEST_F(DestinationChooserTest, CellIconsTextRecognitionEntriesAndIconLookUps) {
  Destinations(desttest::kFourDestinations);
  DestinationChooser chooser;
  std::optional<QImage> image, alternate;
  std::string title;
  chooser._setIconsForCell(image, alternate, title, *chooser.destinationDictionaryForKeyInStore("F_0002"));
  ASSERT_TRUE(image && alternate);
  EXPECT_EQ(image->size(), QSize(94, 94));
  EXPECT_NE(*image, *alternate) << "the selected icon has its plate";
  // The file names this destination 'Pictures Folder', but the title is the last part of its
  // ~/Pictures path, as naming after the target is on unless switched off.
  EXPECT_EQ(title, "Pictures") << "named after its folder";
  // Four different numbers, so two arguments swapped on their way into the dictionary would show.
  const PlistValue ocr = DestinationChooser::_dictionaryForOCRFileName("English.dat", 1, 2, 3, 4);
  EXPECT_EQ(ocr.find("fileName")->string(), "English.dat");
  EXPECT_EQ(ocr.find("langCode")->integer(), 1);
  EXPECT_EQ(ocr.find("regCode")->integer(), 2);
  EXPECT_EQ(ocr.find("riLangID")->integer(), 3);
  EXPECT_EQ(ocr.find("strIndex")->integer(), 4);
  EXPECT_TRUE(DestinationChooser::GetIconRefFromPath(home + "/Documents"));
  EXPECT_FALSE(DestinationChooser::GetIconRefFromPath(home + "/Missing")) << "a path that does not exist";
  EXPECT_TRUE(DestinationChooser::_imageForName("Locked"));
  EXPECT_FALSE(DestinationChooser::_imageForName("../Locked"));
  EXPECT_EQ(DestinationChooser::destinationImageFileExtensionForType(std::string("JPEG")),
            S::imageExtensionForImageType(std::string("JPEG")));
}

}  // namespace

namespace {

bool Has(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The pane shows each destination type what it uses, and the options of the
// file format picked.
TEST_F(DestinationChooserTest, ThePaneHoldsWhatTheDestinationsTypeUses) {
  // Its own data and not the shared four, because the rows shown also depend on the image type:
  // PDF for F_0002 and JPEG for M_0003.
  Destinations("{'ZQSDDestinations': {"
               "'A_0001': {'ZQSDType': 'Application', 'ZQSDDisplayName': 'Viewer'},"
               "'F_0002': {'ZQSDType': 'Finder', 'ZQSDImageConfigData': {'ZQSDImageType': 'PDF'}},"
               "'M_0003': {'ZQSDType': 'Mail', 'ZQSDImageConfigData': {'ZQSDImageType': 'JPEG'}},"
               "'P_0004': {'ZQSDType': 'Print'}}, 'Next_Destination_Index': 4, 'currentDestination': 'A_0001'}");
  DestinationChooser chooser;
  const std::optional<ZQSettingsPane> pane = chooser.settingsPane();
  ASSERT_TRUE(pane);
  // Points into the pane's groups, so it is valid only as long as `pane` lives and is not altered.
  const ZQSettingGroup* format = nullptr;
  for (const ZQSettingGroup& g : pane->groups)
    if (g.holdsFileTypeView) format = &g;
  ASSERT_TRUE(format);
  struct Case {
    std::int64_t tag;
    bool formatShown;
    std::vector<const char*> shown, hidden;
  };
  // The tags are the numbers in the keys, so 1 to 4 walk through the application, folder, mail and
  // print destinations.
  const Case cases[] = {
      {1, true, {"localizedDestinationApplicationPath", "localizedDestinationFilePath", "useDestinationTargetForDisplayName"},
       {"mailSubject", "destinationCopiesToPrint"}},
      {2, true, {"localizedDestinationFilePath", "destinationFilePrefix", "ocrLanguage", "imageTextLayering", "embedFonts"},
       {"localizedDestinationApplicationPath", "mailBody", "defaultPrinterName", "ocrStyle"}},
      {3, true, {"mailApplication", "mailSubject", "mailBody", "mailRescaleImage"},
       {"localizedDestinationFilePath", "defaultPrinterName", "ocrLanguage", "imageTextLayering", "createBookMarks",
        "useDestinationTargetForDisplayName"}},
      {4, false, {"defaultPrinterName", "destinationCopiesToPrint"},
       {"localizedDestinationFilePath", "mailSubject", "openDirectoryInFinderAfterSave"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The pane is not fetched again: the rows work out whether they are shown when asked, from the
    // destination selected at that moment.
    chooser.setSelectedDestinationTag(c.tag);
    const std::vector<std::string> shown = ZQShownSettingKeys(*pane);
    EXPECT_EQ(ZQSettingShown(*format), c.formatShown);
    for (const char* key : c.shown) EXPECT_TRUE(Has(shown, key)) << key;
    for (const char* key : c.hidden) EXPECT_FALSE(Has(shown, key)) << key;
    // These bound keys serve the chooser itself. They have no row at all, which is stricter than a
    // row that is hidden.
    for (const char* internal : {"destinationType", "destinationTypeAbbreviation", "stuffHidden", "imageTypeUsed",
                                 "destinationImageTypePanelLabel", "hideOpenDirectoryCheckBox", "updateDestinationBindings"})
      EXPECT_FALSE(ZQFindSettingRow(*pane, internal)) << internal;
    EXPECT_TRUE(pane->enabled());
  }
  // The file-type rows: compression for TIFF only, one file for all pages for PDF only.
  const std::vector<ZQSettingRow> rows = ZQFileTypeSettingRows(chooser);
  for (const auto& [type, compression, pages] : {std::tuple{"TIFF", true, false}, std::tuple{"PDF", false, true},
                                                 std::tuple{"JPEG", false, false}}) {
    chooser.setSelectedDestinationTag(2);
    // The setter takes the label the user sees and not the stored type, hence the conversion; a
    // type without a label is passed as it is.
    chooser.setValueForKey(PlistValue::String(S::localizedImageTypeNameForImageType(std::string(type)).value_or(type)),
                           "destinationImageType");
    EXPECT_EQ(ZQSettingShown(rows[1]), compression) << type;
    EXPECT_EQ(ZQSettingShown(rows[2]), pages) << type;
  }
  // The name of a destination named after its folder is not typed in.
  chooser.setSelectedDestinationTag(2);
  EXPECT_FALSE(ZQSettingEnabled(*ZQFindSettingRow(*pane, "destinationDisplayName"), chooser));
  // Switching off naming after the folder makes the same row editable at once, without a new pane.
  chooser.setValueForKey(PlistValue::Boolean(false), "useDestinationTargetForDisplayName");
  EXPECT_TRUE(ZQSettingEnabled(*ZQFindSettingRow(*pane, "destinationDisplayName"), chooser));
}

}  // namespace

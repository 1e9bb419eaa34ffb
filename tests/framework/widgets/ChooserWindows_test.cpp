// The chooser windows in Qt on the offscreen platform: the profile chooser,
// the destination chooser and the file-type accessory are built by their
// controllers through the Qt factories, grabbed to PNG and read back by PIL.
#include "framework/widgets/ChooserWindows.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QImage>
#include <QTimer>
#include <QFileDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <tuple>

#include <set>
#include <QToolButton>

#include "framework/destination/DestinationChooser.h"
#include "framework/destination/ZQDestinationBindings.h"
#include "framework/profile/ScanProfile.h"
#include "framework/widgets/ButtonLayoutWidget.h"
#include "framework/widgets/ProgressTrackerWindow.h"
#include "platform/Preferences.h"
#include "tests/framework/destination/DestinationFixture.h"
#include "tests/framework/profile/ProfileStoreFixture.h"
#include "tests/framework/widgets/WidgetTestApp.h"
#include "tests/support/TestEnv.h"

namespace {

using vxplat::PlistValue;

// The window's grab as a PNG, its size, and the colours (by PIL) at the
// selected cell's points `cellPoints`.
struct Grab {
  // The grab's own size in pixels; it is filled in even when no cell is selected.
  QSize size;
  // One red, green, blue triple for each point asked for, in the same order. It stays empty when
  // no cell is selected, so the tests assert a size of 3 before they index it.
  std::vector<std::array<int, 3>> pixels;
};

// Shows the dialog and leaves it visible, so the caller hides it. The points are given in the
// selected cell's own coordinates, which lets a test name a spot in the cell without knowing where
// the list has placed it.
Grab GrabWindow(QtChooserWindow& window, const std::vector<QPoint>& cellPoints) {
  QDialog* dialog = window.dialog();
  dialog->show();
  // Showing a widget only posts its layout and paint events. They are run here so that the grab
  // and the mapping of the points below see the final geometry.
  QApplication::processEvents();
  const QImage image = dialog->grab().toImage();
  const std::string png = vxtest::makeTempDir("chooser") + "/window.png";
  // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so does not
  // compile in a function that returns a Grab.
  EXPECT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  Grab grab{image.size(), {}};
  ZQButtonLayoutView& list = window.listWidget()->list();
  // The selection belongs to an item of the list, so the cell that draws it has to be looked up.
  // Without one the result carries the size and no pixels.
  _ContainerView* cell = list.cellForItem(list.selectedObject());
  if (!cell) return grab;
  ContainerViewWidget* widget = window.listWidget()->widgetForCell(*cell);
  std::vector<std::string> points;
  for (const QPoint& p : cellPoints) {
    // The picture's origin is the dialog's top left corner, so each point is moved there from the
    // cell widget. With the cell widget at (20, 30) in the dialog, the point (9, 45) becomes (29,
    // 75).
    const QPoint at = widget->mapTo(dialog, p);
    points.push_back("(" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + ")");
  }
  grab.pixels = vxtest::PixelsOf(png, points);
  return grab;
}

// Inside the light grey region of the icon (tag 10, inset by 4) beside the
// picture, inside the selected-text region of the name (tag 20), and outside
// both.
const std::vector<QPoint> kCellPoints = {QPoint(9, 45), QPoint(6, 100), QPoint(93, 108)};
// The samples are compared exactly with these values: index 0 of kCellPoints against the grey,
// index 1 against the selection colour. Index 2 lies outside both regions, so the profile test
// asks just that it differ from the selection colour.
const std::array<int, 3> kLightGrey{170, 170, 170}, kSelectedText{181, 213, 255};

// What a bound control shows.
std::string Shown(QWidget* control) {
  // Each cast yields null for another class and for a null control, so a missing control ends as
  // "?" and fails the comparison instead of crashing the test.
  if (auto* e = qobject_cast<QLineEdit*>(control)) return e->text().toStdString();
  if (auto* c = qobject_cast<QCheckBox*>(control)) return c->isChecked() ? "1" : "0";
  if (auto* n = qobject_cast<QSpinBox*>(control)) return std::to_string(n->value());
  // Two decimals are fixed, so that 1.5 reads "1.50" whatever the number of decimals the box
  // itself displays.
  if (auto* r = qobject_cast<QDoubleSpinBox*>(control)) return QString::number(r->value(), 'f', 2).toStdString();
  if (auto* b = qobject_cast<QComboBox*>(control)) return b->currentText().toStdString();
  return "?";
}

// The items of a pop-up menu.
std::vector<std::string> Items(QWidget* control) {
  std::vector<std::string> items;
  // A null control or one that is no combo box gives an empty list, which then differs from the
  // expected names.
  if (auto* b = qobject_cast<QComboBox*>(control))
    for (int i = 0; i < b->count(); ++i) items.push_back(b->itemText(i).toStdString());
  return items;
}

// Shows the dialog at `size` and answers what a person could not use: a
// visible widget of the pane reaching past the pane's visible width, or the
// pane's horizontal scroll bar.
std::vector<std::string> TooWide(QtChooserWindow& window, QSize size) {
  // An empty answer means that everything fits. The callers compare with an empty list, so a
  // failure prints the names of the widgets at fault.
  QDialog* dialog = window.dialog();
  dialog->resize(size);
  dialog->show();
  QApplication::processEvents();
  std::vector<std::string> faults;
  auto* scroll = qobject_cast<QScrollArea*>(window.settingsPane());
  // A pane of another class counts as a fault: an empty list here would pass the test without
  // having measured anything.
  if (!scroll) return {"no scrolling pane"};
  if (scroll->horizontalScrollBar()->isVisible()) faults.push_back("horizontal scroll bar");
  // The viewport is narrower than the scroll area when a vertical scroll bar is shown, so it gives
  // the width that is really left for the controls.
  const int width = scroll->viewport()->width();
  for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
    // Controls hidden for the current type keep an old geometry and must not count. Visibility is
    // asked relative to the dialog, so a hidden parent between the two hides the control as well.
    if (!w->isVisibleTo(dialog) || w->width() == 0) continue;
    // The point lies one past the widget's last column. A widget at x 300 that is 140 wide maps to
    // 440, which still fits a viewport of 440 because the test below is for greater.
    const QPoint right = w->mapTo(scroll->viewport(), QPoint(w->width(), 0));
    if (right.x() > width) faults.push_back(w->metaObject()->className() + std::string(" ") + w->objectName().toStdString());
  }
  return faults;
}

class QtProfileChooserTest : public profiletest::ProfileStoreTest {
 protected:
  void SetUp() override {
    // The application comes first, since Qt does not allow a widget to be made before it exists.
    vxtest::widgetApp();
    ProfileStoreTest::SetUp();
    // Each test starts from an empty dictionary for the framework's preferences, so that a choice
    // kept by one test does not reach the next.
    vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, PlistValue::Dictionary());
    InstallQtNibFactories();
  }
  void TearDown() override {
    // Undoes the steps of SetUp in reverse order. The factories are process-wide, so leaving them
    // installed would give later tests Qt windows they did not ask for.
    ZQSetNibFactories({});
    vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
    ProfileStoreTest::TearDown();
  }
};

TEST_F(QtProfileChooserTest, TheChooserWindowShowsTheSelectedProfileHighlighted) {
  // The product ID reappears inside the profile keys: P_0a420004 is a profile of product 0x0A42.
  // The scanner is selected below by the same number written as text, "0x0a42".
  Product("'ProductID': 0x0A42, 'Profiles': {'D_0a420002': {'prScanType': 'D', 'prDisplayName': 'Document'},"
          " 'P_0a420004': {'prScanType': 'P', 'prDisplayName': 'Photo'}}");
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  // The qualified name calls the ZQProfileDictionary version directly, without virtual dispatch.
  // It comes before the nib is loaded, so that the window is built for this scanner.
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  chooser->_loadProfileNib();
  auto* window = dynamic_cast<QtChooserWindow*>(chooser->profileSheet());
  ASSERT_TRUE(window);
  // Selects the second profile before the grab, because GrabWindow samples whichever cell is
  // selected at that time.
  chooser->setSelectedProfileKey(std::string("P_0a420004"));
  window->dialog()->resize(640, 420);
  const Grab grab = GrabWindow(*window, kCellPoints);
  EXPECT_EQ(grab.size, QSize(640, 420));
  ASSERT_EQ(grab.pixels.size(), 3u);
  EXPECT_EQ(grab.pixels[0], kLightGrey);
  EXPECT_EQ(grab.pixels[1], kSelectedText);
  // Shows that the highlight is confined to the name's region and does not fill the whole cell.
  EXPECT_NE(grab.pixels[2], kSelectedText);
  EXPECT_EQ(window->listWidget()->list().count(), 2u);
  // The tool tip names what a click would do, so an offer to hide means that the settings are
  // taken to be showing.
  EXPECT_EQ(window->button(ZQChooserButton::Info)->toolTip(), "Hide Profile Settings");
  window->dialog()->hide();
}

class QtDestinationChooserTest : public desttest::DestinationTest {
 protected:
  // Same order as in the profile chooser's fixture: the application, the store, empty preferences,
  // then the factories the chooser needs to build its window.
  void SetUp() override {
    vxtest::widgetApp();
    DestinationTest::SetUp();
    vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, PlistValue::Dictionary());
    InstallQtNibFactories();
  }
  void TearDown() override {
    ZQSetNibFactories({});
    vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
    DestinationTest::TearDown();
  }
};

TEST_F(QtDestinationChooserTest, TheChooserWindowShowsTheCurrentDestinationHighlighted) {
  Destinations(desttest::kFourDestinations);
  DestinationChooser chooser;
  ASSERT_TRUE(chooser._loadDestinationNib());
  auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
  ASSERT_TRUE(window);
  // The tag agrees with the number that ends a destination's key, so 3 is the third of the four
  // destinations.
  chooser.setSelectedDestinationTag(3);
  window->dialog()->resize(640, 420);
  const Grab grab = GrabWindow(*window, kCellPoints);
  EXPECT_EQ(grab.size, QSize(640, 420));
  ASSERT_EQ(grab.pixels.size(), 3u);
  EXPECT_EQ(grab.pixels[0], kLightGrey);
  EXPECT_EQ(grab.pixels[1], kSelectedText);
  EXPECT_EQ(window->listWidget()->list().count(), 4u);
  // The file-type controls sit in the settings pane and follow the store.
  auto* format = window->settingsPane()->findChild<QComboBox*>();
  ASSERT_TRUE(format);
  window->dialog()->hide();
}

TEST_F(QtDestinationChooserTest, ASheetRunsOverItsHostUntilChoose) {
  Destinations(desttest::kFourDestinations);
  QWidget host;
  host.resize(800, 600);
  host.show();
  QtWindow hostWindow(&host);
  DestinationChooser chooser;
  bool wasModal = false;
  // The call below does not return until the sheet ends, so the checks and the action that ends it
  // are queued beforehand and run inside the sheet's event loop. The captured locals outlive the
  // callback because the call returns within their scope.
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
    // The result is kept in a flag and checked after the sheet has closed. A null window stops the
    // chain at its first term and gives false.
    wasModal = window && window->dialog()->isVisible() && window->dialog()->windowModality() == Qt::WindowModal &&
               window->dialog()->parentWidget() == &host;
    // Stands outside any condition, so the sheet ends even when the window was not the expected
    // one and the test fails instead of hanging.
    chooser.performAction("chooseSheetDestination");
  });
  // Nothing else is selected while the sheet is up, so choosing hands back the key that was passed
  // in.
  EXPECT_EQ(chooser.returnDestinationKeyUsingSheetForWindowWithKey(&hostWindow, false, std::string("M_0003")), "M_0003");
  EXPECT_TRUE(wasModal);
  // Ending the sheet hides the dialog but keeps it: the chooser still returns the window and its
  // dialog.
  auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
  ASSERT_TRUE(window && window->dialog());
  EXPECT_FALSE(window->dialog()->isVisible());
}

TEST_F(QtDestinationChooserTest, TheFileTypeAccessoryGoesIntoTheSavePanel) {
  // An empty destination, so that what the accessory shows first is the default and not a stored
  // choice.
  auto destination = std::make_shared<PlistValue>(PlistValue::Dictionary());
  QtSavePanel panel;
  auto chooser = DestinationChooser::attachFileTypeChooserForDestination(destination, &panel);
  ASSERT_TRUE(chooser);
  auto* view = dynamic_cast<QtView*>(chooser->fileTypeView().get());
  ASSERT_TRUE(view && view->widget());
  // window() climbs to the top-level widget, so it equals the panel's dialog only when the view
  // was really put inside it.
  EXPECT_EQ(view->widget()->window(), panel.dialog()) << "in the dialog's layout";
  panel.dialog()->resize(700, 500);
  panel.dialog()->show();
  QApplication::processEvents();
  // Grabs the accessory alone, not the dialog, which is why the picture's size is compared with
  // the view's own.
  const QImage image = view->widget()->grab().toImage();
  const std::string png = vxtest::makeTempDir("accessory") + "/view.png";
  ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  EXPECT_EQ(image.size(), view->widget()->size());
  EXPECT_GT(image.width(), 0);
  // A choice in the combo box reaches the destination.
  auto* format = view->widget()->findChild<QComboBox*>();
  ASSERT_TRUE(format);
  // TIFF is what the combo box shows for a destination with no image type entry.
  EXPECT_EQ(format->currentText(), "TIFF");
  const int jpeg = format->findText("JPEG");
  ASSERT_GE(jpeg, 0);
  // Changing the index in code does not make a combo box emit textActivated, which Qt reserves for
  // a choice by the user. The signal is therefore emitted by hand after the index is set.
  format->setCurrentIndex(jpeg);
  emit format->textActivated("JPEG");
  EXPECT_EQ(chooser->imageType(), "JPEG");
  panel.dialog()->hide();
}


// The profile a list cell stands for; empty without a highlighted cell.
std::string Highlighted(QtChooserWindow& window) {
  // With no selected object the cast works on a null pointer and yields null, so the answer is an
  // empty string and not a crash.
  auto* item = dynamic_cast<ZQProfileLayoutItem*>(window.listWidget()->list().selectedObject().get());
  return item ? item->displayItem().itemKey() : std::string();
}

// Every entry the pane reads, so that showing a profile has nothing to fill in.
const char* const kComplete =
    "'prLocked': True, 'tImageType': 0, 'prAutoFindEnabled': True, 'prPictureAutoFind': 1, 'tAutoFindGrouping': 1,"
    " 'tSharpenLevel': 0, 'prPaperType': 'na-letter', 'prBlackWhiteScanChannelEnabled': False,"
    " 'prBlackWhiteScanChannelSelection': 2, 'tBlackWhiteScanChannel': 1";

// A host's stale key of another scanner: the chooser shows the scanner's own
// profile, highlighted, and writes nothing into the scanner's file.
TEST_F(QtProfileChooserTest, AKeyOfAnotherScannerLeavesTheScannersFileAsItWas) {
  // Two scanners are needed: the one that is opened, 0xffff, and the one whose profile key the
  // host still holds, 0x2505.
  SetScanners({{0xffff, "ZQ Lumora BMP Driver", true}, {0x2505, "ZQ Lumora Simulated Scanner", true}});
  // StickyProfileKey names D_ffff0001, which is the profile expected once the foreign key has been
  // passed over.
  Product(std::string("'ProductID': 0xFFFF, 'StickyProfileKey': 'D_ffff0001', 'Profiles': {"
                      "'D_ffff0001': {'prScanType': 'D', 'prDisplayName': 'Documents', ") + kComplete + "},"
              " 'P_ffff0002': {'prScanType': 'P', 'prDisplayName': 'Pictures', " + kComplete + "}}",
          "{}", "ZQ Lumora BMP Driver", "ffff");
  // P_25050002 exists, but under this other product. The key is thus a valid one that merely does
  // not belong to the scanner being opened.
  Product("'ProductID': 0x2505, 'Profiles': {'P_25050002': {'prScanType': 'P', 'prDisplayName': 'Pictures'}}", "{}",
          "ZQ Lumora Simulated Scanner", "2505");
  const std::string file = installed + "/ZQ Lumora BMP Driver.kJProduct/Contents/Info.plist";
  // Read before the chooser opens, so that the comparison at the end covers whatever opening,
  // showing and closing the sheet might write.
  const std::string before = vxtest::readFile(file);
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  std::string highlighted, edited;
  // Runs inside the sheet's loop, as the call below blocks until the sheet ends. The values are
  // copied out here so that they describe the window while it was open.
  QTimer::singleShot(0, [&] {
    if (auto* window = dynamic_cast<QtChooserWindow*>(chooser->profileSheet())) {
      highlighted = Highlighted(*window);
      edited = Shown(window->settingsControl("profileDisplayName"));
    }
    chooser->performAction("endSheet");
  });
  chooser->_openProfilesForDeviceWithName(std::string("0xffff"), nullptr, std::string("P_25050002"));
  EXPECT_EQ(highlighted, "D_ffff0001");
  EXPECT_EQ(edited, "Documents");
  EXPECT_EQ(chooser->_selectedProfileKey(), "D_ffff0001");
  // The shell's test exits with 1 when the file does not exist, so 1 means that no live file was
  // written for this scanner.
  EXPECT_EQ(vxtest::runCommand("test -e '" + LiveFile("ZQ Lumora BMP Driver") + "'"), 1) << "nothing saved";
  EXPECT_EQ(vxtest::readFile(file), before);
}

// Whatever selects a profile, the highlighted cell is the profile the pane
// edits; with no profile there the pane takes no edit.
TEST_F(QtProfileChooserTest, TheHighlightIsAlwaysTheProfileThePaneEdits) {
  // Three profiles in the order D, P, S, so that index 0 is the document and index 2 the slide.
  Product("'ProductID': 0x0A42, 'Profiles': {'D_0a420002': {'prScanType': 'D', 'prDisplayName': 'Document'},"
          " 'P_0a420004': {'prScanType': 'P', 'prDisplayName': 'Photo'}, 'S_0a420006': {'prScanType': 'S',"
          " 'prDisplayName': 'Slide'}}");
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  chooser->_loadProfileNib();
  auto* window = dynamic_cast<QtChooserWindow*>(chooser->profileSheet());
  ASSERT_TRUE(window);
  // One way to change the selection, with the highlight and the pane expected right after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* highlighted;  // "": none
    const char* name;         // the pane's; null: the pane is disabled
  };
  ScanProfile& c = *chooser;
  // The steps share one chooser, so each starts where the last one ended and their order matters.
  // The other scanner's key leaves S_0a420006 from the step before it, while the unknown key
  // clears the selection. Deleting P_0a420004 from D, P, S moves the highlight to the profile that
  // followed it, S_0a420006.
  const Step steps[] = {
      {"by key", [&] { c.setSelectedProfileKey(std::string("P_0a420004")); }, "P_0a420004", "Photo"},
      {"by index", [&] { c.setSelectedProfileTag(0); }, "D_0a420002", "Document"},
      {"by index through the table", [&] { c.setValueForKey(PlistValue::Integer(2), "selectedProfileTag"); },
       "S_0a420006", "Slide"},
      {"another scanner's key", [&] { c.setSelectedProfileKey(std::string("P_0b420004")); }, "S_0a420006", "Slide"},
      {"a key no profile has", [&] { c.setSelectedProfileKey(std::string("N_0a420009")); }, "", nullptr},
      {"by key again", [&] { c.setSelectedProfileKey(std::string("P_0a420004")); }, "P_0a420004", "Photo"},
      {"delete", [&] { c.deleteCurrentProfile(); }, "S_0a420006", "Slide"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Highlighted(*window), step.highlighted);
    QWidget* name = window->settingsControl("profileDisplayName");
    QWidget* sharpen = window->settingsControl("autoSharpenEnabled");
    ASSERT_TRUE(name && sharpen);
    // The enabled state is read from a control other than the name, so it speaks for the pane
    // beyond its first field.
    EXPECT_EQ(sharpen->isEnabled(), step.name != nullptr);
    // The expected name is null for a disabled pane, and comparing a std::string with a null
    // pointer is undefined.
    if (step.name) {
      EXPECT_EQ(Shown(name), step.name);
    }
  }
  window->dialog()->hide();
}

// The pane of each profile type: labels in words, coded values as pop-up
// menus of their names, internals left out, and nothing wider than the
// window at its default size.
TEST_F(QtProfileChooserTest, ThePaneOfEachTypeFitsAndSpeaksInWords) {
  // The profiles carry different image type codes, which the cases below expect as text: 6 as
  // Black and White, 0 as Color, 5 as Grayscale. The 3 has no name and is expected to appear as
  // the number itself.
  Product("'ProductID': 0x0A42, 'Profiles': {'D_0a420001': {'prScanType': 'D', 'tImageType': 6},"
          " 'P_0a420002': {'prScanType': 'P', 'tImageType': 0}, 'S_0a420003': {'prScanType': 'S', 'tImageType': 5},"
          " 'N_0a420004': {'prScanType': 'N', 'tImageType': 3}}");
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  chooser->_loadProfileNib();
  auto* window = dynamic_cast<QtChooserWindow*>(chooser->profileSheet());
  ASSERT_TRUE(window);
  struct Case {
    const char* key;
    const char* imageType;  // as the pop-up shows it
  };
  for (const Case& c : {Case{"D_0a420001", "Black and White"}, Case{"P_0a420002", "Color"},
                        Case{"S_0a420003", "Grayscale"}, Case{"N_0a420004", "3"}}) {
    SCOPED_TRACE(c.key);
    chooser->setSelectedProfileKey(std::string(c.key));
    // Measured once per profile, after the selection, because the set of visible controls depends
    // on the profile's type.
    EXPECT_EQ(TooWide(*window, QSize(QtChooserWindow::kDefaultWidth, QtChooserWindow::kDefaultHeight)),
              std::vector<std::string>());
    QWidget* type = window->settingsControl("imageType");
    EXPECT_EQ(Shown(type), c.imageType);
    std::vector<std::string> names = Items(type);
    // Cuts off whatever follows the three named types. A shorter menu is padded with empty
    // strings, so it fails the comparison instead of being read past its end.
    names.resize(3);
    EXPECT_EQ(names, (std::vector<std::string>{"Color", "Grayscale", "Black and White"}));
    EXPECT_EQ(window->settingsLabel("S3LEnabled"), "Extended color range");
    EXPECT_EQ(window->settingsLabel("hwDustAndScratchEnabled"), "Use the scanner's dust detection");
    // Internals have no control; numbers a person picks by name are menus.
    for (const char* key : {"selectedProfile", "profileType", "_profileLocked", "profileIsPicture", "sharpenLevel",
                            "detectionAlgorithm", "detectImageBorders", "blackWhiteScanChannel", "finalResolution",
                            "percentScale", "blackWhiteImageType", "deepPixelSupported"})
      EXPECT_EQ(window->settingsControl(key), nullptr) << key;
  }
  chooser->setSelectedProfileKey(std::string("P_0a420002"));
  QWidget* mode = window->settingsControl("analysisMode");
  EXPECT_EQ(Items(mode), (std::vector<std::string>{"One photo", "Several photos", "One area around all photos",
                                                   "The whole bed"}));
  EXPECT_EQ(Shown(mode), "Several photos");
  auto* combo = qobject_cast<QComboBox*>(mode);
  ASSERT_TRUE(combo);
  // Setting the index changes what is shown, and the signal stands for the user's choice. Both are
  // needed because setCurrentIndex does not emit activated.
  combo->setCurrentIndex(3);
  emit combo->activated(3);
  // One menu entry drives more than one property: "The whole bed", index 3, sets the analysis mode
  // to 3 and turns border detection off.
  EXPECT_FALSE(chooser->detectImageBorders());
  EXPECT_EQ(chooser->analysisMode(), 3);
  EXPECT_EQ(Shown(mode), "The whole bed");
  window->dialog()->hide();
}

// The pane of each destination type: the file-type controls once, only what
// the type uses, and a button that browses for the folder or application.
TEST_F(QtDestinationChooserTest, ThePaneOfEachTypeShowsWhatItUsesAndBrowses) {
  // The two Finder entries differ in image type, TIFF and PDF, because the controls shown depend
  // on it as well as on the destination's type.
  Destinations(
      "{'ZQSDDestinations': {"
      "'A_0001': {'ZQSDType': 'Application', 'ZQSDDisplayName': 'Viewer', 'ZQSDApplicationPath': 'Preview'},"
      "'F_0002': {'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Pictures Folder', 'ZQSDSaveToFileConfigData':"
      " {'ZQSDFilePath': '~/Pictures', 'ZQSDFileNamePrefix': 'Scan'}, 'ZQSDImageConfigData': {'ZQSDImageType': 'TIFF'}},"
      "'M_0003': {'ZQSDType': 'Mail', 'ZQSDDisplayName': 'Mail it', 'ZQSDImageConfigData': {'ZQSDImageType': 'JPEG'}},"
      "'P_0004': {'ZQSDType': 'Print', 'ZQSDDisplayName': 'Printer Destination'},"
      "'F_0005': {'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Texts', 'ZQSDImageConfigData': {'ZQSDImageType': 'PDF'}}},"
      " 'Next_Destination_Index': 5, 'currentDestination': 'A_0001'}");
  DestinationChooser chooser;
  ASSERT_TRUE(chooser._loadDestinationNib());
  auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
  ASSERT_TRUE(window);
  QDialog* dialog = window->dialog();
  struct Case {
    // Matches the number that ends the key: 1 selects A_0001 and 5 selects F_0005.
    std::int64_t tag;
    std::vector<const char*> shown;
    std::vector<const char*> browse;  // the actions of the buttons shown
  };
  // The union of the keys the cases name. For each case, a key from here that the case does not
  // list must have no visible control.
  const std::vector<const char*> everything = {
      "destinationImageType", "destinationTiffImageCompressionType", "createMultiPageFiles", "localizedDestinationFilePath",
      "localizedDestinationApplicationPath", "mailSubject", "mailBody", "defaultPrinterName", "destinationCopiesToPrint",
      "ocrLanguage", "imageTextLayering", "createBookMarks"};
  // Tags 2 and 5 are both Finder destinations: TIFF brings the compression menu, PDF brings the
  // multi-page, text recognition and bookmark controls instead. Mail with JPEG shows neither
  // group, and Print has no image type at all.
  const Case cases[] = {
      {1, {"destinationImageType", "localizedDestinationApplicationPath", "localizedDestinationFilePath"},
       {"browseForApplication", "browseForFilePath"}},
      {2, {"destinationImageType", "destinationTiffImageCompressionType", "localizedDestinationFilePath"},
       {"browseForFilePath"}},
      {3, {"destinationImageType", "mailSubject", "mailBody"}, {}},
      {4, {"defaultPrinterName", "destinationCopiesToPrint"}, {}},
      {5, {"destinationImageType", "createMultiPageFiles", "localizedDestinationFilePath", "ocrLanguage",
           "imageTextLayering", "createBookMarks"}, {"browseForFilePath"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    chooser.setSelectedDestinationTag(c.tag);
    EXPECT_EQ(TooWide(*window, QSize(QtChooserWindow::kDefaultWidth, QtChooserWindow::kDefaultHeight)),
              std::vector<std::string>());
    for (const char* key : everything) {
      // The keys are compared as strings, since == on two char pointers would compare their
      // addresses.
      const bool expected = std::find_if(c.shown.begin(), c.shown.end(),
                                         [&](const char* k) { return std::string(k) == key; }) != c.shown.end();
      const QList<QWidget*> found = dialog->findChildren<QWidget*>(key);
      int visible = 0;
      // Counts instead of stopping at the first match, so a control shown twice fails just as a
      // missing one does. A key with no widget at all counts as 0, which is right for a type that
      // does not use it.
      for (QWidget* w : found) visible += w->isVisibleTo(dialog) ? 1 : 0;
      EXPECT_EQ(visible, expected ? 1 : 0) << key;
    }
    for (const char* action : {"browseForFilePath", "browseForApplication"}) {
      auto* button = dialog->findChild<QPushButton*>(action);
      const bool expected = std::find_if(c.browse.begin(), c.browse.end(), [&](const char* a) {
                              return std::string(a) == action;
                            }) != c.browse.end();
      // A button that was not created and one that is hidden are both accepted where none is
      // expected.
      EXPECT_EQ(button && button->isVisibleTo(dialog), expected) << action;
    }
    // These two must not exist even as hidden widgets, hence the search counts every match and not
    // just the visible ones.
    EXPECT_EQ(dialog->findChildren<QWidget*>("destinationTypeAbbreviation").size(), 0);
    EXPECT_EQ(dialog->findChildren<QWidget*>("stuffHidden").size(), 0);
  }
  // The buttons open the panels over the chooser.
  for (const auto& [tag, action, mode] : {std::tuple{std::int64_t(2), "browseForFilePath", QFileDialog::Directory},
                                          std::tuple{std::int64_t(1), "browseForApplication", QFileDialog::ExistingFile}}) {
    // Selects a type that uses the button before clicking it, since a click is meant for a button
    // the user can see.
    chooser.setSelectedDestinationTag(tag);
    auto* button = dialog->findChild<QPushButton*>(action);
    ASSERT_TRUE(button);
    button->click();
    // Found below the chooser's dialog, which proves the parent. The click has already returned
    // while the panel is open, so the panel does not block its caller.
    auto* panel = dialog->findChild<QFileDialog*>();
    ASSERT_TRUE(panel) << action;
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->fileMode(), mode);
    panel->reject();
    QApplication::processEvents();
    // processEvents leaves deferred deletions pending, so they are sent explicitly. Otherwise the
    // next round could find the first panel again, still in Directory mode, where ExistingFile is
    // expected.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  dialog->hide();
}

// With no current destination the pane takes no edit.
TEST_F(QtDestinationChooserTest, WithoutACurrentDestinationThePaneIsDisabled) {
  // A single destination, so that deleting it leaves no other to become current.
  Destinations("{'ZQSDDestinations': {'F_0002': {'ZQSDType': 'Finder', 'ZQSDDisplayName': 'Mine'}},"
               " 'Next_Destination_Index': 2, 'currentDestination': 'F_0002'}");
  DestinationChooser chooser;
  ASSERT_TRUE(chooser._loadDestinationNib());
  auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
  ASSERT_TRUE(window);
  // Checked before the deletion, so that the disabled state below is known to come from losing the
  // destination.
  EXPECT_TRUE(window->settingsControl("destinationFilePrefix")->isEnabled());
  chooser.deleteCurrentDestination();
  EXPECT_FALSE(chooser.currentDestination());
  for (const char* key : {"destinationFilePrefix", "destinationImageFileNumbering", "destinationDisplayName"})
    EXPECT_FALSE(window->settingsControl(key)->isEnabled()) << key;
}

}  // namespace

// The chooser windows in Qt on the offscreen platform: the profile chooser,
// the destination chooser and the file-type accessory are built by their
// controllers through the Qt factories, grabbed to PNG and read back by PIL.
#include "framework/widgets/ChooserWindows.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QTimer>
#include <QToolButton>

#include "framework/destination/DestinationChooser.h"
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
  QSize size;
  std::vector<std::array<int, 3>> pixels;
};

Grab GrabWindow(QtChooserWindow& window, const std::vector<QPoint>& cellPoints) {
  QDialog* dialog = window.dialog();
  dialog->show();
  QApplication::processEvents();
  const QImage image = dialog->grab().toImage();
  const std::string png = vxtest::makeTempDir("chooser") + "/window.png";
  EXPECT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  Grab grab{image.size(), {}};
  ZQButtonLayoutView& list = window.listWidget()->list();
  _ContainerView* cell = list.cellForItem(list.selectedObject());
  if (!cell) return grab;
  ContainerViewWidget* widget = window.listWidget()->widgetForCell(*cell);
  std::vector<std::string> points;
  for (const QPoint& p : cellPoints) {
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
const std::array<int, 3> kLightGrey{170, 170, 170}, kSelectedText{181, 213, 255};

class QtProfileChooserTest : public profiletest::ProfileStoreTest {
 protected:
  void SetUp() override {
    vxtest::widgetApp();
    ProfileStoreTest::SetUp();
    vxplat::SetMemoryDomain(vxplat::kFrameworkDomain, PlistValue::Dictionary());
    InstallQtNibFactories();
  }
  void TearDown() override {
    ZQSetNibFactories({});
    vxplat::ClearMemoryDomain(vxplat::kFrameworkDomain);
    ProfileStoreTest::TearDown();
  }
};

TEST_F(QtProfileChooserTest, TheChooserWindowShowsTheSelectedProfileHighlighted) {
  Product("'ProductID': 0x0A42, 'Profiles': {'D_0a420002': {'prScanType': 'D', 'prDisplayName': 'Document'},"
          " 'P_0a420004': {'prScanType': 'P', 'prDisplayName': 'Photo'}}");
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  chooser->_loadProfileNib();
  auto* window = dynamic_cast<QtChooserWindow*>(chooser->profileSheet());
  ASSERT_TRUE(window);
  chooser->setSelectedProfileKey(std::string("P_0a420004"));
  window->dialog()->resize(640, 420);
  const Grab grab = GrabWindow(*window, kCellPoints);
  EXPECT_EQ(grab.size, QSize(640, 420));
  ASSERT_EQ(grab.pixels.size(), 3u);
  EXPECT_EQ(grab.pixels[0], kLightGrey);
  EXPECT_EQ(grab.pixels[1], kSelectedText);
  EXPECT_NE(grab.pixels[2], kSelectedText);
  EXPECT_EQ(window->listWidget()->list().count(), 2u);
  EXPECT_EQ(window->button(ZQChooserButton::Info)->toolTip(), "Hide Profile Settings");
  window->dialog()->hide();
}

class QtDestinationChooserTest : public desttest::DestinationTest {
 protected:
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
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
    wasModal = window && window->dialog()->isVisible() && window->dialog()->windowModality() == Qt::WindowModal &&
               window->dialog()->parentWidget() == &host;
    chooser.performAction("chooseSheetDestination");
  });
  EXPECT_EQ(chooser.returnDestinationKeyUsingSheetForWindowWithKey(&hostWindow, false, std::string("M_0003")), "M_0003");
  EXPECT_TRUE(wasModal);
  auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
  ASSERT_TRUE(window && window->dialog());
  EXPECT_FALSE(window->dialog()->isVisible());
}

TEST_F(QtDestinationChooserTest, TheFileTypeAccessoryGoesIntoTheSavePanel) {
  auto destination = std::make_shared<PlistValue>(PlistValue::Dictionary());
  QtSavePanel panel;
  auto chooser = DestinationChooser::attachFileTypeChooserForDestination(destination, &panel);
  ASSERT_TRUE(chooser);
  auto* view = dynamic_cast<QtView*>(chooser->fileTypeView().get());
  ASSERT_TRUE(view && view->widget());
  EXPECT_EQ(view->widget()->window(), panel.dialog()) << "in the dialog's layout";
  panel.dialog()->resize(700, 500);
  panel.dialog()->show();
  QApplication::processEvents();
  const QImage image = view->widget()->grab().toImage();
  const std::string png = vxtest::makeTempDir("accessory") + "/view.png";
  ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
  EXPECT_EQ(image.size(), view->widget()->size());
  EXPECT_GT(image.width(), 0);
  // A choice in the combo box reaches the destination.
  auto* format = view->widget()->findChild<QComboBox*>();
  ASSERT_TRUE(format);
  EXPECT_EQ(format->currentText(), "TIFF");
  const int jpeg = format->findText("JPEG");
  ASSERT_GE(jpeg, 0);
  format->setCurrentIndex(jpeg);
  emit format->textActivated("JPEG");
  EXPECT_EQ(chooser->imageType(), "JPEG");
  panel.dialog()->hide();
}

}  // namespace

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

// What a bound control shows, and a value as such a control shows it.
std::string Shown(QWidget* control) {
  if (auto* e = qobject_cast<QLineEdit*>(control)) return e->text().toStdString();
  if (auto* c = qobject_cast<QCheckBox*>(control)) return c->isChecked() ? "1" : "0";
  if (auto* n = qobject_cast<QSpinBox*>(control)) return std::to_string(n->value());
  if (auto* r = qobject_cast<QDoubleSpinBox*>(control)) return QString::number(r->value(), 'f', 3).toStdString();
  if (auto* b = qobject_cast<QComboBox*>(control)) return b->currentText().toStdString();
  return "?";
}
std::string AsShown(const std::optional<PlistValue>& v) {
  if (!v) return "";
  if (v->isString()) return v->string();
  if (v->isBoolean()) return v->boolean() ? "1" : "0";
  if (v->isInteger()) return std::to_string(v->integer());
  if (v->isReal()) return QString::number(v->real(), 'f', 3).toStdString();
  return "?";
}

// Every property of the owner's table that holds one value has its control
// showing that value, save the vocabulary's choice lists, the keys bound
// elsewhere and the read-only enabling keys; the rest have none. Answers
// how many controls there are.
std::size_t ExpectEveryPropertyShown(QtChooserWindow& window, vxplat::KeyValueObservable& owner,
                                     const ZQSettingsVocabulary& vocabulary) {
  const vxplat::PropertyTable& table = *owner.propertyTable();
  std::set<std::string> none(vocabulary.boundElsewhere.begin(), vocabulary.boundElsewhere.end());
  for (const auto& [key, list] : vocabulary.choices) none.insert(list);
  for (const std::string& key : table.names())
    if (std::string e = ZQEnablingKey(table, key); !e.empty() && !table.isWritable(e)) none.insert(e);
  std::size_t controls = 0;
  for (const std::string& key : table.names()) {
    const std::optional<PlistValue> value = owner.valueForKey(key);
    QWidget* control = window.settingsControl(key);
    if (none.count(key) || (value && (value->isArray() || value->isDictionary()))) {
      EXPECT_EQ(control, nullptr) << key;
      continue;
    }
    ++controls;
    if (!control) {
      ADD_FAILURE() << "no control for " << key;
      continue;
    }
    EXPECT_EQ(window.settingsPane()->findChild<QWidget*>(QString::fromStdString(key)), control) << key;
    EXPECT_EQ(Shown(control), AsShown(value)) << key;
    if (!table.isWritable(key)) {
      EXPECT_FALSE(control->isEnabled()) << key << " is read-only";
    }
  }
  return controls;
}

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

// The destination chooser's pane: a control for every property, edits
// stored through the chooser's setters, the chooser's changes shown, and the
// …Enabled keys enabling their controls.
TEST_F(QtDestinationChooserTest, TheSettingsPaneBindsEveryPropertyOfTheChooser) {
  Destinations(desttest::kFourDestinations);
  DestinationChooser chooser;
  ASSERT_TRUE(chooser._loadDestinationNib());
  auto* window = dynamic_cast<QtChooserWindow*>(chooser.destinationSheet());
  ASSERT_TRUE(window);
  chooser.setSelectedDestinationTag(2);  // the folder destination
  EXPECT_GT(ExpectEveryPropertyShown(*window, chooser, ZQDestinationSettingsVocabulary()), 30u);
  auto control = [&](const char* key) { return window->settingsControl(key); };
  EXPECT_TRUE(qobject_cast<QCheckBox*>(control("mailRescaleImage")));
  EXPECT_TRUE(qobject_cast<QSpinBox*>(control("destinationCopiesToPrint")));
  EXPECT_TRUE(qobject_cast<QLineEdit*>(control("mailBody")));
  EXPECT_TRUE(qobject_cast<QComboBox*>(control("ocrLanguage")));

  // Edits: each kind of control writes through the chooser's setter.
  auto* subject = qobject_cast<QLineEdit*>(control("mailSubject"));
  subject->setText("Scans of today");
  emit subject->editingFinished();
  EXPECT_EQ(chooser.valueForKey("mailSubject"), PlistValue::String("Scans of today"));
  qobject_cast<QCheckBox*>(control("mailRescaleImage"))->setChecked(true);
  EXPECT_EQ(chooser.valueForKey("mailRescaleImage"), PlistValue::Boolean(true));
  auto* copies = qobject_cast<QSpinBox*>(control("destinationCopiesToPrint"));
  copies->setValue(0);
  EXPECT_EQ(chooser.valueForKey("destinationCopiesToPrint"), PlistValue::Integer(1)) << "the setter's rule holds";
  EXPECT_EQ(copies->value(), 1);
  copies->setValue(250);
  EXPECT_EQ(chooser.valueForKey("destinationCopiesToPrint"), PlistValue::Integer(250));
  // A setter that keeps the value without a notice: the control shows it again.
  auto* type = qobject_cast<QLineEdit*>(control("destinationType"));
  ASSERT_TRUE(type);
  type->setText("Mail");
  emit type->editingFinished();
  EXPECT_EQ(type->text(), "Finder");

  // Changes made through the chooser show, a new selection too.
  chooser.setValueForKey(PlistValue::String("Other prefix"), "destinationFilePrefix");
  EXPECT_EQ(Shown(control("destinationFilePrefix")), "Other prefix");
  chooser.setSelectedDestinationTag(3);
  EXPECT_EQ(Shown(control("destinationDisplayName")), "Mail it");
  EXPECT_EQ(Shown(control("mailSubject")), AsShown(chooser.valueForKey("mailSubject")));

  // An image-only layering disables the controls whose …Enabled key reads NO.
  std::string imageOnly, textOnly;
  for (const auto& [label, code] : dictionaryForImageTextLayering()) {
    if (code == k_pdf_layering_image) imageOnly = label;
    if (code == k_pdf_layering_text) textOnly = label;
  }
  auto* layering = qobject_cast<QComboBox*>(control("imageTextLayering"));
  ASSERT_TRUE(layering);
  for (const auto& [label, enabled] : {std::pair{textOnly, true}, std::pair{imageOnly, false}}) {
    const int at = layering->findText(QString::fromStdString(label));
    ASSERT_GE(at, 0) << label;
    layering->setCurrentIndex(at);
    emit layering->textActivated(QString::fromStdString(label));
    EXPECT_EQ(Shown(control("imageTextLayering")), label);
    for (const char* key : {"includeGraphics", "retainTextColors", "embedFonts", "ocrLanguage"})
      EXPECT_EQ(control(key)->isEnabled(), vxplat::FromPropertyValue<bool>(chooser.valueForKey(std::string(key) + "Enabled")))
          << key << " under " << label;
    EXPECT_EQ(control("includeGraphics")->isEnabled(), enabled) << label;
  }
  EXPECT_TRUE(control("createBookMarks")->isEnabled());
}

// The profile chooser's pane beside its profiles: a control for every
// property of the selected profile, edits stored, changes and a new
// selection shown, and switches enabled by the scanner's capabilities.
TEST_F(QtProfileChooserTest, TheSettingsPaneBindsEveryPropertyOfTheSelectedProfile) {
  Product("'ProductID': 0x0A42, 'Profiles': {'D_0a420002': {'prScanType': 'D', 'prDisplayName': 'Document'},"
          " 'P_0a420004': {'prScanType': 'P', 'prDisplayName': 'Photo'}}");
  auto chooser = ScanProfile::sharedScanProfileForOnlyConnectedScanners(false);
  ASSERT_TRUE(chooser);
  chooser->ZQProfileDictionary::setSelectedScannerName(std::string("0x0a42"));
  chooser->_loadProfileNib();
  auto* window = dynamic_cast<QtChooserWindow*>(chooser->profileSheet());
  ASSERT_TRUE(window);
  chooser->setSelectedProfileKey(std::string("P_0a420004"));
  EXPECT_GT(ExpectEveryPropertyShown(*window, *chooser, ZQProfileSettingsVocabulary()), 40u);
  auto control = [&](const char* key) { return window->settingsControl(key); };
  EXPECT_EQ(Shown(control("profileDisplayName")), "Photo");

  auto* name = qobject_cast<QLineEdit*>(control("profileDisplayName"));
  ASSERT_TRUE(name);
  name->setText("My Photo");
  emit name->editingFinished();
  EXPECT_EQ(chooser->valueForKey("profileDisplayName"), PlistValue::String("My Photo"));
  auto* retinex = qobject_cast<QCheckBox*>(control("retinexEnabled"));
  ASSERT_TRUE(retinex);
  retinex->setChecked(!retinex->isChecked());
  EXPECT_EQ(AsShown(chooser->valueForKey("retinexEnabled")), Shown(retinex));
  auto* sharpen = qobject_cast<QSpinBox*>(control("sharpenLevel"));
  ASSERT_TRUE(sharpen);
  sharpen->setValue(2);
  EXPECT_EQ(chooser->valueForKey("sharpenLevel"), PlistValue::Integer(2));

  chooser->setValueForKey(PlistValue::String("Through the store"), "profileDescription");
  EXPECT_EQ(Shown(control("profileDescription")), "Through the store");
  chooser->setSelectedProfileKey(std::string("D_0a420002"));
  EXPECT_EQ(Shown(control("profileDisplayName")), "Document");
  EXPECT_EQ(Shown(control("sharpenLevel")), AsShown(chooser->valueForKey("sharpenLevel")));

  // Capabilities the scanner lacks disable their switches (it has only the
  // duplex feeder).
  for (const auto& [key, enabled] : {std::pair{"deepPixelEnabled", false}, std::pair{"kodachromeEnabled", false},
                                     std::pair{"adfDuplexEnabled", true}})
    EXPECT_EQ(control(key)->isEnabled(), enabled) << key;
  window->dialog()->hide();
}

}  // namespace

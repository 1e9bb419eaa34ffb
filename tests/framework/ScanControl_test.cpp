// The scan-control object: its neutral answers without an engine, its unit
// conversions, and a host's session on the pseudo device: start-up, a
// preview, a drawn image, a final scan to a file and the notifications on
// the way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineImageModel.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "framework/ScanControl.h"
#include "framework/ScanNotifications.h"
#include "framework/ScanView.h"
#include "platform/Preferences.h"
#include "platform/TempRoot.h"
#include "tests/Dravik/fixtures/FlatbedBeds.h"
#include "tests/framework/FrameworkTestSupport.h"
#include "tests/support/PseudoDevice.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(ScanControlNoEngine, NeutralAnswersAndNoEffect) {
  ScanControl sc;
  EXPECT_FALSE(sc.started());
  EXPECT_EQ(sc.imageType(), 0);
  EXPECT_EQ(sc.finalResolution(), 0);
  EXPECT_FALSE(sc.kodachromeEnabled());
  EXPECT_EQ(sc.gamma(), 0.0);
  EXPECT_EQ(sc.percentScale(), 100.0);
  EXPECT_EQ(sc.defaultPercentScale(), 100.0);
  EXPECT_EQ(sc.hwModelString(), nullptr);
  EXPECT_FALSE(sc.documentModeEnabled());
  EXPECT_FALSE(sc.photoModeEnabled());
  const NSRect r = sc.imageRect();
  EXPECT_EQ(r.width, 0.0f);
  EXPECT_EQ(sc.numberOfImages(), 0);
  EXPECT_EQ(sc.pixelColor().red, 0);
  // Setters and operations do nothing.
  sc.setFinalResolution(300);
  sc.rotateCW90();
  sc.capture();
  EXPECT_FALSE(sc.saveToFile("/tmp/never.bmp", 3));
  sc.reset();
  EXPECT_FALSE(sc.scanning());
}

TEST(ScanControlNoEngine, DeviceNamesAreBounded) {
  ScanControl sc;
  EXPECT_TRUE(sc.setDeviceName(L"Pseudo Scanner"));
  EXPECT_STREQ(sc.deviceName(), L"Pseudo Scanner");
  const std::wstring longest(ScanControl::kDeviceNameChars, L'x');
  EXPECT_TRUE(sc.setDeviceName(longest.c_str()));
  const std::wstring tooLong(ScanControl::kDeviceNameChars + 1, L'y');
  EXPECT_FALSE(sc.setDeviceName(tooLong.c_str()));
  EXPECT_EQ(std::wstring(sc.deviceName()), longest);
  EXPECT_FALSE(sc.setDeviceName(nullptr));
}

TEST(ScanControlNoEngine, ScanAreasTheEngineCanScan) {
  struct Case {
    NSRect area;  // host units
    LONG preview, final;
    bool whole;
    const char* why;  // empty: it fits
  } cases[] = {
      {NSRect{0, 0, 300, 300}, 75, 150, false, ""},
      {NSRect{0, 0, 20, 20}, 75, 150, false, ""},  // five preview pixels
      {NSRect{0, 0, 300, 19}, 75, 150, false,
       "the scan area is too small: 1.000 x 0.063 in; the engine needs at least 0.067 in (5 pixels at 75 dpi) on each side"},
      {NSRect{0, 0, 19, 300}, 75, 0, true, "the image is too small: 0.063 x 1.000 in"},
      {NSRect{0, 0, 60, 60}, 75, 12, false, "needs at least 0.417 in (5 pixels at 12 dpi)"},
      {NSRect{0, 0, 2550, 3300}, 75, 4800, false,
       "the image would be 6.5 GB (40800 x 52800 pixels at 4800 dpi); the limit is 2.1 GB"},
      {NSRect{0, 0, 2550, 3300}, 75, 1200, false, ""},  // 1.4 GB
      {NSRect{0, 0, 1, 1}, 0, 0, false, ""},               // nothing known to check
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ScanControl::scanAreaFits(c.area, c.preview, c.final, c.whole, &why), *c.why == 0) << why;
    if (*c.why) EXPECT_NE(why.find(c.why), std::string::npos) << why;
    else EXPECT_TRUE(why.empty()) << why;
  }
}

TEST(ScanControlNoEngine, UnitConversions) {
  struct Scale {
    double scale, percent;
  };
  for (const Scale& c : {Scale{0.9999998, 100.0}, Scale{1.503, 150.3}, Scale{1.0, 100.0}, Scale{0.5, 50.0}})
    EXPECT_NEAR(ScanControl::PercentFromScale(c.scale), c.percent, 1e-9) << c.scale;
  EXPECT_EQ(ScanControl::ThresholdFromPercent(50), 255);
  EXPECT_EQ(ScanControl::ThresholdFromPercent(100), 511);
  EXPECT_EQ(ScanControl::PercentFromThreshold(511), 100);
  EXPECT_EQ(ScanControl::PercentFromThreshold(510), 99);

  const sRect s = ScanControl::toEngine(NSRect{300, 600, 600, 300});
  EXPECT_EQ(s.cx, 600.0);
  EXPECT_EQ(s.cy, 750.0);
  EXPECT_EQ(s.width, 600.0);
  EXPECT_EQ(s.height, 300.0);
  EXPECT_EQ(s.resolution, 300.0);
  const NSRect back = ScanControl::fromEngine(s);
  EXPECT_EQ(back.x, 300.0f);
  EXPECT_EQ(back.y, 600.0f);
}

// A host's session on the bitmap pseudo device.
class ScanControlSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("session");
    ASSERT_NO_FATAL_FAILURE(vxtest::ConnectPseudoDevice(dir));
    ImageObjectModel::resetInstanceForTests();
    sc = std::make_unique<ScanControl>();
    ASSERT_TRUE(sc->setDeviceName(L"Pseudo Scanner"));
  }
  void TearDown() override {
    sc.reset();
    // Start-up made every later engine run the full model: back to the
    // default for the other tests of this program.
    SetEngineImageModelFactory(nullptr);
    vxtest::DisconnectPseudoDevice();
    vxplat::ClearMemoryDomain(ScanControl::kPhotoAppDomain);
  }
  void start() {
    ASSERT_TRUE(sc->startup());
    ASSERT_NE(gspVNX, nullptr);
    gspVNX->Engine()->SetSynchronizeLimit(60.0);
  }

  // The preview lifts what page analysis finds on it: the chart, which
  // covers the whole bed, as one image ahead of those the host marks.
  static constexpr LONG kLifted = 1;

  std::string dir;
  std::unique_ptr<ScanControl> sc;
};

TEST_F(ScanControlSession, StartupSetsTheInitialProperties) {
  for (const auto& [stored, expected] : std::vector<std::pair<vxplat::PlistValue, LONG>>{
           {vxplat::PlistValue::Real(0.85), 85},
           {vxplat::PlistValue::Integer(1), 100},
           {vxplat::PlistValue::String("high"), 100}}) {
    vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
    prefs.set("JPEGQuality", stored);
    vxplat::SetMemoryDomain(ScanControl::kPhotoAppDomain, prefs);
    start();
    EXPECT_EQ(sc->JPEGCompressionQuality(), expected);
    EXPECT_NEAR(sc->defaultGamma(), 1.8, 1e-4);
    EXPECT_TRUE(sc->defaultHistogramEnabled());
    sc->shutdown();
    EXPECT_EQ(gspVNX, nullptr);
    EXPECT_EQ(mSA, nullptr);
  }
}

TEST_F(ScanControlSession, ASecondObjectDetachesTheFirst) {
  start();
  EXPECT_TRUE(sc->started());
  ScanControl other;
  EXPECT_FALSE(sc->started());
  EXPECT_EQ(sc->imageType(), 0);
  // The engine still runs under the sink; shutting down the first object
  // stops it.
  sc->shutdown();
}

TEST_F(ScanControlSession, APreviewOfPhotosLiftsOneImagePerPhoto) {
  // A letter bed at 75 dpi under the lid, with three photos: 6 x 4 inches
  // upright, 3.5 x 5 inches upright and 3.5 x 5 inches turned by -7 degrees.
  dravik_test::FlatbedBed photos(7);
  photos.Photo({300, 200, 450, 300, 0.0, {40, 90, 160}})
      .Photo({160, 600, 262.5, 375, 0.0, {150, 60, 50}})
      .Photo({460, 600, 262.5, 375, -7.0, {60, 130, 70}})
      .Noise(3);
  const std::string bmp = dir + "photos.bmp";
  fwtest::WriteBedBmp(bmp, photos.Painter(), 75);
  // The device serves the bed from its next connection on.
  vxtest::DisconnectPseudoDevice();
  setenv("VARNIX_BMP_FILE", bmp.c_str(), 1);
  setenv("VARNIX_BUNDLE_PATH", VX_TEST_BUNDLE_ROOT, 1);
  ICATavroConnect::ResetForTests();
  ASSERT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(vxtest::kPseudoDevicePid), 1);
  // The analysis keeps its log, shown when the images are not as painted.
  vxplat::PlistValue engine = vxplat::PlistValue::Dictionary();
  engine.set("analysis", vxplat::PlistValue::Integer(1));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, engine);
  start();
  sc->setCaptureResolution(75);
  sc->setPhotoAnalysisMode(1);  // every image
  sc->capture();
  gspVNX->Synchronize();
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
  ASSERT_EQ(sc->numberOfImages(), 3) << vxtest::readFile(vxplat::TempRoot() + "_AnalysisLog.txt");
  // Each painted photo is one image, about its centre (1/300 inch), with
  // its turn; the upright ones at their size.
  for (const dravik_test::PaintedPhoto& p : photos.Photos()) {
    SCOPED_TRACE(p.cx);
    int matches = 0;
    for (LONG i = 0; i < sc->numberOfImages(); ++i) {
      sc->setCurrentImageID(sc->imageID(i));
      const NSRect r = sc->imageRect();
      if (std::fabs(r.x + r.width / 2 - p.cx * 4) > 24 || std::fabs(r.y + r.height / 2 - p.cy * 4) > 24) continue;
      ++matches;
      EXPECT_NEAR(std::fabs(sc->skewAngle()), std::fabs(p.degrees), 0.5);
      if (p.degrees == 0.0) {
        EXPECT_NEAR(r.width, p.w * 4, 24);
        EXPECT_NEAR(r.height, p.h * 4, 24);
      }
    }
    EXPECT_EQ(matches, 1);
  }
}

TEST_F(ScanControlSession, PreviewDrawAndFinalScanToAFile) {
  start();
  fwtest::Recorder notes;
  sc->capture();
  EXPECT_FALSE(sc->isScanCancelled());
  ASSERT_NE(mSA->previewImage(), nullptr);
  const std::vector<std::string> names = notes.names();
  const auto init = std::find(names.begin(), names.end(), kImagePreviewInitNotification);
  const auto end = std::find(names.begin(), names.end(), kImagePreviewEndNotification);
  ASSERT_NE(init, names.end());
  ASSERT_NE(end, names.end());
  EXPECT_LT(init, end);
  EXPECT_GT(notes.count(kImagePreviewUpdateNotification), 0);
  const std::string png = dir + "preview.png";
  std::string error;
  ASSERT_TRUE(mSA->previewImage()->writePNG(png, &error)) << error;
  std::string identify;
  ASSERT_EQ(vxtest::runCommand("identify -format '%m' '" + png + "'", &identify), 0);
  EXPECT_EQ(identify.substr(0, 3), "PNG");
  // Upright and in colour: in the chart green grows downwards from 0 at the
  // top, red to the right.
  const auto px = vxtest::PixelsOf(png, {"(1, 1)", "(w // 2, 1)", "(1, h // 2)"});
  ASSERT_EQ(px.size(), 3u);
  const auto &tl = px[0], &tr = px[1], &bl = px[2];
  EXPECT_GT(tr[0], tl[0] + 20);
  EXPECT_LT(tl[1], 40);
  EXPECT_GT(bl[1], tl[1] + 20);

  // An inch square, 0.5 inch in from the top left, shown in a 200-pixel
  // view: its thumbnail and its rendered image reach the image-object model.
  notes.posted.clear();
  sc->addImage(NSRect{150, 150, 300, 300});
  EXPECT_EQ(sc->numberOfImages(), kLifted + 1);
  const LONG id = sc->imageID(kLifted);
  EXPECT_NE(id, 0);
  EXPECT_EQ(sc->currentImageID(), id);
  sc->renderImage(id, 0, 200, 200);
  ImageObjectModel& objects = ImageObjectModel::instance();
  ASSERT_EQ(objects.outputCount(), 1);
  ImageObjectData* output = objects.outputAtIndex(0);
  EXPECT_EQ(output->imageID(), id);
  ASSERT_NE(output->thumbnailImage(), nullptr);
  ASSERT_NE(output->image(), nullptr);
  EXPECT_LE(std::max(output->image()->width(), output->image()->height()), 200u);
  EXPECT_GT(notes.count(kImageThumbnailUpdateNotification), 0);
  EXPECT_GT(notes.count(kOutputViewUpdateNotification), 0);
  const NSRect r = sc->imageRect();
  EXPECT_NEAR(r.x, 150.0f, 0.5f);
  EXPECT_NEAR(r.width, 300.0f, 0.5f);
  // The expected size of a 1 x 1 inch image at 300 dpi and 100 %: three
  // bytes a pixel for colour, an eighth for black and white, one otherwise.
  EXPECT_DOUBLE_EQ(sc->percentScale(), 100.0);
  sc->setFinalResolution(300);
  const LONG type = sc->imageType();
  struct SizeCase {
    LONG type;
    double size;
  } sizes[] = {{0, 270000}, {6, 11250}, {5, 90000}, {3, 90000}, {7, 90000}};
  for (const SizeCase& c : sizes) {
    sc->setImageType(c.type);
    ASSERT_EQ(sc->imageType(), c.type);
    EXPECT_DOUBLE_EQ(sc->imageSize(), c.size) << "image type " << c.type;
  }
  sc->setImageType(type);
  sc->setFinalResolution(100);
  EXPECT_EQ(sc->finalResolution(), 100);

  const std::string out = dir + "final.bmp";
  ASSERT_TRUE(sc->saveToFile(out, 3));
  EXPECT_FALSE(sc->scanning());
  ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h' '" + out + "'", &identify), 0) << out;
  EXPECT_EQ(identify.substr(0, 12), "BMP3 100 100") << identify;
  EXPECT_EQ(notes.count(kErrorMessageNotification), 0);

  // Too long a path is refused before anything is scanned.
  EXPECT_FALSE(sc->saveToFile(dir + std::string(ScanControl::kMaxPathBytes, 'p'), 3));

  sc->deleteAllImages();
  sc->synchronize();
  EXPECT_EQ(sc->numberOfImages(), 0);
}

// An image lifted from too few preview rows for the scaler: its geometry
// stage cannot start, and nothing that would fail the same way is queued
// again, so the host hears of the error once and the engine goes idle.
TEST_F(ScanControlSession, AnImageTooSmallForThePipeFailsOnce) {
  start();
  sc->setCaptureResolution(75);
  sc->capture();
  ASSERT_NE(mSA->previewImage(), nullptr);
  fwtest::Recorder notes;
  // 0.05 inch high: under four rows of the 75 dpi preview.
  const sRect tiny{150.0, 7.5, 300.0, 15.0, 300.0};
  // The scan-control object refuses it; the engine is asked directly.
  sc->addImage(NSRect{0, 0, 300, 15});
  EXPECT_EQ(sc->numberOfImages(), kLifted);
  gspVNX->AddImage(tiny);
  gspVNX->PutPropRect(tImageRect, tiny);
  gspVNX->Synchronize();
  sc->renderImage(sc->currentImageID(), 0, 200, 200);
  gspVNX->Synchronize();
  EXPECT_EQ(notes.count(kErrorMessageNotification), 1);
  EXPECT_EQ(gspVNX->LastError().code, 42);
  // The engine is still usable: an image of a workable area draws.
  gspVNX->ClearError();
  sc->deleteAllImages();
  notes.posted.clear();
  sc->addImage(NSRect{150, 150, 300, 300});
  sc->renderImage(sc->currentImageID(), 0, 200, 200);
  gspVNX->Synchronize();
  EXPECT_EQ(notes.count(kErrorMessageNotification), 0) << gspVNX->LastError().code;
}

// A final image larger than a file can hold is refused when the scan is
// asked for, before anything is scanned or spooled.
TEST_F(ScanControlSession, AFinalImageTooLargeIsRefusedBeforeTheScan) {
  start();
  sc->setCaptureResolution(75);
  sc->capture();
  sc->addImage(sc->extentRect());
  // The bed of two by two and two thirds inches at 19200 dpi: 5.9 GB.
  sc->setFinalResolution(19200);
  fwtest::Recorder notes;
  const std::string out = dir + "huge.bmp";
  double code = 0;
  try {
    sc->saveToFile(out, 3);
  } catch (const CVNEException& e) {
    code = e.Code();
  }
  EXPECT_EQ(code, 31.0);
  struct stat st;
  EXPECT_NE(lstat(out.c_str(), &st), 0);
  EXPECT_EQ(notes.count(kCreateThermometerNotification), 0);  // no scan began
}

TEST_F(ScanControlSession, RotationSourcesAndModes) {
  start();
  sc->capture();
  sc->addImage(NSRect{0, 0, 200, 100});
  sc->rotateCCW90();
  EXPECT_EQ(sc->orientation(), 3);
  sc->rotateCW90();
  EXPECT_EQ(sc->orientation(), 0);
  sc->rotateCW90();
  EXPECT_EQ(sc->orientation(), 1);
  // At a quarter turn the adjusted rectangle keeps the centre and turns.
  const NSRect plain = sc->imageRect();
  const NSRect turned = sc->adjustedImageRect();
  EXPECT_NEAR(turned.width, plain.height, 0.5f);
  EXPECT_NEAR(turned.height, plain.width, 0.5f);
  EXPECT_NEAR(turned.x + turned.width / 2, plain.x + plain.width / 2, 0.5f);

  sc->setSmallAngleRotation(2.5);
  EXPECT_NEAR(sc->smallAngleRotation(), 2.5, 1e-3);

  sc->setDocumentModeEnabled(true);
  EXPECT_TRUE(sc->documentModeEnabled());
  EXPECT_FALSE(sc->photoModeEnabled());
  sc->setDocumentModeEnabled(false);
  EXPECT_TRUE(sc->photoModeEnabled());

  sc->setGlassEnabled(true);
  EXPECT_TRUE(sc->glassEnabled());
  // Switching a source off is done by selecting another.
  sc->setGlassEnabled(false);
  EXPECT_TRUE(sc->glassEnabled());
}

// A final scan that fails or is cancelled on the way is no success, and
// leaves no file where the scan was to go.
TEST_F(ScanControlSession, AFailedOrCancelledFinalScanReportsFalse) {
  start();
  sc->setCaptureResolution(75);
  sc->capture();
  sc->addImage(NSRect{150, 150, 300, 300});
  ASSERT_EQ(sc->numberOfImages(), kLifted + 1);
  sc->setFinalResolution(300);
  const std::string done = dir + "done.bmp";
  ASSERT_TRUE(sc->saveToFile(done, 3));

  // Cancelled at its first progress step, the way a host's Cancel does.
  const std::string cancelled = dir + "cancelled.bmp";
  {
    auto& centre = vxplat::NotificationCenter::defaultCenter();
    int observer = 0;
    centre.AddObserver(&observer, kUpdateThermometerNotification,
                       [this](const vxplat::Notification&) { sc->cancelScan(); });
    EXPECT_FALSE(sc->saveToFile(cancelled, 3));
    centre.RemoveObserver(&observer);
  }
  EXPECT_TRUE(sc->isScanCancelled());
  struct stat st;
  EXPECT_FALSE(stat(cancelled.c_str(), &st) == 0 && st.st_size > 0);

  // Failed: the folder of the file is gone, and the engine reports it.
  fwtest::Recorder notes;
  bool saved = true;
  try {
    saved = sc->saveToFile(dir + "gone/out.bmp", 3);
  } catch (const CVNEException&) {
    saved = false;
  }
  EXPECT_FALSE(saved);
  EXPECT_NE(stat((dir + "gone/out.bmp").c_str(), &st), 0);
}

TEST_F(ScanControlSession, ScanStateFlags) {
  start();
  sc->cancelScan();
  EXPECT_TRUE(sc->isScanCancelled());
  EXPECT_FALSE(sc->scanning());
  sc->capture();
  EXPECT_FALSE(sc->isScanCancelled());
  EXPECT_FALSE(sc->scanComplete());
  sc->setScanning(true);
  sc->setScanComplete(true);
  EXPECT_FALSE(sc->scanning());
  EXPECT_TRUE(sc->scanComplete());
  sc->reset();
  EXPECT_FALSE(sc->scanComplete());
  EXPECT_FALSE(sc->isScanCancelled());
}

}  // namespace

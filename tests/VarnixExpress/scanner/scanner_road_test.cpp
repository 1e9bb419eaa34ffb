// The road of a preview and of a final scan through the whole engine: the
// engine with its full image model on the bitmap pseudo device, the pipe
// thread running, and a sink on the main thread receiving what the host
// would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/imagedb/CImageBase.h"
#include "VarnixExpress/scanner/cImageModel.h"
#include "VarnixExpress/store/TfileName.h"
#include "device/access/TavroConnect.h"
#include "device/models/ModelFactory.h"
#include "tests/VarnixExpress/engine/EngineTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using enginetest::Call;
using enginetest::Journal;
using enginetest::RecordingSink;

constexpr unsigned short kPseudoDevice = 0xFFFF;

class ScannerRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("road");
    // A 24-bit chart: 240 x 320 pixels, a gradient per channel.
    const std::string bmp = dir + "bed.bmp";
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                                 "im = Image.new('RGB', (240, 320))\n"
                                 "im.putdata([(x % 256, y % 256, (x + y) % 256) for y in range(320) for x in range(240)])\n"
                                 "im.save('" + bmp + "')\""),
              0);
    setenv("VARNIX_BMP_FILE", bmp.c_str(), 1);
    setenv("VARNIX_BUNDLE_PATH", VX_TEST_BUNDLE_ROOT, 1);
    ICATavroConnect::ResetForTests();
    ASSERT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(kPseudoDevice), 1);
    if (getenv("VX_ROAD_LOG")) enginetest::switchLogOn();
    factory = std::make_unique<enginetest::FactoryScope>(&CreateImageModel);
    vnx = std::make_unique<CIVarnixExpress>();
    engine()->SetSynchronizeLimit(60.0);
    LONG cookie = 0;
    vnx->ConnectEvents(&sink, &cookie);
    ASSERT_EQ(vnx->Startup(), 0);
  }
  void TearDown() override {
    if (vnx) vnx->Shutdown();
    vnx.reset();
    factory.reset();
    TScanMacKesta::ReleaseCurrent();
    ICATavroConnect::ResetForTests();
    unsetenv("VARNIX_BMP_FILE");
  }
  CVarnixExpress* engine() { return vnx->Engine(); }
  cImageModel* model() { return dynamic_cast<cImageModel*>(engine()->ImageModel()); }

  std::string dir;
  Journal journal;
  RecordingSink sink{"host", &journal};
  std::unique_ptr<enginetest::FactoryScope> factory;
  std::unique_ptr<CIVarnixExpress> vnx;
};

TEST_F(ScannerRoad, PreviewDeliversTheScanBedInBands) {
  ASSERT_NE(model(), nullptr);
  EXPECT_TRUE(engine()->SourceReady());
  vnx->Capture();
  EXPECT_EQ(engine()->CancelState(), 0);
  const int bed = model()->scanBedImageId();
  ASSERT_NE(bed, 0);
  int begins = 0, bands = 0, ends = 0;
  for (const Call& c : journal) {
    if (c.what != "image" || c.b != bed) continue;
    if (c.a == kImageUsePreviewBegin) ++begins;
    if (c.a == kImageUseBand) ++bands;
    if (c.a == kImageUseEnd) ++ends;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_GT(bands, 0);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(engine()->LastError().code, 0);

  // The first band's header: a bottom-up 24-bit bitmap the width of the
  // preview.
  for (const Call& c : journal)
    if (c.what == "image" && c.a == kImageUsePreviewBegin) {
      ASSERT_GE(c.infoLength, 40);
      BITMAPINFOHEADER ih{};
      ASSERT_TRUE(vxdib::parseInfoHeader(c.info.data(), 40, &ih));
      EXPECT_EQ(ih.biBitCount, 24);
      EXPECT_GT(ih.biWidth, 0);
      break;
    }
}

TEST_F(ScannerRoad, FinalSaveOfALiftedImageWritesTheFile) {
  vnx->Capture();
  // An inch square from the top left of the bed, drawn at 300 dpi.
  const LONG id = vnx->AddImage(sRect{150.0, 150.0, 300.0, 300.0, 300.0});
  ASSERT_NE(id, 0);
  EXPECT_EQ(vnx->NumberOfImages(), 1);
  EXPECT_EQ(vnx->GetImageID(0), id);
  EXPECT_EQ(vnx->GetCurrentImageID(), id);
  vnx->PutPropLong(tFinalResolution, 150);
  vnx->Synchronize();
  const std::string out = dir + "final.bmp";
  std::wstring wide(out.begin(), out.end());
  vnx->PutPropStr(tFinalFileName, wide.data());
  vnx->PutPropLong(tFinalDestination, 1);
  vnx->Final();
  EXPECT_EQ(engine()->LastError().code, 0);
  if (getenv("VX_ROAD_LOG")) std::printf("%s\n", enginetest::logOf("Pipelines").c_str());
  std::string identify;
  ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h' '" + out + "'", &identify), 0) << out;
  while (!identify.empty() && (identify.back() == '\n' || identify.back() == ' ')) identify.pop_back();
  // The inch at the final resolution.
  EXPECT_EQ(identify, "BMP3 150 150") << identify;
}

}  // namespace

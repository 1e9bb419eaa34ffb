// The road of a preview and of a final scan through the whole engine: the
// engine with its full image model on the bitmap pseudo device, the pipe
// thread running, and a sink on the main thread receiving what the host
// would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "VarnixExpress/dib/DibFileForm.h"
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

// Reads and writes the engine's bus as the host's settings would.
class Host : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
};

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
    host = std::make_unique<Host>(engine()->Dictionary());
  }
  void TearDown() override {
    host.reset();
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
  std::unique_ptr<Host> host;
};

TEST_F(ScannerRoad, PreviewDeliversTheScanBedInBands) {
  ASSERT_NE(model(), nullptr);
  EXPECT_TRUE(engine()->SourceReady());
  host->CoPostMessage(CM_NEW_SCANBED_IMAGE);
  vnx->Synchronize();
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
  host->CoPostMessage(CM_NEW_SCANBED_IMAGE);
  vnx->Synchronize();
  // An inch square from the top left of the bed, drawn at 300 dpi.
  const TimRect drawn(0, 0, 300, 300, 300.0);
  const int id = model()->AddImage(&drawn, 0);
  ASSERT_NE(id, 0);
  host->CoPutValue(CM_FINAL_RESOLUTION, 150, id);
  vnx->Synchronize();
  const std::string out = dir + "final.bmp";
  TfileName name(std::wstring(out.begin(), out.end()).c_str());
  host->CoPutValue(CM_SAVE_FILE_NAME, reinterpret_cast<CoValue>(&name));
  host->CoPostMessage(CM_SETUP_IMAGE_SAVE);
  vnx->Synchronize();
  EXPECT_EQ(engine()->LastError().code, 0);
  if (getenv("VX_ROAD_LOG")) std::printf("%s\n", enginetest::logOf("Pipelines").c_str());
  std::string identify;
  ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h' '" + out + "'", &identify), 0) << out;
  while (!identify.empty() && (identify.back() == '\n' || identify.back() == ' ')) identify.pop_back();
  // The inch at the final resolution.
  EXPECT_EQ(identify, "BMP3 150 150") << identify;
}

}  // namespace

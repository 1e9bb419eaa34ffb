// The engine with its full image model on the bitmap pseudo device, the
// pipe thread running, and a recording sink on the main thread: the road of
// a preview and of a final scan as the host sees it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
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

namespace roadtest {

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

}  // namespace roadtest

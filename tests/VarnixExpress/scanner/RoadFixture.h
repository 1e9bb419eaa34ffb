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
#include "tests/VarnixExpress/engine/EngineTestSupport.h"
#include "tests/support/PseudoDevice.h"
#include "tests/support/TestEnv.h"

namespace roadtest {

using enginetest::Call;
using enginetest::Journal;
using enginetest::RecordingSink;

class ScannerRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("road");
    ASSERT_NO_FATAL_FAILURE(vxtest::ConnectPseudoDevice(dir));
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
    vxtest::DisconnectPseudoDevice();
  }
  CVarnixExpress* engine() { return vnx->Engine(); }
  // The final scan of the current image into `name` in the test's folder;
  // returns the path.
  std::string finalToFile(const std::string& name) {
    const std::string out = dir + name;
    std::wstring wide(out.begin(), out.end());
    vnx->PutPropStr(tFinalFileName, wide.data());
    vnx->PutPropLong(tFinalDestination, 1);
    vnx->Final();
    return out;
  }
  cImageModel* model() { return dynamic_cast<cImageModel*>(engine()->ImageModel()); }

  std::string dir;
  Journal journal;
  RecordingSink sink{"host", &journal};
  std::unique_ptr<enginetest::FactoryScope> factory;
  std::unique_ptr<CIVarnixExpress> vnx;
};

}  // namespace roadtest

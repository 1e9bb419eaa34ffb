// The road of a preview and a final save under the thread checker: the host
// thread, the pipe thread and the scan thread meet on the bus, the image
// database and the callback port.
#include "tests/VarnixExpress/scanner/RoadFixture.h"

namespace {

using roadtest::ScannerRoad;

TEST_F(ScannerRoad, PreviewsAndAFinalSaveAcrossThreads) {
  vnx->Capture();
  const LONG id = vnx->AddImage(sRect{150.0, 150.0, 300.0, 300.0, 300.0});
  ASSERT_NE(id, 0);
  const std::string out = finalToFile("final.bmp");
  EXPECT_EQ(engine()->LastError().code, 0);
  EXPECT_FALSE(vxtest::readFile(out).empty());
  // A second preview while the lifted image's idle work may still run.
  vnx->Capture();
  EXPECT_EQ(engine()->LastError().code, 0);
}

}  // namespace

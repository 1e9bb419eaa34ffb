// The all-in-one model's geometry: the nearest whole resolution, the quality
// boost, the deep-scan snapping with the configured model lists, and the
// base rule when the device has resolution tables.
#include "device/models/KestaAio.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

// Both model lists are static members of CKestaAio and outlive a test, so TearDown empties them; a
// name left in one would change how the next test's deep scans snap.
class AioTest : public ModelFixture {
 protected:
  void TearDown() override {
    CKestaAio::SetLimitedResolutionModels({});
    CKestaAio::SetHighResolutionModels({});
    ModelFixture::TearDown();
  }
  // Extents count 1/300 inch, so the window's effective X resolution is width * 300 / extentX.
  // Window(3000, 1000) asks for 100 dpi, and with an extent of 300 the width is itself the dpi.
  static _GEOM_CONTROL Window(LONG extentX, LONG width) {
    _GEOM_CONTROL g{};
    g.maxExtentX = g.maxExtentY = 6000;
    g.extentX = extentX;
    g.extentY = 300;
    g.width = width;
    g.height = 100;
    g.minResX = g.minResY = 50;
    g.maxResX = g.maxResY = 4800;
    return g;
  }
};

TEST_F(AioTest, NearestWholeResolutionAndQualityBoost) {
  auto m = Make<CKestaAio>(Scanner("AIO1"));
  ASSERT_EQ(InitModel(*m), S_OK);
  m->SetProps(0, 0);
  // 1001 pixels over 3000 units are 100.1 dpi and round down to 100, while 1005 are 100.5 and
  // round up to 101. With quality set, the same 100 dpi becomes 150 and is reported as scaled.
  struct Row {
    LONG width;
    BYTE quality;
    LONG resX;
    BYTE scaled;
  } rows[] = {{1000, 0, 100, 0}, {1001, 0, 100, 0}, {1005, 0, 101, 0}, {1000, 1, 150, 1}, {3330, 0, 333, 0}};
  for (const Row& r : rows) {
    _GEOM_CONTROL g = Window(3000, r.width);
    // Seeded with 9, a value no row expects, so an output the model leaves unwritten shows up.
    BYTE scaled = 9, high = 9;
    ASSERT_EQ(m->initGeom(&g, r.quality, &scaled, &high), S_OK);
    EXPECT_EQ(g.resX, r.resX) << r.width;
    EXPECT_EQ(scaled, r.scaled) << r.width;
    EXPECT_EQ(high, 0);
    EXPECT_EQ(g.width, r.width) << "the output size is not recomputed";
  }
}

TEST_F(AioTest, DeepScansSnap) {
  auto m = Make<CKestaAio>(Scanner("AIO1"));  // colour depths 8 and 16
  ASSERT_EQ(InitModel(*m), S_OK);
  m->SetProps(0, 0);
  m->Props().deepPixel = 1;
  auto resX = [&](LONG eff) {
    _GEOM_CONTROL g = Window(300, eff);
    BYTE scaled = 0, high = 0;
    EXPECT_EQ(m->initGeom(&g, 0, &scaled, &high), S_OK);
    return std::make_pair(g.resX, high);
  };
  EXPECT_EQ(resX(700).first, 1200);
  EXPECT_EQ(resX(2401).first, 4800) << "the snap follows the clamp";
  EXPECT_EQ(resX(250).first, 300);
  CKestaAio::SetLimitedResolutionModels({"AIO1"});
  EXPECT_EQ(resX(2401).first, 1200);
  EXPECT_EQ(resX(950), std::make_pair(LONG{1200}, BYTE{0}));
  // The two lists work together: the limited list still gives 1200, and this one changes only the
  // high-resolution report.
  CKestaAio::SetHighResolutionModels({"AIO1"});
  EXPECT_EQ(resX(950), std::make_pair(LONG{1200}, BYTE{1}));
  // Setting a list replaces it, so "AIO1" is no longer limited here.
  CKestaAio::SetLimitedResolutionModels({"aio1"});
  EXPECT_EQ(resX(2401).first, 4800) << "model numbers compare case-sensitive";
  m->Props().deepPixel = 0;
  EXPECT_EQ(resX(333).first, 333) << "an 8-bit flatbed scan never snaps";
}

TEST_F(AioTest, ResolutionTablesGiveTheBaseRule) {
  auto m = Make<CKestaAio>(Scanner("AIO1", ", 'ResCCD': {'Flatbed': {'Discrete': [[300, 300, 1]]}}"));
  ASSERT_EQ(InitModel(*m), S_OK);
  m->SetProps(0, 0);
  // Whole-number rounding would answer 100 for this window, so 300 can come only from the table's
  // single entry.
  _GEOM_CONTROL g = Window(300, 100);
  g.resX = g.resY = 100;
  BYTE scaled = 0, high = 0;
  ASSERT_EQ(m->initGeom(&g, 0, &scaled, &high), S_OK);
  EXPECT_EQ(g.resX, 300) << "matched in the device's table";
}

TEST_F(AioTest, NotInitialised) {
  Probe<CKestaAio> m;
  _GEOM_CONTROL g = Window(300, 100);
  BYTE scaled = 0, high = 0;
  EXPECT_EQ(m.initGeom(&g, 0, &scaled, &high), KESTA_E_PROGRAMMER);
  EXPECT_EQ(g.resX, 0);
}

}  // namespace

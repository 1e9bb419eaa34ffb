// Whole scans on the device-model base over the simulated scanner, run
// under ThreadSanitizer: the reader task against the bundle while the
// pipeline thread takes the blocks, ends pages and stops the task early.
#include <vector>

#include "tests/device/kesta/KestaFixture.h"

using namespace kestatest;

namespace {

class ScanRaceTest : public KestaFixture {
 protected:
  void Start(const std::string& extra) {
    Describe("{'Scanner': " + kScanner +
             ", 'Lamps': {'Flatbed': True}, 'ResCCD': {'Flatbed': {'Discrete': [[100, 100, 1]]}}" + extra + "}");
    ASSERT_EQ(Init(), S_OK);
    _SCAN_PROPS_4 p{};
    ASSERT_EQ(kesta_->firstScanInit4(&p), S_OK);
    _IMAGE_TYPE t{0, 8, 0};
    ASSERT_EQ(kesta_->initImtyp(&t), S_OK);
    _GEOM_CONTROL g{};
    ASSERT_EQ(kesta_->getGeomControl(&g), S_OK);
    g.originX = g.originY = 0;
    g.extentX = 600;
    g.extentY = 1500;  // 200 x 500 pixels at 100 dpi, 600 bytes a line
    g.resX = g.resY = 100;
    BYTE boosted = 0, scaled = 0;
    ASSERT_EQ(kesta_->initGeom(&g, 0, &boosted, &scaled), S_OK);
    DWORD w = 0, h = 0;
    ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
    ASSERT_EQ(kesta_->finalScanInit(), S_OK);
  }
  size_t Read(DWORD chunk, size_t stopAfter = ~size_t(0)) {
    std::vector<BYTE> buf(chunk);
    size_t total = 0;
    SHORT phase = 2;
    for (int i = 0; i < 100000 && total < stopAfter; ++i) {
      DWORD got = 0;
      HRESULT r = kesta_->scan2(phase, buf.data(), chunk, &got, 600, 5000);
      if (r == KESTA_S_WAITING) continue;
      if (r != S_OK || got == 0) break;
      phase = 0;
      total += got;
    }
    return total;
  }
};

TEST_F(ScanRaceTest, WholeScansEarlyPageEndsAndEarlyStops) {
  for (DWORD chunk : {600u, 7000u, 300000u}) {
    Start("");
    EXPECT_EQ(Read(chunk), 500u * 600u) << chunk;
    EXPECT_EQ(kesta_->scanTerm(), S_OK);
  }
  Start(", 'EndOfPageAfterLines': 77");
  EXPECT_EQ(Read(5000), 77u * 600u);
  EXPECT_EQ(kesta_->scanTerm(), S_OK);
  // The job ends while the task is still reading ahead.
  Start("");
  EXPECT_GE(Read(600, 600), 600u);
  EXPECT_EQ(kesta_->scanTerm(), S_OK);
}

}  // namespace

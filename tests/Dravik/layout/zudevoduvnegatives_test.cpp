#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Dravik/layout/FilmFinding.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/layout/FilmStrips.h"

namespace {

using dravik_test::BedPainter;

// A negative holder (dark) with a strip of `count` landscape frames 138 × 92,
// 20 apart, on bright film base.
BedPainter NegativeHolder(std::uint32_t seed, int x0, int y0, int count) {
  BedPainter bed(800, 300, 20, seed);
  bed.FilmStrip(x0, y0, count, 138, 92, 20, 12, 238).Noise(2);
  return bed;
}

TEST(ZudevoduvNegatives, StripOfFourInColumnOrder) {
  for (std::uint32_t seed : {1u, 4u}) {
    for (int x0 : {40, 71}) {
      BedPainter bed = NegativeHolder(seed, x0, 90, 4);
      ZudevoduvAnalysis a;
      ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()), 0);
      ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
      ASSERT_EQ(a.m_number_of_full_regions, 4) << seed << " " << x0;
      for (int k = 0; k < 4; ++k) {
        const RegionFull& r = *a.m_full_regions[k];
        EXPECT_EQ(r.m_Regiontype, FULL_PHOTO);
        EXPECT_NEAR(r.m_Xmin, x0 + k * 158, 3) << k;
        EXPECT_NEAR(r.m_Xmax, x0 + k * 158 + 138, 3) << k;
        EXPECT_NEAR(r.m_Ymin, 90, 3) << k;
        EXPECT_NEAR(r.m_Ymax, 182, 3) << k;
      }
      EXPECT_EQ(a.m_number_of_polygon_regions, 0);
    }
  }
}

TEST(ZudevoduvNegatives, TwoPortraitStripsInColumnOrder) {
  // Two vertical strips of three portrait frames 92 × 138, 12 apart: the
  // left strip top to bottom, then the right one.
  BedPainter bed(500, 560, 20, 6);
  for (int x0 : {60, 300}) {
    bed.Rect(x0 - 10, 30, x0 + 102, 30 + 3 * 138 + 2 * 12 + 20, {238, 238, 238});
    for (int k = 0; k < 3; ++k) bed.FilmFrame(x0, 40 + k * 150, 92, 138);
  }
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 6);
  for (int k = 0; k < 6; ++k) {
    const RegionFull& r = *a.m_full_regions[k];
    EXPECT_NEAR(r.m_Xmin, k < 3 ? 60 : 300, 3) << k;
    // The column search lays its frames within the column only, so an
    // evenly spaced column keeps its pitch.
    EXPECT_NEAR(r.m_Ymin, 40 + (k % 3) * 150, 1) << k;
    EXPECT_EQ(r.m_Ymax - r.m_Ymin, 138) << k;
  }
}

TEST(ZudevoduvNegatives, RealAndNominalFramesAlongAndDownStrips) {
  // Real frames are larger than nominal, so none of an evenly spaced strip
  // may count as an isolated blank; down a strip the frames keep their own
  // pitch, also where it is wider than the lattice's widest.
  dravik_test::ExpectPaintedFramesFound(20, 238, 0, [](ZudevoduvAnalysis& a) { return a.ZudevoduvFindNegatives(); });
}

TEST(ZudevoduvNegatives, FarBlankFrameIsDropped) {
  BedPainter bed(900, 300, 20, 2);
  bed.FilmStrip(40, 40, 3, 138, 92, 20, 12, 238);
  bed.Rect(700, 180, 850, 284, {238, 238, 238}).Rect(706, 186, 844, 278, {160, 160, 160});
  bed.Noise(2);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvFindNegatives(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 3);
  for (int k = 0; k < 3; ++k) EXPECT_LT(a.m_full_regions[k]->m_Xmin, 600);
}

TEST(ZudevoduvNegatives, BrightThreshold) {
  ZudevoduvAnalysis a;
  struct Case {
    int upper, bright;
  } cases[] = {{80, 208}, {150, 190}};
  for (const Case& k : cases) {
    int h[256] = {0};
    for (int i = 190; i < 208; ++i) h[i] = 200;
    for (int i = 208; i < 256; ++i) h[i] = k.upper;
    EXPECT_EQ(layout::BrightThreshold(a, h, 20, 12696.0), k.bright) << k.upper;
  }
  // The film base's one peak reaching across 208 (a mask of gray 190 to 216)
  // is not cut there: all of it is bright, none of it a frame.
  int h[256] = {0};
  for (int i = 190; i < 217; ++i) h[i] = 200;
  for (int i = 217; i < 256; ++i) h[i] = 60;
  EXPECT_EQ(layout::BrightThreshold(a, h, 20, 12696.0), 190);
}

TEST(ZudevoduvNegatives, BoxMarginsAndStatus) {
  ZudevoduvAnalysis a;
  a.m_resolution = a.m_x_resolution = a.m_y_resolution = 100;
  const layout::FilmConstants c = layout::FilmConstantsFor(a);
  struct Case {
    int bw, bh, row, column;
  } cases[] = {
      {300, 100, 3, 4},   // wider than M, at most M high: (100 - 92 + 1) / 2
      {300, 92, 3, 3},    // the same, at least 3
      {100, 300, 4, 4},   // the vertical twin: (100 - 92 + 1) / 2 both ways
      {300, 300, 12, 12}, // two frames each way: (300 mod 138 + 1) / 2
  };
  for (const Case& k : cases) {
    int row = 0, column = 0;
    layout::NegativeBoxMargins(c, k.bw, k.bh, row, column);
    EXPECT_EQ(row, k.row) << k.bw << "x" << k.bh;
    EXPECT_EQ(column, k.column) << k.bw << "x" << k.bh;
  }
  // A box smaller than M both ways has no frame line.
  std::vector<unsigned char> pad(110 * 100, 150);
  std::vector<std::int32_t> rows(100, 7), columns(110, 7);
  ASSERT_EQ(a.ZudevoduvAssignStatusToScratchpadForNegatives(pad.data(), 110, 100, rows.data(), columns.data(), 30,
                                                            220),
            0);
  for (int v : rows) EXPECT_EQ(v, 0);
  for (int v : columns) EXPECT_EQ(v, 0);
  std::vector<unsigned char> residual(200 * 200, a.m_white_label);
  a.ZudevoduvWriteStatusToResidualScratchpad(residual.data(), 200, 200, 150, 150, 110, 100, rows.data(),
                                             columns.data());
  for (unsigned char v : residual) EXPECT_EQ(v, a.m_white_label);
}

TEST(ZudevoduvNegatives, ProjectionStatus) {
  ZudevoduvAnalysis a;
  bool f1, f2, f3, f4;
  // A run between zero counts keeps all its lines; a short run stays; a run
  // longer than L + mid is split at its weakest line.
  std::vector<int> counts(400, 0);
  for (int i = 10; i < 100; ++i) counts[i] = 50;
  for (int i = 120; i < 130; ++i) counts[i] = 50;
  for (int i = 140; i < 398; ++i) counts[i] = i == 260 ? 1 : 50;
  std::vector<std::int32_t> status(400, 9);
  ASSERT_EQ(a.ZudevoduvAssignProjectionStatus(counts.data(), status.data(), 400, f1, f2, f3, f4, 138, 92), 0);
  for (int i = 0; i < 400; ++i) {
    const bool set = (i >= 10 && i < 100) || (i >= 120 && i < 130) || (i >= 140 && i < 398 && i != 260);
    EXPECT_EQ(status[i], set ? 1 : 0) << i;
  }
}

TEST(ZudevoduvNegatives, BadInputAndBorderClosing) {
  for (int depth : {1, 16}) {
    ZudevoduvAnalysis a;
    a.m_bits_per_pixel = depth;
    a.m_width = a.m_height = 50;
    a.m_x_resolution = a.m_y_resolution = 100;
    EXPECT_EQ(a.ZudevoduvFindNegatives(), 0);
    EXPECT_EQ(a.ZudevoduvAnalyzePositiveStrips(), 0);
  }
  for (int gray : {0, 128, 255}) {
    BedPainter bed(300, 200, static_cast<std::uint8_t>(gray));
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 300, 200, 100, 100, bed.Data()), 0);
    EXPECT_EQ(a.ZudevoduvFindNegatives(), 0);
    EXPECT_EQ(a.m_number_of_full_regions, 0) << gray;
    ZudevoduvAnalysis b;
    ASSERT_EQ(b.ZudevoduvInternalizeScannerData(24, 300, 200, 100, 100, bed.Data()), 0);
    EXPECT_EQ(b.ZudevoduvAnalyzePositiveStrips(), 0);
  }
  // A strip leaving the holder through the left and right borders: the
  // side columns of the map are closed.
  BedPainter bed(400, 300, 20);
  bed.Rect(0, 100, 400, 200, {200, 200, 200});
  const std::vector<unsigned char> gray = bed.Gray();
  ZudevoduvAnalysis a;
  std::vector<unsigned char> map(400 * 300, a.m_white_label);
  ASSERT_EQ(a.ZudevoduvCleanUpBlackScratchpadForNegatives(map.data(), 64, 400, 300,
                                                          const_cast<unsigned char*>(gray.data()), 138),
            0);
  EXPECT_EQ(map[150 * 400], a.m_black_label);
  EXPECT_EQ(map[150 * 400 + 399], a.m_black_label);
  EXPECT_EQ(map[200], a.m_white_label);
}

TEST(ZudevoduvNegatives, AllocationFailures) {
  BedPainter bed = NegativeHolder(3, 40, 90, 3);
  dravik_test::FailEachAllocationInTurn([&](int) {
    ZudevoduvAnalysis a;
    if (a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()) != 0) return -1;
    const int r = a.ZudevoduvFindNegatives();
    EXPECT_EQ(a.m_number_of_polygon_regions, 0);
    for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
    return r;
  });
}

}  // namespace

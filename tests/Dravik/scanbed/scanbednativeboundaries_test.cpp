#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::Segments;
using dravik_test::SetRectangle;

using Pad = std::vector<unsigned char>;

// An analysis of a width × height bed with the given foxel cell.
void Bed(ScanBedAnalysis& a, int width, int height, int cell, int dpi = 300) {
  a.columns = width;
  a.rows = height;
  a.foxelWidth = a.foxelHeight = cell;
  a.xResolution = a.yResolution = dpi;
}

// Row y of a pad as digits.
std::string Row(const Pad& pad, int width, int y) {
  std::string s;
  for (int x = 0; x < width; ++x) s += static_cast<char>('0' + pad[static_cast<std::size_t>(y) * width + x]);
  return s;
}

void Fill(Pad& pad, int width, int left, int top, int right, int bottom, unsigned char v) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) pad[static_cast<std::size_t>(y) * width + x] = v;
}

int Count(const Pad& pad, unsigned char v) {
  int n = 0;
  for (unsigned char p : pad) n += p == v;
  return n;
}

TEST(ScanBedNativeBoundaries, PaintingAFoxelRegion) {
  // 1 × 1 cells: the region's own foxel segments, not the rest of the pad.
  {
    ScanBedAnalysis a;
    Bed(a, 6, 3, 1);
    FoxelRegion region;
    region.xMin = 1;
    region.xMax = 3;
    region.yMin = 1;
    region.yMax = 2;
    Segments own(3, {{1, 1, 3}});
    Pad foxels(18, 0);
    foxels[5] = 1;  // another region's foxel
    Pad pad(18, 7);
    int x0, x1, y0, y1;
    ASSERT_EQ(a.WriteFoxelRegionToNativeResolutionScratchpad(pad.data(), &region, 6, 3, x0, x1, y0, y1, 0, own.Rows(),
                                                             own.Values(), foxels.data()),
              0);
    EXPECT_EQ(Row(pad, 6, 0), "000000");
    EXPECT_EQ(Row(pad, 6, 1), "011000");
    EXPECT_EQ(Row(pad, 6, 2), "000000");
    EXPECT_EQ(std::vector<int>({x0, x1, y0, y1}), std::vector<int>({1, 3, 1, 2}));
  }
  // 2 × 2 cells: every data foxel of the foxel pad, the box scaled and
  // clipped to a bed whose last cells are partial.
  {
    ScanBedAnalysis a;
    Bed(a, 5, 3, 2);
    FoxelRegion region;
    region.xMin = 1;
    region.xMax = 3;
    region.yMin = 0;
    region.yMax = 2;
    Segments own(2, {{0, 1, 2}});
    Pad foxels = {1, 0, 1, 0, 0, 0};  // 3 × 2 foxels
    Pad pad(15, 7);
    int x0, x1, y0, y1;
    ASSERT_EQ(a.WriteFoxelRegionToNativeResolutionScratchpad(pad.data(), &region, 3, 2, x0, x1, y0, y1, 0, own.Rows(),
                                                             own.Values(), foxels.data()),
              0);
    EXPECT_EQ(Row(pad, 5, 0), "11001");
    EXPECT_EQ(Row(pad, 5, 1), "11001");
    EXPECT_EQ(Row(pad, 5, 2), "00000");
    EXPECT_EQ(std::vector<int>({x0, x1, y0, y1}), std::vector<int>({2, 5, 0, 3}));
    a.foxelHeight = 0;
    EXPECT_EQ(a.WriteFoxelRegionToNativeResolutionScratchpad(pad.data(), &region, 3, 2, x0, x1, y0, y1, 0,
                                                             own.Rows(), own.Values(), foxels.data()),
              -1);
  }
}

TEST(ScanBedNativeBoundaries, BandFitTrimsOnlyTheFarEndsAndGrowsThroughTheBand) {
  // A band-0 region on the left page edge: pixels 6 ... 8 of each row are
  // off the band, and so are the left end of two rows and the top end of two
  // columns. The right ends lose one cell (2 pixels) and the bottom of the
  // off-band column 6 one cell; the left and top ends lose nothing.
  {
    ScanBedAnalysis a;
    Bed(a, 10, 4, 2);
    Pad pad(40, 0), map(40, 0);
    Fill(pad, 10, 0, 0, 9, 4, 1);
    Fill(map, 10, 6, 0, 9, 4, 8);
    Fill(map, 10, 0, 0, 1, 2, 8);  // the left end of the top rows
    Fill(map, 10, 2, 0, 4, 1, 8);  // the top end of two columns
    int x0 = 0, x1 = 9, y0 = 0, y1 = 4;
    ASSERT_EQ(a.AdjustBoundariesOfNativeResolutionScratchpad(pad.data(), 10, 4, x0, x1, y0, y1, 255, map.data(),
                                                             false),
              0);
    EXPECT_EQ(Row(pad, 10, 0), "1111111000");
    EXPECT_EQ(Row(pad, 10, 1), "1111111000");
    EXPECT_EQ(Row(pad, 10, 2), "1111110000");
    EXPECT_EQ(Row(pad, 10, 3), "1111110000");
    EXPECT_EQ(std::vector<int>({x0, x1, y0, y1}), std::vector<int>({0, 9, 0, 4}));
  }
  // Row growth runs through band pixels (bit 0x20, flag true) past the box
  // to both bed edges and widens the box; off-band rows stop the columns.
  {
    ScanBedAnalysis a;
    Bed(a, 12, 3, 4);
    Pad pad(36, 0), map(36, 0);
    Fill(pad, 12, 4, 1, 7, 2, 1);
    Fill(map, 12, 0, 1, 12, 2, 0x20);
    int x0 = 4, x1 = 7, y0 = 1, y1 = 2;
    ASSERT_EQ(a.AdjustBoundariesOfNativeResolutionScratchpad(pad.data(), 12, 3, x0, x1, y0, y1, 0x20, map.data(),
                                                             true),
              0);
    EXPECT_EQ(Row(pad, 12, 0), "000000000000");
    EXPECT_EQ(Row(pad, 12, 1), "111111111111");
    EXPECT_EQ(Row(pad, 12, 2), "000000000000");
    EXPECT_EQ(std::vector<int>({x0, x1, y0, y1}), std::vector<int>({0, 12, 1, 2}));
  }
}

TEST(ScanBedNativeBoundaries, ClaimingPixelsAndRetiringFoxels) {
  ScanBedAnalysis a;
  Bed(a, 4, 2, 1);
  // Band pixels of the region are claimed; with the map itself, label 255
  // and the flag set, every unclaimed pixel of the region.
  Pad pad = {1, 1, 1, 0, 1, 1, 0, 0}, exhaustion(8, 1), map = {0, 4, 0, 0, 4, 4, 4, 4};
  int x0 = 0, x1 = 4, y0 = 0, y1 = 2;
  a.ScrubBackgroundIntensityPixelsFromExhaustionMap(pad.data(), exhaustion.data(), 4, 2, x0, x1, y0, y1, 4,
                                                    map.data(), true);
  EXPECT_EQ(exhaustion, Pad({1, 0, 1, 1, 0, 0, 1, 1}));
  a.ScrubBackgroundIntensityPixelsFromExhaustionMap(pad.data(), exhaustion.data(), 4, 2, x0, x1, y0, y1, 255,
                                                    exhaustion.data(), true);
  EXPECT_EQ(exhaustion, Pad({0, 0, 0, 1, 0, 0, 1, 1}));

  // Foxels of the region's segments (row 0: 0 ... 2, row 1: 1 ... 3, one
  // reaching past the grid).
  Segments region(2, {{0, 0, 3}, {1, 1, 9}});
  Pad connectivity = {0x10, 0, 0xF0, 0xF0, 0x01, 0x80, 0xE0, 0xF0};
  Pad foxelExhaustion(8, 1);
  a.ScrubSolidlyConnectedFoxelsFromScratchpad(connectivity.data(), foxelExhaustion.data(), 4, 2, region.Rows(),
                                              region.Values());
  EXPECT_EQ(foxelExhaustion, Pad({0, 1, 0, 1, 1, 0, 0, 0}));
  bool solid = true;
  a.TestRegionForFullySolidConnections(region.Rows(), 2, 4, region.Values(), connectivity.data(), solid);
  EXPECT_TRUE(solid);  // foxel (2, 0)
  connectivity[2] = 0xE0;
  connectivity[7] = 0x70;
  a.TestRegionForFullySolidConnections(region.Rows(), 2, 4, region.Values(), connectivity.data(), solid);
  EXPECT_FALSE(solid);  // (3, 0) is outside the region
  Pad foxels(8, 0);
  a.FillInSolidFoxelScratchpad(foxels.data(), 4, 2, region.Rows(), region.Values());
  EXPECT_EQ(foxels, Pad({1, 1, 1, 0, 0, 1, 1, 1}));
}

TEST(ScanBedNativeBoundaries, EnclosedFoxelsByTheirTopLeftPixel) {
  ScanBedAnalysis a;
  // 4 × 4 cells on a 12 × 8 bed: 3 × 2 foxels. Row 0 holds pixels 3 and 4,
  // so foxel 1 (top-left pixel 4) goes although most of its cell lies
  // outside, and foxel 0 stays. Row 4 covers 0 ... 11: all of foxel row 1.
  // Row 1 is not a cell's top row and is not read.
  Segments pixels(8, {{0, 3, 5}, {1, 0, 12}, {4, 0, 12}});
  Pad exhaustion(6, 1);
  a.ScrubEnclosedFoxelsFromExhaustionMap(12, 8, pixels.Rows(), pixels.Values(), exhaustion.data(), 3, 2, 4, 4);
  EXPECT_EQ(exhaustion, Pad({1, 0, 1, 0, 0, 0}));
  exhaustion.assign(6, 1);
  a.ScrubEnclosedFoxelsFromExhaustionMap(12, 8, pixels.Rows(), pixels.Values(), exhaustion.data(), 3, 2, 0, 4);
  EXPECT_EQ(exhaustion, Pad(6, 1));
}

TEST(ScanBedNativeBoundaries, ImposingIsAFifthOfAnInchPlusTheMargins) {
  ScanBedAnalysis a;
  Bed(a, 400, 400, 1, 300);
  a.regionPrimitives = AnalysisNew<RegionPrimitive*>(2);
  a.regionPrimitives[0] = AnalysisCreate<RegionPrimitive>();
  a.regionPrimitives[1] = AnalysisCreate<RegionPrimitive>();
  a.regionPrimitiveCount = 2;
  SetRectangle(*a.regionPrimitives[0], 10, 10, 72, 72, 400, 400);   // 62 × 62
  SetRectangle(*a.regionPrimitives[1], 10, 10, 71, 110, 400, 400);  // 61 × 100
  bool imposing = false;
  ASSERT_EQ(a.IsRegionPrimitiveImposing(imposing, 0, 1), 0);
  EXPECT_TRUE(imposing);
  a.IsRegionPrimitiveImposing(imposing, 1, 1);
  EXPECT_FALSE(imposing);
  a.IsRegionPrimitiveImposing(imposing, 1, 0);
  EXPECT_TRUE(imposing);  // t = 60
  imposing = true;
  EXPECT_EQ(a.IsRegionPrimitiveImposing(imposing, 2, 1), 0);
  EXPECT_FALSE(imposing);
}

// Two free squares joined by a neck of `neck` rows on a claimed 200 × 100
// bed at 100 dpi: the old region A (10 ... 90 × 10 ... 90) painted, the
// larger B (100 ... 190 × 10 ... 95) free beside it.
struct TwoSquares {
  ScanBedAnalysis a;
  Pad pad, exhaustion;
  explicit TwoSquares(int neck) : pad(200 * 100, 0), exhaustion(200 * 100, 0) {
    Bed(a, 200, 100, 1, 100);
    Fill(exhaustion, 200, 10, 10, 90, 90, 1);
    Fill(exhaustion, 200, 100, 10, 190, 95, 1);
    Fill(exhaustion, 200, 90, 45, 100, 45 + neck, 1);
    Fill(pad, 200, 10, 10, 90, 90, 1);
  }
  int Fit(bool fullySolid, int& x0, int& x1, int& y0, int& y1) {
    x0 = 10;
    x1 = 90;
    y0 = 10;
    y1 = 90;
    return a.AdjustSolidBoundariesOfNativeResolutionScratchpad(pad.data(), 200, 100, x0, x1, y0, y1,
                                                              exhaustion.data(), fullySolid);
  }
};

TEST(ScanBedNativeBoundaries, SolidFitGrowsIntoFreePixelsAndCutsAnOvergrownRegion) {
  int x0, x1, y0, y1;
  // A thin neck: the growth more than doubles the region, the cuts part the
  // squares and the piece on the old region (not the larger B) is kept.
  {
    TwoSquares bed(2);
    ASSERT_EQ(bed.Fit(true, x0, x1, y0, y1), 0);
    EXPECT_EQ(std::vector<int>({x0, x1, y0, y1}), std::vector<int>({10, 190, 10, 95}));
    EXPECT_EQ(Count(bed.pad, 1), 80 * 80);
    EXPECT_EQ(bed.pad[static_cast<std::size_t>(50) * 200 + 150], 0);
    EXPECT_EQ(bed.pad[static_cast<std::size_t>(50) * 200 + 50], 1);
  }
  // A thick neck: the cuts leave one piece and the grown region stays.
  {
    TwoSquares bed(10);
    ASSERT_EQ(bed.Fit(true, x0, x1, y0, y1), 0);
    EXPECT_EQ(Count(bed.pad, 1), 80 * 80 + 90 * 85 + 10 * 10);
  }
  // Not fully solid: no split test, the grown region stays.
  {
    TwoSquares bed(2);
    ASSERT_EQ(bed.Fit(false, x0, x1, y0, y1), 0);
    EXPECT_EQ(Count(bed.pad, 1), 80 * 80 + 90 * 85 + 10 * 2);
    EXPECT_EQ(Count(bed.pad, 2), 0);
  }
  // Claimed pixels at the right end are trimmed in cell bursts; nothing
  // grows into claimed pixels.
  {
    ScanBedAnalysis a;
    Bed(a, 10, 3, 2, 100);
    Pad pad(30, 0), exhaustion(30, 1);
    Fill(pad, 10, 1, 0, 9, 3, 1);
    Fill(exhaustion, 10, 7, 0, 10, 3, 0);
    Fill(exhaustion, 10, 0, 0, 1, 3, 0);
    int bx0 = 1, bx1 = 9, by0 = 0, by1 = 3;
    ASSERT_EQ(a.AdjustSolidBoundariesOfNativeResolutionScratchpad(pad.data(), 10, 3, bx0, bx1, by0, by1,
                                                                 exhaustion.data(), false),
              0);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(Row(pad, 10, y), "0111111000") << y;
  }
}

TEST(ScanBedNativeBoundaries, SolidFitFailsCleanWhenMemoryRunsOut) {
  const int k = FailEachAllocationInTurn([](int) {
    TwoSquares bed(2);
    int x0, x1, y0, y1;
    return bed.Fit(true, x0, x1, y0, y1);
  });
  EXPECT_GT(k, 3);
}

TEST(ScanBedNativeBoundaries, PaintedBedClaimsItsLidBand) {
  // A lid-grey bed with a dark rectangle, a row of text blobs, a ruled grid
  // and a noise patch, in 24 and 8 bits.
  for (bool eightBit : {false, true}) {
    dravik_test::BedPainter bed(120, 120, 230, 5);
    bed.Rect(20, 20, 70, 70, {60, 60, 60})
        .TextRow(10, 90, 8, 4, 6, 3, {20, 20, 20})
        .Grid(80, 10, 115, 60, 10, 1, {90, 90, 90})
        .Texture(80, 70, 115, 110, 40);
    ScanBedAnalysis a;
    ASSERT_EQ(dravik_test::MapPaintedBed(a, bed, 100, eightBit), 0);
    EXPECT_EQ(a.bitsPerPixel, eightBit ? 8 : 24);
    dravik_test::UseOneBitThresholdMap(a);
    for (int i = 0; i < a.pixelCount; ++i) {
      const unsigned char v = a.grayThresholdMap[i];
      ASSERT_EQ(v & (v - 1), 0) << i;  // 0 or a single bit
    }
    // The lid's band, claimed over the whole bed, leaves the dark
    // rectangle and the blobs unclaimed.
    const unsigned char lid = a.grayThresholdMap[0];
    Pad pad(14400, 1), exhaustion(14400, 1);
    int x0 = 0, x1 = 120, y0 = 0, y1 = 120;
    const unsigned char label = lid == 0 ? 255 : lid;
    a.ScrubBackgroundIntensityPixelsFromExhaustionMap(pad.data(), exhaustion.data(), 120, 120, x0, x1, y0, y1, label,
                                                      a.grayThresholdMap, lid != 0);
    EXPECT_EQ(exhaustion[0], 0);
    EXPECT_EQ(exhaustion[static_cast<std::size_t>(40) * 120 + 40], 1);
    EXPECT_EQ(exhaustion[static_cast<std::size_t>(92) * 120 + 11], 1);
  }
}

TEST(ScanBedNativeBoundaries, DominantPeak) {
  ScanBedAnalysis a;
  a.thresholdCount = 8;
  struct Case {
    const char* what;
    std::vector<int> histogram;
    int low, high;
    double strength;
  };
  std::vector<int> zeros(256, 0);
  std::vector<int> twin(256, 0);  // two equal peaks: the earlier window
  twin[60] = twin[200] = 900;
  std::vector<int> plateau(256, 0);  // a flat top: the lowest bin leads
  for (int i = 100; i < 140; ++i) plateau[i] = 50;
  std::vector<int> pair(256, 0);  // two equal maxima in one window: the lower leads
  pair[100] = pair[110] = 900;
  const Case cases[] = {{"zeros", zeros, 0, 48, 0.0},
                        {"twin", twin, 17, 65, 0.5},
                        {"plateau", plateau, 96, 144, 1.0},
                        {"pair", pair, 67, 106, 0.5}};
  for (const Case& c : cases) {
    std::vector<int> h = c.histogram;
    int low = -1, high = -1;
    double strength = -1;
    ASSERT_EQ(a.FindSingleLargestPeakInHistogram(h.data(), 256, low, high, strength), 0) << c.what;
    EXPECT_EQ(low, c.low) << c.what;
    EXPECT_EQ(high, c.high) << c.what;
    EXPECT_NEAR(strength, c.strength, 1e-9) << c.what;
  }
  // Fewer bins than threshold levels: everything stays 0.
  int low = 5, high = 5;
  double strength = 5;
  EXPECT_EQ(a.FindSingleLargestPeakInHistogram(zeros.data(), 7, low, high, strength), 0);
  EXPECT_EQ(std::vector<int>({low, high}), std::vector<int>({0, 0}));
  EXPECT_EQ(strength, 0.0);
  // The work array.
  FailAllocationForTests(1);
  EXPECT_EQ(a.FindSingleLargestPeakInHistogram(twin.data(), 256, low, high, strength), -1);
  ResetAllocationFailureForTests();
}

}  // namespace

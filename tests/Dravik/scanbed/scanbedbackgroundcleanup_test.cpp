#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::SetOutline;
using dravik_test::SetRectangle;

// A 100 × 100 bed at 100 dpi (a square inch is 10000 pixels) with room for
// eight primitives.
struct Primitives {
  ScanBedAnalysis a;
  Primitives() {
    a.columns = a.rows = 100;
    a.pixelCount = 10000;
    a.xResolution = a.yResolution = 100;
    a.thresholdCount = 8;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(8);
  }
  RegionPrimitive& Add(bool background = true, int level = 0) {
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    p->isBackground = background ? 1 : 0;
    p->backgroundLevel = level;
    a.regionPrimitives[a.regionPrimitiveCount++] = p;
    return *p;
  }
  RegionPrimitive& Rect(int left, int top, int right, int bottom, bool background = true, int level = 0) {
    RegionPrimitive& p = Add(background, level);
    SetRectangle(p, left, top, right, bottom, 100, 100);
    return p;
  }
  RegionPrimitive& Polygon(const std::vector<int>& xs, const std::vector<int>& ys, bool background = true,
                           int level = 0) {
    RegionPrimitive& p = Add(background, level);
    SetOutline(p, xs, ys, 100, 100);
    return p;
  }
  RegionPrimitive& operator[](int i) { return *a.regionPrimitives[i]; }
  int Background(int candidates, int index) {
    int background = -7;
    EXPECT_EQ(a.DeterminePredominantBackgroundForTheRegion(candidates, index, background), 0);
    return background;
  }
};

TEST(ScanBedBackgroundCleanUp, PredominantBackground) {
  // Inside exactly one candidate.
  {
    Primitives p;
    p.Rect(60, 0, 100, 100);
    p.Rect(0, 0, 50, 100);
    p.Rect(20, 20, 30, 30, false);
    EXPECT_EQ(p.Background(2, 2), 1);
    // Inside none and overlapping none: the largest candidate.
    p.Rect(52, 10, 58, 20, false);
    EXPECT_EQ(p.Background(2, 3), 1);
    EXPECT_EQ(p.Background(0, 3), -1);
  }
  // Nested containers: the innermost wins.
  {
    Primitives p;
    p.Rect(0, 0, 100, 100, true, 0);
    p.Rect(10, 10, 90, 90, true, 2);
    p.Rect(20, 20, 80, 80, true, 3);
    p.Rect(40, 40, 50, 50, false);
    EXPECT_EQ(p.Background(3, 3), 2);
  }
  // Two innermost containers that do not nest: the highest level, then the
  // fuller box.
  {
    Primitives p;
    p.Rect(0, 0, 100, 100, true, 0);
    p.Rect(10, 10, 60, 90, true, 2);
    p.Rect(30, 10, 90, 90, true, 1);
    p.Rect(40, 40, 50, 50, false);
    EXPECT_EQ(p.Background(3, 3), 1);
  }
  {
    Primitives p;
    p.Rect(0, 0, 100, 100, true, 0);
    // An L: 10 ... 60 × 10 ... 90 less its bottom-left corner.
    p.Polygon({10, 60, 60, 30, 30, 10, 10}, {10, 10, 90, 90, 60, 60, 10}, true, 2);
    p.Rect(30, 10, 90, 90, true, 2);
    p.Rect(40, 40, 50, 50, false);
    EXPECT_EQ(p.Background(3, 3), 2);
  }
}

TEST(ScanBedBackgroundCleanUp, OutliningLimits) {
  // A 60 × 60 primitive: `remaining` of its pixels unclaimed, `inBand` of
  // them in the background's range (bit 0x20).
  struct Case {
    int remaining, inBand;
    bool outlining;
  } cases[] = {
      {300, 1260, true},   // 0.35 of the range
      {300, 1259, false},  // just below, with 0.03 sq in and 8 % left
      {400, 720, true},    // 0.2, with 11 % left
      {400, 719, false},
      {500, 720, true},    // 0.2 with 0.05 sq in left
      {240, 3600, false},  // 0.024 sq in left: too small to tell
  };
  for (const Case& c : cases) {
    Primitives p;
    RegionPrimitive& r = p.Rect(0, 0, 60, 60, false);
    std::vector<unsigned char> exhaustion(10000, 0), map(10000, 0);
    int left = c.remaining, band = c.inBand;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * 100 + x;
        if (left-- > 0) exhaustion[i] = 1;
        if (band-- > 0) map[i] = 0x20;
      }
    bool outlining = !c.outlining;
    ASSERT_EQ(p.a.DetermineIfRegionIsAnOutliningRegion(exhaustion.data(), 100, 100, r.scanLineRowEnds,
                                                       r.scanLineXValues, r.yMin, r.yMax, outlining, map.data(), 0x20),
              0);
    EXPECT_EQ(outlining, c.outlining) << c.remaining << " " << c.inBand;
    // Label 255 counts the zero bytes instead.
    double pct = -1;
    p.a.ComputePctBackgroundInRegion(100, 100, r.scanLineRowEnds, r.scanLineXValues, r.yMin, r.yMax, map.data(), 255,
                                     pct);
    EXPECT_DOUBLE_EQ(pct, (3600.0 - c.inBand) / 3600.0);
  }
}

TEST(ScanBedBackgroundCleanUp, MessyBackgroundKeepsItsLargerPart) {
  Primitives p;
  // An L of range 1 whose top arm a bar of range 2 cuts in two.
  p.Polygon({0, 100, 100, 20, 20, 0, 0}, {0, 0, 50, 50, 100, 100, 0}, true, 1);
  p.Rect(40, 0, 50, 70, true, 2);
  ASSERT_EQ(p.a.CleanUpMessyBackgrounds(2), 0);
  RegionPrimitive& l = p[0];
  EXPECT_EQ(l.sizeInPixels, 40 * 50 + 20 * 50);
  EXPECT_EQ(std::vector<int>({l.xMin, l.xMax, l.yMin, l.yMax}), std::vector<int>({0, 40, 0, 100}));
  int size = 0;
  mapkit::CalculateSizeInPixels(l.scanLineRowEnds, 100, 100, l.scanLineXValues, size);
  EXPECT_EQ(size, l.sizeInPixels);
  EXPECT_EQ(l.scanLineRowEnds[99], l.scanLineXCount);
  // The bar is untouched.
  EXPECT_EQ(p[1].sizeInPixels, 10 * 70);
}

TEST(ScanBedBackgroundCleanUp, MergingBorderingMarks) {
  // The bed-wide background is no partner; a mark abutting only it stays.
  {
    Primitives p;
    p.Rect(0, 0, 100, 100);
    p.Rect(40, 40, 44, 44, false);
    ASSERT_EQ(p.a.FindAndMergeBackgroundBorderingRegions(1), 0);
    EXPECT_EQ(p.a.regionPrimitiveCount, 2);
    EXPECT_EQ(p[0].sizeInPixels, 10000);
  }
  // A mark abutting only a rectangle inside the bed gets no partner.
  {
    Primitives p;
    p.Rect(20, 20, 80, 80);
    p.Rect(10, 30, 20, 34, false);
    ASSERT_EQ(p.a.FindAndMergeBackgroundBorderingRegions(1), 0);
    EXPECT_EQ(p.a.regionPrimitiveCount, 2);
    EXPECT_EQ(p[0].sizeInPixels, 3600);
  }
  // Next to an L-shaped background: two small marks on the bed's border
  // (0.05 sq in each, adjacent in the array) are removed; a large mark in
  // the L's notch is merged and stays as a primitive.
  {
    Primitives p;
    p.Polygon({10, 90, 90, 60, 60, 10, 10}, {0, 0, 90, 90, 50, 50, 0});
    p.Rect(0, 0, 10, 50, false);
    p.Rect(10, 50, 20, 100, false);
    p.Rect(20, 50, 60, 80, false);
    ASSERT_EQ(p.a.FindAndMergeBackgroundBorderingRegions(1), 0);
    ASSERT_EQ(p.a.regionPrimitiveCount, 2);
    EXPECT_EQ(p[1].xMin, 20);
    EXPECT_EQ(p[1].parentIndex, 0);
    EXPECT_EQ(p[0].sizeInPixels, 80 * 50 + 30 * 40 + 40 * 30);
    EXPECT_EQ(std::vector<int>({p[0].xMin, p[0].xMax, p[0].yMin, p[0].yMax}), std::vector<int>({10, 90, 0, 90}));
  }
}

TEST(ScanBedBackgroundCleanUp, ShavingKeepsTheLargestRegionAndUnclaimsTheRest) {
  // A solid background on the left border with a 3-pixel strip along the
  // top border out to the right corner, and a foreground mark.
  Primitives p;
  RegionPrimitive& b = p.Polygon({0, 100, 100, 60, 60, 0, 0}, {0, 0, 3, 3, 100, 100, 0});
  b.solid = 1;
  RegionPrimitive& mark = p.Rect(70, 40, 80, 50, false);
  mark.solid = 1;
  std::vector<unsigned char> exhaustion(10000, 0);
  ASSERT_EQ(p.a.ShaveNarrowRegionsFromBackgroundRegions(exhaustion.data()), 0);
  EXPECT_EQ(b.vertexCount, 5);
  EXPECT_EQ(b.sizeInPixels, 60 * 100);
  EXPECT_EQ(std::vector<int>({b.xMin, b.xMax, b.yMin, b.yMax}), std::vector<int>({0, 60, 0, 100}));
  EXPECT_EQ(b.scanLineRowEnds, nullptr);  // the old segments do not fit the new outline
  int unclaimed = 0;
  for (unsigned char v : exhaustion) unclaimed += v;
  EXPECT_EQ(unclaimed, 40 * 3);  // the shaved strip is unclaimed again
  EXPECT_EQ(mark.sizeInPixels, 100);  // not a background
  // A plain bed-wide rectangle has no narrow strip: nothing changes.
  Primitives plain;
  RegionPrimitive& bed = plain.Rect(0, 0, 100, 100);
  bed.solid = 1;
  ASSERT_EQ(plain.a.ShaveNarrowRegionsFromBackgroundRegions(exhaustion.data()), 0);
  EXPECT_EQ(bed.sizeInPixels, 10000);
  EXPECT_EQ(bed.vertexCount, 5);
}

TEST(ScanBedBackgroundCleanUp, ColourPassReleasesOnlyFarColours) {
  // A 40 × 40 lid-grey bed, one bed-wide background of level 0 holding
  // every pixel: one pixel far from the lid's colour, one somewhat off.
  dravik_test::BedPainter bed(40, 40, 230);
  bed.Rect(20, 10, 21, 11, {230, 20, 20});
  bed.Rect(5, 5, 6, 6, {230, 180, 230});
  Primitives p;
  ASSERT_EQ(p.a.InternalizeScannerData(100, 40, 40, bed.Data()), 0);
  p.a.grayThresholdMap = AnalysisNew<unsigned char>(1600);
  p.a.backgroundScratchpad = AnalysisNew<unsigned char>(1600);
  std::fill(p.a.grayThresholdMap, p.a.grayThresholdMap + 1600, 0);
  std::fill(p.a.backgroundScratchpad, p.a.backgroundScratchpad + 1600, 0);
  SetRectangle(p.Add(), 0, 0, 40, 40, 40, 40);
  ASSERT_EQ(p.a.AdjustBackgroundsByColorAndBorderingPixels(), 0);
  int released = 0;
  for (int i = 0; i < 1600; ++i) released += p.a.backgroundScratchpad[i];
  EXPECT_EQ(released, 1);
  EXPECT_EQ(p.a.backgroundScratchpad[10 * 40 + 20], 1);
  // On an 8-bit bed the colour pass is skipped.
  std::fill(p.a.backgroundScratchpad, p.a.backgroundScratchpad + 1600, 0);
  p.a.bitsPerPixel = 8;
  ASSERT_EQ(p.a.AdjustBackgroundsByColorAndBorderingPixels(), 0);
  EXPECT_EQ(p.a.backgroundScratchpad[10 * 40 + 20], 0);
}

TEST(ScanBedBackgroundCleanUp, BorderingPassClaimsOneTransitionPixel) {
  // Rows 2 ... 5 of columns 0 ... 9 are the background's and claimed,
  // column 11 another region's; in row 3 the grey rises through column 10.
  Primitives p;
  p.a.columns = 20;
  p.a.rows = 10;
  p.a.bitsPerPixel = 8;
  p.a.grayPlane = AnalysisNew<unsigned char>(200);
  p.a.backgroundScratchpad = AnalysisNew<unsigned char>(200);
  std::fill(p.a.grayPlane, p.a.grayPlane + 200, 100);
  std::fill(p.a.backgroundScratchpad, p.a.backgroundScratchpad + 200, 1);
  for (int y = 0; y < 10; ++y) p.a.backgroundScratchpad[y * 20 + 11] = 0;
  for (int y = 2; y < 6; ++y)
    for (int x = 0; x < 10; ++x) p.a.backgroundScratchpad[y * 20 + x] = 0;
  p.a.grayPlane[3 * 20 + 10] = 150;
  p.a.grayPlane[3 * 20 + 11] = 200;
  RegionPrimitive& b = p.Add();
  SetRectangle(b, 0, 2, 10, 6, 10, 20);
  ASSERT_EQ(p.a.AdjustBackgroundsByColorAndBorderingPixels(), 0);
  EXPECT_EQ(p.a.backgroundScratchpad[3 * 20 + 10], 0);
  EXPECT_EQ(p.a.backgroundScratchpad[2 * 20 + 10], 1);
  EXPECT_EQ(b.sizeInPixels, 41);
  EXPECT_EQ(b.xMax, 11);
}

// Runs `op` on a fresh fixture with its 1st, 2nd, ... allocation failing
// until a run gets through; every run before must give -1.
template <typename Make, typename Op>
int FailInTurn(Make make, Op op) {
  for (int k = 1; k < 500; ++k) {
    Primitives p;
    make(p);
    FailAllocationForTests(k);
    const int result = op(p);
    ResetAllocationFailureForTests();
    if (result != -1) {
      EXPECT_EQ(result, 0);
      return k;
    }
  }
  ADD_FAILURE() << "every run failed";
  return 0;
}

TEST(ScanBedBackgroundCleanUp, RunningOutOfMemoryGivesMinusOne) {
  auto messy = [](Primitives& p) {
    p.Polygon({0, 100, 100, 20, 20, 0, 0}, {0, 0, 50, 50, 100, 100, 0}, true, 1);
    p.Rect(40, 0, 50, 70, true, 2);
  };
  EXPECT_GT(FailInTurn(messy, [](Primitives& p) { return p.a.CleanUpMessyBackgrounds(2); }), 3);
  auto merge = [](Primitives& p) {
    p.Polygon({10, 90, 90, 60, 60, 10, 10}, {0, 0, 90, 90, 50, 50, 0});
    p.Rect(0, 0, 10, 50, false);
    p.Rect(10, 50, 20, 100, false);
    p.Rect(20, 50, 60, 80, false);
  };
  EXPECT_GT(FailInTurn(merge, [](Primitives& p) { return p.a.FindAndMergeBackgroundBorderingRegions(1); }), 5);
  auto nested = [](Primitives& p) {
    p.Rect(0, 0, 100, 100, true, 0);
    p.Rect(10, 10, 60, 90, true, 2);
    p.Rect(30, 10, 90, 90, true, 1);
    p.Rect(40, 40, 50, 50, false);
  };
  EXPECT_GT(FailInTurn(nested,
                       [](Primitives& p) {
                         int background = 0;
                         return p.a.DeterminePredominantBackgroundForTheRegion(3, 3, background);
                       }),
            1);
}

}  // namespace

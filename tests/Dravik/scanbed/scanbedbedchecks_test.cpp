/*
 * Checks two decisions taken on a whole scan bed: whether it is underexposed, and whether it
 * carries a test pattern of patches. The static helpers are fed plain numbers first, so that their
 * limits are pinned apart from any image, and the full methods then run on small painted beds.
 * Underexposure goes from the gray plane through a histogram and its smoothed copy to a yes or no.
 * The pattern search goes from listed regions through clustering to new regions appended to the
 * list. Most outputs start at the opposite of the expected value, so a method that leaves them
 * unwritten fails the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MTFPatternBeds.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::PaintedList;
using dravik_test::PatchLayout;

// A smoothed histogram: `fill` in every bin, then `count` over [from, to).
struct Band {
  int from, to, count;
};
std::vector<int> Smoothed(int fill, const std::vector<Band>& bands) {
  std::vector<int> h(256, fill);
  // A band replaces the fill instead of adding to it: Smoothed(50, {{100, 110, 100000}}) has
  // 100000 in bins 100 to 109 and 50 elsewhere. Where bands overlap, the later one wins.
  for (const Band& b : bands) std::fill(h.begin() + b.from, h.begin() + b.to, b.count);
  return h;
}

TEST(ScanBedBedChecks, UnderexposureFromTheSmoothedHistogram) {
  struct Case {
    std::string name;
    std::vector<int> smoothed;
    bool underexposed;
  };
  // The window cases turn on the 99 % share. With 1 in each of the 50 light bins, the ten heavy
  // ones hold 10000 of 10050, or 99.5 %; with 10 in each they hold 10000 of 10500, or 95.2 %, and
  // the window has to widen. In the last two cases the light bins add 3000: 64 heavy bins hold
  // 640000 of 643000, enough, but of 653000 only 98.0 %, so the 65th is needed and the verdict
  // flips.
  const std::vector<Case> cases = {
      {"every bin populated alike", Smoothed(1000, {}), false},
      // Ten bins hold 99.8 %, but no bin is empty and none at or below L.
      {"narrow mass, fewer than 64 empty and 85 sparse bins", Smoothed(50, {{100, 110, 100000}}), false},
      {"one populated run of 41 bins among 215 empty ones", Smoothed(0, {{100, 141, 1000}}), true},
      // The longest run (50 bins) misses the mode; the window from the
      // mode reaches 99 % within the 10 bins of the short run.
      {"run test fails, a 10-bin window decides", Smoothed(0, {{10, 60, 1}, {200, 210, 1000}}), true},
      // The same with too little in the short run: the window spreads.
      {"run test fails, the window spreads", Smoothed(0, {{10, 60, 10}, {200, 210, 1000}}), false},
      // 92 empty bins, the 100 light bins above L: the window test alone.
      {"window of 64 bins", Smoothed(0, {{0, 100, 30}, {100, 164, 10000}}), true},
      {"window of 65 bins", Smoothed(0, {{0, 100, 30}, {100, 165, 10000}}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScanBedAnalysis::SmoothedHistogramIsUnderexposed(c.smoothed.data()), c.underexposed) << c.name;
}

TEST(ScanBedBedChecks, UnderexposureTestOfThePaintedBedFreesTheBedHistograms) {
  struct Case {
    std::string name;
    int lowest, spread;  // grays lowest ... lowest + spread - 1, cycling
    bool underexposed;
  };
  const std::vector<Case> cases = {{"grays 100 ... 139", 100, 40, true}, {"all 256 grays", 0, 256, false}};
  for (const Case& c : cases) {
    PaintedList bed(200, 100, 75);
    // The gray advances with each pixel and runs on across rows, which spreads the 20000 pixels
    // evenly: 500 on each of the 40 grays, or 78 to 79 on each of the 256. The verdict therefore
    // depends on the spread alone, not on a peak.
    for (int y = 0; y < bed.height; ++y)
      for (int x = 0; x < bed.width; ++x) bed.Put(x, y, c.lowest + (x + y * bed.width) % c.spread);
    // The maps phase's histograms are freed; the test builds its own and
    // frees them as well.
    bed.a.grayHistogram = AnalysisNew<int32_t>(256);
    bed.a.smoothedGrayHistogram = AnalysisNew<int32_t>(256);
    ASSERT_NE(bed.a.grayHistogram, nullptr);
    ASSERT_NE(bed.a.smoothedGrayHistogram, nullptr);
    // Zeroed, these histograms carry nothing of the painted grays, so the right verdict cannot be
    // read from them.
    for (int k = 0; k < 256; ++k) bed.a.grayHistogram[k] = bed.a.smoothedGrayHistogram[k] = 0;
    bool underexposed = !c.underexposed;
    ASSERT_EQ(bed.a.AnalysisTestForUnderexposedScanbed(underexposed), 0) << c.name;
    EXPECT_EQ(underexposed, c.underexposed) << c.name;
    EXPECT_EQ(bed.a.grayHistogram, nullptr) << c.name;
    EXPECT_EQ(bed.a.smoothedGrayHistogram, nullptr) << c.name;
    // The full-bed threshold builds the plain histogram again.
    unsigned char threshold = 0;
    // Thresholding must cope with the null pointers the underexposure test leaves behind, since it
    // may be run after it on the same bed.
    EXPECT_EQ(bed.a.PerformFullScanBedThresholding(threshold), 0) << c.name;
    EXPECT_NE(bed.a.grayHistogram, nullptr) << c.name;
  }
}

// One bed serves all the runs, so each must leave both histogram pointers null, including the run
// where the first allocation succeeds and the second fails. Getting through at the third attempt
// means exactly two allocations are made.
TEST(ScanBedBedChecks, UnderexposureWithoutMemoryForTheHistogramsFails) {
  PaintedList bed(200, 100, 75);
  bed.Paint(0, 0, 200, 100, 120);
  const int k = FailEachAllocationInTurn([&](int) {
    bool underexposed = true;
    const int result = bed.a.AnalysisTestForUnderexposedScanbed(underexposed);
    // The flag goes in as true, so a failing run has to clear it as well as return -1.
    EXPECT_FALSE(underexposed && result == -1);
    EXPECT_EQ(bed.a.grayHistogram, nullptr);
    EXPECT_EQ(bed.a.smoothedGrayHistogram, nullptr);
    return result;
  });
  EXPECT_EQ(k, 3);  // both histograms are needed
}

// An unsuitable bed is not an error: the result is 0 and the flag is cleared. The 16-bit bed keeps
// its gray plane, so there the depth alone decides, while the 8-bit bed loses its plane.
TEST(ScanBedBedChecks, UnderexposureNeedsAGrayPlaneOfEightOrTwentyFourBits) {
  for (int depth : {8, 16}) {
    PaintedList bed(50, 50, 75);
    bed.Paint(0, 0, 50, 50, 120);
    bed.a.bitsPerPixel = depth;
    if (depth == 8) {
      AnalysisFree(bed.a.grayPlane);
      bed.a.grayPlane = nullptr;
    }
    bool underexposed = true;
    EXPECT_EQ(bed.a.AnalysisTestForUnderexposedScanbed(underexposed), 0);
    EXPECT_FALSE(underexposed) << depth;
  }
}

// Width comes first, and 0 means no class. The near misses matter most: 3.6 x 0.9 gives 0 although
// widths on both sides of it, 3.476 and 4.0, pass at greater heights.
TEST(ScanBedBedChecks, PatchClasses) {
  struct Case {
    double w, h;
    int patchClass;
  };
  const std::vector<Case> cases = {{0.5, 0.5, 1}, {0.5, 1.0, 2},  {4.0, 1.0, 3},   {0.6, 0.6, 0},
                                   {0.43, 0.5, 0}, {0.5, 1.3, 0},  {3.476, 1.05, 3}, {4.345, 1.2, 0},
                                   {3.6, 0.9, 0},  {0.45, 0.9, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ScanBedAnalysis::MTFTestPatternPatchClass(c.w, c.h), c.patchClass) << c.w << " x " << c.h;
}

TEST(ScanBedBedChecks, ClusteringGrowsASeedIntoAStrip) {
  // 100 dpi, boxes only. Two patches above each other (0.05 in apart),
  // then marks beside them up to 0.5 in apart, out to a second column.
  struct Case {
    std::string name;
    std::vector<std::vector<int>> boxes;  // left, top, right, bottom; region 0 is the seed
    bool ok;
  };
  // At 100 dpi the first case grows from a column 0.5 in wide to x = 100 ... 460, which is 3.6 in
  // and lies between the 3.476 and 4.345 passed below. In the second the growth stops at the 0.5
  // in column. In the third the neighbour would stretch the strip to 5.0 in, beyond both upper
  // widths.
  const std::vector<Case> cases = {
      {"a column and marks out to the second column",
       {{100, 100, 150, 150}, {100, 155, 150, 205}, {200, 120, 210, 180}, {260, 120, 270, 180},
        {320, 120, 330, 180}, {380, 120, 390, 180}, {410, 100, 460, 150}},
       true},
      {"a mark 0.8 in away stops the growth",
       {{100, 100, 150, 150}, {100, 155, 150, 205}, {230, 120, 240, 180}, {410, 100, 460, 150}},
       false},
      {"a neighbour making it too wide",
       {{100, 100, 150, 150}, {100, 155, 150, 205}, {200, 120, 600, 180}},
       false},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    dravik_test::RegionList list(a, 800, 400, 100);
    for (const std::vector<int>& b : c.boxes) list.Rect(b[0], b[1], b[2], b[3]).Type(DRAWING);
    // std::vector<bool> packs its elements and cannot hand out a bool*, hence the array; the
    // trailing () clears every flag before the seed is set.
    std::unique_ptr<bool[]> selected(new bool[c.boxes.size()]());
    selected[0] = true;
    bool ok = !c.ok;
    ASSERT_EQ(a.ClusterPossibleMTFTestPatternRegions(0, selected.get(), 0.969, 3.476, 4.345,
                                                     3.6261, 4.87509, ok),
              0)
        << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
    // The patch below the seed is selected in every case, so a failed clustering does not undo the
    // marks it has made.
    EXPECT_TRUE(selected[1]) << c.name;
  }
}

TEST(ScanBedBedChecks, TestPatternSearch) {
  struct Case {
    std::string name;
    PatchLayout layout;
    bool found;
  };
  const std::vector<Case> cases = {{"two columns of two", PatchLayout::TwoColumns, true},
                                   {"four in a row", PatchLayout::Row, false},
                                   {"four side by side, high and low", PatchLayout::Staggered, false}};
  for (const Case& c : cases) {
    PaintedList bed(600, 300, 100);
    const dravik_test::MTFPattern p = dravik_test::PaintMTFPattern(bed, 100, 1.0, 0.8, c.layout);
    dravik_test::ListMTFPattern(bed, p);
    bool found = !c.found;
    int added = -1, first = -1, count = -1;
    ASSERT_EQ(bed.a.AnalysisDetermineMTFRegionsForTestPatternScanbed(found, added, first, count), 0) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
    if (!c.found) {
      // Without a pattern, `first` and `count` both equal the unchanged list length of 2. With
      // one, `first` is the index of the first appended region and `count` the new length, 2 + 4 =
      // 6.
      EXPECT_EQ((std::vector<int>{added, first, count, bed.a.regionCount}), (std::vector<int>{0, 2, 2, 2})) << c.name;
      continue;
    }
    // This has to be an ASSERT, because the loop below reads regions 2 to 5.
    ASSERT_EQ((std::vector<int>{added, first, count, bed.a.regionCount}), (std::vector<int>{4, 2, 6, 6})) << c.name;
    std::vector<std::vector<int>> boxes, painted;
    for (int i = 2; i < 6; ++i) {
      const ScanBedRegion& r = *bed.a.regions[i];
      EXPECT_EQ(r.regionType, PHOTO);
      double sum = 0.0;
      for (int t = 0; t < kRegionTypeCount; ++t) sum += TypedProbability(r, t);
      EXPECT_NEAR(sum, 1.0, 1e-12);
      // The type is PHOTO at a probability of just 0.3; the other types share the remaining 0.7,
      // as the sum of 1 requires.
      EXPECT_DOUBLE_EQ(r.photoPValue, 0.3);
      EXPECT_EQ((std::vector<int>{r.zoned, r.textLineCount, r.blackAndWhite, r.backgroundLevel, r.sourceIndex}),
                (std::vector<int>{1, 1, 1, 4, i}));
      EXPECT_EQ(r.hidden + r.color + r.nonsolid + r.isBackground + r.isOutlining, 0);
      EXPECT_NE(r.grayHistogram, nullptr);
      boxes.push_back({r.xMin, r.yMin, r.xMax, r.yMax});
    }
    for (const dravik_test::PixelBox& b : p.patches) painted.push_back({b.left, b.top, b.right, b.bottom});
    // Both lists are sorted so that the order in which patches are appended does not matter, while
    // each box must still match its painted patch to the pixel.
    std::sort(boxes.begin(), boxes.end());
    std::sort(painted.begin(), painted.end());
    EXPECT_EQ(boxes, painted);
  }
}

TEST(ScanBedBedChecks, TestPatternSearchWithNothingToSearch) {
  struct Case {
    std::string name;
    int resolution;
    bool gray;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"no regions", 100, true, false}, {"no resolution", 0, true, true}, {"no gray plane", 100, false, true}};
  // The pattern is painted in all three cases, so only the missing input can explain that nothing
  // is found. Each returns 0 and leaves the list at its old length.
  for (const Case& c : cases) {
    PaintedList bed(600, 300, 100);
    const dravik_test::MTFPattern p = dravik_test::PaintMTFPattern(bed, 100, 1.0, 0.8, PatchLayout::TwoColumns);
    if (c.listed) dravik_test::ListMTFPattern(bed, p);
    bed.a.xResolution = c.resolution;
    if (!c.gray) {
      AnalysisFree(bed.a.grayPlane);
      bed.a.grayPlane = nullptr;
    }
    bool found = true;
    int added = -1, first = -1, count = -1;
    EXPECT_EQ(bed.a.AnalysisDetermineMTFRegionsForTestPatternScanbed(found, added, first, count), 0) << c.name;
    EXPECT_FALSE(found) << c.name;
    const int n = c.listed ? 2 : 0;
    EXPECT_EQ((std::vector<int>{added, first, count, bed.a.regionCount}), (std::vector<int>{0, n, n, n})) << c.name;
  }
}

TEST(ScanBedBedChecks, TestPatternSearchFailingAnAllocationLeavesTheList) {
  EXPECT_GT(FailEachAllocationInTurn([](int fail) {
              // Allocation failures are switched off while the bed is painted and listed, then
              // armed for the search alone; otherwise the fixture itself would run out of memory.
              // A new bed per run keeps one attempt from affecting the next.
              FailAllocationForTests(0);
              PaintedList bed(600, 300, 100);
              dravik_test::ListMTFPattern(bed,
                                          dravik_test::PaintMTFPattern(bed, 100, 1.0, 0.8, PatchLayout::TwoColumns));
              bool found = true;
              int added = -1, first = -1, count = -1;
              FailAllocationForTests(fail);
              const int result = bed.a.AnalysisDetermineMTFRegionsForTestPatternScanbed(found, added, first, count);
              FailAllocationForTests(0);
              if (result == -1) {
                EXPECT_FALSE(found);
                // A failed search may not leave some of the patches appended: the list must still
                // hold its two original regions.
                EXPECT_EQ(bed.a.regionCount, 2);
              }
              return result;
            }),
            1);
}

}  // namespace

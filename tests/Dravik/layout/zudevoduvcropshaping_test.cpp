/*
 * Checks the steps that shape a crop region: building a tilted box, testing whether two regions
 * touch, merging their scan-line segments, painting segments into a window and turning a
 * background record into the single full photo. They share one segment layout. m_Xcoordinates
 * holds pairs of start and exclusive end, and m_Pyrange[y] is the number of coordinates up to and
 * including row y, so row y begins at the entry of the row before, or at 0. Merging rewrites only
 * these arrays, and the caller has to refresh outline, bounds and size. Failing allocations must
 * leave records whose counts and arrays still agree.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

// Copies n ints into a vector, so that a raw array can be compared and printed as a whole; v must
// hold at least n entries.
std::vector<int> Values(const int* v, int n) { return std::vector<int>(v, v + n); }

// The tilted rectangle touches the sides of its box with its corners. For skew 0.1 the side of 100
// splits into a + a · t = 90.88 + 9.12, so the corners move 9 pixels: 50 becomes 59 and 120
// becomes 111. The opposite sign mirrors the shape. At 0.005 the shift is below half a pixel and
// the upright corners remain.
TEST(ZudevoduvCropShaping, TiltedBox) {
  struct Case {
    double skew;
    std::vector<int> xs, ys;
    // The size is checked only for the upright boxes, where it is plainly width times height.
    int size;  // -1: not checked
  } cases[] = {
      {0.005, {50, 50, 150, 150, 50}, {20, 120, 120, 20, 20}, 100 * 100},
      {0.0, {50, 50, 150, 150, 50}, {20, 120, 120, 20, 20}, 100 * 100},
      // t = 0.1003, a = 90.88: both offsets 9.
      {0.1, {59, 50, 141, 150, 59}, {20, 111, 120, 29, 20}, -1},
      {-0.1, {50, 59, 150, 141, 50}, {29, 120, 111, 20, 29}, -1},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    a.m_width = 200;
    a.m_height = 150;
    // The skew is in radians and is read from the object; between cases it is the only input that
    // changes.
    a.m_Skew = c.skew;
    RegionPolygon records[3];
    // A record holding arrays from before gives them up.
    dravik_test::SetRectangle(records[2], 1, 1, 3, 3, 150, 200);
    // The result goes into the record at index 2 of the array; index 0 is checked further down to
    // have stayed empty.
    ASSERT_EQ(a.ZudevoduvCreateSingleSkewedPolygonRegion(records, 2, 50, 150, 20, 120, 99.0), 0);
    const RegionPolygon& r = records[2];
    ASSERT_EQ(r.m_Nvertices, 5);
    EXPECT_EQ(Values(r.m_Xvertices, 5), c.xs) << c.skew;
    EXPECT_EQ(Values(r.m_Yvertices, 5), c.ys) << c.skew;
    if (c.size >= 0) {
      EXPECT_EQ(r.m_Sizeinpixels, c.size);
    }
    int x0, x1, y0, y1;
    mapkit::CalculateBBoxFromVertices(r.m_Xvertices, r.m_Yvertices, 5, x0, x1, y0, y1);
    // The bounds have to match the rounded corners actually stored.
    EXPECT_EQ(r.m_Xmin, x0);
    EXPECT_EQ(r.m_Ymax, y1);
    // The segments cover the rows of the box only.
    EXPECT_EQ(r.m_Pyrange[19], 0);
    // Past the last box row the running count stays at the total, so the final entry equals the
    // number of coordinates.
    EXPECT_EQ(r.m_Pyrange[149], r.m_Nxcoordinates);
    EXPECT_EQ(records[0].m_Nvertices, 0);
  }
}

TEST(ZudevoduvCropShaping, TiltedBoxLimits) {
  ZudevoduvAnalysis a;
  RegionPolygon records[1];
  // No image: untouched.
  EXPECT_EQ(a.ZudevoduvCreateSingleSkewedPolygonRegion(records, 0, 0, 10, 0, 10, 0.0), 0);
  EXPECT_EQ(records[0].m_Xvertices, nullptr);
  // 45 degrees or more: the upright corners and no segments.
  a.m_width = a.m_height = 50;
  // 0.8 radians is about 45.8 degrees, just past the limit.
  a.m_Skew = 0.8;
  EXPECT_EQ(a.ZudevoduvCreateSingleSkewedPolygonRegion(records, 0, 0, 10, 0, 10, 0.0), 0);
  ASSERT_EQ(records[0].m_Nvertices, 5);
  EXPECT_EQ(Values(records[0].m_Xvertices, 5), (std::vector<int>{0, 0, 10, 10, 0}));
  // Success therefore does not promise segments: a caller must be ready for a null m_Pyrange
  // beside a valid outline.
  EXPECT_EQ(records[0].m_Pyrange, nullptr);
  EXPECT_EQ(records[0].m_Nxcoordinates, 0);
  // A box crossing no row.
  a.m_Skew = 0.0;
  EXPECT_EQ(a.ZudevoduvCreateSingleSkewedPolygonRegion(records, 0, 0, 10, 5, 5, 0.0), -1);
}

TEST(ZudevoduvCropShaping, TiltedBoxAndCombinationFailCleanly) {
  EXPECT_GT(dravik_test::FailEachAllocationInTurn([](int) {
              ZudevoduvAnalysis a;
              a.m_width = 200;
              a.m_height = 150;
              a.m_Skew = 0.1;
              RegionPolygon records[1];
              const int result = a.ZudevoduvCreateSingleSkewedPolygonRegion(records, 0, 50, 150, 20, 120, 0.1);
              // The vertex count is all or nothing: a failed call leaves 0, never a count without
              // its arrays.
              EXPECT_EQ(records[0].m_Nvertices, result == 0 ? 5 : 0);
              return result;
            }),
            1);
  EXPECT_GT(dravik_test::FailEachAllocationInTurn([](int k) {
              // The set-up allocates too, so the failure is lifted first and armed again just
              // before the call under test. Otherwise the k-th failure could strike while the
              // rectangles are being built.
              ResetAllocationFailureForTests();
              ZudevoduvAnalysis a;
              a.m_width = 20;
              a.m_height = 6;
              RegionPolygon first, second;
              dravik_test::SetRectangle(first, 0, 1, 5, 3, 6, 20);
              dravik_test::SetRectangle(second, 3, 2, 8, 4, 6, 20);
              FailAllocationForTests(k);
              const int result = a.ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
                  &first, 0, 5, 1, 3, &second, 3, 8, 2, 4, 20, 6);
              ResetAllocationFailureForTests();
              // The first region has 4 coordinates, two in each of rows 1 and 2. The union has one
              // segment in each of rows 1 to 3, hence 6; after a failure the old 4 must still
              // stand.
              EXPECT_EQ(first.m_Nxcoordinates, result == 0 ? 6 : 4);
              EXPECT_EQ(first.m_Pyrange[5], first.m_Nxcoordinates);
              return result;
            }),
            1);
}

// Regions appose when they touch, not only when they overlap. For the boxes an exclusive end of 10
// meets a start of 10, while a start of 11 leaves a gap.
TEST(ZudevoduvCropShaping, ApposeTests) {
  ZudevoduvAnalysis a;
  a.m_width = 20;
  a.m_height = 8;
  bool appose = false;
  EXPECT_EQ(a.ZudevoduvCanRegionsAppose(0, 10, 0, 10, 10, 20, 0, 10, appose), 0);
  EXPECT_TRUE(appose);
  EXPECT_EQ(a.ZudevoduvCanRegionsAppose(0, 10, 0, 10, 11, 20, 0, 10, appose), 0);
  EXPECT_FALSE(appose);

  struct Case {
    // The third case touches only at a corner: pixel (4, 3) and pixel (5, 4) are diagonal
    // neighbours, and that counts.
    int row1, x0, x1, row2, x2, x3;
    bool appose;
  } cases[] = {{2, 0, 5, 2, 5, 9, true}, {2, 0, 5, 2, 6, 9, false}, {3, 0, 5, 4, 5, 9, true}};
  for (const Case& c : cases) {
    RegionPolygon first, second;
    dravik_test::SetRectangle(first, c.x0, c.row1, c.x1, c.row1 + 1, 8, 20);
    dravik_test::SetRectangle(second, c.x2, c.row2, c.x3, c.row2 + 1, 8, 20);
    // Preset to the wrong answer, so a call that leaves the flag unwritten fails.
    appose = !c.appose;
    EXPECT_EQ(a.ZudevoduvDoRegionsAppose(first.m_Pyrange, first.m_Xcoordinates, first.m_Xmin, first.m_Xmax,
                                         first.m_Ymin, first.m_Ymax, second.m_Pyrange, second.m_Xcoordinates,
                                         second.m_Xmin, second.m_Xmax, second.m_Ymin, second.m_Ymax, appose),
              0);
    EXPECT_EQ(appose, c.appose) << c.x1 << " " << c.x2;
  }
}

// Only row 2 belongs to both regions. Segments 0 to 5 and 3 to 8 overlap and 0 to 5 and 5 to 8
// touch, so both pairs fuse into 0 to 8; with a start at 6 the gap keeps two segments.
TEST(ZudevoduvCropShaping, CombinationIntoFirst) {
  struct Case {
    int x0, x1, x2, x3;
    std::vector<int> row;
  } cases[] = {{0, 5, 3, 8, {0, 8}}, {0, 5, 5, 8, {0, 8}}, {0, 5, 6, 8, {0, 5, 6, 8}}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    a.m_width = 20;
    a.m_height = 6;
    RegionPolygon first, second;
    dravik_test::SetRectangle(first, c.x0, 1, c.x1, 3, 6, 20);
    dravik_test::SetRectangle(second, c.x2, 2, c.x3, 4, 6, 20);
    // Counts coordinates, not segments: 2 for a fused row, 4 for two separate segments.
    int count = 0;
    EXPECT_EQ(a.ZudevoduvCountVerticesInRow(2, first.m_Pyrange, first.m_Xcoordinates, second.m_Pyrange,
                                            second.m_Xcoordinates, count, 20),
              0);
    EXPECT_EQ(count, static_cast<int>(c.row.size()));
    // Two single segments need at most 4 entries. The count has to be taken first, because the
    // write call receives it as an argument.
    std::vector<int> out(4, -9);
    EXPECT_EQ(a.ZudevoduvWriteVerticesInRowToXCoordinateArray(2, first.m_Pyrange, first.m_Xcoordinates,
                                                              second.m_Pyrange, second.m_Xcoordinates, out.data(), 0,
                                                              4, count, 20),
              0);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + count), c.row);

    const int vertices = first.m_Nvertices, size = first.m_Sizeinpixels;
    ASSERT_EQ(a.ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
                  &first, first.m_Xmin, first.m_Xmax, first.m_Ymin, first.m_Ymax, &second, second.m_Xmin,
                  second.m_Xmax, second.m_Ymin, second.m_Ymax, 20, 6),
              0);
    const int n = static_cast<int>(c.row.size());
    // For a fused row n is 2 and the running counts are 0, 2, 4, 6, 6, 6; the rows below the union
    // repeat the total.
    EXPECT_EQ(Values(first.m_Pyrange, 6), (std::vector<int>{0, 2, 2 + n, 4 + n, 4 + n, 4 + n}));
    // Row 1 comes from the first region alone, row 2 is the union, and row 3 comes from the second
    // region alone.
    std::vector<int> expected{c.x0, c.x1};
    expected.insert(expected.end(), c.row.begin(), c.row.end());
    expected.insert(expected.end(), {c.x2, c.x3});
    EXPECT_EQ(Values(first.m_Xcoordinates, first.m_Nxcoordinates), expected);
    // Outline, bounds and size are left for the caller.
    EXPECT_EQ(first.m_Nvertices, vertices);
    EXPECT_EQ(first.m_Sizeinpixels, size);
    // The merged segments now reach row 3, which an exclusive maximum of 3 does not cover, so the
    // bounds are stale until the caller updates them.
    EXPECT_EQ(first.m_Ymax, 3);
  }

  // An empty union: -1, the first region as it was.
  ZudevoduvAnalysis a;
  a.m_width = 20;
  a.m_height = 6;
  RegionPolygon first, empty;
  dravik_test::SetRectangle(first, 0, 1, 5, 3, 6, 20);
  EXPECT_EQ(a.ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(&first, 0, 5, 4, 6, &empty, 0, 0, 5, 6,
                                                                               20, 6),
            -1);
  // The count still describes the first region's two rows of two coordinates, which the next call
  // relies on.
  EXPECT_EQ(first.m_Nxcoordinates, 4);
  // A second region without segments adds nothing.
  EXPECT_EQ(a.ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(&first, 0, 5, 1, 3, &empty, 0, 0, 0, 6,
                                                                               20, 6),
            0);
  EXPECT_EQ(Values(first.m_Xcoordinates, first.m_Nxcoordinates), (std::vector<int>{0, 5, 0, 5}));
}

// The pad is a window into the image, and its cells take the given value wherever a segment covers
// them. A window that does not fit the image leaves the pad as it was and still returns 0: 6 + 5 =
// 11 exceeds the width of 10.
TEST(ZudevoduvCropShaping, OffsetScratchpad) {
  ZudevoduvAnalysis a;
  a.m_width = 10;
  a.m_height = 6;
  RegionPolygon r;
  dravik_test::SetRectangle(r, 2, 1, 9, 4, 6, 10);
  std::vector<unsigned char> pad(5 * 3, 0);
  // The window (6, 2, 5, 3) reaches one column past the right edge.
  EXPECT_EQ(a.ZudevoduvCreateOffsetScratchpadFromScanLineSegments(pad.data(), r.m_Pyrange, r.m_Xcoordinates, 5, 3, 6,
                                                                  2, 7),
            0);
  EXPECT_EQ(pad, std::vector<unsigned char>(15, 0));
  EXPECT_EQ(a.ZudevoduvCreateOffsetScratchpadFromScanLineSegments(pad.data(), r.m_Pyrange, r.m_Xcoordinates, 5, 3, 5,
                                                                  2, 7),
            0);
  // The window covers columns 5 to 9 and rows 2 to 4. The rectangle ends before column 9 and row
  // 4, so the last column and the last row stay 0.
  EXPECT_EQ(pad, (std::vector<unsigned char>{7, 7, 7, 7, 0, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0}));
}

// A 24-bit image with a red square, and a background record around it.
struct CropFixture {
  // Declared before the analysis and thus destroyed after it, so the pixels outlive the object
  // that was given them.
  dravik_test::BedPainter bed{60, 40};
  ZudevoduvAnalysis a;
  RegionPolygon records[2];
  // A separate void method, because ASSERT_EQ returns from the enclosing function and cannot be
  // used in a constructor. A failure here ends only Load, not the calling test.
  void Load() {
    bed.Rect(10, 10, 30, 30, {200, 40, 40});
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()), 0);
    a.m_resolution = 100;
    // Covers exactly the red square; record 0 stays empty for the test without arrays.
    dravik_test::SetRectangle(records[1], 10, 10, 30, 30, 40, 60);
  }
};

TEST(ZudevoduvCropShaping, CroppedRegionIsTheOnePhoto) {
  CropFixture f;
  f.Load();
  // A region from an earlier crop is replaced, not leaked.
  ASSERT_EQ(f.a.ZudevoduvAddNonskewedRectangularFullRegionToList(0, 5, 0, 5, 1.0), 0);
  ASSERT_EQ(f.a.ZudevoduvFormCroppedRegionFromBackgroundRegion(f.records, 1), 0);
  ASSERT_EQ(f.a.m_number_of_full_regions, 1);
  const RegionFull& r = *f.a.m_full_regions[0];
  EXPECT_EQ(r.m_Regiontype, FULL_PHOTO);
  EXPECT_DOUBLE_EQ(r.m_Photoprobability, 1.0);
  EXPECT_TRUE(r.m_Solidflag);
  // The square is 20 by 20 pixels, and all 400 have red value 200, so that one histogram bin holds
  // the whole region.
  EXPECT_EQ(r.m_Sizeinpixels, 400);
  EXPECT_EQ(r.m_Xmax, 30);
  EXPECT_EQ(r.m_Nvertices, 5);
  ASSERT_NE(r.m_RedHistogram, nullptr);
  EXPECT_EQ(r.m_RedHistogram[200], 400);
  EXPECT_TRUE(r.m_Colorflag);
  // The copy is the region's own.
  EXPECT_NE(r.m_Pyrange, f.records[1].m_Pyrange);
  // Another full region can follow it.
  EXPECT_EQ(f.a.ZudevoduvAddNonskewedRectangularFullRegionToList(0, 5, 0, 5, 1.0), 0);
  // The list must still accept entries after the replacement, so its count and storage have to
  // agree.
  EXPECT_EQ(f.a.m_number_of_full_regions, 2);
}

TEST(ZudevoduvCropShaping, CroppedRegionWithoutArrays) {
  CropFixture f;
  f.Load();
  f.records[0].m_Nvertices = 5;  // counts without arrays
  f.records[0].m_Nxcoordinates = 8;
  // Counts without arrays are no error: a region is still added, but its counts drop to 0 so that
  // nobody walks null arrays.
  ASSERT_EQ(f.a.ZudevoduvFormCroppedRegionFromBackgroundRegion(f.records, 0), 0);
  ASSERT_EQ(f.a.m_number_of_full_regions, 1);
  const RegionFull& r = *f.a.m_full_regions[0];
  EXPECT_EQ(r.m_Nvertices, 0);
  EXPECT_EQ(r.m_Nxcoordinates, 0);
  EXPECT_EQ(r.m_Sizeinpixels, 0);
  EXPECT_FALSE(r.m_Colorflag);
}

TEST(ZudevoduvCropShaping, CroppedRegionFailsCleanly) {
  const int k = dravik_test::FailEachAllocationInTurn([](int k) {
    ResetAllocationFailureForTests();
    CropFixture f;
    f.Load();
    // An earlier region is in place, so the failures also strike while an existing list is being
    // replaced.
    EXPECT_EQ(f.a.ZudevoduvAddNonskewedRectangularFullRegionToList(0, 5, 0, 5, 1.0), 0);
    // Armed only now, so that the failure falls inside the crop call and not in the fixture's own
    // allocations.
    FailAllocationForTests(k);
    const int result = f.a.ZudevoduvFormCroppedRegionFromBackgroundRegion(f.records, 1);
    ResetAllocationFailureForTests();
    // The count names only entries that are there.
    EXPECT_LE(f.a.m_number_of_full_regions, 1);
    // After a failure the list may hold the one region or none, but each entry that is counted
    // must be a real pointer.
    for (int i = 0; i < f.a.m_number_of_full_regions; ++i) EXPECT_NE(f.a.m_full_regions[i], nullptr);
    return result;
  });
  // A lower bound rather than an exact number, so additional allocations in the crop step do not
  // break the test.
  EXPECT_GT(k, 3);
}

}  // namespace

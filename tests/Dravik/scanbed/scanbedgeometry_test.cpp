/*
 * Checks the box, polygon, scan-line and scratchpad helpers of ScanBedAnalysis against shapes
 * small enough to work out by hand. Boxes go in as xMin, xMax, yMin, yMax, and a pixel run has an
 * exclusive end, so a run from 0 to 5 holds columns 0 to 4. Many helpers answer through reference
 * arguments and keep the return value for 0 or a negative code. Segments supplies row and run
 * arrays, SetRectangle fills a region record, and Bed supplies the dimensions and resolution that
 * bed-wide helpers read. The last test repeats calls from the earlier ones while allocations fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::Segments;
using dravik_test::SetOutline;
using dravik_test::SetRectangle;

// An analysis of a columns × rows bed without pixels.
struct Bed {
  ScanBedAnalysis a;
  // Sets the dimensions directly, so no scan has to be loaded. Tests that index a scratchpad
  // themselves pass their own size, because the pad's row length has to agree with columns.
  Bed(int columns = 40, int rows = 30) {
    a.columns = columns;
    a.rows = rows;
    a.xResolution = a.yResolution = 100;
  }
};

// A closed outline: the fifth vertex repeats the first, so a square counts as five vertices
// throughout these tests. The array is not const because the polygon helpers are handed plain int
// pointers into it.
int square[2][5] = {{0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}};

// The three predicates differ in how they treat a shared edge. Boxes 0 to 10 and 10 to 20 do not
// overlap, since the end column 10 is exclusive, but they may abut. With one empty column between
// them, from 10 to 11, neither holds. Containment accepts equal boxes, so a box is inside itself.
TEST(ScanBedGeometry, BoxPredicates) {
  ScanBedAnalysis a;
  struct Case {
    int b1[4], b2[4];
    int overlap, abut, inside;
  };
  const Case cases[] = {
      {{0, 10, 0, 10}, {5, 15, 5, 15}, 1, 1, 0},  // overlapping
      {{0, 10, 0, 10}, {10, 20, 0, 10}, 0, 1, 0},  // sharing an edge
      {{0, 10, 0, 10}, {11, 20, 0, 10}, 0, 0, 0},  // a column apart
      {{2, 4, 2, 4}, {0, 10, 0, 10}, 1, 1, 1},     // inside
      {{0, 10, 0, 10}, {0, 10, 0, 10}, 1, 1, 1},   // the same box
  };
  for (const Case& c : cases) {
    EXPECT_EQ(a.CanRegionsOverlap(c.b1[0], c.b1[1], c.b1[2], c.b1[3], c.b2[0], c.b2[1], c.b2[2], c.b2[3]), c.overlap);
    EXPECT_EQ(a.BBoxMayAbutBBox(c.b1[0], c.b1[1], c.b1[2], c.b1[3], c.b2[0], c.b2[1], c.b2[2], c.b2[3]), c.abut);
    EXPECT_EQ(a.BBoxIsInsideBBox(c.b1[0], c.b1[1], c.b1[2], c.b1[3], c.b2[0], c.b2[1], c.b2[2], c.b2[3]), c.inside);
  }
  // The upper bound is exclusive here too: in the box x 3 to 4, y 5 to 6, the point (3, 5) is
  // inside and (4, 5) is not.
  EXPECT_EQ(a.PointMayBeInsideBBox(3, 5, 3, 4, 5, 6), 1);
  EXPECT_EQ(a.PointMayBeInsideBBox(4, 5, 3, 4, 5, 6), 0);
  // The distance is the larger of the two axis gaps, not the straight-line length. From (0, 0) to
  // the box x 3 to 5, y 4 to 6 the gaps are 3 and 4, which gives 4 where the straight line would
  // be 5.
  EXPECT_EQ(a.DistanceFromPointToBBox(0, 0, 3, 5, 4, 6), 4);
  EXPECT_EQ(a.DistanceFromPointToBBox(4, 5, 3, 5, 4, 6), 0);
  // Right of the box the gap is measured from the xMax value itself: 9 - 5 = 4.
  EXPECT_EQ(a.DistanceFromPointToBBox(9, 5, 3, 5, 4, 6), 4);
  // Worked out as 2 × 5 - 3 × 4 = -2. The sign matters, since it tells the direction of a turn.
  EXPECT_EQ(a.CrossProduct(2, 3, 4, 5), -2);
}

TEST(ScanBedGeometry, PointsOnTheOutline) {
  ScanBedAnalysis a;
  int* xs = square[0];
  int* ys = square[1];
  // A point on an edge gets the marker 32000 in place of a real winding count, and
  // PointIsInsidePolygon then counts the outline as inside. Elsewhere zero means outside and any
  // other value inside.
  EXPECT_EQ(a.WindingNumber(5, 0, xs, ys, 5), 32000);
  EXPECT_EQ(a.PointIsInsidePolygon(5, 0, xs, ys, 5), 1);
  EXPECT_NE(a.WindingNumber(5, 5, xs, ys, 5), 0);
  EXPECT_EQ(a.WindingNumber(15, 5, xs, ys, 5), 0);
  EXPECT_EQ(a.PointIsInsidePolygon(15, 5, xs, ys, 5), 0);
  // A box whose only contact is its corner (5, 0) on the square's edge.
  EXPECT_EQ(a.BBoxOverlapsPolygon(5, 8, -5, 0, xs, ys, 5), 0);
  EXPECT_EQ(a.BBoxOverlapsPolygon(5, 8, -5, 1, xs, ys, 5), 1);  // corner (5, 1) lies inside
  EXPECT_EQ(a.BBoxOverlapsPolygon(2, 20, 2, 20, xs, ys, 5), 1);  // vertex (10, 10) inside the box

  // This containment is strict: a box that shares the polygon's outline is not inside it, unlike
  // the box-in-box test above, which accepts equality. The third box leaves the square at column
  // 10, halfway along its width.
  bool inside = false;
  a.BBoxIsInsidePolygon(2, 4, 2, 4, xs, ys, 5, inside);
  EXPECT_TRUE(inside);
  a.BBoxIsInsidePolygon(0, 10, 0, 10, xs, ys, 5, inside);  // square vertices on the box outline
  EXPECT_FALSE(inside);
  a.BBoxIsInsidePolygon(8, 12, 2, 4, xs, ys, 5, inside);
  EXPECT_FALSE(inside);

  int small[2][5] = {{2, 5, 5, 2, 2}, {2, 2, 5, 5, 2}};
  int touching[2][5] = {{0, 5, 5, 0, 0}, {0, 0, 5, 5, 0}};
  // Polygon containment is strict as well, so the square from 2 to 5 passes, while the one from 0
  // to 5 fails because it shares an outline with the outer square.
  EXPECT_EQ(a.PolygonIsInsidePolygon(small[0], small[1], 5, xs, ys, 5), 1);
  EXPECT_EQ(a.PolygonIsInsidePolygon(xs, ys, 5, small[0], small[1], 5), 0);
  // The outer square's corner (0, 0) lies on the inner one's outline.
  EXPECT_EQ(a.PolygonIsInsidePolygon(touching[0], touching[1], 5, xs, ys, 5), 0);
  // The looser question accepts the shared outline that containment refused, for the same pair of
  // squares. It still depends on the order of arguments: the large square does not fit over the
  // small one.
  EXPECT_EQ(a.PolygonMayFullyOverlapPolygon(touching[0], touching[1], 5, xs, ys, 5), 1);
  EXPECT_EQ(a.PolygonMayFullyOverlapPolygon(xs, ys, 5, small[0], small[1], 5), 0);
}

// The outline stays upright at a skew of 0.008 and turns at 0.01, so the switch lies between these
// two values. Both sides are tested on one region, a rectangle 200 columns wide and 100 rows high.
TEST(ScanBedGeometry, SkewRotatedBoundingRectangle) {
  Bed bed(400, 300);
  ScanBedAnalysis& a = bed.a;
  a.regions = AnalysisNew<ScanBedRegion*>(1);
  a.regions[0] = AnalysisCreate<ScanBedRegion>();
  a.regionCount = 1;
  ScanBedRegion& r = *a.regions[0];
  SetRectangle(r, 50, 40, 250, 140, 300, 400);
  int xs[5], ys[5];

  r.skew = 0.008;
  // The count goes in as the number of vertices the arrays can take and comes back as the number
  // written, or 0 when the request is refused. It therefore has to be set again after each
  // refusal.
  int count = 5;
  a.AllocateBBoxVertices(0, count, xs, ys);
  ASSERT_EQ(count, 5);
  // The upright outline starts at the corner with the smallest x and the largest y, runs along
  // that side first and closes on its starting point.
  const int upright[2][5] = {{50, 250, 250, 50, 50}, {140, 140, 40, 40, 140}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(xs[i], upright[0][i]);
    EXPECT_EQ(ys[i], upright[1][i]);
  }

  r.skew = 0.01;
  a.AllocateBBoxVertices(0, count, xs, ys);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(xs[4], xs[0]);
  EXPECT_EQ(ys[4], ys[0]);
  // The long sides run along the skew: 200 columns climb about two rows.
  EXPECT_NEAR(static_cast<double>(ys[1] - ys[0]) / (xs[1] - xs[0]), std::tan(0.01), 0.006);
  EXPECT_NE(ys[1], ys[0]);
  // Vertices are whole pixels, so a slope can be off by about one row. One row over 200 columns is
  // 0.005, which the tolerance of 0.006 lets through, whereas a flat side would be off by 0.01 and
  // fail.
  EXPECT_NEAR(static_cast<double>(ys[2] - ys[3]) / (xs[2] - xs[3]), std::tan(0.01), 0.006);

  // Unusable requests give an empty outline.
  count = 4;
  // Three requests are refused in turn: room for 4 vertices instead of 5, index 1 when the bed
  // holds one region, and a region whose own outline has just 3 vertices.
  a.AllocateBBoxVertices(0, count, xs, ys);
  EXPECT_EQ(count, 0);
  count = 5;
  a.AllocateBBoxVertices(1, count, xs, ys);
  EXPECT_EQ(count, 0);
  r.vertexCount = 3;
  count = 5;
  a.AllocateBBoxVertices(0, count, xs, ys);
  EXPECT_EQ(count, 0);
  // Puts the record back to the five vertices of its rectangle before bed and its region are
  // destroyed.
  r.vertexCount = 5;
}

TEST(ScanBedGeometry, ConvexVertices) {
  ScanBedAnalysis a;
  // The vertex (5, 0) lies on the straight line from (0, 0) to (10, 0) and adds nothing to the
  // shape, so six vertices become five, the closing one included.
  int xs[] = {0, 5, 10, 10, 0, 0}, ys[] = {0, 0, 0, 10, 10, 0};
  int count = -1;
  a.CountMinNumberVerticesConvexedPolygon(xs, ys, 6, count);
  EXPECT_EQ(count, 5);
  int ox[6] = {}, oy[6] = {};
  a.AllocateMinNumberVerticesConvexedPolygon(xs, ys, 6, count, ox, oy);
  ASSERT_EQ(count, 5);
  const int wantX[] = {0, 10, 10, 0, 0}, wantY[] = {0, 0, 10, 10, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ox[i], wantX[i]);
    EXPECT_EQ(oy[i], wantY[i]);
  }
  // A dent goes too; three vertices are no outline.
  int dx[] = {0, 10, 10, 5, 0, 0}, dy[] = {0, 0, 10, 5, 10, 0};
  a.CountMinNumberVerticesConvexedPolygon(dx, dy, 6, count);
  EXPECT_EQ(count, 5);
  a.CountMinNumberVerticesConvexedPolygon(dx, dy, 3, count);
  EXPECT_EQ(count, 0);
  // A flat outline loses vertices until too few are left: nothing is kept.
  int fx[] = {0, 2, 4, 6, 8, 0}, fy[] = {0, 0, 0, 0, 0, 0};
  a.AllocateMinNumberVerticesConvexedPolygon(fx, fy, 6, count, ox, oy);
  EXPECT_EQ(count, 0);
}

TEST(ScanBedGeometry, ApposeWithinADistance) {
  Bed bed;
  // The run of one ends with pixel 4 and the run of other begins at pixel 7, so columns 5 and 6
  // are empty and the gap is 2. Distance 2 is just enough and distance 1 is not.
  Segments one(10, {{3, 0, 5}}), other(10, {{3, 7, 9}});
  struct Case {
    int distance;
    bool appose;
  };
  for (const Case& c : {Case{2, true}, Case{1, false}, Case{0, false}}) {
    // Starts as the opposite of the expected answer, so a call that never writes its result fails
    // the check. Abutting uses the same device.
    bool appose = !c.appose;
    bed.a.DoRegionsAppose(one.Rows(), one.Values(), 0, 5, 3, 4, other.Rows(), other.Values(), 7, 9, 3, 4, appose,
                          c.distance);
    EXPECT_EQ(appose, c.appose) << c.distance;
  }
  // Diagonal neighbours touch at distance 0.
  Segments below(10, {{4, 5, 9}});
  bool appose = false;
  bed.a.DoRegionsAppose(one.Rows(), one.Values(), 0, 5, 3, 4, below.Rows(), below.Values(), 5, 9, 4, 5, appose, 0);
  EXPECT_TRUE(appose);

  // Short region S in rows 2 and 3, the tall one touching it in row 2 only:
  // pairs (2, 1), (2, 2), (3, 3), (3, 4) are examined.
  Segments s(10, {{2, 0, 5}, {3, 0, 5}}), l(10, {{2, 5, 9}});
  double fraction = -1.0;
  // Among the four pairs just (2, 2) touches, with the run of S ending at 5 where that of L
  // begins, so the result is 1 / 4. The L box is given as rows 0 to 10, although its segments fill
  // row 2 alone.
  bed.a.CalculatePercentApposition(s.Rows(), s.Values(), 0, 5, 2, 4, l.Rows(), l.Values(), 5, 9, 0, 10, fraction);
  EXPECT_DOUBLE_EQ(fraction, 0.25);
}

// Within one row, two regions abut when each reaches past the other; when one run contains the
// other, in either order, they do not. Across neighbouring rows this does not apply: the column 3
// to 4 lies within the run 2 to 5 above it and still abuts.
TEST(ScanBedGeometry, Abutting) {
  Bed bed;
  struct Case {
    const char* what;
    Segments one, two;
    int box1[4], box2[4];
    bool abut;
  };
  Case cases[] = {
      {"sticking out on the left", Segments(10, {{2, 0, 6}}), Segments(10, {{2, 3, 8}}), {0, 6, 2, 3}, {3, 8, 2, 3},
       true},
      {"contained", Segments(10, {{2, 4, 6}}), Segments(10, {{2, 3, 8}}), {4, 6, 2, 3}, {3, 8, 2, 3}, false},
      {"containing", Segments(10, {{2, 0, 9}}), Segments(10, {{2, 3, 8}}), {0, 9, 2, 3}, {3, 8, 2, 3}, false},
      {"a column touching from above", Segments(10, {{4, 2, 5}}),
       Segments(10, {{5, 3, 4}, {6, 3, 4}, {7, 3, 4}}), {2, 5, 4, 5}, {3, 4, 5, 8}, true},
      {"apart", Segments(10, {{1, 2, 5}}), Segments(10, {{5, 3, 4}}), {2, 5, 1, 2}, {3, 4, 5, 6}, false},
  };
  for (Case& c : cases) {
    bool abut = !c.abut;
    EXPECT_EQ(bed.a.DoRegionsAbut(c.one.Rows(), c.one.Values(), c.box1[0], c.box1[1], c.box1[2], c.box1[3],
                                  c.two.Rows(), c.two.Values(), c.box2[0], c.box2[1], c.box2[2], c.box2[3], abut),
              0);
    EXPECT_EQ(abut, c.abut) << c.what;
  }
}

TEST(ScanBedGeometry, SharedPixels) {
  // The counting and scrubbing calls that get no pad width rely on the bed's 20 columns, so the
  // bed must match the 20 × 10 pad below, where pixel (x, y) is at y * 20 + x.
  Bed bed(20, 10);
  ScanBedAnalysis& a = bed.a;
  // Two 4-row regions sharing columns 3 ... 5 of rows 2 ... 3: 6 pixels.
  Segments one(10, {{2, 0, 6}, {3, 0, 6}}), two(10, {{2, 3, 9}, {3, 3, 9}, {4, 3, 9}});
  std::vector<unsigned char> pad(200, 1);
  pad[2 * 20 + 4] = 7;
  pad[3 * 20 + 5] = 7;
  bool overlap = false;
  int shared = 0, other = 0;
  // The six shared pixels hold four 1s and the two 7s set above. With 1 among the values passed
  // in, the 1s are left out of other, which comes to 2.
  a.CountBlackPixelsInScanLineSegmentedRegionsOverlap(one.Rows(), one.Values(), 0, 6, 2, 4, two.Rows(), two.Values(),
                                                      3, 9, 2, 5, overlap, shared, other, 99, 1, pad.data());
  EXPECT_TRUE(overlap);
  EXPECT_EQ(shared, 6);
  EXPECT_EQ(other, 2);
  a.DoScanLineSegmentedRegionsOverlap(one.Rows(), one.Values(), 0, 6, 2, 4, two.Rows(), two.Values(), 3, 9, 2, 5,
                                      overlap, shared);
  EXPECT_EQ(shared, 6);
  a.ScrubOverlappingPixelsFromScanBedSizedScratchpad(pad.data(), one.Rows(), one.Values(), 0, 6, 2, 4, two.Rows(),
                                                     two.Values(), 3, 9, 2, 5);
  // The pad held no zero before the scrub, so the number of zeros is the number of pixels cleared,
  // and it must equal the shared six.
  int cleared = 0;
  for (unsigned char p : pad) cleared += p == 0;
  EXPECT_EQ(cleared, 6);

  int count = -1;
  // The region two covers 18 pixels, and the value looked for is 0, so the answer is again the six
  // just cleared. This ties the count to the scrub before it; changing the order would change the
  // number.
  a.CountBlackPixelsInScanLineSegmentedRegionScratchpad(two.Rows(), two.Values(), 3, 9, 2, 5, count, 0, pad.data(), 20,
                                                        10);
  EXPECT_EQ(count, 6);
  a.CountBlackPixelsInScanLineSegmentedRegionScratchpad(two.Rows(), two.Values(), 3, 21, 2, 5, count, 0, pad.data(),
                                                        20, 10);
  EXPECT_EQ(count, 0);  // the box leaves the pad

  double fraction = -1.0;
  // The box spans columns 0 to 3, which takes 3 of the 6 pixels in each of the two rows: 6 of 12.
  // The 0, 10 after the segments are the rows to look through.
  a.CalculatePercentBBoxOverlap(0, 3, 0, 10, one.Rows(), one.Values(), 0, 10, fraction);
  EXPECT_DOUBLE_EQ(fraction, 0.5);
  // Uses the pad as the scrub left it: of the 12 pixels of one, columns 0 to 2 are still set and
  // columns 3 to 5 are zero.
  a.DetermineConvexOverlapPercentage(pad.data(), 20, 10, one.Rows(), one.Values(), 0, 10, fraction);
  EXPECT_DOUBLE_EQ(fraction, 6.0 / 12.0);
  a.DoesScanLineSegmentedRegionOverlapScratchpad(one.Rows(), one.Values(), 0, 10, overlap, count, pad.data(), 20, 10);
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(overlap);

  // An offset pad of 4 × 2 at (4, 2): its pixel (1, 1) is bed pixel (5, 3).
  std::vector<unsigned char> offset(8, 0);
  offset[1 * 4 + 1] = 1;
  a.DoesRegionOverlapOffsetScratchpad(one.Rows(), one.Values(), 0, 6, 2, 4, offset.data(), 4, 2, 4, 2, 20, 10, overlap);
  EXPECT_TRUE(overlap);
  offset[1 * 4 + 1] = 0;
  offset[1 * 4 + 2] = 1;  // bed pixel (6, 3): outside the region
  a.DoesRegionOverlapOffsetScratchpad(one.Rows(), one.Values(), 0, 6, 2, 4, offset.data(), 4, 2, 4, 2, 20, 10, overlap);
  EXPECT_FALSE(overlap);

  int s1[2][5] = {{0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}}, s2[2][5] = {{5, 15, 15, 5, 5}, {5, 5, 15, 15, 5}};
  EXPECT_EQ(a.DetermineOverlappingPixels(20, 20, count, s1[0], s1[1], 5, s2[0], s2[1], 5), 0);
  EXPECT_EQ(count, 25);
  // A bound of 12 cuts into the second square, which reaches 15. The shared part runs from 5 to 10
  // and is untouched, so it stays 5 × 5 = 25.
  EXPECT_EQ(a.DetermineOverlappingPixels(12, 20, count, s1[0], s1[1], 5, s2[0], s2[1], 5), 0);
  EXPECT_EQ(count, 25);
  // This outline goes along row 4 and back, so it encloses no area, and the call reports failure
  // instead of an overlap of 0.
  int flat[2][3] = {{0, 10, 0}, {4, 4, 4}};
  EXPECT_EQ(a.DetermineOverlappingPixels(20, 20, count, s1[0], s1[1], 5, flat[0], flat[1], 3), -1);
}

TEST(ScanBedGeometry, RowUnionAndCombination) {
  Bed bed(20, 10);
  ScanBedAnalysis& a = bed.a;
  Segments one(10, {{3, 0, 5}, {4, 0, 5}}), two(10, {{4, 3, 8}, {5, 12, 14}, {5, 16, 18}});
  int count = -1;
  // The count is of x values, two for each run. In row 4 the runs 0 to 5 and 3 to 8 merge into 0
  // to 8, which leaves two values.
  a.CountVerticesInRow(4, one.Rows(), one.Values(), two.Rows(), two.Values(), count, 20);
  EXPECT_EQ(count, 2);
  int out[4] = {-1, -1, -1, -1};
  // Row 5 has runs from two alone. They are separated by columns 14 and 15 and stay apart, giving
  // 12, 14, 16, 18.
  a.WriteVerticesInRowToXCoordinateArray(5, one.Rows(), one.Values(), two.Rows(), two.Values(), out, 0, 4, count, 20);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(out[2], 16);
  a.CountNumberOfCombinedScanLineSegmentsInTwoRegions(one.Rows(), one.Values(), 0, 5, 3, 5, two.Rows(), two.Values(),
                                                      3, 18, 4, 6, 20, 10, count);
  // Rows 3, 4 and 5 add 2, 2 and 4 values. This total of 8 is the room the combining call below
  // needs.
  EXPECT_EQ(count, 2 + 2 + 4);

  std::vector<int> rowsOut(10, -9), valuesOut(8, -9);
  // With room for 7 values where 8 are needed the call gives -2. The -9 filling shows that the
  // size is checked before any value is stored.
  EXPECT_EQ(a.CombineTwoScanLineSegmentsIntoThird(one.Rows(), one.Values(), 4, 0, 5, 3, 5, two.Rows(), two.Values(), 3,
                                                  18, 4, 6, 20, 10, rowsOut.data(), valuesOut.data(), 7),
            -2);
  EXPECT_EQ(valuesOut[0], -9);  // nothing written past the limit, nor before
  EXPECT_EQ(a.CombineTwoScanLineSegmentsIntoThird(one.Rows(), one.Values(), 4, 0, 5, 3, 5, two.Rows(), two.Values(), 3,
                                                  18, 4, 6, 20, 10, rowsOut.data(), valuesOut.data(), 8),
            0);
  // Each row entry is the running total of x values up to and including that row. Row 4 thus owns
  // the values from index 2 up to 4, which are 0 and 8, and rows after the last run repeat the
  // total 8.
  EXPECT_EQ(rowsOut, (std::vector<int>{0, 0, 0, 2, 4, 8, 8, 8, 8, 8}));
  EXPECT_EQ(valuesOut, (std::vector<int>{0, 5, 0, 8, 12, 14, 16, 18}));
  Segments none(10, {});
  EXPECT_EQ(a.CombineTwoScanLineSegmentsIntoThird(none.Rows(), nullptr, 0, 0, 0, 3, 5, none.Rows(), nullptr, 0, 0, 3,
                                                  5, 20, 10, rowsOut.data(), valuesOut.data(), 8),
            -1);

  // Into a record: its segments become the union.
  ScanBedRegion first, second;
  // In row 4 the first rectangle ends at 5 where the second begins. Touching runs are joined, so
  // that row becomes 0 to 8 and the three rows need six values: 0, 5, 0, 8, 5, 8.
  SetRectangle(first, 0, 3, 5, 5, 10, 20);
  SetRectangle(second, 5, 4, 8, 6, 10, 20);
  EXPECT_EQ(a.CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(&first, 0, 5, 3, 5, &second, 5, 8, 4, 6, 20, 10),
            0);
  EXPECT_EQ(first.scanLineXCount, 6);
  EXPECT_EQ(first.scanLineXValues[2], 0);
  EXPECT_EQ(first.scanLineXValues[3], 8);
  RegionPrimitive p1, p2;
  SetRectangle(p1, 0, 3, 5, 5, 10, 20);
  // Starts at column 6, one past the end of p1, so column 5 stays empty in row 3 and the runs must
  // not be joined.
  SetRectangle(p2, 6, 3, 8, 4, 10, 20);
  EXPECT_EQ(a.CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(&p1, 0, 5, 3, 5, &p2, 6, 8, 3, 4, 20, 10), 0);
  EXPECT_EQ(p1.scanLineXCount, 6);  // two pairs in row 3, one in row 4
}

// Takes the gap between the region's edge and the facing side of the box. On the right that is 15
// - 10 = 5, and a box that touches or overlaps gives 0, never a negative number. With no region
// row beside the box the answer is 40, the bed's column count.
TEST(ScanBedGeometry, DistanceToABoxBeside) {
  Bed bed(40, 30);
  ScanBedRegion r;
  SetRectangle(r, 0, 5, 10, 15, 30, 40);  // every row ends at x = 10
  struct Case {
    int box[4];
    int side;
    int distance;
  };
  const Case cases[] = {
      {{15, 20, 6, 9}, DIRECTION_RIGHT, 5},
      {{10, 20, 6, 9}, DIRECTION_RIGHT, 0},
      {{7, 20, 6, 9}, DIRECTION_RIGHT, 0},
      {{15, 20, 20, 25}, DIRECTION_RIGHT, 40},   // no region row in the range
      {{15, 20, -5, 1000}, DIRECTION_RIGHT, 5},  // a range past the bed is cut at its edge
      {{-9, -3, 6, 9}, DIRECTION_LEFT, 3},
      {{2, 4, 18, 22}, DIRECTION_BELOW, 3},
      {{2, 4, 0, 2}, DIRECTION_ABOVE, 3},
  };
  for (const Case& c : cases) {
    int distance = -7;
    EXPECT_EQ(bed.a.FindMinimumDistanceFromRegionToBBox(&r, c.box[0], c.box[1], c.box[2], c.box[3],
                                                        static_cast<DIRECTION>(c.side), distance),
              0);
    EXPECT_EQ(distance, c.distance) << c.box[0] << " side " << c.side;
  }
  int distance = -7;
  // A side that is none of the four used above leaves distance as it was, which the -7 set
  // beforehand makes visible.
  bed.a.FindMinimumDistanceFromRegionToBBox(&r, 15, 20, 6, 9, static_cast<DIRECTION>(4), distance);
  EXPECT_EQ(distance, -7);
}

TEST(ScanBedGeometry, SmearedStatistics) {
  Bed bed(20, 20);
  ScanBedRegion r;
  SetRectangle(r, 5, 5, 10, 10, 20, 20);
  std::vector<unsigned char> pad(400, 0);
  for (int x = 5; x < 10; ++x) pad[7 * 20 + x] = 2;  // one row of the region carries the count label
  double fraction = 0.0;
  int labelled = 0, other = 0, nearest = 0;
  // The region has 5 × 5 = 25 pixels and one row of 5 carries the count label 2, so 20 remain as
  // other and the fraction is 5 / 25. Value 9 is the target for nearest, which falls back to 20,
  // the side length of the pad, while no 9 is present.
  bed.a.CalculateSmearedScratchpadStatistics(pad.data(), &r, 2, 9, 20, 20, fraction, labelled, other, nearest);
  EXPECT_EQ(labelled, 5);
  EXPECT_EQ(other, 20);
  EXPECT_DOUBLE_EQ(fraction, 0.2);
  EXPECT_EQ(nearest, 20);  // no target pixel in reach
  pad[4 * 20 + 4] = 9;     // (x - 1, y - 1) of the vertex (5, 5)
  bed.a.CalculateSmearedScratchpadStatistics(pad.data(), &r, 2, 9, 20, 20, fraction, labelled, other, nearest);
  EXPECT_EQ(nearest, 1);
}

TEST(ScanBedGeometry, UncalledHelpers) {
  Bed bed(20, 20);
  ScanBedRegion a1, b1;
  a1.sizeInPixels = 50;
  b1.sizeInPixels = 200;
  a1.shortRunFraction = 0.2, b1.shortRunFraction = 0.5;
  a1.mediumRunFraction = 0.3, b1.mediumRunFraction = 0.1;
  a1.longRunFraction = 0.5, b1.longRunFraction = 0.4;
  double ratio = 0.0, similarity = 0.0;
  // The ratio is 50 / 200. The similarity adds up the smaller fraction of each pair: 0.2 for
  // short, 0.1 for medium and 0.4 for long runs.
  bed.a.CalculateComparedRegionStatistics(&a1, &b1, ratio, similarity);
  EXPECT_DOUBLE_EQ(ratio, 0.25);
  EXPECT_DOUBLE_EQ(similarity, 0.2 + 0.1 + 0.4);
  // With a size of zero the ratio comes back as 0 instead of a division by zero.
  b1.sizeInPixels = 0;
  bed.a.CalculateComparedRegionStatistics(&a1, &b1, ratio, similarity);
  EXPECT_DOUBLE_EQ(ratio, 0.0);

  // A 3 × 3 region at (8, 8) with label pixels 2 to its left and 5 above:
  // with reach 3 only the left one is bridged.
  ScanBedRegion r;
  SetRectangle(r, 8, 8, 11, 11, 20, 20);
  std::vector<unsigned char> pad(400, 0);
  pad[9 * 20 + 5] = 4;  // (5, 9): three pixels left of column 8
  pad[3 * 20 + 9] = 4;  // (9, 3): five rows above row 8
  bed.a.xResolution = bed.a.yResolution = 75;  // reach trunc(0.04 × 75 + 0.5) = 3
  ASSERT_EQ(bed.a.SmearRegionIntoScratchpad(&r, pad.data(), 4, 20, 20), 0);
  // Pixels 6 and 7 in row 9 lie between the label at column 5 and the region at column 8, and both
  // take the label. Nothing is drawn in column 9, where the label is five rows away and the reach
  // is three.
  EXPECT_EQ(pad[9 * 20 + 6], 4);
  EXPECT_EQ(pad[9 * 20 + 7], 4);
  EXPECT_EQ(pad[7 * 20 + 9], 0);
  int left[3], right[3], top[3], bottom[3], lines = 0;
  Segments rowsOf(20, {{8, 8, 11}, {9, 8, 11}, {10, 9, 11}});
  bed.a.CalculateBoundingArrays(rowsOf.Rows(), rowsOf.Values(), nullptr, nullptr, 8, 11, 8, 11, left, right, top,
                                bottom);
  // The arrays are indexed from the first row, so entry 2 stands for row 10, whose run is 9 to 11.
  // The left entry is its first pixel, and the right entry is its last pixel, 10, not the
  // exclusive end.
  EXPECT_EQ(left[2], 9);
  EXPECT_EQ(right[2], 10);
  EXPECT_EQ(top[0], -1);  // no column segments given
  EXPECT_EQ(bed.a.FindAndFillLinesOfSite(pad.data(), 4, 20, 20, left, right, nullptr, nullptr, 8, 11, 8, 11, 3, lines),
            0);
  EXPECT_EQ(lines, 1);  // row 9 reaches the bridged pixels at once
}

// Each call below has to allocate at least once, or the check for more than one run fails. The
// shapes must therefore keep the helpers on paths that need memory.
TEST(ScanBedGeometry, EveryFailurePathReturnsMinusOne) {
  ScanBedRegion r;
  SetRectangle(r, 2, 2, 12, 9, 20, 20);
  // Shared by several calls, some of which write to it. No check in this test looks at its pixels,
  // so their order does not matter.
  std::vector<unsigned char> pad(400, 1);
  Segments one(20, {{3, 0, 6}, {4, 0, 6}}), two(20, {{3, 3, 9}, {4, 3, 9}});
  auto run = [&](auto call) {
    // The first run that gets through comes after at least one failed one.
    EXPECT_GT(FailEachAllocationInTurn([&](int) {
                // A new bed for each run keeps whatever a failed call left in the analysis from
                // reaching the next one.
                Bed bed(20, 20);
                return call(bed.a);
              }),
              1);
  };
  run([&](ScanBedAnalysis& a) {
    int c = 0;
    return a.DetermineOverlappingPixels(20, 20, c, r.xVertices, r.yVertices, 5, r.xVertices, r.yVertices, 5);
  });
  Segments above(20, {{4, 2, 5}}), column(20, {{5, 3, 4}, {6, 3, 4}});
  run([&](ScanBedAnalysis& a) {
    bool abut = false;
    return a.DoRegionsAbut(above.Rows(), above.Values(), 2, 5, 4, 5, column.Rows(), column.Values(), 3, 4, 5, 7, abut);
  });
  run([&](ScanBedAnalysis& a) {
    int c = 0;
    return a.CountMinNumberVerticesConvexedPolygon(r.xVertices, r.yVertices, 5, c);
  });
  run([&](ScanBedAnalysis& a) {
    int c = 0, ox[5], oy[5];
    return a.AllocateMinNumberVerticesConvexedPolygon(r.xVertices, r.yVertices, 5, c, ox, oy);
  });
  run([&](ScanBedAnalysis& a) { return a.SmearRegionIntoScratchpad(&r, pad.data(), 1, 20, 20); });
  run([&](ScanBedAnalysis& a) {
    // Left unset on purpose: just the return value matters here, and the results are never read.
    double f;
    int l, o, n;
    return a.CalculateSmearedScratchpadStatistics(pad.data(), &r, 1, 2, 20, 20, f, l, o, n);
  });
  run([&](ScanBedAnalysis& a) {
    int d = 0;
    return a.FindMinimumDistanceFromRegionToBBox(&r, 2, 4, 12, 14, DIRECTION_BELOW, d);
  });
  run([&](ScanBedAnalysis& a) {
    bool o;
    int s;
    return a.DoScanLineSegmentedRegionsOverlap(one.Rows(), one.Values(), 0, 6, 3, 5, two.Rows(), two.Values(), 3, 9, 3,
                                               5, o, s);
  });
  run([&](ScanBedAnalysis& a) {
    bool o;
    int s, t;
    return a.CountBlackPixelsInScanLineSegmentedRegionsOverlap(one.Rows(), one.Values(), 0, 6, 3, 5, two.Rows(),
                                                               two.Values(), 3, 9, 3, 5, o, s, t, 0, 1, pad.data());
  });
  run([&](ScanBedAnalysis& a) {
    return a.ScrubOverlappingPixelsFromScanBedSizedScratchpad(pad.data(), one.Rows(), one.Values(), 0, 6, 3, 5,
                                                              two.Rows(), two.Values(), 3, 9, 3, 5);
  });
  run([&](ScanBedAnalysis& a) {
    int c;
    return a.CountVerticesInRow(3, one.Rows(), one.Values(), two.Rows(), two.Values(), c, 20);
  });
  // A failed combination leaves the first record as it was, so the same
  // records serve every run.
  ScanBedRegion first, second;
  SetRectangle(first, 0, 3, 5, 5, 20, 20);
  SetRectangle(second, 5, 4, 8, 6, 20, 20);
  run([&](ScanBedAnalysis& a) {
    const int result =
        a.CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(&first, 0, 5, 3, 5, &second, 5, 8, 4, 6, 20, 20);
    // Two rows with one run each make four x values. A count of 6, that of the union, after a
    // failure would mean the record had been changed too early.
    if (result == -1) {
      EXPECT_EQ(first.scanLineXCount, 4);
    }
    return result;
  });
}

}  // namespace

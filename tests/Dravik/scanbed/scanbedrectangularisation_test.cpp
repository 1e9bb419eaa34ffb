#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::SetOutline;

constexpr double kDegree = 0.017453292519943295;

// A bed of columns × rows at 75 dpi (5625 pixels to the square inch).
struct Bed {
  ScanBedAnalysis a;
  Bed(int columns = 400, int rows = 300) {
    a.columns = columns;
    a.rows = rows;
    a.xResolution = a.yResolution = 75;
  }
};

struct Region {
  ScanBedRegion* r = AnalysisCreate<ScanBedRegion>();
  ~Region() { AnalysisDestroy(r); }
  ScanBedRegion* operator->() { return r; }
};

// The closed outline of the corners, rounded to pixel corners.
void SetCorners(ScanBedRegion& r, const std::vector<std::pair<double, double>>& corners, int rows, int columns) {
  std::vector<int> xs, ys;
  for (auto [x, y] : corners) {
    xs.push_back(static_cast<int>(std::lround(x)));
    ys.push_back(static_cast<int>(std::lround(y)));
  }
  xs.push_back(xs[0]);
  ys.push_back(ys[0]);
  SetOutline(r, xs, ys, rows, columns);
}

// A w × h rectangle about (cx, cy) turned by `angle` (clockwise, y down).
void SetTurnedRectangle(ScanBedRegion& r, double cx, double cy, double w, double h, double angle, int rows,
                        int columns) {
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<std::pair<double, double>> corners;
  for (auto [u, v] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
    corners.push_back({cx + u * c - v * s, cy + u * s + v * c});
  SetCorners(r, corners, rows, columns);
}

TEST(ScanBedRectangularisation, TurnedPhotoIsRectangularisable) {
  Bed bed;
  Region region;
  // 200 × 150 pixels: over 5 square inches, tolerance 1 degree.
  SetTurnedRectangle(*region.r, 200, 150, 200, 150, 2.0 * kDegree, 300, 400);
  region->skew = 0.3;
  bool ok = false;
  ASSERT_EQ(bed.a.ClickedRegionRectangularizable(region.r, ok), 0);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(region->skew / kDegree, 2.0, 0.2);
  ASSERT_NE(region->scanLineRowEnds, nullptr);
  EXPECT_EQ(region->scanLineRowEnds[299], region->scanLineXCount);

  double fill = 0;
  ASSERT_EQ(bed.a.FindPercentRectangleFilled(region.r, fill), 0);
  EXPECT_NEAR(fill, 1.0, 0.03);
  ASSERT_EQ(bed.a.RectangularizeClickedRegion(region.r), 0);
  EXPECT_EQ(region->vertexCount, 5);
  EXPECT_EQ(region->xVertices[4], region->xVertices[0]);
  EXPECT_EQ(region->yVertices[4], region->yVertices[0]);
  // The bottom edge, from vertex 0 to vertex 1, runs down to the right.
  EXPECT_GT(region->xVertices[1], region->xVertices[0]);
  EXPECT_GT(region->yVertices[1], region->yVertices[0]);
}

TEST(ScanBedRectangularisation, SmallSkewBecomesZeroAndTheRectangleTheBox) {
  Bed bed;
  Region region;
  SetTurnedRectangle(*region.r, 200, 150, 240, 120, 0.3 * kDegree, 300, 400);
  bool ok = false;
  ASSERT_EQ(bed.a.ClickedRegionRectangularizable(region.r, ok), 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(region->skew, 0.0);
  const int xMin = region->xMin, xMax = region->xMax, yMin = region->yMin, yMax = region->yMax;
  ASSERT_EQ(bed.a.RectangularizeClickedRegion(region.r), 0);
  const int xs[5] = {xMin, xMax, xMax, xMin, xMin}, ys[5] = {yMax, yMax, yMin, yMin, yMax};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(region->xVertices[i], xs[i]) << i;
    EXPECT_EQ(region->yVertices[i], ys[i]) << i;
  }
}

TEST(ScanBedRectangularisation, VotesDependOnTheAreaTolerance) {
  // A parallelogram: left and right edges upright, top and bottom at 2.5
  // degrees. At 2 square inches (2 degrees) no edge has more than two
  // votes; at 0.9 square inch (3 degrees) all four agree.
  for (double inches : {2.0, 0.9}) {
    Bed bed;
    Region region;
    const double rise = 300 * std::tan(2.5 * kDegree);
    SetCorners(*region.r, {{50, 60}, {350, 60 + rise}, {350, 210 + rise}, {50, 210}}, 300, 400);
    region->sizeInPixels = static_cast<int>(inches * 5625);
    bool ok = !(inches < 1);
    ASSERT_EQ(bed.a.ClickedRegionRectangularizable(region.r, ok), 0);
    EXPECT_EQ(ok, inches < 1) << inches;
    if (ok) {
      EXPECT_GT(region->skew, 0.5 * kDegree);
      EXPECT_LT(region->skew, 2.5 * kDegree);
    } else {
      EXPECT_EQ(region->skew, 0.0);
    }
  }
}

TEST(ScanBedRectangularisation, AreaDeficitAgainstTheBoxRefuses) {
  Bed bed;
  Region region;
  // A 200 × 100 rectangle with a thin spike reaching 25 pixels above it:
  // the fitted edges stay on the rectangle, the box takes in the spike.
  SetCorners(*region.r, {{100, 100}, {198, 100}, {198, 75}, {202, 75}, {202, 100}, {300, 100}, {300, 200}, {100, 200}},
             300, 400);
  const int* segments = region->scanLineXValues;
  bool ok = true;
  ASSERT_EQ(bed.a.ClickedRegionRectangularizable(region.r, ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(region->skew, 0.0);
  EXPECT_EQ(region->scanLineXValues, segments) << "the segments stay as they were";
}

TEST(ScanBedRectangularisation, FillOfAPerfectRectangle) {
  Bed bed;
  Region region;
  SetCorners(*region.r, {{10, 20}, {110, 20}, {110, 70}, {10, 70}}, 300, 400);
  ASSERT_EQ(region->sizeInPixels, 5000);
  double fill = 0;
  ASSERT_EQ(bed.a.FindPercentRectangleFilled(region.r, fill), 0);
  EXPECT_DOUBLE_EQ(fill, 1.0);
  // A turned frame of the same rectangle encloses more: the fill drops.
  region->skew = 10 * kDegree;
  bed.a.FindPercentRectangleFilled(region.r, fill);
  EXPECT_LT(fill, 0.9);
  EXPECT_GT(fill, 0.5);
}

TEST(ScanBedRectangularisation, CornersAreClampedToTheBed) {
  Bed bed(200, 150);
  Region region;
  SetCorners(*region.r, {{0, 0}, {200, 0}, {200, 150}, {0, 150}}, 150, 200);
  region->skew = 10 * kDegree;
  ASSERT_EQ(bed.a.RectangularizeClickedRegion(region.r), 0);
  ASSERT_EQ(region->vertexCount, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_GE(region->xVertices[i], 0);
    EXPECT_LE(region->xVertices[i], 200);
    EXPECT_GE(region->yVertices[i], 0);
    EXPECT_LE(region->yVertices[i], 150);
  }
  EXPECT_GE(region->xMin, 0);
  EXPECT_LE(region->xMax, 200);
}

TEST(ScanBedRectangularisation, DegenerateRegions) {
  Bed bed;
  Region region;
  // Four vertices: no rectangle, no fill, nothing changed.
  SetCorners(*region.r, {{10, 10}, {50, 10}, {50, 40}}, 300, 400);
  ASSERT_EQ(region->vertexCount, 4);
  double fill = 7;
  EXPECT_EQ(bed.a.FindPercentRectangleFilled(region.r, fill), 0);
  EXPECT_EQ(fill, 0.0);
  EXPECT_EQ(bed.a.RectangularizeClickedRegion(region.r), 0);
  EXPECT_EQ(region->vertexCount, 4);
  // A skew whose tangent is not finite.
  Region turned;
  SetCorners(*turned.r, {{10, 10}, {50, 10}, {50, 40}, {10, 40}}, 300, 400);
  turned->skew = NAN;
  EXPECT_EQ(bed.a.RectangularizeClickedRegion(turned.r), 0);
  EXPECT_EQ(turned->vertexCount, 5);
  EXPECT_EQ(turned->xVertices[1], 50);
  // An outline with no crossings: the test fails without a verdict.
  Region flat;
  flat->xVertices = dravik_test::AnalysisCopyOf({10, 50, 90, 30, 10});
  flat->yVertices = dravik_test::AnalysisCopyOf({10, 10, 10, 10, 10});
  flat->vertexCount = 5;
  bool ok = true;
  EXPECT_EQ(bed.a.ClickedRegionRectangularizable(flat.r, ok), -1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(bed.a.ClickedRegionRectangularizable(nullptr, ok), 0);
}

TEST(ScanBedRectangularisation, AllocationFailuresAreReported) {
  FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    Bed bed;
    Region region;
    SetTurnedRectangle(*region.r, 200, 150, 200, 150, 2.0 * kDegree, 300, 400);
    FailAllocationForTests(k);
    bool ok = false;
    int result = bed.a.ClickedRegionRectangularizable(region.r, ok);
    if (result != -1) result = bed.a.RectangularizeClickedRegion(region.r);
    return result;
  });
}

}  // namespace

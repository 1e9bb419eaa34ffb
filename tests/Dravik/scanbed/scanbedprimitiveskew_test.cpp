#include <gtest/gtest.h>

#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::SetRectangle;

constexpr double kDegree = 0.017453292519943295;

// A 100 x 80 bed with primitives given as boxes.
struct Bed {
  ScanBedAnalysis a;
  explicit Bed(const std::vector<std::vector<int>>& boxes) {
    a.columns = 100;
    a.rows = 80;
    a.xResolution = a.yResolution = 100;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(boxes.size());
    a.regionPrimitiveCount = static_cast<int>(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      a.regionPrimitives[i] = AnalysisCreate<RegionPrimitive>();
      SetRectangle(*a.regionPrimitives[i], boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], 80, 100);
    }
  }
  RegionPrimitive& P(int i) { return *a.regionPrimitives[i]; }
};

TEST(ScanBedPrimitiveSkew, PixelsAgainstTheBedBorder) {
  struct Case {
    const char* what;
    std::vector<int> box;
    int count;
  };
  const Case cases[] = {
      {"inside", {10, 10, 30, 30}, 0},
      {"top edge: its first row", {10, 0, 30, 20}, 20},
      {"top and bottom rows", {10, 0, 30, 80}, 40},
      // Rows 1 ... 78 that start at x = 0 and end at the right border.
      {"full width, middle rows", {0, 10, 100, 20}, 20},
      {"whole bed", {0, 0, 100, 80}, 100 + 100 + 2 * 78},
  };
  for (const Case& c : cases) {
    Bed bed({c.box});
    int count = -1;
    EXPECT_EQ(bed.a.CountNumberOfPixelsInRegionPrimitiveAgainstTheEdgeOfTheScanBed(0, count), 0) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
  Bed bed({{0, 0, 10, 10}});
  int count = -1;
  bed.a.CountNumberOfPixelsInRegionPrimitiveAgainstTheEdgeOfTheScanBed(3, count);
  EXPECT_EQ(count, 0);
}

TEST(ScanBedPrimitiveSkew, OutliersOutweighedByNearbyLikePrimitives) {
  // Primitive 0 (120 pixels) is a thin outlier whose band (rows 0 ... 59 of
  // its x range) holds in-window neighbours 1 and 2 of the same kind (1920
  // pixels); 3 lies off the band.
  Bed bed({{20, 20, 80, 22}, {20, 26, 80, 46}, {20, 47, 80, 59}, {40, 65, 50, 75}});
  const int n = 4;
  for (int i = 0; i < n; ++i) bed.P(i).solid = 0;
  bool inWindow[n] = {false, true, true, true};
  int clusterOf[n] = {0, 0, 0, 0};
  int weights[n] = {10, 10, 10, 10};
  struct Case {
    const char* what;
    double skew;
    int outliersLeft;
  };
  const Case cases[] = {
      {"2 degrees off: factor 5 is met", 2.0 * kDegree, 0},
      {"4 degrees off: factor 10 is met", 4.0 * kDegree, 0},
      {"6 degrees off: always stays", 6.0 * kDegree, 1},
  };
  for (const Case& c : cases) {
    bed.P(0).skew = c.skew;
    bool outliers[n] = {};
    int left = -1;
    EXPECT_EQ(bed.a.FullyEvaluateSkewOutliersBasedOnTypingAndGrouping(n, inWindow, outliers, 0, clusterOf, weights,
                                                                      -0.5 * kDegree, 0.5 * kDegree, 4, left),
              0)
        << c.what;
    EXPECT_EQ(left, c.outliersLeft) << c.what;
    EXPECT_EQ(outliers[0], c.outliersLeft == 1) << c.what;
  }
  // Neighbours of another kind do not count: the outlier stays.
  bed.P(1).solid = bed.P(2).solid = 1;
  bed.P(0).skew = 2.0 * kDegree;
  bool outliers[n] = {};
  int left = -1;
  bed.a.FullyEvaluateSkewOutliersBasedOnTypingAndGrouping(n, inWindow, outliers, 0, clusterOf, weights,
                                                          -0.5 * kDegree, 0.5 * kDegree, 4, left);
  EXPECT_EQ(left, 1);
  // A weighted-member count that does not match changes nothing.
  left = -1;
  bed.a.FullyEvaluateSkewOutliersBasedOnTypingAndGrouping(n, inWindow, outliers, 0, clusterOf, weights,
                                                          -0.5 * kDegree, 0.5 * kDegree, 3, left);
  EXPECT_EQ(left, -1);
}

TEST(ScanBedPrimitiveSkew, NearbyBandAlongTheTextDirection) {
  // A wide primitive looks along x within its own x range, in a band of its
  // width centred on it; a tall one looks across.
  Bed bed({{40, 30, 60, 34}, {40, 39, 60, 45}, {70, 30, 80, 34}, {45, 0, 50, 10}});
  bool eligible[4] = {true, true, true, true};
  bool nearby[4] = {};
  int count = -1;
  bed.a.DetermineNearbyLikeRegionPrimitives(0, 4, bed.a.regionPrimitives, nearby, count, eligible);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(nearby[1]);
  EXPECT_FALSE(nearby[2]);
  bool stands = false;
  bed.a.DetermineIfRegionSkewIsOverwhelmedByNearbyLikeRegionPrimitives(0, 4, bed.a.regionPrimitives, nearby, count,
                                                                       1.0, stands);
  EXPECT_FALSE(stands);  // 120 pixels against 80
  bed.a.DetermineIfRegionSkewIsOverwhelmedByNearbyLikeRegionPrimitives(0, 4, bed.a.regionPrimitives, nearby, count,
                                                                       2.0, stands);
  EXPECT_TRUE(stands);
}

TEST(ScanBedPrimitiveSkew, ClusterSkews) {
  // No container: one cluster; skews within 2.5 degrees give their
  // weighted mean.
  {
    Bed bed({{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}});
    bed.P(0).skew = 1.0 * kDegree;
    bed.P(1).skew = 3.5 * kDegree;
    bed.P(2).skew = 0.0;
    int weights[3] = {10, 10, 0};
    ASSERT_EQ(bed.a.AssignSkewUsingBackgroundsAndPrioritizedClusters(weights), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(bed.P(i).skew, 2.25 * kDegree, 1e-12) << i;
      EXPECT_EQ(bed.P(i).skewAssigned, 1) << i;
    }
    EXPECT_NEAR(bed.a.documentSkew, 2.25 * kDegree, 1e-12);
  }
  // One weighted cluster at 0.3 degree: it and the bed become 0, the
  // unweighted background cluster keeps 0.3 degree.
  {
    Bed bed({{0, 0, 100, 80}, {10, 10, 40, 20}, {50, 10, 90, 20}});
    bed.P(0).isBackground = 1;
    bed.P(0).parentIndex = 0;
    bed.P(1).parentIndex = bed.P(2).parentIndex = 0;
    bed.P(1).skew = bed.P(2).skew = 0.3 * kDegree;
    int weights[3] = {0, 10, 10};
    ASSERT_EQ(bed.a.AssignSkewUsingBackgroundsAndPrioritizedClusters(weights), 0);
    EXPECT_NEAR(bed.P(0).skew, 0.3 * kDegree, 1e-12);
    EXPECT_EQ(bed.P(1).skew, 0.0);
    EXPECT_EQ(bed.P(2).skew, 0.0);
    EXPECT_EQ(bed.a.documentSkew, 0.0);
  }
  // An outlier 6 degrees from the window splits off into a cluster appended
  // during the walk and keeps its own skew; the others keep theirs.
  {
    Bed bed({{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}, {60, 40, 90, 50}});
    bed.P(3).skew = 6.0 * kDegree;
    int weights[4] = {10, 10, 10, 10};
    ASSERT_EQ(bed.a.AssignSkewUsingBackgroundsAndPrioritizedClusters(weights), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bed.P(i).skew, 0.0) << i;
    EXPECT_NEAR(bed.P(3).skew, 6.0 * kDegree, 1e-12);
    EXPECT_EQ(bed.a.documentSkew, 0.0);
  }
}

TEST(ScanBedPrimitiveSkew, SolidRectanglesWeighByTheirPerimeter) {
  // At 100 dpi a rectangle needs a perimeter of 200 to count; a lone
  // weighted primitive then sets the bed skew.
  struct Case {
    const char* what;
    std::vector<int> box;
    double bedSkew;
  };
  const Case cases[] = {
      {"perimeter 40: weight 0", {10, 10, 20, 20}, 0.0},
      {"perimeter 200", {10, 10, 70, 50}, 0.02},
      {"on the border, less its border pixels", {0, 0, 60, 40}, 0.02},
  };
  for (const Case& c : cases) {
    Bed bed({c.box});
    bed.P(0).solid = 1;
    bed.P(0).skew = 0.02;
    bed.P(0).skewAssigned = 1;
    ASSERT_EQ(bed.a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives(), 0) << c.what;
    EXPECT_NEAR(bed.a.documentSkew, c.bedSkew, 1e-12) << c.what;
    EXPECT_NEAR(bed.P(0).skew, c.bedSkew, 1e-12) << c.what;
  }
  // A non-solid primitive without a threshold map runs through every step.
  Bed bed({{10, 10, 70, 50}});
  bed.P(0).solid = 0;
  EXPECT_EQ(bed.a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives(), 0);
}

}  // namespace

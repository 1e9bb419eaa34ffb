#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::SetRectangle;

constexpr double kDegree = 0.017453292519943295;

// A bed (100 x 80 unless given) at 100 dpi with primitives given as boxes.
struct Bed {
  ScanBedAnalysis a;
  explicit Bed(const std::vector<std::vector<int>>& boxes, int columns = 100, int rows = 80) {
    a.columns = columns;
    a.rows = rows;
    a.xResolution = a.yResolution = 100;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(boxes.size());
    a.regionPrimitiveCount = static_cast<int>(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      a.regionPrimitives[i] = AnalysisCreate<RegionPrimitive>();
      SetRectangle(*a.regionPrimitives[i], boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], rows, columns);
    }
  }
  RegionPrimitive& P(int i) { return *a.regionPrimitives[i]; }
  // A threshold map that reads the band of background level 1 everywhere.
  void PlainThresholds() {
    a.pixelCount = a.columns * a.rows;
    a.thresholdCount = 8;
    a.grayThresholdMap = AnalysisNew<unsigned char>(static_cast<std::size_t>(a.pixelCount));
    std::fill(a.grayThresholdMap, a.grayThresholdMap + a.pixelCount, 255);
  }
  // Ink (outside every band) on [x0, x1) x [y0, y1).
  void Ink(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) a.grayThresholdMap[y * a.columns + x] = 0;
  }
};

// The outline of a w x h rectangle centred on (cx, cy), turned by `angle`.
void SetTurnedRectangle(RegionPrimitive& p, double cx, double cy, double w, double h, double angle, int rows,
                        int columns) {
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<int> xs, ys;
  for (auto [u, v] : {std::pair{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}}) {
    xs.push_back(static_cast<int>(std::lround(cx + u * w * c - v * h * s)));
    ys.push_back(static_cast<int>(std::lround(cy + u * w * s + v * h * c)));
  }
  AnalysisFree(p.xVertices);
  AnalysisFree(p.yVertices);
  AnalysisFree(p.scanLineRowEnds);
  AnalysisFree(p.scanLineXValues);
  dravik_test::SetOutline(p, xs, ys, rows, columns);
}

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
  // Two outliers split off together; the appended cluster, walked in its
  // turn, splits again. An unweighted primitive inside the first outlier's
  // box goes with it; every primitive ends with its own cluster's skew.
  {
    Bed bed({{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}, {60, 40, 90, 50}, {5, 60, 25, 75}, {65, 42, 80, 48}});
    bed.P(3).skew = 6.0 * kDegree;
    bed.P(4).skew = 12.0 * kDegree;
    int weights[6] = {10, 10, 10, 10, 5, 0};
    ASSERT_EQ(bed.a.AssignSkewUsingBackgroundsAndPrioritizedClusters(weights), 0);
    const double expected[6] = {0.0, 0.0, 0.0, 6.0 * kDegree, 12.0 * kDegree, 6.0 * kDegree};
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(bed.P(i).skew, expected[i], 1e-12) << i;
      EXPECT_EQ(bed.P(i).skewAssigned, 1) << i;
    }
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

TEST(ScanBedPrimitiveSkew, BorderPixelsLeaveTheRectangleWeight) {
  // Rectangle 0 on the top-left corner weighs 200 - 60 - 39 = 101, rectangle
  // 1 inside weighs 200: the cluster mean shows the weights.
  Bed bed({{0, 0, 60, 40}, {35, 35, 95, 75}});
  const double skews[2] = {0.02, 0.03};
  for (int i = 0; i < 2; ++i) {
    bed.P(i).solid = 1;
    bed.P(i).skew = skews[i];
  }
  ASSERT_EQ(bed.a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives(), 0);
  const double mean = (0.02 * 101 + 0.03 * 200) / 301;
  EXPECT_NEAR(bed.a.documentSkew, mean, 1e-12);
  EXPECT_NEAR(bed.P(0).skew, mean, 1e-12);

  // A rectangle too small to weigh keeps its skew state: placed in no
  // cluster (its background lies outside the list) nothing else touches it.
  Bed small({{0, 0, 100, 80}, {10, 10, 20, 20}});
  small.P(0).isBackground = 1;
  small.P(0).parentIndex = 0;
  small.P(1).solid = 1;
  small.P(1).parentIndex = -1;
  small.P(1).skew = 0.02;
  small.P(1).skewAssigned = 1;
  ASSERT_EQ(small.a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives(), 0);
  EXPECT_EQ(small.P(1).skewAssigned, 1);
  EXPECT_EQ(small.P(1).skew, 0.02);
}

TEST(ScanBedPrimitiveSkew, NonsolidEdgesAndOrientation) {
  // Non-solid primitives without ink (the threshold map reads their
  // background's band), so the blob pairs never weigh. Strong edges that
  // decide the orientation keep their skew. A 160 x 40 block's long edges
  // are strong too (about 320 samples against a threshold near 290), but
  // lead the short ones by less than that threshold: the orientation stays
  // open, the blob pairs are asked and take the skew away.
  struct Case {
    const char* what;
    double w, h;
    bool decided;
    double skew;
  };
  const double turn = 2.0 * kDegree;
  const Case cases[] = {
      {"wide: portrait by its edges", 200, 30, true, turn},
      {"4 : 1, orientation open: skew removed", 160, 40, false, 0.0},
  };
  for (const Case& c : cases) {
    Bed bed({{0, 0, 300, 200}, {0, 0, 1, 1}}, 300, 200);
    bed.PlainThresholds();
    bed.P(0).isBackground = 1;
    bed.P(0).parentIndex = 0;
    bed.P(0).backgroundLevel = 1;
    RegionPrimitive& p = bed.P(1);
    SetTurnedRectangle(p, 150, 100, c.w, c.h, turn, 200, 300);
    p.solid = 0;
    p.parentIndex = 0;
    ASSERT_EQ(bed.a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives(), 0) << c.what;
    EXPECT_EQ(p.orientationDecided, c.decided ? 1 : 0) << c.what;
    if (c.decided) {
      EXPECT_EQ(p.portrait, 1) << c.what;
    }
    EXPECT_NEAR(bed.a.documentSkew, c.skew, 0.5 * kDegree) << c.what;
    EXPECT_NEAR(p.skew, c.skew, 0.5 * kDegree) << c.what;
  }

  // On the right border the right edge is left out: what remains (bottom,
  // top and left) decides portrait; one pixel in, the right edge counts
  // and the orientation stays open.
  for (int right : {300, 299}) {
    Bed bed({{0, 0, 300, 200}, {right - 120, 50, right, 80}}, 300, 200);
    bed.PlainThresholds();
    bed.P(0).isBackground = 1;
    bed.P(0).parentIndex = 0;
    bed.P(0).backgroundLevel = 1;
    bed.P(1).solid = 0;
    bed.P(1).parentIndex = 0;
    ASSERT_EQ(bed.a.AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives(), 0) << right;
    EXPECT_EQ(bed.P(1).orientationDecided, right == 300 ? 1 : 0) << right;
  }
}

TEST(ScanBedPrimitiveSkew, ClustersAlongTheBackgroundHierarchy) {
  // Background 0 holds primitive 1 and background 2, which holds primitive
  // 3: four clusters, two of them weighted (1 and 3).
  struct Case {
    const char* what;
    double skew3;
    double skews[4];
    double bedSkew;
  };
  const double mean = (30 * 1.0 + 10 * 2.0) / 40 * kDegree;
  const Case cases[] = {
      // Within 1.25 degrees: every cluster and the bed take the mean.
      {"within 1.25 degrees", 2.0 * kDegree, {mean, mean, mean, mean}, mean},
      // Farther apart: each background takes the skew of its own weighted
      // child; the bed follows the heavier cluster.
      {"reconciled along the hierarchy",
       4.0 * kDegree,
       {1.0 * kDegree, 1.0 * kDegree, 4.0 * kDegree, 4.0 * kDegree},
       1.0 * kDegree},
  };
  for (const Case& c : cases) {
    Bed bed({{0, 0, 100, 80}, {5, 5, 45, 20}, {50, 5, 95, 75}, {55, 30, 90, 40}});
    bed.P(0).isBackground = bed.P(2).isBackground = 1;
    bed.P(0).parentIndex = 0;
    bed.P(1).parentIndex = bed.P(2).parentIndex = 0;
    bed.P(3).parentIndex = 2;
    bed.P(1).skew = 1.0 * kDegree;
    bed.P(3).skew = c.skew3;
    int weights[4] = {0, 30, 0, 10};
    ASSERT_EQ(bed.a.AssignSkewUsingBackgroundsAndPrioritizedClusters(weights), 0) << c.what;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(bed.P(i).skew, c.skews[i], 1e-12) << c.what << " " << i;
      EXPECT_EQ(bed.P(i).skewAssigned, 1) << c.what << " " << i;
    }
    EXPECT_NEAR(bed.a.documentSkew, c.bedSkew, 1e-12) << c.what;
  }
}

TEST(ScanBedPrimitiveSkew, OrientationFromTextLineCounts) {
  // A 100 x 60 primitive on a background; ink of text lines 6 rows (or
  // columns) thick at a pitch of 12. Across, regular lines are counted;
  // down, they merge into one block.
  struct Case {
    const char* what;
    int lines;
    bool sideways, grid;
    int decided, portrait;
  };
  const Case cases[] = {
      {"five lines across", 5, false, false, 1, 1},
      {"seven columns down", 7, true, false, 1, 0},
      {"four lines: open", 4, false, false, 0, 1},
      // Five by five dots count five lines both ways: open.
      {"equal counts: open", 5, false, true, 0, 1},
  };
  for (const Case& c : cases) {
    Bed bed({{0, 0, 120, 80}, {10, 10, 110, 70}}, 120, 80);
    bed.PlainThresholds();
    bed.P(0).isBackground = 1;
    bed.P(0).parentIndex = 0;
    RegionPrimitive& p = bed.P(1);
    p.parentIndex = 0;
    p.backgroundLevel = 1;
    for (int k = 0; k < c.lines; ++k) {
      const int at = 12 + 12 * k;
      if (c.grid)
        for (int j = 0; j < 5; ++j) bed.Ink(12 + 12 * j, at, 18 + 12 * j, at + 6);
      else if (c.sideways)
        bed.Ink(at, 12, at + 6, 68);
      else
        bed.Ink(12, at, 100, at + 6);
    }
    int counts[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
      int largest = 0, smallest = 0;
      double mean = 0, fraction = 0;
      bed.a.CalculateRegionPrimitiveProjectionProfileInformation(largest, smallest, mean, counts[k], fraction, 1,
                                                                 90 * k);
    }
    if (c.grid) {
      EXPECT_EQ(counts[0], 5);
      EXPECT_EQ(counts[1], 5);
    } else {
      EXPECT_EQ(counts[c.sideways ? 1 : 0], c.lines) << c.what;
      EXPECT_LE(counts[c.sideways ? 0 : 1], 1) << c.what;
    }
    ASSERT_EQ(bed.a.OrientationFromProjectionProfiles(1), 0) << c.what;
    EXPECT_EQ(p.orientationDecided, c.decided) << c.what;
    EXPECT_EQ(p.portrait, c.portrait) << c.what;
  }
}

TEST(ScanBedPrimitiveSkew, BandOfTheBackgroundUnderAPrimitive) {
  // Primitive 0 lies on 1, 1 on 2 and so on; the first background of the
  // chain gives its level when at most 11 links away.
  for (int links : {1, 11, 12}) {
    std::vector<std::vector<int>> boxes(static_cast<std::size_t>(links + 1), std::vector<int>{0, 0, 5, 5});
    Bed bed(boxes);
    for (int i = 0; i < links; ++i) bed.P(i).parentIndex = i + 1;
    bed.P(links).isBackground = 1;
    bed.P(links).parentIndex = links;
    bed.P(links).backgroundLevel = 3;
    EXPECT_EQ(bed.a.BackgroundLevelUnderPrimitive(0), links <= 11 ? 3 : 0) << links;
  }
  Bed bed({{0, 0, 5, 5}});
  bed.P(0).parentIndex = 4;  // outside the list
  EXPECT_EQ(bed.a.BackgroundLevelUnderPrimitive(0), 0);
  EXPECT_EQ(bed.a.BackgroundLevelUnderPrimitive(1), 0);

  struct Case {
    int thresholds, level;
    unsigned char value;
  };
  const Case cases[] = {{8, 1, 255}, {8, 2, 127}, {8, 8, 1}, {8, 0, 0}, {8, 9, 0},
                        {4, 4, 31},  {4, 5, 0},   {9, 1, 0}, {8, -1, 0}};
  for (const Case& c : cases) {
    bed.a.thresholdCount = c.thresholds;
    EXPECT_EQ(bed.a.BandValueOfBackgroundLevel(c.level), c.value) << c.thresholds << " " << c.level;
  }
}

}  // namespace

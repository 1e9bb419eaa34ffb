/*
 * Checks the skew search from its small numeric helpers up to whole estimates on drawn shapes. The
 * helpers turn the offset between two points into a quarter-degree bin, pick the peak bin and
 * judge its lead as a p-value; the estimates do this over an outline's pixels or over region
 * centroids, and are held to the angle the shape was drawn at. Many outputs start at values no
 * result would have, such as 9 or 7.0, to tell a written result from one left alone. Regions are
 * tagged before the centroid line is measured, because the solid flag decides which of them take
 * part. The last tests hold the kept offset table to the directly computed answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Dravik/layout/NormalTable.h"
#include "Dravik/layout/PairBinTable.h"
#include "Dravik/layout/SkewHistogram.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

// One histogram bin in radians. The digits part from pi / 720 (0.00436332312998582) near the end,
// by far more than the 4 units in the last place that EXPECT_DOUBLE_EQ forgives, so the literal
// cannot be swapped for that expression.
constexpr double kQuarterDegree = 0.004363323129986111;

std::vector<int> EmptyHistogram() { return std::vector<int>(layout::kSkewBins, 0); }

TEST(CropSkew, NormalTableIsTheRoundedNormalArea) {
  for (int i = 0; i < layout::kNormalTableEntries; ++i) {
    const double z = i / 10.0;
    // Entry i is the area under the normal curve from 0 to i / 10, rounded to four places, so the
    // match is to the rounded figure and not to the exact integral.
    EXPECT_DOUBLE_EQ(layout::kNormalTable[i], std::round(0.5 * std::erf(z / std::sqrt(2.0)) * 1e4) / 1e4) << z;
  }
  // Fixed figures as well, so that a slip in the formula above cannot hide the same slip in the
  // table.
  EXPECT_DOUBLE_EQ(layout::kNormalTable[10], 0.3413);
  EXPECT_DOUBLE_EQ(layout::kNormalTable[19], 0.4713);
  EXPECT_DOUBLE_EQ(layout::kNormalTable[20], 0.4772);
}

TEST(CropSkew, TwoSidedProbability) {
  const double* t = layout::kNormalTable;
  // Between entries the table is interpolated linearly: 0.4713 + 0.6 * (0.4772 - 0.4713) =
  // 0.47484, doubled to 0.94968. The exact integral would give about 0.95000 and fail here.
  EXPECT_NEAR(layout::TwoSidedNormalProbability(t, 1.96), 0.94968, 1e-12);
  // Beyond the table the missing tail starts at 0.001 and shrinks by a factor of 0.75 per step;
  // 4.0 lies nine steps out.
  EXPECT_NEAR(layout::TwoSidedNormalProbability(t, 4.0), 2 * (0.5 - 0.001 * std::pow(0.75, 9)), 1e-12);
  EXPECT_DOUBLE_EQ(layout::TwoSidedNormalProbability(t, 1.0), 2 * 0.3413);
  EXPECT_DOUBLE_EQ(layout::TwoSidedNormalProbability(t, 3.12), 2 * 0.499);  // n rounds to 0
  EXPECT_DOUBLE_EQ(layout::TwoSidedNormalProbability(t, 0.0), 0.0);
  // A negative z gives 0, not the value of its mirror image.
  EXPECT_DOUBLE_EQ(layout::TwoSidedNormalProbability(t, -2.0), 0.0);
}

TEST(CropSkew, PairAngles) {
  struct Case {
    double dx, dy;
    int bin;
  };
  // Bin 180 is no skew and each bin is a quarter degree, so -45 to 45 degrees fill bins 0 to 360.
  // For (10, 1) 5.71 / 0.25 = 22.8 rounds to 23. The steep (1, 10) stands at 84.29 degrees, which
  // is 5.71 short of vertical, and lands at 180 - 23.
  const Case cases[] = {
      {0.0, 7.0, 180},   // exactly above each other
      {5.0, 1e-7, 180},  // on one row
      {10.0, 10.0, 360}, {10.0, -10.0, 0}, {-10.0, 10.0, 0},
      {10.0, 1.0, 180 + 23},  // atan(0.1) = 5.71 degrees
      {1.0, 10.0, 180 - 23},  // steep pairs fold to the other side
  };
  for (const Case& c : cases) {
    auto h = EmptyHistogram();
    layout::CountPairAngle(h.data(), c.dx, c.dy);
    EXPECT_EQ(h[c.bin], 1) << c.dx << "," << c.dy;
  }
}

TEST(CropSkew, PeakToSkewAndFloor) {
  struct Case {
    std::string name;
    std::vector<int> peaks;  // counters set to 10
    double skew;
    int peak;
  };
  // With equal peaks the lower bin is reported. Bins 190 and 193 average to 191.5, which is 11.5
  // bins from 180; at 5 apart the skew is 0, yet the peak is still reported as 190.
  const Case cases[] = {
      {"empty", {}, 0.0, 0},
      {"single", {200}, 20 * kQuarterDegree, 200},
      {"equal 3 apart: midpoint", {190, 193}, 11.5 * kQuarterDegree, 190},
      {"equal 5 apart: none", {190, 195}, 0.0, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = EmptyHistogram();
    for (int b : c.peaks) h[b] = 10;
    // No bin has the index -1, so the empty case shows that the peak is written as 0 even when
    // nothing was counted.
    int peak = -1;
    EXPECT_DOUBLE_EQ(layout::PeakToSkew(h.data(), peak), c.skew);
    EXPECT_EQ(peak, c.peak);
  }
  // Two bins, half a degree, either side of 180 become exactly 0; three bins, 0.75 degree, pass
  // through with their sign.
  EXPECT_EQ(layout::FloorSmallSkew(layout::SkewBinAngle(182)), 0.0);
  EXPECT_EQ(layout::FloorSmallSkew(layout::SkewBinAngle(178)), 0.0);
  EXPECT_DOUBLE_EQ(layout::FloorSmallSkew(layout::SkewBinAngle(183)), 3 * kQuarterDegree);
  EXPECT_DOUBLE_EQ(layout::FloorSmallSkew(layout::SkewBinAngle(177)), -3 * kQuarterDegree);
}

TEST(CropSkew, PValueOfPeak) {
  ZudevoduvAnalysis a;
  auto h = EmptyHistogram();
  double p = 5.0;
  EXPECT_EQ(a.ZudevoduvComputePValueOfSkew(h.data(), layout::kSkewBins, 200, p), 0);
  EXPECT_EQ(p, 0.0);  // flat: no lead
  h[200] = 100;
  h[201] = 90;  // inside the peak's neighbourhood
  h[10] = 1;
  // Bin 201 does not count as a rival although it holds 90; against the 1 in bin 10 the peak's
  // lead is near certain.
  EXPECT_EQ(a.ZudevoduvComputePValueOfSkew(h.data(), layout::kSkewBins, 200, p), 0);
  EXPECT_GT(p, 0.99);
  p = 5.0;
  // The bins run from 0 to 360, so 361 is the first index past the end. The call fails, but still
  // clears p.
  EXPECT_EQ(a.ZudevoduvComputePValueOfSkew(h.data(), layout::kSkewBins, 361, p), -1);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(a.ZudevoduvComputePValueOfSkew(h.data(), 0, 0, p), -1);
  EXPECT_EQ(a.ZudevoduvComputePValueOfSkew(h.data(), layout::kSkewBins, -1, p), -1);
}

TEST(CropSkew, AliasCheck) {
  // Background 2, 3, 2, 3, ...; a spike of 50 at 0 degrees.
  auto background = [] {
    auto h = EmptyHistogram();
    for (int i = 0; i < layout::kSkewBins; ++i) h[i] = 2 + i % 2;
    h[180] = 50;
    return h;
  };
  ZudevoduvAnalysis a;
  {
    SCOPED_TRACE("real peak elsewhere: spike lowered to the mean of the others");
    // Windows of three bins are compared: 30 + 40 + 30 = 100 here against 3 + 50 + 3 = 56 round
    // the spike.
    auto h = background();
    h[189] = 30;
    h[190] = 40;
    h[191] = 30;
    double sum = 0;
    int n = 0;
    for (int i = 0; i < layout::kSkewBins; ++i)
      if (i != 180 && (i < 189 || i > 191)) sum += h[i], ++n;
    EXPECT_EQ(a.ZudevoduvCheckForAliasSkewAngles(h.data(), layout::kSkewBins, 4), 0);
    EXPECT_EQ(h[180], a.ZudevoduvRoundedValue(sum / n));
  }
  {
    SCOPED_TRACE("best window on the spike: kept");
    auto h = background();
    // A lone 40 makes a window of 3 + 40 + 3 = 46, short of the spike's 56, though the bin itself
    // is high.
    h[190] = 40;
    EXPECT_EQ(a.ZudevoduvCheckForAliasSkewAngles(h.data(), layout::kSkewBins, 4), 0);
    EXPECT_EQ(h[180], 50);
  }
  {
    SCOPED_TRACE("weak peak elsewhere: kept");
    auto h = background();
    h[180] = 60;
    h[189] = h[190] = h[191] = 25;  // window 75 beats the spike's window, but 25 barely leads 3
    // Raises the field the peak must stand out from to 22. Bin 189 is 27 * 7 and is set to 22 too,
    // so the peak's window is 22 + 25 + 25 = 72, still above the spike's 3 + 60 + 3 = 66.
    for (int i = 0; i < layout::kSkewBins; i += 7) h[i] = 22;
    h[180] = 60;
    EXPECT_EQ(a.ZudevoduvCheckForAliasSkewAngles(h.data(), layout::kSkewBins, 4), 0);
    EXPECT_EQ(h[180], 60);
  }
  {
    SCOPED_TRACE("other histogram sizes are left alone");
    auto h = background();
    h[190] = 40;
    h[189] = h[191] = 30;
    // The peak is the one that lowers the spike in the first block, so only the size of 360 keeps
    // the spike here. The call still returns 0.
    EXPECT_EQ(a.ZudevoduvCheckForAliasSkewAngles(h.data(), 360, 4), 0);
    EXPECT_EQ(h[180], 50);
  }
}

TEST(CropSkew, NumberOfSkewsUsed) {
  struct Case {
    std::vector<double> weights;
    int count;
  };
  const Case cases[] = {
      {{100, 90, 30}, 2},          // 30 / 90 < 0.4
      {{100, 90, 80}, 3},          // no drop
      {{100, 30}, 1},
      {{100, 95, 90, 10}, 3},
      {{100, 50, 30, 29}, 2},      // the drop 50 -> 30 is large and 30 / 100 < 0.4
      {{100, 60, 59, 58}, 4},      // a large drop but 60 / 100 stays
      {{0, 0, 0}, 1},              // nothing to compare: the ratio stays 0
      {{100}, 1},
  };
  ZudevoduvAnalysis a;
  for (const Case& c : cases) {
    // The call takes pointers it may write through, so each case works on copies.
    std::vector<double> w = c.weights, s(w.size(), 0.0);
    int count = static_cast<int>(w.size());
    // The count goes in as the number of candidates and comes back as the number to use.
    EXPECT_EQ(a.ZudevoduvFindNSkewsUsed(s.data(), w.data(), count), 0);
    EXPECT_EQ(count, c.count) << ::testing::PrintToString(c.weights);
  }
}

TEST(CropSkew, TaggingLimits) {
  struct Case {
    int w, h;
    bool list, array;  // solid in the half-inch (list) and one-inch (array) forms
  };
  // At 300 dpi the limits are 150 and 300 pixels. One side above the limit is enough, and a side
  // equal to it is not: 151 x 10 is solid in the list form, 150 x 150 is not.
  const Case cases[] = {
      {151, 10, true, false}, {150, 150, false, false}, {10, 151, true, false},
      {300, 300, true, false}, {301, 10, true, true},   {10, 301, true, true},
  };
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  for (const Case& c : cases) {
    RegionPolygon r;
    r.m_Xmin = 5, r.m_Xmax = 5 + c.w, r.m_Ymin = 7, r.m_Ymax = 7 + c.h;
    RegionPolygon* list[] = {&r};
    // The flag starts as the opposite of the expected one, so a call that leaves it alone fails.
    r.m_Solidflag = !c.list;
    EXPECT_EQ(a.ZudevoduvTagRegionsForNonSolidSkewDetection(list, 1), 0);
    EXPECT_EQ(r.m_Solidflag, c.list) << c.w << "x" << c.h;
    r.m_Solidflag = !c.array;
    EXPECT_EQ(a.ZudevoduvTagRegionsForNonSolidSkewDetection(&r, 1), 0);
    EXPECT_EQ(r.m_Solidflag, c.array) << c.w << "x" << c.h;
  }
}

// Ten small squares whose centroids rise 1 pixel per 10 across, and one
// large region that the tagging makes solid.
class NonsolidRegions : public ::testing::Test {
 protected:
  // At 100 dpi the solid limits are 50 and 100 pixels, so both forms of the tagging leave the
  // 10-pixel squares non-solid and make the 300 x 190 region solid. The squares' centroids lie at
  // (30i + 5, 3i + 15), a slope of 0.1.
  void SetUp() override {
    a.m_x_resolution = a.m_y_resolution = 100;
    a.m_width = a.m_height = 400;
    regions = std::make_unique<RegionPolygon[]>(kCount);
    for (int i = 0; i < kCount - 1; ++i)
      dravik_test::SetRectangle(regions[i], 30 * i, 3 * i + 10, 30 * i + 10, 3 * i + 20, a.m_height, a.m_width);
    dravik_test::SetRectangle(regions[kCount - 1], 0, 200, 300, 390, a.m_height, a.m_width);
    for (int i = 0; i < kCount; ++i) list.push_back(&regions[i]);
  }
  static constexpr int kCount = 11;
  ZudevoduvAnalysis a;
  std::unique_ptr<RegionPolygon[]> regions;
  // Borrowed pointers into the array above, which owns the records.
  std::vector<RegionPolygon*> list;
};

TEST_F(NonsolidRegions, BothFormsMeasureTheCentroidLine) {
  // A slope of 0.1 is 5.71 degrees, which falls in the bin 23 above the middle.
  const double expected = layout::SkewBinAngle(180 + 23);
  a.ZudevoduvTagRegionsForNonSolidSkewDetection(list.data(), kCount);
  // Without the flag the large region's centroid, far below the line of squares, would join the
  // pairs.
  ASSERT_TRUE(regions[kCount - 1].m_Solidflag);
  double skew = 1.0, p = 0.0;
  EXPECT_EQ(a.ZudevoduvNonsolidSkewEstimate(list.data(), kCount, skew, p), 0);
  EXPECT_DOUBLE_EQ(skew, expected);
  EXPECT_GT(p, 0.99);

  // The array form has its own size limit, so the regions are tagged again by that form before it
  // estimates.
  a.ZudevoduvTagRegionsForNonSolidSkewDetection(regions.get(), kCount);
  skew = 1.0, p = 0.0;
  EXPECT_EQ(a.ZudevoduvNonsolidSkewEstimate(regions.get(), kCount, skew, p), 0);
  EXPECT_DOUBLE_EQ(skew, expected);
  EXPECT_GT(p, 0.99);
}

TEST_F(NonsolidRegions, FewRegionsAndRegionsWithoutArrays) {
  double skew = 1.0, p = 7.0;
  // One region makes no pair: the skew is cleared and p is left as it was.
  EXPECT_EQ(a.ZudevoduvNonsolidSkewEstimate(list.data(), 1, skew, p), 0);
  EXPECT_EQ(skew, 0.0);
  EXPECT_EQ(p, 7.0);
  // A bare nullptr would fit both the list and the array form; the cast picks the list.
  EXPECT_EQ(a.ZudevoduvNonsolidSkewEstimate(static_cast<RegionPolygon**>(nullptr), 5, skew, p), 0);
  // Records without outline arrays are empty: their centroids are the origin.
  RegionPolygon empty[3];
  EXPECT_EQ(a.ZudevoduvNonsolidSkewEstimate(empty, 3, skew, p), 0);
  EXPECT_EQ(skew, 0.0);
}

TEST_F(NonsolidRegions, AllocationFailures) {
  // Tagging stays outside the repeated run, so that only the estimate meets the failures.
  a.ZudevoduvTagRegionsForNonSolidSkewDetection(list.data(), kCount);
  dravik_test::FailEachAllocationInTurn([&](int) {
    double skew = 0.0, p = 0.0;
    return a.ZudevoduvNonsolidSkewEstimate(list.data(), kCount, skew, p);
  });
}

// The outline of a w × h rectangle turned by `degrees` about its centre,
// one pixel per step along each side.
std::vector<unsigned char> TurnedOutline(int width, int height, double cx, double cy, double w, double h,
                                         double degrees) {
  std::vector<unsigned char> map(static_cast<size_t>(width) * height, 0);
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  // The first corner is repeated at the end so that the fourth side closes the outline.
  const double corners[5][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}, {-w / 2, -h / 2}};
  for (int side = 0; side < 4; ++side) {
    // Both sides must be longer than 0, since the steps below divide by this length.
    const double len = std::hypot(corners[side + 1][0] - corners[side][0], corners[side + 1][1] - corners[side][1]);
    for (int k = 0; k <= static_cast<int>(len); ++k) {
      const double u = corners[side][0] + (corners[side + 1][0] - corners[side][0]) * k / len;
      const double v = corners[side][1] + (corners[side + 1][1] - corners[side][1]) * k / len;
      // Rows count downwards, so a positive turn lowers the right end. For a 600 x 400 outline at
      // 3 degrees about (350, 250), the corner (-300, -200) comes to (60.88, 34.57) and marks
      // pixel (60, 34). A plain cast would round -0.5 up to 0 and draw a point from outside the
      // map on its edge; floor sends it to -1, which the test below drops.
      const int x = static_cast<int>(std::floor(cx + u * c - v * s));
      const int y = static_cast<int>(std::floor(cy + u * s + v * c));
      if (x >= 0 && x < width && y >= 0 && y < height) map[static_cast<size_t>(y) * width + x] = 1;
    }
  }
  return map;
}

TEST(CropSkew, SolidEstimateOfATurnedOutline) {
  struct Case {
    int dpi;
    double degrees;
  };
  // 5 dpi pins the pair spacing of 0 (the sampling treats it as 1).
  const Case cases[] = {{100, 3.0}, {100, -4.0}, {5, 3.0}, {300, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    ZudevoduvAnalysis a;
    a.m_x_resolution = a.m_y_resolution = c.dpi;
    auto map = TurnedOutline(700, 500, 350, 250, 600, 400, c.degrees);
    double skew = 0.0, p = 0.0;
    EXPECT_EQ(a.ZudevoduvFindSolidSkewEstimate(skew, map.data(), 700, 500, p), 0);
    // The estimate comes in quarter-degree bins, so it may miss by one bin; the extra hundredth
    // allows for rounding.
    EXPECT_NEAR(skew, c.degrees * M_PI / 180, 1.01 * kQuarterDegree);
    EXPECT_GT(p, 0.9);
  }
}

TEST(CropSkew, SolidEstimateBadInput) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  std::vector<unsigned char> map(100 * 100, 0);
  // 19 marked pixels are too few for an estimate. That is no error: the skew is cleared, p is left
  // alone and the call returns 0, as it does for a zero width or a null map.
  for (int i = 0; i < 19; ++i) map[i * 100 + i * 3] = 1;
  double skew = 1.0, p = 7.0;
  EXPECT_EQ(a.ZudevoduvFindSolidSkewEstimate(skew, map.data(), 100, 100, p), 0);
  EXPECT_EQ(skew, 0.0);
  EXPECT_EQ(p, 7.0);
  skew = 1.0;
  EXPECT_EQ(a.ZudevoduvFindSolidSkewEstimate(skew, map.data(), 0, 100, p), 0);
  EXPECT_EQ(skew, 0.0);
  EXPECT_EQ(a.ZudevoduvFindSolidSkewEstimate(skew, nullptr, 100, 100, p), 0);
  EXPECT_EQ(p, 7.0);
}

TEST(CropSkew, CandidatesFromTheEdgeMap) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  auto map = TurnedOutline(638, 825, 300, 400, 450, 300, 3.0);
  double skews[3] = {9, 9, 9}, weights[3] = {-1, -1, -1}, p = 0.0;
  EXPECT_EQ(a.ZudevoduvFindSkewCandidatesFromSkewMap(skews, weights, 3, map.data(), 638, 825, p), 0);
  EXPECT_NEAR(skews[0], 3.0 * M_PI / 180, 1.01 * kQuarterDegree);
  EXPECT_GT(p, 0.9);
  // Candidates come strongest first.
  EXPECT_GE(weights[0], weights[1]);
  EXPECT_GE(weights[1], weights[2]);
  // The next candidates lie outside the cleared peak.
  EXPECT_GT(std::fabs(skews[1] - skews[0]), 2.5 * kQuarterDegree);

  std::vector<unsigned char> few(100 * 100, 0);
  for (int i = 0; i < 19; ++i) few[i * 101] = 1;
  double kept[1] = {9}, kw[1] = {-1};
  p = 7.0;
  // With too few pixels the candidates and weights are left untouched, where the solid estimate
  // sets its skew to 0; a caller must give them starting values.
  EXPECT_EQ(a.ZudevoduvFindSkewCandidatesFromSkewMap(kept, kw, 1, few.data(), 100, 100, p), 0);
  EXPECT_EQ(kept[0], 9);
  EXPECT_EQ(kw[0], -1);
  EXPECT_EQ(p, 7.0);
  EXPECT_EQ(a.ZudevoduvFindSkewCandidatesFromSkewMap(kept, kw, 0, map.data(), 638, 825, p), 0);
  EXPECT_EQ(kept[0], 9);

  // This analysis has already worked on a map of this size and keeps its offset table, so the
  // failures here strike the other allocations. The last test fails the table as well, with a
  // fresh analysis each time.
  dravik_test::FailEachAllocationInTurn([&](int) {
    double s[2], w[2], q = 0;
    return a.ZudevoduvFindSkewCandidatesFromSkewMap(s, w, 2, map.data(), 638, 825, q);
  });
  dravik_test::FailEachAllocationInTurn([&](int) {
    double s = 0, q = 0;
    return a.ZudevoduvFindSolidSkewEstimate(s, map.data(), 638, 825, q);
  });
}

// The offset table answers what PairAngleBin answers, the first time and
// from memory, and keeps what it knows while it is large enough; a larger
// map gets a larger table, still right.
TEST(CropSkew, PairBinTableKnowsThePairAngles) {
  layout::PairBinTable table;
  // Width and height grow apart from each other: 61 comes from the fourth size and 70 from the
  // fifth, and neither shrinks when a smaller map follows.
  const int sizes[][2] = {{40, 30}, {20, 10}, {40, 30}, {61, 12}, {5, 70}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size[0] * 1000 + size[1]);
    ASSERT_EQ(table.Reserve(size[0], size[1]), 0);
    EXPECT_GE(table.Width(), size[0]);
    EXPECT_GE(table.Height(), size[1]);
    // The first pass works the bins out and the second reads them back. Rows at or below the first
    // point are enough, since a pair can be taken from its upper point, but the column offset
    // needs both signs: -39 to 39 for a width of 40.
    for (int pass = 0; pass < 2; ++pass)
      for (int dy = 0; dy < size[1]; ++dy)
        for (int dx = 1 - size[0]; dx < size[0]; ++dx)
          ASSERT_EQ(table.Bin(dx, dy), layout::PairAngleBin(dx, dy)) << dx << "," << dy;
  }
  EXPECT_EQ(table.Width(), 61);
  EXPECT_EQ(table.Height(), 70);
  // Without the memory for a larger table it holds nothing, and -1 tells.
  FailAllocationForTests(1);
  // EXPECT and not ASSERT, as a failed ASSERT would leave the test before the reset below and
  // carry the forced failure into later tests.
  EXPECT_EQ(table.Reserve(100, 100), -1);
  ResetAllocationFailureForTests();
  EXPECT_EQ(table.Width(), 0);
  // A failed Reserve does not spoil the table: the next one starts it anew.
  ASSERT_EQ(table.Reserve(7, 7), 0);
  EXPECT_EQ(table.Bin(-6, 2), layout::PairAngleBin(-6, 2));
}

// One analysis keeps its offset table across the skew estimates: maps of
// other sizes, met in any order, give every candidate, weight and p-value a
// fresh analysis gives them.
TEST(CropSkew, KeptOffsetTableGivesTheFreshEstimates) {
  struct Map {
    int width, height;
    std::vector<unsigned char> pixels;
  };
  const Map maps[] = {
      {638, 825, TurnedOutline(638, 825, 300, 400, 450, 300, 3.0)},
      {300, 200, TurnedOutline(300, 200, 150, 100, 250, 150, -6.0)},
      {900, 120, TurnedOutline(900, 120, 450, 60, 800, 90, 1.5)},
      {700, 500, TurnedOutline(700, 500, 350, 250, 600, 400, -2.0)},
  };
  struct Estimate {
    double skews[12], weights[12], p, solid, solidP;
  };
  auto estimate = [](ZudevoduvAnalysis& a, const Map& m) {
    // Zeroed first, so that entries a call does not write still compare equal.
    Estimate e{};
    std::vector<unsigned char> pixels = m.pixels;
    EXPECT_EQ(a.ZudevoduvFindSkewCandidatesFromSkewMap(e.skews, e.weights, 12, pixels.data(), m.width, m.height, e.p),
              0);
    EXPECT_EQ(a.ZudevoduvFindSolidSkewEstimate(e.solid, pixels.data(), m.width, m.height, e.solidP), 0);
    return e;
  };
  // Compared without a tolerance: the table only stores bins that would be computed anyway, so not
  // even the last digit may change.
  auto expectSame = [](const Estimate& x, const Estimate& y) {
    for (int c = 0; c < 12; ++c) {
      EXPECT_EQ(x.skews[c], y.skews[c]) << c;
      EXPECT_EQ(x.weights[c], y.weights[c]) << c;
    }
    EXPECT_EQ(x.p, y.p);
    EXPECT_EQ(x.solid, y.solid);
    EXPECT_EQ(x.solidP, y.solidP);
  };
  std::vector<Estimate> fresh;
  for (const Map& m : maps) {
    ZudevoduvAnalysis a;
    a.m_x_resolution = a.m_y_resolution = 75;
    fresh.push_back(estimate(a, m));
  }
  const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}};
  for (const auto& order : orders) {
    ZudevoduvAnalysis kept;
    kept.m_x_resolution = kept.m_y_resolution = 75;
    // In the second round the table is already as large as the biggest width and height met, so
    // the small maps are read from an oversized table.
    for (int round = 0; round < 2; ++round)
      for (int k : order) {
        SCOPED_TRACE(k);
        expectSame(estimate(kept, maps[k]), fresh[static_cast<std::size_t>(k)]);
      }
  }
  // A fresh analysis whose table cannot be had fails the estimate.
  dravik_test::FailEachAllocationInTurn([&](int) {
    ZudevoduvAnalysis a;
    a.m_x_resolution = a.m_y_resolution = 75;
    std::vector<unsigned char> pixels = maps[0].pixels;
    double s = 0, q = 0;
    return a.ZudevoduvFindSolidSkewEstimate(s, pixels.data(), maps[0].width, maps[0].height, q);
  });
}

}  // namespace

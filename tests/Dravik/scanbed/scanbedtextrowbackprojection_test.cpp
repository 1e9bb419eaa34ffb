#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/LabelPads.h"

namespace {

constexpr auto Row = dravik_test::StripRecord;

// Horizontal rows [ystart, yend) × [xstart, xend): the starting row, one
// above and one below.
struct Block {
  DIRECTIONAL_STATUS row = Row(0, 20, 80, 40, 50);
  DIRECTIONAL_STATUS* above = CreateDirectionalStatusArray(2, 0, true);
  DIRECTIONAL_STATUS* below = CreateDirectionalStatusArray(2, 0, true);
  Block(int aStart, int aEnd, int bStart, int bEnd) {
    above[0] = Row(0, aStart, aEnd, 60, 70);
    above[1] = Row(0, aStart, aEnd, 80, 90);
    below[0] = Row(0, bStart, bEnd, 20, 30);
    below[1] = Row(0, bStart, bEnd, 0, 10);
  }
  ~Block() {
    DestroyDirectionalStatusArray(above, 2);
    DestroyDirectionalStatusArray(below, 2);
  }
};

TEST(ScanBedTextRowBackprojection, ValuesRemoveTheSkewInBlockOrder) {
  ScanBedAnalysis a;
  Block b(22, 78, 18, 81);
  std::vector<double> lo(3), hi(3);
  const double s = 0.01;
  ASSERT_EQ(a.DetermineBackprojectedValuesAllTextRows(&b.row, b.above, b.below, lo.data(), hi.data(), 3, 1, 1, s), 0);
  // Below line, starting row, above line.
  EXPECT_DOUBLE_EQ(lo[0], 18 + s * (20 + s * 18));
  EXPECT_DOUBLE_EQ(hi[1], 80 + s * (40 + s * 80));
  EXPECT_DOUBLE_EQ(lo[2], 22 + s * (60 + s * 22));
  // A vertical block: along y, across x.
  DIRECTIONAL_STATUS v = Row(90, 40, 50, 10, 70);
  ASSERT_EQ(a.DetermineBackprojectedValuesAllTextRows(&v, nullptr, nullptr, lo.data(), hi.data(), 1, 0, 0, s), 0);
  EXPECT_DOUBLE_EQ(lo[0], 10 - s * (40 - s * 10));
  EXPECT_DOUBLE_EQ(hi[0], 70 - s * (40 - s * 70));
  // Counts that do not add up leave the values alone.
  lo.assign(3, -7.0);
  ASSERT_EQ(a.DetermineBackprojectedValuesAllTextRows(&b.row, b.above, b.below, lo.data(), hi.data(), 3, 2, 1, s), 0);
  ASSERT_EQ(a.DetermineBackprojectedValuesAllTextRows(&b.row, b.above, b.below, lo.data(), hi.data(), 0, 0, 0, s), 0);
  EXPECT_EQ(lo, std::vector<double>(3, -7.0));
}

TEST(ScanBedTextRowBackprojection, MarginsFromTheLegitimateWindowOrAllRows) {
  constexpr int kW = 100, kH = 100;
  struct Case {
    const char* what;
    int dpi;
    int aStart, aEnd, bStart, bEnd;  // above and below lines
    int legitA, legitB;
    int lowerFill;  // every lower[] entry, 0 for none
    double d1In;
    int d1, d2;
  };
  const Case cases[] = {
      // The three starts 22, 20, 18 lie within 0.025 × 80 × sqrt(3) = 3.5
      // of their mean: all rows vote (no legitimate peaks), the smallest.
      {"no legitimate peaks: every row votes", 80, 22, 78, 18, 81, 0, 0, 0, -1, 18, 81},
      // With one legitimate line above the window is 2 rows, tol 2.8: the
      // starts 22 and 20 agree, so the margin is the window's, 20.
      {"the legitimate window agrees", 80, 22, 78, 10, 90, 1, 0, 0, -1, 20, 80},
      // At 40 dpi tol is 1.4: the window disagrees, all rows give 10, 90.
      {"the window disagrees: all rows", 40, 23, 77, 10, 90, 1, 0, 0, -1, 10, 90},
      // Valid limits around the whole block keep the margin passed in.
      {"limits already hold the block", 80, 22, 78, 18, 81, 0, 0, 30, 33.7, 33, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    a.xResolution = a.yResolution = c.dpi;
    Block b(c.aStart, c.aEnd, c.bStart, c.bEnd);
    std::vector<double> lo(3), hi(3);
    ASSERT_EQ(a.DetermineBackprojectedValuesAllTextRows(&b.row, b.above, b.below, lo.data(), hi.data(), 3, 1, 1, 0.0),
              0);
    std::vector<int> lower(kH, c.lowerFill), upper(kH, kW);
    double d1 = c.d1In, d2 = -1;
    ASSERT_EQ(a.ResetDelimitingArraysUsingBackprojections(&b.row, b.above, b.below, lo.data(), hi.data(), 3, 1, 1, 0.0,
                                                          lower.data(), upper.data(), kW, kH, c.legitA, c.legitB, d1,
                                                          d2),
              0);
    EXPECT_DOUBLE_EQ(std::trunc(d1), c.d1);
    EXPECT_DOUBLE_EQ(d2, c.d2);
    // With no skew both arrays are constant over their whole length.
    EXPECT_EQ(lower, std::vector<int>(kH, c.d1));
    EXPECT_EQ(upper, std::vector<int>(kH, c.d2));
  }
}

TEST(ScanBedTextRowBackprojection, RedrawnArraysFollowTheSkewInsideTheBed) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 80;
  // A vertical block: the arrays run over x, their values along y.
  DIRECTIONAL_STATUS row = Row(90, 40, 50, 10, 70);
  std::vector<double> lo(1), hi(1);
  const double s = 0.5;
  ASSERT_EQ(a.DetermineBackprojectedValuesAllTextRows(&row, nullptr, nullptr, lo.data(), hi.data(), 1, 0, 0, s), 0);
  std::vector<int> lower(120, 0), upper(120, 100);
  double d1 = 0, d2 = 0;
  ASSERT_EQ(a.ResetDelimitingArraysUsingBackprojections(&row, nullptr, nullptr, lo.data(), hi.data(), 1, 0, 0, s,
                                                        lower.data(), upper.data(), 120, 100, 0, 0, d1, d2),
            0);
  EXPECT_DOUBLE_EQ(d1, lo[0]);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(lower[i], std::clamp(static_cast<int>(std::trunc(d1 + i * s)), 0, 100)) << i;
    EXPECT_EQ(upper[i], std::clamp(static_cast<int>(std::trunc(d2 + i * s)), 0, 100)) << i;
  }
  EXPECT_EQ(upper[119], 100);
}

}  // namespace

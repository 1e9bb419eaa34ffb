#include <gtest/gtest.h>

#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"

namespace {

using dravik_test::FailEachAllocationInTurn;

// A profile from black counts over lines of `pixels` pixels each.
std::vector<PROJECTION_LINE> Profile(const std::vector<int>& black, int pixels = 10) {
  std::vector<PROJECTION_LINE> lines;
  for (int b : black)
    lines.push_back(PROJECTION_LINE{pixels, b, pixels > 0 ? static_cast<double>(b) / pixels : 0.0});
  return lines;
}

struct Analysis {
  ScanBedAnalysis a;
  explicit Analysis(int dpi) { a.xResolution = a.yResolution = dpi; }
};

TEST(ScanBedPeaks, ShortProfileWithFewStrongLinesIsNotSmoothed) {
  Analysis at300(300);
  // 8 lines, 5 of them reaching 35 % of the greatest count (fewer than 15):
  // no smoothing and a minimum width of 2, so two peaks count.
  std::vector<PROJECTION_LINE> lines = Profile({0, 10, 10, 0, 0, 10, 10, 10});
  int count = -1;
  EXPECT_EQ(at300.a.CountPeaksInProjectionArray(lines.data(), 8, count, true), 0);
  EXPECT_EQ(count, 2);
  int starts[2] = {-1, -1}, ends[2] = {-1, -1};
  at300.a.DefinePeaksInProjectionArray(lines.data(), 8, 2, starts, ends, true);
  EXPECT_EQ(starts[0], 1);
  EXPECT_EQ(ends[0], 3);
  EXPECT_EQ(starts[1], 5);
  EXPECT_EQ(ends[1], 8);

  // At 100 dpi the same profile has enough strong lines (5 of round(5)):
  // the starting half-width 2 stands, and neither peak reaches the minimum
  // counted width of 4.
  Analysis at100(100);
  at100.a.CountPeaksInProjectionArray(lines.data(), 8, count, true);
  EXPECT_EQ(count, 0);
  // With one strong line fewer the rule applies again.
  lines = Profile({0, 10, 10, 0, 0, 10, 10, 0});
  at100.a.CountPeaksInProjectionArray(lines.data(), 8, count, true);
  EXPECT_EQ(count, 2);
}

TEST(ScanBedPeaks, ExtendedLegitimateRange) {
  Analysis at100(100);
  // Lines above the floor (npixels > 1) in two runs, 0 ... 5 and 6 ... 8,
  // split by one short line.
  auto make = [](int blackPerLine) {
    std::vector<PROJECTION_LINE> lines;
    for (int i = 0; i < 10; ++i) {
      const int n = i == 5 || i == 9 ? 0 : 10;
      const int b = n == 0 ? 0 : blackPerLine;
      lines.push_back(PROJECTION_LINE{n, b, n > 0 ? b / 10.0 : 0.0});
    }
    return lines;
  };
  std::vector<PROJECTION_LINE> moderate = make(3), dense = make(8);
  int first = -1, end = -1;
  at100.a.FindMaxLegitRangeOfProjections(moderate.data(), 10, first, end);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 9);
  at100.a.FindMaxLegitRangeOfProjections(dense.data(), 10, first, end);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 5);
  at100.a.FindMaxLegitRangeOfProjections(nullptr, 0, first, end);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 0);
}

TEST(ScanBedPeaks, DefiningPeaks) {
  Analysis at50(50);  // half-width 1, minimum counted width 2
  std::vector<int> black(40, 0);
  for (int start : {3, 15, 27})
    for (int i = start; i < start + 6; ++i) black[i] = 9;
  std::vector<PROJECTION_LINE> lines = Profile(black);
  int count = 0;
  ASSERT_EQ(at50.a.CountPeaksInProjectionArray(lines.data(), 40, count, true), 0);
  EXPECT_EQ(count, 3);
  int starts[3] = {-1, -1, -1}, ends[3] = {-1, -1, -1};
  at50.a.DefinePeaksInProjectionArray(lines.data(), 40, 2, starts, ends, true);
  EXPECT_GE(starts[0], 1);
  EXPECT_LE(starts[0], 3);
  EXPECT_GE(starts[1], 13);
  EXPECT_LE(ends[1], 23);
  EXPECT_EQ(starts[2], -1);  // past the capacity
  EXPECT_EQ(ends[2], -1);

  // Everything below 0.1 in text mode: no peak, nothing written; outside
  // text mode the same profile has its peaks.
  std::vector<PROJECTION_LINE> faint = Profile(std::vector<int>(40, 0), 100);
  for (int start : {3, 15, 27})
    for (int i = start; i < start + 6; ++i) faint[i] = PROJECTION_LINE{100, 9, 0.09};
  starts[0] = -7;
  at50.a.DefinePeaksInProjectionArray(faint.data(), 40, 3, starts, ends, true);
  EXPECT_EQ(starts[0], -7);
  at50.a.CountPeaksInProjectionArray(faint.data(), 40, count, true);
  EXPECT_EQ(count, 0);
  at50.a.CountPeaksInProjectionArray(faint.data(), 40, count, false);
  EXPECT_EQ(count, 3);
  at50.a.CountPeaksInProjectionArray(faint.data(), 0, count, false);
  EXPECT_EQ(count, 0);
}

TEST(ScanBedPeaks, EveryFailurePathReturnsMinusOne) {
  std::vector<int> black(40, 0);
  for (int start : {3, 15, 27})
    for (int i = start; i < start + 6; ++i) black[i] = 9;
  std::vector<PROJECTION_LINE> lines = Profile(black);
  std::vector<double> values;
  for (const PROJECTION_LINE& l : lines) values.push_back(l.pctblackpixels);
  auto run = [&](auto call) {
    EXPECT_GT(FailEachAllocationInTurn([&](int) {
                Analysis at50(50);
                const int result = call(at50.a);
                if (result == -1) {
                  EXPECT_EQ(at50.a.status, -1);
                }
                return result;
              }),
              1);
  };
  run([&](ScanBedAnalysis& a) {
    int count;
    return a.CountPeaksInProjectionArray(lines.data(), 40, count, true);
  });
  run([&](ScanBedAnalysis& a) {
    int s[3], e[3];
    return a.DefinePeaksInProjectionArray(lines.data(), 40, 3, s, e, true);
  });
  run([&](ScanBedAnalysis& a) {
    int factor = 2;
    return a.DetermineOptimalSmoothingFactor(values.data(), 40, factor);
  });
}

}  // namespace

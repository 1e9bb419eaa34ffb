/*
 * Checks the skew angle found from small black blocks lying along straight lines. The image tests
 * paint the blocks into a region map, run the search and compare m_Skew in radians, where a line
 * falling to the right is positive. Another test hands the peak finder a ready histogram, so ties
 * are tested without an image. The last covers an object with no image and allocation failures
 * during detection.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Dravik/layout/SkewHistogram.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"

namespace {

// One histogram bin in radians, 0.25 × π / 180; bin 180 is zero, so 361 bins reach 45 degrees
// either way.
constexpr double kQuarterDegree = 0.004363323129986111;

// A region map of 2 × 2 blocks at the given top-left corners, resolution 0
// so that nothing is smeared.
void LoadBlocks(ZudevoduvAnalysis& a, int width, int height, const std::vector<std::pair<int, int>>& corners) {
  a.m_width = width;
  a.m_height = height;
  a.m_number_of_pixels = width * height;
  a.m_resolution = 0;
  // Overwrites the map pointer without freeing it, so the object must be newly made.
  a.m_region_map = AnalysisNew<unsigned char>(static_cast<std::size_t>(width) * height);
  std::memset(a.m_region_map, a.m_white_label, static_cast<std::size_t>(width) * height);
  // Corners are not range-checked: each must leave room for two pixels to the right and below.
  for (auto [x, y] : corners)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) a.m_region_map[(y + dy) * width + x + dx] = a.m_black_label;
}

// `count` blocks along a line falling `fall` pixels every `step` pixels.
std::vector<std::pair<int, int>> Line(int count, int step, int fall, int top) {
  std::vector<std::pair<int, int>> corners;
  for (int k = 0; k < count; ++k) corners.push_back({10 + step * k, top + fall * k});
  return corners;
}

TEST(ZudevoduvFindSkew, SkewOfBlockLines) {
  struct Case {
    const char* name;
    int count, step, fall;
    double skew;
  };
  // The first and third cases share a slope, so only the count differs: 19 blocks give zero, 20
  // give an angle.
  const std::vector<Case> cases = {
      {"19 blocks", 19, 50, 1, 0.0},
      {"20 blocks in a row", 20, 50, 0, 0.0},
      // atan(1 / 50) = 4.58 quarter degrees: bin 185.
      {"1 in 50", 20, 50, 1, 5 * kQuarterDegree},
      // 1.99 quarter degrees (0.5 degree): below the floor.
      {"2 quarter degrees", 20, 115, 1, 0.0},
      // 3.02 quarter degrees (0.75 degree): reported.
      {"3 quarter degrees", 20, 76, 1, 3 * kQuarterDegree},
      {"rising", 20, 50, -1, -5 * kQuarterDegree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZudevoduvAnalysis a;
    // A rising line starts at 80 because 20 blocks climbing from 10 would end at row -9.
    LoadBlocks(a, 10 + c.step * c.count + 10, 100, Line(c.count, c.step, c.fall, c.fall < 0 ? 80 : 10));
    // A nonzero start shows that the zero results are really written.
    a.m_Skew = 1.0;
    ASSERT_EQ(a.ZudevoduvFindSkewUsingNonsolidsOnly(), 0);
    EXPECT_DOUBLE_EQ(a.m_Skew, c.skew);
  }
}

TEST(ZudevoduvFindSkew, OnlyTheFirst500BlocksVote) {
  // 500 blocks on a line at 1 in 50, then 600 in one row below: the row's
  // 179,700 pairs would outvote the line's 124,750 if they counted.
  std::vector<std::pair<int, int>> corners = Line(500, 50, 1, 10);
  for (int k = 0; k < 600; ++k) corners.push_back({10 + 40 * k, 540});
  ZudevoduvAnalysis a;
  LoadBlocks(a, 25100, 560, corners);
  ASSERT_EQ(a.ZudevoduvFindSkewUsingNonsolidsOnly(), 0);
  EXPECT_DOUBLE_EQ(a.m_Skew, 5 * kQuarterDegree);
}

TEST(ZudevoduvFindSkew, PeakOfTheSmoothedHistogram) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> values;  // bin, value
    double skew;
  };
  // Close equal maxima are averaged: (178 + 181) / 2 - 180 = -0.5. Those 5 apart give 0 rather
  // than 0.5.
  const std::vector<Case> cases = {
      {"empty", {}, 0.0},
      {"single peak", {{185, 9}, {184, 3}}, 5.0},
      {"equal maxima 178 and 181", {{178, 7}, {181, 7}}, -0.5},
      {"equal maxima 5 apart", {{178, 7}, {183, 7}}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int smoothed[361] = {};
    for (auto [bin, value] : c.values) smoothed[bin] = value;
    // The result is in bins, not radians, and has no floor applied.
    EXPECT_DOUBLE_EQ(layout::SkewFromSmoothedHistogram(smoothed, 361, 180), c.skew);
  }
  // -0.5 quarter degrees lies below the floor: zeroed.
  EXPECT_LT(0.5 * kQuarterDegree, 0.010472975511966666);
}

TEST(ZudevoduvSkewDetect, EmptyImageAndFailures) {
  ZudevoduvAnalysis empty;
  empty.m_Skew = 0.3;
  ASSERT_EQ(empty.ZudevoduvFindSkewUsingNonsolidsOnly(), 0);
  EXPECT_EQ(empty.m_Skew, 0.0);

  const std::vector<std::pair<int, int>> corners = Line(30, 50, 1, 10);
  const int k = dravik_test::FailEachAllocationInTurn([&](int k) {
    ZudevoduvAnalysis a;
    // Clears the previous attempt's failure so that building the maps cannot trip it; the new one
    // is armed just before detection.
    ResetAllocationFailureForTests();
    LoadBlocks(a, 1600, 100, corners);
    a.m_threshold_map = AnalysisNew<unsigned char>(1600 * 100);
    std::memcpy(a.m_threshold_map, a.m_region_map, 1600 * 100);
    FailAllocationForTests(k);
    return a.ZudevoduvSkewDetect();
  });
  EXPECT_GT(k, 1);
}

}  // namespace

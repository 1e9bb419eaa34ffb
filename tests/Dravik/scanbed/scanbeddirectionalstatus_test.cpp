#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
constexpr auto Strip = dravik_test::StripRecord;

std::vector<int> ProfileOf(const DIRECTIONAL_STATUS& s) { return std::vector<int>(s.profile, s.profile + s.length); }

// ---- The record ----

TEST(ScanBedDirectionalStatus, FreshRecords) {
  struct Case {
    int angle;
    bool parallel;
    int active;
  } cases[] = {{0, false, 1}, {90, false, 1}, {270, false, 1}, {0, true, 0}, {180, true, 0}};
  for (const Case& c : cases) {
    DIRECTIONAL_STATUS s(c.angle, c.parallel);
    EXPECT_EQ(s.angle, c.angle);
    EXPECT_EQ(s.active, c.active);
    EXPECT_EQ(s.unclassified, 1);
    EXPECT_EQ(s.is_whitespace + s.is_dense + s.ystart + s.yend + s.xstart + s.xend + s.length + s.thickness, 0);
    EXPECT_EQ(s.profile, nullptr);
    EXPECT_EQ(s.column_start, nullptr);
    EXPECT_EQ(s.column_end, nullptr);
    EXPECT_EQ(s.IsVertical(), c.angle % 180 == 90);
  }
  DIRECTIONAL_STATUS* many = CreateDirectionalStatusArray(3, 90, true);
  ASSERT_NE(many, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::make_tuple(many[i].angle, many[i].active), std::make_tuple(90, 0));
  many[1].length = 4;
  ASSERT_EQ(many[1].AllocateProfile(), 0);
  DestroyDirectionalStatusArray(many, 3);  // the profile goes with it (leak check)
  EXPECT_EQ(CreateDirectionalStatusArray(0, 0, false), nullptr);
}

TEST(ScanBedDirectionalStatus, InitialiserWritesTheStartingValues) {
  ScanBedAnalysis a;
  DIRECTIONAL_STATUS s = Strip(0, 0, 10, 3, 7);
  s.unclassified = s.active = 0;
  s.is_whitespace = s.is_dense = 1;
  ASSERT_EQ(s.AllocateProfile(), 0);
  ASSERT_EQ(s.AllocateColumnLimits(), 0);
  EXPECT_EQ(a.InitializeDirectionalStatusVariable(&s, 270), 0);
  // orientation, four zero bounds, length and thickness 0, no profile, then
  // 1, 0, 0, 1 and no column limits; the old arrays were freed.
  EXPECT_EQ(std::make_tuple(s.angle, s.ystart, s.yend, s.xstart, s.xend, s.length, s.thickness),
            std::make_tuple(270, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(std::make_tuple(s.unclassified, s.is_whitespace, s.is_dense, s.active), std::make_tuple(1, 0, 0, 1));
  EXPECT_EQ(s.profile, nullptr);
  EXPECT_EQ(s.column_start, nullptr);
  EXPECT_EQ(s.column_end, nullptr);
  EXPECT_EQ(a.InitializeDirectionalStatusVariable(nullptr, 0), 0);
}

TEST(ScanBedDirectionalStatus, ArraysAreSizedFromTheRecordAndMoveWithIt) {
  DIRECTIONAL_STATUS s(90);
  for (int extent : {0, -3}) {
    s.length = s.thickness = extent;
    EXPECT_EQ(s.AllocateProfile(), 0);
    EXPECT_EQ(s.AllocateColumnLimits(), 0);
    EXPECT_EQ(s.profile, nullptr);
    EXPECT_EQ(s.column_start, nullptr);
  }
  s.length = 6;
  s.thickness = 2;
  ASSERT_EQ(s.AllocateProfile(), 0);
  ASSERT_EQ(s.AllocateColumnLimits(), 0);
  EXPECT_EQ(ProfileOf(s), std::vector<int>(6, 0));
  EXPECT_EQ(std::vector<int>(s.column_start, s.column_start + 2), std::vector<int>(2, 0));
  EXPECT_EQ(std::vector<int>(s.column_end, s.column_end + 2), std::vector<int>(2, 6));

  int32_t* profile = s.profile;
  DIRECTIONAL_STATUS moved(std::move(s));
  EXPECT_EQ(moved.profile, profile);
  EXPECT_EQ(s.profile, nullptr);
  EXPECT_EQ(s.column_start, nullptr);
  DIRECTIONAL_STATUS other(0);
  other = std::move(moved);
  EXPECT_EQ(other.profile, profile);
  EXPECT_EQ(other.angle, 90);

  // A failed allocation leaves the arrays null.
  FailEachAllocationInTurn([&](int) { return other.AllocateColumnLimits(); });
  FailAllocationForTests(1);
  EXPECT_EQ(other.AllocateProfile(), -1);
  ResetAllocationFailureForTests();
  EXPECT_EQ(other.profile, nullptr);
}

// ---- Strip geometry ----

std::set<std::pair<int, int>> BandOf(const DIRECTIONAL_STATUS& row, int w, int h, double slope, int* result = nullptr) {
  std::set<std::pair<int, int>> pixels;
  const int r = VisitRowBand(&row, w, h, slope, [&](int x, int y, int) { pixels.insert({x, y}); });
  if (result != nullptr) *result = r;
  return pixels;
}

std::set<std::pair<int, int>> RectangleOf(int x0, int x1, int y0, int y1) {
  std::set<std::pair<int, int>> pixels;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) pixels.insert({x, y});
  return pixels;
}

TEST(ScanBedDirectionalStatus, BandOfARow) {
  // Without skew the band is the strip's rectangle, clipped to the pad.
  EXPECT_EQ(BandOf(Strip(0, 3, 12, 5, 9), 20, 20, 0.0), RectangleOf(3, 12, 5, 9));
  EXPECT_EQ(BandOf(Strip(90, 4, 7, 2, 15), 20, 20, 0.0), RectangleOf(4, 7, 2, 15));
  EXPECT_EQ(BandOf(Strip(180, -5, 30, 18, 25), 20, 20, 0.0), RectangleOf(0, 20, 18, 20));
  // Thickness 0: nothing.
  DIRECTIONAL_STATUS flat = Strip(0, 0, 20, 5, 5);
  EXPECT_TRUE(BandOf(flat, 20, 20, 0.0).empty());

  // With slope 1/4 the band of a horizontal row rises a pixel every four
  // columns, and each line starts a quarter pixel further left.
  const double slope = 0.25;
  const DIRECTIONAL_STATUS row = Strip(0, 8, 40, 10, 13);
  const std::set<std::pair<int, int>> band = BandOf(row, 64, 64, slope);
  std::set<std::pair<int, int>> expected;
  for (int k = 0; k < 3; ++k)
    for (int x = ScanBedAnalysis::RoundedValue(8 - k * slope); x < ScanBedAnalysis::RoundedValue(40 - k * slope); ++x)
      expected.insert({x, static_cast<int>(10 + 0.5 + slope * (x + 0.5)) + k});
  EXPECT_EQ(band, expected);
  EXPECT_TRUE(band.count({8, 12}) && band.count({39, 20}) && !band.count({8, 10}));
  // The vertical row of the transposed bed with the opposite slope is the
  // same band transposed.
  std::set<std::pair<int, int>> transposed;
  for (const auto& [x, y] : BandOf(Strip(90, 10, 13, 8, 40), 64, 64, -slope)) transposed.insert({y, x});
  EXPECT_EQ(transposed, band);

  int result = 0;
  FailAllocationForTests(1);
  EXPECT_TRUE(BandOf(row, 64, 64, slope, &result).empty());
  ResetAllocationFailureForTests();
  EXPECT_EQ(result, -1);
}

TEST(ScanBedDirectionalStatus, FrameOfAPad) {
  ScanBedAnalysis a;
  LabelPad pad(30, 20);
  int x0, x1, y0, y1;
  a.DetermineScratchpadFrame(pad.data(), 30, 20, x0, x1, y0, y1);
  EXPECT_EQ(std::make_tuple(x0, x1, y0, y1), std::make_tuple(30, 0, 20, 0));
  a.DetermineScratchpadFrame(nullptr, 30, 20, x0, x1, y0, y1);
  EXPECT_EQ(std::make_tuple(x0, x1, y0, y1), std::make_tuple(30, 0, 20, 0));
  pad.Dot(7, 4).Dot(12, 15, 2).Dot(3, 9, 3);  // any label but clear counts
  a.DetermineScratchpadFrame(pad.data(), 30, 20, x0, x1, y0, y1);
  EXPECT_EQ(std::make_tuple(x0, x1, y0, y1), std::make_tuple(3, 13, 4, 16));
}

TEST(ScanBedDirectionalStatus, LinesPerpendicularToTheRows) {
  ScanBedAnalysis a;
  PerpendicularLines lines;
  // Horizontal rows, no skew: one line per frame column, down the whole pad.
  ASSERT_EQ(a.DeterminePerpendicularLines(0, 0.0, 2, 7, 1, 4, 10, 6, lines), 0);
  EXPECT_EQ(std::make_tuple(lines.first, lines.count), std::make_tuple(2, 5));
  std::vector<std::pair<int, int>> visited;
  lines.VisitLine(3, [&](int x, int y) { visited.push_back({x, y}); });
  EXPECT_EQ(visited, (std::vector<std::pair<int, int>>{{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}));
  // Vertical rows: one line per frame row, across the whole pad.
  ASSERT_EQ(a.DeterminePerpendicularLines(270, 0.0, 2, 7, 1, 4, 10, 6, lines), 0);
  EXPECT_EQ(std::make_tuple(lines.first, lines.count), std::make_tuple(1, 3));
  visited.clear();
  lines.VisitLine(0, [&](int x, int y) { visited.push_back({x, y}); });
  EXPECT_EQ(visited.size(), 10u);
  EXPECT_EQ(visited.front(), std::make_pair(0, 1));

  // Slope 1/2, horizontal rows: u = x + y/2 over the corners of (0, 8) ×
  // (0, 8) runs 0 ... 12; line k meets row y at trunc(0.5 - (y + 0.5)/2) + k,
  // pixels off the pad skipped.
  ASSERT_EQ(a.DeterminePerpendicularLines(0, 0.5, 0, 8, 0, 8, 8, 8, lines), 0);
  EXPECT_EQ(std::make_tuple(lines.first, lines.count), std::make_tuple(0, 12));
  visited.clear();
  lines.VisitLine(2, [&](int x, int y) { visited.push_back({x, y}); });
  std::vector<std::pair<int, int>> expected;
  for (int y = 0; y < 8; ++y) {
    const int x = static_cast<int>(0.5 - 0.5 * (y + 0.5)) + 2;
    if (x >= 0 && x < 8) expected.push_back({x, y});
  }
  EXPECT_EQ(visited, expected);
  lines.VisitLine(12, [&](int, int) { ADD_FAILURE() << "line beyond the count"; });

  // An empty frame has no lines.
  ASSERT_EQ(a.DeterminePerpendicularLines(0, 0.1, 10, 0, 6, 0, 10, 6, lines), 0);
  EXPECT_EQ(lines.count, 0);
  FailAllocationForTests(1);
  EXPECT_EQ(a.DeterminePerpendicularLines(0, 0.0, 2, 7, 1, 4, 10, 6, lines), -1);
  ResetAllocationFailureForTests();
  EXPECT_EQ(lines.count, 0);
}

TEST(ScanBedDirectionalStatus, MeanThicknessAndGap) {
  ScanBedAnalysis a;
  // Horizontal rows: the start at y 100 ... 110, above at 125 ... 137 and
  // 150 ... 158, below at 80 ... 92.
  DIRECTIONAL_STATUS start = Strip(0, 0, 50, 100, 110);
  DIRECTIONAL_STATUS above[2] = {Strip(0, 0, 50, 125, 137), Strip(0, 0, 50, 150, 158)};
  DIRECTIONAL_STATUS below[1] = {Strip(0, 0, 50, 80, 92)};
  // The same rows turned: x takes the place of y.
  DIRECTIONAL_STATUS vStart = Strip(90, 100, 110, 0, 50);
  DIRECTIONAL_STATUS vAbove[2] = {Strip(90, 125, 137, 0, 50), Strip(90, 150, 158, 0, 50)};
  DIRECTIONAL_STATUS vBelow[1] = {Strip(90, 80, 92, 0, 50)};
  struct Case {
    bool vertical;
    int nAbove, nBelow, mode;
    double thickness, gap;
  } cases[] = {
      {false, 2, 1, 0, 0.0, 0.0},
      {false, 2, 1, 1, (10 + 12 + 8 + 12) / 4.0, 0.0},  // mode 1: no gap
      {false, 0, 0, 4, 10.0, 0.0},                       // no rows beside
      {false, 2, 1, 4, (10 + 12 + 8 + 12) / 4.0, (15 + 13 + 8) / 3.0},
      {false, 2, 0, 3, 10.0, 14.0},
      {false, 0, 1, 2, 11.0, 8.0},
      {true, 2, 1, 4, (10 + 12 + 8 + 12) / 4.0, (15 + 13 + 8) / 3.0},
  };
  for (const Case& c : cases) {
    double thickness = -1, gap = -1;
    EXPECT_EQ(c.vertical ? a.DetermineMeanThicknessAndMeanGap(&vStart, vAbove, vBelow, c.nAbove, c.nBelow, c.mode,
                                                               thickness, gap)
                         : a.DetermineMeanThicknessAndMeanGap(&start, above, below, c.nAbove, c.nBelow, c.mode,
                                                              thickness, gap),
              0);
    EXPECT_DOUBLE_EQ(thickness, c.thickness) << c.nAbove << " " << c.nBelow << " " << c.mode;
    EXPECT_DOUBLE_EQ(gap, c.gap) << c.nAbove << " " << c.nBelow << " " << c.mode;
  }
  // A side whose array is missing takes no part.
  double thickness = -1, gap = -1;
  a.DetermineMeanThicknessAndMeanGap(&start, nullptr, below, 2, 1, 2, thickness, gap);
  EXPECT_DOUBLE_EQ(thickness, 11.0);
  EXPECT_DOUBLE_EQ(gap, 8.0);
}

// ---- Profiles and column segments ----

TEST(ScanBedDirectionalStatus, ProfileFollowsTheSkew) {
  ScanBedAnalysis a;
  const double t = 0.1;
  // An ink line rising one pixel every ten columns, two pixels inside a row
  // 5 thick whose start edge rises the same way.
  LabelPad pad(120, 40);
  for (int x = 0; x < 120; ++x) pad.Dot(x, 10 + ScanBedAnalysis::RoundedValue(t * x) + 2);
  DIRECTIONAL_STATUS row = Strip(0, 0, 120, 10, 15);
  ASSERT_EQ(row.AllocateProfile(), 0);
  a.AssignStatusArrayValues(&row, pad.data(), 120, 40, t);
  EXPECT_EQ(ProfileOf(row), std::vector<int>(120, 1));
  // Read straight across, the line leaves the row after the first columns.
  a.AssignStatusArrayValues(&row, pad.data(), 120, 40, 0.0);
  std::vector<int> straight = ProfileOf(row);
  EXPECT_EQ(straight[0], 1);
  EXPECT_EQ(straight[110], 0);

  // The turned bed: a vertical strip with the opposite slope.
  LabelPad turned = pad.Transposed();
  DIRECTIONAL_STATUS column = Strip(90, 10, 15, 0, 120);
  ASSERT_EQ(column.AllocateProfile(), 0);
  a.AssignStatusArrayValues(&column, turned.data(), 40, 120, -t);
  EXPECT_EQ(ProfileOf(column), std::vector<int>(120, 1));

  // Positions past the profile's length are not written; no pad counts 0.
  DIRECTIONAL_STATUS longer = Strip(0, 0, 200, 10, 15);
  longer.length = 50;
  ASSERT_EQ(longer.AllocateProfile(), 0);
  a.AssignStatusArrayValues(&longer, pad.data(), 120, 40, t);
  EXPECT_EQ(ProfileOf(longer), std::vector<int>(50, 1));
  a.AssignStatusArrayValues(&longer, nullptr, 120, 40, t);
  EXPECT_EQ(ProfileOf(longer), std::vector<int>(50, 0));
  DIRECTIONAL_STATUS bare = Strip(0, 0, 120, 10, 15);
  EXPECT_EQ(a.AssignStatusArrayValues(&bare, pad.data(), 120, 40, t), 0);
}

TEST(ScanBedDirectionalStatus, ColumnSegmentCutFromARow) {
  ScanBedAnalysis a;
  struct Case {
    int rowAngle;
    double t;
    int start, end;  // of the segment across it
  } cases[] = {
      {0, 0.0, 30, 45},                                              // horizontal row: a vertical segment
      {0, 0.1, ScanBedAnalysis::RoundedValue(30 * 1.01 + 0.1 * 60), ScanBedAnalysis::RoundedValue(45 * 1.01 + 0.1 * 60)},
      {90, 0.0, 30, 45},
      {270, 0.1, ScanBedAnalysis::RoundedValue(30 * 1.01 - 0.1 * 60), ScanBedAnalysis::RoundedValue(45 * 1.01 - 0.1 * 60)},
  };
  for (const Case& c : cases) {
    DIRECTIONAL_STATUS row = c.rowAngle == 0 ? Strip(0, 0, 200, 60, 80) : Strip(c.rowAngle, 60, 80, 0, 150);
    DIRECTIONAL_STATUS segment((c.rowAngle + 90) % 180);
    ASSERT_EQ(a.AssignPerpendicularValuesFromParallelStatusRow(&row, &segment, 30, 45, 200, 150, c.t), 0);
    const bool vertical = c.rowAngle == 0;
    EXPECT_EQ(segment.angle, vertical ? 90 : 0);
    EXPECT_EQ(vertical ? std::make_tuple(segment.ystart, segment.yend, segment.xstart, segment.xend)
                       : std::make_tuple(segment.xstart, segment.xend, segment.ystart, segment.yend),
              std::make_tuple(0, vertical ? 150 : 200, c.start, c.end));
    EXPECT_EQ(segment.length, vertical ? 150 : 200);
    EXPECT_EQ(segment.thickness, c.end - c.start);
    ASSERT_NE(segment.profile, nullptr);
  }
  DIRECTIONAL_STATUS row = Strip(0, 0, 200, 60, 80), segment(90);
  FailAllocationForTests(1);
  EXPECT_EQ(a.AssignPerpendicularValuesFromParallelStatusRow(&row, &segment, 30, 45, 200, 150, 0.0), -1);
  ResetAllocationFailureForTests();
}

TEST(ScanBedDirectionalStatus, JoiningAndExtendingSegments) {
  ScanBedAnalysis a;
  // Vertical segments: their across range is x.
  struct Case {
    int keep0, keep1, other0, other1;
    int joined0, joined1;  // keep after joining
    int extended0, extended1;  // keep as the whitespace after extending to `other` as the dense one
  } cases[] = {
      {50, 60, 20, 30, 20, 60, 30, 60},  // keep after the other
      {20, 30, 50, 60, 20, 60, 20, 50},  // keep before it
      {20, 40, 30, 60, 20, 40, 20, 40},  // overlapping: unchanged
  };
  for (const Case& c : cases) {
    DIRECTIONAL_STATUS keep = Strip(90, c.keep0, c.keep1, 0, 100), other = Strip(90, c.other0, c.other1, 0, 100);
    keep.active = 0;
    a.CombineNeighboringStatusColumns(&keep, &other);
    EXPECT_EQ(std::make_tuple(keep.xstart, keep.xend, keep.thickness, keep.active),
              std::make_tuple(c.joined0, c.joined1, c.joined1 - c.joined0, 1));
    // The absorbed one is emptied whatever the ranges.
    EXPECT_EQ(std::make_tuple(other.xstart, other.xend, other.ystart, other.yend, other.length, other.thickness),
              std::make_tuple(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(other.unclassified + other.is_whitespace + other.is_dense + other.active, 0);

    DIRECTIONAL_STATUS white = Strip(90, c.keep0, c.keep1, 0, 100), dense = Strip(90, c.other0, c.other1, 0, 100);
    white.active = dense.active = 0;
    a.ExpandNeighboringStatusColumn(&dense, &white);
    EXPECT_EQ(std::make_tuple(white.xstart, white.xend, white.thickness),
              std::make_tuple(c.extended0, c.extended1, c.extended1 - c.extended0));
    EXPECT_EQ(white.active + dense.active, 2);
    EXPECT_EQ(std::make_tuple(dense.xstart, dense.xend), std::make_tuple(c.other0, c.other1));
  }
  // Horizontal segments use y; segments of different orientation are left.
  DIRECTIONAL_STATUS keep = Strip(0, 0, 100, 50, 60), other = Strip(180, 0, 100, 20, 30);
  a.CombineNeighboringStatusColumns(&keep, &other);
  EXPECT_EQ(std::make_tuple(keep.ystart, keep.yend, other.thickness), std::make_tuple(20, 60, 0));
  DIRECTIONAL_STATUS across = Strip(90, 20, 30, 0, 100);
  keep = Strip(0, 0, 100, 50, 60);
  a.CombineNeighboringStatusColumns(&keep, &across);
  a.ExpandNeighboringStatusColumn(&across, &keep);
  EXPECT_EQ(std::make_tuple(keep.ystart, keep.yend, across.xstart, across.thickness), std::make_tuple(50, 60, 20, 10));
}

// A vertical column segment [10, 10 + thickness) over a 40 × 100 pad with
// the row centre at y = 50; or the transposed case.
struct ClearStretch {
  int start, end;  // column_start and column_end of every position
};

ClearStretch StretchWithSpecks(bool vertical, int thickness, const std::vector<int>& specks, double rowCentre = 50) {
  ScanBedAnalysis a;
  LabelPad pad(40, 100);
  for (int s : specks) pad.Rect(10, s, 10 + thickness, s + 1);
  DIRECTIONAL_STATUS segment = Strip(90, 10, 10 + thickness, 0, 100);
  double xc = 20, yc = rowCentre;
  if (!vertical) {
    pad = pad.Transposed();
    segment = Strip(0, 0, 100, 10, 10 + thickness);
    std::swap(xc, yc);
  }
  EXPECT_EQ(a.AssignPerpendicularStatusArrayValues(&segment, pad.data(), pad.width, pad.height, 0.0, xc, yc, xc, yc),
            0);
  ClearStretch out{segment.column_start[0], segment.column_end[0]};
  for (int i = 1; i < thickness; ++i) {
    EXPECT_EQ(segment.column_start[i], out.start) << i;
    EXPECT_EQ(segment.column_end[i], out.end) << i;
  }
  return out;
}

TEST(ScanBedDirectionalStatus, ClearStretchAroundTheRow) {
  struct Case {
    int thickness;
    std::vector<int> specks;
    int start, end;
  } cases[] = {
      {4, {}, 0, 100},             // clear column: 0 above, the length below
      {4, {30}, 0, 100},           // one speck is noise
      {4, {70}, 0, 100},
      {4, {30, 28}, 30, 100},      // G = 3: specks 2 apart end the stretch
      {4, {30, 27}, 0, 100},       // 3 apart do not
      {4, {70, 72}, 0, 70},
      {4, {70, 73}, 0, 100},
      {12, {30, 26}, 30, 100},     // G = 5: 4 apart end it
      {12, {30, 25}, 0, 100},
      {12, {70, 74}, 0, 70},
      {12, {70, 75}, 0, 100},
      {4, {40, 20, 18, 60, 61}, 20, 60},  // the nearest pair on each side
      {4, {50, 51}, 0, 50},        // ink on the row line itself
  };
  for (bool vertical : {true, false})
    for (const Case& c : cases) {
      const ClearStretch s = StretchWithSpecks(vertical, c.thickness, c.specks);
      EXPECT_EQ(std::make_tuple(s.start, s.end), std::make_tuple(c.start, c.end))
          << (vertical ? "vertical " : "horizontal ") << c.thickness << " / " << c.specks.size();
    }
  // A row line off the pad: below it nothing is scanned upwards, beyond it
  // the scan downwards gives the bed's end.
  EXPECT_EQ(StretchWithSpecks(true, 4, {30, 29}, -5).start, 0);
  EXPECT_EQ(StretchWithSpecks(true, 4, {30, 29}, -5).end, 29);
  EXPECT_EQ(StretchWithSpecks(true, 4, {30, 29}, 140).start, 30);
  EXPECT_EQ(StretchWithSpecks(true, 4, {30, 29}, 140).end, 100);
}

TEST(ScanBedDirectionalStatus, ClearStretchFollowsTheSkewAndSurvivesFailures) {
  ScanBedAnalysis a;
  const double t = 0.05;
  // Ink everywhere above row 60 except a path 4 wide that leans with the
  // skew, starting at x = 100.
  LabelPad pad(200, 120);
  for (int y = 0; y < 60; ++y) {
    const int lean = ScanBedAnalysis::RoundedValue(-t * y);
    pad.Rect(0, y, 100 + lean, y + 1).Rect(104 + lean, y, 200, y + 1);
  }
  const double xc = 100, yc = 60, xc2 = xc + t * yc, yc2 = yc - t * xc;
  DIRECTIONAL_STATUS segment = Strip(90, 100, 104, 0, 120);
  ASSERT_EQ(a.AssignPerpendicularStatusArrayValues(&segment, pad.data(), 200, 120, t, xc, yc, xc2, yc2), 0);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::make_tuple(segment.column_start[i], segment.column_end[i]), std::make_tuple(0, 120)) << i;
  // Read straight up, the outer position runs into the ink where the path
  // has leaned three pixels away; the first never does.
  ASSERT_EQ(a.AssignPerpendicularStatusArrayValues(&segment, pad.data(), 200, 120, 0.0, xc, yc, xc, yc), 0);
  EXPECT_EQ(segment.column_start[0], 0);
  EXPECT_EQ(segment.column_start[3], 59);

  const int firstClean = FailEachAllocationInTurn([&](int) {
    DIRECTIONAL_STATUS s = Strip(90, 100, 104, 0, 120);
    return a.AssignPerpendicularStatusArrayValues(&s, pad.data(), 200, 120, t, xc, yc, xc2, yc2);
  });
  EXPECT_EQ(firstClean, 4);  // both limits and the row line
  // No pad: the limits stay at the bed's ends.
  DIRECTIONAL_STATUS s = Strip(90, 100, 104, 0, 120);
  ASSERT_EQ(a.AssignPerpendicularStatusArrayValues(&s, nullptr, 200, 120, t, xc, yc, xc2, yc2), 0);
  EXPECT_EQ(std::make_tuple(s.column_start[3], s.column_end[3]), std::make_tuple(0, 120));
}

TEST(ScanBedDirectionalStatus, BestWindowAcrossAColumn) {
  ScanBedAnalysis a;
  auto segment = [](int angle, std::vector<int> starts, std::vector<int> ends) {
    const int n = static_cast<int>(starts.size());
    DIRECTIONAL_STATUS s = angle == 90 ? Strip(90, 40, 40 + n, 0, 100) : Strip(0, 0, 100, 40, 40 + n);
    EXPECT_EQ(s.AllocateColumnLimits(), 0);
    std::copy(starts.begin(), starts.end(), s.column_start);
    std::copy(ends.begin(), ends.end(), s.column_end);
    return s;
  };
  double o1 = -1, o2 = -1, o3 = -1, o4 = -1;
  // A window wider than the segment: unchanged, the extremes over all.
  DIRECTIONAL_STATUS narrow = segment(90, {10, 30, 20}, {80, 70, 90});
  a.FindMaximumColumnLength(&narrow, 0.0, 0, 50, 0, 50, o1, o2, o3, 5, o4);
  EXPECT_EQ(std::make_tuple(narrow.xstart, narrow.xend, narrow.thickness), std::make_tuple(40, 43, 3));
  EXPECT_EQ(std::make_tuple(o1, o2, o3, o4), std::make_tuple(50.0, 30.0, 70.0, 41.0));

  // Windows of 2 over 6 positions: positions 3 and 4 keep the longest
  // common stretch (15 ... 85); the segment is narrowed to them and its
  // limits move along.
  for (int angle : {90, 0}) {
    DIRECTIONAL_STATUS s = segment(angle, {40, 30, 30, 15, 10, 50}, {60, 70, 80, 85, 90, 95});
    a.FindMaximumColumnLength(&s, 0.0, 20, 50, 20, 50, o1, o2, o3, 2, o4);
    EXPECT_EQ(angle == 90 ? std::make_tuple(s.xstart, s.xend) : std::make_tuple(s.ystart, s.yend),
              std::make_tuple(43, 45));
    EXPECT_EQ(s.thickness, 2);
    EXPECT_EQ(std::make_tuple(s.column_start[0], s.column_start[1], s.column_end[0], s.column_end[1]),
              std::make_tuple(15, 10, 85, 90));
    EXPECT_EQ(std::make_tuple(o2, o3, o4), std::make_tuple(15.0, 85.0, 44.0));
    EXPECT_DOUBLE_EQ(o1, angle == 90 ? 50.0 : 20.0);
  }
  // Equal windows: the first wins. A skew shifts the stretch by t·half and
  // puts o1 where the row's centre line crosses the window's centre.
  const double t = 0.1, xc = 30, yc = 50, xc2 = xc + t * yc, yc2 = yc - t * xc;
  DIRECTIONAL_STATUS s = segment(90, {20, 20, 20, 20}, {80, 80, 80, 80});
  a.FindMaximumColumnLength(&s, t, xc, yc, xc2, yc2, o1, o2, o3, 2, o4);
  EXPECT_EQ(std::make_tuple(s.xstart, s.xend), std::make_tuple(40, 42));
  EXPECT_DOUBLE_EQ(o2, 20 + t);
  EXPECT_DOUBLE_EQ(o3, 80 + t);
  EXPECT_DOUBLE_EQ(o4, 41.0);
  const double m = (yc - yc2) / xc;
  EXPECT_DOUBLE_EQ(o1, (m * 41 + yc2) / (1 + t * m));

  // Nothing for a window below 1, a thickness below 1 or missing limits.
  o1 = o2 = o3 = o4 = -7;
  DIRECTIONAL_STATUS bare = Strip(90, 40, 44, 0, 100);
  a.FindMaximumColumnLength(&bare, t, xc, yc, xc2, yc2, o1, o2, o3, 2, o4);
  a.FindMaximumColumnLength(&s, t, xc, yc, xc2, yc2, o1, o2, o3, 0, o4);
  s.thickness = 0;
  a.FindMaximumColumnLength(&s, t, xc, yc, xc2, yc2, o1, o2, o3, 2, o4);
  EXPECT_EQ(std::make_tuple(o1, o2, o3, o4), std::make_tuple(-7.0, -7.0, -7.0, -7.0));
}

}  // namespace

/*
 * Checks how a text region on a label scratchpad is cut back to the column around a reference
 * point, and how pixels beyond a delimiter are scrubbed. The pads hold 0 for cleared, 1 for ink
 * and 2 for region without ink. The column tests set the reference point in cutParameterA and
 * cutParameterB before the call, hand over an output pad beside a source pad of the same size, and
 * then compare pixels or count labels in the output. Scrubbing works in place on a single pad.
 * Both calls are also run with failing allocations.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"
#include "tests/Dravik/scanbed/TextRegionPads.h"

namespace {

using dravik_test::CountLabel;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
constexpr auto Row = dravik_test::StripRecord;

// A region of 100 lines x = 0 ... 99 over y 5 ... 104 (100 pixels a line):
// solid text ink except the gutters, whose lines are fill with the given
// number of ink pixels, spread so that no two touch; -1 is a line crossing
// no region pixel.
struct Gutter {
  int x;
  std::vector<int> ink;
};

// Each gutter line is first repainted whole, as label 2 or, for -1, as 0, and only then gets its
// ink dots; the other order would wipe the dots out. Dots sit at y 5, 8, 11 and so on, so a count
// above 34 would run past the region's last line at y 104.
LabelPad RegionWithGutters(const std::vector<Gutter>& gutters) {
  LabelPad pad(100, 110);
  pad.Rect(0, 5, 100, 105);
  for (const Gutter& g : gutters)
    for (std::size_t i = 0; i < g.ink.size(); ++i) {
      const int x = g.x + static_cast<int>(i);
      pad.Rect(x, 5, x + 1, 105, g.ink[i] < 0 ? 0 : 2);
      for (int k = 0; k < g.ink[i]; ++k) pad.Dot(x, 5 + 3 * k);
    }
  return pad;
}

std::vector<int> Repeat(int n, int v) { return std::vector<int>(n, v); }
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ScanBedColumnDelimiters, RegionIsCutBackToTheGuttersAroundTheReferencePoint) {
  // Two rows of thickness 10: factor 1, narrow 5, wide 10; margin 1.
  struct Case {
    const char* what;
    std::vector<Gutter> gutters;
    int referenceX;
    int keptFrom, keptTo;  // lines kept; all others cleared
  };
  const std::vector<Case> cases = {
      {"a low-ink run as wide as wide is one delimiter", {{30, Repeat(10, 2)}}, 70, 39, 100},
      {"a shorter run without narrow cuts", {{30, Repeat(9, 2)}}, 70, 0, 100},
      {"a shorter run with a narrow cut", {{30, Join(Repeat(3, 2), Repeat(6, 1))}}, 70, 38, 100},
      {"a narrow cut too short", {{30, Join(Repeat(5, 2), Repeat(4, 1))}}, 70, 0, 100},
      {"a core of two lines is not narrowed", {{30, {2, 2, 2, 2, 0, 0, 2, 2, 2, 2}}}, 70, 36, 100},
      {"ties keep the earlier core (lower side)", {{30, {2, 0, 0, 0, 2, 2, 0, 0, 0, 2}}}, 70, 33, 100},
      {"ties keep the earlier core (upper side)", {{30, {2, 0, 0, 0, 2, 2, 0, 0, 0, 2}}}, 10, 0, 32},
      {"one run of twelve lines", {{30, Repeat(12, 0)}}, 36, 0, 31},
      {"a line crossing no region pixel breaks it in two", {{30, Join(Join(Repeat(6, 0), {-1}), Repeat(5, 0))}}, 36, 35,
       38},
      {"all on the upper side: only the first clears", {{30, Repeat(10, 0)}, {60, Repeat(10, 0)}}, 5, 0, 31},
      {"all on the lower side: only the last clears", {{30, Repeat(10, 0)}, {60, Repeat(10, 0)}}, 95, 69, 100},
      {"a point between two gutters keeps its column", {{30, Repeat(10, 0)}, {60, Repeat(10, 0)}}, 50, 39, 61},
  };
  for (const Case& c : cases) {
    // The same picture serves all four angles: for 90 and 270 the pad is transposed before the
    // call and the result transposed back, so the expected ranges stay in x.
    for (const int angle : {0, 180, 90, 270}) {
      const bool vertical = angle % 180 == 90;
      ScanBedAnalysis a;
      LabelPad region = RegionWithGutters(c.gutters);
      LabelPad out = vertical ? region.Transposed() : region;
      LabelPad source = out;
      // The coordinate along the rows decides which column is kept; the other one is 55, the
      // middle of the region's 100 pixels. Transposing the pad swaps the two.
      a.cutParameterA = vertical ? 55 : c.referenceX;
      a.cutParameterB = vertical ? c.referenceX : 55;
      DIRECTIONAL_STATUS start = vertical ? Row(angle, 40, 50, 0, 100) : Row(angle, 0, 100, 40, 50);
      ASSERT_EQ(a.CheckScratchpadForColumnDelimiters(&start, out.data(), source.data(), out.width, out.height, 0.0,
                                                     10.0, 10.0, 2),
                0);
      LabelPad seen = vertical ? out.Transposed() : out;
      for (int x = 0; x < 100; ++x) {
        const bool kept = x >= c.keptFrom && x < c.keptTo;
        int differing = 0;
        // A kept line must match the input exactly and any other line must be all 0, including the
        // rows above and below the region.
        for (int y = 0; y < 110; ++y) differing += seen.at(x, y) != (kept ? region.at(x, y) : 0);
        ASSERT_EQ(differing, 0) << c.what << ", angle " << angle << ", line " << x;
      }
    }
  }
}

TEST(ScanBedColumnDelimiters, GuttersFollowTheSkew) {
  // The region and its two gutters lie along u = x + slope·y: text at u
  // 10 ... 110 except gutters at u 40 ... 50 and 70 ... 80; the reference
  // point at u 60 keeps the column between them.
  for (const double slope : {0.05, -0.05}) {
    LabelPad region(140, 110);
    // Taken at pixel centres, hence the halves.
    auto u = [slope](int x, int y) { return x + 0.5 + slope * (y + 0.5); };
    for (int y = 5; y < 105; ++y)
      for (int x = 0; x < 140; ++x) {
        const double v = u(x, y);
        if (v < 10 || v >= 110) continue;
        region.at(x, y) = (v >= 40 && v < 50) || (v >= 70 && v < 80) ? 2 : 1;
      }
    ScanBedAnalysis a;
    a.cutParameterB = 55;
    // Solves u = 60 for x at y = 55: slope 0.05 gives 57.25, cut to 57, and slope -0.05 gives
    // 62.75, cut to 62. Both stay well between the gutters.
    a.cutParameterA = static_cast<int>(60 - slope * 55);
    LabelPad out = region, source = region;
    DIRECTIONAL_STATUS start = Row(0, 0, 140, 50, 60);
    ASSERT_EQ(a.CheckScratchpadForColumnDelimiters(&start, out.data(), source.data(), 140, 110, slope, 10.0, 10.0, 2),
              0);
    int keptWrong = 0, clearedWrong = 0, kept = 0;
    for (int y = 0; y < 110; ++y)
      for (int x = 0; x < 140; ++x) {
        const double v = u(x, y);
        // The bands from 47 to 52 and from 68 to 73 are left unchecked, because the margin and the
        // rounding of skewed lines to pixels decide what happens there.
        if (v >= 52 && v < 68) keptWrong += out.at(x, y) != region.at(x, y), ++kept;
        if (v < 47 || v >= 73) clearedWrong += out.at(x, y) != 0;
      }
    EXPECT_EQ(keptWrong, 0) << slope;
    EXPECT_EQ(clearedWrong, 0) << slope;
    // Keeps the check above from passing on nothing: 16 pixels in each of 110 rows give about
    // 1760.
    EXPECT_GT(kept, 1500);
  }
}

TEST(ScanBedColumnDelimiters, FewerRowsNeedWiderGutters) {
  // Thickness 10 over three rows: factor 0.75, narrow R(3.75) = 4, wide
  // R(7.5) = 8: a run of 8 low-ink lines is a delimiter, and one of 7 with
  // a narrow cut of 4 is one as well; with two rows neither is.
  struct Case {
    int rows;
    std::vector<int> gutter;
    bool cut;
  } cases[] = {
      {3, Repeat(8, 2), true}, {2, Repeat(8, 2), false}, {3, Join(Repeat(3, 2), Repeat(4, 1)), true},
      {2, Join(Repeat(3, 2), Repeat(4, 1)), false}, {1, Repeat(9, 2), false}, {1, Repeat(10, 2), true},
  };
  // The point at 70 lies above the gutter, so a cut clears all 30 lines before it, 30 x 100 = 3000
  // pixels. Without a cut none of them is 0 and the count differs.
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    LabelPad out = RegionWithGutters({{30, c.gutter}}), source = out;
    a.cutParameterA = 70;
    a.cutParameterB = 55;
    DIRECTIONAL_STATUS start = Row(0, 0, 100, 40, 50);
    ASSERT_EQ(a.CheckScratchpadForColumnDelimiters(&start, out.data(), source.data(), 100, 110, 0.0, 10.0, 10.0,
                                                   c.rows),
              0);
    EXPECT_EQ(CountLabel(out, 0, 0, 5, 30, 105) == 3000, c.cut) << c.rows << " rows, " << c.gutter.size();
  }
}

// The positions 5 and 8 count from the first line of the painted block, not from the pad's edge.
// With the block starting at x 10, the upper call keeps 10 ... 14 and the lower one keeps from 18;
// at angle 90 the block starts at y 2, giving 2 ... 6 and from 10.
TEST(ScanBedColumnDelimiters, ScrubClearsFromTheDelimiterToAnEndOfTheFrame) {
  ScanBedAnalysis a;
  struct Case {
    bool upper;
    int angle;
    int keptFrom, keptTo;  // along x for the lines of horizontal rows, y for vertical ones
  } cases[] = {
      {true, 0, 10, 15}, {false, 0, 18, 50}, {true, 270, 10, 15}, {true, 90, 2, 7}, {false, 90, 10, 30},
  };
  for (const Case& c : cases) {
    LabelPad pad(60, 40);
    pad.Rect(10, 2, 50, 30, 2);
    ASSERT_EQ(a.ScrubScratchpadAboveOrBelowPerpendicularSpanningColumn(c.upper, 5, 8, c.angle, pad.data(), 60, 40,
                                                                       0.0),
              0);
    const int total = CountLabel(pad, 2, 0, 0, 60, 40);
    if (c.angle == 90)
      EXPECT_EQ(total, CountLabel(pad, 2, 10, c.keptFrom, 50, c.keptTo)) << c.upper;
    else
      EXPECT_EQ(total, CountLabel(pad, 2, c.keptFrom, 2, c.keptTo, 30)) << c.upper << " " << c.angle;
    // The check before shows that nothing survives outside the band; this one shows that the band
    // is still full, for example 5 x 28 = 140 pixels at angle 0.
    EXPECT_EQ(total, (c.keptTo - c.keptFrom) * (c.angle == 90 ? 40 : 28)) << c.upper << " " << c.angle;
  }
  LabelPad pad(60, 40);
  pad.Rect(10, 2, 50, 30, 2);
  EXPECT_EQ(FailEachAllocationInTurn([&](int) {
              return a.ScrubScratchpadAboveOrBelowPerpendicularSpanningColumn(true, 5, 8, 0, pad.data(), 60, 40, 0.0);
            }),
            2);
}

TEST(ScanBedColumnDelimiters, EmptyRegionAndMemoryFailures) {
  ScanBedAnalysis a;
  DIRECTIONAL_STATUS start = Row(0, 0, 100, 40, 50);
  LabelPad empty(100, 110), source(100, 110);
  // A pad without any region pixel is a success, not an error, and must stay all 0.
  EXPECT_EQ(a.CheckScratchpadForColumnDelimiters(&start, empty.data(), source.data(), 100, 110, 0.0, 10.0, 10.0, 2), 0);
  EXPECT_EQ(CountLabel(empty, 0, 0, 0, 100, 110), 100 * 110);

  LabelPad region = RegionWithGutters({{30, Repeat(10, 0)}, {60, Repeat(10, 0)}});
  a.cutParameterA = 50;
  const int passed = FailEachAllocationInTurn([&](int) {
    // A fresh copy for each attempt, so that a call which failed halfway cannot change the input
    // of the next one.
    LabelPad out = region;
    return a.CheckScratchpadForColumnDelimiters(&start, out.data(), region.data(), 100, 110, 0.0, 10.0, 10.0, 2);
  });
  EXPECT_GT(passed, 5);
}

}  // namespace

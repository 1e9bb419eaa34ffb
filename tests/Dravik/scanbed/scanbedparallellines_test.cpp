/*
 * Checks three ScanBedAnalysis steps on hand-made numbers, without an image: judging the peaks on
 * both sides of a row, settling the counts, and turning peaks into line records. Peaks are
 * distances outward from the row's edges with exclusive ends, and the above side lies at the
 * larger coordinates. The first step yields six counts, the second takes such counts and changes
 * them in place, and the third reads flags like those the second hands out to find double peaks.
 * Each step gets its own literal input, so a failure points at one step.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
// The arguments are the angle, then xstart, xend, ystart and yend, with exclusive ends: Row(0, 0,
// 200, 90, 100) is a horizontal strip ten rows thick.
constexpr auto Row = dravik_test::StripRecord;

// Entry i of both lists describes one peak, so the lists must be equally long; n() looks at start
// alone.
struct Peaks {
  std::vector<int> start, end;
  int n() const { return static_cast<int>(start.size()); }
  // data() of an empty vector need not be null, so a side without peaks is turned into a null
  // pointer explicitly.
  int* s() { return start.empty() ? nullptr : start.data(); }
  int* e() { return end.empty() ? nullptr : end.data(); }
};

// ---- Legitimate peaks ----

TEST(ScanBedParallelLines, LegitimatePeaksOutwardFromTheRow) {
  struct Case {
    const char* what;
    int dpi, T;
    Peaks above, below;
    std::array<int, 6> expected;  // legitA, legitB, linesA, linesB, doublesA, doublesB
  };
  // Once there is a peak on either side, each side's line count is its legitimate peaks plus one
  // for a line beyond them, even where it has no peaks. Two cases add more. Past the run, a peak
  // at gap 26 - 25 = 1 adds a line, giving 2 + 1 + 1 = 4. In the last case the middles 10, 25 and
  // 60 give pitches 15 and 35, so the third peak counts as two lines and one double: 2 + 2 + 1 =
  // 5.
  const Case cases[] = {
      {"no peaks", 30, 10, {}, {}, {0, 0, 0, 0, 0, 0}},
      {"one peak above, like the row", 30, 10, {{5}, {15}}, {}, {1, 0, 2, 1, 0, 0}},
      {"one peak above, too thick", 30, 10, {{5}, {20}}, {}, {0, 0, 1, 1, 0, 0}},
      {"one peak above, too far (gap 2.5 T)", 30, 10, {{25}, {35}}, {}, {0, 0, 1, 1, 0, 0}},
      {"T = 0 skips the gap test", 30, 0, {{30}, {33}}, {}, {1, 0, 2, 1, 0, 0}},
      {"the pitch may shrink by any amount", 30, 10, {{10, 30, 50, 62}, {20, 40, 60, 72}}, {}, {4, 0, 5, 1, 0, 0}},
      {"growth by 25 % keeps the run", 30, 10, {{10, 30, 50, 75}, {20, 40, 60, 85}}, {}, {4, 0, 5, 1, 0, 0}},
      {"growth by 29 % ends it", 30, 10, {{10, 30, 50, 78}, {20, 40, 60, 88}}, {}, {3, 0, 4, 1, 0, 0}},
      {"a gap-1 peak beyond the run is a line", 100, 10, {{4, 16, 26}, {14, 25, 41}}, {}, {2, 0, 4, 1, 0, 0}},
      {"a gap-0 peak beyond the run is not", 100, 10, {{4, 16, 25}, {14, 25, 41}}, {}, {2, 0, 3, 1, 0, 0}},
      {"equal first pitches on both sides", 30, 10, {{5}, {15}}, {{5}, {15}}, {1, 1, 2, 2, 0, 0}},
      {"a first pitch much shorter above fails the below side", 30, 10, {{2}, {10}}, {{5}, {15}}, {1, 0, 2, 1, 0, 0}},
      {"a first pitch much longer above fails the above side", 30, 10, {{10}, {20}}, {{3}, {12}}, {0, 1, 1, 2, 0, 0}},
      {"a peak beyond the run standing for two lines", 30, 10, {{5, 20, 55}, {15, 30, 65}}, {}, {2, 0, 5, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    // The resolution is all the analysis is given here; no bed is loaded.
    a.xResolution = a.yResolution = c.dpi;
    DIRECTIONAL_STATUS row = Row(0, 0, 100, 50, 50 + c.T);
    // The table is const while s() and e() hand out writable pointers, so the call works on
    // copies.
    Peaks above = c.above, below = c.below;
    // No expected count is negative, so an output the call leaves unwritten shows up as -1.
    std::array<int, 6> got{-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(a.DetermineLegitimatePeaksAboveAndBelow(&row, above.n(), above.s(), above.e(), below.n(), below.s(),
                                                      below.e(), got[0], got[1], got[2], got[3], got[4], got[5]),
              0);
    EXPECT_EQ(got, c.expected);
  }
}

// ---- What the driver settles between the two steps ----

TEST(ScanBedParallelLines, SettlingDropsSidesAndFlagsTheWidestPitches) {
  ScanBedAnalysis a;
  // The ends above lie 10, 20 and 10 apart, so the widest pitch, 40 - 20, belongs to index 2, the
  // peak that gets the flag.
  int endA[] = {10, 20, 40, 50}, endB[] = {12, 24};
  // Both buffers are shared by all the calls below; the second call receives fa still holding the
  // flags of the first.
  AnalysisBuffer<bool> fa, fb;
  int uA, uB, recA, recB;
  {
    // One double among the first three peaks above: the one of pitch 20.
    int legitA = 2, legitB = 1, linesA = 5, linesB = 2, doublesA = 1, doublesB = 0;
    ASSERT_EQ(a.SettleParallelLineCounts(4, endA, 2, endB, 3, 9, legitA, legitB, linesA, linesB, doublesA, doublesB,
                                         fa, fb, uA, uB, recA, recB),
              0);
    ASSERT_TRUE(fa);
    EXPECT_EQ((std::vector<bool>{fa[0], fa[1], fa[2]}), (std::vector<bool>{false, false, true}));
    // The below side has no doubles, so it gets no flag array and its uB stays 0.
    EXPECT_FALSE(fb);
    EXPECT_EQ(uA, 3);
    EXPECT_EQ(uB, 0);
    EXPECT_EQ(recA, 3);  // at most the three possible lines
    EXPECT_EQ(recB, 2);
  }
  {
    // Too many doubles drop the above side; with nothing legitimate left
    // the below side's counts go too.
    int legitA = 1, legitB = 0, linesA = 3, linesB = 1, doublesA = 3, doublesB = 0;
    ASSERT_EQ(a.SettleParallelLineCounts(4, endA, 2, endB, 9, 9, legitA, legitB, linesA, linesB, doublesA, doublesB,
                                         fa, fb, uA, uB, recA, recB),
              0);
    EXPECT_EQ((std::array<int, 6>{legitA, legitB, linesA, linesB, doublesA, doublesB}),
              (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(recA + recB + uA + uB, 0);
  }
  int legitA = 2, legitB = 1, linesA = 5, linesB = 2, doublesA = 1, doublesB = 0;
  EXPECT_EQ(FailEachAllocationInTurn([&](int) {
              // The call rewrites its counts, so each run starts from fresh copies; otherwise a
              // later run would settle numbers that are already settled.
              int la = legitA, lb = legitB, na = linesA, nb = linesB, da = doublesA, db = doublesB;
              return a.SettleParallelLineCounts(4, endA, 2, endB, 3, 9, la, lb, na, nb, da, db, fa, fb, uA, uB, recA,
                                                recB);
            }),
            2);
}

// ---- Unwrapping into records ----

std::vector<std::array<int, 2>> Across(const DIRECTIONAL_STATUS* records, int n) {
  // Takes the extent across the line, x for vertical records and y for the others, so one list of
  // expected values serves both angles.
  std::vector<std::array<int, 2>> out;
  for (int i = 0; i < n; ++i)
    out.push_back(records[i].IsVertical() ? std::array<int, 2>{records[i].xstart, records[i].xend}
                                          : std::array<int, 2>{records[i].ystart, records[i].yend});
  return out;
}

TEST(ScanBedParallelLines, UnwrappingPredictsLinesInsideDoublesAndBeyond) {
  ScanBedAnalysis a;
  for (const int angle : {0, 90}) {
    SCOPED_TRACE(angle);
    // The two rows are the same strip with x and y exchanged.
    DIRECTIONAL_STATUS row = angle == 0 ? Row(0, 0, 200, 90, 100) : Row(90, 90, 100, 0, 200);
    {
      // Only the predicted record above, at the mean pitch of the below
      // peaks beyond the row's far edge.
      DIRECTIONAL_STATUS* above = CreateDirectionalStatusArray(1, angle, true);
      DIRECTIONAL_STATUS* below = CreateDirectionalStatusArray(3, angle, true);
      int sB[] = {5, 25}, eB[] = {15, 35};
      // The above side has no peaks, hence its null arrays, yet one record to fill; the below side
      // has two peaks for three records.
      ASSERT_EQ(a.UnwrapPeakArraysIntoParallelLineArrays(&row, above, below, 1, 3, nullptr, nullptr, 0, 0, 2, 3,
                                                         nullptr, nullptr, sB, eB),
                0);
      // mT 10, mP R(35 / 2) = 18.
      EXPECT_EQ(Across(above, 1), (std::vector<std::array<int, 2>>{{108, 118}}));
      // Distances count down from the row's edge at 90: 90 - 15 = 75 and 90 - 5 = 85. The third
      // record is predicted one pitch past the second, 55 - 18 = 37, and is 10 thick.
      EXPECT_EQ(Across(below, 3), (std::vector<std::array<int, 2>>{{75, 85}, {55, 65}, {37, 47}}));
      EXPECT_EQ(above[0].active, 0);
      // The records stay the caller's to destroy, with the count they were created with.
      DestroyDirectionalStatusArray(above, 1);
      DestroyDirectionalStatusArray(below, 3);
    }
    {
      // A double peak gets a predicted record before it.
      DIRECTIONAL_STATUS* above = CreateDirectionalStatusArray(4, angle, true);
      int sA[] = {5, 25}, eA[] = {15, 45};
      bool flags[] = {false, true};
      // Two peaks fill four records: one each, one predicted before the double, and one predicted
      // beyond the last. The pitch divides by 3 because the double stands for two lines. Each
      // predicted record ends one pitch past the record before it, 115 + 15 = 130 and 145 + 15 =
      // 160, and reaches back by the mean thickness.
      ASSERT_EQ(a.UnwrapPeakArraysIntoParallelLineArrays(&row, above, nullptr, 4, 0, flags, nullptr, 2, 0, 4, 0, sA,
                                                         eA, nullptr, nullptr),
                0);
      // mT R(30 / 2) = 15, mP R(45 / 3) = 15.
      EXPECT_EQ(Across(above, 4), (std::vector<std::array<int, 2>>{{105, 115}, {115, 130}, {125, 145}, {145, 160}}));
      DestroyDirectionalStatusArray(above, 4);
    }
  }
}

}  // namespace

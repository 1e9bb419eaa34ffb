/*
 * Checks how a line found parallel to a row is cut down to its text, and whether the outermost
 * such line stands on anything in the image. The first step reads the line's profile together with
 * per-row lower and upper limits and rewrites xstart, xend and length; the second reads the pixels
 * of a pad instead. Both report a rejected line in the record itself, as an xend equal to xstart,
 * while the return value tells whether the call succeeded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"
#include "tests/Dravik/scanbed/TextParagraphPads.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
constexpr auto Row = dravik_test::StripRecord;

// The limit arrays have one entry for each of the kHeight rows, the profiles one for each of the
// kWidth columns.
constexpr int kWidth = 60, kHeight = 40;

// A horizontal line across rows 20 ... 29 over the whole width, its profile
// `pattern` repeated over [from, to) and 0 elsewhere.
DIRECTIONAL_STATUS LineWithProfile(std::vector<int> pattern, std::vector<std::pair<int, int>> spans) {
  DIRECTIONAL_STATUS line = Row(0, 0, kWidth, 20, 30);
  // The profile must exist before it is written. ASSERT_EQ needs a function returning void, so
  // EXPECT_EQ is used here.
  EXPECT_EQ(line.AllocateProfile(), 0);
  // The pattern starts again at the beginning of each span and must not be empty, since its size
  // is the divisor.
  for (const auto& [from, to] : spans)
    for (int p = from; p < to; ++p) line.profile[p] = pattern[(p - from) % pattern.size()];
  return line;
}

TEST(ScanBedParallelLineValidity, DelimitingKeepsTheTextSegmentNearestTheCentre) {
  // gapMin = denseMin = 5, emptyMax 1, denseValue 7; the row's middle is at
  // x = 30; minSeg is 2 at 10 dpi.
  const std::vector<int> text = {2, 6, 0, 3, 7, 0, 2, 5, 0, 4};
  struct Case {
    const char* what;
    std::vector<int> pattern;
    std::vector<std::pair<int, int>> spans;
    int start, end;  // end = start for a rejected line
  };
  // The zeros in `text` stand alone, shorter than gapMin, so a span stays one segment. In the tie
  // both segments are 10 away from the centre: 30 - 20 and 40 - 30. On a line ten rows thick, the
  // mean profile values 8, 0.5 and 2.9 come to 80 %, 5 % and, for `text`, 29 %. A rejected segment
  // collapses at its own start; with no segment the line collapses at the centre, 30.
  const std::vector<Case> cases = {
      {"nothing above emptyMax: rejected at the centre", {1}, {{0, 60}}, 30, 30},
      {"equal distances keep the segment nearer lo", text, {{10, 20}, {40, 50}}, 10, 20},
      {"the segment holding the centre", text, {{10, 20}, {25, 35}}, 25, 35},
      {"fill above 70 % is rejected", {10, 9, 10, 0, 10, 9}, {{25, 37}}, 25, 25},
      {"fill below 10 % is rejected", {2, 0, 0, 0}, {{24, 36}}, 24, 24},
      {"a near-constant profile is uniform", {5}, {{20, 40}}, 20, 20},
  };
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 10;
  // These limits leave the whole width open, so the profile alone decides.
  std::vector<int> lower(kHeight, 0), upper(kHeight, kWidth);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DIRECTIONAL_STATUS row = Row(0, 0, kWidth, 5, 15);
    DIRECTIONAL_STATUS line = LineWithProfile(c.pattern, c.spans);
    ASSERT_EQ(a.DetermineDelimitingValuesOfParallelArray(&line, &row, lower.data(), upper.data(), kWidth, kHeight, 0.0,
                                                         5, 5, 1, 7),
              0);
    EXPECT_EQ(line.xstart, c.start);
    EXPECT_EQ(line.xend, c.end);
    EXPECT_EQ(line.length, c.end - c.start);
  }
}

TEST(ScanBedParallelLineValidity, DelimitingStaysInsideTheArraysAndStepsOverStraddlers) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 10;
  const std::vector<int> text = {2, 6, 0, 3, 7, 0, 2, 5, 0, 4};
  DIRECTIONAL_STATUS row = Row(0, 0, kWidth, 5, 15);
  {
    // Text over the whole line, the arrays allowing 15 ... 45 (15 itself is
    // empty).
    std::vector<int> lower(kHeight, 15), upper(kHeight, 45);
    DIRECTIONAL_STATUS line = LineWithProfile(text, {{0, 60}});
    ASSERT_EQ(a.DetermineDelimitingValuesOfParallelArray(&line, &row, lower.data(), upper.data(), kWidth, kHeight,
                                                         0.0, 5, 5, 1, 7),
              0);
    // Position 15 holds pattern entry 5, a 0, and position 16 holds a 2. At the far end the text
    // runs on to 60, so it is the limit that cuts it at 45.
    EXPECT_EQ(line.xstart, 16);
    EXPECT_EQ(line.xend, 45);
  }
  {
    // A dense bar that reaches across lo moves the start past it.
    std::vector<int> lower(kHeight, 15), upper(kHeight, 59);
    DIRECTIONAL_STATUS line = LineWithProfile(text, {{0, 60}});
    // Eight entries of 9 exceed both denseMin 5 and denseValue 7, and the bar covers 10 ... 17
    // with lo at 15 inside it.
    for (int p = 10; p < 18; ++p) line.profile[p] = 9;
    ASSERT_EQ(a.DetermineDelimitingValuesOfParallelArray(&line, &row, lower.data(), upper.data(), kWidth, kHeight,
                                                         0.0, 5, 5, 1, 7),
              0);
    // The start is the first position past the bar, although the profile is 0 there.
    EXPECT_EQ(line.xstart, 18);
  }
  {
    // An edge lying on row 0 does not take part in the limits: a line at
    // rows 0 ... 1 of a pad only reads its far edge's entry.
    std::vector<int> lower(kHeight, 0), upper(kHeight, kWidth);
    lower[0] = 50;
    lower[1] = 12;
    DIRECTIONAL_STATUS line = Row(0, 0, kWidth, 0, 2);
    ASSERT_EQ(line.AllocateProfile(), 0);
    // The filled entries are just 1, so this call passes emptyMax 0 and denseValue 2: they count
    // as filled but not as dense.
    for (int p = 0; p < kWidth; ++p) line.profile[p] = (p % 3) != 2;
    ASSERT_EQ(a.DetermineDelimitingValuesOfParallelArray(&line, &row, lower.data(), upper.data(), kWidth, kHeight,
                                                         0.0, 5, 5, 0, 2),
              0);
    // The two bounds tell the cases apart: using row 0's entry would push the start to 50 or more,
    // and using neither entry would let it begin at 0.
    EXPECT_GE(line.xstart, 12);
    EXPECT_LT(line.xstart, 50);
  }
}

TEST(ScanBedParallelLineValidity, LastLineMustStandOnALineOfTheImage) {
  ScanBedAnalysis a;
  a.xResolution = a.yResolution = 10;
  LabelPad pad(80, 60);
  dravik_test::ParagraphLayout p;
  p.left = 5, p.top = 30, p.length = 70, p.glyph = 10;
  pad = dravik_test::PaintUpright(80, 60, p);
  DIRECTIONAL_STATUS row = Row(0, 0, 80, 10, 20);
  struct Case {
    const char* what;
    int y0, y1;
    bool kept;
  };
  // The painted text covers rows 30 ... 39. Rows 34 ... 35 lie within it, so that line is rejected
  // for its thickness and not for what lies under it.
  const Case cases[] = {
      {"above the row, on the painted line", 30, 40, true},
      {"above the row, on clear bed", 44, 54, false},
      {"T = 1 has no zone", 34, 35, false},
      {"T = 0", 30, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DIRECTIONAL_STATUS line = Row(0, 5, 75, c.y0, c.y1);
    // The verdict is read from length, so the line goes in with its real one, 75 - 5 = 70.
    line.length = 70;
    ASSERT_EQ(a.DetermineValidityOfLastParallelLine(&line, &row, pad.data(), 80, 60, 0.0), 0);
    EXPECT_EQ(line.length > 0, c.kept);
    if (!c.kept) {
      EXPECT_EQ(line.xend, line.xstart);
    }
  }
  // Below the row, mirrored: the row above the painted line.
  DIRECTIONAL_STATUS high = Row(0, 0, 80, 50, 58);
  // The same rows as in the first case, now approached from a row at 50 ... 57, so the line lies
  // on the other side.
  DIRECTIONAL_STATUS line = Row(0, 5, 75, 30, 40);
  line.length = 70;
  ASSERT_EQ(a.DetermineValidityOfLastParallelLine(&line, &high, pad.data(), 80, 60, 0.0), 0);
  EXPECT_GT(line.length, 0);
  EXPECT_GT(FailEachAllocationInTurn([&](int) {
              // A call may collapse its line, so every run builds a new one.
              DIRECTIONAL_STATUS l = Row(0, 5, 75, 30, 40);
              l.length = 70;
              return a.DetermineValidityOfLastParallelLine(&l, &row, pad.data(), 80, 60, 0.0);
            }),
            1);
}

}  // namespace

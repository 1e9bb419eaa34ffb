#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/LabelPads.h"
#include "tests/Dravik/scanbed/TextRegionPads.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
using dravik_test::PadOf;
using dravik_test::PictureOf;
constexpr auto Row = dravik_test::StripRecord;

// One line of pixels: the column pass has nothing to do on it.
std::string Grown(ScanBedAnalysis& a, const std::string& source, const std::string& output, int expansion) {
  LabelPad src = PadOf({source}), out = PadOf({output});
  EXPECT_EQ(a.GrowAscendersAndDescendersOfTextRegion(expansion, src.data(), out.data(), src.width, 1), 0);
  return PictureOf(out)[0];
}

TEST(ScanBedTextRegionGrowth, GrowthStopsShortOfInkItWouldCut) {
  ScanBedAnalysis a;
  struct Case {
    const char* what;
    const char* source;
    int expansion;
    const char* grown;
  } cases[] = {
      // The region is the run at 10 ... 13.
      {"clear around", "......................", 3, ".......MMMMMMMMMM....."},
      {"E 0", "......................", 0, "..........MMMM........"},
      {"E negative", "......................", -2, "..........MMMM........"},
      {"ink cut at the limit before", ".....###..............", 3, "........MMMMMMMMM....."},
      {"ink starting at the limit before", ".......##.............", 3, ".......DDMMMMMMMM....."},
      {"ink cut at the limit after", "................###...", 3, ".......MMMMMMMMM......"},
      {"ink ending at the limit after", "...............##.....", 3, ".......MMMMMMMMDD....."},
      {"ink over the whole reach", "..............######..", 3, ".......MMMMMMM........"},
      {"limit past the ends", "......................", 12, "MMMMMMMMMMMMMMMMMMMMMM"},
  };
  for (const Case& c : cases) EXPECT_EQ(Grown(a, c.source, "..........MMMM........", c.expansion), c.grown) << c.what;
}

TEST(ScanBedTextRegionGrowth, ColumnPassSeesWhatTheRowPassGrew) {
  ScanBedAnalysis a;
  LabelPad src(9, 9), out(9, 9);
  out.Dot(4, 4, 2);
  src.Dot(4, 6);  // ink ending at the column's limit is taken in
  int expansion = 2;
  ASSERT_EQ(a.GrowAscendersAndDescendersOfTextRegion(expansion, src.data(), out.data(), 9, 9), 0);
  EXPECT_EQ(PictureOf(out), (std::vector<std::string>{
                                ".........",
                                ".........",
                                "..MMMMM..",
                                "..MMMMM..",
                                "..MMMMM..",
                                "..MMMMM..",
                                "..MMDMM..",
                                ".........",
                                ".........",
                            }));
}

TEST(ScanBedTextRegionGrowth, ExpansionIntoWhitespaceStopsAtOtherInk) {
  struct Case {
    int resolution;
    int margin;
  } cases[] = {{0, 1}, {100, 3}, {300, 9}, {301, 9}};
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    a.xResolution = a.yResolution = c.resolution;
    // A region run at 20 ... 23 with clear source around it, and ink of
    // another object 2 pixels after it.
    LabelPad src(50, 1), out(50, 1);
    out.Rect(20, 0, 24, 1, 2);
    ASSERT_EQ(a.ExpandTextRegionIntoWhitespace(src.data(), out.data(), 50, 1), 0);
    EXPECT_EQ(PictureOf(out)[0],
              std::string(20 - c.margin, '.') + std::string(4 + 2 * c.margin, 'M') + std::string(26 - c.margin, '.'))
        << c.resolution;
    out = LabelPad(50, 1);
    out.Rect(20, 0, 24, 1, 2);
    src.Dot(26, 0);
    ASSERT_EQ(a.ExpandTextRegionIntoWhitespace(src.data(), out.data(), 50, 1), 0);
    EXPECT_EQ(out.at(26, 0), 0) << "other ink is never swallowed";
    EXPECT_EQ(out.at(25, 0), c.margin >= 2 ? 2 : 0);
  }
  // Rows first, then columns over what the rows added.
  ScanBedAnalysis a;
  LabelPad src(5, 5), out(5, 5);
  out.Dot(2, 2, 1);
  src.Dot(2, 2);
  src.Dot(2, 0);
  ASSERT_EQ(a.ExpandTextRegionIntoWhitespace(src.data(), out.data(), 5, 5), 0);
  EXPECT_EQ(PictureOf(out), (std::vector<std::string>{".....", ".MMM.", ".MDM.", ".MMM.", "....."}));
}

// Source full of ink except the clear lines listed, for a row at y 40 ...
// 47 and one above it at y 60 ... 67; lines beyond the rows count outward
// from their edges (48 + k above the starting row, 68 + k above the upper
// row, 39 - k below the starting row).
LabelPad InkedExcept(std::initializer_list<int> clearRows) {
  LabelPad pad(40, 100);
  pad.Rect(0, 0, 40, 100);
  for (int y : clearRows) pad.Rect(0, y, 40, y + 1, 0);
  return pad;
}

TEST(ScanBedTextRegionGrowth, MinimumProjectionPlateauBeyondARow) {
  ScanBedAnalysis a;
  DIRECTIONAL_STATUS row = Row(0, 0, 40, 40, 48);
  LabelPad src = InkedExcept({50, 51, 52, 36, 35});
  int lo = -5, hi = -5;
  ASSERT_EQ(
      a.FindMinimumProjectionProfileInSearchSpaceApposingATextRow(true, 8, lo, hi, &row, src.data(), 40, 100, 0.0), 0);
  EXPECT_EQ(std::make_tuple(lo, hi), std::make_tuple(2, 5));
  ASSERT_EQ(
      a.FindMinimumProjectionProfileInSearchSpaceApposingATextRow(false, 8, lo, hi, &row, src.data(), 40, 100, 0.0), 0);
  EXPECT_EQ(std::make_tuple(lo, hi), std::make_tuple(3, 5));
  // Two equally empty plateaus: the first one.
  src = InkedExcept({49, 53, 54});
  ASSERT_EQ(
      a.FindMinimumProjectionProfileInSearchSpaceApposingATextRow(true, 8, lo, hi, &row, src.data(), 40, 100, 0.0), 0);
  EXPECT_EQ(std::make_tuple(lo, hi), std::make_tuple(1, 2));
  // A span below 1 searches nothing.
  for (int span : {0, -3}) {
    lo = hi = -5;
    ASSERT_EQ(
        a.FindMinimumProjectionProfileInSearchSpaceApposingATextRow(true, span, lo, hi, &row, src.data(), 40, 100, 0.0),
        0);
    EXPECT_EQ(std::make_tuple(lo, hi), std::make_tuple(0, 1));
  }
  // The profile and the projection's work array.
  EXPECT_EQ(FailEachAllocationInTurn([&](int) {
              return a.FindMinimumProjectionProfileInSearchSpaceApposingATextRow(true, 8, lo, hi, &row, src.data(), 40,
                                                                                 100, 0.0);
            }),
            3);
}

TEST(ScanBedTextRegionGrowth, ExpansionDistanceFromBothSides) {
  struct Case {
    const char* what;
    bool withUpperRow;
    int resolution;
    std::initializer_list<int> clearRows;
    int expansion;
  } cases[] = {
      // One row: T 8, G 0, span 8. Plateaus [1, 4) above and [2, 5) below
      // overlap: L + 1.
      {"overlapping plateaus", false, 0, {49, 50, 51, 37, 36, 35}, 3},
      // [2, 3) above, [5, 7) below: apart, and L is not below R(G / 2) = 0:
      // R(T / 2).
      {"apart, half the thickness", false, 0, {50, 34, 33}, 4},
      // With the row above: T 8, G 12, span 12. [0, 1) above the upper row,
      // [2, 3) below: L 2 is below both halves, E = L + 1 ...
      {"apart, short", true, 0, {68, 37}, 3},
      // ... raised to R(0.03 × 300) = 9 (span 18).
      {"apart, short, raised to the base", true, 300, {68, 37}, 9},
      // [8, 9) above, [7, 8) below: L 8 is not short, G > T: R(G / 2).
      {"apart, half the gap", true, 0, {76, 32}, 6},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    a.xResolution = a.yResolution = c.resolution;
    DIRECTIONAL_STATUS start = Row(0, 0, 40, 40, 48);
    DIRECTIONAL_STATUS upper = Row(0, 0, 40, 60, 68);
    LabelPad src = InkedExcept(c.clearRows);
    int nAbove = c.withUpperRow ? 1 : 0, nBelow = 0, nRows = nAbove + 1;
    int expansion = -7;
    ASSERT_EQ(a.DetermineOptimumExpansionThickness(expansion, &start, &upper, nullptr, nAbove, nBelow, nRows,
                                                   src.data(), 40, 100, 0.0),
              0)
        << c.what;
    EXPECT_EQ(expansion, c.expansion) << c.what;
    EXPECT_EQ(std::make_tuple(nAbove, nBelow, nRows),
              std::make_tuple(c.withUpperRow ? 1 : 0, 0, c.withUpperRow ? 2 : 1));
  }
  // A failed search leaves the distance unset.
  ScanBedAnalysis a;
  DIRECTIONAL_STATUS start = Row(0, 0, 40, 40, 48);
  LabelPad src = InkedExcept({});
  int nAbove = 0, nBelow = 0, nRows = 1;
  int expansion = -7;
  EXPECT_GT(FailEachAllocationInTurn([&](int) {
              expansion = -7;
              return a.DetermineOptimumExpansionThickness(expansion, &start, nullptr, nullptr, nAbove, nBelow, nRows,
                                                          src.data(), 40, 100, 0.0);
            }),
            2);
  FailAllocationForTests(1);
  EXPECT_EQ(a.DetermineOptimumExpansionThickness(expansion = -7, &start, nullptr, nullptr, nAbove, nBelow, nRows,
                                                 src.data(), 40, 100, 0.0),
            -1);
  ResetAllocationFailureForTests();
  EXPECT_EQ(expansion, -7);
  EXPECT_EQ(a.status, -1);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/TextRowPage.h"
#include "tests/Dravik/scanbed/LabelPads.h"
#include "tests/Dravik/scanbed/TextRegionPads.h"

namespace {

using dravik_test::CountLabel;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
using dravik_test::OnlyLabels;
using dravik_test::PadOf;
using dravik_test::PictureOf;
constexpr auto Row = dravik_test::StripRecord;

// ---- Row bands ----

TEST(ScanBedTextRegionWriting, BandIsWrittenFromTheSourceAndScrubbed) {
  ScanBedAnalysis a;
  const LabelPad source = PadOf({
      "..........",
      "..#...#...",
      "..#..##...",
      "..........",
  });
  for (const bool vertical : {false, true}) {
    LabelPad src = vertical ? source.Transposed() : source;
    LabelPad out(src.width, src.height);
    DIRECTIONAL_STATUS row = vertical ? Row(90, 1, 3, 1, 8) : Row(0, 1, 8, 1, 3);
    ASSERT_EQ(a.WriteTextRowToScratchpad(&row, src.data(), out.data(), src.width, src.height, 0.0), 0);
    LabelPad expected = PadOf({
        "..........",
        ".MDMMMDM..",
        ".MDMMDDM..",
        "..........",
    });
    EXPECT_EQ(out.px, (vertical ? expected.Transposed() : expected).px) << vertical;
    // The scrub clears the band and nothing else.
    LabelPad filled(src.width, src.height);
    filled.Rect(0, 0, src.width, src.height, 2);
    ASSERT_EQ(a.ScrubTextRowFromScratchpad(&row, filled.data(), src.width, src.height, 0.0), 0);
    EXPECT_EQ(CountLabel(filled, 0, 0, 0, filled.width, filled.height), 14);
    EXPECT_EQ(vertical ? filled.at(1, 1) + filled.at(2, 7) : filled.at(1, 1) + filled.at(7, 2), 0);
  }
  // A row of thickness 0 writes and scrubs nothing; neither does a pad of no
  // size.
  LabelPad src = source, out(10, 4);
  out.Rect(0, 0, 10, 4, 2);
  DIRECTIONAL_STATUS flat = Row(0, 0, 10, 2, 2);
  EXPECT_EQ(a.WriteTextRowToScratchpad(&flat, src.data(), out.data(), 10, 4, 0.0), 0);
  EXPECT_EQ(a.ScrubTextRowFromScratchpad(&flat, out.data(), 10, 4, 0.0), 0);
  DIRECTIONAL_STATUS row = Row(0, 0, 10, 1, 3);
  EXPECT_EQ(a.ScrubTextRowFromScratchpad(&row, out.data(), 0, 4, 0.0), 0);
  EXPECT_EQ(CountLabel(out, 2, 0, 0, 10, 4), 40);
  // The offset table is the one allocation.
  EXPECT_EQ(FailEachAllocationInTurn(
                [&](int) { return a.WriteTextRowToScratchpad(&row, src.data(), out.data(), 10, 4, 0.0); }),
            2);
  EXPECT_EQ(FailEachAllocationInTurn([&](int) { return a.ScrubTextRowFromScratchpad(&row, out.data(), 10, 4, 0.0); }),
            2);
}

// ---- Smearing two rows ----

TEST(ScanBedTextRegionWriting, SmearJoinsTheSharedColumnsOfTwoRows) {
  struct Case {
    const char* what;
    DIRECTIONAL_STATUS lower, upper;
    bool writeUpperFully;  // otherwise the upper band only from x = 10
    bool joined;
    int filledFrom, filledTo;  // columns whose gap was filled
  };
  std::vector<Case> cases;
  // Gap 6, minimum run 6 + 4: columns in both bands run 14 from the lower
  // band's first pixel to the upper band's last and are filled.
  cases.push_back({"overlap", Row(0, 2, 18, 10, 14), Row(0, 5, 20, 20, 24), true, true, 5, 18});
  cases.push_back({"no shared column", Row(0, 0, 8, 10, 14), Row(0, 10, 20, 20, 24), true, false, 0, 0});
  // A column inside the lower band only spans 4 < 10.
  cases.push_back({"one band only", Row(0, 0, 20, 10, 14), Row(0, 0, 20, 20, 24), false, true, 10, 20});
  // Touching rows of thickness 1: the run of 2 is below the floor of 3.
  cases.push_back({"minimum run 3", Row(0, 0, 20, 10, 11), Row(0, 0, 20, 11, 12), true, false, 0, 0});
  cases.push_back({"touching, run 3", Row(0, 0, 20, 10, 12), Row(0, 0, 20, 12, 13), true, true, 0, 20});
  ScanBedAnalysis a;
  for (Case& c : cases) {
    for (const bool vertical : {false, true}) {
      LabelPad src(22, 30), out(22, 30);
      src.Rect(0, 16, 22, 17);  // ink in the gap keeps its label
      DIRECTIONAL_STATUS lower = vertical ? Row(90, c.lower.ystart, c.lower.yend, c.lower.xstart, c.lower.xend)
                                          : Row(0, c.lower.xstart, c.lower.xend, c.lower.ystart, c.lower.yend);
      DIRECTIONAL_STATUS upper = vertical ? Row(90, c.upper.ystart, c.upper.yend, c.upper.xstart, c.upper.xend)
                                          : Row(0, c.upper.xstart, c.upper.xend, c.upper.ystart, c.upper.yend);
      if (vertical) src = src.Transposed(), out = out.Transposed();
      a.WriteTextRowToScratchpad(&lower, src.data(), out.data(), src.width, src.height, 0.0);
      if (c.writeUpperFully) {
        a.WriteTextRowToScratchpad(&upper, src.data(), out.data(), src.width, src.height, 0.0);
      } else {
        DIRECTIONAL_STATUS part = vertical ? Row(90, c.upper.ystart, c.upper.yend, 10, c.upper.xend)
                                           : Row(0, 10, c.upper.xend, c.upper.ystart, c.upper.yend);
        a.WriteTextRowToScratchpad(&part, src.data(), out.data(), src.width, src.height, 0.0);
      }
      bool joined = !c.joined;
      ASSERT_EQ(
          a.SmearTogetherConsecutiveRows(&lower, &upper, src.data(), out.data(), src.width, src.height, 0.0, joined),
          0);
      EXPECT_EQ(joined, c.joined) << c.what << " " << vertical;
      LabelPad seen = vertical ? out.Transposed() : out;
      const int gapFrom = c.lower.yend, gapTo = c.upper.ystart;
      for (int x = 0; x < 22; ++x) {
        const bool filled = x >= c.filledFrom && x < c.filledTo;
        for (int y = gapFrom; y < gapTo; ++y)
          ASSERT_EQ(seen.at(x, y), filled ? (y == 16 ? 1 : 2) : 0) << c.what << " " << vertical << " " << x << "," << y;
      }
    }
  }
}

TEST(ScanBedTextRegionWriting, SmearFollowsTheSkew) {
  // Two rows on a bed with slope 0.1: every shared column is filled along
  // its path, which leans with the skew, and nothing is left between the
  // bands.
  ScanBedAnalysis a;
  const double slope = 0.1;
  LabelPad src(60, 40), out(60, 40);
  DIRECTIONAL_STATUS lower = Row(0, 5, 50, 8, 12), upper = Row(0, 5, 50, 18, 22);
  a.WriteTextRowToScratchpad(&lower, src.data(), out.data(), 60, 40, slope);
  a.WriteTextRowToScratchpad(&upper, src.data(), out.data(), 60, 40, slope);
  bool joined = false;
  ASSERT_EQ(a.SmearTogetherConsecutiveRows(&lower, &upper, src.data(), out.data(), 60, 40, slope, joined), 0);
  EXPECT_TRUE(joined);
  // The region is one skewed block: along x = 30 it runs without a hole
  // from the lower band to the upper band.
  int first = -1, last = -1;
  for (int y = 0; y < 40; ++y)
    if (out.at(30, y) != 0) last = y, first = first < 0 ? y : first;
  EXPECT_EQ(last - first + 1, CountLabel(out, 2, 30, 0, 31, 40));
  EXPECT_EQ(last - first + 1, 14);
}

// ---- The writer ----

// Three rows of blobs 8 high at a pitch of 16 around a starting row at
// y = 40, each row's band running the pad's width, as the neighbourhood
// driver gives them.
struct RowSet {
  LabelPad source{120, 110};
  DIRECTIONAL_STATUS start = Row(0, 0, 120, 40, 48);
  std::vector<DIRECTIONAL_STATUS> above, below;
  RowSet() {
    above.push_back(Row(0, 0, 120, 56, 64));
    above.push_back(Row(0, 0, 120, 72, 80));
    below.push_back(Row(0, 0, 120, 24, 32));
    for (int y : {24, 40, 56, 72})
      for (int x = 12; x < 108; x += 6)
        if (y != 40 || x < 50 || x >= 80) source.Rect(x, y, x + 4, y + 8);
  }
};

TEST(ScanBedTextRegionWriting, WriterKeepsTheRowsThatJoinAndLeavesOnlyData) {
  struct Case {
    const char* what;
    int nAbove, nBelow, nRows;
    int aboveShift;  // moves above[0] off the shared columns
    int wantAbove, wantBelow, wantRows;
  } cases[] = {
      {"all rows join", 2, 1, 4, 0, 2, 1, 4},
      {"starting row alone", 0, 0, 1, 0, 0, 0, 1},
      {"first above row does not join", 2, 1, 4, 200, 0, 1, 2},
      {"no rows", 2, 1, 0, 0, 2, 1, 0},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    a.cutParameterA = 60;  // the starting row's centre
    a.cutParameterB = 44;
    RowSet rows;
    rows.above[0].xstart += c.aboveShift;
    rows.above[0].xend += c.aboveShift;
    LabelPad out(120, 110);
    out.Rect(0, 0, 120, 110, 7);
    int nAbove = c.nAbove, nBelow = c.nBelow, nRows = c.nRows;
    ASSERT_EQ(
        a.WriteTextRegionToScratchpadFromLegitimateRows(&rows.start, rows.above.data(), rows.below.data(), nAbove,
                                                        nBelow, nRows, rows.source.data(), out.data(), 120, 110, 0.0),
        0)
        << c.what;
    EXPECT_EQ(std::make_tuple(nAbove, nBelow, nRows), std::make_tuple(c.wantAbove, c.wantBelow, c.wantRows)) << c.what;
    if (c.nRows == 0) {
      EXPECT_EQ(CountLabel(out, 7, 0, 0, 120, 110), 120 * 110) << "the output is left as it was";
      continue;
    }
    EXPECT_TRUE(OnlyLabels(out, {0, 1})) << c.what;
    // Every ink pixel of a kept row is in the region; dropped rows are gone.
    const int top = 40 + 16 * c.wantAbove + 8, bottom = 40 - 16 * c.wantBelow;
    EXPECT_EQ(CountLabel(rows.source, 1, 0, bottom, 120, top), [&] {
      int n = 0;
      for (int y = bottom; y < top; ++y)
        for (int x = 0; x < 120; ++x) n += rows.source.at(x, y) == 1 && out.at(x, y) == 1;
      return n;
    }()) << c.what;
    EXPECT_EQ(CountLabel(out, 1, 0, top + 8, 120, 110), 0) << c.what;
    EXPECT_EQ(CountLabel(out, 1, 0, 0, 120, bottom - 8), 0) << c.what;
    if (c.wantRows == 1) {
      // One row: no delimiters are sought, so the blank stretch of the row
      // and its blank ends stay in the region.
      EXPECT_EQ(CountLabel(out, 1, 0, 40, 120, 48), 120 * 8) << c.what;
    } else {
      // Several: the blank margins of the full-width bands are cut off.
      EXPECT_EQ(CountLabel(out, 1, 0, 0, 5, 110) + CountLabel(out, 1, 115, 0, 120, 110), 0) << c.what;
      EXPECT_GT(CountLabel(out, 1, 12, 0, 108, 110), 0) << c.what;
    }
  }
}

TEST(ScanBedTextRegionWriting, OddRowsAndCountsStayInsideThePad) {
  // Rows reaching past the pad, inverted or empty, counts below 0 or with
  // no array, thickness and gap values of no sense: every step writes only
  // inside the pad (the sanitiser judges that) and the region holds clear
  // and data only.
  RowSet rows;
  std::vector<DIRECTIONAL_STATUS> odd;
  odd.push_back(Row(0, -500, 900, 100, 140));  // reaches past the bottom
  odd.push_back(Row(0, 50, 20, 60, 70));       // inverted extent
  odd.push_back(Row(0, 0, 120, -40, -20));     // wholly off the pad
  odd.push_back(Row(90, -3, 4, -10, 300));     // a vertical row among horizontal ones
  for (const double slope : {0.0, 0.3, -2.0}) {
    ScanBedAnalysis a;
    a.cutParameterA = -1000000;
    a.cutParameterB = 1000000;
    LabelPad out(120, 110);
    int nAbove = 4, nBelow = 4, nRows = 9;
    ASSERT_EQ(a.WriteTextRegionToScratchpadFromLegitimateRows(&rows.start, odd.data(), odd.data(), nAbove, nBelow,
                                                              nRows, rows.source.data(), out.data(), 120, 110, slope),
              0);
    EXPECT_EQ(nRows, nAbove + nBelow + 1);
    EXPECT_TRUE(OnlyLabels(out, {0, 1})) << slope;
    nAbove = -3, nBelow = 2, nRows = 1;
    ASSERT_EQ(a.WriteTextRegionToScratchpadFromLegitimateRows(&rows.start, rows.above.data(), nullptr, nAbove, nBelow,
                                                              nRows, rows.source.data(), out.data(), 120, 110, slope),
              0);
    EXPECT_EQ(std::make_tuple(nAbove, nBelow, nRows), std::make_tuple(0, 0, 1));
    EXPECT_TRUE(OnlyLabels(out, {0, 1})) << slope;
    // A source holding other labels than clear and data: they are no ink,
    // and the region still holds clear and data only.
    LabelPad odd = rows.source;
    for (int x = 0; x < 120; x += 7) odd.at(x, 49) = 255, odd.at(x + 3, 33) = 3, odd.at(x + 1, 23) = 2;
    nAbove = 2, nBelow = 1, nRows = 4;
    ASSERT_EQ(a.WriteTextRegionToScratchpadFromLegitimateRows(&rows.start, rows.above.data(), rows.below.data(), nAbove,
                                                              nBelow, nRows, odd.data(), out.data(), 120, 110, slope),
              0);
    EXPECT_TRUE(OnlyLabels(out, {0, 1})) << slope;
    // No pad, or one of no size: nothing happens.
    nAbove = 2, nBelow = 1, nRows = 4;
    EXPECT_EQ(
        a.WriteTextRegionToScratchpadFromLegitimateRows(&rows.start, rows.above.data(), rows.below.data(), nAbove,
                                                        nBelow, nRows, rows.source.data(), nullptr, 120, 110, slope),
        0);
    EXPECT_EQ(
        a.WriteTextRegionToScratchpadFromLegitimateRows(&rows.start, rows.above.data(), rows.below.data(), nAbove,
                                                        nBelow, nRows, rows.source.data(), out.data(), 0, 110, slope),
        0);
    // The cut steps with thickness and gap of no sense.
    for (const double T : {0.0, -5.0, 1e7}) {
      LabelPad region = out;
      EXPECT_EQ(a.CheckScratchpadForColumnDelimiters(&rows.start, region.data(), rows.source.data(), 120, 110, slope, T,
                                                     T, 3),
                0);
      EXPECT_TRUE(OnlyLabels(region, {0, 1})) << slope << " " << T;
    }
  }
}

TEST(ScanBedTextRegionWriting, WriterFailsCleanlyWhenMemoryRunsOut) {
  ScanBedAnalysis a;
  RowSet rows;
  LabelPad out(120, 110);
  const int passed = FailEachAllocationInTurn([&](int) {
    int nAbove = 2, nBelow = 1, nRows = 4;
    return a.WriteTextRegionToScratchpadFromLegitimateRows(&rows.start, rows.above.data(), rows.below.data(), nAbove,
                                                           nBelow, nRows, rows.source.data(), out.data(), 120, 110,
                                                           0.0);
  });
  EXPECT_GT(passed, 10);
  EXPECT_EQ(a.status, 0);
}

TEST(ScanBedTextRegionWriting, PaintedPageIsCutBackToTheColumnOfTheReferencePoint) {
  // Lines 10 high at a pitch of 28 from y = 120 in two columns, x 100 ...
  // 580 and 695 ... 1175; the rows are lines 8 to 12 over the page's width,
  // the reference point the starting row's centre in one column. The
  // transposed page has the same lines running down it.
  const dravik_test::TextRowPage upright = dravik_test::PaintTextRowPage(150);
  for (const bool vertical : {false, true}) {
    const dravik_test::TextRowPage page = vertical ? dravik_test::Transpose(upright) : upright;
    LabelPad source = dravik_test::InkOf(page.pixels, page.width, page.height);
    const int w = page.width, h = page.height;
    auto line = [&](int l) {
      return vertical ? Row(90, 120 + 28 * l, 120 + 28 * l + 10, 0, h) : Row(0, 0, w, 120 + 28 * l, 120 + 28 * l + 10);
    };
    for (const int referenceX : {340, 935}) {
      ScanBedAnalysis a;
      a.xResolution = a.yResolution = 150;
      a.cutParameterA = vertical ? 120 + 28 * 10 + 5 : referenceX;
      a.cutParameterB = vertical ? referenceX : 120 + 28 * 10 + 5;
      DIRECTIONAL_STATUS start = line(10);
      std::vector<DIRECTIONAL_STATUS> above, below;
      above.push_back(line(11));
      above.push_back(line(12));
      below.push_back(line(9));
      below.push_back(line(8));
      int nAbove = 2, nBelow = 2, nRows = 5;
      LabelPad out(w, h);
      ASSERT_EQ(a.WriteTextRegionToScratchpadFromLegitimateRows(&start, above.data(), below.data(), nAbove, nBelow,
                                                                nRows, source.data(), out.data(), w, h, 0.0),
                0);
      EXPECT_EQ(nRows, 5);
      EXPECT_TRUE(OnlyLabels(out, {0, 1}));
      LabelPad seen = vertical ? out.Transposed() : out;
      LabelPad ink = vertical ? source.Transposed() : source;
      const int keptFrom = referenceX < 600 ? 100 : 695, keptTo = keptFrom + 480;
      // The ink of the five lines in the column is all kept, descenders too.
      int inLines = 0, kept = 0;
      for (int y = 120 + 28 * 8; y < 120 + 28 * 12 + 14; ++y)
        for (int x = keptFrom; x < keptTo; ++x) {
          inLines += ink.at(x, y) == 1;
          kept += ink.at(x, y) == 1 && seen.at(x, y) == 1;
        }
      EXPECT_GT(inLines, 1000);
      EXPECT_EQ(kept, inLines) << referenceX << " " << vertical;
      // Nothing of the other column, the margins or the lines beyond.
      int outside = 0;
      for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x)
          outside += seen.at(x, y) == 1 &&
                     (x < keptFrom - 20 || x >= keptTo + 20 || y < 120 + 28 * 7 + 10 || y >= 120 + 28 * 13);
      EXPECT_EQ(outside, 0) << referenceX << " " << vertical;
    }
  }
}

}  // namespace

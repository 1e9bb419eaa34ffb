#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/scanbed/LabelPads.h"
#include "tests/Dravik/scanbed/TextRegionPads.h"

namespace {

using dravik_test::CountLabel;
using dravik_test::FailEachAllocationInTurn;
using dravik_test::LabelPad;
constexpr auto Row = dravik_test::StripRecord;

// ---- Optimising a column ----

TEST(ScanBedNonspanningColumns, ColumnIsNarrowedToItsCoreOrBestWindow) {
  struct Case {
    const char* what;
    std::vector<int> starts, ends;
    std::vector<bool> reachesEnd, startsAtStart;
    int first, last;
    double T, G;
    bool valid, opensAtEnd, opensAtStart;
    int wantFirst, wantLast;
  };
  const std::vector<bool> none(10, false), all(10, true);
  const std::vector<Case> cases = {
      // W0 = 40, minimum lines 5, maximum 11: the smallest window of lines
      // 2 ... 6 needs R(11 × 40 / 5) = 88; pulled to the flagged lines.
      {"open at both ends", std::vector<int>(10, 0), std::vector<int>(10, 100), all, all, 2, 8, 10, 10, true, true,
       true, 2, 7},
      // W0 = 6, minimum 1, maximum 3: the core line 2 alone needs 18.
      {"core overlaps widely", {0, 0, 2, 0, 1}, {10, 10, 20, 5, 9}, none, none, 1, 5, 2, 1, true, false, false, 2, 3},
      {"nothing overlaps enough", {0, 0, 2, 0, 1}, {10, 10, 10, 5, 9}, none, none, 1, 5, 2, 1, false, false, false, 1,
       5},
      // Only the starts flagged on lines 4 and 5 (2 of 6 lines): open at
      // start; the window is pulled to them.
      {"open at start", std::vector<int>(10, 0), std::vector<int>(10, 100), none,
       {false, false, false, false, true, true, false, false, false, false}, 2, 8, 10, 10, true, false, true, 4, 6},
      // T / 2 rounds to 0: minimum 1, maximum 2; W0 = R(2 × 1.8) = 4, and
      // the single core line needs R(2 × 4 / 1) = 8.
      {"thin rows", {0, 0, 0}, {3, 8, 3}, none, none, 0, 3, 0.8, 1.0, true, false, false, 1, 2},
      {"thin rows, too short", {0, 0, 0}, {3, 7, 3}, none, none, 0, 3, 0.8, 1.0, false, false, false, 0, 3},
  };
  ScanBedAnalysis a;
  for (const Case& c : cases) {
    std::vector<int> starts = c.starts, ends = c.ends;
    const int n = static_cast<int>(starts.size());
    std::unique_ptr<bool[]> reaches(new bool[n]), atStart(new bool[n]);
    for (int k = 0; k < n; ++k) reaches[k] = c.reachesEnd[k], atStart[k] = c.startsAtStart[k];
    int first = c.first, last = c.last;
    bool opensAtEnd = !c.opensAtEnd, opensAtStart = !c.opensAtStart, valid = !c.valid;
    ASSERT_EQ(a.OptimizeCurrentNonspanningColumn(first, last, starts.data(), ends.data(), reaches.get(), atStart.get(),
                                                 n, c.T, c.G, opensAtEnd, opensAtStart, valid),
              0);
    EXPECT_EQ(std::make_tuple(valid, opensAtEnd, opensAtStart), std::make_tuple(c.valid, c.opensAtEnd, c.opensAtStart))
        << c.what;
    EXPECT_EQ(std::make_tuple(first, last), std::make_tuple(c.wantFirst, c.wantLast)) << c.what;
  }
  // A column outside the lines returns at once, the flags untouched.
  std::vector<int> starts(4, 0), ends(4, 50);
  bool flags[4] = {true, true, true, true};
  for (auto [first, last] : {std::pair{-1, 3}, std::pair{0, 5}, std::pair{2, 2}}) {
    bool e = true, s = true, v = true;
    ASSERT_EQ(a.OptimizeCurrentNonspanningColumn(first, last, starts.data(), ends.data(), flags, flags, 4, 2, 2, e, s,
                                                 v),
              0);
    EXPECT_TRUE(e && s && v);
  }
  int first = 0, last = 4;
  bool e = false, s = false, v = false;
  EXPECT_EQ(FailEachAllocationInTurn([&](int) {
              first = 0, last = 4;
              return a.OptimizeCurrentNonspanningColumn(first, last, starts.data(), ends.data(), flags, flags, 4, 2, 2,
                                                        e, s, v);
            }),
            2);
}

// ---- Locating and handling the columns ----

// A region x 10 ... 89 of text rows 4 high at a pitch of 8 (fill between
// them): a row at y spans the region or, when it does not, leaves the
// gutter and everything from rightEnd on as fill.
struct RegionRow {
  int y;
  bool spans;
};

LabelPad Region(const std::vector<RegionRow>& rows, int gutterFrom, int gutterTo, int rightEnd = 90) {
  LabelPad pad(100, 80);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RegionRow& r = rows[i];
    pad.Rect(10, r.y, 90, r.y + 4);
    if (!r.spans) {
      pad.Rect(gutterFrom, r.y, gutterTo, r.y + 4, 2);
      pad.Rect(rightEnd, r.y, 90, r.y + 4, 2);
    }
    if (i + 1 < rows.size()) pad.Rect(10, r.y + 4, 90, rows[i + 1].y, 2);
  }
  return pad;
}

std::vector<RegionRow> Rows(std::initializer_list<std::pair<int, bool>> runs) {
  // (count, spans) runs of rows from y = 10.
  std::vector<RegionRow> rows;
  int y = 10;
  for (auto [count, spans] : runs)
    for (int k = 0; k < count; ++k, y += 8) rows.push_back({y, spans});
  return rows;
}

struct Box {
  int x0, x1, y0, y1;
};

TEST(ScanBedNonspanningColumns, ColumnsEndingInsideTheRegionClearTheFarSide) {
  struct Case {
    const char* what;
    LabelPad region;
    double T, G;
    int rows;
    int refX, refY;
    std::vector<Box> cleared;
  };
  // Five column rows over three spanning ones: the gutter at x 45 ... 54
  // opens at the region's top and stops at y 50. T 4, G 4: pair width 16,
  // the window of lines 45, 46 centred on x 46.5, the cut in the gap at
  // y 49.
  const LabelPad columnsOverBlock = Region(Rows({{5, false}, {3, true}}), 45, 55);
  LabelPad oneDotRule = columnsOverBlock, twoDotRule = columnsOverBlock;
  oneDotRule.Rect(45, 30, 55, 31);
  twoDotRule.Rect(45, 30, 55, 32);
  LabelPad leftStrip = Region(Rows({{5, false}, {3, true}}), 10, 20);
  const std::vector<Case> cases = {
      {"reference left of the gutter", columnsOverBlock, 4, 4, 8, 30, 30, {{46, 90, 10, 49}}},
      {"reference right of the gutter", columnsOverBlock, 4, 4, 8, 70, 30, {{10, 46, 10, 49}}},
      {"reference beyond the column's ends: the half of the frame decides", columnsOverBlock, 4, 4, 8, 30, 60,
       {{10, 46, 10, 49}}},
      // Pair width 24: a single ink pixel keeps the stretch of 40 whole, two
      // cut it to 20 and 18.
      {"a lone ink pixel does not end a stretch", oneDotRule, 4, 8, 8, 30, 30, {{46, 90, 10, 49}}},
      {"two ink pixels end it", twoDotRule, 4, 8, 8, 30, 30, {}},
      {"a column on the frame's first line is not counted", leftStrip, 4, 4, 8, 60, 30, {}},
      // T 10 over two rows: minimum length 10.
      {"shorter than the minimum length", Region(Rows({{5, false}, {3, true}}), 45, 54), 10, 4, 2, 30, 30, {}},
      {"as long as the minimum length", columnsOverBlock, 10, 4, 2, 30, 30, {{49, 90, 10, 49}}},
      {"open at both ends: the whole side", Region(Rows({{5, false}}), 45, 55), 4, 4, 5, 30, 30, {{46, 90, 10, 46}}},
      // Spanning rows above and below: cut lines at both ends, and the
      // right column is a text block wide enough.
      {"closed at both ends, a wide text block", Region(Rows({{2, true}, {4, false}, {2, true}}), 45, 55), 4, 4, 8, 30,
       40, {{46, 90, 22, 57}}},
      {"closed at both ends, too narrow a block", Region(Rows({{2, true}, {4, false}, {2, true}}), 45, 55, 65), 4, 4, 8,
       30, 40, {}},
  };
  for (const Case& c : cases) {
    for (const bool vertical : {false, true}) {
      ScanBedAnalysis a;
      a.cutParameterA = vertical ? c.refY : c.refX;
      a.cutParameterB = vertical ? c.refX : c.refY;
      LabelPad out = vertical ? c.region.Transposed() : c.region;
      LabelPad source = out;
      for (unsigned char& v : source.px) v = v == 1 ? 1 : 0;
      DIRECTIONAL_STATUS start = vertical ? Row(270, 40, 44, 0, 80) : Row(180, 0, 100, 40, 44);
      ASSERT_EQ(a.LocateAndHandleNonSpanningPerpendicularCuts(&start, out.data(), source.data(), out.width,
                                                              out.height, 0.0, c.T, c.G, c.rows),
                0)
          << c.what;
      LabelPad seen = vertical ? out.Transposed() : out;
      int wrong = 0;
      for (int y = 0; y < seen.height; ++y)
        for (int x = 0; x < seen.width; ++x) {
          bool gone = false;
          for (const Box& b : c.cleared) gone = gone || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
          wrong += seen.at(x, y) != (gone ? 0 : c.region.px[static_cast<std::size_t>(y) * 100 + x]);
        }
      EXPECT_EQ(wrong, 0) << c.what << (vertical ? ", vertical rows" : "");
    }
  }
}

TEST(ScanBedNonspanningColumns, ColumnsFollowTheSkew) {
  // The columns over a block, turned: pixel (x, y) shows the upright
  // region at (x + slope·y, y - slope·x) on a larger pad. The right column
  // goes, the left column and the block stay, well inside their edges.
  const LabelPad upright = Region(Rows({{5, false}, {3, true}}), 45, 55);
  for (const double slope : {0.03, -0.03}) {
    LabelPad region(110, 90);
    auto u = [&](int x, int y) { return x + 0.5 + slope * (y + 0.5); };
    auto v = [&](int x, int y) { return y + 0.5 - slope * (x + 0.5); };
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 110; ++x) {
        const int ux = static_cast<int>(std::floor(u(x, y))), vy = static_cast<int>(std::floor(v(x, y)));
        if (ux >= 0 && ux < 100 && vy >= 0 && vy < 80)
          region.at(x, y) = upright.px[static_cast<std::size_t>(vy) * 100 + ux];
      }
    LabelPad out = region, source = region;
    for (unsigned char& p : source.px) p = p == 1 ? 1 : 0;
    ScanBedAnalysis a;
    a.cutParameterA = 30;
    a.cutParameterB = 30;
    DIRECTIONAL_STATUS start = Row(0, 0, 110, 40, 44);
    ASSERT_EQ(a.LocateAndHandleNonSpanningPerpendicularCuts(&start, out.data(), source.data(), 110, 90, slope, 4, 4, 8),
              0);
    int rightLeft = 0, leftChanged = 0, blockChanged = 0, rightPixels = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 110; ++x) {
        const double ux = u(x, y), vy = v(x, y);
        if (ux >= 50 && ux < 88 && vy >= 11 && vy < 46) rightLeft += out.at(x, y) != 0, ++rightPixels;
        if (ux >= 10 && ux < 42 && vy >= 0 && vy < 80) leftChanged += out.at(x, y) != region.at(x, y);
        if (vy >= 52 && vy < 80) blockChanged += out.at(x, y) != region.at(x, y);
      }
    EXPECT_GT(rightPixels, 1000);
    EXPECT_EQ(rightLeft, 0) << slope;
    EXPECT_EQ(leftChanged, 0) << slope;
    EXPECT_EQ(blockChanged, 0) << slope;
  }
}

TEST(ScanBedNonspanningColumns, RegionWithoutWhiteStretchesStaysAsItWas) {
  ScanBedAnalysis a;
  DIRECTIONAL_STATUS start = Row(0, 0, 100, 40, 44);
  // Solid ink; and solid rows with clear gaps, which the hull fills for a
  // while.
  LabelPad solid(100, 80), rows(100, 80), empty(100, 80);
  solid.Rect(10, 10, 90, 70);
  for (int y = 10; y < 70; y += 8) rows.Rect(10, y, 90, y + 4);
  for (LabelPad* pad : {&solid, &rows, &empty}) {
    LabelPad out = *pad;
    ASSERT_EQ(a.LocateAndHandleNonSpanningPerpendicularCuts(&start, out.data(), pad->data(), 100, 80, 0.0, 4, 4, 8), 0);
    EXPECT_EQ(out.px, pad->px);
  }
}

TEST(ScanBedNonspanningColumns, MemoryFailuresReturnMinusOne) {
  LabelPad region = Region(Rows({{2, true}, {4, false}, {2, true}}), 45, 55);
  ScanBedAnalysis a;
  a.cutParameterA = 30;
  a.cutParameterB = 40;
  DIRECTIONAL_STATUS start = Row(0, 0, 100, 40, 44);
  const int passed = FailEachAllocationInTurn([&](int) {
    LabelPad out = region;
    return a.LocateAndHandleNonSpanningPerpendicularCuts(&start, out.data(), region.data(), 100, 80, 0.0, 4, 4, 8);
  });
  EXPECT_GT(passed, 10);
}

// ---- Clearing to the side ----

TEST(ScanBedNonspanningColumns, SideIsMarkedUpToTheEmptiestRowLineNearTheEnd) {
  // A region of fill over [0, 60) × [0, 40) with ink rows; the column ends
  // at (29.5, 22); T 2, G 2: depth 4, the row lines y 22, 21, 20, 19.
  struct Case {
    const char* what;
    int inkFrom, inkTo;
    int markedTo;
  } cases[] = {
      {"all four lines inked alike: the first", 19, 23, 22},
      {"only the fourth is empty", 20, 23, 19},
      {"the earliest of two empty ones", 21, 23, 20},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    LabelPad out(60, 40), source(60, 40);
    out.Rect(0, 0, 60, 40, 2);
    out.Rect(0, c.inkFrom, 60, c.inkTo, 1);
    source.Rect(0, c.inkFrom, 60, c.inkTo, 1);
    ASSERT_EQ(a.ScrubToSideOfNonspanningColumn(0, out.data(), source.data(), 60, 40, 0.0, 3, 2, 2, false, true, 30,
                                               29.5, 22, 29.5, 0, true),
              0);
    EXPECT_EQ(CountLabel(out, 3, 0, 0, 60, 40), 30 * c.markedTo) << c.what;
    EXPECT_EQ(CountLabel(out, 3, 30, 0, 60, c.markedTo), 30 * c.markedTo) << c.what;
  }
  // Open at both ends: the whole side; an empty range of lines: nothing.
  struct Whole {
    int split;
    bool upper;
    int marked;
  } wholes[] = {{30, true, 30 * 40}, {30, false, 30 * 40}, {60, true, 0}, {0, false, 0}, {75, true, 0}};
  for (const Whole& w : wholes) {
    ScanBedAnalysis a;
    LabelPad out(60, 40), source(60, 40);
    out.Rect(0, 0, 60, 40, 2);
    ASSERT_EQ(a.ScrubToSideOfNonspanningColumn(0, out.data(), source.data(), 60, 40, 0.0, 3, 2, 2, true, true, w.split,
                                               29.5, 40, 29.5, 0, w.upper),
              0);
    EXPECT_EQ(CountLabel(out, 3, w.upper ? 30 : 0, 0, w.upper ? 60 : 30, 40), w.marked) << w.split << w.upper;
    EXPECT_EQ(CountLabel(out, 3, 0, 0, 60, 40), w.marked) << w.split << w.upper;
  }
  // Closed at both ends over fill without any ink: no text peak, nothing
  // marked.
  ScanBedAnalysis a;
  LabelPad out(60, 40), source(60, 40);
  out.Rect(0, 0, 60, 40, 2);
  ASSERT_EQ(a.ScrubToSideOfNonspanningColumn(0, out.data(), source.data(), 60, 40, 0.0, 3, 2, 2, false, false, 30,
                                             29.5, 30, 29.5, 10, true),
            0);
  EXPECT_EQ(CountLabel(out, 3, 0, 0, 60, 40), 0);
}

TEST(ScanBedNonspanningColumns, PaintedColumnsOverAWideBlock) {
  // Two columns of word blobs over a block of lines running across both,
  // ink on a painted bed: the gutter between the columns ends at the block,
  // and the column away from the reference point goes while the block stays.
  dravik_test::BedPainter bed(220, 160, 235);
  for (int l = 0; l < 6; ++l) {
    bed.TextRow(10, 10 + 12 * l, 9, 8, 6, 2, {20, 20, 20});
    bed.TextRow(120, 10 + 12 * l, 9, 8, 6, 2, {20, 20, 20});
  }
  for (int l = 0; l < 3; ++l) bed.TextRow(10, 82 + 12 * l, 20, 8, 6, 2, {20, 20, 20});
  LabelPad source = dravik_test::InkOf(bed);
  // The region as the row steps leave it: bands of the rows and the gaps
  // between them as fill over the rows' extent.
  LabelPad region(220, 160);
  region.Rect(10, 10, 210, 112, 2);
  for (std::size_t i = 0; i < region.px.size(); ++i)
    if (source.px[i] == 1) region.px[i] = 1;
  ScanBedAnalysis a;
  a.cutParameterA = 50;
  a.cutParameterB = 40;
  DIRECTIONAL_STATUS start = Row(0, 0, 220, 34, 40);
  LabelPad out = region;
  ASSERT_EQ(a.LocateAndHandleNonSpanningPerpendicularCuts(&start, out.data(), source.data(), 220, 160, 0.0, 6, 6, 9),
            0);
  // The right column (x 120 ... 207, y 10 ... 75) is gone; the left column
  // and the block stay whole.
  EXPECT_EQ(CountLabel(out, 1, 110, 10, 220, 76), 0);
  EXPECT_EQ(CountLabel(out, 1, 0, 0, 110, 160), CountLabel(source, 1, 0, 0, 110, 160));
  EXPECT_EQ(CountLabel(out, 1, 0, 82, 220, 160), CountLabel(source, 1, 0, 82, 220, 160));
}

}  // namespace

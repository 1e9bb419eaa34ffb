#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"
#include "tests/Dravik/fixtures/TypesetPages.h"
#include "tests/Dravik/scanbed/TypesetZoning.h"

namespace {

using dravik_test::RegionList;

constexpr unsigned char kPaper = 240, kInk = 30;

// A bed of white paper at `dpi` whose gray plane the test paints, and
// TEXT regions over it.
struct TextBed {
  ScanBedAnalysis a;
  RegionList list;
  std::vector<unsigned char> gray;
  TextBed(int width, int height, int dpi) : list(a, width, height, dpi), gray(static_cast<std::size_t>(width) * height, kPaper) {}
  int W() const { return a.columns; }
  // Rows y0 ... y1 - 1 of x0 ... x1 - 1 inked in vertical strokes of 2
  // pixels every `pitch` pixels (share 2 / pitch along a row).
  void Strokes(int x0, int x1, int y0, int y1, int pitch) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if ((x - x0) % pitch < 2) gray[static_cast<std::size_t>(y) * W() + x] = kInk;
  }
  // `count` text lines from row y0, `pitch` rows apart, over x0 ... x1 - 1:
  // a core of `core` rows of dense strokes and `marks` rows of sparse ones
  // above it (or below it).
  void TextLines(int x0, int x1, int y0, int count, int pitch, int core, int marks, bool marksAbove) {
    for (int k = 0; k < count; ++k) {
      const int top = y0 + k * pitch;
      const int coreTop = marksAbove ? top + marks : top;
      Strokes(x0, x1, coreTop, coreTop + core, 3);
      const int markTop = marksAbove ? top : top + core;
      Strokes(x0, x1, markTop, markTop + marks, 13);
    }
  }
  int Run() {
    a.grayPlane = AnalysisNew<unsigned char>(gray.size());
    std::memcpy(a.grayPlane, gray.data(), gray.size());
    return a.DetermineIfUpsideDownAndFindLargeText();
  }
};

TEST(ScanBedUpsideDown, MiddleThirdRatio) {
  std::vector<SBPROJECTION_LINE_PROGENY> lines(7, SBPROJECTION_LINE_PROGENY{});
  const float pct[7] = {0.5f, 0.4f, 0.1f, 0.5f, 0.2f, 0.6f, 0.0f};
  for (int i = 0; i < 7; ++i) lines[i].pctBlackPixels = pct[i];
  struct Case {
    int first, last;
    float ratio;
  } cases[] = {
      {0, 3, 0.1f / 0.5f},  // len 3, third 1: lines 1 and 2
      {0, 2, 0.0f},         // len 2, third 1: no middle left
      {0, 0, 0.0f},         // no length
      {0, 6, 0.1f / 0.6f},  // len 6, third 2: lines 2 ... 4 against 0.6
      {6, 6, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " ... " << c.last);
    const float r = ScanBedAnalysis::ProgenyMinRatioOfPctBlackPixelsMiddleThird(lines.data(), c.first, c.last);
    EXPECT_FLOAT_EQ(r, ScanBedAnalysis::MinRatioOfPctBlackPixelsMiddleThirdTitle(lines.data(), c.first, c.last));
    EXPECT_FLOAT_EQ(r, c.ratio);
  }
}

TEST(ScanBedUpsideDown, InkAboveOrBelowTheCoresVotes) {
  struct Case {
    const char* name;
    int marks;
    bool above;
    int orientation, expected;
  } cases[] = {
      // Rows are held top row first: marks above the cores are where
      // upright type has its capitals and ascenders, and the page stays.
      {"marks above, page 0", 4, true, 0, 0},
      // The same marks below: D votes, the type stands on its head.
      {"marks below, page 0", 4, false, 0, 180},
      // Groups of 5 lines are class 0 and cast no vote; 6 lines do.
      {"5-line groups", 1, false, 0, 0},
      {"6-line groups", 2, false, 0, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBed bed(640, 700, 75);
    const int core = 4;
    bed.TextLines(40, 600, 40, 24, 20, core, c.marks, c.above);
    bed.list.Rect(30, 30, 610, 540).Type(TEXT);
    bed.a.pageOrientation = c.orientation;
    ASSERT_EQ(bed.Run(), 0);
    EXPECT_EQ(bed.a.pageOrientation, c.expected);
    EXPECT_EQ(bed.a.regions[0]->regionType, TEXT);
  }
}

// Only regions of 0.4 square inch or more vote, at any resolution: at 300
// dpi a column of upright lines (marks above) stands against eight small
// regions of lines leaning below, which outnumber it four to one.
TEST(ScanBedUpsideDown, RegionsUnderFourTenthsOfASquareInchDoNotVote) {
  struct Case {
    const char* name;
    int w, h, expected;
  } cases[] = {
      {"small regions of 0.17 square inch", 150, 100, 0},
      {"small regions of 0.44 square inch", 200, 200, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBed bed(1560, 500, 300);
    bed.TextLines(40, 620, 40, 6, 20, 4, 2, true);
    bed.list.Rect(30, 30, 630, 330).Type(TEXT);
    for (int k = 0; k < 8; ++k) {
      const int x = 660 + (k % 4) * 220, y = 30 + (k / 4) * 220;
      bed.TextLines(x + 5, x + c.w - 5, y + 10, 4, 20, 4, 2, false);
      bed.list.Rect(x, y, x + c.w, y + c.h).Type(TEXT);
    }
    ASSERT_EQ(bed.Run(), 0);
    EXPECT_EQ(bed.a.pageOrientation, c.expected);
  }
}

// A table's cells are lines of type: they vote as a text region's lines
// do, its rules down the rows are left out (dense, they would make every
// line of the table one line), and a table is never retyped.
TEST(ScanBedUpsideDown, TableCellsVoteWithoutTheirColumnRules) {
  struct Case {
    const char* name;
    bool columnRules, marksAbove;
    int expected;
  } cases[] = {
      {"marks below the cores", false, false, 180},
      {"marks above", false, true, 0},
      // Rules 2 pixels wide every 24 put 0.083 of ink on every line, more
      // than any grouping level leaves out.
      {"column rules, marks below", true, false, 180},
      {"column rules, marks above", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBed bed(640, 700, 75);
    bed.TextLines(40, 600, 48, 24, 20, 4, 2, c.marksAbove);
    if (c.columnRules) bed.Strokes(34, 610, 32, 538, 24);
    bed.list.Rect(30, 30, 610, 540).Type(TABLE);
    ASSERT_EQ(bed.Run(), 0);
    EXPECT_EQ(bed.a.pageOrientation, c.expected);
    EXPECT_EQ(bed.a.regions[0]->regionType, TABLE);
  }
  {
    // Type all of it taller than 0.2 inch stays a table.
    TextBed bed(900, 400, 300);
    bed.Strokes(100, 300, 50, 107, 4);
    bed.list.Rect(90, 40, 310, 200).Type(TABLE);
    ASSERT_EQ(bed.Run(), 0);
    EXPECT_EQ(bed.a.regions[0]->regionType, TABLE);
  }
}

TEST(ScanBedUpsideDown, LargeTextBecomesDrawing) {
  struct Case {
    const char* name;
    int blockRows, width;
    bool dippedBlockToo;
    SCANBED_REGION_TYPE expected;
  } cases[] = {
      {"57 lines at 300 dpi: 19, raised to 20", 57, 200, false, DRAWING},
      {"56 lines: 18", 56, 200, false, TEXT},
      {"a dipped group as well: not retyped", 57, 200, true, TEXT},
      {"a box 24 wide: every line too short", 57, 24, false, TEXT},
      {"a box 25 wide", 57, 25, false, DRAWING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBed bed(900, 400, 300);
    bed.Strokes(100, 100 + c.width, 50, 50 + c.blockRows, 4);
    if (c.dippedBlockToo) {
      // Two blocks joined by rows of a share 0.1 against a peak of 0.5: at
      // every grouping level the group dips in its middle third.
      bed.Strokes(100, 100 + c.width, 150, 170, 4);
      bed.Strokes(100, 100 + c.width, 170, 173, 20);
      bed.Strokes(100, 100 + c.width, 173, 193, 4);
    }
    bed.list.Rect(100, 40, 100 + c.width, 200).Type(TEXT);
    bed.list.Rect(500, 40, 800, 300).Type(TEXT);  // blank, but large enough to start the test
    ASSERT_EQ(bed.Run(), 0);
    EXPECT_EQ(bed.a.regions[0]->regionType, c.expected);
    EXPECT_EQ(bed.a.regions[1]->regionType, TEXT);
  }
}

TEST(ScanBedUpsideDown, EntryLimitsAndBadInput) {
  {
    // The largest TEXT box has 2249 square pixels: 0 at once, even at 10 dpi.
    TextBed bed(300, 300, 10);
    bed.list.Rect(10, 10, 23, 183).Type(TEXT);
    bed.list.Rect(100, 10, 290, 290).Type(PHOTO);
    EXPECT_EQ(bed.Run(), 0);
  }
  {
    TextBed bed(300, 300, 10);
    bed.list.Rect(10, 10, 55, 60).Type(TEXT);  // 2250
    bed.a.pageOrientation = 0;
    EXPECT_EQ(bed.Run(), -16);
  }
  {
    // A box that yields no projection line: -14, and the large text of an
    // earlier region is not retyped.
    TextBed bed(900, 400, 300);
    bed.Strokes(100, 300, 50, 107, 4);
    bed.list.Rect(90, 40, 310, 200).Type(TEXT);
    bed.list.Rect(500, 40, 800, 300).Type(TEXT);
    bed.a.regions[1]->yMax = bed.a.regions[1]->yMin;
    EXPECT_EQ(bed.Run(), -14);
    EXPECT_EQ(bed.a.regions[0]->regionType, TEXT);
  }
  {
    // 8-bit input and a missing plane change nothing.
    TextBed bed(900, 400, 300);
    bed.Strokes(100, 300, 50, 107, 4);
    bed.list.Rect(90, 40, 310, 200).Type(TEXT);
    bed.a.bitsPerPixel = 8;
    EXPECT_EQ(bed.Run(), 0);
    EXPECT_EQ(bed.a.regions[0]->regionType, TEXT);
    bed.a.bitsPerPixel = 24;
    AnalysisFree(bed.a.grayPlane);
    bed.a.grayPlane = nullptr;
    EXPECT_EQ(bed.a.DetermineIfUpsideDownAndFindLargeText(), 0);
    EXPECT_EQ(bed.a.regions[0]->regionType, TEXT);
  }
  {
    // A box reaching past the bed is read only where it lies on the bed.
    TextBed bed(400, 300, 300);
    bed.Strokes(300, 400, 50, 107, 4);
    bed.list.Rect(290, 40, 400, 200).Type(TEXT);
    bed.a.regions[0]->xMax = 470;
    bed.a.regions[0]->yMax = 340;
    EXPECT_EQ(bed.Run(), 0);
    EXPECT_EQ(bed.a.regions[0]->regionType, DRAWING);
  }
}

TEST(ScanBedUpsideDown, SegmentedPagesUprightAndTurnedHalfRound) {
  for (double degrees : {0.0, 180.0}) {
    SCOPED_TRACE(degrees);
    dravik_test::Page page(75, degrees, false);
    dravik_test::Segmented s(page);
    ScanBedAnalysis& a = s.a;
    SCOPED_TRACE(dravik_test::Describe(a));
    const int text = s.Count(TEXT);
    ASSERT_GT(text, 0);
    ASSERT_EQ(a.DetermineIfUpsideDownAndFindLargeText(), 0);
    // Rows of even blobs hold as much ink above their cores as below, and
    // at 0.12 inch they are not large, so nothing is retyped. Every
    // comparison ties, which is no sign of a page on its head: upright and
    // turned alike, the page stays at 0.
    EXPECT_EQ(a.pageOrientation, 0);
    EXPECT_EQ(s.Count(TEXT), text);
  }
}

// Pages set in real type, upright and turned on the bed, taken through the
// analysis as the finder runs it: the test gives the way the type stands.
// A page turned a quarter clockwise has its top at the right and reads at
// 270; turned counter-clockwise, its top at the left, it reads at 90.
class ScanBedUpsideDownTypeset : public testing::TestWithParam<int> {};

TEST_P(ScanBedUpsideDownTypeset, PagesReadTheWayTheirTypeStands) {
  const int dpi = GetParam();
  for (const int turn : {0, 180, 90, 270}) {
    if (dpi == 300 && turn == 270) continue;  // one quarter turn is enough at 300 dpi
    SCOPED_TRACE(testing::Message() << dpi << " dpi, turned " << turn);
    dravik_test::PageSpec spec;
    spec.seed = 5;
    spec.dpi = dpi;
    spec.turn = turn;
    const dravik_test::TypesetPage page(spec);
    ScanBedAnalysis a;
    std::vector<unsigned char> pixels = page.rgb;
    ASSERT_EQ(a.InternalizeScannerData(dpi, page.width, page.height, pixels.data()), 0);
    bool done = false;
    // The regions are typed by the end of the classification.
    ASSERT_EQ(a.AnalysisNew(2047, done, 3), 0);
    EXPECT_EQ(a.pageOrientation, turn % 180 == 0 ? 0 : 90);
    ASSERT_EQ(a.DetermineIfUpsideDownAndFindLargeText(), 0);
    EXPECT_EQ(a.pageOrientation, page.ExpectedOrientation()) << dravik_test::Describe(a);
  }
}
INSTANTIATE_TEST_SUITE_P(Resolutions, ScanBedUpsideDownTypeset, testing::Values(75, 150, 300));

// Pages of the varied layout (faces other than DejaVu, one to three
// columns, skewed up to 3 degrees) taken through the whole analysis as the
// finder runs it: turned a quarter clockwise they read at 270, half round
// at 180, and turned the other way or upright as they lie. Their lines lean
// clearly below once even comparisons count for neither side, and a page
// of lines down the bed goes the way they lean.
TEST(ScanBedUpsideDown, VariedPagesReadTheWayTheirTypeStands) {
  struct Case {
    std::uint32_t seed;
    int dpi, turn;
  } cases[] = {
      {6, 75, 90}, {11, 75, 90}, {1, 150, 90}, {24, 75, 180}, {6, 75, 270}, {24, 75, 0},
      // A page whose lines in tables tip the vote.
      {1, 75, 180},
      // At 150 dpi its text falls into dozens of small regions of a few
      // lines each, which lean near evenly; only regions of 0.4 square
      // inch or more vote.
      {10, 150, 180},
  };
  for (const Case& c : cases) {
    dravik_test::PageSpec spec;
    spec.seed = c.seed;
    spec.layout = dravik_test::PageLayout::Varied;
    spec.dpi = c.dpi;
    spec.turn = c.turn;
    spec.skewDegrees = dravik_test::SeededSkew(c.seed, 3.0);
    const dravik_test::ZonedPage p(spec);
    ASSERT_EQ(p.result, 0) << p.Describe();
    EXPECT_EQ(p.a.pageOrientation, p.page.ExpectedOrientation()) << p.Describe();
  }
}

TEST(ScanBedUpsideDown, AllocationFailuresChangeNothing) {
  // The bed histogram is not needed (its threshold falls back on 208), so
  // some failures still let the run through.
  const int failed = dravik_test::FailEachAllocationThroughFallbacks([&](int k) {
    ResetAllocationFailureForTests();
    TextBed bed(640, 400, 75);
    bed.TextLines(40, 600, 40, 12, 20, 4, 4, true);
    bed.Strokes(40, 600, 300, 340, 4);
    bed.list.Rect(30, 30, 610, 290).Type(TEXT);
    bed.list.Rect(30, 295, 610, 345).Type(TEXT);
    bed.a.grayPlane = AnalysisNew<unsigned char>(bed.gray.size());
    std::memcpy(bed.a.grayPlane, bed.gray.data(), bed.gray.size());
    FailAllocationForTests(k);
    const int result = bed.a.DetermineIfUpsideDownAndFindLargeText();
    ResetAllocationFailureForTests();
    if (result == -1) {
      EXPECT_EQ(bed.a.pageOrientation, 0);
      EXPECT_EQ(bed.a.regions[1]->regionType, TEXT);
    }
    return result;
  });
  EXPECT_GT(failed, 0);
}

}  // namespace

// Rectangular text and table blocks split at the gaps and rules of their
// line profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/scanbed/ShapingLists.h"
#include "tests/Dravik/fixtures/TextBlockBeds.h"

namespace {

using dravik_test::LineTops;
using dravik_test::ShapingBed;

// 150 dpi: lines of 14-pixel glyphs, 24 pixels from top to top.
constexpr int kDpi = 150, kGlyph = 14, kPitch = 24;
constexpr int kLeft = 100, kRight = 500;

// Region 0 the page; region 1 a block of `type` over the lines and rules
// painted, from `top` to `bottom`.
struct Block {
  SCANBED_REGION_TYPE type = TEXT;
  std::vector<int> tops;
  std::vector<std::vector<int>> rules;  // solid ink rectangles
  int top = 0, bottom = 0;
};

std::unique_ptr<ShapingBed> BlockBed(const Block& b) {
  auto bed = std::make_unique<ShapingBed>(600, 600, kDpi);
  bed->list.Rect(0, 0, 600, 600).Background();
  dravik_test::PaintTextLines(*bed, kLeft, kRight, b.tops, kGlyph);
  bed->Ink(b.rules);
  bed->Typed(b.type, kLeft - 4, b.top, kRight + 4, b.bottom, static_cast<int>(b.tops.size()), 10).PValues(
      {0.05, b.type == TEXT ? 0.6 : 0.3, 0.0, 0.05, 0.0, 0.0, b.type == TABLE ? 0.6 : 0.0});
  return bed;
}

// Five lines 24 pixels apart from row 100: one paragraph.
Block Paragraph(SCANBED_REGION_TYPE type) { return {type, LineTops(100, 5, kPitch), {}, 92, 100 + 4 * kPitch + 22}; }

TEST(ScanBedTextBlocks, OneParagraphStaysWholeAndATableOfItReadsAsText) {
  std::unique_ptr<ShapingBed> text = BlockBed(Paragraph(TEXT));
  ASSERT_EQ(text->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(text->a.regionCount, 2) << dravik_test::DescribeRegions(text->a);
  EXPECT_EQ(text->a.regions[1]->regionType, TEXT);
  EXPECT_EQ(text->a.regions[1]->textLineCount, 5);

  std::unique_ptr<ShapingBed> table = BlockBed(Paragraph(TABLE));
  ASSERT_EQ(table->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(table->a.regionCount, 2) << dravik_test::DescribeRegions(table->a);
  const ScanBedRegion& r = *table->a.regions[1];
  EXPECT_EQ(r.regionType, TABLE);
  EXPECT_EQ(r.textLineCount, 5);
  EXPECT_GT(r.textPValue, r.tablePValue);
  EXPECT_GT(r.textPValue, r.junkPValue);
  EXPECT_NEAR(r.textPValue + r.tablePValue + r.junkPValue + r.drawingPValue, 1.0, 1e-9);
}

// Three lines, a gap of `gap` rows between the third line's ink and the
// fourth's, three more lines.
Block TwoParagraphs(int gap, SCANBED_REGION_TYPE type = TEXT) {
  std::vector<int> tops = LineTops(100, 3, kPitch);
  for (int top : LineTops(100 + 2 * kPitch + kGlyph + gap, 3, kPitch)) tops.push_back(top);
  return {type, tops, {}, 92, tops.back() + kGlyph + 8};
}

TEST(ScanBedTextBlocks, AGapTwiceTheOneBeforeSplitsTheBlock) {
  struct Case {
    int gap;  // the lines' own gap is 10
    int regions;
  };
  const Case cases[] = {{10, 2}, {15, 2}, {20, 3}, {40, 3}};
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = BlockBed(TwoParagraphs(c.gap));
    ASSERT_EQ(bed->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
    ASSERT_EQ(bed->a.regionCount, c.regions) << "gap " << c.gap << "\n" << dravik_test::DescribeRegions(bed->a);
    if (c.regions != 3) continue;
    const ScanBedRegion& upper = *bed->a.regions[1];
    const ScanBedRegion& lower = *bed->a.regions[2];
    const int firstInk = 100 + 2 * kPitch + kGlyph, secondInk = firstInk + c.gap;
    for (const ScanBedRegion* r : {&upper, &lower}) {
      EXPECT_EQ(r->regionType, TEXT);
      EXPECT_EQ(r->textLineCount, 3);
      EXPECT_EQ(r->vertexCount, 5);
      EXPECT_EQ(r->xMin, kLeft - 4);
      EXPECT_EQ(r->xMax, kRight + 4);
      EXPECT_EQ(r->parentRegionIndex, 0);
      EXPECT_GT(r->textPValue, 0.5);
      EXPECT_EQ(r->histogramBins, 0);  // no planes to build them from
    }
    EXPECT_EQ(upper.yMin, 92);
    EXPECT_EQ(lower.yMax, bed->a.regions[2]->yMax);
    // The cut lies inside the gap, the pieces do not overlap.
    EXPECT_GE(upper.yMax, firstInk) << "gap " << c.gap;
    EXPECT_LE(lower.yMin, secondInk) << "gap " << c.gap;
    EXPECT_LE(upper.yMax, lower.yMin) << "gap " << c.gap;
    EXPECT_EQ(upper.sourceIndex, 1);
    EXPECT_EQ(lower.sourceIndex, 2);
  }
}

TEST(ScanBedTextBlocks, AThinDenseLineBetweenParagraphsBecomesItsOwnDrawing) {
  // Three lines, a rule 3 rows thick across the block 10 rows below the
  // last, three more lines 10 rows below it: the gaps are the lines' own.
  Block b;
  b.tops = LineTops(100, 3, kPitch);
  const int rule = 100 + 2 * kPitch + kGlyph + 10;
  for (int top : LineTops(rule + 3 + 10, 3, kPitch)) b.tops.push_back(top);
  b.rules = {{kLeft - 4, rule, kRight + 4, rule + 3}};
  b.top = 92;
  b.bottom = b.tops.back() + kGlyph + 8;
  std::unique_ptr<ShapingBed> bed = BlockBed(b);
  bed->a.regions[1]->blackAndWhite = 1;
  ASSERT_EQ(bed->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(bed->a.regionCount, 4) << dravik_test::DescribeRegions(bed->a);
  const ScanBedRegion& upper = *bed->a.regions[1];
  const ScanBedRegion& line = *bed->a.regions[2];
  const ScanBedRegion& lower = *bed->a.regions[3];
  EXPECT_EQ(upper.regionType, TEXT);
  EXPECT_EQ(upper.textLineCount, 3);
  EXPECT_EQ(upper.blackAndWhite, 1);
  EXPECT_EQ(line.regionType, DRAWING);
  EXPECT_EQ(line.blackAndWhite, 2);
  EXPECT_EQ(line.textLineCount, 1);
  EXPECT_GT(line.drawingPValue, line.textPValue);
  EXPECT_LE(line.yMin, rule);
  EXPECT_GE(line.yMax, rule + 3);
  EXPECT_LT(line.yMax - line.yMin, 20);
  EXPECT_EQ(lower.regionType, TEXT);
  EXPECT_EQ(lower.textLineCount, 3);
  EXPECT_LE(upper.yMax, line.yMin);
  EXPECT_LE(line.yMax, lower.yMin);
}

TEST(ScanBedTextBlocks, ATableOfThreePeaksOneARuleIsSplit) {
  Block b;
  b.type = TABLE;
  const int rule = 100 + kGlyph + 10;
  b.tops = {100, rule + 3 + 10};
  b.rules = {{kLeft - 4, rule, kRight + 4, rule + 3}};
  b.top = 92;
  b.bottom = b.tops.back() + kGlyph + 8;
  std::unique_ptr<ShapingBed> bed = BlockBed(b);
  ASSERT_EQ(bed->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(bed->a.regionCount, 4) << dravik_test::DescribeRegions(bed->a);
  const SCANBED_REGION_TYPE expected[3] = {TEXT, DRAWING, TEXT};
  for (int k = 0; k < 3; ++k) {
    const ScanBedRegion& r = *bed->a.regions[1 + k];
    EXPECT_EQ(r.regionType, expected[k]) << k;
    EXPECT_EQ(r.textLineCount, 1) << k;
    // The table's probabilities were recomposed towards text first.
    EXPECT_GT(expected[k] == TEXT ? r.textPValue : r.drawingPValue, r.tablePValue) << k;
  }

  // Two text lines without a rule between them: the table stays whole and
  // reads as text.
  Block two = b;
  two.rules.clear();
  std::unique_ptr<ShapingBed> plain = BlockBed(two);
  ASSERT_EQ(plain->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(plain->a.regionCount, 2) << dravik_test::DescribeRegions(plain->a);
  EXPECT_EQ(plain->a.regions[1]->regionType, TABLE);
  EXPECT_EQ(plain->a.regions[1]->textLineCount, 2);
  EXPECT_GT(plain->a.regions[1]->textPValue, plain->a.regions[1]->tablePValue);
}

TEST(ScanBedTextBlocks, ATableWithRulesAmongItsRowsStaysWhole) {
  // A heading line, a rule 10 rows below it and three rows below that: the
  // rule's sides are breaks, and the rows' gap after the rule is twice the
  // gap before it. The table keeps its rows and its type.
  Block b;
  b.type = TABLE;
  const int rule = 100 + kGlyph + 10;
  b.tops = {100};
  for (int top : LineTops(rule + 2 + 10, 3, kPitch)) b.tops.push_back(top);
  b.rules = {{kLeft - 4, rule, kRight + 4, rule + 2}};
  b.top = 92;
  b.bottom = b.tops.back() + kGlyph + 8;
  std::unique_ptr<ShapingBed> bed = BlockBed(b);
  ASSERT_EQ(bed->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(bed->a.regionCount, 2) << dravik_test::DescribeRegions(bed->a);
  const ScanBedRegion& r = *bed->a.regions[1];
  EXPECT_EQ(r.regionType, TABLE);
  EXPECT_GT(r.tablePValue, r.textPValue);
  EXPECT_EQ(r.yMin, 92);
  EXPECT_EQ(r.yMax, b.bottom);

  // Without the rule the same rows are a paragraph and a gap: split;
  // unless the table finder found the table framed by its rules (a thin
  // rule at a low resolution need not stand out in the profile).
  Block plain = TwoParagraphs(40, TABLE);
  std::unique_ptr<ShapingBed> split = BlockBed(plain);
  ASSERT_EQ(split->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  EXPECT_EQ(split->a.regionCount, 3) << dravik_test::DescribeRegions(split->a);
  std::unique_ptr<ShapingBed> ruled = BlockBed(plain);
  ruled->a.regions[1]->ruledTable = 1;
  ASSERT_EQ(ruled->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  EXPECT_EQ(ruled->a.regionCount, 2) << dravik_test::DescribeRegions(ruled->a);
  EXPECT_EQ(ruled->a.regions[1]->regionType, TABLE);
}

TEST(ScanBedTextBlocks, AnEmptyClippedBoxIsPassedOverAndLaterBlocksAreStillSplit) {
  std::unique_ptr<ShapingBed> bed = BlockBed(TwoParagraphs(30));
  ScanBedAnalysis& a = bed->a;
  // Move the block to the end behind a text block lying off the bed.
  bed->Typed(TEXT, 620, 100, 700, 200, 3, 10);
  std::swap(a.regions[1], a.regions[2]);
  ASSERT_EQ(a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(a.regionCount, 4) << dravik_test::DescribeRegions(a);
  EXPECT_EQ(a.regions[1]->xMin, 620);
  EXPECT_EQ(a.regions[2]->textLineCount, 3);
  EXPECT_EQ(a.regions[3]->textLineCount, 3);
}

TEST(ScanBedTextBlocks, WhatLayOnTheSplitBlockLiesOnItsBackground) {
  // The page, a lid background, the block on it, a speck on the block, a
  // photo on the lid listed after the block.
  auto bed = std::make_unique<ShapingBed>(600, 600, kDpi);
  ScanBedAnalysis& a = bed->a;
  bed->list.Rect(0, 0, 600, 600).Background();
  bed->list.Rect(20, 20, 580, 580).Background().OnBackground(0);
  const Block b = TwoParagraphs(30);
  dravik_test::PaintTextLines(*bed, kLeft, kRight, b.tops, kGlyph);
  bed->Typed(TEXT, kLeft - 4, b.top, kRight + 4, b.bottom, 6, 10, 1).PValues({0.1, 0.9});
  bed->Typed(JUNK, 200, 200, 204, 204, 0, 0, 2);
  bed->Typed(PHOTO, 520, 520, 560, 560, 0, 0, 1)->enclosingRegionIndex = 1;
  a.regions[2]->outerRegionIndex = 0;
  a.regions[3]->outerRegionIndex = 2;
  ASSERT_EQ(a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  ASSERT_EQ(a.regionCount, 6) << dravik_test::DescribeRegions(a);
  EXPECT_EQ(a.regions[2]->regionType, JUNK);
  EXPECT_EQ(a.regions[2]->parentRegionIndex, 1);  // the block's own background
  EXPECT_EQ(a.regions[2]->outerRegionIndex, 0);  // the block's own owner link
  EXPECT_EQ(a.regions[3]->regionType, PHOTO);
  EXPECT_EQ(a.regions[3]->parentRegionIndex, 1);
  for (int k = 4; k < 6; ++k) {
    EXPECT_EQ(a.regions[k]->regionType, TEXT);
    EXPECT_EQ(a.regions[k]->parentRegionIndex, 1);
    EXPECT_EQ(a.regions[k]->sourceIndex, k);
  }
  dravik_test::ExpectConsistentList(a, "after the split");
}

TEST(ScanBedTextBlocks, AFailedAllocationLeavesTheListUsable) {
  auto build = [] { return BlockBed(TwoParagraphs(30)); };
  auto step = [](ScanBedAnalysis& a) { return a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(); };
  const int failing = dravik_test::FailEachAllocationOfStep(build, step);
  ASSERT_GT(failing, 0);
  // The last allocation is the new list: failing it leaves the old one,
  // its records and their count as they were.
  std::unique_ptr<ShapingBed> bed = build();
  std::vector<ScanBedRegion*> before(bed->a.regions, bed->a.regions + bed->a.regionCount);
  FailAllocationForTests(failing);
  EXPECT_EQ(step(bed->a), -1);
  ResetAllocationFailureForTests();
  ASSERT_EQ(bed->a.regionCount, 2);
  EXPECT_EQ(std::vector<ScanBedRegion*>(bed->a.regions, bed->a.regions + 2), before);
  EXPECT_EQ(bed->a.regions[1]->yMin, 92);
}

TEST(ScanBedTextBlocks, DegenerateBlocksAndGroupsChangeNothing) {
  std::unique_ptr<ShapingBed> bed = BlockBed(TwoParagraphs(30));
  ScanBedAnalysis& a = bed->a;
  PROJECTION_LINE lines[40] = {};
  int starts[2] = {0, 0}, ends[2] = {0, 40};
  bool breaks[2] = {true, false};
  SCANBED_REGION_TYPE types[2] = {TEXT, TEXT};
  // A group of no lines gives a rectangle of no rows: -1, the list as it was.
  EXPECT_EQ(a.FormMultipleRegionsFromSingleTextRectangularRegion(1, lines, 40, 2, starts, ends, breaks, 0, types), -1);
  ASSERT_EQ(a.regionCount, 2);
  EXPECT_EQ(a.regions[1]->yMin, 92);

  // A block whose outline has no extent across: nothing happens.
  bed->list.Polygon({100, 300, 500, 100}, {300, 300, 300, 300}).Type(TEXT).OnBackground(0);
  ends[0] = 20;
  EXPECT_EQ(a.FormMultipleRegionsFromSingleTextRectangularRegion(2, lines, 40, 2, starts, ends, breaks, 0, types), 0);
  EXPECT_EQ(a.regionCount, 3);
  // Nor does the pass over it.
  EXPECT_EQ(a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
  EXPECT_EQ(a.regionCount, 4);

  // Skews whose lines cannot be followed leave the block as it is.
  for (const double skew : {1.5707963267948966, std::nan("")}) {
    std::unique_ptr<ShapingBed> steep = BlockBed(TwoParagraphs(30));
    steep->a.regions[1]->skew = skew;
    EXPECT_EQ(steep->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
    EXPECT_EQ(steep->a.regionCount, 2);
  }
}

// Peaks laid out on a profile of lines 400 pixels long: each peak's lines
// have the given black fraction (and `pixels` pixels, 400 unless given).
struct PeakSpec {
  int width;
  double fraction;
  int pixels = 400;
};

struct Typing {
  std::vector<SCANBED_REGION_TYPE> types;
  std::vector<bool> breaks;
};

Typing TypePeaks(const std::vector<PeakSpec>& peaks, const std::vector<int>& gaps) {
  ShapingBed bed(600, 600, kDpi);  // s = 8, 3s = 24, h = 4
  std::vector<int> starts, ends;
  int at = 10;
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    starts.push_back(at);
    ends.push_back(at + peaks[k].width);
    at += peaks[k].width + (k < gaps.size() ? gaps[k] : 0);
  }
  const int nlines = at + 10;
  std::vector<PROJECTION_LINE> lines(static_cast<std::size_t>(nlines), PROJECTION_LINE{400, 0, 0.0});
  for (std::size_t k = 0; k < peaks.size(); ++k)
    for (int j = starts[k]; j < ends[k]; ++j) {
      PROJECTION_LINE& l = lines[static_cast<std::size_t>(j)];
      l.npixels = peaks[k].pixels;
      l.nblackpixels = static_cast<int>(peaks[k].fraction * peaks[k].pixels + 0.5);
      l.pctblackpixels = peaks[k].fraction;
    }
  const int n = static_cast<int>(peaks.size());
  std::vector<int> widths(peaks.size()), gapArray(peaks.size(), 0), pitches(peaks.size(), 0);
  for (int k = 0; k + 1 < n; ++k) {
    gapArray[static_cast<std::size_t>(k)] = starts[k + 1] - ends[k];
    pitches[static_cast<std::size_t>(k)] = std::max(starts[k + 1] - starts[k], ends[k + 1] - ends[k]);
  }
  std::vector<SCANBED_REGION_TYPE> types(peaks.size(), TEXT);
  std::unique_ptr<bool[]> breaks(new bool[peaks.size()]());
  EXPECT_EQ(bed.a.AssignRegionTypesAndBreaksToProjectionPeaks(lines.data(), nlines, n, starts.data(), ends.data(),
                                                              types.data(), widths.data(), gapArray.data(),
                                                              pitches.data(), breaks.get()),
            0);
  Typing t{types, {}};
  for (int k = 0; k + 1 < n; ++k) t.breaks.push_back(breaks[k]);
  return t;
}

TEST(ScanBedTextBlocks, RulesAndBreaksOfAProfile) {
  const double D = 0.9128707466010728;
  const SCANBED_REGION_TYPE T = TEXT, R = DRAWING;
  struct Case {
    const char* what;
    std::vector<PeakSpec> peaks;
    std::vector<int> gaps;
    std::vector<SCANBED_REGION_TYPE> types;
    std::vector<bool> breaks;
  };
  const Case cases[] = {
      {"a thin line of fraction D", {{14, 0.3}, {3, D}, {14, 0.3}}, {10, 10}, {T, R, T}, {true, true}},
      {"a thin line just below D", {{14, 0.3}, {3, 0.9128}, {14, 0.3}}, {10, 10}, {T, T, T}, {false, false}},
      {"two faint lines summing to at most D", {{14, 0.3}, {2, 0.45}, {14, 0.3}}, {10, 10}, {T, R, T}, {true, true}},
      {"a dense band of 3s lines", {{14, 0.3}, {24, 1.0}, {14, 0.3}}, {10, 10}, {T, R, T}, {true, true}},
      {"a dense band of short lines", {{14, 0.3}, {24, 1.0, 200}, {14, 0.3}}, {10, 10}, {T, T, T}, {false, false}},
      {"a dense band wider than 3s", {{14, 0.3}, {25, 1.0}, {14, 0.3}}, {10, 10}, {T, T, T}, {false, false}},
      {"regular lines", {{14, 0.3}, {14, 0.3}, {14, 0.3}, {14, 0.3}}, {10, 10, 10}, {T, T, T, T}, {false, false, false}},
      // Widths 14, 14, 5: the pitch rule does not apply to the second gap.
      {"a gap twice the one before", {{14, 0.3}, {14, 0.3}, {5, 0.3}}, {10, 20}, {T, T, T}, {false, true}},
      {"a gap just under twice", {{14, 0.3}, {14, 0.3}, {5, 0.3}}, {10, 19}, {T, T, T}, {false, false}},
      {"a gap twice the one after", {{5, 0.3}, {14, 0.3}, {14, 0.3}}, {20, 10}, {T, T, T}, {true, false}},
      // Lines 4 wide: a gap over 2.46 widths and 1.23 gaps.
      {"a gap wide against the line", {{4, 0.3}, {4, 0.3}, {9, 0.3}}, {8, 11}, {T, T, T}, {false, true}},
      {"a gap not wide enough", {{4, 0.3}, {4, 0.3}, {9, 0.3}}, {8, 10}, {T, T, T}, {false, false}},
      // Pitch 24, then 30 = 1.27 · 24 rounded.
      {"a pitch jump", {{14, 0.3}, {14, 0.3}, {14, 0.3}}, {10, 16}, {T, T, T}, {false, true}},
      {"a pitch just under the jump", {{14, 0.3}, {14, 0.3}, {14, 0.3}}, {10, 15}, {T, T, T}, {false, false}},
  };
  for (const Case& c : cases) {
    const Typing t = TypePeaks(c.peaks, c.gaps);
    EXPECT_EQ(t.types, c.types) << c.what;
    EXPECT_EQ(t.breaks, c.breaks) << c.what;
  }
}

TEST(ScanBedTextBlocks, UprightColumnsAndSkewedBlocksSplitAlongTheirLines) {
  const Block b = TwoParagraphs(30);
  const int firstInk = 100 + 2 * kPitch + kGlyph, secondInk = firstInk + 30;
  // The two paragraphs read down the page: lines are columns.
  {
    auto bed = std::make_unique<ShapingBed>(600, 600, kDpi);
    bed->list.Rect(0, 0, 600, 600).Background();
    dravik_test::LabelPad pad(600, 600);
    unsigned seed = 11;
    for (int top : b.tops) dravik_test::PaintTextLine(pad, kLeft, kRight, top, kGlyph, seed++);
    dravik_test::InkFromPad(*bed, pad.Transposed());
    bed->Typed(TEXT, b.top, kLeft - 4, b.bottom, kRight + 4, 6, 10).PValues({0.1, 0.9})->orientation = 90;
    ASSERT_EQ(bed->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
    ASSERT_EQ(bed->a.regionCount, 3) << dravik_test::DescribeRegions(bed->a);
    const ScanBedRegion& left = *bed->a.regions[1];
    const ScanBedRegion& right = *bed->a.regions[2];
    EXPECT_EQ(left.xMin, b.top);
    EXPECT_GE(left.xMax, firstInk);
    EXPECT_LE(right.xMin, secondInk);
    EXPECT_LE(left.xMax, right.xMin);
    EXPECT_EQ(right.xMax, b.bottom);
    for (const ScanBedRegion* r : {&left, &right}) {
      EXPECT_EQ(r->yMin, kLeft - 4);
      EXPECT_EQ(r->yMax, kRight + 4);
      EXPECT_EQ(r->orientation, 90);
      EXPECT_EQ(r->textLineCount, 3);
    }
  }
  // The same page turned by 3 degrees, the block turned with it.
  {
    auto bed = std::make_unique<ShapingBed>(600, 600, kDpi);
    bed->list.Rect(0, 0, 600, 600).Background();
    dravik_test::LabelPad pad(600, 600);
    unsigned seed = 11;
    for (int top : b.tops) dravik_test::PaintTextLine(pad, kLeft, kRight, top, kGlyph, seed++);
    const double degrees = 3.0, a = degrees * 3.14159265358979323846 / 180.0;
    dravik_test::InkFromPad(*bed, dravik_test::Turned(pad, degrees));
    const double cx = (kLeft + kRight) / 2.0, cy = (b.top + b.bottom) / 2.0;
    bed->list
        .TurnedRect(cx * std::cos(a) - cy * std::sin(a), cx * std::sin(a) + cy * std::cos(a), kRight - kLeft + 8,
                    b.bottom - b.top, degrees)
        .Type(TEXT)
        .OnBackground(0)
        .PValues({0.1, 0.9})
        ->textLineCount = 6;
    ASSERT_EQ(bed->a.ReconsiderRectangularTextBlocksBasedOnTheirGaps(), 0);
    ASSERT_EQ(bed->a.regionCount, 3) << dravik_test::DescribeRegions(bed->a);
    for (int k = 1; k <= 2; ++k) {
      const ScanBedRegion& r = *bed->a.regions[k];
      EXPECT_EQ(r.vertexCount, 5);
      EXPECT_DOUBLE_EQ(r.skew, a);
      EXPECT_EQ(r.textLineCount, 3);
    }
    // The cut runs along the gap: the upper piece's lower edge lies
    // between the third line's ink and the fourth's, turned.
    const ScanBedRegion& upper = *bed->a.regions[1];
    const double t = std::tan(a);
    double vMax = -1e9;
    for (int k = 0; k < upper.vertexCount; ++k) vMax = std::max(vMax, upper.yVertices[k] - t * upper.xVertices[k]);
    const double turn = std::cos(a);  // v of an upright row y is about y / cos(a)
    EXPECT_GE(vMax, firstInk / turn - 2);
    EXPECT_LE(vMax, secondInk / turn + 2);
  }
}

TEST(ScanBedTextBlocks, PeaksAreCleanedBeforeTheyAreTyped) {
  // Lines of 100 pixels; `ink` gives the ink of line ranges [from, to).
  struct Ink {
    int from, to, black;
  };
  struct Case {
    const char* what;
    std::vector<Ink> ink;
    std::vector<int> starts, ends;
    std::vector<int> wantStarts, wantEnds;
  };
  const Case cases[] = {
      {"a faint peak goes", {{10, 20, 30}, {30, 40, 1}}, {10, 30}, {20, 40}, {10}, {20}},
      {"overlapping peaks merge", {{10, 30, 30}}, {10, 18}, {20, 30}, {10}, {30}},
      {"ink all across the gap merges", {{10, 20, 30}, {20, 24, 2}, {24, 34, 30}}, {10, 24}, {20, 34}, {10}, {34}},
      {"an empty gap stays", {{10, 20, 30}, {24, 34, 30}}, {10, 24}, {20, 34}, {10, 24}, {20, 34}},
      {"weak ends are trimmed", {{8, 10, 5}, {10, 20, 30}, {20, 22, 5}}, {8}, {22}, {10}, {20}},
  };
  for (const Case& c : cases) {
    ShapingBed bed(600, 600, kDpi);
    std::vector<PROJECTION_LINE> lines(60, PROJECTION_LINE{100, 0, 0.0});
    std::vector<int> first(60, 100), last(60, 0);
    for (const Ink& k : c.ink)
      for (int j = k.from; j < k.to; ++j) {
        lines[static_cast<std::size_t>(j)] = PROJECTION_LINE{100, k.black, k.black / 100.0};
        first[static_cast<std::size_t>(j)] = 0;
        last[static_cast<std::size_t>(j)] = 99;
      }
    std::vector<int> starts = c.starts, ends = c.ends;
    int npeaks = static_cast<int>(starts.size());
    ASSERT_EQ(bed.a.RedefinePeaksInProjectionArray(lines.data(), 60, npeaks, starts.data(), ends.data(), first.data(),
                                                   last.data()),
              0);
    starts.resize(static_cast<std::size_t>(npeaks));
    ends.resize(static_cast<std::size_t>(npeaks));
    EXPECT_EQ(starts, c.wantStarts) << c.what;
    EXPECT_EQ(ends, c.wantEnds) << c.what;
  }
}

}  // namespace

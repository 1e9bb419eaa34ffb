// Title lines broken into word regions gathered into one text region.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/ShapingLists.h"

namespace {

using dravik_test::ShapingBed;

// 75 dpi (a fifth of an inch is 15 pixels): region 0 the page, then three
// words of four letters, 60 × 20 each, 15 pixels apart.
std::unique_ptr<ShapingBed> TitleLine() {
  auto bed = std::make_unique<ShapingBed>(638, 300);
  bed->list.Rect(0, 0, 638, 300).Background();
  for (int k = 0; k < 3; ++k) bed->Word(50 + 75 * k, 100, 110 + 75 * k, 120, 4, 2)->sourceIndex = 1 + k;
  return bed;
}

TEST(ScanBedTextTitles, ThreeWordsOfOneTitleLineBecomeOneTextLine) {
  std::unique_ptr<ShapingBed> bed = TitleLine();
  bed->list[2].Type(DRAWING)->textLineCount = 0;
  ASSERT_EQ(bed->a.ClusterProbableTextTitles(), 0);
  ASSERT_EQ(bed->a.regionCount, 2);
  const ScanBedRegion& r = *bed->a.regions[1];
  EXPECT_EQ(r.sourceIndex, 1);  // the first word's index
  EXPECT_EQ(r.regionType, TEXT);
  EXPECT_EQ(r.textLineCount, 1);
  EXPECT_EQ(r.orientation, 0);
  EXPECT_EQ(r.xMin, 50);
  EXPECT_EQ(r.xMax, 260);
  EXPECT_EQ(r.yMin, 100);
  EXPECT_EQ(r.yMax, 120);
  EXPECT_EQ(r.sizeInPixels, 210 * 20);
  EXPECT_GT(r.textPValue, 0.5);
}

TEST(ScanBedTextTitles, WhatKeepsABlockFromForming) {
  struct Case {
    const char* what;
    int change;
  };
  const Case cases[] = {{"one region", 0},
                        {"the middle word on another background", 1},
                        {"an eligible region on another background in a gap", 2},
                        {"one-letter words, the middle one 40 % taller", 3},
                        {"words under a fifth of an inch", 4}};
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed;
    if (c.change == 0) {
      bed = std::make_unique<ShapingBed>(300, 200);
      bed->list.Rect(0, 0, 300, 200).Background();
    } else if (c.change == 4) {
      bed = std::make_unique<ShapingBed>(638, 300);
      bed->list.Rect(0, 0, 638, 300).Background();
      for (int k = 0; k < 3; ++k) bed->Word(50 + 75 * k, 100, 110 + 75 * k, 112, 4, 2);
    } else {
      bed = TitleLine();
    }
    const int other = bed->a.regionCount;
    bed->list.Rect(600, 0, 638, 20).Background();
    if (c.change == 1) bed->list[2].OnBackground(other);
    if (c.change == 2) bed->Typed(JUNK, 112, 104, 122, 116, 0, 0, other);
    if (c.change == 3) {
      // Words of one letter each: too few pieces to make up for the
      // uneven heights.
      bed = std::make_unique<ShapingBed>(638, 300);
      bed->list.Rect(0, 0, 638, 300).Background();
      for (int k = 0; k < 3; ++k) bed->Word(50 + 75 * k, k == 1 ? 96 : 100, 110 + 75 * k, k == 1 ? 124 : 120, 1, 0);
      bed->list.Rect(600, 0, 638, 20).Background();
    }
    const int count = bed->a.regionCount;
    ASSERT_EQ(bed->a.ClusterProbableTextTitles(), 0) << c.what;
    EXPECT_EQ(bed->a.regionCount, count) << c.what;
  }
}

TEST(ScanBedTextTitles, VerticalTitlesAndTheLinesOfTheRegions) {
  // Words running down the page: a vertical block of orientation 90, unless
  // the regions hold more than one text line running along the rows.
  for (int lines : {1, 2}) {
    ShapingBed bed(300, 638);
    bed.list.Rect(0, 0, 300, 638).Background();
    for (int k = 0; k < 3; ++k) bed.Word(100, 50 + 75 * k, 120, 110 + 75 * k, 4, 2, true)->textLineCount = lines;
    ASSERT_EQ(bed.a.ClusterProbableTextTitles(), 0) << lines;
    ASSERT_EQ(bed.a.regionCount, lines == 1 ? 2 : 4) << lines;
    if (lines == 1) {
      EXPECT_EQ(bed.a.regions[1]->orientation, 90);
      EXPECT_EQ(bed.a.regions[1]->yMax, 260);
    }
  }
}

TEST(ScanBedTextTitles, DensityTestUsesEachRegionsOwnBackground) {
  // Words 60 × 20 holding one blot of 10 × 5 are too light for large type
  // on their own (lightest) band, whatever band region 0 lies in.
  for (int level : {0, 3}) {
    ShapingBed bed(638, 300);
    bed.list.Rect(0, 0, 638, 300).Background(level);
    bed.list.Rect(20, 20, 620, 280).Background(0);
    for (int k = 0; k < 3; ++k) {
      bed.Typed(TEXT, 50 + 75 * k, 100, 110 + 75 * k, 120, 1, 20, 1);
      bed.Ink({{75 + 75 * k, 108, 85 + 75 * k, 113}});
    }
    ASSERT_EQ(bed.a.ClusterProbableTextTitles(), 0) << level;
    EXPECT_EQ(bed.a.regionCount, 5) << level;
  }
}

TEST(ScanBedTextTitles, BrokenLinesOfASmallRegionCountAsOne) {
  // A word 15 rows tall, and one 20 rows tall (a third taller, so only it
  // can take the other in) whose ink is two bands of rows with a lighter
  // band between: 10 % dark, it is one line and seeds the title; 5 % dark,
  // two lines, and nothing forms.
  for (int joined : {1, 0}) {
    ShapingBed bed(638, 300);
    bed.list.Rect(0, 0, 638, 300).Background();
    bed.Word(50, 105, 110, 120, 4, 2);
    bed.Typed(TEXT, 125, 100, 185, 120);
    bed.Ink({{125, 100, 185, 107}, {125, 113, 185, 120}, {125, 107, joined ? 131 : 128, 113}});
    ASSERT_EQ(bed.a.ClusterProbableTextTitles(), 0) << joined;
    EXPECT_EQ(bed.a.regionCount, joined ? 2 : 3) << joined;
  }
}

TEST(ScanBedTextTitles, DistancesBetweenRegions) {
  ShapingBed bed(300, 300);
  bed.list.Rect(0, 0, 300, 300).Background();
  bed.Typed(TEXT, 10, 10, 50, 30);    // 1
  bed.Typed(TEXT, 60, 10, 90, 30);    // 2: 10 to the right
  bed.Typed(TEXT, 100, 50, 120, 70);  // 3: 10 right of 2 and 20 below
  bed.Typed(TEXT, 40, 20, 70, 40);    // 4: overlaps 1 and 2
  bed.list.Polygon({10, 30, 10}, {60, 60, 80});  // 5: its box overlaps 6 but no pixel
  bed.Typed(TEXT, 25, 75, 40, 90);
  std::vector<bool> eligible(7, true);
  eligible[0] = false;
  bool flags[7];
  for (int k = 0; k < 7; ++k) flags[k] = eligible[k];
  std::vector<int> cells(49, -7);
  int* rows[7];
  for (int k = 0; k < 7; ++k) rows[k] = cells.data() + 7 * k;
  ASSERT_EQ(bed.a.DetermineDistancesBetweenBelongingScanBedRegions(rows, flags), 0);
  EXPECT_EQ(rows[1][2], 11);  // 10 + 1
  EXPECT_EQ(rows[2][1], 11);
  EXPECT_EQ(rows[2][3], 30);
  EXPECT_EQ(rows[1][4], 0);
  EXPECT_EQ(rows[2][4], 0);
  EXPECT_EQ(rows[0][1], -7);  // not eligible
  EXPECT_EQ(rows[1][1], -7);
  EXPECT_EQ(rows[5][6], -7);  // a triangle has too few vertices to be measured
}

TEST(ScanBedTextTitles, RangeCleanUpAndGap) {
  ShapingBed bed(300, 300);
  for (int k = 0; k < 6; ++k) bed.Typed(TEXT, 10, 10, 20, 20);
  {
    int flags[6] = {1, 2, 2, 1, 2, 0};
    double position[6] = {100, 50, 150, 130, 205, 0};
    int length[6] = {20, 49, 10, 20, 10, 5};
    ASSERT_EQ(bed.a.CleanUpInViewNonlegitRegionsBeyondLegitRange(flags, position, length, 6), 0);
    const int want[6] = {1, 0, 2, 1, 0, 0};  // the range is 100 ... 150
    for (int k = 0; k < 6; ++k) EXPECT_EQ(flags[k], want[k]) << k;
    int none[6] = {2, 2, 0, 0, 0, 0};
    ASSERT_EQ(bed.a.CleanUpInViewNonlegitRegionsBeyondLegitRange(none, position, length, 6), 0);
    EXPECT_EQ(none[0], 2);
  }
  struct Case {
    const char* what;
    std::vector<int> flags;
    std::vector<double> position;
    std::vector<int> length;
    double height;
    int gap;
  };
  const Case cases[] = {
      {"one entry keeps 1.23 times the height", {1}, {10}, {30}, 20, 25},
      {"a span below 2 keeps it too", {1, 1}, {10, 10.4}, {1, 1}, 20, 25},
      {"height 0 gives 1", {1}, {10}, {30}, 0, 1},
      // Gaps 15 (four of them): the valley after them runs to the end.
      {"three words", {1, 1, 1}, {50, 125, 200}, {60, 60, 60}, 20, 113},
      // The same with another region in view: the span caps the gap.
      {"two words, one other", {1, 1, 2}, {50, 125, 200}, {60, 60, 60}, 20, 113},
      // Gaps small against the height, none large: one line of all of it.
      {"tall letters close together", {1, 1, 1, 1}, {0, 12, 24, 36}, {10, 10, 10, 10}, 40, 44},
      // Gaps 2 and 12: the valley between them.
      {"two gap sizes", {1, 1, 1, 1, 1}, {0, 12, 24, 46, 58}, {10, 10, 10, 10, 10}, 5, 8},
  };
  for (const Case& c : cases) {
    ShapingBed b(300, 300);
    const int n = static_cast<int>(c.flags.size());
    for (int k = 0; k < n; ++k) b.Typed(TEXT, 10, 10, 20, 20);
    std::vector<int> flags = c.flags, length = c.length;
    std::vector<double> position = c.position;
    int gap = -1;
    ASSERT_EQ(b.a.DetermineOptimalGapForPutativeTitles(flags.data(), position.data(), length.data(), c.height, gap), 0)
        << c.what;
    EXPECT_EQ(gap, c.gap) << c.what;
  }
}

TEST(ScanBedTextTitles, LegitimacyScore) {
  // Members of `sizes` with `pieces` equal pieces each, all `height` tall
  // at `positions`; TEXT unless `types` says otherwise.
  struct Case {
    const char* what;
    std::vector<int> sizes, pieces, heights;
    std::vector<double> positions;
    std::vector<SCANBED_REGION_TYPE> types;
    int gap, length;
    bool legitimate;
  };
  const Case cases[] = {
      {"three even words", {1200, 1200, 1200}, {4, 4, 4}, {20, 20, 20}, {100, 100, 100}, {}, 113, 210, true},
      {"one member", {1200}, {4}, {20}, {100}, {}, 10, 60, false},
      {"no pieces", {1200, 1200}, {0, 0}, {20, 20}, {100, 100}, {}, 10, 120, false},
      // Heights 20, 30, 40: spread 0.5, σ far beyond a quarter of μ.
      {"uneven heights, one piece each", {1200, 1200, 1200}, {1, 1, 1}, {20, 30, 40}, {100, 95, 90}, {}, 113, 210,
       false},
      // Drawings: the second test; the words sit exactly on one line, but
      // without text the penalty takes the points.
      {"even drawings", {1200, 1200, 1200}, {4, 4, 4}, {20, 20, 20}, {100, 100, 100},
       {DRAWING, DRAWING, DRAWING}, 113, 210, false},
      // One text word among drawings: s = 0 with r = 1 (2 points), 3 for
      // Q - 3 = 9, a penalty of 3 … the points stay below 10.
      {"one text among drawings", {1200, 1200, 1200}, {4, 4, 4}, {20, 20, 20}, {100, 100, 100},
       {TEXT, DRAWING, DRAWING}, 113, 210, false},
      // Two pieces (a start of 4) with a height spread of 0.15 (1 point) and
      // σ within 0.135 μ (2 points): the fill decides, 0.865 giving 3.
      {"fill 0.865", {865, 865}, {1, 1}, {20, 17}, {100, 100}, {}, 100, 100, true},
      {"fill 0.8645", {864, 865}, {1, 1}, {20, 17}, {100, 100}, {}, 100, 100, false},
      // Full fill (3), σ within 0.27 μ (1), the gap within 0.27 μ (1): the
      // height spread decides at 0.27.
      {"height spread 0.27", {1000, 1000}, {1, 1}, {100, 73}, {100, 100}, {}, 23, 20, true},
      {"height spread 0.28", {1000, 1000}, {1, 1}, {100, 72}, {100, 100}, {}, 23, 20, false},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.sizes.size());
    ShapingBed bed(638, 300);
    std::vector<std::vector<int>> starts(static_cast<std::size_t>(n)), ends(static_cast<std::size_t>(n));
    std::vector<int*> s(static_cast<std::size_t>(n)), e(static_cast<std::size_t>(n));
    std::vector<int> crossPeaks(static_cast<std::size_t>(n), 1), pieces = c.pieces, heights = c.heights;
    std::vector<double> positions = c.positions;
    bool members[8] = {};
    for (int k = 0; k < n; ++k) {
      bed.Typed(c.types.empty() ? TEXT : c.types[static_cast<std::size_t>(k)], 10, 10, 20, 20)->sizeInPixels =
          c.sizes[static_cast<std::size_t>(k)];
      members[k] = true;
      for (int p = 0; p < pieces[static_cast<std::size_t>(k)]; ++p) {
        starts[static_cast<std::size_t>(k)].push_back(12 * p);
        ends[static_cast<std::size_t>(k)].push_back(12 * p + 10);
      }
      starts[static_cast<std::size_t>(k)].push_back(0);
      ends[static_cast<std::size_t>(k)].push_back(0);
      s[static_cast<std::size_t>(k)] = starts[static_cast<std::size_t>(k)].data();
      e[static_cast<std::size_t>(k)] = ends[static_cast<std::size_t>(k)].data();
    }
    bool legitimate = !c.legitimate;
    ASSERT_EQ(bed.a.DetermineIfLegitimateTextTitle(members, crossPeaks.data(), heights.data(), positions.data(),
                                                   s.data(), e.data(), pieces.data(), legitimate, c.gap, c.length),
              0)
        << c.what;
    EXPECT_EQ(legitimate, c.legitimate) << c.what;
  }
}

TEST(ScanBedTextTitles, BadInputAndAllocationFailures) {
  // Words that cannot be measured are passed over.
  for (int fault = 0; fault < 3; ++fault) {
    std::unique_ptr<ShapingBed> bed = TitleLine();
    ScanBedRegion& r = *bed->a.regions[2];
    if (fault == 0) r.parentRegionIndex = 9;
    if (fault == 1) r.vertexCount = 4;
    if (fault == 2) r.yMax = r.yMin;
    ASSERT_EQ(bed->a.ClusterProbableTextTitles(), 0) << fault;
    // The other two form the title over it.
    EXPECT_EQ(bed->a.regionCount, 3) << fault;
  }
  ScanBedAnalysis empty;
  EXPECT_EQ(empty.ClusterProbableTextTitles(), 0);

  const int failed = dravik_test::FailEachAllocationOfStep(
      [] { return TitleLine(); }, [](ScanBedAnalysis& a) { return a.ClusterProbableTextTitles(); });
  EXPECT_GT(failed, 10);
}

TEST(ScanBedTextTitles, RandomListsThroughEveryShapingStep) {
  // Random lists, some regions without segments, of four vertices or on no
  // background (-1), with ink here and there: every step returns 0 and leaves a
  // list whose links stay inside it.
  std::mt19937 random(86);
  const SCANBED_REGION_TYPE types[] = {JUNK, TEXT, PHOTO, DRAWING, TABLE, BACKGROUND};
  for (int round = 0; round < 40; ++round) {
    ShapingBed bed(200, 160);
    bed.list.Rect(0, 0, 200, 160).Background();
    const int n = 2 + static_cast<int>(random() % 30);
    for (int k = 0; k < n; ++k) {
      const int x = static_cast<int>(random() % 190), y = static_cast<int>(random() % 150);
      const int w = 1 + static_cast<int>(random() % 60), h = 1 + static_cast<int>(random() % 40);
      dravik_test::RegionSpec r = bed.Typed(types[random() % 6], x, y, std::min(x + w, 200), std::min(y + h, 160),
                                            static_cast<int>(random() % 3), static_cast<int>(random() % 40),
                                            random() % 9 == 0 ? -1 : static_cast<int>(random() % (k + 2)));
      r->orientation = random() % 4 == 0 ? 90 : 0;
      r->isOutlining = random() % 7 == 0;
      r->skew = (static_cast<int>(random() % 11) - 5) * 0.01;
      if (random() % 8 == 0) r->vertexCount = 4;
      if (random() % 9 == 0) {
        AnalysisFree(r->scanLineRowEnds);
        r->scanLineRowEnds = nullptr;
      }
      if (random() % 2 == 0) bed.Ink({{x, y, x + w / 2, y + h / 2}});
    }
    for (int (ScanBedAnalysis::*step)() :
         {&ScanBedAnalysis::MergeAssociatedTableHeadersWithTables,
          &ScanBedAnalysis::DetermineJunkRegionsViaAssociationWithLargerRegions, &ScanBedAnalysis::HandleJunkRegions,
          &ScanBedAnalysis::ClusterProbableTextTitles, &ScanBedAnalysis::RectangularizeAppropriateTextRegions}) {
      ASSERT_EQ((bed.a.*step)(), 0) << "round " << round;
      dravik_test::ExpectConsistentList(bed.a, "a random list");
    }
  }
}

}  // namespace

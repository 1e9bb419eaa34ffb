// Horizontal and vertical rules: thin uniform lines found, stretched across
// the bed between obstacles, merged with their pieces and marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"
#include "tests/Dravik/scanbed/ShapingLists.h"
#include "tests/Dravik/scanbed/ShapingPages.h"

namespace {

using dravik_test::RegionSpec;
using dravik_test::ShapingBed;

// A 640 × 480 bed at 75 dpi (thin 11, few 4, big 19) with the page as
// region 0 and every type enabled.
std::unique_ptr<ShapingBed> Page() {
  auto bed = std::make_unique<ShapingBed>(640, 480);
  bed->list.Rect(0, 0, 640, 480).Background();
  bed->a.regionTypeMask = kAllRegionTypesMask;
  return bed;
}

// A bilevel region of `type` over the rectangle, inked all over.
RegionSpec Line(ShapingBed& bed, SCANBED_REGION_TYPE type, int l, int t, int r, int b, int lines = 0) {
  bed.Ink({{l, t, r, b}});
  RegionSpec s = bed.Typed(type, l, t, r, b, lines, 0).Nonsolid();
  return s;
}

bool IsRule(const ScanBedRegion& r) { return r.blackAndWhite == 2; }

TEST(ScanBedRules, WhatIsNeverARuleOrPiece) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int lines;
    int bilevel;
    bool rule;
  };
  const Case cases[] = {
      {"a bilevel drawing", DRAWING, 0, 1, true},   {"junk", JUNK, 0, 1, true},
      {"one-line text", TEXT, 1, 1, true},          {"two-line text", TEXT, 2, 1, false},
      {"a photo", PHOTO, 0, 1, false},              {"not bilevel", DRAWING, 0, 0, false},
      {"a table", TABLE, 0, 1, false},              {"handwriting", HANDWRITING, 0, 1, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    Line(*bed, c.type, 100, 200, 400, 203, c.lines).Nonsolid(c.bilevel);
    ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0) << c.what;
    EXPECT_EQ(IsRule(*bed->a.regions[1]), c.rule) << c.what;
  }
  // Four vertices (a triangle) are never a line.
  std::unique_ptr<ShapingBed> bed = Page();
  bed->Ink({{100, 200, 400, 203}});
  bed->list.Polygon({100, 400, 100}, {200, 200, 203}).Type(DRAWING).OnBackground(0).Nonsolid();
  ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0);
  EXPECT_FALSE(IsRule(*bed->a.regions[1]));
}

TEST(ScanBedRules, ThinnessProfilesAndUniformity) {
  struct Case {
    const char* what;
    std::vector<int> box;
    std::vector<std::vector<int>> ink;  // none: the whole box
    bool rule;
  };
  const Case cases[] = {
      {"thin horizontal", {100, 200, 400, 203}, {}, true},
      {"thin vertical", {300, 50, 304, 400}, {}, true},
      // At most `few` rows of ink along the line.
      {"four thick", {100, 200, 400, 204}, {}, true},
      {"five thick", {100, 200, 400, 205}, {}, false},
      // Thicker than `thin` both ways.
      {"twelve thick both ways", {100, 200, 112, 212}, {{100, 200, 112, 202}}, false},
      // Thin, but no ink on it.
      {"no ink", {100, 200, 400, 203}, {{0, 0, 1, 1}}, false},
      // Blocks in two rows and two columns: both profiles have two peaks.
      {"a grid of blocks", {100, 200, 400, 211}, {{110, 201, 160, 204}, {300, 201, 350, 204}, {110, 207, 160, 210},
                                                  {300, 207, 350, 210}}, false},
      // Dashes 3 thick: 5 on, 5 off change the column counts by 0.6 on
      // average along the line; 10 on, 10 off by 0.3.
      {"dashes of 5", {100, 200, 400, 203}, {}, false},
      {"dashes of 10", {100, 200, 400, 203}, {}, true},
      // Neither direction: as long across as along.
      {"a small square of ink", {100, 200, 110, 210}, {}, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    const std::vector<int>& b = c.box;
    std::vector<std::vector<int>> ink = c.ink;
    const std::string what = c.what;
    if (what.rfind("dashes", 0) == 0) {
      const int period = what == "dashes of 5" ? 5 : 10;
      for (int x = b[0]; x < b[2]; x += 2 * period) ink.push_back({x, b[1], x + period, b[3]});
    }
    if (ink.empty()) ink.push_back(b);
    bed->Ink(ink);
    bed->Typed(DRAWING, b[0], b[1], b[2], b[3], 0, 0).Nonsolid();
    ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0) << c.what;
    EXPECT_EQ(IsRule(*bed->a.regions[1]), c.rule) << c.what;
  }
}

TEST(ScanBedRules, LoneRuleKeepsItsOutline) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    std::vector<int> box;
    bool drawingEnabled;
    SCANBED_REGION_TYPE result;
  };
  const Case cases[] = {
      {"drawing", DRAWING, {100, 200, 400, 203}, true, DRAWING},
      {"junk longer than big", JUNK, {100, 200, 119, 203}, true, DRAWING},
      {"junk shorter than big", JUNK, {100, 200, 118, 203}, true, JUNK},
      {"junk higher than big", JUNK, {100, 200, 103, 219}, true, DRAWING},
      {"text, drawing disabled", TEXT, {100, 200, 400, 203}, false, TEXT},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    if (!c.drawingEnabled) bed->a.regionTypeMask &= ~RegionTypeMaskBit(DRAWING);
    const std::vector<int>& b = c.box;
    RegionSpec r = Line(*bed, c.type, b[0], b[1], b[2], b[3]).Hidden(0);
    r->textLineCount = c.type == TEXT ? 1 : 0;
    r.P(c.type, 0.9).P(DRAWING, 0.1);
    ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0) << c.what;
    const ScanBedRegion& rule = *bed->a.regions[1];
    EXPECT_EQ(rule.regionType, c.result) << c.what;
    EXPECT_EQ(rule.blackAndWhite, 2) << c.what;
    EXPECT_EQ(rule.hidden, 0) << c.what;
    EXPECT_EQ(rule.vertexCount, 5) << c.what;
    EXPECT_EQ(rule.xMin, b[0]) << c.what;
    EXPECT_EQ(rule.xMax, b[2]) << c.what;
    // A drawing is made just the most probable type.
    if (c.result == DRAWING && c.type != DRAWING) {
      EXPECT_GT(rule.drawingPValue, 0.5) << c.what;
    }
  }
}

TEST(ScanBedRules, CollinearPiecesMerge) {
  std::unique_ptr<ShapingBed> bed = Page();
  Line(*bed, DRAWING, 100, 200, 200, 203);
  Line(*bed, JUNK, 300, 200, 450, 203);
  Line(*bed, DRAWING, 500, 200, 520, 203);
  bed->Typed(TEXT, 100, 300, 500, 320, 2).Nonsolid();  // off the band
  ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0);
  dravik_test::ExpectConsistentList(bed->a, "after the rules");
  const ScanBedRegion& rule = *bed->a.regions[1];
  EXPECT_TRUE(IsRule(rule));
  EXPECT_EQ(rule.hidden, 0);
  EXPECT_EQ(rule.regionType, DRAWING);
  // With skew 0 the band is an axis-aligned strip of the rule's thickness,
  // trimmed to the pieces' span.
  ASSERT_EQ(rule.vertexCount, 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_TRUE(rule.xVertices[k] == 100 || rule.xVertices[k] == 520) << k;
    EXPECT_TRUE(rule.yVertices[k] == 200 || rule.yVertices[k] == 203) << k;
  }
  EXPECT_EQ(rule.xMin, 100);
  EXPECT_EQ(rule.xMax, 520);
  EXPECT_EQ(rule.sizeInPixels, 420 * 3);
  EXPECT_EQ(rule.scanLineRowEnds[479], rule.scanLineXCount);
  EXPECT_EQ(bed->a.regions[2]->hidden, 1);
  EXPECT_EQ(bed->a.regions[3]->hidden, 1);
  EXPECT_EQ(bed->a.regions[4]->hidden, 0);
}

TEST(ScanBedRules, ObstaclesLimitTheSpan) {
  struct Case {
    const char* what;
    std::vector<int> obstacle;  // a two-line text region across the band
    bool pieceJoins;
  };
  const Case cases[] = {
      {"no obstacle", {}, true},
      {"beyond the piece", {10, 190, 40, 215}, true},
      {"between piece and rule", {160, 190, 190, 215}, false},
      {"reaching into the rule", {120, 190, 250, 215}, false},
      {"off the band", {160, 250, 190, 270}, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    Line(*bed, DRAWING, 200, 200, 400, 203);  // the rule
    Line(*bed, DRAWING, 50, 200, 150, 203);   // a piece to its left
    Line(*bed, DRAWING, 450, 200, 500, 203);  // and one to its right
    if (!c.obstacle.empty()) {
      const std::vector<int>& o = c.obstacle;
      bed->Typed(TEXT, o[0], o[1], o[2], o[3], 2);
    }
    ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0) << c.what;
    const ScanBedRegion& rule = *bed->a.regions[1];
    EXPECT_EQ(rule.xMin, c.pieceJoins ? 50 : 200) << c.what;
    EXPECT_EQ(rule.xMax, 500) << c.what;
    EXPECT_EQ(bed->a.regions[2]->hidden, c.pieceJoins ? 1 : 0) << c.what;
    EXPECT_EQ(bed->a.regions[3]->hidden, 1) << c.what;
  }
}

TEST(ScanBedRules, VerticalAndSkewedRules) {
  // A vertical rule in two pieces; a horizontal rule crossing them is an
  // obstacle of the other direction.
  {
    std::unique_ptr<ShapingBed> bed = Page();
    Line(*bed, DRAWING, 300, 50, 303, 150);
    Line(*bed, DRAWING, 300, 170, 303, 260);
    ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0);
    const ScanBedRegion& rule = *bed->a.regions[1];
    EXPECT_TRUE(IsRule(rule));
    EXPECT_EQ(rule.yMin, 50);
    EXPECT_EQ(rule.yMax, 260);
    EXPECT_EQ(bed->a.regions[2]->hidden, 1);
  }
  {
    std::unique_ptr<ShapingBed> bed = Page();
    Line(*bed, DRAWING, 300, 50, 303, 150);
    Line(*bed, DRAWING, 100, 160, 500, 163);
    Line(*bed, DRAWING, 300, 170, 303, 260);
    ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0);
    EXPECT_EQ(bed->a.regions[1]->yMax, 150);
    EXPECT_EQ(bed->a.regions[3]->hidden, 0);
    EXPECT_TRUE(IsRule(*bed->a.regions[3]));
  }
  // Two pieces of one line turned by half a degree merge along it.
  {
    std::unique_ptr<ShapingBed> bed = Page();
    const double angle = 0.5;
    RegionSpec a = bed->list.TurnedRect(150, 200, 100, 3, angle).Type(DRAWING).OnBackground(0).Nonsolid();
    const double t = 0.008726867790758;  // tan of half a degree
    RegionSpec b =
        bed->list.TurnedRect(400, 200 + 250 * t, 100, 3, angle).Type(DRAWING).OnBackground(0).Nonsolid();
    for (const RegionSpec& r : {a, b}) bed->Ink({{r->xMin, r->yMin, r->xMax, r->yMax}});
    ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0);
    const ScanBedRegion& rule = *bed->a.regions[1];
    EXPECT_TRUE(IsRule(rule));
    EXPECT_EQ(bed->a.regions[2]->hidden, 1);
    EXPECT_EQ(rule.xMin, 100);
    EXPECT_EQ(rule.xMax, 450);
    EXPECT_GT(rule.yVertices[1], rule.yVertices[0]);  // the strip keeps the slope
  }
}

// A rule on the bed's bottom edge whose outline runs past it (its box is
// clamped to the bed, as read-back regions have it): with skew 0 the band
// corners go onto the edge without dividing by the slope.
TEST(ScanBedRules, ZeroSkewRuleOnTheBedEdge) {
  std::unique_ptr<ShapingBed> bed = Page();
  bed->Ink({{100, 477, 200, 480}, {300, 477, 450, 480}});
  for (int l : {100, 300}) {
    RegionSpec r = bed->list.Polygon({l, l + (l == 100 ? 100 : 150), l + (l == 100 ? 100 : 150), l},
                                     {477, 477, 482, 482})
                       .Type(DRAWING)
                       .OnBackground(0)
                       .Nonsolid();
    r->yMax = 480;
  }
  ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0);
  const ScanBedRegion& rule = *bed->a.regions[1];
  EXPECT_TRUE(IsRule(rule));
  EXPECT_EQ(bed->a.regions[2]->hidden, 1);
  EXPECT_EQ(rule.xMin, 100);
  EXPECT_EQ(rule.xMax, 450);
  EXPECT_EQ(rule.yMin, 477);
  EXPECT_EQ(rule.yMax, 480);
  EXPECT_EQ(rule.sizeInPixels, 350 * 3);
}

TEST(ScanBedRules, BadRegionsArePassedOver) {
  std::unique_ptr<ShapingBed> bed = Page();
  Line(*bed, DRAWING, 100, 200, 400, 203)->parentRegionIndex = 9;  // no such background
  Line(*bed, DRAWING, 100, 300, 400, 303)->xMax = 100;             // empty box
  RegionSpec noSegments = Line(*bed, DRAWING, 100, 400, 400, 403);
  AnalysisFree(noSegments->scanLineXValues);
  noSegments->scanLineXValues = nullptr;
  Line(*bed, DRAWING, 100, 450, 400, 453).Skew(1.6);        // turned beyond 45 degrees
  ASSERT_EQ(bed->a.HandleHorizontalAndVerticalRules(), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(IsRule(*bed->a.regions[i])) << i;
  // An empty list is nothing to do.
  ScanBedAnalysis empty;
  EXPECT_EQ(empty.HandleHorizontalAndVerticalRules(), 0);
}

TEST(ScanBedRules, MeanBlackPixelDifference) {
  std::vector<PROJECTION_LINE> lines = {{5, 3, 0}, {5, 0, 0}, {5, 3, 0}, {5, 4, 0}};
  ScanBedAnalysis a;
  double mean = -1;
  ASSERT_EQ(a.CalculateMeanBlackPixelDifferenceInProjectionArray(lines.data(), 4, mean), 0);
  EXPECT_DOUBLE_EQ(mean, 7.0 / 3.0);
  ASSERT_EQ(a.CalculateMeanBlackPixelDifferenceInProjectionArray(lines.data(), 1, mean), 0);
  EXPECT_EQ(mean, 0.0);
}

TEST(ScanBedRules, OverlapLimits) {
  ShapingBed bed(100, 50);
  RegionSpec a = bed.list.Rect(10, 10, 30, 20);
  RegionSpec b = bed.list.Rect(20, 15, 40, 30);
  RegionSpec c = bed.list.Rect(30, 10, 50, 20);  // touches a only at its segments' end
  auto limits = [&](const RegionSpec& p, const RegionSpec& q, int qxMax = -1) {
    struct {
      bool overlap;
      int count, xlo, xhi, ylo, yhi;
    } r{};
    EXPECT_EQ(bed.a.FindLimitsOfScanLineSegmentedRegionsOverlap(
                  p->scanLineRowEnds, p->scanLineXValues, p->xMin, p->xMax, p->yMin, p->yMax, q->scanLineRowEnds,
                  q->scanLineXValues, q->xMin, qxMax < 0 ? q->xMax : qxMax, q->yMin, q->yMax, r.overlap, r.count,
                  r.xlo, r.xhi, r.ylo, r.yhi),
              0);
    return r;
  };
  auto ab = limits(a, b);
  EXPECT_TRUE(ab.overlap);
  EXPECT_EQ(ab.count, 10 * 5);
  EXPECT_EQ(ab.xlo, 20);
  EXPECT_EQ(ab.xhi, 30);
  EXPECT_EQ(ab.ylo, 15);
  EXPECT_EQ(ab.yhi, 20);
  auto ac = limits(a, c);
  EXPECT_FALSE(ac.overlap);
  EXPECT_EQ(ac.count, 0);
  auto bc = limits(b, c);  // rows 15 ... 19, columns 30 ... 39
  EXPECT_EQ(bc.count, 50);
  EXPECT_EQ(bc.xlo, 30);
  EXPECT_EQ(bc.xhi, 40);
  // No shared rows, or a right bound below 1.
  RegionSpec d = bed.list.Rect(10, 30, 30, 40);
  EXPECT_FALSE(limits(a, d).overlap);
  EXPECT_FALSE(limits(a, b, 0).overlap);
}

// A page with a row of words and below it a horizontal rule broken in
// three: after the photo step and the rules, one rule region spans it.
TEST(ScanBedRules, BrokenRuleEndToEnd) {
  dravik_test::BedPainter bed(638, 825, 235, 7);
  bed.TextRow(80, 300, 20, 12, 10, 12, {20, 20, 20});
  bed.Rect(80, 400, 200, 403, {20, 20, 20}).Rect(220, 400, 380, 403, {20, 20, 20}).Rect(400, 400, 560, 403,
                                                                                        {20, 20, 20});
  ScanBedAnalysis a;
  int pieces = 0;
  const int result = dravik_test::ShapePaintedBed(a, bed, 75, [&](ScanBedAnalysis& an) {
    for (int i = 0; i < an.regionCount; ++i) pieces += an.regions[i]->yMin >= 395 && an.regions[i]->yMax <= 410;
    if (an.RectangularizeAppropriatePhotoRegions() != 0) return -1;
    return an.HandleHorizontalAndVerticalRules();
  });
  ASSERT_EQ(result, 0);
  SCOPED_TRACE(dravik_test::Describe(a));
  EXPECT_EQ(pieces, 3);
  int rules = 0, visibleOnTheLine = 0;
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    if (r.yMin < 395 || r.yMax > 410 || r.hidden == 1) continue;
    ++visibleOnTheLine;
    if (r.blackAndWhite != 2) continue;
    ++rules;
    EXPECT_EQ(r.regionType, DRAWING);
    EXPECT_LE(r.xMin, 80);
    EXPECT_GE(r.xMax, 560);
    EXPECT_LE(r.yMax - r.yMin, 11);
  }
  EXPECT_EQ(rules, 1);
  EXPECT_EQ(visibleOnTheLine, 1);
  // The words above are no rules.
  for (int i = 0; i < a.regionCount; ++i) {
    if (a.regions[i]->yMax < 395) {
      EXPECT_NE(a.regions[i]->blackAndWhite, 2) << i;
    }
  }
}

TEST(ScanBedRules, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationOfStep(
      [] {
        std::unique_ptr<ShapingBed> bed = Page();
        Line(*bed, DRAWING, 100, 200, 200, 203);
        Line(*bed, DRAWING, 300, 200, 450, 203);
        bed->Typed(TEXT, 500, 190, 520, 215, 2);
        return bed;
      },
      [](ScanBedAnalysis& a) { return a.HandleHorizontalAndVerticalRules(); });
  EXPECT_GE(failed, 5);
}

}  // namespace

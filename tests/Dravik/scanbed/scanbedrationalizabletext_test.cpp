// Pieces of one block of text gathered into one region again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/ShapingLists.h"
#include "tests/Dravik/fixtures/TextBlockBeds.h"

namespace {

using dravik_test::ShapingBed;

// A 600 × 600 bed at 150 dpi without ink, region 0 the page.
std::unique_ptr<ShapingBed> Page() {
  auto bed = std::make_unique<ShapingBed>(600, 600, 150);
  bed->Ink({});
  bed->list.Rect(0, 0, 600, 600).Background();
  return bed;
}

bool HasBox(const ScanBedAnalysis& a, int x0, int x1, int y0, int y1) {
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    if (r.xMin == x0 && r.xMax == x1 && r.yMin == y0 && r.yMax == y1) return true;
  }
  return false;
}

TEST(ScanBedRationalizableText, ColumnsBesideTheLargestMemberAreRefused) {
  // A title line over two columns of two lines whose tops it overlaps; the
  // left column (180 wide) is the largest member unless the right one is
  // wider.
  struct Case {
    int width, gap;
    bool merged;
  };
  const Case cases[] = {
      {180, 40, false},   // equal widths
      {189, 40, false},   // s = 180 / 189 - 1, within 5 %
      {191, 40, true},    // s = 180 / 191 - 1, beyond it
      {120, 180, false},  // a gap of the column's width
      {120, 163, false},  // within 10 % of it
      {120, 160, true},   // beyond
      {120, 40, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    bed->Typed(TEXT, 100, 100, 520, 120, 1, 20);
    bed->Typed(TEXT, 100, 115, 280, 400, 2, 20);
    const int bx = 280 + c.gap;
    bed->Typed(TEXT, bx, 115, bx + c.width, 400, 2, 20);
    ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0);
    if (c.merged) {
      EXPECT_EQ(bed->a.regionCount, 2) << c.width << " " << c.gap << "\n" << dravik_test::DescribeRegions(bed->a);
    } else {
      EXPECT_TRUE(HasBox(bed->a, bx, bx + c.width, 115, 400)) << c.width << " " << c.gap << "\n" << dravik_test::DescribeRegions(bed->a);
    }
  }
}

TEST(ScanBedRationalizableText, ADrawingJoinsOnlyWithAFittingLineMeasure) {
  // Seed measure 18: the drawing must lie within 11 (10.8) ... 25 (25.2).
  struct Case {
    int measure;
    bool joins;
  };
  const Case cases[] = {{11, true}, {25, true}, {18, true}, {10, false}, {26, false}, {-1, false}, {0, false}};
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    bed->Typed(TEXT, 100, 100, 300, 200, 5, 18).PValues({0.1, 0.8, 0.0, 0.1});
    bed->Typed(DRAWING, 250, 150, 350, 250, 0, c.measure).PValues({0.1, 0.1, 0.1, 0.7});
    ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0);
    ASSERT_EQ(bed->a.regionCount, c.joins ? 2 : 3) << c.measure;
    const ScanBedRegion& r = *bed->a.regions[1];
    EXPECT_EQ(r.regionType, TEXT) << c.measure;  // the text is the largest
    if (!c.joins) continue;
    EXPECT_EQ(r.xMin, 100);
    EXPECT_EQ(r.xMax, 350);
    EXPECT_EQ(r.yMin, 100);
    EXPECT_EQ(r.yMax, 250);
    EXPECT_GT(r.vertexCount, 4);
    // The convex union less nothing: more than both, less than the box.
    EXPECT_GT(r.sizeInPixels, 200 * 100 + 100 * 50);
    EXPECT_LT(r.sizeInPixels, 250 * 150);
    EXPECT_DOUBLE_EQ(r.textPValue, 0.8);
  }
}

TEST(ScanBedRationalizableText, TheLargestMemberGivesTypeAndProbabilities) {
  std::unique_ptr<ShapingBed> bed = Page();
  bed->Typed(TEXT, 100, 100, 200, 150, 2, 18).PValues({0.1, 0.8, 0.0, 0.1});
  bed->Typed(DRAWING, 150, 120, 400, 300, 0, 20).PValues({0.05, 0.15, 0.1, 0.7});
  bed->a.regions[2]->zOrder = 3;
  bed->a.regions[2]->color = 1;
  bed->a.regions[2]->backgroundLevel = 2;
  ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0);
  ASSERT_EQ(bed->a.regionCount, 2) << dravik_test::DescribeRegions(bed->a);
  const ScanBedRegion& r = *bed->a.regions[1];
  EXPECT_EQ(r.regionType, DRAWING);
  EXPECT_DOUBLE_EQ(r.junkPValue, 0.05);
  EXPECT_DOUBLE_EQ(r.textPValue, 0.15);
  EXPECT_DOUBLE_EQ(r.photoPValue, 0.1);
  EXPECT_DOUBLE_EQ(r.drawingPValue, 0.7);
  EXPECT_EQ(r.fontSize, 20);
  EXPECT_EQ(r.backgroundLevel, 2);
  EXPECT_EQ(r.zOrder, 3);
  EXPECT_EQ(r.color, 1);
  EXPECT_EQ(r.xMax, 400);
  EXPECT_EQ(r.yMax, 300);
}

TEST(ScanBedRationalizableText, ARegionOnAnotherBackgroundJoinsOnlyWhollyInside) {
  for (const bool inside : {true, false}) {
    std::unique_ptr<ShapingBed> bed = Page();
    bed->list.Rect(50, 50, 550, 550).Background().OnBackground(0);
    bed->Typed(TEXT, 100, 100, 300, 200, 2, 18);
    if (inside)
      bed->Typed(TEXT, 150, 120, 250, 180, 1, 18, 1);
    else
      bed->Typed(TEXT, 250, 150, 350, 250, 1, 18, 1);
    ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0);
    // The second text region, seed in its turn, takes in no text lying
    // on another background than its own either.
    EXPECT_EQ(bed->a.regionCount, inside ? 3 : 4) << inside << "\n" << dravik_test::DescribeRegions(bed->a);
  }
}

TEST(ScanBedRationalizableText, BlocksOfSeveralLinesOfNearlyOneLengthStayApart) {
  struct Case {
    int right;  // of the lower block; the upper one is 300 long
    bool merged;
  };
  const Case cases[] = {{400, false}, {390, false}, {380, true}, {300, true}};
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    bed->Typed(TEXT, 100, 100, 400, 200, 5, 18);
    bed->Typed(TEXT, 100, 190, c.right, 300, 5, 18);
    ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0);
    EXPECT_EQ(bed->a.regionCount, c.merged ? 2 : 3) << c.right << "\n" << dravik_test::DescribeRegions(bed->a);
  }
}

TEST(ScanBedRationalizableText, WhatLayOnARemovedMemberLiesOnItsBackground) {
  std::unique_ptr<ShapingBed> bed = Page();
  ScanBedAnalysis& a = bed->a;
  bed->list.Rect(20, 20, 580, 580).Background().OnBackground(0);
  bed->Typed(TEXT, 100, 100, 300, 200, 2, 18, 1);
  bed->Typed(TEXT, 250, 150, 350, 250, 1, 18, 1);
  bed->Typed(JUNK, 330, 230, 334, 234, 0, 0, 3)->outerRegionIndex = 3;
  ASSERT_EQ(a.FindAndCreateRationalizableTextComposites(), 0);
  ASSERT_EQ(a.regionCount, 4) << dravik_test::DescribeRegions(a);
  EXPECT_EQ(a.regions[3]->regionType, JUNK);
  EXPECT_EQ(a.regions[3]->parentRegionIndex, 1);  // the removed member's own background
  EXPECT_EQ(a.regions[3]->outerRegionIndex, 0);   // and its own owner link
  EXPECT_EQ(a.regions[2]->parentRegionIndex, 1);
  dravik_test::ExpectConsistentList(a, "after the merge");
}

TEST(ScanBedRationalizableText, WithoutLinesTheMeasureIsTheMembersWeighedBySize) {
  // No ink: the measure is the size-weighed mean, a member without a
  // measure counting with -1.
  std::unique_ptr<ShapingBed> bed = Page();
  bed->Typed(TEXT, 100, 100, 300, 200, 2, 20);
  bed->Typed(TEXT, 250, 150, 350, 250, 1, -1);
  const int memberSize = bed->a.regions[2]->sizeInPixels;
  ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0);
  ASSERT_EQ(bed->a.regionCount, 2);
  const ScanBedRegion& r = *bed->a.regions[1];
  const double mean = (20.0 * r.sizeInPixels - memberSize) / (r.sizeInPixels + memberSize);
  EXPECT_EQ(r.fontSize, ScanBedAnalysis::RoundedValue(mean));
  EXPECT_EQ(r.textLineCount, 2);
}

TEST(ScanBedRationalizableText, ThePiecesInkGivesTheLinesOfTheWhole) {
  // Six painted lines; the first was cut off as a region of its own that
  // overlaps the rest by two rows.
  std::unique_ptr<ShapingBed> bed = Page();
  dravik_test::PaintTextLines(*bed, 100, 500, dravik_test::LineTops(100, 6, 24), 14);
  bed->Typed(TEXT, 96, 118, 504, 250, 5, 10);
  bed->Typed(TEXT, 96, 92, 504, 120, 1, 10);
  ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0);
  ASSERT_EQ(bed->a.regionCount, 2) << dravik_test::DescribeRegions(bed->a);
  const ScanBedRegion& r = *bed->a.regions[1];
  EXPECT_EQ(r.textLineCount, 6);
  EXPECT_EQ(r.yMin, 92);
  EXPECT_EQ(r.yMax, 250);
  // A line height of about 14 pixels at 150 dpi.
  EXPECT_GE(r.fontSize, 7);
  EXPECT_LE(r.fontSize, 12);
}

TEST(ScanBedRationalizableText, AFailedAllocationLeavesTheListUsable) {
  auto build = [] {
    std::unique_ptr<ShapingBed> bed = Page();
    bed->Typed(TEXT, 100, 100, 300, 200, 5, 18);
    bed->Typed(DRAWING, 250, 150, 350, 250, 0, 18);
    bed->Typed(TEXT, 400, 400, 500, 450, 1, 18);
    return bed;
  };
  auto step = [](ScanBedAnalysis& a) { return a.FindAndCreateRationalizableTextComposites(); };
  EXPECT_GT(dravik_test::FailEachAllocationOfStep(build, step), 0);
}

TEST(ScanBedRationalizableText, AnOutlineThatVanishesEndsTheStepWithTheListAsItWas) {
  // A photo on another background covers the union box without lying
  // wholly inside the set: clearing it from the pad leaves no outline.
  std::unique_ptr<ShapingBed> bed = Page();
  bed->list.Rect(20, 20, 580, 580).Background().OnBackground(0);
  bed->Typed(TEXT, 100, 100, 300, 200, 2, 18);
  bed->Typed(DRAWING, 250, 150, 350, 250, 0, 18);
  bed->Typed(PHOTO, 50, 50, 400, 300, 0, 0, 1);
  EXPECT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), -1);
  EXPECT_EQ(bed->a.status, -1);
  ASSERT_EQ(bed->a.regionCount, 5);
  EXPECT_EQ(bed->a.regions[2]->vertexCount, 5);
  EXPECT_EQ(bed->a.regions[2]->xMax, 300);
}

}  // namespace

namespace {

// A table is no piece of text: a text block reaching over one, or lying in
// it, is not joined over it, and the table stays as it is.
TEST(ScanBedRationalizableText, TextIsNotJoinedOverATable) {
  struct Case {
    const char* what;
    int top, bottom;  // the table's rows
  };
  const Case cases[] = {{"a table between the pieces", 130, 250}, {"a table over the whole block", 90, 420}};
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = Page();
    bed->Typed(TEXT, 100, 100, 520, 120, 1, 20);
    bed->Typed(TABLE, 100, c.top, 520, c.bottom, 4, 20);
    bed->Typed(TEXT, 100, 260, 520, 400, 5, 20);
    ASSERT_EQ(bed->a.FindAndCreateRationalizableTextComposites(), 0) << c.what;
    EXPECT_EQ(bed->a.regionCount, 4) << c.what << "\n" << dravik_test::DescribeRegions(bed->a);
    EXPECT_TRUE(HasBox(bed->a, 100, 520, c.top, c.bottom)) << c.what;
  }
}

}  // namespace

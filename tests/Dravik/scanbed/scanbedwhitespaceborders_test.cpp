// Whitespace borders around tables, single text lines and black-and-white
// drawings.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/ShapingLists.h"

namespace {

using dravik_test::ShapingBed;
using Box = std::array<int, 4>;  // xMin, yMin, xMax, yMax

Box BoxOf(const ScanBedRegion& r) { return {r.xMin, r.yMin, r.xMax, r.yMax}; }

// A 400 × 400 page at `dpi` (region 0) with one region of `type` over
// `box` lying on it (region 1).
std::unique_ptr<ShapingBed> PageWith(int dpi, SCANBED_REGION_TYPE type, const Box& box, int lines = 1,
                                     int blackAndWhite = 0) {
  auto bed = std::make_unique<ShapingBed>(400, 400, dpi);
  bed->list.Rect(0, 0, 400, 400).Background();
  bed->Typed(type, box[0], box[1], box[2], box[3], lines)->blackAndWhite = blackAndWhite;
  return bed;
}

TEST(ScanBedWhitespaceBorders, UprightRectangleTakesTheMarginUpToTheBedEdge) {
  struct Case {
    const char* what;
    int dpi;
    Box box, expected;
  };
  const Case cases[] = {
      {"300 dpi: 9 pixels", 300, {100, 100, 200, 150}, {91, 91, 209, 159}},
      {"150 dpi: 4.5 rounds to 5", 150, {100, 100, 200, 150}, {95, 95, 205, 155}},
      {"75 dpi: 2 pixels", 75, {100, 100, 200, 150}, {98, 98, 202, 152}},
      {"16 dpi: 0.48 rounds to 0 and is raised to 1", 16, {100, 100, 200, 150}, {99, 99, 201, 151}},
      {"on the top left edge", 300, {0, 4, 50, 30}, {0, 0, 59, 39}},
      {"on the bottom right edge", 300, {350, 380, 400, 396}, {341, 371, 400, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bed = PageWith(c.dpi, TABLE, c.box);
    ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
    const ScanBedRegion& r = *bed->a.regions[1];
    EXPECT_EQ(BoxOf(r), c.expected);
    EXPECT_EQ(r.vertexCount, 5);
    EXPECT_EQ(r.sizeInPixels, (c.expected[2] - c.expected[0]) * (c.expected[3] - c.expected[1]));
    EXPECT_EQ(BoxOf(*bed->a.regions[0]), (Box{0, 0, 400, 400}));  // the page is no candidate
  }
}

TEST(ScanBedWhitespaceBorders, CandidatesAreTablesSingleTextLinesAndBlackAndWhiteDrawings) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int lines, blackAndWhite;
    bool widened;
  };
  const Case cases[] = {
      {"table", TABLE, 5, 0, true},
      {"text of one line", TEXT, 1, 0, true},
      {"text without a line", TEXT, 0, 0, true},
      {"text of two lines", TEXT, 2, 0, false},
      {"black-and-white drawing", DRAWING, 1, 1, true},
      {"colour drawing", DRAWING, 1, 0, false},
      {"drawing that is a rule", DRAWING, 1, 2, false},
      {"photo", PHOTO, 1, 1, false},
      {"junk", JUNK, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bed = PageWith(75, c.type, {100, 100, 200, 150}, c.lines, c.blackAndWhite);
    ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
    EXPECT_EQ(BoxOf(*bed->a.regions[1]), (c.widened ? Box{98, 98, 202, 152} : Box{100, 100, 200, 150}));
  }
}

TEST(ScanBedWhitespaceBorders, WhatStandsInTheWayOfAnUprightTable) {
  // A table at 300 dpi (margin 9) and a region 4 pixels to its right.
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int hidden;
    bool liesOnTable;
    Box expected;
  };
  const Box widened{91, 91, 209, 159};
  // The scratchpad path fattens by one pixel per direction only.
  const Box fattened{99, 99, 201, 151};
  const Case cases[] = {
      {"a text neighbour", TEXT, 0, false, fattened},
      {"a photo neighbour", PHOTO, 0, false, fattened},
      {"a hidden neighbour", TEXT, 1, false, widened},
      {"junk", JUNK, 0, false, widened},
      {"a background", BACKGROUND, 0, false, widened},
      {"a region lying on the table", TEXT, 0, true, widened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bed = PageWith(300, TABLE, {100, 100, 200, 150});
    bed->Typed(c.type, 204, 110, 260, 140, 3, 20, c.liesOnTable ? 1 : 0)->hidden = c.hidden;
    ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
    EXPECT_EQ(BoxOf(*bed->a.regions[1]), c.expected);
    EXPECT_EQ(BoxOf(*bed->a.regions[2]), (Box{204, 110, 260, 140}));  // three lines: no candidate
  }
}

TEST(ScanBedWhitespaceBorders, TableCutInTwoByANeighbourKeepsItsShape) {
  // A drawing (colour, so no candidate itself) with a corner in the widened
  // box, crossing the table down to below it: the fattened table minus the
  // drawing falls into two pieces.
  auto bed = PageWith(300, TABLE, {100, 100, 200, 150});
  bed->Typed(DRAWING, 140, 95, 150, 170);
  ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
  const ScanBedRegion& table = *bed->a.regions[1];
  EXPECT_EQ(BoxOf(table), (Box{100, 100, 200, 150}));
  EXPECT_EQ(table.sizeInPixels, 100 * 50);
  EXPECT_EQ(table.vertexCount, 5);

  // Reaching only halfway down, the drawing bites a notch out instead.
  auto bitten = PageWith(300, TABLE, {100, 100, 200, 150});
  bitten->Typed(DRAWING, 140, 95, 150, 120);
  ASSERT_EQ(bitten->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
  const ScanBedRegion& notched = *bitten->a.regions[1];
  EXPECT_EQ(BoxOf(notched), (Box{99, 99, 201, 151}));
  EXPECT_GT(notched.vertexCount, 5);
  EXPECT_EQ(notched.sizeInPixels, 102 * 52 - 10 * 21);  // rows 99 ... 119 of the drawing
}

TEST(ScanBedWhitespaceBorders, SkewedRectangleIsRebuiltWithoutTheMargin) {
  // Left open by the design and kept: no margin along the rotated axes.
  auto bed = std::make_unique<ShapingBed>(400, 400, 300);
  bed->list.Rect(0, 0, 400, 400).Background();
  bed->list.TurnedRect(200, 200, 160, 60, 4.0).Type(TABLE).OnBackground(0);
  const Box before = BoxOf(*bed->a.regions[1]);
  const int sizeBefore = bed->a.regions[1]->sizeInPixels;
  ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
  const ScanBedRegion& r = *bed->a.regions[1];
  EXPECT_EQ(r.vertexCount, 5);
  for (int k = 0; k < 4; ++k) EXPECT_LE(std::abs(BoxOf(r)[k] - before[k]), 1) << k;
  EXPECT_NEAR(r.sizeInPixels, sizeBefore, 0.02 * sizeBefore);
}

TEST(ScanBedWhitespaceBorders, OutlineOfMoreThanFiveVerticesIsSmearedAndFattened) {
  // An L-shaped black-and-white drawing (already convex along rows and
  // columns) with a text region in its notch, so that its box is not free:
  // it grows by one pixel along rows and then along columns.
  auto bed = std::make_unique<ShapingBed>(400, 400, 300);
  bed->list.Rect(0, 0, 400, 400).Background();
  bed->list.Polygon({100, 200, 200, 120, 120, 100}, {100, 100, 120, 120, 200, 200}).Type(DRAWING).OnBackground(0);
  bed->a.regions[1]->blackAndWhite = 1;
  bed->Typed(TEXT, 150, 140, 190, 190);
  ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
  const ScanBedRegion& r = *bed->a.regions[1];
  EXPECT_EQ(BoxOf(r), (Box{99, 99, 201, 201}));
  EXPECT_GT(r.vertexCount, 5);
  EXPECT_EQ(r.sizeInPixels, 22 * 102 + 80 * 22);
}

TEST(ScanBedWhitespaceBorders, LineArtWithNothingInItsBoxTakesItsBox) {
  // The same L alone: line art takes its box, widened by the margin (0.03
  // inch, 9 pixels at 300 dpi), as a rectangle would.
  auto bed = std::make_unique<ShapingBed>(400, 400, 300);
  bed->list.Rect(0, 0, 400, 400).Background();
  bed->list.Polygon({100, 200, 200, 120, 120, 100}, {100, 100, 120, 120, 200, 200}).Type(DRAWING).OnBackground(0);
  bed->a.regions[1]->blackAndWhite = 1;
  // A gray drawing of the same shape keeps its outline, smeared.
  bed->list.Polygon({250, 350, 350, 270, 270, 250}, {250, 250, 270, 270, 350, 350}).Type(DRAWING).OnBackground(0);
  ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
  const ScanBedRegion& r = *bed->a.regions[1];
  EXPECT_EQ(BoxOf(r), (Box{91, 91, 209, 209}));
  EXPECT_EQ(r.vertexCount, 5);
  EXPECT_EQ(r.sizeInPixels, 118 * 118);
  EXPECT_GT(bed->a.regions[2]->vertexCount, 5);
  EXPECT_EQ(BoxOf(*bed->a.regions[2]), (Box{250, 250, 350, 350}));
}

TEST(ScanBedWhitespaceBorders, EmptyListsAndRegionsWithoutGeometryAreLeftAlone) {
  ScanBedAnalysis empty;
  EXPECT_EQ(empty.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);

  auto bed = PageWith(300, TABLE, {100, 100, 200, 150});
  ScanBedRegion& r = *bed->a.regions[1];
  r.vertexCount = 4;  // read back from a document without a full outline
  ASSERT_EQ(bed->a.ExpandAppropriateRegionsToCreateWhitespaceBorders(), 0);
  EXPECT_EQ(BoxOf(r), (Box{100, 100, 200, 150}));
}

TEST(ScanBedWhitespaceBorders, AFailedAllocationReturnsMinusOneWithAConsistentList) {
  const auto build = [] {
    auto bed = PageWith(300, TABLE, {100, 100, 200, 150});
    bed->Typed(DRAWING, 140, 95, 150, 120);
    bed->Typed(TEXT, 250, 250, 300, 270);
    bed->list.TurnedRect(200, 330, 100, 30, 3.0).Type(TABLE).OnBackground(0);
    return bed;
  };
  EXPECT_GT(dravik_test::FailEachAllocationOfStep(
                build, [](ScanBedAnalysis& a) { return a.ExpandAppropriateRegionsToCreateWhitespaceBorders(); }),
            3);
}

}  // namespace

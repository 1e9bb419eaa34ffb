// Composite text regions: which regions a text seed gathers, and how the
// composite is formed, cut out, abandoned and appended.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/TextColumnLists.h"
#include "tests/Dravik/scanbed/ShapingLists.h"
#include "tests/Dravik/scanbed/TextCompositeChecks.h"

namespace {

using dravik_test::RegionSpec;
using dravik_test::ShapingBed;
using dravik_test::TextCompositeBed;

// A text line of one line on the page; at 100 dpi its line height in
// pixels is its measure.
RegionSpec Line(ShapingBed& bed, int top, int bottom, int measure = 20, int left = 100, int right = 500) {
  return bed.Typed(TEXT, left, top, right, bottom, 1, measure, 0);
}

// A text block of measure 20 whose convexed outline is a pentagon: the
// box 100 ... 500 x 100 ... 400 with its bottom right corner cut off.
RegionSpec Pentagon(ShapingBed& bed) {
  RegionSpec r = bed.list.Polygon({100, 500, 500, 200, 100}, {100, 100, 200, 400, 400}).Type(TEXT).OnBackground(0);
  r->fontSize = 20;
  r->textLineCount = 1;
  return r;
}

// Inside the pentagon, and in its box but outside it.
const std::vector<int> kInside{150, 150, 200, 180};
const std::vector<int> kBoxCorner{420, 330, 480, 380};

struct Outcome {
  int seed = -1;  // the composite's seed, -1 for no composite
  std::vector<int> gathered;
};

// Runs the step with every region's z order set to its index, so that the
// first composite's z order names its seed.
Outcome RunStep(ShapingBed& bed) {
  for (int i = 0; i < bed.a.regionCount; ++i) bed.a.regions[i]->zOrder = i;
  const std::vector<const ScanBedRegion*> before = dravik_test::RecordsOf(bed.a);
  EXPECT_EQ(bed.a.CreateAppropriateCompositeTextRegions(), 0);
  int index = -1;
  const ScanBedRegion* c = dravik_test::FirstComposite(bed.a, before, index);
  Outcome o;
  if (c == nullptr) return o;
  EXPECT_EQ(c->regionType, TEXT);
  EXPECT_EQ(c->composite, 1);
  o.seed = c->zOrder;
  o.gathered = dravik_test::GatheredBy(bed.a, before, c, index);
  return o;
}

TEST(ScanBedTextComposites, WhatASeedGathers) {
  struct Case {
    const char* what;
    std::function<void(ShapingBed&)> build;
    int seed;
    std::vector<int> gathered;
  };
  auto inside = [](ShapingBed& b, int measure = 20) {
    return b.Typed(TEXT, kInside[0], kInside[1], kInside[2], kInside[3], 1, measure);
  };
  const Case cases[] = {
      {"a convexed outline of 4 vertices goes to the rectangle",
       [&](ShapingBed& b) {
         b.list.Polygon({100, 500, 100}, {100, 100, 400}).Type(TEXT).OnBackground(0)->fontSize = 20;
         inside(b);
         b.Typed(TEXT, kBoxCorner[0], kBoxCorner[1], kBoxCorner[2], kBoxCorner[3]);
       },
       1, {1, 2, 3}},
      {"a convexed outline of 5 vertices or more keeps to it",
       [&](ShapingBed& b) {
         Pentagon(b);
         inside(b);
         b.Typed(TEXT, kBoxCorner[0], kBoxCorner[1], kBoxCorner[2], kBoxCorner[3]);
       },
       1, {1, 2}},
      {"a photo among the text spoils both passes; the line below joins",
       [&](ShapingBed& b) {
         Pentagon(b);
         inside(b);
         b.Typed(PHOTO, 250, 150, 330, 210);
         Line(b, 420, 440);
       },
       1, {1, 4}},
      {"a larger text region is no candidate; it takes the seed instead",
       [&](ShapingBed& b) {
         b.Typed(TEXT, 100, 100, 300, 130);
         b.Typed(TEXT, 100, 100, 500, 300);
       },
       2, {1, 2}},
      {"orientation 180 runs along x like 0",
       [&](ShapingBed& b) {
         Pentagon(b);
         inside(b)->orientation = 180;
       },
       1, {1, 2}},
      {"orientation 90 text is no candidate", [&](ShapingBed& b) { Pentagon(b), inside(b)->orientation = 90; }, -1,
       {}},
      {"lines of orientations 0 and 180 are not joined",
       [&](ShapingBed& b) {
         Line(b, 100, 120);
         Line(b, 130, 150)->orientation = 180;
       },
       -1, {}},
      {"lines of one orientation are joined",
       [&](ShapingBed& b) {
         Line(b, 100, 120)->orientation = 180;
         Line(b, 130, 150)->orientation = 180;
       },
       1, {1, 2}},
      {"measures 3 apart are one height for the outline", [&](ShapingBed& b) { Pentagon(b)->fontSize = 5, inside(b, 8); },
       1, {1, 2}},
      {"measures 4 apart differ for the outline", [&](ShapingBed& b) { Pentagon(b)->fontSize = 5, inside(b, 9); }, -1,
       {}},
      {"line joining has no allowance: 5 and 8 differ",
       [&](ShapingBed& b) {
         Line(b, 100, 105, 5);
         Line(b, 108, 113, 8);
       },
       -1, {}},
      {"line joining: 5 and 6 match",
       [&](ShapingBed& b) {
         Line(b, 100, 105, 5);
         Line(b, 108, 113, 6);
       },
       1, {1, 2}},
      // Gap g = 2m + 117 = 123 pixels, 2.46 line heights of 50.
      {"a line below at exactly 2.46 line heights is rejected",
       [&](ShapingBed& b) {
         Line(b, 100, 150, 50);
         Line(b, 267, 317, 50);
       },
       -1, {}},
      {"a line below at 2.44 line heights joins",
       [&](ShapingBed& b) {
         Line(b, 100, 150, 50);
         Line(b, 266, 316, 50);
       },
       1, {1, 2}},
      {"vertical lines join side by side",
       [&](ShapingBed& b) {
         b.Typed(TEXT, 100, 100, 120, 500)->orientation = 90;
         b.Typed(TEXT, 130, 100, 150, 500)->orientation = 90;
       },
       1, {1, 2}},
      {"vertical lines too far apart",
       [&](ShapingBed& b) {
         b.Typed(TEXT, 100, 100, 120, 500)->orientation = 90;
         b.Typed(TEXT, 164, 100, 184, 500)->orientation = 90;
       },
       -1, {}},
      // A block of two lines has the pitch 20 + (50 - 6 - 40) = 24; a line
      // at gap g is too far when g + 20 reaches 1.27 pitches.
      {"a line 1.29 pitches below a two-line block",
       [&](ShapingBed& b) {
         b.Typed(TEXT, 100, 100, 500, 150, 2, 20);
         Line(b, 155, 175);
       },
       -1, {}},
      {"a line 1.25 pitches below a two-line block",
       [&](ShapingBed& b) {
         b.Typed(TEXT, 100, 100, 500, 150, 2, 20);
         Line(b, 154, 174);
       },
       1, {1, 2}},
      {"with the text bit clear only the lines join",
       [&](ShapingBed& b) {
         b.a.regionTypeMask = kAllRegionTypesMask & ~RegionTypeMaskBit(TEXT);
         Pentagon(b);
         inside(b);
         Line(b, 420, 440);
       },
       1, {1, 3}},
      {"with the text bit set the outline wins over the lines",
       [&](ShapingBed& b) {
         Pentagon(b);
         inside(b);
         Line(b, 420, 440);
       },
       1, {1, 2}},
      // A line without a measure is held to the seed's line height: 20
      // pixels, so a gap of 2m + 30 = 36 joins and one of 2m + 480 does
      // not, as a paragraph far below a line, a table between them, stays
      // apart.
      {"a line without a measure far below",
       [&](ShapingBed& b) {
         Line(b, 100, 120);
         Line(b, 600, 620, -1);
       },
       -1, {}},
      {"a line without a measure close below",
       [&](ShapingBed& b) {
         Line(b, 100, 120);
         Line(b, 150, 170, -1);
       },
       1, {1, 2}},
      {"two lines without a measure join whatever their distance",
       [&](ShapingBed& b) {
         Line(b, 100, 120, -1);
         Line(b, 600, 620, -1);
       },
       1, {1, 2}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    c.build(*bed);
    const Outcome o = RunStep(*bed);
    EXPECT_EQ(o.seed, c.seed) << c.what;
    EXPECT_EQ(o.gathered, c.gathered) << c.what;
  }
}

TEST(ScanBedTextComposites, TwoLinesAtTheirPitchBecomeOneComposite) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  Line(b, 100, 120).P(TEXT, 0.7).P(JUNK, 0.3).Nonsolid(1)->orientationState() = 7;
  Line(b, 130, 150).P(TEXT, 0.6).P(JUNK, 0.4).Nonsolid(0).Color(1);
  b.a.regions[1]->zOrder = 4;
  ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0);
  ASSERT_EQ(b.a.regionCount, 4);
  const ScanBedRegion& c = *b.a.regions[3];
  EXPECT_EQ(c.hidden, 0);
  EXPECT_EQ(c.regionType, TEXT);
  EXPECT_EQ(c.composite, 1);
  EXPECT_EQ(c.zoned, 0);
  EXPECT_EQ(c.hasOwnerRegion(), 0);
  EXPECT_EQ(c.parentRegionIndex, 0);
  EXPECT_EQ(c.zOrder, 4);
  EXPECT_EQ(c.orientationState(), 7);
  EXPECT_EQ(c.textLineCount, 2);
  EXPECT_EQ(c.fontSize, 20);
  EXPECT_DOUBLE_EQ(c.textPValue, 1.3);
  EXPECT_DOUBLE_EQ(c.junkPValue, 0.7);
  EXPECT_EQ(c.nonsolid, 0);
  EXPECT_EQ(c.color, 1);
  // The two lines and the gap between them.
  EXPECT_EQ(c.vertexCount, 5);
  EXPECT_EQ(c.sizeInPixels, 400 * 50);
  EXPECT_EQ(c.xMin, 100);
  EXPECT_EQ(c.xMax, 500);
  EXPECT_EQ(c.yMin, 100);
  EXPECT_EQ(c.yMax, 150);
  for (int k : {1, 2}) {
    const ScanBedRegion& m = *b.a.regions[k];
    EXPECT_EQ(m.hidden, 1) << k;
    EXPECT_EQ(m.hasOwnerRegion(), 1) << k;
    EXPECT_EQ(m.outerRegionIndex, 3) << k;
  }
  dravik_test::ExpectConsistentList(b.a, "two lines");
}

TEST(ScanBedTextComposites, SmallTextOverTheConvexedOutlineJoins) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  // A text block with its top right corner cut away, and a word in that
  // corner: off the block's pixels, but over its convexed outline.
  RegionSpec block =
      b.list.Polygon({100, 400, 400, 500, 500, 100}, {100, 100, 160, 160, 300, 300}).Type(TEXT).OnBackground(0);
  block->fontSize = 20;
  block->textLineCount = 3;
  b.Typed(TEXT, 440, 130, 490, 158, 1, 22);
  ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0);
  ASSERT_EQ(b.a.regionCount, 4);
  const ScanBedRegion& c = *b.a.regions[3];
  EXPECT_EQ(c.hidden, 0);
  EXPECT_EQ(c.regionType, TEXT);
  EXPECT_EQ(c.composite, 1);
  EXPECT_EQ(c.textLineCount, 4);
  // The convex smear takes in the cut corner below the word; the closing
  // rectangle covers the rest.
  EXPECT_EQ(c.vertexCount, 5);
  EXPECT_EQ(c.xMax, 500);
  EXPECT_EQ(c.yMin, 100);
  for (int k : {1, 2}) {
    EXPECT_EQ(b.a.regions[k]->hidden, 1) << k;
    EXPECT_EQ(b.a.regions[k]->hasOwnerRegion(), 1) << k;
    EXPECT_EQ(b.a.regions[k]->outerRegionIndex, 3) << k;
  }
}

TEST(ScanBedTextComposites, CompositesAreNoSeedsButCandidates) {
  // A word in the gap between two lines: the lines' composite would take
  // it in as a seed, but only the closing phase folds it in.
  {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    b.Typed(TEXT, 280, 123, 320, 127, 1, 20);
    Line(b, 100, 120);
    Line(b, 130, 150);
    const std::vector<const ScanBedRegion*> before = dravik_test::RecordsOf(b.a);
    ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0);
    // One composite appended, the word removed as covered.
    ASSERT_EQ(b.a.regionCount, 4);
    EXPECT_EQ(b.a.regions[1], before[2]);
    EXPECT_EQ(b.a.regions[2], before[3]);
    EXPECT_EQ(b.a.regions[3]->composite, 1);
    EXPECT_EQ(b.a.regions[1]->outerRegionIndex, 3);
    EXPECT_EQ(b.a.regions[2]->outerRegionIndex, 3);
  }
  // Three lines: the third is too far from the first, but joins the
  // composite of the first two.
  {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    Line(b, 100, 120);
    Line(b, 155, 175);
    Line(b, 210, 230);
    ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0);
    ASSERT_EQ(b.a.regionCount, 6);
    EXPECT_EQ(b.a.regions[1]->outerRegionIndex, 4);
    EXPECT_EQ(b.a.regions[2]->outerRegionIndex, 4);
    EXPECT_EQ(b.a.regions[3]->outerRegionIndex, 5);
    EXPECT_EQ(b.a.regions[4]->hidden, 1);
    EXPECT_EQ(b.a.regions[4]->outerRegionIndex, 5);
    EXPECT_EQ(b.a.regions[5]->hidden, 0);
    EXPECT_EQ(b.a.regions[5]->textLineCount, 3);
    EXPECT_EQ(b.a.regions[5]->yMin, 100);
    EXPECT_EQ(b.a.regions[5]->yMax, 230);
  }
}

TEST(ScanBedTextComposites, OtherRegionsInTheWay) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    std::vector<int> box;
    int hidden, orientation;
    bool formed;
    int size;
  };
  const Case cases[] = {
      {"a drawing crossing the middle", DRAWING, {290, 80, 310, 170}, 0, 0, false, 0},
      {"text of another direction crossing the middle", TEXT, {290, 80, 310, 170}, 0, 90, false, 0},
      {"a drawing over a corner", DRAWING, {80, 80, 120, 110}, 0, 0, true, 20000 - 200},
      {"a hidden drawing crossing the middle", DRAWING, {290, 80, 310, 170}, 1, 0, true, 20000},
      {"a background crossing the middle", BACKGROUND, {290, 80, 310, 170}, 0, 0, true, 20000},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    Line(b, 100, 120);
    Line(b, 130, 150);
    b.Typed(c.type, c.box[0], c.box[1], c.box[2], c.box[3]).Hidden(c.hidden)->orientation = c.orientation;
    const std::vector<dravik_test::RecordCopy> before = dravik_test::CopyRecords(b.a);
    ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0) << c.what;
    if (!c.formed) {
      // Both lines tried and gave up: the list is exactly as it was.
      dravik_test::ExpectSameRecords(b.a, before, c.what);
      continue;
    }
    ASSERT_EQ(b.a.regionCount, 5) << c.what;
    EXPECT_EQ(b.a.regions[4]->sizeInPixels, c.size) << c.what;
    EXPECT_EQ(b.a.regions[3]->hidden, c.hidden) << c.what;
    EXPECT_EQ(b.a.regions[3]->hasOwnerRegion(), 0) << c.what;
  }
}

TEST(ScanBedTextComposites, AnAbandonedFormingLeavesTheRegionsOnTheSeedAsTheyWere) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  Line(b, 100, 120);
  // A word lying on the line, chosen over its outline, and a drawing too
  // large to be chosen that cuts the line in two.
  b.Typed(TEXT, 150, 110, 170, 130, 1, 20, 1);
  b.Typed(DRAWING, 280, 0, 330, 400);
  const std::vector<dravik_test::RecordCopy> before = dravik_test::CopyRecords(b.a);
  ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0);
  dravik_test::ExpectSameRecords(b.a, before, "abandoned");
  EXPECT_EQ(b.a.regions[2]->hidden, 0);
}

TEST(ScanBedTextComposites, CorrectionByBackgrounds) {
  // The only chosen word lies on another background: the composite is the
  // seed alone, its cut corner left open.
  {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    b.list.Polygon({100, 400, 400, 500, 500, 100}, {100, 100, 160, 160, 300, 300}).Type(TEXT).OnBackground(0)->fontSize =
        20;
    b.Typed(DRAWING, 600, 600, 700, 700);
    b.Typed(TEXT, 440, 130, 490, 158, 1, 20, 2);
    const int seedSize = b.a.regions[1]->sizeInPixels;
    ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0);
    ASSERT_EQ(b.a.regionCount, 5);
    EXPECT_EQ(b.a.regions[4]->sizeInPixels, seedSize);
    EXPECT_EQ(b.a.regions[4]->vertexCount, 7);
    EXPECT_EQ(b.a.regions[1]->outerRegionIndex, 4);
    EXPECT_EQ(b.a.regions[3]->hidden, 0);
    EXPECT_EQ(b.a.regions[3]->hasOwnerRegion(), 0);
  }
  // Regions lying on the seed all join, hidden ones too; the chosen word on
  // the seed's background stays chosen unless a region on the seed was
  // chosen as well.
  struct Case {
    const char* what;
    int onSeedMeasure;  // 100: no candidate; 20: chosen
    std::vector<int> gathered;
  };
  const Case cases[] = {
      {"nothing on the seed chosen", 100, {1, 2, 3, 4}},
      {"a region on the seed chosen", 20, {1, 3, 4}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    b.Typed(TEXT, 100, 100, 500, 400);
    b.Typed(TEXT, 120, 120, 160, 140);
    b.Typed(TEXT, 200, 200, 260, 260, 1, c.onSeedMeasure, 1);
    b.Typed(TEXT, 300, 300, 340, 340, 1, 20, 1).Hidden();
    const Outcome o = RunStep(b);
    EXPECT_EQ(o.seed, 1) << c.what;
    EXPECT_EQ(o.gathered, c.gathered) << c.what;
  }
}

TEST(ScanBedTextComposites, AMemberWithoutAMeasureEntersTheMeanWithMinusOne) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  Line(b, 100, 120);       // 8000 pixels of measure 20
  Line(b, 130, 170, -1);   // 16000 pixels without a measure
  ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0);
  ASSERT_EQ(b.a.regionCount, 4);
  // (8000 * 20 - 16000) / 24000 = 6; 7 if the -1 counted as 0, 20 if left out.
  EXPECT_EQ(b.a.regions[3]->fontSize, 6);
}

TEST(ScanBedTextComposites, BackgroundsOutsideTheListAreNoIndex) {
  for (int background : {-5, 4, 99}) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    Line(b, 100, 120).OnBackground(background);
    Line(b, 130, 150).OnBackground(background);
    b.Typed(TEXT, 150, 105, 190, 115).OnBackground(background);
    ASSERT_EQ(b.a.CreateAppropriateCompositeTextRegions(), 0) << background;
    EXPECT_EQ(b.a.regionCount, 5) << background;
    EXPECT_EQ(b.a.regions[4]->parentRegionIndex, background);
  }
}

TEST(ScanBedTextComposites, FormingThatCannotTraceEndsTheStepWithTheListAsItWas) {
  struct Case {
    const char* what;
    std::function<void(ScanBedRegion&)> spoil;
  };
  const Case cases[] = {
      {"an empty union box", [](ScanBedRegion& r) { r.xMax = r.xMin; }},
      {"pixels outside the box", [](ScanBedRegion& r) { r.yMin += 300, r.yMax += 300; }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    Line(b, 100, 120);
    c.spoil(*b.a.regions[1]);
    const std::vector<dravik_test::RecordCopy> before = dravik_test::CopyRecords(b.a);
    int chosen[2] = {0, 1};
    bool formed = true;
    EXPECT_EQ(b.a.FormCompositeTextRegion(1, chosen, 2, formed), -1) << c.what;
    EXPECT_FALSE(formed) << c.what;
    EXPECT_EQ(b.a.status, -1) << c.what;
    dravik_test::ExpectSameRecords(b.a, before, c.what);
  }
}

TEST(ScanBedTextComposites, TwoColumnLetterPage) {
  std::unique_ptr<ShapingBed> bed = dravik_test::TwoTextColumnLetterPage();
  ScanBedAnalysis& a = bed->a;
  const int before = a.regionCount;
  ASSERT_EQ(a.CreateAppropriateCompositeTextRegions(), 0);
  dravik_test::ExpectConsistentList(a, "two columns");
  EXPECT_GT(a.regionCount, before);
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    // Every word over a paragraph's first line went into a composite, and
    // no composite reaches across the gutter.
    if (i < before && r.sizeInPixels == 16 * 8) {
      EXPECT_EQ(r.hidden, 1) << i;
      EXPECT_EQ(r.hasOwnerRegion(), 1) << i;
      EXPECT_GE(r.outerRegionIndex, before) << i;
    }
    if (i >= before) {
      EXPECT_EQ(r.regionType, TEXT) << i;
      EXPECT_TRUE(r.xMax <= 312 || r.xMin >= 316) << i;
    }
    if (r.hidden == 1 && r.regionType == TEXT) {
      ASSERT_GE(r.outerRegionIndex, before) << i;
      ASSERT_LT(r.outerRegionIndex, a.regionCount) << i;
      EXPECT_EQ(a.regions[r.outerRegionIndex]->composite, 1) << i;
    }
  }
}

// Beds whose only allocations are those of one seed and its forming.
std::unique_ptr<ShapingBed> LinesWithPlanes() {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  Line(*bed, 100, 120);
  Line(*bed, 130, 150);
  bed->Typed(JUNK, 600, 600, 610, 610);
  dravik_test::GivePlanes(bed->a);
  return bed;
}
std::unique_ptr<ShapingBed> WordOnABlock() {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  bed->Typed(TEXT, 100, 100, 500, 300);
  bed->Typed(TEXT, 150, 150, 200, 170);
  bed->Typed(DRAWING, 600, 100, 700, 300);
  dravik_test::GivePlanes(bed->a);
  return bed;
}

TEST(ScanBedTextComposites, AFailedAllocationLeavesEveryRecordAsItWas) {
  for (const auto& build : {LinesWithPlanes, WordOnABlock}) {
    int failed = 0;
    for (int k = 1; k < 500; ++k) {
      std::unique_ptr<ShapingBed> bed = build();
      const std::vector<dravik_test::RecordCopy> before = dravik_test::CopyRecords(bed->a);
      FailAllocationForTests(k);
      const int result = bed->a.CreateAppropriateCompositeTextRegions();
      ResetAllocationFailureForTests();
      if (result == 0) {
        EXPECT_EQ(bed->a.regionCount, static_cast<int>(before.size()) + 1);
        EXPECT_EQ(bed->a.regions[bed->a.regionCount - 1]->histogramBins, 256);
        break;
      }
      ++failed;
      ASSERT_EQ(result, -1);
      EXPECT_EQ(bed->a.status, -1);
      dravik_test::ExpectSameRecords(bed->a, before, "after a failed allocation");
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(failed, 8);
  }
  // The forming itself, with a region cut out of it.
  int failed = 0;
  for (int k = 1; k < 500; ++k) {
    std::unique_ptr<ShapingBed> bed = LinesWithPlanes();
    bed->Typed(DRAWING, 80, 80, 120, 110);
    const std::vector<dravik_test::RecordCopy> before = dravik_test::CopyRecords(bed->a);
    std::vector<int> chosen{0, 1, 1, 0, 0};
    bool formed = false;
    FailAllocationForTests(k);
    const int result = bed->a.FormCompositeTextRegion(1, chosen.data(), 5, formed);
    ResetAllocationFailureForTests();
    if (result == 0) {
      EXPECT_TRUE(formed);
      EXPECT_EQ(bed->a.regions[5]->sizeInPixels, 20000 - 200);
      break;
    }
    ++failed;
    EXPECT_FALSE(formed);
    dravik_test::ExpectSameRecords(bed->a, before, "after a failed allocation of the forming");
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(failed, 8);
}

}  // namespace

// The closing phases of the composite text step: outlining text frames,
// covered text regions and rectangular text outlines.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/scanbed/ShapingLists.h"
#include "tests/Dravik/scanbed/TextCompositeChecks.h"

namespace {

using dravik_test::RegionSpec;
using dravik_test::ShapingBed;
using dravik_test::TextCompositeBed;

// ---- Covered text regions ---------------------------------------------------

// Region 1: a text block 100 ... 500 x 100 ... 400 whose outline has a
// sixth vertex on its top edge.
RegionSpec SixVertexBlock(ShapingBed& b, int outlining = 0) {
  // The polygon lists five corners and the closing repeat of the first makes the sixth vertex. The
  // point at 300 on the top edge encloses nothing, so an outline traced again comes back with 5
  // vertices. A count of 5 or 6 therefore tells whether the cover was traced anew or left as it
  // was.
  RegionSpec r = b.list.Polygon({100, 300, 500, 500, 100}, {100, 100, 100, 400, 400}).Type(TEXT).OnBackground(0);
  r->fontSize = 20;
  return r.Outlining(outlining);
}

// A text region goes only when it is visible and lies wholly within a text cover, shared edges
// included. The cover's own type matters too: the same box inside a drawing stays.
TEST(ScanBedTextOutlines, CoveredTextRegions) {
  struct Case {
    const char* what;
    int outlining;
    std::vector<int> box;
    SCANBED_REGION_TYPE coverType;
    int hidden;
    bool removed;
    int coverVertices;
  };
  const Case cases[] = {
      {"inside a plain cover: removed, the cover traced again", 0, {200, 200, 300, 300}, TEXT, 0, true, 5},
      {"inside an outlining cover: removed, the cover kept", 1, {200, 200, 300, 300}, TEXT, 0, true, 6},
      {"on the cover's edge", 0, {100, 100, 500, 140}, TEXT, 0, true, 5},
      {"partly outside", 0, {450, 200, 550, 300}, TEXT, 0, false, 6},
      {"a hidden region inside", 0, {200, 200, 300, 300}, TEXT, 1, false, 6},
      {"inside a drawing", 0, {200, 200, 300, 300}, DRAWING, 0, false, 6},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    // Index 0 is taken by the bed's background, so the block becomes region 1, the covered region
    // 2 and the speck 3. The parent indices passed below rely on this order.
    SixVertexBlock(b, c.outlining).Type(c.coverType);
    // The covered region lies on the block; a speck lies on it.
    b.Typed(TEXT, c.box[0], c.box[1], c.box[2], c.box[3], 1, 20, 1).Hidden(c.hidden);
    b.Typed(DRAWING, 210, 210, 220, 220, 0, 0, 2);
    ASSERT_EQ(b.a.RemoveCoveredTextRegions(), 0) << c.what;
    // After a removal the speck moves from index 3 to 2 and its parent link must change from 2 to
    // 1. A link left at 2 would make the speck lie on itself.
    EXPECT_EQ(b.a.regionCount, c.removed ? 3 : 4) << c.what;
    EXPECT_EQ(b.a.regions[1]->vertexCount, c.coverVertices) << c.what;
    // The size is 120000 pixels in all the cases, because dropping a collinear vertex must not
    // change the area.
    EXPECT_EQ(b.a.regions[1]->sizeInPixels, 400 * 300) << c.what;
    // The speck now lies where the removed region lay.
    EXPECT_EQ(b.a.regions[b.a.regionCount - 1]->parentRegionIndex, c.removed ? 1 : 2) << c.what;
    dravik_test::ExpectConsistentList(b.a, c.what);
  }
}

// The cover stands at index 3 with two covered regions before it and one behind. Each removal in
// front shifts the cover down, so a step that kept its old index would lose the cover or miss
// region 4.
TEST(ScanBedTextOutlines, CoveredRegionsOneAfterTheOther) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  b.Typed(TEXT, 150, 150, 200, 200);
  b.Typed(TEXT, 250, 250, 300, 300);
  SixVertexBlock(b);
  b.Typed(TEXT, 350, 350, 380, 380);
  ASSERT_EQ(b.a.RemoveCoveredTextRegions(), 0);
  // What is left is the bed's background and the cover, which has slid from index 3 to 1.
  ASSERT_EQ(b.a.regionCount, 2);
  EXPECT_EQ(b.a.regions[1]->sizeInPixels, 400 * 300);
}

// ---- Rectangular text outlines ----------------------------------------------

// Region 1: text over 100 ... 500 x 100 ... 300 with its top right corner
// 400 ... 500 x 100 ... 160 cut away (7 vertices).
RegionSpec CutCornerText(ShapingBed& b) {
  // The box measures 400 x 200 = 80000 pixels and the notch 100 x 60 = 6000, so the text itself
  // covers 74000. Six corners and the closing point make the 7 vertices.
  RegionSpec r =
      b.list.Polygon({100, 400, 400, 500, 500, 100}, {100, 100, 160, 160, 300, 300}).Type(TEXT).OnBackground(0);
  r->fontSize = 20;
  return r;
}

// Squaring the text off would claim the notch as text, so a visible drawing or text region
// standing there by itself forbids it. Regions that lie on the text do not count against it, nor
// do junk, backgrounds and hidden regions.
TEST(ScanBedTextOutlines, WhatKeepsARectangleOff) {
  struct Case {
    const char* what;
    SCANBED_REGION_TYPE type;
    int hidden, background;
    std::vector<int> box;
    bool applied;
  };
  // This box lies wholly in the notch: it overlaps the bounding rectangle but not the text's
  // present outline.
  const std::vector<int> corner{420, 110, 480, 150};
  const Case cases[] = {
      {"a drawing in the corner", DRAWING, 0, 0, corner, false},
      {"text in the corner", TEXT, 0, 0, corner, false},
      {"junk in the corner", JUNK, 0, 0, corner, true},
      {"a background in the corner", BACKGROUND, 0, 0, corner, true},
      {"a hidden drawing in the corner", DRAWING, 1, 0, corner, true},
      {"a drawing lying on the text", DRAWING, 0, 1, corner, true},
      {"a drawing beside the box", DRAWING, 0, 0, {520, 110, 580, 150}, true},
      {"a drawing touching the box", DRAWING, 0, 0, {500, 110, 560, 150}, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    dravik_test::GivePlanes(b.a);
    CutCornerText(b);
    // Right and bottom edges are exclusive, so the case whose box starts at x = 500 shares no
    // pixel with a text box ending at 500 and does not block it.
    b.Typed(c.type, c.box[0], c.box[1], c.box[2], c.box[3], 1, 20, c.background).Hidden(c.hidden);
    ASSERT_EQ(b.a.ApplyRectangularTextOutlines(), 0) << c.what;
    const ScanBedRegion& r = *b.a.regions[1];
    EXPECT_EQ(r.vertexCount, c.applied ? 5 : 7) << c.what;
    EXPECT_EQ(r.sizeInPixels, c.applied ? 80000 : 80000 - 6000) << c.what;
    // The region starts without histograms. A new outline covers other pixels, so the step has to
    // count them again, and 256 bins show that it did.
    EXPECT_EQ(r.histogramBins, c.applied ? 256 : 0) << c.what;
    // The pixels all fall in bin 200, so that one bin must equal the new area of 80000, notch
    // included.
    if (c.applied && r.grayHistogram != nullptr) {
      EXPECT_EQ(r.grayHistogram[200], 80000) << c.what;
    }
  }
}

TEST(ScanBedTextOutlines, FiveVerticesAndTheBedsEdges) {
  // Five vertices are kept whatever the shape; a sixth, collinear, is not.
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  // Four corners and the closing point give 5 vertices, the count at which the step leaves an
  // outline alone, although these sides slant.
  b.list.Polygon({100, 500, 400, 200}, {300, 300, 100, 100}).Type(TEXT).OnBackground(0);
  // The point at 300 lies on the straight side from 100 to 500 and raises the count to 6. That
  // alone makes the trapezoid a candidate, and it grows to its full 400 x 200 box.
  b.list.Polygon({100, 300, 500, 400, 200}, {500, 500, 500, 700, 700}).Type(TEXT).OnBackground(0);
  const int trapezoid = b.a.regions[1]->sizeInPixels;
  ASSERT_EQ(b.a.ApplyRectangularTextOutlines(), 0);
  EXPECT_EQ(b.a.regions[1]->sizeInPixels, trapezoid);
  // The slanted corner at x = 400 is still there; a rectangle would have moved it to 500.
  EXPECT_EQ(b.a.regions[1]->xVertices[2], 400);
  EXPECT_EQ(b.a.regions[2]->vertexCount, 5);
  EXPECT_EQ(b.a.regions[2]->sizeInPixels, 400 * 200);

  // Corners past the bed are clamped to its width and height themselves.
  std::unique_ptr<ShapingBed> wide = TextCompositeBed();
  // The box reaches 850 and 820 on a bed of 800 x 800. As edges are exclusive, clamping to 800
  // rather than 799 keeps the last column and row, which gives 700 x 700 pixels.
  wide->list.Polygon({100, 700, 700, 850, 850, 100}, {100, 100, 160, 160, 820, 820}).Type(TEXT).OnBackground(0);
  ASSERT_EQ(wide->a.ApplyRectangularTextOutlines(), 0);
  const ScanBedRegion& r = *wide->a.regions[1];
  EXPECT_EQ(r.vertexCount, 5);
  EXPECT_EQ(r.xMax, 800);
  EXPECT_EQ(r.yMax, 800);
  EXPECT_EQ(r.sizeInPixels, 700 * 700);

  // A text region lying wholly above the bed leaves a rectangle without a
  // row: the step ends with -1.
  std::unique_ptr<ShapingBed> off = TextCompositeBed();
  off->list.Polygon({100, 400, 400, 500, 500, 100}, {-90, -90, -60, -60, -10, -10}).Type(TEXT).OnBackground(0);
  EXPECT_EQ(off->a.ApplyRectangularTextOutlines(), -1);
  // The failure is also kept in the object's status, not just returned.
  EXPECT_EQ(off->a.status, -1);
}

TEST(ScanBedTextOutlines, SkewedTextTakesItsTurnedRectangle) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  // A turned rectangle with a sixth vertex halfway along one side.
  RegionSpec turned = b.list.TurnedRect(400, 400, 300, 100, 5.0).Type(TEXT).OnBackground(0);
  // Five entries are copied because the outline repeats its first corner at the end. The midpoint
  // goes in between the first two, so the ring stays closed.
  std::vector<int> xs(turned->xVertices, turned->xVertices + 5), ys(turned->yVertices, turned->yVertices + 5);
  xs.insert(xs.begin() + 1, (xs[0] + xs[1]) / 2);
  ys.insert(ys.begin() + 1, (ys[0] + ys[1]) / 2);
  b.list.SetOutline(*turned, xs, ys);
  // The size is taken after the outline is replaced, since the midpoint is rounded to whole pixels
  // and may shift the edge slightly.
  const int size = turned->sizeInPixels;
  ASSERT_EQ(b.a.ApplyRectangularTextOutlines(), 0);
  EXPECT_EQ(turned->vertexCount, 5);
  // Two percent is narrow enough to rule out an upright box: at 5 degrees that would be about 308
  // x 126, or some 38700 pixels against 30000.
  EXPECT_NEAR(turned->sizeInPixels, size, 0.02 * size);
  EXPECT_NEAR(turned->sizeInPixels, 300 * 100, 0.02 * 300 * 100);
}

// ---- Outlining text regions -------------------------------------------------

// Region 1: an outlining text frame over 100 ... 500 x 100 ... 400 whose
// ring holds 13600 pixels; region 2: a text block of 2000 pixels in it.
RegionSpec Frame(ShapingBed& b, int measure = 20, SCANBED_REGION_TYPE type = TEXT) {
  RegionSpec f = b.Typed(type, 100, 100, 500, 400, 3, measure).Outlining();
  // The outline is the full rectangle, so the ring's size has to be set by hand. A ring 10 pixels
  // thick gives 400 x 300 - 380 x 280 = 13600.
  f->sizeInPixels = 13600;
  return f;
}

// A frame dissolves when what it holds is small text and little else: its contents are removed and
// it becomes a plain filled text region. Otherwise the frame and its contents stay untouched.
TEST(ScanBedTextOutlines, WhatAFrameSwallows) {
  struct Other {
    SCANBED_REGION_TYPE type;
    int measure, bilevel, pixelsHigh;  // 20 pixels wide
  };
  struct Case {
    const char* what;
    int frameMeasure;
    SCANBED_REGION_TYPE frameType;
    int blockHigh, blockHidden, blockBackground;
    std::vector<Other> others;
    bool dissolved;
  };
  // The pairs sit on both sides of a limit. With a measure of 20, 28 is still 1.4 times and 29 is
  // over. The block has 40 x 50 = 2000 pixels, so 20 x 50 = 1000 is half of it and 980 is less.
  // Half the frame is 6800 = 40 x 170, while 40 x 169 = 6760 passes.
  const Case cases[] = {
      {"one small text block", 20, TEXT, 50, 0, 1, {}, true},
      {"a hidden text block", 20, TEXT, 50, 1, 1, {}, true},
      {"a photo of 1.4 measures", 20, TEXT, 50, 0, 1, {{PHOTO, 28, 0, 20}}, true},
      {"a photo over 1.4 measures", 20, TEXT, 50, 0, 1, {{PHOTO, 29, 0, 20}}, false},
      {"a bilevel region without a measure", 20, TEXT, 50, 0, 1, {{DRAWING, -1, 1, 20}}, true},
      {"a non-bilevel region without a measure", 20, TEXT, 50, 0, 1, {{DRAWING, -1, 0, 20}}, false},
      {"small regions of half the text", 20, TEXT, 50, 0, 1, {{DRAWING, 10, 0, 50}}, false},
      {"small regions under half the text", 20, TEXT, 50, 0, 1, {{DRAWING, 10, 0, 49}}, true},
      {"text of half the frame", 20, TEXT, 170, 0, 1, {}, false},
      {"text under half the frame", 20, TEXT, 169, 0, 1, {}, true},
      {"a frame without a measure and a photo", 0, TEXT, 50, 0, 1, {{PHOTO, 5, 0, 20}}, false},
      {"a drawing frame", 20, DRAWING, 50, 0, 1, {}, false},
      {"nothing framed", 20, TEXT, 50, 0, 0, {}, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    Frame(b, c.frameMeasure, c.frameType);
    // 40 pixels wide.
    b.Typed(TEXT, 150, 150, 190, 150 + c.blockHigh, 1, 20, c.blockBackground).Hidden(c.blockHidden);
    for (const Other& o : c.others) b.Typed(o.type, 300, 150, 320, 150 + o.pixelsHigh, 0, o.measure, 1).Nonsolid(o.bilevel);
    const int count = b.a.regionCount;
    ASSERT_EQ(b.a.HandleOutliningTextRegions(), 0) << c.what;
    const ScanBedRegion& f = *b.a.regions[1];
    if (c.dissolved) {
      EXPECT_EQ(b.a.regionCount, 2) << c.what;
      EXPECT_EQ(f.isOutlining, 0) << c.what;
      // The recount takes in the whole outline, 120000 pixels, where the ring alone had 13600.
      EXPECT_EQ(f.sizeInPixels, 400 * 300) << c.what;
    } else {
      EXPECT_EQ(b.a.regionCount, count) << c.what;
      EXPECT_EQ(f.isOutlining, 1) << c.what;
      EXPECT_EQ(f.sizeInPixels, 13600) << c.what;
    }
  }
}

// The pass count limits how deep the framing is followed, and a photo too large to swallow serves
// as the probe. At depth 11 it is seen and saves the frame; at depth 12 it is overlooked and the
// frame dissolves.
TEST(ScanBedTextOutlines, FramingThroughAChainOfTenLinks) {
  // The frame, then a chain of regions each lying on the next one listed,
  // the last lying on the frame: every pass follows one link, so the
  // regions up to eleven links from the frame count as framed.
  for (int depthOfLarge : {11, 12}) {
    std::unique_ptr<ShapingBed> bed = TextCompositeBed();
    ShapingBed& b = *bed;
    Frame(b);
    const int chain = 12, first = b.a.regionCount;
    // The deepest region is listed first: k = 0 has depth 12 and k = 11 has depth 1. The parent
    // index first + k + 1 therefore names a region that is added only in the next round.
    for (int k = 0; k < chain; ++k) {
      const int depth = chain - k;
      const bool large = depth == depthOfLarge;
      b.Typed(large ? PHOTO : TEXT, 120 + 20 * k, 120, 130 + 20 * k, 130, 1, large ? 100 : 20,
              depth == 1 ? 1 : first + k + 1);
    }
    ASSERT_EQ(b.a.HandleOutliningTextRegions(), 0) << depthOfLarge;
    if (depthOfLarge == 11) {
      EXPECT_EQ(b.a.regionCount, first + chain) << "the large region counts";
      EXPECT_EQ(b.a.regions[1]->isOutlining, 1);
    } else {
      // Only the region beyond the passes is left, lying on the frame now.
      ASSERT_EQ(b.a.regionCount, first + 1);
      EXPECT_EQ(b.a.regions[1]->isOutlining, 0);
      EXPECT_EQ(b.a.regions[first]->regionType, PHOTO);
      // Its former parent was removed with the other ten, so the link has moved up the chain to
      // the frame.
      EXPECT_EQ(b.a.regions[first]->parentRegionIndex, 1);
    }
  }
}

// Dissolving the first frame removes a block listed before it, which shifts both frames down by
// one. The walk must allow for that, or it would step over the second frame.
TEST(ScanBedTextOutlines, FramesAfterRemovalsBeforeThem) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  // Two blocks listed before their frames (regions 3 and 4).
  b.Typed(TEXT, 150, 150, 190, 200, 1, 20, 3);
  b.Typed(TEXT, 150, 550, 190, 600, 1, 20, 4);
  Frame(b);
  b.Typed(TEXT, 100, 500, 500, 800, 3, 20).Outlining()->sizeInPixels = 13600;
  ASSERT_EQ(b.a.HandleOutliningTextRegions(), 0);
  ASSERT_EQ(b.a.regionCount, 3);
  EXPECT_EQ(b.a.regions[1]->isOutlining, 0);
  EXPECT_EQ(b.a.regions[2]->isOutlining, 0);
  EXPECT_EQ(b.a.regions[2]->sizeInPixels, 400 * 300);
}

TEST(ScanBedTextOutlines, AFrameInACircleOfBackgroundsKeepsItself) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  // The frame lies on region 2 and region 2 on the frame, so following the links leads from the
  // frame back to itself. It must not be counted among its own contents and removed.
  Frame(b).OnBackground(2);
  b.Typed(TEXT, 150, 150, 190, 200, 1, 20, 1);
  ASSERT_EQ(b.a.HandleOutliningTextRegions(), 0);
  ASSERT_EQ(b.a.regionCount, 2);
  EXPECT_EQ(b.a.regions[1]->isOutlining, 0);
  // The block's link went to the frame, which now lies on itself.
  EXPECT_EQ(b.a.regions[1]->parentRegionIndex, 1);
}

TEST(ScanBedTextOutlines, AFrameWithoutRowsEndsTheStep) {
  std::unique_ptr<ShapingBed> bed = TextCompositeBed();
  ShapingBed& b = *bed;
  Frame(b);
  b.Typed(TEXT, 150, 150, 190, 200, 1, 20, 1);
  // The frame's outline moved above the bed.
  for (int k = 0; k < b.a.regions[1]->vertexCount; ++k) b.a.regions[1]->yVertices[k] -= 500;
  // With the outline at rows -400 to -100 the frame cannot be filled on the bed. The step fails
  // before it removes the block, so all three regions are still listed.
  EXPECT_EQ(b.a.HandleOutliningTextRegions(), -1);
  EXPECT_EQ(b.a.status, -1);
  EXPECT_EQ(b.a.regionCount, 3);
}

// The bed gives all three phases work: a frame with a block in it, a six-vertex cover with text
// inside, and a text region with a cut corner. The drawing stands clear of that last box, so the
// rectangle is applied, and the planes let histograms be allocated as well.
TEST(ScanBedTextOutlines, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationOfStep(
      [] {
        std::unique_ptr<ShapingBed> bed = TextCompositeBed();
        ShapingBed& b = *bed;
        Frame(b);
        b.Typed(TEXT, 150, 150, 190, 200, 1, 20, 1);
        b.list.Polygon({100, 300, 500, 500, 100}, {450, 450, 450, 550, 550}).Type(TEXT).OnBackground(0)->fontSize = 20;
        b.Typed(TEXT, 200, 470, 300, 530, 1, 20, 3);
        b.list.Polygon({100, 400, 400, 500, 500, 100}, {600, 600, 650, 650, 780, 780}).Type(TEXT).OnBackground(0)
            ->fontSize = 20;
        b.Typed(DRAWING, 620, 620, 700, 700, 0, 0);
        dravik_test::GivePlanes(b.a);
        return bed;
      },
      [](ScanBedAnalysis& a) { return a.CreateAppropriateCompositeTextRegions(); });
  // The lower bound guards the test itself: if the step stopped early or skipped its phases, fewer
  // than ten allocations would be reached.
  EXPECT_GE(failed, 10);
}

}  // namespace

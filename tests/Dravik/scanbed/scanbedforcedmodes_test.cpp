/*
 * Runs the forced modes of ScanBedAnalysis on small hand-made region lists and checks the lists
 * they leave behind. A test builds a PaintedList bed, describes regions through its list,
 * sometimes sets fields directly on bed.a.regions, and then calls a mode, which rewrites that same
 * region array. A return of 0 means the mode finished or had nothing to do, and -1 means an
 * allocation failed. Results are read by index afterwards, so the order matters: absorbed regions
 * leave the array and later ones move up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"

namespace {

using dravik_test::FailEachAllocationInTurn;
using dravik_test::PaintedList;

constexpr int kW = 400, kH = 300, kDpi = 75;

// The outline is the closed five-vertex box of the region's box.
void ExpectBoxOutline(const ScanBedRegion& r, const std::string& what) {
  // The count is a fatal check because the next line copies five vertices from each array; a
  // shorter outline would be read past its end. An ASSERT returns from this helper only, so the
  // calling test goes on.
  ASSERT_EQ(r.vertexCount, 5) << what;
  const std::vector<int> xs(r.xVertices, r.xVertices + 5), ys(r.yVertices, r.yVertices + 5);
  EXPECT_EQ(xs, (std::vector<int>{r.xMin, r.xMax, r.xMax, r.xMin, r.xMin})) << what;
  EXPECT_EQ(ys, (std::vector<int>{r.yMin, r.yMin, r.yMax, r.yMax, r.yMin})) << what;
  // Right and bottom edges are exclusive, so the area is plain width times height: a box 20, 20,
  // 200, 140 must report 180 * 120 = 21600 pixels.
  EXPECT_EQ(r.sizeInPixels, (r.xMax - r.xMin) * (r.yMax - r.yMin)) << what;
  EXPECT_NE(r.grayHistogram, nullptr) << what;
}

struct Placed {
  SCANBED_REGION_TYPE type;
  std::vector<int> box;  // left, top, right, bottom
};

// One input list and the list it must turn into. The background is left out of both vectors, so
// entry k of `expected` is compared with region k + 1 of the bed.
struct RectanglesCase {
  std::string name;
  std::vector<Placed> regions;  // after a full-bed background
  std::vector<Placed> expected;  // the regions after the background
};

TEST(ScanBedForcedModes, RectanglesMergeOnlyRegionsThatOverlap) {
  // Edges are exclusive, so boxes meeting at x = 120 share no pixel and do not merge. In the chain
  // case the text (20 to 60) never meets the drawing (90 to 140); it first absorbs the table and
  // becomes 20 to 100, and only that widened box reaches the drawing. The expected types also show
  // which kind wins: photo over text, drawing over text and table, text over equation.
  const std::vector<RectanglesCase> cases = {
      {"text and photo overlapping become one photo rectangle",
       {{TEXT, {20, 20, 120, 60}}, {PHOTO, {100, 40, 200, 140}}},
       {{PHOTO, {20, 20, 200, 140}}}},
      {"regions touching along an edge stay apart",
       {{TEXT, {20, 20, 120, 60}}, {PHOTO, {120, 20, 220, 60}}, {DRAWING, {20, 60, 120, 100}}},
       {{TEXT, {20, 20, 120, 60}}, {PHOTO, {120, 20, 220, 60}}, {DRAWING, {20, 60, 120, 100}}}},
      {"a chain merges through the widened box, the leading kind wins",
       {{TEXT, {20, 20, 60, 60}}, {TABLE, {50, 50, 100, 100}}, {DRAWING, {90, 90, 140, 140}},
        {TEXT, {300, 200, 350, 250}}},
       {{DRAWING, {20, 20, 140, 140}}, {TEXT, {300, 200, 350, 250}}}},
      {"text and equation merge as text",
       {{EQUATION, {20, 20, 80, 60}}, {TEXT, {60, 30, 160, 70}}},
       {{TEXT, {20, 20, 160, 70}}}},
  };
  for (const RectanglesCase& c : cases) {
    PaintedList bed(kW, kH, kDpi);
    // The background must come first: the other regions name it as index 0, and it overlaps every
    // one of them without being merged into them.
    bed.list.Rect(0, 0, kW, kH).Background();
    for (const Placed& p : c.regions)
      bed.list.Rect(p.box[0], p.box[1], p.box[2], p.box[3]).Type(p.type).OnBackground(0).P(p.type, 1.0);
    ASSERT_EQ(bed.a.AnalysisForceZudevoduvRegions(), 0) << c.name;
    // The extra one is the background. This check is fatal because the loop below indexes regions
    // up to the expected count.
    ASSERT_EQ(bed.a.regionCount, static_cast<int>(c.expected.size()) + 1) << c.name;
    EXPECT_EQ(bed.a.regions[0]->regionType, BACKGROUND) << c.name;
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      const ScanBedRegion& r = *bed.a.regions[k + 1];
      const std::string what = c.name + ", region " + std::to_string(k + 1);
      EXPECT_EQ(r.regionType, c.expected[k].type) << what;
      EXPECT_EQ((std::vector<int>{r.xMin, r.yMin, r.xMax, r.yMax}), c.expected[k].box) << what;
      ExpectBoxOutline(r, what);
      // Adding the four flags tests in one line that a squared region carries none of them,
      // whether it was merged or stood alone.
      EXPECT_EQ(r.isBackground + r.isOutlining + r.isEnclosed + r.composite, 0) << what;
    }
  }
}

TEST(ScanBedForcedModes, RectanglesSquareOffALoneRegionAndKeepItsType) {
  PaintedList bed(kW, kH, kDpi);
  bed.list.Rect(0, 0, kW, kH).Background();
  // An L-shaped drawing overlapping nothing.
  bed.list.Polygon({50, 150, 150, 90, 90, 50}, {50, 50, 90, 90, 200, 200}).Type(DRAWING).OnBackground(0);
  // The mark and the link are set by hand so that there is something to clear; the last check on
  // region 1 would prove nothing if the flag had started at 0.
  bed.a.regions[1]->isOutlining = 1;
  bed.a.regions[1]->enclosingRegionIndex = 0;
  const int before = bed.a.regions[1]->sizeInPixels;
  ASSERT_EQ(bed.a.AnalysisForceZudevoduvRegions(), 0);
  ASSERT_EQ(bed.a.regionCount, 2);
  const ScanBedRegion& r = *bed.a.regions[1];
  EXPECT_EQ(r.regionType, DRAWING);
  EXPECT_EQ((std::vector<int>{r.xMin, r.yMin, r.xMax, r.yMax}), (std::vector<int>{50, 50, 150, 200}));
  ExpectBoxOutline(r, "the L");
  // The L covers about 100 * 40 + 40 * 110 = 8400 pixels, while its box covers 100 * 150 = 15000.
  // Growth therefore shows that the size was recomputed with the outline and not carried over.
  EXPECT_GT(r.sizeInPixels, before);
  EXPECT_EQ(r.isOutlining, 0);
  // The background is squared off as well and loses its solid mark.
  ExpectBoxOutline(*bed.a.regions[0], "the background");
  EXPECT_EQ(bed.a.regions[0]->isBackground, 0);
}

TEST(ScanBedForcedModes, TheLargestAbsorbedRegionOfTheWholeCallLendsItsFields) {
  PaintedList bed(kW, kH, kDpi);
  bed.list.Rect(0, 0, kW, kH).Background();
  // Region 1 absorbs the large region 2; region 3 then absorbs the smaller
  // region 4, which is below the call's running maximum and lends nothing.
  bed.list.Rect(10, 10, 40, 40).Type(TEXT).OnBackground(0);
  // This box has 120 * 120 = 14400 pixels against 30 * 30 = 900 for each of the other three, so it
  // sets a maximum that region 4 cannot pass later in the same call.
  bed.list.Rect(30, 30, 150, 150).Type(TEXT).OnBackground(0);
  bed.list.Rect(250, 10, 280, 40).Type(TEXT).OnBackground(0);
  bed.list.Rect(270, 30, 300, 60).Type(TEXT).OnBackground(0);
  bed.a.regions[2]->fontSize = 33;
  bed.a.regions[2]->color = 1;
  bed.a.regions[3]->fontSize = 11;
  bed.a.regions[4]->fontSize = 44;
  ASSERT_EQ(bed.a.AnalysisForceZudevoduvRegions(), 0);
  ASSERT_EQ(bed.a.regionCount, 3);
  // Region 1 takes font size and colour from the region it absorbed, although it keeps its own
  // place in the list.
  EXPECT_EQ(bed.a.regions[1]->fontSize, 33);
  EXPECT_EQ(bed.a.regions[1]->color, 1);
  // Index 2 now holds the former region 3, moved up after region 2 was absorbed. It keeps its own
  // 11 and does not take the 44 of region 4, because 900 is below the running 14400.
  EXPECT_EQ(bed.a.regions[2]->fontSize, 11);
  EXPECT_EQ(bed.a.regions[2]->color, 0);
  // The left edge comes from the former region 3 and the bottom from region 4, which proves that
  // the two did merge even though no field was lent.
  EXPECT_EQ((std::vector<int>{bed.a.regions[2]->xMin, bed.a.regions[2]->yMax}), (std::vector<int>{250, 60}));
}

TEST(ScanBedForcedModes, TextAndGrayRectanglesTurnOtherKindsIntoPhotos) {
  PaintedList bed(kW, kH, kDpi);
  bed.list.Rect(0, 0, kW, kH).Background();
  bed.list.Rect(20, 20, 100, 60).Type(TEXT).OnBackground(0).P(TEXT, 1.0);
  bed.list.Rect(150, 20, 250, 60).Type(DRAWING).OnBackground(0).P(DRAWING, 1.0);
  bed.list.Rect(20, 150, 100, 200).Type(DRAWING).OnBackground(0).P(DRAWING, 1.0).Nonsolid();
  // Being nonsolid and black and white together is what lets this drawing keep its type; the
  // drawing in region 2 has neither mark and becomes a photo. The index is valid only once the
  // third rectangle after the background has been added.
  bed.a.regions[3]->blackAndWhite = 1;
  bed.list.Rect(150, 150, 250, 200).Type(TABLE).OnBackground(0).P(TABLE, 1.0);
  ASSERT_EQ(bed.a.AnalysisForceZudevoduvTextAndGrayRegions(), 0);
  ASSERT_EQ(bed.a.regionCount, 5);
  const std::vector<SCANBED_REGION_TYPE> expected = {BACKGROUND, TEXT, PHOTO, DRAWING, PHOTO};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bed.a.regions[i]->regionType, expected[static_cast<std::size_t>(i)]) << i;
  // The region started with a drawing probability of 1.0, so changing the type alone would not
  // satisfy this; the probabilities have to follow the new type.
  EXPECT_GT(bed.a.regions[2]->photoPValue, bed.a.regions[2]->drawingPValue);
}

TEST(ScanBedForcedModes, BlackAndWhiteLeavesNoRegionInColour) {
  PaintedList bed(kW, kH, kDpi);
  bed.list.Rect(0, 0, kW, kH).Background().Color();
  const std::vector<SCANBED_REGION_TYPE> types = {PHOTO, GRAPH, BUSINESSGRAPHIC, TEXT, DRAWING};
  // Each box is 50 wide on a step of 60, so gaps of 10 keep the five apart and the last ends at
  // 310, inside the bed. No merge can then disturb the index by index comparison.
  for (std::size_t k = 0; k < types.size(); ++k)
    bed.list.Rect(20 + 60 * static_cast<int>(k), 20, 70 + 60 * static_cast<int>(k), 80)
        .Type(types[k])
        .OnBackground(0)
        .P(types[k], 1.0)
        .Color();
  ASSERT_EQ(bed.a.AnalysisForceBlackAndWhiteRegions(), 0);
  // Photo, graph and business graphic turn into drawings, while text and drawing keep their type.
  // The background keeps its type too but loses its colour like the rest.
  const std::vector<SCANBED_REGION_TYPE> expected = {BACKGROUND, DRAWING, DRAWING, DRAWING, TEXT, DRAWING};
  for (int i = 0; i < bed.a.regionCount; ++i) {
    const ScanBedRegion& r = *bed.a.regions[i];
    EXPECT_EQ(r.color, 0) << i;
    EXPECT_EQ(r.colorMeasure, 2) << i;
    EXPECT_EQ(r.blackAndWhite, 1) << i;
    EXPECT_EQ(r.regionType, expected[static_cast<std::size_t>(i)]) << i;
  }
  // A former photo keeps photo as its strongest probability.
  EXPECT_GT(bed.a.regions[1]->photoPValue, 0.5);
}

TEST(ScanBedForcedModes, PageRegionGrowsOverWhatRegionsCover) {
  PaintedList bed(kW, kH, kDpi);
  bed.list.Rect(0, 0, kW, kH).Background();
  // A frame region (a drawing) 40 ... 360 × 30 ... 270 holding the content;
  // the content 100 ... 200 × 100 ... 200 grows over the frame to its edge,
  // but not beyond it, where only the background (hidden here) lies.
  bed.list.Rect(40, 30, 360, 270).Type(BACKGROUND).OnBackground(0);
  bed.list.Rect(100, 100, 200, 200).Type(TEXT).OnBackground(1).Color();
  bed.list.Rect(150, 150, 300, 220).Type(PHOTO).OnBackground(1);
  // Hidden regions do not count as cover. If the full-bed background counted, the edges could run
  // on to the border of the bed, as they do in the next test on three sides.
  bed.a.regions[0]->hidden = 1;
  ASSERT_EQ(bed.a.AnalysisForceRectangularPageRegion(), 0);
  ASSERT_EQ(bed.a.regionCount, 2);
  const ScanBedRegion& page = *bed.a.regions[0];
  const ScanBedRegion& content = *bed.a.regions[1];
  // Page and content end up with the same rectangle; they differ in type, link and stacking order,
  // with the content one step above the page.
  EXPECT_EQ((std::vector<int>{page.xMin, page.yMin, page.xMax, page.yMax}), (std::vector<int>{40, 30, 360, 270}));
  EXPECT_EQ((std::vector<int>{content.xMin, content.yMin, content.xMax, content.yMax}),
            (std::vector<int>{40, 30, 360, 270}));
  EXPECT_EQ(page.regionType, BACKGROUND);
  EXPECT_DOUBLE_EQ(page.backgroundPValue, 1.0);
  EXPECT_EQ(content.regionType, DRAWING);
  EXPECT_DOUBLE_EQ(content.drawingPValue, 1.0);
  EXPECT_DOUBLE_EQ(content.textPValue + content.photoPValue, 0.0);
  EXPECT_EQ(content.parentRegionIndex, 0);
  EXPECT_EQ(content.zOrder, page.zOrder + 1);
  // Only the text was in colour, and that is enough to make the merged content a colour region.
  EXPECT_EQ(content.color, 1);
  ExpectBoxOutline(page, "page");
  ExpectBoxOutline(content, "content");
}

TEST(ScanBedForcedModes, PageRegionLeftOfAGapGrowsOnlyWhereCovered) {
  PaintedList bed(kW, kH, kDpi);
  bed.list.Rect(0, 0, 200, kH).Background();
  // The second background starts two columns after the first ends. The content's right edge stops
  // at 200, the first uncovered column, and does not jump to the cover beyond.
  bed.list.Rect(202, 0, kW, kH).Background();
  bed.list.Rect(50, 100, 150, 150).Type(TEXT).OnBackground(0);
  ASSERT_EQ(bed.a.AnalysisForceRectangularPageRegion(), 0);
  const ScanBedRegion& content = *bed.a.regions[1];
  // Left, up and down the first background covers everything; to the
  // right the gap at columns 200 and 201 stops the edge.
  EXPECT_EQ((std::vector<int>{content.xMin, content.yMin, content.xMax, content.yMax}),
            (std::vector<int>{0, 0, 200, 300}));
}

TEST(ScanBedForcedModes, GrayPageOfOneRegionLeavesTwoTheSecondAPhoto) {
  PaintedList bed(kW, kH, kDpi);
  bed.list.Polygon({30, 300, 200}, {40, 60, 250}).Type(TEXT).OnBackground(0).Nonsolid();
  // Both this flag and Nonsolid are set beforehand so that the zeros expected on the content show
  // a reset. No background exists here, yet the result must still begin with one.
  bed.a.regions[0]->blackAndWhite = 1;
  ASSERT_EQ(bed.a.AnalysisForceGrayRectangularPageRegion(), 0);
  ASSERT_EQ(bed.a.regionCount, 2);
  const ScanBedRegion& page = *bed.a.regions[0];
  const ScanBedRegion& content = *bed.a.regions[1];
  EXPECT_EQ(page.regionType, BACKGROUND);
  EXPECT_EQ(content.regionType, PHOTO);
  EXPECT_DOUBLE_EQ(content.photoPValue, 1.0);
  EXPECT_EQ(content.blackAndWhite, 0);
  EXPECT_EQ(content.nonsolid, 0);
  // The grown rectangle of a lone region is its box.
  for (const ScanBedRegion* r : {&page, &content}) {
    EXPECT_EQ((std::vector<int>{r->xMin, r->yMin, r->xMax, r->yMax}), (std::vector<int>{30, 40, 300, 250}));
    ExpectBoxOutline(*r, "result");
  }
}

TEST(ScanBedForcedModes, NothingToWorkOnChangesNothing) {
  struct Case {
    std::string name;
    int depth;
    bool gray;
    bool regions;
  };
  const std::vector<Case> cases = {
      {"no regions", 8, true, false}, {"no gray plane", 8, false, true}, {"a 16-bit bed", 16, true, true}};
  for (const Case& c : cases) {
    // Fifteen fresh beds, three cases by five modes, so that no mode sees what another one left
    // behind.
    for (int mode = 0; mode < 5; ++mode) {
      PaintedList bed(kW, kH, kDpi);
      if (c.regions) {
        bed.list.Rect(20, 20, 120, 60).Type(TEXT).OnBackground(0);
        // The two boxes share the area 100 to 120 by 40 to 60, and this one is in colour. A mode
        // that went ahead would merge them, widen the box or drop the colour, and the checks below
        // would notice.
        bed.list.Rect(100, 40, 200, 140).Type(PHOTO).OnBackground(0).Color();
      }
      bed.a.bitsPerPixel = c.depth;
      if (!c.gray) {
        AnalysisFree(bed.a.grayPlane);
        // The pointer is cleared along with the memory, since a null plane is how the bed says it
        // has no gray plane and the freed address must not stay behind.
        bed.a.grayPlane = nullptr;
      }
      int (ScanBedAnalysis::*modes[5])() = {
          &ScanBedAnalysis::AnalysisForceZudevoduvRegions, &ScanBedAnalysis::AnalysisForceRectangularPageRegion,
          &ScanBedAnalysis::AnalysisForceZudevoduvTextAndGrayRegions,
          &ScanBedAnalysis::AnalysisForceGrayRectangularPageRegion,
          &ScanBedAnalysis::AnalysisForceBlackAndWhiteRegions};
      EXPECT_EQ((bed.a.*modes[mode])(), 0) << c.name << ", mode " << mode;
      ASSERT_EQ(bed.a.regionCount, c.regions ? 2 : 0) << c.name << ", mode " << mode;
      if (c.regions) {
        EXPECT_EQ(bed.a.regions[1]->regionType, PHOTO) << c.name << ", mode " << mode;
        EXPECT_EQ(bed.a.regions[1]->color, 1) << c.name << ", mode " << mode;
        EXPECT_EQ(bed.a.regions[1]->xMax, 200) << c.name << ", mode " << mode;
      }
    }
  }
}

TEST(ScanBedForcedModes, AFailedAllocationReturnsMinusOne) {
  auto build = [](PaintedList& bed) {
    bed.list.Rect(0, 0, kW, kH).Background();
    bed.list.Rect(20, 20, 120, 60).Type(TEXT).OnBackground(0);
    bed.list.Rect(100, 40, 200, 140).Type(PHOTO).OnBackground(0);
  };
  // The rectangles mode keeps what it changed before the failure, a list
  // whose links stay inside it.
  EXPECT_GT(FailEachAllocationInTurn([&](int fail) {
              FailAllocationForTests(0);
              PaintedList bed(kW, kH, kDpi);
              build(bed);
              // The failure is armed only around the call under test. The bed is built with it
              // off, and it is turned off again before the checks, so those neither fail nor shift
              // which allocation is hit.
              FailAllocationForTests(fail);
              const int result = bed.a.AnalysisForceZudevoduvRegions();
              FailAllocationForTests(0);
              for (int i = 0; i < bed.a.regionCount; ++i)
                EXPECT_TRUE(bed.a.regions[i]->parentRegionIndex >= -1 &&
                            bed.a.regions[i]->parentRegionIndex < bed.a.regionCount);
              return result;
            }),
            1);
  // The page mode builds its two regions before it replaces anything.
  EXPECT_GT(FailEachAllocationInTurn([&](int fail) {
              FailAllocationForTests(0);
              PaintedList bed(kW, kH, kDpi);
              build(bed);
              FailAllocationForTests(fail);
              const int result = bed.a.AnalysisForceRectangularPageRegion();
              FailAllocationForTests(0);
              if (result == -1) {
                // The count tells the two outcomes apart: a finished page mode leaves two regions,
                // while a failed one must still show the three that were built, with the photo
                // last.
                EXPECT_EQ(bed.a.regionCount, 3) << "allocation " << fail;
                EXPECT_EQ(bed.a.regions[2]->regionType, PHOTO) << "allocation " << fail;
              }
              return result;
            }),
            1);
}

}  // namespace

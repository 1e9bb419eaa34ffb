/*
 * Checks how a zoned page is reworked for presentation: region types mapped onto a mask, frames
 * dissolved into their contents, backgrounds turned into photos, and overlapping regions merged.
 * The tests build small region lists by hand on a page background at index 0, so the first region
 * a test adds has index 1. They then call either the full step through Present or only
 * MergeApposingAndOverlappingRegions, and read the result from the same list. A region that has
 * been absorbed stays in the list with hidden set to 1, so indices taken before the call still
 * work after it. The last test runs a painted page through the real analysis first instead of
 * setting regions up by hand.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/RegionColumns.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"

namespace {

using dravik_test::RegionList;

constexpr int kW = 638, kH = 825;  // 75 dpi: a square inch is 5625 pixels, half an inch 38

// One entry per region in list order, hidden ones included, so a whole expected list can be
// compared at once.
std::vector<int> Types(const ScanBedAnalysis& a) { return dravik_test::Column(a, &ScanBedRegionFields::regionType); }
std::vector<int> HiddenFlags(const ScanBedAnalysis& a) { return dravik_test::Column(a, &ScanBedRegionFields::hidden); }
// The maxima lie one past the last pixel: a box from 100 to 300 is 200 pixels wide, and boxes
// ending and starting at 200 touch without sharing a pixel.
std::array<int, 4> Box(const ScanBedRegion& r) { return {r.xMin, r.yMin, r.xMax, r.yMax}; }

// A finished analysis of a page background and the regions the test adds.
struct Finished {
  // Must stay declared before list: members are initialized in declaration order, and list is
  // constructed from a.
  ScanBedAnalysis a;
  RegionList list{a, kW, kH};
  Finished() {
    // Level 4 is what lets the step work on the list; the first test shows that at levels 3 and 0
    // it leaves the regions alone.
    a.analysisLevel = 4;
    list.Rect(0, 0, kW, kH).Background();
    list[0]->blackAndWhite = 1;
  }
  int Present(unsigned mask, bool makePage, bool dissolveFrames, bool separateBackgrounds) {
    // Clearing both flags first means a true seen afterwards was set by this call and is not left
    // from an earlier one.
    done = altered = false;
    return a.AnalysisAlterRegionPresentationAfterZoning(mask, done, altered, makePage, dissolveFrames,
                                                        separateBackgrounds);
  }
  bool done = false, altered = false;
};

// Masks hold one bit per region type, at the position of the type's value. 2047 sets bits 0 to 10,
// so 2047 & ~kPhotoBit differs from the full mask in this bit alone.
constexpr unsigned kPhotoBit = 1u << PHOTO;

TEST(ScanBedPresentation, NothingBeforeRegionalizationOrWithoutPhotos) {
  struct Case {
    std::string name;
    int level;
    unsigned mask;
  };
  const std::vector<Case> cases = {{"stopped after classification", 3, 2047},
                                   {"never run", 0, 2047},
                                   {"a mask without PHOTO", 4, 2047 & ~kPhotoBit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finished f;
    f.list.Rect(100, 100, 200, 200).Type(TABLE).OnBackground(0);
    // The two boxes share 50 by 50 pixels, so a merge would show as a hidden flag or a changed
    // type in the lists compared below.
    f.list.Rect(150, 150, 250, 250).Type(DRAWING).OnBackground(0);  // would merge
    f.a.analysisLevel = c.level;
    ASSERT_EQ(f.Present(c.mask, true, true, true), 0);
    EXPECT_TRUE(f.done);
    EXPECT_FALSE(f.altered);
    // The mask is stored even when the step returns early.
    EXPECT_EQ(f.a.regionTypeMask, c.mask);
    EXPECT_EQ(Types(f.a), (std::vector<int>{BACKGROUND, TABLE, DRAWING}));
    EXPECT_EQ(HiddenFlags(f.a), (std::vector<int>{0, 0, 0}));
  }
}

// A type missing from the mask falls to the next one enabled: TABLE becomes DRAWING if that is
// enabled and PHOTO otherwise, and DRAWING becomes PHOTO. TEXT stays TEXT even though its bit is
// absent from the three smaller masks.
TEST(ScanBedPresentation, TypesMappedOntoTheMask) {
  struct Case {
    std::string name;
    unsigned mask;
    std::vector<int> expected;
  };
  const unsigned table = 1u << TABLE, drawing = 1u << DRAWING;
  const std::vector<Case> cases = {
      {"everything enabled", 2047, {BACKGROUND, TEXT, TABLE, DRAWING, PHOTO}},
      {"PHOTO without TABLE and DRAWING", kPhotoBit, {BACKGROUND, TEXT, PHOTO, PHOTO, PHOTO}},
      {"tables become drawings", kPhotoBit | drawing, {BACKGROUND, TEXT, DRAWING, DRAWING, PHOTO}},
      {"drawings become photos", kPhotoBit | table, {BACKGROUND, TEXT, TABLE, PHOTO, PHOTO}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finished f;
    // The four boxes lie apart and the three options are off, so only the mapping can change a
    // type.
    f.list.Rect(20, 20, 100, 60).Type(TEXT).OnBackground(0);
    f.list.Rect(20, 100, 100, 160).Type(TABLE).OnBackground(0);
    f.list.Rect(200, 100, 300, 160).Type(DRAWING).OnBackground(0);
    f.list.Rect(400, 100, 500, 160).Type(PHOTO).OnBackground(0);
    ASSERT_EQ(f.Present(c.mask, false, false, false), 0);
    EXPECT_TRUE(f.done);
    // Expected for the full mask too, where no type changes: altered tells that the step ran, not
    // that a region differs.
    EXPECT_TRUE(f.altered);
    EXPECT_EQ(Types(f.a), c.expected);
    // A mapped region's probabilities follow its type.
    for (int i = 1; i < f.a.regionCount; ++i) {
      const ScanBedRegion& r = *f.a.regions[i];
      // With the full mask nothing is mapped, so the probabilities need not agree with types set
      // by hand. A region of the wrong type has already failed above.
      if (r.regionType != c.expected[static_cast<std::size_t>(i)] || c.mask == 2047) continue;
      for (int t = 0; t < kRegionTypeCount; ++t)
        if (t != r.regionType) {
          // Ties pass; the rule is only that no other type scores higher than the region's own.
          EXPECT_LE(TypedProbability(r, t), TypedProbability(r, r.regionType)) << i;
        }
    }
  }
}

// A bilevel black-and-white drawing frame of six vertices holding a text
// block over a third of its box.
struct FramedText : Finished {
  int frame, text;
  // The point at (200, 100) lies on the top edge between its neighbours, so the outline is still
  // the 200 by 200 square from 100 to 300. The text names the frame as its background, which is
  // how it counts as the frame's content.
  explicit FramedText(double skewRadians = 0.0) {
    dravik_test::RegionSpec f = list.Polygon({100, 200, 300, 300, 100}, {100, 100, 100, 300, 300});
    f.Type(DRAWING).Outlining().Nonsolid().OnBackground(0).Skew(skewRadians);
    f->blackAndWhite = 1;
    frame = f.Index();
    text = list.Rect(120, 120, 280, 250).Type(TEXT).OnBackground(frame).Index();
  }
};

TEST(ScanBedPresentation, AFrameOfTextIsATextBoxOrATable) {
  struct Case {
    std::string name;
    double skew;
    SCANBED_REGION_TYPE outside;  // JUNK: nothing outside
    int expectedType;
    int expectedOutlining;
  };
  // The skew of 0.03 radians is about 1.72 degrees, past the 1.25 limit, so the last case gives a
  // table despite the same outside text that makes the second case a text box.
  const std::vector<Case> cases = {
      {"nothing overlaps it: a table", 0.0, JUNK, TABLE, 1},
      {"text overlaps it from outside: a text box", 0.0, TEXT, TEXT, 1},
      {"other content overlaps it: dissolved", 0.0, PHOTO, DRAWING, 0},
      {"skewed by more than 1.25 degrees: a table", 0.03, TEXT, TABLE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedText f(c.skew);
    // The table finder scored the frame a table: the evidence a frame
    // kept as a table needs.
    f.a.regions[f.frame]->tablePValue = 0.6;
    // Crosses the frame's right edge at 300 by 10 pixels but starts right of the inner text, which
    // ends at 280, so it overlaps the frame and not its contents.
    if (c.outside != JUNK) f.list.Rect(290, 150, 360, 170).Type(c.outside).OnBackground(0);
    ASSERT_EQ(f.Present(2047, false, true, false), 0);
    const ScanBedRegion& frame = *f.a.regions[f.frame];
    EXPECT_EQ(frame.regionType, c.expectedType);
    EXPECT_EQ(frame.isOutlining, c.expectedOutlining);
    EXPECT_EQ(f.a.regions[f.text]->hidden, 1);  // the text is the frame's now
    EXPECT_EQ(frame.hidden, 0);
    if (c.expectedOutlining == 0) {
      // Dissolved: its segments rebuilt from its outline, monochrome text
      // keeping it black-and-white but no longer bilevel.
      EXPECT_EQ(frame.sizeInPixels, 200 * 200);
      EXPECT_EQ(frame.blackAndWhite, 1);
      EXPECT_EQ(frame.nonsolid, 0);
    }
  }
}

// The frame covers 200 by 200 = 40000 pixels, so 1 % is 400. A side of 20 gives exactly 400 and
// changes the type, while 19 gives 361, about 0.9 %, and does not.
TEST(ScanBedPresentation, DissolvedFramesTakeOverWhatLiesInThem) {
  struct Case {
    std::string name;
    SCANBED_REGION_TYPE frameType, memberType;
    int memberSide;  // the member is a memberSide² square
    int expectedType;
  };
  const std::vector<Case> cases = {
      {"a photo in a table frame", TABLE, PHOTO, 50, PHOTO},
      {"a drawing of 1 % in a text frame", TEXT, DRAWING, 20, DRAWING},
      {"a drawing of less than 1 %", TEXT, DRAWING, 19, TEXT},
      {"a photo frame stays a photo", PHOTO, DRAWING, 50, PHOTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finished f;
    const int frame = f.list.Rect(100, 100, 300, 300).Type(c.frameType).Outlining().OnBackground(0).Index();
    dravik_test::RegionSpec m = f.list.Rect(150, 150, 150 + c.memberSide, 150 + c.memberSide).Type(c.memberType);
    m.OnBackground(0).Color();
    // The member's background is the page, so these two fields are what tie it to the frame.
    m->isEnclosed = 1;
    m->enclosingRegionIndex = frame;
    ASSERT_EQ(f.Present(2047, false, true, false), 0);
    const ScanBedRegion& r = *f.a.regions[frame];
    EXPECT_EQ(r.regionType, c.expectedType);
    // Colour passes to the frame in the case below 1 % as well, where the type does not.
    EXPECT_EQ(r.color, 1);
    EXPECT_EQ(r.isOutlining, 0);
    EXPECT_EQ(f.a.regions[m.Index()]->hidden, 1);
  }
}

// With equal areas the earlier region survives and the later one is hidden. TEXT wins over PHOTO
// and TABLE over DRAWING in either order, whereas among PHOTO, GRAPH and CARTOON the survivor
// keeps its own type.
TEST(ScanBedPresentation, OverlappingRegionsMergeByClass) {
  struct Case {
    SCANBED_REGION_TYPE first, second;
    int expected;
  };
  const std::vector<Case> cases = {
      {TEXT, PHOTO, TEXT},     {PHOTO, TEXT, TEXT},       {TABLE, DRAWING, TABLE}, {DRAWING, TABLE, TABLE},
      {DRAWING, PHOTO, DRAWING}, {PHOTO, GRAPH, PHOTO},   {GRAPH, CARTOON, GRAPH}, {CARTOON, GRAPH, CARTOON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " over " << c.second);
    Finished f;
    // Equal areas below a square inch: only the overlap pass takes them.
    f.list.Rect(100, 100, 160, 160).Type(c.first).OnBackground(0);
    f.list.Rect(100, 100, 160, 160).Type(c.second).OnBackground(0);
    ASSERT_EQ(f.a.MergeApposingAndOverlappingRegions(), 0);
    EXPECT_EQ(HiddenFlags(f.a), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(f.a.regions[1]->regionType, c.expected);
  }
  {
    // The areas are 3600 and 10000 pixels and the overlap is 20 by 20. Size decides here, not list
    // order or class: the later PHOTO survives and stays a PHOTO, although TEXT wins between
    // equals.
    SCOPED_TRACE("the larger takes in the smaller, type and all");
    Finished f;
    f.list.Rect(100, 100, 160, 160).Type(TEXT).OnBackground(0);
    f.list.Rect(140, 140, 240, 240).Type(PHOTO).OnBackground(0);
    f.list.Rect(400, 400, 460, 460).Type(TEXT).OnBackground(0);  // apart: kept
    ASSERT_EQ(f.a.MergeApposingAndOverlappingRegions(), 0);
    EXPECT_EQ(HiddenFlags(f.a), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(f.a.regions[2]->regionType, PHOTO);
    EXPECT_EQ(Box(*f.a.regions[2]), (std::array<int, 4>{100, 100, 240, 240}));
    EXPECT_EQ(f.a.regions[0]->hidden, 0);  // backgrounds are never merged
  }
}

// The share of the text lying on the photo decides. 30 of 400 pixels is 7.5 %, so the text is cut
// back to start at the photo's edge, x = 300, leaving 37 by 10 pixels. At 200 of 400, half of it,
// the photo absorbs the text.
TEST(ScanBedPresentation, SmallTextTrimmedOffAPhoto) {
  Finished f;
  f.list.Rect(100, 100, 300, 300).Type(PHOTO).OnBackground(0);
  f.list.Rect(297, 150, 337, 160).Type(TEXT).OnBackground(0);  // 30 of its 400 pixels on the photo
  f.list.Rect(280, 200, 320, 210).Type(TEXT).OnBackground(0);  // 200 of 400: merged instead
  ASSERT_EQ(f.a.MergeApposingAndOverlappingRegions(), 0);
  const ScanBedRegion& trimmed = *f.a.regions[2];
  EXPECT_EQ(trimmed.hidden, 0);
  EXPECT_EQ(Box(trimmed), (std::array<int, 4>{300, 150, 337, 160}));
  EXPECT_EQ(trimmed.sizeInPixels, 37 * 10);
  EXPECT_EQ(trimmed.nonsolid, 1);
  EXPECT_EQ(f.a.regions[3]->hidden, 1);
  EXPECT_EQ(f.a.regions[1]->regionType, PHOTO);
}

TEST(ScanBedPresentation, DrawingsTakeInWhatTouchesThem) {
  {
    SCOPED_TRACE("a colour drawing grows over a touching mark");
    Finished f;
    f.list.Rect(100, 100, 200, 200).Type(DRAWING).OnBackground(0);
    // Shares only the column x = 199 with the drawing, 30 of the mark's 930 pixels, yet is taken
    // in whole, which moves the drawing's right edge to 230.
    f.list.Rect(199, 120, 230, 150).Type(DRAWING).OnBackground(0);
    ASSERT_EQ(f.a.MergeApposingAndOverlappingRegions(), 0);
    EXPECT_EQ(HiddenFlags(f.a), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(Box(*f.a.regions[1]), (std::array<int, 4>{100, 100, 230, 200}));
    EXPECT_EQ(f.a.regions[1]->regionType, DRAWING);
  }
  {
    SCOPED_TRACE("a black-and-white drawing full of text lines is a table");
    Finished f;
    dravik_test::RegionSpec d = f.list.Rect(100, 100, 300, 300).Type(DRAWING).OnBackground(0).Nonsolid();
    d->blackAndWhite = 1;
    // Each line is 180 by 20 pixels, so the three cover 10800 of the drawing's 40000, about 27 %.
    for (int y : {120, 180, 240}) f.list.Rect(110, y, 290, y + 20).Type(TEXT).OnBackground(0);
    // Hidden before the merge, so the last 1 in the expected flags comes from this setup and not
    // from the merge.
    f.list.Rect(150, 290, 160, 295).Type(JUNK).OnBackground(1).Hidden();
    f.a.regions[1]->tablePValue = 0.6;  // the table finder's evidence
    ASSERT_EQ(f.a.MergeApposingAndOverlappingRegions(), 0);
    EXPECT_EQ(f.a.regions[1]->regionType, TABLE);
    EXPECT_EQ(HiddenFlags(f.a), (std::vector<int>{0, 0, 1, 1, 1, 1}));
  }
}

// A table touching a drawing is no mark of the drawing: it stays a table.
TEST(ScanBedPresentation, ADrawingDoesNotTakeInATableTouchingIt) {
  Finished f;
  f.list.Rect(100, 100, 200, 300).Type(DRAWING).OnBackground(0);
  // Starts at the x where the drawing ends, so the two share an edge but no pixel.
  f.list.Rect(200, 100, 400, 300).Type(TABLE).OnBackground(0);
  ASSERT_EQ(f.a.MergeApposingAndOverlappingRegions(), 0);
  EXPECT_EQ(HiddenFlags(f.a), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(f.a.regions[2]->regionType, TABLE);
  EXPECT_EQ(Box(*f.a.regions[1]), (std::array<int, 4>{100, 100, 200, 300}));
}

// A box-and-arrow diagram encloses its labels and has a rectangular
// outline, as a table does: without a table's evidence (its finder's
// probability, or rules across it both ways) it stays a drawing.
TEST(ScanBedPresentation, WithoutATablesEvidenceAFrameOrADrawingOfTextStaysADrawing) {
  {
    SCOPED_TRACE("a frame holding text, nothing overlapping it");
    // The same setup as the table case of the frame test except that tablePValue is not raised, so
    // the differing result rests on that value alone.
    FramedText f;
    ASSERT_EQ(f.Present(2047, false, true, false), 0);
    const ScanBedRegion& frame = *f.a.regions[f.frame];
    EXPECT_EQ(frame.regionType, DRAWING);
    EXPECT_EQ(frame.isOutlining, 0);  // dissolved into its contents
    EXPECT_EQ(f.a.regions[f.text]->hidden, 1);
  }
  {
    SCOPED_TRACE("a black-and-white drawing taking in text lines");
    Finished f;
    dravik_test::RegionSpec d = f.list.Rect(100, 100, 300, 300).Type(DRAWING).OnBackground(0).Nonsolid();
    d->blackAndWhite = 1;
    for (int y : {120, 180, 240}) f.list.Rect(110, y, 290, y + 20).Type(TEXT).OnBackground(0);
    ASSERT_EQ(f.a.MergeApposingAndOverlappingRegions(), 0);
    EXPECT_EQ(f.a.regions[1]->regionType, DRAWING);
    EXPECT_EQ(HiddenFlags(f.a), (std::vector<int>{0, 0, 1, 1, 1}));
  }
}

// A background of another band than the page becomes a photo, and text on it that stays inside is
// absorbed. A background with nothing on it is hidden, and the page itself is left as it was.
TEST(ScanBedPresentation, BackgroundsOfAnotherBandBecomePhotos) {
  Finished f;
  const int box = f.list.Rect(100, 100, 300, 300).Background(3).OnBackground(0).Index();
  const int inside = f.list.Rect(120, 120, 160, 160).Type(TEXT).OnBackground(box).Index();
  // Reaches 30 pixels past the box's right edge, which is why the merged photo ends at 330 and not
  // at 300.
  const int across = f.list.Rect(280, 200, 330, 240).Type(TEXT).OnBackground(box).Index();
  const int empty = f.list.Rect(400, 400, 500, 500).Background().OnBackground(0).Index();
  ASSERT_EQ(f.Present(2047, true, true, true), 0);
  EXPECT_TRUE(f.done);
  EXPECT_EQ(f.a.regions[0]->regionType, BACKGROUND);
  EXPECT_EQ(f.a.regions[0]->hidden, 0);
  EXPECT_EQ(f.a.regions[empty]->hidden, 1);
  EXPECT_EQ(f.a.regions[inside]->hidden, 1);
  // The text reaching out became a photo and merged into the box's photo.
  EXPECT_EQ(f.a.regions[across]->hidden, 1);
  EXPECT_EQ(f.a.regions[box]->regionType, PHOTO);
  EXPECT_EQ(Box(*f.a.regions[box]), (std::array<int, 4>{100, 100, 330, 300}));
}

// Links naming no region, a region without segments, a resolution of 0
// and an empty list: the step runs through.
TEST(ScanBedPresentation, BadInputRunsThrough) {
  {
    ScanBedAnalysis a;
    a.analysisLevel = 4;
    bool done = false, altered = false;
    ASSERT_EQ(a.AnalysisAlterRegionPresentationAfterZoning(2047, done, altered, true, true, true), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(a.regionCount, 0);
  }
  Finished f;
  f.a.xResolution = f.a.yResolution = 0;
  f.list.Rect(100, 100, 300, 300).Background(2).OnBackground(99);
  f.list.Rect(120, 120, 200, 200).Type(PHOTO).OnBackground(-7);
  f.list.Rect(150, 150, 250, 250).Type(TEXT).OnBackground(1);
  f.list.Rect(400, 400, 500, 500).Type(DRAWING).OnBackground(0);
  // Iterating over the addresses of the two fields lets the loop null the pointers in the region
  // itself, so no freed pointer is left for the step to read or for a later cleanup to free again.
  for (int32_t** segments : {&f.list[4]->scanLineRowEnds, &f.list[4]->scanLineXValues}) {
    AnalysisFree(*segments);
    *segments = nullptr;
  }
  ASSERT_EQ(f.Present(2047, true, true, true), 0);
  EXPECT_TRUE(f.done);
  EXPECT_EQ(f.a.regions[0]->regionType, BACKGROUND);
  // Indices 99 and -7 name no region. A background still visible afterwards must have a parent
  // index usable as a subscript.
  for (int i = 0; i < f.a.regionCount; ++i) {
    const int b = f.a.regions[i]->parentRegionIndex;
    if (f.a.regions[i]->regionType == BACKGROUND && f.a.regions[i]->hidden == 0) {
      EXPECT_TRUE(b >= 0 && b < f.a.regionCount) << i;
    }
  }
}

TEST(ScanBedPresentation, AllocationFailuresFailTheStep) {
  const int k = dravik_test::FailEachAllocationInTurn([](int k) {
    ResetAllocationFailureForTests();
    // Clears any pending failure so that building the list below cannot be what fails.
    FramedText f;
    f.list[0]->blackAndWhite = 0;
    f.list[0]->hidden = 1;  // the page is built anew
    f.list.Rect(290, 150, 360, 170).Type(TEXT).OnBackground(0);
    f.list.Rect(400, 400, 460, 460).Type(PHOTO).OnBackground(0);
    // Overlaps the photo by 20 by 20 pixels, so the list also gives the merge something to do
    // while allocations fail.
    f.list.Rect(440, 440, 520, 520).Type(DRAWING).OnBackground(0);
    // Armed only after the setup, so k applies to the step under test, and disarmed right after it
    // so that the checks can allocate.
    FailAllocationForTests(k);
    const int result = f.Present(2047, true, true, true);
    ResetAllocationFailureForTests();
    // A failed step must not also report itself done, or a caller looking only at done would take
    // a half-altered list for a finished one.
    if (result == -1) {
      EXPECT_FALSE(f.done) << k;
    }
    return result;
  });
  EXPECT_GT(k, 1);
}

// The painted letter page through the whole analysis and the presentation
// the image finder asks for.
TEST(ScanBedPresentation, PaintedPageEndToEnd) {
  for (int dpi : {75, 150})
    for (double degrees : {0.0, 3.0}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, " << degrees << " degrees");
      dravik_test::Page page(dpi, degrees, false);
      ScanBedAnalysis a;
      ASSERT_EQ(a.InternalizeScannerData(dpi, page.bed.Width(), page.bed.Height(), page.bed.Data()), 0);
      bool done = false, altered = false;
      // The order is fixed: the scan data is loaded, then analysed into regions, and only then can
      // their presentation be altered.
      ASSERT_EQ(a.AnalysisNew(kAllRegionTypesMask, done), 0);
      ASSERT_EQ(a.AnalysisAlterRegionPresentationAfterZoning(2047, done, altered, true, true, true), 0);
      SCOPED_TRACE(dravik_test::Describe(a));
      EXPECT_TRUE(done);
      EXPECT_TRUE(altered);
      ASSERT_GE(a.regionCount, 2);
      const ScanBedRegion& p = *a.regions[0];
      EXPECT_EQ(p.regionType, BACKGROUND);
      EXPECT_EQ(p.blackAndWhite, 1);
      EXPECT_EQ(p.hidden, 0);
      int text = 0, images = 0, visible = 0;
      for (int i = 1; i < a.regionCount; ++i) {
        const ScanBedRegion& r = *a.regions[i];
        // Regions keep their places, hidden ones too, which is what lets parentRegionIndex serve
        // as a subscript below.
        EXPECT_EQ(r.sourceIndex, i);
        if (r.hidden == 1) continue;
        ++visible;
        if (r.regionType == BACKGROUND) {
          const int b = r.parentRegionIndex;
          ASSERT_TRUE(b >= 0 && b < a.regionCount) << i;
          // A visible background may lie on the page, on another background or in a frame that is
          // still an outline, but not on ordinary content.
          EXPECT_TRUE(b == 0 || a.regions[b]->regionType == BACKGROUND || a.regions[b]->isOutlining == 1) << i;
        }
        text += r.regionType == TEXT;
        if (r.regionType == PHOTO || r.regionType == DRAWING) {
          ++images;
          EXPECT_TRUE(page.CentredIn(r, dravik_test::Page::kPhoto)) << i;
        }
      }
      // The patch and the text, nothing else: the rows of both blocks, or
      // fewer pieces where the shaping has gathered rows into blocks.
      EXPECT_EQ(images, 1);
      EXPECT_GE(text, 2);
      // Visible backgrounds are counted in visible but in neither other total, so the equality
      // also rules out any background besides the page, which the loop skips by starting at 1.
      EXPECT_EQ(text + images, visible);
    }
}

}  // namespace

/*
 * Checks the steps that fill in per-region values once a region list exists: parents of
 * backgrounds, Z-orders, the page mark, photo histograms and the black-and-white reassessment,
 * then all of them through `AssignRegionSpecificVariables`. The first three are table-driven: a
 * case builds a list, one step runs, and one field is read back as a column in list order. The
 * histogram and reassessment tests need pixels, so they work on beds with filled planes. The steps
 * depend on each other's results, as Z-orders follow the parent links and the page mark uses both,
 * so the table cases set by hand whatever an earlier step would have supplied.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/PaintedRegionLists.h"
#include "tests/Dravik/scanbed/RegionColumns.h"

namespace {

using dravik_test::PaintedList;
using dravik_test::RegionList;

// The bed of every table case; a `Rect(0, 0, kW, kH)` covers it exactly and is what the case names
// call full-page.
constexpr int kW = 638, kH = 825;

std::vector<int> Parents(const ScanBedAnalysis& a) {
  return dravik_test::Column(a, &ScanBedRegionFields::parentRegionIndex);
}
std::vector<int> ZOrders(const ScanBedAnalysis& a) { return dravik_test::Column(a, &ScanBedRegionFields::zOrder); }
// The page mark is kept in `blackAndWhite`: on a background 1 means the page, while on a drawing
// the same 1 means black-and-white and 2 a rule.
std::vector<int> Marks(const ScanBedAnalysis& a) { return dravik_test::Column(a, &ScanBedRegionFields::blackAndWhite); }

// `expected` has one value per region, in the order `build` adds them, so its indices are also
// those that `OnBackground` refers to.
struct ListCase {
  std::string name;
  std::function<void(RegionList&)> build;
  std::vector<int> expected;
};

// Builds each case's list, runs the step and compares what `read` reads.
void RunCases(const std::vector<ListCase>& cases, int (ScanBedAnalysis::*step)(),
              std::vector<int> (*read)(const ScanBedAnalysis&)) {
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScanBedAnalysis a;
    RegionList list(a, kW, kH);
    c.build(list);
    // A failed assertion leaves this helper, so the cases after it do not run; a wrong column
    // merely reports and goes on.
    ASSERT_EQ((a.*step)(), 0);
    EXPECT_EQ(read(a), c.expected);
  }
}

TEST(ScanBedBackgroundTree, RootAndUnrootedBackgrounds) {
  // A background is self-rooted when its parent is its own index. In the first case region 1 is,
  // so it becomes the parent of region 0 (-1) and of region 2 (99, outside the list of five);
  // region 3 keeps 0 because region 0 is a background.
  const std::vector<ListCase> cases = {
      {"one self-rooted background roots the unrooted ones",
       [](RegionList& l) {
         l.Rect(0, 0, 300, 300).Type(BACKGROUND).OnBackground(-1);
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(10, 10, 50, 50).Type(BACKGROUND).OnBackground(99);
         l.Rect(60, 60, 90, 90).Type(BACKGROUND).OnBackground(0);  // a valid background of its own
         l.Rect(100, 100, 120, 120).Type(TEXT).OnBackground(-1);   // not a background: kept
       },
       {1, 1, 1, 0, -1}},
      {"of two equal full-page backgrounds the later is the root",
       [](RegionList& l) {
         // The losing self-rooted background is hung on the root as well: region 0 goes from
         // parent 0 to parent 1.
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(10, 10, 50, 50).Type(BACKGROUND).OnBackground(-1);
       },
       {1, 1, 1}},
      {"one full-page background among self-rooted ones",
       [](RegionList& l) {
         l.Rect(0, 0, 600, 800).Background();
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(0, 0, 600, 800).Background();
       },
       {1, 1, 1}},
      {"self-rooted, none full-page: the largest, the first of equals",
       [](RegionList& l) {
         // The last two both cover 400 × 400, and the earlier one wins, unlike full-page
         // backgrounds, where the later does.
         l.Rect(0, 0, 100, 100).Background();
         l.Rect(0, 0, 400, 400).Background();
         l.Rect(100, 100, 500, 500).Background();
       },
       {1, 1, 1}},
      {"none self-rooted: the largest, the first of equals",
       [](RegionList& l) {
         // The chosen background keeps its own -1 here: it becomes the parent of the others
         // without being made self-rooted.
         l.Rect(0, 0, 100, 100).Type(BACKGROUND).OnBackground(-1);
         l.Rect(0, 0, 400, 400).Type(BACKGROUND).OnBackground(-1);
         l.Rect(100, 100, 500, 500).Type(BACKGROUND).OnBackground(50);
       },
       {1, -1, 1}},
      {"hidden backgrounds take no part",
       [](RegionList& l) {
         // Although it is full-page, the hidden one is neither chosen as root nor given a new
         // parent, so the 100 × 100 one takes region 2.
         l.Rect(0, 0, kW, kH).Background().Hidden();
         l.Rect(0, 0, 100, 100).Background();
         l.Rect(0, 0, 50, 50).Type(BACKGROUND).OnBackground(-1);
       },
       {0, 1, 1}},
      {"no background: nothing changes",
       [](RegionList& l) {
         l.Rect(0, 0, 100, 100).Type(TEXT).OnBackground(-1);
         l.Rect(0, 0, 50, 50).Type(PHOTO).OnBackground(7);
       },
       {-1, 7}},
  };
  RunCases(cases, &ScanBedAnalysis::AssignBackgroundRegionsToBackgrounds, Parents);
}

TEST(ScanBedZOrders, DepthsAlongTheTree) {
  const std::vector<ListCase> cases = {
      {"no surface region: every Z-order 0",
       [](RegionList& l) {
         // The type alone does not make a surface; `Background()` does, and so does `Outlining()`
         // on the frame further down.
         l.Rect(0, 0, kW, kH).Type(BACKGROUND).OnBackground(0);
         l.Rect(10, 10, 50, 50).Type(TEXT).OnBackground(0);
         l.Rect(20, 20, 30, 30).Type(TEXT).OnBackground(1);
       },
       {0, 0, 0}},
      {"content on a background on the root",
       [](RegionList& l) {
         // Depth is the number of links up to the root: region 2 lies on 1, which lies on 0, hence
         // 2.
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(10, 10, 300, 300).Background().OnBackground(0);
         l.Rect(20, 20, 60, 60).Type(TEXT).OnBackground(1);
         l.Rect(400, 400, 460, 460).Type(PHOTO).OnBackground(0);
         l.Rect(30, 30, 50, 50).Type(TEXT).OnBackground(1).Hidden();  // hidden regions too
       },
       {0, 1, 2, 1, 2}},
      {"a frame deepens what lies in it",
       [](RegionList& l) {
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(10, 10, 300, 300).Type(DRAWING).Outlining().OnBackground(0);
         l.Rect(20, 20, 60, 60).Type(TEXT).OnBackground(1);
       },
       {0, 1, 2}},
      {"no self-rooted surface: every surface is a root",
       [](RegionList& l) {
         // The two surfaces name each other as parent. With no self-rooted one to start from, both
         // count as depth 0 and the text on region 1 gets 1.
         l.Rect(0, 0, 300, 300).Background().OnBackground(1);
         l.Rect(0, 0, 200, 200).Background().OnBackground(0);
         l.Rect(20, 20, 60, 60).Type(TEXT).OnBackground(1);
       },
       {0, 0, 1}},
      {"links outside the list and rings of surfaces end at 0",
       [](RegionList& l) {
         // A root exists here, so regions 1 and 2, which again name each other, are no roots
         // themselves. Their chain never reaches region 0, and they and the text on region 2 end
         // at 0.
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(10, 10, 50, 50).Background().OnBackground(2);
         l.Rect(60, 60, 90, 90).Background().OnBackground(1);
         l.Rect(100, 100, 120, 120).Type(TEXT).OnBackground(99);
         l.Rect(130, 130, 140, 140).Type(TEXT).OnBackground(-3);
         l.Rect(150, 150, 160, 160).Type(TEXT).OnBackground(2);
       },
       {0, 0, 0, 0, 0, 0}},
  };
  RunCases(cases, &ScanBedAnalysis::AssignZOrdersToRegions, ZOrders);
}

TEST(ScanBedPageMark, TheFirstBackgroundEverythingLiesOnOrOverlaps) {
  const std::vector<ListCase> cases = {
      {"the root with the content on it; other marks cleared on backgrounds only",
       [](RegionList& l) {
         // The text reaches region 0 in two steps, 2 to 1 to 0, which its Z-order 2 allows, and
         // the drawing in one. Region 1 loses its preset mark, while the drawing keeps its 1.
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(10, 10, 300, 300).Background().OnBackground(0);
         l[l.Count() - 1]->blackAndWhite = 1;
         l.Rect(20, 20, 60, 60).Type(TEXT).OnBackground(1);
         l[l.Count() - 1]->zOrder = 2;
         l.Rect(400, 400, 460, 460).Type(DRAWING).OnBackground(0);
         l[l.Count() - 1]->blackAndWhite = 1;
         l[l.Count() - 1]->zOrder = 1;
       },
       {1, 0, 0, 1}},
      {"no BACKGROUND at Z-order 0: no page",
       [](RegionList& l) {
         // The preset mark is cleared even though no region takes it over.
         l.Rect(0, 0, kW, kH).Background();
         l[l.Count() - 1]->zOrder = 1;
         l[l.Count() - 1]->blackAndWhite = 1;
         l.Rect(20, 20, 60, 60).Type(TEXT).OnBackground(0);
       },
       {0, 0}},
      {"content neither on nor over the first: the second",
       [](RegionList& l) {
         // The text at 300 ... 360 lies clear of this 100 × 100 box and has no parent, so the
         // first candidate fails and the full-page one is taken.
         l.Rect(0, 0, 100, 100).Background();
         l.Rect(0, 0, kW, kH).Background();
         l.Rect(300, 300, 360, 360).Type(TEXT).OnBackground(-1);  // overlaps region 1 only
         l.Rect(200, 500, 260, 560).Type(JUNK).OnBackground(-1);  // junk does not count
       },
       {0, 1, 0, 0}},
      {"a region reaching the page only past its own depth",
       [](RegionList& l) {
         // The photo reaches region 0 in one step, but the text may take none and its box does not
         // overlap region 0 either. One such region is enough to leave the list without a page.
         l.Rect(0, 0, 100, 100).Background();
         l.Rect(200, 200, 300, 300).Type(PHOTO).OnBackground(0);
         l[l.Count() - 1]->zOrder = 1;
         l.Rect(220, 220, 240, 240).Type(TEXT).OnBackground(1);  // its Z-order 0 allows no step
       },
       {0, 0, 0}},
  };
  RunCases(cases, &ScanBedAnalysis::AssignEPAGE, Marks);
}

// A 24-bit bed whose gray plane holds 50 inside the middle nine tenths of a
// photo over x 10 ... 109 and rows 0 ... 99, 200 elsewhere; red 60, green
// 70, blue 80 in the same middle.
struct ColourBed {
  ScanBedAnalysis a;
  // Declared after `a` because it is built on it, and members are initialised in the order of
  // their declaration.
  RegionList list{a, 200, 150};
  ColourBed() {
    const std::size_t n = 200 * 150;
    for (unsigned char** plane : {&a.grayPlane, &a.redPlane, &a.greenPlane, &a.bluePlane}) {
      *plane = AnalysisNew<unsigned char>(n);
      dravik_test::RequireForRegionList(*plane != nullptr, "no memory for a plane");
    }
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        // A twentieth is cut from each side of the 100 × 100 box: 10 ... 109 becomes 15 ... 104
        // and 0 ... 99 becomes 5 ... 94, which leaves 90 × 90 = 8100 pixels.
        const bool middle = x >= 15 && x <= 104 && y >= 5 && y <= 94;
        const std::size_t i = static_cast<std::size_t>(y) * 200 + x;
        // Each plane has its own value, so a histogram counted from the wrong plane would miss its
        // bin; gray 50 is below all three colours and cannot be a mean of them.
        a.grayPlane[i] = middle ? 50 : 200;
        a.redPlane[i] = middle ? 60 : 200;
        a.greenPlane[i] = middle ? 70 : 200;
        a.bluePlane[i] = middle ? 80 : 200;
      }
  }
};

TEST(ScanBedPhotoHistograms, TheMiddleOfRowsAndSegments) {
  ColourBed bed;
  RegionList& l = bed.list;
  l.Rect(10, 0, 110, 100).Type(PHOTO);
  l.Rect(10, 0, 110, 100).Type(DRAWING).Color();
  l.Rect(10, 0, 110, 100).Type(DRAWING).Color();
  l[l.Count() - 1]->blackAndWhite = 2;  // a rule keeps its histograms
  l.Rect(10, 0, 110, 100).Type(DRAWING);  // a drawing without colour too
  l.Rect(10, 0, 110, 100).Type(TEXT);
  // Bins 0 to 2 start out filled, so a recount that did not clear them first would leave the 1 in
  // bin 0. The same 1 later shows that regions 2 to 4 were not recounted.
  for (int i = 0; i < l.Count(); ++i) l[i].Histograms({1, 2, 3}, {4}, {5}, {6});
  ASSERT_EQ(bed.a.RecreateHistogramsForPhotos(), 0);
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const ScanBedRegion& r = *bed.a.regions[i];
    EXPECT_EQ(r.grayHistogram[50], 90 * 90);
    EXPECT_EQ(r.redHistogram[60], 90 * 90);
    EXPECT_EQ(r.greenHistogram[70], 90 * 90);
    EXPECT_EQ(r.blueHistogram[80], 90 * 90);
    // The 200s lie in the margin around the middle; one of them in the histogram would mean that
    // the cut was not made.
    EXPECT_EQ(r.grayHistogram[200], 0);
    EXPECT_EQ(r.grayHistogram[0], 0);
    EXPECT_EQ(r.histogramBins, 256);
  }
  for (int i : {2, 3, 4}) EXPECT_EQ(bed.a.regions[i]->grayHistogram[0], 1) << i;

  // On 8 bits only the gray histogram is counted; other depths and an
  // empty bed change nothing.
  bed.a.bitsPerPixel = 8;
  ASSERT_EQ(bed.a.RecreateHistogramsForPhotos(), 0);
  // Still 8100 after a second recount, so counts do not add up over calls. The red histogram is
  // emptied although it is not counted again.
  EXPECT_EQ(bed.a.regions[0]->grayHistogram[50], 90 * 90);
  EXPECT_EQ(bed.a.regions[0]->redHistogram[60], 0);
  l[0].Histograms({9});
  bed.a.bitsPerPixel = 16;
  ASSERT_EQ(bed.a.RecreateHistogramsForPhotos(), 0);
  // Back to a depth that is counted, so the missing columns alone must stop the recount.
  bed.a.bitsPerPixel = 24;
  bed.a.columns = 0;
  ASSERT_EQ(bed.a.RecreateHistogramsForPhotos(), 0);
  EXPECT_EQ(bed.a.regions[0]->grayHistogram[0], 9);
}

TEST(ScanBedPhotoHistograms, BoxesPastTheBedAndMissingSegments) {
  ColourBed bed;
  RegionList& l = bed.list;
  l.Rect(150, 100, 260, 200).Type(PHOTO);  // reaches past the bed's right and bottom edges
  l.Rect(10, 10, 50, 50).Type(PHOTO);
  AnalysisFree(l[1]->scanLineXValues);
  // The region stays in the list without segments; the step must pass it with nothing counted and
  // still return 0.
  l[1]->scanLineXValues = nullptr;
  ASSERT_EQ(bed.a.RecreateHistogramsForPhotos(), 0);
  long total = 0;
  for (int v = 0; v < 256; ++v) total += bed.a.regions[0]->grayHistogram[v];
  EXPECT_GT(total, 0);
  // Of the 110 × 100 box, x 150 ... 199 and rows 100 ... 149 are on the bed, so at most 2500
  // pixels may be counted.
  EXPECT_LE(total, 50 * 50);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(bed.a.regions[1]->grayHistogram[v], 0);
}

// Black-and-white reassessment on the painted 8-bit bed at 75 dpi: the
// page is a background of the lid's band, so lid pixels are not foreground.
struct ModalityBed : PaintedList {
  ModalityBed() : PaintedList(400, 300, 75) { list.Rect(0, 0, 400, 300).Background(); }
  // A region of thin strokes whose box is given zero area.
  ScanBedRegion& ZeroAreaStroke(SCANBED_REGION_TYPE type, int gray) {
    Paint(50, 50, 80, 52, gray);
    ScanBedRegion& r = *list.Rect(50, 50, 80, 52).Type(type).OnBackground(0);
    // Set after the region is built: the segments keep the painted 30 × 2 stroke while width and
    // thus area are 0, so a share of the box cannot be worked out by division.
    r.xMin = r.xMax;  // its segments still meet the background's
    return r;
  }
  // Chart axes two pixels wide in `gray`: 3 % of their box.
  ScanBedRegion& ThinAxes(SCANBED_REGION_TYPE type, int gray) {
    Paint(50, 50, 52, 250, gray);
    Paint(50, 248, 350, 250, gray);
    // The outline follows the L of the two strokes just painted, six corners and the closing one.
    // The empty quarter between the axes is therefore in the box but not in the region; paint and
    // outline must be changed together.
    return *list.Polygon({50, 52, 52, 350, 350, 50, 50}, {50, 50, 248, 248, 250, 250, 50}).Type(type).OnBackground(0);
  }
};

TEST(ScanBedModalityReassessment, ZeroAreaBoxesAndSparseForeground) {
  {
    SCOPED_TRACE("thin axes in ink, a small foreground of their box: black-and-white");
    ModalityBed bed;
    ScanBedRegion& r = bed.ThinAxes(DRAWING, 30);
    ASSERT_EQ(bed.a.ReassessDrawingRegionModalities(), 0);
    EXPECT_EQ(r.blackAndWhite, 1);
    EXPECT_EQ(r.nonsolid, 1);
  }
  {
    SCOPED_TRACE("the same as a photo becomes a drawing");
    ModalityBed bed;
    ScanBedRegion& r = bed.ThinAxes(PHOTO, 30);
    // The probabilities start firmly on the photo's side, so a change of type that left them alone
    // would fail the last check.
    r.photoPValue = 0.9;
    r.drawingPValue = 0.1;
    ASSERT_EQ(bed.a.ReassessDrawingRegionModalities(), 0);
    EXPECT_EQ(r.regionType, DRAWING);
    EXPECT_GT(r.drawingPValue, r.photoPValue);
  }
  {
    // Strokes of the lid's gray are no ink: a box of no area gives no fill
    // to weigh them by, and by their own share (too few pixels) they stay.
    SCOPED_TRACE("a zero-area box of short segments, mostly background: unchanged");
    ModalityBed bed;
    ScanBedRegion& r = bed.ZeroAreaStroke(DRAWING, dravik_test::kLid);
    ASSERT_EQ(bed.a.ReassessDrawingRegionModalities(), 0);
    EXPECT_EQ(r.blackAndWhite, 0);
  }
  {
    SCOPED_TRACE("mostly foreground: unchanged");
    ModalityBed bed;
    ScanBedRegion& r = bed.ZeroAreaStroke(PHOTO, 20);
    ASSERT_EQ(bed.a.ReassessDrawingRegionModalities(), 0);
    EXPECT_EQ(r.blackAndWhite, 0);
    EXPECT_EQ(r.regionType, PHOTO);
  }
  {
    SCOPED_TRACE("resolution 0: nothing is judged");
    ModalityBed bed;
    ScanBedRegion& r = bed.ZeroAreaStroke(DRAWING, dravik_test::kLid);
    bed.a.xResolution = bed.a.yResolution = 0;
    ASSERT_EQ(bed.a.ReassessDrawingRegionModalities(), 0);
    EXPECT_EQ(r.blackAndWhite, 0);
  }
  {
    SCOPED_TRACE("a background and a rule keep their marks");
    ModalityBed bed;
    ScanBedRegion& background = *bed.list.Rect(100, 100, 200, 200).Background().OnBackground(0);
    ScanBedRegion& rule = bed.ZeroAreaStroke(DRAWING, dravik_test::kLid);
    // Marked 2 before the step, which must pass over rules whatever their pixels look like.
    rule.blackAndWhite = 2;
    ASSERT_EQ(bed.a.ReassessDrawingRegionModalities(), 0);
    EXPECT_EQ(background.blackAndWhite, 0);
    EXPECT_EQ(rule.blackAndWhite, 2);
    EXPECT_EQ(bed.a.regions[0]->blackAndWhite, 0);
  }
}

TEST(ScanBedModalityReassessment, BilevelRegionsOfTwoPeaks) {
  // Half ink, half paper: two peaks hold every pixel.
  auto twoPeaks = [](int size) {
    std::vector<int> h(256, 0);
    h[20] = size / 2;
    // Taking the rest rather than a second half keeps the total at `size` for odd sizes: 101 gives
    // 50 and 51.
    h[240] = size - size / 2;
    return h;
  };
  for (bool colourDrawingOnIt : {false, true}) {
    SCOPED_TRACE(colourDrawingOnIt ? "a drawing not yet black-and-white on it" : "alone");
    ModalityBed bed;
    dravik_test::RegionSpec text = bed.list.Rect(100, 100, 200, 160).Type(TEXT).OnBackground(0).Nonsolid();
    // The bins must add up to the region's own pixel count, otherwise the two peaks would not hold
    // all of it.
    text.Histograms(twoPeaks(text->sizeInPixels));
    if (colourDrawingOnIt) {
      // Its parent is the text region, not the page. One drawing on it that is not black-and-white
      // keeps the text from being marked.
      dravik_test::RegionSpec d = bed.list.Rect(120, 110, 140, 130).Type(DRAWING).OnBackground(text.Index());
      bed.Paint(120, 110, 140, 130, 20);
      d->nonsolid = 1;
      d.Histograms({});
    }
    ASSERT_EQ(bed.a.ReassessDrawingRegionModalities(), 0);
    EXPECT_EQ(text->blackAndWhite, colourDrawingOnIt ? 0 : 1);
  }
}

TEST(ScanBedRegionVariables, StepsInOrderOverTheList) {
  ModalityBed bed;
  bed.list.Rect(100, 100, 200, 160).Type(TEXT).OnBackground(-1);
  bed.list.Rect(0, 0, 400, 300).Type(BACKGROUND).OnBackground(-1);
  // `Type(BACKGROUND)` does not set this flag, and without it the region would not count as a
  // surface.
  bed.list[2]->isBackground = 1;
  // Numbers that cannot match a position, 40 to 42, so the loop below proves that the step
  // renumbers the regions.
  for (int i = 0; i < bed.list.Count(); ++i) bed.list[i]->sourceIndex = 40 + i;
  ASSERT_EQ(bed.a.AssignRegionSpecificVariables(), 0);
  for (int i = 0; i < bed.a.regionCount; ++i) {
    const ScanBedRegion& r = *bed.a.regions[i];
    EXPECT_EQ(r.sourceIndex, i);
    EXPECT_NE(r.grayHistogram, nullptr) << i;
  }
  // The self-rooted page roots the unrooted background; the page is marked.
  EXPECT_EQ(Parents(bed.a), (std::vector<int>{0, -1, 0}));
  // Region 2 gets depth 1 only if its parent was set to 0 before the Z-orders were worked out. The
  // text keeps parent -1 and depth 0, and counts for the page mark by overlapping it.
  EXPECT_EQ(ZOrders(bed.a), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(bed.a.regions[0]->blackAndWhite, 1);

  ScanBedAnalysis empty;
  EXPECT_EQ(empty.AssignRegionSpecificVariables(), 0);
}

TEST(ScanBedRegionVariables, AllocationFailuresFailTheStep) {
  const int k = dravik_test::FailEachAllocationInTurn([](int k) {
    // Building the bed allocates too, so no failure may be armed until it stands. Armed just
    // before the step, `k` counts the step's own allocations; a fresh bed each round keeps a
    // half-finished step from affecting the next.
    ResetAllocationFailureForTests();
    ModalityBed bed;
    bed.list.Rect(100, 100, 200, 160).Type(PHOTO).OnBackground(0);
    bed.ZeroAreaStroke(PHOTO, dravik_test::kLid);
    for (int i = 0; i < bed.list.Count(); ++i) bed.list[i].Histograms({});
    FailAllocationForTests(k);
    const int result = bed.a.AssignRegionSpecificVariables();
    ResetAllocationFailureForTests();
    return result;
  });
  EXPECT_GT(k, 1);
}

}  // namespace

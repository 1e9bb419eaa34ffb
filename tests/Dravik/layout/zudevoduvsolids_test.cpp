/*
 * Checks how solid black areas of a gray page become regions, how content on white fields inside
 * them is picked up, and how solid outlines are straightened. The tests of the whole phase paint a
 * page, load it and call ZudevoduvFindSolids, then read the region list, where region 0 is the
 * solid or candidate and later entries come from its interior. The others build regions by hand
 * with the RegionBuilder helpers and call a single step. Expected sizes and limits follow from the
 * painted rectangles, whose right and lower edges are exclusive.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::MapPainter;

// A gray page (ink 0 on 255) at `dpi`, thresholded at 128.
void Load(ZudevoduvAnalysis& a, MapPainter& page, int dpi) {
  // ASSERT_EQ works in a function returning void, which is why loading reports through the test
  // and not through a result. A test that wants another resolution must set it after this helper.
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, page.Width(), page.Height(), dpi, dpi, page.Data()), 0);
  a.m_resolution = dpi;
  a.m_gray_threshold = 128;
}

// Creates regions without an outline; the caller gives each its shape before a step uses it. The
// array and the regions come from the Analysis allocator, like those the phase makes itself.
void MakeRegions(ZudevoduvAnalysis& a, int count) {
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(count);
  for (int i = 0; i < count; ++i) a.m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
  a.m_number_of_polygon_regions = count;
}

// A 4 × 5 inch frame at 100 dpi whose white 2 × 3 inch interior holds eight
// bars of text.
void PaintFramedParagraph(MapPainter& page) {
  // The order matters, as each rectangle paints over the one before: black frame, white interior,
  // then bars. The bars are 12 pixels high and 24 apart; the last ends at 350, well above the
  // interior's lower edge at 450.
  page.Ink(0).Rect(50, 50, 450, 550);
  page.Ink(255).Rect(150, 150, 350, 450);
  page.Ink(0);
  for (int k = 0; k < 8; ++k) page.Rect(170, 170 + 24 * k, 330, 182 + 24 * k);
}

// One painted page and what the phase must make of it; `paint` draws on an all-white page.
struct SolidCase {
  const char* name;
  int dpi, width, height;
  std::function<void(MapPainter&)> paint;
  int mode;
  int regions;   // after the phase
  bool solid;    // of region 0
  int size;      // of region 0 (-1: not checked)
};

TEST(ZudevoduvFindSolids, SolidTestTable) {
  const std::vector<SolidCase> cases = {
      {"filled 2x2 in", 100, 400, 400, [](MapPainter& p) { p.Ink(0).Rect(100, 100, 300, 300); }, 0, 1, true, 40000},
      {"half filled 2x2 in", 100, 400, 400,
       [](MapPainter& p) {
         // A checkerboard: half the pixels are black, evenly spread, so the outline is found but
         // the area is not solid.
         for (int y = 100; y < 300; ++y)
           for (int x = 100; x < 300; ++x)
             if ((x + y) % 2 == 0) p.At(x, y) = 0;
       },
       0, 1, false, -1},
      // Per 10 × 10 cell a white hole of 5 × 7: f = 0.65, d = 1.4625.
      {"1.5x1.5 in at f 0.65", 100, 300, 300,
       [](MapPainter& p) {
         // The side of 150 is a whole number of cells, so the share is exact: each cell loses 35
         // of 100 pixels, leaving 0.65, and 0.65 × 2.25 square inches = 1.4625. The expected size
         // of 22500 is the full 150 × 150, holes included.
         p.Ink(0).Rect(75, 75, 225, 225);
         for (int y = 0; y < 150; ++y)
           for (int x = 0; x < 150; ++x)
             if (x % 10 >= 2 && x % 10 <= 6 && y % 10 >= 1 && y % 10 <= 7) p.At(75 + x, 75 + y) = 255;
       },
       // Its holes smear into one white field, whose black is content.
       0, 2, true, 22500},
      // 4 × 5 = 20 pixels against a minimum of 81; the 10 × 10 block stays.
      {"speck at 300 dpi", 300, 600, 600,
       [](MapPainter& p) {
         p.Ink(0).Rect(200, 200, 204, 205);
         p.Rect(300, 400, 310, 410);
       },
       // The kept block is all black: 1 - (1 - f) / s = 1 makes it solid.
       0, 1, true, 100},
      {"tile-aligned square", 100, 300, 300, [](MapPainter& p) { p.Ink(0).Rect(100, 100, 200, 200); }, 1, 1, true,
       10000},
      {"tile mode, half filled", 100, 300, 300,
       [](MapPainter& p) {
         // The same half-black pattern as in mode 0 must be refused when the solids are sought by
         // tiles.
         for (int y = 100; y < 200; ++y)
           for (int x = 100; x < 200; ++x)
             if ((x + y) % 2 == 0) p.At(x, y) = 0;
       },
       1, 1, false, -1},
  };
  for (const SolidCase& c : cases) {
    SCOPED_TRACE(c.name);
    MapPainter page(c.width, c.height, 1, 255);
    c.paint(page);
    ZudevoduvAnalysis a;
    Load(a, page, c.dpi);
    a.m_solids_mode = c.mode;
    ASSERT_EQ(a.ZudevoduvFindSolids(), 0);
    // The count is asserted before region 0 is read, since a phase that found nothing would leave
    // no region there.
    ASSERT_EQ(a.m_number_of_polygon_regions, c.regions);
    EXPECT_EQ(a.m_polygon_regions[0]->m_Solidflag, c.solid);
    if (c.size >= 0) {
      EXPECT_EQ(a.m_polygon_regions[0]->m_Sizeinpixels, c.size);
    }
    // Every block was scrubbed from the region map.
    for (int i = 0; i < a.m_number_of_pixels; ++i) ASSERT_NE(a.m_region_map[i], a.m_black_label);
  }
}

TEST(ZudevoduvFindSolids, ParagraphInsideASolidFrameBecomesRegions) {
  MapPainter page(500, 600, 1, 255);
  PaintFramedParagraph(page);
  ZudevoduvAnalysis a;
  Load(a, page, 100);
  ASSERT_EQ(a.ZudevoduvFindSolids(), 0);
  // The frame and its eight bars.
  ASSERT_EQ(a.m_number_of_polygon_regions, 9);
  RegionPolygon& frame = *a.m_polygon_regions[0];
  EXPECT_TRUE(frame.m_Solidflag);
  EXPECT_EQ(frame.m_Regionmodality, 3);
  EXPECT_EQ(frame.m_Xmin, 50);
  EXPECT_EQ(frame.m_Ymax, 550);
  // The bars follow the frame from top to bottom. Bar 1 is painted at 170 ... 330 × 170 ... 182,
  // so a smear of 5 allows 165 ... 335 × 165 ... 187, and each further bar lies 24 lower. The
  // white between two bars is 12 pixels high, more than the smear, so they do not join.
  for (int k = 1; k < 9; ++k) {
    SCOPED_TRACE(k);
    const RegionPolygon& bar = *a.m_polygon_regions[k];
    EXPECT_FALSE(bar.m_Solidflag);
    // The bars in image coordinates, smeared by 5 pixels at most.
    EXPECT_GE(bar.m_Xmin, 165);
    EXPECT_LE(bar.m_Xmax, 335);
    EXPECT_GE(bar.m_Ymin, 165 + 24 * (k - 1));
    EXPECT_LE(bar.m_Ymax, 187 + 24 * (k - 1));
    // Counts the pixels again from the region's row segments, which shows that the stored size and
    // the outline agree after the move to image coordinates.
    int size = 0;
    a.ZudevoduvCalculateSizeInPixels(bar.m_Pyrange, a.m_width, a.m_height, bar.m_Xcoordinates, size);
    EXPECT_EQ(size, bar.m_Sizeinpixels);
  }
  int count = 0;
  ASSERT_EQ(a.ZudevoduvFindWhitespaceRegionsWithinRegion(0, count), 0);
  EXPECT_EQ(count, 1);
}

TEST(ZudevoduvFindSolids, NoResolutionAndASecondRun) {
  // Without a resolution nothing is too small and nothing has an area, so
  // nothing is solid; a second run replaces the regions of the first.
  MapPainter page(600, 600, 1, 255);
  // This block has 4 × 5 = 20 pixels, the size that is dropped as a speck at 300 dpi; here it is
  // kept and comes first.
  page.Ink(0).Rect(200, 200, 204, 205);
  page.Rect(300, 300, 500, 500);
  ZudevoduvAnalysis a;
  Load(a, page, 300);
  // Set after loading, because Load stores its dpi in this field.
  a.m_resolution = 0;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(a.ZudevoduvFindSolids(), 0);
    ASSERT_EQ(a.m_number_of_polygon_regions, 2);
    EXPECT_EQ(a.m_polygon_regions[0]->m_Sizeinpixels, 20);
    EXPECT_FALSE(a.m_polygon_regions[0]->m_Solidflag);
    EXPECT_FALSE(a.m_polygon_regions[1]->m_Solidflag);
  }
}

TEST(ZudevoduvFindSolids, AnEmptyWhiteFieldIsNotAdopted) {
  // The same frame without the paragraph: the white field qualifies, but
  // holds no content.
  MapPainter page(500, 600, 1, 255);
  page.Ink(0).Rect(50, 50, 450, 550);
  page.Ink(255).Rect(150, 150, 350, 450);
  ZudevoduvAnalysis a;
  Load(a, page, 100);
  ASSERT_EQ(a.ZudevoduvFindSolids(), 0);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  // Modality 3 is what the frame receives when its white field yields content, so an empty field
  // must not lead to it.
  EXPECT_NE(a.m_polygon_regions[0]->m_Regionmodality, 3);
}

TEST(ZudevoduvFindSolids, EveryAllocationFailureIsCleanedUp) {
  MapPainter page(500, 600, 1, 255);
  PaintFramedParagraph(page);
  const int k = dravik_test::FailEachAllocationInTurn([&](int k) {
    ZudevoduvAnalysis a;
    // Loading must succeed, so the failure is switched off first and armed again afterwards; k
    // then counts the allocations of ZudevoduvFindSolids alone.
    ResetAllocationFailureForTests();
    Load(a, page, 100);
    FailAllocationForTests(k);
    return a.ZudevoduvFindSolids();
  });
  EXPECT_GT(k, 1);
}

TEST(ZudevoduvWhitespace, UnusableInputGivesNoArea) {
  MapPainter page(500, 600, 1, 255);
  PaintFramedParagraph(page);
  // Each entry spoils one thing in a good analysis and returns the region index to ask for, which
  // is 0 unless the index itself is the fault.
  const std::vector<std::pair<const char*, std::function<int(ZudevoduvAnalysis&)>>> cases = {
      {"index below range", [](ZudevoduvAnalysis&) { return -1; }},
      {"index beyond range", [](ZudevoduvAnalysis& a) { return a.m_number_of_polygon_regions; }},
      {"no threshold map",
       [](ZudevoduvAnalysis& a) {
         // Freed before it is cleared, as the analysis loses its hold on the memory once the
         // pointer is null.
         AnalysisFree(a.m_threshold_map);
         a.m_threshold_map = nullptr;
         return 0;
       }},
      {"bounds outside the image",
       [](ZudevoduvAnalysis& a) {
         a.m_polygon_regions[0]->m_Xmax = a.m_width + 1;
         return 0;
       }},
      {"no segments",
       [](ZudevoduvAnalysis& a) {
         AnalysisFree(a.m_polygon_regions[0]->m_Pyrange);
         a.m_polygon_regions[0]->m_Pyrange = nullptr;
         return 0;
       }},
      {"empty box",
       [](ZudevoduvAnalysis& a) {
         a.m_polygon_regions[0]->m_Xmax = a.m_polygon_regions[0]->m_Xmin;
         return 0;
       }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    ZudevoduvAnalysis a;
    Load(a, page, 100);
    // The maps and smear lengths the whitespace step relies on are prepared by hand here, since
    // ZudevoduvFindSolids is not run.
    ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
    a.ZudevoduvDetermineSmearingFactors();
    MakeRegions(a, 1);
    dravik_test::SetRectangle(*a.m_polygon_regions[0], 50, 50, 450, 550, a.m_height, a.m_width);
    const int n = spoil(a);
    // Starts at a value other than 0, so the check proves that the count was written.
    int count = 7;
    EXPECT_EQ(a.ZudevoduvFindWhitespaceRegionsWithinRegion(n, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(a.ZudevoduvCreateWhitespaceRegionsWithinRegion(n), 0);
    EXPECT_EQ(a.m_number_of_polygon_regions, 1);
  }
}

TEST(ZudevoduvRectangularize, RectangleUnlessItCoversANeighbour) {
  for (bool neighbour : {false, true}) {
    SCOPED_TRACE(neighbour);
    ZudevoduvAnalysis a;
    a.m_width = 300;
    a.m_height = 300;
    MakeRegions(a, neighbour ? 2 : 1);
    // An L: the box 50 ... 200 × 50 ... 200 without its top-right quarter.
    dravik_test::SetOutline(*a.m_polygon_regions[0], {50, 120, 120, 200, 200, 50, 50}, {50, 50, 120, 120, 200, 200, 50},
                            300, 300);
    a.m_polygon_regions[0]->m_Solidflag = true;
    // The neighbour lies in the missing quarter, 120 ... 200 × 50 ... 120. The L does not touch
    // it, but the full box would.
    if (neighbour) dravik_test::SetRectangle(*a.m_polygon_regions[1], 150, 60, 190, 100, 300, 300);
    a.m_Skew = 0.0;
    ASSERT_EQ(a.ZudevoduvRectangularizeSolidRegions(), 0);
    const RegionPolygon& r = *a.m_polygon_regions[0];
    if (neighbour) {
      EXPECT_EQ(r.m_Nvertices, 7);
      // 22500 - 5600 = 16900: the L keeps its own size and its seven vertices.
      EXPECT_EQ(r.m_Sizeinpixels, 150 * 150 - 80 * 70);
    } else {
      ASSERT_EQ(r.m_Nvertices, 5);
      // A closed outline repeats its first vertex, so four corners take five entries. With y
      // growing downwards they run lower left, lower right, upper right, upper left.
      EXPECT_EQ(std::vector<int>(r.m_Xvertices, r.m_Xvertices + 5), (std::vector<int>{50, 200, 200, 50, 50}));
      EXPECT_EQ(std::vector<int>(r.m_Yvertices, r.m_Yvertices + 5), (std::vector<int>{200, 200, 50, 50, 200}));
      EXPECT_EQ(r.m_Sizeinpixels, 150 * 150);
      EXPECT_EQ(r.m_Xmin, 50);
      EXPECT_EQ(r.m_Ymax, 200);
    }
  }
}

TEST(ZudevoduvRectangularize, SkewedRectangleStaysInsideTheImage) {
  ZudevoduvAnalysis a;
  a.m_width = 200;
  a.m_height = 200;
  MakeRegions(a, 1);
  // The region fills the whole image, so a tilted rectangle around it would have corners outside;
  // they must be brought back to 0 ... 200.
  dravik_test::SetRectangle(*a.m_polygon_regions[0], 0, 0, 200, 200, 200, 200);
  a.m_polygon_regions[0]->m_Solidflag = true;
  a.m_Skew = 0.05;
  ASSERT_EQ(a.ZudevoduvRectangularizeSolidRegions(), 0);
  const RegionPolygon& r = *a.m_polygon_regions[0];
  ASSERT_EQ(r.m_Nvertices, 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_GE(r.m_Xvertices[k], 0);
    EXPECT_LE(r.m_Xvertices[k], 200);
    EXPECT_GE(r.m_Yvertices[k], 0);
    EXPECT_LE(r.m_Yvertices[k], 200);
  }
}

TEST(ZudevoduvRectangularize, DegenerateRectangleFailsAndLeavesTheRegion) {
  // A solid below the image: its rectangle is clamped to the last row and
  // crosses no row.
  ZudevoduvAnalysis a;
  a.m_width = 100;
  a.m_height = 100;
  MakeRegions(a, 1);
  // The region is built for 300 rows while the analysis has 100, which places rows 150 ... 200
  // below the image.
  dravik_test::SetRectangle(*a.m_polygon_regions[0], 10, 150, 50, 200, 300, 100);
  a.m_polygon_regions[0]->m_Solidflag = true;
  EXPECT_EQ(a.ZudevoduvRectangularizeSolidRegions(), -1);
  // The old outline is still in place after the failure; it was not exchanged for the empty one.
  EXPECT_EQ(a.m_polygon_regions[0]->m_Ymin, 150);
}

}  // namespace

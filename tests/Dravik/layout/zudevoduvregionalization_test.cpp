/*
 * Checks how polygon regions become full regions: type and fields are copied, histograms and the
 * colour flag are computed, and suitable outlines are replaced by rectangles. Most tests paint a
 * scanner bed, describe regions as Shape values and let Prepare load both into an analysis object
 * before ZudevoduvPerformRegionalization runs. Regions keep their index from the shapes to
 * m_full_regions, which the checks rely on. Colour decisions also depend on that order, because a
 * region looks at the flags that the regions inside it have at that moment. The last test repeats
 * the work with failing allocations and expects a list that can still be walked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::Rgb;

// A polygon region to be: its outline and class probabilities (junk, text,
// photo, drawing, table).
struct Shape {
  std::vector<int> xs, ys;
  std::vector<double> p;
};

// A box has 5 vertices and a notched one 7; the table test uses this difference to tell which
// outlines were replaced.
Shape Box(int left, int top, int right, int bottom, std::vector<double> p) {
  return Shape{{left, right, right, left, left}, {top, top, bottom, bottom, top}, std::move(p)};
}

// A box of left ... right, top ... bottom whose top right corner is cut
// away `notchW` wide and `notchH` high.
Shape Notched(int left, int top, int right, int bottom, int notchW, int notchH, std::vector<double> p) {
  return Shape{{left, right - notchW, right - notchW, right, right, left, left},
               {top, top, top + notchH, top + notchH, bottom, bottom, top},
               std::move(p)};
}

const std::vector<double> kText{0, 1, 0, 0, 0}, kPhoto{0, 0, 1, 0, 0}, kDrawing{0, 0, 0, 1, 0},
    kTable{0, 0, 0, 0, 1}, kJunk{1, 0, 0, 0, 0};

// Loads the bed (24-bit) and makes the shapes its polygon regions.
void Prepare(ZudevoduvAnalysis& a, BedPainter& bed, const std::vector<Shape>& shapes, double skew = 0.0) {
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()), 0);
  a.m_resolution = 100;
  a.m_Skew = skew;
  const int n = static_cast<int>(shapes.size());
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    RegionPolygon* r = AnalysisCreate<RegionPolygon>();
    a.m_polygon_regions[i] = r;
    // The count grows together with the entries, so it never covers a slot of the new array that
    // has not been filled.
    a.m_number_of_polygon_regions = i + 1;
    const Shape& s = shapes[static_cast<std::size_t>(i)];
    // The outline helper takes the image height before the width.
    dravik_test::SetOutline(*r, s.xs, s.ys, bed.Height(), bed.Width());
    r->m_Junkprobability = s.p[0];
    r->m_Textprobability = s.p[1];
    r->m_Photoprobability = s.p[2];
    r->m_Drawingprobability = s.p[3];
    r->m_Tableprobability = s.p[4];
  }
}

// A gap of 31 between channel means settles the matter as colour at once. At 30 or less the
// difference histograms decide: 130 against 100 is still colour, while 120 against 100 and plain
// gray are not.
TEST(ZudevoduvColourContent, ChannelMeans) {
  struct Case {
    Rgb pixel;
    bool colour;
    bool difference;  // decided on the difference histograms
  } cases[] = {
      {{131, 100, 100}, true, false}, {{100, 131, 100}, true, false}, {{130, 100, 100}, true, true},
      {{120, 100, 100}, false, true}, {{128, 128, 128}, false, true},
  };
  for (const Case& c : cases) {
    BedPainter bed(30, 20, 128);
    bed.Rect(5, 5, 25, 15, c.pixel);
    ZudevoduvAnalysis a;
    Prepare(a, bed, {Box(5, 5, 25, 15, kPhoto)});
    ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
    EXPECT_EQ(a.m_full_regions[0]->m_Colorflag, c.colour) << int(c.pixel.r) << " " << int(c.pixel.g);
    // Only the difference histograms need memory of their own.
    a.m_full_regions[0]->m_Colorflag = false;
    FailAllocationForTests(1);
    // With the first allocation set to fail, the result tells which path was taken: -1 means the
    // difference histograms were needed, 0 means the channel means were enough.
    EXPECT_EQ(a.ZudevoduvDetermineColorContentOfFullRegion(0), c.difference ? -1 : 0);
    ResetAllocationFailureForTests();
  }
}

// The region is plainly red, so if one of these calls did evaluate it, the cleared flag would turn
// true again.
TEST(ZudevoduvColourContent, UnusableInputChangesNothing) {
  BedPainter bed(30, 20, 128);
  bed.Rect(5, 5, 25, 15, {200, 40, 40});
  ZudevoduvAnalysis a;
  Prepare(a, bed, {Box(5, 5, 25, 15, kPhoto), Box(1, 1, 4, 4, kPhoto)});
  ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
  RegionFull& r = *a.m_full_regions[0];
  ASSERT_TRUE(r.m_Colorflag);
  r.m_Colorflag = false;
  EXPECT_EQ(a.ZudevoduvDetermineColorContentOfFullRegion(-1), 0);
  // Two regions exist, so index 2 is the first one past the end; -1 tests the other side of the
  // range.
  EXPECT_EQ(a.ZudevoduvDetermineColorContentOfFullRegion(2), 0);
  a.m_bits_per_pixel = 8;
  EXPECT_EQ(a.ZudevoduvDetermineColorContentOfFullRegion(0), 0);
  // The depth goes back to 24 so that the next call stops at the missing blue histogram and not at
  // the bit depth.
  a.m_bits_per_pixel = 24;
  AnalysisFree(r.m_BlueHistogram);
  // The pointer is cleared after the memory is freed, so that neither the call below nor later
  // clean-up uses it again.
  r.m_BlueHistogram = nullptr;
  EXPECT_EQ(a.ZudevoduvDetermineColorContentOfFullRegion(0), 0);
  EXPECT_FALSE(r.m_Colorflag);

  // The difference histograms of one pixel, and none without planes.
  std::vector<int> h(3 * 511, 0);
  bed.Rect(1, 1, 4, 4, {10, 20, 40});
  ZudevoduvAnalysis b;
  Prepare(b, bed, {Box(1, 1, 2, 2, kPhoto)});
  ASSERT_EQ(b.ZudevoduvPerformRegionalization(), 0);
  // A missing colour plane is not an error: the call returns 0 and leaves every bin at zero.
  EXPECT_EQ(b.ZudevoduvGenerateSubtractionHistograms(nullptr, b.m_green, b.m_blue, h.data(), h.data() + 511,
                                                     h.data() + 1022, 0),
            0);
  EXPECT_EQ(h, std::vector<int>(3 * 511, 0));
  EXPECT_EQ(b.ZudevoduvGenerateSubtractionHistograms(b.m_red, b.m_green, b.m_blue, h.data(), h.data() + 511,
                                                     h.data() + 1022, 0),
            0);
  // For the pixel (10, 20, 40), red minus green is -10 and lands in bin 245, green minus blue is
  // -20 in bin 235, and blue minus red is 30 in bin 285.
  EXPECT_EQ(h[245], 1);
  EXPECT_EQ(h[511 + 235], 1);
  EXPECT_EQ(h[1022 + 285], 1);
}

TEST(ZudevoduvColourContent, ContainmentFollowsIndexOrder) {
  // A small red square inside a gray box: the box alone is not colour.
  BedPainter bed(60, 50, 128);
  // The red square covers 36 of the box's 1600 pixels, so red and green means differ by just 160 *
  // 36 / 1600 = 3.6, far below the gap of 31 that decides on its own.
  bed.Rect(20, 20, 26, 26, {200, 40, 40});
  const Shape outer = Box(5, 5, 45, 45, kPhoto), inner = Box(20, 20, 26, 26, kPhoto);
  {
    ZudevoduvAnalysis a;
    Prepare(a, bed, {outer, inner});
    ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
    EXPECT_FALSE(a.m_full_regions[0]->m_Colorflag);  // decided before the inner one
    EXPECT_TRUE(a.m_full_regions[1]->m_Colorflag);
    // Decided again now, it sees the inner region's flag.
    EXPECT_EQ(a.ZudevoduvDetermineColorContentOfFullRegion(0), 0);
    EXPECT_TRUE(a.m_full_regions[0]->m_Colorflag);
  }
  {
    ZudevoduvAnalysis a;
    // With the inner region first its flag is already set when the outer one is decided, so a
    // single pass is enough to mark both as colour.
    Prepare(a, bed, {inner, outer});
    ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
    EXPECT_TRUE(a.m_full_regions[0]->m_Colorflag);
    EXPECT_TRUE(a.m_full_regions[1]->m_Colorflag);
  }
  {
    // Gray inside gray stays gray.
    BedPainter gray(60, 50, 128);
    ZudevoduvAnalysis a;
    // Holding another region does not make a region colour by itself; the inner one has to be
    // colour.
    Prepare(a, gray, {inner, outer});
    ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
    EXPECT_FALSE(a.m_full_regions[0]->m_Colorflag);
    EXPECT_FALSE(a.m_full_regions[1]->m_Colorflag);
  }
}

struct SquareCase {
  const char* what;
  std::vector<Shape> shapes;
  std::vector<bool> squared;  // per region: became a 5-vertex rectangle
  std::vector<bool> hidden;
};

// Each class has its own condition. A photo must fill enough of its bounding box; text may fill
// any share as long as no visible region lies in that box; a drawing may absorb small regions that
// lie wholly inside. Junk is hidden and keeps its outline, and a table keeps its outline too.
TEST(ZudevoduvRectangularizeAppropriate, SuitableRegionsTable) {
  // The text notch of 10 x 5 leaves 150 of 200 pixels, 0.75, which would be too little for a
  // photo. In the drawing rows the inner regions add up to 16 + 16 + 48 = 80 pixels, or 16 + 16 +
  // 88 = 120. When the drawing is squared the absorbed regions become hidden, and when it is
  // refused they stay visible.
  const std::vector<SquareCase> cases = {
      // 200 pixels of box: a notch of 20 leaves 0.9, one of 30 leaves 0.85.
      {"photo at 0.9", {Notched(10, 10, 30, 20, 4, 5, kPhoto)}, {true}, {false}},
      {"photo at 0.85", {Notched(10, 10, 30, 20, 6, 5, kPhoto)}, {false}, {false}},
      // Touching the right border: the corner at x = width is allowed.
      {"photo at the border", {Notched(80, 10, 100, 20, 4, 5, kPhoto)}, {true}, {false}},
      {"text alone, any share", {Notched(10, 10, 30, 20, 10, 5, kText)}, {true}, {false}},
      {"text over a visible region", {Notched(10, 10, 30, 20, 10, 5, kText), Box(26, 11, 28, 13, kPhoto)},
       {false, false}, {false, false}},
      {"text over a hidden region", {Notched(10, 10, 30, 20, 10, 5, kText), Box(26, 11, 28, 13, kJunk)},
       {true, false}, {false, true}},
      // 2000 pixels of box; three regions of 80 (0.04) or 120 (0.06).
      {"drawing swallowing 0.04",
       {Notched(0, 0, 50, 40, 10, 10, kDrawing), Box(2, 20, 6, 24, kText), Box(10, 20, 14, 24, kText),
        Box(20, 30, 28, 36, kText)},
       {true, false, false, false},
       {false, true, true, true}},
      {"drawing swallowing 0.06",
       {Notched(0, 0, 50, 40, 10, 10, kDrawing), Box(2, 20, 6, 24, kText), Box(10, 20, 14, 24, kText),
        Box(20, 30, 31, 38, kText)},
       {false, false, false, false},
       {false, false, false, false}},
      {"drawing cutting a region", {Notched(0, 0, 50, 40, 10, 10, kDrawing), Box(45, 30, 55, 35, kText)},
       {false, false},
       {false, false}},
      {"junk", {Notched(10, 10, 30, 20, 4, 5, kJunk)}, {false}, {true}},
      {"table", {Notched(10, 10, 30, 20, 4, 5, kTable)}, {false}, {false}},
  };
  for (const SquareCase& c : cases) {
    BedPainter bed(100, 60, 128);
    ZudevoduvAnalysis a;
    Prepare(a, bed, c.shapes);
    ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0) << c.what;
    ASSERT_EQ(a.m_number_of_full_regions, static_cast<int>(c.shapes.size()));
    for (std::size_t i = 0; i < c.shapes.size(); ++i) {
      const RegionFull& r = *a.m_full_regions[i];
      // A plain box has 5 vertices from the start and would look squared, so only outlines that
      // began with more can count.
      const bool wasBox = c.shapes[i].xs.size() == 5;
      EXPECT_EQ(!wasBox && r.m_Nvertices == 5, c.squared[i]) << c.what << " region " << i;
      EXPECT_EQ(r.m_Hiddenflag, c.hidden[i]) << c.what << " region " << i;
      if (c.squared[i]) {
        int x0, x1, y0, y1;
        // The expected rectangle is the bounding box of the original outline, taken from the shape
        // and not from the region under test.
        mapkit::CalculateBBoxFromVertices(c.shapes[i].xs.data(), c.shapes[i].ys.data(),
                                          static_cast<int>(c.shapes[i].xs.size()), x0, x1, y0, y1);
        EXPECT_EQ(r.m_Xmin, x0);
        EXPECT_EQ(r.m_Xmax, x1);
        EXPECT_EQ(r.m_Ymax, y1);
        EXPECT_EQ(r.m_Sizeinpixels, (x1 - x0) * (y1 - y0));
        // The bed is gray 128 throughout, so a histogram rebuilt for the rectangle holds its whole
        // area in that one bin, the former notch included.
        EXPECT_EQ(r.m_Histogram[128], r.m_Sizeinpixels);
      }
    }
  }
}

TEST(ZudevoduvRectangularizeAppropriate, SkewAlignedAndTypesKept) {
  // A turned rectangle's traced outline at the document skew: the rectangle
  // comes back along the skew, type and colour untouched.
  dravik_test::MapPainter page(120, 100);
  page.TurnedRect(60, 50, 60, 30, 5.0);
  BedPainter bed(120, 100, 128);
  RegionPolygon traced;
  dravik_test::SetFromMap(traced, page.Map(), 120, 100, 1);
  // The traced vertices are copied into a Shape, so the region starts with a many-sided outline
  // instead of four exact corners.
  const Shape turned{std::vector<int>(traced.m_Xvertices, traced.m_Xvertices + traced.m_Nvertices),
                     std::vector<int>(traced.m_Yvertices, traced.m_Yvertices + traced.m_Nvertices), kPhoto};
  ZudevoduvAnalysis a;
  // The document skew is given in radians and equals the 5 degrees at which the rectangle was
  // painted.
  Prepare(a, bed, {turned}, 5.0 * 3.14159265358979323846 / 180.0);
  ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
  const RegionFull& r = *a.m_full_regions[0];
  ASSERT_EQ(r.m_Nvertices, 5);
  EXPECT_EQ(r.m_Regiontype, FULL_PHOTO);
  EXPECT_FALSE(r.m_Colorflag);
  // The rectangle holds the turned one and little more.
  EXPECT_GE(r.m_Sizeinpixels, traced.m_Sizeinpixels);
  // The limit rules out an upright bounding box: that would measure about 62.4 x 35.1 = 2190
  // pixels, while 1.1 times the roughly 1800 traced pixels is 1980.
  EXPECT_LE(r.m_Sizeinpixels, traced.m_Sizeinpixels * 1.1);
  // Half the width of the turned rectangle is (60 * cos 5° + 30 * sin 5°) / 2, about 31.2, which
  // puts its left end near x = 28.8.
  EXPECT_NEAR(r.m_Xmin, 60 - (60 * 0.9962 + 30 * 0.0872) / 2, 2);
}

TEST(ZudevoduvRectangularizeAppropriate, ColourAndTypesStay) {
  // Red junk is hidden yet gets its histograms and colour; a red photo is
  // squared and stays a colour photo.
  BedPainter bed(100, 60, 128);
  bed.Rect(10, 10, 30, 20, {200, 40, 40}).Rect(50, 10, 70, 20, {200, 40, 40});
  ZudevoduvAnalysis a;
  Prepare(a, bed, {Notched(10, 10, 30, 20, 4, 5, kJunk), Notched(50, 10, 70, 20, 4, 5, kPhoto)});
  ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
  const RegionFull& junk = *a.m_full_regions[0];
  EXPECT_TRUE(junk.m_Hiddenflag);
  EXPECT_TRUE(junk.m_Colorflag);
  EXPECT_EQ(junk.m_Nvertices, 7);
  ASSERT_NE(junk.m_RedHistogram, nullptr);
  // The junk region keeps its notch, so its histogram counts 200 - 4 * 5 = 180 red pixels.
  EXPECT_EQ(junk.m_RedHistogram[200], 180);
  const RegionFull& photo = *a.m_full_regions[1];
  EXPECT_EQ(photo.m_Nvertices, 5);
  EXPECT_TRUE(photo.m_Colorflag);
  EXPECT_EQ(photo.m_Regiontype, FULL_PHOTO);
  // The new histograms count the (red) notch too.
  EXPECT_EQ(photo.m_RedHistogram[200], 200);
}

TEST(ZudevoduvRegionalization, RegionsWithoutArrays) {
  BedPainter bed(40, 30, 128);
  ZudevoduvAnalysis a;
  Prepare(a, bed, {Box(2, 3, 12, 9, kPhoto), Box(2, 3, 12, 9, kPhoto), Box(2, 3, 12, 9, kPhoto)});
  // A default region (counts without arrays), an empty entry, and a
  // region of four vertices.
  RegionPolygon& bare = *a.m_polygon_regions[0];
  // The object is destroyed and built again in the same place, so the pointer in the region list
  // stays valid while the arrays are gone. The counts set next then describe arrays that do not
  // exist.
  bare.~RegionPolygon();
  new (&bare) RegionPolygon();
  bare.m_Nvertices = 9;
  bare.m_Nxcoordinates = 6;
  bare.m_Photoprobability = 1.0;
  AnalysisDestroy(a.m_polygon_regions[1]);
  a.m_polygon_regions[1] = nullptr;
  RegionPolygon& four = *a.m_polygon_regions[2];
  four.m_Nvertices = 4;
  ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 3);
  // Counts without arrays must not be carried over, or later code would read through null
  // pointers. The type still follows from the photo probability.
  EXPECT_EQ(a.m_full_regions[0]->m_Nvertices, 0);
  EXPECT_EQ(a.m_full_regions[0]->m_Nxcoordinates, 0);
  EXPECT_EQ(a.m_full_regions[0]->m_Histogram, nullptr);
  EXPECT_EQ(a.m_full_regions[0]->m_Regiontype, FULL_PHOTO);
  // An empty polygon entry still yields a full region without an outline, which keeps the indices
  // of both lists in step.
  ASSERT_NE(a.m_full_regions[1], nullptr);
  EXPECT_EQ(a.m_full_regions[1]->m_Xvertices, nullptr);
  // The outline keeps its 4 vertices, although this photo would fill its bounding box completely.
  EXPECT_EQ(a.m_full_regions[2]->m_Nvertices, 4);
}

TEST(ZudevoduvRegionalization, NoPolygonRegions) {
  ZudevoduvAnalysis a;
  EXPECT_EQ(a.ZudevoduvPerformRegionalization(), 0);
  EXPECT_EQ(a.m_full_regions, nullptr);
  EXPECT_EQ(a.m_number_of_full_regions, 0);
}

TEST(ZudevoduvRegionalization, CopiesFieldsAndReplacesOutlines) {
  BedPainter bed(40, 30, 128);
  ZudevoduvAnalysis a;
  Prepare(a, bed, {Box(2, 3, 12, 9, {0.2, 0.6, 0.2, 0, 0})}, 0.02);
  RegionPolygon& p = *a.m_polygon_regions[0];
  p.m_Solidflag = true;
  p.m_Regionmodality = 3;
  p.m_Nportraitlines = 4;
  p.m_Meanlandscapeline = 7;
  ASSERT_EQ(a.ZudevoduvPerformRegionalization(), 0);
  RegionFull& r = *a.m_full_regions[0];
  // The highest of the five probabilities, 0.6 for text, decides the type.
  EXPECT_EQ(r.m_Regiontype, FULL_TEXT);
  EXPECT_DOUBLE_EQ(r.m_Textprobability, 0.6);
  EXPECT_DOUBLE_EQ(r.m_Skew, 0.02);
  EXPECT_TRUE(r.m_Solidflag);
  EXPECT_EQ(r.m_Regionmodality, 3);
  EXPECT_EQ(r.m_Nportraitlines, 4);
  EXPECT_EQ(r.m_Meanlandscapeline, 7);
  EXPECT_EQ(r.m_Sizeinpixels, 60);
  // The pointers must differ because each region holds its own copy; the row array is then
  // compared by content, with one entry for each of the 30 bed rows.
  EXPECT_NE(r.m_Xvertices, p.m_Xvertices);
  EXPECT_EQ(std::vector<int>(r.m_Pyrange, r.m_Pyrange + 30), std::vector<int>(p.m_Pyrange, p.m_Pyrange + 30));

  // Outline replacement: copies, counts, nothing else.
  const int rows[3] = {2, 4, 4}, xs[4] = {1, 3, 1, 3}, vx[5] = {1, 3, 3, 1, 1}, vy[5] = {0, 0, 2, 2, 0};
  // Each entry is the running end of its row in the x array: row 0 uses entries 0 and 1, row 1
  // uses 2 and 3, and the remaining rows are empty and stay at 4.
  std::vector<int> rowArray(30, 4);
  std::copy(rows, rows + 3, rowArray.begin());
  // Only index 0 exists, so index 1 changes nothing, and neither does the next call with no x
  // coordinates. Both still return 0.
  EXPECT_EQ(a.ZudevoduvReplacePolygonRegionVerticesAndScanLines(rowArray.data(), 30, const_cast<int*>(xs), 4,
                                                                const_cast<int*>(vx), const_cast<int*>(vy), 5, 1),
            0);
  EXPECT_EQ(a.ZudevoduvReplacePolygonRegionVerticesAndScanLines(rowArray.data(), 30, const_cast<int*>(xs), 0,
                                                                const_cast<int*>(vx), const_cast<int*>(vy), 5, 0),
            0);
  EXPECT_EQ(r.m_Nxcoordinates, 12);  // unchanged: 6 rows of one pair
  EXPECT_EQ(r.m_Xcoordinates[0], 2);
  EXPECT_EQ(a.ZudevoduvReplacePolygonRegionVerticesAndScanLines(rowArray.data(), 30, const_cast<int*>(xs), 4,
                                                                const_cast<int*>(vx), const_cast<int*>(vy), 5, 0),
            0);
  EXPECT_EQ(r.m_Xcoordinates[0], 1);
  EXPECT_EQ(r.m_Pyrange[29], 4);
  EXPECT_EQ(r.m_Xvertices[1], 3);
  // The new outline ends at x = 3, yet the old bound 12 and the old size 60 remain, so a caller
  // that replaces an outline has to update them itself.
  EXPECT_EQ(r.m_Xmax, 12);  // bounds and size are the caller's
  EXPECT_EQ(r.m_Sizeinpixels, 60);
}

TEST(ZudevoduvRegionalization, FailuresLeaveAWalkableList) {
  BedPainter bed(100, 60, 128);
  bed.Rect(20, 30, 26, 36, {200, 40, 40});
  const std::vector<Shape> shapes = {Notched(0, 0, 50, 40, 10, 10, kDrawing), Box(2, 20, 6, 24, kText),
                                     Box(20, 30, 28, 36, kText), Notched(60, 10, 80, 20, 4, 5, kPhoto)};
  for (int slides = 0; slides < 2; ++slides) {
    const int k = dravik_test::FailEachAllocationInTurn([&](int k) {
      // Disarms any pending failure first, so that Prepare and the extra region below are set up
      // in full and the countdown starts at the call under test.
      ResetAllocationFailureForTests();
      ZudevoduvAnalysis a;
      Prepare(a, bed, shapes);
      // A list from before is replaced.
      EXPECT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(0, 5, 0, 5, 1.0), 0);
      FailAllocationForTests(k);
      const int result =
          slides == 1 ? a.ZudevoduvSlidesNegativesPerformRegionalization() : a.ZudevoduvPerformRegionalization();
      ResetAllocationFailureForTests();
      EXPECT_LE(a.m_number_of_full_regions, 4);
      // Even after a failed run each counted entry must point to a region, so code that walks the
      // list by its count meets no null pointer.
      for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
      if (result == 0) {
        EXPECT_EQ(a.m_number_of_full_regions, 4);
        // In a successful run the drawing absorbs 16 + 48 = 64 of its 2000 box pixels, a share of
        // 0.032, and is squared. Region 2 is red in 36 of its 48 pixels and keeps its colour flag.
        EXPECT_EQ(a.m_full_regions[0]->m_Nvertices, 5);
        EXPECT_TRUE(a.m_full_regions[2]->m_Colorflag);
      }
      return result;
    });
    // A minimum of 20 shows that many separate allocation points were reached before the sequence
    // ended.
    EXPECT_GT(k, 20);
  }
}

}  // namespace

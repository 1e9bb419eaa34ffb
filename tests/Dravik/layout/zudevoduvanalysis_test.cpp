/*
 * Exercises the analysis object from construction to release: taking in scanner pixels, the map,
 * polygon and scan-line helpers, and the region lists it owns. An image is internalised first
 * where a helper depends on its size, and the planes, status and counter row then stay in the
 * object between calls. Return values differ in kind: many helpers give 0 for success and -1 for a
 * failure, while some return the answer itself. Ownership is checked by destroying objects that
 * still hold lists and maps, and by making allocations fail at chosen points.
 */
#include "Dravik/layout/ZudevoduvAnalysis.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapDump.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

TEST(ZudevoduvAnalysis, ConstructedEmpty) {
  ZudevoduvAnalysis a;
  EXPECT_EQ(a.m_white_label, 0);
  EXPECT_EQ(a.m_black_label, 1);
  EXPECT_EQ(a.m_mark_label, 2);
  EXPECT_EQ(a.m_spare_label, 3);
  EXPECT_EQ(a.m_number_of_skews_used, 1);
  EXPECT_EQ(a.m_Skew, 0.0);
  EXPECT_EQ(a.m_bits_per_pixel, 0);
  EXPECT_EQ(a.m_gray, nullptr);
  EXPECT_EQ(a.m_signature, nullptr);
  EXPECT_EQ(a.m_full_region_capacity, 0);
  EXPECT_EQ(a.m_gray_threshold, 0);
  // Destroyed without ever holding an image: nothing to free, no failure.
}

TEST(ZudevoduvAnalysis, InternalizeEightBit) {
  const unsigned char pixels[6] = {0, 10, 20, 30, 40, 255};
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, 3, 2, 300, 150, pixels), 0);
  EXPECT_EQ(std::vector<unsigned char>(a.m_gray, a.m_gray + 6), std::vector<unsigned char>(pixels, pixels + 6));
  EXPECT_EQ(a.m_red, nullptr);
  EXPECT_EQ(a.m_green, nullptr);
  EXPECT_EQ(a.m_blue, nullptr);
  EXPECT_EQ(a.m_number_of_pixels, 6);
  EXPECT_EQ(a.m_width, 3);
  EXPECT_EQ(a.m_height, 2);
  EXPECT_EQ(a.m_bytes_per_row, 3);
  EXPECT_EQ(a.m_number_of_channels, 1);
  EXPECT_EQ(a.m_color_input, 0);
  EXPECT_EQ(a.m_x_resolution, 300);
  EXPECT_EQ(a.m_y_resolution, 150);
  EXPECT_EQ(a.m_resolution, 0);  // the entry points set it
  // The gray plane is a copy and m_scanner_data stays null, so the object keeps no hold on the
  // caller's pixels there.
  EXPECT_EQ(a.m_scanner_data, nullptr);
}

TEST(ZudevoduvAnalysis, InternalizeColour) {
  // Gray is the mean of the three channels rounded to the nearest integer, computed as (r + g + b
  // + 1) / 3. The pixels 0 0 1, 1 1 0 and 2 2 1 have means of about 0.33, 0.67 and 1.67 and become
  // 0, 1 and 2; without the added 1 the last two would be 0 and 1.
  const unsigned char pixels[12] = {255, 255, 255, 0, 0, 1, 1, 1, 0, 2, 2, 1};
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 2, 2, 75, 75, pixels), 0);
  EXPECT_EQ(std::vector<unsigned char>(a.m_gray, a.m_gray + 4), (std::vector<unsigned char>{255, 0, 1, 2}));
  EXPECT_EQ(std::vector<unsigned char>(a.m_red, a.m_red + 4), (std::vector<unsigned char>{255, 0, 1, 2}));
  EXPECT_EQ(std::vector<unsigned char>(a.m_green, a.m_green + 4), (std::vector<unsigned char>{255, 0, 1, 2}));
  EXPECT_EQ(std::vector<unsigned char>(a.m_blue, a.m_blue + 4), (std::vector<unsigned char>{255, 1, 0, 1}));
  EXPECT_EQ(a.m_bytes_per_row, 6);
  EXPECT_EQ(a.m_number_of_channels, 3);
  EXPECT_EQ(a.m_color_input, 1);
}

// A painted bed of odd width: every plane byte against its source byte.
TEST(ZudevoduvAnalysis, InternalizePaintedBed) {
  dravik_test::BedPainter bed(37, 23, 228, 11);
  bed.TurnedRect(15, 11, 20, 9, 12.0, {200, 40, 90});
  dravik_test::BedShapes(bed, {3, 4, 5}).Ring(28, 12, 3, 6);
  std::mt19937 random(11);
  dravik_test::BedShapes(bed, {0, 0, 1}).TextLines(2, 2, 35, 2, 3, 5, random);
  bed.Noise(9);
  dravik_test::DumpOnFailure dump;
  dump.Image("bed", bed.Data(), 37, 23);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 37, 23, 150, 150, bed.Data()), 0);
  ASSERT_EQ(a.m_number_of_pixels, 37 * 23);
  for (int i = 0; i < 37 * 23; ++i) {
    // Rows are packed without padding: 37 pixels take 111 bytes, and the next row follows at once.
    // If the rows were rounded up to a multiple of four, every row after the first would be read
    // from the wrong place.
    const unsigned char* p = bed.Data() + 3 * i;
    ASSERT_EQ(a.m_gray[i], (p[0] + p[1] + p[2] + 1) / 3) << i;
    ASSERT_EQ(a.m_red[i], p[0]) << i;
    ASSERT_EQ(a.m_green[i], p[1]) << i;
    ASSERT_EQ(a.m_blue[i], p[2]) << i;
  }
}

// Only null pixels are an error. An unusable depth or size returns 0 like a success and leaves the
// object untouched, so a caller has to look at m_gray or m_width to learn whether an image was
// taken in. The limits are those of int: 65536 × 32768 is 2147483648, one too many, and 40000 ×
// 20000 pixels fit but their 2400000000 bytes do not. The array has 12 bytes, so the large cases
// must be refused before a pixel is read.
TEST(ZudevoduvAnalysis, InternalizeRefusals) {
  const unsigned char pixels[12] = {};
  struct Case {
    const char* name;
    int depth, width, height;
    const unsigned char* data;
    int result;
  };
  const Case cases[] = {
      {"null pixels", 8, 3, 2, nullptr, -1},
      {"depth 16", 16, 3, 2, pixels, 0},
      {"depth 1", 1, 3, 2, pixels, 0},
      {"width 0", 8, 0, 2, pixels, 0},
      {"height -1", 24, 3, -1, pixels, 0},
      {"pixels overflow int", 8, 65536, 32768, pixels, 0},
      {"24-bit rows overflow int", 24, 40000, 20000, pixels, 0},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    EXPECT_EQ(a.ZudevoduvInternalizeScannerData(c.depth, c.width, c.height, 100, 100, c.data), c.result) << c.name;
    EXPECT_EQ(a.m_gray, nullptr) << c.name;
    EXPECT_EQ(a.m_red, nullptr) << c.name;
    EXPECT_EQ(a.m_width, 0) << c.name;
    EXPECT_EQ(a.m_number_of_pixels, 0) << c.name;
    EXPECT_EQ(a.m_bits_per_pixel, 0) << c.name;
  }
}

TEST(ZudevoduvAnalysis, SecondInternalizationReplacesTheFirst) {
  std::vector<unsigned char> colour(5 * 4 * 3, 90), gray(2 * 2, 7);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 5, 4, 100, 100, colour.data()), 0);
  // A refused image keeps what is there.
  EXPECT_EQ(a.ZudevoduvInternalizeScannerData(16, 2, 2, 100, 100, gray.data()), 0);
  // Refusal comes before release: the width of 5 and the red plane from the first image are still
  // there.
  EXPECT_EQ(a.m_width, 5);
  ASSERT_NE(a.m_red, nullptr);
  // An accepted one releases the first planes (the sanitiser sees no leak).
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, 2, 2, 50, 50, gray.data()), 0);
  EXPECT_EQ(a.m_width, 2);
  EXPECT_EQ(a.m_number_of_pixels, 4);
  // Going from colour to gray must also clear the colour pointers; otherwise they would point to
  // planes that are already freed.
  EXPECT_EQ(a.m_red, nullptr);
  EXPECT_EQ(a.m_blue, nullptr);
  EXPECT_EQ(a.m_gray[3], 7);
  EXPECT_EQ(a.m_color_input, 0);
}

TEST(ZudevoduvAnalysis, InternalizeAllocationFailures) {
  std::vector<unsigned char> colour(4 * 3 * 3, 50);
  for (int depth : {8, 24}) {
    // What was allocated before a failure stays with the object and goes
    // with it.
    const int through = dravik_test::FailEachAllocationInTurn([&](int) {
      ZudevoduvAnalysis a;
      return a.ZudevoduvInternalizeScannerData(depth, 4, 3, 100, 100, colour.data());
    });
    // The expected values are one more than the planes allocated: gray alone for 8 bits, gray,
    // red, green and blue for 24.
    EXPECT_EQ(through, depth == 8 ? 2 : 5);
  }
}

// An analysis holding `n` polygon regions made by the analysis allocator.
void AddPolygonRegions(ZudevoduvAnalysis& a, int n) {
  // Any list already in the analysis would be lost here, so this is for an object without polygon
  // regions. List and records come from the analysis allocator because the destructor gives them
  // back to it.
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) a.m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
  a.m_number_of_polygon_regions = n;
}

TEST(ZudevoduvAnalysis, DestructorReleasesRegionListsAndMaps) {
  ZudevoduvAnalysis a;
  const std::vector<unsigned char> pixels(16, 3);
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, 4, 4, 100, 100, pixels.data()), 0);
  AddPolygonRegions(a, 2);
  dravik_test::SetRectangle(*a.m_polygon_regions[1], 0, 0, 2, 2, 4, 4);
  a.m_full_regions = AnalysisNew<RegionFull*>(4);
  a.m_full_regions[0] = AnalysisCreate<RegionFull>();
  a.m_full_regions[1] = nullptr;
  // Count and capacity differ on purpose in this set-up: one region in use, room for four, and a
  // null in the second slot.
  a.m_number_of_full_regions = 1;
  a.m_full_region_capacity = 4;
  a.m_threshold_map = AnalysisNew<unsigned char>(16);
  a.m_region_map = AnalysisNew<unsigned char>(16);
  a.m_background_map = AnalysisNew<unsigned char>(16);
  a.m_gray_histogram = AnalysisNew<int>(256);
  a.m_edge_histogram = AnalysisNew<int>(256);
  a.m_signature = AnalysisCreate<RegionSignature>();
  // The sanitiser's leak check is the judge of what follows.
}

TEST(ZudevoduvAnalysis, MapToolkitMembers) {
  ZudevoduvAnalysis a;
  dravik_test::MapPainter p(20, 12);
  // The first two shapes are single pixels, at (3, 2) and (5, 3). A free column lies between them,
  // so they do not touch even diagonally and count as two; the ring is the third.
  p.Rect(3, 2, 4, 3).Rect(5, 3, 6, 4).Ring(14, 6, 2, 4);
  dravik_test::DumpOnFailure dump;
  dump.Map("map", p.Data(), 20, 12);
  int count = -1;
  EXPECT_EQ(a.ZudevoduvCountMapRegions(p.Data(), 20, 12, count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(a.m_status, 0);
  dravik_test::MapPainter empty(5, 5);
  // A map without regions has a status of its own, -2, distinct from the -1 of a failed
  // allocation, and the count is still written.
  EXPECT_EQ(a.ZudevoduvCountMapRegions(empty.Data(), 5, 5, count), -2);
  EXPECT_EQ(count, 0);

  int start = 0, n = 0;
  EXPECT_EQ(a.ZudevoduvCountVerticesInMap(start, p.Data(), 20, 12, n), 0);
  // One pixel has four corners, and the first is repeated to close the outline, hence five
  // vertices.
  EXPECT_EQ(n, 5);
  std::vector<int> xs(5), ys(5);
  EXPECT_EQ(a.ZudevoduvMakeVerticesFromMap(start, p.Data(), 20, 12, 5, xs.data(), ys.data()), 0);
  EXPECT_EQ(xs, (std::vector<int>{3, 4, 4, 3, 3}));
  // The vertex count passed in must match the outline that is traced. Asking for 7 where there are
  // 5 gives -1, so the count should come from ZudevoduvCountVerticesInMap with the same start and
  // map.
  EXPECT_EQ(a.ZudevoduvMakeVerticesFromMap(start, p.Data(), 20, 12, 7, xs.data(), ys.data()), -1);

  // The point test keeps the winding number in the status.
  const std::vector<int> sx{0, 4, 4, 0, 0}, sy{0, 0, 4, 4, 0};
  std::vector<int> ix{1, 3, 3, 1, 1}, iy{1, 1, 3, 3, 1};
  bool inside = false;
  EXPECT_EQ(a.ZudevoduvPointIsInsidePolygon(4, 2, const_cast<int*>(sx.data()), const_cast<int*>(sy.data()), 5, inside),
            0);
  EXPECT_TRUE(inside);  // on the outline
  a.ZudevoduvPointIsInsidePolygon(2, 2, const_cast<int*>(sx.data()), const_cast<int*>(sy.data()), 5, inside);
  EXPECT_TRUE(inside);
  // The sign of the winding number depends on the direction of the outline, so only its being
  // other than 0 is checked. The next use of the object may overwrite it.
  EXPECT_NE(a.m_status, 0);
  a.ZudevoduvPointIsInsidePolygon(9, 2, const_cast<int*>(sx.data()), const_cast<int*>(sy.data()), 5, inside);
  EXPECT_FALSE(inside);
  EXPECT_EQ(a.m_status, 0);

  // The shifted test leaves both polygons as they were.
  const std::vector<int> ixBefore = ix, iyBefore = iy;
  // The result is the answer, 1 for inside and 0 for not, unlike the point test, which returns a
  // status and answers through its last argument. Shifted by one, the inner square 1 to 3 becomes
  // 2 to 4 and shares two sides with the outer one. A polygon touching the outline is not inside,
  // although a single point on it is.
  EXPECT_EQ(a.ZudevoduvOffsetPolygonIsInsidePolygon(ix.data(), iy.data(), 5, const_cast<int*>(sx.data()),
                                                    const_cast<int*>(sy.data()), 5, 1, 1),
            0);
  EXPECT_EQ(a.ZudevoduvOffsetPolygonIsInsidePolygon(ix.data(), iy.data(), 5, const_cast<int*>(sx.data()),
                                                    const_cast<int*>(sy.data()), 5, 0, 0),
            1);
  EXPECT_EQ(ix, ixBefore);
  EXPECT_EQ(iy, iyBefore);
  EXPECT_EQ(a.ZudevoduvPolygonIsInsidePolygon(ix.data(), iy.data(), 5, const_cast<int*>(sx.data()),
                                              const_cast<int*>(sy.data()), 5),
            1);

  EXPECT_EQ(a.ZudevoduvRoundedValue(2.5), 3);
  // Halves are rounded away from zero on both sides, so -2.5 gives -3; adding 0.5 and cutting off
  // would give -2.
  EXPECT_EQ(a.ZudevoduvRoundedValue(-2.5), -3);
  EXPECT_EQ(a.ZudevoduvRoundedValue(0.0), 0);
  // The product is x1 × y2 - y1 × x2: 2 × 7 - (-3) × 5 = 14 + 15 = 29.
  EXPECT_EQ(a.ZudevoduvCrossProduct(2, -3, 5, 7), 29);
  // The bounds come as xmin, xmax, ymin, ymax for one region and then the other. The first ends at
  // x = 3 where the second begins; as upper bounds are exclusive, they share no column.
  EXPECT_EQ(a.ZudevoduvCanRegionsOverlap(0, 3, 0, 3, 3, 6, 0, 3), 0);
}

TEST(ZudevoduvAnalysis, ScanLineMembersOverTheImage) {
  ZudevoduvAnalysis a;
  const std::vector<unsigned char> pixels(10 * 8, 0);
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, 10, 8, 100, 100, pixels.data()), 0);
  RegionPolygon r1, r2;
  // The first region covers columns 1 to 5 of rows 1 to 4, the second columns 4 to 8 of rows 3 to
  // 7. The numbers below all follow from these two.
  dravik_test::SetRectangle(r1, 1, 1, 6, 5, 8, 10);
  dravik_test::SetRectangle(r2, 4, 3, 9, 8, 8, 10);
  bool overlap = false;
  int shared = 0;
  EXPECT_EQ(a.ZudevoduvDoScanLineSegmentedRegionsOverlap(r1.m_Pyrange, r1.m_Xcoordinates, 1, 6, 1, 5, r2.m_Pyrange,
                                                         r2.m_Xcoordinates, 4, 9, 3, 8, overlap, shared),
            0);
  EXPECT_TRUE(overlap);
  EXPECT_EQ(shared, 4);  // columns 4, 5 of rows 3, 4

  // The counter row is held by the object: a failed first growth is -1.
  ZudevoduvAnalysis b;
  ASSERT_EQ(b.ZudevoduvInternalizeScannerData(8, 10, 8, 100, 100, pixels.data()), 0);
  // This needs the fresh object b: in a, the counter row exists since the call above, and no
  // allocation would be left to fail.
  FailAllocationForTests(1);
  EXPECT_EQ(b.ZudevoduvDoScanLineSegmentedRegionsOverlap(r1.m_Pyrange, r1.m_Xcoordinates, 1, 6, 1, 5, r2.m_Pyrange,
                                                         r2.m_Xcoordinates, 4, 9, 3, 8, overlap, shared),
            -1);
  ResetAllocationFailureForTests();

  // Writing a region into a window of the image.
  std::vector<unsigned char> pad(4 * 3, 0);
  // The window is 4 wide and 3 high with its corner at column 3, row 0. Columns 3 to 5 of the
  // region land in cells 0 to 2, the fourth cell lies beyond the region, and row 0 stays empty
  // because the region starts at row 1.
  a.ZudevoduvWriteToScratchpadFromScanLineSegments(pad.data(), r1.m_Pyrange, r1.m_Xcoordinates, 4, 3, 3, 0, 5);
  EXPECT_EQ(pad, (std::vector<unsigned char>{0, 0, 0, 0, 5, 5, 5, 0, 5, 5, 5, 0}));
  std::vector<unsigned char> outside(4 * 3, 0);
  // With the corner at column 7 the window lies to the right of the region's last column, 5; the
  // segments are clipped away and nothing is written.
  a.ZudevoduvWriteToScratchpadFromScanLineSegments(outside.data(), r1.m_Pyrange, r1.m_Xcoordinates, 4, 3, 7, 0, 5);
  EXPECT_EQ(outside, std::vector<unsigned char>(12, 0));

  int size = 0, black = 0;
  a.ZudevoduvCalculateSizeInPixels(r1.m_Pyrange, 10, 8, r1.m_Xcoordinates, size);
  EXPECT_EQ(size, 20);
  dravik_test::MapPainter map(10, 8);
  // Black fills columns 0 to 2. Of these the region covers columns 1 and 2 in four rows, which
  // makes 8 pixels.
  map.Rect(0, 0, 3, 8);
  a.ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(map.Data(), 10, 8, r1.m_Pyrange, r1.m_Xcoordinates, black);
  EXPECT_EQ(black, 8);
  a.ZudevoduvScrubRegionFromMap(map.Data(), 10, 8, r1.m_Pyrange, r1.m_Xcoordinates);
  a.ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(map.Data(), 10, 8, r1.m_Pyrange, r1.m_Xcoordinates, black);
  EXPECT_EQ(black, 0);
  double cx = 0, cy = 0;
  a.ZudevoduvFindCentroidOfRegion(r1.m_Pyrange, 8, r1.m_Xcoordinates, 0, 8, cx, cy);
  // Pixels count by their centres: columns 1 to 5 average 3 and rows 1 to 4 average 2.5, and half
  // a pixel is added to each.
  EXPECT_DOUBLE_EQ(cx, 3.5);
  EXPECT_DOUBLE_EQ(cy, 3.0);
  std::vector<unsigned char> pad2(3 * 3, 2);
  dravik_test::MapPainter full(10, 8);
  full.Rect(0, 0, 10, 8);
  // The window starts at column 8, row 6 of a 10 × 8 map, so only two columns and two rows lie on
  // it. The cells beyond the map keep the 2 they were filled with, neither cleared nor read from
  // outside.
  a.ZudevoduvWriteBlackPixelsToOffsetScratchpad(pad2.data(), 3, 3, 8, 6, 2, 1, full.Data());
  EXPECT_EQ(pad2, (std::vector<unsigned char>{1, 1, 2, 1, 1, 2, 2, 2, 2}));

  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  a.ZudevoduvCalculateBBoxFromVertices(r2.m_Xvertices, r2.m_Yvertices, 5, xmin, xmax, ymin, ymax);
  EXPECT_EQ(std::vector<int>({xmin, xmax, ymin, ymax}), (std::vector<int>{4, 9, 3, 8}));
  std::vector<int> rows(8, 0);
  // Each of the rows 3 to 7 is crossed by the left and the right side: 5 × 2 = 10.
  EXPECT_EQ(a.ZudevoduvNumberOfScanLineSegments(rows.data(), 8, r2.m_Yvertices, 5), 10);
}

TEST(ZudevoduvAnalysis, CopyVerticesAndScanLines) {
  ZudevoduvAnalysis a;
  AddPolygonRegions(a, 2);
  RegionPolygon source;
  dravik_test::SetRectangle(source, 2, 1, 5, 3, 6, 8);
  dravik_test::SetRectangle(*a.m_polygon_regions[1], 0, 0, 1, 1, 6, 8);  // arrays to be replaced
  EXPECT_EQ(a.ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(source.m_Pyrange, 6, source.m_Xcoordinates,
                                                               source.m_Nxcoordinates, source.m_Xvertices,
                                                               source.m_Yvertices, 5, 1),
            0);
  RegionPolygon& r = *a.m_polygon_regions[1];
  EXPECT_NE(r.m_Xvertices, source.m_Xvertices);
  EXPECT_EQ(std::vector<int>(r.m_Xvertices, r.m_Xvertices + 5), (std::vector<int>{2, 5, 5, 2, 2}));
  EXPECT_EQ(std::vector<int>(r.m_Pyrange, r.m_Pyrange + 6), std::vector<int>(source.m_Pyrange, source.m_Pyrange + 6));
  EXPECT_EQ(r.m_Nxcoordinates, 4);
  EXPECT_EQ(r.m_Nvertices, 5);
  // The 0 is left over from the rectangle set earlier, while the copied outline starts at x = 2.
  // Outline and bounds disagree until the caller sets the bounds.
  EXPECT_EQ(r.m_Xmin, 0);  // bounds are the caller's

  // Out of range or empty: nothing happens.
  for (int index : {-1, 2})
    EXPECT_EQ(a.ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(source.m_Pyrange, 6, source.m_Xcoordinates, 4,
                                                                 source.m_Xvertices, source.m_Yvertices, 5, index),
              0);
  EXPECT_EQ(a.ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(source.m_Pyrange, 6, source.m_Xcoordinates, 0,
                                                               source.m_Xvertices, source.m_Yvertices, 5, 0),
            0);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Xvertices, nullptr);

  // Each failed copy is -1 and leaves the region's arrays as they were.
  int* before = r.m_Xvertices;
  // There are four arrays to copy: row table, x values, and the x and y vertices. Since even a
  // failure at the fourth leaves the old pointer in place, all copies must exist before the first
  // old array is released.
  for (int k = 1; k <= 4; ++k) {
    FailAllocationForTests(k);
    EXPECT_EQ(a.ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(source.m_Pyrange, 6, source.m_Xcoordinates, 4,
                                                                 source.m_Xvertices, source.m_Yvertices, 5, 1),
              -1)
        << k;
    ResetAllocationFailureForTests();
    EXPECT_EQ(r.m_Xvertices, before);
  }
}

TEST(ZudevoduvAnalysis, CountMapRegionsAllocationFailures) {
  ZudevoduvAnalysis a;
  dravik_test::MapPainter p(30, 20, 5);
  p.TextLines(1, 1, 29, 3, 3, 6);
  int expected = 0;
  // An undisturbed run supplies the expected count, so the test does not depend on how many
  // regions the painted text lines make.
  ASSERT_EQ(a.ZudevoduvCountMapRegions(p.Data(), 30, 20, expected), 0);
  int count = 0;
  EXPECT_GT(dravik_test::FailEachAllocationInTurn([&](int k) {
              const int r = a.ZudevoduvCountMapRegions(p.Data(), 30, 20, count);
              // A failure must not pass for an empty map: -2 is not accepted here, and m_status
              // has to repeat the returned value.
              EXPECT_TRUE(r == 0 || r == -1) << k;
              EXPECT_EQ(a.m_status, r);
              return r;
            }),
            3);
  // The last run is the one that got through, so count must equal the undisturbed result, with
  // nothing carried over from the failed runs.
  EXPECT_EQ(count, expected);
}

}  // namespace

/*
 * Exercises the conversion of closed outlines to scan-line segments and the operations that run on
 * them. Crossings are counted per row, the counts become running totals, and the x values are then
 * filled in and sorted row by row; ScanConvertOutline yields the same two arrays in one call. The
 * values of row y end at rows[y] and begin at rows[y - 1], or at 0 for the first row, and each
 * pair is a half-open run of pixels. Tests that make an allocation fail reset that afterwards, so
 * that it cannot reach a later one.
 */
#include "Dravik/mapkit/ScanLines.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/MapDump.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

const mapkit::MapLabels kLabels;

// A closed rectangle outline on pixel corners, clockwise on the screen.
struct Rectangle {
  // Five vertices, the last equal to the first. xs[1] is the right side, ys[0] the top and ys[2]
  // the bottom; the overlap tests take their extents from these positions.
  std::vector<int> xs, ys;
  Rectangle(int left, int top, int right, int bottom)
      : xs{left, right, right, left, left}, ys{top, top, bottom, bottom, top} {}
};

// Segments of an outline over `height` rows, owned.
struct Segments {
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  int result = 0;
  Segments(const std::vector<int>& xs, const std::vector<int>& ys, int height) {
    result = mapkit::ScanConvertOutline(xs.data(), ys.data(), static_cast<int>(xs.size()), height, rows, values, nx);
  }
  // The arrays filled in by ScanConvertOutline belong to this object, so pointers taken from it
  // are valid only during its lifetime.
  ~Segments() {
    AnalysisFree(rows);
    AnalysisFree(values);
  }
};

TEST(ScanLines, SinglePixelTrio) {
  const Rectangle px(3, 2, 4, 3);
  std::vector<int> rows(6, 0);
  const int total = mapkit::NumberOfScanLineSegments(rows.data(), 6, px.ys.data(), 5);
  // The left and right sides each cross row 2 once; the two horizontal sides add nothing.
  EXPECT_EQ(total, 2);
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 2, 0, 0, 0}));
  mapkit::MakeCumulative(rows.data(), 6);
  // Row 2 now starts at rows[1] = 0 and ends at rows[2] = 2. Rows without crossings repeat the
  // total before them, which makes their range empty.
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 2, 2, 2, 2}));
  std::vector<int> x(2, -1);
  EXPECT_EQ(mapkit::XValuesOfScanLineSegments(rows.data(), 6, px.xs.data(), px.ys.data(), 5, x.data(), 2), 2);
  EXPECT_EQ(mapkit::SortXValuesOfScanLineSegments(rows.data(), 6, x.data()), 0);
  EXPECT_EQ(x, (std::vector<int>{3, 4}));
  int size = 0;
  mapkit::CalculateSizeInPixels(rows.data(), 8, 6, x.data(), size);
  EXPECT_EQ(size, 1);
  // A total that does not match the crossings met.
  std::vector<int> y(3, -1);
  // Three values are announced but the outline gives only two, so the call reports failure instead
  // of a count.
  EXPECT_EQ(mapkit::XValuesOfScanLineSegments(rows.data(), 6, px.xs.data(), px.ys.data(), 5, y.data(), 3), -1);
}

TEST(ScanLines, SlantedEdgesUseTheirRowFormulas) {
  // A triangle: the crossing of row 0 is rounded, the others truncated.
  const std::vector<int> xs{0, 6, 0, 0}, ys{0, 3, 3, 0};
  // Rows 0 ... 2 are each crossed by the slanted side and by the left side, 3 × 2 = 6 values. A
  // row is measured at its middle, y + 0.5. Row 3 lies below the triangle, so its running total
  // stays at 6.
  Segments s(xs, ys, 4);
  ASSERT_EQ(s.result, 0);
  ASSERT_EQ(s.nx, 6);
  EXPECT_EQ(std::vector<int>(s.rows, s.rows + 4), (std::vector<int>{2, 4, 6, 6}));
  // Row 0: 0 + trunc(0.5 / 3 × 6 + 0.5) = 1; row 1: trunc(1.5 / 3 × 6) = 3; row 2: 5.
  EXPECT_EQ(std::vector<int>(s.values, s.values + 6), (std::vector<int>{0, 1, 0, 3, 0, 5}));
}

TEST(ScanLines, VerticesOutsideTheRowsAreSkipped) {
  // Reaches from row -3 to height + 5: only rows 0 ... 5 are written.
  const Rectangle tall(2, -3, 5, 11);
  std::vector<int> rows(6, 0);
  const int total = mapkit::NumberOfScanLineSegments(rows.data(), 6, tall.ys.data(), 5);
  EXPECT_EQ(total, 12);
  mapkit::MakeCumulative(rows.data(), 6);
  std::vector<int> x(total, -1);
  EXPECT_EQ(mapkit::XValuesOfScanLineSegments(rows.data(), 6, tall.xs.data(), tall.ys.data(), 5, x.data(), total),
            total);
  mapkit::SortXValuesOfScanLineSegments(rows.data(), 6, x.data());
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(x[2 * y], 2);
    EXPECT_EQ(x[2 * y + 1], 5);
  }
  // Null arrays: no crossing, nothing dereferenced.
  EXPECT_EQ(mapkit::NumberOfScanLineSegments(nullptr, 6, tall.ys.data(), 5), 0);
  EXPECT_EQ(mapkit::NumberOfScanLineSegments(rows.data(), 6, nullptr, 5), 0);
}

TEST(ScanLines, SegmentOperationsClipAndCount) {
  // Rows 1 ... 3 cover columns -2 ... 5 of a 4-wide map.
  const Rectangle r(-2, 1, 6, 4);
  // The conversion is given a height but no width, so clipping to the 4 columns of the map falls
  // to the functions below: 3 rows × 4 = 12 pixels, not 3 × 8.
  Segments s(r.xs, r.ys, 5);
  ASSERT_EQ(s.result, 0);
  int size = 0;
  mapkit::CalculateSizeInPixels(s.rows, 4, 5, s.values, size);
  EXPECT_EQ(size, 12);

  dravik_test::MapPainter p(4, 5);
  p.Rect(0, 0, 4, 5).Ink(2).Rect(1, 2, 3, 3);
  int black = 0;
  mapkit::CalculateNBlackPixelsWithinScanLineSegments(p.Data(), 4, 5, kLabels, s.rows, s.values, black);
  // The second rectangle puts label 2 on two pixels of row 2, and these are not counted as black:
  // 12 - 2 = 10.
  EXPECT_EQ(black, 10);
  mapkit::ScrubRegionFromMap(p.Data(), 4, 5, kLabels, s.rows, s.values);
  // Scrubbing sets the whole covered area to 0, including the two pixels with label 2; rows 0 and
  // 4 keep their 1.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.At(x, y), (y >= 1 && y <= 3) ? 0 : 1) << x << "," << y;

  // A region without arrays is empty.
  size = -1;
  black = -1;
  mapkit::CalculateSizeInPixels(nullptr, 4, 5, s.values, size);
  mapkit::CalculateNBlackPixelsWithinScanLineSegments(p.Data(), 4, 5, kLabels, s.rows, nullptr, black);
  mapkit::ScrubRegionFromMap(p.Data(), 4, 5, kLabels, nullptr, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(black, 0);
}

TEST(ScanLines, Centroid) {
  const Rectangle r(2, 1, 6, 3);  // columns 2 ... 5, rows 1 ... 2
  Segments s(r.xs, r.ys, 8);
  double cx = -1, cy = -1;
  mapkit::FindCentroidOfRegion(s.rows, 8, s.values, 0, 8, cx, cy);
  // Pixel x has its middle at x + 0.5, so columns 2 ... 5 average 3.5 + 0.5 = 4, and rows 1 ... 2
  // give 2 in the same way.
  EXPECT_DOUBLE_EQ(cx, 4.0);
  EXPECT_DOUBLE_EQ(cy, 2.0);
  // The end of 100 is harmless with 8 rows. From row 2 on only row 2 is covered, hence 2 + 0.5 =
  // 2.5.
  mapkit::FindCentroidOfRegion(s.rows, 8, s.values, 2, 100, cx, cy);
  EXPECT_DOUBLE_EQ(cy, 2.5);
  mapkit::FindCentroidOfRegion(s.rows, 8, s.values, 3, 8, cx, cy);
  EXPECT_EQ(cx, 0.0);
  EXPECT_EQ(cy, 0.0);
}

TEST(ScanLines, ScratchpadWindows) {
  const Rectangle r(3, 2, 9, 5);  // image 12 × 8
  Segments s(r.xs, r.ys, 8);
  // A 4 × 4 window at (5, 3): pad rows 0, 1 get columns 0 ... 3.
  std::vector<unsigned char> pad(16, 0);
  // Pad pixel (x, y) stands for image pixel (x + 5, y + 3). The region covers columns 3 ... 8 and
  // rows 2 ... 4, so the window meets it in columns 5 ... 8 and rows 3 ... 4.
  mapkit::WriteToScratchpadFromScanLineSegments(pad.data(), s.rows, s.values, 4, 4, 5, 3, 7, 12, 8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pad[y * 4 + x], y < 2 ? 7 : 0) << x << "," << y;
  // Windows not inside the image change nothing.
  std::vector<unsigned char> untouched(16, 0);
  // The last two run over the far edges: 9 + 4 = 13 exceeds the width of 12 and 5 + 4 = 9 the
  // height of 8. Such a window is refused as a whole, not clipped.
  for (auto [xo, yo] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{9, 0}, std::pair{0, 5}}) {
    mapkit::WriteToScratchpadFromScanLineSegments(untouched.data(), s.rows, s.values, 4, 4, xo, yo, 7, 12, 8);
    EXPECT_EQ(untouched, std::vector<unsigned char>(16, 0)) << xo << "," << yo;
  }

  // Black pixels of the map under pad pixels that hold `from`.
  dravik_test::MapPainter map(6, 5);
  map.Rect(0, 0, 6, 5);
  std::vector<unsigned char> pad2(16, 2);
  pad2[0] = 0;
  mapkit::WriteBlackPixelsToOffsetScratchpad(pad2.data(), 4, 4, 3, 2, 2, 9, map.Data(), 6, 5, kLabels);
  // Pad columns below min(4, 6 - 3) = 3, rows below min(4, 5 - 2) = 3.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int want = (x == 0 && y == 0) ? 0 : (x < 3 && y < 3) ? 9 : 2;
      EXPECT_EQ(pad2[y * 4 + x], want) << x << "," << y;
    }
  // A pad hanging over the image's top-left corner reads no pixel before it.
  std::vector<unsigned char> pad3(16, 2);
  // Pad pixel (x, y) lies over map pixel (x - 2, y - 1), so (2, 1) is the first with a map pixel
  // under it. Unlike the windows above, an overhanging pad is clipped.
  mapkit::WriteBlackPixelsToOffsetScratchpad(pad3.data(), 4, 4, -2, -1, 2, 9, map.Data(), 6, 5, kLabels);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pad3[y * 4 + x], (x >= 2 && y >= 1) ? 9 : 2) << x << "," << y;
}

TEST(ScanLines, OverlapOfRegions) {
  struct Case {
    const char* name;
    Rectangle a, b;
    int shared;
  };
  const Case cases[] = {
      {"extents only touch", {1, 1, 4, 3}, {4, 1, 8, 3}, 0},
      {"rows only touch", {1, 1, 4, 3}, {1, 3, 4, 6}, 0},
      {"two by two", {1, 1, 4, 4}, {2, 2, 7, 7}, 4},
      {"inside", {0, 0, 9, 9}, {3, 3, 5, 6}, 6},
      {"apart", {0, 0, 2, 2}, {5, 5, 7, 7}, 0},
  };
  // One counter row serves all the cases in turn, so counts left behind by one call could show up
  // as a wrong `shared` in a later one.
  mapkit::CounterRow counters;
  for (const Case& c : cases) {
    Segments a(c.a.xs, c.a.ys, 10), b(c.b.xs, c.b.ys, 10);
    bool overlap = true;
    int shared = -1;
    EXPECT_EQ(
        mapkit::DoScanLineSegmentedRegionsOverlap(counters, 10, a.rows, a.values, c.a.xs[1], c.a.ys[0], c.a.ys[2],
                                                  b.rows, b.values, c.b.xs[1], c.b.ys[0], c.b.ys[2], overlap, shared),
        0)
        << c.name;
    EXPECT_EQ(shared, c.shared) << c.name;
    EXPECT_EQ(overlap, c.shared > 0) << c.name;
  }
  // A region without arrays overlaps nothing.
  Segments a(cases[2].a.xs, cases[2].a.ys, 10);
  bool overlap = true;
  int shared = -1;
  // The rows given for the missing region, 2 ... 6, do meet rows 1 ... 3 of `a`, so the answer has
  // to come from the null arrays. No overlap is still a success, hence 0.
  EXPECT_EQ(mapkit::DoScanLineSegmentedRegionsOverlap(counters, 10, a.rows, a.values, 4, 1, 4, nullptr, nullptr, 7, 2,
                                                      7, overlap, shared),
            0);
  EXPECT_FALSE(overlap);
  EXPECT_EQ(shared, 0);
}

// Against a pixel-by-pixel count of random turned rectangles.
TEST(ScanLinesProperty, OverlapMatchesPixelCount) {
  std::mt19937 random(1049);
  mapkit::CounterRow counters;
  const int w = 50, h = 40;
  for (int trial = 0; trial < 100; ++trial) {
    std::vector<int> xs[2], ys[2];
    std::vector<unsigned char> painted[2];
    for (int k = 0; k < 2; ++k) {
      const int left = static_cast<int>(random() % 40), top = static_cast<int>(random() % 30);
      const Rectangle r(left, top, left + 1 + static_cast<int>(random() % 20),
                        top + 1 + static_cast<int>(random() % 20));
      xs[k] = r.xs;
      ys[k] = r.ys;
    }
    Segments a(xs[0], ys[0], h), b(xs[1], ys[1], h);
    dravik_test::MapPainter pa(w, h), pb(w, h);
    pa.Rect(xs[0][0], ys[0][0], xs[0][1], ys[0][2]);
    pb.Rect(xs[1][0], ys[1][0], xs[1][1], ys[1][2]);
    int expected = 0;
    for (std::size_t i = 0; i < pa.Map().size(); ++i) expected += pa.Map()[i] && pb.Map()[i];
    bool overlap = false;
    int shared = 0;
    ASSERT_EQ(
        mapkit::DoScanLineSegmentedRegionsOverlap(counters, h, a.rows, a.values, xs[0][1], ys[0][0], ys[0][2], b.rows,
                                                  b.values, xs[1][1], ys[1][0], ys[1][2], overlap, shared),
        0);
    EXPECT_EQ(shared, expected) << "trial " << trial;
    // The shared runs cover exactly the pixels both rectangles paint.
    std::vector<unsigned char> visited(pa.Map().size(), 0);
    int runTotal = -1;
    ASSERT_EQ(mapkit::ForEachSharedRun(
                  counters, h, a.rows, a.values, xs[0][1], ys[0][0], ys[0][2], b.rows, b.values, xs[1][1], ys[1][0],
                  ys[1][2],
                  [&](int y, int from, int to) {
                    // The run is half-open, with `to` excluded. Counting visits instead of setting
                    // a mark lets the check below catch a pixel that is reported twice.
                    for (int x = from; x < to; ++x) ++visited[static_cast<std::size_t>(y) * w + x];
                  },
                  runTotal),
              0);
    EXPECT_EQ(runTotal, expected);
    for (std::size_t i = 0; i < visited.size(); ++i)
      ASSERT_EQ(visited[i], pa.Map()[i] && pb.Map()[i] ? 1 : 0) << "trial " << trial << " pixel " << i;
  }
}

TEST(ScanLines, CounterRowGrowthFailureReturnsMinusOne) {
  const Rectangle r(0, 0, 30, 3);
  // Both regions are built before the failure is armed, so the allocation that fails is the one
  // for the counter row.
  Segments a(r.xs, r.ys, 4), b(r.xs, r.ys, 4);
  mapkit::CounterRow counters;
  bool overlap = true;
  int shared = -1;
  FailAllocationForTests(1);
  EXPECT_EQ(mapkit::DoScanLineSegmentedRegionsOverlap(counters, 4, a.rows, a.values, 30, 0, 3, b.rows, b.values, 30, 0,
                                                      3, overlap, shared),
            -1);
  ResetAllocationFailureForTests();
  EXPECT_EQ(mapkit::DoScanLineSegmentedRegionsOverlap(counters, 4, a.rows, a.values, 30, 0, 3, b.rows, b.values, 30, 0,
                                                      3, overlap, shared),
            0);
  // The same counter row is used again, so a failed growth must leave it usable. The regions are
  // identical: 30 columns × 3 rows = 90.
  EXPECT_EQ(shared, 90);
  EXPECT_GE(counters.Capacity(), 30);
  // A grown row serves later calls without allocating.
  FailAllocationForTests(1);
  EXPECT_EQ(mapkit::DoScanLineSegmentedRegionsOverlap(counters, 4, a.rows, a.values, 30, 0, 3, b.rows, b.values, 30, 0,
                                                      3, overlap, shared),
            0);
  ResetAllocationFailureForTests();
}

TEST(ScanLines, ScanConvertOutlineFailures) {
  const Rectangle r(1, 1, 3, 3);
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  const std::vector<int> flat{1, 5, 1}, flatY{2, 2, 2};
  EXPECT_EQ(mapkit::ScanConvertOutline(flat.data(), flatY.data(), 3, 4, rows, values, nx), -1);  // no crossing
  // k picks the allocation that fails. With k = 2 the first one has already succeeded, yet both
  // pointers have to come back null, so a caller is not left with half a result.
  for (int k = 1; k <= 2; ++k) {
    FailAllocationForTests(k);
    EXPECT_EQ(mapkit::ScanConvertOutline(r.xs.data(), r.ys.data(), 5, 4, rows, values, nx), -1) << k;
    ResetAllocationFailureForTests();
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(values, nullptr);
  }
}

TEST(ScanLines, BoundingBox) {
  const std::vector<int> xs{4, 9, 2, 4}, ys{7, 3, 5, 7};
  int xmin = -1, xmax = -1, ymin = -1, ymax = -1;
  mapkit::CalculateBBoxFromVertices(xs.data(), ys.data(), 4, xmin, xmax, ymin, ymax);
  EXPECT_EQ(std::vector<int>({xmin, xmax, ymin, ymax}), (std::vector<int>{2, 9, 3, 7}));
  int untouched = 42;
  // Without vertices there is no box, and the outputs keep what the caller had put in them.
  mapkit::CalculateBBoxFromVertices(xs.data(), ys.data(), 0, untouched, untouched, untouched, untouched);
  EXPECT_EQ(untouched, 42);
}

}  // namespace

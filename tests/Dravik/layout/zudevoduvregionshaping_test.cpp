/*
 * Checks the thinning and fattening passes on label maps, the routines that give a polygon region
 * a new outline, and the step that builds full regions from polygon regions. Map tests compare the
 * result with hand-drawn pictures or with a separately computed opening. Region tests first set up
 * an analysis and a known outline, call one shaping routine, then compare vertices, pixel counts
 * and covered pixels. Two of the region tests run each case through both the pointer list and the
 * plain array form of a routine. The last part fails allocations one by one and checks that a
 * failed call leaves the old outline in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::MapPainter;

// A map drawn as text: '#' is the label 1, anything else white (0).
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> map;
  // The width comes from the first row alone, so there must be at least one row and all rows must
  // be equally long; otherwise the y * width + x indexing in Text would slip.
  explicit Picture(const std::vector<std::string>& rows)
      : width(static_cast<int>(rows[0].size())), height(static_cast<int>(rows.size())) {
    for (const std::string& r : rows)
      for (char c : r) map.push_back(c == '#' ? 1 : 0);
  }
  // Any value other than 1 prints as '.', so only the label 1 is really compared.
  std::vector<std::string> Text() const {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
      std::string r;
      for (int x = 0; x < width; ++x) r += map[static_cast<std::size_t>(y) * width + x] == 1 ? '#' : '.';
      rows.push_back(r);
    }
    return rows;
  }
};

TEST(ZudevoduvThinFatten, SmallMaps) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    // Numbers of passes; all thinning passes run before the fattening ones.
    int thin, fatten;
    std::vector<std::string> after;
  } cases[] = {
      {"5 x 5 block", {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}, 1, 0,
       {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
      {"3 x 3 block", {".....", ".###.", ".###.", ".###.", "....."}, 1, 0,
       {".....", ".....", "..#..", ".....", "....."}},
      {"line two thick", {"........", ".######.", ".######.", "........"}, 1, 0,
       {"........", "........", "........", "........"}},
      {"single pixel", {"...", ".#.", "..."}, 1, 0, {"...", "...", "..."}},
      // The border counts as background: the run from column 0 loses it.
      {"run from column 0", {"####...", "####...", "####...", "####...", "####..."}, 1, 0,
       {".......", ".##....", ".##....", ".##....", "......."}},
      {"pixel at (0, 0)", {"#...", "....", "...."}, 0, 1, {"##..", "##..", "...."}},
      {"pixel in the middle", {".....", ".....", "..#..", ".....", "....."}, 0, 1,
       {".....", ".###.", ".###.", ".###.", "....."}},
      // A gap of one between two runs is filled once, not grown into.
      {"gap of one", {"#.#....", "......."}, 0, 1, {"####...", "####..."}},
  };
  for (const Case& c : cases) {
    Picture p(c.before);
    ZudevoduvAnalysis a;
    // Each pass edits p.map in place, so repeated passes add up. One thinning takes a pixel off
    // every side: the 5 x 5 block becomes 3 x 3, and a line two thick has nothing left.
    for (int k = 0; k < c.thin; ++k) EXPECT_EQ(a.ZudevoduvThinEdgeMap(p.map.data(), p.width, p.height, 1), 0);
    for (int k = 0; k < c.fatten; ++k) EXPECT_EQ(a.ZudevoduvFattenEdgeMap(p.map.data(), p.width, p.height, 1), 0);
    // Comparing rows of text makes a failure print both maps as pictures.
    EXPECT_EQ(p.Text(), c.after) << c.what;
  }
}

// An opening with a 5 × 5 square: erosion with everything outside the map
// background, then dilation clipped to the map.
std::vector<unsigned char> Opening5(const std::vector<unsigned char>& map, int w, int h) {
  // The bounds tests come before the index, so a window reaching over the border never reads
  // outside the vector. In the second pass the same false answer adds nothing to the dilation.
  auto at = [&](const std::vector<unsigned char>& m, int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && m[static_cast<std::size_t>(y) * w + x] == 1;
  };
  // Both passes write to a buffer of their own; eroding in place would let later windows see
  // pixels that are already cleared.
  std::vector<unsigned char> eroded(map.size(), 0), opened(map.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool all = true;
      // A pixel survives only if all 25 pixels around it are 1. A 5 x 5 block keeps just its
      // centre, which the dilation below grows back to the full block, while a 4 x 4 block
      // vanishes for good.
      for (int dy = -2; dy <= 2 && all; ++dy)
        for (int dx = -2; dx <= 2 && all; ++dx) all = at(map, x + dx, y + dy);
      eroded[static_cast<std::size_t>(y) * w + x] = all ? 1 : 0;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool any = false;
      for (int dy = -2; dy <= 2 && !any; ++dy)
        for (int dx = -2; dx <= 2 && !any; ++dx) any = at(eroded, x + dx, y + dy);
      opened[static_cast<std::size_t>(y) * w + x] = any ? 1 : 0;
    }
  return opened;
}

// Two steps of one pixel each reach two pixels out, which is why the pair matches a single 5 x 5
// window. Both thinnings must come first: fattening in between would restore pixels before the
// second thinning had tested them.
void ThinThinFattenFatten(std::vector<unsigned char>& map, int w, int h) {
  ZudevoduvAnalysis a;
  a.ZudevoduvThinEdgeMap(map.data(), w, h, 1);
  a.ZudevoduvThinEdgeMap(map.data(), w, h, 1);
  a.ZudevoduvFattenEdgeMap(map.data(), w, h, 1);
  a.ZudevoduvFattenEdgeMap(map.data(), w, h, 1);
}

TEST(ZudevoduvThinFatten, TwiceEachIsAnOpeningWithAFiveSquare) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    // Widths run from 20 to 42 and heights from 15 to 31. Their periods, 23 and 17, share no
    // factor, so no two of the 60 seeds give the same size.
    const int w = 20 + static_cast<int>(seed % 23), h = 15 + static_cast<int>(seed % 17);
    MapPainter p(w, h, seed);
    p.Rect(static_cast<int>(seed % 9), static_cast<int>(seed % 5), w / 2, h - 2)
        .TurnedRect(w * 0.6, h * 0.5, 12, 5 + seed % 6, static_cast<double>(seed * 7 % 90))
        .Ring(w * 0.3, h * 0.6, 2 + seed % 3, 6 + seed % 4)
        .Noise(0.05 * (seed % 8));
    std::vector<unsigned char> map = p.Map();
    // Must be computed before the passes run, because they overwrite map.
    const std::vector<unsigned char> expected = Opening5(map, w, h);
    ThinThinFattenFatten(map, w, h);
    ASSERT_EQ(map, expected) << "seed " << seed;
  }
}

// Every pixel of a rectangle with both sides at least 5 lies in some 5 x 5 square inside it, so
// the opening gives back the rectangle, and likewise any union of such rectangles.
TEST(ZudevoduvThinFatten, RectanglesOfFiveOrMoreKeepTheirShape) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const int w = 40, h = 30;
    MapPainter p(w, h, seed);
    auto& random = p.Random();
    for (int k = 0; k < 4; ++k) {
      // Sides are 5 to 16 wide and 5 to 14 high, never below the 5 that the opening needs.
      const int rw = 5 + static_cast<int>(random() % 12), rh = 5 + static_cast<int>(random() % 10);
      // Every other rectangle is pushed against a border.
      const int x = k % 2 == 0 ? static_cast<int>(random() % (w - rw + 1)) : (k == 1 ? 0 : w - rw);
      // Rectangle 1 sits at column 0 against the last row, rectangle 3 at the last column against
      // row 0. The random positions end at the border at the latest, since the modulus is h - rh +
      // 1.
      const int y = k % 2 == 0 ? static_cast<int>(random() % (h - rh + 1)) : (k == 1 ? h - rh : 0);
      p.Rect(x, y, x + rw, y + rh);
    }
    std::vector<unsigned char> map = p.Map();
    ThinThinFattenFatten(map, w, h);
    // The painter still holds the untouched picture; map was a copy of it.
    ASSERT_EQ(map, p.Map()) << "seed " << seed;
  }
}

// An analysis of a w × h image whose polygon list holds `count` fresh
// regions.
void Prepare(ZudevoduvAnalysis& a, int w, int h, int count) {
  // Only the size is set and no pixels are loaded, which is enough for the outline routines. The
  // tests never destroy these regions themselves; they stay in the analysis's list.
  a.m_width = w;
  a.m_height = h;
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) a.m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
  a.m_number_of_polygon_regions = count;
}

// Copies the first n values so that EXPECT_EQ compares contents rather than pointers; v must hold
// at least n.
std::vector<int> Vertices(const int* v, int n) { return std::vector<int>(v, v + n); }

TEST(ZudevoduvRegionShaping, UprightBoxOutline) {
  ZudevoduvAnalysis a;
  Prepare(a, 40, 30, 1);
  RegionPolygon& r = *a.m_polygon_regions[0];
  // A different outline to begin with, so leftovers of it would show. The last two arguments are
  // height, then width, the reverse of Prepare.
  dravik_test::SetRectangle(r, 2, 2, 6, 9, 30, 40);
  // No coordinate used here is -7, so any write to the bounds would be noticed.
  r.m_Xmin = r.m_Xmax = r.m_Ymin = r.m_Ymax = -7;
  ASSERT_EQ(a.ZudevoduvRectangularizePolygonRegionFromBBox(a.m_polygon_regions, 0, 10, 20, 5, 8), 0);
  EXPECT_EQ(r.m_Nvertices, 5);
  EXPECT_EQ(Vertices(r.m_Xvertices, 5), (std::vector<int>{10, 20, 20, 10, 10}));
  EXPECT_EQ(Vertices(r.m_Yvertices, 5), (std::vector<int>{5, 5, 8, 8, 5}));
  // The right and bottom edges are exclusive: rows 5, 6 and 7 have two crossings each, which makes
  // 6, and 3 rows of 10 pixels make 30.
  EXPECT_EQ(r.m_Nxcoordinates, 6);
  EXPECT_EQ(r.m_Sizeinpixels, 30);
  // The entry for a row is the running total of crossings up to and including that row: 0 before
  // the box, 2 at row 5, 6 from row 7 on to the last row of the image.
  EXPECT_EQ(r.m_Pyrange[4], 0);
  EXPECT_EQ(r.m_Pyrange[5], 2);
  EXPECT_EQ(r.m_Pyrange[29], 6);
  EXPECT_EQ(r.m_Xmin, -7);  // the bounds are the caller's
  EXPECT_EQ(r.m_Ymax, -7);

  // A box crossing no row fails and leaves the region as it was.
  EXPECT_EQ(a.ZudevoduvRectangularizePolygonRegionFromBBox(a.m_polygon_regions, 0, 10, 20, 8, 8), -1);
  // Rows 8 up to but not including 8 are none at all. The old 30 pixels and 6 crossings must
  // survive the refusal.
  EXPECT_EQ(r.m_Sizeinpixels, 30);
  EXPECT_EQ(r.m_Nxcoordinates, 6);

  // The full-region list of the image finder takes the same outline.
  RegionFull* fulls[1] = {AnalysisCreate<RegionFull>()};
  ASSERT_EQ(a.ZudevoduvRectangularizePolygonRegionFromBBox(fulls, 0, 0, 40, 0, 30), 0);
  EXPECT_EQ(fulls[0]->m_Sizeinpixels, 1200);
  // This region was never put into the analysis's lists, so the test has to destroy it.
  AnalysisDestroy(fulls[0]);

  // No image: nothing changes.
  ZudevoduvAnalysis empty;
  RegionPolygon* none[1] = {&r};
  // The result is 0 and not -1, so success alone does not prove that the outline was replaced.
  EXPECT_EQ(empty.ZudevoduvRectangularizePolygonRegionFromBBox(none, 0, 0, 1, 0, 1), 0);
  EXPECT_EQ(r.m_Sizeinpixels, 30);
}

// An L: 30 wide at the top, 15 at the bottom, touching the right border
// of a 40-wide image.
const std::vector<int> kLx{10, 40, 40, 25, 25, 10, 10}, kLy{5, 5, 25, 25, 15, 15, 5};

// The L covers 30 x 10 + 15 x 10 = 450 pixels and its rectangle 30 x 20 = 600. When the rectangle
// would leave the image, or the region already is one, the call still returns 0 and keeps the
// outline.
TEST(ZudevoduvRegionShaping, SkewAlignedRectangle) {
  struct Case {
    const char* what;
    double skew;
    std::vector<int> xs, ys;
    bool changed;
    std::vector<int> rx, ry;
  } cases[] = {
      {"L at skew 0", 0.0, kLx, kLy, true, {10, 40, 40, 10, 10}, {25, 25, 5, 5, 25}},
      // The far corner would be at x = 41.
      {"L at skew 0.05", 0.05, kLx, kLy, false, {}, {}},
      {"already a rectangle", 0.0, {1, 5, 5, 1, 1}, {1, 1, 4, 4, 1}, false, {}, {}},
  };
  for (const Case& c : cases)
    for (int form = 0; form < 2; ++form) {
      ZudevoduvAnalysis a;
      a.m_Skew = c.skew;
      Prepare(a, 40, 30, 1);
      // The array form works on index 1, so a routine that ignored its index would change the
      // wrong record and fail the checks.
      RegionPolygon records[2];
      RegionPolygon& r = form == 0 ? *a.m_polygon_regions[0] : records[1];
      dravik_test::SetOutline(r, c.xs, c.ys, 30, 40);
      const auto before = dravik_test::Covered(r, 40, 30);
      const int result = form == 0 ? a.ZudevoduvRectangularizeRegion(a.m_polygon_regions, 0)
                                   : a.ZudevoduvRectangularizeRegion(records, 1);
      ASSERT_EQ(result, 0) << c.what;
      // Since the result is 0 either way, only the vertex count and the covered pixels can show
      // that nothing happened.
      if (!c.changed) {
        EXPECT_EQ(r.m_Nvertices, static_cast<int>(c.xs.size())) << c.what;
        EXPECT_EQ(dravik_test::Covered(r, 40, 30), before) << c.what;
        continue;
      }
      EXPECT_EQ(r.m_Nvertices, 5);
      EXPECT_EQ(Vertices(r.m_Xvertices, 5), c.rx) << c.what;
      EXPECT_EQ(Vertices(r.m_Yvertices, 5), c.ry) << c.what;
      EXPECT_EQ(r.m_Sizeinpixels, 30 * 20);
      // Bounds are vertex coordinates: 40 is one past the last covered column, 39.
      EXPECT_EQ(r.m_Xmax, 40);
      EXPECT_EQ(r.m_Ymin, 5);
    }
}

// The smear fills each row between its outermost pixels, so the ring loses its hole and becomes
// the disc.
TEST(ZudevoduvRegionShaping, ConvexSmear) {
  const int w = 40, h = 40;
  MapPainter ring(w, h), disc(w, h);
  ring.Ring(20, 20, 8, 15);
  disc.Ring(20, 20, 0, 15);
  // A U whose arms end at rows 5 and 10: the opening fills between them
  // row by row, so up to row 10 only.
  MapPainter u(w, h), filledU(w, h);
  // Rows 5 to 9 contain only the left arm, so they have no gap to fill; from row 10 on both arms
  // are present and columns 5 to 29 fill up.
  u.Rect(5, 5, 10, 30).Rect(25, 10, 30, 30).Rect(5, 25, 30, 30);
  filledU.Rect(5, 5, 10, 30).Rect(5, 10, 30, 30);
  struct Case {
    const char* what;
    const MapPainter* shape;
    const MapPainter* expected;
  } cases[] = {{"ring", &ring, &disc}, {"U", &u, &filledU}};
  for (const Case& c : cases)
    for (int form = 0; form < 2; ++form) {
      ZudevoduvAnalysis a;
      Prepare(a, w, h, 1);
      RegionPolygon records[1];
      RegionPolygon& r = form == 0 ? *a.m_polygon_regions[0] : records[0];
      dravik_test::SetFromMap(r, c.shape->Map(), w, h, 1);
      const int result = form == 0 ? a.ZudevoduvConvexSmearPolygonRegion(a.m_polygon_regions, 0)
                                   : a.ZudevoduvConvexSmearPolygonRegion(records, 0);
      ASSERT_EQ(result, 0) << c.what;
      EXPECT_EQ(dravik_test::Covered(r, w, h), c.expected->Map()) << c.what;
      int size = 0;
      // The map holds only 0 and 1 here, so the sum of its values is the number of pixels.
      for (unsigned char v : c.expected->Map()) size += v;
      EXPECT_EQ(r.m_Sizeinpixels, size) << c.what;
      int x0, x1, y0, y1;
      // Works out the box afresh from the new vertices, to check that the stored bounds were
      // brought up to date with them.
      mapkit::CalculateBBoxFromVertices(r.m_Xvertices, r.m_Yvertices, r.m_Nvertices, x0, x1, y0, y1);
      EXPECT_EQ(r.m_Xmin, x0);
      EXPECT_EQ(r.m_Ymax, y1);
    }
}

TEST(ZudevoduvRegionShaping, ShapingFailsCleanly) {
  // Each attempt builds its region unhindered, then fails its k-th
  // allocation.
  auto attempt = [](int k, auto&& shape) {
    // Clears whatever an earlier attempt left armed, so that building the region cannot fail.
    ResetAllocationFailureForTests();
    ZudevoduvAnalysis a;
    Prepare(a, 40, 30, 1);
    RegionPolygon& r = *a.m_polygon_regions[0];
    dravik_test::SetOutline(r, kLx, kLy, 30, 40);
    const auto before = dravik_test::Covered(r, 40, 30);
    FailAllocationForTests(k);
    const int result = shape(a);
    // Disarmed before the checks, because a failure that shape did not reach would otherwise still
    // be waiting.
    ResetAllocationFailureForTests();
    // A failure leaves the region whole.
    if (result != 0) {
      // The L has 7 vertices while a rectangle has 5, so a half-finished replacement would show
      // here.
      EXPECT_EQ(r.m_Nvertices, 7);
      EXPECT_EQ(dravik_test::Covered(r, 40, 30), before);
    }
    return result;
  };
  EXPECT_GT(dravik_test::FailEachAllocationInTurn([&](int k) {
              return attempt(k, [](ZudevoduvAnalysis& a) { return a.ZudevoduvRectangularizeRegion(a.m_polygon_regions, 0); });
            }),
            1);
  EXPECT_GT(dravik_test::FailEachAllocationInTurn([&](int k) {
              return attempt(k,
                             [](ZudevoduvAnalysis& a) { return a.ZudevoduvConvexSmearPolygonRegion(a.m_polygon_regions, 0); });
            }),
            1);
  // This routine takes its box from the arguments, 6 columns by 4 rows, unrelated to the L that
  // must survive a failure.
  EXPECT_GT(dravik_test::FailEachAllocationInTurn([&](int k) {
              return attempt(k, [](ZudevoduvAnalysis& a) {
                return a.ZudevoduvRectangularizePolygonRegionFromBBox(a.m_polygon_regions, 0, 3, 9, 4, 8);
              });
            }),
            1);
}

// Polygon regions of a 24-bit gray image, with the given probabilities
// (junk, text, photo, drawing, table).
void PrepareRegionalization(ZudevoduvAnalysis& a, dravik_test::BedPainter& bed,
                            const std::vector<std::vector<double>>& probabilities) {
  // ASSERT_EQ compiles only in a function returning void, so the results go out through the
  // analysis passed in.
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()), 0);
  a.m_resolution = 100;
  const int n = static_cast<int>(probabilities.size());
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    RegionPolygon* r = AnalysisCreate<RegionPolygon>();
    a.m_polygon_regions[i] = r;
    // Raised with each region, so the count never covers a slot that has not been filled.
    a.m_number_of_polygon_regions = i + 1;
    // Squares of 10 x 10 pixels with two columns between them. Three of them end at column 36 of a
    // 40-wide bed; a fourth would end at 48 and not fit.
    dravik_test::SetRectangle(*r, 2 + 12 * i, 2, 12 + 12 * i, 12, bed.Height(), bed.Width());
    const std::vector<double>& p = probabilities[static_cast<std::size_t>(i)];
    r->m_Junkprobability = p[0];
    r->m_Textprobability = p[1];
    r->m_Photoprobability = p[2];
    r->m_Drawingprobability = p[3];
    r->m_Tableprobability = p[4];
  }
}

TEST(ZudevoduvRegionShaping, SlidesRegionalization) {
  dravik_test::BedPainter bed(40, 20);
  ZudevoduvAnalysis a;
  a.m_Skew = 0.01;
  // All zeros has no sum to divide by and comes out as 0.2 for each of the five. A lone 1e-6 is
  // scaled up to 1.0, so only proportions matter. The region with 0.9 junk ends up hidden.
  PrepareRegionalization(a, bed, {{0, 0, 0, 0, 0}, {0, 0, 1e-6, 0, 0}, {0.9, 0.1, 0, 0, 0}});
  ASSERT_EQ(a.ZudevoduvSlidesNegativesPerformRegionalization(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 3);
  const RegionFull& none = *a.m_full_regions[0];
  EXPECT_EQ(none.m_Regiontype, FULL_TEXT);
  for (double p : {none.m_Junkprobability, none.m_Textprobability, none.m_Photoprobability,
                   none.m_Drawingprobability, none.m_Tableprobability})
    EXPECT_DOUBLE_EQ(p, 0.2);
  const RegionFull& photo = *a.m_full_regions[1];
  EXPECT_EQ(photo.m_Regiontype, FULL_PHOTO);
  EXPECT_DOUBLE_EQ(photo.m_Photoprobability, 1.0);
  EXPECT_FALSE(photo.m_Hiddenflag);
  EXPECT_DOUBLE_EQ(photo.m_Skew, 0.01);
  EXPECT_EQ(photo.m_Sizeinpixels, 100);
  ASSERT_NE(photo.m_Histogram, nullptr);
  // All 100 pixels of the square fall into one bin, as the bed has a single shade there.
  EXPECT_EQ(photo.m_Histogram[230], 100);
  // A junk region is flagged, not dropped: it still counts among the three full regions.
  EXPECT_TRUE(a.m_full_regions[2]->m_Hiddenflag);
  // The polygon list stays for the finders to release.
  EXPECT_EQ(a.m_number_of_polygon_regions, 3);
}

}  // namespace

/*
 * Traces the outlines of black regions in a label map, turns outlines back into filled rows and
 * counts regions, on hand-drawn maps and on random ones. Tracing takes two calls:
 * CountVerticesInMap finds the region's top row and vertex count, and MakeVerticesFromMap must
 * then be given that count. ScanConvertOutline yields row arrays with which ScrubRegionFromMap
 * paints the region, and the caller frees them with AnalysisFree. Regions are 4-connected, and
 * what a region encloses is not counted apart. Counting returns 0 on success, -2 when there is no
 * region and -1 when an allocation fails.
 */
#include "Dravik/mapkit/OutlineTracer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapDump.h"
#include "tests/Dravik/fixtures/MapOracles.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

using dravik_test::DumpOnFailure;
using dravik_test::MapPainter;
// With these default labels 1 is black and 0 is white; a pixel of value 2 starts no region.
const mapkit::MapLabels kLabels;

// The traced outline of the first region at or below `startRow`.
struct Outline {
  // TraceFirst sets this to the row to search from and gets back the top row of the region found.
  int startRow = 0;
  // Parallel corner coordinates on pixel edges, closed by repeating the first corner, so a
  // rectangle has 5 entries; both stay empty when no region is found.
  std::vector<int> xs, ys;
};

Outline TraceFirst(const std::vector<unsigned char>& map, int w, int h, int from = 0) {
  Outline o;
  o.startRow = from;
  int n = 0;
  EXPECT_EQ(mapkit::CountVerticesInMap(o.startRow, map.data(), w, h, kLabels, n), 0);
  o.xs.resize(n);
  o.ys.resize(n);
  // An empty search also returns 0, so n alone tells whether there is a region to trace.
  if (n > 0) {
    EXPECT_EQ(mapkit::MakeVerticesFromMap(o.startRow, map.data(), w, h, kLabels, n, o.xs.data(), o.ys.data()), 0);
  }
  return o;
}

// Paints the scan conversion of an outline into a fresh map.
std::vector<unsigned char> Fill(const Outline& o, int w, int h) {
  std::vector<unsigned char> out(static_cast<std::size_t>(w) * h, 0);
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  // rows and values go in as null and come back as arrays that this function has to free.
  EXPECT_EQ(mapkit::ScanConvertOutline(o.xs.data(), o.ys.data(), static_cast<int>(o.xs.size()), h, rows, values, nx),
            0);
  mapkit::MapLabels paint;
  paint.white = 1;  // "scrubbing" with white 1 paints the region black
  mapkit::ScrubRegionFromMap(out.data(), w, h, paint, rows, values);
  AnalysisFree(rows);
  AnalysisFree(values);
  return out;
}

TEST(OutlineTracer, SinglePixelAndLShape) {
  MapPainter p(8, 6);
  p.Rect(3, 2, 4, 3);
  Outline o = TraceFirst(p.Map(), 8, 6);
  EXPECT_EQ(o.startRow, 2);
  // Pixel (3, 2) covers x 3 to 4 and y 2 to 3; the corners run clockwise from the top left.
  EXPECT_EQ(o.xs, (std::vector<int>{3, 4, 4, 3, 3}));
  EXPECT_EQ(o.ys, (std::vector<int>{2, 2, 3, 3, 2}));

  // An L: a turn to the left at its inner corner, clockwise on the screen.
  MapPainter l(6, 6);
  l.Rect(1, 1, 2, 4).Rect(1, 3, 4, 4);
  o = TraceFirst(l.Map(), 6, 6);
  // Six corners and the repeated first one; the inner corner is the third entry, (2, 3).
  EXPECT_EQ(o.xs, (std::vector<int>{1, 2, 2, 4, 4, 1, 1}));
  EXPECT_EQ(o.ys, (std::vector<int>{1, 1, 3, 3, 4, 4, 1}));
}

TEST(OutlineTracer, StartRowAndEmptyAndWrongCount) {
  MapPainter p(10, 10);
  p.Rect(2, 1, 5, 3).Rect(6, 6, 8, 9);
  // Below the first region the search finds the second one.
  Outline o = TraceFirst(p.Map(), 10, 10, 4);
  EXPECT_EQ(o.startRow, 6);
  EXPECT_EQ(o.xs.size(), 5u);
  EXPECT_EQ(o.xs[0], 6);

  // From a row below all black: no vertex, start row left alone.
  int start = 9, n = -1;
  EXPECT_EQ(mapkit::CountVerticesInMap(start, p.Data(), 10, 10, kLabels, n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(start, 9);
  int xs[8], ys[8];
  EXPECT_EQ(mapkit::MakeVerticesFromMap(9, p.Data(), 10, 10, kLabels, 5, xs, ys), -1);  // no black pixel
  EXPECT_EQ(mapkit::MakeVerticesFromMap(0, p.Data(), 10, 10, kLabels, 4, xs, ys), -1);  // counted 5
  // The count must match exactly: 6 is refused as well as 4, though the arrays have room for 8.
  EXPECT_EQ(mapkit::MakeVerticesFromMap(0, p.Data(), 10, 10, kLabels, 6, xs, ys), -1);
  EXPECT_EQ(mapkit::MakeVerticesFromMap(0, p.Data(), 10, 10, kLabels, 5, xs, ys), 0);
}

TEST(CountMapRegions, TableOfMaps) {
  struct Case {
    const char* name;
    void (*paint)(MapPainter&);
    int result;
    int count;
  };
  const Case cases[] = {
      {"empty", [](MapPainter&) {}, -2, 0},
      {"corner touch", [](MapPainter& p) { p.Rect(2, 2, 3, 3).Rect(3, 3, 4, 4); }, 0, 2},
      {"edge touch", [](MapPainter& p) { p.Rect(2, 2, 3, 3).Rect(3, 2, 4, 3); }, 0, 1},
      {"ring with a dot inside", [](MapPainter& p) { p.Ring(10, 10, 4, 7).Rect(9, 9, 11, 11); }, 0, 1},
      {"labels other than black", [](MapPainter& p) { p.Ink(2).Rect(1, 1, 5, 5); }, -2, 0},
      {"three bars", [](MapPainter& p) { p.Rect(0, 0, 20, 2).Rect(0, 4, 20, 6).Rect(0, 18, 20, 20); }, 0, 3},
  };
  for (const Case& c : cases) {
    MapPainter p(20, 20);
    c.paint(p);
    DumpOnFailure dump;
    dump.Map(c.name, p.Data(), 20, 20);
    // CountMapRegions must not change the caller's map, unlike CountAndScrubMapRegions in the next
    // test.
    const std::vector<unsigned char> before = p.Map();
    int count = -1;
    EXPECT_EQ(mapkit::CountMapRegions(p.Data(), 20, 20, kLabels, count), c.result) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(p.Map(), before) << c.name << ": the map itself is left alone";
  }
  int count = -1;
  unsigned char one = 1;
  // A size of zero or below counts as a map without regions, while a single black pixel is already
  // a region.
  EXPECT_EQ(mapkit::CountMapRegions(&one, 0, 1, kLabels, count), -2);
  EXPECT_EQ(mapkit::CountMapRegions(&one, 1, -1, kLabels, count), -2);
  EXPECT_EQ(mapkit::CountMapRegions(&one, 1, 1, kLabels, count), 0);
  EXPECT_EQ(count, 1);
}

TEST(CountMapRegions, ALimitStopsAtTheRegionReachingIt) {
  MapPainter p(30, 10);
  p.Rect(1, 1, 4, 4).Rect(10, 1, 14, 4).Rect(20, 1, 24, 4);
  std::vector<unsigned char> map = p.Map();
  int count = 0;
  EXPECT_EQ(mapkit::CountAndScrubMapRegions(map.data(), 30, 10, kLabels, count, 2), 0);
  EXPECT_EQ(count, 2);
  // The first region is scrubbed; the one that reached the limit is not.
  EXPECT_EQ(map[2 * 30 + 2], 0);
  EXPECT_EQ(map[2 * 30 + 11], 1);
  EXPECT_EQ(map[2 * 30 + 21], 1);
  // Without a limit the two regions left are counted and scrubbed, so the run after this one finds
  // an empty map.
  EXPECT_EQ(mapkit::CountAndScrubMapRegions(map.data(), 30, 10, kLabels, count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(mapkit::CountAndScrubMapRegions(map.data(), 30, 10, kLabels, count), -2);
  EXPECT_EQ(count, 0);
}

TEST(CountMapRegions, RingScrubWhitensItsInside) {
  MapPainter p(24, 24);
  // The dot and the bar of label 2 both lie within the ring's inner radius of 5, so scrubbing
  // along the one outer outline must clear all three.
  p.Ring(12, 12, 5, 8).Rect(11, 11, 13, 13).Ink(2).Rect(8, 12, 10, 13);
  Outline o = TraceFirst(p.Map(), 24, 24);
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  ASSERT_EQ(mapkit::ScanConvertOutline(o.xs.data(), o.ys.data(), static_cast<int>(o.xs.size()), 24, rows, values, nx),
            0);
  mapkit::ScrubRegionFromMap(p.Data(), 24, 24, kLabels, rows, values);
  AnalysisFree(rows);
  AnalysisFree(values);
  DumpOnFailure dump;
  dump.Map("scrubbed", p.Data(), 24, 24);
  for (unsigned char v : p.Map()) EXPECT_EQ(v, 0);
}

TEST(CountMapRegions, EveryAllocationFailureReturnsMinusOne) {
  MapPainter p(40, 30, 7);
  p.Rect(2, 2, 10, 8).Ring(25, 15, 3, 6).TextLines(2, 20, 38, 2, 3, 5);
  int expected = 0;
  // This count, taken before any allocation is made to fail, is the reference for the last check.
  ASSERT_EQ(mapkit::CountMapRegions(p.Data(), 40, 30, kLabels, expected), 0);
  int count = 0;
  EXPECT_GT(dravik_test::FailEachAllocationInTurn([&](int k) {
              const int r = mapkit::CountMapRegions(p.Data(), 40, 30, kLabels, count);
              EXPECT_TRUE(r == 0 || r == -1) << "allocation " << k;
              return r;
            }),
            3);
  EXPECT_EQ(count, expected);
}

// Random 4-connected blobs with their holes filled: trace plus scan
// conversion gives back exactly the blob.
TEST(OutlineTracerProperty, TraceAndScanConvertReproduceHoleFreeBlobs) {
  std::mt19937 random(4049);
  for (int trial = 0; trial < 300; ++trial) {
    const int w = 4 + static_cast<int>(random() % 40), h = 4 + static_cast<int>(random() % 40);
    std::vector<unsigned char> map(static_cast<std::size_t>(w) * h, 0);
    int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
    const int steps = 1 + static_cast<int>(random() % (w * h));
    // Each step moves to an edge neighbour or, clamped at the border, stays put, so the blob is
    // 4-connected and may touch the edge of the map.
    for (int s = 0; s < steps; ++s) {
      map[static_cast<std::size_t>(y) * w + x] = 1;
      switch (random() % 4) {
        case 0:
          x = std::min(x + 1, w - 1);
          break;
        case 1:
          x = std::max(x - 1, 0);
          break;
        case 2:
          y = std::min(y + 1, h - 1);
          break;
        default:
          y = std::max(y - 1, 0);
          break;
      }
    }
    // One outer outline cannot describe holes; left open, they would come back filled and the two
    // maps would differ.
    dravik_test::FillHoles(map, w, h, 1);
    Outline o = TraceFirst(map, w, h);
    ASSERT_GE(o.xs.size(), 5u);
    EXPECT_EQ(o.xs.front(), o.xs.back());
    EXPECT_EQ(o.ys.front(), o.ys.back());
    const std::vector<unsigned char> filled = Fill(o, w, h);
    DumpOnFailure dump;
    dump.Map("blob", map.data(), w, h);
    dump.Map("filled", filled.data(), w, h);
    ASSERT_EQ(filled, map) << "trial " << trial << " " << w << " x " << h;
  }
}

// The region count equals a flood-fill count of the 4-connected black
// components that no other component encloses.
TEST(CountMapRegionsProperty, MatchesFloodFillCount) {
  std::mt19937 random(49);
  int regions = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int w = 1 + static_cast<int>(random() % 60), h = 1 + static_cast<int>(random() % 60);
    MapPainter p(w, h, static_cast<std::uint32_t>(trial));
    const double share = (random() % 70) / 100.0;
    p.Noise(share);
    // Every third map gets a ring with its centre pixel cleared, so that noise inside it can be
    // enclosed and must then not be counted on its own.
    if (trial % 3 == 0) p.Ring(w / 2.0, h / 2.0, w / 6.0, w / 3.0).Ink(0).Rect(w / 2, h / 2, w / 2 + 1, h / 2 + 1);
    // On trials divisible by 15 the line above has left the ink at 0, so it is set back to 1
    // first.
    if (trial % 5 == 0) p.Ink(1).TurnedRect(w / 3.0, h / 3.0, w / 3.0, h / 4.0, 17.0);
    const int expected = dravik_test::OuterBlackComponents(p.Map(), w, h, 1);
    int count = -1;
    const int r = mapkit::CountMapRegions(p.Data(), w, h, kLabels, count);
    DumpOnFailure dump;
    dump.Map("noise", p.Data(), w, h);
    // A map can come out with no black pixel at all; then code -2 and count 0 go together.
    EXPECT_EQ(r, expected == 0 ? -2 : 0) << "trial " << trial;
    ASSERT_EQ(count, expected) << "trial " << trial << " " << w << " x " << h;
    regions += count;
  }
  EXPECT_GT(regions, 5000);  // the maps are far from trivial
}

// The painter's dump of a failed test: files ImageMagick reads back with
// the map's size and labels.
TEST(MapPainter, DumpsReadableImages) {
  MapPainter p(9, 7);
  p.Rect(1, 1, 4, 3).Ink(2).Rect(5, 4, 8, 6);
  dravik_test::BedPainter bed(5, 4, 200, 3);
  dravik_test::BedShapes(bed, {10, 20, 30}).Ring(2.5, 2, 0.5, 2);
  DumpOnFailure dump;
  dump.Map("map", p.Data(), 9, 7);
  dump.Image("bed", bed.Data(), 5, 4);
  const std::string dir = dump.Dump();
  std::string out;
  // Needs ImageMagick's identify and convert commands; the file names are appended directly to the
  // string that Dump returns.
  ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h;' '" + dir + "map.pgm' '" + dir + "bed.ppm'", &out), 0);
  EXPECT_EQ(out, "PGM 9 7;PPM 5 4;");
  ASSERT_EQ(vxtest::runCommand(
                "convert '" + dir + "map.pgm' -format '%[pixel:p{1,1}] %[pixel:p{0,0}] %[pixel:p{5,4}]' info:", &out),
            0);
  // Label 1 at (1, 1) is dumped as black, label 0 at (0, 0) as white and label 2 at (5, 4) as gray
  // 126.
  EXPECT_EQ(out, "gray(0) gray(255) gray(126)");
}

}  // namespace

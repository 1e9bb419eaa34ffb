/*
 * Runs region generation on painted scan beds, then exercises its single steps on hand-made
 * primitives and small foxel grids. For the end-to-end tests a painted bed is mapped, given an
 * empty store and a saved copy of its threshold map, and only then generated and checked against
 * common invariants. The step tests skip painting and fill the primitive array or the connectivity
 * map directly. Backgrounds come first in the primitive array, so the removal tests check order
 * and adjusted indices as well as the survivors. Boxes are half-open throughout: the right and
 * bottom bounds lie one past the last pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/ScanBedMaps.h"
#include "tests/Dravik/scanbed/SegmentRegions.h"

namespace {

using dravik_test::BedPainter;
using dravik_test::Rgb;

constexpr Rgb kWhite{250, 250, 250};
constexpr Rgb kInk{20, 20, 20};
constexpr Rgb kGray{128, 128, 128};

// An analysis with the maps of a painted bed and an empty store of 500
// primitives, as the segmentation step hands it to generation.
struct Generation {
  ScanBedAnalysis a;
  // Copy of the threshold map taken after mapping and before generation; ExpectInvariants compares
  // the two byte for byte. It stays empty when no map was built.
  std::vector<unsigned char> thresholdsBefore;
  // Order matters: the maps must exist before the copy is taken, and the store must be in place
  // before a test calls Generate. EXPECT is used because a fatal ASSERT cannot return from a
  // constructor.
  explicit Generation(BedPainter& bed, int dpi) {
    EXPECT_EQ(dravik_test::MapPaintedBed(a, bed, dpi), 0);
    GiveStore();
    if (a.grayThresholdMap != nullptr)
      thresholdsBefore.assign(a.grayThresholdMap, a.grayThresholdMap + a.pixelCount);
  }
  // Capacity and array length must agree, and the slots start as null because none of them holds a
  // primitive until generation fills it.
  void GiveStore() {
    a.regionPrimitiveCapacity = 500;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
    for (int i = 0; i < 500; ++i) a.regionPrimitives[i] = nullptr;
  }
  // Destroys the primitives only and leaves the pointer array in the analysis. Zeroing the count
  // keeps anything that runs later from walking the destroyed entries.
  ~Generation() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
    a.regionPrimitiveCount = 0;
  }
  RegionPrimitive& operator[](int i) { return *a.regionPrimitives[i]; }
  int Count() const { return a.regionPrimitiveCount; }

  // What every generation leaves, whatever the bed.
  void ExpectInvariants() {
    // A failed ASSERT leaves only this helper, not the calling test, so the caller's later checks
    // still run.
    ASSERT_EQ(a.backgroundScratchpad, nullptr);
    ASSERT_EQ(std::memcmp(a.grayThresholdMap, thresholdsBefore.data(), thresholdsBefore.size()), 0)
        << "the threshold map changed";
    // B splits the array: entries below B are backgrounds, entries from B on are not. B equal to
    // Count() is valid and means there are only backgrounds.
    const int B = a.backgroundPrimitiveIndex;
    ASSERT_GE(B, 0);
    ASSERT_LE(B, Count());
    for (int i = 0; i < Count(); ++i) {
      RegionPrimitive& p = (*this)[i];
      SCOPED_TRACE("primitive " + std::to_string(i));
      EXPECT_EQ(p.isBackground, i < B ? 1 : 0);
      // Outlines are stored closed, with the first vertex repeated at the end, so even a plain
      // rectangle has 4 + 1 = 5 vertices.
      ASSERT_GE(p.vertexCount, 5);
      EXPECT_EQ(p.xVertices[0], p.xVertices[p.vertexCount - 1]);
      EXPECT_EQ(p.yVertices[0], p.yVertices[p.vertexCount - 1]);
      ASSERT_NE(p.scanLineRowEnds, nullptr);
      ASSERT_NE(p.scanLineXValues, nullptr);
      // Row tables: scanLineRowEnds[y] is the running end index into scanLineXValues, so row y
      // starts where row y - 1 ended, and its values are start and end pairs. With row ends {2,
      // 6}, row 1 owns indices 2 to 5, which is two spans. The span widths over all rows must add
      // up to sizeInPixels, so the tables and the size have to be updated together.
      long sum = 0;
      for (int y = 0; y < a.rows; ++y) {
        const int b = y == 0 ? 0 : p.scanLineRowEnds[y - 1];
        for (int k = b; k + 1 < p.scanLineRowEnds[y]; k += 2) sum += p.scanLineXValues[k + 1] - p.scanLineXValues[k];
      }
      EXPECT_EQ(sum, p.sizeInPixels);
      EXPECT_LE(p.xMin, p.xMax);
      EXPECT_LE(p.yMin, p.yMax);
    }
  }
};

int Generate(Generation& g) { return g.a.GenerateRegionPrimitives(); }

TEST(ScanBedRegionPrimitives, BlankBedIsOneBackgroundOfLevelZero) {
  // At 75 dpi the bed is 300 × 375 pixels and the expected minimum spacing is 75 * 0.04 = 3; at
  // 150 and 300 dpi it is 6 and 12.
  for (int dpi : {75, 150, 300}) {
    SCOPED_TRACE(dpi);
    BedPainter bed(dpi * 4, dpi * 5, 250);
    Generation g(bed, dpi);
    ASSERT_EQ(Generate(g), 0);
    g.ExpectInvariants();
    ASSERT_EQ(g.Count(), 1);
    EXPECT_EQ(g.a.backgroundPrimitiveIndex, 1);
    EXPECT_EQ(g[0].backgroundLevel, 0);
    EXPECT_EQ(g[0].xMin, 0);
    EXPECT_EQ(g[0].yMin, 0);
    EXPECT_EQ(g[0].xMax, bed.Width());
    EXPECT_EQ(g[0].yMax, bed.Height());
    // The smear and fatten lengths the spacing analysis then reads.
    EXPECT_EQ(g.a.spacingMargin, 1);
    EXPECT_EQ(g.a.minimumXSpacing, ScanBedAnalysis::RoundedValue(dpi * 0.04));
    EXPECT_EQ(g.a.minimumYSpacing, ScanBedAnalysis::RoundedValue(dpi * 0.04));
  }
}

// A lone dark pixel becomes a 3 × 3 speck once fattened and is dropped.
TEST(ScanBedRegionPrimitives, LonePixelIsDropped) {
  for (int dpi : {75, 150}) {
    BedPainter bed(dpi * 3, dpi * 3, 250);
    bed.Rect(dpi, dpi, dpi + 1, dpi + 1, kInk);
    Generation g(bed, dpi);
    ASSERT_EQ(Generate(g), 0);
    g.ExpectInvariants();
    // No entry lies at or beyond the background boundary, so the speck left neither a solid nor a
    // text primitive.
    EXPECT_EQ(g.Count(), g.a.backgroundPrimitiveIndex);
  }
}

// A white page with a gray photograph, two blocks of text rows and a thin
// drawn frame, in inches scaled to the resolution.
BedPainter MixedPage(int dpi) {
  // Truncates toward zero: at 75 dpi in(8.5) is 637, not 638. Tests that look for these shapes
  // must convert with the same expression, or their boxes drift by a pixel.
  auto in = [dpi](double v) { return static_cast<int>(v * dpi); };
  BedPainter bed(in(8.5), in(11), 250);
  bed.Rect(in(0.8), in(0.8), in(3.8), in(3.3), kGray).Texture(in(0.8), in(0.8), in(3.8), in(3.3), 6);
  // At 75 dpi a mark is 6 wide and 9 high with a gap of 3. The lower limits only matter at much
  // smaller resolutions, where a truncated size could reach zero.
  const int w = std::max(2, in(0.08)), h = std::max(3, in(0.12)), gap = std::max(1, in(0.04));
  // The row pitch is truncated first and then multiplied. At 75 dpi it is 18, so row 3 starts at
  // 75 + 3 * 18 = 129, whereas in(1.75) would give 131. The end-to-end test repeats this form.
  for (int r = 0; r < 6; ++r) bed.TextRow(in(4.5), in(1.0) + r * in(0.25), 30, w, h, gap, kInk);
  for (int r = 0; r < 8; ++r) bed.TextRow(in(1.0), in(4.5) + r * in(0.25), 50, w, h, gap, kInk);
  // The frame, with a few marks inside it.
  const int t = std::max(1, in(0.02));
  // Four thin bars that share their corner pixels, so the outline is closed and can be taken as a
  // frame. At 75 dpi each bar is one pixel thick.
  bed.Rect(in(1.0), in(7.5), in(7.0), in(7.5) + t, kInk).Rect(in(1.0), in(10.0) - t, in(7.0), in(10.0), kInk);
  bed.Rect(in(1.0), in(7.5), in(1.0) + t, in(10.0), kInk).Rect(in(7.0) - t, in(7.5), in(7.0), in(10.0), kInk);
  bed.TextRow(in(2.0), in(8.5), 10, w, h, gap, kInk);
  return bed;
}

// Whether a primitive's box matches the painted one within `tol` pixels.
bool BoxNear(const RegionPrimitive& p, int left, int top, int right, int bottom, int tol) {
  return std::abs(p.xMin - left) <= tol && std::abs(p.yMin - top) <= tol && std::abs(p.xMax - right) <= tol &&
         std::abs(p.yMax - bottom) <= tol;
}

TEST(ScanBedRegionPrimitives, MixedPageEndToEnd) {
  for (int dpi : {75, 150}) {
    SCOPED_TRACE(dpi);
    auto in = [dpi](double v) { return static_cast<int>(v * dpi); };
    BedPainter bed = MixedPage(dpi);
    Generation g(bed, dpi);
    ASSERT_EQ(Generate(g), 0);
    g.ExpectInvariants();
    const int B = g.a.backgroundPrimitiveIndex;
    ASSERT_GE(B, 1);
    EXPECT_EQ(g[0].backgroundLevel, 0);
    // Tolerance: the fattening pixel and a foxel cell of boundary play.
    const int tol = 2;
    // Counting matches, instead of checking fixed positions, keeps the test independent of the
    // order of primitives after the backgrounds.
    int solids = 0, outlining = 0, rowsTop = 0, rowsBottom = 0;
    for (int i = B; i < g.Count(); ++i) {
      const RegionPrimitive& p = g[i];
      if (p.solid == 1) {
        ++solids;
        // The solid region gets a wider tolerance, a fifteenth of an inch rounded to the nearest
        // pixel: (75 + 7) / 15 = 5 at 75 dpi and (150 + 7) / 15 = 10 at 150.
        EXPECT_TRUE(BoxNear(p, in(0.8), in(0.8), in(3.8), in(3.3), (dpi + 7) / 15)) << p.xMin << " " << p.yMin;
        continue;
      }
      EXPECT_EQ(p.backgroundLevel, -1);
      if (p.isOutlining == 1) {
        ++outlining;
        EXPECT_TRUE(BoxNear(p, in(1.0), in(7.5), in(7.0), in(10.0), tol));
        continue;
      }
      const int w = std::max(2, in(0.08)), gap = std::max(1, in(0.04)), h = std::max(3, in(0.12));
      // A whole row has to come out as one primitive. At 75 dpi the 30 marks span 30 * (6 + 3) - 3
      // = 267 pixels, so a row broken into words or joined to the next one matches no box. Rows
      // are 18 pixels apart and the tolerance is 2, so one primitive cannot match two rows. The
      // short row inside the frame matches none of these boxes and raises no count.
      for (int r = 0; r < 6; ++r)
        rowsTop += BoxNear(p, in(4.5), in(1.0) + r * in(0.25), in(4.5) + 30 * (w + gap) - gap,
                           in(1.0) + r * in(0.25) + h, tol);
      for (int r = 0; r < 8; ++r)
        rowsBottom += BoxNear(p, in(1.0), in(4.5) + r * in(0.25), in(1.0) + 50 * (w + gap) - gap,
                              in(4.5) + r * in(0.25) + h, tol);
    }
    EXPECT_EQ(solids, 1);
    EXPECT_EQ(outlining, 1);
    EXPECT_EQ(rowsTop, 6);
    EXPECT_EQ(rowsBottom, 8);
  }
}

// Beds that stress the loops: one pixel wide or high, all one band, pure
// noise, a page of many blobs.
TEST(ScanBedRegionPrimitives, OddBedsFinishConsistent) {
  struct Case {
    const char* name;
    int width, height, dpi;
    std::function<void(BedPainter&)> paint;
  };
  const std::vector<Case> cases = {
      {"one column", 1, 300, 75, [](BedPainter&) {}},
      {"one row", 300, 1, 75, [](BedPainter&) {}},
      {"all dark", 200, 200, 75, [](BedPainter& b) { b.Rect(0, 0, 200, 200, kInk); }},
      {"noise", 300, 300, 75, [](BedPainter& b) { b.Noise(120); }},
      {"dots", 400, 400, 75,
       [](BedPainter& b) {
         // Gives 44 × 44 = 1936 squares of 2 × 2 pixels with 7 pixels between neighbours; the last
         // one starts at 392 and still fits in the bed.
         for (int y = 5; y < 395; y += 9)
           for (int x = 5; x < 395; x += 9) b.Rect(x, y, x + 2, y + 2, kInk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BedPainter bed(c.width, c.height, 250);
    c.paint(bed);
    Generation g(bed, c.dpi);
    ASSERT_EQ(Generate(g), 0);
    // The return value is checked for every bed, but the invariants read the threshold map and the
    // row tables, so they are only asked for when the bed yielded at least one foxel cell.
    if (g.a.foxelColumns > 0 && g.a.foxelRows > 0) g.ExpectInvariants();
  }
}

TEST(ScanBedRegionPrimitives, ManyPrimitivesGrowTheStore) {
  // 45 × 45 separate blobs: more than 500 non-solid primitives.
  BedPainter bed(638, 825, 250);
  // 46 rows (y from 20 to 785) of 47 blobs (x from 20 to 618). The gaps are 9 pixels across and 12
  // down, so that the blobs stay separate.
  for (int y = 20; y < 800; y += 17)
    for (int x = 20; x < 620; x += 13) bed.Rect(x, y, x + 4, y + 5, kInk);
  Generation g(bed, 75);
  ASSERT_EQ(Generate(g), 0);
  g.ExpectInvariants();
  EXPECT_GT(g.Count(), 500);
  // The store grows in steps of 500 and no further than needed: 501 primitives need a capacity of
  // 1000, and exactly 1000 still fit in it.
  EXPECT_EQ(g.a.regionPrimitiveCapacity, ((g.Count() + 499) / 500) * 500);
}

// Starts with a full store, so that tracing one more primitive has to enlarge the pointer array
// while the 500 existing entries keep their place and content.
TEST(ScanBedRegionPrimitives, TheFiveHundredAndFirstPrimitiveKeepsTheOthers) {
  ScanBedAnalysis a;
  a.columns = a.rows = 20;
  a.regionPrimitiveCapacity = 500;
  a.regionPrimitives = AnalysisNew<RegionPrimitive*>(500);
  for (int i = 0; i < 500; ++i) {
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    // The values differ from entry to entry, so a lost, shifted or swapped primitive shows up in
    // the loop after the growth.
    p->parentIndex = i, p->fontSize = i + 1, p->textLineCount = i + 2, p->portrait = i % 2,
    p->orientationDecided = 1, p->xMin = i;
    a.regionPrimitives[i] = p;
  }
  a.regionPrimitiveCount = 500;
  std::vector<unsigned char> pad(400, 0);
  // A 5 × 5 block in a pad of 20 columns. The trace must report 25 pixels and clear the block, so
  // the same pad can serve the next search.
  for (int y = 5; y < 10; ++y)
    for (int x = 5; x < 10; ++x) pad[static_cast<std::size_t>(y * 20 + x)] = 1;
  RegionPrimitive* p = nullptr;
  bool traced = false;
  ASSERT_EQ(a.TraceNewRegionPrimitive(pad.data(), 0, true, p, traced), 0);
  ASSERT_TRUE(traced);
  EXPECT_EQ(a.regionPrimitiveCapacity, 1000);
  EXPECT_EQ(a.regionPrimitives[500], p);
  EXPECT_EQ(p->sizeInPixels, 25);
  EXPECT_EQ(std::count(pad.begin(), pad.end(), 1), 0);
  for (int i = 0; i < 500; ++i) {
    const RegionPrimitive& q = *a.regionPrimitives[i];
    ASSERT_EQ(q.parentIndex, i);
    ASSERT_EQ(q.fontSize, i + 1);
    ASSERT_EQ(q.textLineCount, i + 2);
    ASSERT_EQ(q.portrait, i % 2);
    ASSERT_EQ(q.orientationDecided, 1);
    ASSERT_EQ(q.xMin, i);
  }
  // The traced primitive already sits in slot 500, but the test sets the count itself. Without
  // this the reset below would not reach the new entry, nor would the cleanup loop.
  a.regionPrimitiveCount = 501;
  // Resets all primitives, the new one included, to the unset values: font size -1 and no text
  // lines.
  ASSERT_EQ(a.DeleteAllFontSizeAndLineInfoRegionPrimitives(), 0);
  for (int i = 0; i < 501; ++i) ASSERT_EQ(a.regionPrimitives[i]->fontSize, -1);
  for (int i = 0; i < 501; ++i) ASSERT_EQ(a.regionPrimitives[i]->textLineCount, 0);
  // No fixture owns this store, so the test destroys the primitives itself and then zeroes the
  // count.
  for (int i = 0; i < 501; ++i) AnalysisDestroy(a.regionPrimitives[i]);
  a.regionPrimitiveCount = 0;
}

// Separates two outcomes. Without a foxel grid or a resolution there is nothing to do and the
// result is 0; a grid whose maps are missing is an error and gives -1. In either case no primitive
// is left behind.
TEST(ScanBedRegionPrimitives, GuardAndMissingMaps) {
  // No foxel grid (below 30 dpi no maps are built): nothing, 0.
  {
    BedPainter bed(40, 40, 250);
    Generation g(bed, 20);
    EXPECT_EQ(Generate(g), 0);
    EXPECT_EQ(g.Count(), 0);
  }
  // Foxel counts set but a map missing: -1 before anything is allocated.
  for (int which = 0; which < 2; ++which) {
    BedPainter bed(200, 200, 250);
    Generation g(bed, 75);
    // A reference to the pointer member, so that setting it to null changes the analysis itself.
    // The pointer is put back at the end because the analysis would otherwise lose hold of the
    // map.
    unsigned char*& map = which == 0 ? g.a.grayConnectivityMaps : g.a.grayThresholdMap;
    unsigned char* kept = map;
    map = nullptr;
    EXPECT_EQ(Generate(g), -1);
    EXPECT_EQ(g.a.backgroundScratchpad, nullptr);
    EXPECT_EQ(g.Count(), 0);
    map = kept;
  }
  // No resolution.
  {
    BedPainter bed(200, 200, 250);
    Generation g(bed, 75);
    g.a.xResolution = 0;
    EXPECT_EQ(Generate(g), 0);
    EXPECT_EQ(g.Count(), 0);
  }
}

TEST(ScanBedRegionPrimitives, AllocationFailuresLeaveTheMapCumulative) {
  auto paint = [] {
    // The bed mixes a textured gray block, two text rows and a one-pixel frame, so the failing
    // allocation can fall in the handling of different kinds of region.
    BedPainter bed(160, 160, 250);
    bed.Rect(20, 20, 80, 80, kGray).Texture(20, 20, 80, 80, 6);
    bed.TextRow(90, 30, 6, 5, 8, 3, kInk).TextRow(90, 50, 6, 5, 8, 3, kInk);
    bed.Rect(20, 100, 140, 101, kInk).Rect(20, 140, 140, 141, kInk).Rect(20, 100, 21, 141, kInk).Rect(139, 100, 140, 141, kInk);
    return bed;
  };
  const int runs = dravik_test::FailEachAllocationInTurn([&](int k) {
    // The maps are built whole; the k-th allocation of generation fails.
    ResetAllocationFailureForTests();
    BedPainter bed = paint();
    auto g = std::make_unique<Generation>(bed, 75);
    // Armed only after painting and mapping, so k counts from the start of generation. It is reset
    // straight after the call, before the checks and the cleanup allocate anything.
    FailAllocationForTests(k);
    const int result = Generate(*g);
    ResetAllocationFailureForTests();
    // Holds for failed runs too: the threshold map must be back to its saved bytes and the
    // scratchpad pointer null. The full invariants are only required when generation did not
    // report -1.
    EXPECT_EQ(std::memcmp(g->a.grayThresholdMap, g->thresholdsBefore.data(), g->thresholdsBefore.size()), 0);
    EXPECT_EQ(g->a.backgroundScratchpad, nullptr);
    if (result != -1) g->ExpectInvariants();
    return result;
  });
  // Guards against a loop that ends after a few rounds and would pass without having tried much of
  // generation.
  EXPECT_GT(runs, 10);
}

// ---- Removal while walking --------------------------------------------------

// Hand-made primitives on a 100 × 100 bed.
struct Store {
  ScanBedAnalysis a;
  Store() {
    a.columns = a.rows = 100;
    a.pixelCount = 10000;
    a.xResolution = a.yResolution = 100;
    // Fixed room for 16 entries. Rect appends without checking the capacity, so a test must not
    // add more than that.
    a.regionPrimitiveCapacity = 16;
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(16);
  }
  ~Store() {
    for (int i = 0; i < a.regionPrimitiveCount; ++i) AnalysisDestroy(a.regionPrimitives[i]);
    a.regionPrimitiveCount = 0;
  }
  // The font size serves as a tag that identifies a primitive after others were removed and the
  // array closed up. The reference stays usable only as long as the primitive itself exists.
  RegionPrimitive& Rect(int l, int t, int r, int b, int background, int level, int tag) {
    RegionPrimitive* p = AnalysisCreate<RegionPrimitive>();
    dravik_test::SetRectangle(*p, l, t, r, b, 100, 100);
    p->isBackground = background, p->backgroundLevel = level, p->fontSize = tag;
    a.regionPrimitives[a.regionPrimitiveCount++] = p;
    return *p;
  }
  // Lists the tags in array order, so one comparison covers both which primitives survived and how
  // they are ordered.
  std::vector<int> Tags() {
    std::vector<int> tags;
    for (int i = 0; i < a.regionPrimitiveCount; ++i) tags.push_back(a.regionPrimitives[i]->fontSize);
    return tags;
  }
};

// The third rectangle touches only the area gained from the second, so the first has to be tested
// again after it has grown. Tag 13 overlaps tag 10 in rows 40 to 49, but a different level keeps
// them apart.
TEST(ScanBedRegionPrimitives, SameBandBackgroundsMergeIntoTheFirst) {
  Store s;
  s.Rect(0, 0, 50, 50, 1, 0, 10);    // absorbs the next two, one after the other
  s.Rect(40, 0, 90, 50, 1, 0, 11);
  s.Rect(85, 0, 100, 50, 1, 0, 12);  // overlaps only the merged first
  s.Rect(0, 40, 100, 100, 1, 3, 13); // another band: stays
  s.Rect(0, 60, 30, 100, 1, 3, 14);  // overlaps 13: merges into it
  std::vector<unsigned char> pad(10000, 0);
  ASSERT_EQ(s.a.MergeOverlappingBackgroundsOfOneBand(pad.data()), 0);
  EXPECT_EQ(s.Tags(), (std::vector<int>{10, 13}));
  const RegionPrimitive& first = *s.a.regionPrimitives[0];
  EXPECT_EQ(first.xMax, 100);
  // Shared pixels count once: 2500 + 2500 + 750 = 5750, less overlaps of 500 and 250, gives 5000,
  // the full 100 × 50 strip.
  EXPECT_EQ(first.sizeInPixels, 5000);
  EXPECT_EQ(first.xVertices[0], first.xVertices[first.vertexCount - 1]);
  // The pad must come back cleared, since a leftover mark would leak into whatever is traced on it
  // next.
  EXPECT_EQ(std::count(pad.begin(), pad.end(), 1), 0);
}

// Removal happens while the array is being walked, so the entries are arranged to hit the awkward
// cases: a covered primitive placed before its cover, and two neighbours removed in succession. An
// index that is not adjusted would skip an entry or point at the wrong one.
TEST(ScanBedRegionPrimitives, NestingRemovesWhatLiesWhollyOnAnother) {
  Store s;
  s.Rect(0, 0, 100, 100, 1, 0, 0);     // background: never removed
  s.Rect(72, 12, 78, 18, 0, -1, 1);    // lies on 5, below it in the array
  s.Rect(10, 10, 60, 60, 0, -1, 2);
  s.Rect(20, 20, 30, 30, 0, -1, 3);    // two adjacent removals by 2
  s.Rect(35, 35, 45, 45, 0, -1, 4);
  s.Rect(70, 10, 95, 40, 0, -1, 5);
  RegionPrimitive& frame = s.Rect(5, 65, 95, 95, 0, -1, 6);
  frame.isOutlining = 1;
  s.Rect(10, 70, 20, 80, 0, -1, 7);    // inside the frame: kept, parented
  // The argument is the number of leading backgrounds, here one.
  ASSERT_EQ(s.a.NestRegionPrimitives(1), 0);
  EXPECT_EQ(s.Tags(), (std::vector<int>{0, 2, 5, 6, 7}));
  // Parent indices refer to positions after the removals: the frame started at index 6, three
  // entries before it went, and it ended at 3.
  EXPECT_EQ(s.a.regionPrimitives[4]->parentIndex, 3);
}

TEST(ScanBedRegionPrimitives, RectangleRemovesWhatItCovers) {
  Store s;
  s.Rect(0, 0, 100, 100, 1, 0, 0);   // the bed's background: not covered
  s.Rect(12, 12, 30, 30, 1, 2, 1);   // a background under the rectangle
  s.Rect(14, 40, 20, 50, 0, -1, 2);  // below u, adjacent to 1
  s.Rect(10, 10, 60, 60, 0, -1, 3);  // u
  s.Rect(40, 40, 50, 50, 0, -1, 4);  // adjacent removals after u
  s.Rect(52, 52, 58, 58, 0, -1, 5);
  s.Rect(55, 55, 80, 80, 0, -1, 6);  // sticks out: kept
  ScanBedRegion r;
  r.vertexCount = 5;
  r.xVertices = dravik_test::AnalysisCopyOf({10, 60, 60, 10, 10});
  r.yVertices = dravik_test::AnalysisCopyOf({10, 10, 60, 60, 10});
  r.CalculateBBoxFromVertices();
  // Positions in the array before the call: u is the primitive being replaced, B the end of the
  // backgrounds and T a further boundary. All three are passed by reference and corrected for the
  // removals.
  int u = 3, B = 2, T = 5;
  ASSERT_EQ(s.a.RemovePrimitivesUnderRectangle(&r, u, B, T), 0);
  EXPECT_EQ(s.Tags(), (std::vector<int>{0, 3, 6}));
  // Each index drops by the number of entries removed below it. Tags 1 and 2 lay below u, so 3
  // becomes 1; only tag 1 lay below B, so 2 becomes 1; tags 1, 2 and 4 lay below T, so 5 becomes
  // 2. Tag 5 sat at T itself and does not count. The primitive at u stays although the rectangle
  // covers it.
  EXPECT_EQ(u, 1);
  EXPECT_EQ(B, 1);
  EXPECT_EQ(T, 2);
}

TEST(ScanBedRegionPrimitives, IllegitimateBackgroundsGiveTheirPixelsBack) {
  Store s;
  for (int i = 0; i < 6; ++i) s.Rect(i * 10, 0, i * 10 + 10, 10, 1, 0, i);
  s.Rect(0, 50, 10, 60, 0, -1, 9);  // not a background: beyond B
  std::vector<unsigned char> exhaustion(10000, 0);
  // The pad is only lent: the vector owns the memory, so the pointer is taken back before the
  // analysis is destroyed.
  s.a.backgroundScratchpad = exhaustion.data();
  bool legitimate[6] = {false, true, false, false, true, false};  // first, adjacent and last go
  int B = 6;
  ASSERT_EQ(s.a.ReturnIllegitimateBackgrounds(legitimate, B), 0);
  s.a.backgroundScratchpad = nullptr;
  EXPECT_EQ(B, 2);
  EXPECT_EQ(s.Tags(), (std::vector<int>{1, 4, 9}));
  // Four of the six backgrounds are rejected, each 10 × 10 pixels, so 400 pixels are marked as
  // returned. The two accepted ones leave their pixels at 0.
  EXPECT_EQ(std::count(exhaustion.begin(), exhaustion.end(), 1), 400);
  EXPECT_EQ(exhaustion[25], 1);  // the third went back
  EXPECT_EQ(exhaustion[15], 0);  // the second stays claimed
}

// ---- Growth on the foxel grid ----------------------------------------------------

struct FoxelPad {
  // Grid of w × h cells stored row by row: pad receives the marks and map holds the connection
  // bits of each cell. M and P take the column first.
  ScanBedAnalysis a;
  int w, h;
  std::vector<unsigned char> pad, map;
  FoxelPad(int width, int height) : w(width), h(height), pad(width * height, 0), map(width * height, 0) {}
  unsigned char& M(int x, int y) { return map[static_cast<std::size_t>(y * w + x)]; }
  unsigned char& P(int x, int y) { return pad[static_cast<std::size_t>(y * w + x)]; }
};

TEST(ScanBedRegionPrimitives, GrowthFollowsOnlyTheExpandedCellsBits) {
  FoxelPad f(6, 4);
  // (1,1) links right; (2,1) links down and left; (2,2) has no bits, and
  // (3,1) links left only: nobody reaches it from the left.
  f.M(1, 1) = 4;      // right touch
  f.M(2, 1) = 8 | 16; // down touch, left solid
  f.M(3, 1) = 1;
  int x0, x1, y0, y1;
  // The bounds come back half-open: the marked cells are columns 1 and 2, so x0 is 1 and x1 is 3.
  // Cell (3,1) stays out because its link points at the region while no cell of the region points
  // at it.
  ASSERT_EQ(f.a.ExtendFoxelBasedRegionFromFirstNonZeroFoxel(f.pad.data(), 6, 4, f.map.data(), 0, 1, 1, x0, x1, y0, y1),
            0);
  EXPECT_EQ(f.P(1, 1), 1);
  EXPECT_EQ(f.P(2, 1), 1);
  EXPECT_EQ(f.P(2, 2), 1);
  EXPECT_EQ(f.P(3, 1), 0);
  EXPECT_EQ(std::count(f.pad.begin(), f.pad.end(), 1), 3);
  EXPECT_EQ(x0, 1);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y0, 1);
  EXPECT_EQ(y1, 3);
  // A cell already marked is never entered; the map offset is honoured.
  FoxelPad g(4, 1);
  // The first plane is all zero, so ignoring the offset of 4 would mark the seed alone. With it,
  // growth goes from cell 0 to cell 1 and stops at cell 2, whose existing mark 2 is kept.
  std::vector<unsigned char> twoPlanes(8, 0);
  for (int i = 4; i < 8; ++i) twoPlanes[i] = 68;  // right arm in the second plane
  g.P(2, 0) = 2;
  ASSERT_EQ(g.a.ExtendFoxelBasedRegionFromFirstNonZeroFoxel(g.pad.data(), 4, 1, twoPlanes.data(), 4, 0, 0), 0);
  EXPECT_EQ(g.pad, (std::vector<unsigned char>{1, 1, 2, 0}));
  // A snake-like region is grown whole through the sweeps.
  FoxelPad s(5, 5);
  // The path runs up, right, down, right and up again, so a single pass in one direction cannot
  // follow it. Its 17 cells fill only part of the 25, which also shows that growth does not spill
  // over.
  const int path[][2] = {{0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4},
                         {3, 4}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}};
  for (std::size_t i = 0; i + 1 < std::size(path); ++i) {
    const int dx = path[i + 1][0] - path[i][0], dy = path[i + 1][1] - path[i][1];
    // Touch bits used here: 1 left, 2 up, 4 right, 8 down. Each cell links only to its successor
    // and the last has no link, so the region can only be grown forward from (0,4).
    s.M(path[i][0], path[i][1]) |= dx > 0 ? 4 : dx < 0 ? 1 : dy > 0 ? 8 : 2;
  }
  ASSERT_EQ(s.a.ExtendFoxelBasedRegionFromFirstNonZeroFoxel(s.pad.data(), 5, 5, s.map.data(), 0, 0, 4), 0);
  EXPECT_EQ(std::count(s.pad.begin(), s.pad.end(), 1), static_cast<long>(std::size(path)));
}

TEST(ScanBedRegionPrimitives, NearestNonEmptyFoxel) {
  // ring is the largest square ring searched around (x, y), while d is the sum of the column and
  // row distances. From (3,3), the cell (2,5) lies on ring 2 but has d = 1 + 2 = 3. A search
  // without a hit gives -1, -1 and 0.
  struct Case {
    std::vector<std::pair<int, int>> filled;
    int x, y, ring;
    int fx, fy, d;
  };
  const std::vector<Case> cases = {
      {{{3, 3}}, 3, 3, 4, 3, 3, 0},                 // the cell itself
      {{{5, 3}}, 3, 3, 4, 5, 3, 2},                 // ring 2 on the right column
      {{{5, 5}, {3, 5}}, 3, 3, 4, 3, 5, 2},         // same ring: the nearer one
      {{{4, 5}, {2, 5}}, 3, 3, 4, 2, 5, 3},         // a tie: the first along the columns
      {{{1, 2}, {5, 2}}, 3, 3, 4, 1, 2, 3},         // a tie in the columns: left before right
      {{{2, 1}, {1, 4}}, 3, 3, 4, 2, 1, 3},         // the bottom row comes before the columns
      {{{7, 7}}, 0, 0, 4, -1, -1, 0},               // beyond the largest ring
      {{{0, 0}}, 1, 1, 4, 0, 0, 2},                 // clipped at the corner
  };
  for (const Case& c : cases) {
    FoxelPad f(8, 8);
    for (auto [x, y] : c.filled) f.M(x, y) = 17;
    int fx, fy, d;
    ASSERT_EQ(f.a.FindFirstNonZeroFoxel(c.x, c.y, f.pad.data(), 8, 8, f.map.data(), 0, fx, fy, d, c.ring), 0);
    EXPECT_EQ(fx, c.fx);
    EXPECT_EQ(fy, c.fy);
    EXPECT_EQ(d, c.d);
    // A hit must also be marked in the pad. A miss has no cell to look up, since its coordinates
    // are -1.
    if (c.fx >= 0) {
      EXPECT_EQ(f.P(c.fx, c.fy), 1);
    }
  }
  // The region around a foxel: found within distance 4 and grown.
  FoxelPad f(8, 8);
  f.M(4, 4) = 4;  // right touch
  f.M(5, 4) = 0x11;
  bool found = false;
  // From (2,3) the cell (4,4) is at distance 2 + 1 = 3, within the limit of 4, and its right link
  // then brings in (5,4).
  ASSERT_EQ(f.a.FindScratchpadRegionAroundFoxel(2, 3, f.pad.data(), 8, 8, f.map.data(), 0, found), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(f.P(4, 4), 1);
  EXPECT_EQ(f.P(5, 4), 1);
  FoxelPad far(12, 12);
  far.M(9, 9) = 4;
  // found is still true from the search before, so this also checks that a miss writes false and
  // does not leave the old value.
  ASSERT_EQ(far.a.FindScratchpadRegionAroundFoxel(5, 5, far.pad.data(), 12, 12, far.map.data(), 0, found), 0);
  EXPECT_FALSE(found);  // ring 4, but distance 8
}

TEST(ScanBedRegionPrimitives, FoxelRegionFromScratchpad) {
  ScanBedAnalysis a;
  a.foxelRegions = AnalysisNew<FoxelRegion*>(1);
  // The slot needs an object before the call, because forming a region fills an existing entry.
  a.foxelRegions[0] = AnalysisCreate<FoxelRegion>();
  a.foxelRegionCount = 1;
  std::vector<unsigned char> pad(100, 0);
  for (int y = 2; y < 6; ++y)
    for (int x = 0; x < 5; ++x) pad[static_cast<std::size_t>(y * 10 + x)] = 1;
  ASSERT_EQ(a.FormFoxelRegionFromScratchpad(pad.data(), 10, 10, 0), 0);
  const FoxelRegion& r = *a.foxelRegions[0];
  EXPECT_EQ(r.valid, 1);
  EXPECT_EQ(r.vertexCount, 5);
  EXPECT_EQ(r.xMin, 0);
  EXPECT_EQ(r.xMax, 5);
  EXPECT_EQ(r.yMin, 2);
  EXPECT_EQ(r.yMax, 6);
  EXPECT_EQ(r.againstLeftEdge, 1);
  EXPECT_EQ(r.scanBedEdgeCount, 1);
  // Counted in cells of the pad: 5 columns × 4 rows = 20. That equals the area of the bounding
  // box, hence a filledness of 1.
  EXPECT_EQ(r.sizeInPixels, 20);
  EXPECT_DOUBLE_EQ(r.filledness, 1.0);
  std::vector<unsigned char> empty(100, 0);
  // Uses the slot that already holds a valid region: an empty pad has to turn it invalid, not
  // leave the earlier result standing.
  ASSERT_EQ(a.FormFoxelRegionFromScratchpad(empty.data(), 10, 10, 0), 0);
  EXPECT_EQ(a.foxelRegions[0]->valid, 0);
}

// ---- Between primitives and regions ------------------------------------------

TEST(ScanBedRegionPrimitives, CopiesAndRowExtentOverlap) {
  ScanBedAnalysis a;
  a.columns = a.rows = 100;
  struct Case {
    int background, solid;
    SCANBED_REGION_TYPE type;
  };
  // The type follows from two flags, and background is tested with solid also set, so it has to
  // win over solid. A primitive with neither flag becomes TEXT.
  for (const Case& c : {Case{1, 1, BACKGROUND}, Case{0, 1, PHOTO}, Case{0, 0, TEXT}}) {
    RegionPrimitive p;
    dravik_test::SetRectangle(p, 10, 20, 30, 40, 100, 100);
    p.isBackground = c.background, p.solid = c.solid, p.parentIndex = 3;
    ScanBedRegion r;
    ASSERT_EQ(a.CopyRegionPrimitiveToScanBedRegion(&r, &p), 0);
    EXPECT_EQ(r.regionType, c.type);
    EXPECT_EQ(r.sizeInPixels, 400);
    EXPECT_EQ(r.vertexCount, 5);
    EXPECT_EQ(r.xMax, 30);
    r.skew = 0.25;
    RegionPrimitive q;
    ASSERT_EQ(a.CopyScanBedRegionToRegionPrimitive(&r, &q), 0);
    EXPECT_EQ(q.isBackground, c.background);
    EXPECT_EQ(q.solid, c.solid);
    EXPECT_EQ(q.parentIndex, 3);
    // Setting a skew on the region is enough for the primitive to count it as assigned on the way
    // back.
    EXPECT_EQ(q.skewAssigned, 1);
    EXPECT_DOUBLE_EQ(q.skew, 0.25);
    EXPECT_EQ(q.vertexCount, 5);
    EXPECT_EQ(q.yMax, 40);
    // The copy back carries the outline but no row tables, so they have to be built before
    // anything reads the spans of such a primitive.
    EXPECT_EQ(q.scanLineRowEnds, nullptr);
  }
  EXPECT_EQ(a.CopyRegionPrimitiveToScanBedRegion(nullptr, nullptr), 0);

  // Overlap of the row extents: an L whose gap holds a box overlaps it (the
  // extents cover the gap); boxes that only touch do not.
  RegionPrimitive l;
  dravik_test::SetOutline(l, {0, 40, 40, 10, 10, 0, 0}, {0, 0, 10, 10, 40, 40, 0}, 100, 100);
  struct Box {
    int left, top, right, bottom;
    bool overlap;
  };
  // Rows 0 to 9 of the L extend from 0 to 40, rows 10 to 39 only from 0 to 10. The first box lies
  // inside the bounding box of the L but beyond its row extents, so there is no overlap. The
  // second starts at row 5 and meets the wide rows. The third begins at x = 40, where the extent
  // ends, so it only touches.
  for (const Box& b : {Box{20, 20, 30, 30, false}, Box{20, 5, 30, 30, true}, Box{40, 0, 50, 10, false},
                       Box{5, 5, 8, 8, true}}) {
    ScanBedRegion r;
    r.vertexCount = 5;
    r.xVertices = dravik_test::AnalysisCopyOf({b.left, b.right, b.right, b.left, b.left});
    r.yVertices = dravik_test::AnalysisCopyOf({b.top, b.top, b.bottom, b.bottom, b.top});
    r.CalculateBBoxFromVertices();
    // Starts as the opposite of the expected answer, so a call that never writes the result fails
    // the check.
    bool overlap = !b.overlap;
    ASSERT_EQ(a.DoesRegionPrimitiveOverlapScanBedRegion(&r, &l, overlap), 0);
    EXPECT_EQ(overlap, b.overlap) << b.left << "," << b.top;
  }
}

}  // namespace

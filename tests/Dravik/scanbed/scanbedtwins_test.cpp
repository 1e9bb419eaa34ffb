// The scan-bed toolkit against the layout analysis's forms of the same
// kernel on seeded random maps and regions: a label or an argument swapped
// in a wrapper shows as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/mapkit/TouchingRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

using dravik_test::MapPainter;

// Width and height differ, so a wrapper that exchanges the two walks the map with the wrong row
// length instead of passing unnoticed.
constexpr int kW = 64;
constexpr int kH = 48;

// A map with rectangles, rings and noise in the data label and in the two
// mark labels, so that a wrapper reading the wrong label sees other pixels.
MapPainter RandomMap(std::uint32_t seed) {
  MapPainter p(kW, kH, seed);
  std::mt19937& r = p.Random();
  // Ink 1 is used first and last, so its shapes are drawn both before and after those of inks 2
  // and 3.
  for (unsigned char ink : {1, 2, 3, 1}) {
    p.Ink(ink);
    const int x = static_cast<int>(r() % kW), y = static_cast<int>(r() % kH);
    // A rectangle may run off the map: with x = 63 and the largest addition, 3 + 19, it ends at 85
    // on a map 64 wide. Regions cut off by the border are therefore among the inputs.
    p.Rect(x, y, x + 3 + static_cast<int>(r() % 20), y + 3 + static_cast<int>(r() % 15));
    // The radii are 3 to 6 and 8 to 12, so the two never meet and the ring keeps both its hole and
    // its band.
    p.Ring(static_cast<double>(r() % kW), static_cast<double>(r() % kH), 3.0 + r() % 4, 8.0 + r() % 5);
    p.Noise(0.02);
  }
  return p;
}

// Both analyses over the same bed.
struct Twins {
  ScanBedAnalysis bed;
  ZudevoduvAnalysis layout;
  // No scan is loaded; the sizes are set directly, as the kernels get their maps as arguments. A
  // kernel that reads its own object's size or resolution instead must find equal values on both
  // sides, or the comparison would show a difference in setup.
  Twins() {
    bed.columns = layout.m_width = kW;
    bed.rows = layout.m_height = kH;
    bed.xResolution = bed.yResolution = layout.m_x_resolution = layout.m_y_resolution = 100;
    layout.m_resolution = 100;
  }
};

// The segments of a region traced from a map, for the segment families.
struct Traced {
  std::vector<int> xs, ys;
  // Filled by ScanConvertOutline and owned here: `rows` has one entry for each of the kH map rows,
  // `values` has `nx` entries.
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  Traced() = default;
  // A copy would hold the same two arrays, and both destructors would free them.
  Traced(const Traced&) = delete;
  // Also runs for a region that was never traced, with both pointers still null.
  ~Traced() {
    AnalysisFree(rows);
    AnalysisFree(values);
  }
};

TEST(ScanBedTwins, TracerRegionCountAndTrio) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    Twins t;
    MapPainter p = RandomMap(seed);
    int count1 = 0, count2 = 0;
    // The scan-bed form takes a window and the layout form does not, so the window is the whole
    // map.
    EXPECT_EQ(t.bed.CountNumberOfScratchpadRegions(p.Data(), kW, kH, 0, kW, 0, kH, count1),
              t.layout.ZudevoduvCountMapRegions(p.Data(), kW, kH, count2));
    EXPECT_EQ(count1, count2) << seed;
    for (int start : {0, kH / 3, kH / 2}) {
      // The results start out different, so a wrapper that leaves its count unwritten fails the
      // comparison instead of matching by chance.
      int s1 = start, s2 = start, n1 = -1, n2 = -2;
      t.bed.CountVerticesInScratchpad(s1, p.Data(), kW, kH, n1);
      t.layout.ZudevoduvCountVerticesInMap(s2, p.Data(), kW, kH, n2);
      ASSERT_EQ(s1, s2);
      // Must stop the test on a difference: all four vectors below get n1 entries, while the
      // layout tracer is told n2.
      ASSERT_EQ(n1, n2) << seed;
      if (n1 < 5) continue;
      std::vector<int> x1(n1), y1(n1), x2(n1), y2(n1);
      t.bed.MakeVerticesFromScratchpad(s1, p.Data(), kW, kH, n1, x1.data(), y1.data());
      t.layout.ZudevoduvMakeVerticesFromMap(s2, p.Data(), kW, kH, n2, x2.data(), y2.data());
      EXPECT_EQ(x1, x2);
      EXPECT_EQ(y1, y2);
      // One counter per row, zeroed beforehand. Comparing the rows as well as the total catches
      // segments counted in the wrong row.
      std::vector<int> c1(kH, 0), c2(kH, 0);
      const int total = t.bed.NumberOfScanLineSegments(c1.data(), kH, y1.data(), n1);
      EXPECT_EQ(total, t.layout.ZudevoduvNumberOfScanLineSegments(c2.data(), kH, y2.data(), n2));
      EXPECT_EQ(c1, c2);
    }
  }
}

TEST(ScanBedTwins, SegmentFamilies) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    Twins t;
    MapPainter p = RandomMap(seed);
    // The first two regions of the map.
    std::vector<unsigned char> work = p.Map();
    // Regions are traced from the copy `work`, because each is erased once converted; `p` keeps
    // all its pixels for the count further down.
    Traced regions[2];
    int found = 0, start = 0;
    for (Traced& r : regions) {
      int n = 0;
      t.bed.CountVerticesInScratchpad(start, work.data(), kW, kH, n);
      if (n < 5) break;
      r.xs.resize(n);
      r.ys.resize(n);
      t.bed.MakeVerticesFromScratchpad(start, work.data(), kW, kH, n, r.xs.data(), r.ys.data());
      ASSERT_EQ(mapkit::ScanConvertOutline(r.xs.data(), r.ys.data(), n, kH, r.rows, r.values, r.nx), 0);
      mapkit::CalculateBBoxFromVertices(r.xs.data(), r.ys.data(), n, r.xmin, r.xmax, r.ymin, r.ymax);
      // Without this erasure the next pass could find the same region again. It needs the
      // segments, so it has to follow the scan conversion.
      t.bed.ScrubRegionFromScratchpad(work.data(), kW, kH, r.rows, r.values);
      ++found;
    }
    // A map with fewer than two traceable regions is skipped, not failed.
    if (found < 2) continue;
    Traced& a = regions[0];
    Traced& b = regions[1];
    // Overlap of the first region with the second moved onto it.
    bool o1 = false, o2 = true;
    int s1 = -1, s2 = -2;
    t.bed.DoScanLineSegmentedRegionsOverlap(a.rows, a.values, a.xmin, a.xmax, a.ymin, a.ymax, b.rows, b.values, b.xmin,
                                            b.xmax, b.ymin, b.ymax, o1, s1);
    t.layout.ZudevoduvDoScanLineSegmentedRegionsOverlap(a.rows, a.values, a.xmin, a.xmax, a.ymin, a.ymax, b.rows,
                                                        b.values, b.xmin, b.xmax, b.ymin, b.ymax, o2, s2);
    EXPECT_EQ(o1, o2);
    EXPECT_EQ(s1, s2);
    // A region laid over itself shares all its pixels, so the overlap must equal its size. This
    // checks the scan-bed kernel against a second count, not just against its twin.
    t.bed.DoScanLineSegmentedRegionsOverlap(a.rows, a.values, a.xmin, a.xmax, a.ymin, a.ymax, a.rows, a.values, a.xmin,
                                            a.xmax, a.ymin, a.ymax, o1, s1);
    int size = 0;
    t.bed.CalculateSizeInPixels(a.rows, kW, kH, a.values, size);
    EXPECT_EQ(s1, size);

    double cx1, cy1, cx2, cy2;
    ScanBedAnalysis::FindCentroidOfRegion(a.rows, kH, a.values, 0, kH, cx1, cy1);
    t.layout.ZudevoduvFindCentroidOfRegion(a.rows, kH, a.values, 0, kH, cx2, cy2);
    EXPECT_DOUBLE_EQ(cx1, cx2);
    EXPECT_DOUBLE_EQ(cy1, cy2);

    int n1 = 0, n2 = 0;
    // Counts in the untouched map `p`, since the region's pixels are gone from `work`. The range 0
    // to kH stands for the layout form's lack of a row range.
    t.bed.CountEnclosedDataPixelsInScratchpad(p.Data(), kW, kH, b.rows, b.values, 0, kH, n1);
    t.layout.ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(p.Data(), kW, kH, b.rows, b.values, n2);
    EXPECT_EQ(n1, n2);

    // Appose at distance 0 is the layout test, in both argument orders.
    for (int order = 0; order < 2; ++order) {
      Traced& u = order == 0 ? a : b;
      Traced& v = order == 0 ? b : a;
      bool ap1 = false, ap2 = true;
      t.bed.DoRegionsAppose(u.rows, u.values, u.xmin, u.xmax, u.ymin, u.ymax, v.rows, v.values, v.xmin, v.xmax, v.ymin,
                            v.ymax, ap1, 0);
      t.layout.ZudevoduvDoRegionsAppose(u.rows, u.values, u.xmin, u.xmax, u.ymin, u.ymax, v.rows, v.values, v.xmin,
                                        v.xmax, v.ymin, v.ymax, ap2);
      EXPECT_EQ(ap1, ap2);
    }

    // The row union, row by row and over all rows.
    for (int y = 0; y < kH; ++y) {
      int c1 = -1, c2 = -2;
      // The arrays are compared whole, so an entry written by one form and left at -1 by the other
      // also shows, including entry 0.
      std::vector<int> out1(6, -1), out2(6, -1);
      t.bed.WriteVerticesInRowToXCoordinateArray(y, a.rows, a.values, b.rows, b.values, out1.data(), 1, 5, c1, kW);
      t.layout.ZudevoduvWriteVerticesInRowToXCoordinateArray(y, a.rows, a.values, b.rows, b.values, out2.data(), 1, 5,
                                                             c2, kW);
      EXPECT_EQ(c1, c2);
      EXPECT_EQ(out1, out2);
    }
    ScanBedRegion first, second;
    RegionPolygon lfirst, lsecond;
    // Gives a region arrays of its own, since Traced still frees the originals and combining works
    // on the first region's arrays. The parameters are `auto&` so that one lambda sets the members
    // of both region types.
    auto give = [](auto& rows, auto& values, int& count, const Traced& from) {
      rows = AnalysisNew<int>(kH);
      std::copy(from.rows, from.rows + kH, rows);
      values = AnalysisNew<int>(static_cast<std::size_t>(from.nx));
      std::copy(from.values, from.values + from.nx, values);
      count = from.nx;
    };
    give(first.scanLineRowEnds, first.scanLineXValues, first.scanLineXCount, a);
    give(second.scanLineRowEnds, second.scanLineXValues, second.scanLineXCount, b);
    give(lfirst.m_Pyrange, lfirst.m_Xcoordinates, lfirst.m_Nxcoordinates, a);
    give(lsecond.m_Pyrange, lsecond.m_Xcoordinates, lsecond.m_Nxcoordinates, b);
    EXPECT_EQ(t.bed.CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(&first, a.xmin, a.xmax, a.ymin, a.ymax,
                                                                            &second, b.xmin, b.xmax, b.ymin, b.ymax,
                                                                            kW, kH),
              t.layout.ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(
                  &lfirst, a.xmin, a.xmax, a.ymin, a.ymax, &lsecond, b.xmin, b.xmax, b.ymin, b.ymax, kW, kH));
    // Has to hold before the values are compared: std::equal below reads this many entries from
    // both arrays.
    ASSERT_EQ(first.scanLineXCount, lfirst.m_Nxcoordinates);
    EXPECT_TRUE(std::equal(first.scanLineRowEnds, first.scanLineRowEnds + kH, lfirst.m_Pyrange));
    EXPECT_TRUE(std::equal(first.scanLineXValues, first.scanLineXValues + first.scanLineXCount, lfirst.m_Xcoordinates));
  }
}

TEST(ScanBedTwins, MapShaping) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    Twins t;
    MapPainter p = RandomMap(seed);
    // A generator separate from the painter's, so the window does not depend on how many numbers
    // the drawing used.
    std::mt19937 r(seed);
    // The window may stick out on either side: x0 is -5 to 14 and x1 at most 14 + 10 + 59 = 83,
    // beyond the 64 columns. The cast comes before the subtraction because the generator's type is
    // unsigned and 2 - 5 would wrap.
    const int x0 = static_cast<int>(r() % 20) - 5, x1 = x0 + 10 + static_cast<int>(r() % 60);
    const int y0 = static_cast<int>(r() % 15) - 5, y1 = y0 + 10 + static_cast<int>(r() % 45);
    std::vector<unsigned char> m1 = p.Map(), m2 = p.Map();
    // Both forms change the map in place, hence two copies. The leading 2 here is the fourth
    // argument of the layout form.
    t.bed.ConvexSmearScratchpad(2, m1.data(), kW, kH, x0, x1, y0, y1);
    t.layout.ZudevoduvConvexSmearScratchpad(m2.data(), kW, kH, 2, x0, x1, y0, y1);
    EXPECT_EQ(m1, m2) << seed;

    // A border strip, then the strip removal of both.
    MapPainter edged = RandomMap(seed);
    // The left strip ends at x = 3 to 6 and the top right one at y = 6 to 10, depending on the
    // seed; 40 seeds go through all 20 pairs twice.
    edged.Ink(1).Rect(0, 10, 3 + seed % 4, 20).Rect(kW - 4, 0, kW, 6 + seed % 5);
    m1 = edged.Map();
    m2 = edged.Map();
    t.bed.RemoveNarrowRegionsAlongEdgeOfScratchpad(m1.data(), kW, kH);
    t.layout.ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(m2.data(), kW, kH);
    EXPECT_EQ(m1, m2) << seed;
  }
}

TEST(ScanBedTwins, ProfileHelpers) {
  // One generator serves all rounds, so a failing round can only be repeated by running those
  // before it.
  std::mt19937 r(7);
  for (int round = 0; round < 60; ++round) {
    Twins t;
    const int n = 10 + static_cast<int>(r() % 80);
    std::vector<double> values(n);
    std::vector<PROJECTION_LINE> lines(n);
    std::vector<ZUDEVODUV_PROJ> proj(n);
    for (int i = 0; i < n; ++i) {
      const int pixels = static_cast<int>(r() % 40);
      // Dense lines: the scan-bed range is not widened.
      const int black = pixels - static_cast<int>(r() % 3 == 0 ? pixels / 10 : 0);
      values[i] = (r() % 100) / 100.0;
      // An empty line gets the fraction 0 instead of a division by zero. For others it is at least
      // 0.9: 30 pixels lose at most 30 / 10 = 3, leaving 27 / 30.
      lines[i] = PROJECTION_LINE{pixels, black, pixels > 0 ? static_cast<double>(black) / pixels : 0.0};
      // Takes over the computed fraction, so both forms start from identical doubles.
      proj[i] = ZUDEVODUV_PROJ{pixels, black, lines[i].pctblackpixels};
    }
    for (int k : {1, 2, 4}) {
      // The factor is both input and result, so each form gets its own copy of k.
      int f1 = k, f2 = k;
      t.bed.DetermineOptimalSmoothingFactor(values.data(), n, f1);
      t.layout.ZudevoduvDetermineOptimalSmoothingFactor(values.data(), n, f2);
      EXPECT_EQ(f1, f2) << round << " k " << k;
    }
    int a1, b1, a2, b2;
    t.bed.FindMaxLegitRangeOfProjections(lines.data(), n, a1, b1);
    t.layout.ZudevoduvFindMaxLegitRangeOfProjections(proj.data(), n, a2, b2);
    EXPECT_EQ(a1, a2) << round;
    EXPECT_EQ(b1, b2) << round;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/layout/FilmStrips.h"

namespace {

using dravik_test::BedPainter;

void AddBox(ZudevoduvAnalysis& a, int x0, int x1, int y0, int y1) {
  RegionPolygon** list = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(a.m_number_of_polygon_regions + 1));
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) list[i] = a.m_polygon_regions[i];
  AnalysisFree(a.m_polygon_regions);
  a.m_polygon_regions = list;
  const int i = a.m_number_of_polygon_regions++;
  list[i] = AnalysisCreate<RegionPolygon>();
  ASSERT_EQ(a.ZudevoduvRectangularizePolygonRegionFromBBox(list, i, x0, x1, y0, y1), 0);
  list[i]->m_Xmin = x0, list[i]->m_Xmax = x1, list[i]->m_Ymin = y0, list[i]->m_Ymax = y1;
}

// A horizontal strip slot: open light beside a black film strip whose four
// landscape frames are 138 × 92 and 158 apart.
BedPainter StripSlot(std::uint32_t seed, int x0) {
  BedPainter bed(720, 200, 250, seed);
  bed.Rect(0, 30, 720, 170, {15, 15, 15});
  for (int i = 0; i < 4; ++i) bed.FilmFrame(x0 + i * 158, 54, 138, 92);
  bed.Noise(2);
  return bed;
}

TEST(ZudevoduvPositiveStrips, FourFramesAtOnePitch) {
  for (std::uint32_t seed : {1u, 5u}) {
    for (int x0 : {20, 47}) {
      BedPainter bed = StripSlot(seed, x0);
      ZudevoduvAnalysis a;
      ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()), 0);
      ASSERT_EQ(a.ZudevoduvAnalyzePositiveStrips(), 0);
      ASSERT_EQ(a.m_number_of_full_regions, 4) << seed << " " << x0;
      const int pitch = a.m_full_regions[1]->m_Xmin - a.m_full_regions[0]->m_Xmin;
      EXPECT_NEAR(pitch, 158, 2);
      for (int k = 0; k < 4; ++k) {
        const RegionFull& r = *a.m_full_regions[k];
        EXPECT_EQ(r.m_Xmin, a.m_full_regions[0]->m_Xmin + k * pitch) << k;
        EXPECT_EQ(r.m_Xmax - r.m_Xmin, a.m_full_regions[0]->m_Xmax - a.m_full_regions[0]->m_Xmin);
        EXPECT_EQ(r.m_Ymin, a.m_full_regions[0]->m_Ymin);
        EXPECT_NEAR(r.m_Xmin, x0 + k * 158, 3);
        EXPECT_NEAR(r.m_Ymin, 54, 3);
        EXPECT_NEAR(r.m_Ymax, 146, 3);
      }
    }
  }
}

TEST(ZudevoduvPositiveStrips, RealAndNominalFramesAlongAndDownStrips) {
  // The frame positions are fitted with frames one longer than the mean
  // (ends at start + mean + 1), so a strip may settle one pixel early.
  dravik_test::ExpectPaintedFramesFound(250, 15, 1,
                                        [](ZudevoduvAnalysis& a) { return a.ZudevoduvAnalyzePositiveStrips(); });
}

TEST(ZudevoduvPositiveStrips, EqualCountsMakeVerticalStrips) {
  // One portrait and one landscape frame side by side: as vertical strips
  // each is its own strip and keeps its height; as one horizontal strip
  // they would share one.
  BedPainter bed(500, 300, 250, 4);
  bed.Rect(0, 20, 500, 280, {15, 15, 15}).FilmFrame(40, 60, 92, 138).FilmFrame(250, 80, 138, 92);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 500, 300, 100, 100, bed.Data()), 0);
  ASSERT_EQ(a.ZudevoduvAnalyzePositiveStrips(), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 2);
  EXPECT_NEAR(a.m_full_regions[0]->m_Ymax - a.m_full_regions[0]->m_Ymin, 138, 3);
  EXPECT_NEAR(a.m_full_regions[1]->m_Ymax - a.m_full_regions[1]->m_Ymin, 92, 3);
  EXPECT_NEAR(a.m_full_regions[1]->m_Xmin, 250, 3);
}

TEST(ZudevoduvPositiveStrips, ShapeFilter) {
  // At 100 dpi a 130 × 92 candidate is a landscape frame; 160 × 92 is no
  // frame and too long for anything else.
  struct Case {
    int w, h, found;
  } cases[] = {{130, 92, 1}, {160, 92, 0}, {92, 138, 1}};
  for (const Case& k : cases) {
    BedPainter bed(400, 300, 250);
    bed.Rect(0, 0, 400, 300, {15, 15, 15}).FilmFrame(100, 80, k.w, k.h);
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(24, 400, 300, 100, 100, bed.Data()), 0);
    ASSERT_EQ(a.ZudevoduvAnalyzePositiveStrips(), 0);
    EXPECT_EQ(a.m_number_of_full_regions, k.found) << k.w << "x" << k.h;
  }
}

TEST(ZudevoduvPositiveStrips, StatusPerPosition) {
  ZudevoduvAnalysis a;
  a.m_width = 600, a.m_height = 200;
  for (int i = 0; i < 4; ++i) AddBox(a, 0, 10, 0, 10);  // only the count is read
  int setOf[4] = {0, 0, 0, 0};
  int centroidOf[4] = {0, 0, 1, 2};
  struct Case {
    std::int32_t fits[4];
    std::int32_t status[4];
  } cases[] = {
      {{0, 1, 0, 0}, {2, 0, 1, 1}},  // the frame-shaped one survives at position 0
      {{1, 1, 1, 0}, {2, 0, 0, 1}},  // the later of two frame-shaped ones
      {{0, 0, 0, 0}, {2, 1, 1, 1}},  // no frame: the last one stands in
  };
  for (const Case& k : cases) {
    std::int32_t fits[4], status[4] = {9, 9, 9, 9};
    std::copy(k.fits, k.fits + 4, fits);
    a.ZudevoduvAssignRegionStatus(fits, setOf, 0, 3, status, centroidOf);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(status[i], k.status[i]) << i;
  }

  // Snapping: a stand-in of non-frame shape takes the frames' length and
  // common height at its position.
  ZudevoduvAnalysis s;
  s.m_width = 600, s.m_height = 200;
  AddBox(s, 10, 148, 50, 142);
  AddBox(s, 180, 250, 60, 130);  // small, not frame-shaped
  int xl[2] = {10, 180}, xh[2] = {148, 250}, yl[2] = {50, 60}, yh[2] = {142, 130};
  int sets[2] = {0, 0}, cof[2] = {0, 1}, centroids[2] = {79, 237};
  std::int32_t status[2] = {0, 1};
  ASSERT_EQ(s.ZudevoduvRationalizeRegionsToCentroids(xl, xh, yl, yh, sets, 0, centroids, cof, status, false, 158), 0);
  const RegionPolygon& r = *s.m_polygon_regions[1];
  EXPECT_EQ(r.m_Xmin, 158);
  EXPECT_EQ(r.m_Xmax, 158 + 138);
  EXPECT_EQ(r.m_Ymin, 50);
  EXPECT_EQ(r.m_Ymax, 142);
  EXPECT_EQ(r.m_Sizeinpixels, 138 * 92);
}

TEST(ZudevoduvPositiveStrips, SetsAndPositions) {
  ZudevoduvAnalysis a;
  a.m_width = 700, a.m_height = 200;
  for (int i = 0; i < 4; ++i) AddBox(a, 0, 10, 0, 10);
  // The third joins through the second, the fourth stands apart.
  int lower[4] = {0, 90, 150, 400}, upper[4] = {100, 160, 200, 500}, setOf[4];
  ASSERT_EQ(a.ZudevoduvAssignToSets(lower, upper, setOf), 0);
  EXPECT_EQ(setOf[0], 0);
  EXPECT_EQ(setOf[1], 0);
  EXPECT_EQ(setOf[2], 0);
  EXPECT_EQ(setOf[3], 1);

  // Four frames 138 long, 158 apart from 20: positions every 158 from the
  // middle of the first pitch across the whole extent.
  int fl[4] = {20, 178, 336, 494}, fu[4] = {158, 316, 474, 632}, fs[4] = {0, 0, 0, 0};
  std::int32_t fits[4] = {1, 1, 1, 1};
  const int count = a.ZudevoduvCountCentroidsInSet(fl, fu, fits, fs, 0, 700);
  ASSERT_EQ(count, 4);
  std::vector<int> c(4);
  EXPECT_EQ(a.ZudevoduvWriteCentroidsInSet(fl, fu, fits, fs, 0, 700, count, c.data()), 158);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(c[k] - c[k - 1], 158);
  EXPECT_EQ(c[0], 98);  // start 19 ties with 20 (ends lie pLow = 139 on) and comes first
  // No frame-shaped member: no positions.
  std::int32_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(a.ZudevoduvCountCentroidsInSet(fl, fu, none, fs, 0, 700), 0);
}

TEST(ZudevoduvPositiveStrips, UncalledHelpers) {
  ZudevoduvAnalysis a;
  a.m_width = 100, a.m_height = 50;
  int v[] = {10, 40, 25, 40};
  struct Case {
    int value, minDiff, index;
  } cases[] = {{30, 5, 2}, {40, 0, 1}, {-100, 110, 0}, {1000, 150, -1}};
  for (const Case& k : cases) {
    EXPECT_EQ(a.ZudevoduvMinDifference(k.value, v, 4), k.minDiff) << k.value;
    EXPECT_EQ(a.ZudevoduvIndexMinDifference(k.value, v, 4), k.index) << k.value;
  }
  struct Median {
    std::vector<int> values;
    int median;
  } medians[] = {{{5}, 5}, {{7, 3}, 3}, {{9, 3, 4, 4}, 4}, {{5, 1, 4, 2, 3}, 2}, {{-1, -2}, 0}};
  for (Median& m : medians)
    EXPECT_EQ(a.ZudevoduvMedianLength(m.values.data(), static_cast<int>(m.values.size())), m.median);

  // The gaps are measured and nothing changes.
  for (int i = 0; i < 3; ++i) AddBox(a, 0, 10, 0, 10);
  int lower[3] = {60, 0, 30}, upper[3] = {80, 20, 50}, setOf[3] = {0, 0, 1};
  for (bool vertical : {true, false}) {
    EXPECT_EQ(a.ZudevoduvRationalizeGaps(lower, upper, setOf, 0, vertical, 0), 0);
    EXPECT_EQ(lower[0], 60);
    EXPECT_EQ(upper[1], 20);
  }
}

TEST(ZudevoduvPositiveStrips, AllocationFailures) {
  BedPainter bed = StripSlot(3, 20);
  dravik_test::FailEachAllocationInTurn([&](int) {
    ZudevoduvAnalysis a;
    if (a.ZudevoduvInternalizeScannerData(24, bed.Width(), bed.Height(), 100, 100, bed.Data()) != 0) return -1;
    const int r = a.ZudevoduvAnalyzePositiveStrips();
    EXPECT_EQ(a.m_number_of_polygon_regions, 0);
    for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
    return r;
  });
}

}  // namespace

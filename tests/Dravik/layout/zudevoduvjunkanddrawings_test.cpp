#include <gtest/gtest.h>

#include <cstddef>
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

struct Region {
  int left, top, right, bottom;
  int modality = 0;
  int portrait = 0;
  int landscape = 0;
  bool solid = false;
  double drawing = 0.0;  // the other probabilities 0.05
};

// A gray page (ink 0 on 255) at `dpi` with threshold 128 and its threshold
// map, and one rectangular region per entry.
class Page {
 public:
  Page(int width, int height, int dpi) : m_page(width, height, 1, 255), m_dpi(dpi) {}
  MapPainter& Paint() { return m_page; }

  void Load(ZudevoduvAnalysis& a, const std::vector<Region>& regions) {
    const int w = m_page.Width(), h = m_page.Height();
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, w, h, m_dpi, m_dpi, m_page.Data()), 0);
    a.m_resolution = m_dpi;
    a.m_gray_threshold = 128;
    a.m_threshold_map = AnalysisNew<unsigned char>(static_cast<std::size_t>(w) * h);
    for (int i = 0; i < w * h; ++i) a.m_threshold_map[i] = m_page.Data()[i] < 128 ? a.m_black_label : a.m_white_label;
    const int n = static_cast<int>(regions.size());
    a.m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(std::max(n, 1)));
    for (const Region& g : regions) {
      RegionPolygon* r = a.m_polygon_regions[a.m_number_of_polygon_regions++] = AnalysisCreate<RegionPolygon>();
      dravik_test::SetRectangle(*r, g.left, g.top, g.right, g.bottom, h, w);
      r->m_Regionmodality = g.modality;
      r->m_Nportraitlines = g.portrait;
      r->m_Nlandscapelines = g.landscape;
      r->m_Solidflag = g.solid;
      r->m_Photoprobability = r->m_Junkprobability = r->m_Textprobability = r->m_Tableprobability = 0.05;
      r->m_Drawingprobability = g.drawing;
    }
  }

 private:
  MapPainter m_page;
  int m_dpi;
};

// Junk, photo, drawing, text, table.
struct Verdict {
  double junk, photo, drawing, text, table;
};
constexpr Verdict kNone{0.05, 0.05, -1, 0.05, 0.05};

void ExpectVerdict(const RegionPolygon& r, const Verdict& v) {
  EXPECT_NEAR(r.m_Junkprobability, v.junk, 1e-9);
  EXPECT_NEAR(r.m_Photoprobability, v.photo, 1e-9);
  if (v.drawing >= 0) {
    EXPECT_NEAR(r.m_Drawingprobability, v.drawing, 1e-9);
  }
  EXPECT_NEAR(r.m_Textprobability, v.text, 1e-9);
  EXPECT_NEAR(r.m_Tableprobability, v.table, 1e-9);
}

struct JunkCase {
  const char* name;
  int width, height, dpi;
  std::function<void(MapPainter&)> paint;
  std::vector<Region> regions;
  std::vector<Verdict> verdicts;
};

TEST(ZudevoduvFindJunk, JunkTable) {
  auto ink = [](int l, int t, int r, int b) { return [=](MapPainter& p) { p.Ink(0).Rect(l, t, r, b); }; };
  const std::vector<JunkCase> cases = {
      // Speck size 144 at 300 dpi: 0.4 + 0.1 × 144 / 100.
      {"speck", 600, 600, 300, ink(300, 300, 310, 310), {{300, 300, 310, 310}}, {{0.544, 0, 0.3, 0.3, 0.1}}},
      // 40 × 50: small (18000) with one line and 50 black pixels.
      {"faint by its black count", 600, 600, 300, ink(300, 300, 310, 305),
       {{300, 300, 340, 350, 0, 1}}, {{0.4 + 0.1 * 144 / 2000.0, 0, 0.3, 0.3, 0.1}}},
      {"two portrait lines are not examined", 600, 600, 300, ink(300, 300, 310, 305),
       {{300, 300, 340, 350, 0, 2}}, {kNone}},
      // Black enough, but 300 black pixels at 128 below the threshold are
      // power 38400, p = 300, above the speck size: no verdict. The same
      // pixels at gray 100 give p = 66: faint.
      {"dark enough", 600, 600, 300, ink(300, 300, 330, 310), {{300, 300, 340, 350}}, {kNone}},
      {"faint by its power", 600, 600, 300,
       [](MapPainter& p) { p.Ink(100).Rect(300, 300, 330, 310); },
       {{300, 300, 340, 350}}, {{0.4 + 0.1 * 144 / 66.0, 0, 0.3, 0.3, 0.1}}},
      // One pixel thick along the left border: T = 400 / 401.
      {"strip", 600, 600, 300, ink(0, 100, 1, 500), {{0, 100, 1, 500}},
       {{0.4 + 0.1 * 15 / (400 / 401.0), 0, 0.3, 0.3, 0.1}}},
      // 2 square inches in the corner, drawing first: border count 899 of P
      // 900; the non-black measure (count 0, fraction 0.0) gives 0.4.
      {"drawing-like border region", 900, 900, 300, ink(0, 0, 600, 300), {{0, 0, 600, 300, 0, 0, 0, false, 1.1}},
       {{0.4, 0.2, 0.3, 0.1, 0.1}}},
      // The same region drawn away from the corner but against the top: its
      // border count 600 is at least P / 2 = 450.
      {"drawing-like along the top", 900, 900, 300, ink(100, 0, 700, 300),
       {{100, 0, 700, 300, 0, 0, 0, false, 1.1}}, {{0.4, 0.2, 0.3, 0.1, 0.1}}},
      // Under an inch: P / 8 ≤ border count, 0.4 + 0.1 × inch / size.
      {"small drawing-like border region", 900, 900, 300, ink(0, 400, 200, 600),
       {{0, 400, 200, 600, 0, 0, 0, false, 1.1}}, {{0.4 + 0.1 * 90000 / 40000.0, 0.2, 0.3, 0.1, 0.1}}},
      // Not drawing-like: far from the border on the whole, no verdict.
      {"text block on the border", 900, 900, 300, ink(0, 300, 400, 700), {{0, 300, 400, 700}}, {kNone}},
      // 20 wide against the left border at 100 dpi (strip width 5, border
      // distance 10): (0 + 20) / 2 = 10 a pixel, just at the border
      // distance (the exact mean would be 9.5).
      {"shadow along the border", 600, 600, 100, ink(0, 100, 20, 500), {{0, 100, 20, 500}},
       {{0.4 + 0.1 * 10 / 10.0, 0.3, 0.2, 0.1, 0.1}}},
  };
  for (const JunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(c.width, c.height, c.dpi);
    c.paint(page.Paint());
    ZudevoduvAnalysis a;
    page.Load(a, c.regions);
    ASSERT_EQ(a.ZudevoduvFindJunk(), 0);
    for (std::size_t i = 0; i < c.verdicts.size(); ++i) ExpectVerdict(*a.m_polygon_regions[i], c.verdicts[i]);
  }
}

TEST(ZudevoduvFindJunk, Bars) {
  // At 100 dpi every region is above the small size and off the border.
  const Region bar{10, 100, 20, 500, 1};
  struct Case {
    const char* name;
    std::vector<Region> regions;
    bool isBar;
  };
  const std::vector<Case> cases = {
      {"left of every other region", {bar, {100, 100, 300, 300}, {100, 320, 300, 500}}, true},
      {"one starts at its left bound, one ends right of it", {bar, {10, 520, 300, 560}, {100, 100, 300, 300}}, false},
      {"only one reaches its left bound", {bar, {10, 520, 15, 960}}, true},
      {"modality 0 is never a bar", {{10, 100, 20, 500, 0}, {100, 100, 300, 300}}, false},
      // Wide: compared by top and bottom; regions above and below it.
      {"wide bar between others", {{100, 300, 500, 310, 1}, {100, 100, 300, 290}, {100, 320, 300, 500}}, false},
      {"wide bar below all", {{100, 520, 500, 530, 1}, {100, 100, 300, 290}, {100, 320, 300, 500}}, true},
      // The other regions are bars themselves and do not count.
      {"two bars", {bar, {30, 100, 40, 500, 1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(600, 1000, 100);
    for (const Region& r : c.regions) page.Paint().Ink(0).Rect(r.left, r.top, r.right, r.bottom);
    ZudevoduvAnalysis a;
    page.Load(a, c.regions);
    ASSERT_EQ(a.ZudevoduvFindJunk(), 0);
    ExpectVerdict(*a.m_polygon_regions[0], c.isBar ? Verdict{0.4, 0, 0.3, 0.3, 0.1} : kNone);
  }
}

TEST(ZudevoduvFindDrawing, NonSolidRegionsOfModalityOneToThree) {
  Page page(300, 300, 100);
  ZudevoduvAnalysis a;
  page.Load(a, {{0, 0, 10, 10, 1, 3}, {0, 0, 10, 10, 2}, {0, 0, 10, 10, 0, 2}, {0, 0, 10, 10, 1, 2, 0, true}});
  ASSERT_EQ(a.ZudevoduvFindDrawing(), 0);
  ExpectVerdict(*a.m_polygon_regions[0], {0.1, 0.1, 1.3, 0.1, 0.1});
  ExpectVerdict(*a.m_polygon_regions[1], {0.1, 0.1, 1.0, 0.1, 0.1});
  ExpectVerdict(*a.m_polygon_regions[2], {0.05, 0.05, 0.0, 0.05, 0.05});
  ExpectVerdict(*a.m_polygon_regions[3], {0.05, 0.05, 0.0, 0.05, 0.05});
}

TEST(ZudevoduvJunkMeasures, PowerClipsSegmentsToTheImage) {
  Page page(10, 2, 100);
  page.Paint().Ink(100).Rect(0, 0, 10, 2);
  ZudevoduvAnalysis a;
  page.Load(a, {});
  // Row 1: x 5 ... 14, clipped to 5 ... 9: 5 pixels of 28 each.
  std::vector<int> rows = {0, 2};
  std::vector<int> xs = {5, 14};
  double power = -1;
  EXPECT_EQ(a.ZudevoduvDeterminePowerWithinScanLineSegments(a.m_gray, 10, 2, rows.data(), xs.data(), power), 0);
  EXPECT_EQ(power, 5 * 28);
  EXPECT_EQ(a.ZudevoduvDeterminePowerWithinScanLineSegments(a.m_gray, 10, 2, nullptr, xs.data(), power), 0);
  EXPECT_EQ(power, 0);
}

TEST(ZudevoduvJunkMeasures, BorderStatisticsTable) {
  // One segment in one row of a 100 × 9 image (half 50).
  struct Case {
    const char* name;
    int y, x0, x1;
    double mean;
    int edges;
  };
  const Case cases[] = {
      // Left half, x1 ≤ dy: (0 + 3) / 2 a pixel, not 1 (integer halving)
      // nor 1.0 (the exact mean).
      {"left, within the row distance, odd x0 + x1", 4, 0, 3, 1.5, 1},
      {"left, crossing the row distance", 3, 1, 6, ((1 + 3 - 1) / 2.0 * 2 + 3 * 3) / 5, 0},
      {"left, beyond the row distance", 2, 10, 20, 2, 0},
      // Right half: r0 = 99 - 97 = 2, r1 = 99 - 100 = -1: (2 - 1) / 2.
      {"right, within the row distance", 4, 97, 100, 0.5, 1},
      {"right, crossing the row distance", 3, 93, 99, ((3 + 0 - 1) / 2.0 * 3 + 3 * 3) / 6, 0},
      {"across the middle", 4, 48, 53, 4, 0},
      {"first row counts every pixel", 0, 10, 20, 0, 10},
      {"last row too", 8, 10, 20, 0, 10},
      {"clipped to the image", 4, -5, 105, (0 + 1 + 2 + 3 + 4.0 * 92 + 3 + 2 + 1 + 0) / 100, 2},
  };
  Page page(100, 9, 100);
  ZudevoduvAnalysis a;
  page.Load(a, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> rows(9, 0);
    for (int y = c.y; y < 9; ++y) rows[y] = 2;
    std::vector<int> xs = {c.x0, c.x1};
    double mean = -1;
    int edges = -1;
    EXPECT_EQ(a.ZudevoduvComputeScanLineSegmentsDistanceFromEdgeStatistics(rows.data(), xs.data(), mean, edges), 0);
    EXPECT_NEAR(mean, c.mean, 1e-12);
    EXPECT_EQ(edges, c.edges);
  }
  double mean = -1;
  int edges = -1;
  EXPECT_EQ(a.ZudevoduvComputeScanLineSegmentsDistanceFromEdgeStatistics(nullptr, nullptr, mean, edges), 0);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(edges, 0);
  int count = -1;
  double fraction = -1;
  EXPECT_EQ(a.ZudevoduvDetermineNonblackNonpeakFromScanLineSegments(nullptr, nullptr, a.m_gray, count, fraction), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fraction, 0.0);
}

TEST(ZudevoduvFindJunk, DivisorsThatAreNotPositive) {
  Page page(600, 600, 300);
  ZudevoduvAnalysis a;
  page.Load(a, {{300, 300, 310, 310}, {0, 0, 400, 400}});
  // No pixels at all: the speck step cannot divide by the size.
  a.m_polygon_regions[0]->m_Sizeinpixels = 0;
  // A border region whose size says large but whose segments are gone:
  // mean distance 0, junk 0.4.
  AnalysisFree(a.m_polygon_regions[1]->m_Xcoordinates);
  a.m_polygon_regions[1]->m_Xcoordinates = nullptr;
  ASSERT_EQ(a.ZudevoduvFindJunk(), 0);
  ExpectVerdict(*a.m_polygon_regions[0], {0.4, 0, 0.3, 0.3, 0.1});
  ExpectVerdict(*a.m_polygon_regions[1], {0.4, 0.3, 0.2, 0.1, 0.1});
}

TEST(ZudevoduvFindJunk, AllocationFailuresAndNoRegions) {
  Page page(600, 600, 300);
  ZudevoduvAnalysis none;
  page.Load(none, {});
  FailAllocationForTests(1);
  EXPECT_EQ(none.ZudevoduvFindJunk(), 0);  // nothing allocated
  ResetAllocationFailureForTests();
  const int runs = dravik_test::FailEachAllocationInTurn([&](int k) {
    ResetAllocationFailureForTests();
    ZudevoduvAnalysis a;
    page.Load(a, {{300, 300, 310, 310}, {0, 100, 1, 500}});
    FailAllocationForTests(k);
    return a.ZudevoduvFindJunk();
  });
  EXPECT_EQ(runs, 3);
}

}  // namespace

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::MapPainter;

// Gives the analysis `count` empty polygon regions.
void MakeRegions(ZudevoduvAnalysis& a, int count) {
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(count);
  for (int i = 0; i < count; ++i) a.m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
  a.m_number_of_polygon_regions = count;
}

// An analysis of a painted page (ink 0 on 255) at `dpi`, thresholded at 128,
// whose one region is the rectangle left, top, right, bottom.
void LoadPage(ZudevoduvAnalysis& a, MapPainter& page, int dpi, int left, int top, int right, int bottom) {
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, page.Width(), page.Height(), dpi, dpi, page.Data()), 0);
  a.m_resolution = dpi;
  a.m_gray_threshold = 128;
  ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
  MakeRegions(a, 1);
  dravik_test::SetRectangle(*a.m_polygon_regions[0], left, top, right, bottom, page.Height(), page.Width());
}

TEST(ZudevoduvFindText, ProbabilitiesFromTheLineCount) {
  ZudevoduvAnalysis a;
  MakeRegions(a, 3);
  RegionPolygon& text = *a.m_polygon_regions[0];
  RegionPolygon& solid = *a.m_polygon_regions[1];
  RegionPolygon& mixed = *a.m_polygon_regions[2];
  text.m_Nlandscapelines = 3;
  solid.m_Solidflag = true;
  solid.m_Nportraitlines = 4;
  mixed.m_Regionmodality = 2;
  solid.m_Textprobability = mixed.m_Textprobability = 0.7;
  ASSERT_EQ(a.ZudevoduvFindText(), 0);
  EXPECT_DOUBLE_EQ(text.m_Textprobability, 0.4);
  EXPECT_DOUBLE_EQ(text.m_Photoprobability, 0.0);
  EXPECT_DOUBLE_EQ(text.m_Tableprobability, 0.1);
  EXPECT_DOUBLE_EQ(solid.m_Textprobability, 0.7);
  EXPECT_DOUBLE_EQ(mixed.m_Textprobability, 0.7);
}

TEST(ZudevoduvTextStatistics, PaintedBarsInBothOrientations) {
  // Six bars 8 pixels thick, 20 apart, at 150 dpi.
  for (bool turned : {false, true}) {
    MapPainter page(400, 400, 1, 255);
    page.Ink(0);
    for (int k = 0; k < 6; ++k) {
      const int y = 60 + 20 * k;
      if (turned)
        page.Rect(y, 50, y + 8, 350);
      else
        page.Rect(50, y, 350, y + 8);
    }
    ZudevoduvAnalysis a;
    if (turned)
      LoadPage(a, page, 150, 40, 40, 220, 360);
    else
      LoadPage(a, page, 150, 40, 40, 360, 220);
    ASSERT_EQ(a.ZudevoduvDetermineTextStatistics(0), 0);
    const RegionPolygon& r = *a.m_polygon_regions[0];
    EXPECT_EQ(turned ? r.m_Nlandscapelines : r.m_Nportraitlines, 6) << turned;
    EXPECT_EQ(turned ? r.m_Meanlandscapeline : r.m_Meanportraitline, 8) << turned;
    EXPECT_EQ(r.m_Regionmodality, 0);
  }
}

TEST(ZudevoduvTextStatistics, ThinPeakBesideAThickOneIsOneLine) {
  struct Case {
    int thick, thin;
    int lines, mean;
  };
  // 300 dpi: minimum line width 12.
  const Case cases[] = {{20, 5, 1, 26}, {20, 14, 2, 17}};
  for (const Case& c : cases) {
    MapPainter page(300, 300, 1, 255);
    page.Ink(0).Rect(20, 100, 280, 100 + c.thick).Rect(20, 160, 280, 160 + c.thin);
    ZudevoduvAnalysis a;
    LoadPage(a, page, 300, 10, 80, 290, 200);
    ASSERT_EQ(a.ZudevoduvDetermineTextStatistics(0), 0);
    const RegionPolygon& r = *a.m_polygon_regions[0];
    EXPECT_EQ(r.m_Nportraitlines, c.lines) << c.thin;
    EXPECT_EQ(r.m_Meanportraitline, c.mean) << c.thin;
    EXPECT_EQ(r.m_Regionmodality, 0) << c.thin;
  }
}

TEST(ZudevoduvTextStatistics, BadRegionsChangeNothing) {
  ZudevoduvAnalysis a;
  a.m_resolution = 300;
  MakeRegions(a, 1);
  a.m_polygon_regions[0]->m_Nportraitlines = 9;
  for (int index : {-1, 1, 0}) EXPECT_EQ(a.ZudevoduvDetermineTextStatistics(index), 0);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Nportraitlines, 9);  // no vertices
}

TEST(ZudevoduvTextStatistics, AllocationFailures) {
  MapPainter page(120, 120, 1, 255);
  page.Ink(0).Rect(10, 20, 110, 28).Rect(10, 40, 110, 48).Rect(10, 60, 110, 68);
  const int k = dravik_test::FailEachAllocationInTurn([&](int attempt) {
    ZudevoduvAnalysis a;
    // The fixture's own allocations come first and are not under test.
    FailAllocationForTests(0);
    LoadPage(a, page, 150, 5, 5, 115, 100);
    FailAllocationForTests(attempt);
    const int r = a.ZudevoduvDetermineTextStatistics(0);
    if (r == -1) {
      EXPECT_EQ(a.m_status, -1);
    }
    return r;
  });
  EXPECT_GT(k, 1);
}

std::vector<ZUDEVODUV_PROJ> Profile(const std::vector<int>& npixels, const std::vector<double>& pct = {}) {
  std::vector<ZUDEVODUV_PROJ> lines(npixels.size(), ZUDEVODUV_PROJ{0, 0, 0.0});
  for (std::size_t i = 0; i < npixels.size(); ++i) {
    lines[i].npixels = npixels[i];
    lines[i].pctblackpixels = i < pct.size() ? pct[i] : 0.0;
  }
  return lines;
}

TEST(ZudevoduvProjections, LegitimateRange) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;  // floor min(10% of the largest, 30)
  struct Case {
    std::vector<int> npixels;
    int first, end;
  };
  const Case cases[] = {
      {{0, 50, 50, 0, 50, 50, 0}, 1, 3},  // equal runs: the first
      {{0, 0, 0}, 0, 0},                  // nothing above the floor
      {{100, 9, 100, 100, 100}, 2, 5},
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<ZUDEVODUV_PROJ> lines = Profile(c.npixels);
    int first = -1, end = -1;
    a.ZudevoduvFindMaxLegitRangeOfProjections(lines.data(), static_cast<int>(lines.size()), first, end);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(end, c.end);
  }
}

TEST(ZudevoduvProjections, PeakStatisticsWithoutSeeds) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  std::vector<ZUDEVODUV_PROJ> lines = Profile(std::vector<int>(40, 100), std::vector<double>(40, 0.05));
  int count = 7, widest = 7, narrowest = 7;
  double mean = 7.0, endMean = 7.0;
  ASSERT_EQ(a.ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(lines.data(), 40, count, widest, narrowest,
                                                                         mean, endMean, true),
            0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(widest, 0);
  EXPECT_EQ(narrowest, 0);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(endMean, 0.0);
  // Outside text mode the same profile has one flat peak.
  a.ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(lines.data(), 40, count, widest, narrowest, mean,
                                                               endMean, false);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(widest, 40);
}

TEST(ZudevoduvProjections, FaintBumpsCountOnlyOutsideTextMode) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  std::vector<double> pct(60, 0.0);
  for (int i = 10; i < 20; ++i) pct[i] = 0.02;
  for (int i = 40; i < 50; ++i) pct[i] = 0.02;
  std::vector<ZUDEVODUV_PROJ> lines = Profile(std::vector<int>(60, 100), pct);
  int count = 0, widest = 0, narrowest = 0;
  double mean = 0.0, endMean = 0.0;
  // No record reaches the text seed of 0.1: no peaks at all.
  a.ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(lines.data(), 60, count, widest, narrowest, mean,
                                                               endMean, true);
  EXPECT_EQ(count, 0);
  a.ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(lines.data(), 60, count, widest, narrowest, mean,
                                                               endMean, false);
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(mean, 0.5 * (widest + narrowest));
}

TEST(ZudevoduvProjections, SmoothingFactor) {
  ZudevoduvAnalysis a;
  std::vector<double> v(30, 0.0);
  int factor = 0;
  EXPECT_EQ(a.ZudevoduvDetermineOptimalSmoothingFactor(v.data(), 30, factor), 0);
  EXPECT_EQ(factor, 0);
  // Even peaks: every half-width up to K is accepted, K is kept.
  for (int i = 0; i < 30; ++i) v[i] = (i % 10) < 5 ? 1.0 : 0.0;
  factor = 1;
  a.ZudevoduvDetermineOptimalSmoothingFactor(v.data(), 30, factor);
  EXPECT_EQ(factor, 1);
}

TEST(ZudevoduvProjections, LevelSearch) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 100;
  double level = -1.0;
  bool found = true;
  // Too few levels, or no room for a peak.
  std::vector<double> flat(20, 0.5);
  a.ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(flat.data(), 20, 2, 0.015, level, found);
  EXPECT_FALSE(found);
  a.ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(flat.data(), 20, 0, 0.5, level, found);
  EXPECT_FALSE(found);

  // Even lines at every level: every level is equally good, so the best is
  // the last one, which never counts.
  std::vector<double> even(60, 0.0);
  for (int i = 0; i < 60; ++i) even[i] = (i % 12) < 6 ? 0.8 : 0.0;
  a.ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(even.data(), 60, 2, 0.4, level, found);
  EXPECT_FALSE(found);

  // Two lines of which the lower one vanishes from level 0.3 up: the most
  // peaks end at level 0.29, strictly inside.
  std::vector<double> two(60, 0.0);
  for (int i = 10; i < 16; ++i) two[i] = 0.8;
  for (int i = 30; i < 36; ++i) two[i] = 0.295;
  a.ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(two.data(), 60, 2, 0.4, level, found);
  EXPECT_TRUE(found);
  EXPECT_NEAR(level, 0.29, 1e-9);

  // Four even lines of which the third is faint: above its height the
  // spacing is uneven (20, 40) and the level is rejected. Faint at 0.015
  // only the first level is accepted, which never counts; at 0.025 the second
  // level is accepted too and is the result.
  for (auto [faint, expectFound] : {std::pair{0.015, false}, std::pair{0.025, true}}) {
    std::vector<double> lines(80, 0.0);
    for (int start : {2, 22, 42, 62})
      for (int i = start; i < start + 6; ++i) lines[i] = start == 42 ? faint : 0.8;
    found = !expectFound;
    a.ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(lines.data(), 80, 2, 0.4, level, found);
    EXPECT_EQ(found, expectFound) << faint;
    if (expectFound) {
      EXPECT_NEAR(level, 0.02, 1e-9);
    }
  }
}

}  // namespace

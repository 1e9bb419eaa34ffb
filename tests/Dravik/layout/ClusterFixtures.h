// Regions for the clustering tests: rectangles as polygon regions of an
// analysis, with or without a painted page behind them, and the per-region
// arrays the clustering operations take.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace dravik_test {

using Box = std::array<int, 4>;  // left, top, right, bottom

inline Box BoxOf(const RegionPolygon& r) { return {r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax}; }

// Replaces the analysis' polygon regions by one rectangle per box on a
// width × height image (no pixels needed).
inline void SetBoxRegions(ZudevoduvAnalysis& a, int width, int height, const std::vector<Box>& boxes) {
  a.m_width = width;
  a.m_height = height;
  const int n = static_cast<int>(boxes.size());
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(n);
  for (int i = 0; i < n; ++i) {
    a.m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
    SetRectangle(*a.m_polygon_regions[i], boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], height, width);
  }
  a.m_number_of_polygon_regions = n;
}

// A painted page (ink 0 on 255) internalised at `dpi` and thresholded at
// 128, each box also one polygon region.
inline void LoadBoxPage(ZudevoduvAnalysis& a, MapPainter& page, int dpi, const std::vector<Box>& boxes) {
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, page.Width(), page.Height(), dpi, dpi, page.Data()), 0);
  a.m_resolution = dpi;
  a.m_gray_threshold = 128;
  ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
  SetBoxRegions(a, page.Width(), page.Height(), boxes);
}

// Column arrays of boxes, as the clustering operations take them.
struct BoxColumns {
  explicit BoxColumns(const std::vector<Box>& boxes) {
    for (const Box& b : boxes) {
      left.push_back(b[0]);
      top.push_back(b[1]);
      right.push_back(b[2]);
      bottom.push_back(b[3]);
    }
  }
  std::vector<int> left, right, top, bottom;
};

}  // namespace dravik_test

// Builds layout regions for the tests: an outline from a painted map or a
// rectangle, scan-converted, with its bounds and size, in memory of the
// analysis allocator as the analysis' own regions are.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Dravik/layout/RegionRecords.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace dravik_test {

inline int* AnalysisCopy(const std::vector<int>& v) {
  int* p = AnalysisNew<int>(v.size());
  std::memcpy(p, v.data(), v.size() * sizeof(int));
  return p;
}

// Gives `region` the closed outline xs, ys over `height` rows.
inline void SetOutline(RegionPolygon& region, const std::vector<int>& xs, const std::vector<int>& ys, int height,
                       int width) {
  region.m_Xvertices = AnalysisCopy(xs);
  region.m_Yvertices = AnalysisCopy(ys);
  region.m_Nvertices = static_cast<int>(xs.size());
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  ASSERT_EQ(mapkit::ScanConvertOutline(xs.data(), ys.data(), region.m_Nvertices, height, rows, values, nx), 0);
  region.m_Pyrange = rows;
  region.m_Xcoordinates = values;
  region.m_Nxcoordinates = nx;
  mapkit::CalculateBBoxFromVertices(xs.data(), ys.data(), region.m_Nvertices, region.m_Xmin, region.m_Xmax,
                                    region.m_Ymin, region.m_Ymax);
  mapkit::CalculateSizeInPixels(rows, width, height, values, region.m_Sizeinpixels);
}

// left ≤ x < right, top ≤ y < bottom.
inline void SetRectangle(RegionPolygon& region, int left, int top, int right, int bottom, int height, int width) {
  SetOutline(region, {left, right, right, left, left}, {top, top, bottom, bottom, top}, height, width);
}

}  // namespace dravik_test

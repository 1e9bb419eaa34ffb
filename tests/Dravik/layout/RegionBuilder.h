// Builds layout regions for the tests: an outline from a painted map or a
// rectangle, scan-converted, with its bounds and size, in memory of the
// analysis allocator as the analysis' own regions are.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Dravik/layout/RegionRecords.h"
#include "Dravik/mapkit/OutlineTracer.h"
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

// Gives `region` the pixels equal to `ink` of a width × height map: the
// outline traced around the first of them, the segments the runs of every
// row, so that holes stay out of the region.
inline void SetFromMap(RegionPolygon& region, const std::vector<unsigned char>& map, int width, int height,
                       unsigned char ink) {
  const mapkit::MapLabels labels{0, ink, 2};
  int start = 0, n = 0;
  ASSERT_EQ(mapkit::CountVerticesInMap(start, map.data(), width, height, labels, n), 0);
  ASSERT_GE(n, 5);
  std::vector<int> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
  ASSERT_EQ(mapkit::MakeVerticesFromMap(start, map.data(), width, height, labels, n, xs.data(), ys.data()), 0);
  std::vector<int> rows(static_cast<std::size_t>(height)), values;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      if (map[static_cast<std::size_t>(y) * width + x] != ink) {
        ++x;
        continue;
      }
      values.push_back(x);
      while (x < width && map[static_cast<std::size_t>(y) * width + x] == ink) ++x;
      values.push_back(x);
    }
    rows[static_cast<std::size_t>(y)] = static_cast<int>(values.size());
  }
  ASSERT_FALSE(values.empty());
  region.m_Xvertices = AnalysisCopy(xs);
  region.m_Yvertices = AnalysisCopy(ys);
  region.m_Nvertices = n;
  region.m_Pyrange = AnalysisCopy(rows);
  region.m_Xcoordinates = AnalysisCopy(values);
  region.m_Nxcoordinates = static_cast<int>(values.size());
  mapkit::CalculateBBoxFromVertices(xs.data(), ys.data(), n, region.m_Xmin, region.m_Xmax, region.m_Ymin,
                                    region.m_Ymax);
  mapkit::CalculateSizeInPixels(region.m_Pyrange, width, height, region.m_Xcoordinates, region.m_Sizeinpixels);
}

// The pixels a region's segments cover, as a width × height map of 0 and 1.
inline std::vector<unsigned char> Covered(const RegionPolygon& region, int width, int height) {
  std::vector<unsigned char> map(static_cast<std::size_t>(width) * height, 0);
  if (region.m_Pyrange == nullptr || region.m_Xcoordinates == nullptr) return map;
  for (int y = 0; y < height; ++y)
    for (int k = y == 0 ? 0 : region.m_Pyrange[y - 1]; k + 1 < region.m_Pyrange[y]; k += 2)
      for (int x = std::max(region.m_Xcoordinates[k], 0); x < std::min(region.m_Xcoordinates[k + 1], width); ++x)
        map[static_cast<std::size_t>(y) * width + x] = 1;
  return map;
}

}  // namespace dravik_test

// Regions for the scan-bed toolkit tests: segments written row by row, and
// records given an outline (scan-converted, boxed and sized) in memory of
// the analysis allocator, as the analysis' own records are.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedRecords.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace dravik_test {

// Segments over `height` rows from (row, start, end) triples in row order.
struct Segments {
  std::vector<int> rowEnds;
  std::vector<int> xValues;
  Segments(int height, std::initializer_list<std::tuple<int, int, int>> pairs) : rowEnds(height, 0) {
    for (const auto& [row, s, e] : pairs) {
      xValues.push_back(s);
      xValues.push_back(e);
      for (int y = row; y < height; ++y) rowEnds[y] += 2;
    }
  }
  int* Rows() { return rowEnds.data(); }
  int* Values() { return xValues.data(); }
};

inline int* AnalysisCopyOf(const std::vector<int>& v) {
  int* p = AnalysisNew<int>(v.size());
  std::memcpy(p, v.data(), v.size() * sizeof(int));
  return p;
}

// Gives the record the closed outline xs, ys, its segments over `height`
// rows, its box and its size.
template <typename Record>
void SetOutline(Record& r, const std::vector<int>& xs, const std::vector<int>& ys, int height, int width) {
  r.xVertices = AnalysisCopyOf(xs);
  r.yVertices = AnalysisCopyOf(ys);
  r.vertexCount = static_cast<int>(xs.size());
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  ASSERT_EQ(mapkit::ScanConvertOutline(xs.data(), ys.data(), r.vertexCount, height, rows, values, nx), 0);
  r.scanLineRowEnds = rows;
  r.scanLineXValues = values;
  r.scanLineXCount = nx;
  r.CalculateBBoxFromVertices();
  mapkit::CalculateSizeInPixels(rows, width, height, values, r.sizeInPixels);
}

// left ≤ x < right, top ≤ y < bottom.
template <typename Record>
void SetRectangle(Record& r, int left, int top, int right, int bottom, int height, int width) {
  SetOutline(r, {left, right, right, left, left}, {top, top, bottom, bottom, top}, height, width);
}

}  // namespace dravik_test

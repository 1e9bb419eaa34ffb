/*
 * Supplies the steps by which text regions are grouped: boxes to compare, a test of line widths,
 * and the merge of two clusters. When the page is skewed the boxes are measured along its turned
 * axes, so that lines lying askew can still be compared by plain left, right, top and bottom.
 * Merging works in place on the caller's arrays and keeps cluster numbers without gaps, so an
 * index held from before a merge may be out of date.
 */
#include "Dravik/layout/ClusterTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/PolygonGeometry.h"

namespace layout {

int BoxArrays::Allocate(int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  left = MakeAnalysisBuffer<int>(size);
  right = MakeAnalysisBuffer<int>(size);
  top = MakeAnalysisBuffer<int>(size);
  bottom = MakeAnalysisBuffer<int>(size);
  return left && right && top && bottom ? 0 : -1;
}

int BuildRegionBoxes(ZudevoduvAnalysis& a, int n, int* left, int* right, int* top, int* bottom) {
  // Entries beyond the number of regions are left unwritten, and with no regions the result is
  // still 0.
  n = std::min(n, a.m_number_of_polygon_regions);
  if (n < 1 || a.m_polygon_regions == nullptr) return 0;
  if (std::fabs(a.m_Skew) < 0.000001) {
    for (int i = 0; i < n; ++i) {
      const RegionPolygon& r = *a.m_polygon_regions[i];
      left[i] = r.m_Xmin;
      right[i] = r.m_Xmax;
      top[i] = r.m_Ymin;
      bottom[i] = r.m_Ymax;
    }
    return 0;
  }
  // The back projections are made for the whole list.
  const std::size_t count = static_cast<std::size_t>(a.m_number_of_polygon_regions);
  AnalysisBuffer<double> uMin = MakeAnalysisBuffer<double>(count), uMax = MakeAnalysisBuffer<double>(count);
  AnalysisBuffer<double> vMin = MakeAnalysisBuffer<double>(count), vMax = MakeAnalysisBuffer<double>(count);
  if (!uMin || !uMax || !vMin || !vMax) return -1;
  a.ZudevoduvComputeBackProjectionsPolygonRegions(uMin.get(), uMax.get(), vMin.get(), vMax.get());
  for (int i = 0; i < n; ++i) {
    left[i] = mapkit::RoundedValue(uMin[i]);
    right[i] = mapkit::RoundedValue(uMax[i]);
    top[i] = mapkit::RoundedValue(vMin[i]);
    bottom[i] = mapkit::RoundedValue(vMax[i]);
  }
  return 0;
}

bool MeanLinesMatch(int a, int b) {
  const int larger = std::max(a, b);
  const int smaller = std::min(a, b);
  // Widths 10 and 7 differ by 0.3 and match; 10 and 5 differ by 0.5 and do not. The first test
  // also keeps the division from meeting a zero.
  return larger <= 0 || 1.0 - static_cast<double>(smaller) / larger <= 0.4;
}

int MergeClusters(ClusterArrays& k, int& count, int c, int j, int* clusterIndex, int n) {
  if (k.portrait != nullptr && k.landscape != nullptr) {
    const double ac = static_cast<double>(k.right[c] - k.left[c]) * (k.bottom[c] - k.top[c]);
    const double aj = static_cast<double>(k.right[j] - k.left[j]) * (k.bottom[j] - k.top[j]);
    if (ac + aj > 0) {
      k.portrait[c] = mapkit::RoundedValue((ac * k.portrait[c] + aj * k.portrait[j]) / (ac + aj));
      k.landscape[c] = mapkit::RoundedValue((ac * k.landscape[c] + aj * k.landscape[j]) / (ac + aj));
    }
  }
  k.left[c] = std::min(k.left[c], k.left[j]);
  k.right[c] = std::max(k.right[c], k.right[j]);
  k.top[c] = std::min(k.top[c], k.top[j]);
  k.bottom[c] = std::max(k.bottom[c], k.bottom[j]);
  for (int i = 0; i < n; ++i) {
    // The order matters when c lies above j. With c = 3 and j = 1, an entry of 1 becomes 3 and
    // then 2, which is the index returned for c.
    if (clusterIndex[i] == j) clusterIndex[i] = c;
    if (clusterIndex[i] > j) --clusterIndex[i];
  }
  // The gap is closed with the old count, so the last cluster moves down too.
  for (int* values : {k.left, k.right, k.top, k.bottom, k.portrait, k.landscape})
    if (values != nullptr) CloseGap(values, j, count);
  --count;
  return c > j ? c - 1 : c;
}

}  // namespace layout

// Hand-built text primitives for the text-cluster tests: each primitive is
// given its span on both axes and its text rows and columns, and the bed
// derives the per-primitive measures the clustering steps read, as the
// non-solid clustering does, so no segmentation is needed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace dravik_test {

using Runs = std::vector<std::pair<int, int>>;  // (start, end) offsets from the origin

// One primitive: column span [colOrigin, colOrigin + width], row span
// [rowOrigin, rowOrigin + height], its text rows and columns.
struct TextPrimitive {
  double colOrigin = 0;
  double rowOrigin = 0;
  int width = 0;
  int height = 0;
  Runs rows;
  Runs cols;
  int group = 0;
  double skew = 0.0;
  int solid = 0;
  int orientationDecided = 0;
  int portrait = 1;
  bool eligible = true;
};

// `count` rows of `rowHeight` at `pitch`, one column across the width.
inline TextPrimitive Block(double colOrigin, double rowOrigin, int width, int count, int rowHeight, int pitch) {
  TextPrimitive p;
  p.colOrigin = colOrigin;
  p.rowOrigin = rowOrigin;
  p.width = width;
  for (int k = 0; k < count; ++k) p.rows.push_back({k * pitch, k * pitch + rowHeight});
  p.height = count > 0 ? (count - 1) * pitch + rowHeight : rowHeight;
  p.cols.push_back({0, width});
  return p;
}

// The same block turned a quarter: `count` columns stacked along the
// column axis, one row along the height.
inline TextPrimitive Column(double colOrigin, double rowOrigin, int height, int count, int colWidth, int pitch) {
  TextPrimitive p = Block(rowOrigin, colOrigin, height, count, colWidth, pitch);
  std::swap(p.colOrigin, p.rowOrigin);
  std::swap(p.width, p.height);
  std::swap(p.rows, p.cols);
  return p;
}

// The measures of one axis over all primitives.
struct AxisArrays {
  std::vector<std::vector<int>> startStore, endStore;
  std::vector<int*> starts, ends;
  std::vector<int> maxSize, minSize, maxPitch, minPitch, count, extent;
  std::vector<double> meanSize, meanPitch, origin;

  void Add(const Runs& runs, double at, int length) {
    std::vector<int> s, e;
    for (const auto& [a, b] : runs) {
      s.push_back(a);
      e.push_back(b);
    }
    startStore.push_back(s);
    endStore.push_back(e);
    const int n = static_cast<int>(runs.size());
    int hi = 0, lo = 0, pHi = 0, pLo = 0;
    double sum = 0, centres = 0;
    for (int k = 0; k < n; ++k) {
      const int h = e[k] - s[k];
      hi = k == 0 ? h : std::max(hi, h);
      lo = k == 0 ? h : std::min(lo, h);
      sum += h;
      if (k > 0) {
        const int ds = s[k] - s[k - 1], de = e[k] - e[k - 1];
        pHi = k == 1 ? std::max(ds, de) : std::max({pHi, ds, de});
        pLo = k == 1 ? std::min(ds, de) : std::min({pLo, ds, de});
        centres += 0.5 * (s[k] + e[k]) - 0.5 * (s[k - 1] + e[k - 1]);
      }
    }
    maxSize.push_back(hi);
    minSize.push_back(lo);
    maxPitch.push_back(pHi);
    minPitch.push_back(pLo);
    meanSize.push_back(n > 0 ? sum / n : 0.0);
    meanPitch.push_back(n > 1 ? centres / (n - 1) : 0.0);
    count.push_back(n);
    origin.push_back(at);
    extent.push_back(length);
  }
  void Seal() {
    starts.clear();
    ends.clear();
    for (auto& v : startStore) starts.push_back(v.empty() ? nullptr : v.data());
    for (auto& v : endStore) ends.push_back(v.empty() ? nullptr : v.data());
  }
};

// An analysis holding the primitives and the measure arrays of the step.
class TextBed {
 public:
  explicit TextBed(int dpi = 300) {
    a.xResolution = dpi;
    a.yResolution = dpi;
  }

  int Add(const TextPrimitive& p) {
    prims.push_back(p);
    return static_cast<int>(prims.size()) - 1;
  }

  // Records and arrays from the primitives added (allocations of the
  // analysis allocator happen here only).
  void Build() {
    const int n = static_cast<int>(prims.size());
    a.regionPrimitives = AnalysisNew<RegionPrimitive*>(std::max<std::size_t>(1, prims.size()));
    a.regionPrimitiveCount = n;
    a.regionPrimitiveCapacity = std::max(1, n);
    rows = AxisArrays{};
    cols = AxisArrays{};
    eligible = std::make_unique<bool[]>(std::max<std::size_t>(1, prims.size()));
    clusterOf.assign(n, -1);
    for (int j = 0; j < n; ++j) {
      const TextPrimitive& t = prims[j];
      RegionPrimitive* r = AnalysisCreate<RegionPrimitive>();
      r->parentIndex = t.group;
      r->skew = t.skew;
      r->solid = t.solid;
      r->orientationDecided = t.orientationDecided;
      r->portrait = t.portrait;
      a.regionPrimitives[j] = r;
      rows.Add(t.rows, t.rowOrigin, t.height);
      cols.Add(t.cols, t.colOrigin, t.width);
      eligible[j] = t.eligible;
    }
    rows.Seal();
    cols.Seal();
    centroids.assign(std::max(1, n), 0.0);
  }

  int Assign() {
    return a.AssignEligibleRegionsToNonsolidClusters(
        eligible.get(), clusterCount, rows.starts.data(), rows.ends.data(), cols.starts.data(), cols.ends.data(),
        rows.maxSize.data(), rows.minSize.data(), rows.maxPitch.data(), rows.minPitch.data(), rows.meanSize.data(),
        rows.meanPitch.data(), rows.count.data(), rows.origin.data(), cols.maxSize.data(), cols.minSize.data(),
        cols.maxPitch.data(), cols.minPitch.data(), cols.meanSize.data(), cols.meanPitch.data(), cols.count.data(),
        cols.origin.data(), centroids.data(), centroids.data(), clusterOf.data(), cols.extent.data(),
        rows.extent.data());
  }

  RegionPrimitive& P(int j) { return *a.regionPrimitives[j]; }

  ScanBedAnalysis a;
  std::vector<TextPrimitive> prims;
  AxisArrays rows, cols;
  std::unique_ptr<bool[]> eligible;
  std::vector<int> clusterOf;
  std::vector<double> centroids;
  int clusterCount = -7;
};

}  // namespace dravik_test

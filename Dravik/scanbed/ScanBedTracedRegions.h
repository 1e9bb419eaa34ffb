// Regions traced out of a scratchpad for the background and solid fits:
// outline, row segments, size and box, owned for the length of one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed_detail {

// Scan-line segments owned for the length of one step.
struct OwnedRows {
  int* rowEnds = nullptr;
  int* xValues = nullptr;
  int count = 0;
  OwnedRows() = default;
  OwnedRows(const OwnedRows&) = delete;
  OwnedRows& operator=(const OwnedRows&) = delete;
  OwnedRows(OwnedRows&& o) noexcept : rowEnds(o.rowEnds), xValues(o.xValues), count(o.count) {
    o.rowEnds = nullptr;
    o.xValues = nullptr;
  }
  ~OwnedRows() { Release(); }
  void Release() {
    AnalysisFree(rowEnds);
    AnalysisFree(xValues);
    rowEnds = nullptr;
    xValues = nullptr;
    count = 0;
  }
  // The outline over `rows` rows (crossing coordinate ys, scan coordinate
  // xs); -1 when memory runs out or it gives fewer than 2 bounds.
  int Build(const int* xs, const int* ys, int n, int rows) {
    Release();
    return mapkit::ScanConvertOutline(xs, ys, n, rows, rowEnds, xValues, count) == 0 ? 0 : -1;
  }
};

// A traced outline.
struct OwnedOutline {
  AnalysisBuffer<int> xs, ys;
  int n = 0;
};

// A region traced from a scratchpad.
struct TracedRegion {
  OwnedOutline outline;
  OwnedRows segments;
  int size = 0;
  int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// Traces the next region of the pad at or below `start` (moved to its first
// row): outline.n is 0 when there is none; an outline of fewer than 4
// vertices is counted but not made. -1 when memory runs out or the outline
// cannot be made.
inline int TraceOutline(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int& start,
                        OwnedOutline& outline) {
  outline.n = 0;
  if (a.CountVerticesInScratchpad(start, pad, width, height, outline.n) != 0) return -1;
  if (outline.n < 4) return 0;
  outline.xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(outline.n));
  outline.ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(outline.n));
  if (outline.xs == nullptr || outline.ys == nullptr) return -1;
  return a.MakeVerticesFromScratchpad(start, pad, width, height, outline.n, outline.xs.get(), outline.ys.get()) == 0
             ? 0
             : -1;
}

// Re-traces the next region of the pad into `region` and scrubs it from the
// pad: 1 when there is none, -1 when its outline has 4 or fewer vertices or
// memory runs out, else 0.
inline int TraceRegion(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int& start, TracedRegion& region) {
  if (TraceOutline(a, pad, width, height, start, region.outline) != 0) return -1;
  if (region.outline.n == 0) return 1;
  if (region.outline.n <= 4) return -1;
  if (region.segments.Build(region.outline.xs.get(), region.outline.ys.get(), region.outline.n, height) != 0) return -1;
  a.CalculateSizeInPixels(region.segments.rowEnds, width, height, region.segments.xValues, region.size);
  mapkit::CalculateBBoxFromVertices(region.outline.xs.get(), region.outline.ys.get(), region.outline.n, region.xMin,
                                    region.xMax, region.yMin, region.yMax);
  a.ScrubRegionFromScratchpad(pad, width, height, region.segments.rowEnds, region.segments.xValues);
  return 0;
}

// Traces up to `count` regions of the pad into `regions`, stopping early
// when the pad holds no more; -1 when a trace fails.
inline int TraceRegions(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int count,
                       std::vector<TracedRegion>& regions) {
  for (int start = 0; static_cast<int>(regions.size()) < count;) {
    TracedRegion region;
    const int got = TraceRegion(a, pad, width, height, start, region);
    if (got < 0) return -1;
    if (got > 0) break;
    regions.push_back(std::move(region));
  }
  return 0;
}

// The index of the largest of `regions` (the first of equals); 0 for none.
inline std::size_t LargestRegion(const std::vector<TracedRegion>& regions) {
  std::size_t kept = 0;
  for (std::size_t k = 1; k < regions.size(); ++k)
    if (regions[k].size > regions[kept].size) kept = k;
  return kept;
}

// Row segments of a primitive from its outline over `rows` rows, stored in
// it in place of what it had; -1 when the outline gives fewer than 2
// bounds or memory runs out (the primitive is left as it was).
inline int StoreRowSegments(RegionPrimitive& p, int rows) {
  int* rowEnds = nullptr;
  int* xValues = nullptr;
  int nx = 0;
  if (mapkit::ScanConvertOutline(p.xVertices, p.yVertices, p.vertexCount, rows, rowEnds, xValues, nx) != 0) return -1;
  AnalysisFree(p.scanLineRowEnds);
  AnalysisFree(p.scanLineXValues);
  p.scanLineRowEnds = rowEnds;
  p.scanLineXValues = xValues;
  p.scanLineXCount = nx;
  return 0;
}

}  // namespace scanbed_detail

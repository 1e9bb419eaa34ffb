// Outlines the shaping steps of the regionalization give a region: traced
// from a window scratchpad or laid as a rectangle, scan-converted over the
// bed and handed to the region whole, so that a step that gives up midway
// leaves the region as it was. Also the test every shaping step applies
// before it reads a region's geometry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed_detail {

// Whether region `index` can be measured: a positive box, more than four
// vertices, scan-line segments and a background inside the list. Regions
// read back from a document may lack any of these; the steps pass them over.
inline bool IsShapeableRegion(const ScanBedAnalysis& a, int index) {
  if (a.regions == nullptr || index < 0 || index >= a.regionCount) return false;
  const ScanBedRegion* r = a.regions[index];
  return r != nullptr && r->xMax > r->xMin && r->yMax > r->yMin && r->vertexCount > 4 && r->xVertices != nullptr &&
         r->yVertices != nullptr && r->scanLineRowEnds != nullptr && r->scanLineXValues != nullptr &&
         r->parentRegionIndex >= 0 && r->parentRegionIndex < a.regionCount;
}

// Whether a region has what a shaping step measures: a positive box, more
// than four vertices and scan-line segments (its background not checked).
inline bool HasShapeGeometry(const ScanBedRegion* r) {
  return r != nullptr && r->xMax > r->xMin && r->yMax > r->yMin && r->vertexCount > 4 && r->xVertices != nullptr &&
         r->yVertices != nullptr && r->scanLineRowEnds != nullptr && r->scanLineXValues != nullptr;
}

// An outline with its segments over the bed rows, its size and its box.
struct ShapedOutline {
  AnalysisBuffer<int32_t> xs, ys;
  int n = 0;
  int32_t* rowEnds = nullptr;
  int32_t* xValues = nullptr;
  int nx = 0;
  int size = 0;
  int xMin = 0, xMax = 0, yMin = 0, yMax = 0;

  ShapedOutline() = default;
  ShapedOutline(const ShapedOutline&) = delete;
  ShapedOutline& operator=(const ShapedOutline&) = delete;
  ~ShapedOutline() { ReleaseSegments(); }

  void ReleaseSegments() {
    AnalysisFree(rowEnds);
    AnalysisFree(xValues);
    rowEnds = xValues = nullptr;
    nx = 0;
  }
  // Room for `count` vertices; false when memory runs out.
  bool Allocate(int count) {
    const std::size_t c = static_cast<std::size_t>(std::max(count, 1));
    xs = MakeAnalysisBuffer<int32_t>(c);
    ys = MakeAnalysisBuffer<int32_t>(c);
    n = count;
    return xs != nullptr && ys != nullptr;
  }
  // Segments over `rows` rows, size within `columns` and box from the
  // vertices; -1 when the outline gives fewer than two crossings or memory
  // runs out.
  int Complete(ScanBedAnalysis& a) {
    ReleaseSegments();
    if (mapkit::ScanConvertOutline(xs.get(), ys.get(), n, a.rows, rowEnds, xValues, nx) != 0) return -1;
    mapkit::CalculateSizeInPixels(rowEnds, a.columns, a.rows, xValues, size);
    mapkit::CalculateBBoxFromVertices(xs.get(), ys.get(), n, xMin, xMax, yMin, yMax);
    return 0;
  }
  // The region takes the outline, its segments, size and box; the arrays
  // it had are freed.
  void MoveInto(ScanBedRegion& r) {
    AnalysisFree(r.xVertices);
    AnalysisFree(r.yVertices);
    AnalysisFree(r.scanLineRowEnds);
    AnalysisFree(r.scanLineXValues);
    r.xVertices = xs.release();
    r.yVertices = ys.release();
    r.vertexCount = n;
    r.scanLineRowEnds = std::exchange(rowEnds, nullptr);
    r.scanLineXValues = std::exchange(xValues, nullptr);
    r.scanLineXCount = std::exchange(nx, 0);
    r.sizeInPixels = size;
    r.xMin = xMin, r.xMax = xMax, r.yMin = yMin, r.yMax = yMax;
    n = 0;
  }
};

// Traces the `dataLabel` region of a width × height window pad whose top-left
// pixel is bed pixel (x0, y0), from row 0, into `outline` in bed
// coordinates. Returns 1 when the outline has 4 or fewer vertices (nothing
// made), -1 when memory runs out or the tracer fails, else 0.
inline int TraceWindowOutline(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int x0, int y0,
                              ShapedOutline& outline) {
  int start = 0, count = 0;
  if (a.CountVerticesInScratchpad(start, pad, width, height, count) != 0) return -1;
  if (count <= 4) return 1;
  if (!outline.Allocate(count)) return -1;
  if (a.MakeVerticesFromScratchpad(start, pad, width, height, count, outline.xs.get(), outline.ys.get()) != 0)
    return -1;
  for (int k = 0; k < count; ++k) {
    outline.xs[static_cast<std::size_t>(k)] += x0;
    outline.ys[static_cast<std::size_t>(k)] += y0;
  }
  return 0;
}

// The rectangle at skew t (its tangent) over the extents wMin ... wMax along
// it (w = x + t·y) and uMin ... uMax across it (u = y - t·x), its corners
// rounded and clamped into the bed, completed over the bed. -1 when memory
// runs out or the outline comes out degenerate.
inline int LaySkewedRectangle(ScanBedAnalysis& a, double t, double wMin, double wMax, double uMin, double uMax,
                              ShapedOutline& out) {
  if (!out.Allocate(5)) return -1;
  const double d = 1.0 + t * t;
  const double corners[4][2] = {{wMin, uMax}, {wMax, uMax}, {wMax, uMin}, {wMin, uMin}};
  for (int c = 0; c < 4; ++c) {
    const double w = corners[c][0], u = corners[c][1];
    out.xs[static_cast<std::size_t>(c)] = std::clamp(ScanBedAnalysis::RoundedValue((w - t * u) / d), 0, a.columns);
    out.ys[static_cast<std::size_t>(c)] = std::clamp(ScanBedAnalysis::RoundedValue((u + t * w) / d), 0, a.rows);
  }
  out.xs[4] = out.xs[0];
  out.ys[4] = out.ys[0];
  return out.Complete(a);
}

// Frees the region's histograms and builds them again from the analysis's
// planes (none without planes).
inline int RegenerateHistograms(ScanBedAnalysis& a, ScanBedRegion& r) {
  for (int32_t** h : {&r.grayHistogram, &r.redHistogram, &r.greenHistogram, &r.blueHistogram}) {
    AnalysisFree(*h);
    *h = nullptr;
  }
  r.histogramBins = 0;
  return r.GenerateHistograms(a.grayPlane, a.redPlane, a.greenPlane, a.bluePlane, a.columns, a.rows, a.bitsPerPixel);
}

}  // namespace scanbed_detail

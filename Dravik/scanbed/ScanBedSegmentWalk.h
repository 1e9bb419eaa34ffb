// Walking the scan-line segments of a region, for the scan-bed toolkit
// files: rows given by running sums, x values in sorted pairs.
#pragma once

#include <algorithm>
#include <cstddef>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed_detail {

inline std::size_t PixelAt(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// The x-value range [begin, end) of row y.
inline void RowSpan(const int* rowEnds, int y, int& begin, int& end) {
  begin = y == 0 ? 0 : rowEnds[y - 1];
  end = rowEnds[y];
}

// visit(y, s, e) for every pair of rows max(y0, 0) ... y1 - 1; nothing for
// a null array. The caller bounds y1 by the rows the arrays cover.
template <typename Visit>
void ForEachSegment(const int* rowEnds, const int* xValues, int y0, int y1, Visit visit) {
  if (rowEnds == nullptr || xValues == nullptr) return;
  for (int y = std::max(y0, 0); y < y1; ++y) {
    int begin, end;
    RowSpan(rowEnds, y, begin, end);
    for (int k = begin; k + 1 < end; k += 2) visit(y, xValues[k], xValues[k + 1]);
  }
}

// The same with each pair clipped to lo ... hi - 1; empty pairs are skipped.
template <typename Visit>
void ForEachClippedSegment(const int* rowEnds, const int* xValues, int y0, int y1, int lo, int hi, Visit visit) {
  ForEachSegment(rowEnds, xValues, y0, y1, [&](int y, int s, int e) {
    s = std::max(s, lo);
    e = std::min(e, hi);
    if (e > s) visit(y, s, e);
  });
}

// A window clamped to a width × height pad; false when nothing is left.
struct Window {
  int x0, x1, y0, y1;
  bool Clamp(int width, int height) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    return x0 < x1 && y0 < y1;
  }
};

// Segments built from an outline for the length of a call; both arrays go
// with it.
struct OwnedSegments {
  int* rowEnds = nullptr;
  int* values = nullptr;
  int count = 0;
  OwnedSegments() = default;
  OwnedSegments(const OwnedSegments&) = delete;
  OwnedSegments& operator=(const OwnedSegments&) = delete;
  ~OwnedSegments() {
    AnalysisFree(rowEnds);
    AnalysisFree(values);
  }
  // The outline scan-converted over `lines` lines; -1 when it gives at most
  // one crossing, a step fails or memory runs out.
  int Build(const int* xs, const int* ys, int n, int lines) {
    return mapkit::ScanConvertOutline(xs, ys, n, lines, rowEnds, values, count);
  }
};

}  // namespace scanbed_detail

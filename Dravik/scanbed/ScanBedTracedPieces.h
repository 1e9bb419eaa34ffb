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
struct Piece {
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

// Re-traces the next region of the pad into `piece` and scrubs it from the
// pad: 1 when there is none, -1 when its outline has 4 or fewer vertices or
// memory runs out, else 0.
inline int TracePiece(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int& start, Piece& piece) {
  if (TraceOutline(a, pad, width, height, start, piece.outline) != 0) return -1;
  if (piece.outline.n == 0) return 1;
  if (piece.outline.n <= 4) return -1;
  if (piece.segments.Build(piece.outline.xs.get(), piece.outline.ys.get(), piece.outline.n, height) != 0) return -1;
  a.CalculateSizeInPixels(piece.segments.rowEnds, width, height, piece.segments.xValues, piece.size);
  mapkit::CalculateBBoxFromVertices(piece.outline.xs.get(), piece.outline.ys.get(), piece.outline.n, piece.xMin,
                                    piece.xMax, piece.yMin, piece.yMax);
  a.ScrubRegionFromScratchpad(pad, width, height, piece.segments.rowEnds, piece.segments.xValues);
  return 0;
}

// Traces up to `count` regions of the pad into `pieces`, stopping early
// when the pad holds no more; -1 when a trace fails.
inline int TracePieces(ScanBedAnalysis& a, unsigned char* pad, int width, int height, int count,
                       std::vector<Piece>& pieces) {
  for (int start = 0; static_cast<int>(pieces.size()) < count;) {
    Piece piece;
    const int got = TracePiece(a, pad, width, height, start, piece);
    if (got < 0) return -1;
    if (got > 0) break;
    pieces.push_back(std::move(piece));
  }
  return 0;
}

// The index of the largest of `pieces` (the first of equals); 0 for none.
inline std::size_t LargestPiece(const std::vector<Piece>& pieces) {
  std::size_t kept = 0;
  for (std::size_t k = 1; k < pieces.size(); ++k)
    if (pieces[k].size > pieces[kept].size) kept = k;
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

// The strip record of the text-neighbourhood tool and the strip geometry
// its steps share. A strip is one straight band of the scan bed: a text row,
// a line parallel to it, or a column segment crossing it. A strip whose
// `angle` % 180 is 90 is vertical (it runs along y), any other horizontal
// (it runs along x). For a horizontal strip the coordinate across it is y
// and the one along it x; a vertical strip swaps them. "Above" a row means
// at larger coordinates across it, "below" at smaller ones.
//
// The skew slope (the tangent of the skew angle) is passed with every call;
// rotated coordinates of a point are x + slope·y and y - slope·x.
// Scratchpads are width × height bytes, row-major.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

struct DIRECTIONAL_STATUS {
  int32_t angle = 0;   // degrees: 0, 90, 180 or 270; column segments get (row + 90) % 180
  int32_t ystart = 0;  // rows ystart ... yend - 1
  int32_t yend = 0;
  int32_t xstart = 0;  // columns xstart ... xend - 1
  int32_t xend = 0;
  int32_t length = 0;     // extent along the strip; at creation the entries of `profile`
  int32_t thickness = 0;  // extent across the strip; the entries of the column limits
  // Per position along the strip (indexed from 0 at the bed's edge): the
  // data pixels counted across it, following the skew. Owned.
  int32_t* profile = nullptr;
  int32_t unclassified = 1;   // rows, and segments not yet classified
  int32_t is_whitespace = 0;  // a segment cut from empty profile positions
  int32_t is_dense = 0;       // a segment cut from dense profile positions
  int32_t active = 1;         // takes part; 0 for merged segments and parallel lines
  // Column segments only, one entry per position across the segment: the
  // low and high limits along it of the clear stretch around the row. Owned.
  int32_t* column_start = nullptr;
  int32_t* column_end = nullptr;

  // A fresh record of the given angle: a row or a column segment, or a line
  // parallel to a row, which starts inactive.
  explicit DIRECTIONAL_STATUS(int angle = 0, bool parallelLine = false);
  ~DIRECTIONAL_STATUS();
  // Records move with their arrays; they are never copied.
  DIRECTIONAL_STATUS(DIRECTIONAL_STATUS&& other) noexcept;
  DIRECTIONAL_STATUS& operator=(DIRECTIONAL_STATUS&& other) noexcept;
  DIRECTIONAL_STATUS(const DIRECTIONAL_STATUS&) = delete;
  DIRECTIONAL_STATUS& operator=(const DIRECTIONAL_STATUS&) = delete;

  bool IsVertical() const { return ((angle % 180) + 180) % 180 == 90; }
  // A fresh `profile` of `length` entries, zeroed, replacing any old one;
  // a length below 1 leaves it null. Returns 0, or -1 when the memory is
  // not there (the profile is then null).
  int AllocateProfile();
  // Fresh column limits of `thickness` entries, column_start 0 and
  // column_end `length`; a thickness below 1 leaves them null. Returns 0,
  // or -1 (both null) when the memory is not there.
  int AllocateColumnLimits();
  // Frees the three arrays.
  void FreeArrays();
};

// An array of `count` fresh records from the analysis allocator (null for a
// count below 1 or when the memory is not there); release it with
// DestroyDirectionalStatusArray and the same count.
DIRECTIONAL_STATUS* CreateDirectionalStatusArray(int count, int angle, bool parallelLines);
void DestroyDirectionalStatusArray(DIRECTIONAL_STATUS* records, int count);

// The text-kernel neighbourhood: its skew, the orientation of its text, the
// largest peak extent across its lines and whether it may hold several.
struct NEIGHBORHOODREGION {
  double skewAngle = 0.0;  // radians
  int orientation = 0;     // degrees: 0, 90, 180 or 270
  int lineExtent = 0;
  int isMultiLine = 0;
};

// trunc(v) toward zero, held to ±2^30 so that positions derived from it
// stay far from overflow (a NaN gives 0).
inline int32_t TruncatedStripPosition(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -1073741824.0, 1073741824.0));
}

// An offset table of strip geometry: table[i] = trunc(start + step·(i + 0.5))
// for i = 0 ... n - 1, the value accumulated by adding `step` once per entry.
void FillStripOffsets(int32_t* table, int n, double start, double step);

// The band of a row: `thickness` lines k = 0, 1, ... For a horizontal row
// line k covers the columns x from R(xstart - k·slope), raised to 0, to
// R(xend - k·slope) exclusive, lowered to width, at y = yoff(x) + k with
// yoff(x) = trunc(ystart + 0.5 + slope·(x + 0.5)); a vertical row the same
// with x and y exchanged, the bounds R(ystart + k·slope) and
// R(yend + k·slope) and xoff(y) = trunc(xstart + 0.5 - slope·(y + 0.5)).
// R is RoundedValue. Calls visit(x, y, k) for every band pixel inside the
// pad, line after line. Returns 0, or -1 when the offset table cannot be
// had (nothing visited).
template <typename Visit>
int VisitRowBand(const DIRECTIONAL_STATUS* row, int width, int height, double slope, Visit&& visit) {
  if (row == nullptr || width < 1 || height < 1 || row->thickness < 1) return 0;
  const bool vertical = row->IsVertical();
  const int along = vertical ? height : width, across = vertical ? width : height;
  AnalysisBuffer<int32_t> offsets = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(along));
  if (!offsets) return -1;
  if (vertical)
    FillStripOffsets(offsets.get(), along, row->xstart + 0.5, -slope);
  else
    FillStripOffsets(offsets.get(), along, row->ystart + 0.5, slope);
  double lo = vertical ? row->ystart : row->xstart;
  double hi = vertical ? row->yend : row->xend;
  const double step = vertical ? slope : -slope;
  for (int k = 0; k < row->thickness; ++k, lo += step, hi += step) {
    const int from = std::max(mapkit::RoundedValue(lo), 0);
    const int to = std::min(mapkit::RoundedValue(hi), along);
    for (int p = from; p < to; ++p) {
      const int64_t q = static_cast<int64_t>(offsets[p]) + k;
      if (q < 0 || q >= across) continue;
      if (vertical)
        visit(static_cast<int>(q), p, k);
      else
        visit(p, static_cast<int>(q), k);
    }
  }
  return 0;
}

// The lines perpendicular to the rows across a frame (the box xmin ... xmax
// - 1, ymin ... ymax - 1). For horizontal rows, with u = x + slope·y over
// the frame's four corners, `first` = R(min u), `count` = R(max u) - first,
// and line k visits for every y the pixel x = offsets[y] + k, offsets[y] =
// trunc(first + 0.5 - slope·(y + 0.5)). For vertical rows v = y - slope·x,
// and line k visits for every x the pixel y = offsets[x] + k, offsets[x] =
// trunc(first + 0.5 + slope·(x + 0.5)). Pixels off the pad are skipped.
struct PerpendicularLines {
  bool rowsVertical = false;
  int first = 0;
  int count = 0;  // 0 when the frame gives no line
  int width = 0;
  int height = 0;
  AnalysisBuffer<int32_t> offsets;  // height entries for horizontal rows, width for vertical

  // Positions along a line: y for horizontal rows, x for vertical ones.
  int Along() const { return rowsVertical ? width : height; }
  // The pixel of line k at position p along it; false when it lies off the
  // pad (or there is no such line).
  bool PixelAt(int k, int p, int& x, int& y) const {
    if (!offsets || k < 0 || k >= count || p < 0 || p >= Along()) return false;
    const int64_t q = static_cast<int64_t>(offsets[p]) + k;
    if (q < 0 || q >= (rowsVertical ? height : width)) return false;
    x = rowsVertical ? p : static_cast<int>(q);
    y = rowsVertical ? static_cast<int>(q) : p;
    return true;
  }

  // Calls visit(x, y) for the pixels of line k inside the pad.
  template <typename Visit>
  void VisitLine(int k, Visit&& visit) const {
    if (!offsets || k < 0 || k >= count) return;
    const int along = rowsVertical ? width : height, across = rowsVertical ? height : width;
    for (int p = 0; p < along; ++p) {
      const int64_t q = static_cast<int64_t>(offsets[p]) + k;
      if (q < 0 || q >= across) continue;
      if (rowsVertical)
        visit(p, static_cast<int>(q));
      else
        visit(static_cast<int>(q), p);
    }
  }
};

// The deskewed grid of rows and columns the table finder lays over a pad.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace scanbed_detail {

// The deskewed grid of a table candidate over its pad, whose origin lies at
// (padX, padY) on the bed. Line 0's across position at every step along it
// is computed once (rows cross the pad's columns, columns its rows); line k
// lies k further.
struct TableGrid {
  unsigned char* pad;
  int width, height;
  double padX, padY, left, top, tanSkew;
  int rowCount, columnCount;
  AnalysisBuffer<int> base;  // per step along line 0; far off the pad when unrepresentable

  int LineCount(bool columns) const { return columns ? columnCount : rowCount; }
  // Returns -1 when memory runs out.
  int Prepare(bool columns) {
    const int along = columns ? height : width;
    base = MakeAnalysisBuffer<int>(along);
    if (!base) return -1;
    const double first = columns ? left - padX + 0.5 : top - padY + 0.5;
    const double slope = columns ? -tanSkew : tanSkew;
    const double padAlong = columns ? padY : padX;
    for (int j = 0; j < along; ++j) {
      const double b = std::trunc(first + slope * (padAlong + 0.5 + j));
      base[j] = b > -1e9 && b < 1e9 ? static_cast<int>(b) : -(1 << 30);
    }
    return 0;
  }
  // visit(j, pixel index) along line k of the prepared direction; steps off
  // the pad are skipped.
  template <typename Visit>
  void ForEachLinePixel(bool columns, int k, Visit visit) const {
    const int along = columns ? height : width, acrossLimit = columns ? width : height;
    for (int j = 0; j < along; ++j) {
      const long across = static_cast<long>(base[j]) + k;
      if (across < 0 || across >= acrossLimit) continue;
      const int x = columns ? static_cast<int>(across) : j, y = columns ? j : static_cast<int>(across);
      visit(j, static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    }
  }
  // visit(k, j, pixel index) for every step of every line of the prepared
  // direction, each line's steps in order; columns are walked pad row by pad
  // row, so that the pad is read in memory order.
  template <typename Visit>
  void ForEachPixel(bool columns, Visit visit) const {
    const int count = LineCount(columns);
    if (!columns) {
      for (int k = 0; k < count; ++k) ForEachLinePixel(false, k, [&](int j, std::size_t at) { visit(k, j, at); });
      return;
    }
    for (int j = 0; j < height; ++j) {
      const long b = base[j];
      const long kLow = std::max(0L, -b), kHigh = std::min(static_cast<long>(count), width - b);
      const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
      for (long k = kLow; k < kHigh; ++k) visit(static_cast<int>(k), j, row + static_cast<std::size_t>(b + k));
    }
  }
};

}  // namespace scanbed_detail

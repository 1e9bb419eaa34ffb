// The pixels a region's scan-line segments cover, as a set of (x, y), for
// tests that compare what a step left a region with what it should cover.
#pragma once

#include <set>
#include <utility>

#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace dravik_test {

using PixelSet = std::set<std::pair<int, int>>;

inline PixelSet PixelsOf(const ScanBedRegion& r, int rows) {
  PixelSet out;
  if (r.scanLineRowEnds == nullptr || r.scanLineXValues == nullptr) return out;
  for (int y = 0; y < rows; ++y) {
    const int begin = y == 0 ? 0 : r.scanLineRowEnds[y - 1], end = r.scanLineRowEnds[y];
    for (int k = begin; k + 1 < end; k += 2)
      for (int x = r.scanLineXValues[k]; x < r.scanLineXValues[k + 1]; ++x) out.insert({x, y});
  }
  return out;
}

// The pixels of left ≤ x < right, top ≤ y < bottom.
inline PixelSet BoxPixels(int left, int top, int right, int bottom) {
  PixelSet out;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) out.insert({x, y});
  return out;
}

inline PixelSet Minus(PixelSet a, const PixelSet& b) {
  for (const auto& p : b) a.erase(p);
  return a;
}

inline PixelSet Plus(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

}  // namespace dravik_test

/*
 * Tallies the byte values of several image planes under one region in a single walk over its
 * segments, so the planes share the same clipping and row offset.
 */
#include "Dravik/mapkit/SegmentHistograms.h"

#include <algorithm>
#include <cstddef>

namespace mapkit {

std::int64_t CountSegmentHistograms(const int* rowRange, const int* xValues, int width, int height,
                                    const unsigned char* const* planes, int* const* histograms, int nPlanes) {
  if (rowRange == nullptr || xValues == nullptr || width < 1 || height < 1) return 0;
  std::int64_t total = 0;
  for (int y = 0; y < height; ++y) {
    const int begin = y == 0 ? 0 : rowRange[y - 1];
    const int end = rowRange[y];
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int k = begin; k + 1 < end; k += 2) {
      // Clipping can reverse a pair: at width 100 the pair (120, 130) gives s = 120, e = 100 and
      // must be passed over before it lowers the total.
      const int s = std::max(xValues[k], 0), e = std::min(xValues[k + 1], width);
      if (e <= s) continue;
      total += e - s;
      for (int p = 0; p < nPlanes; ++p) {
        if (planes[p] == nullptr || histograms[p] == nullptr) continue;
        const unsigned char* line = planes[p] + row;
        int* h = histograms[p];
        for (int x = s; x < e; ++x) ++h[line[x]];
      }
    }
  }
  return total;
}

}  // namespace mapkit

// Clean histograms of photo and colour drawing regions: taken over the
// inner part of the region, away from the edges where it blends into what
// surrounds it.
#include <algorithm>
#include <cstddef>

#include "Dravik/scanbed/ScanBedAnalysis.h"

// Rebuilds the 256-bin gray, red, green and blue histograms of the qualifying regions straight
// from the bed planes. Such a region first loses its old histograms and gets zeroed ones, then the
// pixels on its scan line segments are counted into them. Without a region list or the planes the
// bit depth calls for, it returns 0 and changes nothing. A failed allocation ends the run with
// status -1, with the earlier regions already rebuilt.
int ScanBedAnalysis::RecreateHistogramsForPhotos() {
  if (columns < 1 || rows < 1 || (bitsPerPixel != 8 && bitsPerPixel != 24) || regions == nullptr) return 0;
  const bool colour = bitsPerPixel == 24;
  if (grayPlane == nullptr || (colour && (redPlane == nullptr || greenPlane == nullptr || bluePlane == nullptr)))
    return 0;
  for (int i = 0; i < regionCount; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr) continue;
    if (r->regionType != PHOTO && !(r->regionType == DRAWING && r->color == 1 && r->blackAndWhite != 2)) continue;
    int32_t** const histograms[4] = {&r->grayHistogram, &r->redHistogram, &r->greenHistogram, &r->blueHistogram};
    for (int32_t** h : histograms) {
      AnalysisFree(*h);
      *h = nullptr;
    }
    for (int32_t** h : histograms) {
      if ((*h = ::AnalysisNew<int32_t>(256)) == nullptr) return status = -1;
      std::fill(*h, *h + 256, 0);
    }
    if (r->scanLineRowEnds == nullptr || r->scanLineXValues == nullptr) continue;

    // The middle nine tenths of the rows, and of every segment on them.
    const double height = r->yMax - r->yMin;
    const int y0 = std::max(RoundedValue(r->yMin + 0.05 * height), 0);
    const int y1 = std::min(RoundedValue(r->yMax - 0.05 * height), rows);
    for (int y = y0; y < y1; ++y) {
      // Row ends are running totals, so row y owns the x values from the previous row's end up to
      // its own.
      const int from = y == 0 ? 0 : r->scanLineRowEnds[y - 1], to = r->scanLineRowEnds[y];
      for (int k = from; k + 1 < to; k += 2) {
        // The second x value of a pair is exclusive: 10 and 111 give a = 10, b = 110 and w = 100,
        // so x runs from 15 to 105.
        const int a = r->scanLineXValues[k], b = r->scanLineXValues[k + 1] - 1, w = b - a;
        const int x0 = std::max(RoundedValue(a + 0.05 * w), 0);
        const int x1 = std::min(RoundedValue(b - 0.05 * w), columns - 1);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns);
        for (int x = x0; x <= x1; ++x) {
          const std::size_t at = row + static_cast<std::size_t>(x);
          ++r->grayHistogram[grayPlane[at]];
          if (!colour) continue;
          ++r->redHistogram[redPlane[at]];
          ++r->greenHistogram[greenPlane[at]];
          ++r->blueHistogram[bluePlane[at]];
        }
      }
    }
  }
  return status = 0;
}

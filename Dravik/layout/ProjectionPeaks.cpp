/*
 * Measures the ink peaks of a projection profile and reports how many are wide enough and how wide
 * they are. The black shares are copied to doubles, smoothed and walked above a floor, while a
 * callback drops narrow runs and gathers the figures. Results leave through `stats` and `peaks`,
 * failures also through `a.m_status`.
 */
#include "Dravik/layout/ProjectionPeaks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace layout {

int SearchProjectionPeaks(ZudevoduvAnalysis& a, ZUDEVODUV_PROJ* lines, int n, int startFactor, int smoothingCap,
                          bool textMode, double adaptiveCap, bool* peaks, PeakStatistics& stats) {
  stats = PeakStatistics{};
  // Cleared ahead of the early returns, so the caller finds defined flags even when the profile is
  // rejected.
  if (peaks != nullptr && n > 0) std::fill(peaks, peaks + n, false);
  int factor = startFactor;
  // Taken before `factor` is replaced below, so a start value of 1 demands 2 lines whatever
  // half-width is chosen later.
  const int minimumWidth = 2 * factor;
  const double seed = textMode ? 0.1 : 0.000001;
  if (lines == nullptr || n < 1 || n < minimumWidth) return 0;
  bool reaches = false;
  for (int i = 0; i < n && !reaches; ++i) reaches = lines[i].pctblackpixels >= seed;
  if (!reaches) return 0;

  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<double> values = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<double> smoothed = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<int> flags = MakeAnalysisBuffer<int>(size);
  if (!values || !smoothed || !flags) return a.m_status = -1;
  for (int i = 0; i < n; ++i) values[i] = lines[i].pctblackpixels;
  a.m_status = a.ZudevoduvDetermineOptimalSmoothingFactor(values.get(), n, factor);
  if (a.m_status == -1) return -1;
  factor = std::min(factor, smoothingCap);
  mapkit::SmoothHistogram(smoothed.get(), values.get(), n, factor);
  int first = 0;
  int end = 0;
  a.ZudevoduvFindMaxLegitRangeOfProjections(lines, n, first, end);

  double second = 0.0;
  if (textMode) {
    const double largest = *std::max_element(smoothed.get(), smoothed.get() + n);
    second = largest > 0.0 ? 0.5 * largest : 0.0;
    if (second > 0.01) {
      double level = 0.0;
      bool found = false;
      a.m_status = a.ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(smoothed.get(), n, minimumWidth,
                                                                                 second, level, found);
      if (a.m_status == -1) return -1;
      if (found) second = level;
    }
    second = std::min(second, adaptiveCap);
  }

  std::memset(flags.get(), 0, size * sizeof(int));
  int sum = 0;
  int firstWidth = 0;
  int lastWidth = 0;
  // The lower floor wins. In text mode a largest smoothed share of 0.3 gives 0.15; with no level
  // found and a cap of 0.12 the walk uses 0.1. Outside text mode `second` is still 0.0, so the
  // floor is 0.
  mapkit::WalkPeaks(smoothed.get(), first, end, std::min(seed, second), flags.get(), [&](int start, int stop) {
    const int width = stop - start;
    if (width < minimumWidth) return;
    if (peaks != nullptr) std::fill(peaks + start, peaks + stop, true);
    if (stats.count == 0) {
      stats.widest = stats.narrowest = firstWidth = width;
    } else {
      stats.widest = std::max(stats.widest, width);
      stats.narrowest = std::min(stats.narrowest, width);
    }
    ++stats.count;
    sum += width;
    lastWidth = width;
  });
  if (stats.count > 0) {
    stats.meanWidth = static_cast<double>(sum) / stats.count;
    // Widths 4, 10 and 6 give 5.0; a single peak gives its own width.
    stats.endWidth = (firstWidth + lastWidth) * 0.5;
  }
  return 0;
}

}  // namespace layout

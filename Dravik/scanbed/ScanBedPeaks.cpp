// Counting and locating the peaks of projection profiles: the smoothing
// half-width, the legitimate range and the peak walk of the shared kernel,
// with the scan-bed rules for the starting half-width and short profiles.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// Finds the peaks of a projection profile by smoothing it, limiting it to a legitimate range and
// walking the result. Counting and locating run through the same walk with different callbacks, so
// a count taken first is the right capacity for the arrays filled second, provided the lines and
// mode are unchanged. A return of -1 means failure and is also left in status; a profile without
// peaks returns 0.
int ScanBedAnalysis::DetermineOptimalSmoothingFactor(double* values, int n, int& factor) {
  status = mapkit::DetermineOptimalSmoothingFactor(values, n, factor);
  return status == -1 ? -1 : 0;
}

int ScanBedAnalysis::FindMaxLegitRangeOfProjections(PROJECTION_LINE* lines, int n, int& first, int& end) {
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  mapkit::FindMaxLegitRangeOfProjections(lines, n, meanResolution, first, end);
  if (lines == nullptr || n < 1) return 0;
  // All the long-enough lines, when they reach beyond the longest run and
  // the profile is neither nearly empty nor nearly full.
  const int floor = mapkit::LegitProjectionFloor(lines, n, meanResolution);
  int f = -1, l = 0;
  std::int64_t pixels = 0, black = 0;
  // The totals take in the short lines too, since they are added before the length test, so the
  // share describes the whole profile.
  for (int i = 0; i < n; ++i) {
    pixels += lines[i].npixels;
    black += lines[i].nblackpixels;
    if (lines[i].npixels <= floor) continue;
    if (f < 0) f = i;
    l = i + 1;
  }
  if (f < 0) f = 0;
  if ((f < first || l > end) && pixels >= 1) {
    const double share = static_cast<double>(black) / static_cast<double>(pixels);
    if (share >= 0.1 && share <= 0.75) {
      first = f;
      end = l;
    }
  }
  return 0;
}

// Hands each peak that is wide enough to onPeak as a half-open range, from low index to high.
template <typename OnPeak>
int ScanBedAnalysis::WalkProjectionPeaks(PROJECTION_LINE* lines, int n, bool textMode, OnPeak&& onPeak) {
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  // At 300 dpi the half-width starts at 6 and a peak must be 12 lines wide.
  int factor = std::max(RoundedValue(0.02 * meanResolution), 1);
  int minimumWidth = 2 * factor;
  if (lines == nullptr || n < 1) return 0;
  // A short profile with few strongly marked lines is not smoothed.
  if (n <= std::max(RoundedValue(0.1 * meanResolution), 1)) {
    int greatest = 0;
    for (int i = 0; i < n; ++i) greatest = std::max(greatest, lines[i].nblackpixels);
    // At 300 dpi this concerns profiles of up to 30 lines. If the blackest line has 100 black
    // pixels, strong is 35, and fewer than 15 lines reaching it switch the starting half-width to
    // 0 and the least width to 2.
    const int strong = std::max(RoundedValue(0.35 * greatest), 1);
    int reaching = 0;
    for (int i = 0; i < n; ++i) reaching += lines[i].nblackpixels >= strong;
    if (reaching < RoundedValue(0.05 * meanResolution)) {
      factor = 0;
      minimumWidth = 2;
    }
  }
  const double seed = textMode ? 0.1 : 0.000001;
  bool reaches = false;
  for (int i = 0; i < n && !reaches; ++i) reaches = lines[i].pctblackpixels >= seed;
  // No line reaching the seed means no peak, so this returns before any buffer is allocated.
  if (!reaches || n < minimumWidth) return 0;

  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<double> values = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<double> smoothed = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<int> flags = MakeAnalysisBuffer<int>(size);
  if (!values || !smoothed || !flags) return status = -1;
  for (int i = 0; i < n; ++i) values[i] = lines[i].pctblackpixels;
  // The half-width may be changed here, but minimumWidth keeps the value derived from the starting
  // one.
  status = DetermineOptimalSmoothingFactor(values.get(), n, factor);
  if (status == -1) return -1;
  status = GenerateSmoothedHistogram(values.get(), smoothed.get(), n, factor);
  int first = 0, end = 0;
  status = FindMaxLegitRangeOfProjections(lines, n, first, end);
  std::fill(flags.get(), flags.get() + n, 0);
  mapkit::WalkPeaks(smoothed.get(), first, end, seed, flags.get(), [&](int start, int stop) {
    if (stop - start >= minimumWidth) onPeak(start, stop);
  });
  return status = 0;
}

int ScanBedAnalysis::CountPeaksInProjectionArray(PROJECTION_LINE* lines, int n, int& count, bool textMode) {
  count = 0;
  int counted = 0;
  const int result = WalkProjectionPeaks(lines, n, textMode, [&](int, int) { ++counted; });
  count = counted;
  return result;
}

int ScanBedAnalysis::DefinePeaksInProjectionArray(PROJECTION_LINE* lines, int n, int capacity, int* starts, int* ends,
                                                  bool textMode) {
  int counted = 0;
  return WalkProjectionPeaks(lines, n, textMode, [&](int start, int end) {
    // Peaks beyond the capacity are passed over without being written.
    if (counted < capacity && starts != nullptr && ends != nullptr) {
      starts[counted] = start;
      ends[counted] = end;
    }
    ++counted;
  });
}

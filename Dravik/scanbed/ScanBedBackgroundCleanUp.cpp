// Clean-up of the background primitives of the segmentation: narrow strips
// shaved off, pixels far from a background's colour released and transition
// pixels claimed, the background a primitive lies on, the outlining test,
// messy backgrounds cut apart and bordering marks merged into their
// backgrounds; and the dominant peak of a histogram.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::PixelAt;

int ScanBedAnalysis::FindSingleLargestPeakInHistogram(int* histogram, int bins, int& low, int& high,
                                                      double& strength) {
  low = high = 0;
  strength = 0.0;
  if (histogram == nullptr || bins < 1 || thresholdCount < 1 || bins < thresholdCount) return 0;
  const int w = std::clamp(RoundedValue(bins * 1.5 / thresholdCount), 1, bins);
  AnalysisBuffer<int> smooth = MakeAnalysisBuffer<int>(static_cast<std::size_t>(bins));
  if (smooth == nullptr) return status = -1;
  if (GenerateSmoothedHistogram(histogram, smooth.get(), bins, 4) != 0) return status = -1;
  const int* s = smooth.get();
  std::int64_t sum = 0;
  for (int i = 0; i < w; ++i) sum += s[i];
  std::int64_t best = sum;
  int start = 0;
  for (int i = 1; i + w <= bins; ++i) {
    sum += s[i + w - 1] - s[i - 1];
    if (sum > best) {
      best = sum;
      start = i;
    }
  }
  const int end = std::min(start + w, bins);
  int peak = start;
  for (int i = start; i < end; ++i)
    if (s[i] > s[peak]) peak = i;
  low = peak;
  high = peak + 1;
  while (low - 1 >= start && s[low - 1] <= s[low]) --low;
  while (high < end && s[high] <= s[high - 1]) ++high;
  std::int64_t inside = 0, total = 0;
  for (int i = 0; i < bins; ++i) {
    total += s[i];
    if (i >= low && i < high) inside += s[i];
  }
  strength = total > 0 ? static_cast<double>(inside) / static_cast<double>(total) : 0.0;
  return status = 0;
}

// Histograms, their smoothing and statistics, rounding, region centroids and
// foreground counts, and the predominant spacing of a sparse scratchpad.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// Counts byte values into histograms, derives averages and a valley from them, takes background
// pixels off a region's size, and finds the usual gap between marks in a scratchpad.
// GenerateHistogram clears the bins before it looks at the values, so null values leave an empty
// histogram, and values at or above `bins` are dropped. In the spacing search CountGaps collects
// gaps, PredominantGap picks a bin, and DetermineValidSmearEnhancementMap can veto it. The
// file-local helpers do not check their pointers; the methods that call them do so first.
int ScanBedAnalysis::GenerateHistogram(int* histogram, int bins, unsigned char* values, int count) {
  if (histogram == nullptr || bins < 1) return 0;
  std::fill(histogram, histogram + bins, 0);
  if (values == nullptr) return 0;
  for (int i = 0; i < count; ++i)
    if (values[i] < bins) ++histogram[values[i]];
  return 0;
}

// The mapkit call takes the destination first, the reverse of the order here.
int ScanBedAnalysis::GenerateSmoothedHistogram(int* in, int* out, int bins, int halfWidth) {
  return mapkit::SmoothHistogram(out, in, bins, halfWidth);
}

int ScanBedAnalysis::GenerateSmoothedHistogram(double* in, double* out, int bins, int halfWidth) {
  return mapkit::SmoothHistogram(out, in, bins, halfWidth);
}

namespace {

// The first bin holding the largest count; 0 when no count is positive.
int ModeOf(const int* h, int bins) {
  int mode = 0, best = 0;
  for (int i = 0; i < bins; ++i)
    if (h[i] > best) {
      best = h[i];
      mode = i;
    }
  return mode;
}

// The first bin at which the running sum exceeds total / 2; 0 when none.
int MedianOf(const int* h, int bins, std::int64_t total) {
  // With counts 2, 2 and a total of 4, half is 2; the running sum 2 at bin 0 does not exceed it,
  // so the median is bin 1. A total of 0 yields the first bin with a count.
  const std::int64_t half = total / 2;
  std::int64_t run = 0;
  for (int i = 0; i < bins; ++i) {
    run += h[i];
    if (run > half) return i;
  }
  return 0;
}

}  // namespace

// The total comes from the caller and is not checked against the counts, though mean, spread and
// median depend on it. Two counts at bin 10 and two at bin 13 give a mean of 11.5, reported as 12,
// a median of 13, a mode of 10 and a spread of sqrt(9 / 3) = 1.73, reported as 2.
int ScanBedAnalysis::CalculateHistogramStatistics(int* h, int& mean, int& spread, int& median, int& mode, int bins,
                                                  int total) {
  mean = spread = median = mode = 0;
  if (h == nullptr || bins < 1) return 0;
  double m = 0.0;
  for (int i = 0; i < bins; ++i) m += static_cast<double>(i) * h[i];
  if (total != 0) m /= total;
  mode = ModeOf(h, bins);
  median = MedianOf(h, bins, total);
  double s = 0.0;
  // Uses the unrounded mean, so the rounding of the reported one does not leak into the spread.
  for (int i = 0; i < bins; ++i) s += (i - m) * (i - m) * h[i];
  if (total > 1) s = std::sqrt(s / (total - 1));
  mean = static_cast<int>(m + 0.5);
  spread = static_cast<int>(s + 0.5);
  return 0;
}

int ScanBedAnalysis::DetermineHistogramMean(int* h, int bins, int& mean) {
  mean = 0;
  if (h == nullptr || bins < 1) return 0;
  double weighted = 0.0;
  std::int64_t total = 0;
  for (int i = 0; i < bins; ++i) {
    weighted += static_cast<double>(i) * h[i];
    total += h[i];
  }
  // Without counts the division is skipped, as it would divide zero by zero.
  mean = total != 0 ? RoundedValue(weighted / static_cast<double>(total)) : RoundedValue(weighted);
  return 0;
}

int ScanBedAnalysis::DetermineHistogramStatistics(int* h, int bins, int& mean, int& median, int& mode,
                                                  int& firstValley) {
  mean = median = mode = 0;
  firstValley = bins;
  if (h == nullptr || bins < 1) return 0;
  DetermineHistogramMean(h, bins, mean);
  mode = ModeOf(h, bins);
  std::int64_t total = 0;
  for (int i = 0; i < bins; ++i) total += h[i];
  median = MedianOf(h, bins, total);
  int x = 0;
  while (x < bins && h[x] <= 0) ++x;
  if (x >= bins) return 0;  // empty: firstValley stays `bins`
  // For counts 0, 2, 5, 3, 1, 4 the climb peaks at bin 2, the descent bottoms at bin 4, and
  // firstValley becomes 5, one past the lowest bin. Equal neighbours prolong the climb but end the
  // descent.
  ++x;
  while (x < bins && h[x] >= h[x - 1]) ++x;
  while (x < bins && h[x] < h[x - 1]) ++x;
  firstValley = x;
  return 0;
}

int ScanBedAnalysis::FindCentroidOfRegion(int* rowEnds, int rows, int* xValues, int y0, int y1, double& cx,
                                          double& cy) {
  return mapkit::FindCentroidOfRegion(rowEnds, rows, xValues, y0, y1, cx, cy);
}

int ScanBedAnalysis::CalculateNumberOfForegroundPixels(int regionIndex, int& foreground, int& backgrounds) {
  foreground = 0;
  backgrounds = 0;
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr)
    return 0;
  ScanBedRegion& region = *regions[regionIndex];
  foreground = region.sizeInPixels;
  // Without a parent in range the full size counts as foreground and no background is looked for.
  if (region.parentRegionIndex < 0 || region.parentRegionIndex >= regionCount) return 0;
  if (region.grayHistogram == nullptr) {
    status = region.GenerateHistograms(grayPlane, redPlane, greenPlane, bluePlane, columns, rows, bitsPerPixel);
    if (status == -1) return -1;
    // Read again in case building the histograms changed the size.
    foreground = region.sizeInPixels;
  }
  mapkit::CounterRow counters;
  for (int i = 0; i < regionCount; ++i) {
    const ScanBedRegion* other = regions[i];
    if (i == regionIndex || other == nullptr || other->isBackground == 0) continue;
    // The comparison of boxes spares distant regions the scan line comparison below.
    if (mapkit::CanRegionsOverlap(region.xMin, region.xMax, region.yMin, region.yMax, other->xMin, other->xMax,
                                  other->yMin, other->yMax) == 0)
      continue;
    bool overlap = false;
    int shared = 0;
    status = mapkit::DoScanLineSegmentedRegionsOverlap(counters, rows, region.scanLineRowEnds, region.scanLineXValues,
                                                       region.xMax, region.yMin, region.yMax, other->scanLineRowEnds,
                                                       other->scanLineXValues, other->xMax, other->yMin, other->yMax,
                                                       overlap, shared);
    if (status == -1) return -1;
    if (!overlap) continue;
    ++backgrounds;
    // The background is already counted at this point, so missing thresholds affect only the
    // foreground.
    if (grayThresholds == nullptr || thresholdCount < 1 || region.grayHistogram == nullptr) continue;
    // The background's gray band, half open.
    const int level = other->backgroundLevel;
    int lo = 0, hi = 256;
    // With thresholds 80 and 160, level 1 covers grays 0 to 79, level 2 covers 80 to 159, and any
    // other level 160 to 255.
    if (level >= 2 && level <= thresholdCount) {
      lo = grayThresholds[level - 2];
      hi = grayThresholds[level - 1];
    } else if (level == 1) {
      hi = grayThresholds[0];
    } else {
      lo = grayThresholds[thresholdCount - 1];
    }
    const int bins = region.histogramBins > 0 ? std::min(region.histogramBins, 256) : 256;
    // The band is taken from the histogram of the whole region, not just from the area shared with
    // the background.
    for (int v = std::max(lo, 0); v < std::min(hi, bins); ++v) foreground -= region.grayHistogram[v];
  }
  return 0;
}

namespace {

bool IsData(const unsigned char* pad, int width, int x, int y) {
  // Widening y before the multiplication keeps the offset of a large pad from overflowing int.
  return pad[static_cast<std::size_t>(y) * width + x] != 0;
}

// The longest run of data pixels of line `i` (a row, or a column when
// `columns`) as [start, end); end == start when the line holds none.
void LongestRun(const unsigned char* pad, int width, int height, bool columns, int i, int& start, int& end) {
  const int length = columns ? height : width;
  start = end = 0;
  int runStart = -1;
  // The extra step at j == length counts as clear and closes a run that reaches the end of the
  // line. The length test comes first, so the pad is not read there.
  for (int j = 0; j <= length; ++j) {
    const bool data = j < length && (columns ? IsData(pad, width, i, j) : IsData(pad, width, j, i));
    if (data && runStart < 0) runStart = j;
    if (!data && runStart >= 0) {
      if (j - runStart > end - start) {
        start = runStart;
        end = j;
      }
      runStart = -1;
    }
  }
}

// Runs a and b overlap partly: a starts inside b but further right, or ends
// inside b but earlier.
bool PartlyOverlapping(int aStart, int aEnd, int bStart, int bEnd) {
  if (aEnd <= aStart || bEnd <= bStart) return false;
  // Identical runs fail both strict tests, so a straight stroke forms no chain. The order of
  // arguments matters: [5, 10) against [3, 12) is true, the reverse false.
  return (aStart > bStart && aStart < bEnd) || (aEnd < bEnd && aEnd > bStart);
}

}  // namespace

int ScanBedAnalysis::DetermineValidSmearEnhancementMap(unsigned char* pad, int width, int height, bool columns,
                                                       bool& valid) {
  // Three quarters of the mean resolution: 300 by 300 gives 225. The minimum of 1 matters because
  // an empty line has length 0 and would otherwise reach a limit of 0.
  const int limit = std::max(1, RoundedValue(0.75 * ((xResolution + yResolution + 1) / 2)));
  // A refused pad leaves `valid` unwritten, so callers must set it beforehand.
  if (pad == nullptr || width < 1 || height < 1) return 0;
  valid = true;
  const int extent = columns ? width : height;
  const int from = extent / 4, to = 3 * extent / 4;  // lines from ... to - 1
  if (to <= from) return 0;
  std::vector<int> starts(static_cast<std::size_t>(to - from)), ends(starts.size());
  for (int i = from; i < to; ++i) {
    LongestRun(pad, width, height, columns, i, starts[i - from], ends[i - from]);
    if (ends[i - from] - starts[i - from] >= limit) {
      valid = false;
      return 0;
    }
  }
  // A chain of partly overlapping runs is a slanted structure; its extent
  // across the chain is what must stay below the limit.
  for (int r = 0; r + 1 < to - from; ++r) {
    if (!PartlyOverlapping(starts[r], ends[r], starts[r + 1], ends[r + 1])) continue;
    int lo = std::min(starts[r], starts[r + 1]), hi = std::max(ends[r], ends[r + 1]);
    for (int k = r + 1;; ++k) {
      // Runs [10, 60), [40, 90) and [70, 120) are 50 long each but span 110 together, which fails
      // a limit of 100.
      if (hi - lo >= limit) {
        valid = false;
        return 0;
      }
      if (k + 1 >= to - from || !PartlyOverlapping(starts[k], ends[k], starts[k + 1], ends[k + 1])) break;
      lo = std::min(lo, starts[k + 1]);
      hi = std::max(hi, ends[k + 1]);
    }
  }
  return 0;
}

namespace {

// The accepted spacing bin of a gap histogram of `limit` bins, or -1.
int PredominantGap(const std::vector<int>& gaps) {
  const int limit = static_cast<int>(gaps.size());
  // A neighbour past the end counts as 0.
  auto at = [&](int b) { return b >= 0 && b < limit ? gaps[b] : 0; };
  // Equality is enough, so a flat stretch, even one of zeros, contains maxima.
  auto isMaximum = [&](int b) { return gaps[b] >= at(b - 1) && gaps[b] >= at(b + 1); };
  int first = -1;
  for (int b = 1; b < limit && first < 0; ++b)
    if (isMaximum(b)) first = b;
  if (first < 0) return -1;
  int p = -1;
  for (int b = first + 2; b < limit && p < 0; ++b)
    if (isMaximum(b)) p = b;
  if (p < 0) return -1;
  // The peak reaches from the valley on its left up to the next rise on its right. For gaps 0, 6,
  // 2, 3, 8, 3, 1, 2 the first maximum is bin 1, p is 4, lo is 2 and hi is 7.
  int lo = 0;
  for (int j = p - 1; j >= 0; --j)
    if (gaps[j] > at(j + 1)) {
      lo = j + 1;
      break;
    }
  int hi = limit;
  for (int j = p + 1; j < limit; ++j)
    if (gaps[j] > gaps[j - 1]) {
      hi = j;
      break;
    }
  double all = 0.0, peak = 0.0, below = 0.0;
  for (int j = 0; j < limit; ++j) {
    all += gaps[j];
    if (j < lo) below += gaps[j];
    if (j >= lo && j < hi) peak += gaps[j];
  }
  if (all <= 0.0) return -1;
  const double peakShare = peak / all;
  const double overBelow = below > 0.0 ? peak / below : 1.0;
  // In that example peak is 17, below 6 and all 25: the shares 0.68, 2.83 and 0.92 pass, so bin 4
  // is returned. The last test limits what may lie beyond the peak to a tenth of the gaps.
  if (peakShare >= 0.15 && overBelow >= 0.2 && (below + peak) / all >= 0.9) return p;
  return -1;
}

// Runs of clear pixels shorter than the histogram between the first and the
// last data pixel of every line.
void CountGaps(const unsigned char* pad, int width, int height, bool columns, std::vector<int>& gaps) {
  const int lines = columns ? width : height, length = columns ? height : width;
  const int limit = static_cast<int>(gaps.size());
  for (int i = 0; i < lines; ++i) {
    int last = -1;
    for (int j = 0; j < length; ++j) {
      const bool data = columns ? IsData(pad, width, i, j) : IsData(pad, width, j, i);
      if (!data) continue;
      // Data at 3 and 8 leave a gap of 4. Adjacent pixels give 0 and are not counted, nor is the
      // margin before the first data pixel.
      const int g = last >= 0 ? j - last - 1 : 0;
      if (g > 0 && g < limit) ++gaps[g];
      last = j;
    }
  }
}

}  // namespace

int ScanBedAnalysis::DeterminePredominantXYSpacingsInSparseScratchpad(unsigned char* pad, int width, int height,
                                                                      int& xSpacing, bool& xFound, int& ySpacing,
                                                                      bool& yFound) {
  xFound = yFound = false;
  if (pad == nullptr || width < 1 || height < 1) return 0;
  // The minimum of 1 guarantees at least ten bins even when both minimum spacings are zero.
  const int limit = 10 * std::max(std::max(minimumXSpacing, 1), minimumYSpacing);
  std::vector<int> rowGaps(static_cast<std::size_t>(limit), 0), colGaps(rowGaps.size(), 0);
  CountGaps(pad, width, height, false, rowGaps);
  CountGaps(pad, width, height, true, colGaps);

  const int px = PredominantGap(rowGaps);
  if (px >= 0) {
    bool valid = false;
    // Gaps along the rows are checked against runs along the columns, and the y spacing the other
    // way round.
    DetermineValidSmearEnhancementMap(pad, width, height, true, valid);
    if (valid) {
      xFound = true;
      yFound = false;
      // With px 20, a margin of 2 and a minimum of 12, the spacing is min(16, 24) + 1 = 17 and is
      // accepted. With px 14 it is 11 and xFound is cleared, though xSpacing has been written, so
      // callers must go by the flag.
      xSpacing = std::min(px - 2 * spacingMargin, 2 * minimumXSpacing) + 1;
      if (xSpacing <= minimumXSpacing) xFound = false;
    }
  }
  const int py = PredominantGap(colGaps);
  if (py >= 0) {
    bool valid = false;
    DetermineValidSmearEnhancementMap(pad, width, height, false, valid);
    if (valid) {
      yFound = true;
      // The y test runs last and overrides x once its map is valid, even if ySpacing then proves
      // too small. At most one flag is therefore true on return.
      xFound = false;
      ySpacing = std::min(py - 2 * spacingMargin, 2 * minimumYSpacing) + 1;
      if (ySpacing <= minimumYSpacing) yFound = false;
    }
  }
  return 0;
}

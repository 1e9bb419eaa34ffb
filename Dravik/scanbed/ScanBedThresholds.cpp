// Threshold sets at the valleys of each plane's smoothed histogram, their
// corrections for sparse valleys and for dark or bright content, and the
// thermometer-coded threshold maps.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// A fresh array of `count` entries in place of whatever `array` held.
template <typename T>
bool Renew(T*& array, int count) {
  // The old array is released first, so its contents are gone even when the new allocation fails;
  // the caller then gets false and the member is null.
  ReleaseAnalysisArray(array);
  array = AnalysisNew<T>(static_cast<std::size_t>(count));
  return array != nullptr;
}

// Colour work needs 24-bit pixels and all three planes; with one plane missing the scan is handled
// as gray only.
bool HasColour(const ScanBedAnalysis& a) {
  return a.bitsPerPixel == 24 && a.redPlane != nullptr && a.greenPlane != nullptr && a.bluePlane != nullptr;
}

// Clamping stops a bin of 256 from wrapping round to 0; it becomes 255.
unsigned char ToByte(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

}  // namespace

// Fills eight thresholds per plane: histogram, smoothed histogram, then FindThresholdSet on the
// smoothed one. Returns 0 with nothing done when there is no gray plane, and -1, also left in
// status, when memory runs out.
int ScanBedAnalysis::DetermineNumberAndLevelsOfThresholds() {
  constexpr int bins = 256, halfWidth = 4, levels = 8;
  if (grayPlane == nullptr) return 0;
  const bool colour = HasColour(*this);
  int32_t** histograms[4] = {&grayHistogram, &redHistogram, &greenHistogram, &blueHistogram};
  int32_t** smoothed[4] = {&smoothedGrayHistogram, &smoothedRedHistogram, &smoothedGreenHistogram,
                           &smoothedBlueHistogram};
  unsigned char** sets[4] = {&grayThresholds, &redThresholds, &greenThresholds, &blueThresholds};
  unsigned char* planes[4] = {grayPlane, redPlane, greenPlane, bluePlane};
  // Gray comes first in the tables above, so a count of 1 limits each loop below to the gray
  // plane.
  const int planeCount = colour ? 4 : 1;
  thresholdCount = levels;
  // Every array exists before the first histogram is computed, so the later loops need no null
  // checks.
  for (int p = 0; p < planeCount; ++p)
    if (!Renew(*histograms[p], bins) || !Renew(*smoothed[p], bins) || !Renew(*sets[p], levels)) {
      status = -1;
      return -1;
    }
  for (int p = 0; p < planeCount; ++p) GenerateHistogram(*histograms[p], bins, planes[p], pixelCount);
  for (int p = 0; p < planeCount; ++p) GenerateSmoothedHistogram(*histograms[p], *smoothed[p], bins, halfWidth);
  for (int p = 0; p < planeCount; ++p) {
    status = FindThresholdSet(*smoothed[p], bins, *sets[p], levels);
    if (status == -1) return -1;
  }
  return 0;
}

// Places each threshold on the lowest bin of its own search range, then has the set corrected for
// sparse valleys and for dark or bright content. With 256 bins and 8 thresholds, step is about
// 28.4 and gap is 16, so the first range runs from about 14 to 43 and the next from about 43 to
// 71.
int ScanBedAnalysis::FindThresholdSet(int* h, int bins, unsigned char* t, int count) {
  if (h == nullptr || t == nullptr || bins < 1 || count < 1) return 0;
  const double step = static_cast<double>(bins) / (count + 1);
  const int gap = static_cast<int>(static_cast<double>(bins) / (2.0 * count) + 0.5);
  auto limit = [&](int v) { return std::clamp(v, 0, bins - 1); };
  AnalysisBuffer<int> low = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
  AnalysisBuffer<int> high = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
  if (!low || !high) return -1;
  for (int i = 0; i < count; ++i) {
    low[i] = limit(RoundedValue(step * (i + 0.5)));
    high[i] = limit(RoundedValue(step * (i + 0.5) + step));
  }
  for (int i = 0; i < count; ++i) {
    // A low end pushed past the last bin stays on it.
    int best = limit(low[i]);
    // The strict comparison keeps the darkest of equally low bins. When low has been pushed beyond
    // high the loop does not run and the threshold is low itself.
    for (int b = best + 1; b <= high[i]; ++b)
      if (h[b] < h[best]) best = b;
    t[i] = ToByte(best);
    // Keeps neighbouring thresholds at least gap bins apart where the range allows: a threshold at
    // 40 moves a next low end of 43 up to 56.
    if (i + 1 < count && low[i + 1] - t[i] < gap) low[i + 1] = t[i] + gap;
  }
  status = AdjustThresholdSetBasedOnHistogramAndDarkContent(h, bins, t, count, gap);
  return status == -1 ? -1 : 0;
}

namespace {

// Smallest and largest count over lo ... hi, each at least 1, combined as
// their geometric mean.
int GeometricLevel(const int* h, int lo, int hi) {
  // Both ends are included, so hi must be a valid bin. Raising zero counts to 1 keeps an empty bin
  // from pulling the level to 0: counts from 0 to 900 give 30.
  int m = h[lo], big = h[lo];
  for (int b = lo; b <= hi; ++b) {
    m = std::min(m, h[b]);
    big = std::max(big, h[b]);
  }
  if (m <= 0) m = 1;
  if (big <= 0) big = 1;
  return ScanBedAnalysis::RoundedValue(std::sqrt(static_cast<double>(m) * big));
}

}  // namespace

// Changes t in place. It first closes sparse valleys, then, if the histogram is concentrated
// enough, moves the lowest or the uppermost threshold towards the dominant peak. Unsuitable
// arguments and histograms that need no end correction return 0; only a failed allocation returns
// -1.
int ScanBedAnalysis::AdjustThresholdSetBasedOnHistogramAndDarkContent(int* h, int bins, unsigned char* t, int count,
                                                                       int g) {
  const int squareInch = std::max(1, RoundedValue(static_cast<double>(xResolution) * yResolution));
  if (h == nullptr || t == nullptr || count < 2 || bins != 256) return 0;
  // The thresholds cut the 256 bins into count + 1 intervals; interval i starts at t[i - 1] and
  // stops just before t[i].
  const int intervals = count + 1;
  AnalysisBuffer<double> density = MakeAnalysisBuffer<double>(static_cast<std::size_t>(intervals));
  AnalysisBuffer<std::int64_t> sum = MakeAnalysisBuffer<std::int64_t>(static_cast<std::size_t>(intervals));
  AnalysisBuffer<int> width = MakeAnalysisBuffer<int>(static_cast<std::size_t>(intervals));
  if (!density || !sum || !width) return -1;
  // Runs again after the valleys are closed, because moved thresholds make the earlier sums and
  // widths stale. Coinciding thresholds give an interval of width 0, whose density is set to 0 to
  // avoid dividing by zero.
  auto measure = [&]() {
    for (int i = 0; i < intervals; ++i) {
      const int from = i == 0 ? 0 : t[i - 1];
      const int to = i == count ? 256 : t[i];
      width[i] = to - from;
      sum[i] = 0;
      for (int b = from; b < to; ++b) sum[i] += h[b];
      density[i] = width[i] > 0 ? static_cast<double>(sum[i]) / width[i] : 0.0;
    }
  };
  measure();

  // Sparse valleys: a narrow, nearly empty interval between two dense ones
  // is closed at the point its neighbours' densities divide it.
  for (int i = 2; i <= count - 1; ++i) {
    const double d = density[i], before = density[i - 1], after = density[i + 1];
    if (width[i] <= g && sum[i] < squareInch && (before >= 25.0 * d || after >= 25.0 * d) && before >= 3.0 * d &&
        after >= 3.0 * d && before + after > 0.000001) {
      // The denser neighbour gets the larger share: with densities 300 and 100 around a 16-bin
      // interval starting at 100, the cut falls at 100 + 12 = 112.
      const int at = (t[i - 1] + RoundedValue(before / (before + after) * width[i])) % 256;
      // Giving both bounds the same value empties the interval while the number of thresholds
      // stays the same.
      t[i - 1] = t[i] = static_cast<unsigned char>(at);
      // The next interval has just lost its old lower bound, so its measured density no longer
      // applies and it is skipped.
      ++i;
    }
  }
  // From here the first two thresholds coincide and interval 1 is empty; its pixels count towards
  // interval 0 in the new measurement.
  t[0] = t[1];

  measure();
  std::int64_t total64 = 0;
  for (int b = 0; b < 256; ++b) total64 += h[b];
  // The statistics call takes an int, so the 64-bit sum is capped, not truncated.
  const int total = static_cast<int>(std::min<std::int64_t>(total64, INT32_MAX));
  int mean = 0, spread = 0, median = 0, mode = 0;
  CalculateHistogramStatistics(h, mean, spread, median, mode, 256, total);

  int empty = 0;
  for (int b = 0; b < 256; ++b) empty += h[b] == 0 ? 1 : 0;
  int low = 0;
  bool toWindow = false;  // step straight to the window test
  if (empty < 128) {
    // A bin counts as nearly empty at 1 % of the average bin or less: 2,560,000 pixels average
    // 10,000 per bin, so the limit is 100.
    const int small = RoundedValue(static_cast<double>(total64) * 0.01 / 256.0);
    for (int b = 0; b < 256; ++b) low += h[b] <= small ? 1 : 0;
    toWindow = low < 128;
  }
  bool adjust = false;
  if (!toWindow) {
    // The longest run of non-empty bins, the first on a tie.
    int bestStart = 0, bestEnd = 0;
    std::int64_t bestCount = 0;
    for (int b = 0; b < 256;) {
      if (h[b] == 0) {
        ++b;
        continue;
      }
      const int s = b;
      std::int64_t c = 0;
      while (b < 256 && h[b] != 0) c += h[b++];
      // The end is exclusive, so b - s is the run's length in bins; the pixel count plays no part
      // in choosing the run.
      if (b - s > bestEnd - bestStart) {
        bestStart = s;
        bestEnd = b;
        bestCount = c;
      }
    }
    // The run must hold more than half of all pixels and contain the mode; otherwise the window
    // test decides.
    adjust = total64 < 2 * bestCount && mode >= bestStart && mode < bestEnd;
  }
  if (!adjust) {
    if (empty < 64 && low < 85) return 0;
    if (mode < 0 || mode > 255) return 0;
    // Grow a window about the mode until it holds 99 % of the pixels.
    const std::int64_t target = RoundedValue(0.99 * static_cast<double>(total64));
    std::int64_t held = h[mode];
    int lower = mode, upper = mode + 1;
    while (held < target) {
      const bool up = upper <= 255, down = lower >= 0;
      if (!up && !down) break;
      if (up && (!down || h[upper] > h[lower]))
        held += h[upper++];
      else
        held += h[lower--];
    }
    if (upper - lower > 64) return 0;
  }

  // Only a dominant end interval leads to a change. If the largest sum lies in between, the set
  // stays as it is; a tie goes to the darker interval.
  int k = 0;
  for (int i = 1; i < intervals; ++i)
    if (sum[i] > sum[k]) k = i;
  if (k == 0) {
    const int a = std::max(mode, 0);
    if (a < t[0]) {
      // The threshold drops to the first bin past the dark peak that falls below the level. With a
      // peak of 10,000 and a minimum of 1 the level is 100, so the threshold settles at the foot
      // of the peak.
      const int level = GeometricLevel(h, a, t[0]);
      for (int b = a; b < t[0]; ++b)
        if (h[b] < level) {
          t[0] = static_cast<unsigned char>(b);
          break;
        }
    }
  } else if (k == count) {
    // Mirror case: the search lies between the last threshold and a mode brighter than it, and the
    // callee rewrites that threshold through the reference.
    const int a = t[count - 1], z = std::min(mode, 255);
    if (a < z) {
      const int level = GeometricLevel(h, a, z);
      AdjustUppermostThresholdBasedOnHistogram(a, z, 256, h, level, t[count - 1]);
    }
  }
  return 0;
}

// Picks the uppermost threshold between the dark content and a bright peak. It takes a candidate t
// at the peak's foot, a second candidate c at a distance below the bright mean, and then
// reconciles the two. Returns 0 in every case; with invalid arguments threshold is unchanged.
int ScanBedAnalysis::AdjustUppermostThresholdBasedOnHistogram(int low, int high, int bins, int* h, int level,
                                                              unsigned char& threshold) {
  if (h == nullptr || bins < 1 || low < 0 || low > bins || high < 0 || high >= bins) return 0;
  int t = threshold;
  // Going down from the peak finds its near foot first; if no bin is below level, t keeps the
  // incoming threshold.
  for (int b = high; b >= low; --b)
    if (h[b] < level) {
      t = b;
      break;
    }
  std::int64_t total = 0;
  for (int b = 0; b < bins; ++b) total += h[b];
  // Sets top just above the bin where the brightest 1 % is reached: of 50,000 pixels, if 500 are
  // gathered at bin 240, top is 241.
  const int p = RoundedValue(0.01 * static_cast<double>(total));
  int top = 255;
  std::int64_t tail = 0;
  for (int b = bins - 1; b >= 0; --b) {
    tail += h[b];
    if (tail >= p) {
      top = b + 1;
      break;
    }
  }
  t = std::clamp(t, 0, bins - 1);
  // Mean gray value over from ... to - 1; a range without pixels yields `none`, which avoids a
  // division by zero.
  auto meanBin = [&](int from, int to, int none) {
    double weighted = 0.0;
    std::int64_t n = 0;
    for (int b = from; b < to; ++b) {
      weighted += static_cast<double>(b) * h[b];
      n += h[b];
    }
    const int m = n > 0 ? RoundedValue(weighted / static_cast<double>(n)) : none;
    return std::clamp(m, 0, bins - 1);
  };
  const int meanDark = meanBin(0, t, 0);
  const int meanBright = meanBin(t, bins, bins - 1);
  int peak = meanDark;
  // Looks for the local maximum nearest below t; without one above the dark mean, the dark mean
  // itself stands in as peak.
  for (int j = t - 2; j > meanDark; --j)
    if (j >= 1 && j + 1 < bins && h[j] > h[j - 1] && h[j] > h[j + 1]) {
      peak = j;
      break;
    }
  // A third of the span from peak to top is the distance wanted below the bright mean: peak 150,
  // top 240 and a bright mean of 225 give 30 and c = 195.
  const double s = top < peak ? 0.0 : (top - peak) / 3.0;
  int c = meanBright - RoundedValue(s);
  if (low >= c) c = low + 1;
  c = std::min({c, t, bins - 1});
  if (t > c) {
    int p2 = c;
    for (int b = c; b < bins; ++b)
      if (h[b] > h[p2]) p2 = b;
    // r becomes the bin where the steepest climb towards the highest bin starts; with no climb it
    // stays at c.
    int r = c, rise = 0;
    for (int b = c; b < p2; ++b)
      if (h[b + 1] - h[b] > rise) {
        rise = h[b + 1] - h[b];
        r = b;
      }
    // Walks down from the climb to the nearest bin whose darker neighbour is not lower, which is
    // the valley in front of it.
    for (int x = r; x >= c + 1; --x)
      if (h[x - 1] >= h[x]) {
        c = x;
        break;
      }
    int q = 0;
    bool haveQ = false;
    double best = 0.0;
    for (int j = c; j < r; ++j)
      if (h[j] > 0) {
        // Relative growth favours the start of a rise: 10 to 40 scores 3, while 200 to 500 scores
        // only 1.5. Empty bins are left out because they would be divisors.
        const double relative = static_cast<double>(h[j + 1] - h[j]) / h[j];
        if (!haveQ || relative > best) {
          best = relative;
          q = j;
          haveQ = true;
        }
      }
    c = std::max(c, q);
    if (meanDark >= low) {
      threshold = ToByte(std::clamp(c, 0, bins - 1));
      return 0;
    }
  }
  // Keeps c at least the rounded third below the bright mean: a mean of 225, a third of 30 and c =
  // 205 give 195.
  const int d = std::max(meanBright - c, RoundedValue(s));
  c = meanBright - d;
  // When c lies nearer to low than to t, the midpoint replaces it: low 180, t 215 and c 190 give
  // 198.
  if (t - c > c - low) c = (t + low + 1) / 2;
  threshold = ToByte(std::clamp(c, 0, bins - 1));
  return 0;
}

// Codes each pixel by the first threshold above its value, so t must ascend. Thresholds 40 and 90
// turn 30 into 255, 60 into 127 and 90 into 0. Without thresholds the whole map is 0.
int ScanBedAnalysis::CreateSingleThresholdMap(unsigned char* plane, unsigned char* map, int n, unsigned char* t,
                                              int count) {
  if (plane == nullptr || map == nullptr || n < 1) return 0;
  if (t == nullptr || count < 1) count = 0;
  unsigned char masks[256];
  count = std::min(count, 256);
  // Each later mask loses its top bit, so with eight ascending thresholds every bit of the map is
  // the plane cut at one threshold: the top bit is set just below t[0], the lowest bit below t[7].
  for (int j = 0; j < count; ++j) masks[j] = static_cast<unsigned char>(j < 8 ? 255u >> j : 0u);
  // The code of each gray value, then one table look-up per pixel.
  unsigned char code[256];
  for (int v = 0; v < 256; ++v) {
    code[v] = 0;
    for (int j = 0; j < count; ++j)
      if (v < t[j]) {
        code[v] = masks[j];
        break;
      }
  }
  for (int i = 0; i < n; ++i) map[i] = code[plane[i]];
  return 0;
}

// Uses the threshold sets and thresholdCount as they stand, so
// DetermineNumberAndLevelsOfThresholds has to run before it. Without a gray plane or pixels it
// returns 0 and leaves status alone.
int ScanBedAnalysis::CreateThresholdMaps() {
  if (grayPlane == nullptr || pixelCount < 1) return 0;
  const bool colour = HasColour(*this) && buildColorMaps == 1;
  if (!Renew(grayThresholdMap, pixelCount)) return status = -1;
  if (colour && (!Renew(redThresholdMap, pixelCount) || !Renew(greenThresholdMap, pixelCount) ||
                 !Renew(blueThresholdMap, pixelCount)))
    return status = -1;
  CreateSingleThresholdMap(grayPlane, grayThresholdMap, pixelCount, grayThresholds, thresholdCount);
  if (colour) {
    CreateSingleThresholdMap(redPlane, redThresholdMap, pixelCount, redThresholds, thresholdCount);
    CreateSingleThresholdMap(greenPlane, greenThresholdMap, pixelCount, greenThresholds, thresholdCount);
    CreateSingleThresholdMap(bluePlane, blueThresholdMap, pixelCount, blueThresholds, thresholdCount);
  }
  return status = 0;
}

namespace {

// Unmarks, while more than `needed` valleys remain among the marked bins of
// from ... to - 1, the valley whose neighbouring valleys lie closest
// together (the first on a tie); before the first lies `before`, after the
// last `after`.
void ThinValleys(unsigned char* marked, int from, int to, int needed, int before, int after) {
  // One valley goes per round, since each removal widens the spans of its neighbours. With valleys
  // 10, 20, 24 and 60 between -1 and 100 the spans are 20, 13, 39 and 75, so 20 is dropped.
  for (;;) {
    int n = 0;
    for (int j = from; j < to; ++j) n += marked[j];
    if (n <= needed || n == 0) return;
    int prev = before, drop = -1, best = 0;
    for (int j = from; j < to; ++j) {
      if (!marked[j]) continue;
      int next = after;
      for (int k = j + 1; k < to; ++k)
        if (marked[k]) {
          next = k;
          break;
        }
      const int span = next - prev - 1;
      if (drop < 0 || span < best) {
        best = span;
        drop = j;
      }
      prev = j;
    }
    marked[drop] = 0;
  }
}

}  // namespace

// Builds a threshold set around a dark region below darkEnd and a bright one from brightStart on.
// Returns -2 for arguments that do not fit together and -1 without memory; in both cases t is
// still untouched.
int ScanBedAnalysis::FindRegionThresholdSet(int* h, int bins, unsigned char* t, int count, int split, int darkEnd,
                                            int brightStart) {
  if (h == nullptr || t == nullptr) return -2;
  const int minimumCount = 2 + (darkEnd != 0 ? 1 : 0) - (brightStart == bins ? 1 : 0);
  if (!(bins > count && bins >= 2 && count >= 1 && split >= 0 && split <= count && darkEnd >= 0 &&
        darkEnd < brightStart && brightStart <= bins && count >= minimumCount))
    return -2;
  // A split of 0 means there is no bright block: count - 1 entries are for dark valleys and the
  // last one is darkEnd.
  const int darkNeeded = split == 0 ? count - 1 : split - 1;
  const int brightNeeded = split == 0 ? 0 : count - split;
  int darkLimit = darkEnd, brightLimit = bins - brightStart - 1;
  if (darkEnd == 0) {
    darkLimit = 0;
  } else if (brightStart == bins) {
    darkLimit = darkEnd - 1;
    brightLimit = 0;
  }
  // Refuses a region with too few bins for its share, such as five dark entries wanted with
  // darkEnd at 3.
  if (darkNeeded > darkLimit || brightNeeded > brightLimit) return -2;

  AnalysisBuffer<unsigned char> marked = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(bins));
  if (!marked) return -1;
  std::fill(t, t + count, 0);
  std::fill(marked.get(), marked.get() + bins, 0);
  // Only strict minima count, so a flat floor such as 9, 4, 4, 9 marks nothing, and the first and
  // last bins are never marked.
  for (int j = 1; j <= bins - 2; ++j) marked[j] = h[j] < h[j - 1] && h[j] < h[j + 1] ? 1 : 0;
  // brightStart may equal bins, which is no valid bin, so it is stored as the last bin.
  auto clampEnd = [&](int v) { return ToByte(v >= bins ? bins - 1 : v); };

  // Dark side: the valleys below darkEnd.
  const int darkTo = std::min(darkEnd, bins);
  ThinValleys(marked.get(), 0, darkTo, darkNeeded, -1, darkEnd);
  int written = 0;
  for (int j = 0; j < darkTo && written < darkNeeded; ++j)
    if (marked[j]) t[written++] = ToByte(j);
  // Missing dark valleys are filled with the region's end: valleys 20 and 45 with three needed and
  // darkEnd 80 give 20, 45, 80.
  for (; written < darkNeeded; ++written) t[written] = clampEnd(darkEnd);

  // Bright side: the valleys from brightStart on, into the last entries.
  if (brightNeeded > 0) {
    unsigned char* block = t + (count - brightNeeded);
    int found = 0;
    for (int j = brightStart; j < bins; ++j) found += marked[j];
    if (found >= brightNeeded) {
      ThinValleys(marked.get(), brightStart, bins, brightNeeded, brightStart - 1, bins);
      int n = 0;
      for (int j = brightStart; j < bins && n < brightNeeded; ++j)
        if (marked[j]) block[n++] = ToByte(j);
    } else {
      int j = brightStart;
      for (int n = 0; n < brightNeeded - found; ++n) {
        while (j < bins && !marked[j]) ++j;
        if (j < bins) block[n] = ToByte(j++);
      }
      for (int n = brightNeeded - found; n < brightNeeded; ++n) block[n] = ToByte(bins - 1);
    }
  }

  if (split == 0) {
    t[count - 1] = clampEnd(darkEnd);
  } else if (split == 1) {
    t[0] = clampEnd(brightStart);
  } else {
    t[split - 2] = clampEnd(darkEnd);
    t[split - 1] = clampEnd(brightStart);
  }
  // A running maximum makes the set ascend, as a first-match look-up like CreateSingleThresholdMap
  // needs: 30, 20, 50 becomes 30, 30, 50.
  for (int i = 1; i < count; ++i) t[i] = std::max(t[i], t[i - 1]);
  return 0;
}

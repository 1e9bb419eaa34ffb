// The small preparation steps of the photo crop: the grey-threshold tweak
// for light lids, the smear length from run and gap statistics, hollowing a
// solid region to its outline, the low-threshold back-fill of the activity
// map and the foreground extent of an edge projection profile.
#include <cstddef>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Counts the runs of one row or column, `stride` bytes apart: black runs
// into `runs` and the run count, white gaps into `gaps`, lengths up to
// `longest` only. Other labels are stepped over one pixel at a time.
void CountRunsAndGaps(const unsigned char* line, int length, std::ptrdiff_t stride, unsigned char black,
                      unsigned char white, int longest, int* runs, int* gaps, long long& runCount) {
  int i = 0;
  while (i < length) {
    const unsigned char value = line[i * stride];
    if (value != black && value != white) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (end < length && line[end * stride] == value) ++end;
    const int len = end - i;
    if (value == black) {
      ++runCount;
      if (len <= longest) ++runs[len];
    } else if (len <= longest) {
      ++gaps[len];
    }
    i = end;
  }
}

double MeanLength(const int* histogram, int longest) {
  long long weighted = 0, count = 0;
  for (int len = 0; len <= longest; ++len) {
    weighted += static_cast<long long>(len) * histogram[len];
    count += histogram[len];
  }
  return count > 0 ? static_cast<double>(weighted) / static_cast<double>(count) : 0.0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvTweakThresholdIfNecessary(int* histogram, int bins, unsigned char& threshold) {
  if (histogram == nullptr || bins < 1) return 0;
  const int t = threshold;
  long long total = 0, below = 0;
  for (int i = 0; i < bins; ++i) {
    total += histogram[i];
    if (i < t) below += histogram[i];
  }
  if (total < 1 || static_cast<double>(below) / static_cast<double>(total) >= 0.03) return 0;

  // The emptiest bin between the darkest 3 % and the darkest 15 % of pixels.
  const int lo = ZudevoduvRoundedValue(static_cast<double>(total) * 0.03);
  const int hi = ZudevoduvRoundedValue(static_cast<double>(total) * 0.15);
  long long sum = 0;
  int a = -1;
  for (int i = 0; i < bins; ++i) {
    sum += histogram[i];
    if (sum >= lo) {
      a = i;
      break;
    }
  }
  int rangeEnd = 0;  // exclusive; 0 leaves the range empty
  if (a < 0) {
    a = 0;
  } else {
    for (int i = a + 1; i < bins; ++i) {
      sum += histogram[i];
      if (sum >= hi) {
        rangeEnd = i + 1;
        break;
      }
    }
  }
  int best = a;
  for (int i = a + 1; i < rangeEnd; ++i)
    if (histogram[i] < histogram[best]) best = i;
  threshold = static_cast<unsigned char>(best > 255 ? 255 : best);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvDetermineCropToRectangleSmearValuesBasedOnGapsAndRuns(unsigned char* map, int width,
                                                                                      int height,
                                                                                      int& horizontalSmear,
                                                                                      int& verticalSmear) {
  return SmearLengthFromGapsAndRuns(map, width, height, 4, horizontalSmear, verticalSmear);
}

int ZudevoduvAnalysis::SmearLengthFromGapsAndRuns(unsigned char* map, int width, int height, int fragmentationDivisor,
                                                  int& horizontalSmear, int& verticalSmear) {
  // A tenth of an inch at the mean resolution.
  int longest = ZudevoduvRoundedValue(0.05 * m_x_resolution + 0.05 * m_y_resolution);
  if (longest < 1) longest = 1;
  const std::size_t counters = static_cast<std::size_t>(longest) + 1;
  AnalysisBuffer<int> runs = MakeAnalysisBuffer<int>(counters);
  AnalysisBuffer<int> gaps = MakeAnalysisBuffer<int>(counters);
  if (!runs || !gaps) return -1;
  std::memset(runs.get(), 0, counters * sizeof(int));
  std::memset(gaps.get(), 0, counters * sizeof(int));

  long long black = 0, runCount = 0;
  if (map != nullptr && width > 0 && height > 0) {
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < n; ++i)
      if (map[i] == m_black_label) ++black;
    for (int y = 0; y < height; ++y)
      CountRunsAndGaps(map + static_cast<std::size_t>(y) * width, width, 1, m_black_label, m_white_label, longest,
                       runs.get(), gaps.get(), runCount);
    for (int x = 0; x < width; ++x)
      CountRunsAndGaps(map + x, height, width, m_black_label, m_white_label, longest, runs.get(), gaps.get(),
                       runCount);
  }

  const double meanRun = MeanLength(runs.get(), longest);
  const double meanGap = MeanLength(gaps.get(), longest);
  double s = 0.25 * longest;
  if (meanRun < meanGap) s += 2.0 * (meanGap - meanRun);
  if (meanRun < 0.5 * longest) s += (0.5 * longest - meanRun) * 0.5;

  // Many short runs for the black they hold: a fragmented map wants more
  // smearing, a compact one less.
  const double q = black > 0 ? static_cast<double>(runCount) * static_cast<double>(runCount) /
                                   (static_cast<double>(fragmentationDivisor) * static_cast<double>(black))
                             : 0.0;
  if (black == 0 || q < 1000.0) s *= 0.5;
  if (q > 4000.0) s *= 2.0;

  int result = ZudevoduvRoundedValue(s);
  if (result > longest / 2) result = longest / 2;
  horizontalSmear = result;
  verticalSmear = result;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvHollowOutScratchpad(unsigned char* pad, int width, int height, int xmin, int xmax,
                                                    int ymin, int ymax) {
  if (pad == nullptr || width < 1 || height < 1) return 0;
  if (xmin < 0) xmin = 0;
  if (ymin < 0) ymin = 0;
  if (xmax > width) xmax = width;
  if (ymax > height) ymax = height;
  if (xmin >= xmax || ymin >= ymax) return 0;

  // Rows: everything strictly between the row's first and last black pixel
  // is marked.
  for (int y = ymin; y < ymax; ++y) {
    unsigned char* row = pad + static_cast<std::size_t>(y) * width;
    int first = xmin;
    while (first < xmax && row[first] != m_black_label) ++first;
    if (first == xmax) continue;
    int last = xmax - 1;
    while (row[last] != m_black_label) --last;
    for (int x = first + 1; x < last; ++x) row[x] = m_mark_label;
  }
  // Columns: the span's ends become black, the marked pixels inside white.
  for (int x = xmin; x < xmax; ++x) {
    unsigned char* column = pad + x;
    auto at = [&](int y) -> unsigned char& { return column[static_cast<std::size_t>(y) * width]; };
    int first = ymin;
    while (first < ymax && at(first) == m_white_label) ++first;
    if (first == ymax) continue;
    int last = ymax - 1;
    while (at(last) == m_white_label) --last;
    for (int y = first + 1; y < last; ++y)
      if (at(y) != m_black_label) at(y) = m_white_label;
    at(first) = m_black_label;
    at(last) = m_black_label;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvBackfillEdgeMapWithLowThreshold(unsigned char* activity,
                                                                unsigned char& entropyThreshold) {
  if (activity == nullptr || m_number_of_pixels < 1 || m_gray == nullptr) return 0;
  // The darker the grey threshold, the lower the activity that counts as
  // busy: 8 at 208 and above, 32 at 64 and below.
  const int g = m_gray_threshold;
  int v;
  if (g <= 63) {
    v = 32;
  } else if (g >= 209) {
    v = 8;
  } else {
    v = 8 + static_cast<int>((208 - g) / 144.0 * 24.0 + 0.5);
    if (v < 8) v = 8;
    if (v > 32) v = 32;
  }
  if (v <= entropyThreshold) return 0;
  const std::size_t n = static_cast<std::size_t>(m_number_of_pixels);
  for (std::size_t i = 0; i < n; ++i) activity[i] = activity[i] < v ? m_white_label : m_black_label;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvFindLowThresholdAndExtentOfRawProjProfile(int* profile, int length, int otherSize,
                                                                          int& start, int& end, int& lowThreshold) {
  start = 0;
  end = length;
  lowThreshold = 0;
  const int levels = ZudevoduvRoundedValue(otherSize * 0.025);
  const int margin = ZudevoduvRoundedValue(m_resolution * 0.1);
  if (levels < 1 || profile == nullptr || length < 1) return 0;

  // run[k]: the longest stretch of entries at or below level k.
  AnalysisBuffer<int> run = MakeAnalysisBuffer<int>(static_cast<std::size_t>(levels));
  if (!run) return -1;
  for (int k = 0; k < levels; ++k) {
    int longestRun = 0, current = 0;
    for (int i = 0; i < length; ++i) {
      current = profile[i] <= k ? current + 1 : 0;
      if (current > longestRun) longestRun = current;
    }
    run[k] = longestRun;
  }
  int kStar = levels - 1;
  for (int k = 0; k < levels; ++k)
    if (run[k] == run[levels - 1]) {
      kStar = k;
      break;
    }
  if (kStar < levels - 1) lowThreshold = (levels + kStar) / 2;

  int first = -1, last = -1;
  for (int i = 0; i < length; ++i)
    if (profile[i] > lowThreshold) {
      if (first < 0) first = i;
      last = i;
    }
  // No entry above the low threshold: no foreground, and no band to cut
  // off either (the whole profile would be one gap and the extent would
  // come out inverted).
  if (first < 0) return 0;
  start = first;
  end = last + 1;

  // The longest gap inside the extent, the first one on ties.
  int gapLength = 0, gapStart = start, gapEnd = start;
  for (int i = start; i < end;) {
    if (profile[i] > kStar) {
      ++i;
      continue;
    }
    int j = i;
    while (j < end && profile[j] <= kStar) ++j;
    if (j - i > gapLength) {
      gapLength = j - i;
      gapStart = i;
      gapEnd = j;
    }
    i = j;
  }

  // A narrow band along either end, cut off from the rest by a gap at least
  // ten times as long within a tenth of an inch, is dropped.
  if (start <= 2 && gapStart <= margin) {
    const double ratio = gapStart == 0 ? 2.0 * gapLength : static_cast<double>(gapLength) / gapStart;
    if (ratio >= 10.0) start = gapEnd;
  }
  const int tail = length - gapEnd;
  if (end >= length - 2 && tail <= margin) {
    const double ratio = tail == 0 ? 2.0 * gapLength : static_cast<double>(gapLength) / tail;
    if (ratio >= 10.0) end = gapStart;
  }
  return 0;
}

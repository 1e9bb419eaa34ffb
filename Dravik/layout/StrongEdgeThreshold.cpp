/*
 * Finds the histogram bin from which lines count as strong edges. IterateStrongEdgeThreshold
 * lowers a cut-off from the top until it settles, and AdjustStrongEdgeThreshold is the separate
 * final step that corrects a cut-off by the number of lines it keeps. Both only read the
 * histogram.
 */
#include "Dravik/layout/StrongEdgeThreshold.h"

#include <cmath>

namespace layout {

namespace {
long long CountFrom(const int* histogram, int bins, int from) {
  long long s = 0;
  for (int i = from < 0 ? 0 : from; i < bins; ++i) s += histogram[i];
  return s;
}

// The highest bin at which the count from the top reaches `least`; 0 when
// none does.
int HighestBinReaching(const int* histogram, int bins, long long least) {
  long long s = 0;
  for (int i = bins - 1; i >= 0; --i) {
    s += histogram[i];
    if (s >= least) return i;
  }
  return 0;
}
}  // namespace

// With 100 bins, 10 lines in bin 2 and one in bin 50, the cut-off goes from 100 to 33 and then to
// 2; no line is left below it, so 2 is returned.
int IterateStrongEdgeThreshold(const int* histogram, int bins) {
  if (histogram == nullptr || bins < 1 || CountFrom(histogram, bins, 0) <= 5) return 0;
  int t = bins;
  for (;;) {
    double c = 0.0, sum = 0.0, sq = 0.0;
    for (int i = 0; i < t; ++i) {
      c += histogram[i];
      sum += static_cast<double>(i) * histogram[i];
      sq += static_cast<double>(i) * i * histogram[i];
    }
    if (c < 1.0) break;
    const double mean = sum / c;
    const double var = sq / c - mean * mean;
    const double sigma = var > 0.0 ? std::sqrt(var) : 0.0;
    int next = static_cast<int>(std::trunc(mean + 1.96 * sigma + 0.5));
    if (next < 1) next = 1;
    if (next >= t) break;
    // A cut that would exclude no further line ends the search with the older, higher t. Otherwise
    // t strictly falls, so the loop must end.
    bool empty = true;
    for (int i = next; i < t; ++i) empty = empty && histogram[i] == 0;
    if (empty) break;
    t = next;
  }
  return t;
}

int AdjustStrongEdgeThreshold(const int* histogram, int bins, int threshold) {
  if (histogram == nullptr || bins < 1) return threshold;
  int t = threshold;
  long long s = CountFrom(histogram, bins, t);
  if (s < 5) {
    t = HighestBinReaching(histogram, bins, 5);
    s = CountFrom(histogram, bins, t);
  }
  // Without the test of the total, a histogram of 14 lines or fewer would get 0 from
  // HighestBinReaching and be pulled down to 67. With enough lines, a threshold of 80 whose 15th
  // line lies in bin 60 becomes 67.
  if (t >= 67 && s <= 14 && CountFrom(histogram, bins, 0) > 14) {
    const int lower = HighestBinReaching(histogram, bins, 15);
    t = lower < 67 ? 67 : lower;
  }
  return t;
}

}  // namespace layout

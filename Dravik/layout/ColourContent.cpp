/*
 * Judges a region's colour by how far the counts of its three difference histograms stray from a
 * common central range. The mean of each histogram comes first: means far apart settle the matter
 * at once, otherwise they fix the bins lo ... hi - 1. What lies outside is then weighed as a
 * share, as an area and tail by tail, and the first test that holds names the step. Only a
 * wide-peak verdict can be taken back at the end.
 */
#include "Dravik/layout/ColourContent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace layout {

namespace {

// trunc(v + 0.5) within the int range; NaN gives 0.
int RoundHalfUp(double v) {
  const double r = std::trunc(v + 0.5);
  // NaN is the one value unequal to itself. It has to leave here, since both range tests below are
  // false for it and casting it to int is undefined.
  if (!(r == r)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// The counts of bins from ... to - 1 of one histogram.
std::int64_t Count(const int* h, int from, int to) {
  std::int64_t sum = 0;
  // Clamping both ends lets a caller pass a range reaching past the histogram; an empty or
  // reversed range counts 0.
  for (int i = std::max(from, 0); i < std::min(to, kDifferenceBins); ++i) sum += h[i];
  return sum;
}

// The same summed over the three histograms.
std::int64_t Counts(const int* const h[3], int from, int to) {
  return Count(h[0], from, to) + Count(h[1], from, to) + Count(h[2], from, to);
}

std::int64_t Outside(const int* const h[3], int lo, int hi) {
  return Counts(h, 0, lo) + Counts(h, hi, kDifferenceBins);
}

double Area(std::int64_t outside, int resolution) {
  // At 300 dots per inch, 22500 counts are 22500 / 90000 = 0.25 square inch. The counts come from
  // three histograms, so one pixel can add to the figure up to three times.
  if (resolution <= 0) return 0.0;
  const double r = static_cast<double>(resolution);
  return static_cast<double>(outside) / (r * r);
}

// The largest peak of one tail: bins from ... to - 1 of `h` copied into a
// new array. Returns 0, or -1 when memory runs out.
int TailPeak(const int* h, int from, int to, int& a, int& b, double& mass) {
  // Needs to > from. The bounds a and b come back relative to the copy, so a = 0 means bin `from`
  // of the histogram.
  const int n = to - from;
  AnalysisBuffer<double> tail = MakeAnalysisBuffer<double>(static_cast<std::size_t>(n));
  if (tail == nullptr) return -1;
  for (int i = 0; i < n; ++i) tail[i] = h[from + i];
  return mapkit::FindSingleLargestPeakInHistogram(tail.get(), n, 0, a, b, mass);
}

}  // namespace

HistogramStatistics CalculateHistogramStatistics(const int* histogram, int bins, int total) {
  HistogramStatistics s;
  if (histogram == nullptr || bins < 1) return s;
  double sum = 0.0;
  for (int i = 0; i < bins; ++i) sum += static_cast<double>(i) * histogram[i];
  const double mean = total != 0 ? sum / total : sum;
  s.mean = RoundHalfUp(mean);

  int largest = 0;
  for (int i = 0; i < bins; ++i)
    if (histogram[i] > largest) {
      largest = histogram[i];
      s.mode = i;
    }

  // Integer halving with a strict comparison picks the upper middle sample: for a total of 4 the
  // running sum must pass 2, which happens in the bin of the third sample.
  const std::int64_t half = total / 2;
  std::int64_t running = 0;
  for (int i = 0; i < bins; ++i) {
    running += histogram[i];
    if (running > half) {
      s.median = i;
      break;
    }
  }

  double squares = 0.0;
  for (int i = 0; i < bins; ++i) squares += (i - mean) * (i - mean) * histogram[i];
  const double spread = total > 1 ? std::sqrt(squares / (total - 1)) : squares;
  s.spread = RoundHalfUp(spread);
  return s;
}

int LargestPairwiseDifference(int a, int b, int c) {
  const std::int64_t ab = std::llabs(static_cast<std::int64_t>(a) - b);
  const std::int64_t bc = std::llabs(static_cast<std::int64_t>(b) - c);
  const std::int64_t ca = std::llabs(static_cast<std::int64_t>(c) - a);
  return static_cast<int>(std::min<std::int64_t>(std::max({ab, bc, ca}), std::numeric_limits<int>::max()));
}

void CentralRange(const int means[3], int& lo, int& hi) {
  const std::int64_t largest = std::max({means[0], means[1], means[2]});
  const std::int64_t smallest = std::min({means[0], means[1], means[2]});
  // Means of 250, 255 and 260 give lo = 220 and hi = 291. Before clamping the range holds 81 bins
  // less the spread of the means, so with the caller's limit of 41 at least 40 bins remain.
  lo = static_cast<int>(std::clamp<std::int64_t>(largest - 30 - 10, 0, kDifferenceBins));
  hi = static_cast<int>(std::clamp<std::int64_t>(smallest + 30 + 11, 0, kDifferenceBins));
}

void WidenRange(int& lo, int& hi) {
  lo = std::max(lo - 10, 0);
  hi = std::min(hi + 10, kDifferenceBins);
}

int DecideFromDifferenceHistograms(const int* const differences[3], int size, bool solid, int resolution,
                                   ColourVerdict& verdict) {
  verdict = ColourVerdict{};
  int means[3];
  for (int k = 0; k < 3; ++k) means[k] = CalculateHistogramStatistics(differences[k], kDifferenceBins, size).mean;
  if (LargestPairwiseDifference(means[0], means[1], means[2]) > 41) {
    verdict.colour = true;
    verdict.step = ColourStep::kDifferenceMeans;
    return 0;
  }
  auto decide = [&](ColourStep step) {
    if (verdict.colour) return;
    verdict.colour = true;
    verdict.step = step;
  };

  int lo = 0, hi = 0;
  CentralRange(means, lo, hi);
  const std::int64_t outside = Outside(differences, lo, hi);
  const std::int64_t inside = Counts(differences, lo, hi);
  const double share =
      outside >= 1 && inside >= 1 ? static_cast<double>(outside) / static_cast<double>(outside + inside) : 0.0;
  if (share >= 0.4) decide(ColourStep::kOutsideShare);
  if (Area(outside, resolution) >= 0.5) decide(ColourStep::kOutsideArea);
  if (!verdict.colour) {
    // The limit halves each time the range grows: at 300 dots per inch 45000 counts outside the
    // range, 22500 outside it widened by 10, or 11250 by 20 are enough. Copies are widened because
    // the tails below are still cut at lo and hi.
    int wideLo = lo, wideHi = hi;
    WidenRange(wideLo, wideHi);
    const double once = Area(Outside(differences, wideLo, wideHi), resolution);
    WidenRange(wideLo, wideHi);
    const double twice = Area(Outside(differences, wideLo, wideHi), resolution);
    if (once >= 0.25 || twice >= 0.125) decide(ColourStep::kWidenedArea);
  }

  if (size <= 0) return 0;
  for (int k = 0; k < 3; ++k) {
    verdict.tails[2 * k] = static_cast<double>(Count(differences[k], 0, lo)) / size;
    verdict.tails[2 * k + 1] = static_cast<double>(Count(differences[k], hi, kDifferenceBins)) / size;
  }

  bool wide = false;
  for (int k = 0; k < 3 && !verdict.colour; ++k) {
    // The upper tail of each histogram is looked at before its lower one.
    for (int upper = 1; upper >= 0 && !verdict.colour; --upper) {
      const double fraction = verdict.tails[2 * k + upper];
      // Small tails are passed over, and so are empty ones, which leaves TailPeak at least one bin
      // to copy.
      if (fraction < 0.05 || (upper == 1 ? hi > kDifferenceBins - 1 : lo <= 0)) continue;
      int a = 0, b = 0;
      double mass = 0.0;
      const int result = upper == 1 ? TailPeak(differences[k], hi, kDifferenceBins, a, b, mass)
                                    : TailPeak(differences[k], 0, lo, a, b, mass);
      if (result < 0) return result;
      // A peak of its own does not lean on the central range.
      const bool apart = upper == 1 ? a >= 1 : b < lo;
      if (apart && mass >= 0.4) {
        decide(ColourStep::kSeparatePeak);
      } else if (b - a >= 40 && solid) {
        decide(ColourStep::kWidePeak);
        wide = true;
      }
    }
  }

  for (double t : verdict.tails) verdict.tailSum += t;
  // The loop stops at its first decision, so a wide peak may rest on one tail of little more than
  // 0.05. Tails of 0.06 and 0.03 sum to 0.09 and withdraw it; 0.06 and 0.05 let it stand.
  if (wide && verdict.tailSum < 0.1) {
    verdict.colour = false;
    verdict.step = ColourStep::kNone;
  }
  if (!wide && verdict.tailSum >= 3 * 0.05) decide(ColourStep::kTails);
  return 0;
}

}  // namespace layout

// Histogram peak analysis: one integer histogram smoothed, cut into runs of
// bins above two levels, each run widened and then narrowed back to its
// core, the peaks that crowd each other pruned, and the result condensed
// into seven measures and a count. Intensity histograms (256 bins) and
// channel-difference histograms (511 bins) share the algorithm and differ
// in its constants.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Turns one raw histogram into peaks and measures in a fixed order: smoothing, flagging, run
// search, widening, narrowing, description, pruning, then sums over the peaks still marked
// significant. The smoothed copy decides where a peak lies, the raw counts how much it weighs. A
// peak's end_bin is exclusive until NarrowPeak makes it inclusive, and the steps after that rely
// on the inclusive form. Pruning removes nothing from the list; it clears the significant mark.
// The two Perform methods copy measures out only after a completed analysis.
constexpr unsigned char kHigh = 0x80;
constexpr unsigned char kLow = 0x40;
constexpr double kTiny = 0.000001;

// The constants that tell the two analyses apart.
struct PeakConstants {
  // The first two levels are shares of the smoothed sum, the third is a share of the raw total.
  // The run search relies on highLevel not being below lowLevel, so that a high bin carries the
  // low flag too.
  double highLevel, lowLevel, populatedLevel;
  bool dipsClearHighBins;
  int widening;
  double seedFactor, steepSeedFactor;
  double slopeFactor, steepSlopeFactor;
  bool capBelowSeed;
  int limitManyPeaks, limitFewPeaks;
  double acceptedMass;
  // With the constants below, only an intensity histogram with one or two runs can leave a peak
  // wider than this: 32 + 9 = 41 or 32 + 8 = 40 bins. Three runs allow 24 + 7 = 31, and the
  // difference analysis at most 40 + 9 = 49 of 64.
  int coreWindow;
  int tailGap;
};

constexpr PeakConstants kIntensity{0.01, 0.004, 0.004, false, 4, 0.04, 0.08, 0.01, 0.02, true, 24, 32, 0.7, 32, 4};
constexpr PeakConstants kDifference{0.005, 0.002, 0.002, true, 8, 0.03, 0.06, 0.01, 0.02, false, 32, 40, 0.75, 64, 8};

double SumOf(const double* v, int from, int to) {
  double s = 0.0;
  for (int i = from; i < to; ++i) s += v[i];
  return s;
}

// A negative `from` is clamped, but `to` is not, so callers must keep it within the array. A range
// that ends at or before its start sums to 0.
std::int64_t SumOf(const int* v, int from, int to) {
  std::int64_t s = 0;
  for (int i = std::max(from, 0); i < to; ++i) s += v[i];
  return s;
}

// Narrows one widened peak [start_bin, end_bin) to the stretch around its
// first acceptable seed bin, end inclusive; start_bin - 1 when none is
// accepted. `runningMax` and the two factors carry from peak to peak.
void NarrowPeak(PEAK& p, const double* smooth, const PeakConstants& c, int npeaks, double& runningMax,
                double& seedFactor, double& slopeFactor) {
  const int limit = npeaks >= 3 ? c.limitManyPeaks : c.limitFewPeaks;
  const int extra = std::max(0, 10 - npeaks);
  const int start = p.start_bin, end = p.end_bin;
  const double mass = SumOf(smooth, start, end);
  // The maximum covers this peak and those before it, so a small peak after a tall one is held to
  // the tall one's levels. Another visiting order would change the results.
  for (int i = start; i < end; ++i) runningMax = std::max(runningMax, smooth[i]);
  // Both factors are references, so after the first steep peak the steep values hold for the later
  // ones as well.
  if (p.steep) {
    seedFactor = c.steepSeedFactor;
    slopeFactor = c.steepSlopeFactor;
  }
  const double seed = mass * seedFactor;
  double half = 0.5 * runningMax;
  double floor = std::max(0.04 * runningMax, 1.0);
  const double slope = slopeFactor * runningMax;
  // The cap keeps both levels below any seed bin. With a mass of 1000, a maximum of 100 and a
  // factor of 0.04, seed is 40 and half would be 50, so half drops just under 40 while floor stays
  // at 4.
  if (c.capBelowSeed) {
    if (seed <= half) half = seed - kTiny;
    if (floor > seed) floor = seed - kTiny;
  }
  for (int i = start; i < end; ++i) {
    if (smooth[i] < seed) continue;
    int b = i + 1;
    while (b < end && smooth[b] >= half) ++b;
    int a = i;
    while (a - 1 >= start && smooth[a - 1] >= half) --a;
    // Too wide a body rejects this seed, not the peak; the search goes on with the next bin that
    // reaches seed.
    if (b - a > limit) continue;
    while (b < end && smooth[b] >= floor && smooth[b - 1] - smooth[b] >= slope) ++b;
    while (a - 1 >= start && smooth[a - 1] >= floor && smooth[a] - smooth[a - 1] >= slope) --a;
    // The flanks added since the first width test hold bins that fall by at least slope from one
    // to the next, so a flat shoulder ends them. They may use the extra allowance, which shrinks
    // as the number of runs grows.
    if (b - a > limit + extra) continue;
    if (SumOf(smooth, a, b) >= c.acceptedMass * mass) {
      p.start_bin = a;
      p.end_bin = b - 1;
      return;
    }
  }
  // An end one below the start gives DescribePeak a width of 0, hence no counts and no
  // significance.
  p.end_bin = start - 1;
}

// Size, counts and core of a narrowed peak.
void DescribePeak(PEAK& p, const int* histogram, int total, const PeakConstants& c) {
  p.n_bins = p.end_bin - p.start_bin + 1;
  p.n_counts = p.n_bins > 0 ? static_cast<int32_t>(SumOf(histogram, p.start_bin, p.end_bin + 1)) : 0;
  p.fraction = static_cast<double>(p.n_counts) / total;
  p.core_start_bin = p.start_bin;
  p.core_end_bin = p.end_bin;
  p.core_fraction = p.fraction;
  if (p.n_bins > c.coreWindow) {
    std::int64_t window = SumOf(histogram, p.start_bin, p.start_bin + c.coreWindow), best = window;
    int bestStart = p.start_bin;
    // For bins 100 to 139 and a window of 32, s stops at 108, whose window closes on bin 139. Only
    // a larger sum moves the core, so the leftmost of equal windows wins.
    for (int s = p.start_bin + 1; s <= p.end_bin - c.coreWindow + 1; ++s) {
      window += histogram[s + c.coreWindow - 1] - histogram[s - 1];
      if (window > best) {
        best = window;
        bestStart = s;
      }
    }
    p.core_start_bin = bestStart;
    p.core_end_bin = bestStart + c.coreWindow - 1;
    p.core_fraction = static_cast<double>(best) / total;
  }
  p.significant = p.core_fraction >= 0.025 ? 1 : 0;
}

// One walk of the pruning: chains of significant neighbours that touch
// (`strict` false: end ≥ next start) or overlap (true: end > next start).
template <typename Settle>
void WalkPeakChains(PEAK* peaks, int npeaks, bool strict, Settle settle) {
  // Reads entry j + 1, so j must stay below npeaks - 1. An insignificant peak breaks a chain even
  // if its neighbours overlap each other.
  auto linked = [&](int j) {
    return peaks[j].significant != 0 && peaks[j + 1].significant != 0 &&
           (strict ? peaks[j].end_bin > peaks[j + 1].start_bin : peaks[j].end_bin >= peaks[j + 1].start_bin);
  };
  int i = 0;
  while (i < npeaks - 1) {
    if (!linked(i)) {
      ++i;
      continue;
    }
    // Touching: the first of an equal pair is the best; overlapping: the
    // second unless the first is strictly stronger.
    int best = strict ? (peaks[i].core_fraction > peaks[i + 1].core_fraction ? i : i + 1)
                      : (peaks[i + 1].core_fraction > peaks[i].core_fraction ? i + 1 : i);
    int last = i + 1;
    while (last < npeaks - 1 && linked(last)) {
      ++last;
      if (peaks[last].core_fraction > peaks[best].core_fraction) best = last;
    }
    settle(i, last, best);
    // Resuming past the chain lets settle clear marks inside it without affecting how later chains
    // are found.
    i = last + 1;
  }
}

}  // namespace

int ScanBedAnalysis::CheckApposedAndOverlappedPeaks(PEAK* peaks, int npeaks, int nbins) {
  if (peaks == nullptr || npeaks < 2) return 0;
  const int wide = nbins == 511 ? 48 : 32, narrow = nbins == 511 ? 24 : 16;
  WalkPeakChains(peaks, npeaks, false, [&](int first, int last, int best) {
    // Above wide only the best peak stays. Up to narrow, those with a core share of at least 0.05
    // stay, so even the best can go. In between, the best and the steep ones stay: intensity peaks
    // 40 to 50 and 50 to 62 span 22, and the weaker survives only if steep.
    const int span = peaks[last].end_bin - peaks[first].start_bin;
    for (int k = first; k <= last; ++k) {
      if (span > wide) {
        if (k != best) peaks[k].significant = 0;
      } else if (span <= narrow) {
        if (peaks[k].core_fraction < 0.05) peaks[k].significant = 0;
      } else if (k != best && peaks[k].steep == 0) {
        peaks[k].significant = 0;
      }
    }
  });
  // Works on the marks the first walk left. Peaks that share a single bin, such as 40 to 50 and 50
  // to 62, both pass here because 50 > 50 fails.
  WalkPeakChains(peaks, npeaks, true, [&](int first, int last, int best) {
    for (int k = first; k <= last; ++k)
      if (k != best) peaks[k].significant = 0;
  });
  return 0;
}

int ScanBedAnalysis::AnalyseHistogramPeaks(bool subtraction, int* histogram, int nbins, int total,
                                           HistogramPeakAnalysis& result) {
  result = HistogramPeakAnalysis{};
  double* m = result.m;
  int& significant = result.significant;
  int& npeaks = result.npeaks;
  AnalysisBuffer<PEAK>& list = result.peaks;
  // Refused input returns 0 just as success does; result.analysed, set at the very end, tells them
  // apart.
  if (histogram == nullptr || total <= 99 || nbins < 5) return 0;
  const PeakConstants& c = subtraction ? kDifference : kIntensity;
  AnalysisBuffer<unsigned char> flags = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(nbins));
  AnalysisBuffer<double> smooth = MakeAnalysisBuffer<double>(static_cast<std::size_t>(nbins));
  if (flags == nullptr || smooth == nullptr) return -1;

  // Smoothing: the mean of the bins within two places, fewer at the ends.
  double window = 0.0;
  for (int i = 0; i <= 2; ++i) window += histogram[i];
  for (int i = 0; i < nbins; ++i) {
    // Bins 0 to 2 are already in the window, so bin 0 adds nothing. Bin 0 averages three bins, bin
    // 1 four and bin 2 five.
    if (i + 2 < nbins && i > 0) window += histogram[i + 2];
    if (i - 3 >= 0) window -= histogram[i - 3];
    const int lo = std::max(i - 2, 0), hi = std::min(i + 2, nbins - 1);
    smooth[i] = window / (hi - lo + 1);
  }

  // Levels and dips.
  const double S = SumOf(smooth.get(), 0, nbins);
  const int high = RoundedValue(c.highLevel * S), low = RoundedValue(c.lowLevel * S);
  const int populated = RoundedValue(c.populatedLevel * total);
  for (int i = 0; i < nbins; ++i)
    flags[i] = static_cast<unsigned char>((smooth[i] >= high ? kHigh : 0) | (smooth[i] >= low ? kLow : 0));
  for (int i = 1; i <= nbins - 2; ++i) {
    const bool candidate = c.dipsClearHighBins ? (flags[i] & kLow) != 0 : flags[i] == kLow;
    // The comparison uses smooth, not flags, so clearing one dip cannot influence the test of the
    // next bin.
    if (candidate && smooth[i] < smooth[i - 1] && smooth[i] < smooth[i + 1]) flags[i] = 0;
  }

  // Runs: a bin at the high level starts a steep run of high bins, one at
  // the low level only a run of low bins (the high ones included).
  auto runEnd = [&](int i, unsigned char& mask) {
    // Flags low, low, high, high, low make one shallow run of five. High, high, low, low make a
    // steep run of two and then a low run of two.
    mask = (flags[i] & kHigh) != 0 ? kHigh : kLow;
    int j = i;
    while (j < nbins && (flags[j] & mask) != 0) ++j;
    return j;
  };
  // This counting pass sizes the list, so it must step exactly like the filling pass below, with
  // the flags unchanged in between.
  for (int i = 0; i < nbins;) {
    unsigned char mask = 0;
    if (flags[i] == 0) {
      ++i;
      continue;
    }
    i = runEnd(i, mask);
    ++npeaks;
  }
  result.runs = npeaks;
  if (npeaks > 0) {
    list = MakeAnalysisBuffer<PEAK>(static_cast<std::size_t>(npeaks));
    if (list == nullptr) return -1;
  }
  for (int i = 0, k = 0; i < nbins;) {
    if (flags[i] == 0) {
      ++i;
      continue;
    }
    unsigned char mask = 0;
    const int end = runEnd(i, mask);
    PEAK p{};
    p.start_bin = i;
    p.end_bin = end;
    p.steep = mask == kHigh ? 1 : 0;
    list[k++] = p;
    i = end;
  }

  // Widening over bins without the blocking flags.
  for (int k = 0; k < npeaks; ++k) {
    PEAK& p = list[k];
    // A steep peak may spread over low bins; the others stop at any flagged bin. A cleared dip
    // blocks neither, so two runs split by a dip can grow into each other.
    const unsigned char mask = p.steep ? kHigh : static_cast<unsigned char>(kHigh | kLow);
    for (int n = 0; n < c.widening && p.start_bin > 0 && (flags[p.start_bin - 1] & mask) == 0; ++n) --p.start_bin;
    for (int n = 0; n < c.widening && p.end_bin < nbins && (flags[p.end_bin] & mask) == 0; ++n) ++p.end_bin;
  }

  int populatedBins = 0;
  for (int i = 0; i < nbins; ++i)
    if (histogram[i] >= populated) ++populatedBins;
  m[5] = static_cast<double>(populatedBins) / nbins;

  double runningMax = 0.0, seedFactor = c.seedFactor, slopeFactor = c.slopeFactor;
  for (int k = 0; k < npeaks; ++k) {
    NarrowPeak(list[k], smooth.get(), c, npeaks, runningMax, seedFactor, slopeFactor);
    DescribePeak(list[k], histogram, total, c);
  }

  status = CheckApposedAndOverlappedPeaks(list.get(), npeaks, nbins);
  if (status == -1) return -1;

  // Measures over the significant peaks.
  double m1 = 0.0, m2 = 0.0;
  int lo = nbins - 1, hi = 0;
  significant = 0;
  for (int k = 0; k < npeaks; ++k) {
    const PEAK& p = list[k];
    if (p.significant == 0) continue;
    ++significant;
    m1 += p.core_fraction;
    m2 += p.core_end_bin - p.core_start_bin + 1;
    lo = std::min(lo, p.core_start_bin);
    hi = std::max(hi, p.core_end_bin);
  }
  m[0] = m1;
  m[1] = m2 / nbins;
  const double outside = static_cast<double>(SumOf(histogram, 0, lo) + SumOf(histogram, hi + 1, nbins));
  // With cores holding 0.5 and 0.3 of the counts and 0.05 outside them, 0.15 is left for the bins
  // between the cores.
  m[2] = 1.0 - m1 - outside / total;
  // With lo at 60 and a gap of 4, bins 0 to 55 count. A gap that reaches past the histogram's end
  // gives an empty sum.
  const double left = static_cast<double>(SumOf(histogram, 0, lo - c.tailGap)) / total;
  const double right = static_cast<double>(SumOf(histogram, hi + c.tailGap + 1, nbins)) / total;
  m[3] = std::max(left, right);
  m[4] = left + right;

  // The two leading peaks by counts, the earlier on equal counts.
  m[6] = m1;
  if (significant >= 3) {
    int first = -1, second = -1;
    for (int k = 0; k < npeaks; ++k)
      if (list[k].significant != 0 && (first < 0 || list[k].n_counts > list[first].n_counts)) first = k;
    for (int k = 0; k < npeaks; ++k)
      if (k != first && list[k].significant != 0 && (second < 0 || list[k].n_counts > list[second].n_counts))
        second = k;
    // The ranking uses the counts of the whole narrowed peaks, the sum only their cores.
    m[6] = list[first].core_fraction + list[second].core_fraction;
  }
  result.analysed = true;
  return 0;
}

int ScanBedAnalysis::PerformHistogramAnalysis(int* histogram, int nbins, int total, double& m1, double& m2,
                                              double& m3, double& m4, double& m5, double& m6, double& m7,
                                              int& count) {
  HistogramPeakAnalysis r;
  const int result = AnalyseHistogramPeaks(false, histogram, nbins, total, r);
  // On failure or refusal the outputs keep the caller's values, and a refusal still returns 0.
  if (result != 0 || !r.analysed) return result;
  m1 = r.m[0], m2 = r.m[1], m3 = r.m[2], m4 = r.m[3], m5 = r.m[4], m6 = r.m[5], m7 = r.m[6];
  count = r.significant;
  return 0;
}

int ScanBedAnalysis::PerformSubtractionHistogramAnalysis(int* histogram, int nbins, int total, double& m1,
                                                         double& m2, double& m3, double& m4, double& m5, double& m6,
                                                         int& count) {
  HistogramPeakAnalysis r;
  const int result = AnalyseHistogramPeaks(true, histogram, nbins, total, r);
  if (result != 0 || !r.analysed) return result;
  m1 = r.m[0], m2 = r.m[1], m3 = r.m[2], m4 = r.m[3], m5 = r.m[4], m6 = r.m[5];
  // Here the count is the number of runs before narrowing and pruning, not the number of
  // significant peaks.
  count = r.runs;
  return 0;
}

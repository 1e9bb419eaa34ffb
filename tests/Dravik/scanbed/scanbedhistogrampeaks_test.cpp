#include <gtest/gtest.h>

#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"

namespace {

using dravik_test::FailEachAllocationInTurn;

// A histogram of `bins` zeros with the given (bin, count) spikes.
std::vector<int> Spikes(int bins, std::initializer_list<std::pair<int, int>> spikes) {
  std::vector<int> h(static_cast<std::size_t>(bins), 0);
  for (auto [bin, count] : spikes) h[static_cast<std::size_t>(bin)] += count;
  return h;
}

struct Measures {
  double m[7] = {-1, -1, -1, -1, -1, -1, -1};
  int count = -1;
};

Measures Analyse(ScanBedAnalysis& a, std::vector<int>& h, int total) {
  Measures r;
  EXPECT_EQ(a.PerformHistogramAnalysis(h.data(), static_cast<int>(h.size()), total, r.m[0], r.m[1], r.m[2], r.m[3],
                                       r.m[4], r.m[5], r.m[6], r.count),
            0);
  return r;
}

// The peak records one analysis keeps.
struct Peaks {
  std::vector<PEAK> list;
  int significant = 0, runs = 0;
  bool analysed = false;
};

Peaks PeaksOf(ScanBedAnalysis& a, std::vector<int>& h, int total, bool subtraction = false) {
  Peaks r;
  ScanBedAnalysis::HistogramPeakAnalysis result;
  EXPECT_EQ(a.AnalyseHistogramPeaks(subtraction, h.data(), static_cast<int>(h.size()), total, result), 0);
  r.list.assign(result.peaks.get(), result.peaks.get() + result.npeaks);
  r.significant = result.significant;
  r.runs = result.runs;
  r.analysed = result.analysed;
  return r;
}

TEST(ScanBedHistogramPeaks, OneSpikeIsOneSteepPeakNarrowedToItsSmoothedBins) {
  ScanBedAnalysis a;
  std::vector<int> h = Spikes(256, {{100, 1000}});
  const Measures r = Analyse(a, h, 1000);
  EXPECT_DOUBLE_EQ(r.m[0], 1.0);
  EXPECT_DOUBLE_EQ(r.m[1], 5.0 / 256);
  EXPECT_DOUBLE_EQ(r.m[2], 0.0);
  EXPECT_DOUBLE_EQ(r.m[3], 0.0);
  EXPECT_DOUBLE_EQ(r.m[4], 0.0);
  EXPECT_DOUBLE_EQ(r.m[5], 1.0 / 256);
  EXPECT_DOUBLE_EQ(r.m[6], 1.0);
  EXPECT_EQ(r.count, 1);

  const Peaks p = PeaksOf(a, h, 1000);
  ASSERT_EQ(p.list.size(), 1u);
  const PEAK& k = p.list[0];
  EXPECT_EQ(k.steep, 1);
  EXPECT_EQ(k.start_bin, 98);
  EXPECT_EQ(k.end_bin, 102);
  EXPECT_EQ(k.n_bins, 5);
  EXPECT_EQ(k.n_counts, 1000);
  EXPECT_EQ(k.core_start_bin, 98);
  EXPECT_EQ(k.core_end_bin, 102);
  EXPECT_EQ(k.significant, 1);
}

TEST(ScanBedHistogramPeaks, TooSmallAPopulationOrTooFewBinsWritesNothing) {
  ScanBedAnalysis a;
  std::vector<int> h = Spikes(256, {{100, 100}});
  struct Case {
    const char* what;
    int* histogram;
    int bins;
    int total;
  } cases[] = {
      {"total 99 of a sum of 100", h.data(), 256, 99},
      {"no bins", h.data(), 0, 1000},
      {"four bins", h.data(), 4, 1000},
      {"no histogram", nullptr, 256, 1000},
  };
  for (const Case& c : cases) {
    Measures r;
    EXPECT_EQ(a.PerformHistogramAnalysis(c.histogram, c.bins, c.total, r.m[0], r.m[1], r.m[2], r.m[3], r.m[4],
                                         r.m[5], r.m[6], r.count),
              0)
        << c.what;
    for (double v : r.m) EXPECT_EQ(v, -1) << c.what;
    EXPECT_EQ(r.count, -1) << c.what;
    double m[6] = {-1, -1, -1, -1, -1, -1};
    int count = -1;
    EXPECT_EQ(a.PerformSubtractionHistogramAnalysis(c.histogram, c.bins, c.total, m[0], m[1], m[2], m[3], m[4], m[5],
                                                    count),
              0)
        << c.what;
    for (double v : m) EXPECT_EQ(v, -1) << c.what;
    EXPECT_EQ(count, -1) << c.what;
  }
}

TEST(ScanBedHistogramPeaks, NoSignificantPeakCountsOutsideAndTailsFromTheDefaultSpan) {
  // Four counts in every bin: one flat run whose narrowing finds no seed, so
  // no peak is significant and the span stays lo = 255, hi = 0.
  ScanBedAnalysis a;
  std::vector<int> h(256, 4);
  const Measures r = Analyse(a, h, 1024);
  EXPECT_EQ(r.count, 0);
  EXPECT_DOUBLE_EQ(r.m[0], 0.0);
  EXPECT_DOUBLE_EQ(r.m[1], 0.0);
  // Outside: bins 0 ... 254 and 1 ... 255; tails: 0 ... 250 and 5 ... 255.
  EXPECT_DOUBLE_EQ(r.m[2], 1.0 - 2040.0 / 1024);
  EXPECT_DOUBLE_EQ(r.m[3], 1004.0 / 1024);
  EXPECT_DOUBLE_EQ(r.m[4], 2008.0 / 1024);
  EXPECT_DOUBLE_EQ(r.m[5], 1.0);
  EXPECT_DOUBLE_EQ(r.m[6], 0.0);
}

TEST(ScanBedHistogramPeaks, ThreeSignificantPeaksGiveTheTwoLargestByCountsAsM7) {
  ScanBedAnalysis a;
  std::vector<int> h = Spikes(256, {{40, 300}, {120, 600}, {200, 100}});
  const Measures r = Analyse(a, h, 1000);
  EXPECT_EQ(r.count, 3);
  EXPECT_DOUBLE_EQ(r.m[0], 1.0);
  EXPECT_DOUBLE_EQ(r.m[6], 0.9);
  // Two peaks: m7 is m1.
  std::vector<int> two = Spikes(256, {{40, 300}, {120, 600}});
  const Measures t = Analyse(a, two, 1000);
  EXPECT_EQ(t.count, 2);
  EXPECT_DOUBLE_EQ(t.m[6], t.m[0]);
  EXPECT_DOUBLE_EQ(t.m[0], 0.9);
}

// Peak B, a broad triangle about bin 150, after a tall peak A about bin 50
// with the same height and population in both variants: A steep (its run
// starts at the high level) or not (a low shoulder starts its run).
std::vector<int> TallPeakThenTriangle(bool steepFirst) {
  std::vector<int> h = steepFirst ? Spikes(256, {{50, 1030}}) : Spikes(256, {{46, 60}, {50, 970}});
  for (int d = -19; d <= 19; ++d) h[static_cast<std::size_t>(150 + d)] += 60 - 3 * (d < 0 ? -d : d);
  return h;
}

std::vector<int> TriangleAlone() {
  std::vector<int> h(256, 0);
  for (int d = -19; d <= 19; ++d) h[static_cast<std::size_t>(150 + d)] += 60 - 3 * (d < 0 ? -d : d);
  return h;
}

TEST(ScanBedHistogramPeaks, ASteepPeakRaisesTheSeedOfEveryLaterPeak) {
  ScanBedAnalysis a;
  std::vector<int> gentle = TallPeakThenTriangle(false), steep = TallPeakThenTriangle(true);
  const Peaks g = PeaksOf(a, gentle, 2230), s = PeaksOf(a, steep, 2230);
  ASSERT_EQ(g.list.size(), 2u);
  ASSERT_EQ(s.list.size(), 2u);
  EXPECT_EQ(g.list[0].steep, 0);
  EXPECT_EQ(s.list[0].steep, 1);
  // Seed factor 0.04: the triangle (1200 counts, smoothed top near 59) has
  // seed bins above 48 and keeps its core.
  EXPECT_EQ(g.list[1].significant, 1);
  EXPECT_GT(g.list[1].n_bins, 0);
  // Seed factor 0.08 after the steep peak: a seed of 96 that no bin reaches.
  EXPECT_EQ(s.list[1].end_bin, s.list[1].start_bin - 1);
  EXPECT_EQ(s.list[1].n_counts, 0);
  EXPECT_EQ(s.list[1].significant, 0);
}

TEST(ScanBedHistogramPeaks, TheRunningMaximumCarriesToLaterPeaks) {
  // After a tall peak the triangle's floor is 0.04 of the tall height, so
  // its tails stop higher than when it stands alone.
  ScanBedAnalysis a;
  std::vector<int> after = TallPeakThenTriangle(false), alone = TriangleAlone();
  const Peaks p = PeaksOf(a, after, 2230), q = PeaksOf(a, alone, 1200);
  ASSERT_EQ(p.list.size(), 2u);
  ASSERT_EQ(q.list.size(), 1u);
  EXPECT_GT(p.list[1].n_bins, 0);
  EXPECT_LT(p.list[1].n_bins, q.list[0].n_bins);
}

// Two narrowed peaks for the pruning: [s0, e0] and [s1, e1].
std::vector<PEAK> Pair(int s0, int e0, double f0, int steep0, int s1, int e1, double f1, int steep1) {
  PEAK a{}, b{};
  a.start_bin = a.core_start_bin = s0;
  a.end_bin = a.core_end_bin = e0;
  a.core_fraction = a.fraction = f0;
  a.steep = steep0;
  a.significant = 1;
  b.start_bin = b.core_start_bin = s1;
  b.end_bin = b.core_end_bin = e1;
  b.core_fraction = b.fraction = f1;
  b.steep = steep1;
  b.significant = 1;
  return {a, b};
}

TEST(ScanBedHistogramPeaks, PruningOfTouchingAndOverlappingPeaks) {
  struct Case {
    const char* what;
    std::vector<PEAK> peaks;
    int bins;
    int keepFirst, keepSecond;
  } cases[] = {
      // Touching (sharing bin 110), spanning 20: between narrow and wide.
      {"span 20, weaker steep", Pair(100, 110, 0.3, 1, 110, 120, 0.1, 1), 256, 1, 1},
      {"span 20, weaker not steep", Pair(100, 110, 0.3, 1, 110, 120, 0.1, 0), 256, 1, 0},
      {"span 20, equal: the first is best", Pair(100, 110, 0.2, 0, 110, 120, 0.2, 0), 256, 1, 0},
      // Within the narrow span only peaks of 0.05 or more stay.
      {"span 16, both weak", Pair(100, 108, 0.04, 1, 108, 116, 0.03, 1), 256, 0, 0},
      {"span 16, one strong", Pair(100, 108, 0.06, 0, 108, 116, 0.03, 1), 256, 1, 0},
      // Beyond the wide span only the best stays.
      {"span 40 of 256 bins", Pair(100, 120, 0.1, 1, 120, 140, 0.3, 1), 256, 0, 1},
      {"span 40 of 511 bins: between 24 and 48", Pair(100, 120, 0.1, 1, 120, 140, 0.3, 1), 511, 1, 1},
      // Overlapping: only the best, steep or not; on equal ones the second.
      {"overlap, weaker steep", Pair(100, 112, 0.3, 1, 110, 120, 0.1, 1), 256, 1, 0},
      {"overlap, equal: the second is best", Pair(100, 112, 0.2, 1, 110, 120, 0.2, 1), 256, 0, 1},
      {"apart", Pair(100, 110, 0.3, 0, 111, 120, 0.1, 0), 256, 1, 1},
  };
  ScanBedAnalysis a;
  for (Case& c : cases) {
    EXPECT_EQ(a.CheckApposedAndOverlappedPeaks(c.peaks.data(), 2, c.bins), 0) << c.what;
    EXPECT_EQ(c.peaks[0].significant, c.keepFirst) << c.what;
    EXPECT_EQ(c.peaks[1].significant, c.keepSecond) << c.what;
  }
}

TEST(ScanBedHistogramPeaks, ATouchingChainKeepsItsStrongestPeak) {
  // Three touching peaks over 36 bins: only the middle, strongest one stays.
  std::vector<PEAK> p = Pair(100, 112, 0.1, 1, 112, 124, 0.4, 1);
  PEAK c = p[1];
  c.start_bin = c.core_start_bin = 124;
  c.end_bin = c.core_end_bin = 136;
  c.core_fraction = 0.3;
  p.push_back(c);
  ScanBedAnalysis a;
  a.CheckApposedAndOverlappedPeaks(p.data(), 3, 256);
  EXPECT_EQ(p[0].significant, 0);
  EXPECT_EQ(p[1].significant, 1);
  EXPECT_EQ(p[2].significant, 0);
}

TEST(ScanBedHistogramPeaks, TheDifferenceTwinCountsTheRunsBeforePruning) {
  // A spike and a faint bump: two runs, of which the bump narrows to nothing.
  ScanBedAnalysis a;
  std::vector<int> h = Spikes(511, {{255, 1000}, {400, 12}});
  double m[6] = {};
  int count = -1;
  EXPECT_EQ(a.PerformSubtractionHistogramAnalysis(h.data(), 511, 1012, m[0], m[1], m[2], m[3], m[4], m[5], count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(m[0], 1000.0 / 1012);
  const Peaks p = PeaksOf(a, h, 1012, true);
  EXPECT_EQ(p.runs, 2);
  EXPECT_EQ(p.significant, 1);
  // The intensity form on the same counts reports significant peaks only.
  std::vector<int> g = Spikes(256, {{100, 1000}, {200, 12}});
  EXPECT_EQ(Analyse(a, g, 1012).count, 1);
}

TEST(ScanBedHistogramPeaks, EveryAllocationFailureReturnsMinusOne) {
  std::vector<int> h = Spikes(256, {{40, 300}, {120, 600}, {200, 100}});
  ScanBedAnalysis a;
  const int passed = FailEachAllocationInTurn([&](int) {
    Measures r;
    return a.PerformHistogramAnalysis(h.data(), 256, 1000, r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6],
                                      r.count);
  });
  EXPECT_EQ(passed, 4);
}

}  // namespace

/*
 * Checks sample statistics and a 256-bin histogram against values worked out by hand. Moments,
 * percentiles, entropy and smoothing are compared exactly or within rounding, while peak tops and
 * thresholds are only held to ranges, since smoothing and the shape of the data move them. Each
 * test builds its own objects, so no order between the tests matters. AddBump supplies the rounded
 * hills for the peak and threshold tests.
 */
#include "Dravik/toolkit/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A bump of `height` × (1 − (d / halfWidth)²) about `centre`.
void AddBump(CHistogram& h, int centre, int halfWidth, int height) {
  // The two outermost bins get a share of 0, so a bump of half width 12 about 60 fills bins 49 to
  // 71. Counts are cut to whole numbers: at height 400 and d = 6 the share is 1 - 36/144 = 0.75,
  // or 300.
  for (int d = -halfWidth; d <= halfWidth; ++d) {
    const double share = 1.0 - static_cast<double>(d) * d / (static_cast<double>(halfWidth) * halfWidth);
    h.IncrementCount(centre + d, static_cast<int>(height * share));
  }
}

TEST(CStats, MomentsAndMedian) {
  CStats empty;
  EXPECT_EQ(empty.Mean(), 0.0);
  EXPECT_EQ(empty.StandardDeviation(), 0.0);
  EXPECT_EQ(empty.Median(), 0);

  CStats one;
  one.AddValue(7);
  EXPECT_EQ(one.Mean(), 7.0);
  // A single sample must not lead to a division by n - 1 = 0.
  EXPECT_EQ(one.StandardDeviation(), 0.0);
  EXPECT_EQ(one.Median(), 7);

  CStats four;
  for (int v : {4, 2, 1, 3}) four.AddValue(v);
  EXPECT_EQ(four.Median(), 3);  // index 2 of the sorted samples
  EXPECT_DOUBLE_EQ(four.Mean(), 2.5);
  // The squared distances from 2.5 add up to 5 and are divided by n - 1 = 3, not by 4.
  EXPECT_NEAR(four.StandardDeviation(), std::sqrt(5.0 / 3.0), 1e-12);

  CStats repeated;
  repeated.AddValue(-5, 3);
  repeated.AddValue(9, 0);  // adds nothing
  EXPECT_EQ(repeated.Count(), 3.0);
  EXPECT_EQ(repeated.Median(), -5);

  four += repeated;  // samples 1 2 3 4 −5 −5 −5
  EXPECT_EQ(four.Count(), 7.0);
  // The sum is 10 - 15 = -5 over 7 samples. Sorted, they run -5 -5 -5 1 2 3 4, and index 7 / 2 = 3
  // holds 1.
  EXPECT_DOUBLE_EQ(four.Mean(), -5.0 / 7.0);
  EXPECT_EQ(four.Median(), 1);
}

TEST(CHistogram, EmptyAndSingleBin) {
  CHistogram empty;
  EXPECT_EQ(empty.Mean(), 0.0);
  EXPECT_EQ(empty.StandardDeviation(), 0.0);
  EXPECT_EQ(empty.Percentile(50), 0);
  EXPECT_EQ(empty.Entropy(), 0.0);
  EXPECT_EQ(empty.PearsonSkew(), 0.0);
  EXPECT_EQ(empty.FindPercentile(0, 255), 0);
  EXPECT_TRUE(empty.FindPeaks().empty());

  // Both end bins are tried along with an inner one, to catch a range that leaves out bin 0 or bin
  // 255.
  for (int b : {0, 77, 255}) {
    CHistogram h;
    h.IncrementCount(b, 40);
    EXPECT_DOUBLE_EQ(h.Mean(), b);
    EXPECT_EQ(h.StandardDeviation(), 0.0);
    EXPECT_EQ(h.Percentile(50), b);
    EXPECT_EQ(h.Entropy(), 0.0);
    EXPECT_EQ(h.PearsonSkew(), 0.0);
    // With two arguments the upper bin is included: the data in bin 255 count. The form with one
    // argument stops below its bound.
    EXPECT_EQ(h.FindPercentile(0, 255), 100);
  }
}

TEST(CHistogram, PercentilesMomentsAndShares) {
  CHistogram h;
  h.IncrementCount(10, 50);
  h.IncrementCount(20, 50);
  h.IncrementCount(300, 5);  // outside: nothing
  EXPECT_EQ(h.Total(), 100.0);
  // After bin 10 the running sum is exactly 50, which does not pass 50, so the answer is the next
  // filled bin; 49 is passed at bin 10 already.
  EXPECT_EQ(h.Percentile(50), 20);  // the running sum must pass half strictly
  EXPECT_EQ(h.Percentile(49), 10);
  EXPECT_EQ(h.Median(), 20);
  EXPECT_EQ(h.Percentile(100), 0);  // never passed
  EXPECT_EQ(h.FindPercentile(0, 255), 100);
  EXPECT_EQ(h.FindPercentile(20), 50);  // bins 0..19
  EXPECT_EQ(h.FindPercentile(21), 100);
  EXPECT_EQ(h.FindPercentile(15, 255), 50);
  EXPECT_NEAR(h.Entropy(), std::log(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(h.Mean(), 15.0);
  // All 100 counts lie 5 away from the mean: 100 × 25 = 2500, divided by 99.
  EXPECT_NEAR(h.StandardDeviation(), std::sqrt(2500.0 / 99.0), 1e-12);
  EXPECT_DOUBLE_EQ(h.Mean(0, 15), 10.0);
  EXPECT_DOUBLE_EQ(h.Mean(15, 255), 20.0);
  EXPECT_EQ(h.StandardDeviation(15, 255), 0.0);

  // A narrower range counts the truncated bins.
  CHistogram fractional;
  fractional.SetBin(10, 2.7);
  fractional.SetBin(12, 1.5);
  // The counts 2.7 and 1.5 are cut to 2 and 1: (2 × 10 + 1 × 12) / 3 = 32/3.
  EXPECT_DOUBLE_EQ(fractional.Mean(0, 200), 32.0 / 3.0);

  CHistogram skewed;  // three at 0, one at 10: mean 2.5, median 0, deviation 5
  skewed.IncrementCount(0, 3);
  skewed.IncrementCount(10, 1);
  // Three times the distance of mean and median over the deviation: 3 × (2.5 - 0) / 5.
  EXPECT_DOUBLE_EQ(skewed.PearsonSkew(), 1.5);

  CHistogram sum = h;
  sum += skewed;
  EXPECT_EQ(sum.Total(), 104.0);
  EXPECT_EQ(sum[10], 51.0);
  sum.clear();
  EXPECT_EQ(sum.Total(), 0.0);
  EXPECT_EQ(sum[10], 0.0);
  EXPECT_EQ(sum.Mean(), 0.0);
}

TEST(CHistogram, BuildHistogramCountsBytesOrLuminance) {
  const unsigned char gray[] = {0, 5, 5, 255, 7, 7};
  CHistogram g;
  g.BuildHistogram(gray, 3, 2, 8);
  EXPECT_EQ(g.Total(), 6.0);
  EXPECT_EQ(g[5], 2.0);
  EXPECT_EQ(g[255], 1.0);

  // Red comes first in each pixel. The weighted sum is truncated, not rounded: 0.587 × 255 =
  // 149.685 goes to bin 149.
  const unsigned char colour[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 200, 200};
  CHistogram c;
  c.BuildHistogram(colour, 2, 2, 24);
  EXPECT_EQ(c.Total(), 4.0);
  EXPECT_EQ(c[76], 1.0);   // 0.299 × 255
  EXPECT_EQ(c[149], 1.0);  // 0.587 × 255
  EXPECT_EQ(c[29], 1.0);   // 0.114 × 255
  // The expected bin repeats the floating-point sum, since that may fall just short of 200 and be
  // cut to 199.
  EXPECT_EQ(c[static_cast<int>(0.299 * 200 + 0.587 * 200 + 0.114 * 200)], 1.0);

  CHistogram other;
  other.BuildHistogram(gray, 3, 2, 16);
  EXPECT_EQ(other.Total(), 0.0);
}

TEST(CHistogram, SmoothingWindowShortensAtTheEnds) {
  CHistogram in;
  in.IncrementCount(0, 3);
  in.IncrementCount(255, 6);
  CHistogram out;
  EXPECT_EQ(histgramSmooth(out, in, 256, 1), 1);
  EXPECT_DOUBLE_EQ(out[0], 1.5);  // bins 0..1
  EXPECT_DOUBLE_EQ(out[1], 1.0);  // bins 0..2
  EXPECT_DOUBLE_EQ(out[2], 0.0);
  EXPECT_DOUBLE_EQ(out[255], 3.0);
  EXPECT_DOUBLE_EQ(out[254], 2.0);
  // The window needs the old neighbours. If bin 1 were averaged from the already smoothed bin 0,
  // it would give (1.5 + 0 + 0) / 3 = 0.5 instead of 1.
  histgramSmooth(in, in, 256, 1);  // in place gives the same
  for (int i = 0; i < 256; ++i) EXPECT_DOUBLE_EQ(in[i], out[i]) << i;
}

TEST(CHistogram, PeaksOfSeparatedBumps) {
  CHistogram h;
  AddBump(h, 60, 12, 400);
  AddBump(h, 150, 12, 300);
  EXPECT_EQ(h.CountPeaks(1, 254), 2);
  EXPECT_EQ(h.CountPeaks(100, 254), 1);
  // A record closes where the smoothed slope turns up again after its top:
  // the second bump alone stays open.
  EXPECT_EQ(h.FindPeaks().size(), 1u);

  AddBump(h, 230, 10, 12);  // too low to be a peak; closes the second record
  const std::vector<PeakRecord> peaks = h.FindPeaks();
  ASSERT_EQ(peaks.size(), 2u);
  // Sums the unsmoothed bins and leaves out `to`, matching records whose end is the start of the
  // next, so no bin counts twice.
  auto share = [&h](int from, int to) {
    double mass = 0;
    for (int i = from; i < to; ++i) mass += h[i];
    return 100.0 * mass / h.Total();
  };
  // The smoothing lags, so the tops lie a little past the bumps' centres.
  EXPECT_EQ(peaks[0].start, 0);
  EXPECT_GE(peaks[0].top, 60);
  EXPECT_LE(peaks[0].top, 75);
  EXPECT_GT(peaks[0].end, 72);
  EXPECT_LE(peaks[0].end, 139);  // where the second bump begins
  EXPECT_NEAR(peaks[0].share, share(0, peaks[0].end), 1e-9);
  EXPECT_EQ(peaks[1].start, peaks[0].end);
  EXPECT_GE(peaks[1].top, 150);
  EXPECT_LE(peaks[1].top, 165);
  EXPECT_GT(peaks[1].end, 162);
  EXPECT_LT(peaks[1].end, 240);
  EXPECT_NEAR(peaks[1].share, share(peaks[1].start, peaks[1].end), 1e-9);
  // Each record holds its whole bump.
  EXPECT_NEAR(peaks[0].share, share(48, 73), 1e-9);
  // Bins around the bumps are empty, so the exact end of a record does not change its share as
  // long as the whole bump lies inside.
  EXPECT_NEAR(peaks[1].share, share(138, 163), 1e-9);
}

TEST(CHistogram, LowBroadPeakGivesNoRecord) {
  CHistogram h;
  for (int i = 50; i <= 150; ++i) h.IncrementCount(i, 18);
  EXPECT_TRUE(h.FindPeaks().empty());
  // At the top end a rising last bin closes a record there.
  CHistogram top;
  // Counts climb from 60 to 310 and never turn, so the record ends at the last bin, 255, rather
  // than one past it.
  for (int i = 230; i <= 255; ++i) top.IncrementCount(i, 60 + 10 * (i - 230));
  const std::vector<PeakRecord> peaks = top.FindPeaks();
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].top, 255);
  EXPECT_EQ(peaks[0].end, 255);
}

TEST(CHistogram, KittlerIllingworthThreshold) {
  CHistogram low;  // all data below 10: the range starts at 15
  for (int i = 0; i < 10; ++i) low.IncrementCount(i, 100);
  EXPECT_EQ(low.KittlerIllingworthThreshold(), 15);
  CHistogram empty;
  EXPECT_EQ(empty.KittlerIllingworthThreshold(), 15);

  struct Case {
    int dark, bright, darkWidth, brightWidth;
  };
  for (const Case c : {Case{60, 180, 10, 10}, Case{40, 120, 8, 20}, Case{90, 210, 25, 6}}) {
    CHistogram h;
    AddBump(h, c.dark, c.darkWidth, 500);
    AddBump(h, c.bright, c.brightWidth, 800);
    const int t = h.KittlerIllingworthThreshold();
    // The threshold may cut into a bump by less than half its half width. For the third case it
    // must lie between 90 + 12 = 102 and 210 - 3 = 207.
    EXPECT_GT(t, c.dark + c.darkWidth / 2) << c.dark << " " << c.bright;
    EXPECT_LT(t, c.bright - c.brightWidth / 2) << c.dark << " " << c.bright;
  }
}

}  // namespace

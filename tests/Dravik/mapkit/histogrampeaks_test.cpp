/*
 * Exercises three histogram tools: smoothing with a moving mean, the search for the largest peak,
 * and a walk that reports peaks one by one. Peak ranges are half-open, with the end one past the
 * last bin. The searches answer through their reference arguments, where a range of 0, 0 means
 * that nothing was found.
 */
#include "Dravik/mapkit/HistogramPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

TEST(SmoothHistogram, HalfWidthClampedToTheLength) {
  // n = 5, k = 8: k becomes 1.
  const std::vector<double> in = {1, 3, 5, 7, 9};
  std::vector<double> out(5);
  // Here the output comes before the input, the reverse of the SmoothHistogram in
  // HistogramSmoothing.h.
  mapkit::SmoothHistogram(out.data(), in.data(), 5, 8);
  EXPECT_DOUBLE_EQ(out[0], 2.0);  // mean of entries 0 and 1
  EXPECT_DOUBLE_EQ(out[1], 3.0);
  EXPECT_DOUBLE_EQ(out[2], 5.0);
  EXPECT_DOUBLE_EQ(out[4], 8.0);
}

TEST(SmoothHistogram, IntFormRoundsTheMean) {
  const std::vector<int> in = {0, 1, 0, 0, 2, 2, 9};
  std::vector<int> out(in.size());
  // The first mean, 1 / 2 = 0.5, must round up to 1; rounding halves to the even number would give
  // 0.
  mapkit::SmoothHistogram(out.data(), in.data(), static_cast<int>(in.size()), 1);
  // Means: 0.5, 0.333, 0.333, 0.667, 1.333, 4.333, 5.5.
  EXPECT_EQ(out, (std::vector<int>{1, 0, 0, 1, 1, 4, 6}));
}

TEST(SmoothHistogram, ShortProfilesAreCopied) {
  for (int n : {1, 2}) {
    const std::vector<int> in = {7, 3};
    // -1 occurs in no input, so an entry left unwritten shows.
    std::vector<int> out(2, -1);
    mapkit::SmoothHistogram(out.data(), in.data(), n, 4);
    EXPECT_EQ(out[0], 7);
    if (n == 2) {
      EXPECT_EQ(out[1], 3);
    }
    const std::vector<double> din = {0.25, 0.75};
    std::vector<double> dout(2, -1.0);
    mapkit::SmoothHistogram(dout.data(), din.data(), n, 4);
    EXPECT_FALSE(std::isnan(dout[0]));
    EXPECT_DOUBLE_EQ(dout[0], 0.25);
  }
}

TEST(LargestPeak, IntSearchStaysInsideTheFirstWindow) {
  std::vector<int> h(256, 0);
  for (int i = 100; i < 148; ++i) h[i] = 10 + (i == 120 ? 50 : 0);
  for (int i = 148; i < 200; ++i) h[i] = 1;
  // lo and hi carry the search range in and the range of the peak out, so they have to be set
  // before the call.
  int lo = 100, hi = 200;
  double mass = 0.0;
  mapkit::FindLargestPeakInHistogram(h.data(), 256, lo, hi, mass);
  EXPECT_GE(lo, 100);
  EXPECT_LE(hi, 148);  // window of 48 bins from 100
  EXPECT_LE(lo, 120);
  EXPECT_GT(hi, 120);
  EXPECT_GT(mass, 0.0);
  EXPECT_LE(mass, 1.0);
}

TEST(LargestPeak, BadRangesAndEmptyInput) {
  std::vector<int> h(16, 1);
  for (auto [from, to] : {std::pair{-1, 10}, std::pair{0, 17}}) {
    int lo = from, hi = to;
    // A non-zero start proves that the call resets the mass.
    double mass = 5.0;
    mapkit::FindLargestPeakInHistogram(h.data(), 16, lo, hi, mass);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(mass, 0.0);
  }
  int lo = 3, hi = 4;
  double mass = 0.0;
  mapkit::FindSingleLargestPeakInHistogram(nullptr, 16, 0, lo, hi, mass);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  // Start too late for a whole window: nothing found.
  std::vector<double> d(16, 1.0);
  // From bin 14 only bins 14 and 15 remain.
  mapkit::FindSingleLargestPeakInHistogram(d.data(), 16, 14, lo, hi, mass);
  EXPECT_EQ(hi, 0);
}

TEST(LargestPeak, DoubleSearchWidensDownhill) {
  std::vector<double> h(256, 0.0);
  // A triangle with 100 at bin 200, falling by 4 a bin to 20 at bins 180 and 220.
  for (int i = 180; i <= 220; ++i) h[i] = 100.0 - std::abs(i - 200) * 4.0;
  int lo = 0, hi = 0;
  double mass = 0.0;
  mapkit::FindSingleLargestPeakInHistogram(h.data(), 256, 64, lo, hi, mass);
  EXPECT_LE(lo, 200);
  EXPECT_GT(hi, 200);
  EXPECT_LT(lo, 190);
  EXPECT_GT(hi, 210);
  EXPECT_NEAR(mass, 1.0, 0.05);
}

std::vector<std::pair<int, int>> Walk(const std::vector<double>& v, double seed) {
  // The flags start at zero for each walk, so no mark passes from one call to the next.
  std::vector<int> flags(v.size(), 0);
  std::vector<std::pair<int, int>> peaks;
  mapkit::WalkPeaks(v.data(), 0, static_cast<int>(v.size()), seed, flags.data(),
                    [&](int s, int e) { peaks.emplace_back(s, e); });
  return peaks;
}

TEST(WalkPeaks, PeaksDownToAThirdOfTheirHeight) {
  // Two bumps; the cut-off is 0.35 of the peak.
  const std::vector<double> v = {0, 0.2, 0.5, 1.0, 0.5, 0.3, 0, 0, 0.4, 0.8, 0.4, 0};
  // The peak of 1.0 cuts at 0.35, so the 0.3 at index 5 ends the first range; the peak of 0.8 cuts
  // at 0.28, which keeps the 0.4 on both sides.
  EXPECT_EQ(Walk(v, 0.1), (std::vector<std::pair<int, int>>{{2, 5}, {8, 11}}));
  // Seeds below the threshold start nothing.
  EXPECT_EQ(Walk(v, 0.9), (std::vector<std::pair<int, int>>{{2, 5}}));
  EXPECT_TRUE(Walk(std::vector<double>(5, 0.0), 0.1).empty());
}

}  // namespace

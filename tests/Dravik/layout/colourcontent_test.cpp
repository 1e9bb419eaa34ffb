#include "Dravik/layout/ColourContent.h"

#include <gtest/gtest.h>

#include <vector>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

using layout::ColourStep;
using layout::ColourVerdict;
using layout::kDifferenceBins;

// Three difference histograms of `size` samples each, all at bin 255 until
// counts are moved elsewhere.
struct Differences {
  int size;
  std::vector<int> h[3];
  explicit Differences(int n) : size(n) {
    for (auto& v : h) {
      v.assign(kDifferenceBins, 0);
      v[255] = n;
    }
  }
  // Moves `count` samples of histogram k from bin 255 to `bin`.
  Differences& Move(int k, int bin, int count) {
    h[k][255] -= count;
    h[k][bin] += count;
    return *this;
  }
  // The same for bins from ... to - 1, `each` samples a bin.
  Differences& Plateau(int k, int from, int to, int each) {
    for (int b = from; b < to; ++b) Move(k, b, each);
    return *this;
  }
  ColourVerdict Decide(bool solid, int resolution = 300) const {
    const int* const d[3] = {h[0].data(), h[1].data(), h[2].data()};
    ColourVerdict v;
    EXPECT_EQ(layout::DecideFromDifferenceHistograms(d, size, solid, resolution, v), 0);
    return v;
  }
  int Mean(int k) const { return layout::CalculateHistogramStatistics(h[k].data(), kDifferenceBins, size).mean; }
};

TEST(ColourContent, HistogramStatistics) {
  struct Case {
    std::vector<int> h;
    int total;
    int mean, spread, median, mode;
  } cases[] = {
      {{0, 2, 0, 2}, 4, 2, 1, 3, 1},
      {{5, 0, 0, 0}, 5, 0, 0, 0, 0},
      {{0, 0, 0, 0}, 0, 0, 0, 0, 0},
      // A total of 0 divides nothing: the sum is the mean, the squares the
      // spread.
      {{0, 1, 1, 0}, 0, 3, 5, 1, 1},
      // One sample: the sum of squares itself.
      {{0, 0, 1, 0}, 1, 2, 0, 2, 2},
      // The first of two equal counts is the mode.
      {{0, 3, 1, 3}, 7, 2, 1, 2, 1},
  };
  for (const Case& c : cases) {
    const auto s = layout::CalculateHistogramStatistics(c.h.data(), static_cast<int>(c.h.size()), c.total);
    EXPECT_EQ(s.mean, c.mean);
    EXPECT_EQ(s.spread, c.spread);
    EXPECT_EQ(s.median, c.median);
    EXPECT_EQ(s.mode, c.mode);
  }
}

TEST(ColourContent, CentralRangeAndWidening) {
  int lo = 0, hi = 0;
  const int gray[3] = {255, 255, 255};
  layout::CentralRange(gray, lo, hi);
  EXPECT_EQ(lo, 215);
  EXPECT_EQ(hi, 296);  // bins 215 ... 295
  const int apart[3] = {250, 270, 240};
  layout::CentralRange(apart, lo, hi);
  EXPECT_EQ(lo, 230);
  EXPECT_EQ(hi, 281);

  struct Case {
    int lo, hi, lo1, hi1, lo2, hi2;
  } cases[] = {{5, 505, 0, 511, 0, 511}, {215, 296, 205, 306, 195, 316}, {15, 300, 5, 310, 0, 320}};
  for (const Case& c : cases) {
    lo = c.lo;
    hi = c.hi;
    layout::WidenRange(lo, hi);
    EXPECT_EQ(lo, c.lo1);
    EXPECT_EQ(hi, c.hi1);
    layout::WidenRange(lo, hi);
    EXPECT_EQ(lo, c.lo2);
    EXPECT_EQ(hi, c.hi2);
  }
}

TEST(ColourContent, DecisionTable) {
  const int n = 10000;
  // Means stay 255 in every case: what moves below 255 is balanced above.
  struct Case {
    const char* what;
    Differences d;
    bool solid;
    bool colour;
    ColourStep step;
    double tailSum;  // -1: not checked
  } cases[] = {
      {"gray", Differences(n), true, false, ColourStep::kNone, 0.0},
      {"45 % outside", Differences(n).Move(0, 150, 2250).Move(0, 360, 2250).Move(1, 150, 2250).Move(1, 360, 2250).Move(
                           2, 150, 2250).Move(2, 360, 2250),
       false, true, ColourStep::kOutsideShare, -1},
      {"difference means apart", Differences(n).Move(0, 300, n), false, true, ColourStep::kDifferenceMeans, -1},
      // Six tails of 0.03 (each too small for a peak test) make 0.18.
      {"tails 0.18", Differences(n).Move(0, 155, 300).Move(0, 355, 300).Move(1, 155, 300).Move(1, 355, 300).Move(
                         2, 155, 300).Move(2, 355, 300),
       false, true, ColourStep::kTails, 0.18},
      {"tails 0.12", Differences(n).Move(0, 155, 200).Move(0, 355, 200).Move(1, 155, 200).Move(1, 355, 200).Move(
                         2, 155, 200).Move(2, 355, 200),
       false, false, ColourStep::kNone, 0.12},
      // A tail of 0.1 on one peak apart from the central range.
      {"separate peak", Differences(n).Move(0, 400, 1000).Move(0, 215, 3625), false, true, ColourStep::kSeparatePeak,
       -1},
      // Spread above 45 from 0.02 at each far end, every test failing: the
      // spread limit is not applied.
      {"spread 51", Differences(n).Move(0, 0, 200).Move(0, 510, 200), true, false, ColourStep::kNone, 0.04},
  };
  for (const Case& c : cases) {
    if (c.step != ColourStep::kDifferenceMeans) {
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(c.d.Mean(k), 255, 1) << c.what;
    }
    const ColourVerdict v = c.d.Decide(c.solid);
    EXPECT_EQ(v.colour, c.colour) << c.what;
    EXPECT_EQ(v.step, c.step) << c.what;
    if (c.tailSum >= 0) {
      EXPECT_NEAR(v.tailSum, c.tailSum, 1e-9) << c.what;
    }
  }
  EXPECT_GT(layout::CalculateHistogramStatistics(cases[6].d.h[0].data(), kDifferenceBins, n).spread, 45);
}

// A red - green upper tail of 0.06 on a 40-bin plateau starting right at
// the central range, with other tails of 0.03 that no peak test looks at.
Differences WidePeak(int n, bool thirdTail) {
  Differences d(n);
  // The plateau's pull on the mean (15 × Σ 41 ... 80 = 36300 bins) is
  // balanced inside the central range.
  d.Plateau(0, 296, 336, 15).Move(0, 215, 907).Move(0, 235, 1);
  d.Move(1, 155, 300).Move(1, 295, 750);
  if (thirdTail) d.Move(2, 155, 300).Move(2, 295, 750);
  return d;
}

TEST(ColourContent, WidePeakNeedsSolidAndTails) {
  const int n = 10000;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(WidePeak(n, true).Mean(k), 255);
  struct Case {
    bool thirdTail, solid, colour;
    double tailSum;
  } cases[] = {
      {false, true, false, 0.09},  // made colour by the peak, withdrawn below 0.1
      {true, true, true, 0.12},
      {false, false, false, 0.09},  // not solid: the peak does not count
      {true, false, false, 0.12},
  };
  for (const Case& c : cases) {
    const ColourVerdict v = WidePeak(n, c.thirdTail).Decide(c.solid);
    EXPECT_EQ(v.colour, c.colour) << c.tailSum << " solid " << c.solid;
    EXPECT_NEAR(v.tailSum, c.tailSum, 1e-9);
    if (c.colour) {
      EXPECT_EQ(v.step, ColourStep::kWidePeak);
    }
  }
}

TEST(ColourContent, AreasNeedAResolution) {
  // 0.04 of 10000 pixels outside: 1200 pixels, 0.75 square inch at 40 dpi
  // but nothing without a resolution.
  const Differences d = Differences(10000).Move(0, 100, 200).Move(0, 410, 200).Move(1, 100, 200).Move(1, 410, 200).Move(
      2, 100, 200).Move(2, 410, 200);
  EXPECT_EQ(d.Decide(false, 40).step, ColourStep::kOutsideArea);
  EXPECT_FALSE(d.Decide(false, 0).colour);
  // 0.3 square inch outside the widened ranges only.
  EXPECT_EQ(d.Decide(false, 63).step, ColourStep::kWidenedArea);
}

TEST(ColourContent, PeakArraysThatCannotBeMadeFail) {
  const int* d[3];
  const Differences h = Differences(10000).Move(0, 400, 1000).Move(0, 215, 3625);
  for (int k = 0; k < 3; ++k) d[k] = h.h[k].data();
  ColourVerdict v;
  FailAllocationForTests(1);
  EXPECT_EQ(layout::DecideFromDifferenceHistograms(d, h.size, false, 300, v), -1);
  ResetAllocationFailureForTests();
}

}  // namespace

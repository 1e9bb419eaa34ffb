/*
 * Checks the integer SmoothHistogram: windows that shrink at both ends, halves rounded up, sums
 * beyond int and degenerate input.
 */
#include "Dravik/mapkit/HistogramSmoothing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HistogramSmoothing, WindowShrinksAtTheEndsAndRoundsHalfUp) {
  // Bins 0 ... 5, half-width 1: windows {0,1}, {0,1,2}, ..., {4,5}.
  const int in[6] = {1, 2, 0, 0, 3, 4};
  int out[6];
  ASSERT_EQ(mapkit::SmoothHistogram(in, out, 6, 1), 0);
  const int expected[6] = {2, 1, 1, 1, 2, 4};  // 1.5, 1, 0.67, 1, 2.33, 3.5
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(HistogramSmoothing, LargeCountsAndBadInput) {
  // Nine bins of 2^30 each: the window sum passes the int range.
  std::vector<int> big(256, 1 << 30), out(256, 0);
  mapkit::SmoothHistogram(big.data(), out.data(), 256, 4);
  for (int v : out) EXPECT_EQ(v, 1 << 30);
  int one[1] = {7}, oneOut[1] = {0};
  // The half-width reaches past both ends of the single bin, so the window is that bin alone and 7
  // comes back.
  mapkit::SmoothHistogram(one, oneOut, 1, 4);
  EXPECT_EQ(oneOut[0], 7);
  // Null input and zero length return 0, the same value as a normal run.
  EXPECT_EQ(mapkit::SmoothHistogram(static_cast<const int*>(nullptr), oneOut, 1, 4), 0);
  EXPECT_EQ(mapkit::SmoothHistogram(one, oneOut, 0, 4), 0);
}

}  // namespace

#include "Dravik/mapkit/SegmentHistograms.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SegmentHistograms, CountsTheCoveredPixelsOfEachPlane) {
  // 5 × 3 planes; row 0 covers x 1 ... 2, row 1 nothing, row 2 x 0 ... 4
  // with a segment reaching past both ends.
  const int width = 5, height = 3;
  const std::vector<unsigned char> a = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1, 1, 1};
  const std::vector<unsigned char> b(15, 200);
  const std::vector<int> rows = {2, 2, 4};
  const std::vector<int> xs = {1, 3, -4, 9};
  std::vector<int> ha(256, 0), hb(256, 0);
  const unsigned char* planes[3] = {a.data(), nullptr, b.data()};
  int* const histograms[3] = {ha.data(), hb.data(), hb.data()};
  EXPECT_EQ(mapkit::CountSegmentHistograms(rows.data(), xs.data(), width, height, planes, histograms, 3), 7);
  EXPECT_EQ(ha[1], 4);  // x 1 of row 0 and x 2 ... 4 of row 2
  EXPECT_EQ(ha[2], 1);
  EXPECT_EQ(ha[0], 2);
  EXPECT_EQ(hb[200], 7);  // the null plane is passed over

  // Counts add up over calls; no segments count nothing.
  EXPECT_EQ(mapkit::CountSegmentHistograms(rows.data(), xs.data(), width, height, planes, histograms, 1), 7);
  EXPECT_EQ(ha[1], 8);
  EXPECT_EQ(mapkit::CountSegmentHistograms(nullptr, xs.data(), width, height, planes, histograms, 1), 0);
  EXPECT_EQ(mapkit::CountSegmentHistograms(rows.data(), xs.data(), 0, height, planes, histograms, 1), 0);
}

}  // namespace

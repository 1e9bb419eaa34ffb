// The solid skew estimates deal their pairs out over the slice threads, all
// counting through the analysis' one offset table: what they find must be
// what one thread finds, with the table fresh or known, and with two
// analyses estimating at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "VarnixExpress/foundation/RowWorkers.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

struct Outline {
  int width, height;
  std::vector<unsigned char> map;
};

// A photo's outline, two pixels thick, turned by `degrees`.
Outline TurnedPhoto(int width, int height, double degrees) {
  dravik_test::MapPainter p(width, height, 3);
  p.Ink(1).TurnedRect(width / 2.0, height / 2.0, width * 0.7, height * 0.6, degrees);
  p.Ink(0).TurnedRect(width / 2.0, height / 2.0, width * 0.7 - 4, height * 0.6 - 4, degrees);
  return {width, height, p.Map()};
}

struct Estimate {
  double skews[12], weights[12], p, solid, solidP;
  bool operator==(const Estimate& o) const {
    for (int c = 0; c < 12; ++c)
      if (skews[c] != o.skews[c] || weights[c] != o.weights[c]) return false;
    return p == o.p && solid == o.solid && solidP == o.solidP;
  }
};

Estimate EstimateOf(ZudevoduvAnalysis& a, const Outline& o) {
  Estimate e{};
  std::vector<unsigned char> map = o.map;
  EXPECT_EQ(a.ZudevoduvFindSkewCandidatesFromSkewMap(e.skews, e.weights, 12, map.data(), o.width, o.height, e.p), 0);
  EXPECT_EQ(a.ZudevoduvFindSolidSkewEstimate(e.solid, map.data(), o.width, o.height, e.solidP), 0);
  return e;
}

std::vector<Estimate> EstimatesOf(const std::vector<Outline>& outlines) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  std::vector<Estimate> found;
  for (int round = 0; round < 2; ++round)
    for (const Outline& o : outlines) found.push_back(EstimateOf(a, o));
  return found;
}

TEST(CropSkewThreads, DealtPairsCountAsOneThreadCountsThem) {
  const std::vector<Outline> outlines = {TurnedPhoto(638, 825, -7.0), TurnedPhoto(400, 300, 3.0),
                                         TurnedPhoto(700, 500, 1.5)};
  const int threads = vxrows::SliceThreads();
  vxrows::SetSliceThreads(1);
  const std::vector<Estimate> alone = EstimatesOf(outlines);
  vxrows::SetSliceThreads(4);
  EXPECT_TRUE(EstimatesOf(outlines) == alone);

  // Two analyses at once, each dealing its pairs out.
  std::vector<Estimate> first, second;
  std::thread other([&] { second = EstimatesOf(outlines); });
  first = EstimatesOf(outlines);
  other.join();
  EXPECT_TRUE(first == alone);
  EXPECT_TRUE(second == alone);
  vxrows::SetSliceThreads(threads);
}

}  // namespace

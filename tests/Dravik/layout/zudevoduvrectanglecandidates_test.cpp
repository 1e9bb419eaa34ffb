/*
 * Checks how ZudevoduvAnalysis prices, validates and stores rectangular regions, from single
 * helper calls up to whole projection-profile runs on painted ink maps. The early tests feed
 * hand-made edge profiles to the cost and statistics steps, whose accepted rectangles land in the
 * m_full_regions list. The later ones paint an outline, run the skew search or the profile pass
 * over it and look for the expected corners in that list. List growth, empty input and failed
 * allocations are covered as well. The tests share no state, but within a test the calls often
 * build on the same analysis object, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"

namespace {

// Sizes are in inches, and a match with a standard photo format adds a bonus that fades quickly as
// the size drifts: 5.0 at exactly 5 inches, 1.0 at 5.1 and nothing at 5.2.
TEST(RectangleCandidates, CostAndStandardSizes) {
  struct Case {
    std::string name;
    double w, h, share, perPixel;
    int support;
    double cost;
    bool standard;
  };
  // Two rows can be worked out by hand. For 4 x 6, the share 0.5 plus 0.01 * 50 for the support
  // makes 1.0, and a bonus of 5.0 brings it to 6.0. For 0.5 x 0.5 there is no bonus, and the share
  // 1.0 times the area 0.25 gives 0.25.
  const Case cases[] = {
      {"5 x 3.5 exactly: full bonus", 1500 / 300.0, 1050 / 300.0, 0.0, 0.0, 0, 5.0, true},
      {"5.1 x 3.5: a fifth of it", 5.1, 3.5, 0.0, 0.0, 0, 1.0, true},
      {"5.2 x 3.5: none", 5.2, 3.5, 0.0, 0.0, 0, 0.0, false},
      {"150 x 100 mm on its side", 3.937007874015748, 5.905511811023622, 0.0, 0.0, 0, 4.0, true},
      {"6 x 4 upright, with support", 4.0, 6.0, 0.5, 0.01, 50, 6.0, true},
      {"0.5 x 0.5: times its area", 0.5, 0.5, 1.0, 0.0, 0, 0.25, false},
  };
  ZudevoduvAnalysis a;
  for (const Case& c : cases) {
    // Both outputs start at values that no row expects, so a call that returned 0 without writing
    // them would fail the checks below.
    double cost = -1;
    bool standard = !c.standard;
    EXPECT_EQ(a.ZudevoduvComputeCostForCroppedRectangularCandidate(c.w, c.h, c.share, c.perPixel, c.support, cost,
                                                                   standard),
              0);
    EXPECT_NEAR(cost, c.cost, 1e-9) << c.name;
    EXPECT_EQ(standard, c.standard) << c.name;
  }
  // At 300 dpi the bounds 0..1500 and 0..1050 measure 5 x 3.5 inches, and 0..1560 measures 5.2,
  // which no longer matches. Swapped bounds count the same as ordered ones.
  a.m_x_resolution = a.m_y_resolution = 300;
  EXPECT_EQ(a.ZudevoduvIsHighQuality(0, 1500, 0, 1050), 1);
  EXPECT_EQ(a.ZudevoduvIsHighQuality(1500, 0, 1050, 0), 1);
  EXPECT_EQ(a.ZudevoduvIsHighQuality(0, 1560, 0, 1050), 0);
  // With no resolution a size in inches cannot be computed, so the answer must be 0 rather than
  // the result of a division by zero.
  a.m_x_resolution = 0;
  EXPECT_EQ(a.ZudevoduvIsHighQuality(0, 1500, 0, 1050), 0);
}

TEST(RectangleCandidates, CornersOnTheImage) {
  ZudevoduvAnalysis a;
  a.m_width = a.m_height = 100;
  // A corner may lie on coordinate 100 of a 100-pixel image, because bounds name pixel edges; 101
  // is refused on either axis.
  EXPECT_EQ(a.ZudevoduvVerifyValidRectangleCandidate(0, 100, 0, 50, 0, 0, 0.0, 0.0, 0.0), 1);
  EXPECT_EQ(a.ZudevoduvVerifyValidRectangleCandidate(0, 101, 0, 50, 0, 0, 0.0, 0.0, 0.0), 0);
  EXPECT_EQ(a.ZudevoduvVerifyValidRectangleCandidate(0, 50, 0, 101, 0, 0, 0.0, 0.0, 0.0), 0);
  EXPECT_EQ(a.ZudevoduvVerifyValidRectangleCandidate(50, 50, 0, 10, 0, 0, 0.0, 0.0, 0.0), 0);  // out of order
  // The eighth argument places the first corner in y, so -1.0 puts it above the image even though
  // the line bounds themselves are fine.
  EXPECT_EQ(a.ZudevoduvVerifyValidRectangleCandidate(0, 50, 0, 50, 0, 0, 0.0, -1.0, 0.0), 0);
  int xs[5] = {}, ys[5] = {};
  // The line bounds supply only the side lengths, 40 - 10 = 30 and 30 - 20 = 10. The corner comes
  // from the two coordinates, y = 5 and x = 7, so x runs 7..37 and y runs 5..15. The fifth vertex
  // repeats the first to close the outline.
  EXPECT_EQ(a.ZudevoduvCreateVerticesForValidRectangleCandidate(10, 40, 20, 30, 0, 0, 0.0, 5.0, 7.0, 5, xs, ys), 1);
  const int wantX[5] = {7, 7, 37, 37, 7}, wantY[5] = {5, 15, 15, 5, 5};
  for (int v = 0; v < 5; ++v) {
    EXPECT_EQ(xs[v], wantX[v]);
    EXPECT_EQ(ys[v], wantY[v]);
  }
  int keep[4] = {-1, -1, -1, -1};
  // Room for four vertices cannot hold the closed outline of five, so the call must refuse it and
  // leave the arrays as they were.
  EXPECT_EQ(a.ZudevoduvCreateVerticesForValidRectangleCandidate(10, 40, 20, 30, 0, 0, 0.0, 5.0, 7.0, 4, keep, keep),
            0);
  EXPECT_EQ(keep[0], -1);
}

// Profiles with the given edge counts at the strong-edge positions.
struct Profiles {
  // The count vectors run parallel to the position vectors, and each position is used directly as
  // an index into the profile, so it must be smaller than `lines`.
  Profiles(int lines, std::vector<int> portrait, std::vector<int> pBlack, std::vector<int> landscape,
           std::vector<int> lBlack)
      : p(lines, ZUDEVODUV_PROJ{lines, 0, 0.0}), l(lines, ZUDEVODUV_PROJ{lines, 0, 0.0}), pp(portrait), lp(landscape) {
    for (size_t i = 0; i < pp.size(); ++i) p[pp[i]].nblackpixels = pBlack[i];
    for (size_t i = 0; i < lp.size(); ++i) l[lp[i]].nblackpixels = lBlack[i];
  }
  // `seen` is passed by reference and keeps its value between calls, which lets a test imitate one
  // skew after another. `extra` is handed on as the last switch.
  double MinCost(ZudevoduvAnalysis& a, bool& seen, bool extra) {
    double minCost = -1;
    EXPECT_EQ(a.ZudevoduvDetermineMinimumRequiredCostForRectangularCandidates(
                  static_cast<int>(pp.size()), static_cast<int>(lp.size()), pp.data(), lp.data(), p.data(),
                  static_cast<int>(p.size()), l.data(), static_cast<int>(l.size()), minCost, seen, extra),
              0);
    return minCost;
  }
  std::vector<ZUDEVODUV_PROJ> p, l;
  std::vector<int> pp, lp;
};

TEST(RectangleCandidates, MinimumRequiredCost) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  bool seen = false;
  // Supports 0, 0, 0, M, M, M: mu - sigma = 0.
  Profiles spread(2000, {10, 20, 30, 40}, {0, 0, 0, 80}, {10, 20}, {0, 0});
  EXPECT_DOUBLE_EQ(spread.MinCost(a, seen, false), 1.5);
  // One candidate with the whole support: r = maxEdge.
  Profiles one(2000, {10, 20}, {5, 5}, {10, 20}, {5, 5});
  EXPECT_DOUBLE_EQ(one.MinCost(a, seen, false), 1.8);
  EXPECT_FALSE(seen);
  // A standard-size rectangle: 1.8 and remembered; with the extra switch
  // the minimum rises above 1.8 instead.
  Profiles standard(2000, {0, 1050}, {5, 5}, {0, 1500}, {5, 5});
  // This call has to come before the one without the switch: `seen` must still be false
  // afterwards, and the next call sets it.
  EXPECT_DOUBLE_EQ(standard.MinCost(a, seen, true), 1.0 + 0.9 + 0.15000000000000002);
  EXPECT_FALSE(seen);
  EXPECT_DOUBLE_EQ(standard.MinCost(a, seen, false), 1.8);
  EXPECT_TRUE(seen);
  EXPECT_DOUBLE_EQ(spread.MinCost(a, seen, false), 1.8);  // later skews keep 1.8
  // A fresh flag shows that 1.8 here comes from profiles with no support at all and not from a
  // standard size remembered earlier.
  bool fresh = false;
  Profiles empty(100, {10, 20}, {0, 0}, {10, 20}, {0, 0});
  EXPECT_DOUBLE_EQ(empty.MinCost(a, fresh, false), 1.8);
}

// The portrait line at 100 holds 900 black pixels, but the candidate's side along it is just 700 -
// 100 = 600 long. The support is cut to 600, and over the perimeter 2 * (600 + 400) that makes a
// share of 0.3.
TEST(RectangleCandidates, SupportIsCappedPerSide) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 300;
  a.m_width = a.m_height = 2000;
  Profiles pr(2000, {100, 500}, {900, 0}, {100, 700}, {0, 0});
  // These are indices into the strong-edge lists, not line positions: candidate 0 pairs the first
  // and second landscape lines with the first and second portrait lines.
  int lf[1] = {0}, ls[1] = {1}, pf[1] = {0}, ps[1] = {1};
  double pc[2] = {100.5, 500.5}, lc[2] = {100.5, 700.5};
  double w[1], h[1], ar[1], sh[1];
  EXPECT_EQ(a.ZudevoduvGenerateStatisticsForRectangularCandidates(2, 2, 1, lf, ls, pf, ps, pr.pp.data(), pr.lp.data(),
                                                                  pr.p.data(), 2000, pr.l.data(), 2000, w, h, ar, sh,
                                                                  0.0, pc, lc, 100.0),
            0);
  // The width comes from the gap between the landscape lines, 600 / 300 = 2 inches, and the height
  // from the gap between the portrait lines, 400 / 300.
  EXPECT_DOUBLE_EQ(w[0], 2.0);
  EXPECT_DOUBLE_EQ(h[0], 400 / 300.0);
  EXPECT_DOUBLE_EQ(ar[0], 2.0 * 400 / 300.0);
  EXPECT_DOUBLE_EQ(sh[0], 600.0 / (2 * (600 + 400)));
  // Share times area gives 0.3 * 2.67 = 0.8, far below the minimum of 100 passed here but above
  // the 0.5 of the next call.
  EXPECT_EQ(a.m_number_of_full_regions, 0);  // below the minimum cost
  // With a low minimum the rectangle joins the list as a photo.
  EXPECT_EQ(a.ZudevoduvGenerateStatisticsForRectangularCandidates(2, 2, 1, lf, ls, pf, ps, pr.pp.data(), pr.lp.data(),
                                                                  pr.p.data(), 2000, pr.l.data(), 2000, w, h, ar, sh,
                                                                  0.01, pc, lc, 0.5),
            0);
  ASSERT_EQ(a.m_number_of_full_regions, 1);
  RegionFull* r = a.m_full_regions[0];
  EXPECT_EQ(r->getRegiontype(), FULL_PHOTO);
  EXPECT_DOUBLE_EQ(r->getSkew(), 0.01);
  EXPECT_EQ(r->m_Nvertices, 5);
  EXPECT_GT(r->m_Sizeinpixels, 0);
  EXPECT_EQ(r->m_Nportraitlines, 0);
}

TEST(RectangleCandidates, FullListGrowth) {
  ZudevoduvAnalysis a;
  a.m_width = a.m_height = 100;
  // The costs 0 to 99 serve as labels, so the check after the list has grown can tell that each
  // entry kept its place.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(0, 10, 0, 10, i), 0);
  EXPECT_EQ(a.m_full_region_capacity, 100);
  ASSERT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(10, 0, 20, 5, 100), 0);  // bounds in any order
  EXPECT_EQ(a.m_full_region_capacity, 200);
  ASSERT_EQ(a.m_number_of_full_regions, 101);
  for (int i = 0; i <= 100; ++i) EXPECT_DOUBLE_EQ(a.m_full_regions[i]->getCost(), i);
  RegionFull* last = a.m_full_regions[100];
  EXPECT_EQ(last->m_Xmin, 0);
  EXPECT_EQ(last->m_Xmax, 10);
  EXPECT_EQ(last->m_Ymin, 5);
  EXPECT_EQ(last->m_Ymax, 20);
  // The area follows the sorted bounds: (10 - 0) * (20 - 5) = 150.
  EXPECT_EQ(last->m_Sizeinpixels, 150);

  // Wholly outside: a region with default values.
  ASSERT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(200, 300, 10, 20, 9.0), 0);
  RegionFull* outside = a.m_full_regions[101];
  EXPECT_EQ(outside->getRegiontype(), FULL_TEXT);
  EXPECT_EQ(outside->getCost(), 0.0);
  EXPECT_EQ(outside->m_Xvertices, nullptr);
  EXPECT_EQ(outside->m_Pyrange, nullptr);
}

TEST(RectangleCandidates, ListMadeElsewhereGrowsFirst) {
  ZudevoduvAnalysis a;
  a.m_width = a.m_height = 100;
  a.m_full_regions = AnalysisNew<RegionFull*>(2);
  a.m_full_regions[0] = AnalysisCreate<RegionFull>();
  a.m_full_regions[1] = AnalysisCreate<RegionFull>();
  a.m_full_regions[0]->setCost(7);
  a.m_full_regions[1]->setCost(8);
  a.m_number_of_full_regions = 2;
  // A capacity of 0 beside a count of 2 stands for an array that the add method did not allocate.
  // The method must make room before it writes the third entry, since the array holds exactly two.
  a.m_full_region_capacity = 0;
  ASSERT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(0, 10, 0, 10, 9), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 3);
  EXPECT_GE(a.m_full_region_capacity, 3);
  EXPECT_EQ(a.m_full_regions[0]->getCost(), 7);
  EXPECT_EQ(a.m_full_regions[1]->getCost(), 8);
  EXPECT_EQ(a.m_full_regions[2]->getCost(), 9);
}

// A 2-pixel outline of a w × h rectangle about (cx, cy) turned by `degrees`.
std::vector<unsigned char> Outline(int width, int height, double cx, double cy, double w, double h, double degrees) {
  dravik_test::MapPainter painter(width, height);
  // Painting the smaller rectangle with ink 0 erases the inside, and taking 4 off each dimension
  // leaves 2 pixels per side. Both w and h must therefore exceed 4.
  painter.Ink(1).TurnedRect(cx, cy, w, h, degrees).Ink(0).TurnedRect(cx, cy, w - 4, h - 4, degrees);
  return painter.Map();
}

TEST(RectangleCandidates, TurnedSixByFourIsFound) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  a.m_width = 638, a.m_height = 825;
  // At 75 dpi 450 x 300 pixels are 6 x 4 inches, and the image is about 8.5 x 11 inches.
  const double cx = 300, cy = 380, w = 450, h = 300, deg = 3.0;
  auto map = Outline(a.m_width, a.m_height, cx, cy, w, h, deg);
  auto solid = map;
  double skews[12] = {}, weights[12] = {}, p = 0;
  ASSERT_EQ(a.ZudevoduvDetermineSolidSkewCandidatesAndWeighting(solid.data(), map.data(), a.m_width, a.m_height,
                                                                skews, weights, 12, p),
            0);
  EXPECT_NEAR(skews[0], deg * M_PI / 180, 0.25 * M_PI / 180);
  EXPECT_GE(a.m_number_of_skews_used, 1);
  // The expected corners are the four half-size offsets turned by the angle about the centre, in
  // image coordinates with y pointing down.
  const double c = std::cos(deg * M_PI / 180), s = std::sin(deg * M_PI / 180);
  const double us[4] = {-w / 2, w / 2, w / 2, -w / 2}, vs[4] = {-h / 2, -h / 2, h / 2, h / 2};
  bool found = false;
  for (int i = 0; i < a.m_number_of_full_regions && !found; ++i) {
    RegionFull* r = a.m_full_regions[i];
    if (r->m_Nvertices != 5 || r->m_Nportraitlines != 1) continue;
    int near = 0;
    // Each expected corner may match whichever of the first four vertices lies within 3 pixels on
    // both axes, so the vertex order does not matter. The break counts a corner once, hence 4
    // means that each corner was met.
    for (int k = 0; k < 4; ++k) {
      const double px = cx + us[k] * c - vs[k] * s, py = cy + us[k] * s + vs[k] * c;
      for (int v = 0; v < 4; ++v)
        if (std::fabs(r->m_Xvertices[v] - px) <= 3 && std::fabs(r->m_Yvertices[v] - py) <= 3) {
          ++near;
          break;
        }
    }
    found = near == 4;
  }
  EXPECT_TRUE(found) << a.m_number_of_full_regions << " regions";
}

TEST(RectangleCandidates, AllocationFailuresKeepTheListConsistent) {
  // The strong-edge histogram may fail without failing the run, so every
  // allocation in turn is failed and each run must end in 0 or -1 with a
  // consistent list (the sanitiser judges leaks).
  auto map = Outline(200, 160, 100, 80, 150, 100, 0.0);
  int failures = 0;
  for (int k = 1; k <= 400; ++k) {
    ZudevoduvAnalysis a;
    a.m_x_resolution = a.m_y_resolution = 30;
    a.m_width = 200, a.m_height = 160;
    double skews[2] = {0.0, 0.05}, weights[2] = {10, 5};
    // The failure is armed after the set-up and cleared before the checks, so it can strike only
    // inside the run under test.
    FailAllocationForTests(k);
    const int result = a.ZudevoduvPerformIterativeProjectionProfiles(skews, weights, 2, map.data(), 200, 160);
    ResetAllocationFailureForTests();
    EXPECT_TRUE(result == 0 || result == -1) << k;
    failures += result == -1;
    if (result == -1) {
      EXPECT_EQ(a.m_status, -1);
    }
    for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
  }
  // Requires that a fair number of runs really failed; otherwise the loop could pass without
  // having exercised the error paths.
  EXPECT_GT(failures, 10);
}

// A 6 x 4 inch photo pushed into the top-left corner at 30 dpi: only its
// right and bottom edges show.
TEST(RectangleCandidates, BorderCandidatesOnceForTheUprightSkew) {
  dravik_test::MapPainter painter(300, 240);
  painter.Ink(1).Rect(180, 0, 182, 121).Rect(0, 120, 182, 122);
  std::vector<unsigned char> map = painter.Map();
  // Every call uses a new analysis object, so the counts of one skew list do not add to those of
  // another. EXPECT is used because gtest's ASSERT macros need a function returning void.
  auto borderRegions = [&](std::vector<double> skews) {
    ZudevoduvAnalysis a;
    a.m_x_resolution = a.m_y_resolution = 30;
    a.m_width = 300, a.m_height = 240;
    std::vector<double> weights(skews.size(), 1.0);
    EXPECT_EQ(a.ZudevoduvPerformIterativeProjectionProfiles(skews.data(), weights.data(),
                                                            static_cast<int>(skews.size()), map.data(), 300, 240),
              0);
    int border = 0, corner = 0;
    for (int i = 0; i < a.m_number_of_full_regions; ++i) {
      const RegionFull* r = a.m_full_regions[i];
      if (r->m_Nlandscapelines < 1) continue;
      ++border;
      // The wanted rectangle starts at (0, 0), although no ink was painted along its left and top
      // sides.
      if (r->m_Nlandscapelines == 2 && r->m_Nportraitlines == 1 && r->m_Xmin == 0 && r->m_Ymin == 0) ++corner;
    }
    return std::pair<int, int>(border, corner);
  };
  const auto upright = borderRegions({0.0});
  EXPECT_GT(upright.first, 0);
  EXPECT_GE(upright.second, 1);
  EXPECT_EQ(borderRegions({0.0, 0.0, 0.05}), upright);  // once, for the first nearest 0
  // The nearest skew runs it also when it comes later.
  EXPECT_GT(borderRegions({0.008, 0.0}).first, 0);
  // 0.6 degree is 0.010472 radian, so 0.0105 falls just outside the limit and 0.0104 just inside.
  EXPECT_EQ(borderRegions({0.0105}).first, 0);  // beyond 0.6 degree
  EXPECT_GT(borderRegions({0.0104}).first, 0);  // within it
  // The nearest skew, 0.03 radian or about 1.7 degrees, is still too far from upright, so being
  // the nearest is not enough.
  EXPECT_EQ(borderRegions({0.05, 0.03}).first, 0);
}

TEST(RectangleCandidates, ProfilesOfEmptyInput) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  a.m_width = a.m_height = 50;
  std::vector<unsigned char> empty(50 * 50, 0);
  double skews[1] = {0.0}, weights[1] = {1};
  // A blank map, a skew count of zero and a width of zero all count as success with nothing to do,
  // not as errors.
  EXPECT_EQ(a.ZudevoduvPerformIterativeProjectionProfiles(skews, weights, 1, empty.data(), 50, 50), 0);
  EXPECT_EQ(a.ZudevoduvPerformIterativeProjectionProfiles(skews, weights, 0, empty.data(), 50, 50), 0);
  EXPECT_EQ(a.ZudevoduvPerformIterativeProjectionProfiles(skews, weights, 1, empty.data(), 0, 50), 0);
  std::vector<unsigned char> line(50, 1);
  EXPECT_EQ(a.ZudevoduvPerformIterativeProjectionProfiles(skews, weights, 1, line.data(), 50, 1), 0);
  // A blank map flags every line as a tie; the allowance still holds.
  int maxBlack = 0, strong = 0, lines = 0;
  double dev = 0, contrast = 0;
  a.ZudevoduvObtainPortraitProjArraySizes(50, 50, empty.data(), 0.0, maxBlack, dev, strong, contrast, lines, 0);
  // Although all 50 lines tie, the number of strong edges stays at 10, which bounds the number of
  // pairs formed from them.
  EXPECT_EQ(strong, 10);
  double p = 0;
  EXPECT_EQ(a.ZudevoduvDetermineSolidSkewCandidatesAndWeighting(empty.data(), empty.data(), 0, 0, skews, weights, 1, p),
            0);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Dravik/layout/PhotoSizes.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/BedPainter.h"
#include "tests/Dravik/fixtures/CropCandidates.h"

namespace {

using dravik_test::AddCandidate;
using dravik_test::SetCandidateBed;

std::vector<double> Costs(const ZudevoduvAnalysis& a) {
  std::vector<double> out;
  for (int k = 0; k < a.m_number_of_full_regions; ++k) out.push_back(a.m_full_regions[k]->m_Cost);
  return out;
}

std::vector<int> Box(const RegionFull& r) { return {r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax}; }

TEST(ZudevoduvCropOrganization, StandardSizes) {
  struct Case {
    std::string name;
    double w, h;
    bool match;
  } cases[] = {
      {"4.9 x 3.45 is 5 x 3.5", 4.9, 3.45, true},
      {"6.2 x 4.1 is 6 x 4 by the 4 percent rule", 6.2, 4.1, true},
      {"3.5 x 5 is 5 x 3.5 turned", 3.5, 5.0, true},
      {"150 x 100 mm", 5.905511811023622, 3.937007874015748, true},
      {"5.1 x 3.6: the long side close, the short one not", 5.1, 3.6, false},
      {"6.2 x 4.0: 4 percent each way, the ratio off", 6.2, 4.0, false},
      {"6.3 x 4.2: beyond 4 percent", 6.3, 4.2, false},
      {"no width", 0.0, 4.0, false},
      {"a width below 1e-6", 1e-7, 4.0, false},
  };
  ZudevoduvAnalysis a;
  for (const Case& c : cases) {
    bool match = !c.match;
    EXPECT_EQ(a.ZudevoduvDetermineIfMatchesStandard(match, c.w, c.h), 0);
    EXPECT_EQ(match, c.match) << c.name;
  }
}

// The sizes people print, by the tolerance of the standard sizes: a wallet,
// 5 x 7, 8 x 10 and the squares besides the three standard sizes.
TEST(ZudevoduvCropOrganization, PrintSizes) {
  struct Case {
    std::string name;
    double w, h;
    bool match;
  } cases[] = {
      {"a wallet", 2.5, 3.5, true},       {"5 x 7 turned", 7.05, 4.95, true}, {"8 x 10", 8.1, 10.1, true},
      {"a 4 in square", 4.05, 3.98, true}, {"an 8 in square", 8.0, 8.1, true}, {"6 x 4", 6.0, 4.0, true},
      {"150 x 100 mm", 5.905511811023622, 3.937007874015748, true},
      {"two 3.5 x 5 side by side", 7.3, 5.0, false}, {"8.5 x 11 paper", 8.5, 11.0, false},
      {"4.5 in square", 4.5, 4.5, false},  {"no width", 0.0, 4.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPrintSize(c.w, c.h), c.match) << c.name;
}

// A lone candidate of any size people print (not only the standard ones)
// lies apart as a print and stays in a pass that links other candidates;
// two overlapping halves of a print of such a size become it.
TEST(ZudevoduvCropOrganization, ClusterPassesKnowEveryPrintSize) {
  struct Case {
    const char* name;
    int w, h;  // pixels at 75 dpi
  } lone[] = {{"a wallet", 188, 263}, {"5 x 7", 375, 525}, {"8 x 10", 600, 750}, {"a 4 in square", 300, 300}};
  for (const Case& c : lone) {
    SCOPED_TRACE(c.name);
    ZudevoduvAnalysis a;
    SetCandidateBed(a, 1000, 1200);
    ASSERT_EQ(AddCandidate(a, 50, 50, 350, 350, 3.0), 0);  // two halves of a 6 x 4 in box
    ASSERT_EQ(AddCandidate(a, 200, 50, 500, 350, 2.0), 0);
    ASSERT_EQ(AddCandidate(a, 100, 420, 100 + c.w, 420 + c.h, 4.0), 0);
    EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, 3), 0);
    ASSERT_EQ(a.m_number_of_full_regions, 2);
    EXPECT_EQ(Box(*a.m_full_regions[0]), (std::vector<int>{50, 50, 500, 350}));
    EXPECT_EQ(Box(*a.m_full_regions[1]), (std::vector<int>{100, 420, 100 + c.w, 420 + c.h}));
  }
  ZudevoduvAnalysis halves;
  SetCandidateBed(halves, 1000, 1200);
  ASSERT_EQ(AddCandidate(halves, 50, 50, 300, 575, 3.0), 0);  // two halves of a 5 x 7 in box
  ASSERT_EQ(AddCandidate(halves, 200, 50, 425, 575, 2.0), 0);
  EXPECT_EQ(halves.ZudevoduvOrganizeCropToRectangleRegions(0, 2), 0);
  ASSERT_EQ(halves.m_number_of_full_regions, 1);
  EXPECT_EQ(Box(*halves.m_full_regions[0]), (std::vector<int>{50, 50, 425, 575}));
  EXPECT_DOUBLE_EQ(halves.m_full_regions[0]->m_Cost, 5.0);
}

TEST(ZudevoduvCropOrganization, RectangleRowCount) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 100, 60);
  ASSERT_EQ(AddCandidate(a, 10, 10, 50, 40, 1.0), 0);
  ASSERT_EQ(AddCandidate(a, 30, 20, 80, 50, 1.0), 0);
  ASSERT_EQ(AddCandidate(a, 50, 10, 60, 40, 1.0), 0);  // meets the first at x = 50 only
  RegionFull& p = *a.m_full_regions[0];
  RegionFull& q = *a.m_full_regions[1];
  bool overlap = false;
  int count = -1;
  EXPECT_EQ(a.ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(p.m_Pyrange, p.m_Xcoordinates, 0, 0, 10, 40,
                                                                          q.m_Pyrange, q.m_Xcoordinates, 0, 0, 20, 50,
                                                                          overlap, count),
            0);
  EXPECT_EQ(count, 20 * 20);
  EXPECT_TRUE(overlap);
  // Row bounds that do not meet, and bounds outside the rows held.
  EXPECT_EQ(a.ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(p.m_Pyrange, p.m_Xcoordinates, 0, 0, 10, 20,
                                                                          q.m_Pyrange, q.m_Xcoordinates, 0, 0, 20, 50,
                                                                          overlap, count),
            0);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(overlap);
  EXPECT_EQ(a.ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(
                p.m_Pyrange, p.m_Xcoordinates, 0, 0, -50, 500, q.m_Pyrange, q.m_Xcoordinates, 0, 0, -50, 500, overlap,
                count),
            0);
  EXPECT_EQ(count, 20 * 20);
  // The shared counter agrees; boxes that only meet share nothing.
  EXPECT_EQ(a.CountSharedCandidatePixels(0, 1, count), 0);
  EXPECT_EQ(count, 400);
  EXPECT_EQ(a.CountSharedCandidatePixels(0, 2, count), 0);
  EXPECT_EQ(count, 0);
}

TEST(ZudevoduvCropOrganization, SharedPixelsOfOtherOutlinesAndMissingArrays) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 100, 60);
  ASSERT_EQ(AddCandidate(a, 10, 10, 50, 40, 1.0), 0);
  // An L-shaped outline (7 vertices) goes through the segment overlap:
  // rows with two segments count too.
  int xs[7] = {20, 70, 70, 40, 40, 20, 20}, ys[7] = {5, 5, 15, 15, 45, 45, 5};
  ASSERT_EQ(a.ZudevoduvAddRectangularFullRegionToList(7, xs, ys, 1.0, 0.0), 0);
  int count = -1;
  EXPECT_EQ(a.CountSharedCandidatePixels(0, 1, count), 0);
  EXPECT_EQ(count, 30 * 5 + 20 * 25);
  // A region without outline or segments shares no pixel, whatever its
  // bounds and vertex count say.
  ASSERT_EQ(a.ZudevoduvAddNonskewedRectangularFullRegionToList(700, 800, 0, 10, 1.0), 0);
  RegionFull& bare = *a.m_full_regions[2];
  ASSERT_EQ(bare.m_Pyrange, nullptr);
  bare.m_Xmin = 0, bare.m_Xmax = 100, bare.m_Ymin = 0, bare.m_Ymax = 60;
  for (int nv : {0, 5}) {
    bare.m_Nvertices = nv;
    EXPECT_EQ(a.CountSharedCandidatePixels(0, 2, count), 0);
    EXPECT_EQ(count, 0) << nv;
  }
  bare.m_Nvertices = 0;
  EXPECT_EQ(a.CountSharedCandidatePixels(0, 7, count), 0);  // no such region
  EXPECT_EQ(count, 0);
}

TEST(ZudevoduvCropOrganization, SkewLabels) {
  const double degree = 3.141592653589793 / 180;
  struct Case {
    std::vector<double> skews;  // degrees
    std::vector<int> labels;
  } cases[] = {
      {{0.0, 0.1, 0.2}, {0, 0, 1}},
      {{0.0, 0.3, 0.125, 0.4}, {0, 1, 0, 1}},
      // A later region near a region that opens a label moves to it.
      {{0.0, 0.2, 0.05, 0.3}, {0, 1, 0, 1}},
      {{0.5}, {0}},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a, 100, 100);
    for (double s : c.skews) ASSERT_EQ(AddCandidate(a, 0, 0, 10, 10, 1.0, s * degree), 0);
    std::vector<int> labels(c.skews.size(), 99);
    EXPECT_EQ(a.LabelCandidateSkewGroups(labels.data()), 0);
    EXPECT_EQ(labels, c.labels) << c.skews.size();
  }
}

TEST(ZudevoduvCropOrganization, DominantSkewLabel) {
  const double q = 0.004363323129986111;  // a quarter degree
  struct Case {
    std::string name;
    std::vector<double> costs, skews;
    std::vector<int> labels;
    int dominant;
  } cases[] = {
      {"largest sum", {3, 3, 5}, {0, 0, 20 * q}, {0, 0, 1}, 0},
      {"equal sums: the first label found", {2, 2, 4}, {0, 0, 40 * q}, {1, 1, 0}, 1},
      {"a stronger candidate close in skew takes over", {3, 3, 5}, {0, 0, q}, {0, 0, 1}, 1},
      // 5 percent per quarter degree: 3.15 beats 3.0 at one quarter degree.
      {"a strong candidate takes over", {3, 1, 1, 3.15}, {0, 0, 0, q}, {0, 0, 0, 1}, 1},
      {"not strong enough", {3, 1, 1, 3.14}, {0, 0, 0, q}, {0, 0, 0, 1}, 0},
      {"the reference is the leader's last candidate", {3, 1, 1, 3.15}, {0, 0, q, q}, {0, 0, 0, 1}, 1},
      {"take-overs chain", {3, 1, 1, 3.2, 3.4}, {0, 0, 0, q, 2 * q}, {0, 0, 0, 1, 2}, 2},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a, 100, 100);
    for (size_t k = 0; k < c.costs.size(); ++k) ASSERT_EQ(AddCandidate(a, 0, 0, 10, 10, c.costs[k], c.skews[k]), 0);
    std::vector<int> labels = c.labels;
    EXPECT_EQ(a.ZudevoduvComputeDominantSkewIndex(0, a.m_number_of_full_regions, labels.data()), c.dominant) << c.name;
  }
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 100, 100);
  ASSERT_EQ(AddCandidate(a, 0, 0, 10, 10, 1.0), 0);
  ASSERT_EQ(AddCandidate(a, 0, 0, 10, 10, 5.0), 0);
  int labels[2] = {3, 4};
  EXPECT_EQ(a.ZudevoduvComputeDominantSkewIndex(0, 2, labels), 4);
  EXPECT_EQ(a.ZudevoduvComputeDominantSkewIndex(-1, 2, labels), 0);
  EXPECT_EQ(a.ZudevoduvComputeDominantSkewIndex(0, 3, labels), 0);
  EXPECT_EQ(a.ZudevoduvComputeDominantSkewIndex(1, 1, labels), 0);
  EXPECT_EQ(a.ZudevoduvComputeDominantSkewIndex(0, 2, nullptr), 0);
}

TEST(ZudevoduvCropOrganization, CandidateLimit) {
  // 200 separate boxes, costs 0, 2, 3, ... 200: the bins of the cost
  // histogram are the costs, so the cut keeps exactly the limit.
  struct Case {
    int skewsUsed, kept;
  } cases[] = {{1, 34}, {3, 42}, {5, 50}, {9, 50}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a);
    a.m_number_of_skews_used = c.skewsUsed;
    for (int k = 0; k < 200; ++k) {
      const int x = 5 + 31 * (k % 20), y = 5 + 80 * (k / 20);
      ASSERT_EQ(AddCandidate(a, x, y, x + 20, y + 40, k == 0 ? 0.0 : k + 1.0), 0);
    }
    EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, a.m_number_of_full_regions), 0);
    ASSERT_EQ(a.m_number_of_full_regions, c.kept) << c.skewsUsed;
    EXPECT_EQ(a.m_full_regions[0]->m_Cost, 200.0);
    EXPECT_EQ(a.m_full_regions[c.kept - 1]->m_Cost, 201.0 - c.kept);
  }
}

TEST(ZudevoduvCropOrganization, LargestCandidateHoldingTheBestLeads) {
  // 60 candidates (limit 46): a large box, the best candidate inside it or
  // half out of it, and small boxes apart. Held wholly, the best makes the
  // large box the leader at twice the best cost, and then goes as contained.
  for (int bestLeft : {100, 380}) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a);
    ASSERT_EQ(AddCandidate(a, 20, 20, 420, 420, 4.0), 0);
    ASSERT_EQ(AddCandidate(a, bestLeft, 100, bestLeft + 100, 200, 10.0), 0);
    for (int k = 0; k < 58; ++k) {
      const int x = 5 + 31 * (k % 20), y = 450 + 80 * (k / 20);
      ASSERT_EQ(AddCandidate(a, x, y, x + 20, y + 40, 1.0 + 0.05 * k), 0);
    }
    EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, 60), 0);
    ASSERT_GE(a.m_number_of_full_regions, 1);
    const RegionFull& first = *a.m_full_regions[0];
    if (bestLeft == 100) {
      EXPECT_EQ(Box(first), (std::vector<int>{20, 20, 420, 420}));
      EXPECT_EQ(first.m_Cost, 20.0);
      for (int k = 1; k < a.m_number_of_full_regions; ++k) EXPECT_LT(a.m_full_regions[k]->m_Cost, 10.0);
    } else {
      EXPECT_EQ(first.m_Cost, 10.0) << bestLeft;
    }
  }
}

TEST(ZudevoduvCropOrganization, StrongCandidatesAtTheBorderBecomeOneUprightBox) {
  // 60 candidates in a 300 × 400 corner of the bed: a weak box around them
  // all, two strong ones that together span it and small weak ones. At the
  // left border with a mean skew within 0.6 degree the later strong one
  // becomes the upright box of the strong ones at twice the best cost.
  const double degree = 3.141592653589793 / 180;
  struct Case {
    std::string name;
    int dx;
    double skew;
    bool lifted;
  } cases[] = {{"at the border, upright", 0, 0.0, true},
               {"off the border", 10, 0.0, false},
               {"turned by a degree", 0, degree, false}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a);
    ASSERT_EQ(AddCandidate(a, c.dx, 0, c.dx + 300, 400, 1.0), 0);
    ASSERT_EQ(AddCandidate(a, c.dx, 0, c.dx + 150, 200, 10.0, c.skew), 0);
    ASSERT_EQ(AddCandidate(a, c.dx + 150, 200, c.dx + 300, 400, 8.0, c.skew), 0);
    for (int k = 0; k < 57; ++k) {
      const int x = c.dx + 5 + 30 * (k % 10), y = 5 + 40 * (k / 10);
      ASSERT_EQ(AddCandidate(a, x, y, x + 20, y + 20, 0.5 + 0.02 * k), 0);
    }
    EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, 60), 0);
    bool found = false;
    for (int k = 0; k < a.m_number_of_full_regions; ++k)
      found = found || (a.m_full_regions[k]->m_Cost == 20.0 &&
                        Box(*a.m_full_regions[k]) == std::vector<int>{c.dx, 0, c.dx + 300, 400});
    EXPECT_EQ(found, c.lifted) << c.name;
  }
}

TEST(ZudevoduvCropOrganization, WeakListIsEmptied) {
  // 60 candidates whose best cost, 2.0, is below 0.05 × 60.
  ZudevoduvAnalysis a;
  SetCandidateBed(a);
  for (int k = 0; k < 60; ++k) {
    const int x = 5 + 31 * (k % 20), y = 5 + 80 * (k / 20);
    ASSERT_EQ(AddCandidate(a, x, y, x + 20, y + 40, 0.1 + 1.9 * k / 59.0), 0);
  }
  EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, 60), 0);
  EXPECT_EQ(a.m_number_of_full_regions, 0);
}

TEST(ZudevoduvCropOrganization, IdenticalCandidates) {
  // Two candidates with the same pixels and label are no near-duplicates;
  // the earlier one goes as contained when its cost is lower. Otherwise both
  // stay: the staggered step gives the first 1.01 times the best cost from
  // each of the two seeds, and the overlap pass then drops the weaker.
  struct Case {
    double first, second;
    double cost;  // of the one that is left
  } cases[] = {{4.0, 6.0, 6.0}, {6.0, 6.0, 6.0 * 1.01 * 1.01}, {6.0, 4.0, 6.0 * 1.01 * 1.01}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a);
    ASSERT_EQ(AddCandidate(a, 100, 100, 300, 200, c.first), 0);
    ASSERT_EQ(AddCandidate(a, 100, 100, 300, 200, c.second), 0);
    EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, 2), 0);
    ASSERT_EQ(a.m_number_of_full_regions, 1);
    EXPECT_DOUBLE_EQ(a.m_full_regions[0]->m_Cost, c.cost) << c.first << " " << c.second;
  }
}

TEST(ZudevoduvCropOrganization, NearDuplicatesByLabel) {
  // 92 percent shared: a near-duplicate only across labels.
  const double degree = 3.141592653589793 / 180;
  for (double skew : {0.1 * degree, 0.2 * degree}) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a);
    ASSERT_EQ(AddCandidate(a, 100, 100, 300, 200, 5.0), 0);
    ASSERT_EQ(AddCandidate(a, 116, 100, 316, 200, 4.0, skew), 0);
    ASSERT_EQ(AddCandidate(a, 400, 600, 600, 700, 1.0), 0);  // apart
    EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, 3), 0);
    if (skew < 0.125 * degree) {
      // Both stay to the overlap pass, which drops the weaker of the
      // cluster and the lone candidate apart.
      ASSERT_EQ(a.m_number_of_full_regions, 1);
      EXPECT_EQ(Box(*a.m_full_regions[0]), (std::vector<int>{100, 100, 300, 200}));
    } else {
      ASSERT_EQ(a.m_number_of_full_regions, 2);
      EXPECT_EQ(Box(*a.m_full_regions[0]), (std::vector<int>{100, 100, 300, 200}));
      EXPECT_EQ(Box(*a.m_full_regions[1]), (std::vector<int>{400, 600, 600, 700}));
    }
  }
}

TEST(ZudevoduvCropOrganization, ClusterPasses) {
  ZudevoduvAnalysis lone;
  SetCandidateBed(lone);
  ASSERT_EQ(AddCandidate(lone, 50, 50, 500, 350, 5.0), 0);
  ASSERT_EQ(AddCandidate(lone, 100, 500, 200, 600, 1.0), 0);
  EXPECT_EQ(lone.ZudevoduvOrganizeCropToRectangleRegions(0, 2), 0);
  EXPECT_EQ(Costs(lone), (std::vector<double>{5.0, 1.0}));  // nothing links: both stay

  // Two overlapping halves of a 6 × 4 inch box become it, with the sum of
  // their costs; a lone 6 × 4 inch candidate in the same pass is a print
  // lying apart and stays, a lone candidate of no print size goes.
  ZudevoduvAnalysis a;
  SetCandidateBed(a);
  ASSERT_EQ(AddCandidate(a, 50, 50, 350, 350, 3.0), 0);
  ASSERT_EQ(AddCandidate(a, 200, 50, 500, 350, 2.0), 0);
  ASSERT_EQ(AddCandidate(a, 100, 450, 550, 750, 9.0), 0);
  ASSERT_EQ(AddCandidate(a, 20, 780, 220, 820, 4.0), 0);
  EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, 4), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 2);
  EXPECT_EQ(Box(*a.m_full_regions[0]), (std::vector<int>{100, 450, 550, 750}));
  EXPECT_DOUBLE_EQ(a.m_full_regions[0]->m_Cost, 9.0);
  const RegionFull& r = *a.m_full_regions[1];
  EXPECT_EQ(Box(r), (std::vector<int>{50, 50, 500, 350}));
  EXPECT_DOUBLE_EQ(r.m_Cost, 5.0);
  EXPECT_EQ(r.m_Sizeinpixels, 450 * 300);
  EXPECT_EQ(r.getRegiontype(), FULL_PHOTO);

  // The same pair with a weak second member, or a union that is no
  // standard size: the weaker goes, the stronger keeps its box.
  struct Case {
    int right;
    double second;
  } cases[] = {{500, 1.4}, {520, 2.0}};
  for (const Case& c : cases) {
    ZudevoduvAnalysis b;
    SetCandidateBed(b);
    ASSERT_EQ(AddCandidate(b, 50, 50, 350, 350, 3.0), 0);
    ASSERT_EQ(AddCandidate(b, 200, 50, c.right, 350, c.second), 0);
    EXPECT_EQ(b.ZudevoduvOrganizeCropToRectangleRegions(0, 2), 0);
    ASSERT_EQ(b.m_number_of_full_regions, 1);
    EXPECT_EQ(Box(*b.m_full_regions[0]), (std::vector<int>{50, 50, 350, 350}));
    EXPECT_DOUBLE_EQ(b.m_full_regions[0]->m_Cost, 3.0);
  }

  // Touching candidates link in the appose passes.
  ZudevoduvAnalysis t;
  SetCandidateBed(t);
  ASSERT_EQ(AddCandidate(t, 50, 50, 275, 350, 3.0), 0);
  ASSERT_EQ(AddCandidate(t, 275, 50, 500, 350, 2.5), 0);
  EXPECT_EQ(t.ZudevoduvOrganizeCropToRectangleRegions(0, 2), 0);
  ASSERT_EQ(t.m_number_of_full_regions, 1);
  EXPECT_EQ(Box(*t.m_full_regions[0]), (std::vector<int>{50, 50, 500, 350}));
  EXPECT_DOUBLE_EQ(t.m_full_regions[0]->m_Cost, 5.5);
}

TEST(ZudevoduvCropOrganization, ClusterRectangle) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 200, 100, 50);
  ASSERT_EQ(AddCandidate(a, 10, 10, 60, 40, 1.0), 0);
  ASSERT_EQ(AddCandidate(a, 50, 20, 120, 70, 1.0), 0);
  ASSERT_EQ(AddCandidate(a, 150, 0, 200, 100, 1.0), 0);
  int ids[3] = {0, 0, 2};
  int xs[5] = {-1}, ys[5] = {-1};
  double w = -1, h = -1;
  EXPECT_EQ(a.ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(5, xs, ys, 0, ids, 3, 0, w, h), 0);
  EXPECT_EQ(std::vector<int>(xs, xs + 5), (std::vector<int>{10, 10, 120, 120, 10}));
  EXPECT_EQ(std::vector<int>(ys, ys + 5), (std::vector<int>{10, 70, 70, 10, 10}));
  EXPECT_DOUBLE_EQ(w, 110 / 50.0);
  EXPECT_DOUBLE_EQ(h, 60 / 50.0);
  // Along the first member's skew the rectangle turns; a turned one that
  // leaves the image gives no size and leaves the corners alone.
  a.m_full_regions[2]->m_Skew = 0.05;
  EXPECT_EQ(a.ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(5, xs, ys, 2, ids, 3, 0, w, h), 0);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
  EXPECT_EQ(xs[1], 10);
  // Invalid calls.
  for (int nv : {4, 6}) {
    EXPECT_EQ(a.ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(nv, xs, ys, 0, ids, 3, 0, w, h), 0);
    EXPECT_EQ(w, 0.0);
  }
  EXPECT_EQ(a.ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(5, xs, ys, 0, ids, 3, 1, w, h), 0);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(a.ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(5, xs, ys, 0, ids, 3, -1, w, h), 0);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(a.ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(5, xs, ys, 1, ids, 3, 0, w, h), 0);
  EXPECT_EQ(w, 0.0);  // no member
}

TEST(ZudevoduvCropOrganization, RenewedBoundaries) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 200, 100);
  ASSERT_EQ(AddCandidate(a, 10, 10, 60, 40, 1.0, 0.02), 0);
  RegionFull& r = *a.m_full_regions[0];
  r.m_Regiontype = FULL_TEXT;
  r.m_Nlandscapelines = 3;
  int xs[5] = {20, 20, 120, 120, 20}, ys[5] = {30, 80, 80, 30, 30};
  EXPECT_EQ(a.ZudevoduvRenewRegionBoundaries(0, 5, xs, ys, 7.5), 0);
  EXPECT_EQ(Box(r), (std::vector<int>{20, 30, 120, 80}));
  EXPECT_EQ(r.m_Sizeinpixels, 100 * 50);
  EXPECT_EQ(r.m_Cost, 7.5);
  EXPECT_EQ(r.m_Skew, 0.02);
  EXPECT_EQ(r.getRegiontype(), FULL_PHOTO);
  EXPECT_EQ(r.m_Photoprobability, 1.0);
  EXPECT_EQ(r.m_Nlandscapelines, 0);
  EXPECT_TRUE(r.m_Solidflag);
  // Nothing for an invalid index or 4 vertices or fewer.
  int other[5] = {0, 0, 5, 5, 0};
  EXPECT_EQ(a.ZudevoduvRenewRegionBoundaries(1, 5, other, other, 1.0), 0);
  EXPECT_EQ(a.ZudevoduvRenewRegionBoundaries(-1, 5, other, other, 1.0), 0);
  EXPECT_EQ(a.ZudevoduvRenewRegionBoundaries(0, 4, other, other, 1.0), 0);
  EXPECT_EQ(Box(r), (std::vector<int>{20, 30, 120, 80}));
  // An outline that crosses no row: -1, the region as it was.
  int flatY[5] = {30, 30, 30, 30, 30};
  EXPECT_EQ(a.ZudevoduvRenewRegionBoundaries(0, 5, xs, flatY, 1.0), -1);
  EXPECT_EQ(r.m_Sizeinpixels, 5000);
  EXPECT_EQ(r.m_Cost, 7.5);
}

TEST(ZudevoduvCropOrganization, OrderByCostKeepsTies) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 100, 100);
  const double costs[6] = {1, 3, 3, 2, 3, 2};
  for (double c : costs) ASSERT_EQ(AddCandidate(a, 0, 0, 10, 10, c), 0);
  std::vector<RegionFull*> before(a.m_full_regions, a.m_full_regions + 6);
  EXPECT_EQ(a.ZudevoduvOrderRegionsByCost(), 0);
  const std::vector<RegionFull*> want = {before[1], before[2], before[4], before[3], before[5], before[0]};
  EXPECT_EQ(std::vector<RegionFull*>(a.m_full_regions, a.m_full_regions + 6), want);
  ZudevoduvAnalysis empty;
  EXPECT_EQ(empty.ZudevoduvOrderRegionsByCost(), 0);
}

TEST(ZudevoduvCropOrganization, InvalidRanges) {
  ZudevoduvAnalysis empty;
  EXPECT_EQ(empty.ZudevoduvOrganizeCropToRectangleRegions(0, 0), 0);
  ZudevoduvAnalysis a;
  SetCandidateBed(a);
  ASSERT_EQ(AddCandidate(a, 50, 50, 350, 350, 3.0), 0);
  ASSERT_EQ(AddCandidate(a, 200, 50, 500, 350, 2.0), 0);
  for (auto [from, to] : {std::pair{-1, 2}, std::pair{0, 3}, std::pair{1, 1}, std::pair{2, 1}}) {
    EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(from, to), 0);
    EXPECT_EQ(Costs(a), (std::vector<double>{3.0, 2.0})) << from << " " << to;
  }
}

TEST(ZudevoduvCropOrganization, BackgroundDeletion) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a);
  // The objects of the mask: photo A and the left half of photo B.
  std::vector<unsigned char> mask(638 * 825, a.m_white_label);
  auto object = [&](int l, int t, int r, int b) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) mask[y * 638 + x] = a.m_black_label;
  };
  object(50, 50, 350, 250);
  object(100, 400, 300, 600);
  ASSERT_EQ(AddCandidate(a, 50, 50, 350, 250, 5.0), 0);     // on its object
  ASSERT_EQ(AddCandidate(a, 100, 400, 400, 600, 5.0), 0);   // 100 × 200 of it on background
  ASSERT_EQ(AddCandidate(a, 400, 50, 480, 120, 5.0), 0);    // 80 × 70, less than a square inch
  ASSERT_EQ(AddCandidate(a, 450, 300, 600, 400, 5.0), 0);   // 150 × 100 of background
  ASSERT_EQ(AddCandidate(a, 500, 600, 575, 675, 5.0), 0);   // exactly a square inch of background
  EXPECT_EQ(a.ZudevoduvDeleteRegionsThatSignificantlyOverlapBackground(mask.data()), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 3);
  EXPECT_EQ(Box(*a.m_full_regions[0]), (std::vector<int>{50, 50, 350, 250}));
  EXPECT_EQ(Box(*a.m_full_regions[1]), (std::vector<int>{400, 50, 480, 120}));
  EXPECT_EQ(Box(*a.m_full_regions[2]), (std::vector<int>{500, 600, 575, 675}));
}

TEST(ZudevoduvCropOrganization, BackgroundDeletionOfOverlaps) {
  struct Case {
    std::string name;
    std::vector<std::vector<int>> boxes;
    std::vector<std::vector<int>> left;
  } cases[] = {
      {"the smaller goes, later", {{10, 10, 110, 110}, {50, 50, 100, 100}}, {{10, 10, 110, 110}}},
      {"the smaller goes, earlier", {{50, 50, 100, 100}, {10, 10, 110, 110}}, {{10, 10, 110, 110}}},
      {"equal size: the inner one", {{10, 10, 110, 110}, {60, 60, 160, 160}}, {{10, 10, 110, 110}}},
      {"a chain", {{10, 10, 60, 60}, {50, 10, 150, 60}, {140, 10, 300, 60}}, {{140, 10, 300, 60}}},
      {"apart", {{10, 10, 60, 60}, {60, 10, 150, 60}}, {{10, 10, 60, 60}, {60, 10, 150, 60}}},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a);
    for (const auto& b : c.boxes) ASSERT_EQ(AddCandidate(a, b[0], b[1], b[2], b[3], 1.0), 0);
    EXPECT_EQ(a.ZudevoduvDeleteRegionsThatSignificantlyOverlapBackground(nullptr), 0);
    std::vector<std::vector<int>> left;
    for (int k = 0; k < a.m_number_of_full_regions; ++k) left.push_back(Box(*a.m_full_regions[k]));
    EXPECT_EQ(left, c.left) << c.name;
  }
}

// The bed of the two photos, painted, and its candidate list.
struct TwoPhotoBed {
  TwoPhotoBed() : bed(638, 825, 230, 7) {
    const int* A = dravik_test::TwoPhotos::kA;
    const int* B = dravik_test::TwoPhotos::kB;
    bed.Gradient(A[0], A[1], A[2], A[3], {200, 60, 40}, {230, 180, 40}, {90, 30, 120}).Texture(A[0], A[1], A[2], A[3], 10);
    bed.Gradient(B[0], B[1], B[2], B[3], {40, 90, 160}, {60, 170, 90}, {20, 40, 60}).Texture(B[0], B[1], B[2], B[3], 10);
    bed.Noise(3);
  }
  int Load(ZudevoduvAnalysis& a) {
    const int status = a.ZudevoduvInternalizeScannerData(24, 638, 825, 75, 75, bed.Data());
    if (status != 0) return status;
    a.m_resolution = 75;
    return dravik_test::AddTwoPhotoCandidates(a);
  }
  dravik_test::BedPainter bed;
};

TEST(ZudevoduvCropOrganization, TwoPhotosEndToEnd) {
  TwoPhotoBed bed;
  ZudevoduvAnalysis a;
  ASSERT_EQ(bed.Load(a), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 60);
  EXPECT_EQ(a.ZudevoduvOrganizeCropToRectangleRegions(0, a.m_number_of_full_regions), 0);
  ASSERT_EQ(a.m_number_of_full_regions, 2);
  const int* A = dravik_test::TwoPhotos::kA;
  const int* B = dravik_test::TwoPhotos::kB;
  std::vector<std::vector<int>> boxes = {Box(*a.m_full_regions[0]), Box(*a.m_full_regions[1])};
  std::sort(boxes.begin(), boxes.end());
  EXPECT_EQ(boxes, (std::vector<std::vector<int>>{{A[0], A[1], A[2], A[3]}, {B[0], B[1], B[2], B[3]}}));
  EXPECT_GE(a.m_full_regions[0]->m_Cost, a.m_full_regions[1]->m_Cost);
  for (int k = 0; k < 2; ++k) {
    const RegionFull& r = *a.m_full_regions[k];
    EXPECT_EQ(r.getRegiontype(), FULL_PHOTO);
    EXPECT_EQ(r.m_Sizeinpixels, 450 * 300);
    EXPECT_EQ(r.m_Nbins, 256);  // histograms made
    EXPECT_TRUE(r.m_Colorflag);
  }
}

TEST(ZudevoduvCropOrganization, AllocationFailuresLeaveAWholeList) {
  TwoPhotoBed bed;
  const int failed = dravik_test::FailEachAllocationThroughFallbacks([&](int k) {
    ResetAllocationFailureForTests();
    ZudevoduvAnalysis a;
    EXPECT_EQ(bed.Load(a), 0);
    FailAllocationForTests(k);
    const int result = a.ZudevoduvOrganizeCropToRectangleRegions(0, a.m_number_of_full_regions);
    ResetAllocationFailureForTests();
    for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
    if (result == 0) {
      EXPECT_EQ(a.m_number_of_full_regions, 2);
    }
    return result;
  });
  EXPECT_GT(failed, 10);
  const int background = dravik_test::FailEachAllocationThroughFallbacks([&](int k) {
    ResetAllocationFailureForTests();
    ZudevoduvAnalysis a;
    EXPECT_EQ(bed.Load(a), 0);
    std::vector<unsigned char> mask(638 * 825, a.m_black_label);
    FailAllocationForTests(k);
    const int result = a.ZudevoduvDeleteRegionsThatSignificantlyOverlapBackground(mask.data());
    ResetAllocationFailureForTests();
    for (int i = 0; i < a.m_number_of_full_regions; ++i) EXPECT_NE(a.m_full_regions[i], nullptr);
    return result;
  });
  EXPECT_GE(background, 1);
}

}  // namespace

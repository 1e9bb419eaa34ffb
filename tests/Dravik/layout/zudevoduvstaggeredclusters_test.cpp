/*
 * Checks how overlapping crop candidates are compared, gathered into clusters and merged, and how
 * the cost of a candidate is raised when it contains others of higher cost. A bed of given size
 * and resolution is set first, then candidates are added to it, and their index in the list is the
 * order of adding. The small measures of span, touched sides and standard size are tested alone;
 * the later tests run the combining step over the list. A merge shows as a changed cost of the
 * enclosing candidate, while the others stay in the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/CropCandidates.h"

namespace {

using dravik_test::AddCandidate;
using dravik_test::AddTurnedCandidate;
using dravik_test::SetCandidateBed;

// An upright candidate; r and b are exclusive, so its spans are r - l and b - t.
struct Rect {
  int l, t, r, b;
  double cost;
};

// An analysis holding the given upright candidates.
void Load(ZudevoduvAnalysis& a, const std::vector<Rect>& rects) {
  for (const Rect& x : rects) ASSERT_EQ(AddCandidate(a, x.l, x.t, x.r, x.b, x.cost), 0);
}

// The costs in list order, for comparing all candidates at once.
std::vector<double> Costs(const ZudevoduvAnalysis& a) {
  std::vector<double> out;
  for (int k = 0; k < a.m_number_of_full_regions; ++k) out.push_back(a.m_full_regions[k]->m_Cost);
  return out;
}

// Runs over the whole list; the upper end is exclusive.
int Combine(ZudevoduvAnalysis& a) {
  int from = 0, to = a.m_number_of_full_regions;
  return a.ZudevoduvCombineStaggeredClusters(from, to);
}

TEST(ZudevoduvStaggeredClusters, SpansSidesAndDifferences) {
  // The difference is taken relative to the larger span, whichever side it is on: 2 / 100 = 0.02
  // both ways. Two equal spans give 0, and a span of 0 against 50 gives 1.
  struct Case {
    int a, b;
    double difference;
  } cases[] = {{100, 98, 0.02}, {98, 100, 0.02}, {100, 97, 0.03}, {5, 5, 0.0}, {0, 50, 1.0}, {50, 0, 1.0}};
  ZudevoduvAnalysis a;
  for (const Case& c : cases) {
    double d = -1;
    EXPECT_EQ(a.ZudevoduvFindSpanPctDifference(c.a, c.b, d), 0);
    EXPECT_DOUBLE_EQ(d, c.difference) << c.a << " " << c.b;
  }
  // The table above compares with a tolerance of a few rounding steps. This pins the limit itself:
  // 98 against 100 must not land just above 0.02.
  double d = 0;
  a.ZudevoduvFindSpanPctDifference(100, 98, d);
  EXPECT_LE(d, 0.02);  // a match
  a.ZudevoduvFindSpanPctDifference(100, 97, d);
  EXPECT_GT(d, 0.02);

  SetCandidateBed(a, 400, 300);
  // Against the bed of 400 × 300 the first touches the left and top sides, the second all four,
  // the third none; these are the 2, 4 and 0 expected below.
  Load(a, {{0, 0, 200, 100, 1}, {0, 0, 400, 300, 1}, {50, 60, 70, 90, 1}});
  ASSERT_EQ(AddTurnedCandidate(a, 200, 150, 100, 50, 0.1, 1.0), 0);
  int sx = -1, sy = -1, sides = -1;
  a.ZudevoduvFindSpansForFullRegion(0, sx, sy);
  EXPECT_EQ(sx, 200);
  EXPECT_EQ(sy, 100);
  a.ZudevoduvFindSpansForFullRegion(3, sx, sy);
  EXPECT_EQ(sx, 99);  // the long side's run across, as rounded
  EXPECT_EQ(sy, 50);
  // An index beyond the list gives spans of 0, as -1 gives no sides further down.
  a.ZudevoduvFindSpansForFullRegion(9, sx, sy);
  EXPECT_EQ(sx + sy, 0);
  const int want[3] = {2, 4, 0};
  for (int k = 0; k < 3; ++k) {
    a.ZudevoduvDetermineNSidesAgainstFullRegion(k, sides);
    EXPECT_EQ(sides, want[k]) << k;
  }
  a.ZudevoduvDetermineNSidesAgainstFullRegion(-1, sides);
  EXPECT_EQ(sides, 0);
}

// The standard here is 5 × 3.5 inch. The first flag loosens the horizontal span and the second the
// vertical one: 520 pixels across pass with the first alone, and 520 down with the second alone.
// The allowance covers 4 percent but not the 6 percent of 530, even with both flags set.
TEST(ZudevoduvStaggeredClusters, LooseSides) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 800, 600, 100);
  // 5.2 × 3.5 inch: 4 percent long.
  EXPECT_EQ(a.ZudevoduvIsCroppedHighQuality(0, 520, 0, 350, true, false), 1);
  EXPECT_EQ(a.ZudevoduvIsCroppedHighQuality(0, 520, 0, 350, false, false), 0);
  EXPECT_EQ(a.ZudevoduvIsCroppedHighQuality(0, 520, 0, 350, false, true), 0);
  EXPECT_EQ(a.ZudevoduvIsCroppedHighQuality(0, 350, 520, 0, false, true), 1);  // turned, any order
  EXPECT_EQ(a.ZudevoduvIsCroppedHighQuality(0, 500, 0, 350, false, false), 1);
  EXPECT_EQ(a.ZudevoduvIsCroppedHighQuality(0, 530, 0, 350, true, true), 0);
  // Without a vertical resolution there is no size in inches, so even the exact format is refused.
  a.m_y_resolution = 0;
  EXPECT_EQ(a.ZudevoduvIsCroppedHighQuality(0, 500, 0, 350, true, true), 0);
}

TEST(ZudevoduvStaggeredClusters, EnclosingRectangle) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 400, 300);
  Load(a, {{20, 30, 220, 130, 1}, {20, 30, 220, 80, 1}, {300, 200, 350, 260, 1}});
  // One flag for each candidate in the list. The third is left out, so the rectangle must not
  // stretch to 350 × 260.
  bool members[3] = {true, true, false};
  int xs[5] = {}, ys[5] = {}, w = 0, h = 0;
  EXPECT_EQ(a.ZudevoduvFindRectangleVerticesEnclosingAssociatedFullRegions(members, xs, ys, w, h), 0);
  EXPECT_EQ(std::vector<int>(xs, xs + 5), (std::vector<int>{20, 220, 220, 20, 20}));
  EXPECT_EQ(std::vector<int>(ys, ys + 5), (std::vector<int>{130, 130, 30, 30, 130}));
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  // Along the largest member's skew; where that rectangle leaves the image,
  // the members' upright union box.
  ASSERT_EQ(AddTurnedCandidate(a, 200, 150, 300, 200, 0.05, 1.0), 0);
  ASSERT_EQ(AddCandidate(a, 0, 0, 10, 10, 1.0), 0);
  // Alone, the turned candidate gets a rectangle of its own size and tilt, within a pixel of
  // rounding.
  bool turned[5] = {false, false, false, true, false};
  EXPECT_EQ(a.ZudevoduvFindRectangleVerticesEnclosingAssociatedFullRegions(turned, xs, ys, w, h), 0);
  EXPECT_NEAR(w, 300, 1);
  EXPECT_NEAR(h, 200, 1);
  EXPECT_NE(ys[0], ys[1]);  // tilted
  // The small candidate in the corner at (0, 0) pulls the tilted rectangle out of the image, which
  // brings in the upright box.
  bool reaching[5] = {false, false, false, true, true};
  EXPECT_EQ(a.ZudevoduvFindRectangleVerticesEnclosingAssociatedFullRegions(reaching, xs, ys, w, h), 0);
  const RegionFull& big = *a.m_full_regions[3];
  const RegionFull& top = *a.m_full_regions[4];
  // The outline starts at the lower left, and its third vertex is the upper right; hence xs[0] is
  // the least x and ys[2] the least y.
  EXPECT_EQ(xs[0], std::min(big.m_Xmin, top.m_Xmin));
  EXPECT_EQ(ys[2], std::min(big.m_Ymin, top.m_Ymin));
  EXPECT_EQ(w, std::max(big.m_Xmax, top.m_Xmax) - xs[0]);
  EXPECT_EQ(h, std::max(big.m_Ymax, top.m_Ymax) - ys[2]);
  // No member: nothing written.
  bool none[5] = {};
  // Marks that no real result would give, to show that the outputs stay as they were.
  xs[0] = -7;
  w = -7;
  EXPECT_EQ(a.ZudevoduvFindRectangleVerticesEnclosingAssociatedFullRegions(none, xs, ys, w, h), 0);
  EXPECT_EQ(xs[0], -7);
  EXPECT_EQ(w, -7);
}

TEST(ZudevoduvStaggeredClusters, UpperHalfJoinsAlongTheWidth) {
  // The whole (seed), its upper half and its left half. The upper half
  // joins the whole horizontally; the left half, of the whole's height only,
  // then stays out. Equal costs: each seed's cluster merges and the whole
  // keeps its box at 1.01 times the best cost; the left half's own cluster
  // (vertical) has spread costs and no standard size, so it does not merge.
  ZudevoduvAnalysis a;
  SetCandidateBed(a, 400, 300, 75);
  Load(a, {{20, 30, 220, 130, 2.0}, {20, 30, 220, 80, 2.0}, {20, 30, 120, 130, 3.0}});
  EXPECT_EQ(Combine(a), 0);
  // The cost rises twice, from 2.0 to 2.02 and then 2.0402. Had the left half joined, its 3.0
  // would have been the base. Vectors compare exactly, so the factors are written as two products,
  // not as one rounded number.
  EXPECT_EQ(Costs(a), (std::vector<double>{2.0 * 1.01 * 1.01, 2.0, 3.0}));
  const RegionFull& whole = *a.m_full_regions[0];
  EXPECT_EQ(std::vector<int>({whole.m_Xmin, whole.m_Ymin, whole.m_Xmax, whole.m_Ymax}),
            (std::vector<int>{20, 30, 220, 130}));
  EXPECT_EQ(whole.m_Sizeinpixels, 200 * 100);
  EXPECT_EQ(a.m_number_of_full_regions, 3);  // the others stay
}

// The whole comes first in each list and its upper half second. In a merge the whole takes the
// highest cost of the cluster, raised by 1.01 for each of two merges: 10.0 becomes 10.201. The
// same 450 × 300 pixels are 6 × 4 inch at 75 dpi but 4.5 × 3 at 100, so the resolution alone
// decides the first two cases. In the strong cases a candidate across the right edge at 500, or a
// cost of 99, is enough to prevent the merge.
TEST(ZudevoduvStaggeredClusters, MergeRules) {
  struct Case {
    std::string name;
    int dpi;
    std::vector<Rect> rects;
    double whole;  // the whole's cost afterwards
  } cases[] = {
      {"6 x 4 inch merges at once", 75, {{50, 50, 500, 350, 2.0}, {50, 50, 500, 200, 10.0}}, 10.0 * 1.01 * 1.01},
      {"4.5 x 3 inch with spread costs does not", 100, {{50, 50, 500, 350, 2.0}, {50, 50, 500, 200, 10.0}}, 2.0},
      {"5.2 x 3.5 inch on the left border", 100, {{0, 50, 520, 400, 2.0}, {0, 50, 520, 225, 10.0}}, 10.0 * 1.01 * 1.01},
      {"5.2 x 3.5 inch off the border", 100, {{10, 50, 530, 400, 2.0}, {10, 50, 530, 225, 10.0}}, 2.0},
      {"strong candidates, all inside",
       100,
       {{50, 50, 500, 350, 100.0}, {50, 50, 500, 200, 150.0}, {60, 250, 90, 280, 110.0}, {100, 250, 150, 300, 120.0}},
       150.0 * 1.01 * 1.01},
      {"strong candidates, one half outside",
       100,
       {{50, 50, 500, 350, 100.0}, {50, 50, 500, 200, 150.0}, {60, 250, 90, 280, 110.0}, {480, 250, 520, 300, 120.0}},
       100.0},
      {"one candidate below 100",
       100,
       {{50, 50, 500, 350, 100.0}, {50, 50, 500, 200, 150.0}, {60, 250, 90, 280, 99.0}, {100, 250, 150, 300, 120.0}},
       100.0},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a, 638, 825, c.dpi);
    Load(a, c.rects);
    EXPECT_EQ(Combine(a), 0);
    EXPECT_DOUBLE_EQ(a.m_full_regions[0]->m_Cost, c.whole) << c.name;
    // Only the enclosing candidate changes; the half keeps its cost whether or not there was a
    // merge.
    EXPECT_DOUBLE_EQ(a.m_full_regions[1]->m_Cost, c.rects[1].cost) << c.name;
  }
}

TEST(ZudevoduvStaggeredClusters, InvalidRanges) {
  ZudevoduvAnalysis a;
  SetCandidateBed(a);
  Load(a, {{50, 50, 500, 350, 2.0}, {50, 50, 500, 200, 10.0}});
  // A start below 0, an end past the two candidates and an empty range: each returns 0 and leaves
  // the costs alone.
  for (auto [from, to] : {std::pair{-1, 2}, std::pair{0, 3}, std::pair{1, 1}}) {
    EXPECT_EQ(a.ZudevoduvCombineStaggeredClusters(from, to), 0);
    EXPECT_EQ(a.ZudevoduvAdjustCostsOfAssociatedRegions(from, to, nullptr), 0);
  }
  EXPECT_EQ(Costs(a), (std::vector<double>{2.0, 10.0}));
}

// A part counts if it lies inside i, and its cost times 1.01 becomes i's. With one part the share
// of the area matters: 150 × 100 of 200 × 100 is 75 percent, which is enough if the part touches
// as many borders as i, while 90 percent is enough without that. A cost of 9.0 is raised to 10.1,
// but 7.9 is too far below 10.0 and 10.2 is already higher. With two parts the higher cost, 10.5,
// sets the result.
TEST(ZudevoduvStaggeredClusters, AssociatedCosts) {
  // i = (0 ... 200, 0 ... 100) reaches the left and top borders.
  struct Case {
    std::string name;
    std::vector<Rect> rects;
    double cost;  // i's afterwards
  } cases[] = {
      {"one part of 75 percent touching fewer borders", {{0, 0, 200, 100, 9.0}, {20, 0, 170, 100, 10.0}}, 9.0},
      {"one part of 90 percent", {{0, 0, 200, 100, 9.0}, {20, 0, 200, 100, 10.0}}, 10.1},
      {"one part of 75 percent on as many borders", {{0, 0, 200, 100, 9.0}, {0, 0, 150, 100, 10.0}}, 10.1},
      {"well below the part", {{0, 0, 200, 100, 7.9}, {20, 0, 200, 100, 10.0}}, 7.9},
      {"already above it", {{0, 0, 200, 100, 10.2}, {20, 0, 200, 100, 10.0}}, 10.2},
      {"two parts", {{0, 0, 200, 100, 9.0}, {20, 0, 170, 100, 10.0}, {175, 10, 195, 40, 10.5}}, 1.01 * 10.5},
      {"a part that sticks out", {{0, 0, 200, 100, 9.0}, {20, 0, 210, 100, 10.0}}, 9.0},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    SetCandidateBed(a, 400, 300);
    Load(a, c.rects);
    EXPECT_EQ(a.ZudevoduvAdjustCostsOfAssociatedRegions(0, a.m_number_of_full_regions, nullptr), 0);
    EXPECT_DOUBLE_EQ(a.m_full_regions[0]->m_Cost, c.cost) << c.name;
    EXPECT_DOUBLE_EQ(a.m_full_regions[1]->m_Cost, c.rects[1].cost) << c.name;
  }
}

TEST(ZudevoduvStaggeredClusters, AllocationFailures) {
  const int failed = dravik_test::FailEachAllocationThroughFallbacks([](int k) {
    // The candidates are built with the failure switched off, so k counts allocations of the
    // combining step; it is switched off again before the checks.
    ResetAllocationFailureForTests();
    ZudevoduvAnalysis a;
    SetCandidateBed(a);
    Load(a, {{50, 50, 500, 350, 2.0}, {50, 50, 500, 200, 10.0}});
    FailAllocationForTests(k);
    const int result = Combine(a);
    ResetAllocationFailureForTests();
    EXPECT_EQ(a.m_number_of_full_regions, 2);
    // The whole keeps its outline or has the new one, never half of it.
    const RegionFull& whole = *a.m_full_regions[0];
    EXPECT_EQ(whole.m_Sizeinpixels, 450 * 300);
    EXPECT_NE(whole.m_Pyrange, nullptr);
    // The last row's entry in m_Pyrange must equal the number of x coordinates. An outline with
    // one array exchanged and the other kept could break this.
    EXPECT_EQ(whole.m_Pyrange[a.m_height - 1], whole.m_Nxcoordinates);
    return result;
  });
  EXPECT_GT(failed, 3);
}

}  // namespace

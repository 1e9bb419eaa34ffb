/*
 * Checks how thin pieces lying on one line are joined into a rule, and how a large mixed region is
 * split along its white space. LoadBoxes paints boxes and registers each one as a polygon region,
 * so the pixels and the region list agree before ZudevoduvFindNonsolids runs. Other tests call its
 * steps directly: the candidate limits, the black, white and mark status array along a line, and
 * the rewriting of regions from the runs in that array. Throughout, joined pieces take over
 * existing places in the region list, which then gets shorter.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/RegionBuilder.h"

namespace {

using dravik_test::MapPainter;
using Box = std::array<int, 4>;  // left, top, right, bottom

// A 600 × 200 page at 300 dpi with the boxes painted black, each box also
// one polygon region.
void LoadBoxes(ZudevoduvAnalysis& a, MapPainter& page, const std::vector<Box>& boxes) {
  page.Ink(0);
  for (const Box& b : boxes) page.Rect(b[0], b[1], b[2], b[3]);
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, page.Width(), page.Height(), 300, 300, page.Data()), 0);
  // The resolution and the gray threshold have to be set before the maps are generated; 128 lies
  // between the ink 0 and the paper 255.
  a.m_resolution = 300;
  a.m_gray_threshold = 128;
  ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
  const int n = static_cast<int>(boxes.size());
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(n);
  for (int i = 0; i < n; ++i) {
    a.m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
    // The last two arguments are the page height and then the width, the reverse of the usual
    // order.
    dravik_test::SetRectangle(*a.m_polygon_regions[i], boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3],
                              page.Height(), page.Width());
  }
  // Set last, when every pointer in the list holds a region, so the count never covers an unset
  // one.
  a.m_number_of_polygon_regions = n;
}

Box BoxOf(const RegionPolygon& r) { return {r.m_Xmin, r.m_Ymin, r.m_Xmax, r.m_Ymax}; }

TEST(ZudevoduvFindNonsolids, RulePiecesOnOneLine) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    std::vector<Box> after;
  };
  const std::vector<Case> cases = {
      // The band runs across the full width from x 0, so the status runs
      // are image columns: one rectangle from the first dash to the last.
      {"three dashes", {{100, 100, 140, 110}, {160, 100, 200, 110}, {220, 100, 260, 110}}, {{100, 100, 260, 110}}},
      {"vertical dashes", {{300, 20, 310, 60}, {300, 80, 310, 120}}, {{300, 20, 310, 120}}},
      // The text block lies across the line: two pieces, two rules.
      {"text between",
       {{100, 100, 140, 110}, {160, 80, 200, 130}, {220, 100, 260, 110}},
       {{100, 100, 140, 110}, {160, 80, 200, 130}, {220, 100, 260, 110}}},
      // 16 pixels high is over the 15-pixel limit: no candidates.
      {"too thick", {{100, 100, 140, 116}, {160, 100, 200, 116}}, {{100, 100, 140, 116}, {160, 100, 200, 116}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapPainter page(600, 200, 1, 255);
    ZudevoduvAnalysis a;
    LoadBoxes(a, page, c.boxes);
    ASSERT_EQ(a.ZudevoduvFindNonsolids(), 0);
    ASSERT_EQ(a.m_number_of_polygon_regions, static_cast<int>(c.after.size()));
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
      EXPECT_EQ(BoxOf(*a.m_polygon_regions[i]), c.after[i]) << i;
      // Only a joined region is rebuilt, so vertices, modality and size are checked just for the
      // cases that end with fewer regions.
      if (c.after.size() < c.boxes.size()) {
        EXPECT_EQ(a.m_polygon_regions[i]->m_Nvertices, 5);
        EXPECT_EQ(a.m_polygon_regions[i]->m_Regionmodality, 1);
        const Box& b = c.after[i];
        // The size is that of the whole box with its gaps: three dashes of 40 × 10 hold 1200 black
        // pixels, but the rule from 100 to 260 counts 160 × 10 = 1600.
        EXPECT_EQ(a.m_polygon_regions[i]->m_Sizeinpixels, (b[2] - b[0]) * (b[3] - b[1]));
      }
    }
  }
}

TEST(ZudevoduvFindNonsolids, CandidateLimits) {
  ZudevoduvAnalysis a;
  a.m_resolution = 300;
  struct Case {
    double width, height;
    // The limit of 15 pixels is on thickness alone: 15 passes and 16 fails. A 10 × 10 speck is
    // thin both ways and so is a candidate for both directions.
    bool horizontal, vertical;
  } cases[] = {{100, 15, true, false}, {100, 16, false, false}, {15, 100, false, true}, {10, 10, true, true}};
  for (const Case& c : cases) {
    // The call only ever sets flags, so they are cleared for each case.
    bool h = false, v = false;
    a.ZudevoduvDetermineHVRuleCandidateStatus(c.width, c.height, h, v);
    EXPECT_EQ(h, c.horizontal);
    EXPECT_EQ(v, c.vertical);
  }
  bool h = true, v = true;
  a.ZudevoduvDetermineHVRuleCandidateStatus(100, 100, h, v);
  EXPECT_TRUE(h && v);  // flags already set stay set

  double w = 0, ht = 0, aspect = 0;
  // A region with equal ends along u has width 0. It is raised to 1, which keeps the aspect
  // finite: 40 / 1 = 40.
  a.ZudevoduvComputeBackProjectionStatistics(10, 10, 0, 40, w, ht, aspect);
  EXPECT_EQ(w, 1.0);
  EXPECT_EQ(ht, 40.0);
  EXPECT_EQ(aspect, 40.0);
}

// 'b' black, 'w' white, 'm' mark.
std::vector<unsigned char> Status(const ZudevoduvAnalysis& a, const std::string& s) {
  std::vector<unsigned char> out;
  // Any letter other than b and w stands for a mark, a place where the status is undetermined.
  for (char c : s) out.push_back(c == 'b' ? a.m_black_label : c == 'w' ? a.m_white_label : a.m_mark_label);
  return out;
}

// A gap made only of marks joins the black runs on both sides, while a single white in it turns
// the whole gap white: bbmwmbb becomes bbwwwbb, two rules. Marks before the first or after the
// last black run become white too, so a rule never grows past its own pieces.
TEST(ZudevoduvRuleStatus, CleanUpJoinsPiecesAcrossUndeterminedGaps) {
  ZudevoduvAnalysis a;
  struct Case {
    const char *in, *out;
    int rules;
  } cases[] = {{"bbmmbb", "bbbbbb", 1},
               {"bbmwmbb", "bbwwwbb", 2},
               {"mmbbmm", "wwbbww", 1},
               {"wmmw", "wwww", 0},
               {"mbmwmbm", "wbwwwbw", 2},
               {"bmbmmb", "bbbbbb", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<unsigned char> status = Status(a, c.in);
    const int n = static_cast<int>(status.size());
    for (bool horizontal : {true, false}) {
      // The clean-up works in place, so each direction starts from a fresh copy. The same array is
      // read as n columns by 1 row or as 1 column by n rows, and the result has to be equal.
      std::vector<unsigned char> s = status;
      ASSERT_EQ(a.ZudevoduvCleanUpStatusArrayForRuleCandidate(horizontal, horizontal ? n : 1, horizontal ? 1 : n,
                                                              s.data()),
                0);
      EXPECT_EQ(s, Status(a, c.out));
      // Starts at -1 so that the case with no rules still needs the count to be written.
      int count = -1;
      a.ZudevoduvCountRulesInStatusArrayForRuleCandidate(horizontal, horizontal ? n : 1, horizontal ? 1 : n, s.data(),
                                                         count);
      EXPECT_EQ(count, c.rules);
    }
  }
}

TEST(ZudevoduvRuleStatus, FillOutsideTheImageDoesNothing) {
  ZudevoduvAnalysis a;
  a.m_width = 50;
  a.m_height = 50;
  std::vector<unsigned char> pad(20 * 10, a.m_black_label);
  std::vector<int> rows(50, 0), values(2, 0);
  // The pad is 20 × 10 in a 50 × 50 image, so x may be at most 30 and y at most 40. Each pair is
  // one step outside on one side, such as 31 + 20 = 51, and the 7s must stay.
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{31, 0}, std::pair{0, 41}}) {
    std::vector<unsigned char> status(20, 7);
    a.ZudevoduvFillInStatusArrayForRuleCandidate(true, pad.data(), rows.data(), values.data(), 20, 10, x, y,
                                                 status.data());
    EXPECT_EQ(status, std::vector<unsigned char>(20, 7));
  }
}

TEST(ZudevoduvRuleStatus, RebuiltRuleModalityByLength) {
  // At 300 dpi a rule is 60 pixels long: 50 keeps the modality, 60 is a rule.
  for (auto [length, modality] : {std::pair{50, 7}, std::pair{60, 1}}) {
    SCOPED_TRACE(length);
    ZudevoduvAnalysis a;
    a.m_width = 600;
    a.m_height = 200;
    a.m_resolution = 300;
    a.m_polygon_regions = AnalysisNew<RegionPolygon*>(1);
    a.m_polygon_regions[0] = AnalysisCreate<RegionPolygon>();
    a.m_number_of_polygon_regions = 1;
    dravik_test::SetRectangle(*a.m_polygon_regions[0], 100, 100, 110, 110, 200, 600);
    a.m_polygon_regions[0]->m_Regionmodality = 7;
    a.m_polygon_regions[0]->m_Solidflag = true;
    std::vector<unsigned char> status(600, a.m_white_label);
    // The black run in the status array gives the new extent along x, and the rows 100 to 110
    // passed below give the one along y. The old 10 × 10 box is replaced, not widened.
    for (int x = 100; x < 100 + length; ++x) status[x] = a.m_black_label;
    bool inSet[1] = {true};
    ASSERT_EQ(a.ZudevoduvOverwriteFirstNRulesPClusterRegions(true, 100, 110, 600, 10, status.data(), 1, inSet, 1), 0);
    const RegionPolygon& r = *a.m_polygon_regions[0];
    EXPECT_EQ(BoxOf(r), (Box{100, 100, 100 + length, 110}));
    EXPECT_EQ(r.m_Sizeinpixels, 10 * length);
    EXPECT_EQ(r.m_Regionmodality, modality);
    EXPECT_FALSE(r.m_Solidflag);
    // The region now holds a finished rule and has left the set, so it no longer counts as one of
    // its pieces.
    EXPECT_FALSE(inSet[0]);
  }
}

TEST(ZudevoduvFindNonsolids, EveryAllocationFailureIsCleanedUp) {
  const int k = dravik_test::FailEachAllocationInTurn([](int k) {
    MapPainter page(600, 200, 1, 255);
    ZudevoduvAnalysis a;
    // The helper has already armed the failure when it calls this. It is taken back for the setup
    // and armed again afterwards, so that k counts only allocations of ZudevoduvFindNonsolids.
    ResetAllocationFailureForTests();
    LoadBoxes(a, page, {{100, 100, 140, 110}, {160, 100, 200, 110}, {220, 100, 260, 110}, {300, 20, 340, 60}});
    FailAllocationForTests(k);
    return a.ZudevoduvFindNonsolids();
  });
  EXPECT_GT(k, 1);
}

}  // namespace

namespace {

TEST(ZudevoduvFindNonsolids, LargeMixedRegionIsSplitAlongItsWhiteSpace) {
  // A thin box at 100 dpi holding two large black blocks: its text
  // statistics find half-inch lines both ways (modality 2), and the blocks
  // on its inner white field become regions of their own.
  MapPainter page(500, 400, 1, 255);
  page.Ink(0).Rect(50, 50, 450, 350);
  // White over all but a border of 3 pixels turns the black box into a thin frame.
  page.Ink(255).Rect(53, 53, 447, 347);
  page.Ink(0).Rect(100, 100, 180, 180);
  page.Rect(300, 200, 380, 280);
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, 500, 400, 100, 100, page.Data()), 0);
  a.m_resolution = 100;
  a.m_gray_threshold = 128;
  ASSERT_EQ(a.ZudevoduvGenerateThresholdAndRegionMap(), 0);
  a.ZudevoduvDetermineSmearingFactors();
  a.m_polygon_regions = AnalysisNew<RegionPolygon*>(1);
  a.m_polygon_regions[0] = AnalysisCreate<RegionPolygon>();
  a.m_number_of_polygon_regions = 1;
  dravik_test::SetRectangle(*a.m_polygon_regions[0], 50, 50, 450, 350, 400, 500);
  ASSERT_EQ(a.ZudevoduvFindNonsolids(), 0);
  ASSERT_EQ(a.m_number_of_polygon_regions, 3);
  // The frame keeps its place in the list with a new modality, and the two blocks are added behind
  // it.
  EXPECT_EQ(a.m_polygon_regions[0]->m_Regionmodality, 3);
  EXPECT_EQ(BoxOf(*a.m_polygon_regions[1]), (Box{100, 100, 180, 180}));
  EXPECT_EQ(BoxOf(*a.m_polygon_regions[2]), (Box{300, 200, 380, 280}));
}

}  // namespace

namespace {

// The set size passed in must equal the number of true entries in inSet, here 3. With 2 or 4 the
// call returns 0 and joins nothing; with 3 the dashes become one rule.
TEST(ZudevoduvFindNonsolids, SetWhoseSizeDoesNotMatchIsLeftAlone) {
  MapPainter page(600, 200, 1, 255);
  ZudevoduvAnalysis a;
  LoadBoxes(a, page, {{100, 100, 140, 110}, {160, 100, 200, 110}, {220, 100, 260, 110}});
  double uMin[3], uMax[3], vMin[3], vMax[3];
  bool h[3] = {true, true, true}, v[3] = {false, false, false};
  bool inSet[3] = {true, true, true}, overlapping[3] = {false, false, false};
  // Fills the four arrays, which hold no values until then, so it has to run before the sets are
  // handled.
  a.ZudevoduvComputeBackProjectionsPolygonRegions(uMin, uMax, vMin, vMax);
  for (int setSize : {2, 4}) {
    ASSERT_EQ(a.ZudevoduvHandleSetOfRuleCandidates(true, h, v, uMin, uMax, vMin, vMax, inSet, overlapping, 3, setSize),
              0);
    EXPECT_EQ(a.m_number_of_polygon_regions, 3);
  }
  ASSERT_EQ(a.ZudevoduvHandleSetOfRuleCandidates(true, h, v, uMin, uMax, vMin, vMax, inSet, overlapping, 3, 3), 0);
  ASSERT_EQ(a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(BoxOf(*a.m_polygon_regions[0]), (Box{100, 100, 260, 110}));
  EXPECT_EQ(vMin[0], 100.0);
}

}  // namespace

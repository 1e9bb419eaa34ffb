/*
 * Checks the projection profiles, which count all pixels and the edge pixels along each line of a
 * parallel family at a given tilt, and the choice of strong edges from them. Callers work in two
 * steps: the array size call reports the number of lines and strong edges, and the statistics call
 * then fills arrays of just those sizes. The first test runs both steps on a painted map. The
 * others feed handmade profiles, histograms and flags to the single stages: threshold search,
 * paring, neighbourhood cost and pairing of lines into candidates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Dravik/layout/StrongEdgeThreshold.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"

namespace {

TEST(ProjectionProfiles, UprightFamiliesAreRowsAndColumns) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  const int w = 100, h = 50;
  std::vector<unsigned char> map(w * h, 0);
  // Row 20 and column 70 cross in one pixel, so the map holds 100 + 50 - 1 = 149 edge pixels.
  for (int x = 0; x < w; ++x) map[20 * w + x] = 1;  // row 20 full
  for (int y = 0; y < h; ++y) map[y * w + 70] = 1;  // column 70 full
  int maxBlack = -1, strong = -1, lines = -1;
  double dev = 0, contrast = 0;
  ASSERT_EQ(a.ZudevoduvObtainPortraitProjArraySizes(w, h, map.data(), 0.0, maxBlack, dev, strong, contrast, lines, 0),
            0);
  EXPECT_EQ(lines, 50);
  EXPECT_EQ(maxBlack, 100);
  std::vector<ZUDEVODUV_PROJ> profile(lines);
  // At least one element, so the arrays are never empty even when no strong edge was reported.
  std::vector<double> constants(strong > 0 ? strong : 1);
  std::vector<int> positions(constants.size());
  ASSERT_EQ(a.ZudevoduvObtainPortraitProjectionProfileStatistics(w, h, map.data(), 0.0, maxBlack, dev, strong,
                                                                 contrast, constants.data(), positions.data(),
                                                                 profile.data(), lines, 0),
            0);
  for (int k = 0; k < lines; ++k) {
    EXPECT_EQ(profile[k].npixels, w);
    // Column 70 adds one pixel to every row, and in row 20 that pixel is already part of the full
    // line.
    EXPECT_EQ(profile[k].nblackpixels, k == 20 ? 100 : 1) << k;
  }
  ASSERT_EQ(strong, 1);
  EXPECT_EQ(positions[0], 20);
  // A line's constant is its middle, half a pixel past its index: 20 + 0.5.
  EXPECT_DOUBLE_EQ(constants[0], 20.5);

  ASSERT_EQ(a.ZudevoduvObtainLandscapeProjArraySizes(w, h, map.data(), 0.0, maxBlack, dev, strong, contrast, lines, 0),
            0);
  EXPECT_EQ(lines, 100);
  EXPECT_EQ(maxBlack, 50);
  // The columns' single pixels of row 20 reach the mean share and tie as
  // local maxima; the paring keeps 10, column 70 among them.
  ASSERT_EQ(strong, 10);
  // The landscape family has its own counts, so all three arrays are sized again before the second
  // step.
  constants.assign(strong, 0.0);
  positions.assign(strong, 0);
  profile.assign(lines, {});
  ASSERT_EQ(a.ZudevoduvObtainLandscapeProjectionProfileStatistics(w, h, map.data(), 0.0, maxBlack, dev, strong,
                                                                  contrast, constants.data(), positions.data(),
                                                                  profile.data(), lines, 0),
            0);
  for (int k = 0; k < lines; ++k) {
    EXPECT_EQ(profile[k].npixels, h);
    EXPECT_EQ(profile[k].nblackpixels, k == 70 ? 50 : 1) << k;
  }
  // Only column 70 is looked for, because the other nine places go to lines that tie with one
  // pixel each.
  EXPECT_NE(std::find(positions.begin(), positions.end(), 70), positions.end());

  // A tilted family has more lines, and together they cover every pixel once.
  ASSERT_EQ(a.ZudevoduvObtainPortraitProjArraySizes(w, h, map.data(), 0.1, maxBlack, dev, strong, contrast, lines, 0),
            0);
  // Across 100 columns a tilt of 0.1 shifts a line by about 10 rows, which adds 10 lines to the
  // 50.
  EXPECT_EQ(lines, 60);
  profile.assign(lines, {});
  // Only the profile is of interest here, so null is passed for both strong edge arrays.
  a.ZudevoduvObtainPortraitProjectionProfileStatistics(w, h, map.data(), 0.1, maxBlack, dev, strong, contrast, nullptr,
                                                       nullptr, profile.data(), lines, 0);
  long long pixels = 0, black = 0;
  for (const auto& p : profile) pixels += p.npixels, black += p.nblackpixels;
  EXPECT_EQ(pixels, w * h);
  // Equal to the edge pixels painted, so the crossing is counted once and no pixel falls between
  // two lines.
  EXPECT_EQ(black, 149);
  // Empty maps and a line count that no longer fits leave things alone.
  lines = 7;
  EXPECT_EQ(a.ZudevoduvObtainPortraitProjArraySizes(0, h, map.data(), 0.0, maxBlack, dev, strong, contrast, lines, 0),
            0);
  // An empty map returns success without writing the outputs, so the 7 set before is still there.
  EXPECT_EQ(lines, 7);
  profile.assign(60, {});
  EXPECT_EQ(a.ZudevoduvObtainPortraitProjectionProfileStatistics(w, h, map.data(), 0.0, maxBlack, dev, 1, contrast,
                                                                 constants.data(), positions.data(), profile.data(),
                                                                 60, 0),
            0);
  // Tilt 0 makes 50 lines, not the 60 passed in, so nothing is filled; a filled first line would
  // show 100 pixels.
  EXPECT_EQ(profile[0].npixels, 0);
}

TEST(ProjectionProfiles, ShortProfilesHaveNoStrongEdges) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  // Each entry holds the pixels, the edge pixels and their share. Two lines are too few for a
  // strong edge, but the maximum of 90 is still reported.
  ZUDEVODUV_PROJ two[2] = {{100, 90, 0.9}, {100, 1, 0.01}};
  int maxBlack = 0, strong = 5;
  double dev = 0, contrast = 0;
  EXPECT_EQ(a.ZudevoduvComputeProjectionProfileStatistics(two, 2, maxBlack, dev, strong, contrast, 0), 0);
  // It started at 5, so the 0 was really written.
  EXPECT_EQ(strong, 0);
  EXPECT_EQ(maxBlack, 90);
  EXPECT_EQ(a.ZudevoduvComputeProjectionProfileStatistics(nullptr, 0, maxBlack, dev, strong, contrast, 0), 0);
  // An empty profile resets the maximum left by the call before.
  EXPECT_EQ(maxBlack, 0);
}

TEST(ProjectionProfiles, CandidateRankLimitsStrongEdges) {
  // 31 equal peaks of share 0.5 between empty lines; their edge counts differ,
  // so the paring keeps the ones with the most edge pixels.
  std::vector<ZUDEVODUV_PROJ> profile(61);
  // Even lines hold 50 + k edge pixels out of 100 + 2k, a share of exactly 0.5 each, so only the
  // count can rank them; the last line has the most, 110.
  for (int k = 0; k < 61; ++k)
    profile[k] = k % 2 == 0 ? ZUDEVODUV_PROJ{100 + 2 * k, 50 + k, 0.5} : ZUDEVODUV_PROJ{100 + 2 * k, 0, 0.0};
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  struct Case {
    int candidate, allowed;
  };
  // The later a candidate ranks, the fewer strong edges it may keep: ranks 0 and 5 keep 10, rank
  // 40 only 2.
  for (Case c : {Case{0, 10}, Case{5, 10}, Case{6, 9}, Case{11, 7}, Case{40, 2}}) {
    int maxBlack = 0, strong = 0;
    double dev = 0, contrast = 0;
    EXPECT_EQ(a.ZudevoduvComputeProjectionProfileStatistics(profile.data(), 61, maxBlack, dev, strong, contrast,
                                                            c.candidate),
              0);
    EXPECT_EQ(strong, c.allowed) << c.candidate;
    std::vector<double> constants(strong, 0.5);
    std::vector<int> positions(strong, 0);
    EXPECT_EQ(a.ZudevoduvWriteProjectionProfileStrongEdgeStatistics(profile.data(), 61, strong, constants.data(),
                                                                    positions.data(), c.candidate),
              0);
    for (int j = 0; j < strong; ++j) {
      // With 9 kept, the positions run from 60 - 16 = 44 to 60 in steps of 2.
      EXPECT_EQ(positions[j], 60 - 2 * (strong - 1 - j));  // the last (largest) peaks, in profile order
      EXPECT_DOUBLE_EQ(constants[j], 0.5 + positions[j]);
    }
  }
}

TEST(ProjectionProfiles, ThresholdSearch) {
  ZudevoduvAnalysis a;
  std::vector<int> h(100, 0);
  int t = -1;
  // Five entries are too few for a threshold and give 0; the sixth, set below, moves it to their
  // bin.
  h[50] = 5;
  EXPECT_EQ(a.ZudevoduvFindHistogramStrongEdgeThreshold(h.data(), 100, 0, t), 0);
  EXPECT_EQ(t, 0);
  h[50] = 6;
  EXPECT_EQ(a.ZudevoduvFindHistogramStrongEdgeThreshold(h.data(), 100, 0, t), 0);
  EXPECT_EQ(t, 50);
  EXPECT_EQ(layout::IterateStrongEdgeThreshold(h.data(), 100), 50);

  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> bins;
    int from, to;
  };
  // In the fifth case nothing lies at 60 or above. Bin 50 brings 3 lines and bin 45 another 2,
  // which makes 5, so the search stops before the 10 lines in bin 30.
  const Case cases[] = {
      {"10 of 30 at 80 or above: down to where more than 14 lie", {{85, 10}, {70, 20}}, 80, 70},
      {"but not below 67", {{85, 10}, {60, 20}}, 80, 67},
      {"14 lines in all: stays", {{85, 10}, {40, 4}}, 80, 80},
      {"15 at or above: stays", {{85, 15}, {40, 20}}, 80, 80},
      {"fewer than 5 above: down to where 5 lie", {{30, 10}, {50, 3}, {45, 2}}, 60, 45},
      {"low threshold: stays", {{50, 10}, {10, 30}}, 40, 40},
  };
  for (const Case& c : cases) {
    std::vector<int> hist(100, 0);
    // Bins that a case does not name stay empty.
    for (auto [bin, n] : c.bins) hist[bin] = n;
    EXPECT_EQ(layout::AdjustStrongEdgeThreshold(hist.data(), 100, c.from), c.to) << c.name;
  }
}

TEST(ProjectionProfiles, NeighbourhoodCostAndParing) {
  ZudevoduvAnalysis a;
  std::vector<ZUDEVODUV_PROJ> p = {{10, 0, 0.0}, {10, 5, 0.5}, {10, 1, 0.1}, {10, 2, 0.2}, {10, 8, 0.8}};
  std::int32_t flags[5] = {0, 1, 0, 0, 1};
  double ratio = 0;
  // Window 3: line 1 sees 0.0 .. 0.5 (0.5 / 0.01), line 4 sees 0.2 .. 0.8.
  EXPECT_DOUBLE_EQ(a.ZudevoduvComputeNeighborhoodCost(flags, p.data(), 5, 3, ratio), (50.0 + 4.0) / 2 / 3);
  // The ratio is the mean over the flagged lines, (50 + 4) / 2, and the cost is that mean divided
  // by the window, 9. The 0.01 stands in for a smallest share of zero, which could not be divided
  // by.
  EXPECT_DOUBLE_EQ(ratio, 27.0);
  std::int32_t none[5] = {};
  // Without a flagged line there is no mean to take, and both results are 0.
  EXPECT_EQ(a.ZudevoduvComputeNeighborhoodCost(none, p.data(), 5, 3, ratio), 0.0);
  EXPECT_EQ(ratio, 0.0);
  // Scores: line 1 5 * 0.5 / 0.01 = 250, line 4 8 * 0.8 / 0.1 = 64.
  EXPECT_EQ(a.ZudevoduvPareDownNumberOfStrongEdges(flags, p.data(), 5, 1, 3), 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(flags[4], 0);
}

TEST(ProjectionProfiles, CandidateIndices) {
  ZudevoduvAnalysis a;
  int lf[3] = {-1, -1, -1}, ls[3] = {-1, -1, -1}, pf[3] = {-1, -1, -1}, ps[3] = {-1, -1, -1};
  EXPECT_EQ(a.ZudevoduvAssignIndicesToRectangularCandidates(3, 2, 3, lf, ls, pf, ps), 0);
  // Three lines of one family give the pairs (0,1), (0,2) and (1,2), and two of the other give
  // only (0,1), so there are 3 × 1 candidates.
  const int wantPf[3] = {0, 0, 1}, wantPs[3] = {1, 2, 2};
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(pf[m], wantPf[m]);
    EXPECT_EQ(ps[m], wantPs[m]);
    EXPECT_EQ(lf[m], 0);
    EXPECT_EQ(ls[m], 1);
  }
  // One array serves for all four outputs, as neither call may write anything: a single line makes
  // no pair, and a count of 2 does not match the 3 candidates.
  int untouched[3] = {-1, -1, -1};
  EXPECT_EQ(a.ZudevoduvAssignIndicesToRectangularCandidates(1, 2, 0, untouched, untouched, untouched, untouched), 0);
  EXPECT_EQ(a.ZudevoduvAssignIndicesToRectangularCandidates(3, 2, 2, untouched, untouched, untouched, untouched), 0);
  EXPECT_EQ(untouched[0], -1);
}

TEST(ProjectionProfiles, AllocationFailures) {
  ZudevoduvAnalysis a;
  a.m_x_resolution = a.m_y_resolution = 75;
  std::vector<unsigned char> map(80 * 60, 0);
  // Rows 10 and 40 are full, so there are edge pixels to count on every turn.
  for (int x = 0; x < 80; ++x) map[10 * 80 + x] = map[40 * 80 + x] = 1;
  dravik_test::FailEachAllocationInTurn([&](int) {
    // The outputs are local to a turn, while the analysis and the map are shared by all of them,
    // so a failed turn must leave the analysis usable for the next.
    int maxBlack = 0, strong = 0, lines = 0;
    double dev = 0, contrast = 0;
    return a.ZudevoduvObtainPortraitProjArraySizes(80, 60, map.data(), 0.05, maxBlack, dev, strong, contrast, lines,
                                                   0);
  });
}

}  // namespace

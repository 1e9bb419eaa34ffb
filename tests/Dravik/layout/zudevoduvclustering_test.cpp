#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Dravik/layout/ClusterTable.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/ClusterFixtures.h"

namespace {

using dravik_test::Box;
using dravik_test::BoxColumns;
using dravik_test::MapPainter;

// A 150-dpi page with two columns of twenty text lines; `turned` gives the
// same page turned a quarter (its text lines run down the columns).
MapPainter TwoColumnPage(bool turned) {
  MapPainter page(900, 1000, 61, 255);
  page.Ink(0).TextLines(80, 100, 420, 20, 10, 22).TextLines(480, 100, 820, 20, 10, 22);
  if (!turned) return page;
  MapPainter turnedPage(1000, 900, 61, 255);
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) turnedPage.At(y, x) = page.At(x, y);
  return turnedPage;
}

// Phases 1 to 4 on the page.
void ZoneToPhase4(ZudevoduvAnalysis& a, MapPainter& page) {
  ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, page.Width(), page.Height(), 150, 150, page.Data()), 0);
  a.m_resolution = 150;
  ASSERT_EQ(a.ZudevoduvThreshold(), 0);
  ASSERT_EQ(a.ZudevoduvFindSolids(), 0);
  ASSERT_EQ(a.ZudevoduvSkewDetect(), 0);
  ASSERT_EQ(a.ZudevoduvFindNonsolids(), 0);
}

// The boxes of the text regions (not solid, modality 0), in list order.
std::vector<Box> TextBlocks(const ZudevoduvAnalysis& a) {
  std::vector<Box> blocks;
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
    const RegionPolygon& r = *a.m_polygon_regions[i];
    if (!r.m_Solidflag && r.m_Regionmodality == 0) blocks.push_back(dravik_test::BoxOf(r));
  }
  return blocks;
}

TEST(ZudevoduvPerformClustering, TwoColumnsBecomeTwoBlocksInEitherOrientation) {
  for (bool turned : {false, true}) {
    MapPainter page = TwoColumnPage(turned);
    ZudevoduvAnalysis a;
    ZoneToPhase4(a, page);
    ASSERT_GT(TextBlocks(a).size(), 40u) << "the lines and words come apart before clustering";
    ASSERT_EQ(a.ZudevoduvPerformClustering(), 0);
    std::vector<Box> blocks = TextBlocks(a);
    ASSERT_EQ(blocks.size(), 2u) << turned;
    std::sort(blocks.begin(), blocks.end());
    // Each block spans its column: 80 ... 420 and 480 ... 820 across, the
    // twenty lines from 100 down (turned: the same with x and y exchanged).
    const int across = turned ? 1 : 0;
    const int along = 1 - across;
    EXPECT_LE(blocks[0][across], 82);
    EXPECT_GE(blocks[0][across + 2], 410);
    EXPECT_LE(blocks[1][across], 482);
    EXPECT_GE(blocks[1][across + 2], 810);
    for (const Box& b : blocks) {
      EXPECT_EQ(b[along], 100);
      EXPECT_EQ(b[along + 2], 100 + 19 * 22 + 10);
    }
    EXPECT_EQ(a.m_orientation, turned ? 90 : 0);
  }
}

TEST(ZudevoduvPerformClustering, SeededPagesStayConsistent) {
  // Random bars, blocks and specks at low and middle resolutions: every
  // phase returns 0 and the regions left are whole outlines inside the
  // image (the sanitiser build checks every array access on the way).
  for (std::uint32_t seed = 1; seed <= 16; ++seed) {
    MapPainter page(240, 200, seed, 255);
    std::mt19937& random = page.Random();
    page.Ink(0);
    for (int k = 0; k < 30; ++k) {
      const int x = static_cast<int>(random() % 230), y = static_cast<int>(random() % 190);
      const int w = 1 + static_cast<int>(random() % (k % 3 == 0 ? 60 : 12));
      const int h = 1 + static_cast<int>(random() % (k % 4 == 0 ? 40 : 6));
      page.Rect(x, y, x + w, y + h);
    }
    page.Noise(0.002);
    const int dpi = seed % 2 == 0 ? 150 : 40;
    ZudevoduvAnalysis a;
    ASSERT_EQ(a.ZudevoduvInternalizeScannerData(8, page.Width(), page.Height(), dpi, dpi, page.Data()), 0);
    a.m_resolution = dpi;
    ASSERT_EQ(a.ZudevoduvThreshold(), 0) << seed;
    ASSERT_EQ(a.ZudevoduvFindSolids(), 0) << seed;
    ASSERT_EQ(a.ZudevoduvSkewDetect(), 0) << seed;
    ASSERT_EQ(a.ZudevoduvFindNonsolids(), 0) << seed;
    const int before = a.m_number_of_polygon_regions;
    ASSERT_EQ(a.ZudevoduvPerformClustering(), 0) << seed;
    EXPECT_LE(a.m_number_of_polygon_regions, before) << seed;
    EXPECT_TRUE(a.m_orientation == 0 || a.m_orientation == 90) << seed;
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
      const RegionPolygon& r = *a.m_polygon_regions[i];
      EXPECT_GE(r.m_Nvertices, 5) << seed << " " << i;
      EXPECT_GE(r.m_Xmin, 0) << seed;
      EXPECT_GE(r.m_Ymin, 0) << seed;
      EXPECT_LE(r.m_Xmax, page.Width()) << seed;
      EXPECT_LE(r.m_Ymax, page.Height()) << seed;
    }
  }
}

TEST(ZudevoduvPerformClustering, NoRegionsAllocatesNothing) {
  ZudevoduvAnalysis a;
  FailAllocationForTests(1);
  EXPECT_EQ(a.ZudevoduvPerformClustering(), 0);
  ResetAllocationFailureForTests();
}

TEST(ZudevoduvPerformClustering, EveryAllocationFailureIsCleanedUp) {
  // Three lines of one block, a second block beside it, and a single word
  // to chain.
  MapPainter page(300, 200, 1, 255);
  const std::vector<Box> boxes = {{20, 20, 120, 28}, {20, 34, 120, 42}, {20, 48, 120, 56},
                                  {160, 20, 260, 28}, {160, 34, 260, 42}, {20, 120, 60, 128}};
  page.Ink(0);
  for (const Box& b : boxes)
    for (int x = b[0]; x < b[2]; x += 6) page.Rect(x, b[1], std::min(x + 5, b[2]), b[3]);
  const int k = dravik_test::FailEachAllocationInTurn([&](int attempt) {
    ZudevoduvAnalysis a;
    FailAllocationForTests(0);
    dravik_test::LoadBoxPage(a, page, 150, boxes);
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i) a.ZudevoduvDetermineTextStatistics(i);
    FailAllocationForTests(attempt);
    const int result = a.ZudevoduvPerformClustering();
    if (result == -1) {
      EXPECT_EQ(a.m_status, -1);
    }
    return result;
  });
  EXPECT_GT(k, 10);
}

TEST(ZudevoduvClusteringMatrix, ProximitiesAndNonclusterableRows) {
  // Box 1 lies 5 right of and 3 below box 0; box 2 overlaps box 0.
  BoxColumns b({{0, 0, 10, 10}, {15, 13, 20, 20}, {5, 5, 12, 12}});
  std::vector<int> rows(9, 7);
  int* matrix[3] = {&rows[0], &rows[3], &rows[6]};
  ZudevoduvAnalysis a;
  ASSERT_EQ(a.ZudevoduvDetermineProximities(3, b.left.data(), b.right.data(), b.top.data(), b.bottom.data(), matrix),
            0);
  EXPECT_EQ(rows, (std::vector<int>{-1, 8, 0, 8, -1, 4, 0, 4, -1}));
  bool clusterable[3] = {true, false, true};
  ASSERT_EQ(a.ZudevoduvOverwriteNonclusterableProximities(3, clusterable, matrix), 0);
  EXPECT_EQ(rows, (std::vector<int>{-1, -1, 0, -1, -1, -1, 0, -1, -1}));
}

// Runs the assignment on rectangle regions (all with mean lines 10 and 30).
struct Assignment {
  explicit Assignment(const std::vector<Box>& boxes, int resolution = 150) : columns(boxes) {
    dravik_test::SetBoxRegions(a, 1000, 1000, boxes);
    a.m_resolution = resolution;
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i) {
      a.m_polygon_regions[i]->m_Meanportraitline = 10;
      a.m_polygon_regions[i]->m_Meanlandscapeline = 30;
    }
  }
  int Run() {
    const int n = a.m_number_of_polygon_regions;
    index.assign(n, -1);
    std::unique_ptr<bool[]> clusterable(new bool[static_cast<std::size_t>(n)]);
    for (int i = 0; i < n; ++i) {
      const RegionPolygon& r = *a.m_polygon_regions[i];
      clusterable[i] = !r.m_Solidflag && (r.m_Regionmodality < 1 || r.m_Regionmodality > 3);
    }
    EXPECT_EQ(a.ZudevoduvAssignRegionsToClusters(n, columns.left.data(), columns.right.data(), columns.top.data(),
                                                 columns.bottom.data(), nullptr, clusterable.get(), index.data(),
                                                 clusters),
              0);
    return clusters;
  }
  ZudevoduvAnalysis a;
  BoxColumns columns;
  std::vector<int> index;
  int clusters = -1;
};

TEST(ZudevoduvAssignRegionsToClusters, TouchingBoxesMergeAndOnlyTheyWithFewClusters) {
  // Two lines whose boxes touch (bottom of one = top of the other), and a
  // third 5 below: with fewer than 10 clusters nothing grows across a gap.
  Assignment touching({{100, 100, 300, 110}, {100, 110, 300, 120}, {100, 125, 300, 135}});
  EXPECT_EQ(touching.Run(), 2);
  EXPECT_EQ(touching.index, (std::vector<int>{0, 0, 1}));
}

TEST(ZudevoduvAssignRegionsToClusters, OnlyTextLikeRegionsGetAClusterIndex) {
  // Five overlapping regions: plain, modality 1, 2, 3, and solid.
  Assignment mixed({{100, 100, 300, 110}, {100, 105, 300, 115}, {100, 108, 300, 118}, {100, 112, 300, 122},
                    {100, 101, 300, 121}});
  for (int m = 1; m <= 3; ++m) mixed.a.m_polygon_regions[m]->m_Regionmodality = m;
  mixed.a.m_polygon_regions[4]->m_Solidflag = true;
  EXPECT_EQ(mixed.Run(), 1);
  EXPECT_EQ(mixed.index, (std::vector<int>{0, -1, -1, -1, -1}));
}

TEST(ZudevoduvAssignRegionsToClusters, LinesOfAParagraphGrowIntoOneBlock) {
  // Twelve lines 4 apart in one column, and twelve beside them 40 to the
  // right: the gap histogram finds the line spacing, the columns stay apart.
  std::vector<Box> boxes;
  for (int line = 0; line < 12; ++line) {
    boxes.push_back({100, 100 + 14 * line, 300, 110 + 14 * line});
    boxes.push_back({340, 100 + 14 * line, 540, 110 + 14 * line});
  }
  Assignment page(boxes);
  EXPECT_EQ(page.Run(), 2);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(page.index[i], i % 2) << i;
}

TEST(ZudevoduvClusteringSteps, RegionBoxesAreDeskewedOnASkewedPage) {
  ZudevoduvAnalysis a;
  dravik_test::SetBoxRegions(a, 200, 100, {{10, 20, 110, 40}});
  layout::BoxArrays boxes;
  ASSERT_EQ(boxes.Allocate(1), 0);
  ASSERT_EQ(layout::BuildRegionBoxes(a, 1, boxes.left.get(), boxes.right.get(), boxes.top.get(), boxes.bottom.get()),
            0);
  EXPECT_EQ((Box{boxes.left[0], boxes.top[0], boxes.right[0], boxes.bottom[0]}), (Box{10, 20, 110, 40}));
  // t = 0.1: u = x + t y runs 12 ... 114, v = y − t x runs 9 ... 39.
  a.m_Skew = std::atan(0.1);
  ASSERT_EQ(layout::BuildRegionBoxes(a, 1, boxes.left.get(), boxes.right.get(), boxes.top.get(), boxes.bottom.get()),
            0);
  EXPECT_EQ((Box{boxes.left[0], boxes.top[0], boxes.right[0], boxes.bottom[0]}), (Box{12, 9, 114, 39}));
}

TEST(ZudevoduvClusteringSteps, MeanClusterSize) {
  ZudevoduvAnalysis a;
  BoxColumns b({{0, 0, 10, 10}, {0, 0, 3, 5}});
  int mean = -1;
  a.ZudevoduvDetermineMeanClusterSizeInPixels(2, b.left.data(), b.right.data(), b.top.data(), b.bottom.data(), mean);
  EXPECT_EQ(mean, 58);  // (100 + 15) / 2 rounded half away from zero
  a.ZudevoduvDetermineMeanClusterSizeInPixels(0, b.left.data(), b.right.data(), b.top.data(), b.bottom.data(), mean);
  EXPECT_EQ(mean, 0);
}

TEST(ZudevoduvClusteringSteps, OptimumMeanLineAndItsShare) {
  // Lines 10, 12 and 30 (sizes 100, 100, 150) and an unselected 11.
  ZudevoduvAnalysis a;
  dravik_test::SetBoxRegions(a, 100, 100, {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}});
  const int lines[4] = {10, 12, 30, 11};
  const int sizes[4] = {100, 100, 150, 900};
  for (int i = 0; i < 4; ++i) {
    a.m_polygon_regions[i]->m_Meanportraitline = lines[i];
    a.m_polygon_regions[i]->m_Meanlandscapeline = 40 - lines[i];
    a.m_polygon_regions[i]->m_Sizeinpixels = sizes[i];
  }
  bool selected[4] = {true, true, true, false};
  int line = -1;
  double fraction = -1;
  // 10 and 12 cover the same (both lie in [7, 13] and in [9, 15]): the
  // smaller wins.
  ASSERT_EQ(a.ZudevoduvFindOptimumMeanPortraitLine(-5, 100, selected, line, fraction), 0);
  EXPECT_EQ(line, 10);
  EXPECT_DOUBLE_EQ(fraction, 200.0 / 350.0);
  // Landscape lines 30, 28 and 10: 24 is the least line whose reach
  // [18, 30] holds both 28 and 30.
  ASSERT_EQ(a.ZudevoduvFindOptimumMeanLandscapeLine(0, 4, selected, line, fraction), 0);
  EXPECT_EQ(line, 24);
  EXPECT_DOUBLE_EQ(fraction, 200.0 / 350.0);
  // The range leaves out the first two.
  ASSERT_EQ(a.ZudevoduvFindOptimumMeanPortraitLine(2, 3, selected, line, fraction), 0);
  EXPECT_EQ(line, 30);
  EXPECT_DOUBLE_EQ(fraction, 1.0);
  bool none[4] = {false, false, false, false};
  ASSERT_EQ(a.ZudevoduvFindOptimumMeanPortraitLine(0, 4, none, line, fraction), 0);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(fraction, 0.0);
}

TEST(ZudevoduvClusteringSteps, PortraitSharesFromTheNeighbourhood) {
  // Cluster 0: portrait lines 10, landscape lines 30 and 60 (the landscape
  // line covers half the size). Cluster 1, far off, reads in columns.
  ZudevoduvAnalysis a;
  dravik_test::SetBoxRegions(a, 1000, 1000, {{0, 0, 10, 10}, {0, 20, 10, 30}, {500, 500, 510, 510}});
  const int portrait[3] = {10, 10, 40};
  const int landscape[3] = {30, 60, 8};
  for (int i = 0; i < 3; ++i) {
    a.m_polygon_regions[i]->m_Meanportraitline = portrait[i];
    a.m_polygon_regions[i]->m_Meanlandscapeline = landscape[i];
    a.m_polygon_regions[i]->m_Sizeinpixels = 100;
  }
  int index[3] = {0, 0, 1};
  BoxColumns clusters({{0, 0, 10, 30}, {500, 500, 510, 510}});
  double share[2] = {0.5, 0.5};
  ASSERT_EQ(a.ZudevoduvDetermineNeighborhoodPctPortraitArray(5, 2, share, 3, clusters.left.data(),
                                                             clusters.right.data(), clusters.top.data(),
                                                             clusters.bottom.data(), index),
            0);
  EXPECT_NEAR(share[0], 0.5 + (1.0 / 1.5 - 0.5) * 1.0, 1e-12);
  // One region: both fractions 1, d = 0, the share stays.
  EXPECT_DOUBLE_EQ(share[1], 0.5);
}

TEST(ZudevoduvClusteringSteps, MeanClusterLinesAreSizeWeighted) {
  ZudevoduvAnalysis a;
  dravik_test::SetBoxRegions(a, 100, 100, {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}});
  const int sizes[3] = {300, 100, 0};
  for (int i = 0; i < 3; ++i) {
    a.m_polygon_regions[i]->m_Meanportraitline = 10 + 10 * i;
    a.m_polygon_regions[i]->m_Meanlandscapeline = 5;
    a.m_polygon_regions[i]->m_Sizeinpixels = sizes[i];
  }
  int index[3] = {0, 0, 1};
  int portrait[2] = {-1, -1}, landscape[2] = {-1, -1};
  ASSERT_EQ(a.ZudevoduvComputeMeanClusterPortraitAndLandscapeLines(2, 3, index, portrait, landscape), 0);
  EXPECT_EQ(portrait[0], 13);  // (300 × 10 + 100 × 20) / 400 = 12.5
  EXPECT_EQ(landscape[0], 5);
  EXPECT_EQ(portrait[1], 0);  // no size
  EXPECT_EQ(landscape[1], 0);
}

TEST(ZudevoduvClusteringSteps, PriorityByDecidednessThenIndex) {
  ZudevoduvAnalysis a;
  double share[5] = {0.5, 0.8, 0.2, 0.9, 0.1};
  int order[5] = {};
  ASSERT_EQ(a.ZudevoduvPrioritizeClusters(5, share, order), 0);
  EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{3, 4, 1, 2, 0}));
}

TEST(ZudevoduvClusteringSteps, SearchSpaceFromTheGapHistogram) {
  ZudevoduvAnalysis a;
  a.m_resolution = 100;  // 25 bins
  // A column of twelve lines 10 high and 6 apart: gaps 6 (11 pairs) and 22
  // (10 pairs); the peak about 6 sets the space.
  std::vector<Box> column;
  for (int i = 0; i < 12; ++i) column.push_back({100, 100 + 16 * i, 300, 110 + 16 * i});
  BoxColumns c(column);
  int space = -1;
  ASSERT_EQ(a.ZudevoduvDetermineOptimalSearchSpaceOnClusters(3, true, 12, c.left.data(), c.right.data(),
                                                             c.top.data(), c.bottom.data(), space),
            0);
  EXPECT_GE(space, 6);
  EXPECT_LE(space, 10);
  // Across the column nothing lies side by side: no peak, the radius.
  space = -1;
  ASSERT_EQ(a.ZudevoduvDetermineOptimalSearchSpaceOnClusters(3, false, 12, c.left.data(), c.right.data(),
                                                             c.top.data(), c.bottom.data(), space),
            0);
  EXPECT_EQ(space, 3);
  // Fewer than 10 clusters: untouched.
  space = 77;
  ASSERT_EQ(a.ZudevoduvDetermineOptimalSearchSpaceOnClusters(3, true, 9, c.left.data(), c.right.data(), c.top.data(),
                                                             c.bottom.data(), space),
            0);
  EXPECT_EQ(space, 77);
  // 4 dpi: a histogram of one bin, no peak.
  a.m_resolution = 4;
  space = -1;
  ASSERT_EQ(a.ZudevoduvDetermineOptimalSearchSpaceOnClusters(3, true, 12, c.left.data(), c.right.data(),
                                                             c.top.data(), c.bottom.data(), space),
            0);
  EXPECT_EQ(space, 3);
}

// Clusters for one growing step: boxes, shares, mean lines and one region
// per cluster. Cluster 0 is [100, 200) × [100, 120) with lines 20 / 20.
struct Growth {
  struct Cluster {
    Box box;
    int portraitLine;
    int landscapeLine;
  };
  explicit Growth(const std::vector<Cluster>& clusters) {
    for (const Cluster& c : clusters) {
      left.push_back(c.box[0]);
      top.push_back(c.box[1]);
      right.push_back(c.box[2]);
      bottom.push_back(c.box[3]);
      portrait.push_back(c.portraitLine);
      landscape.push_back(c.landscapeLine);
      share.push_back(0.5);
      index.push_back(static_cast<int>(index.size()));
      order.push_back(static_cast<int>(order.size()));
    }
    k = static_cast<int>(clusters.size());
  }
  int Run(int space) {
    return a.ZudevoduvIterativelyClusterAtGivenPriority(k, share.data(), order.data(),
                                                        removed, left.data(),
                                                        right.data(), top.data(), bottom.data(), index.data(),
                                                        static_cast<int>(index.size()), 0, space, space,
                                                        portrait.data(), landscape.data());
  }
  ZudevoduvAnalysis a;
  std::vector<int> left, right, top, bottom, portrait, landscape, index, order;
  std::vector<double> share;
  bool removed[8] = {};
  int k = 0;
};

TEST(ZudevoduvIterativelyClusterAtGivenPriority, ShareDecidesTheDirection) {
  // Cluster 1 lies 5 below cluster 0, cluster 2 5 to its right.
  struct Case {
    double share;
    std::vector<int> index;
  };
  const Case cases[] = {{0.5, {0, 0, 1}}, {0.4999985, {0, 1, 0}}};
  for (const Case& c : cases) {
    Growth g({{{100, 100, 200, 120}, 20, 20}, {{100, 125, 200, 145}, 20, 20}, {{205, 100, 305, 120}, 20, 20}});
    g.share[0] = c.share;
    ASSERT_EQ(g.Run(10), 0);
    EXPECT_EQ(g.k, 2) << c.share;
    EXPECT_EQ(g.index, c.index) << c.share;
  }
}

TEST(ZudevoduvIterativelyClusterAtGivenPriority, WhichCandidatesMerge) {
  // Portrait growth of cluster 0 (line 20) with a search space of 50.
  struct Case {
    const char* what;
    std::vector<Growth::Cluster> others;
    std::vector<int> index;
  };
  const Case cases[] = {
      // Line 60 at gap 10 is not taken in and blocks the matching line at 30.
      {"blocked behind", {{{100, 130, 200, 140}, 60, 60}, {{100, 150, 200, 160}, 20, 20}}, {0, 1, 2}},
      // Line 8 (thinner) at gap 10, inside the matching span: merged.
      {"singled out", {{{100, 130, 200, 140}, 8, 8}, {{100, 150, 200, 160}, 20, 20}}, {0, 0, 0}},
      // Line 60 beside cluster 0 (gap 0) blocks everything.
      {"gap 0 blocker", {{{195, 105, 260, 115}, 60, 60}, {{100, 130, 200, 140}, 20, 20}}, {0, 1, 2}},
      // Line 60 above (gap -10) blocks only what lies above it.
      {"blocker above", {{{100, 80, 200, 90}, 60, 60}, {{100, 150, 200, 160}, 20, 20}}, {0, 1, 0}},
      // Matching lines on both sides are merged, pass after pass.
      {"both sides", {{{100, 60, 200, 90}, 24, 24}, {{100, 150, 200, 160}, 20, 20}, {{100, 200, 200, 210}, 20, 20}},
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<Growth::Cluster> all = {{{100, 100, 200, 120}, 20, 20}};
    all.insert(all.end(), c.others.begin(), c.others.end());
    Growth g(all);
    ASSERT_EQ(g.Run(50), 0);
    EXPECT_EQ(g.index, c.index) << c.what;
    EXPECT_EQ(g.k, 1 + *std::max_element(c.index.begin(), c.index.end())) << c.what;
    for (int slot = g.k; slot < static_cast<int>(all.size()); ++slot) EXPECT_TRUE(g.removed[slot]) << c.what;
  }
}

TEST(ZudevoduvIterativelyClusterAtGivenPriority, MergedLinesAreAreaWeighted) {
  // The singled-out case: line 8 (area 1000) into 20 (area 2000) gives 16;
  // then 20 (area 1000) into 16 (area 4000) gives 16.8, rounded 17. The
  // landscape line is cleared by portrait growth.
  Growth g({{{100, 100, 200, 120}, 20, 20}, {{100, 130, 200, 140}, 8, 8}, {{100, 150, 200, 160}, 20, 20}});
  ASSERT_EQ(g.Run(50), 0);
  ASSERT_EQ(g.k, 1);
  EXPECT_EQ(g.portrait[0], 17);
  EXPECT_EQ(g.landscape[0], 0);
  EXPECT_EQ((std::vector<int>{g.left[0], g.top[0], g.right[0], g.bottom[0]}), (std::vector<int>{100, 100, 200, 160}));
  // The freed slots: removed, emptied, share 0.5.
  for (int slot = 1; slot < 3; ++slot) {
    EXPECT_TRUE(g.removed[slot]);
    EXPECT_EQ(g.right[slot], 0);
    EXPECT_EQ(g.portrait[slot], 0);
    EXPECT_DOUBLE_EQ(g.share[slot], 0.5);
  }
  EXPECT_EQ(g.order[0], 0);
}

TEST(ZudevoduvIterativelyClusterAtGivenPriority, OutOfRangeOrRemovedDoesNothing) {
  Growth g({{{100, 100, 200, 120}, 20, 20}, {{100, 125, 200, 145}, 20, 20}});
  g.removed[0] = true;
  ASSERT_EQ(g.Run(10), 0);
  EXPECT_EQ(g.k, 2);
  g.removed[0] = false;
  EXPECT_EQ(g.a.ZudevoduvIterativelyClusterAtGivenPriority(g.k, g.share.data(), g.order.data(),
                                                           g.removed, g.left.data(),
                                                           g.right.data(), g.top.data(), g.bottom.data(),
                                                           g.index.data(), 2, 2, 10, 10, g.portrait.data(),
                                                           g.landscape.data()),
            0);
  EXPECT_EQ(g.k, 2);
}

}  // namespace

// Clusters of regions on one background and the widening of rotated boxes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/RegionLists.h"
#include "tests/Dravik/scanbed/SegmentedPages.h"

namespace {

using dravik_test::RegionList;

std::vector<int> ClustersOf(const ScanBedAnalysis& a) {
  std::vector<int> out;
  for (int i = 0; a.regionClusterIds != nullptr && i < a.clusteredRegionCount; ++i) out.push_back(a.regionClusterIds[i]);
  return out;
}

constexpr double kDegree = 0.017453292519943295;

TEST(ScanBedRegionClusters, OverlappingRegionsOnOneBackgroundFormACluster) {
  ScanBedAnalysis a;
  RegionList list(a, 200, 150);
  list.Rect(0, 0, 200, 150).Background();
  list.Rect(10, 10, 60, 40).OnBackground(0).P(TEXT, 1.0).Type(TEXT);
  list.Rect(50, 30, 100, 60).OnBackground(0).Type(TEXT);
  list.Rect(150, 100, 190, 140).OnBackground(0).Type(PHOTO);  // alone
  list.Rect(60, 40, 80, 50).OnBackground(0).Type(TEXT);        // inside the outline of the first two
  ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
  EXPECT_EQ(ClustersOf(a), (std::vector<int>{-1, 0, 0, -1, 0}));
  EXPECT_EQ(a.clusterCount, 1);
  EXPECT_EQ(a.clustersAssigned, 1);
  EXPECT_EQ(a.clusteredRegionCount, 5);
  EXPECT_EQ(a.status, 0);
}

TEST(ScanBedRegionClusters, WhoMayJoin) {
  // Region 1 and region 2 overlap; each case changes the list first.
  using Change = std::function<void(RegionList&)>;
  struct Case {
    const char* what;
    Change change;
    bool clustered;
  };
  const Case cases[] = {
      {"two overlapping regions", [](RegionList&) {}, true},
      {"a background does not join", [](RegionList& l) { l[1]->isBackground = 1; }, false},
      {"a hidden region does not join", [](RegionList& l) { l[1].Hidden(); }, false},
      {"an outline of three vertices does not join", [](RegionList& l) { l[1]->vertexCount = 3; }, false},
      {"four vertices still join", [](RegionList& l) { l[1]->vertexCount = 4; }, true},
      {"junk on a plain background does not join", [](RegionList& l) { l[1].Type(JUNK); }, false},
      {"junk on an outlining background joins",
       [](RegionList& l) {
         l[1].Type(JUNK);
         l[0].Outlining();
       },
       true},
      {"junk without a background in range joins",
       [](RegionList& l) {
         l[1].Type(JUNK).OnBackground(-1);
         l[2].OnBackground(-1);
       },
       true},
      {"junk naming itself joins",
       [](RegionList& l) {
         l[1].Type(JUNK).OnBackground(1);
         l[2].OnBackground(1);
       },
       true},
      {"different backgrounds never share a cluster",
       [](RegionList& l) {
         l.Rect(0, 0, 200, 150).Background(1);
         l[2].OnBackground(4);
       },
       false},
      {"the root walk goes through a region that is no background",
       [](RegionList& l) {
         l[3].OnBackground(0);  // a photo lying on the background
         l[1].OnBackground(3);  // a caption lying on the photo
       },
       true},
      {"boxes that only touch", [](RegionList& l) { l.SetOutline(*l[2], {60, 100, 100, 60, 60}, {10, 10, 40, 40, 10}); },
       false},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    RegionList list(a, 200, 150);
    list.Rect(0, 0, 200, 150).Background();
    list.Rect(10, 10, 60, 40).OnBackground(0).Type(TEXT);
    list.Rect(50, 30, 100, 60).OnBackground(0).Type(TEXT);
    list.Rect(120, 80, 190, 140).OnBackground(0).Type(PHOTO);
    c.change(list);
    ASSERT_EQ(0, a.AssignScanBedRegionsToClusters()) << c.what;
    const std::vector<int> ids = ClustersOf(a);
    EXPECT_EQ(ids[1] >= 0 && ids[1] == ids[2], c.clustered) << c.what;
    EXPECT_EQ(a.clusterCount, c.clustered ? 1 : 0) << c.what;
  }
}

TEST(ScanBedRegionClusters, MergedClustersAreRenumberedWithoutGaps) {
  // Clusters 1 and 3 lie in the corners of the box of the last pair, which
  // takes them in as cluster 4; 0, 2 and 4 become 0, 1 and 2.
  ScanBedAnalysis a;
  RegionList list(a, 400, 300);
  list.Rect(0, 0, 400, 300).Background();
  const int rects[][4] = {
      {10, 10, 40, 40},     {30, 30, 60, 60},      // cluster 0
      {170, 105, 190, 125}, {180, 115, 200, 135},  // cluster 1
      {300, 10, 330, 40},   {320, 30, 350, 60},    // cluster 2
      {105, 170, 125, 190}, {115, 180, 135, 200},  // cluster 3
      {100, 100, 160, 160}, {150, 150, 210, 210},  // cluster 4
  };
  for (const auto& r : rects) list.Rect(r[0], r[1], r[2], r[3]).OnBackground(0).Type(TEXT);
  ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
  EXPECT_EQ(ClustersOf(a), (std::vector<int>{-1, 0, 0, 2, 2, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(a.clusterCount, 3);
}

TEST(ScanBedRegionClusters, AClusterOnAnotherBackgroundIsNotTakenIn) {
  ScanBedAnalysis a;
  RegionList list(a, 400, 300);
  list.Rect(0, 0, 400, 300).Background();
  list.Rect(0, 0, 400, 300).Background(2);
  list.Rect(170, 105, 190, 125).OnBackground(1).Type(TEXT);  // in the corner of the later box
  list.Rect(180, 115, 200, 135).OnBackground(1).Type(TEXT);
  list.Rect(100, 100, 160, 160).OnBackground(0).Type(TEXT);
  list.Rect(150, 150, 210, 210).OnBackground(0).Type(TEXT);
  ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
  EXPECT_EQ(ClustersOf(a), (std::vector<int>{-1, -1, 0, 0, 1, 1}));
  EXPECT_EQ(a.clusterCount, 2);
}

TEST(ScanBedRegionClusters, TheOutlineFollowsTheSeedsSkew) {
  // A region touching only the skewed outline's corner: in at skew 0, where
  // the outline is the box, out when the box turns away from it.
  ScanBedAnalysis a;
  RegionList list(a, 400, 300);
  list.Rect(0, 0, 400, 300).Background();
  list.TurnedRect(150, 150, 200, 40, 10.0).OnBackground(0).Type(TEXT);
  list.Rect(200, 113, 240, 125).OnBackground(0).Type(TEXT);  // in the box, above the turned outline
  ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
  EXPECT_EQ(ClustersOf(a), (std::vector<int>{-1, -1, -1}));
  list[1].Skew(0.0);
  ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
  EXPECT_EQ(ClustersOf(a), (std::vector<int>{-1, 0, 0}));
}

TEST(ScanBedRegionClusters, BadListsGiveResultsNotCrashes) {
  {  // nothing to cluster: nothing changes
    ScanBedAnalysis a;
    EXPECT_EQ(0, a.AssignScanBedRegionsToClusters());
    EXPECT_EQ(a.clustersAssigned, 0);
    RegionList list(a, 100, 80);
    list.Rect(10, 10, 40, 40);
    a.xResolution = 0;
    EXPECT_EQ(0, a.AssignScanBedRegionsToClusters());
    EXPECT_EQ(a.regionClusterIds, nullptr);
    EXPECT_EQ(a.clustersAssigned, 0);
  }
  {  // missing regions, outlines and segments; links out of range and in rings
    ScanBedAnalysis a;
    RegionList list(a, 100, 80);
    list.Rect(10, 10, 40, 40).OnBackground(2).Type(TEXT);  // 0 and 2 name each other
    list.Rect(30, 30, 60, 60).OnBackground(99).Type(TEXT);
    list.Rect(20, 20, 50, 50).OnBackground(0).Type(TEXT);
    list.Rect(25, 25, 55, 55).OnBackground(-5).Type(TEXT);
    list.Rect(15, 15, 45, 45).Type(TEXT);
    list.Rect(35, 35, 65, 65).Type(TEXT);
    AnalysisFree(list[4]->scanLineRowEnds);
    list[4]->scanLineRowEnds = nullptr;
    AnalysisFree(list[5]->xVertices);
    list[5]->xVertices = nullptr;
    AnalysisDestroy(a.regions[3]);
    a.regions[3] = nullptr;
    ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
    const std::vector<int> ids = ClustersOf(a);
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids[3], -1);
    EXPECT_EQ(ids[5], -1);
  }
}

TEST(ScanBedRegionClusters, AFailedCallKeepsTheClustersItFound) {
  ScanBedAnalysis a;
  RegionList list(a, 200, 150);
  list.Rect(0, 0, 200, 150).Background();
  for (int k = 0; k < 4; ++k) list.Rect(10 + 30 * k, 10 + 20 * k, 50 + 30 * k, 40 + 20 * k).OnBackground(0).Type(TEXT);
  list.SetClusters({7, 7, 7, 7, 7});
  int32_t* before = a.regionClusterIds;
  dravik_test::FailEachAllocationInTurn([&](int k) {
    const int result = a.AssignScanBedRegionsToClusters();
    if (result == -1) {
      EXPECT_EQ(a.regionClusterIds, before) << "allocation " << k;
      EXPECT_EQ(ClustersOf(a), (std::vector<int>{7, 7, 7, 7, 7})) << "allocation " << k;
      EXPECT_EQ(a.clusterCount, 8) << "allocation " << k;
    }
    return result;
  });
  EXPECT_EQ(ClustersOf(a), (std::vector<int>{-1, 0, 0, 0, 0}));
  EXPECT_EQ(a.clusterCount, 1);
}

TEST(ScanBedRegionClusters, BoxesWidenToEncloseARegion) {
  struct Case {
    const char* what;
    double skew;
    int x[5], y[5];
  };
  // The box starts at x 20 ... 40, y 20 ... 30; the region is 400 ... 600
  // by 300 ... 400.
  const Case cases[] = {
      {"0.4 degree: axis-parallel", 0.4 * kDegree, {20, 600, 600, 20, 20}, {400, 400, 20, 20, 400}},
      {"0.6 degree: the rotated corners", 0.6 * kDegree, {20, 600, 601, 20, 20}, {400, 402, 20, 20, 400}},
      {"-0.6 degree", -0.6 * kDegree, {20, 601, 600, 20, 20}, {402, 400, 20, 20, 402}},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    RegionList list(a, 638, 825);
    list.Rect(400, 300, 600, 400);
    int x[5] = {20, 40, 40, 20, 20}, y[5] = {30, 30, 20, 20, 30}, count = 5;
    double skew = c.skew;
    EXPECT_EQ(0, a.AdjustBBoxVertices(0, skew, count, x, y));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(std::vector<int>(x, x + 5), std::vector<int>(c.x, c.x + 5)) << c.what;
    EXPECT_EQ(std::vector<int>(y, y + 5), std::vector<int>(c.y, c.y + 5)) << c.what;
    EXPECT_EQ(skew, c.skew);
  }
}

TEST(ScanBedRegionClusters, UnusableBoxesBecomeEmpty) {
  struct Case {
    const char* what;
    int index, count, regionVertices;
  };
  const Case cases[] = {
      {"box count 4", 0, 4, 5},
      {"index beyond the list", 1, 5, 5},
      {"negative index", -1, 5, 5},
      {"region of three vertices", 0, 5, 3},
  };
  for (const Case& c : cases) {
    ScanBedAnalysis a;
    RegionList list(a, 100, 80);
    list.Rect(10, 10, 40, 40)->vertexCount = c.regionVertices;
    int x[5] = {1, 2, 3, 4, 5}, y[5] = {6, 7, 8, 9, 10}, count = c.count;
    double skew = 0.0;
    EXPECT_EQ(0, a.AdjustBBoxVertices(c.index, skew, count, x, y)) << c.what;
    EXPECT_EQ(count, 0) << c.what;
    EXPECT_EQ(x[4], 5) << c.what;  // the arrays are left alone
  }
}

// Segmented pages: rows of text and a photo apart from each other make no
// cluster, even where the page is turned and the rows' boxes overlap (each
// row's outline follows its skew); text set in the notch of an L-shaped
// photo lies in the photo's box and joins it, and nothing else does.
TEST(ScanBedRegionClusters, SegmentedPages) {
  using dravik_test::Page;
  for (int dpi : {75, 150})
    for (double degrees : {0.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, turned " << degrees);
      Page page(dpi, degrees, false);
      dravik_test::Segmented s(page);
      ScanBedAnalysis& a = s.a;
      ASSERT_EQ(0, a.AssignScanBedRegionsToClusters());
      SCOPED_TRACE(dravik_test::Describe(a));
      EXPECT_EQ(ClustersOf(a), std::vector<int>(static_cast<std::size_t>(a.regionCount), -1));
      EXPECT_EQ(a.clusterCount, 0);
      EXPECT_EQ(a.clustersAssigned, 1);
      int overlapping = 0;
      for (int i = 2; i < a.regionCount; ++i) {
        const ScanBedRegion &p = *a.regions[i - 1], &r = *a.regions[i];
        overlapping += a.CanRegionsOverlap(p.xMin, p.xMax, p.yMin, p.yMax, r.xMin, r.xMax, r.yMin, r.yMax);
      }
      EXPECT_EQ(overlapping > 0, degrees != 0.0);

      Page notched(dpi, degrees, false);
      notched.WithTextInThePhotosNotch();
      dravik_test::Segmented t(notched);
      ScanBedAnalysis& b = t.a;
      ASSERT_EQ(0, b.AssignScanBedRegionsToClusters());
      SCOPED_TRACE(dravik_test::Describe(b));
      EXPECT_EQ(b.clusterCount, 1);
      int photos = 0, rows = 0;
      for (int i = 0; i < b.regionCount; ++i) {
        const ScanBedRegion& r = *b.regions[i];
        const bool inNotch = r.regionType == TEXT && notched.CentredIn(r, Page::kNotch);
        EXPECT_EQ(b.regionClusterIds[i], r.regionType == PHOTO || inNotch ? 0 : -1) << i;
        photos += r.regionType == PHOTO;
        rows += inNotch;
      }
      EXPECT_EQ(photos, 1);
      EXPECT_EQ(rows, 6);
    }
}

// An outline that gives fewer than two crossings ends the assignment with
// -1 and leaves the clusters of the call before: a seed that lies below
// the bed (its box is not clamped when it is axis-parallel, and is clamped
// flat when it is turned), and one whose outline is flat. Segmentation
// never makes such a region (its outlines are traced inside the bed, at
// least a pixel high); a region list built by hand or read back can.
TEST(ScanBedRegionClusters, AnOutlineWithoutCrossingsFails) {
  struct Case {
    const char* what;
    std::vector<int> xs, ys;
    double skew;
  };
  const std::vector<Case> cases = {
      {"below the bed", {20, 60, 60, 20}, {110, 110, 130, 130}, 0.0},
      {"below the bed, turned", {20, 60, 60, 20}, {110, 111, 131, 130}, 2 * kDegree},
      {"flat", {20, 60, 60, 20}, {50, 50, 50, 50}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanBedAnalysis a;
    RegionList list(a, 100, 100);
    list.Rect(0, 0, 100, 100).Background();
    list.Polygon(c.xs, c.ys).OnBackground(0).Type(TEXT).Skew(c.skew);
    // Its neighbour reaches into the seed's box, so the seed's growth pass runs.
    list.Polygon({30, 50, 50, 30}, {c.ys[0] - 5, c.ys[0] - 5, c.ys[0] + 5, c.ys[0] + 5}).OnBackground(0).Type(TEXT);
    list.SetClusters({-1, 4, 4});
    EXPECT_EQ(-1, a.AssignScanBedRegionsToClusters());
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(ClustersOf(a), (std::vector<int>{-1, 4, 4}));
    EXPECT_EQ(a.clusterCount, 5);
  }
}

}  // namespace

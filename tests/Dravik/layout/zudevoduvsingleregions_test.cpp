#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/layout/ClusterFixtures.h"

namespace {

using dravik_test::Box;
using dravik_test::BoxOf;

// Rectangle regions on a 400 × 300 unskewed image and their cluster
// indices; the region boxes are the rectangles.
struct Clusters {
  Clusters(const std::vector<Box>& boxes, std::vector<int> clusterIndex, int width = 400, int height = 300)
      : index(std::move(clusterIndex)), columns(boxes) {
    dravik_test::SetBoxRegions(a, width, height, boxes);
  }
  int Form(int k) {
    return a.ZudevoduvFormSingleRegionsFromClusters(static_cast<int>(index.size()), index.data(), k,
                                                    columns.left.data(), columns.right.data(), columns.top.data(),
                                                    columns.bottom.data());
  }
  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i) boxes.push_back(BoxOf(*a.m_polygon_regions[i]));
    return boxes;
  }
  std::vector<int> Outline(int i) const {
    const RegionPolygon& r = *a.m_polygon_regions[i];
    std::vector<int> v;
    for (int k = 0; k < r.m_Nvertices; ++k) {
      v.push_back(r.m_Xvertices[k]);
      v.push_back(r.m_Yvertices[k]);
    }
    return v;
  }
  ZudevoduvAnalysis a;
  std::vector<int> index;
  dravik_test::BoxColumns columns;
};

TEST(ZudevoduvFormSingleRegionsFromClusters, TwoLinesBecomeTheirUnionRectangle) {
  Clusters c({{10, 10, 110, 20}, {10, 30, 110, 40}}, {0, 0});
  ASSERT_EQ(c.Form(1), 0);
  ASSERT_EQ(c.a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(c.Outline(0), (std::vector<int>{10, 40, 110, 40, 110, 10, 10, 10, 10, 40}));
  EXPECT_EQ(c.Boxes()[0], (Box{10, 10, 110, 40}));
  EXPECT_EQ(c.a.m_polygon_regions[0]->m_Sizeinpixels, 100 * 30);
  EXPECT_EQ(c.index[0], -1);
}

TEST(ZudevoduvFormSingleRegionsFromClusters, SkewedBoxTurnsBackIntoTheImage) {
  // Deskewed boxes given for an image turned by atan(0.1): the rectangle's
  // corners (u, v) come back as ((u − t v) / d, (v + t u) / d).
  Clusters c({{10, 10, 110, 20}, {10, 30, 110, 40}}, {0, 0});
  c.a.m_Skew = std::atan(0.1);
  c.columns = dravik_test::BoxColumns({{20, 20, 120, 30}, {20, 40, 120, 50}});
  ASSERT_EQ(c.Form(1), 0);
  ASSERT_EQ(c.a.m_number_of_polygon_regions, 1);
  // (20, 50) → (14.85, 51.49), (120, 50) → (113.86, 61.39), (120, 20) →
  // (116.83, 31.68), (20, 20) → (17.82, 21.78).
  EXPECT_EQ(c.Outline(0), (std::vector<int>{15, 51, 114, 61, 117, 32, 18, 22, 15, 51}));
}

TEST(ZudevoduvFormSingleRegionsFromClusters, IntrudingPictureGivesTheTracedOutline) {
  // A long line above a short one: the smeared area is an L. A picture in
  // the corner of the union box, touching neither line.
  Clusters c({{10, 10, 210, 20}, {120, 30, 180, 50}, {10, 60, 110, 70}}, {0, -1, 0});
  ASSERT_EQ(c.Form(1), 0);
  ASSERT_EQ(c.a.m_number_of_polygon_regions, 2);
  EXPECT_EQ(c.a.m_polygon_regions[0]->m_Nvertices, 7);
  EXPECT_EQ(c.a.m_polygon_regions[0]->m_Sizeinpixels, 200 * 10 + 100 * 50);
  EXPECT_EQ(c.Boxes(), (std::vector<Box>{{10, 10, 210, 70}, {120, 30, 180, 50}}));
  // Without the picture the same lines give the union rectangle.
  Clusters plain({{10, 10, 210, 20}, {10, 60, 110, 70}}, {0, 0});
  ASSERT_EQ(plain.Form(1), 0);
  EXPECT_EQ(plain.a.m_polygon_regions[0]->m_Nvertices, 5);
  EXPECT_EQ(plain.a.m_polygon_regions[0]->m_Sizeinpixels, 200 * 60);
}

TEST(ZudevoduvFormSingleRegionsFromClusters, RegionCuttingTheClusterApartIsAbsorbed) {
  // Lines [10, 210) × [10, 20) and × [60, 70): their smeared area is the
  // whole box. A bar through it from top to bottom cuts it in two and is
  // absorbed (the box grows to hold it); a bar over one corner is not.
  Clusters cut({{10, 10, 210, 20}, {100, 0, 120, 80}, {10, 60, 210, 70}}, {0, -1, 0});
  cut.a.m_polygon_regions[1]->m_Solidflag = true;
  cut.a.m_polygon_regions[1]->m_Photoprobability = 0.9;
  ASSERT_EQ(cut.Form(1), 0);
  ASSERT_EQ(cut.a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(cut.Boxes()[0], (Box{10, 0, 210, 80}));
  EXPECT_EQ(cut.a.m_polygon_regions[0]->m_Nvertices, 5);
  EXPECT_TRUE(cut.a.m_polygon_regions[0]->m_Solidflag);
  EXPECT_DOUBLE_EQ(cut.a.m_polygon_regions[0]->m_Photoprobability, 0.9);

  Clusters corner({{10, 10, 210, 20}, {200, 0, 230, 30}, {10, 60, 210, 70}}, {0, -1, 0});
  ASSERT_EQ(corner.Form(1), 0);
  EXPECT_EQ(corner.Boxes(), (std::vector<Box>{{10, 10, 210, 70}, {200, 0, 230, 30}}));
  EXPECT_FALSE(corner.a.m_polygon_regions[0]->m_Solidflag);
  // The corner intrudes into the union box: the outline is the area left
  // once the corner is taken out.
  EXPECT_EQ(corner.a.m_polygon_regions[0]->m_Nvertices, 7);
  EXPECT_EQ(corner.a.m_polygon_regions[0]->m_Sizeinpixels, 200 * 60 - 10 * 20);
}

TEST(ZudevoduvFormSingleRegionsFromClusters, AbsorbedRegionPastTheImageIsClamped) {
  // The cutting bar runs past the bottom of the 300-high image: the pad and
  // the rectangle stop at the image edge.
  Clusters c({{10, 10, 210, 20}, {100, 0, 120, 320}, {10, 60, 210, 70}}, {0, -1, 0});
  ASSERT_EQ(c.Form(1), 0);
  ASSERT_EQ(c.a.m_number_of_polygon_regions, 1);
  EXPECT_EQ(c.Boxes()[0], (Box{10, 0, 210, 300}));
}

TEST(ZudevoduvFormSingleRegionsFromClusters, MembersWithoutPixelsFormNoRegion) {
  // Bounds but no segments: the pad stays white, no area is found, and the
  // members leave the list; the other region stays.
  Clusters c({{10, 10, 110, 20}, {10, 30, 110, 40}, {200, 200, 220, 220}}, {0, 0, -1});
  for (int i = 0; i < 2; ++i) {
    RegionPolygon& r = *c.a.m_polygon_regions[i];
    AnalysisFree(r.m_Pyrange);
    AnalysisFree(r.m_Xcoordinates);
    r.m_Pyrange = r.m_Xcoordinates = nullptr;
  }
  ASSERT_EQ(c.Form(1), 0);
  EXPECT_EQ(c.Boxes(), (std::vector<Box>{{200, 200, 220, 220}}));
}

TEST(ZudevoduvFormSingleRegionsFromClusters, RegionsOfNoClusterKeepTheirOrder) {
  Clusters c({{10, 200, 20, 210},
              {10, 10, 110, 20},
              {300, 10, 390, 20},
              {30, 200, 40, 210},
              {10, 30, 110, 40},
              {300, 30, 390, 40},
              {50, 200, 60, 210}},
             {-1, 0, 1, -1, 0, 1, -1});
  ASSERT_EQ(c.Form(2), 0);
  EXPECT_EQ(c.Boxes(), (std::vector<Box>{{10, 200, 20, 210},
                                         {10, 10, 110, 40},
                                         {300, 10, 390, 40},
                                         {30, 200, 40, 210},
                                         {50, 200, 60, 210}}));
  // The index array closes up with the list.
  EXPECT_EQ(std::vector<int>(c.index.begin(), c.index.begin() + 5), std::vector<int>(5, -1));
}

TEST(ZudevoduvFormSingleRegionsFromClusters, MemberOutsideTheImageEndsBeforeAnyRemoval) {
  // Cluster 0 is formed; cluster 1 reaches past the right edge (width 300):
  // the operation ends there with 0, and nothing is removed.
  Clusters c({{10, 10, 110, 20}, {10, 30, 110, 40}, {250, 10, 320, 20}, {250, 30, 290, 40}}, {0, 0, 1, 1}, 400, 300);
  c.a.m_width = 300;
  ASSERT_EQ(c.Form(2), 0);
  ASSERT_EQ(c.a.m_number_of_polygon_regions, 4);
  EXPECT_EQ(c.Boxes()[0], (Box{10, 10, 110, 40}));
  EXPECT_EQ(c.Boxes()[1], (Box{10, 30, 110, 40}));
  EXPECT_EQ(c.index, (std::vector<int>{-1, 0, 1, 1}));
}

TEST(ZudevoduvFormSingleRegionsFromClusters, EveryAllocationFailureIsCleanedUp) {
  const int k = dravik_test::FailEachAllocationInTurn([](int attempt) {
    FailAllocationForTests(0);
    Clusters c({{10, 10, 210, 20}, {100, 0, 120, 80}, {10, 60, 210, 70}, {300, 100, 340, 140}}, {0, -1, 0, -1});
    FailAllocationForTests(attempt);
    return c.Form(1);
  });
  EXPECT_GT(k, 5);
}

}  // namespace

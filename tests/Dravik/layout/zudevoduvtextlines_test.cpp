#include <gtest/gtest.h>

#include <vector>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "tests/Dravik/fixtures/AllocationFailures.h"
#include "tests/Dravik/fixtures/MapPainter.h"
#include "tests/Dravik/layout/ClusterFixtures.h"

namespace {

using dravik_test::Box;
using dravik_test::MapPainter;

TEST(ZudevoduvDetermineOverallOrientation, LandscapeNeedsMoreSizeAndMoreLines) {
  struct Region {
    int portraitLines, landscapeLines, size;
    bool solid = false;
    int modality = 0;
  };
  struct Case {
    const char* what;
    std::vector<Region> regions;
    int orientation;
  };
  const Case cases[] = {
      {"equal sizes", {{3, 1, 1000}, {1, 5, 1000}}, 0},
      {"larger landscape, fewer lines", {{5, 1, 1000}, {1, 3, 2000}}, 0},
      {"landscape", {{2, 1, 1000}, {1, 5, 2000}}, 90},
      // 2 and 2 counts for neither side.
      {"tied region", {{2, 2, 5000}, {1, 3, 100}}, 90},
      // Solid regions and other modalities are not counted.
      {"solid and mixed", {{9, 1, 9000, true}, {9, 1, 9000, false, 2}, {1, 3, 100}}, 90},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    ZudevoduvAnalysis a;
    std::vector<Box> boxes(c.regions.size(), Box{0, 0, 10, 10});
    dravik_test::SetBoxRegions(a, 100, 100, boxes);
    for (std::size_t i = 0; i < c.regions.size(); ++i) {
      RegionPolygon& r = *a.m_polygon_regions[i];
      r.m_Nportraitlines = c.regions[i].portraitLines;
      r.m_Nlandscapelines = c.regions[i].landscapeLines;
      r.m_Sizeinpixels = c.regions[i].size;
      r.m_Solidflag = c.regions[i].solid;
      r.m_Regionmodality = c.regions[i].modality;
    }
    a.m_orientation = 45;
    ASSERT_EQ(a.ZudevoduvDetermineOverallOrientation(), 0);
    EXPECT_EQ(a.m_orientation, c.orientation) << c.what;
  }
}

// Six bars 8 thick and 20 apart and a pair of a 20-thick and a 5-thick bar,
// on a 150-dpi page, as regions 0 and 1.
void LoadBars(ZudevoduvAnalysis& a, MapPainter& page) {
  page.Ink(0);
  for (int k = 0; k < 6; ++k) page.Rect(50, 60 + 20 * k, 350, 68 + 20 * k);
  page.Rect(20, 300, 280, 320).Rect(20, 360, 280, 365);
  dravik_test::LoadBoxPage(a, page, 150, {{40, 40, 360, 220}, {10, 280, 290, 400}});
}

TEST(ZudevoduvRedetermineTextStatistics, LinesOfTheAskedDirectionsOnly) {
  MapPainter page(400, 420, 1, 255);
  ZudevoduvAnalysis a;
  LoadBars(a, page);
  RegionPolygon& bars = *a.m_polygon_regions[0];
  bars.m_Nlandscapelines = bars.m_Meanlandscapeline = 7;
  ASSERT_EQ(a.ZudevoduvRedetermineTextStatistics(0, true, false), 0);
  EXPECT_EQ(bars.m_Nportraitlines, 6);
  EXPECT_EQ(bars.m_Meanportraitline, 8);
  EXPECT_EQ(bars.m_Nlandscapelines, 0);
  EXPECT_EQ(bars.m_Meanlandscapeline, 0);
  // Both flags false: the four fields cleared.
  ASSERT_EQ(a.ZudevoduvRedetermineTextStatistics(0, false, false), 0);
  EXPECT_EQ(bars.m_Nportraitlines, 0);
  EXPECT_EQ(bars.m_Meanportraitline, 0);

  // The first measurement joins a thin line to a thick one and may set the
  // modality; the second counts peaks as they are and leaves the modality.
  RegionPolygon& pair = *a.m_polygon_regions[1];
  ASSERT_EQ(a.ZudevoduvDetermineTextStatistics(1), 0);
  EXPECT_EQ(pair.m_Nportraitlines, 1);
  pair.m_Regionmodality = 4;
  ASSERT_EQ(a.ZudevoduvRedetermineTextStatistics(1, true, true), 0);
  EXPECT_EQ(pair.m_Nportraitlines, 2);
  EXPECT_EQ(pair.m_Regionmodality, 4);
}

TEST(ZudevoduvRedetermineTextStatistics, BadRegions) {
  ZudevoduvAnalysis a;
  dravik_test::SetBoxRegions(a, 100, 100, {{10, 10, 50, 50}, {10, 10, 50, 50}});
  for (int i = 0; i < 2; ++i) {
    a.m_polygon_regions[i]->m_Nportraitlines = 9;
    a.m_polygon_regions[i]->m_Meanlandscapeline = 9;
  }
  // Out of range: nothing changes.
  for (int index : {-1, 2}) EXPECT_EQ(a.ZudevoduvRedetermineTextStatistics(index, true, true), 0);
  EXPECT_EQ(a.m_polygon_regions[0]->m_Nportraitlines, 9);
  // No vertices: nothing changes.
  RegionPolygon& bare = *a.m_polygon_regions[0];
  bare.m_Nvertices = 0;
  EXPECT_EQ(a.ZudevoduvRedetermineTextStatistics(0, true, true), 0);
  EXPECT_EQ(bare.m_Nportraitlines, 9);
  bare.m_Nvertices = 5;
  // A box of no width: the fields cleared, nothing measured.
  RegionPolygon& flat = *a.m_polygon_regions[1];
  flat.m_Xmax = flat.m_Xmin;
  EXPECT_EQ(a.ZudevoduvRedetermineTextStatistics(1, true, true), 0);
  EXPECT_EQ(flat.m_Nportraitlines, 0);
  EXPECT_EQ(flat.m_Meanlandscapeline, 0);
}

TEST(ZudevoduvRedetermineTextStatistics, EveryAllocationFailureIsCleanedUp) {
  MapPainter page(400, 420, 1, 255);
  const int k = dravik_test::FailEachAllocationInTurn([&](int attempt) {
    ZudevoduvAnalysis a;
    FailAllocationForTests(0);
    LoadBars(a, page);
    FailAllocationForTests(attempt);
    return a.ZudevoduvRedetermineTextStatistics(0, true, true);
  });
  EXPECT_GT(k, 2);
}

// Single-line regions (one line of mean width `line` in the reading
// direction, the other direction 40) on an unskewed 400 × 300 image.
struct Words {
  Words(const std::vector<Box>& boxes, const std::vector<int>& lines, int orientation = 0) {
    dravik_test::SetBoxRegions(a, 400, 300, boxes);
    a.m_orientation = orientation;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      RegionPolygon& r = *a.m_polygon_regions[i];
      (orientation ? r.m_Nlandscapelines : r.m_Nportraitlines) = 1;
      (orientation ? r.m_Meanlandscapeline : r.m_Meanportraitline) = lines[i];
      (orientation ? r.m_Meanportraitline : r.m_Meanlandscapeline) = 40;
    }
  }
  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    for (int i = 0; i < a.m_number_of_polygon_regions; ++i)
      boxes.push_back(dravik_test::BoxOf(*a.m_polygon_regions[i]));
    return boxes;
  }
  ZudevoduvAnalysis a;
};

TEST(ZudevoduvAssignSingleLineTextToClusters, WordsWithinReachJoin) {
  // Mean line 20, reach 14.
  struct Case {
    std::vector<Box> words;
    int orientation;
    std::vector<Box> result;
  };
  const Case cases[] = {
      {{{10, 100, 60, 120}, {70, 100, 120, 120}}, 0, {{10, 100, 120, 120}}},
      {{{10, 100, 60, 120}, {80, 100, 130, 120}}, 0, {{10, 100, 60, 120}, {80, 100, 130, 120}}},
      // Landscape: the words stand in a column and the probe runs down it.
      {{{100, 10, 120, 60}, {100, 70, 120, 120}}, 90, {{100, 10, 120, 120}}},
      {{{100, 10, 120, 60}, {100, 80, 120, 130}}, 90, {{100, 10, 120, 60}, {100, 80, 120, 130}}},
  };
  for (const Case& c : cases) {
    Words w(c.words, std::vector<int>(c.words.size(), 20), c.orientation);
    ASSERT_EQ(w.a.ZudevoduvAssignSingleLineTextToClusters(), 0);
    EXPECT_EQ(w.Boxes(), c.result) << c.words[1][0] << " " << c.orientation;
  }
}

TEST(ZudevoduvAssignSingleLineTextToClusters, ThinnerLineJoinsOnlyAfterAMatch) {
  // Word a (line 20), a matching word m to its left and a word h of half
  // its line to its right, both 10 away.
  const Box a{100, 100, 150, 120}, m{40, 100, 90, 120}, h{160, 105, 200, 115};
  Words alone({a, h}, {20, 10});
  ASSERT_EQ(alone.a.ZudevoduvAssignSingleLineTextToClusters(), 0);
  EXPECT_EQ(alone.Boxes(), (std::vector<Box>{a, h}));

  Words joined({a, m, h}, {20, 20, 10});
  ASSERT_EQ(joined.a.ZudevoduvAssignSingleLineTextToClusters(), 0);
  EXPECT_EQ(joined.Boxes(), (std::vector<Box>{{40, 100, 200, 120}}));
}

TEST(ZudevoduvAssignSingleLineTextToClusters, OnlySingleLineTextRegionsTakePart) {
  // A two-line region and a solid one beside a word keep their shape.
  Words w({{10, 100, 60, 120}, {65, 100, 115, 120}, {120, 100, 170, 120}}, {20, 20, 20});
  w.a.m_polygon_regions[1]->m_Nportraitlines = 2;
  w.a.m_polygon_regions[2]->m_Solidflag = true;
  ASSERT_EQ(w.a.ZudevoduvAssignSingleLineTextToClusters(), 0);
  EXPECT_EQ(w.Boxes(), (std::vector<Box>{{10, 100, 60, 120}, {65, 100, 115, 120}, {120, 100, 170, 120}}));
}

TEST(ZudevoduvAssignSingleLineTextToClusters, EveryAllocationFailureIsCleanedUp) {
  const int k = dravik_test::FailEachAllocationInTurn([](int attempt) {
    FailAllocationForTests(0);
    Words w({{10, 100, 60, 120}, {70, 100, 120, 120}, {200, 200, 240, 220}}, {20, 20, 20});
    w.a.m_Skew = 0.01;  // the deskewed boxes too
    FailAllocationForTests(attempt);
    return w.a.ZudevoduvAssignSingleLineTextToClusters();
  });
  EXPECT_GT(k, 5);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// An analysis holding a width × height threshold map of zeros (no level
// has data) at `dpi`; Set marks a pixel as data of every level.
struct MapBed {
  MapBed(int width, int height, int dpi) {
    a.columns = width;
    a.rows = height;
    a.xResolution = a.yResolution = dpi;
    a.bitsPerPixel = 8;
    a.pixelCount = width * height;
    a.thresholdCount = 8;
    a.grayThresholdMap = AnalysisNew<unsigned char>(static_cast<std::size_t>(width) * height);
    std::fill(a.grayThresholdMap, a.grayThresholdMap + a.pixelCount, 0);
  }
  void Set(int x, int y, unsigned char v = 255) { a.grayThresholdMap[static_cast<std::size_t>(y) * a.columns + x] = v; }
  unsigned char Node(int level, int r, int c) const {
    return a.grayConnectivityMaps[static_cast<std::size_t>(level) * a.foxelCount + r * a.foxelColumns + c];
  }
  ScanBedAnalysis a;
};

TEST(ScanBedConnectivity, FoxelGrid) {
  struct Case {
    int dpi, width, height;
    int valid, foxel, columns, lastColumn, rows, lastRow;
  };
  const Case cases[] = {
      {29, 100, 100, 0, 1, 0, 0, 0, 0},      {30, 100, 100, 1, 2, 50, 1, 50, 1},
      {150, 100, 95, 1, 10, 10, 9, 10, 4},   {600, 100, 100, 1, 40, 3, 19, 3, 19},
      {300, 21, 40, 1, 20, 2, 0, 2, 19},     {300, 1, 1, 1, 20, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    MapBed bed(c.width, c.height, c.dpi);
    ASSERT_EQ(bed.a.GenerateConnectivityMaps(), 0) << c.dpi;
    EXPECT_EQ(bed.a.connectivityMapsValid, c.valid) << c.dpi;
    if (c.valid == 0) {
      EXPECT_EQ(bed.a.grayConnectivityMaps, nullptr);
      continue;
    }
    EXPECT_EQ(bed.a.foxelWidth, c.foxel) << c.dpi;
    EXPECT_EQ(bed.a.foxelHeight, c.foxel) << c.dpi;
    EXPECT_EQ(bed.a.foxelColumns, c.columns) << c.dpi;
    EXPECT_EQ(bed.a.lastFoxelColumnExtent, c.lastColumn) << c.dpi;
    EXPECT_EQ(bed.a.foxelRows, c.rows) << c.dpi;
    EXPECT_EQ(bed.a.lastFoxelRowExtent, c.lastRow) << c.dpi;
    EXPECT_EQ(bed.a.foxelCount, c.columns * c.rows) << c.dpi;
    EXPECT_NE(bed.a.grayConnectivityMaps, nullptr);
  }
}

TEST(ScanBedConnectivity, LastColumnArmIsTheNodePixelAlone) {
  // 21 columns at 300 dpi: node (0, 1) sits on column 20, the last one.
  MapBed bed(21, 40, 300);
  for (int x = 0; x < 21; ++x) bed.Set(x, 0);  // the top row is data
  ASSERT_EQ(bed.a.GenerateConnectivityMaps(), 0);
  const unsigned char last = bed.Node(0, 0, 1), first = bed.Node(0, 0, 0);
  EXPECT_TRUE(last & bed.a.rightSolid);
  EXPECT_FALSE(last & bed.a.rightTouch);
  EXPECT_TRUE(first & bed.a.rightSolid);
  EXPECT_TRUE(first & bed.a.rightTouch);
  EXPECT_TRUE(last & bed.a.leftSolid);   // from node (0, 0)'s right arm
  EXPECT_TRUE(last & bed.a.leftTouch);
  EXPECT_FALSE(first & bed.a.leftSolid);  // column 0 has no left arm
  EXPECT_FALSE(first & bed.a.upSolid);    // nor row 0 an up arm
  EXPECT_FALSE(first & bed.a.downTouch);  // only the node pixel of the down arm

  MapBed empty(21, 40, 300);
  ASSERT_EQ(empty.a.GenerateConnectivityMaps(), 0);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(empty.Node(3, r, c), empty.a.noArms) << r << c;
}

TEST(ScanBedConnectivity, StrokeThroughACellTouchesItsSideArms) {
  // Nodes every 20 pixels; the cell of A = (1, 1), B = (1, 2), C = (2, 1),
  // D = (2, 2) is crossed from its top edge to its bottom edge by a stroke
  // two pixels wide that keeps off the side edges.
  MapBed bed(60, 60, 300);
  for (int y = 20; y <= 40; ++y) {
    bed.Set(29, y, 0x80);  // data of level 0 only
    bed.Set(30, y, 0x80);
  }
  ASSERT_EQ(bed.a.GenerateConnectivityMaps(), 0);
  const ScanBedAnalysis& a = bed.a;
  EXPECT_TRUE(bed.Node(0, 1, 1) & a.rightTouch);
  EXPECT_TRUE(bed.Node(0, 1, 1) & a.downTouch);  // A, by the crossing
  EXPECT_TRUE(bed.Node(0, 1, 2) & a.downTouch);  // B
  EXPECT_TRUE(bed.Node(0, 2, 1) & a.upTouch);    // C
  EXPECT_TRUE(bed.Node(0, 2, 2) & a.upTouch);    // D
  EXPECT_FALSE(bed.Node(0, 1, 1) & a.downSolid);
  // Level 1 has no data at all.
  EXPECT_EQ(bed.Node(1, 1, 1), a.noArms);

  // Broken in the middle: no crossing.
  MapBed broken(60, 60, 300);
  for (int y = 20; y <= 40; ++y)
    if (y != 30) {
      broken.Set(29, y);
      broken.Set(30, y);
    }
  ASSERT_EQ(broken.a.GenerateConnectivityMaps(), 0);
  EXPECT_FALSE(broken.Node(0, 1, 2) & a.downTouch);
}

TEST(ScanBedConnectivity, ConnectionTests) {
  // A 6 × 6 map with a diagonal staircase: neighbouring rows share a column.
  std::vector<unsigned char> map(36, 0);
  for (int y = 0; y < 6; ++y) {
    map[y * 6 + y] = 1;
    if (y + 1 < 6) map[y * 6 + y + 1] = 1;
  }
  bool connected = false;
  ScanBedAnalysis::TestForTopToBottomSolidConnection(map.data(), 1, 6, 6, 0, 6, 0, 5, connected);
  EXPECT_TRUE(connected);
  ScanBedAnalysis::TestForLeftToRightSolidConnection(map.data(), 1, 6, 6, 0, 5, 0, 6, connected);
  EXPECT_TRUE(connected);
  ScanBedAnalysis::TestForTopToBottomSolidConnection(map.data(), 2, 6, 6, 0, 6, 0, 5, connected);
  EXPECT_FALSE(connected);  // another level
  connected = false;
  ScanBedAnalysis::TestForTopToBottomSolidConnection(map.data(), 2, 6, 6, 0, 6, 3, 3, connected);
  EXPECT_TRUE(connected);  // degenerate window
  connected = false;
  ScanBedAnalysis::TestForLeftToRightSolidConnection(map.data(), 2, 6, 6, 4, 2, 0, 6, connected);
  EXPECT_TRUE(connected);
}

TEST(ScanBedConnectivity, BadArguments) {
  MapBed bed(40, 40, 300);
  std::vector<unsigned char> maps(8 * 4, 0);
  EXPECT_EQ(bed.a.GenerateIndividualConnectivityMapSet(maps.data(), 9, bed.a.grayThresholdMap, 2, 2, 19, 19, 20, 20,
                                                        40, 40),
            -1);
  EXPECT_EQ(bed.a.GenerateIndividualConnectivityMapSet(maps.data(), 8, nullptr, 2, 2, 19, 19, 20, 20, 40, 40), -1);
  EXPECT_EQ(bed.a.GenerateIndividualConnectivityMapSet(maps.data(), 8, bed.a.grayThresholdMap, 2, 2, 19, 19, 0, 20,
                                                       40, 40),
            -1);
  // A grid that reaches past the image.
  EXPECT_EQ(bed.a.GenerateIndividualConnectivityMapSet(maps.data(), 8, bed.a.grayThresholdMap, 2, 2, 20, 19, 20, 20,
                                                       40, 40),
            -1);
  bed.a.thresholdCount = 7;
  EXPECT_EQ(bed.a.GenerateConnectivityMaps(), -1);
}

}  // namespace

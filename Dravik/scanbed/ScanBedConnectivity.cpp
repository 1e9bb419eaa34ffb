// The connectivity maps: each level of the gray threshold map summarised on
// the foxel grid. A node's byte says, for the four grid lines (arms) that
// meet at it, whether data of the level touches the arm beyond the node and
// whether every pixel of the arm is data; crossings of a cell that touch two
// opposite edges are added where the pixels connect them.
#include <algorithm>
#include <cstddef>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// Lays a grid of foxels over the image and fills, for gray and where available for red, green and
// blue, a block of node bytes with one level per bit of the threshold map. The grid sizes go into
// the object first, then the arrays are allocated, then each plane is filled level by level.
// Within a level, nodes measure their own down and right arms, neighbours copy these, and the cell
// crossings come last because they read the finished touch bits. connectivityMapsValid becomes 1
// at the very end; a resolution below 30 or an empty image sets it to 0 and still returns 0.
int ScanBedAnalysis::GenerateConnectivityMaps() {
  if (xResolution < 30 || yResolution < 30 || columns < 1 || rows < 1) {
    connectivityMapsValid = 0;
    return 0;
  }
  // Adding 7 before dividing by 15 rounds to the nearest size: 220 gives 227 / 15 = 15 and 300
  // gives 307 / 15 = 20.
  foxelWidth = std::max(1, (xResolution + 7) / 15);
  foxelHeight = std::max(1, (yResolution + 7) / 15);
  // Nodes sit at multiples of the foxel size, starting at pixel 0. With width 20, 100 columns give
  // 5 nodes (0 to 80) and a last extent of 19; 101 columns give a sixth node at pixel 100 with
  // extent 0.
  foxelColumns = (columns - 1) / foxelWidth + 1;
  foxelRows = (rows - 1) / foxelHeight + 1;
  if (foxelColumns < 1 || foxelRows < 1) {
    connectivityMapsValid = 0;
    return 0;
  }
  lastFoxelColumnExtent = columns - 1 - (foxelColumns - 1) * foxelWidth;
  lastFoxelRowExtent = (rows - 1) % foxelHeight;
  foxelCount = foxelColumns * foxelRows;
  connectivityLevelCount = thresholdCount;
  if (connectivityLevelCount != 8 || grayThresholdMap == nullptr) return status = -1;

  // Colour planes are built all together or not at all. Gray is entry 0 of both tables below, so a
  // plane count of 1 handles gray alone.
  const bool colour = bitsPerPixel == 24 && buildColorMaps == 1 && redThresholdMap != nullptr &&
                      greenThresholdMap != nullptr && blueThresholdMap != nullptr;
  unsigned char** maps[4] = {&grayConnectivityMaps, &redConnectivityMaps, &greenConnectivityMaps,
                             &blueConnectivityMaps};
  unsigned char* thresholdMaps[4] = {grayThresholdMap, redThresholdMap, greenThresholdMap, blueThresholdMap};
  const int planes = colour ? 4 : 1;
  const std::size_t bytes = static_cast<std::size_t>(connectivityLevelCount) * foxelCount;
  for (int p = 0; p < planes; ++p) {
    // The old array goes before its replacement is requested, and the filling starts once every
    // plane has its array.
    ReleaseAnalysisArray(*maps[p]);
    *maps[p] = ::AnalysisNew<unsigned char>(bytes);
    if (*maps[p] == nullptr) return status = -1;
  }
  for (int p = 0; p < planes; ++p) {
    status = GenerateIndividualConnectivityMapSet(*maps[p], connectivityLevelCount, thresholdMaps[p], foxelColumns,
                                                  foxelRows, lastFoxelColumnExtent, lastFoxelRowExtent, foxelWidth,
                                                  foxelHeight, columns, rows);
    if (status == -1) return -1;
  }
  connectivityMapsValid = 1;
  return 0;
}

// The block holds the levels one after another: node (r, c) of level k is byte k * fc * fr + r *
// fc + c. Level k tests bit 128 >> k, so level 0 is the top bit and level 7 the lowest. A ninth
// level would get mask 0 and see no data, hence the limit of 8.
int ScanBedAnalysis::GenerateIndividualConnectivityMapSet(unsigned char* maps, int levels, unsigned char* thresholdMap,
                                                          int fc, int fr, int lastColumn, int lastRow, int fw,
                                                          int fh, int width, int height) {
  if (maps == nullptr || thresholdMap == nullptr || levels < 1 || levels > 8 || fc < 1 || fr < 1 || fw < 1 ||
      fh < 1 || width < 1 || height < 1)
    return -1;
  const std::size_t nodes = static_cast<std::size_t>(fc) * fr;
  // The level pass clears solid bits and sets touch bits but does not do the reverse, so each byte
  // must start in this state.
  std::fill(maps, maps + nodes * levels, allArmsSolid);
  for (int k = 0; k < levels; ++k) {
    status = GenerateLevelOfIndividualConnectivityMapSet(maps + k * nodes, thresholdMap,
                                                         static_cast<unsigned char>(128u >> k), fc, fr, lastColumn,
                                                         lastRow, fw, fh, width, height);
    if (status == -1) return -1;
  }
  return 0;
}

int ScanBedAnalysis::GenerateLevelOfIndividualConnectivityMapSet(unsigned char* map, unsigned char* thresholdMap,
                                                                 unsigned char mask, int fc, int fr, int lastColumn,
                                                                 int lastRow, int fw, int fh, int width,
                                                                 int height) {
  if (map == nullptr || thresholdMap == nullptr || fc < 1 || fr < 1 || fw < 1 || fh < 1 || width < 1 ||
      height < 1 || lastColumn < 0 || lastRow < 0 || lastColumn > fw || lastRow > fh)
    return -1;
  // Every arm must lie inside the image.
  if (static_cast<long long>(fc - 1) * fw + lastColumn > width - 1 ||
      static_cast<long long>(fr - 1) * fh + lastRow > height - 1)
    return -1;
  auto data = [&](int x, int y) { return (thresholdMap[static_cast<std::size_t>(y) * width + x] & mask) != 0; };
  auto node = [&](int r, int c) -> unsigned char& { return map[static_cast<std::size_t>(r) * fc + c]; };

  // Down and right arms of every node.
  for (int r = 0; r < fr; ++r) {
    // The last row and column have shorter arms, possibly of length 0. The loop then does not run:
    // touched stays false and solid is the state of the node's own pixel.
    const int y = r * fh, h = r == fr - 1 ? lastRow : fh;
    for (int c = 0; c < fc; ++c) {
      const int x = c * fw, w = c == fc - 1 ? lastColumn : fw;
      unsigned char& b = node(r, c);
      // The node's own pixel counts for solid but not for touched. With h = 20 at y = 0, solid
      // needs rows 0 to 20 and touched looks at rows 1 to 20, which include the next node.
      bool touched = false, solid = data(x, y);
      for (int i = 1; i <= h; ++i) {
        const bool d = data(x, y + i);
        touched = touched || d;
        solid = solid && d;
      }
      if (touched) b |= setDownTouch;
      if (!solid) b &= clearDownSolid;
      touched = false;
      solid = data(x, y);
      for (int i = 1; i <= w; ++i) {
        const bool d = data(x + i, y);
        touched = touched || d;
        solid = solid && d;
      }
      if (touched) b |= setRightTouch;
      if (!solid) b &= clearRightSolid;
    }
  }
  // A one-pixel foxel's arm is its next node: solid means touched.
  for (int r = 0; r < fr; ++r)
    for (int c = 0; c < fc; ++c) {
      unsigned char& b = node(r, c);
      // Where the loops above saw a pixel beyond the node, a solid arm is already touched, so this
      // matters for an arm of length 0 at the last column or row.
      if (fw == 1 && (b & rightSolid)) b |= setRightTouch;
      if (fh == 1 && (b & downSolid)) b |= setDownTouch;
    }
  // Left and up arms are the right and down arms of the neighbours.
  for (int r = 0; r < fr; ++r) {
    // The first column has no neighbour to copy from, so its left solid bit is cleared here and
    // its left touch bit stays as it was.
    node(r, 0) &= clearLeftSolid;
    for (int c = 0; c + 1 < fc; ++c) {
      // The copied arm excludes the left node's pixel but includes this node's own, so data on
      // this node alone is enough to set its left touch.
      if (node(r, c) & rightTouch) node(r, c + 1) |= setLeftTouch;
      if (!(node(r, c) & rightSolid)) node(r, c + 1) &= clearLeftSolid;
    }
  }
  for (int c = 0; c < fc; ++c) node(0, c) &= clearUpSolid;
  for (int r = 1; r < fr; ++r)
    for (int c = 0; c < fc; ++c) {
      if (node(r - 1, c) & downTouch) node(r, c) |= setUpTouch;
      if (!(node(r - 1, c) & downSolid)) node(r, c) &= clearUpSolid;
    }

  // Cells A B / C D touched on the top and bottom edges only: a connection
  // from top to bottom makes both side edges touched.
  for (int r = 1; r < fr; ++r)
    for (int c = 1; c < fc; ++c) {
      unsigned char &A = node(r - 1, c - 1), &B = node(r - 1, c), &C = node(r, c - 1), &D = node(r, c);
      // A's right arm is the top edge of the cell and D's left arm the bottom edge. These bit
      // tests spare most of the work of the pixel scan that follows.
      if ((D & verticalCrossingLowerExclude) || !(D & leftTouch) || (A & verticalCrossingUpperExclude) ||
          !(A & rightTouch))
        continue;
      bool connected = false;
      // The scan covers the columns strictly between the side edges but both edge rows: for the
      // first cell of a 20 by 20 grid, x 1 to 19 and y 0 to 20.
      TestForTopToBottomSolidConnection(thresholdMap, mask, width, height, (c - 1) * fw + 1, c * fw, (r - 1) * fh,
                                        r * fh, connected);
      if (connected) {
        // Each edge is recorded at both of its end nodes, so the two sides need four bits, which
        // must change together. B and D are A and C of the next cell to the right, which therefore
        // sees the change.
        A |= setDownTouch;
        B |= setDownTouch;
        C |= setUpTouch;
        D |= setUpTouch;
      }
    }
  // Then cells touched on the side edges only, from left to right.
  for (int r = 1; r < fr; ++r)
    for (int c = 1; c < fc; ++c) {
      unsigned char &A = node(r - 1, c - 1), &B = node(r - 1, c), &C = node(r, c - 1), &D = node(r, c);
      // This pass requires side touches that the first pass may just have added, so exchanging the
      // two passes can change the map.
      if ((D & horizontalCrossingLowerExclude) || !(D & upTouch) || (A & horizontalCrossingUpperExclude) ||
          !(A & downTouch))
        continue;
      bool connected = false;
      TestForLeftToRightSolidConnection(thresholdMap, mask, width, height, (c - 1) * fw, c * fw, (r - 1) * fh + 1,
                                        r * fh, connected);
      if (connected) {
        A |= setRightTouch;
        C |= setRightTouch;
        B |= setLeftTouch;
        D |= setLeftTouch;
      }
    }
  return 0;
}

// Rows y0 to y1 are inclusive and columns x0 to x1 exclude x1. Each pair of neighbouring rows must
// share a column holding data in both, but the column may differ from pair to pair: column 3 in
// rows 0 and 1 with column 4 in rows 1 and 2 connects, while a purely diagonal step does not. A
// range that is empty after clamping reports connected.
int ScanBedAnalysis::TestForTopToBottomSolidConnection(unsigned char* map, unsigned char mask, int width, int height,
                                                       int x0, int x1, int y0, int y1, bool& connected) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height - 1);
  connected = true;
  if (y0 >= y1 || x0 >= x1) return 0;
  if (map == nullptr) return -1;
  auto data = [&](int x, int y) { return (map[static_cast<std::size_t>(y) * width + x] & mask) != 0; };
  bool any = false;
  // A shared column in the first pair already implies data in row y0, so this is an early way out
  // and does not alter the result.
  for (int x = x0; x < x1 && !any; ++x) any = data(x, y0);
  connected = any;
  for (int y = y0 + 1; y <= y1 && connected; ++y) {
    bool shared = false;
    for (int x = x0; x < x1 && !shared; ++x) shared = data(x, y - 1) && data(x, y);
    connected = shared;
  }
  return 0;
}

// The same test turned by a quarter: here x1 is inclusive and y1 exclusive, and neighbouring
// columns must share a row.
int ScanBedAnalysis::TestForLeftToRightSolidConnection(unsigned char* map, unsigned char mask, int width, int height,
                                                       int x0, int x1, int y0, int y1, bool& connected) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width - 1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, height);
  connected = true;
  if (y0 >= y1 || x0 >= x1) return 0;
  if (map == nullptr) return -1;
  auto data = [&](int x, int y) { return (map[static_cast<std::size_t>(y) * width + x] & mask) != 0; };
  bool any = false;
  for (int y = y0; y < y1 && !any; ++y) any = data(x0, y);
  connected = any;
  for (int x = x0 + 1; x <= x1 && connected; ++x) {
    bool shared = false;
    for (int y = y0; y < y1 && !shared; ++y) shared = data(x - 1, y) && data(x, y);
    connected = shared;
  }
  return 0;
}

// Map operations every phase uses: run-length smearing, convex smearing of a
// window, the 0.1-inch tile grid with its blackness, and the removal of thin
// black strips along the border of a scratchpad.
#include <algorithm>
#include <cstddef>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/ConvexSmear.h"
#include "Dravik/mapkit/EdgeStrips.h"
#include "Dravik/mapkit/MapLines.h"

namespace {

using mapkit::MapLine;

// Fills the gaps of at most `smear` non-black pixels that follow a black run;
// a gap running to the end of the line is filled only when `toBorder`.
void SmearLine(const MapLine& line, int smear, unsigned char black, unsigned char fill, bool toBorder) {
  int i = 0;
  while (i < line.count && line.at(i) != black) ++i;
  while (i < line.count) {
    while (i < line.count && line.at(i) == black) ++i;
    const int gapStart = i;
    while (i < line.count && line.at(i) != black) ++i;
    const int gap = i - gapStart;
    if (gap > 0 && gap <= smear && (i < line.count || toBorder))
      for (int j = gapStart; j < i; ++j) line.at(j) = fill;
  }
}

void SmearBothWays(unsigned char* map, int width, int height, int horizontalSmear, int verticalSmear,
                   unsigned char black, unsigned char fill, bool toBorder) {
  if (map == nullptr || width < 1 || height < 1) return;
  const std::ptrdiff_t w = width;
  if (horizontalSmear > 0)
    for (int y = 0; y < height; ++y) SmearLine(MapLine{map, y * w, 1, width}, horizontalSmear, black, fill, toBorder);
  if (verticalSmear <= 0) return;
  // The columns, all at once row by row rather than one down the map after
  // the other: a gap is only filled behind the black pixel that ends it, so
  // each column comes out as SmearLine makes it.
  constexpr int kRoom = 4096;
  if (width > kRoom) {
    for (int x = 0; x < width; ++x) SmearLine(MapLine{map, x, w, height}, verticalSmear, black, fill, toBorder);
    return;
  }
  int last[kRoom];  // the row of the column's last black pixel, -1 before the first
  std::fill(last, last + width, -1);
  auto fillGap = [&](int x, int from, int to) {
    const int gap = to - from;
    if (gap > 0 && gap <= verticalSmear)
      for (int y = from; y < to; ++y) map[y * w + x] = fill;
  };
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = map + y * w;
    for (int x = 0; x < width; ++x) {
      if (row[x] != black) continue;
      if (last[x] >= 0) fillGap(x, last[x] + 1, y);
      last[x] = y;
    }
  }
  if (toBorder)
    for (int x = 0; x < width; ++x)
      if (last[x] >= 0) fillGap(x, last[x] + 1, height);
}

int TileSide(int resolution) {
  const int side = static_cast<int>(resolution * 0.1 + 0.5);
  return side < 1 ? 1 : side;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvDetermineSmearingFactors() {
  m_horizontal_smear = static_cast<int>(m_x_resolution * 0.05);
  m_vertical_smear = static_cast<int>(m_y_resolution * 0.05);
  if (m_horizontal_smear < 0) m_horizontal_smear = 0;
  if (m_vertical_smear < 0) m_vertical_smear = 0;
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvSmearMap(unsigned char* map, int width, int height, int horizontalSmear,
                                         int verticalSmear, unsigned char fillLabel) {
  SmearBothWays(map, width, height, horizontalSmear, verticalSmear, m_black_label, fillLabel, true);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvSmearWithinMap(unsigned char* map, int width, int height, int horizontalSmear,
                                               int verticalSmear, unsigned char fillLabel) {
  SmearBothWays(map, width, height, horizontalSmear, verticalSmear, m_black_label, fillLabel, false);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvConvexSmearScratchpad(unsigned char* pad, int padWidth, int padHeight,
                                                      unsigned char label, int xFrom, int xTo, int yFrom, int yTo) {
  return mapkit::ConvexSmearScratchpad(pad, padWidth, padHeight, m_white_label, label, xFrom, xTo, yFrom, yTo);
}

int ZudevoduvAnalysis::ZudevoduvComputeTileValues(int& nTilesX, int& nTilesY, int& tileWidth, int& tileHeight,
                                                  int& remainderX, int& remainderY) {
  nTilesX = nTilesY = tileWidth = tileHeight = remainderX = remainderY = 0;
  if (m_x_resolution > 0) {
    tileWidth = TileSide(m_x_resolution);
    nTilesX = m_width / tileWidth;
    remainderX = m_width - nTilesX * tileWidth;
  } else {
    remainderX = m_width;
  }
  if (m_y_resolution > 0) {
    tileHeight = TileSide(m_y_resolution);
    nTilesY = m_height / tileHeight;
    remainderY = m_height - nTilesY * tileHeight;
  } else {
    remainderY = m_height;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputeTileBBoxValues(int nTilesX, int nTilesY, int tileWidth, int tileHeight,
                                                      int remainderX, int remainderY, int** left, int** right,
                                                      int** top, int** bottom) {
  if (left == nullptr || right == nullptr || top == nullptr || bottom == nullptr) return 0;
  for (int i = 0; i < nTilesX; ++i) {
    for (int j = 0; j < nTilesY; ++j) {
      left[i][j] = i * tileWidth;
      right[i][j] = i * tileWidth + tileWidth + (i == nTilesX - 1 ? remainderX : 0);
      top[i][j] = j * tileHeight;
      bottom[i][j] = j * tileHeight + tileHeight + (j == nTilesY - 1 ? remainderY : 0);
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvComputeTilePctBlack(int nTilesX, int nTilesY, int** left, int** right, int** top,
                                                    int** bottom, double** fraction) {
  if (left == nullptr || right == nullptr || top == nullptr || bottom == nullptr || fraction == nullptr) return 0;
  for (int i = 0; i < nTilesX; ++i) {
    for (int j = 0; j < nTilesY; ++j) {
      // Bounds are clipped to the map so that a stale grid cannot read past it.
      const int x0 = left[i][j] < 0 ? 0 : left[i][j];
      const int x1 = right[i][j] > m_width ? m_width : right[i][j];
      const int y0 = top[i][j] < 0 ? 0 : top[i][j];
      const int y1 = bottom[i][j] > m_height ? m_height : bottom[i][j];
      const double area = static_cast<double>(right[i][j] - left[i][j]) * (bottom[i][j] - top[i][j]);
      long long black = 0;
      if (m_threshold_map != nullptr)
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x)
            if (m_threshold_map[static_cast<std::ptrdiff_t>(y) * m_width + x] == m_black_label) ++black;
      fraction[i][j] = area < 1.0 ? 0.0 : static_cast<double>(black) / area;
    }
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(unsigned char* pad, int width, int height) {
  if (m_resolution < 1 || width < 1 || height < 1) return 0;
  int strip = ZudevoduvRoundedValue(0.2 * m_resolution);
  if (strip < 1) return 0;
  const int minimum = ZudevoduvRoundedValue(0.066667 * m_resolution);
  const int byWidth = ZudevoduvRoundedValue(0.05 * width);
  const int byHeight = ZudevoduvRoundedValue(0.05 * height);
  if (byWidth < strip) strip = byWidth;
  if (byHeight < strip) strip = byHeight;
  m_status = mapkit::RemoveNarrowRegionsAlongEdge(pad, width, height, strip, minimum, Labels(),
                                                  mapkit::EdgeStripAction::Clear);
  return m_status;
}

// Phase 2 of the zoning: the page smeared into blocks, every block traced
// into a polygon region, specks dropped, mostly-black blocks marked solid,
// and the content of white fields inside solid frames made regions of their
// own. Also the clean-up of solids once the skew is known.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The tile grid of the tile-based solid test, freed on every path.
struct TileGrid {
  // nx and ny must be set before Allocate and stay unchanged afterwards, because the destructor
  // walks nx columns of each table. Tables are indexed column first, as left[tx][ty].
  int nx = 0, ny = 0, width = 0, height = 0, remainderX = 0, remainderY = 0;
  int** left = nullptr;
  int** right = nullptr;
  int** top = nullptr;
  int** bottom = nullptr;
  double** fraction = nullptr;

  template <typename T>
  static T** Make(int nx, int ny) {
    T** columns = AnalysisNew<T*>(static_cast<std::size_t>(nx));
    if (columns == nullptr) return nullptr;
    // The slots are nulled before the first inner allocation, so that after a failure halfway
    // Free, which walks all nx slots, meets no uninitialised pointer.
    for (int i = 0; i < nx; ++i) columns[i] = nullptr;
    for (int i = 0; i < nx; ++i) {
      columns[i] = AnalysisNew<T>(static_cast<std::size_t>(ny));
      if (columns[i] == nullptr) {
        Free(columns, nx);
        return nullptr;
      }
    }
    return columns;
  }
  template <typename T>
  static void Free(T** columns, int nx) {
    if (columns == nullptr) return;
    for (int i = 0; i < nx; ++i) AnalysisFree(columns[i]);
    AnalysisFree(columns);
  }
  // All five tables are attempted before the check. After a failure the ones that were made stay
  // in their members and the destructor releases them.
  int Allocate() {
    left = Make<int>(nx, ny);
    right = Make<int>(nx, ny);
    top = Make<int>(nx, ny);
    bottom = Make<int>(nx, ny);
    fraction = Make<double>(nx, ny);
    return left && right && top && bottom && fraction ? 0 : -1;
  }
  ~TileGrid() {
    Free(left, nx);
    Free(right, nx);
    Free(top, nx);
    Free(bottom, nx);
    Free(fraction, nx);
  }
};

// Moves a pad-local region into image coordinates.
void ShiftRegion(RegionPolygon& r, int dx, int dy) {
  // Only the vertices and the box move here. The scan-line arrays are indexed by row from the top
  // of the map the region was traced in, so they no longer fit after a shift and the caller has to
  // build them again.
  for (int v = 0; v < r.m_Nvertices; ++v) {
    r.m_Xvertices[v] += dx;
    r.m_Yvertices[v] += dy;
  }
  r.m_Xmin += dx;
  r.m_Xmax += dx;
  r.m_Ymin += dy;
  r.m_Ymax += dy;
}

}  // namespace

namespace layout {

bool SolidByBlackness(int black, int size, int resolution) {
  if (size <= 0) return false;
  const double f = static_cast<double>(black) / size;
  const double d = layout::SquareInches(black, resolution);
  const double s = layout::SquareInches(size, resolution);
  if (f >= 0.7 && s > 1.0) return true;
  if (f >= 0.6 && f + d / 10.0 >= 0.7 && s > 1.0) return true;
  return f >= 0.7 && s >= 1e-6 && 1.0 - (1.0 - f) / s >= 0.7;
}

}  // namespace layout

int ZudevoduvAnalysis::ZudevoduvFindSolids() {
  // The order matters: the smearing factors are set before the smear, and the narrow edge regions
  // are taken out of the map before it, since smearing could join them to real content. The
  // whitespace search at the end uses the same factors again.
  if (ZudevoduvGenerateThresholdAndRegionMap() != 0) return -1;
  if (m_region_map == nullptr || m_threshold_map == nullptr) return 0;
  ZudevoduvDetermineSmearingFactors();
  if (ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(m_region_map, m_width, m_height) == -1) return -1;
  ZudevoduvSmearMap(m_region_map, m_width, m_height, m_horizontal_smear, m_vertical_smear, m_black_label);

  TileGrid tiles;
  if (m_solids_mode == 1) {
    ZudevoduvComputeTileValues(tiles.nx, tiles.ny, tiles.width, tiles.height, tiles.remainderX, tiles.remainderY);
    // An empty grid ends the run without an error and before the old regions are released, so the
    // earlier list is still in place.
    if (tiles.nx < 1 || tiles.ny < 1) return 0;
    if (tiles.Allocate() != 0) return -1;
    ZudevoduvComputeTileBBoxValues(tiles.nx, tiles.ny, tiles.width, tiles.height, tiles.remainderX,
                                   tiles.remainderY, tiles.left, tiles.right, tiles.top, tiles.bottom);
    ZudevoduvComputeTilePctBlack(tiles.nx, tiles.ny, tiles.left, tiles.right, tiles.top, tiles.bottom,
                                 tiles.fraction);
  }

  // A second run starts again from the page: the regions of the first go.
  ReleaseAnalysisList(m_polygon_regions, m_number_of_polygon_regions);
  int n = 0;
  // Only -1 is a failure. Any other nonzero result counts as a page without blocks, so n is reset
  // and no list is built.
  const int counted = ZudevoduvCountMapRegions(m_region_map, m_width, m_height, n);
  if (counted == -1) return -1;
  if (counted != 0) n = 0;
  if (n > 0) {
    m_polygon_regions = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(n));
    if (m_polygon_regions == nullptr) return -1;
    // The count grows with each region created, so when a creation fails it covers just the slots
    // that hold an object, not the uninitialised rest of the array.
    m_number_of_polygon_regions = 0;
    for (int i = 0; i < n; ++i) {
      m_polygon_regions[i] = AnalysisCreate<RegionPolygon>();
      if (m_polygon_regions[i] == nullptr) return -1;
      ++m_number_of_polygon_regions;
    }
    // One cursor serves all n calls. Each trace continues from where the one before it stopped, so
    // resetting it inside the loop would start the search over.
    int cursor = 0;
    for (int i = 0; i < n; ++i)
      if (layout::TraceNextBlock(*this, m_region_map, m_width, m_height, cursor, *m_polygon_regions[i]) != 0)
        return -1;
  }

  // The speck limit is 0.0009 square inch, a square of 0.03 inch: 9 pixels at 100 dots per inch,
  // 81 at 300. Without a usable resolution it is 0 and no region is dropped for its size.
  const int minimum = m_resolution < 1 ? 0 : ZudevoduvRoundedValue(double(m_resolution) * m_resolution * 0.0009);
  // The index moves on only when a region is kept. After a removal another region stands at i and
  // has yet to be tested.
  for (int i = 0; i < m_number_of_polygon_regions;) {
    if (m_polygon_regions[i]->m_Sizeinpixels < minimum)
      RegionPolygon::Remove(m_polygon_regions, i, m_number_of_polygon_regions);
    else
      ++i;
  }

  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon& r = *m_polygon_regions[i];
    if (m_solids_mode == 1) {
      bool found = false;
      double sum = 0.0;
      int used = 0;
      // The tile range ends one past the tile holding the right or lower edge, capped to the grid.
      // With tiles 100 wide and 10 columns, an m_Xmax of 250 gives 3, so tiles 0 to 2 are visited,
      // while 1000 gives 11 and is cut to 10 to stay inside the arrays.
      const int x1 = std::min(r.m_Xmax / tiles.width + 1, tiles.nx);
      const int y1 = std::min(r.m_Ymax / tiles.height + 1, tiles.ny);
      for (int tx = r.m_Xmin / tiles.width; tx < x1; ++tx) {
        for (int ty = r.m_Ymin / tiles.height; ty < y1; ++ty) {
          bool inside = false;
          // A tile belongs to the region when its centre lies inside the polygon, so tiles of the
          // bounding box that only touch the outline add nothing to the mean.
          ZudevoduvPointIsInsidePolygon(tiles.left[tx][ty] + tiles.width / 2, tiles.top[tx][ty] + tiles.height / 2,
                                        r.m_Xvertices, r.m_Yvertices, r.m_Nvertices, inside);
          if (!inside) continue;
          found = true;
          sum += tiles.fraction[tx][ty];
          ++used;
        }
      }
      // A region too small or thin to hold a tile centre is not solid. The test on found also
      // keeps the division away from used == 0.
      r.m_Solidflag = found && sum / used >= 0.7;
    } else {
      // In the other modes the black pixels are counted exactly, along the region's own scan
      // lines, in the threshold map. The region map is no use for this, as smearing has filled its
      // gaps.
      int black = 0;
      ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(m_threshold_map, m_width, m_height, r.m_Pyrange,
                                                           r.m_Xcoordinates, black);
      r.m_Solidflag = layout::SolidByBlackness(black, r.m_Sizeinpixels, m_resolution);
    }
  }

  // The bound is fixed before the loop because the second call may append regions. Those are
  // content found inside a frame and are not searched for white fields themselves.
  const int before = m_number_of_polygon_regions;
  for (int i = 0; i < before; ++i) {
    if (!m_polygon_regions[i]->m_Solidflag) continue;
    int count = 0;
    // The first call is a dry run that only counts the qualifying white areas. The second repeats
    // the whole search and adopts their content, so it is made only when there is something to
    // look at.
    if (ZudevoduvFindWhitespaceRegionsWithinRegion(i, count) != 0) return -1;
    if (count > 0 && ZudevoduvCreateWhitespaceRegionsWithinRegion(i) != 0) return -1;
  }
  return 0;
}

namespace {

// The white space of region n and its qualifying areas; `adopt` also makes
// the black content of every area new regions of the analysis.
int WhitespaceAreas(ZudevoduvAnalysis& a, int n, int& count, bool adopt) {
  // Unusable input, such as a bad index, missing maps or a box outside the page, gives a count of
  // 0 and no error. The right and lower box edges are exclusive, which is why m_Xmax may equal the
  // page width.
  count = 0;
  if (a.m_polygon_regions == nullptr || n < 0 || n >= a.m_number_of_polygon_regions) return 0;
  if (a.m_threshold_map == nullptr || a.m_polygon_regions[n] == nullptr) return 0;
  RegionPolygon& region = *a.m_polygon_regions[n];
  if (region.m_Xmin < 0 || region.m_Xmax > a.m_width || region.m_Ymin < 0 || region.m_Ymax > a.m_height) return 0;
  if (region.m_Pyrange == nullptr || region.m_Xcoordinates == nullptr) return 0;
  const int w = region.m_Xmax - region.m_Xmin;
  const int h = region.m_Ymax - region.m_Ymin;
  if (w < 1 || h < 1) return 0;
  const int ox = region.m_Xmin;
  const int oy = region.m_Ymin;

  // The pad is a negative of the region: its white pixels get the black label, so the block
  // smearing and tracing made for black content can find white fields.
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * h);
  if (pad == nullptr) return -1;
  std::memset(pad.get(), a.m_white_label, static_cast<std::size_t>(w) * h);
  // The region's pixels that are not black in the threshold map.
  for (int y = oy; y < oy + h; ++y) {
    // m_Pyrange[y] is the end of row y in m_Xcoordinates, and the row before it gives the start.
    // With m_Pyrange[4] = 6 and m_Pyrange[5] = 10, row 5 owns values 6 to 9, two runs that each
    // include their left end and exclude their right.
    const int from = y == 0 ? 0 : region.m_Pyrange[y - 1];
    for (int k = from; k + 1 < region.m_Pyrange[y]; k += 2) {
      // Clipping each run to the box keeps the writes below inside the pad.
      const int x0 = std::max(region.m_Xcoordinates[k], ox);
      const int x1 = std::min(region.m_Xcoordinates[k + 1], ox + w);
      for (int x = x0; x < x1; ++x)
        if (a.m_threshold_map[static_cast<std::ptrdiff_t>(y) * a.m_width + x] != a.m_black_label)
          pad[static_cast<std::size_t>(y - oy) * w + (x - ox)] = a.m_black_label;
    }
  }
  a.ZudevoduvSmearWithinMap(pad.get(), w, h, a.m_horizontal_smear, a.m_vertical_smear, a.m_black_label);

  int areas = 0;
  const int counted = a.ZudevoduvCountMapRegions(pad.get(), w, h, areas);
  if (counted == -1) return -1;
  if (counted != 0) return 0;
  const int minimum =
      a.m_resolution < 1 ? 0 : a.ZudevoduvRoundedValue(double(a.m_resolution) * a.m_resolution * 0.0009);
  int cursor = 0;
  for (int i = 0; i < areas; ++i) {
    RegionPolygon area;
    // Every counted block has to be traced, even one that is rejected next, because the trace is
    // what moves the cursor on.
    if (layout::TraceNextBlock(a, pad.get(), w, h, cursor, area) != 0) return -1;
    if (layout::SquareInches(area.m_Sizeinpixels, a.m_resolution) <= 1.0) continue;
    // The area is in pad coordinates and the region in page coordinates, so the pad origin is
    // passed as the offset. White that is not enclosed by the region's outline is no field inside
    // a frame.
    if (a.ZudevoduvOffsetPolygonIsInsidePolygon(area.m_Xvertices, area.m_Yvertices, area.m_Nvertices,
                                                region.m_Xvertices, region.m_Yvertices, region.m_Nvertices, ox,
                                                oy) != 1)
      continue;
    // The count is of qualifying white areas, taken before their content is examined. It can
    // therefore exceed the number of areas whose content is adopted.
    ++count;
    if (!adopt) continue;

    // The black content of the area, in a pad over its bounding box.
    const int ax = area.m_Xmin, ay = area.m_Ymin;
    // Three coordinate systems are in play. A content column of 5 with ax = 20 and ox = 100 is
    // column 25 of the white-space pad and column 125 of the page.
    const int aw = area.m_Xmax - ax, ah = area.m_Ymax - ay;
    if (aw < 1 || ah < 1 || area.m_Sizeinpixels < 1) continue;
    AnalysisBuffer<unsigned char> content = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(aw) * ah);
    if (content == nullptr) return -1;
    std::memset(content.get(), a.m_white_label, static_cast<std::size_t>(aw) * ah);
    for (int y = ay; y < ay + ah; ++y) {
      const int from = y == 0 ? 0 : area.m_Pyrange[y - 1];
      for (int k = from; k + 1 < area.m_Pyrange[y]; k += 2) {
        const int x0 = std::max(area.m_Xcoordinates[k], ax);
        const int x1 = std::min(area.m_Xcoordinates[k + 1], ax + aw);
        for (int x = x0; x < x1; ++x)
          if (a.m_threshold_map[static_cast<std::ptrdiff_t>(oy + y) * a.m_width + (ox + x)] == a.m_black_label)
            content[static_cast<std::size_t>(y - ay) * aw + (x - ax)] = a.m_black_label;
      }
    }
    // The content is smeared with the factors used for the page, so that it falls into blocks of
    // the same kind as the other regions.
    a.ZudevoduvSmearMap(content.get(), aw, ah, a.m_horizontal_smear, a.m_vertical_smear, a.m_black_label);
    layout::PolygonList found;
    if (found.TraceBlocks(a, content.get(), aw, ah, -1) != 0) return -1;
    found.RemoveSmallerThan(minimum);
    long long total = 0;
    for (int k = 0; k < found.count; ++k) total += found.items[k]->m_Sizeinpixels;
    // The content must cover at least a tenth of the white area and one square inch. At 300 dots
    // per inch an area of 1,200,000 pixels needs 120,000, so 100,000 fails the first test although
    // it passes the second, which asks for 90,000. The resolution is tested before it becomes a
    // divisor.
    const bool adopted = found.count > 0 && static_cast<double>(total) / area.m_Sizeinpixels >= 0.1 &&
                         a.m_resolution >= 1 &&
                         static_cast<double>(total) / (double(a.m_resolution) * a.m_resolution) >= 1.0;
    if (!adopted) continue;
    for (int k = 0; k < found.count; ++k) {
      RegionPolygon& c = *found.items[k];
      ShiftRegion(c, ox + ax, oy + ay);
      // The old scan lines count rows from the top of the content pad. They are released and the
      // pointers cleared before new ones are built over the full page height, as other regions
      // have them.
      AnalysisFree(c.m_Pyrange);
      AnalysisFree(c.m_Xcoordinates);
      c.m_Pyrange = c.m_Xcoordinates = nullptr;
      int nx = 0;
      if (mapkit::ScanConvertOutline(c.m_Xvertices, c.m_Yvertices, c.m_Nvertices, a.m_height, c.m_Pyrange,
                                     c.m_Xcoordinates, nx) != 0)
        return -1;
      c.m_Nxcoordinates = nx;
    }
    if (layout::AppendPolygonRegions(a, found) != 0) return -1;
    // The array may have been rebuilt: region n is the same object.
    a.m_polygon_regions[n]->m_Regionmodality = 3;
  }
  return 0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFindWhitespaceRegionsWithinRegion(int n, int& count) {
  return WhitespaceAreas(*this, n, count, false);
}

int ZudevoduvAnalysis::ZudevoduvCreateWhitespaceRegionsWithinRegion(int n) {
  int count = 0;
  return WhitespaceAreas(*this, n, count, true);
}

int ZudevoduvAnalysis::ZudevoduvScrubSolidsFromRegionMap() {
  if (m_polygon_regions == nullptr || m_region_map == nullptr) return 0;
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon* r = m_polygon_regions[i];
    if (r == nullptr || !r->m_Solidflag) continue;
    // Any nonzero result ends the loop and is passed on, which leaves the solids after this one in
    // the map.
    const int result = ZudevoduvScrubRegionFromMap(m_region_map, m_width, m_height, r->m_Pyrange, r->m_Xcoordinates);
    if (result != 0) return result;
  }
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvRectangularizeSolidRegions() {
  if (m_polygon_regions == nullptr) return 0;
  // The angle m_Skew must be final before this runs, since the sides of every rectangle below
  // follow its tangent.
  const double t = std::tan(m_Skew);
  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon& r = *m_polygon_regions[i];
    if (!r.m_Solidflag || r.m_Nvertices < 1 || r.m_Xvertices == nullptr || r.m_Yvertices == nullptr) continue;
    int xs[5], ys[5];
    mapkit::SkewAlignedRectangle(r.m_Xvertices, r.m_Yvertices, r.m_Nvertices, t, xs, ys);
    for (int k = 0; k < 5; ++k) {
      // Corners may land on m_width and m_height themselves, because right and lower edges are
      // exclusive. A corner beyond the page is pulled to its edge before the outline is turned
      // into scan lines.
      xs[k] = std::clamp(xs[k], 0, m_width);
      ys[k] = std::clamp(ys[k], 0, m_height);
    }
    int* rows = nullptr;
    int* values = nullptr;
    int nx = 0;
    if (mapkit::ScanConvertOutline(xs, ys, 5, m_height, rows, values, nx) != 0) return -1;
    // The raw arrays get owners at once, so each later exit from this iteration frees them. The
    // region must therefore receive copies and not these pointers.
    AnalysisBuffer<int> rowsOwned(rows), valuesOwned(values);
    int bx0 = 0, bx1 = 0, by0 = 0, by1 = 0;
    ZudevoduvCalculateBBoxFromVertices(xs, ys, 5, bx0, bx1, by0, by1);
    bool covers = false;
    // Regions are changed in place, so a later solid is tested against the rectangles already
    // given to earlier ones, and the order of the list can decide which of two neighbours grows.
    for (int j = 0; j < m_number_of_polygon_regions && !covers; ++j) {
      if (j == i) continue;
      RegionPolygon& o = *m_polygon_regions[j];
      // The cheap box test spares the scan-line comparison for regions that cannot meet.
      if (!ZudevoduvCanRegionsOverlap(bx0, bx1, by0, by1, o.m_Xmin, o.m_Xmax, o.m_Ymin, o.m_Ymax)) continue;
      bool overlap = false;
      int shared = 0;
      if (ZudevoduvDoScanLineSegmentedRegionsOverlap(rows, values, bx0, bx1, by0, by1, o.m_Pyrange, o.m_Xcoordinates,
                                                     o.m_Xmin, o.m_Xmax, o.m_Ymin, o.m_Ymax, overlap, shared) != 0)
        return -1;
      // One shared pixel is enough to reject the rectangle. The solid then keeps its traced
      // outline.
      covers = shared > 0;
    }
    if (covers) continue;
    if (ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(rows, m_height, values, nx, xs, ys, 5, i) != 0) return -1;
    // Size and box are derived from the outline and have to be renewed with it, or later size and
    // overlap tests would work on the old shape.
    ZudevoduvCalculateSizeInPixels(r.m_Pyrange, m_width, m_height, r.m_Xcoordinates, r.m_Sizeinpixels);
    ZudevoduvCalculateBBoxFromVertices(xs, ys, 5, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax);
  }
  return 0;
}

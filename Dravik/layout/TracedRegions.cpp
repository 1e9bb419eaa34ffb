/*
 * Traces the black blocks of a label map into polygon regions and hands them over to the analysis
 * object. PolygonList::TraceBlocks counts the blocks, creates that many regions and fills them one
 * by one through TraceNextBlock, with one cursor shared by the whole loop. Tracing consumes the
 * map, since each traced block is scrubbed from it. The list owns its regions until
 * AppendPolygonRegions moves them into the analysis. ReplaceRegionOutline works on a region
 * already there.
 */
#include "Dravik/layout/TracedRegions.h"

#include <cstddef>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace layout {

int TraceNextBlock(ZudevoduvAnalysis& a, unsigned char* map, int width, int height, int& cursor,
                   RegionPolygon& region) {
  int nVertices = 0;
  a.ZudevoduvCountVerticesInMap(cursor, map, width, height, nVertices);
  // nVertices starts at 0, so a count that sets nothing ends here too, before anything is
  // allocated.
  if (nVertices < 5) return -1;
  region.m_Xvertices = AnalysisNew<int>(static_cast<std::size_t>(nVertices));
  region.m_Yvertices = AnalysisNew<int>(static_cast<std::size_t>(nVertices));
  if (region.m_Xvertices == nullptr || region.m_Yvertices == nullptr) return -1;
  region.m_Nvertices = nVertices;
  if (a.ZudevoduvMakeVerticesFromMap(cursor, map, width, height, nVertices, region.m_Xvertices,
                                     region.m_Yvertices) != 0)
    return -1;
  int nx = 0;
  if (mapkit::ScanConvertOutline(region.m_Xvertices, region.m_Yvertices, nVertices, height, region.m_Pyrange,
                                 region.m_Xcoordinates, nx) != 0)
    return -1;
  region.m_Nxcoordinates = nx;
  a.ZudevoduvCalculateSizeInPixels(region.m_Pyrange, width, height, region.m_Xcoordinates, region.m_Sizeinpixels);
  a.ZudevoduvCalculateBBoxFromVertices(region.m_Xvertices, region.m_Yvertices, nVertices, region.m_Xmin,
                                       region.m_Xmax, region.m_Ymin, region.m_Ymax);
  // Scrubbing comes last because it needs the finished segments. Without it the next call would
  // meet the same block again.
  a.ZudevoduvScrubRegionFromMap(map, width, height, region.m_Pyrange, region.m_Xcoordinates);
  return 0;
}

PolygonList::~PolygonList() {
  if (items == nullptr) return;
  for (int i = 0; i < count; ++i) AnalysisDestroy(items[i]);
  AnalysisFree(items);
}

int PolygonList::Create(int n) {
  items = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(n));
  if (items == nullptr) return -1;
  // The member count is the loop counter, so after a failure it covers exactly the regions that
  // exist and the destructor releases no unset entry. The list must be empty on entry, as items is
  // overwritten.
  for (count = 0; count < n; ++count) {
    items[count] = AnalysisCreate<RegionPolygon>();
    if (items[count] == nullptr) return -1;
  }
  return 0;
}

int PolygonList::TraceBlocks(ZudevoduvAnalysis& a, unsigned char* map, int width, int height, int limit) {
  int blocks = 0;
  const int counted = a.ZudevoduvCountMapRegions(map, width, height, blocks);
  if (counted == -1) return -1;
  // Only -1 is passed on as a failure; another nonzero status is treated like a map without
  // blocks.
  if (counted != 0 || blocks < 1) return 0;
  // With 7 blocks a limit of 3 traces three, a limit of 0 none and a negative limit all seven.
  if (limit >= 0 && blocks > limit) blocks = limit;
  if (blocks < 1) return 0;
  if (Create(blocks) != 0) return -1;
  int cursor = 0;
  for (int i = 0; i < count; ++i)
    if (TraceNextBlock(a, map, width, height, cursor, *items[i]) != 0) return -1;
  return 0;
}

void PolygonList::RemoveSmallerThan(int minimum) {
  for (int i = 0; i < count;) {
    // After a removal the next region has moved into slot i, so i advances only when a region is
    // kept.
    if (items[i]->m_Sizeinpixels < minimum)
      RegionPolygon::Remove(items, i, count);
    else
      ++i;
  }
}

int AppendPolygonRegions(ZudevoduvAnalysis& a, PolygonList& extra) {
  if (extra.count < 1) return 0;
  const int total = a.m_number_of_polygon_regions + extra.count;
  // The new array is allocated before either list is touched, which is what leaves both intact on
  // failure.
  RegionPolygon** list = AnalysisNew<RegionPolygon*>(static_cast<std::size_t>(total));
  if (list == nullptr) return -1;
  for (int i = 0; i < a.m_number_of_polygon_regions; ++i) list[i] = a.m_polygon_regions[i];
  for (int i = 0; i < extra.count; ++i) list[a.m_number_of_polygon_regions + i] = extra.items[i];
  AnalysisFree(a.m_polygon_regions);
  a.m_polygon_regions = list;
  a.m_number_of_polygon_regions = total;
  // Only the pointer array is freed, since the regions now belong to the analysis. Clearing items
  // and count keeps the destructor of extra from destroying them.
  AnalysisFree(extra.items);
  extra.items = nullptr;
  extra.count = 0;
  return 0;
}

double SquareInches(int pixels, int resolution) {
  if (resolution < 1) return 0.0;
  // The square is formed in double, so a large resolution cannot overflow an int; 90000 pixels at
  // 300 give 1.0.
  return static_cast<double>(pixels) / (static_cast<double>(resolution) * resolution);
}

}  // namespace layout

namespace layout {

int ReplaceRegionOutline(ZudevoduvAnalysis& a, int index, int* xs, int* ys, int nVertices) {
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  if (mapkit::ScanConvertOutline(xs, ys, nVertices, a.m_height, rows, values, nx) != 0) return -1;
  // The region receives copies, so these buffers release the converted arrays on every return from
  // here on.
  AnalysisBuffer<int> rowsOwned(rows), valuesOwned(values);
  if (a.ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(rows, a.m_height, values, nx, xs, ys, nVertices, index) != 0)
    return -1;
  // Size and bounds are renewed only after the copy has succeeded; index must be a valid region,
  // as it is not checked here.
  RegionPolygon& r = *a.m_polygon_regions[index];
  a.ZudevoduvCalculateSizeInPixels(r.m_Pyrange, a.m_width, a.m_height, r.m_Xcoordinates, r.m_Sizeinpixels);
  a.ZudevoduvCalculateBBoxFromVertices(xs, ys, nVertices, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax);
  return 0;
}

}  // namespace layout

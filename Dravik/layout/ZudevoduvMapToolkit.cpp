// The map and polygon toolkit of the layout analysis: the shared kernel
// over this object's labels and dimensions.
#include <cstddef>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/OutlineTracer.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// The result code goes straight back to the caller and m_status stays as it was. startRow is a
// reference, so the kernel can move it, whereas ZudevoduvMakeVerticesFromMap takes the row by
// value.
int ZudevoduvAnalysis::ZudevoduvCountVerticesInMap(int& startRow, unsigned char* map, int width, int height,
                                                   int& nVertices) {
  return mapkit::CountVerticesInMap(startRow, map, width, height, Labels(), nVertices);
}

// nVertices tells the kernel how many vertices to expect in xs and ys, so the caller must have
// both arrays allocated at that length first. Labels() is supplied here just as for the count, so
// both passes read the map with the same labels.
int ZudevoduvAnalysis::ZudevoduvMakeVerticesFromMap(int startRow, unsigned char* map, int width, int height,
                                                    int nVertices, int* xs, int* ys) {
  return mapkit::MakeVerticesFromMap(startRow, map, width, height, Labels(), nVertices, xs, ys);
}

int ZudevoduvAnalysis::ZudevoduvCountMapRegions(unsigned char* map, int width, int height, int& count) {
  // Unlike most of its neighbours this one records the result, success included, so an earlier
  // value of m_status is overwritten.
  m_status = mapkit::CountMapRegions(map, width, height, Labels(), count);
  return m_status;
}

// The segment calls use only their arguments: neither labels nor object dimensions enter, and
// height must be the one the row array was made for.
int ZudevoduvAnalysis::ZudevoduvNumberOfScanLineSegments(int* rowCounts, int height, int* ys, int nVertices) {
  return mapkit::NumberOfScanLineSegments(rowCounts, height, ys, nVertices);
}

// xValues holds the x positions of all rows one after another, and rowRange says which part
// belongs to which row; total goes along as the length of the list.
int ZudevoduvAnalysis::ZudevoduvXValuesOfScanLineSegments(int* rowRange, int height, int* xs, int* ys, int nVertices,
                                                          int* xValues, int total) {
  return mapkit::XValuesOfScanLineSegments(rowRange, height, xs, ys, nVertices, xValues, total);
}

// Row walkers such as the one behind ZudevoduvFindJunk read the x values in pairs as start and
// end, so the values of a row need ascending order before they are used that way.
int ZudevoduvAnalysis::ZudevoduvSortXValuesOfScanLineSegments(int* rowRange, int height, int* xValues) {
  return mapkit::SortXValuesOfScanLineSegments(rowRange, height, xValues);
}

int ZudevoduvAnalysis::ZudevoduvCalculateSizeInPixels(int* rowRange, int width, int height, int* xValues, int& size) {
  return mapkit::CalculateSizeInPixels(rowRange, width, height, xValues, size);
}

// The map is passed as a writable pointer and is the thing changed here; the region's own segments
// only say where.
int ZudevoduvAnalysis::ZudevoduvScrubRegionFromMap(unsigned char* map, int width, int height, int* rowRange,
                                                   int* xValues) {
  return mapkit::ScrubRegionFromMap(map, width, height, Labels(), rowRange, xValues);
}

// The caller stores the returned code itself: ZudevoduvFindJunk puts it into m_status and gives up
// on -1.
int ZudevoduvAnalysis::ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(unsigned char* map, int width, int height,
                                                                            int* rowRange, int* xValues, int& count) {
  return mapkit::CalculateNBlackPixelsWithinScanLineSegments(map, width, height, Labels(), rowRange, xValues, count);
}

int ZudevoduvAnalysis::ZudevoduvFindCentroidOfRegion(int* rowRange, int height, int* xValues, int yFrom, int yTo,
                                                     double& cx, double& cy) {
  return mapkit::FindCentroidOfRegion(rowRange, height, xValues, yFrom, yTo, cx, cy);
}

// Two sets of dimensions travel together: those of the pad come from the caller, those of the page
// from this object. All are plain ints, so the compiler does not notice a swap.
int ZudevoduvAnalysis::ZudevoduvWriteToScratchpadFromScanLineSegments(unsigned char* pad, int* rowRange, int* xValues,
                                                                      int padWidth, int padHeight, int xOffset,
                                                                      int yOffset, unsigned char label) {
  return mapkit::WriteToScratchpadFromScanLineSegments(pad, rowRange, xValues, padWidth, padHeight, xOffset, yOffset,
                                                       label, m_width, m_height);
}

// Needs both the labels and the page dimensions of the object, because it reads from the page map
// and writes to a pad of another size.
int ZudevoduvAnalysis::ZudevoduvWriteBlackPixelsToOffsetScratchpad(unsigned char* pad, int padWidth, int padHeight,
                                                                   int xOffset, int yOffset, unsigned char fromLabel,
                                                                   unsigned char toLabel, unsigned char* map) {
  return mapkit::WriteBlackPixelsToOffsetScratchpad(pad, padWidth, padHeight, xOffset, yOffset, fromLabel, toLabel, map,
                                                    m_width, m_height, Labels());
}

// The left bounds are accepted but not used. The counters belong to the object, so every call on
// it works with the same array, and m_height goes along with them.
int ZudevoduvAnalysis::ZudevoduvDoScanLineSegmentedRegionsOverlap(int* rowRange1, int* xValues1, int /*xmin1*/,
                                                                  int xmax1, int ymin1, int ymax1, int* rowRange2,
                                                                  int* xValues2, int /*xmin2*/, int xmax2, int ymin2,
                                                                  int ymax2, bool& overlap, int& sharedPixels) {
  return mapkit::DoScanLineSegmentedRegionsOverlap(m_overlap_counters, m_height, rowRange1, xValues1, xmax1, ymin1,
                                                   ymax1, rowRange2, xValues2, xmax2, ymin2, ymax2, overlap,
                                                   sharedPixels);
}

int ZudevoduvAnalysis::ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(int* rowRange, int nRows, int* xValues, int nx,
                                                                        int* xs, int* ys, int nVertices, int index) {
  // An index outside the region list, an empty slot or empty input all end in 0 with the region
  // unchanged, so 0 alone does not tell a caller that anything was copied.
  if (m_polygon_regions == nullptr || index < 0 || index >= m_number_of_polygon_regions) return 0;
  RegionPolygon* region = m_polygon_regions[index];
  if (region == nullptr || nRows < 1 || nx < 1 || nVertices < 1) return 0;
  if (rowRange == nullptr || xValues == nullptr || xs == nullptr || ys == nullptr) return 0;
  // The outline and the segments are replaced in a single call, so the region is handed both
  // descriptions of its shape together.
  return region->ReplaceOutlineAndSegments(rowRange, nRows, xValues, nx, xs, ys, nVertices);
}

int ZudevoduvAnalysis::ZudevoduvCalculateBBoxFromVertices(int* xs, int* ys, int nVertices, int& xmin, int& xmax,
                                                          int& ymin, int& ymax) {
  return mapkit::CalculateBBoxFromVertices(xs, ys, nVertices, xmin, xmax, ymin, ymax);
}

// Works on the bounds alone, without outline or segments, so it costs little before the segment
// comparison in ZudevoduvDoScanLineSegmentedRegionsOverlap.
int ZudevoduvAnalysis::ZudevoduvCanRegionsOverlap(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2,
                                                  int ymin2, int ymax2) {
  return mapkit::CanRegionsOverlap(xmin1, xmax1, ymin1, ymax1, xmin2, xmax2, ymin2, ymax2);
}

// The boundary case is reported through notOnBoundary, apart from the winding number that is
// returned.
int ZudevoduvAnalysis::ZudevoduvWindingNumber(int x, int y, int* xs, int* ys, int nVertices, bool& notOnBoundary) {
  return mapkit::WindingNumber(x, y, xs, ys, nVertices, notOnBoundary);
}

int ZudevoduvAnalysis::ZudevoduvPointIsInsidePolygon(int x, int y, int* xs, int* ys, int nVertices, bool& inside) {
  // The kernel's code is kept in m_status while the method returns 0 in every case, so a caller
  // has to look at m_status for a failure and at inside for the answer.
  m_status = mapkit::PointIsInsidePolygon(x, y, xs, ys, nVertices, inside);
  return 0;
}

int ZudevoduvAnalysis::ZudevoduvPolygonIsInsidePolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2, int count2) {
  return mapkit::PolygonIsInsidePolygon(xs1, ys1, count1, xs2, ys2, count2);
}

// The offset is passed to the kernel rather than applied here, so the caller's vertex arrays need
// no shifted copy.
int ZudevoduvAnalysis::ZudevoduvOffsetPolygonIsInsidePolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2,
                                                             int count2, int dx, int dy) {
  return mapkit::OffsetPolygonIsInsidePolygon(xs1, ys1, count1, xs2, ys2, count2, dx, dy);
}

int ZudevoduvAnalysis::ZudevoduvCrossProduct(int ax, int ay, int bx, int by) {
  return mapkit::CrossProduct(ax, ay, bx, by);
}

// The pixel limits in the junk and lattice code go through this one rounding rule, so a change to
// it shifts those thresholds together.
int ZudevoduvAnalysis::ZudevoduvRoundedValue(double value) { return mapkit::RoundedValue(value); }

// Scan conversion of closed outlines into per-row segments, and the pixel,
// overlap and centroid operations on those segments.
//
// Segments of a region over `height` rows: `rowRange` holds one int per row,
// the cumulative count of x coordinates up to and including that row; the x
// values of row y run from rowRange[y - 1] (0 for row 0) up to rowRange[y],
// sorted, in pairs (xstart, xend) covering xstart ... xend - 1. A null
// rowRange or x-value array is an empty region.
#pragma once

#include <functional>

#include "Dravik/mapkit/MapLabels.h"

namespace mapkit {

// Step 1: adds the crossings of every non-horizontal edge to `rowCounts`
// (zeroed by the caller); rows outside 0 ... height - 1 are skipped. Returns
// the total number of crossings.
int NumberOfScanLineSegments(int* rowCounts, int height, const int* ys, int nVertices);

// Step 2: with `rowRange` cumulative and `xValues` (length `total`) filled
// with -1, stores each crossing's x in the first free entry of its row.
// Returns `total` when the number of crossings met equals it, else -1.
int XValuesOfScanLineSegments(const int* rowRange, int height, const int* xs, const int* ys, int nVertices,
                              int* xValues, int total);

// Step 3: sorts each row's x values ascending. Returns 0.
int SortXValuesOfScanLineSegments(const int* rowRange, int height, int* xValues);

// Turns per-row counts into running sums in place.
void MakeCumulative(int* rowCounts, int height);

// The whole conversion of an outline: allocates the cumulative row array
// (height entries) and the sorted x values; on success the caller owns both
// (AnalysisFree). Returns 0, or -1 when memory runs out, the outline has
// fewer than 2 crossings or a step fails; nothing is kept then.
int ScanConvertOutline(const int* xs, const int* ys, int nVertices, int height, int*& rowRange, int*& xValues, int& nx);

// Σ (xend - xstart) over all pairs, ends clipped to 0 ... width. Returns 0.
int CalculateSizeInPixels(const int* rowRange, int width, int height, const int* xValues, int& size);

// Every covered pixel becomes the white label. Returns 0.
int ScrubRegionFromMap(unsigned char* map, int width, int height, const MapLabels& labels, const int* rowRange,
                       const int* xValues);

// Counts the covered pixels that are black. Returns 0.
int CalculateNBlackPixelsWithinScanLineSegments(const unsigned char* map, int width, int height,
                                                const MapLabels& labels, const int* rowRange, const int* xValues,
                                                int& count);

// Mean pixel centre of the covered pixels of rows max(yFrom, 0) ...
// min(yTo, height) - 1; both 0.0 when none is covered. Returns 0.
int FindCentroidOfRegion(const int* rowRange, int height, const int* xValues, int yFrom, int yTo, double& cx,
                         double& cy);

// Writes `label` into a pad that is the window (xOffset, yOffset, padWidth,
// padHeight) of an imageWidth × imageHeight image. Nothing happens when the
// window does not lie inside the image. Returns 0.
int WriteToScratchpadFromScanLineSegments(unsigned char* pad, const int* rowRange, const int* xValues, int padWidth,
                                          int padHeight, int xOffset, int yOffset, unsigned char label, int imageWidth,
                                          int imageHeight);

// Every pad pixel that lies inside the image, equals `fromLabel` and whose
// pixel of `map` (imageWidth wide) is black becomes `toLabel`. Returns 0.
int WriteBlackPixelsToOffsetScratchpad(unsigned char* pad, int padWidth, int padHeight, int xOffset, int yOffset,
                                       unsigned char fromLabel, unsigned char toLabel, const unsigned char* map,
                                       int imageWidth, int imageHeight, const MapLabels& labels);

// A row of ints reused across calls and grown as needed: the counters of
// the overlap test, the buffers of the region count.
class CounterRow {
 public:
  CounterRow() = default;
  ~CounterRow();
  CounterRow(const CounterRow&) = delete;
  CounterRow& operator=(const CounterRow&) = delete;

  // Room for at least n counters; false when the memory is not there (the
  // old row is kept).
  bool Reserve(int n);
  int* Data() { return m_row; }
  int Capacity() const { return m_capacity; }

 private:
  int* m_row = nullptr;
  int m_capacity = 0;
};

// Scan-converts an outline over the rows its vertices span and makes the
// pixels it covers white: the same segments as ScanConvertOutline, without
// walking the rows outside the outline. The buffers are reused across calls.
// Returns 0, or -1 when memory runs out, the outline has fewer than 2
// crossings or a step fails.
int ScrubOutlineFromMap(const int* xs, const int* ys, int nVertices, unsigned char* map, int width, int height,
                        const MapLabels& labels, CounterRow& rows, CounterRow& values);

// Counts the pixels both regions cover; each region is given by its
// segments over `height` rows and its bounding box (left bounds unused).
// Returns 0, or -1 when the counter row cannot grow.
int DoScanLineSegmentedRegionsOverlap(CounterRow& counters, int height, const int* rowRange1, const int* xValues1,
                                      int xmax1, int ymin1, int ymax1, const int* rowRange2, const int* xValues2,
                                      int xmax2, int ymin2, int ymax2, bool& overlap, int& sharedPixels);

// The same walk; visit(y, xFrom, xTo) gets every run of pixels both regions
// cover, xFrom ... xTo - 1, row by row. `sharedPixels` is their total.
// Returns 0, or -1 when the counter row cannot grow (nothing visited).
int ForEachSharedRun(CounterRow& counters, int height, const int* rowRange1, const int* xValues1, int xmax1, int ymin1,
                     int ymax1, const int* rowRange2, const int* xValues2, int xmax2, int ymin2, int ymax2,
                     const std::function<void(int y, int xFrom, int xTo)>& visit, int& sharedPixels);

// Extremes of the vertex coordinates; the outputs are untouched when
// nVertices < 1. Returns 0.
int CalculateBBoxFromVertices(const int* xs, const int* ys, int nVertices, int& xmin, int& xmax, int& ymin, int& ymax);

}  // namespace mapkit

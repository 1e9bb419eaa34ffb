// Whether two regions given by scan-line segments touch, and the union of
// their segments, row by row or over all their rows. The segments are those
// of ScanLines.h: a cumulative row array of `height` entries and sorted
// (xstart, xend) pairs. A null row array or x-value array is an empty
// region; rows outside 0 ... height - 1 hold nothing.
#pragma once

#include "Dravik/mapkit/ScanLines.h"

namespace mapkit {

// Whether a segment of row yS of region S touches a segment of row yL of
// region L: [s0, s1) and [l0, l1) touch when l1 ≥ s0 - distance and
// s1 ≥ l0 - distance. False when either region has no arrays or either
// row lies outside 0 ... height - 1.
bool RowsTouch(const int* rowRangeS, const int* xValuesS, int yS, const int* rowRangeL, const int* xValuesL, int yL,
               int height, int distance = 0);

// Whether two regions touch or overlap, pixel-exact. S is the shorter
// region (region 1 when both are equally tall), L the other. Segments
// [s0, s1) of S and [l0, l1) of L touch when l1 ≥ s0 - distance and
// s1 ≥ l0 - distance; at distance 0 that is overlapping, side by side or
// diagonally adjacent pixels. Compared, in this order, until a pair touches:
// L's row above S's top row with S's top row (when S's top row is not 0),
// every row of S with the same row of L, and S's bottom row with L's row
// below it (when L reaches further down than S). Only the row bounds are
// read. Always returns 0.
int DoRegionsAppose(const int* rowRange1, const int* xValues1, int ymin1, int ymax1, const int* rowRange2,
                    const int* xValues2, int ymin2, int ymax2, int height, bool& appose, int distance = 0);

// The union of the two regions' segments in `row`, each segment clipped to
// 0 ... width: `count` becomes 2 × the number of its separate runs.
// `cover` holds the per-column counters and is reused across calls.
// Returns 0, or -1 when the counters cannot grow.
int CountVerticesInRow(CounterRow& cover, int row, const int* rowRange1, const int* xValues1, const int* rowRange2,
                       const int* xValues2, int width, int height, int& count);

// The same runs written as (xstart, xend) pairs into output[start ...]: the
// run that brings `count` to c is stored at output[start + c - 2] and
// output[start + c - 1] when start + c ≤ capacity, so runs past the
// capacity are counted and not written. Returns 0, or -1 when the counters
// cannot grow.
int WriteVerticesInRowToXCoordinateArray(CounterRow& cover, int row, const int* rowRange1, const int* xValues1,
                                         const int* rowRange2, const int* xValues2, int* output, int start,
                                         int capacity, int width, int height, int& count);

// The number of x values of the union of both regions' segments over rows
// max(min(ymin1, ymin2), 0) ... min(max(ymax1, ymax2), height) - 1.
// Returns 0, or -1 when the counters cannot grow.
int CountCombinedScanLineSegments(CounterRow& cover, const int* rowRange1, const int* xValues1, int ymin1, int ymax1,
                                  const int* rowRange2, const int* xValues2, int ymin2, int ymax2, int width,
                                  int height, int& count);

// Writes that union into caller arrays: `rowRangeOut` (height entries)
// becomes 0 above the union's rows, the running counts over them and the
// last total below them; `xValuesOut` gets the x values. Returns 0, -1 when
// the union is empty or the counters cannot grow, -2 when it needs more
// than `capacity` x values; nothing is written on a failure.
int CombineScanLineSegmentsInto(CounterRow& cover, const int* rowRange1, const int* xValues1, int ymin1, int ymax1,
                                const int* rowRange2, const int* xValues2, int ymin2, int ymax2, int width, int height,
                                int* rowRangeOut, int* xValuesOut, int capacity);

// The same union in new arrays (AnalysisNew; the caller owns both and frees
// them with AnalysisFree): a row array of `height` entries and `nx` x
// values. Returns 0, or -1 when the union is empty or memory runs out;
// nothing is kept then.
int CombineScanLineSegments(CounterRow& cover, const int* rowRange1, const int* xValues1, int ymin1, int ymax1,
                            const int* rowRange2, const int* xValues2, int ymin2, int ymax2, int width, int height,
                            int*& rowRange, int*& xValues, int& nx);

}  // namespace mapkit

/*
 * Tests whether two regions given as row segments touch, and builds the union of their segments.
 * The touch test compares pairs of x ranges directly and needs no buffer. The union marks one row
 * at a time in a reused counter row and reads the covered runs back. It is built in two passes
 * over the same rows: counting finds the size and grows the counters, then writing fills arrays of
 * that size. Row ranges are read through one helper, so missing arrays and outside rows act as
 * empty.
 */
#include "Dravik/mapkit/TouchingRegions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace mapkit {

namespace {

// The x-value range [begin, end) of row y; false when the region has no
// arrays or the row lies outside it.
bool RowSpan(const int* rowRange, const int* xValues, int y, int height, int& begin, int& end) {
  if (rowRange == nullptr || xValues == nullptr || y < 0 || y >= height) return false;
  begin = y == 0 ? 0 : rowRange[y - 1];
  end = rowRange[y];
  // A single x value forms no pair, so fewer than two counts as an empty row.
  return end - begin >= 2;
}

// The union of both regions' segments in one row, clipped to 0 ... width,
// walked as runs: onRun(xstart, xend) for each maximal covered run, left to
// right. `cover` must hold `width` counters.
template <typename OnRun>
void ForEachUnionRun(int* cover, int row, const int* rowRange1, const int* xValues1, const int* rowRange2,
                     const int* xValues2, int width, int height, OnRun onRun) {
  // Starting with lo at width and hi at 0 means a row without a usable segment ends with hi <= lo
  // and returns before the counters are touched.
  int lo = width, hi = 0;
  const int* rowRanges[2] = {rowRange1, rowRange2};
  const int* values[2] = {xValues1, xValues2};
  // Only the columns the row's segments reach are cleared and walked.
  for (int r = 0; r < 2; ++r) {
    int begin, end;
    if (!RowSpan(rowRanges[r], values[r], row, height, begin, end)) continue;
    for (int k = begin; k + 1 < end; k += 2) {
      const int a = std::max(values[r][k], 0), b = std::min(values[r][k + 1], width);
      if (b <= a) continue;
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
  if (hi <= lo) return;
  // The counters still hold marks from earlier rows; without this reset those would show up as
  // covered columns.
  std::fill(cover + lo, cover + hi, 0);
  for (int r = 0; r < 2; ++r) {
    int begin, end;
    if (!RowSpan(rowRanges[r], values[r], row, height, begin, end)) continue;
    for (int k = begin; k + 1 < end; k += 2) {
      const int a = std::max(values[r][k], 0), b = std::min(values[r][k + 1], width);
      // Segments that meet merge here: (2, 5) and (5, 8) mark columns 2 to 7 and come out as one
      // run (2, 8), while (2, 5) and (6, 8) leave column 5 at 0 and stay two runs.
      for (int x = a; x < b; ++x) ++cover[x];
    }
  }
  int x = lo;
  while (x < hi) {
    if (cover[x] == 0) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < hi && cover[x] != 0) ++x;
    onRun(start, x);
  }
}

// The rows the union spans: max(min(ymin1, ymin2), 0) ... min(max(ymax1,
// ymax2), height) - 1.
void UnionRows(int ymin1, int ymax1, int ymin2, int ymax2, int height, int& r0, int& r1) {
  r0 = std::max(std::min(ymin1, ymin2), 0);
  // The ymax values and r1 are exclusive: rows 3 to 10 and 8 to 20 at height 15 give r0 = 3, r1 =
  // 15. When r1 <= r0 the callers' row loops do not run.
  r1 = std::min(std::max(ymax1, ymax2), height);
}

}  // namespace

bool RowsTouch(const int* rowRangeS, const int* xValuesS, int yS, const int* rowRangeL, const int* xValuesL, int yL,
               int height, int distance) {
  int sBegin, sEnd, lBegin, lEnd;
  if (!RowSpan(rowRangeS, xValuesS, yS, height, sBegin, sEnd)) return false;
  if (!RowSpan(rowRangeL, xValuesL, yL, height, lBegin, lEnd)) return false;
  for (int i = sBegin; i + 1 < sEnd; i += 2) {
    // Widened to 64 bits so that subtracting the distance below cannot overflow an int.
    const std::int64_t s0 = xValuesS[i], s1 = xValuesS[i + 1];
    for (int k = lBegin; k + 1 < lEnd; k += 2) {
      const std::int64_t l0 = xValuesL[k], l1 = xValuesL[k + 1];
      // Ends are exclusive, so equality already means adjacent pixels: at distance 0, [2, 5) and
      // [5, 8) touch since 5 >= 5, but [2, 5) and [6, 8) do not since 5 < 6.
      if (l1 >= s0 - distance && s1 >= l0 - distance) return true;
    }
  }
  return false;
}

int DoRegionsAppose(const int* rowRange1, const int* xValues1, int ymin1, int ymax1, const int* rowRange2,
                    const int* xValues2, int ymin2, int ymax2, int height, bool& appose, int distance) {
  appose = false;
  const bool firstIsShorter = static_cast<std::int64_t>(ymax1) - ymin1 <= static_cast<std::int64_t>(ymax2) - ymin2;
  const int* rowRangeS = firstIsShorter ? rowRange1 : rowRange2;
  const int* xValuesS = firstIsShorter ? xValues1 : xValues2;
  const int* rowRangeL = firstIsShorter ? rowRange2 : rowRange1;
  const int* xValuesL = firstIsShorter ? xValues2 : xValues1;
  const int topS = firstIsShorter ? ymin1 : ymin2;
  const int bottomS = firstIsShorter ? ymax1 : ymax2;
  const int bottomL = firstIsShorter ? ymax2 : ymax1;

  // Regions stacked without a common row can still meet across neighbouring rows, which the
  // same-row loop below would not see.
  if (topS != 0 && RowsTouch(rowRangeS, xValuesS, topS, rowRangeL, xValuesL, topS - 1, height, distance)) {
    appose = true;
    return 0;
  }
  for (int y = std::max(topS, 0); y < std::min(bottomS, height); ++y)
    if (RowsTouch(rowRangeS, xValuesS, y, rowRangeL, xValuesL, y, height, distance)) {
      appose = true;
      return 0;
    }
  // bottomS is exclusive, so bottomS - 1 is the last row of S and bottomS the row of L just
  // beneath it.
  if (bottomL > bottomS &&
      RowsTouch(rowRangeS, xValuesS, bottomS - 1, rowRangeL, xValuesL, bottomS, height, distance))
    appose = true;
  return 0;
}

int CountVerticesInRow(CounterRow& cover, int row, const int* rowRange1, const int* xValues1, const int* rowRange2,
                       const int* xValues2, int width, int height, int& count) {
  count = 0;
  if (width < 1) return 0;
  // The walk indexes the counters by column up to width - 1, so the room must be there first.
  if (!cover.Reserve(width)) return -1;
  ForEachUnionRun(cover.Data(), row, rowRange1, xValues1, rowRange2, xValues2, width, height,
                  [&](int, int) { count += 2; });
  return 0;
}

int WriteVerticesInRowToXCoordinateArray(CounterRow& cover, int row, const int* rowRange1, const int* xValues1,
                                         const int* rowRange2, const int* xValues2, int* output, int start,
                                         int capacity, int width, int height, int& count) {
  count = 0;
  if (width < 1) return 0;
  if (!cover.Reserve(width)) return -1;
  ForEachUnionRun(cover.Data(), row, rowRange1, xValues1, rowRange2, xValues2, width, height, [&](int a, int b) {
    count += 2;
    // count already includes this run, so start + count is one past its second slot: with start =
    // 4 the first run fills slots 4 and 5 and needs a capacity of 6.
    if (output != nullptr && start >= 0 && static_cast<std::int64_t>(start) + count <= capacity) {
      output[start + count - 2] = a;
      output[start + count - 1] = b;
    }
  });
  return 0;
}

int CountCombinedScanLineSegments(CounterRow& cover, const int* rowRange1, const int* xValues1, int ymin1, int ymax1,
                                  const int* rowRange2, const int* xValues2, int ymin2, int ymax2, int width,
                                  int height, int& count) {
  count = 0;
  int r0, r1;
  UnionRows(ymin1, ymax1, ymin2, ymax2, height, r0, r1);
  // Summed in 64 bits so that the limit check after the loop sees the true total.
  std::int64_t total = 0;
  for (int y = r0; y < r1; ++y) {
    int n = 0;
    if (CountVerticesInRow(cover, y, rowRange1, xValues1, rowRange2, xValues2, width, height, n) != 0) return -1;
    total += n;
  }
  // A row array holds int running counts; a union too large for them is
  // refused.
  if (total > std::numeric_limits<int>::max()) return -1;
  count = static_cast<int>(total);
  return 0;
}

int CombineScanLineSegmentsInto(CounterRow& cover, const int* rowRange1, const int* xValues1, int ymin1, int ymax1,
                                const int* rowRange2, const int* xValues2, int ymin2, int ymax2, int width, int height,
                                int* rowRangeOut, int* xValuesOut, int capacity) {
  int total = 0;
  // Counting comes before any write, so a failure leaves the caller's arrays untouched.
  if (CountCombinedScanLineSegments(cover, rowRange1, xValues1, ymin1, ymax1, rowRange2, xValues2, ymin2, ymax2, width,
                                    height, total) != 0)
    return -1;
  if (total == 0) return -1;
  if (total > capacity || rowRangeOut == nullptr || xValuesOut == nullptr) return -2;
  int r0, r1;
  UnionRows(ymin1, ymax1, ymin2, ymax2, height, r0, r1);
  // A nonzero total proves that some row was walked, so 0 <= r0 < r1 <= height and both row fills
  // stay inside the array.
  std::fill(rowRangeOut, rowRangeOut + r0, 0);
  std::fill(xValuesOut, xValuesOut + total, -1);
  int running = 0;
  for (int y = r0; y < r1; ++y) {
    int n = 0;
    // The counters have grown in the count above; writing cannot fail.
    WriteVerticesInRowToXCoordinateArray(cover, y, rowRange1, xValues1, rowRange2, xValues2, xValuesOut, running,
                                         capacity, width, height, n);
    // running is both the next write position and the cumulative count: rows with 2, 0 and 4
    // values store 2, 2 and 6.
    running += n;
    rowRangeOut[y] = running;
  }
  // Repeating the last total gives each row below the union an empty range.
  std::fill(rowRangeOut + r1, rowRangeOut + height, running);
  return 0;
}

int CombineScanLineSegments(CounterRow& cover, const int* rowRange1, const int* xValues1, int ymin1, int ymax1,
                            const int* rowRange2, const int* xValues2, int ymin2, int ymax2, int width, int height,
                            int*& rowRange, int*& xValues, int& nx) {
  // Cleared first so that each failure return leaves null arrays and a zero count.
  rowRange = nullptr;
  xValues = nullptr;
  nx = 0;
  if (height < 1) return -1;
  int total = 0;
  if (CountCombinedScanLineSegments(cover, rowRange1, xValues1, ymin1, ymax1, rowRange2, xValues2, ymin2, ymax2, width,
                                    height, total) != 0 ||
      total == 0)
    return -1;
  AnalysisBuffer<int> rows = MakeAnalysisBuffer<int>(static_cast<std::size_t>(height));
  if (rows == nullptr) return -1;
  AnalysisBuffer<int> values = MakeAnalysisBuffer<int>(static_cast<std::size_t>(total));
  if (values == nullptr) return -1;
  // This counts the union again over the same input, so it arrives at the same total and the
  // capacity fits exactly.
  if (CombineScanLineSegmentsInto(cover, rowRange1, xValues1, ymin1, ymax1, rowRange2, xValues2, ymin2, ymax2, width,
                                  height, rows.get(), values.get(), total) != 0)
    return -1;
  // Ownership passes to the caller only after the last step that can fail.
  rowRange = rows.release();
  xValues = values.release();
  nx = total;
  return 0;
}

}  // namespace mapkit

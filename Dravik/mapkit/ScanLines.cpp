/*
 * Turns a closed outline into runs of pixels per row and works on those runs: measuring, erasing,
 * painting, and finding what two regions share. The form is a row array of running sums that index
 * one flat list of x values; in a row, sorted values pair up as half-open runs. The steps depend
 * on their order: count the crossings into zeroed rows, make the counts cumulative, fill the x
 * list with -1, place the crossings, sort each row. The functions that take rowRange and xValues
 * expect that finished form.
 */
#include "Dravik/mapkit/ScanLines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace mapkit {

namespace {

// Widened before the product, so a map of more than 2^31 pixels does not overflow int. x and y
// must not be negative; x may equal width to form the end of a run.
inline std::size_t At(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Rows from ... to - 1 of a region, row y's count or running sum at
// rows[y - from]. The whole map is the window from 0 to height; the region
// counter works on the rows an outline spans only.
struct RowWindow {
  const int* rows;
  int from;
  int to;

  // The x-value range [begin, end) of row y.
  void Span(int y, int& begin, int& end) const {
    // The rows must hold running sums here, not counts. Counts 2, 0, 4 become 2, 2, 6: the middle
    // row gets the empty range [2, 2), the last one [2, 6).
    begin = y == from ? 0 : rows[y - from - 1];
    end = rows[y - from];
  }
};

int CountCrossings(int* rows, int from, int to, const int* ys, int nVertices) {
  int total = 0;
  for (int i = 0; i + 1 < nVertices; ++i) {
    const int y0 = ys[i], y1 = ys[i + 1];
    // A horizontal edge crosses no row centre. Any other edge counts from its smaller y up to but
    // not including its larger one: y 2 to 5 counts in rows 2, 3 and 4, so neighbouring edges do
    // not both claim a row.
    if (y0 == y1) continue;
    // Rows outside the window have no entry to count in.
    const int a = std::max(std::min(y0, y1), from);
    const int b = std::min(std::max(y0, y1), to);
    for (int y = a; y < b; ++y) {
      ++rows[y - from];
      ++total;
    }
  }
  return total;
}

int PlaceCrossings(const RowWindow& w, const int* xs, const int* ys, int nVertices, int* xValues, int total) {
  int met = 0;
  for (int i = 0; i + 1 < nVertices; ++i) {
    const int x0 = xs[i], y0 = ys[i], x1 = xs[i + 1], y1 = ys[i + 1];
    if (y0 == y1) continue;
    // The edges and clipping must match CountCrossings, because the slots were sized from its
    // counts.
    const int a = std::max(std::min(y0, y1), w.from);
    const int b = std::min(std::max(y0, y1), w.to);
    const double dy = static_cast<double>(y1) - y0;
    const double dx = static_cast<double>(x1) - x0;
    for (int y = a; y < b; ++y) {
      ++met;
      // The edge is sampled at the row's centre, y + 0.5, and its offset from x0 is cut toward
      // zero; row 0 adds a further half first. The edge (0,0) to (10,4) gives 1.75, so 1, in row 0
      // and 3.75, so 3, in row 1. A vertical edge gives x0 in every row.
      const int x = y == 0 ? x0 + static_cast<int>(std::trunc((0.5 - y0) / dy * dx + 0.5))
                           : x0 + static_cast<int>(std::trunc((y + 0.5 - y0) / dy * dx));
      int begin, end;
      w.Span(y, begin, end);
      // Keeps the search inside the list even when the running sums do not fit `total`.
      begin = std::max(begin, 0);
      end = std::min(end, total);
      for (int k = begin; k < end; ++k)
        if (xValues[k] < 0) {
          // A negative entry marks a free slot, which is why the list is filled with -1
          // beforehand. The values land in edge order, not from left to right.
          xValues[k] = x;
          break;
        }
    }
  }
  // A mismatch means that the row sums were not made from this outline and window.
  return met == total ? total : -1;
}

// Sorts the rows yFrom ... yTo - 1 of the window.
void SortRows(const RowWindow& w, int* xValues, int yFrom, int yTo) {
  for (int y = std::max(yFrom, w.from); y < std::min(yTo, w.to); ++y) {
    int begin, end;
    w.Span(y, begin, end);
    // Only ascending order makes neighbours the two ends of a run: 8, 2, 11, 5 becomes 2, 5, 8,
    // 11, the runs [2, 5) and [8, 11).
    if (end - begin > 1) std::sort(xValues + begin, xValues + end);
  }
}

// Calls visit(y, xstart, xend) for every pair of the rows yFrom ... yTo - 1
// that lie in the window.
template <typename Visit>
void ForEachSegment(const RowWindow& w, const int* xValues, int yFrom, int yTo, Visit visit) {
  for (int y = std::max(yFrom, w.from); y < std::min(yTo, w.to); ++y) {
    int begin, end;
    w.Span(y, begin, end);
    // A value left without a partner is passed over.
    for (int k = begin; k + 1 < end; k += 2) visit(y, xValues[k], xValues[k + 1]);
  }
}

// The rows of a whole-map row array that can hold x values: rows before the
// first x value and after the last hold nothing and are passed over by a
// binary search of the running sums (rows is the whole array).
RowWindow OccupiedRows(const int* rowRange, int height) {
  // With sums 0, 0, 2, 4, 4 the first sum above 0 is at row 2 and the final sum is first reached
  // at row 3, giving rows 2 up to 4. When all sums are 0, `from` is the height and the window is
  // empty.
  const int first = static_cast<int>(std::upper_bound(rowRange, rowRange + height, 0) - rowRange);
  const int last = static_cast<int>(std::lower_bound(rowRange, rowRange + height, rowRange[height - 1]) - rowRange);
  // Use only from and to of this result: rows is not shifted to `first`, so Span on it would read
  // the wrong entries.
  return RowWindow{rowRange, first, std::min(last + 1, height)};
}

// The same over a whole-map row array.
template <typename Visit>
void ForEachSegment(const int* rowRange, const int* xValues, int yFrom, int yTo, int height, Visit visit) {
  if (rowRange == nullptr || xValues == nullptr || height < 1) return;
  const RowWindow occupied = OccupiedRows(rowRange, height);
  ForEachSegment(RowWindow{rowRange, 0, height}, xValues, std::max(yFrom, occupied.from), std::min(yTo, occupied.to),
                 visit);
}

}  // namespace

// Adds to what rowCounts already holds, so the caller zeroes it first. The result is the length
// needed for the x list.
int NumberOfScanLineSegments(int* rowCounts, int height, const int* ys, int nVertices) {
  if (rowCounts == nullptr || ys == nullptr) return 0;
  return CountCrossings(rowCounts, 0, height, ys, nVertices);
}

int XValuesOfScanLineSegments(const int* rowRange, int height, const int* xs, const int* ys, int nVertices,
                              int* xValues, int total) {
  if (rowRange == nullptr || xs == nullptr || ys == nullptr || xValues == nullptr) return total == 0 ? 0 : -1;
  return PlaceCrossings(RowWindow{rowRange, 0, height}, xs, ys, nVertices, xValues, total);
}

int SortXValuesOfScanLineSegments(const int* rowRange, int height, int* xValues) {
  if (rowRange == nullptr || xValues == nullptr || height < 1) return 0;
  const RowWindow occupied = OccupiedRows(rowRange, height);
  SortRows(RowWindow{rowRange, 0, height}, xValues, occupied.from, occupied.to);
  return 0;
}

// Run exactly once, between counting and placing; a second pass would sum the sums.
void MakeCumulative(int* rowCounts, int height) {
  for (int y = 1; y < height; ++y) rowCounts[y] += rowCounts[y - 1];
}

int ScanConvertOutline(const int* xs, const int* ys, int nVertices, int height, int*& rowRange, int*& xValues,
                       int& nx) {
  // Cleared first, so that a failed call leaves null pointers and a count of 0.
  rowRange = nullptr;
  xValues = nullptr;
  nx = 0;
  if (height < 1) return -1;
  AnalysisBuffer<int> rows = MakeAnalysisBuffer<int>(static_cast<std::size_t>(height));
  if (rows == nullptr) return -1;
  std::fill(rows.get(), rows.get() + height, 0);
  const int total = NumberOfScanLineSegments(rows.get(), height, ys, nVertices);
  // Fewer than two crossings make no run, as when the outline is flat or lies wholly above or
  // below the map.
  if (total < 2) return -1;
  MakeCumulative(rows.get(), height);
  AnalysisBuffer<int> values = MakeAnalysisBuffer<int>(static_cast<std::size_t>(total));
  if (values == nullptr) return -1;
  std::fill(values.get(), values.get() + total, -1);
  if (XValuesOfScanLineSegments(rows.get(), height, xs, ys, nVertices, values.get(), total) != total) return -1;
  SortXValuesOfScanLineSegments(rows.get(), height, values.get());
  // Ownership passes to the caller only here, after every step has succeeded; the earlier returns
  // free both buffers.
  rowRange = rows.release();
  xValues = values.release();
  nx = total;
  return 0;
}

int ScrubOutlineFromMap(const int* xs, const int* ys, int nVertices, unsigned char* map, int width, int height,
                        const MapLabels& labels, CounterRow& rows, CounterRow& values) {
  if (xs == nullptr || ys == nullptr || nVertices < 1 || map == nullptr) return -1;
  int ymin = ys[0], ymax = ys[0];
  for (int i = 1; i < nVertices; ++i) {
    ymin = std::min(ymin, ys[i]);
    ymax = std::max(ymax, ys[i]);
  }
  // Only the rows the outline spans are counted, so a region on rows 100 to 109 (ymax 110) needs
  // ten counters however tall the map is.
  const int from = std::max(ymin, 0), to = std::min(ymax, height);
  if (to - from < 1) return -1;
  if (!rows.Reserve(to - from)) return -1;
  int* counts = rows.Data();
  std::fill(counts, counts + (to - from), 0);
  const int total = CountCrossings(counts, from, to, ys, nVertices);
  if (total < 2) return -1;
  MakeCumulative(counts, to - from);
  if (!values.Reserve(total)) return -1;
  // Data is read after Reserve, which may have replaced the buffer, and the new contents have to
  // be filled in.
  int* x = values.Data();
  std::fill(x, x + total, -1);
  const RowWindow w{counts, from, to};
  if (PlaceCrossings(w, xs, ys, nVertices, x, total) != total) return -1;
  SortRows(w, x, from, to);
  // Whole runs turn white whatever they held, so holes and islands inside the outline go too. That
  // lets the region counter take them as part of one region.
  ForEachSegment(w, x, from, to, [&](int y, int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, width);
    if (b > a) std::fill(map + At(a, y, width), map + At(b, y, width), labels.white);
  });
  return 0;
}

int CalculateSizeInPixels(const int* rowRange, int width, int height, const int* xValues, int& size) {
  std::int64_t sum = 0;
  // No map is read: pixels of any label inside the outline count, holes included.
  ForEachSegment(rowRange, xValues, 0, height, height, [&](int, int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, width);
    if (b > a) sum += b - a;
  });
  size = static_cast<int>(sum);
  return 0;
}

int ScrubRegionFromMap(unsigned char* map, int width, int height, const MapLabels& labels, const int* rowRange,
                       const int* xValues) {
  if (map == nullptr) return 0;
  ForEachSegment(rowRange, xValues, 0, height, height, [&](int y, int a, int b) {
    a = std::max(a, 0);
    b = std::min(b, width);
    if (b > a) std::fill(map + At(a, y, width), map + At(b, y, width), labels.white);
  });
  return 0;
}

int CalculateNBlackPixelsWithinScanLineSegments(const unsigned char* map, int width, int height,
                                                const MapLabels& labels, const int* rowRange, const int* xValues,
                                                int& count) {
  int n = 0;
  if (map != nullptr)
    ForEachSegment(rowRange, xValues, 0, height, height, [&](int y, int a, int b) {
      a = std::max(a, 0);
      b = std::min(b, width);
      const unsigned char* row = map + At(0, y, width);
      // Counts black pixels only, so the result falls short of CalculateSizeInPixels by the other
      // labels within the runs.
      for (int x = a; x < b; ++x) n += row[x] == labels.black;
    });
  count = n;
  return 0;
}

int FindCentroidOfRegion(const int* rowRange, int height, const int* xValues, int yFrom, int yTo, double& cx,
                         double& cy) {
  double sx = 0.0, sy = 0.0, n = 0.0;
  ForEachSegment(rowRange, xValues, yFrom, yTo, height, [&](int y, int a, int b) {
    if (b <= a) return;
    const double len = static_cast<double>(b) - a;
    // The sum of the columns a ... b - 1: the run [2, 5) gives (2 + 5 - 1) × 3 / 2 = 9 = 2 + 3 +
    // 4.
    sx += (static_cast<double>(a) + b - 1) * len / 2.0;
    sy += static_cast<double>(y) * len;
    n += len;
  });
  if (n > 0.0) {
    // The half moves from pixel index to pixel centre: the single pixel (3, 7) has its centroid at
    // (3.5, 7.5).
    cx = sx / n + 0.5;
    cy = sy / n + 0.5;
  } else {
    cx = 0.0;
    cy = 0.0;
  }
  return 0;
}

int WriteToScratchpadFromScanLineSegments(unsigned char* pad, const int* rowRange, const int* xValues, int padWidth,
                                          int padHeight, int xOffset, int yOffset, unsigned char label, int imageWidth,
                                          int imageHeight) {
  if (pad == nullptr || xOffset < 0 || yOffset < 0 || padWidth < 1 || padHeight < 1) return 0;
  // A pad that does not lie wholly within the image is left unwritten, still with result 0. The
  // 64-bit test also ensures that yOffset + padHeight below fits an int.
  if (static_cast<std::int64_t>(xOffset) + padWidth > imageWidth ||
      static_cast<std::int64_t>(yOffset) + padHeight > imageHeight)
    return 0;
  ForEachSegment(rowRange, xValues, yOffset, yOffset + padHeight, imageHeight, [&](int y, int a, int b) {
    // From image to pad columns: with xOffset 100 and padWidth 50 the run [90, 120) becomes [0,
    // 20).
    a = std::max(a - xOffset, 0);
    b = std::min(b - xOffset, padWidth);
    if (b > a) std::fill(pad + At(a, y - yOffset, padWidth), pad + At(b, y - yOffset, padWidth), label);
  });
  return 0;
}

int WriteBlackPixelsToOffsetScratchpad(unsigned char* pad, int padWidth, int padHeight, int xOffset, int yOffset,
                                       unsigned char fromLabel, unsigned char toLabel, const unsigned char* map,
                                       int imageWidth, int imageHeight, const MapLabels& labels) {
  if (pad == nullptr || map == nullptr) return 0;
  // Pad pixels that fall outside the image (either side) are left alone.
  const int rowFrom = std::max(0, -yOffset), colFrom = std::max(0, -xOffset);
  // Here the pad may stick out of the image. With xOffset -3, padWidth 10 and imageWidth 100, pad
  // columns 3 ... 9 are visited and match image columns 0 ... 6.
  const int rows =
      static_cast<int>(std::min<std::int64_t>(padHeight, static_cast<std::int64_t>(imageHeight) - yOffset));
  const int cols = static_cast<int>(std::min<std::int64_t>(padWidth, static_cast<std::int64_t>(imageWidth) - xOffset));
  for (int py = rowFrom; py < rows; ++py) {
    unsigned char* padRow = pad + At(0, py, padWidth);
    const unsigned char* mapRow = map + At(xOffset, py + yOffset, imageWidth);
    for (int px = colFrom; px < cols; ++px)
      if (padRow[px] == fromLabel && mapRow[px] == labels.black) padRow[px] = toLabel;
  }
  return 0;
}

CounterRow::~CounterRow() { AnalysisFree(m_row); }

bool CounterRow::Reserve(int n) {
  if (n <= m_capacity) return true;
  // The new buffer is allocated before the old one is freed, so a failure leaves the old row
  // usable. Growing does not carry the contents over and makes earlier Data pointers stale.
  int* grown = AnalysisNew<int>(static_cast<std::size_t>(n));
  if (grown == nullptr) return false;
  AnalysisFree(m_row);
  m_row = grown;
  m_capacity = n;
  return true;
}

namespace {

// First xstart and last xend of row y; false when the row has no pair.
bool RowExtent(const int* rowRange, const int* xValues, int y, int& first, int& last) {
  int begin, end;
  RowWindow{rowRange, 0, y + 1}.Span(y, begin, end);
  if (end - begin < 2) return false;
  first = xValues[begin];
  // Rounds the number of values down to even: with begin 4 and end 9 the last paired value is at 4
  // + 4 - 1 = 7.
  last = xValues[begin + ((end - begin) & ~1) - 1];
  return true;
}

void CountRow(int* counters, const int* rowRange, const int* xValues, int y, int lo, int hi) {
  int begin, end;
  RowWindow{rowRange, 0, y + 1}.Span(y, begin, end);
  for (int k = begin; k + 1 < end; k += 2) {
    const int a = std::max(xValues[k], lo), b = std::min(xValues[k + 1], hi);
    // The sorted runs of one region never overlap, so a region adds at most 1 to a column and a 2
    // means that both cover it.
    for (int x = a; x < b; ++x) ++counters[x];
  }
}

}  // namespace

namespace {

// The overlap walk: for each row both regions cover, the columns between
// the later first start and the earlier last end are counted, and
// runOf(y, from, to) gets every run covered twice.
template <typename Run>
int WalkSharedRuns(CounterRow& counters, int height, const int* rowRange1, const int* xValues1, int xmax1, int ymin1,
                   int ymax1, const int* rowRange2, const int* xValues2, int xmax2, int ymin2, int ymax2, Run runOf) {
  const int w = std::min(xmax1, xmax2);
  if (w < 1) return 0;
  if (rowRange1 == nullptr || xValues1 == nullptr || rowRange2 == nullptr || xValues2 == nullptr) return 0;
  const int yFrom = std::max({ymin1, ymin2, 0});
  const int yTo = std::min({ymax1, ymax2, height});
  if (yFrom >= yTo) return 0;
  if (!counters.Reserve(w)) return -1;
  int* row = counters.Data();
  for (int y = yFrom; y < yTo; ++y) {
    int first1, last1, first2, last2;
    if (!RowExtent(rowRange1, xValues1, y, first1, last1) || !RowExtent(rowRange2, xValues2, y, first2, last2))
      continue;
    // The ends are exclusive, so extents that merely meet share nothing.
    if (last1 <= first2 || last2 <= first1) continue;
    const int lo = std::max({first1, first2, 0});
    const int hi = std::min({last1, last2, w});
    if (lo >= hi) continue;
    // The buffer still holds counts from earlier rows and calls; only the columns about to be read
    // are cleared.
    std::fill(row + lo, row + hi, 0);
    CountRow(row, rowRange1, xValues1, y, lo, hi);
    CountRow(row, rowRange2, xValues2, y, lo, hi);
    int x = lo;
    while (x < hi) {
      // With runs [2, 6) and [8, 10) against [4, 9), the columns 4 ... 8 count 2, 2, 1, 1, 2,
      // which reports [4, 6) and [8, 9).
      if (row[x] != 2) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < hi && row[x] == 2) ++x;
      runOf(y, from, x);
    }
  }
  return 0;
}

}  // namespace

int DoScanLineSegmentedRegionsOverlap(CounterRow& counters, int height, const int* rowRange1, const int* xValues1,
                                      int xmax1, int ymin1, int ymax1, const int* rowRange2, const int* xValues2,
                                      int xmax2, int ymin2, int ymax2, bool& overlap, int& sharedPixels) {
  overlap = false;
  sharedPixels = 0;
  int shared = 0;
  const int result = WalkSharedRuns(counters, height, rowRange1, xValues1, xmax1, ymin1, ymax1, rowRange2, xValues2,
                                    xmax2, ymin2, ymax2, [&](int, int from, int to) { shared += to - from; });
  // Running out of memory leaves the outputs at false and 0, so check the result before taking
  // that as no overlap.
  if (result != 0) return result;
  sharedPixels = shared;
  overlap = shared > 0;
  return 0;
}

int ForEachSharedRun(CounterRow& counters, int height, const int* rowRange1, const int* xValues1, int xmax1, int ymin1,
                     int ymax1, const int* rowRange2, const int* xValues2, int xmax2, int ymin2, int ymax2,
                     const std::function<void(int y, int xFrom, int xTo)>& visit, int& sharedPixels) {
  sharedPixels = 0;
  int shared = 0;
  const int result =
      WalkSharedRuns(counters, height, rowRange1, xValues1, xmax1, ymin1, ymax1, rowRange2, xValues2, xmax2, ymin2,
                     ymax2, [&](int y, int from, int to) {
                       shared += to - from;
                       // Runs arrive from the top row down and from left to right; `visit` must
                       // hold a callable, since calling an empty std::function throws.
                       visit(y, from, to);
                     });
  sharedPixels = shared;
  return result;
}

int CalculateBBoxFromVertices(const int* xs, const int* ys, int nVertices, int& xmin, int& xmax, int& ymin, int& ymax) {
  // Without vertices the four bounds stay as they were and the result is still 0, so the caller
  // has to preset them.
  if (nVertices < 1 || xs == nullptr || ys == nullptr) return 0;
  xmin = xmax = xs[0];
  ymin = ymax = ys[0];
  for (int i = 1; i < nVertices; ++i) {
    xmin = std::min(xmin, xs[i]);
    xmax = std::max(xmax, xs[i]);
    ymin = std::min(ymin, ys[i]);
    ymax = std::max(ymax, ys[i]);
  }
  return 0;
}

}  // namespace mapkit

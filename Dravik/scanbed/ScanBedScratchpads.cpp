// The scratchpad toolkit: writing segments into pads, copying between pads,
// counting, clearing and converting, outline tracing and region counting,
// smearing, fattening, thinning, cuts, edge marking and the removal of
// narrow strips along the border.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ConvexSmear.h"
#include "Dravik/mapkit/EdgeStrips.h"
#include "Dravik/mapkit/MapLines.h"
#include "Dravik/mapkit/OutlineTracer.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using mapkit::ForEachRun;
using mapkit::MapLine;
using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::PixelAt;
using scanbed_detail::Window;

namespace {

// A view of pixels x0 ... x1 - 1 of a row, with position 0 at x0. Writes through it change the pad
// itself, so the line helpers below work in place.
MapLine RowOf(unsigned char* pad, int width, int y, int x0, int x1) {
  return MapLine{pad, static_cast<std::ptrdiff_t>(PixelAt(x0, y, width)), 1, x1 - x0};
}

// The same view down a column: the step is the pad's width, which lets one helper serve both
// directions.
MapLine ColumnOf(unsigned char* pad, int width, int x, int y0, int y1) {
  return MapLine{pad, static_cast<std::ptrdiff_t>(PixelAt(x, y0, width)), width, y1 - y0};
}

// Between the first and the last pixel for which isEnd holds, every run of
// other pixels whose length passes `fills` becomes `fill`. Lines with at
// most one such pixel are left alone.
template <typename IsEnd, typename Fills>
void BridgeGaps(const MapLine& line, IsEnd isEnd, Fills fills, unsigned char fill) {
  int first = 0;
  while (first < line.count && !isEnd(line.at(first))) ++first;
  // When no pixel qualifies, `first` equals the count; when just one does, `last` stops on it. In
  // both cases the loop below has nothing to visit.
  int last = line.count - 1;
  while (last > first && !isEnd(line.at(last))) --last;
  int i = first + 1;
  while (i < last) {
    if (isEnd(line.at(i))) {
      ++i;
      continue;
    }
    // The run is closed by an end pixel, since `last` is one, so the length i - gapStart is the
    // true gap. For ends at 0, 3 and 7 and a limit of 2, the gap 1 ... 2 is filled and 4 ... 6
    // stays.
    const int gapStart = i;
    while (i < last && !isEnd(line.at(i))) ++i;
    if (fills(i - gapStart))
      for (int j = gapStart; j < i; ++j) line.at(j) = fill;
  }
}

// One pixel of growth: the first pass grows each run's right end and skips
// ahead, the second grows left ends.
void FattenLine(const MapLine& line, unsigned char data) {
  // A run at 3 ... 5 comes out as 2 ... 6. Both passes work in place and stop one pixel short of
  // the line's end, so the neighbour they write to exists.
  int x = 0;
  while (x <= line.count - 2) {
    if (line.at(x) == data && line.at(x + 1) != data) {
      line.at(x + 1) = data;
      // The jump passes over the pixel just written. Stepping onto it would find data with a blank
      // neighbour again and carry the growth on to the end of the line.
      x += 3;
    } else {
      ++x;
    }
  }
  // Going from right to left gives the second pass the same protection when it writes to the left.
  x = line.count - 1;
  while (x >= 1) {
    if (line.at(x) == data && line.at(x - 1) != data) {
      line.at(x - 1) = data;
      x -= 3;
    } else {
      --x;
    }
  }
}

// The end marks of FindEdgesWithinScratchpad along one line.
void MarkRunEnds(const MapLine& source, const MapLine& target, unsigned char label, unsigned char edge) {
  const int n = source.count;
  // The scan starts at 1 because it looks at the pixel before. A run that begins at pixel 0
  // therefore gets no marks from this line.
  int x = 1;
  while (x < n) {
    if (source.at(x) != label || source.at(x - 1) == label) {
      ++x;
      continue;
    }
    target.at(x) = edge;
    int j = x;
    while (j < n - 1 && source.at(j) == label) ++j;
    // For a run at 3 ... 5 in a line of ten, j stops at 6, and pixels 3 and 5 are marked.
    if (j < n - 1) {
      if (j > 1) target.at(j - 1) = edge;
    } else if (source.at(n - 1) != label) {
      target.at(n - 2) = edge;
    }
    // Pixel j is outside the run or is the line's last, so the search can go on behind it.
    x = j + 1;
  }
}

}  // namespace

// ---- Writing segments -------------------------------------------------------

int ScanBedAnalysis::CreateScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds, int* xValues, int width,
                                                          int rowCount) {
  // Writes data pixels over the pad without clearing it first, so whatever the pad held between
  // the segments stays.
  return ConvertScratchpadScanLineSegments(pad, width, rowCount, dataLabel, rowEnds, xValues);
}

// Segments are clipped to the pad before they reach memset, so outlines that reach past it write
// just their inner part. Pixels outside the segments keep their values.
int ScanBedAnalysis::ConvertScratchpadScanLineSegments(unsigned char* pad, int width, int rowCount,
                                                       unsigned char label, int* rowEnds, int* xValues) {
  if (pad == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, 0, rowCount, 0, width, [&](int y, int s, int e) {
    std::memset(pad + PixelAt(s, y, width), label, static_cast<std::size_t>(e - s));
  });
  return 0;
}

// Writes the rows y0 ... y1 - 1 of a region as data, with y1 cut to the pad's height. The row
// index is the same in the segments and in the pad, with no offset.
int ScanBedAnalysis::WriteRegionToScratchpad(int* rowEnds, int* xValues, unsigned char* pad, int width, int height,
                                             int y0, int y1) {
  if (pad == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, y0, std::min(y1, height), 0, width, [&](int y, int s, int e) {
    std::memset(pad + PixelAt(s, y, width), dataLabel, static_cast<std::size_t>(e - s));
  });
  return 0;
}

// Draws a region from its outline instead of its stored segments: the vertices are converted into
// temporary segments, which the other overload writes. A null region or pad is a quiet success, a
// failed conversion returns -1.
int ScanBedAnalysis::WriteRegionToScratchpad(ScanBedRegion* region, unsigned char* pad, int width, int height) {
  if (region == nullptr || pad == nullptr) return 0;
  int* rowEnds = nullptr;
  int* xValues = nullptr;
  int nx = 0;
  status = mapkit::ScanConvertOutline(region->xVertices, region->yVertices, region->vertexCount, height, rowEnds,
                                      xValues, nx);
  if (status != 0) return status = -1;
  WriteRegionToScratchpad(rowEnds, xValues, pad, width, height, 0, height);
  // The two arrays were made by the conversion above and belong to this method; the region's own
  // segments are not involved.
  AnalysisFree(rowEnds);
  AnalysisFree(xValues);
  return 0;
}

namespace {

// The offset window of the bed that a pad covers, with the pad rows and
// columns that may be written: bed row yOffset + r goes to pad row r.
struct OffsetWindow {
  int xOffset, yOffset, padWidth;
  // Ranges in pad coordinates with exclusive ends. An inset narrows them, so its margin is not
  // written.
  int rowFrom, rowTo, colFrom, colTo;

  // fn(pixel) for every pad pixel under the segments.
  template <typename Fn>
  void Apply(unsigned char* pad, const int* rowEnds, const int* xValues, Fn fn) const {
    if (rowFrom >= rowTo || colFrom >= colTo) return;
    // Segments are clipped in bed coordinates and then shifted into the pad: with xOffset 100, a
    // segment 120 ... 130 reaches pad columns 20 ... 29.
    ForEachClippedSegment(rowEnds, xValues, yOffset + rowFrom, yOffset + rowTo, xOffset + colFrom, xOffset + colTo,
                          [&](int y, int s, int e) {
                            unsigned char* row = pad + PixelAt(0, y - yOffset, padWidth);
                            for (int x = s; x < e; ++x) fn(row[x - xOffset]);
                          });
  }
};

// The window of a pad of the bed, or false when it leaves the bed (an inset
// keeps its margin of the pad out of both the test and the writing).
bool MakeOffsetWindow(int padWidth, int padHeight, int xOffset, int yOffset, int bedWidth, int bedHeight,
                      int insetLeft, int insetRight, int insetTop, int insetBottom, OffsetWindow& window) {
  // A window that does not fit is refused as a whole, not cut down, and the callers then leave the
  // pad as it was.
  if (padWidth < 1 || padHeight < 1 || xOffset < 0 || yOffset < 0) return false;
  // The sums are widened to 64 bits so that a large offset cannot wrap around. On a bed 1000 wide,
  // offset 950 with a 60 wide pad fails at 1010, but a right inset of 10 brings it to 1000 and it
  // passes.
  if (static_cast<std::int64_t>(xOffset) + padWidth - insetRight > bedWidth ||
      static_cast<std::int64_t>(yOffset) + padHeight - insetBottom > bedHeight)
    return false;
  window.xOffset = xOffset;
  window.yOffset = yOffset;
  window.padWidth = padWidth;
  // Negative insets count as 0 here, so the written range cannot start before the pad or end
  // behind it.
  window.rowFrom = std::max(insetTop, 0);
  window.rowTo = std::min(padHeight - std::max(insetBottom, 0), bedHeight - yOffset);
  window.colFrom = std::max(insetLeft, 0);
  window.colTo = std::min(padWidth - std::max(insetRight, 0), bedWidth - xOffset);
  return true;
}

}  // namespace

int ScanBedAnalysis::CreateOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds, int* xValues,
                                                                int padWidth, int padHeight, int xOffset, int yOffset,
                                                                unsigned char label) {
  return CreateInsetOffsetScratchpadFromScanLineSegments(pad, rowEnds, xValues, padWidth, padHeight, xOffset, yOffset,
                                                         label, 0, 0, 0, 0);
}

// Labels the pad pixels that lie under a region's segments, where pad pixel (0, 0) is bed pixel
// (xOffset, yOffset). The return value is 0 even when the window is refused, so it does not tell
// whether something was written.
int ScanBedAnalysis::CreateInsetOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds, int* xValues,
                                                                     int padWidth, int padHeight, int xOffset,
                                                                     int yOffset, unsigned char label, int insetLeft,
                                                                     int insetRight, int insetTop, int insetBottom) {
  OffsetWindow window{};
  if (pad == nullptr || !MakeOffsetWindow(padWidth, padHeight, xOffset, yOffset, columns, rows, insetLeft, insetRight,
                                          insetTop, insetBottom, window))
    return 0;
  window.Apply(pad, rowEnds, xValues, [label](unsigned char& p) { p = label; });
  return 0;
}

int ScanBedAnalysis::WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(
    unsigned char* pad, int* rowEnds, int* xValues, int padWidth, int padHeight, int xOffset, int yOffset,
    unsigned char labelOther, unsigned char labelData) {
  OffsetWindow window{};
  if (pad == nullptr || !MakeOffsetWindow(padWidth, padHeight, xOffset, yOffset, columns, rows, 0, 0, 0, 0, window))
    return 0;
  const unsigned char data = dataLabel;
  // The pad's content decides the label: where the other region meets data the pixel becomes
  // labelData, elsewhere under its segments labelOther. That makes the overlap readable from one
  // pad afterwards.
  window.Apply(pad, rowEnds, xValues, [&](unsigned char& p) { p = p == data ? labelData : labelOther; });
  return 0;
}

// ---- Copying between pads ---------------------------------------------------

int ScanBedAnalysis::CopySmallerScratchpadToLargerScratchpad(unsigned char* large, int largeWidth, int largeHeight,
                                                             unsigned char* small, int smallWidth, int smallHeight,
                                                             int cellWidth, int cellHeight) {
  if (large == nullptr || small == nullptr || largeWidth < 1 || largeHeight < 1 || cellWidth < 1 || cellHeight < 1)
    return 0;
  // Blocks are centred on grid points at multiples of the cell size. A cell of 4 has half 2 and
  // extension 1, so cell 3 covers 10 ... 13 around 12; a cell of 5 has half 2 and extension 2.
  const int halfW = cellWidth / 2, halfH = cellHeight / 2;
  const int extendW = cellWidth - halfW - 1, extendH = cellHeight - halfH - 1;
  for (int r = 0; r < smallHeight; ++r)
    for (int c = 0; c < smallWidth; ++c) {
      if (small[PixelAt(c, r, smallWidth)] != dataLabel) continue;
      // Products are formed in 64 bits. The first cell starts at a negative position, which Clamp
      // then cuts off at the border of the large pad.
      Window block{static_cast<int>(std::int64_t{c} * cellWidth - halfW),
                   static_cast<int>(std::min<std::int64_t>(std::int64_t{c} * cellWidth - halfW + cellWidth, largeWidth)),
                   static_cast<int>(std::int64_t{r} * cellHeight - halfH),
                   static_cast<int>(std::min<std::int64_t>(std::int64_t{r} * cellHeight - halfH + cellHeight,
                                                           largeHeight))};
      if (!block.Clamp(largeWidth, largeHeight)) continue;
      for (int y = block.y0; y < block.y1; ++y)
        std::memset(large + PixelAt(block.x0, y, largeWidth), dataLabel, static_cast<std::size_t>(block.x1 - block.x0));
    }
  // The cells centred on the grid points leave the far side of each filled
  // stretch short by the cell's uneven half; it is extended along the
  // stretch's rows and then its columns.
  auto extend = [&](const MapLine& line, int by) {
    int first = 0;
    while (first < line.count && line.at(first) != dataLabel) ++first;
    if (first == line.count) return;
    int last = line.count - 1;
    while (line.at(last) != dataLabel) --last;
    // Both outer ends of the line's data grow, and gaps between them stay. With `by` 1, data
    // spanning 10 ... 13 becomes 9 ... 14, cut at the line's ends.
    for (int i = std::max(first - by, 0); i < first; ++i) line.at(i) = dataLabel;
    for (int i = last + 1; i <= std::min(last + by, line.count - 1); ++i) line.at(i) = dataLabel;
  };
  if (extendW > 0)
    for (int y = 0; y < largeHeight; ++y) extend(RowOf(large, largeWidth, y, 0, largeWidth), extendW);
  // Columns come after the rows so that pixels added sideways are extended up and down as well,
  // which fills the corners.
  if (extendH >= 1)
    for (int x = 0; x < largeWidth; ++x) extend(ColumnOf(large, largeWidth, x, 0, largeHeight), extendH);
  return 0;
}

// Unlike the centred copy, cell c covers c * cellWidth up to the start of the next cell. The
// blocks tile the large pad without gaps or overlaps, and no extension step is needed.
int ScanBedAnalysis::CopySolidSmallerScratchpadToLargerScratchpad(unsigned char* large, int largeWidth,
                                                                  int largeHeight, unsigned char* small,
                                                                  int smallWidth, int smallHeight, int cellWidth,
                                                                  int cellHeight) {
  if (large == nullptr || small == nullptr || largeWidth < 1 || largeHeight < 1 || cellWidth < 1 || cellHeight < 1)
    return 0;
  for (int r = 0; r < smallHeight; ++r)
    for (int c = 0; c < smallWidth; ++c) {
      if (small[PixelAt(c, r, smallWidth)] != dataLabel) continue;
      // Both ends are limited to the pad, so a cell that lies wholly past the edge becomes empty
      // and is skipped by Clamp.
      Window block{static_cast<int>(std::min<std::int64_t>(std::int64_t{c} * cellWidth, largeWidth)),
                   static_cast<int>(std::min<std::int64_t>((std::int64_t{c} + 1) * cellWidth, largeWidth)),
                   static_cast<int>(std::min<std::int64_t>(std::int64_t{r} * cellHeight, largeHeight)),
                   static_cast<int>(std::min<std::int64_t>((std::int64_t{r} + 1) * cellHeight, largeHeight))};
      if (!block.Clamp(largeWidth, largeHeight)) continue;
      for (int y = block.y0; y < block.y1; ++y)
        std::memset(large + PixelAt(block.x0, y, largeWidth), dataLabel, static_cast<std::size_t>(block.x1 - block.x0));
    }
  return 0;
}

// Copies a box byte for byte, labels of all kinds included, into a small pad whose row length is
// x1 - x0. The small pad must be big enough for the box; its pixels for columns outside the large
// pad are not written.
int ScanBedAnalysis::WriteBBoxInLargerScratchpadToSmallerScratchpad(unsigned char* large, int largeWidth,
                                                                    int largeHeight, unsigned char* small, int x0,
                                                                    int x1, int y0, int y1) {
  if (large == nullptr || small == nullptr || x1 <= x0) return 0;
  const int smallWidth = x1 - x0;
  // The raised y0 is also the origin of the small pad's rows, while x0 keeps its given value. With
  // y0 = -3, large row 0 goes to small row 0; with x0 = -3, large column 0 goes to small column 3.
  y0 = std::max(y0, 0);
  Window box{x0, x1, y0, y1};
  if (!box.Clamp(largeWidth, largeHeight)) return 0;
  for (int y = box.y0; y < box.y1; ++y)
    std::memcpy(small + PixelAt(box.x0 - x0, y - y0, smallWidth), large + PixelAt(box.x0, y, largeWidth),
                static_cast<std::size_t>(box.x1 - box.x0));
  return 0;
}

// Copies just the pixels under the region's segments; the rest of the small pad is left as it was,
// so a caller who needs a known background has to set it first.
int ScanBedAnalysis::WriteRegionInLargerScratchpadToSmallerScratchpad(unsigned char* large, int largeWidth,
                                                                      int largeHeight, int* rowEnds, int* xValues,
                                                                      unsigned char* small, int x0, int x1, int y0,
                                                                      int y1) {
  if (large == nullptr || small == nullptr || x1 <= x0) return 0;
  const int smallWidth = x1 - x0;
  Window box{x0, x1, y0, y1};
  if (!box.Clamp(largeWidth, largeHeight)) return 0;
  ForEachClippedSegment(rowEnds, xValues, box.y0, box.y1, box.x0, box.x1, [&](int y, int s, int e) {
    // The given x0 and y0 are the origin here, not the clamped box, so with y0 = -3 large row 0
    // lands in small row 3.
    std::memcpy(small + PixelAt(s - x0, y - y0, smallWidth), large + PixelAt(s, y, largeWidth),
                static_cast<std::size_t>(e - s));
  });
  return 0;
}

// The way back from a small pad: where it carries `label`, the matching pixel of the large pad is
// cleared. A box that leaves the large pad is refused entirely, because this loop does no
// clipping.
int ScanBedAnalysis::ScrubRegionInSmallerScratchpadFromLargerScratchpad(unsigned char* large, int largeWidth,
                                                                        int largeHeight, unsigned char* small, int x0,
                                                                        int x1, int y0, int y1, unsigned char label) {
  if (large == nullptr || small == nullptr || x0 < 0 || y0 < 0 || x1 > largeWidth || y1 > largeHeight) return 0;
  const int smallWidth = x1 - x0;
  for (int r = 0; r < y1 - y0; ++r)
    for (int c = 0; c < smallWidth; ++c)
      if (small[PixelAt(c, r, smallWidth)] == label) large[PixelAt(x0 + c, y0 + r, largeWidth)] = clearLabel;
  return 0;
}

// ---- Counting ---------------------------------------------------------------

int ScanBedAnalysis::CountPixelsInScratchpad(unsigned char* pad, int width, int height, int& count) {
  return CountPixelsInScratchpad(pad, width, height, 0, width, 0, height, count);
}

// Counts data pixels in the part of the window that lies on the pad. The count is reset first, so
// a null pad or an empty window gives 0.
int ScanBedAnalysis::CountPixelsInScratchpad(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1,
                                             int& count) {
  count = 0;
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  for (int y = w.y0; y < w.y1; ++y) {
    const unsigned char* row = pad + PixelAt(0, y, width);
    count += static_cast<int>(std::count(row + w.x0, row + w.x1, dataLabel));
  }
  return 0;
}

// The area comes from the segment lengths alone, clipped to the pad's width and height; the labels
// in the pad have no influence on it.
int ScanBedAnalysis::CountPixelsInScratchpad(unsigned char* /*pad*/, int width, int height, int* rowEnds,
                                             int* xValues, int y0, int y1, int& count) {
  count = 0;
  ForEachClippedSegment(rowEnds, xValues, y0, std::min(y1, height), 0, width,
                        [&](int, int s, int e) { count += e - s; });
  return 0;
}

int ScanBedAnalysis::CalculateSizeInPixels(int* rowEnds, int width, int rowCount, int* xValues, int& size) {
  return mapkit::CalculateSizeInPixels(rowEnds, width, rowCount, xValues, size);
}

// Counts the data pixels under a region's segments, so it measures how much of the region's area
// is marked in the pad.
int ScanBedAnalysis::CountEnclosedDataPixelsInScratchpad(unsigned char* pad, int width, int height, int* rowEnds,
                                                         int* xValues, int y0, int y1, int& count) {
  count = 0;
  if (pad == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, y0, std::min(y1, height), 0, width, [&](int y, int s, int e) {
    const unsigned char* row = pad + PixelAt(0, y, width);
    count += static_cast<int>(std::count(row + s, row + e, dataLabel));
  });
  return 0;
}

// The complement of the data count over the same segments: a segment of 10 pixels with 7 data
// pixels adds 3. Pixels with secondLabel count as nondata too.
int ScanBedAnalysis::CountEnclosedNondataPixelsInScratchpad(unsigned char* pad, int width, int height, int* rowEnds,
                                                            int* xValues, int y0, int y1, int& count) {
  count = 0;
  if (pad == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, y0, std::min(y1, height), 0, width, [&](int y, int s, int e) {
    const unsigned char* row = pad + PixelAt(0, y, width);
    count += (e - s) - static_cast<int>(std::count(row + s, row + e, dataLabel));
  });
  return 0;
}

// With no segments given, the whole pad counts as enclosed.
int ScanBedAnalysis::CountEnclosedDataPixelsInScratchpad(unsigned char* pad, int width, int height, int& count) {
  return CountPixelsInScratchpad(pad, width, height, count);
}

int ScanBedAnalysis::ComputeSumOfDataPixelsInScratchpadUsingThresholdMap(unsigned char* pad, unsigned char* other,
                                                                         int width, int height, int x0, int x1, int y0,
                                                                         int y1, int& sum) {
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || other == nullptr || !w.Clamp(width, height)) return 0;
  for (int y = w.y0; y < w.y1; ++y)
    for (int x = w.x0; x < w.x1; ++x) {
      const std::size_t i = PixelAt(x, y, width);
      // Adds 1 where both pads hold dataLabel. The sum is not reset, so a caller can gather
      // several windows and must set the starting value.
      sum += pad[i] == dataLabel && other[i] == dataLabel;
    }
  return 0;
}

// ---- Clearing, converting, masking ------------------------------------------

int ScanBedAnalysis::ClearScratchpad(unsigned char* pad, int width, int height) {
  return ClearScratchpad(pad, width, height, 0, width, 0, height);
}

// The window is clamped to the pad: a window reaching past it clears the
// part that lies inside.
int ScanBedAnalysis::ClearScratchpad(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1) {
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  for (int y = w.y0; y < w.y1; ++y)
    std::memset(pad + PixelAt(w.x0, y, width), clearLabel, static_cast<std::size_t>(w.x1 - w.x0));
  return 0;
}

// The first pad decides: where it holds data, that pixel is cleared in both, whatever the second
// pad held there. Pixels that are data just in the second pad survive.
int ScanBedAnalysis::ClearTwoScratchpadsFromFirst(unsigned char* first, unsigned char* second, int width, int height,
                                                  int x0, int x1, int y0, int y1) {
  Window w{x0, x1, y0, y1};
  if (first == nullptr || second == nullptr || !w.Clamp(width, height)) return 0;
  for (int y = w.y0; y < w.y1; ++y)
    for (int x = w.x0; x < w.x1; ++x) {
      const std::size_t i = PixelAt(x, y, width);
      if (first[i] != dataLabel) continue;
      first[i] = clearLabel;
      second[i] = clearLabel;
    }
  return 0;
}

// Relabels the whole pad through the windowed form. Pixels with labels other than `from` are not
// touched.
int ScanBedAnalysis::ConvertScratchpad(unsigned char from, unsigned char to, unsigned char* pad, int width,
                                       int height) {
  return ConvertScratchpad(from, to, pad, width, height, 0, width, 0, height);
}

// Clamped like the windowed clear.
int ScanBedAnalysis::ConvertScratchpad(unsigned char from, unsigned char to, unsigned char* pad, int width, int height,
                                       int x0, int x1, int y0, int y1) {
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  for (int y = w.y0; y < w.y1; ++y) {
    unsigned char* row = pad + PixelAt(0, y, width);
    std::replace(row + w.x0, row + w.x1, from, to);
  }
  return 0;
}

// Under the segments, pixels that are not data take `label`, including those with another label
// than clear. Data pixels keep theirs, so the inside of the region ends up with two labels at
// most.
int ScanBedAnalysis::FillInEnclosedNondataPixelsInScratchpad(unsigned char* pad, int width, int height, int* rowEnds,
                                                             int* xValues, int y0, int y1, unsigned char label) {
  if (pad == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, y0, std::min(y1, height), 0, width, [&](int y, int s, int e) {
    unsigned char* row = pad + PixelAt(0, y, width);
    for (int x = s; x < e; ++x)
      if (row[x] != dataLabel) row[x] = label;
  });
  return 0;
}

int ScanBedAnalysis::ScrubRegionFromScratchpad(unsigned char* pad, int width, int height, int* rowEnds,
                                               int* xValues) {
  return mapkit::ScrubRegionFromMap(pad, width, height, mapkit::MapLabels{clearLabel, dataLabel, secondLabel},
                                    rowEnds, xValues);
}

int ScanBedAnalysis::CleanUpScratchpadUsingThresholdedMap(unsigned char* pad, int width, int height,
                                                          unsigned char levelMask, unsigned char* thresholdMap, int x0,
                                                          int x1, int y0, int y1) {
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || thresholdMap == nullptr || !w.Clamp(width, height)) return 0;
  for (int y = w.y0; y < w.y1; ++y)
    for (int x = w.x0; x < w.x1; ++x) {
      const std::size_t i = PixelAt(x, y, width);
      // A data pixel stays when its map byte shares at least one bit with the mask. With mask 4,
      // byte 6 keeps the pixel and byte 3 clears it; with mask 0 all data in the window goes.
      if (pad[i] == dataLabel && (thresholdMap[i] & levelMask) == 0) pad[i] = clearLabel;
    }
  return 0;
}

// Relabels pixels that are not clear and whose map byte differs from `value`. The rule search
// first writes the region's shape into the pad, so ink outside the shape is ignored.
int ScanBedAnalysis::WriteBlackPixelsToOffsetScratchpad(unsigned char* pad, int padWidth, int padHeight, int xOffset,
                                                        int yOffset, unsigned char label, unsigned char value,
                                                        unsigned char* map) {
  OffsetWindow window{};
  if (pad == nullptr || map == nullptr ||
      !MakeOffsetWindow(padWidth, padHeight, xOffset, yOffset, columns, rows, 0, 0, 0, 0, window))
    return 0;
  for (int y = 0; y < padHeight; ++y) {
    unsigned char* padRow = pad + PixelAt(0, y, padWidth);
    // The map is laid out like the bed, with `columns` bytes per row, while the pad has its own
    // row length.
    const unsigned char* bedRow = map + PixelAt(xOffset, y + yOffset, columns);
    for (int x = 0; x < padWidth; ++x)
      if (padRow[x] != clearLabel && bedRow[x] != value) padRow[x] = label;
  }
  return 0;
}

// ---- Outlines and regions ---------------------------------------------------

int ScanBedAnalysis::CountVerticesInScratchpad(int& startRow, unsigned char* pad, int width, int height, int& count) {
  // The vertex count found here sizes the arrays that MakeVerticesFromScratchpad fills, so the two
  // calls belong together with an unchanged pad and the same startRow between them.
  return mapkit::CountVerticesInMap(startRow, pad, width, height, mapkit::MapLabels{clearLabel, dataLabel, secondLabel},
                                    count);
}

int ScanBedAnalysis::MakeVerticesFromScratchpad(int startRow, unsigned char* pad, int width, int height, int count,
                                                int* xs, int* ys) {
  return mapkit::MakeVerticesFromMap(startRow, pad, width, height,
                                     mapkit::MapLabels{clearLabel, dataLabel, secondLabel}, count, xs, ys);
}

// Finds the box from the segments; the pad is not looked at. The upper limits are exclusive, so
// rows 4 to 9 give yMin 4 and yMax 10.
int ScanBedAnalysis::FindBBoxOfScratchpadUsingScanLineSegmentInformation(unsigned char* /*pad*/, int* rowEnds,
                                                                         int* xValues, int width, int rowCount,
                                                                         int& xMin, int& xMax, int& yMin, int& yMax) {
  int first = -1, last = -1, lo = 0, hi = 0;
  scanbed_detail::ForEachSegment(rowEnds, xValues, 0, rowCount, [&](int y, int s, int e) {
    // The first segment seeds the limits. Taking each later row as the last one relies on segments
    // coming in ascending rows.
    if (first < 0) {
      first = y;
      lo = s;
      hi = e;
    }
    last = y;
    lo = std::min(lo, s);
    hi = std::max(hi, e);
  });
  if (first < 0) {
    // A yMin of -2 says that there were no segments. The other three limits keep the caller's
    // values, so yMin has to be checked before they are used.
    yMin = -2;
    return 0;
  }
  yMin = first;
  yMax = last + 1;
  // Columns are cut to the pad; rows need no cut, as they come from 0 ... rowCount - 1.
  xMin = std::clamp(lo, 0, std::max(width, 0));
  xMax = std::clamp(hi, 0, std::max(width, 0));
  return 0;
}

namespace {

// The window x0 ... x1 - 1, y0 ... y1 - 1 of the pad as a pad of its own;
// pixels outside the pad read as `clear`. Null when memory runs out.
AnalysisBuffer<unsigned char> CopyWindow(const unsigned char* pad, int width, int height, int x0, int x1, int y0,
                                         int y1, unsigned char clear) {
  // The callers rule out an empty or reversed window first. A negative extent would turn into a
  // huge size in the casts below.
  const int w = x1 - x0, h = y1 - y0;
  AnalysisBuffer<unsigned char> copy =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (copy == nullptr) return copy;
  // Clearing the whole copy first is what makes the part outside the pad read as clear; a null pad
  // gives an all-clear copy.
  std::memset(copy.get(), clear, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  Window inside{x0, x1, y0, y1};
  if (pad != nullptr && inside.Clamp(width, height))
    for (int y = inside.y0; y < inside.y1; ++y)
      std::memcpy(copy.get() + PixelAt(inside.x0 - x0, y - y0, w), pad + PixelAt(inside.x0, y, width),
                  static_cast<std::size_t>(inside.x1 - inside.x0));
  return copy;
}

}  // namespace

// The window is copied as it is given; the part of it outside the pad reads
// as clear, so a window past the pad never reads outside it.
int ScanBedAnalysis::CountNumberOfScratchpadRegions(unsigned char* pad, int width, int height, int x0, int x1, int y0,
                                                    int y1, int& count) {
  count = 0;
  // An empty window gives -2 and a failed allocation -1, so a caller can tell the two apart.
  if (x1 <= x0 || y1 <= y0) return -2;
  // Counting scrubs the regions it finds, so it runs on a copy and the caller's pad survives.
  AnalysisBuffer<unsigned char> copy = CopyWindow(pad, width, height, x0, x1, y0, y1, clearLabel);
  if (copy == nullptr) return -1;
  return mapkit::CountAndScrubMapRegions(copy.get(), x1 - x0, y1 - y0,
                                         mapkit::MapLabels{clearLabel, dataLabel, secondLabel}, count);
}

int ScanBedAnalysis::FindIfMultiplicityOfScratchpadRegions(unsigned char* pad, int width, int height, int x0, int x1,
                                                           int y0, int y1, int& count) {
  count = 0;
  if (x1 <= x0 || y1 <= y0) return -2;
  AnalysisBuffer<unsigned char> copy = CopyWindow(pad, width, height, x0, x1, y0, y1, clearLabel);
  if (copy == nullptr) return -1;
  const int result = mapkit::CountAndScrubMapRegions(copy.get(), x1 - x0, y1 - y0,
                                                     mapkit::MapLabels{clearLabel, dataLabel, secondLabel}, count, 2);
  // Results other than -1 become 0, so the caller learns about the regions from `count`. An empty
  // window still returned -2 above.
  return result == -1 ? -1 : 0;
}

// ---- Shape operations -------------------------------------------------------

int ScanBedAnalysis::FattenScratchpadXDirection(unsigned char* pad, int width, int height, int /*spread*/) {
  if (pad == nullptr || width < 1) return 0;
  // Rows are grown one by one, each run by a pixel at its ends. Height is added by the Y form;
  // calling both widens runs in both directions.
  for (int y = 0; y < height; ++y) FattenLine(RowOf(pad, width, y, 0, width), dataLabel);
  return 0;
}

int ScanBedAnalysis::FattenScratchpadYDirection(unsigned char* pad, int width, int height, int /*spread*/) {
  if (pad == nullptr || height < 1) return 0;
  // Columns see the pad as it is now, so after an X pass the pixels added there grow as well.
  for (int x = 0; x < width; ++x) FattenLine(ColumnOf(pad, width, x, 0, height), dataLabel);
  return 0;
}

namespace {

// The three smear forms along one direction of a window.
void SmearLines(unsigned char* pad, int width, Window w, bool rowsNotColumns, int maxGap, bool byLabel,
                unsigned char clear, unsigned char data, unsigned char label) {
  // The limit is inclusive: a gap of exactly maxGap pixels is closed.
  auto fills = [maxGap](int gap) { return gap <= maxGap; };
  const int lines = rowsNotColumns ? w.y1 - w.y0 : w.x1 - w.x0;
  for (int i = 0; i < lines; ++i) {
    const MapLine line = rowsNotColumns ? RowOf(pad, width, w.y0 + i, w.x0, w.x1) : ColumnOf(pad, width, w.x0 + i, w.y0, w.y1);
    // By label, all pixels that are not clear bound a gap, so gaps are purely clear and take
    // `label`. Otherwise just data bounds a gap, and other labels inside it are overwritten with
    // data.
    if (byLabel)
      BridgeGaps(line, [clear](unsigned char p) { return p != clear; }, fills, label);
    else
      BridgeGaps(line, [data](unsigned char p) { return p == data; }, fills, data);
  }
}

}  // namespace

int ScanBedAnalysis::SmearScratchpadXDirection(unsigned char* pad, int width, int height, int maxGap) {
  return SmearScratchpadXDirection(pad, width, height, 0, width, 0, height, maxGap);
}

// The form with a label marks the bridged gaps apart from the data, so a caller can later tell
// what the smear added. It covers the whole pad.
int ScanBedAnalysis::SmearScratchpadXDirection(unsigned char* pad, int width, int height, int maxGap,
                                               unsigned char label) {
  Window w{0, width, 0, height};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  SmearLines(pad, width, w, true, maxGap, true, clearLabel, dataLabel, label);
  return 0;
}

// Gaps are measured within the window. Data just outside it does not bound a gap, so a blank
// stretch reaching the window's side stays open.
int ScanBedAnalysis::SmearScratchpadXDirection(unsigned char* pad, int width, int height, int x0, int x1, int y0,
                                               int y1, int maxGap) {
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  SmearLines(pad, width, w, true, maxGap, false, clearLabel, dataLabel, dataLabel);
  return 0;
}

int ScanBedAnalysis::SmearScratchpadYDirection(unsigned char* pad, int width, int height, int maxGap) {
  return SmearScratchpadYDirection(pad, width, height, 0, width, 0, height, maxGap);
}

int ScanBedAnalysis::SmearScratchpadYDirection(unsigned char* pad, int width, int height, int maxGap,
                                               unsigned char label) {
  Window w{0, width, 0, height};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  SmearLines(pad, width, w, false, maxGap, true, clearLabel, dataLabel, label);
  return 0;
}

// Runs over columns in the same way. After an X smear of the same pad it also bridges from pixels
// that smear filled, so the order of the two can change the result.
int ScanBedAnalysis::SmearScratchpadYDirection(unsigned char* pad, int width, int height, int x0, int x1, int y0,
                                               int y1, int maxGap) {
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  SmearLines(pad, width, w, false, maxGap, false, clearLabel, dataLabel, dataLabel);
  return 0;
}

int ScanBedAnalysis::ConvexSmearScratchpad(unsigned char label, unsigned char* pad, int width, int height, int x0,
                                           int x1, int y0, int y1) {
  return mapkit::ConvexSmearScratchpad(pad, width, height, clearLabel, label, x0, x1, y0, y1);
}

// Closes small holes in a region of one label, along rows and then columns. The allowed gap grows
// with resolution and box size, and pixels of other labels in a closed gap are overwritten.
int ScanBedAnalysis::CleanUpSolidRegionInScratchpad(unsigned char* pad, unsigned char label, int width, int height,
                                                    int x0, int x1, int y0, int y1) {
  // One hundredth of the box's mean side, from the box as given and before clamping: 1000 by 600
  // gives 800 and a base of 8.
  const int base = std::max(RoundedValue(static_cast<double>(((x1 - x0) + (y1 - y0) + 1) / 2) * 0.01), 1);
  // The larger bound wins. At a resolution of 300 the first term is 12, which beats a base of 8; a
  // 2000 by 2000 box has a base of 20 and beats 12. The test below is strict, so a limit of 12
  // fills gaps of up to 11 pixels.
  const int gapX = std::max({RoundedValue(0.04 * xResolution), 1, base});
  const int gapY = std::max({RoundedValue(0.04 * yResolution), 1, base});
  Window w{x0, x1, y0, y1};
  if (pad == nullptr || !w.Clamp(width, height)) return 0;
  auto isLabel = [label](unsigned char p) { return p == label; };
  for (int y = w.y0; y < w.y1; ++y)
    BridgeGaps(RowOf(pad, width, y, w.x0, w.x1), isLabel, [gapX](int gap) { return gap < gapX; }, label);
  // The columns work on the rows' result, so pixels filled a moment ago bound gaps here.
  for (int x = w.x0; x < w.x1; ++x)
    BridgeGaps(ColumnOf(pad, width, x, w.y0, w.y1), isLabel, [gapY](int gap) { return gap < gapY; }, label);
  return 0;
}

// Gives data runs shorter than minimumRun another label; a run of exactly that length stays. With
// clearLabel as `label` the short runs are erased.
int ScanBedAnalysis::RemoveSmallRunsXDirectionScratchpad(unsigned char* pad, int width, int height,
                                                         unsigned char label, int minimumRun) {
  if (pad == nullptr || width < 1) return 0;
  for (int y = 0; y < height; ++y) {
    const MapLine line = RowOf(pad, width, y, 0, width);
    ForEachRun(line, dataLabel, [&](int s, int e) {
      // The callback rewrites just the run it was handed, so the runs still to come on the line
      // keep their lengths.
      if (e - s < minimumRun)
        for (int i = s; i < e; ++i) line.at(i) = label;
    });
  }
  return 0;
}

// Measures runs down the columns. Following the X form on the same pad, it sees columns already
// broken where that form relabelled pixels.
int ScanBedAnalysis::RemoveSmallRunsYDirectionScratchpad(unsigned char* pad, int width, int height,
                                                         unsigned char label, int minimumRun) {
  if (pad == nullptr || height < 1) return 0;
  for (int x = 0; x < width; ++x) {
    const MapLine line = ColumnOf(pad, width, x, 0, height);
    ForEachRun(line, dataLabel, [&](int s, int e) {
      if (e - s < minimumRun)
        for (int i = s; i < e; ++i) line.at(i) = label;
    });
  }
  return 0;
}

// Clears short data runs inside a window, first along rows and then along columns. The four limits
// are in and out parameters.
int ScanBedAnalysis::MakeHorizontalAndVerticalCutsInScratchpad(unsigned char* pad, int width, int height,
                                                               int minimumRunX, int minimumRunY, int& x0, int& x1,
                                                               int& y0, int& y1) {
  Window w{x0, x1, y0, y1};
  // The clamped window is handed back even when the pad is null or nothing of the window is left,
  // so the caller's limits change in those cases too.
  const bool any = w.Clamp(width, height);
  x0 = w.x0;
  x1 = w.x1;
  y0 = w.y0;
  y1 = w.y1;
  if (pad == nullptr || !any) return 0;
  auto cut = [&](const MapLine& line, int minimumRun) {
    ForEachRun(line, dataLabel, [&](int s, int e) {
      if (e - s < minimumRun)
        for (int i = s; i < e; ++i) line.at(i) = clearLabel;
    });
  };
  for (int y = w.y0; y < w.y1; ++y) cut(RowOf(pad, width, y, w.x0, w.x1), minimumRunX);
  // Column runs are measured after the row cut, so a column thinned by it can now be too short.
  // Rows are not checked again and may end up with runs below minimumRunX.
  for (int x = w.x0; x < w.x1; ++x) cut(ColumnOf(pad, width, x, w.y0, w.y1), minimumRunY);
  return 0;
}

int ScanBedAnalysis::ThinBlackPixelsInScratchpadByOnePixel(unsigned char* pad, int width, int height,
                                                           unsigned char label, unsigned char newLabel) {
  mapkit::ThinRuns(pad, width, height, label, newLabel);
  return 0;
}

// Marks the first and last pixels of label runs, by rows and by columns, in a second pad. The
// target is not cleared, so marks add to what it holds. Source and target should be separate pads:
// marks written into the source would break up the runs that the column pass looks for.
int ScanBedAnalysis::FindEdgesWithinScratchpad(unsigned char* source, unsigned char* target, int width, int height,
                                               unsigned char label, unsigned char edgeLabel) {
  if (source == nullptr || target == nullptr || width < 1 || height < 1) return 0;
  for (int y = 0; y < height; ++y)
    MarkRunEnds(RowOf(source, width, y, 0, width), RowOf(target, width, y, 0, width), label, edgeLabel);
  for (int x = 0; x < width; ++x)
    MarkRunEnds(ColumnOf(source, width, x, 0, height), ColumnOf(target, width, x, 0, height), label, edgeLabel);
  return 0;
}

// ---- Narrow strips along the border -----------------------------------------

namespace {

// The strip and minimum lengths of the border removal, from the mean
// resolution and the pad's size; false when a resolution is below 1.
bool EdgeStripLengths(int xResolution, int yResolution, int width, int height, int& strip, int& minimum) {
  if (xResolution < 1 || yResolution < 1) return false;
  const double resolution = (xResolution + yResolution + 1) * 0.5;
  // With both resolutions at 300 the mean is 300.5, which gives a strip of 60 and a minimum of 20.
  strip = mapkit::RoundedValue(0.2 * resolution);
  minimum = mapkit::RoundedValue(0.066667 * resolution);
  // The strip is also held to a twentieth of either side: on a 1000 by 800 pad, 60 drops to 40. On
  // a very small pad it can round to 0.
  strip = std::min({strip, mapkit::RoundedValue(0.05 * width), mapkit::RoundedValue(0.05 * height)});
  return true;
}

}  // namespace

int ScanBedAnalysis::RemoveNarrowRegionsAlongEdgeOfScratchpad(unsigned char* pad, int width, int height) {
  return RemoveNarrowRegionsAlongEdgeOfBackground(pad, width, height, true, true, true, true);
}

// Lets the caller choose the borders, and the result is kept in `status` as well as returned.
int ScanBedAnalysis::RemoveNarrowRegionsAlongEdgeOfBackground(unsigned char* pad, int width, int height, bool left,
                                                              bool right, bool top, bool bottom) {
  int strip = 0, minimum = 0;
  // Without a usable resolution there is no strip length, and the pad is left alone with a return
  // of 0.
  if (!EdgeStripLengths(xResolution, yResolution, width, height, strip, minimum)) return 0;
  status = mapkit::RemoveNarrowRegionsAlongEdge(pad, width, height, strip, minimum,
                                                mapkit::MapLabels{clearLabel, dataLabel, secondLabel},
                                                mapkit::EdgeStripAction::Clear,
                                                mapkit::EdgeStripBorders{left, right, top, bottom});
  return status;
}

namespace {

// A region traced from a pad: its outline, box, segments and size.
struct TracedRegion {
  // Owned by this struct. Destroying it frees the region, which lets the tracing loop below return
  // early from any step.
  ScanBedRegion* region = nullptr;
  ~TracedRegion() { AnalysisDestroy(region); }
  TracedRegion() = default;
  // The source gives up its pointer, so the region is destroyed once. Copying is deleted for the
  // same reason.
  TracedRegion(TracedRegion&& other) noexcept : region(other.region) { other.region = nullptr; }
  TracedRegion& operator=(TracedRegion&&) = delete;
  TracedRegion(const TracedRegion&) = delete;
};

}  // namespace

// Clears short data runs at the borders and, if the pad then holds several regions, keeps the one
// that belongs to the point (px, py) and drops the others. `removed` reports whether a border run
// was cleared, not whether a region was dropped.
int ScanBedAnalysis::RemoveNarrowRegionsAlongEdgeOfScratchpad(unsigned char* pad, int width, int height, int px,
                                                              int py, bool& removed) {
  int strip = 0, minimum = 0;
  // This return comes before `removed` is set, so the caller's value stays when no strip length
  // can be had.
  if (!EdgeStripLengths(xResolution, yResolution, width, height, strip, minimum) || strip <= 0) return 0;
  removed = false;
  if (pad == nullptr || width < 1 || height < 1) return 0;
  // Runs that start at a border and end within the strip are cleared.
  auto clearShort = [&](const MapLine& line) {
    int run = 0;
    while (run < line.count && line.at(run) == dataLabel) ++run;
    // With a strip of 40, a run of 40 pixels is cleared and one of 41 stays. A run that fills the
    // whole line stays too, since it has no end within the pad.
    if (run == 0 || run > strip || run == line.count) return;
    for (int i = 0; i < run; ++i) line.at(i) = clearLabel;
    removed = true;
  };
  // Offsets are computed in the wider type, which keeps y * w from overflowing an int on large
  // pads.
  const std::ptrdiff_t w = width;
  for (int y = 0; y < height; ++y) {
    clearShort(MapLine{pad, y * w, 1, width});
    // Starting at the last pixel with step -1 lets the same lambda measure from the right border;
    // the columns below do likewise from the bottom.
    clearShort(MapLine{pad, y * w + width - 1, -1, width});
  }
  // Columns are measured on the pad that the row pass left, so pixels cleared there shorten or
  // split the runs seen here.
  for (int x = 0; x < width; ++x) {
    clearShort(MapLine{pad, x, w, height});
    clearShort(MapLine{pad, (height - 1) * w + x, -w, height});
  }
  // If nothing was cleared, the pad is unchanged and cannot have come apart, so the costly tracing
  // is skipped.
  if (!removed) return 0;

  int count = 0;
  status = CountNumberOfScratchpadRegions(pad, width, height, 0, width, 0, height, count);
  if (status != 0) return status;
  // One region left means there is nothing to choose. A count of 0 goes on, traces nothing and
  // leaves through the test for no chosen region.
  if (count == 1) return 0;

  // Every region traced from a copy, each scrubbed from it once traced.
  AnalysisBuffer<unsigned char> copy = CopyWindow(pad, width, height, 0, width, 0, height, clearLabel);
  if (copy == nullptr) return status = -1;
  std::vector<TracedRegion> traced;
  traced.reserve(static_cast<std::size_t>(count));
  int startRow = 0;
  for (;;) {
    int n = 0;
    CountVerticesInScratchpad(startRow, copy.get(), width, height, n);
    // The smallest closed outline is a rectangle with its first corner repeated, which makes five
    // vertices. Fewer means that no region is left in the copy.
    if (n < 5) break;
    TracedRegion t;
    t.region = AnalysisCreate<ScanBedRegion>();
    if (t.region == nullptr) return status = -1;
    ScanBedRegion& r = *t.region;
    // The region goes into the vector before its arrays are filled, so the vector frees it on the
    // error returns below. The reference r stays good because it refers to the region itself, not
    // to the moved wrapper.
    traced.push_back(std::move(t));
    r.xVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(n));
    r.yVertices = ::AnalysisNew<int32_t>(static_cast<std::size_t>(n));
    if (r.xVertices == nullptr || r.yVertices == nullptr) return status = -1;
    r.vertexCount = n;
    if (MakeVerticesFromScratchpad(startRow, copy.get(), width, height, n, r.xVertices, r.yVertices) != 0)
      return status = -1;
    r.CalculateBBoxFromVertices();
    int nx = 0;
    if (mapkit::ScanConvertOutline(r.xVertices, r.yVertices, n, height, r.scanLineRowEnds, r.scanLineXValues, nx) != 0)
      return status = -1;
    r.scanLineXCount = nx;
    // The size decides between several matching regions later on.
    CalculateSizeInPixels(r.scanLineRowEnds, width, height, r.scanLineXValues, r.sizeInPixels);
    // Taking the traced region off the copy lets the next round find another one. Without this the
    // loop would meet the same region again and not end.
    ScrubRegionFromScratchpad(copy.get(), width, height, r.scanLineRowEnds, r.scanLineXValues);
  }

  // The largest of a set (the first traced on a tie), or -1 for none.
  auto largest = [&](const std::vector<int>& set) {
    int best = -1;
    for (int i : set)
      if (best < 0 || traced[i].region->sizeInPixels > traced[best].region->sizeInPixels) best = i;
    return best;
  };
  const int n = static_cast<int>(traced.size());
  std::vector<int> inBox, inOutline;
  for (int i = 0; i < n; ++i) {
    const ScanBedRegion& r = *traced[i].region;
    // The cheap box test comes first; the polygon test is run just for regions whose box may hold
    // the point.
    if (PointMayBeInsideBBox(px, py, r.xMin, r.xMax, r.yMin, r.yMax) == 0) continue;
    inBox.push_back(i);
    if (PointIsInsidePolygon(px, py, r.xVertices, r.yVertices, r.vertexCount) != 0) inOutline.push_back(i);
  }
  int chosen = -1;
  // A single matching box is enough, even when the point lies outside that region's outline. With
  // several boxes, or none, the outline matches decide, and failing those the distance.
  if (inBox.size() == 1)
    chosen = inBox[0];
  else if (!inOutline.empty())
    chosen = largest(inOutline);
  else {
    // With foxelWidth and foxelHeight both 8 the mean is 17 / 2 = 8, so the first limit is 16
    // pixels and the second 32.
    const int reach = 2 * ((foxelWidth + foxelHeight + 1) / 2);
    // The wider limit is tried only if the first finds no region, so a large region further off
    // cannot beat a small one close by. Distances are to the boxes and must be below the limit.
    for (int limit : {reach, 2 * reach}) {
      std::vector<int> near;
      for (int i = 0; i < n; ++i) {
        const ScanBedRegion& r = *traced[i].region;
        if (DistanceFromPointToBBox(px, py, r.xMin, r.xMax, r.yMin, r.yMax) < limit) near.push_back(i);
      }
      if (!near.empty()) {
        chosen = largest(near);
        break;
      }
    }
  }
  // No region belongs to the point: the pad stays as the strips left it.
  if (chosen < 0) return 0;
  const ScanBedRegion& keep = *traced[chosen].region;
  // The whole pad is cleared before the kept region is written back. Its pixels return as data
  // from its segments, and anything else the pad held, other labels included, is gone.
  ClearScratchpad(pad, width, height);
  WriteRegionToScratchpad(keep.scanLineRowEnds, keep.scanLineXValues, pad, width, height, 0, height);
  return 0;
}

// Native-resolution boundaries of region primitives: a foxel region painted
// at pixel resolution, its edges fitted to its intensity band (backgrounds)
// or to the unclaimed pixels (solid regions, split with cuts when the fit
// over-grows), its pixels claimed in the exhaustion map, its foxels retired,
// and the size test for imposing primitives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::OwnedOutline;
using scanbed_detail::OwnedRows;
using scanbed_detail::TracedRegion;
using scanbed_detail::PixelAt;

namespace {

int ClampToInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

int ScanBedAnalysis::WriteFoxelRegionToNativeResolutionScratchpad(unsigned char* pad, FoxelRegion* region,
                                                                  int gridColumns, int gridRows, int& xMin, int& xEnd,
                                                                  int& yMin, int& yEnd, int /*unused*/,
                                                                  int* foxelRowEnds, int* foxelXValues,
                                                                  unsigned char* foxelPad) {
  if (foxelWidth < 1 || foxelHeight < 1) return status = -1;
  if (pad == nullptr || region == nullptr || columns < 1 || rows < 1) return status = -1;
  status = ClearScratchpad(pad, columns, rows);
  if (foxelWidth == 1 && foxelHeight == 1)
    status = CreateScratchpadFromScanLineSegments(pad, foxelRowEnds, foxelXValues, std::min(gridColumns, columns),
                                                  std::min(gridRows, rows));
  else
    status = CopySolidSmallerScratchpadToLargerScratchpad(pad, columns, rows, foxelPad, gridColumns, gridRows,
                                                          foxelWidth, foxelHeight);
  if (status != 0) return status = -1;
  xMin = ClampToInt(std::max<std::int64_t>(0, std::int64_t{foxelWidth} * region->xMin));
  xEnd = ClampToInt(std::min<std::int64_t>(columns, std::int64_t{foxelWidth} * region->xMax));
  yMin = ClampToInt(std::max<std::int64_t>(0, std::int64_t{foxelHeight} * region->yMin));
  yEnd = ClampToInt(std::min<std::int64_t>(rows, std::int64_t{foxelHeight} * region->yMax));
  return 0;
}

int ScanBedAnalysis::AdjustBoundariesOfNativeResolutionScratchpad(unsigned char* pad, int width, int height,
                                                                  int& xMin, int& xEnd, int& yMin, int& yEnd,
                                                                  unsigned char label, unsigned char* map, bool flag) {
  if (pad == nullptr || map == nullptr || width < 1 || height < 1) return 0;
  auto inBand = [&](std::size_t p) { return ((map[p] & label) != 0) == flag; };
  const int cw = std::max(foxelWidth, 1), ch = std::max(foxelHeight, 1);
  xMin = std::clamp(xMin, 0, width);
  xEnd = std::clamp(xEnd, 0, width);
  yMin = std::clamp(yMin, 0, height);
  yEnd = std::clamp(yEnd, 0, height);

  // The far end of a line of `n` pixels at p(0) ... p(n - 1): from the last
  // data pixel at or beyond `from`, at most `cell` pixels that are not in
  // the band are cleared, stopping at the first that is.
  auto trimEnd = [&](auto pixelAt, int from, int to, int cell) {
    int last = -1;
    for (int i = to - 1; i >= from; --i)
      if (pad[pixelAt(i)] == dataLabel) {
        last = i;
        break;
      }
    if (last < 0) return;
    for (int k = last; k > last - cell && k >= 0; --k) {
      const std::size_t p = pixelAt(k);
      if (inBand(p)) break;
      pad[p] = clearLabel;
    }
  };
  for (int y = yMin; y < yEnd; ++y)
    trimEnd([&](int x) { return PixelAt(x, y, width); }, xMin + cw, xEnd, cw);
  for (int x = xMin; x < xEnd; ++x)
    trimEnd([&](int y) { return PixelAt(x, y, width); }, yMin + ch, yEnd, ch);

  // Growth of every data run of a line through the band, both ways to the
  // line's ends; `grown(i)` for each pixel set.
  auto growLine = [&](auto pixelAt, int from, int to, int length, auto grown) {
    int i = from;
    while (i < to) {
      if (pad[pixelAt(i)] != dataLabel) {
        ++i;
        continue;
      }
      const int start = i;
      while (i < to && pad[pixelAt(i)] == dataLabel) ++i;
      for (int k = start - 1; k >= 0; --k) {
        const std::size_t p = pixelAt(k);
        if (pad[p] == dataLabel || !inBand(p)) break;
        pad[p] = dataLabel;
        grown(k);
      }
      int k = i;
      for (; k < length; ++k) {
        const std::size_t p = pixelAt(k);
        if (pad[p] == dataLabel || !inBand(p)) break;
        pad[p] = dataLabel;
        grown(k);
      }
      i = std::max(k, i);
    }
  };
  for (int y = yMin; y < yEnd; ++y) {
    const int from = std::max(0, xMin - 1), to = std::min(width, xEnd + 1);
    growLine([&](int x) { return PixelAt(x, y, width); }, from, to, width, [&](int x) {
      xMin = std::min(xMin, x);
      xEnd = std::max(xEnd, x + 1);
    });
  }
  for (int x = xMin; x < xEnd; ++x) {
    const int from = std::max(0, yMin - 1), to = std::min(height, yEnd + 1);
    growLine([&](int y) { return PixelAt(x, y, width); }, from, to, height, [&](int y) {
      yMin = std::min(yMin, y);
      yEnd = std::max(yEnd, y + 1);
    });
  }
  return 0;
}

int ScanBedAnalysis::ScrubBackgroundIntensityPixelsFromExhaustionMap(unsigned char* pad, unsigned char* exhaustion,
                                                                     int width, int height, int& xMin, int& xEnd,
                                                                     int& yMin, int& yEnd, unsigned char label,
                                                                     unsigned char* map, bool flag) {
  if (pad == nullptr || exhaustion == nullptr || map == nullptr) return 0;
  const int x0 = std::max(xMin, 0), x1 = std::min(xEnd, width), y0 = std::max(yMin, 0), y1 = std::min(yEnd, height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::size_t p = PixelAt(x, y, width);
      if (pad[p] == dataLabel && ((map[p] & label) != 0) == flag) exhaustion[p] = clearLabel;
    }
  return 0;
}

int ScanBedAnalysis::ScrubSolidlyConnectedFoxelsFromScratchpad(unsigned char* connectivity, unsigned char* exhaustion,
                                                               int gridColumns, int gridRows, int* rowEnds,
                                                               int* xValues) {
  if (connectivity == nullptr || exhaustion == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, 0, gridRows, 0, gridColumns, [&](int y, int s, int e) {
    for (int x = s; x < e; ++x) {
      const std::size_t p = PixelAt(x, y, gridColumns);
      if ((connectivity[p] & allArmsSolid) != 0) exhaustion[p] = clearLabel;
    }
  });
  return 0;
}

int ScanBedAnalysis::TestRegionForFullySolidConnections(int* rowEnds, int gridRows, int gridColumns, int* xValues,
                                                        unsigned char* connectivity, bool& result) {
  result = false;
  if (connectivity == nullptr) return 0;
  ForEachClippedSegment(rowEnds, xValues, 0, gridRows, 0, gridColumns, [&](int y, int s, int e) {
    for (int x = s; x < e && !result; ++x) result = connectivity[PixelAt(x, y, gridColumns)] == allArmsSolid;
  });
  return 0;
}

int ScanBedAnalysis::FillInSolidFoxelScratchpad(unsigned char* foxelPad, int gridColumns, int gridRows, int* rowEnds,
                                                int* xValues) {
  return ConvertScratchpadScanLineSegments(foxelPad, gridColumns, gridRows, dataLabel, rowEnds, xValues);
}

int ScanBedAnalysis::ScrubEnclosedFoxelsFromExhaustionMap(int width, int height, int* rowEnds, int* xValues,
                                                          unsigned char* exhaustion, int gridColumns, int gridRows,
                                                          int cellWidth, int cellHeight) {
  if (cellWidth < 1 || cellHeight < 1 || exhaustion == nullptr || rowEnds == nullptr || xValues == nullptr) return 0;
  // The first foxel column whose top-left pixel lies at or beyond x.
  auto firstColumnAt = [cellWidth](int x) { return x <= 0 ? 0 : static_cast<int>((std::int64_t{x} + cellWidth - 1) / cellWidth); };
  for (int y = 0; y < height && y / cellHeight < gridRows; y += cellHeight) {
    const int fy = y / cellHeight;
    ForEachClippedSegment(rowEnds, xValues, y, y + 1, 0, width, [&](int, int s, int e) {
      const int stop = std::min(firstColumnAt(e), gridColumns);
      for (int fx = firstColumnAt(s); fx < stop; ++fx) exhaustion[PixelAt(fx, fy, gridColumns)] = clearLabel;
    });
  }
  return 0;
}

int ScanBedAnalysis::IsRegionPrimitiveImposing(bool& result, int index, int margin) {
  result = false;
  if (regionPrimitives == nullptr || index < 0 || index >= regionPrimitiveCount || regionPrimitives[index] == nullptr)
    return 0;
  const RegionPrimitive& p = *regionPrimitives[index];
  const std::int64_t t =
      std::int64_t{RoundedValue((static_cast<double>(xResolution) + yResolution) * 0.5 * 0.2)} + 2 * std::int64_t{margin};
  result = std::int64_t{p.xMax} - p.xMin >= t && std::int64_t{p.yMax} - p.yMin >= t;
  return 0;
}

int ScanBedAnalysis::AdjustSolidBoundariesOfNativeResolutionScratchpad(unsigned char* pad, int width, int height,
                                                                       int& xMin, int& xEnd, int& yMin, int& yEnd,
                                                                       unsigned char* exhaustion, bool fullySolid) {
  if (pad == nullptr || exhaustion == nullptr || width < 1 || height < 1) return 0;
  const int cw = std::max(foxelWidth, 1), ch = std::max(foxelHeight, 1);
  xMin = std::clamp(xMin, 0, width);
  xEnd = std::clamp(xEnd, 0, width);
  yMin = std::clamp(yMin, 0, height);
  yEnd = std::clamp(yEnd, 0, height);
  auto freeAt = [&](std::size_t p) { return exhaustion[p] != clearLabel; };

  // Steps 1 and 2: claimed pixels are trimmed in bursts of at most one cell
  // from the far end of every line, walking back to `from`.
  auto trimClaimed = [&](auto pixelAt, int from, int to, int cell) {
    int i = to - 1;
    while (i >= from) {
      if (pad[pixelAt(i)] != dataLabel) {
        --i;
        continue;
      }
      int k = i, taken = 0;
      while (taken < cell && k >= 0 && !freeAt(pixelAt(k))) {
        pad[pixelAt(k)] = clearLabel;
        --k;
        ++taken;
      }
      if (taken < cell && k >= 0)
        while (k >= from && freeAt(pixelAt(k))) --k;
      i = k - 1;
    }
  };
  for (int y = yMin; y < yEnd; ++y) trimClaimed([&](int x) { return PixelAt(x, y, width); }, xMin + cw, xEnd, cw);
  for (int x = xMin; x < xEnd; ++x) trimClaimed([&](int y) { return PixelAt(x, y, width); }, yMin + ch, yEnd, ch);

  // Step 3: the outline, its row and column segments, the ends marked.
  // 1 when the region's outline has fewer than 4 vertices.
  auto trace = [&](int startRow, OwnedOutline& outline) {
    int start = startRow;
    if (scanbed_detail::TraceOutline(*this, pad, width, height, start, outline) != 0) return -1;
    return outline.n < 4 ? 1 : 0;
  };
  OwnedOutline first;
  int traced = trace(yMin, first);
  if (traced < 0) return status = -1;
  if (traced > 0) return status = 0;
  OwnedRows oldRows, oldColumns;
  if (oldRows.Build(first.xs.get(), first.ys.get(), first.n, height) != 0 ||
      oldColumns.Build(first.ys.get(), first.xs.get(), first.n, width) != 0)
    return status = -1;
  ForEachClippedSegment(oldRows.rowEnds, oldRows.xValues, yMin, yEnd, INT32_MIN, INT32_MAX, [&](int y, int s, int e) {
    if (s > 0 && s < width - 1) pad[PixelAt(s, y, width)] = secondLabel;
    if (e > 0 && e < width) pad[PixelAt(e - 1, y, width)] = secondLabel;
  });
  ForEachClippedSegment(oldColumns.rowEnds, oldColumns.xValues, xMin, xEnd, INT32_MIN, INT32_MAX,
                        [&](int x, int s, int e) {
                          if (s > 0 && s < height - 1) pad[PixelAt(x, s, width)] = secondLabel;
                          if (e > 0 && e < height) pad[PixelAt(x, e - 1, width)] = secondLabel;
                        });
  int s0 = 0;
  CalculateSizeInPixels(oldRows.rowEnds, width, height, oldRows.xValues, s0);
  const int oldXMin = xMin, oldXEnd = xEnd, oldYMin = yMin, oldYEnd = yEnd;
  int unclaimed = 0;
  ComputeSumOfDataPixelsInScratchpadUsingThresholdMap(pad, exhaustion, width, height, xMin, xEnd, yMin, yEnd,
                                                      unclaimed);
  const double q = s0 < 1 ? 0.0 : static_cast<double>(unclaimed) / s0;

  // Step 4: growth into the free, clear neighbours of the marked pixels,
  // each sweep over the box of the pixels the last one marked.
  int wx0 = xMin, wx1 = xEnd, wy0 = yMin, wy1 = yEnd;
  for (;;) {
    int nx0 = INT32_MAX, nx1 = INT32_MIN, ny0 = INT32_MAX, ny1 = INT32_MIN;
    for (int y = wy0; y < wy1; ++y)
      for (int x = wx0; x < wx1; ++x) {
        const std::size_t p = PixelAt(x, y, width);
        if (pad[p] != secondLabel) continue;
        const int nbx[4] = {x - 1, x + 1, x, x}, nby[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
          if (nbx[k] < 0 || nbx[k] >= width || nby[k] < 0 || nby[k] >= height) continue;
          const std::size_t n = PixelAt(nbx[k], nby[k], width);
          if (pad[n] != clearLabel || !freeAt(n)) continue;
          pad[n] = secondLabel;
          nx0 = std::min(nx0, nbx[k]);
          nx1 = std::max(nx1, nbx[k] + 1);
          ny0 = std::min(ny0, nby[k]);
          ny1 = std::max(ny1, nby[k] + 1);
        }
        pad[p] = dataLabel;
      }
    if (nx0 == INT32_MAX) break;
    xMin = std::min(xMin, nx0);
    xEnd = std::max(xEnd, nx1);
    yMin = std::min(yMin, ny0);
    yEnd = std::max(yEnd, ny1);
    wx0 = nx0;
    wx1 = nx1;
    wy0 = ny0;
    wy1 = ny1;
  }

  // Step 5.
  CleanUpSolidRegionInScratchpad(pad, dataLabel, width, height, xMin, xEnd, yMin, yEnd);

  // Step 6: a fully solid region that grew far beyond itself is cut apart.
  const int a = static_cast<int>((std::int64_t{xResolution} + yResolution + 1) / 2);
  if (!fullySolid || unclaimed < RoundedValue(static_cast<double>(a) * a * 0.5) || q < 0.5) return status = 0;
  OwnedOutline grown;
  traced = trace(yMin, grown);
  if (traced < 0) return status = -1;
  if (traced > 0) return status = 0;
  OwnedRows newRows;
  if (newRows.Build(grown.xs.get(), grown.ys.get(), grown.n, height) != 0) return status = -1;
  int s1 = 0;
  CalculateSizeInPixels(newRows.rowEnds, width, height, newRows.xValues, s1);
  const double newArea = static_cast<double>(xEnd - xMin) * (yEnd - yMin);
  const double oldArea = static_cast<double>(oldXEnd - oldXMin) * (oldYEnd - oldYMin);
  auto areaShare = [newArea](double area) { return newArea > 0.0 ? area / newArea : 1.0; };
  const double sizeRatio = s1 < 1 ? 1.0 : static_cast<double>(s0) / s1;
  if (areaShare(oldArea) >= 0.75 && sizeRatio >= 0.5) return status = 0;

  ConvertScratchpadScanLineSegments(pad, width, height, secondLabel, oldRows.rowEnds, oldRows.xValues);
  const int c = std::max(RoundedValue(a * 0.03), 1);
  int cx0 = xMin, cx1 = xEnd, cy0 = yMin, cy1 = yEnd;
  MakeHorizontalAndVerticalCutsInScratchpad(pad, width, height, c, c, cx0, cx1, cy0, cy1);
  ConvertScratchpadScanLineSegments(pad, width, height, dataLabel, oldRows.rowEnds, oldRows.xValues);
  int pieceCount = 0;
  const int counted = CountNumberOfScratchpadRegions(pad, width, height, 0, width, 0, height, pieceCount);
  if (counted == -1) return status = -1;
  auto writeGrownBack = [&] {
    WriteRegionToScratchpad(newRows.rowEnds, newRows.xValues, pad, width, height, yMin, yEnd);
    return status = 0;
  };
  if (counted != 0 || pieceCount < 2) return writeGrownBack();

  // Every piece traced and scrubbed from the pad, top to bottom.
  std::vector<TracedRegion> pieces;
  pieces.reserve(static_cast<std::size_t>(pieceCount));
  for (int start = 0; static_cast<int>(pieces.size()) < pieceCount;) {
    TracedRegion piece;
    const int got = scanbed_detail::TraceRegion(*this, pad, width, height, start, piece);
    if (got < 0) return status = -1;
    if (got > 0) break;
    start = std::max(start, piece.yMin);
    pieces.push_back(std::move(piece));
  }
  // The largest piece (the first of equal sizes).
  auto largestOf = [&](auto eligible) {
    int best = -1;
    for (std::size_t i = 0; i < pieces.size(); ++i)
      if (eligible(i) && (best < 0 || pieces[i].size > pieces[static_cast<std::size_t>(best)].size))
        best = static_cast<int>(i);
    return best;
  };
  auto overlapsOld = [&](const TracedRegion& piece) {
    if (CanRegionsOverlap(piece.xMin, piece.xMax, piece.yMin, piece.yMax, oldXMin, oldXEnd, oldYMin, oldYEnd) == 0)
      return false;
    bool overlap = false;
    int shared = 0;
    DoScanLineSegmentedRegionsOverlap(piece.segments.rowEnds, piece.segments.xValues, piece.xMin, piece.xMax,
                                      piece.yMin, piece.yMax, oldRows.rowEnds, oldRows.xValues, oldXMin, oldXEnd,
                                      oldYMin, oldYEnd, overlap, shared);
    return overlap;
  };
  int chosen = -1;
  const int largest = largestOf([](std::size_t) { return true; });
  if (largest >= 0) {
    const TracedRegion& l = pieces[static_cast<std::size_t>(largest)];
    const double lArea = static_cast<double>(l.xMax - l.xMin) * (l.yMax - l.yMin);
    const double zShare = s1 < 1 ? 1.0 : static_cast<double>(l.size) / s1;
    const bool cutTooLittle = areaShare(lArea) >= 0.75 && zShare >= 0.5;
    if (l.size >= 1 && !cutTooLittle) {
      if (overlapsOld(l))
        chosen = largest;
      else
        chosen = largestOf([&](std::size_t i) {
          return static_cast<int>(i) != largest && overlapsOld(pieces[i]);
        });
    }
  }
  if (chosen < 0) return writeGrownBack();
  const TracedRegion& piece = pieces[static_cast<std::size_t>(chosen)];
  ClearScratchpad(pad, width, height, xMin, xEnd, yMin, yEnd);
  WriteRegionToScratchpad(piece.segments.rowEnds, piece.segments.xValues, pad, width, height, yMin, yEnd);
  CleanUpSolidRegionInScratchpad(pad, dataLabel, width, height, xMin, xEnd, yMin, yEnd);
  return status = 0;
}

// The subregion colour test: a region of half a square inch or more is cut
// into a grid of cells of about equal pixel count (column strips first, then
// rows within each strip), and the cells' channel statistics are scored and
// compared with each other.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedColorMeasures.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ColourSizes;
using scanbed_detail::ColourStatistics;
using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::ForEachSegment;
using scanbed_detail::kDifferenceBins;
using scanbed_detail::kDifferenceOffset;
using scanbed_detail::PixelAt;
using scanbed_detail::RegionAt;

namespace {

// Walks `n` per-line pixel counts, recording a break (the line index) each
// time the running sum reaches the quota, at most one per line and at most
// `count` in all; the breaks then never decrease.
void RecordBreaks(const std::int64_t* counts, int n, std::int64_t quota, int count, int* breaks) {
  std::int64_t sum = 0;
  int recorded = 0;
  for (int line = 0; line < n; ++line) {
    sum += counts[line];
    if (sum >= quota) {
      if (recorded < count) breaks[recorded++] = line;
      sum -= quota;
    }
  }
  for (int k = 1; k < count; ++k) breaks[k] = std::max(breaks[k], breaks[k - 1]);
}

// The rows of the region's box that lie on the bed.
void BoxRows(const ScanBedAnalysis& a, const ScanBedRegion& r, int& y0, int& y1) {
  y0 = std::max(r.yMin, 0);
  y1 = std::min(r.yMax, a.rows);
}

// How a cell's statistics score.
struct CellScore {
  bool colour = false;
  bool strong = false;
};

CellScore ScoreCell(const ColourStatistics& s) {
  const int sd = s.MaxSpread(), md = s.MaxChannelMeanGap(), dd = s.MaxDifferenceMeanGap();
  CellScore c;
  if (sd < 20) {
    c.colour = md > 30 && dd > 41;
  } else if (sd > 45) {
    c.colour = true;
    c.strong = sd > 59;
  } else if (md > 30) {
    c.colour = true;
    c.strong = md > 39;
  } else if (md > 14 && dd > 41) {
    c.colour = true;
    c.strong = dd > 55;
  }
  return c;
}

}  // namespace

int ScanBedAnalysis::FindXBreaksFromScanLineSegments(int region, int count, int* breaks) {
  const ScanBedRegion* r = RegionAt(*this, region);
  if (r == nullptr || breaks == nullptr) return 0;
  const int width = r->xMax - r->xMin;
  const std::int64_t quota = RoundedValue(r->sizeInPixels / (count + 1.0));
  if (count < 1 || count >= width || quota < 1) return 0;
  // Per-column counts from the segment ends: +1 where a run starts, -1
  // past its end.
  AnalysisBuffer<std::int64_t> counts = MakeAnalysisBuffer<std::int64_t>(static_cast<std::size_t>(width) + 1);
  if (counts == nullptr) return status = -1;
  std::fill(counts.get(), counts.get() + width + 1, 0);
  int y0 = 0, y1 = 0;
  BoxRows(*this, *r, y0, y1);
  ForEachClippedSegment(r->scanLineRowEnds, r->scanLineXValues, y0, y1, std::max(r->xMin, 0),
                        std::min(r->xMax, columns), [&](int, int s, int e) {
                          ++counts[static_cast<std::size_t>(s - r->xMin)];
                          --counts[static_cast<std::size_t>(e - r->xMin)];
                        });
  for (int x = 1; x < width; ++x) counts[static_cast<std::size_t>(x)] += counts[static_cast<std::size_t>(x) - 1];
  RecordBreaks(counts.get(), width, quota, count, breaks);
  return 0;
}

int ScanBedAnalysis::FindYBreaksFromScanLineSegments(int region, int count, int** breaks, int xCount, int* xBreaks) {
  const ScanBedRegion* r = RegionAt(*this, region);
  if (r == nullptr || breaks == nullptr || xCount < 0 || (xCount > 0 && xBreaks == nullptr)) return 0;
  const int width = r->xMax - r->xMin, height = r->yMax - r->yMin;
  const std::int64_t quota = RoundedValue(r->sizeInPixels / ((count + 1.0) * (xCount + 1.0)));
  if (count < 1 || count >= height || width < 1 || quota < 1) return 0;
  AnalysisBuffer<std::int64_t> counts = MakeAnalysisBuffer<std::int64_t>(static_cast<std::size_t>(height));
  if (counts == nullptr) return status = -1;
  int y0 = 0, y1 = 0;
  BoxRows(*this, *r, y0, y1);
  for (int strip = 0; strip <= xCount; ++strip) {
    if (breaks[strip] == nullptr) continue;
    const int from = strip == 0 ? 0 : std::clamp(xBreaks[strip - 1], 0, width);
    const int to = strip == xCount ? width : std::clamp(xBreaks[strip], 0, width);
    std::fill(counts.get(), counts.get() + height, 0);
    ForEachClippedSegment(r->scanLineRowEnds, r->scanLineXValues, y0, y1, std::max(r->xMin + from, 0),
                          std::min(r->xMin + to, columns),
                          [&](int y, int s, int e) { counts[static_cast<std::size_t>(y - r->yMin)] += e - s; });
    RecordBreaks(counts.get(), height, quota, count, breaks[strip]);
  }
  return 0;
}

int ScanBedAnalysis::DetermineColorFromSubregions(int region) {
  ScanBedRegion* r = RegionAt(*this, region);
  const ColourSizes sizes(*this);
  if (!scanbed_detail::ColourBedHeld(*this) || r == nullptr || !sizes.usable || !scanbed_detail::HasSegments(*r))
    return 0;
  const double area = sizes.Area(r->sizeInPixels);
  if (area < 0.500001) return 0;

  // The grid: about N cells in the box's proportions, no more rows or
  // columns than the box can hold.
  const int width = r->xMax - r->xMin, height = r->yMax - r->yMin;
  if (width < 1 || height < 1) return 0;
  const double ratio = static_cast<double>(width) / height;
  if (ratio < 1e-6) return 0;
  const double wanted = 1.0 + std::floor(2.0 * area);
  int gridRows = RoundedValue(std::sqrt(wanted / ratio));
  int gridColumns = RoundedValue(ratio * gridRows);
  if (gridRows < 1 || gridColumns < 1) return 0;
  if (static_cast<double>(gridRows) * gridColumns < wanted) ++gridRows, ++gridColumns;
  gridRows = std::min(gridRows, height - 1);
  gridColumns = std::min(gridColumns, width - 1);
  if (gridRows < 1 || gridColumns < 1 || static_cast<std::int64_t>(gridRows) * gridColumns < 2) return 0;

  // Column breaks, then row breaks per column strip, all cleared first.
  const std::size_t cells = static_cast<std::size_t>(gridRows) * static_cast<std::size_t>(gridColumns);
  AnalysisBuffer<int> xBreaks = MakeAnalysisBuffer<int>(static_cast<std::size_t>(gridColumns));
  AnalysisBuffer<int> yBlock = MakeAnalysisBuffer<int>(cells);
  AnalysisBuffer<int*> yBreaks = MakeAnalysisBuffer<int*>(static_cast<std::size_t>(gridColumns));
  AnalysisBuffer<int> histograms = MakeAnalysisBuffer<int>(3 * 256 + 3 * kDifferenceBins);
  AnalysisBuffer<int> cellMeans = MakeAnalysisBuffer<int>(3 * cells);
  if (xBreaks == nullptr || yBlock == nullptr || yBreaks == nullptr || histograms == nullptr || cellMeans == nullptr)
    return status = -1;
  std::fill(xBreaks.get(), xBreaks.get() + gridColumns, 0);
  std::fill(yBlock.get(), yBlock.get() + cells, 0);
  for (int c = 0; c < gridColumns; ++c)
    yBreaks[static_cast<std::size_t>(c)] = yBlock.get() + static_cast<std::size_t>(c) * gridRows;
  if (FindXBreaksFromScanLineSegments(region, gridColumns - 1, xBreaks.get()) == -1) return status = -1;
  if (FindYBreaksFromScanLineSegments(region, gridRows - 1, yBreaks.get(), gridColumns - 1, xBreaks.get()) == -1)
    return status = -1;

  int* red = histograms.get();
  int* green = red + 256;
  int* blue = green + 256;
  int* rg = blue + 256;
  int* gb = rg + kDifferenceBins;
  int* br = gb + kDifferenceBins;
  int colourCells = 0;
  bool strong = false;
  std::size_t filled = 0;  // cells holding pixels, their means row by row
  for (int i = 0; i < gridRows && !strong && colourCells < 2; ++i) {
    for (int c = 0; c < gridColumns && !strong && colourCells < 2; ++c) {
      const int left = r->xMin + (c == 0 ? 0 : xBreaks[static_cast<std::size_t>(c) - 1]);
      const int right = c == gridColumns - 1 ? r->xMax : r->xMin + xBreaks[static_cast<std::size_t>(c)];
      const int* rowBreaks = yBreaks[static_cast<std::size_t>(c)];
      const int top = r->yMin + (i == 0 ? 0 : rowBreaks[i - 1]);
      const int bottom = i == gridRows - 1 ? r->yMax : r->yMin + rowBreaks[i];
      std::fill(red, red + 3 * 256 + 3 * kDifferenceBins, 0);
      int pixels = 0;
      // A cell takes the pixels left ... right of each of its segments (the
      // right bound included) when that is more than one pixel.
      ForEachSegment(r->scanLineRowEnds, r->scanLineXValues, std::max(top, 0), std::min(bottom, rows),
                     [&](int y, int s, int e) {
                       const int from = std::max({left, s, 0}), to = std::min({right, e - 1, columns - 1});
                       if (from >= to) return;
                       for (std::size_t k = PixelAt(from, y, columns); k <= PixelAt(to, y, columns); ++k) {
                         const int R = redPlane[k], G = greenPlane[k], B = bluePlane[k];
                         ++red[R], ++green[G], ++blue[B];
                         ++rg[R - G + kDifferenceOffset], ++gb[G - B + kDifferenceOffset],
                             ++br[B - R + kDifferenceOffset];
                       }
                       pixels += to - from + 1;
                     });
      // A cell without pixels has no colour and nothing to compare.
      if (pixels == 0) continue;
      ColourStatistics s;
      scanbed_detail::ChannelMeans(red, green, blue, pixels, s);
      scanbed_detail::DifferenceStatistics(rg, gb, br, pixels, s);
      const CellScore score = ScoreCell(s);
      colourCells += score.colour ? 1 : 0;
      strong = strong || score.strong;
      std::copy(s.differenceMean, s.differenceMean + 3, cellMeans.get() + 3 * filled++);
    }
  }
  if (strong || colourCells >= 2) {
    r->color = 1;
    return status = 0;
  }

  // The cells compared: how far their mean differences spread.
  if (filled == 0) return status = 0;
  const int* means = cellMeans.get();
  int range = 0, low = means[0], high = means[0];
  for (int k = 0; k < 3; ++k) {
    int kLow = means[k], kHigh = means[k];
    for (std::size_t c = 0; c < filled; ++c) {
      kLow = std::min(kLow, means[3 * c + k]);
      kHigh = std::max(kHigh, means[3 * c + k]);
    }
    range = std::max(range, kHigh - kLow);
    low = std::min(low, kLow);
    high = std::max(high, kHigh);
  }
  if (range > 55 || high - low > 55) {
    r->color = 1;
    return status = 0;
  }
  if (range >= 42) {
    // Cells more than 41 away, in some mean, from an earlier cell: the
    // farthest earlier value is the earlier minimum or maximum.
    int earlyLow[3], earlyHigh[3], apart = 0;
    for (int k = 0; k < 3; ++k) earlyLow[k] = earlyHigh[k] = means[k];
    for (std::size_t c = 1; c < filled; ++c) {
      bool far = false;
      for (int k = 0; k < 3; ++k) {
        const int v = means[3 * c + k];
        far = far || v - earlyLow[k] > 41 || earlyHigh[k] - v > 41;
      }
      apart += far ? 1 : 0;
      for (int k = 0; k < 3; ++k) {
        earlyLow[k] = std::min(earlyLow[k], means[3 * c + k]);
        earlyHigh[k] = std::max(earlyHigh[k], means[3 * c + k]);
      }
    }
    if (apart >= 2) r->color = 1;
  }
  return status = 0;
}

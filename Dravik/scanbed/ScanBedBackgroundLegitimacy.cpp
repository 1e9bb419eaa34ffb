// Which background primitives are legitimate backgrounds: where they lie
// (bed borders, nesting), how well they fill their boxes, how uniform their
// threshold range is just inside and just outside their outlines, how ragged
// the outlines are, and their areas.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::PixelAt;
using scanbed_detail::RowSpan;

namespace {

// One bin for the value 0 and eight for the powers of two from 128 down to 1.
constexpr int kRangeBins = 9;

// The threshold-range bin of a map byte: 0 for 0, k for 256 >> k, -1 for
// any other value.
int RangeBin(unsigned char v) {
  if (v == 0) return 0;
  // Clearing the lowest set bit leaves zero only for a power of two: 96 leaves 64 and is rejected.
  if ((v & (v - 1)) != 0) return -1;
  int k = 8;
  // Each halving takes one off the bin. 32 needs five halvings to reach 1, so k = 8 - 5 = 3, and
  // 256 >> 3 is 32 again.
  while (v > 1) {
    v >>= 1;
    --k;
  }
  return k;
}

// Values without a bin are dropped, so they are missing from the totals too, and shares are taken
// over the counted pixels alone.
void CountRange(int* histogram, unsigned char v) {
  const int bin = RangeBin(v);
  if (bin >= 0) ++histogram[bin];
}

// The first bound and the last bound of line y of the segments: the start
// of its first segment and the end of its last; false for a line without.
bool LineBounds(const int* ends, const int* values, int y, int& first, int& last) {
  int begin, end;
  RowSpan(ends, y, begin, end);
  // Bounds come in pairs, so fewer than two values means an empty line. Gaps between segments are
  // ignored: the values 3, 5, 9, 12 give the bounds 3 and 12, with 12 exclusive.
  if (end - begin < 2) return false;
  first = values[begin];
  last = values[end - 1];
  return true;
}

// An empty histogram gives 0 rather than a division by zero, which callers read as no uniformity
// at all.
double ShareOf(const int* histogram, int bin) {
  std::int64_t total = 0;
  for (int i = 0; i < kRangeBins; ++i) total += histogram[i];
  return total > 0 ? static_cast<double>(histogram[bin]) / static_cast<double>(total) : 0.0;
}

// The share of whichever bin is fullest, for places where no particular range is expected.
double DominantShareOf(const int* histogram) {
  return ShareOf(histogram, static_cast<int>(std::max_element(histogram, histogram + kRangeBins) - histogram));
}

}  // namespace

// Counts the map values in a band `depth` pixels wide just inside the outline, from both ends of
// each row and then of each column. Only the outermost bounds of a line matter, so holes have no
// band of their own.
int ScanBedAnalysis::CalculateWithinArray(int* rowEnds, int height, int* rowXValues, int* columnEnds, int width,
                                          int* columnYValues, RegionPrimitive* p, unsigned char* map, int* histogram,
                                          int binCount, int depth) {
  if (histogram != nullptr && binCount > 0) std::fill(histogram, histogram + binCount, 0);
  // A bin count other than 9 leaves the histogram zeroed and still reports success, so shares
  // taken from it come out as 0.
  if (binCount != kRangeBins || histogram == nullptr || p == nullptr || map == nullptr) return 0;
  if (rowEnds != nullptr && rowXValues != nullptr)
    for (int y = std::max(p->yMin, 0); y < std::min(p->yMax, height); ++y) {
      int f, l;
      if (!LineBounds(rowEnds, rowXValues, y, f, l)) continue;
      const int lo = std::max(p->xMin, 0), hi = std::min(p->xMax, width);
      // The sum is formed in 64 bits so that a large depth cannot overflow. With f = 10 and a
      // depth of 3, columns 10 to 12 are counted.
      for (int x = std::max(lo, f); x < std::min<std::int64_t>(hi, std::int64_t{f} + depth); ++x)
        CountRange(histogram, map[PixelAt(x, y, width)]);
      for (int x = static_cast<int>(std::max<std::int64_t>(lo, std::int64_t{l} - depth)); x < std::min(hi, l); ++x)
        CountRange(histogram, map[PixelAt(x, y, width)]);
    }
  if (columnEnds != nullptr && columnYValues != nullptr) {
    // Columns within `depth` of the box's left and right sides are skipped, since the row bands
    // already cover those sides. For a box from 100 to 200 and a depth of 5, columns 105 to 194
    // remain.
    const std::int64_t from = std::max<std::int64_t>(std::int64_t{p->xMin} + depth, 0);
    const std::int64_t to = std::min<std::int64_t>(std::int64_t{p->xMax} - depth, width);
    for (std::int64_t xc = from; xc < to; ++xc) {
      const int x = static_cast<int>(xc);
      int f, l;
      if (!LineBounds(columnEnds, columnYValues, x, f, l)) continue;
      const int lo = std::max(p->yMin, 0), hi = std::min(p->yMax, height);
      for (int y = std::max(lo, f); y < std::min<std::int64_t>(hi, std::int64_t{f} + depth); ++y)
        CountRange(histogram, map[PixelAt(x, y, width)]);
      for (int y = static_cast<int>(std::max<std::int64_t>(lo, std::int64_t{l} - depth)); y < std::min(hi, l); ++y)
        CountRange(histogram, map[PixelAt(x, y, width)]);
    }
  }
  return 0;
}

// The counterpart for the band just outside the outline. It visits the lines of the whole map, and
// the pixels counted may belong to any neighbour.
int ScanBedAnalysis::CalculateSurroundingArray(int* rowEnds, int height, int* rowXValues, int* columnEnds, int width,
                                               int* columnYValues, RegionPrimitive* p, unsigned char* map,
                                               int* histogram, int binCount, int depth) {
  if (histogram != nullptr && binCount > 0) std::fill(histogram, histogram + binCount, 0);
  if (binCount != kRangeBins || histogram == nullptr || p == nullptr || map == nullptr) return 0;
  if (rowEnds != nullptr && rowXValues != nullptr)
    for (int y = 0; y < height; ++y) {
      int f, l;
      if (!LineBounds(rowEnds, rowXValues, y, f, l)) continue;
      // The band stops at the map's border, so a side lying on it adds nothing. With f = 10 and a
      // depth of 4, columns 6 to 9 are counted; on the other side counting starts at l, because
      // that bound is exclusive.
      for (int x = static_cast<int>(std::max<std::int64_t>(0, std::int64_t{f} - depth)); x < std::min(width, f); ++x)
        CountRange(histogram, map[PixelAt(x, y, width)]);
      for (int x = std::max(0, l); x < std::min<std::int64_t>(width, std::int64_t{l} + depth); ++x)
        CountRange(histogram, map[PixelAt(x, y, width)]);
    }
  if (columnEnds != nullptr && columnYValues != nullptr)
    for (int x = 0; x < width; ++x) {
      int f, l;
      if (!LineBounds(columnEnds, columnYValues, x, f, l)) continue;
      for (int y = static_cast<int>(std::max<std::int64_t>(0, std::int64_t{f} - depth)); y < std::min(height, f); ++y)
        CountRange(histogram, map[PixelAt(x, y, width)]);
      for (int y = std::max(0, l); y < std::min<std::int64_t>(height, std::int64_t{l} + depth); ++y)
        CountRange(histogram, map[PixelAt(x, y, width)]);
    }
  return 0;
}

int ScanBedAnalysis::CalculateOverallPctWithin(RegionPrimitive* p, unsigned char* map, int width, int height,
                                               double& pct) {
  if (p == nullptr) {
    pct = 0.0;
    return 0;
  }
  // Asks for the share of the primitive's own background level, with no range left out.
  return CalculateOverallPctWithin(p, map, width, height, pct, -1, p->backgroundLevel);
}

int ScanBedAnalysis::CalculateOverallPctWithin(RegionPrimitive* p, unsigned char* map, int width, int height,
                                               double& pct, int excludedLevel, int targetLevel) {
  // Set first, so that the early returns below report 0 along with success.
  pct = 0.0;
  // The five-argument form passes -1: no level is left out.
  if (p == nullptr || map == nullptr || thresholdCount + 1 < 2 || excludedLevel < -1 ||
      excludedLevel > thresholdCount || targetLevel < 0 || targetLevel > thresholdCount)
    return status = 0;
  // Segments are built on demand and stay on the primitive for later calls.
  if (p->scanLineRowEnds == nullptr || p->scanLineXValues == nullptr)
    if (scanbed_detail::StoreRowSegments(*p, height) != 0) return status = -1;
  if (thresholdCount + 1 != kRangeBins) return status = 0;
  AnalysisBuffer<int> histogram = MakeAnalysisBuffer<int>(kRangeBins);
  if (histogram == nullptr) return status = -1;
  int* h = histogram.get();
  std::fill(h, h + kRangeBins, 0);
  const int lo = std::max(p->xMin, 0), hi = std::min(p->xMax, width);
  for (int y = std::max(p->yMin, 0); y < std::min(p->yMax, height); ++y) {
    int f, l;
    if (!LineBounds(p->scanLineRowEnds, p->scanLineXValues, y, f, l)) continue;
    for (int x = std::max(lo, f); x < std::min(hi, l); ++x) CountRange(h, map[PixelAt(x, y, width)]);
  }
  std::int64_t total = 0;
  // Leaving a range out of the total raises the others' shares. With counts of 80, 10 and 10, the
  // first has 0.8, or 80 / 90 = 0.89 when one of the tens is excluded.
  for (int i = 0; i < kRangeBins; ++i)
    if (i != excludedLevel) total += h[i];
  if (total > 0) pct = static_cast<double>(h[targetLevel]) / static_cast<double>(total);
  return status = 0;
}

int ScanBedAnalysis::CalculateThresholdRangePctsAndMeanRuns(RegionPrimitive* p, unsigned char* map, int width,
                                                            int height, double& withinPct, double& surroundingPct,
                                                            double& meanRuns) {
  // The three results are not written on this way out, so the caller has to preset them.
  if (p == nullptr || thresholdCount + 1 < 2 || p->backgroundLevel < 0 || p->backgroundLevel > thresholdCount)
    return status = 0;
  if (scanbed_detail::StoreRowSegments(*p, height) != 0) return status = -1;
  int* columnEnds = nullptr;
  int* columnYValues = nullptr;
  int ny = 0;
  // Passing y as x and x as y makes the row converter deliver column segments, bounded by the
  // width instead of the height.
  if (mapkit::ScanConvertOutline(p->yVertices, p->xVertices, p->vertexCount, width, columnEnds, columnYValues, ny) !=
      0)
    return status = -1;
  // From here on the column arrays are freed on each return.
  AnalysisBuffer<int> ownedEnds(columnEnds), ownedValues(columnYValues);
  // The bands are counted with thresholdCount + 1 bins, which gives empty
  // histograms for any count but 8; the buffers hold at least 9 bins.
  const int bins = thresholdCount + 1;
  const std::size_t stride = static_cast<std::size_t>(std::max(bins, kRangeBins));
  // One allocation holds three histograms side by side: the current band, the band one step
  // narrower, and their difference.
  AnalysisBuffer<int> bands = MakeAnalysisBuffer<int>(3 * stride);
  if (bands == nullptr) return status = -1;
  std::fill(bands.get(), bands.get() + 3 * stride, 0);
  int* band = bands.get();
  int* previous = band + stride;
  int* ring = band + 2 * stride;

  // The band step is the rounded mean of the cell's sides, but at least 2 pixels: sides of 8 and 9
  // give 18 / 2 = 9.
  const int m = std::max((foxelWidth + foxelHeight + 1) / 2, 2);
  const int halfW = (p->xMax - p->xMin) / 2, halfH = (p->yMax - p->yMin) / 2;
  // Up to three steps are taken while the deepest band still stays short of the box's middle. With
  // m = 8, a half width of 30 allows three steps (24) and one of 20 allows two (16); a small box
  // still gets one.
  const int steps = 3 * m < halfW && 3 * m < halfH ? 3 : 2 * m < halfW && 2 * m < halfH ? 2 : 1;
  const int level = p->backgroundLevel;
  // The best share of the bands at depths m, 2m, ... and of the rings
  // between them.
  auto bestShare = [&](bool within, auto share) {
    double best = 0.0;
    std::fill(previous, previous + kRangeBins, 0);
    for (int k = 0; k < steps; ++k) {
      const int depth = m * (k + 1);
      if (within)
        CalculateWithinArray(p->scanLineRowEnds, height, p->scanLineXValues, columnEnds, width, columnYValues, p, map,
                             band, bins, depth);
      else
        CalculateSurroundingArray(p->scanLineRowEnds, height, p->scanLineXValues, columnEnds, width, columnYValues, p,
                                  map, band, bins, depth);
      // Subtracting the narrower band leaves the ring between the two depths. This lets a
      // primitive with a blurred edge score by a uniform ring further from the outline. In the
      // first step the ring equals the band.
      for (int i = 0; i < kRangeBins; ++i) ring[i] = band[i] - previous[i];
      best = std::max({best, share(band), share(ring)});
      std::copy(band, band + kRangeBins, previous);
    }
    return best;
  };
  // Inside, the primitive's own level has to dominate; outside, any single range will do.
  withinPct = bestShare(true, [level](const int* h) { return ShareOf(h, level); });
  surroundingPct = bestShare(false, [](const int* h) { return DominantShareOf(h); });
  const std::int64_t boxWidth = std::int64_t{p->xMax} - p->xMin, boxHeight = std::int64_t{p->yMax} - p->yMin;
  // A measure of raggedness: row and column bounds over the box's perimeter. A solid 100 by 50 box
  // has 50·2 + 100·2 = 300 bounds and a perimeter of 300, which gives 1; gaps in the lines raise
  // the value.
  meanRuns = boxWidth > 0 && boxHeight > 0
                 ? static_cast<double>(p->scanLineXCount + ny) / (2.0 * static_cast<double>(boxWidth + boxHeight))
                 : 0.0;
  meanRuns = std::max(meanRuns, 1.0);
  return status = 0;
}

// Marks go into the caller's array, which is not cleared here: a primitive that arrives marked
// skips the measuring steps. The steps build on one another, first on position, then uniformity,
// then size, with the nesting rules last.
int ScanBedAnalysis::DetermineLegitimacyOfBackgrounds(RegionPrimitive** primitives, unsigned char* map, int width,
                                                      int height, bool* legitimate, int count) {
  if (primitives == nullptr || legitimate == nullptr || count < 1 || width < 1 || height < 1) return status = 0;
  const std::size_t n = static_cast<std::size_t>(count);
  AnalysisBuffer<double> fill = MakeAnalysisBuffer<double>(n), within = MakeAnalysisBuffer<double>(n),
                         surrounding = MakeAnalysisBuffer<double>(n), runs = MakeAnalysisBuffer<double>(n);
  AnalysisBuffer<int> edges = MakeAnalysisBuffer<int>(n), contains = MakeAnalysisBuffer<int>(n),
                      containedBy = MakeAnalysisBuffer<int>(n), inside = MakeAnalysisBuffer<int>(n);
  if (fill == nullptr || within == nullptr || surrounding == nullptr || runs == nullptr || edges == nullptr ||
      contains == nullptr || containedBy == nullptr || inside == nullptr)
    return status = -1;
  // Whether j lies inside i: box inside box and outline inside outline.
  auto liesInside = [&](int j, int i) {
    const RegionPrimitive* a = primitives[j];
    const RegionPrimitive* b = primitives[i];
    return a != nullptr && b != nullptr &&
           BBoxIsInsideBBox(a->xMin, a->xMax, a->yMin, a->yMax, b->xMin, b->xMax, b->yMin, b->yMax) != 0 &&
           PolygonIsInsidePolygon(a->xVertices, a->yVertices, a->vertexCount, b->xVertices, b->yVertices,
                                  b->vertexCount) != 0;
  };
  // The zeros matter later, as primitives that are skipped in step 6 keep them.
  for (int i = 0; i < count; ++i) {
    fill[i] = within[i] = surrounding[i] = runs[i] = 0.0;
    edges[i] = contains[i] = containedBy[i] = 0;
    const RegionPrimitive* p = primitives[i];
    if (p == nullptr) continue;
    const double area = static_cast<double>(std::int64_t{p->xMax} - p->xMin) * (std::int64_t{p->yMax} - p->yMin);
    fill[i] = area > 0.0 ? p->sizeInPixels / area : 0.0;
    // How many sides of the map the box reaches, from 0 to 4.
    edges[i] = (p->xMin == 0) + (p->xMax == width) + (p->yMin == 0) + (p->yMax == height);
  }
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < count; ++j) {
      if (i == j || primitives[i] == nullptr || primitives[j] == nullptr) continue;
      const RegionPrimitive* a = primitives[j];
      const RegionPrimitive* b = primitives[i];
      if (BBoxIsInsideBBox(a->xMin, a->xMax, a->yMin, a->yMax, b->xMin, b->xMax, b->yMin, b->yMax) == 0) continue;
      // For a primitive that reaches all four sides the box test is enough, and the costlier
      // outline test is skipped.
      if (edges[i] == 4 || liesInside(j, i)) {
        ++contains[i];
        ++containedBy[j];
      }
    }

  // Step 3: the border background.
  int border = -1;
  // Of several primitives reaching all four sides, the one that best fills its box wins, and the
  // first of equals.
  for (int i = 0; i < count; ++i)
    if (edges[i] == 4 && (border < 0 || fill[i] > fill[border])) border = i;
  if (border >= 0) legitimate[border] = true;
  // Step 4: nested uniform backgrounds.
  for (int i = 0; i < count; ++i)
    if (edges[i] < 4 && contains[i] == 0 && containedBy[i] >= 2 && fill[i] >= 0.852) legitimate[i] = true;
  // Step 5: whatever fills more than a quarter of a busy container goes.
  for (int i = 0; i < count; ++i) {
    // Applies to containers that lie inside another primitive and hold at least two.
    if (containedBy[i] < 1 || contains[i] < 2 || primitives[i] == nullptr) continue;
    std::int64_t sum = 0;
    int held = 0;
    for (int j = 0; j < count; ++j)
      if (j != i && liesInside(j, i)) {
        sum += primitives[j]->sizeInPixels;
        inside[held++] = j;
      }
    const int size = primitives[i]->sizeInPixels;
    // With 3000 pixels held in a container of 10000 the share is 0.3, and whatever it holds loses
    // its mark, including one given in step 4.
    if (size > 0 && static_cast<double>(sum) / size > 0.25)
      for (int k = 0; k < held; ++k) legitimate[inside[k]] = false;
  }
  // Step 6: the uniformity measures of the others.
  for (int i = 0; i < count; ++i)
    if (!legitimate[i] && primitives[i] != nullptr &&
        CalculateThresholdRangePctsAndMeanRuns(primitives[i], map, width, height, within[i], surrounding[i],
                                               runs[i]) != 0)
      return status = -1;
  // Step 7: uniform bands.
  for (int i = 0; i < count; ++i) {
    if (legitimate[i] || primitives[i] == nullptr) continue;
    // A smooth outline gives 1, and a ragged one gives less. An unmeasured primitive has runs of 0
    // and gets 0 here.
    const double r = runs[i] > 1e-6 ? 1.0 / runs[i] : 0.0;
    // A strong band inside is enough alone; otherwise the measures can make up for one another.
    // Within 0.93, surrounding 0.95 and r = 0.98 miss the first two limits but add up to 2.86 and
    // pass.
    const double bands = within[i] + surrounding[i];
    // 0.95 × 3 in double arithmetic is 2.8499999999999996, just below 2.85.
    if (within[i] >= 0.95 || bands >= 1.9 || bands + r >= 0.95 * 3) legitimate[i] = true;
    // Primitives on three or four map sides get a lower limit, but must reach it with the outline
    // measure and again with the box fill.
    if (!legitimate[i] && edges[i] > 2 && bands + r >= 2.375 && bands + fill[i] >= 2.375) legitimate[i] = true;
  }
  // Step 8: large areas of nearly one range.
  const double squareInch = std::max(static_cast<double>(xResolution) * yResolution, 1.0);
  for (int i = 0; i < count; ++i) {
    if (legitimate[i] || primitives[i] == nullptr) continue;
    // Each square inch lowers the demand by 0.01, so 20 square inches with 0.8 inside reach 1.0,
    // while the floor of 0.75 holds at any size.
    const double t = primitives[i]->sizeInPixels / squareInch / 100.0;
    if (within[i] >= 0.75 && within[i] + t >= 0.95) {
      legitimate[i] = true;
      continue;
    }
    double pct = 0.0;
    // A second chance: the share over the whole primitive can pass where its bands did not.
    if (CalculateOverallPctWithin(primitives[i], map, width, height, pct) != 0) return status = -1;
    if (pct >= 0.75 && pct + t >= 0.95) legitimate[i] = true;
  }
  // Step 9: nothing inside an illegitimate primitive is legitimate, nor is a
  // legitimate primitive holding its own range inside a legitimate one.
  for (int i = 0; i < count; ++i) {
    if (primitives[i] == nullptr) continue;
    for (int j = 0; j < count; ++j) {
      if (j == i || !liesInside(j, i)) continue;
      if (!legitimate[i]) {
        legitimate[j] = false;
        continue;
      }
      if (!legitimate[j]) continue;
      double pct = 0.0;
      // The container's range is left out, so the inner primitive is judged on the rest. If the
      // container's level has 50 pixels, its own 48 and a third 2, the share is 48 / 50 = 0.96 and
      // the mark goes.
      if (CalculateOverallPctWithin(primitives[j], map, width, height, pct, primitives[i]->backgroundLevel,
                                    primitives[j]->backgroundLevel) != 0)
        return status = -1;
      if (pct >= 0.95) legitimate[j] = false;
    }
  }
  return status = 0;
}

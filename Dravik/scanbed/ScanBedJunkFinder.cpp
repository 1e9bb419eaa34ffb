// The junk finder: specks, sparse strokes, isolated ink, marks near the
// edges of backgrounds and of the bed, strokes along a page border and
// small exposed regions, each region judged by the first test that scores;
// then rows of similar small blobs, such as punched holes, scored as a
// whole. The measures it takes of a region: its junk projection profile,
// the mean distance of its pixels to a box or to the edges of the
// backgrounds around it, and its pixels off every background band.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::ForEachSegment;
using scanbed_detail::PixelAt;

namespace {

// Sizes of 1/56.25 square inch (0.035555... sq in) or less count as small.
constexpr double kSmallInches = 0.035555555555555556;

// The lengths of the finder at one resolution.
struct JunkLimits {
  // Lengths are in pixels and areas in square pixels. At 300 dots per inch without fattening:
  // smallSide 16, minArea 128, runLimit 20, longRun 40, margin 8, near 17, blobArea 3600 and sqIn
  // 90000.
  int res;
  int smallSide, minArea, longRun, margin, near, inset, blobSide, blobArea, sqIn;
  double runLimit;
  JunkLimits(int xResolution, int yResolution, int fattenLength) {
    res = std::max((xResolution + yResolution + 1) / 2, 1);
    const double r = res;
    smallSide = std::max(1, ScanBedAnalysis::RoundedValue(0.05333333333333334 * r));
    // Fattening widens a box on both sides, so the limit grows by twice the length: 16 becomes 22
    // for a fattening of 3.
    if (fattenLength > 0) smallSide += 2 * fattenLength;
    minArea = std::max(0, ScanBedAnalysis::RoundedValue(r * r * 0.0014222222222222223));
    runLimit = std::max(0.0, 0.06666666666666667 * r);
    longRun = std::max(1, ScanBedAnalysis::RoundedValue(0.13333333333333333 * r));
    margin = std::max(1, ScanBedAnalysis::RoundedValue(0.02666666666666667 * r));
    near = 2 * margin + 1;
    // Taken off each side length of a box before the isolated ink test, so it covers a border
    // strip plus the fattening at both ends.
    inset = 2 * (std::max(1, ScanBedAnalysis::RoundedValue(0.03 * r)) + fattenLength);
    blobSide = std::max(1, ScanBedAnalysis::RoundedValue(0.375 * r));
    blobArea = std::max(1, ScanBedAnalysis::RoundedValue(0.04 * r * r));
    sqIn = res * res;
  }
};

// A score set in type order.
struct ScoreSet {
  // Indexed by region type. `scored` is kept apart from the values because the finder uses it to
  // skip later tests once one has added a score.
  double v[kRegionTypeCount] = {};
  bool scored = false;

  void Add(int type, double amount) {
    v[type] += amount;
    scored = true;
  }
  // TEXT, DRAWING, HANDWRITING and EQUATION.
  void AddFour(double amount) {
    for (int t : {TEXT, DRAWING, HANDWRITING, EQUATION}) Add(t, amount);
  }
  // The four and GRAPH.
  void AddFive(double amount) {
    AddFour(amount);
    Add(GRAPH, amount);
  }
  // Every type but JUNK and BACKGROUND.
  void AddNine(double amount) {
    for (int t = 0; t < kRegionTypeCount; ++t)
      if (t != JUNK && t != BACKGROUND) Add(t, amount);
  }
  // The set becomes junk `junk`, the five `five`, every other type 0.
  void SetJunkAndFive(double junk, double five) {
    // Replaces instead of adding, so whatever earlier tests put into the set is lost.
    for (double& x : v) x = 0.0;
    v[JUNK] = junk;
    for (int t : {TEXT, DRAWING, HANDWRITING, EQUATION, GRAPH}) v[t] = five;
    scored = true;
  }
};

// Every type `rest`, PHOTO and BACKGROUND 0, then `type` = `value`.
void RowSet(double* set, double rest, int type, double value) {
  for (int t = 0; t < kRegionTypeCount; ++t) set[t] = rest;
  // The order matters: `type` is written last, so its value holds even if it is one of the two
  // types zeroed here.
  set[PHOTO] = set[BACKGROUND] = 0.0;
  set[type] = value;
}

// Area over the square of half the perimeter. A filled square gives 0.25, the most a filled
// rectangle can reach, and a filled 1 by 10 bar gives 10 / 121 = 0.083, so the limit of 0.1 used
// by the finder separates thin or sparse shapes from compact ones. A box too small to divide by
// counts as compact.
double Compactness(double a, double b, double area) { return 2.0 * (a + b) < 2.0 ? 0.25 : area / ((a + b) * (a + b)); }

// The gap between two boxes along one axis (0 when they overlap on it).
int AxisGap(int min1, int max1, int min2, int max2) { return std::max({0, min2 - max1, min1 - max2}); }

bool Valid(ScanBedRegion** regions, int count, int index) {
  return regions != nullptr && index >= 0 && index < count && regions[index] != nullptr;
}

// The step of the sampling grid along a side.
int SampleStep(int side) { return side <= 40 ? 1 : side / 40 + 1; }

}  // namespace

// ---- Gray bands -------------------------------------------------------------

void ScanBedAnalysis::GrayBandOfBackgroundLevel(int level, int& low, int& high) const {
  // The whole gray range is the fallback when the level has no band of its own; with it no pixel
  // counts as outside.
  low = 0;
  high = 256;
  if (thresholdCount > 8 || level > thresholdCount) return;
  OwnGrayBand(level, low, high);
}

int ScanBedAnalysis::GraySpreadOutsideBand(int regionIndex, int low, int high, std::int64_t& outside,
                                           std::int64_t& spread) {
  outside = spread = 0;
  if (!Valid(regions, regionCount, regionIndex)) return 0;
  ScanBedRegion& r = *regions[regionIndex];
  if (EnsureRegionHistograms(r) == -1) return -1;
  if (r.grayHistogram == nullptr) return 0;
  // An unset bin count is read as 256, and a larger one is cut to 256.
  const int bins = r.histogramBins > 0 ? std::min(r.histogramBins, 256) : 256;
  for (int v = 0; v < bins; ++v) {
    const std::int64_t count = r.grayHistogram[v];
    if (v < low) {
      outside += count;
      // The distance is counted in levels to the nearest level of the band, whose upper end is
      // exclusive: with a band of 100 to 200, level 98 adds 2 per pixel and level 200 adds 1.
      spread += count * (low - v);
    } else if (v >= high) {
      outside += count;
      spread += count * (v - high + 1);
    }
  }
  return 0;
}

// ---- Measures ---------------------------------------------------------------

int ScanBedAnalysis::CalculateJUNKProjectionProfileInformation(int& maxPeakExtent, int& minPeakExtent,
                                                               double& meanPeakExtent, int& peakCount,
                                                               double& dataFraction, int& longestRun,
                                                               double& meanRunLength, int& transitionCount,
                                                               int regionIndex) {
  return CalculateProjectionProfileInformation(maxPeakExtent, minPeakExtent, meanPeakExtent, peakCount, dataFraction,
                                               longestRun, meanRunLength, transitionCount, regionIndex, false, false);
}

int ScanBedAnalysis::ComputeMeanEdgeDistanceEnclosingRectangle(int regionIndex, int enclosingRegionIndex,
                                                               double& meanDistance, int near, double& nearFraction) {
  // Both results stay 0 for an invalid index, for a region paired with itself and for a region
  // without pixels, so a mean of 0 can also mean that nothing was measured.
  meanDistance = nearFraction = 0.0;
  if (!Valid(regions, regionCount, regionIndex) || !Valid(regions, regionCount, enclosingRegionIndex) ||
      regionIndex == enclosingRegionIndex)
    return 0;
  const ScanBedRegion& r = *regions[regionIndex];
  const ScanBedRegion& p = *regions[enclosingRegionIndex];
  std::int64_t pixels = 0, nearCount = 0;
  double sum = 0.0;
  ForEachSegment(
      r.scanLineRowEnds, r.scanLineXValues, 0, r.scanLineRowEnds != nullptr ? rows : 0, [&](int y, int s, int e) {
        // The row's distance to the top or bottom side is the same for the whole segment, so it is
        // worked out once. Absolute values let pixels outside the box be measured too.
        const std::int64_t dy = std::min(std::llabs(std::int64_t{y} - p.yMin), std::llabs(std::int64_t{y} - p.yMax));
        for (int x = s; x < e; ++x) {
          const std::int64_t dx = std::min(std::llabs(std::int64_t{x} - p.xMin), std::llabs(std::int64_t{x} - p.xMax));
          // The nearest of the four sides counts: a pixel 12 from the left side and 5 from the top
          // adds 5.
          const std::int64_t dist = std::min(dx, dy);
          sum += static_cast<double>(dist);
          nearCount += dist <= near;
          ++pixels;
        }
      });
  if (pixels > 0) {
    meanDistance = sum / static_cast<double>(pixels);
    nearFraction = static_cast<double>(nearCount) / static_cast<double>(pixels);
  }
  return 0;
}

int ScanBedAnalysis::ComputeMeanEdgeDistanceScratchpads(unsigned char* regionPad, unsigned char* edgePad, int width,
                                                        int height, double& meanDistance, int regionIndex, int xOffset,
                                                        int yOffset, unsigned char edgeLabel, int near,
                                                        double& nearFraction, int xStep, int yStep) {
  meanDistance = nearFraction = 0.0;
  // The pad has to lie wholly on the bed, and the sum is taken in 64 bits so that a large offset
  // cannot wrap past the test.
  if (regionPad == nullptr || edgePad == nullptr || width < 1 || height < 1 || xOffset < 0 || yOffset < 0 ||
      static_cast<std::int64_t>(xOffset) + width > columns || static_cast<std::int64_t>(yOffset) + height > rows ||
      !Valid(regions, regionCount, regionIndex))
    return 0;
  xStep = std::max(xStep, 1);
  yStep = std::max(yStep, 1);
  // The edge cells of every column (their rows) and of every row (their
  // columns), each list ascending.
  std::vector<std::vector<int>> byColumn(static_cast<std::size_t>(width)), byRow(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (edgePad[PixelAt(x, y, width)] == edgeLabel) {
        // Scanning row by row appends ascending values to both kinds of list, which the binary
        // search below depends on.
        byColumn[static_cast<std::size_t>(x)].push_back(y);
        byRow[static_cast<std::size_t>(y)].push_back(x);
      }
  // The distance from v to the nearest entry of a sorted list, -1 when it
  // is empty.
  auto nearest = [](const std::vector<int>& list, int v) -> int {
    if (list.empty()) return -1;
    // The nearest entry is either the first one not below v or the one before it: for the list 3,
    // 10 and v = 5 the candidates are 5 and 2, and 2 is returned.
    const auto it = std::lower_bound(list.begin(), list.end(), v);
    int best = std::numeric_limits<int>::max();
    if (it != list.end()) best = *it - v;
    if (it != list.begin()) best = std::min(best, v - *(it - 1));
    return best;
  };
  const ScanBedRegion& r = *regions[regionIndex];
  std::int64_t sampled = 0, nearCount = 0;
  double sum = 0.0;
  ForEachClippedSegment(r.scanLineRowEnds, r.scanLineXValues, yOffset,
                        r.scanLineRowEnds != nullptr ? yOffset + height : 0, xOffset, xOffset + width,
                        [&](int y, int s, int e) {
                          const int py = y - yOffset;
                          // Sampling skips whole rows by pad row, while along a row it restarts at
                          // the beginning of each segment, so even a narrow segment on a sampled
                          // row contributes a pixel.
                          if (py % yStep != 0) return;
                          for (int x = s; x < e; x += xStep) {
                            const int px = x - xOffset;
                            if (regionPad[PixelAt(px, py, width)] != dataLabel) continue;
                            // Distance is measured straight along the pixel's own column and row,
                            // not diagonally. A pixel with no edge cell in either direction is
                            // left out of the mean and of the fraction.
                            const int down = nearest(byColumn[static_cast<std::size_t>(px)], py);
                            const int across = nearest(byRow[static_cast<std::size_t>(py)], px);
                            if (down < 0 && across < 0) continue;
                            const int dist = down < 0 ? across : across < 0 ? down : std::min(down, across);
                            sum += dist;
                            nearCount += dist <= near;
                            ++sampled;
                          }
                        });
  if (sampled > 0) {
    meanDistance = sum / static_cast<double>(sampled);
    nearFraction = static_cast<double>(nearCount) / static_cast<double>(sampled);
  }
  return 0;
}

int ScanBedAnalysis::ComputePercentNonBackgroundMultipleBackgrounds(int regionIndex, int& nonBackgroundPixels,
                                                                    double& nonBackgroundFraction,
                                                                    double& largestOverlapFraction) {
  nonBackgroundPixels = 0;
  nonBackgroundFraction = largestOverlapFraction = 0.0;
  if (!Valid(regions, regionCount, regionIndex) || (bitsPerPixel != 8 && bitsPerPixel != 24)) return 0;
  ScanBedRegion& r = *regions[regionIndex];
  // Marks the gray levels that no overlapping background claims. Backgrounds with bands 200 to 256
  // and 0 to 20 leave levels 20 to 199, whose pixels are then counted as off the backgrounds.
  bool kept[256];
  std::fill(kept, kept + 256, true);
  int largestShared = 0;
  for (int k = 0; k < regionCount; ++k) {
    const ScanBedRegion* b = regions[k];
    if (k == regionIndex || b == nullptr || b->isBackground != 1) continue;
    if (CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, b->xMin, b->xMax, b->yMin, b->yMax) != 1) continue;
    bool overlap = false;
    int shared = 0;
    status = DoScanLineSegmentedRegionsOverlap(r, *b, overlap, shared);
    if (status == -1) return -1;
    if (!overlap) continue;
    int low = 0, high = 256;
    OwnGrayBand(b->backgroundLevel, low, high);
    for (int v = std::max(low, 0); v < std::min(high, 256); ++v) kept[v] = false;
    // The largest overlap with any one background is kept, not the sum, because overlaps with
    // several backgrounds may cover the same pixels.
    largestShared = std::max(largestShared, shared);
  }
  if (EnsureRegionHistograms(r) == -1) return -1;
  if (r.grayHistogram != nullptr) {
    const int bins = r.histogramBins > 0 ? std::min(r.histogramBins, 256) : 256;
    std::int64_t count = 0;
    for (int v = 0; v < bins; ++v)
      if (kept[v]) count += r.grayHistogram[v];
    nonBackgroundPixels = static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
  }
  // An empty region keeps both fractions at 0 and avoids a division by zero.
  if (r.sizeInPixels >= 1) {
    nonBackgroundFraction = static_cast<double>(nonBackgroundPixels) / r.sizeInPixels;
    largestOverlapFraction = static_cast<double>(largestShared) / r.sizeInPixels;
  }
  return 0;
}

// ---- The finder -------------------------------------------------------------

namespace {

// Shape figures of a region: its box less the fattening for a non-solid
// region, the area that stands for its ink, the compactness and the square
// inches of the box.
struct Shape {
  double a2 = 0, b2 = 0, area = 0, compact = 0, inches = 0;
  Shape(const ScanBedRegion& r, int fattenLength, int sqIn) {
    const double w = r.xMax - r.xMin, h = r.yMax - r.yMin, f = fattenLength;
    if (r.nonsolid == 1) {
      // Takes the fattening off both ends and keeps at least one pixel. A five-vertex outline of
      // 26 by 16 with a fattening of 3 becomes 20 by 10, so its area is 200 and its compactness
      // 200 / 900 = 0.22.
      a2 = std::max(1.0, w - 2 * f);
      b2 = std::max(1.0, h - 2 * f);
      area = r.vertexCount == 5 ? a2 * b2 : 4 * f * f - f * (h + 2 * w) + r.sizeInPixels;
      area = std::max(area, 1.0);
    } else {
      a2 = w;
      b2 = h;
      area = r.sizeInPixels;
    }
    compact = Compactness(a2, b2, area);
    // Square inches of the reduced box, so 200 pixels at 300 dots per inch come to about 0.0022.
    inches = a2 * b2 / sqIn;
  }
};

// The edge-distance test of an exposed region: its pixels against the
// edges of the backgrounds and outlining regions it touches (or against
// the box of the background it lies in), scored by distance, nearness,
// compactness and size, with the border rule for large regions close to
// many edges.
int ScoreEdgeDistance(ScanBedAnalysis& a, int i, const JunkLimits& lim, const Shape& shape, ScoreSet& set) {
  ScanBedRegion* r = a.regions[i];
  const int margin = lim.margin, near = lim.near;
  // The working box is the region's box grown by `margin` and clipped to the bed; the sums are
  // 64-bit so that a large coordinate cannot overflow.
  const int gx0 = std::max(0, r->xMin - margin), gy0 = std::max(0, r->yMin - margin);
  const int gx1 = static_cast<int>(std::min<std::int64_t>(a.columns, std::int64_t{r->xMax} + margin));
  const int gy1 = static_cast<int>(std::min<std::int64_t>(a.rows, std::int64_t{r->yMax} + margin));
  const int bw = gx1 - gx0, bh = gy1 - gy0;
  if (bw <= 0 || bh <= 0 || r->vertexCount < 1) return 0;
  const std::size_t cells = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
  AnalysisBuffer<unsigned char> padA = MakeAnalysisBuffer<unsigned char>(cells);
  AnalysisBuffer<unsigned char> padB = MakeAnalysisBuffer<unsigned char>(cells);
  AnalysisBuffer<unsigned char> padC = MakeAnalysisBuffer<unsigned char>(cells);
  if (!padA || !padB || !padC) return a.status = -1;
  std::fill(padA.get(), padA.get() + cells, a.clearLabel);
  std::fill(padB.get(), padB.get() + cells, a.clearLabel);
  a.status = a.CreateInsetOffsetScratchpadFromScanLineSegments(padA.get(), r->scanLineRowEnds, r->scanLineXValues, bw,
                                                               bh, gx0, gy0, a.dataLabel, 0, 0, 0, 0);
  // Growing the region by `margin` lets a background or frame that comes close count as touched
  // even if no pixel is shared.
  a.status = a.FattenScratchpadXDirection(padA.get(), bw, bh, margin);
  a.status = a.FattenScratchpadYDirection(padA.get(), bw, bh, margin);
  for (int k = 0; k < a.regionCount; ++k) {
    ScanBedRegion* o = a.regions[k];
    if (k == i || o == nullptr || (o->isBackground != 1 && o->isOutlining != 1)) continue;
    if (a.CanRegionsOverlap(o->xMin, o->xMax, o->yMin, o->yMax, gx0, gx1, gy0, gy1) != 1) continue;
    bool touches = false;
    a.status = a.DoesRegionOverlapOffsetScratchpad(o->scanLineRowEnds, o->scanLineXValues, o->xMin, o->xMax, o->yMin,
                                                   o->yMax, padA.get(), gx0, gy0, bw, bh, a.columns, a.rows, touches);
    if (!touches) continue;
    // padC holds one neighbour at a time and is wiped for the next, while the edges found in it
    // gather in padB across all neighbours.
    a.status = a.ClearScratchpad(padC.get(), bw, bh);
    a.status = a.CreateOffsetScratchpadFromScanLineSegments(padC.get(), o->scanLineRowEnds, o->scanLineXValues, bw, bh,
                                                            gx0, gy0, a.dataLabel);
    a.status = a.FindEdgesWithinScratchpad(padC.get(), padB.get(), bw, bh, a.dataLabel, a.dataLabel);
  }
  // A side of the box on the bed's edge is an edge too.
  for (int y = 0; y < bh; ++y) {
    if (gx0 == 0) padB[PixelAt(0, y, bw)] = a.dataLabel;
    if (gx1 == a.columns) padB[PixelAt(bw - 1, y, bw)] = a.dataLabel;
  }
  for (int x = 0; x < bw; ++x) {
    if (gy0 == 0) padB[PixelAt(x, 0, bw)] = a.dataLabel;
    if (gy1 == a.rows) padB[PixelAt(x, bh - 1, bw)] = a.dataLabel;
  }
  const std::size_t edgePixels = static_cast<std::size_t>(std::count(padB.get(), padB.get() + cells, a.dataLabel));

  const int p = r->parentRegionIndex;
  // The parent index is read from the region itself; FindJunk swaps in another parent for the
  // length of this call when the region lies partly on it.
  const bool boxOfBackground = Valid(a.regions, a.regionCount, p) && p != i && a.regions[p]->isBackground == 1;
  auto insideBackgroundBox = [&]() {
    const ScanBedRegion& b = *a.regions[p];
    return a.BBoxIsInsideBBox(r->xMin, r->xMax, r->yMin, r->yMax, b.xMin, b.xMax, b.yMin, b.yMax) == 1;
  };
  double d = 0.0, n = 0.0;
  // The box of the background stands in for its edges when its outline has five vertices or when
  // no edge cell was found near the region. Otherwise the distances come from the edge cells in
  // padB, sampled on a grid that gets coarser for sides over 40.
  if (boxOfBackground && insideBackgroundBox() && (a.regions[p]->vertexCount == 5 || edgePixels == 0)) {
    if (a.ComputeMeanEdgeDistanceEnclosingRectangle(i, p, d, near, n) == -1) return -1;
  } else if (a.ComputeMeanEdgeDistanceScratchpads(padA.get(), padB.get(), bw, bh, d, i, gx0, gy0, a.dataLabel, near, n,
                                                  SampleStep(bw), SampleStep(bh)) == -1) {
    return -1;
  }

  // Little of it lies off every background band, or little of it on any
  // one background.
  bool offBands = false;
  // Kept as a deferred test because it compares the region with the backgrounds one after another;
  // just the thin shapes in two of the branches below need it.
  auto percentTest = [&]() -> int {
    int count = 0;
    double fraction = 0.0, overlap = 0.0;
    if (a.ComputePercentNonBackgroundMultipleBackgrounds(i, count, fraction, overlap) == -1) return -1;
    offBands = fraction < 0.2 || overlap < 0.9;
    return 0;
  };
  const double compact = shape.compact, inches = shape.inches;
  const bool small = inches <= kSmallInches;
  // d is the mean distance to an edge and n the share of pixels within `near` of one. This half
  // handles regions that are far on average and so asks n, size and thinness for further evidence.
  if (d > near) {
    if (n < 0.4) {
      // With few pixels near an edge, a region scores only if it is thin, at most three times
      // `near` away, and passes the percent test.
      if (compact <= 0.1 && d <= 3.0 * near) {
        if (percentTest() == -1) return -1;
        if (offBands) {
          set.Add(JUNK, 1.0);
          set.AddFour(0.1);
        }
      }
    } else if (small) {
      // A small region with at least 0.4 of its pixels near an edge needs no further test; being
      // thin adds a whole point of junk.
      set.Add(JUNK, compact > 0.1 ? 0.6 : 1.6);
      set.AddFour(0.1);
    } else if (n < 0.5) {
      if (compact <= 0.1) {
        if (percentTest() == -1) return -1;
        if (offBands) {
          set.Add(JUNK, 1.3);
          set.AddFour(0.1);
        }
      }
    } else {
      // The border rule: near the background's edge over much of its
      // length, less so the farther it lies and the longer it runs along
      // one bed edge.
      double s = n - 0.025 * d / near;
      if (r->scanBedEdgeCount == 1) {
        const int W = a.columns, H = a.rows;
        int t = 0;
        // t is how far the region reaches, the least of its extent away from the touched edge and
        // its extents measured from the two ends of that edge.
        if (r->againstLeftEdge)
          t = std::min({r->xMax, H - r->yMin, r->yMax});
        else if (r->againstRightEdge)
          t = std::min({W - r->xMin, H - r->yMin, r->yMax});
        else if (r->againstBottomEdge)
          t = std::min({H - r->yMin, W - r->xMin, r->xMax});
        else if (r->againstTopEdge)
          t = std::min({r->yMax, W - r->xMin, r->xMax});
        // The integer quotient t / near costs 0.0125 a step: with near = 17 and t = 340 that is 20
        // steps or 0.25, so n = 0.7 and d = 34 fall from 0.65 to 0.40 and miss the limit of 0.5.
        s -= 0.025 * (t / near) * 0.5;
      }
      bool borderSet = false;
      if (inches < 1.0) {
        borderSet = s >= 0.5;
      } else if (s >= 0.5 && boxOfBackground) {
        // From one square inch up, the distance to the parent's box is taken as a second opinion,
        // and a region without a background parent gets no score here.
        double d2 = 0.0, n2 = 0.0;
        if (a.ComputeMeanEdgeDistanceEnclosingRectangle(i, p, d2, near, n2) == -1) return -1;
        if (r->scanBedEdgeCount > 1) {
          // For a region on several bed edges the distance is divided and the near share
          // multiplied by their number, which makes the limit easier to reach.
          d2 /= r->scanBedEdgeCount;
          n2 *= r->scanBedEdgeCount;
        }
        if (n2 - 0.025 * d2 / near >= 0.5) {
          set.AddNine(0.2);
          set.Add(JUNK, 1.2);
        } else {
          // If the box does not confirm it, size counts against the region: four square inches
          // take 0.1 off s.
          borderSet = s - 0.025 * inches >= 0.5;
        }
      }
      if (borderSet) {
        if (compact > 0.1) {
          set.AddNine(0.2);
          set.Add(JUNK, 1.2);
        } else {
          // A thin shape discards the other scores in the set, where a compact one adds to them.
          set.SetJunkAndFive(1.5, 0.2);
        }
      }
    }
  } else if (!small) {
    // Here the region hugs an edge on average. Both sizes score as junk, with more for small
    // regions and more again for thin ones.
    if (compact > 0.1) {
      set.Add(JUNK, 1.1);
      set.AddNine(0.1);
    } else {
      set.SetJunkAndFive(2.5, 0.1);
    }
  } else {
    set.Add(JUNK, compact > 0.1 ? 1.6 : 2.6);
    set.AddFour(0.1);
  }
  return 0;
}

// The page-border test of a non-solid region on background p: the region
// drawn over the background in a box grown by `near`; a stroke that lies
// along the background's edge (its pixels inside the background near the
// outside, those outside near the inside) scores.
int ScorePageBorderStroke(ScanBedAnalysis& a, int i, int p, const JunkLimits& lim, const Shape& shape, ScoreSet& set) {
  ScanBedRegion* r = a.regions[i];
  const ScanBedRegion& background = *a.regions[p];
  const int near = lim.near;
  int foreground = 0, backgrounds = 0;
  if (a.CalculateNumberOfForegroundPixels(i, foreground, backgrounds) == -1) return -1;
  const double perimeter = 2.0 * (shape.a2 + shape.b2);
  // Twice the area over the perimeter is close to the mean width of a stroke: a filled bar of 300
  // by 6 gives 3600 / 612 = 5.9.
  const double foregroundRatio = perimeter < 1.0 ? 0.0 : 2.0 * foreground / perimeter;
  // A compact region with much foreground, as wide as `near` or wider and on fewer than two
  // backgrounds, is no stroke and leaves without a score.
  if (shape.compact > 0.1 && static_cast<double>(foreground) / lim.sqIn > kSmallInches && foregroundRatio >= near &&
      backgrounds < 2)
    return 0;
  const int gx0 = std::max(0, r->xMin - near), gy0 = std::max(0, r->yMin - near);
  const int gx1 = static_cast<int>(std::min<std::int64_t>(a.columns, std::int64_t{r->xMax} + near));
  const int gy1 = static_cast<int>(std::min<std::int64_t>(a.rows, std::int64_t{r->yMax} + near));
  const int bw = gx1 - gx0, bh = gy1 - gy0;
  // A region outside the bed or without area has nothing to measure; the
  // others are still judged.
  if (bw <= 0 || bh <= 0) return 0;
  const std::size_t cells = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(cells);
  if (!pad) return a.status = -1;
  const unsigned char clear = a.clearLabel, data = a.dataLabel, mark = a.secondLabel, parked = a.thirdLabel;
  std::fill(pad.get(), pad.get() + cells, clear);
  // The region goes in first as `mark`, because the pass over the background tells shared cells
  // apart by finding that label.
  a.status = a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), r->scanLineRowEnds, r->scanLineXValues, bw, bh,
                                                          gx0, gy0, mark);
  ForEachClippedSegment(background.scanLineRowEnds, background.scanLineXValues, gy0,
                        background.scanLineRowEnds != nullptr ? gy1 : 0, gx0, gx1, [&](int y, int s, int e) {
                          unsigned char* row = pad.get() + PixelAt(0, y - gy0, bw);
                          // After this pass the pad has four states: `data` for region on
                          // background, `mark` for region off it, `parked` for background alone
                          // and `clear` for neither.
                          for (int x = s; x < e; ++x) row[x - gx0] = row[x - gx0] == mark ? data : parked;
                        });

  // The distance from (x, y) along its row and column to a cell `stop`
  // accepts; a box side on the bed's edge counts as such a cell just past
  // the border when `bedEdges` is set. -1 when there is none.
  auto distance = [&](int x, int y, auto stop, bool bedEdges) {
    // Walks left, right, up and down in turn and keeps the shortest distance; -1 serves as the
    // start value and as the answer when no walk succeeds.
    int best = -1;
    auto take = [&best](int dist) {
      if (best < 0 || dist < best) best = dist;
    };
    int k = x - 1;
    while (k >= 0 && !stop(pad[PixelAt(k, y, bw)])) --k;
    if (k >= 0)
      take(x - k);
    else if (bedEdges && gx0 == 0)
      take(x + 1);
    k = x + 1;
    while (k < bw && !stop(pad[PixelAt(k, y, bw)])) ++k;
    if (k < bw)
      take(k - x);
    else if (bedEdges && gx1 == a.columns)
      take(bw - x);
    k = y - 1;
    while (k >= 0 && !stop(pad[PixelAt(x, k, bw)])) --k;
    if (k >= 0)
      take(y - k);
    else if (bedEdges && gy0 == 0)
      take(y + 1);
    k = y + 1;
    while (k < bh && !stop(pad[PixelAt(x, k, bw)])) ++k;
    if (k < bh)
      take(k - y);
    else if (bedEdges && gy1 == a.rows)
      take(bh - y);
    return best;
  };
  // The two tests are complementary: cells inside the background look for the outside, cells
  // outside it look for the inside, so the distance is that to the background's border from either
  // side.
  auto outsideBackground = [clear, mark](unsigned char c) { return c == clear || c == mark; };
  auto onBackground = [data, parked](unsigned char c) { return c == data || c == parked; };
  const int xStep = SampleStep(bw), yStep = SampleStep(bh);
  std::int64_t sampled = 0, found = 0, nearCount = 0;
  double sum = 0.0;
  for (int y = 0; y < bh; y += yStep)
    for (int x = 0; x < bw; x += xStep) {
      const unsigned char c = pad[PixelAt(x, y, bw)];
      if (c != data && c != mark) continue;
      ++sampled;
      // The bed's edge counts as the outside for cells on the background. It cannot count for
      // cells off it, since no background lies beyond the bed.
      const int dist = c == data ? distance(x, y, outsideBackground, true) : distance(x, y, onBackground, false);
      if (dist < 0) continue;
      ++found;
      sum += dist;
      nearCount += dist <= near;
    }
  const double F = sampled > 0 ? static_cast<double>(found) / static_cast<double>(sampled) : 0.0;
  // If no border was found the distance is set by the size of the bed, which keeps the zero share
  // and the large mean from passing as near.
  const double d = found > 0 ? sum / static_cast<double>(found) : static_cast<double>(a.columns) + a.rows - 2;
  const double n = found > 0 ? static_cast<double>(nearCount) / static_cast<double>(found) : 0.0;
  // Three quarters of the sampled cells must see the border, at a mean distance within `near`,
  // with at least 0.4 of those within `near` themselves.
  if (F >= 0.75 && d <= near && n >= 0.4) {
    set.Add(JUNK, 1.2);
    set.AddNine(0.2);
  }
  return 0;
}

// Rows of similar small non-solid blobs along the text direction of the
// first: punched holes and the like as junk, text rows as text.
int FindRowsOfSimilarBlobs(ScanBedAnalysis& a, const JunkLimits& lim) {
  const int count = a.regionCount;
  std::vector<char> candidate(static_cast<std::size_t>(count), 0);
  std::vector<double> uStart(static_cast<std::size_t>(count), 0.0), vStart(static_cast<std::size_t>(count), 0.0);
  for (int i = 0; i < count; ++i) {
    const ScanBedRegion* r = a.regions[i];
    if (r == nullptr) continue;
    const int w = r->xMax - r->xMin, h = r->yMax - r->yMin;
    // A degenerate box cannot be a blob.
    if (w < 1 || h < 1) continue;
    const double ratio = static_cast<double>(h) / w;
    // A blob is non-solid, at most twice as long as wide, and no side exceeds blobSide, which is
    // three eighths of an inch.
    if (ratio < 0.5 || ratio > 2.0 || w > lim.blobSide || h > lim.blobSide || r->nonsolid != 1) continue;
    int longest = 0, runs = 0;
    double meanRun = 0.0;
    a.status = a.CalculateRunLengthInformation(longest, meanRun, runs, i);
    if (a.status == -1) return -1;
    // A long mean run alone does not rule a region out; it must also have an overlong run or more
    // runs than width plus height.
    if (meanRun > lim.runLimit / 2 && (longest > lim.longRun || runs > w + h)) continue;
    candidate[static_cast<std::size_t>(i)] = 1;
    const double t = std::tan(r->skew);
    // The top left corner in axes turned by the region's own skew, so that blobs lined up along a
    // skewed page get matching starts.
    uStart[static_cast<std::size_t>(i)] = r->xMin + t * r->yMin;
    vStart[static_cast<std::size_t>(i)] = r->yMin - t * r->xMin;
  }

  std::vector<int> members;
  for (int i = 0; i < count; ++i) {
    if (!candidate[static_cast<std::size_t>(i)]) continue;
    const ScanBedRegion& first = *a.regions[i];
    // Orientations 0 and 180 compare spans along x, so the members found lie above or below one
    // another once skew is allowed for; the other orientations compare spans along y.
    const bool alongU = first.orientation % 180 == 0;
    auto span = [&](int k, double& s, double& e) {
      const ScanBedRegion& q = *a.regions[k];
      s = alongU ? uStart[static_cast<std::size_t>(k)] : vStart[static_cast<std::size_t>(k)];
      e = s + (alongU ? q.xMax - q.xMin : q.yMax - q.yMin);
    };
    double s0 = 0, e0 = 0;
    span(i, s0, e0);
    members.assign(1, i);
    // Members must overlap the span of the first blob, not that of one another. Earlier indices
    // need no look, since they have already had their turn as first.
    for (int j = i + 1; j < count; ++j) {
      if (!candidate[static_cast<std::size_t>(j)]) continue;
      double s = 0, e = 0;
      span(j, s, e);
      // The tolerance stops spans that merely touch from counting as overlapping after
      // floating-point arithmetic.
      if (s < e0 - 0.000001 && e > s0 + 0.000001) members.push_back(j);
    }
    if (members.size() == 1) {
      candidate[static_cast<std::size_t>(i)] = 0;
      continue;
    }
    const int m = static_cast<int>(members.size());
    double total = 0.0;
    for (int k : members) total += a.regions[k]->sizeInPixels;
    const int mean = ScanBedAnalysis::RoundedValue(total / m);
    double squares = 0.0;
    for (int k : members) squares += std::pow(static_cast<double>(a.regions[k]->sizeInPixels) - mean, 2);
    const int sd = ScanBedAnalysis::RoundedValue(std::sqrt(squares / m));
    // Sizes must be alike: 90, 100 and 110 have mean 100 and a rounded deviation of 8, and 100 is
    // well above 18.6. If they are not, just the first blob is dropped and the others may still
    // form a row of their own.
    if (mean < 2.33 * sd) {
      candidate[static_cast<std::size_t>(i)] = 0;
      continue;
    }
    double set[kRegionTypeCount];
    // The fallback if none of the cases below applies: equal weights except for PHOTO and
    // BACKGROUND, which stay 0.
    RowSet(set, 0.1, JUNK, 0.1);  // neutral
    std::int64_t edgeGaps = 0;
    for (int k : members) {
      const ScanBedRegion& q = *a.regions[k];
      // The gap of a member is the distance from its box to the nearest bed edge; the mean of
      // these gaps decides the second case.
      edgeGaps += std::min({q.xMin, a.columns - q.xMax, q.yMin, a.rows - q.yMax});
    }
    auto insideBackground = [&](const ScanBedRegion& q) {
      const int p = q.parentRegionIndex;
      if (!Valid(a.regions, a.regionCount, p) || a.regions[p]->isBackground != 1) return false;
      const ScanBedRegion& b = *a.regions[p];
      return a.BBoxIsInsideBBox(q.xMin, q.xMax, q.yMin, q.yMax, b.xMin, b.xMax, b.yMin, b.yMax) == 1 &&
             (b.vertexCount == 5 || a.PolygonIsInsidePolygon(q.xVertices, q.yVertices, q.vertexCount, b.xVertices,
                                                             b.yVertices, b.vertexCount) == 1);
    };
    if (m >= 3 && m <= 5 && mean > lim.blobArea) {
      // Three to five large blobs score by size, so a mean of twice blobArea gives 0.3.
      RowSet(set, 0.1, JUNK, 0.15 * mean / lim.blobArea);
    } else if (edgeGaps / m <= lim.near) {
      // Near the bed edge the score grows with the length of the row: four members give 1.5.
      RowSet(set, 0.1, JUNK, (m - 1) * 0.5);
    } else if (std::all_of(members.begin(), members.end(), [&](int k) { return insideBackground(*a.regions[k]); })) {
      // Largest and smallest width plus height among the members, used to judge how even the row
      // is.
      int largest = 0, smallest = std::numeric_limits<int>::max();
      for (int k : members) {
        const ScanBedRegion& q = *a.regions[k];
        largest = std::max(largest, q.xMax - q.xMin + q.yMax - q.yMin);
        smallest = std::min(smallest, q.xMax - q.xMin + q.yMax - q.yMin);
      }
      // Irregular needs both a wide spread of areas and a largest box that is still bigger than
      // the smallest after division by the root of m - 1; with five members the largest must be
      // over twice the smallest.
      const bool irregular =
          mean * 0.5 < 2.33 * sd && ScanBedAnalysis::RoundedValue(largest / std::sqrt(m - 1.0)) > smallest;
      if (!irregular) {
        // Each member's smallest distance, top to top (or left to left for
        // text set sideways), to any other member of the row.
        const bool tops = first.orientation % 180 == 0;
        const int side = tops ? first.yMax - first.yMin : first.xMax - first.xMin;
        const int limit =
            std::max(ScanBedAnalysis::RoundedValue(10.0 * side / lim.res), ScanBedAnalysis::RoundedValue(lim.res));
        std::vector<int> kept;
        for (int k : members) {
          // The starting value exceeds any real gap, so the first other member replaces it.
          std::int64_t gap = std::numeric_limits<std::int64_t>::max();
          for (int o : members)
            if (o != k) {
              const std::int64_t diff = tops ? std::int64_t{a.regions[k]->yMin} - a.regions[o]->yMin
                                             : std::int64_t{a.regions[k]->xMin} - a.regions[o]->xMin;
              gap = std::min(gap, diff < 0 ? -diff : diff);
            }
          if (gap <= limit) kept.push_back(k);
        }
        if (kept.size() > 1) {
          // Members dropped for lying too far off stay candidates and can join a row that starts
          // at a later index.
          members = kept;
          RowSet(set, 0.1, TEXT, (static_cast<double>(kept.size()) - 1) * 0.5);
        }
      }
    }
    a.status =
        a.EnsureUnityPValueAssigned(set[JUNK], set[TEXT], set[PHOTO], set[DRAWING], set[HANDWRITING], set[CARTOON],
                                    set[TABLE], set[GRAPH], set[BUSINESSGRAPHIC], set[BACKGROUND], set[EQUATION]);
    // Normalised once for the row; every member gets the same values.
    for (int k : members) {
      for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(*a.regions[k], t) += set[t];
      // Retires the members even when the set was neutral, so no region is scored in two rows.
      candidate[static_cast<std::size_t>(k)] = 0;
    }
  }
  return a.status = 0;
}

}  // namespace

// Scores the regions in index order and adds what it finds to their type probabilities, then hands
// over to the row search. The first tests are skipped once one has scored; the page-border test
// may still add to a weak junk score. Region types are not changed here, and -1 ends the run with
// the earlier regions already scored.
int ScanBedAnalysis::FindJunk() {
  if (regions == nullptr || regionCount < 1 || columns < 1 || rows < 1) return status = 0;
  const int W = columns, H = rows;
  const JunkLimits lim(xResolution, yResolution, spacingMargin);
  const int near = lim.near;

  for (int i = 0; i < regionCount; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr) continue;
    // The flags are renewed for the whole list before scoring, as the edge tests below divide by
    // their count or branch on it.
    r->againstLeftEdge = r->xMin == 0;
    r->againstRightEdge = r->xMax == W;
    r->againstTopEdge = r->yMin == 0;
    r->againstBottomEdge = r->yMax == H;
    r->scanBedEdgeCount = r->againstLeftEdge + r->againstRightEdge + r->againstTopEdge + r->againstBottomEdge;
  }

  for (int i = 0; i < regionCount; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr) continue;
    const int w = r->xMax - r->xMin, h = r->yMax - r->yMin;
    const int edges = r->scanBedEdgeCount;
    ScoreSet set;

    // The projection figures, taken once when a test needs them.
    int maxE = 0, minE = 0, peaks = 0, longest = 0, transitions = 0;
    double meanE = 0.0, fraction = 0.0, meanRun = 0.0;
    bool measured = false;
    auto measure = [&]() -> int {
      // The flag makes the profile run at most once per region, and a region that no test asks
      // about does not pay for it.
      if (measured) return 0;
      measured = true;
      return CalculateJUNKProjectionProfileInformation(maxE, minE, meanE, peaks, fraction, longest, meanRun,
                                                       transitions, i);
    };

    // Specks.
    if (w <= lim.smallSide && h <= lim.smallSide) {
      if (measure() == -1) return -1;
      // Box size admits a candidate, but the ink decides: at 300 dots per inch 256 pixels with a
      // data fraction of 0.5 come to 128, which just passes.
      if (RoundedValue(r->sizeInPixels * fraction) <= lim.minArea) {
        set.Add(JUNK, 0.5);
        set.AddFive(0.1);
      }
    }

    // Sparse strokes.
    if (!set.scored && r->nonsolid == 1 && r->textLineCount == 0) {
      if (measure() == -1) return -1;
      const int divisor = r->orientation % 180 == 0 ? h : w;
      // The largest peak extent as a share of the box height for orientations 0 and 180, of its
      // width otherwise. Regions on a bed edge are allowed 0.2 instead of 0.05.
      const double ext = divisor < 1 ? 1.0 : static_cast<double>(maxE) / divisor;
      if (fraction <= 0.15 && meanRun < lim.runLimit && longest <= lim.longRun && ext <= (edges > 0 ? 0.2 : 0.05)) {
        set.Add(JUNK, 0.5);
        set.AddFive(0.1);
      }
    }

    // Isolated ink: little gray off the region's band and no other region
    // within half its inset perimeter.
    if (!set.scored && (bitsPerPixel == 8 || bitsPerPixel == 24)) {
      int low = 0, high = 256;
      GrayBandOfBackgroundLevel(r->backgroundLevel, low, high);
      std::int64_t outside = 0, distance = 0;
      if (GraySpreadOutsideBand(i, low, high, outside, distance) == -1) return -1;
      // Dividing the summed distance by 128 turns it into an equivalent number of pixels that are
      // 128 levels off the band, so it can be compared with areas.
      const std::int64_t spread = RoundedValue(static_cast<double>(distance) * 0.0078125);
      const std::int64_t a = std::max(0, w - lim.inset), b = std::max(0, h - lim.inset);
      // Kept at 1 or more, because the inset can use up a small box entirely and A is a divisor.
      const double A = static_cast<double>(std::max<std::int64_t>(1, a * b));
      if (A < lim.minArea || outside / A < 0.1 || spread / A < 0.025) {
        bool nearOther = false;
        // If hardly anything lies off the band, the neighbours are not looked at and the region
        // counts as isolated straight away.
        if (spread > 0 || outside >= lim.minArea / 2 || outside / A >= 0.7) {
          // Half the sum of the inset sides, rounded up: 40 and 20 give a reach of 30. The gap
          // compared with it is the sum of the gaps along x and y, and 0 for overlapping boxes.
          const std::int64_t reach = (a + b + 1) / 2;
          for (int k = 0; k < regionCount && !nearOther; ++k) {
            const ScanBedRegion* q = regions[k];
            if (k == i || q == nullptr || q->isBackground == 1) continue;
            std::int64_t gap = 0;
            if (CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, q->xMin, q->xMax, q->yMin, q->yMax) != 1)
              gap = std::int64_t{AxisGap(r->xMin, r->xMax, q->xMin, q->xMax)} +
                    AxisGap(r->yMin, r->yMax, q->yMin, q->yMax);
            nearOther = gap <= reach;
          }
        }
        if (!nearOther && spread <= lim.minArea) {
          set.AddFive(0.1);
          set.Add(JUNK, 0.5);
          // The bonuses add up: with minArea 128, a spread of 100 ends at 0.5, 60 at 1.0, 30 at
          // 2.0 and 10 at 4.0.
          if (spread <= lim.minArea / 2) set.Add(JUNK, 0.5);
          if (spread <= lim.minArea / 4) set.Add(JUNK, 1.0);
          if (spread <= lim.minArea / 8) set.Add(JUNK, 2.0);
          // The quotient counts whole square inches, so a region smaller than one adds nothing.
          if (lim.sqIn >= 1) set.Add(JUNK, 0.1 * (r->sizeInPixels / lim.sqIn));
        }
      }
    }

    const Shape shape(*r, spacingMargin, lim.sqIn);
    const bool compactLarge = shape.compact > 0.1 && shape.inches > kSmallInches;

    // Enclosure: a region on a background it lies well inside, or on
    // nothing, is enclosed; one touching the bed or lying across a
    // background's edge is exposed.
    const int parent = r->parentRegionIndex;
    bool exposed = true;
    if (!set.scored) {
      bool enclosed = false;
      if (edges < 1 && r->isBackground != 1) {
        // A region without a usable parent lies on nothing and counts as enclosed.
        if (parent == i || !Valid(regions, regionCount, parent)) {
          enclosed = true;
        } else {
          const ScanBedRegion& p = *regions[parent];
          // The parent's box is shrunk by `margin` first, so a region close to its edge is
          // exposed. The polygon test is costlier and runs only for outlines without five
          // vertices.
          enclosed = p.isBackground == 1 &&
                     BBoxIsInsideBBox(r->xMin, r->xMax, r->yMin, r->yMax, p.xMin + lim.margin, p.xMax - lim.margin,
                                      p.yMin + lim.margin, p.yMax - lim.margin) == 1 &&
                     (p.vertexCount == 5 || PolygonIsInsidePolygon(r->xVertices, r->yVertices, r->vertexCount,
                                                                   p.xVertices, p.yVertices, p.vertexCount) == 1);
        }
      }
      exposed = !enclosed;
      bool testEdges = true;
      if (enclosed && compactLarge) {
        // A compact region of some size well inside its background is not measured against edges
        // at all.
        testEdges = false;
      } else if (enclosed) {
        // A background or outlining region the region lies partly on makes
        // it exposed, measured against that one for the time of the test.
        for (int k = 0; k < regionCount; ++k) {
          const ScanBedRegion* o = regions[k];
          if (k == i || k == parent || o == nullptr || (o->isBackground != 1 && o->isOutlining != 1)) continue;
          if (CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, o->xMin, o->xMax, o->yMin, o->yMax) != 1) continue;
          bool overlap = false;
          int shared = 0;
          status = DoScanLineSegmentedRegionsOverlap(*r, *o, overlap, shared);
          if (status == -1) return -1;
          // Sharing fewer pixels than the region has means it lies across the other's border; a
          // region wholly on the other stays enclosed.
          if (overlap && shared < r->sizeInPixels) {
            r->parentRegionIndex = k;
            exposed = true;
            break;
          }
        }
      }
      if (testEdges && exposed && (shape.compact <= 0.1 || shape.inches <= kSmallInches)) {
        if (ScoreEdgeDistance(*this, i, lim, shape, set) == -1) {
          // The borrowed parent has to be put back on the error path too, or the region would keep
          // a wrong one.
          r->parentRegionIndex = parent;
          return -1;
        }
      }
      r->parentRegionIndex = parent;
    }

    // Page-border strokes.
    if (r->nonsolid == 1 && r->isBackground == 0 && set.v[JUNK] < 0.999999) {
      // Region 0 is tried as the background when the parent index is not usable, and the next test
      // refuses it if it is no background.
      const int p = Valid(regions, regionCount, parent) ? parent : 0;
      if (Valid(regions, regionCount, p) && regions[p]->isBackground == 1) {
        if (ScorePageBorderStroke(*this, i, p, lim, shape, set) == -1) return -1;
      }
    }

    // Small exposed regions.
    if (!set.scored && exposed && r->nonsolid == 0) {
      double density = static_cast<double>(r->sizeInPixels) / lim.sqIn;
      // A region on two bed edges counts half its size, so corner pieces qualify as small more
      // readily.
      if (edges > 0) density /= edges;
      if (density <= kSmallInches) {
        set.Add(JUNK, 1.6);
        set.Add(PHOTO, 0.2);
        set.Add(DRAWING, 0.2);
        for (int t : {TEXT, HANDWRITING, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC, EQUATION}) set.Add(t, 0.1);
      } else if (Valid(regions, regionCount, parent) && parent != i && regions[parent]->isBackground == 1 &&
                 BBoxIsInsideBBox(r->xMin, r->xMax, r->yMin, r->yMax, regions[parent]->xMin, regions[parent]->xMax,
                                  regions[parent]->yMin, regions[parent]->yMax) == 1) {
        double d = 0.0, n = 0.0;
        if (ComputeMeanEdgeDistanceEnclosingRectangle(i, parent, d, near, n) == -1) return -1;
        if (edges > 1) {
          d /= edges;
          n *= edges;
        }
        bool mild = d <= near;
        if (d > near && n >= 0.5) {
          set.Add(JUNK, 1.2);
          set.AddNine(0.2);
        } else if (d > near) {
          // Half the distance, lowered when many pixels are near and raised for larger regions.
          // With near = 17, d = 30, n = 0.3 and a density of 0.0711, q is 15 / 1.2 = 12.5 and the
          // region scores mildly.
          double q = d * 0.5;
          if (4 * n > 0.000001) q /= 4 * n;
          if (density / 0.07111111111111111 > 0.000001) q *= density / 0.07111111111111111;
          mild = q <= near;
        }
        if (mild) {
          set.Add(JUNK, 1.1);
          set.AddNine(0.1);
        }
      }
    }

    // Regions that no test scored keep their probabilities as they were.
    if (set.scored && AddScoreSet(*r, set.v) == -1) return -1;
  }

  // Runs last and looks at the whole list, so a blob already scored above can gain a row score on
  // top.
  return FindRowsOfSimilarBlobs(*this, lim);
}

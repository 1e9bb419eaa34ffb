// Clean-up of the background primitives of the segmentation: narrow strips
// shaved off, pixels far from a background's colour released and transition
// pixels claimed, the background a primitive lies on, the outlining test,
// messy backgrounds cut apart and bordering marks merged into their
// backgrounds; and the dominant peak of a histogram.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <cstring>
#include <utility>
#include <vector>

#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::OwnedRows;
using scanbed_detail::TracedRegion;
using scanbed_detail::PixelAt;
using scanbed_detail::StoreRowSegments;

namespace {

// The segments a step needs: stored ones are kept, missing ones rebuilt.
int EnsureRowSegments(RegionPrimitive& p, int rows) {
  // Only the presence of both arrays is tested, not whether they match the outline. Code that
  // changes the vertices must therefore drop or replace the segments, as TakeOutline does.
  if (p.scanLineRowEnds != nullptr && p.scanLineXValues != nullptr) return 0;
  return StoreRowSegments(p, rows);
}

// Gives the primitive a new outline (moved by dx, dy) and its box; the
// stored segments no longer fit it and go.
int TakeOutline(RegionPrimitive& p, const int* xs, const int* ys, int n, int dx, int dy) {
  // Both new arrays are allocated before anything of the primitive is freed, so a failed
  // allocation returns -1 and leaves the old outline, box and segments in place.
  int* nxs = AnalysisNew<int>(static_cast<std::size_t>(n));
  int* nys = AnalysisNew<int>(static_cast<std::size_t>(n));
  if (nxs == nullptr || nys == nullptr) {
    AnalysisFree(nxs);
    AnalysisFree(nys);
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    nxs[i] = xs[i] + dx;
    nys[i] = ys[i] + dy;
  }
  AnalysisFree(p.xVertices);
  AnalysisFree(p.yVertices);
  AnalysisFree(p.scanLineRowEnds);
  AnalysisFree(p.scanLineXValues);
  // Cleared pointers make EnsureRowSegments rebuild the segments later. sizeInPixels is not
  // touched here; each caller sets it after the new outline is in.
  p.scanLineRowEnds = p.scanLineXValues = nullptr;
  p.scanLineXCount = 0;
  p.xVertices = nxs;
  p.yVertices = nys;
  p.vertexCount = n;
  p.CalculateBBoxFromVertices();
  return 0;
}

// The threshold-map label of a background level: 0 for level 0 and any
// level outside 1 ... count, else 0x80 >> (level - 1).
unsigned char LevelLabel(int level, int count) {
  // Level 1 gives 0x80, level 2 gives 0x40 and level 8 gives 0x01. A ninth level has no bit left
  // in the byte and gets 0, whatever the count.
  return level >= 1 && level <= count && level <= 8 ? static_cast<unsigned char>(0x80 >> (level - 1)) : 0;
}

}  // namespace

// Slides a window over the smoothed histogram, takes the fullest position, and from the highest
// bin there walks down both slopes. The result is the half-open range low ... high and the share
// of the whole smoothed sum that lies in it. Unusable arguments return 0 with an empty range and
// leave status as it was.
int ScanBedAnalysis::FindSingleLargestPeakInHistogram(int* histogram, int bins, int& low, int& high,
                                                      double& strength) {
  low = high = 0;
  strength = 0.0;
  if (histogram == nullptr || bins < 1 || thresholdCount < 1 || bins < thresholdCount) return 0;
  // The window is one and a half times as wide as an even split of the bins among the thresholds:
  // 256 bins and 4 thresholds give 96. The clamp keeps it between one bin and the whole histogram.
  const int w = std::clamp(RoundedValue(bins * 1.5 / thresholdCount), 1, bins);
  AnalysisBuffer<int> smooth = MakeAnalysisBuffer<int>(static_cast<std::size_t>(bins));
  if (smooth == nullptr) return status = -1;
  if (GenerateSmoothedHistogram(histogram, smooth.get(), bins, 4) != 0) return status = -1;
  const int* s = smooth.get();
  std::int64_t sum = 0;
  for (int i = 0; i < w; ++i) sum += s[i];
  std::int64_t best = sum;
  int start = 0;
  for (int i = 1; i + w <= bins; ++i) {
    // The sum is carried along by adding the bin that enters and taking off the one that leaves.
    // The strict comparison below keeps the leftmost of equally full windows.
    sum += s[i + w - 1] - s[i - 1];
    if (sum > best) {
      best = sum;
      start = i;
    }
  }
  const int end = std::min(start + w, bins);
  int peak = start;
  for (int i = start; i < end; ++i)
    if (s[i] > s[peak]) peak = i;
  // The range grows while the curve falls or stays level and stops where it rises again or the
  // window ends. For a window over 1 4 9 7 7 8 the peak is bin 2, low reaches 0 and high stops at
  // 5 because 8 is above 7; the strength is 28 / 36, about 0.78.
  low = peak;
  high = peak + 1;
  while (low - 1 >= start && s[low - 1] <= s[low]) --low;
  while (high < end && s[high] <= s[high - 1]) ++high;
  std::int64_t inside = 0, total = 0;
  for (int i = 0; i < bins; ++i) {
    total += s[i];
    if (i >= low && i < high) inside += s[i];
  }
  // With an all-zero curve there is nothing to divide by, so the strength is 0, though low and
  // high still span the first window.
  strength = total > 0 ? static_cast<double>(inside) / static_cast<double>(total) : 0.0;
  return status = 0;
}

// ---- Shaving ----------------------------------------------------------------

int ScanBedAnalysis::ShaveNarrowRegionsFromBackgroundRegions(unsigned char* exhaustion) {
  // Each solid background that touches the bed edge is drawn into a pad of its own box, thinned
  // there, and reduced to its largest remaining piece. The pixels it loses are handed back through
  // the exhaustion map, where dataLabel means unclaimed.
  if (regionPrimitives == nullptr || exhaustion == nullptr) return status = 0;
  for (int i = 0; i < regionPrimitiveCount; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    if (p == nullptr || p->isBackground != 1 || p->solid != 1) continue;
    // xMax and yMax are exclusive, so the far edges are compared with columns and rows, not with
    // the last pixel index.
    const bool left = p->xMin == 0, right = p->xMax == columns, top = p->yMin == 0, bottom = p->yMax == rows;
    if (!left && !right && !top && !bottom) continue;
    const int w = p->xMax - p->xMin, h = p->yMax - p->yMin;
    if (w <= 0 || h <= 0) continue;
    OwnedRows own;
    if (own.Build(p->xVertices, p->yVertices, p->vertexCount, rows) != 0) return status = -1;
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * h);
    if (pad == nullptr) return status = -1;
    std::memset(pad.get(), clearLabel, static_cast<std::size_t>(w) * h);
    CreateOffsetScratchpadFromScanLineSegments(pad.get(), own.rowEnds, own.xValues, w, h, p->xMin, p->yMin, dataLabel);
    // The four flags tell which sides of the pad are also bed edges, as the pad itself no longer
    // shows where it lay in the bed.
    RemoveNarrowRegionsAlongEdgeOfBackground(pad.get(), w, h, left, right, top, bottom);
    int n = 0;
    if (CountNumberOfScratchpadRegions(pad.get(), w, h, 0, w, 0, h, n) == -1) return status = -1;
    std::vector<TracedRegion> pieces;
    if (scanbed_detail::TraceRegions(*this, pad.get(), w, h, n, pieces) != 0) return status = -1;
    // When nothing survives the shaving, the primitive keeps its old outline and none of its
    // pixels are released.
    if (pieces.empty()) continue;
    const std::size_t kept = scanbed_detail::LargestRegion(pieces);
    // Every pixel of the background outside the kept piece is unclaimed
    // again: the other pieces and the strips shaved off alike.
    CreateOffsetScratchpadFromScanLineSegments(pad.get(), own.rowEnds, own.xValues, w, h, p->xMin, p->yMin, dataLabel);
    // The pad was just redrawn with the full, unshaved background. Taking the kept piece out of it
    // leaves dataLabel on exactly the pixels the primitive gives up.
    ScrubRegionFromScratchpad(pad.get(), w, h, pieces[kept].segments.rowEnds, pieces[kept].segments.xValues);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (pad[PixelAt(c, r, w)] == dataLabel) exhaustion[PixelAt(p->xMin + c, p->yMin + r, columns)] = dataLabel;
    const TracedRegion& piece = pieces[kept];
    // This has to follow the release loop, which adds the old xMin and yMin to pad positions;
    // TakeOutline recalculates the box. The traced outline is in pad coordinates, so the same
    // offset moves it back to the bed.
    if (TakeOutline(*p, piece.outline.xs.get(), piece.outline.ys.get(), piece.outline.n, p->xMin, p->yMin) != 0)
      return status = -1;
    p->sizeInPixels = piece.size;
  }
  return status = 0;
}

// ---- Colour and bordering pixels ---------------------------------------------

int ScanBedAnalysis::AdjustBackgroundsByColorAndBorderingPixels() {
  // In this map clearLabel marks a pixel claimed by a background and other values mark a free one.
  // The colour pass frees pixels of a primitive, the bordering pass claims neighbours, and the
  // outline is traced anew when the second pass claimed something. Primitives are handled in list
  // order and share the map, so an earlier one affects the later ones.
  unsigned char* exhaustion = backgroundScratchpad;
  if (exhaustion == nullptr || regionPrimitives == nullptr || regionPrimitiveCount <= 0) return status = 0;
  if (grayPlane == nullptr || columns < 1 || rows < 1) return status = 0;
  for (int i = 0; i < regionPrimitiveCount; ++i) {
    RegionPrimitive* p = regionPrimitives[i];
    if (p == nullptr) continue;
    // If just one of the two arrays exists it is freed as well, since StoreRowSegments is to fill
    // in a matching pair.
    if (p->scanLineRowEnds == nullptr || p->scanLineXValues == nullptr) {
      AnalysisFree(p->scanLineRowEnds);
      AnalysisFree(p->scanLineXValues);
      p->scanLineRowEnds = p->scanLineXValues = nullptr;
      if (StoreRowSegments(*p, rows) != 0) return status = -1;
    }
    // Colour pass: pixels far from the background's dominant colour go back.
    if (bitsPerPixel == 24 && redPlane != nullptr && greenPlane != nullptr && bluePlane != nullptr &&
        grayThresholdMap != nullptr) {
      // Pixels take part in the colour pass when their map value equals this label exactly. Others
      // inside the outline, such as marks of another level, neither shape the histograms nor get
      // released.
      const unsigned char label = LevelLabel(p->backgroundLevel, thresholdCount);
      AnalysisBuffer<int> histograms = MakeAnalysisBuffer<int>(3 * 256);
      if (histograms == nullptr) return status = -1;
      int* h[3] = {histograms.get(), histograms.get() + 256, histograms.get() + 512};
      std::fill(histograms.get(), histograms.get() + 3 * 256, 0);
      const unsigned char* planes[3] = {redPlane, greenPlane, bluePlane};
      std::int64_t counted = 0;
      // Both walks, the one that fills the histograms and the one that releases pixels, go through
      // this filter, so the limits are applied to the same pixels they were measured on.
      auto forCounted = [&](auto visit) {
        ForEachClippedSegment(p->scanLineRowEnds, p->scanLineXValues, 0, rows, 0, columns, [&](int y, int s, int e) {
          for (int x = s; x < e; ++x) {
            const std::size_t q = PixelAt(x, y, columns);
            if (grayThresholdMap[q] == label) visit(q);
          }
        });
      };
      forCounted([&](std::size_t q) {
        ++counted;
        for (int c = 0; c < 3; ++c) ++h[c][planes[c][q]];
      });
      int lo[3], hi[3], mean[3];
      for (int c = 0; c < 3; ++c) {
        double strength = 0.0;
        if (FindSingleLargestPeakInHistogram(h[c], 256, lo[c], hi[c], strength) != 0) return status = -1;
        // The mean is taken over the peak's bins alone and counts from the start of that slice,
        // hence lo is added afterwards. Colours outside the peak do not pull it.
        DetermineHistogramMean(h[c] + lo[c], hi[c] - lo[c], mean[c]);
        mean[c] += lo[c];
      }
      // Adding 1 before the division by 3 rounds the average peak width to the nearest whole
      // number: widths summing to 47 give 16. Narrow peaks get the wide margin: 15 bins take 32,
      // 16 to 31 take 16, wider ones 8.
      const int w = ((hi[0] - lo[0]) + (hi[1] - lo[1]) + (hi[2] - lo[2]) + 1) / 3;
      const int margin = w < 16 ? 32 : w < 32 ? 16 : 8;
      int tolerance[3];
      for (int c = 0; c < 3; ++c) {
        lo[c] -= margin;
        // A limit that comes near either end of the scale is moved right to it, so almost black or
        // almost white is not cut off. With a margin of 8, a low of 10 becomes 2 and then 0, and a
        // high of 242 becomes 250 and then 256, which is exclusive.
        if (lo[c] < 8) lo[c] = 0;
        hi[c] += margin;
        if (hi[c] > 248) hi[c] = 256;
        std::int64_t inside = 0;
        for (int v = lo[c]; v < hi[c]; ++v) inside += h[c][v];
        // If at least 95 percent of the counted pixels fall in the channel's range, a stray one
        // must differ by 128 to be released on that channel alone; otherwise 96 is enough. With no
        // counted pixels the share is set to 1 to avoid dividing by zero.
        const double share = counted > 0 ? static_cast<double>(inside) / static_cast<double>(counted) : 1.0;
        tolerance[c] = share >= 0.95 ? 128 : 96;
      }
      forCounted([&](std::size_t q) {
        bool outside = false;
        for (int c = 0; c < 3; ++c) outside = outside || planes[c][q] < lo[c] || planes[c][q] >= hi[c];
        // A pixel within the range in all three channels stays, however far it is from the mean.
        // Leaving the range is not enough for release either; the distance test below must also be
        // met.
        if (!outside) return;
        int d[3], largest = 0, sum = 0;
        bool beyond = false;
        for (int c = 0; c < 3; ++c) {
          d[c] = std::abs(planes[c][q] - mean[c]);
          largest = std::max(largest, d[c]);
          sum += d[c];
          beyond = beyond || d[c] >= tolerance[c];
        }
        // The sum catches moderate differences in several channels. Distances of 60, 60 and 80 add
        // up to 200 and release the pixel though none reaches 96; distances of 100, 10 and 10
        // release it with a tolerance of 96 but not with 128.
        if (largest > 127 || sum > 191 || beyond) exhaustion[q] = dataLabel;
      });
    }

    // Bordering pass: single transition pixels next to the claimed ones.
    const int x0 = std::max(p->xMin - 1, 0), x1 = std::min(p->xMax + 1, columns);
    // The box is widened by one pixel on each side, clipped to the bed, so that pixels claimed
    // just outside the old outline still have a place in the pad.
    const int y0 = std::max(p->yMin - 1, 0), y1 = std::min(p->yMax + 1, rows);
    if (x1 <= x0 || y1 <= y0) continue;
    const int pw = x1 - x0, ph = y1 - y0;
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(pw) * ph);
    if (pad == nullptr) return status = -1;
    std::memset(pad.get(), clearLabel, static_cast<std::size_t>(pw) * ph);
    // Inside the primitive the pad holds dataLabel for claimed pixels and secondLabel for released
    // ones; clearLabel is left for everything outside. The runs searched below therefore end at
    // released pixels too.
    ForEachClippedSegment(p->scanLineRowEnds, p->scanLineXValues, y0, y1, 0, columns, [&](int y, int s, int e) {
      for (int x = std::max(s, x0); x < std::min(e, x1); ++x)
        pad[PixelAt(x - x0, y - y0, pw)] = exhaustion[PixelAt(x, y, columns)] == clearLabel ? dataLabel : secondLabel;
    });
    bool changed = false;
    // One line of the pad (n pixels, image coordinates from `origin`), its
    // image pixels by index, the line length of the image, whether the pad
    // reaches the image's first and last pixel of the line.
    auto scanLine = [&](auto padAt, auto imageAt, int n, int origin, int length, bool reachesEnd) {
      // This asks the shared map, so the claimed pixel across a gap may belong to this background
      // or to another one.
      auto claimed = [&](int i) { return exhaustion[imageAt(i)] == clearLabel; };
      auto gray = [&](int i) { return static_cast<int>(grayPlane[imageAt(i)]); };
      // Strictly between means that the middle pixel blends the two sides. Grays of 40, 90, 200
      // pass; 40, 220, 200 and 40, 40, 200 do not.
      auto monotonic = [&](int a, int b, int c) {
        return (gray(a) < gray(b) && gray(b) < gray(c)) || (gray(a) > gray(b) && gray(b) > gray(c));
      };
      auto claim = [&](int i) {
        exhaustion[imageAt(i)] = clearLabel;
        if (i >= origin && i < origin + n) padAt(i - origin) = dataLabel;
        changed = true;
      };
      // The runs are collected before any pixel is claimed. Claims write into the same pad, and a
      // run found afterwards would include them and could creep on by further pixels within one
      // line.
      std::vector<std::pair<int, int>> runs;
      for (int k = 0; k < n;) {
        if (padAt(k) != dataLabel) {
          ++k;
          continue;
        }
        const int s = k;
        while (k < n && padAt(k) == dataLabel) ++k;
        runs.emplace_back(origin + s, origin + k);
      }
      for (const auto& [s, e] : runs) {
        // A first image pixel has no neighbour beyond it to compare grays with, so it is claimed
        // for a run starting at pixel 1 without the gray test. The last pixel of the line is
        // treated likewise below.
        if (s == 1 && origin == 0) claim(0);
        // The run includes s but not e. Before it the gap is pixel s - 1 and after it pixel e;
        // each is claimed when it is one free pixel wide, has a claimed pixel on its far side and
        // a gray between its neighbours.
        if (s >= 2 && !claimed(s - 1) && claimed(s - 2) && monotonic(s - 2, s - 1, s)) claim(s - 1);
        if (e < length - 1 && !claimed(e) && claimed(e + 1) && monotonic(e - 1, e, e + 1)) claim(e);
        if (e == length - 1 && reachesEnd) claim(length - 1);
      }
    };
    for (int r = 0; r < ph; ++r)
      scanLine([&](int k) -> unsigned char& { return pad[PixelAt(k, r, pw)]; },
               [&](int x) { return PixelAt(x, y0 + r, columns); }, pw, x0, columns, x1 == columns);
    // The columns run on the pad and map as the rows left them, so pixels claimed in the row pass
    // already count as part of the column runs.
    for (int c = 0; c < pw; ++c)
      scanLine([&](int k) -> unsigned char& { return pad[PixelAt(c, k, pw)]; },
               [&](int y) { return PixelAt(x0 + c, y, columns); }, ph, y0, rows, y1 == rows);
    // Without a claim the outline and size stay as they are, even if the colour pass released
    // pixels; those releases show in the exhaustion map alone.
    if (!changed) continue;
    // The two labels are folded into one before regions are counted, so that released pixels
    // inside the primitive do not split it or dent its new outline.
    ConvertScratchpad(secondLabel, dataLabel, pad.get(), pw, ph);
    int regionsFound = 0;
    if (FindIfMultiplicityOfScratchpadRegions(pad.get(), pw, ph, 0, pw, 0, ph, regionsFound) == -1) return status = -1;
    // A shape in several parts cannot be held by one outline, so the old outline is kept. The
    // pixels claimed above stay claimed in the map.
    if (regionsFound != 1) continue;
    int start = 0;
    scanbed_detail::OwnedOutline outline;
    if (scanbed_detail::TraceOutline(*this, pad.get(), pw, ph, start, outline) != 0) return status = -1;
    if (outline.n <= 4) continue;
    // TakeOutline drops the old segments, so they are rebuilt at once: the size just below is
    // counted from them.
    if (TakeOutline(*p, outline.xs.get(), outline.ys.get(), outline.n, x0, y0) != 0 || StoreRowSegments(*p, rows) != 0)
      return status = -1;
    CalculateSizeInPixels(p->scanLineRowEnds, columns, rows, p->scanLineXValues, p->sizeInPixels);
  }
  return status = 0;
}

// ---- The background a primitive lies on --------------------------------------

int ScanBedAnalysis::DeterminePredominantBackgroundForTheRegion(int candidateCount, int primitiveIndex,
                                                                int& background) {
  // Candidates are the first primitives of the list, and the answer is an index into it. The
  // cascade goes from true containment to weaker signs and stops at the first that singles out one
  // candidate; -1 is given for no candidates or an unusable primitive index.
  background = 0;
  if (candidateCount < 1) {
    background = -1;
    return status = 0;
  }
  if (regionPrimitives == nullptr || primitiveIndex < 0 || primitiveIndex >= regionPrimitiveCount ||
      regionPrimitives[primitiveIndex] == nullptr) {
    background = -1;
    return status = 0;
  }
  // The candidate count is cut to the list length, which keeps the index loops and the two flag
  // arrays within bounds.
  const int n = std::min(candidateCount, regionPrimitiveCount);
  RegionPrimitive* t = regionPrimitives[primitiveIndex];
  auto candidate = [&](int c) { return regionPrimitives[c]; };
  auto insideOutline = [&](const RegionPrimitive* inner, const RegionPrimitive* outer) {
    return PolygonIsInsidePolygon(inner->xVertices, inner->yVertices, inner->vertexCount, outer->xVertices,
                                  outer->yVertices, outer->vertexCount) != 0;
  };
  auto boxInside = [&](const RegionPrimitive* inner, const RegionPrimitive* outer) {
    return BBoxIsInsideBBox(inner->xMin, inner->xMax, inner->yMin, inner->yMax, outer->xMin, outer->xMax,
                            outer->yMin, outer->yMax) != 0;
  };
  auto mayHold = [&](const RegionPrimitive* inner, const RegionPrimitive* outer) {
    return PolygonMayFullyOverlapPolygon(inner->xVertices, inner->yVertices, inner->vertexCount, outer->xVertices,
                                         outer->yVertices, outer->vertexCount) != 0;
  };
  AnalysisBuffer<unsigned char> container = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(n));
  AnalysisBuffer<unsigned char> marked = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(n));
  if (container == nullptr || marked == nullptr) return status = -1;
  int containers = 0, lastContainer = 0;
  for (int c = 0; c < n; ++c) {
    container[c] = candidate(c) != nullptr && insideOutline(t, candidate(c));
    marked[c] = 0;
    if (container[c]) {
      ++containers;
      lastContainer = c;
    }
  }
  if (containers == 1) {
    background = lastContainer;
    return status = 0;
  }
  // No outline contains the primitive, so looser tests follow in turn: its box against the
  // outlines, box in box, the most shared pixels, and at last the largest candidate.
  if (containers == 0) {
    int found = 0, last = 0;
    for (int c = 0; c < n; ++c)
      if (candidate(c) != nullptr &&
          BBoxOverlapsPolygon(t->xMin, t->xMax, t->yMin, t->yMax, candidate(c)->xVertices, candidate(c)->yVertices,
                              candidate(c)->vertexCount) != 0) {
        ++found;
        last = c;
      }
    if (found == 1) {
      background = last;
      return status = 0;
    }
    // The count runs on from the loop before and is 0 or at least 2 here. One enclosing box thus
    // decides the matter when no outline met the primitive's box.
    for (int c = 0; c < n; ++c)
      if (candidate(c) != nullptr && boxInside(t, candidate(c))) {
        ++found;
        last = c;
      }
    if (found == 1) {
      background = last;
      return status = 0;
    }
    int bestShared = 0, bestSharedAt = -1;
    for (int c = 0; c < n; ++c) {
      const RegionPrimitive* b = candidate(c);
      // Overlapping pixels are counted for candidates whose boxes really intersect. Edges are
      // exclusive, so boxes that merely touch are skipped.
      if (b == nullptr || !(b->xMin < t->xMax && t->xMin < b->xMax && b->yMin < t->yMax && t->yMin < b->yMax))
        continue;
      int shared = 0;
      if (DetermineOverlappingPixels(columns, rows, shared, t->xVertices, t->yVertices, t->vertexCount, b->xVertices,
                                     b->yVertices, b->vertexCount) != 0)
        return status = -1;
      if (shared > bestShared) {
        bestShared = shared;
        bestSharedAt = c;
      }
    }
    if (bestSharedAt >= 0) {
      background = bestSharedAt;
      return status = 0;
    }
    // The index is still 0 from the start of the method, and that remains the answer if no
    // candidate has a positive size.
    int largest = 0;
    for (int c = 0; c < n; ++c)
      if (candidate(c) != nullptr && candidate(c)->sizeInPixels > largest) {
        largest = candidate(c)->sizeInPixels;
        background = c;
      }
    return status = 0;
  }

  // Two or more containers: the innermost background ones, then the level,
  // then the fill.
  for (int c = 0; c < n; ++c) {
    const RegionPrimitive* b = candidate(c);
    // The primitive itself may be among the candidates and must not be chosen as its own
    // background.
    marked[c] = c != primitiveIndex && b != nullptr && b->isBackground != 0 && boxInside(t, b) && mayHold(t, b);
  }
  // A marked candidate that holds another marked one is dropped, leaving the innermost. Marks
  // change while the loop runs: of two candidates that hold each other the first goes, and the
  // second then finds no marked one inside it and stays.
  for (int c = 0; c < n; ++c) {
    if (!marked[c]) continue;
    for (int d = 0; d < n; ++d)
      if (d != c && marked[d] && boxInside(candidate(d), candidate(c)) && mayHold(candidate(d), candidate(c))) {
        marked[c] = 0;
        break;
      }
  }
  int left = 0, firstMarked = -1;
  for (int c = 0; c < n; ++c)
    if (marked[c]) {
      ++left;
      if (firstMarked < 0) firstMarked = c;
    }
  int result = -1;
  if (left == 1) {
    result = firstMarked;
  } else if (left >= 2) {
    bool levelZero = false;
    int highest = 1;
    for (int c = 0; c < n; ++c)
      if (marked[c]) {
        levelZero = levelZero || candidate(c)->backgroundLevel == 0;
        highest = std::max(highest, candidate(c)->backgroundLevel);
      }
    // Level 0 wins if any remaining candidate has it, otherwise the highest level does. Levels 0,
    // 2, 3 prefer 0; levels 2 and 3 prefer 3.
    const int preferred = levelZero ? 0 : highest;
    int kept = 0, keptAt = -1;
    for (int c = 0; c < n; ++c)
      if (marked[c]) {
        if (candidate(c)->backgroundLevel != preferred) {
          marked[c] = 0;
        } else {
          ++kept;
          keptAt = c;
        }
      }
    if (kept == 1) {
      result = keptAt;
    } else if (kept > 1) {
      double bestFill = 0.0;
      int best = 0;
      for (int c = 0; c < n; ++c) {
        const RegionPrimitive* b = candidate(c);
        if (!marked[c]) continue;
        const double area = static_cast<double>(std::int64_t{b->xMax} - b->xMin) * (std::int64_t{b->yMax} - b->yMin);
        if (area <= 0.0) continue;
        // The fill is the share of its bounding box a candidate covers. 8000 pixels in a 100 by
        // 100 box give 0.8 and beat 5000 in a box of the same size with 0.5.
        const double fill = b->sizeInPixels / area;
        if (fill > bestFill) {
          bestFill = fill;
          best = c;
        }
      }
      // best starts at 0, which need not be a marked candidate, so the mark is checked before it
      // is accepted.
      if (marked[best]) result = best;
    }
  }
  if (result < 0) {
    // If the marks gave no result, the smallest container found by the outline test is taken. The
    // starting value is one more than the bed's pixel count, so that even a bed-sized container
    // can be chosen.
    std::int64_t smallest = std::int64_t{columns} * rows + 1;
    for (int c = 0; c < n; ++c)
      if (container[c] && candidate(c)->sizeInPixels < smallest) {
        smallest = candidate(c)->sizeInPixels;
        result = c;
      }
  }
  background = std::max(result, 0);
  return status = 0;
}

// ---- Outlining ---------------------------------------------------------------

int ScanBedAnalysis::ComputePctBackgroundInRegion(int width, int height, int* rowEnds, int* rowXValues, int yMin,
                                                  int yMax, unsigned char* map, unsigned char label, double& pct) {
  // Walks the region's segments, clipped to the image, and returns the share of pixels that belong
  // to the wanted level. An empty region or a missing map gives 0.
  pct = 0.0;
  if (map == nullptr) return 0;
  std::int64_t total = 0, inBand = 0;
  ForEachClippedSegment(rowEnds, rowXValues, std::max(yMin, 0), std::min(yMax, height), 0, width,
                        [&](int y, int s, int e) {
                          for (int x = s; x < e; ++x) {
                            const unsigned char v = map[PixelAt(x, y, width)];
                            // Label 255 does not mean a bit mask but asks for map pixels of value
                            // 0. Any other label is tested by its bits, so a label of 0 matches
                            // nothing and yields a share of 0.
                            inBand += label == 255 ? v == 0 : (v & label) != 0;
                          }
                          total += e - s;
                        });
  if (total > 0) pct = static_cast<double>(inBand) / static_cast<double>(total);
  return 0;
}

// Measures how much of the region is still unclaimed, and how much of it has the background's
// label in the map. A region with too little unclaimed area is turned down before the map is read.
int ScanBedAnalysis::DetermineIfRegionIsAnOutliningRegion(unsigned char* exhaustion, int width, int height,
                                                          int* rowEnds, int* rowXValues, int yMin, int yMax,
                                                          bool& outlining, unsigned char* map, unsigned char label) {
  outlining = false;
  if (exhaustion == nullptr) return status = 0;
  std::int64_t total = 0, remaining = 0;
  ForEachClippedSegment(rowEnds, rowXValues, std::max(yMin, 0), std::min(yMax, height), 0, width,
                        [&](int y, int s, int e) {
                          for (int x = s; x < e; ++x) remaining += exhaustion[PixelAt(x, y, width)] != clearLabel;
                          total += e - s;
                        });
  if (total < 1) return status = 0;
  // Both resolutions are averaged into one, so that areas below are in square inches. At 300 by
  // 300 the minimum of 0.025 is 2250 unclaimed pixels.
  const double res = RoundedValue((static_cast<double>(xResolution) + yResolution) * 0.5);
  if (res < 1e-6) return status = 0;
  const double frac = static_cast<double>(remaining) / static_cast<double>(total);
  const double area = static_cast<double>(remaining) / (res * res);
  if (area < 0.025) return status = 0;
  double bg = 0.0;
  ComputePctBackgroundInRegion(width, height, rowEnds, rowXValues, yMin, yMax, map, label, bg);
  // A background share of 0.35 suffices alone; from 0.2 on, the unclaimed part must also be large
  // in area or in proportion. At 300 by 300, 3000 unclaimed pixels are 0.033 square inches: with a
  // share of 0.25 they pass in a region of 20000 pixels, where they make up 0.15, but not in one
  // of 60000, where they make up 0.05.
  outlining = bg >= 0.35 || (bg >= 0.2 && (area >= 0.05 || frac >= 0.1));
  return status = 0;
}

// ---- Messy backgrounds ---------------------------------------------------------

int ScanBedAnalysis::CleanUpMessyBackgrounds(int backgroundCount) {
  // Every background that is not a plain rectangle loses what it shares with rectangular ones of
  // another level. Five vertices stand for a rectangle, the first corner being repeated at the
  // end. The cuts add up: bi enters the next round with the outline, box and segments the last cut
  // left it.
  if (rows <= 0 || backgroundCount <= 0 || regionPrimitives == nullptr) return status = 0;
  const int n = std::min(backgroundCount, regionPrimitiveCount);
  auto inside = [&](const RegionPrimitive* a, const RegionPrimitive* b) {
    return BBoxIsInsideBBox(a->xMin, a->xMax, a->yMin, a->yMax, b->xMin, b->xMax, b->yMin, b->yMax) != 0 &&
           PolygonIsInsidePolygon(a->xVertices, a->yVertices, a->vertexCount, b->xVertices, b->yVertices,
                                  b->vertexCount) != 0;
  };
  for (int i = 0; i < n; ++i) {
    RegionPrimitive* bi = regionPrimitives[i];
    if (bi == nullptr || bi->vertexCount == 5) continue;
    for (int j = 0; j < n; ++j) {
      RegionPrimitive* bj = regionPrimitives[j];
      if (j == i || bj == nullptr || bj->vertexCount != 5 || bj->backgroundLevel == bi->backgroundLevel) continue;
      // Nested pairs are left alone. Cutting would punch a hole that a single outline cannot show,
      // or leave nothing of the inner one.
      if (inside(bi, bj) || inside(bj, bi)) continue;
      if (CanRegionsOverlap(bi->xMin, bi->xMax, bi->yMin, bi->yMax, bj->xMin, bj->xMax, bj->yMin, bj->yMax) == 0)
        continue;
      if (EnsureRowSegments(*bi, rows) != 0 || EnsureRowSegments(*bj, rows) != 0) return status = -1;
      bool overlap = false;
      int shared = 0;
      if (DoScanLineSegmentedRegionsOverlap(*bi, *bj, overlap, shared) != 0)
        return status = -1;
      if (!overlap) continue;
      const int ux0 = std::min(bi->xMin, bj->xMin), ux1 = std::max(bi->xMax, bj->xMax);
      const int uy0 = std::min(bi->yMin, bj->yMin), uy1 = std::max(bi->yMax, bj->yMax);
      const int uw = ux1 - ux0, uh = uy1 - uy0;
      if (uw <= 0 || uh <= 0 || uy1 <= 0) continue;
      AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(uw) * uh);
      if (pad == nullptr) return status = -1;
      std::memset(pad.get(), clearLabel, static_cast<std::size_t>(uw) * uh);
      // The order of the two drawings matters: bi is drawn first and bj is then wiped over it,
      // which leaves bi without the shared pixels.
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), bi->scanLineRowEnds, bi->scanLineXValues, uw, uh, ux0,
                                                 uy0, dataLabel);
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), bj->scanLineRowEnds, bj->scanLineXValues, uw, uh, ux0,
                                                 uy0, clearLabel);
      int count = 0;
      const int counted = CountNumberOfScratchpadRegions(pad.get(), uw, uh, 0, uw, 0, uh, count);
      if (counted == -1) return status = -1;
      // If bj covered all of bi, no region is left and bi stays unchanged.
      if (counted != 0 || count < 1) continue;
      std::vector<TracedRegion> pieces;
      if (scanbed_detail::TraceRegions(*this, pad.get(), uw, uh, count, pieces) != 0) return status = -1;
      if (pieces.empty()) continue;
      const std::size_t kept = scanbed_detail::LargestRegion(pieces);
      // Only the largest piece lives on as bi; smaller ones cut off by bj are not turned into
      // primitives of their own.
      TracedRegion& piece = pieces[kept];
      // The piece's segments in bed rows: nothing above the union, its
      // running ends over the union's rows and the last one below it.
      int* rowEnds = ::AnalysisNew<int>(static_cast<std::size_t>(rows));
      int* xValues = ::AnalysisNew<int>(static_cast<std::size_t>(std::max(piece.segments.count, 1)));
      if (rowEnds == nullptr || xValues == nullptr) {
        AnalysisFree(rowEnds);
        AnalysisFree(xValues);
        return status = -1;
      }
      // Row ends are running totals into the x values, one for each bed row. With uy0 = 10 and
      // piece ends 2, 4, 6, rows 0 to 9 get 0, rows 10 to 12 get 2, 4, 6, and the rows below
      // repeat 6, which makes them empty.
      for (int y = 0; y < rows; ++y) {
        const int r = std::min(y - uy0, uh - 1);
        rowEnds[y] = y < uy0 ? 0 : piece.segments.rowEnds[r];
      }
      for (int k = 0; k < piece.segments.count; ++k) xValues[k] = piece.segments.xValues[k] + ux0;
      // The new segments may be attached only after this call, since it frees whatever segments
      // the primitive holds. Until then they belong to this method, which is why the failure path
      // frees them.
      if (TakeOutline(*bi, piece.outline.xs.get(), piece.outline.ys.get(), piece.outline.n, ux0, uy0) != 0) {
        AnalysisFree(rowEnds);
        AnalysisFree(xValues);
        return status = -1;
      }
      bi->scanLineRowEnds = rowEnds;
      bi->scanLineXValues = xValues;
      bi->scanLineXCount = piece.segments.count;
      bi->sizeInPixels = piece.size;
    }
  }
  return status = 0;
}

// ---- Merging bordering marks ------------------------------------------------------

int ScanBedAnalysis::FindAndMergeBackgroundBorderingRegions(int backgroundCount) {
  if (backgroundCount <= 0 || regionPrimitiveCount <= 0 || regionPrimitives == nullptr || columns < 0 || rows < 0 ||
      static_cast<double>(xResolution) * yResolution <= 1.0)
    return status = 0;
  // Indices below b0 are backgrounds, those from b0 on foreground. Partners are stored as
  // background indices, so this split must hold to the end.
  const int b0 = std::min(backgroundCount, regionPrimitiveCount);
  const int count = regionPrimitiveCount;
  RegionPrimitive** list = regionPrimitives;
  const RegionPrimitive* bed = list[0];
  // A first primitive that is a rectangle covering the whole bed is left out as a partner, since
  // every mark would lie on it.
  const int first = bed != nullptr && bed->isBackground == 1 && bed->vertexCount == 5 &&
                            std::int64_t{bed->sizeInPixels} == std::int64_t{columns} * rows
                        ? 1
                        : 0;
  const double squareInch = static_cast<double>(xResolution) * yResolution;
  auto small = [&](const RegionPrimitive* p) {
    const double area = p->sizeInPixels / squareInch;
    double perimeter = 0.0;
    for (int v = 0; p->xVertices != nullptr && p->yVertices != nullptr && v + 1 < p->vertexCount; ++v)
      perimeter += std::abs(p->xVertices[v + 1] - p->xVertices[v]) + std::abs(p->yVertices[v + 1] - p->yVertices[v]);
    // Half the perimeter of a long strip is about its length, so area over it comes close to the
    // strip's thickness. At 300 by 300 a strip of 600 by 15 pixels has an area of 0.1 and a half
    // perimeter of 2.05, which gives 0.049 and counts as small. A square of 300 by 300 pixels
    // gives 1 and 0.5 and does not.
    const double half = perimeter / (2.0 * std::sqrt(squareInch));
    const double thickness = half > 1e-6 ? area / half : half;
    return area < 0.1 || thickness < 0.1;
  };
  const std::size_t n = static_cast<std::size_t>(count);
  AnalysisBuffer<int> partner = MakeAnalysisBuffer<int>(n), overlaps = MakeAnalysisBuffer<int>(n),
                      partners = MakeAnalysisBuffer<int>(n);
  AnalysisBuffer<unsigned char> marked = MakeAnalysisBuffer<unsigned char>(n),
                                removal = MakeAnalysisBuffer<unsigned char>(n);
  if (partner == nullptr || overlaps == nullptr || partners == nullptr || marked == nullptr || removal == nullptr)
    return status = -1;
  for (std::size_t k = 0; k < n; ++k) {
    partner[k] = -1;
    partners[k] = 0;
    removal[k] = 0;
  }
  // Segments are made ready for the whole list, as the abutting, overlap and drawing steps below
  // read them without checking.
  for (int k = 0; k < count; ++k)
    if (list[k] != nullptr && EnsureRowSegments(*list[k], rows) != 0) return status = -1;

  // Step 1: the partner of every non-solid foreground primitive.
  for (int k = b0; k < count; ++k) {
    RegionPrimitive* p = list[k];
    if (p == nullptr || p->solid == 1) continue;
    int held = 0, only = -1;
    for (int b = first; b < b0; ++b) {
      marked[b] = 0;
      RegionPrimitive* g = list[b];
      if (g == nullptr) continue;
      if (BBoxMayAbutBBox(g->xMin, g->xMax, g->yMin, g->yMax, p->xMin, p->xMax, p->yMin, p->yMax) == 0) continue;
      // A mark that may lie wholly within the background has nothing to add to its outline and
      // needs no partner there.
      if (PolygonMayFullyOverlapPolygon(p->xVertices, p->yVertices, p->vertexCount, g->xVertices, g->yVertices,
                                        g->vertexCount) != 0)
        continue;
      bool abut = false;
      if (DoRegionsAbut(p->scanLineRowEnds, p->scanLineXValues, p->xMin, p->xMax, p->yMin, p->yMax,
                        g->scanLineRowEnds, g->scanLineXValues, g->xMin, g->xMax, g->yMin, g->yMax, abut) != 0)
        return status = -1;
      if (!abut) continue;
      // A rectangle lying free inside the bed takes no marks, which would spoil its shape; one
      // that touches a bed edge still can.
      if (g->vertexCount == 5 && g->xMin > 0 && g->xMax < columns && g->yMin > 0 && g->yMax < rows) continue;
      marked[b] = 1;
      ++held;
      only = b;
    }
    if (held == 1) {
      partner[k] = only;
      continue;
    }
    if (held == 0) continue;
    // With several abutting backgrounds the mark goes to the one sharing the most pixels with it,
    // provided that one is alone at the top. Shares of 40, 40, 10 are a tie and fall through to
    // the level test, as do shares that are all 0.
    int most = 0, mostAt = -1, mostTies = 0;
    int preferred = 0;
    for (int b = first; b < b0; ++b) {
      if (!marked[b]) continue;
      const RegionPrimitive* g = list[b];
      bool overlap = false;
      int shared = 0;
      if (DoScanLineSegmentedRegionsOverlap(*p, *g, overlap, shared) != 0)
        return status = -1;
      overlaps[b] = shared;
      if (shared > most) {
        most = shared;
        mostAt = b;
        mostTies = 1;
      } else if (shared == most) {
        ++mostTies;
      }
      // The lowest level other than 0 is preferred: 0, 2, 3 gives 2. It stays 0 when all the
      // marked backgrounds have level 0.
      if (g->backgroundLevel != 0 && (preferred == 0 || g->backgroundLevel < preferred)) preferred = g->backgroundLevel;
    }
    if (most > 0 && mostTies == 1) {
      partner[k] = mostAt;
      continue;
    }
    int withLevel = 0, levelAt = -1, smallestAt = -1;
    for (int b = first; b < b0; ++b) {
      if (!marked[b]) continue;
      if (list[b]->backgroundLevel == preferred) {
        ++withLevel;
        levelAt = b;
      }
      if (smallestAt < 0 || list[b]->sizeInPixels < list[smallestAt]->sizeInPixels) smallestAt = b;
    }
    // A single background of the preferred level takes the mark. Otherwise the smallest of all
    // marked ones does, the first of them where sizes are equal.
    partner[k] = withLevel == 1 ? levelAt : smallestAt;
  }

  // Steps 2 and 3: small fragments on the bed border are dropped; partners
  // are counted.
  for (int k = b0; k < count; ++k) {
    RegionPrimitive* p = list[k];
    if (partner[k] < 0 || p == nullptr) continue;
    const bool border = p->xMin <= 0 || p->xMax >= columns || p->yMin <= 0 || p->yMax >= rows;
    if (border && small(p)) {
      // The partner is withdrawn before the counting below, so the fragment is removed without
      // being drawn into the background's outline.
      partner[k] = -1;
      removal[k] = 1;
    }
  }
  for (int k = b0; k < count; ++k) {
    if (partner[k] < first || partner[k] >= b0) {
      partner[k] = -1;
      continue;
    }
    ++partners[partner[k]];
  }

  // Step 4: every background with partners takes the outline of itself and
  // them. The bed-sized pad is cleared only where it was written.
  AnalysisBuffer<unsigned char> pad;
  for (int b = first; b < b0; ++b) {
    RegionPrimitive* g = list[b];
    if (partners[b] == 0 || g == nullptr) continue;
    if (pad == nullptr) {
      pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(columns) * rows);
      if (pad == nullptr) return status = -1;
      std::memset(pad.get(), clearLabel, static_cast<std::size_t>(columns) * rows);
    }
    // The box of everything drawn is gathered from here on and later bounds the clearing. It must
    // be kept apart from the primitive, whose own box changes with TakeOutline.
    int top = g->yMin, ux0 = g->xMin, ux1 = g->xMax, uy1 = g->yMax;
    WriteRegionToScratchpad(g->scanLineRowEnds, g->scanLineXValues, pad.get(), columns, rows, 0, rows);
    for (int k = b0; k < count; ++k) {
      if (partner[k] != b) continue;
      RegionPrimitive* p = list[k];
      WriteRegionToScratchpad(p->scanLineRowEnds, p->scanLineXValues, pad.get(), columns, rows, 0, rows);
      // The index stays valid through the removal in step 6, because primitives are flagged for
      // removal only from b0 on and the backgrounds before them do not move.
      p->parentIndex = b;
      top = std::min(top, p->yMin);
      ux0 = std::min(ux0, p->xMin);
      ux1 = std::max(ux1, p->xMax);
      uy1 = std::max(uy1, p->yMax);
    }
    int start = std::max(top, 0);
    scanbed_detail::OwnedOutline outline;
    int result = scanbed_detail::TraceOutline(*this, pad.get(), columns, rows, start, outline);
    // An outline of four vertices or fewer is not taken and is no error: the background keeps its
    // old shape.
    if (result == 0 && outline.n > 4) {
      result = TakeOutline(*g, outline.xs.get(), outline.ys.get(), outline.n, 0, 0);
      if (result == 0) result = StoreRowSegments(*g, rows);
      if (result == 0) CalculateSizeInPixels(g->scanLineRowEnds, columns, rows, g->scanLineXValues, g->sizeInPixels);
    }
    // Clearing comes before the error check and covers all drawn rows and columns. Pixels left
    // behind would be traced into the outline of the next background.
    ClearScratchpad(pad.get(), columns, rows, ux0, ux1, top, uy1);
    if (result != 0) return status = -1;
  }

  // Step 5: the small partners go; larger ones stay inside their background.
  for (int k = b0; k < count; ++k)
    if (partner[k] >= 0 && list[k] != nullptr && small(list[k])) removal[k] = 1;

  // Step 6: removal, re-examining each index after a removal.
  int remaining = regionPrimitiveCount;
  // The index stays put after a removal because the next primitive has moved into its place. The
  // flags move up in step: 0 1 1 0 becomes 0 1 0 at index 1, where the second flag is found at
  // once, and then 0 0.
  for (int k = 0; k < remaining;) {
    if (!removal[k]) {
      ++k;
      continue;
    }
    RegionPrimitive::Remove(list, k, remaining);
    for (int m = k; m < remaining; ++m) removal[m] = removal[m + 1];
  }
  regionPrimitiveCount = remaining;
  return status = 0;
}

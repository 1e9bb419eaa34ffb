// Rectangular text and table blocks split at the gaps and rules of their
// line profiles. A block is projected along its text lines (ink off its
// background's band against the band itself), the line peaks of the
// profile are cleaned, typed as text lines or rules, and the gaps between
// them judged as breaks; a block with breaks is replaced by one rectangle
// per group of lines, cut in the emptiest middle of each breaking gap.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Share of a peak's dense lines that marks a rule, and the dense-line share.
constexpr double kRuleFraction = 0.9128707466010728;

int MeanResolution(const ScanBedAnalysis& a) { return (a.xResolution + a.yResolution + 1) / 2; }

// Lines from ... to - 1 of the profile, clipped to it.
struct LineSpan {
  int from, to;
  LineSpan(int f, int t, int n) : from(std::max(f, 0)), to(std::min(t, n)) {}
};

double LargestFraction(const PROJECTION_LINE* lines, LineSpan s) {
  double v = 0.0;
  for (int j = s.from; j < s.to; ++j) v = std::max(v, lines[j].pctblackpixels);
  return v;
}

// Removes entry k of the parallel peak arrays.
void RemovePeak(int* starts, int* ends, int& npeaks, int k) {
  for (int j = k; j + 1 < npeaks; ++j) {
    starts[j] = starts[j + 1];
    ends[j] = ends[j + 1];
  }
  --npeaks;
}

// The longest run of lines from ... to (both included) over which `extent`
// changes by at most one from line to line.
int LongestSteadyRun(const int* extent, int from, int to) {
  int best = 0, run = 0;
  for (int j = from; j <= to; ++j) {
    run = j > from && std::abs(extent[j] - extent[j - 1]) <= 1 ? run + 1 : 1;
    best = std::max(best, run);
  }
  return best;
}

// The regions a split makes, destroyed unless they are handed to the list.
struct PendingPieces {
  std::vector<ScanBedRegion*> pieces;
  PendingPieces() = default;
  PendingPieces(const PendingPieces&) = delete;
  PendingPieces& operator=(const PendingPieces&) = delete;
  ~PendingPieces() {
    for (ScanBedRegion* r : pieces) AnalysisDestroy(r);
  }
};

// A link of the split block as it stands once the block has left the list.
int LinkAfterRemoval(int link, int index) {
  if (link == index) return -1;
  return link > index ? link - 1 : link;
}

}  // namespace

int ScanBedAnalysis::RedefinePeaksInProjectionArray(PROJECTION_LINE* lines, int nlines, int& npeaks, int* starts,
                                                    int* ends, int* first, int* last) {
  if (lines == nullptr || starts == nullptr || ends == nullptr || nlines <= 0 || npeaks <= 0) return status = 0;
  const int q = std::max(RoundedValue(0.02 * MeanResolution(*this)), 1);
  auto width = [&](int k) { return ends[k] - starts[k]; };

  // Faint peaks, over their lines from start to end inclusive.
  for (int k = 0; k < npeaks;) {
    const LineSpan s(starts[k], ends[k] + 1, nlines);
    double largest = 0.0, sum = 0.0;
    for (int j = s.from; j < s.to; ++j) {
      largest = std::max(largest, lines[j].pctblackpixels);
      sum += lines[j].pctblackpixels;
    }
    const double mean = s.to > s.from ? sum / (s.to - s.from) : 0.0;
    if (largest < 0.02 || mean < 0.01)
      RemovePeak(starts, ends, npeaks, k);
    else
      ++k;
  }

  // Overlapping peaks become one.
  for (int k = 0; k + 1 < npeaks; ++k) {
    if (starts[k + 1] > ends[k]) continue;
    starts[k] = std::min(starts[k], starts[k + 1]);
    ends[k] = std::max(ends[k], ends[k + 1]);
    RemovePeak(starts, ends, npeaks, k + 1);
  }

  // Each peak is trimmed to its strong lines; a weaker shoulder more than
  // q lines long is measured against its own local maxima.
  for (int k = 0; k < npeaks; ++k) {
    const int s = std::max(starts[k], 0), e = std::min(ends[k], nlines);
    if (e <= s) continue;
    int strongest = 0;
    for (int j = s; j < e; ++j) strongest = std::max(strongest, lines[j].nblackpixels);
    const int bar = RoundedValue(0.35 * strongest);
    int ns = s;
    while (ns < e - 1 && lines[ns].nblackpixels < bar) ++ns;
    int ne = e;
    while (ne - 1 > ns && lines[ne - 1].nblackpixels < bar) --ne;
    ne = std::clamp(ne, ns, nlines);
    if (ns > s + q) {
      const int limit = ns;
      for (int j = s + q; j < limit; ++j) {
        if (lines[j].nblackpixels <= lines[j + 1].nblackpixels) continue;
        const int local = RoundedValue(0.35 * lines[j].nblackpixels);
        int f = s + q;
        while (f < limit && lines[f].nblackpixels < local) ++f;
        ns = f;
      }
    }
    if (ne < e - q) {
      const int limit = ne;
      for (int j = e - q - 1; j >= limit && j >= 1; --j) {
        if (lines[j].nblackpixels <= lines[j - 1].nblackpixels) continue;
        const int local = RoundedValue(0.35 * lines[j].nblackpixels);
        int f = e - q - 1;
        while (f > limit && lines[f].nblackpixels < local) --f;
        ne = f + 1;
      }
    }
    starts[k] = std::max(s, ns);
    ends[k] = std::min(e, ne);
  }

  // A thin neighbour close to a peak twice its width joins it unless it is
  // a dense line.
  for (int k = 0; k + 1 < npeaks; ++k) {
    if (starts[k + 1] > ends[k] + q) continue;
    const int w0 = width(k), w1 = width(k + 1);
    const bool joinSecond =
        w0 > RoundedValue(2.0 * w1) && LargestFraction(lines, LineSpan(starts[k + 1], ends[k + 1], nlines)) < 0.833333;
    const bool joinFirst =
        w1 > RoundedValue(2.0 * w0) && LargestFraction(lines, LineSpan(starts[k], ends[k], nlines)) < 0.833333;
    if (!joinSecond && !joinFirst) continue;
    ends[k] = ends[k + 1];
    RemovePeak(starts, ends, npeaks, k + 1);
  }

  // Gaps that hold ink all the way across, or a steady edge of it, close.
  for (int k = 0; k + 1 < npeaks;) {
    if (ends[k] >= starts[k + 1]) {
      ++k;
      continue;
    }
    const int gap = starts[k + 1] - ends[k];
    const LineSpan g(ends[k], starts[k + 1], nlines);
    int most = 0;
    double least = g.to > g.from ? 1.0 : 0.0;
    for (int j = g.from; j < g.to; ++j) {
      most = std::max(most, lines[j].nblackpixels);
      least = std::min(least, lines[j].pctblackpixels);
    }
    bool merge = most > 1 && least >= 0.01;
    if (!merge && most >= 1 && least >= 0.005) {
      int steady = 0;
      if (first != nullptr && last != nullptr) {
        const int from = std::max(ends[k], 0), to = std::min(starts[k + 1], nlines - 1);
        steady = std::max(LongestSteadyRun(first, from, to), LongestSteadyRun(last, from, to));
      }
      merge = (gap > width(k) && gap > width(k + 1)) || gap > 3 || gap <= steady + steady / 2;
    }
    if (!merge) {
      ++k;
      continue;
    }
    ends[k] = ends[k + 1];
    RemovePeak(starts, ends, npeaks, k + 1);
  }
  return status = 0;
}

int ScanBedAnalysis::AssignRegionTypesAndBreaksToProjectionPeaks(PROJECTION_LINE* lines, int nlines, int npeaks,
                                                                 int* starts, int* ends, SCANBED_REGION_TYPE* types,
                                                                 int* widths, int* gaps, int* pitches, bool* breaks) {
  if (lines == nullptr || starts == nullptr || ends == nullptr || types == nullptr || widths == nullptr ||
      gaps == nullptr || pitches == nullptr || breaks == nullptr || nlines <= 0 || npeaks <= 0)
    return status = 0;
  const int m = MeanResolution(*this);
  const double M = m <= 0 ? 1.0 : static_cast<double>(m);
  const int s = std::max(RoundedValue(0.05 * M), 1), s3 = 3 * s, h = s / 2;
  for (int k = 0; k < npeaks; ++k) {
    starts[k] = std::max(starts[k], 0);
    ends[k] = std::min(ends[k], nlines);
    widths[k] = ends[k] - starts[k];
  }
  int widest = 0;
  for (int j = 0; j < nlines; ++j) widest = std::max(widest, lines[j].npixels);

  // Rules: thin peaks of dense lines.
  for (int k = 0; k < npeaks; ++k) {
    const int w = widths[k];
    const LineSpan span(starts[k], ends[k], nlines);
    bool rule = false;
    if (w <= s) {
      double sum = 0.0;
      for (int j = span.from; j < span.to; ++j) sum += lines[j].pctblackpixels;
      rule = LargestFraction(lines, span) >= kRuleFraction || (ends[k] - starts[k] <= h && sum <= kRuleFraction);
    } else if (w <= s3) {
      int dense = 0, firstDense = -1, lastDense = -1, longest = 0;
      for (int j = span.from; j < span.to; ++j) {
        longest = std::max(longest, lines[j].npixels);
        if (lines[j].pctblackpixels < kRuleFraction) continue;
        ++dense;
        if (firstDense < 0) firstDense = j;
        lastDense = j;
      }
      const bool consecutive = dense > 0 && lastDense - firstDense + 1 == dense;
      rule = ((w > 0 && static_cast<double>(dense) / w >= kRuleFraction) || w <= dense + 2) &&
             longest >= widest * kRuleFraction && (longest / M >= 1.0 || consecutive);
    }
    if (!rule) continue;
    types[k] = DRAWING;
    if (k > 0) breaks[k - 1] = true;
    if (k + 1 < npeaks) breaks[k] = true;
  }

  // A gap much wider than the one before (after) it, or than the peak
  // before (after) that, is a break.
  for (int k = 0; k + 2 < npeaks; ++k)
    if (!breaks[k + 1] && ((gaps[k + 1] > RoundedValue(2.46 * widths[k]) && gaps[k + 1] >= RoundedValue(1.23 * gaps[k])) ||
                           gaps[k + 1] >= RoundedValue(2.0 * gaps[k])))
      breaks[k + 1] = true;
  for (int k = 1; k + 1 < npeaks; ++k)
    if (!breaks[k - 1] && ((gaps[k - 1] > RoundedValue(2.46 * widths[k]) && gaps[k - 1] >= RoundedValue(1.23 * gaps[k])) ||
                           gaps[k - 1] >= RoundedValue(2.0 * gaps[k])))
      breaks[k - 1] = true;

  // A jump of the line pitch between lines of like width is a break.
  auto alike = [&](int a, int b) { return widths[a] <= 2 * widths[b] && widths[b] <= 2 * widths[a]; };
  for (int k = 0; k + 2 < npeaks; ++k)
    if (!breaks[k + 1] && alike(k + 1, k + 2) && pitches[k + 1] >= RoundedValue(1.27 * pitches[k])) breaks[k + 1] = true;
  for (int k = 1; k + 1 < npeaks; ++k)
    if (!breaks[k - 1] && alike(k - 1, k) && pitches[k - 1] >= RoundedValue(1.27 * pitches[k])) breaks[k - 1] = true;
  return status = 0;
}

int ScanBedAnalysis::FormMultipleRegionsFromSingleTextRectangularRegion(int index, PROJECTION_LINE* lines, int nlines,
                                                                        int npeaks, int* starts, int* ends,
                                                                        bool* breaks, int orientation,
                                                                        SCANBED_REGION_TYPE* types) {
  if (regions == nullptr || index < 0 || index >= regionCount || regions[index] == nullptr || lines == nullptr ||
      starts == nullptr || ends == nullptr || breaks == nullptr || types == nullptr || nlines <= 0 || npeaks <= 0)
    return status = 0;
  ScanBedRegion& block = *regions[index];
  if (block.vertexCount < 1 || block.xVertices == nullptr || block.yVertices == nullptr) return status = 0;
  const double t = std::tan(block.skew);
  if (!std::isfinite(t)) return status = 0;
  double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
  block.TurnedVertexExtents(t, uMin, uMax, vMin, vMax);
  if (uMax - uMin <= 0.000001 || vMax - vMin <= 0.000001) return status = 0;

  // Groups of peaks between breaks, lines A(g) ... Z(g); each cut narrowed
  // to the middle of the gap's emptiest run of lines.
  struct Group {
    int from, to, firstPeak, endPeak;
  };
  std::vector<Group> groups;
  groups.push_back({0, nlines, 0, npeaks});
  for (int k = 0; k + 1 < npeaks; ++k) {
    if (!breaks[k]) continue;
    int before = std::clamp(ends[k], 0, nlines), after = std::clamp(starts[k + 1], 0, nlines);
    if (after > before) {
      int least = lines[before].nblackpixels;
      for (int j = before; j < after; ++j) least = std::min(least, lines[j].nblackpixels);
      int runStart = before, runLength = 0;
      for (int j = before; j < after;) {
        if (lines[j].nblackpixels != least) {
          ++j;
          continue;
        }
        int e = j;
        while (e < after && lines[e].nblackpixels == least) ++e;
        if (e - j > runLength) {
          runStart = j;
          runLength = e - j;
        }
        j = e;
      }
      int cutFrom = runStart, cutTo = runStart + runLength;
      if (runLength > 2) {
        cutFrom += runLength / 3;
        cutTo -= runLength / 3;
      }
      if (cutTo > cutFrom) {
        before = cutFrom;
        after = cutTo;
      }
    }
    groups.back().to = before;
    groups.back().endPeak = k + 1;
    groups.push_back({after, nlines, k + 1, npeaks});
  }

  // The pieces, made whole before anything in the list changes.
  const bool alongRows = orientation != 90;
  const int remaining = regionCount - 1;
  PendingPieces pending;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    ScanBedRegion* piece = AnalysisCreate<ScanBedRegion>();
    if (piece == nullptr) return status = -1;
    pending.pieces.push_back(piece);
    ScanBedRegion& r = *piece;
    static_cast<ScanBedRegionFields&>(r) = static_cast<const ScanBedRegionFields&>(block);
    r.xVertices = r.yVertices = r.scanLineRowEnds = r.scanLineXValues = nullptr;
    r.grayHistogram = r.redHistogram = r.greenHistogram = r.blueHistogram = nullptr;
    r.histogramBins = 0;
    r.vertexCount = r.scanLineXCount = 0;
    r.parentRegionIndex = LinkAfterRemoval(block.parentRegionIndex, index);
    r.enclosingRegionIndex = LinkAfterRemoval(block.enclosingRegionIndex, index);
    r.outerRegionIndex = LinkAfterRemoval(block.outerRegionIndex, index);
    r.sourceIndex = remaining + static_cast<int>(g);

    // Along the profile the group's share of the block's extent, across it
    // the whole extent.
    double u0 = uMin, u1 = uMax, v0 = vMin, v1 = vMax;
    double& low = alongRows ? v0 : u0;
    double& high = alongRows ? v1 : u1;
    const double from = low, extent = high - low;
    low = from + extent * group.from / nlines;
    high = from + extent * group.to / nlines;
    scanbed_detail::ShapedOutline outline;
    if (!outline.Allocate(5)) return status = -1;
    mapkit::SkewedRectangleCorners(t, u0, u1, v0, v1, outline.xs.get(), outline.ys.get());
    ClampBoxToBed(outline.xs.get(), outline.ys.get());
    if (outline.Complete(*this) != 0) return status = -1;
    outline.MoveInto(r);
    r.TestIfRegionIsAgainstScanbedEdges(columns, rows);

    bool holdsRule = false;
    for (int k = group.firstPeak; k < group.endPeak; ++k) holdsRule = holdsRule || types[k] == DRAWING;
    r.textLineCount = group.endPeak - group.firstPeak;
    if (holdsRule) {
      if (EnsureRegionTyping(&r, 0.05, DRAWING) == -1) return status = -1;
      r.regionType = DRAWING;
      r.blackAndWhite = 2;
      r.textLineCount = 1;
    } else {
      if (EnsureRegionTyping(&r, 0.05, TEXT) == -1) return status = -1;
      r.regionType = TEXT;
    }
    if ((status = scanbed_detail::RegenerateHistograms(*this, r)) == -1) return status = -1;
  }

  // The new list: the remaining regions, then the pieces. It is made before
  // the block goes, so that a failure leaves the list as it was.
  const std::size_t size = static_cast<std::size_t>(remaining) + pending.pieces.size();
  ScanBedRegion** rebuilt = ::AnalysisNew<ScanBedRegion*>(size);
  if (rebuilt == nullptr) return status = -1;
  ScanBedRegion::Remove(regions, index, regionCount);
  std::copy(regions, regions + regionCount, rebuilt);
  for (std::size_t g = 0; g < pending.pieces.size(); ++g) rebuilt[regionCount + static_cast<int>(g)] = pending.pieces[g];
  pending.pieces.clear();
  AnalysisFree(regions);
  regions = rebuilt;
  regionCount = static_cast<int>(size);
  return status = 0;
}

int ScanBedAnalysis::ReconsiderRectangularTextBlocksBasedOnTheirGaps() {
  if (regions == nullptr || regionCount <= 0) return status = 0;
  int n = regionCount;
  for (int i = 0; i < n && i < regionCount;) {
    ScanBedRegion* block = regions[i];
    if (block == nullptr || (block->regionType != TEXT && block->regionType != TABLE) || block->vertexCount > 5 ||
        block->hidden == 1 || block->scanLineRowEnds == nullptr || block->scanLineXValues == nullptr) {
      ++i;
      continue;
    }
    const int a = ((block->orientation % 180) + 180) % 180 == 90 ? 90 : 0;
    const double t = std::tan(block->skew);

    // The ink band: the level of the first solid region under the block,
    // within ten steps; the block's own level when it lies on nothing valid.
    int level = block->backgroundLevel;
    for (int j = block->parentRegionIndex, step = 0; step < 10 && j >= 0 && j < regionCount && regions[j] != nullptr;
         ++step) {
      level = regions[j]->backgroundLevel;
      if (regions[j]->isBackground == 1) break;
      j = regions[j]->parentRegionIndex;
    }
    const unsigned char band = BandValueOfBackgroundLevel(level);

    const int x0 = std::max(block->xMin, 0), y0 = std::max(block->yMin, 0);
    const int x1 = std::min(block->xMax, columns), y1 = std::min(block->yMax, rows);
    const int W = x1 - x0, H = y1 - y0;
    if (W <= 0 || H <= 0 || !std::isfinite(t)) {
      ++i;
      continue;
    }
    double lo = 0.0, hi = 0.0;
    const int cx[4] = {x0, x0 + W, x0, x0 + W}, cy[4] = {y0, y0, y0 + H, y0 + H};
    for (int c = 0; c < 4; ++c) {
      const double p = a == 0 ? cy[c] - t * cx[c] : cx[c] + t * cy[c];
      if (c == 0 || p < lo) lo = p;
      if (c == 0 || p > hi) hi = p;
    }
    // A skew so steep that the line count leaves the int range gives no
    // profile rather than an overflow.
    if (!(hi - lo < 1.0e7)) {
      ++i;
      continue;
    }
    const int nlines = RoundedValue(hi) - RoundedValue(lo);
    if (nlines <= 0) {
      ++i;
      continue;
    }

    const std::size_t padSize = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(padSize);
    const std::size_t lineCount = static_cast<std::size_t>(nlines);
    AnalysisBuffer<PROJECTION_LINE> lines = MakeAnalysisBuffer<PROJECTION_LINE>(lineCount);
    AnalysisBuffer<int> first = MakeAnalysisBuffer<int>(lineCount);
    AnalysisBuffer<int> last = MakeAnalysisBuffer<int>(lineCount);
    const int steps = a == 0 ? W : H;
    AnalysisBuffer<int> base = MakeAnalysisBuffer<int>(static_cast<std::size_t>(steps));
    if (!pad || !lines || !first || !last || !base) return status = -1;
    std::fill(pad.get(), pad.get() + padSize, clearLabel);
    if ((status = CreateAndWriteBlackPixelsToOffsetScratchpadFromScanLineSegments(
             pad.get(), block->scanLineRowEnds, block->scanLineXValues, W, H, x0, y0, secondLabel, dataLabel, band,
             grayThresholdMap)) == -1)
      return status = -1;

    // The profile: line k crosses the pad along the block's skew.
    double offset = a == 0 ? t * (x0 + 0.5) + (lo - y0 + 0.5) : (lo - x0 + 0.5) - t * (y0 + 0.5);
    for (int c = 0; c < steps; ++c) {
      base[c] = static_cast<int>(std::clamp(offset, -4.0e8, 4.0e8));
      offset += a == 0 ? t : -t;
    }
    const int across = a == 0 ? H : W;
    for (int k = 0; k < nlines; ++k) {
      PROJECTION_LINE& line = lines[k];
      line = PROJECTION_LINE{0, 0, 0.0};
      first[k] = steps;
      last[k] = 0;
      for (int c = 0; c < steps; ++c) {
        const int p = base[c] + k;
        if (p < 0 || p >= across) continue;
        const unsigned char v = a == 0 ? pad[static_cast<std::size_t>(p) * W + c] : pad[static_cast<std::size_t>(c) * W + p];
        if (v == clearLabel) continue;
        ++line.npixels;
        if (v != dataLabel) continue;
        ++line.nblackpixels;
        first[k] = std::min(first[k], c);
        last[k] = std::max(last[k], c);
      }
      if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;
    }
    pad.reset();

    // The peaks, cleaned, typed and their gaps judged.
    int npeaks = 0;
    if ((status = CountPeaksInProjectionArray(lines.get(), nlines, npeaks, false)) == -1) return status = -1;
    if (npeaks < 2) {
      ++i;
      continue;
    }
    const std::size_t peakCount = static_cast<std::size_t>(npeaks);
    AnalysisBuffer<int> starts = MakeAnalysisBuffer<int>(peakCount);
    AnalysisBuffer<int> ends = MakeAnalysisBuffer<int>(peakCount);
    AnalysisBuffer<int> widths = MakeAnalysisBuffer<int>(peakCount);
    AnalysisBuffer<int> gaps = MakeAnalysisBuffer<int>(peakCount);
    AnalysisBuffer<int> pitches = MakeAnalysisBuffer<int>(peakCount);
    AnalysisBuffer<SCANBED_REGION_TYPE> types = MakeAnalysisBuffer<SCANBED_REGION_TYPE>(peakCount);
    AnalysisBuffer<bool> breaks = MakeAnalysisBuffer<bool>(peakCount);
    if (!starts || !ends || !widths || !gaps || !pitches || !types || !breaks) return status = -1;
    if ((status = DefinePeaksInProjectionArray(lines.get(), nlines, npeaks, starts.get(), ends.get(), false)) == -1)
      return status = -1;
    if ((status = RedefinePeaksInProjectionArray(lines.get(), nlines, npeaks, starts.get(), ends.get(), first.get(),
                                                 last.get())) == -1)
      return status = -1;
    for (int k = 0; k < npeaks;)
      if (starts[k] == ends[k])
        RemovePeak(starts.get(), ends.get(), npeaks, k);
      else
        ++k;
    if (npeaks < 2) {
      ++i;
      continue;
    }
    for (int k = 0; k < npeaks; ++k) {
      widths[k] = ends[k] - starts[k];
      types[k] = TEXT;
      breaks[k] = false;
      gaps[k] = pitches[k] = 0;
      if (k + 1 < npeaks) {
        gaps[k] = starts[k + 1] - ends[k];
        pitches[k] = std::max(starts[k + 1] - starts[k], ends[k + 1] - ends[k]);
      }
    }
    if ((status = AssignRegionTypesAndBreaksToProjectionPeaks(lines.get(), nlines, npeaks, starts.get(), ends.get(),
                                                              types.get(), widths.get(), gaps.get(), pitches.get(),
                                                              breaks.get())) == -1)
      return status = -1;
    int nbreaks = 0, textPeaks = 0, rulePeaks = 0;
    for (int k = 0; k + 1 < npeaks; ++k) nbreaks += breaks[k] ? 1 : 0;
    for (int k = 0; k < npeaks; ++k) {
      textPeaks += types[k] == TEXT ? 1 : 0;
      rulePeaks += types[k] == DRAWING ? 1 : 0;
    }

    bool split = false;

    // A table of four or more peaks with a rule among them, or one its
    // finder found framed by its rules, is one table: its rules set its rows
    // apart, so the uneven gaps they leave are no paragraph breaks (and a
    // thin rule at a low resolution may not stand out as a peak of its own).
    if (block->regionType == TABLE &&
        ((npeaks >= 4 && rulePeaks > 0) || block->ruledTable == 1)) {
      ++i;
      continue;
    }
    if (block->regionType == TABLE) {
      // A table without breaks reads as text; one of three lines with a
      // rule among them is text and a rule.
      if (nbreaks == 0 || npeaks <= 2) {
        if (FormCompositeRegionFromASingleRegion(i, 0.05, TEXT) == -1) return status = -1;
        block->textLineCount = textPeaks;
      } else if (npeaks == 3) {
        if (textPeaks + rulePeaks == 3 && rulePeaks > 0) {
          if (FormCompositeRegionFromASingleRegion(i, 0.05, TEXT) == -1) return status = -1;
          block->textLineCount = textPeaks;
          split = true;
        }
      } else {
        split = true;
      }
    } else {
      split = nbreaks > 0;
    }
    if (!split) {
      ++i;
      continue;
    }
    const int before = regionCount;
    if (FormMultipleRegionsFromSingleTextRectangularRegion(i, lines.get(), nlines, npeaks, starts.get(), ends.get(),
                                                           breaks.get(), a, types.get()) == -1)
      return status = -1;
    if (regionCount == before) {
      ++i;  // a block without extent stays as it is
      continue;
    }
    --n;
  }
  return status = 0;
}

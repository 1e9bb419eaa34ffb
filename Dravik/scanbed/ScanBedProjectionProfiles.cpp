// Projection profiles of regions and primitives: the region's pixels that
// leave its background's gray band, read along lines that follow its skew
// and orientation, with the text-line peaks, darkness and runs of the
// profile, the search for the peak floor that gives the most regular
// peaks, and the tests for false text and for text set between rules.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTracedRegions.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The mean rounds up when the sum is odd, so 75 and 76 give 76. It can be zero, and callers that
// divide by it raise it to 1 first.
int MeanResolution(int x, int y) { return (x + y + 1) / 2; }

// The ink share below which a region weighed against its blobs is too light
// to be type. It is 0.1 at the 75-dpi preview, and elsewhere follows the
// share a stroke of body type takes of its line: a stroke one point wide
// comes out of thresholding one pixel wider than printed, 1/72 + 1/R of an
// inch, so at finer resolutions the same column of type holds less ink. It
// never rises above 0.1. The shortcut that takes short dense lines for type
// without looking at their blobs keeps 0.1: lighter line art would pass it.
double TypeInkShareBar(double resolution) {
  constexpr double kPreview = 75.0, kStroke = 1.0 / 72.0;
  if (resolution <= kPreview) return 0.1;
  // At 300 dpi the stroke takes 0.0139 + 0.0033 = 0.0172 in, against 0.0272 in at 75 dpi, so the
  // bar drops to about 0.063. The two branches meet at exactly 0.1 at the preview resolution.
  return 0.1 * (kStroke + 1.0 / resolution) / (kStroke + 1.0 / kPreview);
}

// Tests the raw shares, before smoothing. A profile with no line at the floor is given up before
// any buffer is allocated.
bool Reaches(const PROJECTION_LINE* lines, int n, double floor) {
  for (int i = 0; i < n; ++i)
    if (lines[i].pctblackpixels >= floor) return true;
  return false;
}

// The half-width of the profile smoothing, capped at 1.
int CappedHalfWidth(int meanResolution) { return std::min(ScanBedAnalysis::RoundedValue(0.015 * meanResolution), 1); }

}  // namespace

// Level 1 gives 255, level 2 gives 127 and level 8 gives 1, one high bit fewer for each level.
// Levels outside the thresholds in use give 0, as does a count above 8, which a byte could not
// hold.
unsigned char ScanBedAnalysis::BandValueOfBackgroundLevel(int level) const {
  if (thresholdCount > 8 || level < 1 || level > 8 || level > thresholdCount) return 0;
  return static_cast<unsigned char>(255 >> (level - 1));
}

// Fills the pad with three kinds of cell: clear outside the record, second label inside it, data
// label where its pixels leave the background band. ProjectScratchpad depends on this, since it
// counts cells that are not clear as pixels and data cells as black. The pad must hold width times
// height bytes. Returns -1 on failure, with the contents then unusable.
template <typename Record, typename IsOther>
int ScanBedAnalysis::BuildProjectionScratchpad(Record* r, int index, Record** list, int count, bool clearOthers,
                                               IsOther&& isOther, unsigned char* pad) {
  const int width = r->xMax - r->xMin, height = r->yMax - r->yMin;
  std::fill(pad, pad + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), clearLabel);
  status = CreateOffsetScratchpadFromScanLineSegments(pad, r->scanLineRowEnds, r->scanLineXValues, width, height,
                                                      r->xMin, r->yMin, secondLabel);
  if (status == -1) return -1;
  status = WriteBlackPixelsToOffsetScratchpad(pad, width, height, r->xMin, r->yMin, dataLabel,
                                              BandValueOfBackgroundLevel(r->backgroundLevel), grayThresholdMap);
  if (status == -1) return -1;
  if (!clearOthers) return 0;
  for (int j = 0; j < count; ++j) {
    // The record itself must be passed over, or it would erase its own cells. Null entries in the
    // list are allowed.
    Record* o = list[j];
    if (j == index || o == nullptr || !isOther(o)) continue;
    // The bounding boxes are compared first, so the scan-line comparison runs only for records
    // whose boxes can meet.
    if (CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, o->xMin, o->xMax, o->yMin, o->yMax) != 1) continue;
    bool overlap = false;
    int shared = 0;
    status = DoScanLineSegmentedRegionsOverlap(*r, *o, overlap, shared);
    if (status == -1) return -1;
    if (!overlap) continue;
    // This comes after the data pixels are written, so that the cells shared with the other record
    // lose their data too. They then count neither as black nor as pixels, and the share of a line
    // is taken over what remains.
    status = WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(
        pad, o->scanLineRowEnds, o->scanLineXValues, width, height, r->xMin, r->yMin, clearLabel, clearLabel);
    if (status == -1) return -1;
  }
  return 0;
}

// Sums the pad along parallel slanted lines, one pixel apart. A line of rows keeps y - t*x
// constant and a line of columns keeps x + t*y constant, where t is the tangent of the skew. The
// vertices fix the first and last line, and the pad supplies the cells. Degenerate input leaves
// the lines empty and the runs untouched, and still returns 0.
int ScanBedAnalysis::ProjectScratchpad(const int* xs, const int* ys, int vertexCount, int xMin, int yMin,
                                       unsigned char* pad, int width, int height, double skew, bool linesAreRows,
                                       std::vector<PROJECTION_LINE>& lines, ProjectionRuns* runs) {
  lines.clear();
  if (vertexCount <= 0 || width <= 0 || height <= 0) return 0;
  const double t = std::tan(skew);
  if (!std::isfinite(t)) return 0;
  double vMin = 0.0, vMax = 0.0;
  for (int i = 0; i < vertexCount; ++i) {
    const double v = linesAreRows ? ys[i] - t * xs[i] : xs[i] + t * ys[i];
    if (i == 0 || v < vMin) vMin = v;
    if (i == 0 || v > vMax) vMax = v;
  }
  // A skew so steep that the line count leaves the int range gives no
  // profile rather than an overflow.
  if (!(vMax - vMin < 1.0e8)) return 0;
  // The ends are rounded separately, so a sliver whose two ends round to the same integer has no
  // lines.
  const int n = RoundedValue(vMax) - RoundedValue(vMin);
  if (n <= 0) return 0;
  // Offsets of the lines along the scratchpad's other axis.
  const int steps = linesAreRows ? width : height;
  const int across = linesAreRows ? height : width;
  std::vector<int> base(static_cast<std::size_t>(steps));
  double s = linesAreRows ? t * (xMin + 0.5) + (vMin - yMin) + 0.5 : (vMin - xMin) + 0.5 - t * (yMin + 0.5);
  for (int i = 0; i < steps; ++i) {
    // Clamped so a steep skew cannot overflow the index; such lines miss.
    base[static_cast<std::size_t>(i)] = static_cast<int>(std::clamp(s, -4.0e8, 4.0e8));
    // The sign differs because solving y - t*x = v for y adds t at each step, while solving x +
    // t*y = v for x subtracts it. It must agree with the formula used for the vertices.
    s += linesAreRows ? t : -t;
  }
  lines.assign(static_cast<std::size_t>(n), PROJECTION_LINE{0, 0, 0.0});
  // The pad is stored row by row, so the step index is the column when lines are rows and the row
  // when they are columns.
  auto cell = [&](int i, int c) -> unsigned char {
    return linesAreRows ? pad[static_cast<std::size_t>(c) * width + i] : pad[static_cast<std::size_t>(i) * width + c];
  };
  std::int64_t runCells = 0, runCount = 0;
  for (int k = 0; k < n; ++k) {
    PROJECTION_LINE& line = lines[static_cast<std::size_t>(k)];
    int i = 0;
    while (i < steps) {
      const int c = base[static_cast<std::size_t>(i)] + k;
      // A slanted line may enter and leave the pad. Steps outside it count for nothing, so they do
      // not dilute the line's share.
      if (c < 0 || c >= across) {
        ++i;
        continue;
      }
      const unsigned char v = cell(i, c);
      if (v != clearLabel) ++line.npixels;
      if (v == dataLabel) {
        ++line.nblackpixels;
        // Counting a whole run here gives the same totals as counting its cells one at a time. The
        // first cell is already counted above, so the inner loop starts at the next one.
        if (runs != nullptr) {
          int length = 1;
          int j = i + 1;
          for (; j < steps; ++j) {
            const int cj = base[static_cast<std::size_t>(j)] + k;
            if (cj < 0 || cj >= across || cell(j, cj) != dataLabel) break;
            ++line.npixels;
            ++line.nblackpixels;
            ++length;
          }
          // The longest run is only ever raised, so the caller must pass a freshly initialised
          // structure.
          runs->longest = std::max(runs->longest, length);
          runCells += length;
          ++runCount;
          // The cell that ended the run has not been counted yet, so the outer loop resumes on it,
          // not after it.
          i = j;
          continue;
        }
      }
      ++i;
    }
    // Despite the field's name this is a fraction from 0 to 1, not a percentage. A line with no
    // pixels keeps 0, which avoids a division by zero.
    if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;
  }
  if (runs != nullptr) {
    runs->meanLength = runCount > 0 ? static_cast<double>(runCells) / static_cast<double>(runCount) : 0.0;
    // A run counts as one change into data and one out of it, even when it touches the edge of the
    // pad: three runs give 6.
    runs->transitions = static_cast<int>(2 * runCount);
  }
  return 0;
}

namespace {

// The share is weighted by line length. Lines with 10 of 100 and 10 of 10 black give 20/110, about
// 0.18, not the 0.55 that averaging the two shares would give. The sums are 64-bit so that large
// regions do not overflow.
double DataFraction(const std::vector<PROJECTION_LINE>& lines) {
  std::int64_t pixels = 0, data = 0;
  for (const PROJECTION_LINE& l : lines) {
    pixels += l.npixels;
    data += l.nblackpixels;
  }
  return pixels > 0 ? static_cast<double>(data) / static_cast<double>(pixels) : 0.0;
}

}  // namespace

// Builds the pad and the profile together and hands both back, because the later peak tests read
// the pad again. A region that cannot be profiled returns 0 with projected false; only a failure
// returns -1. A true projected does not promise any lines, so callers must still check for an
// empty profile.
int ScanBedAnalysis::ProjectRegionProfile(int regionIndex, bool clearOtherRegions, AnalysisBuffer<unsigned char>& pad,
                                          std::vector<PROJECTION_LINE>& lines, ProjectionRuns* runs,
                                          bool& projected) {
  projected = false;
  lines.clear();
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr)
    return 0;
  ScanBedRegion* r = regions[regionIndex];
  const int width = r->xMax - r->xMin, height = r->yMax - r->yMin;
  // A region without a valid parent index is turned away as well, though the index is not
  // otherwise used here.
  if (width <= 0 || height <= 0 || r->vertexCount <= 0 || r->xVertices == nullptr || r->yVertices == nullptr ||
      r->scanLineRowEnds == nullptr || r->parentRegionIndex < 0 || r->parentRegionIndex >= regionCount)
    return 0;
  pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (pad == nullptr) return status = -1;
  if (BuildProjectionScratchpad(
          r, regionIndex, regions, regionCount, clearOtherRegions,
          [](ScanBedRegion* o) { return o->hidden != 1 && o->isBackground != 1; }, pad.get()) != 0)
    return -1;
  ProjectScratchpad(r->xVertices, r->yVertices, r->vertexCount, r->xMin, r->yMin, pad.get(), width, height, r->skew,
                    r->orientation % 180 == 0, lines, runs);
  projected = true;
  return 0;
}

// Every output is zeroed first, so a region without a profile reports zeros and success. When the
// peaks are judged not to be text their figures stay zero, but the run figures and the data
// fraction are still reported.
int ScanBedAnalysis::CalculateProjectionProfileInformation(int& maxPeakExtent, int& minPeakExtent,
                                                           double& meanPeakExtent, int& peakCount,
                                                           double& dataFraction, int& longestRun,
                                                           double& meanRunLength, int& transitionCount,
                                                           int regionIndex, bool clearOtherRegions, bool highFloor) {
  maxPeakExtent = minPeakExtent = peakCount = longestRun = transitionCount = 0;
  meanPeakExtent = dataFraction = meanRunLength = 0.0;
  AnalysisBuffer<unsigned char> pad;
  std::vector<PROJECTION_LINE> lines;
  ProjectionRuns runs;
  bool projected = false;
  if (ProjectRegionProfile(regionIndex, clearOtherRegions, pad, lines, &runs, projected) != 0) return -1;
  if (!projected) return 0;
  const ScanBedRegion* r = regions[regionIndex];
  longestRun = runs.longest;
  meanRunLength = runs.meanLength;
  transitionCount = runs.transitions;
  const int n = static_cast<int>(lines.size());
  if (n > 0) {
    status = CountPeaksAndFindOptimaInProjectionArray(lines.data(), n, peakCount, maxPeakExtent, minPeakExtent,
                                                      meanPeakExtent, highFloor, pad.get(), r->xMax - r->xMin,
                                                      r->yMax - r->yMin, r->orientation % 180 == 0, r->skew);
    if (status == -1) return -1;
  }
  dataFraction = DataFraction(lines);
  return status = 0;
}

// Works like the region version, except that other primitives are always cleared, the high floor
// always applies, and the orientation comes from the caller and not from the record. No runs are
// measured.
int ScanBedAnalysis::CalculateRegionPrimitiveProjectionProfileInformation(int& maxPeakExtent, int& minPeakExtent,
                                                                          double& meanPeakExtent, int& peakCount,
                                                                          double& dataFraction, int primitiveIndex,
                                                                          int orientation) {
  maxPeakExtent = minPeakExtent = peakCount = 0;
  meanPeakExtent = dataFraction = 0.0;
  if (regionPrimitives == nullptr || primitiveIndex < 0 || primitiveIndex >= regionPrimitiveCount ||
      regionPrimitives[primitiveIndex] == nullptr)
    return 0;
  RegionPrimitive* p = regionPrimitives[primitiveIndex];
  const int width = p->xMax - p->xMin, height = p->yMax - p->yMin;
  if (width <= 0 || height <= 0 || p->vertexCount <= 0 || p->xVertices == nullptr || p->yVertices == nullptr ||
      p->scanLineRowEnds == nullptr || p->parentIndex < 0 || p->parentIndex >= regionPrimitiveCount)
    return 0;
  AnalysisBuffer<unsigned char> pad =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (pad == nullptr) return status = -1;
  if (BuildProjectionScratchpad(
          p, primitiveIndex, regionPrimitives, regionPrimitiveCount, true,
          [](RegionPrimitive* o) { return o->isBackground != 1; }, pad.get()) != 0)
    return -1;
  const bool linesAreRows = orientation % 180 == 0;
  std::vector<PROJECTION_LINE> lines;
  ProjectScratchpad(p->xVertices, p->yVertices, p->vertexCount, p->xMin, p->yMin, pad.get(), width, height, p->skew,
                    linesAreRows, lines, nullptr);
  const int n = static_cast<int>(lines.size());
  if (n > 0) {
    status = CountPeaksAndFindOptimaInProjectionArray(lines.data(), n, peakCount, maxPeakExtent, minPeakExtent,
                                                      meanPeakExtent, true, pad.get(), width, height, linesAreRows,
                                                      p->skew);
    if (status == -1) return -1;
  }
  dataFraction = DataFraction(lines);
  return status = 0;
}

// Finds the greatest floor at which peaks may be walked. Callers take the smaller of this and
// their own floor, so the result can lower the floor but never raise it. With the low floor it is
// 0, and the walk then runs at 0.
int ScanBedAnalysis::ProfileCeiling(const double* smoothed, int n, int minimumExtent, bool highFloor,
                                    double& ceiling) {
  ceiling = 0.0;
  if (!highFloor) return 0;
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, smoothed[i]);
  ceiling = 0.5 * largest;
  // The search tries floors in steps of 0.01, so a ceiling at or below one step leaves it nothing
  // to choose from.
  if (ceiling > 0.01) {
    double optimum = 0.0;
    bool found = false;
    status = FindOptimalMinPctBlackForPossibleTextSmoothedArray(const_cast<double*>(smoothed), n, minimumExtent,
                                                                ceiling, optimum, found);
    if (status == -1) return -1;
    // If the largest share is 0.3, the ceiling starts at 0.15. An optimum of 0.07 makes callers
    // walk at 0.07; with none found they walk at their own 0.1.
    if (found) ceiling = optimum;
  }
  return 0;
}

// Smooths the profile, walks its peaks and measures them. With the high floor, peaks are also
// tested for false text until one fails, and that single failure leaves the whole profile with no
// peaks. The pad must be the one the lines were projected from, with the same skew and direction.
int ScanBedAnalysis::CountPeaksAndFindOptimaInProjectionArray(PROJECTION_LINE* lines, int n, int& peakCount,
                                                              int& maxPeakExtent, int& minPeakExtent,
                                                              double& meanPeakExtent, bool highFloor,
                                                              unsigned char* pad, int width, int height,
                                                              bool linesAreRows, double skew) {
  const int meanResolution = MeanResolution(xResolution, yResolution);
  int w = CappedHalfWidth(meanResolution);
  // The least extent is taken before w goes to the smoothing search, so it rests on the capped
  // half-width.
  const int minimumExtent = 2 * w;
  const double floor = highFloor ? 0.1 : 0.000001;
  peakCount = maxPeakExtent = minPeakExtent = 0;
  meanPeakExtent = 0.0;
  if (lines == nullptr || n < 2 || !Reaches(lines, n, floor) || n < minimumExtent) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<double> raw = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<double> smoothed = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<int> marks = MakeAnalysisBuffer<int>(size);
  if (!raw || !smoothed || !marks) return status = -1;
  for (int i = 0; i < n; ++i) raw[i] = lines[i].pctblackpixels;
  if (DetermineOptimalSmoothingFactor(raw.get(), n, w) == -1) return -1;
  status = GenerateSmoothedHistogram(raw.get(), smoothed.get(), n, w);
  if (status == -1) return -1;
  int first = 0, last = 0;
  status = FindMaxLegitRangeOfProjections(lines, n, first, last);
  if (status == -1) return -1;
  double ceiling = 0.0;
  if (ProfileCeiling(smoothed.get(), n, minimumExtent, highFloor, ceiling) != 0) return -1;
  std::int64_t regionPixels = 0;
  for (int i = 0; i < n; ++i) regionPixels += lines[i].npixels;

  std::fill(marks.get(), marks.get() + n, 0);
  int count = 0, largest = 0, smallest = 0, prevStart = 0, prevEnd = -1;
  std::int64_t extentSum = 0;
  bool masquerade = false, failed = false;
  // Peaks arrive as half-open ranges. The walk cannot be stopped from inside, so after a failure
  // the remaining peaks are simply passed over.
  mapkit::WalkPeaks(smoothed.get(), first, last, std::min(floor, ceiling), marks.get(), [&](int start, int end) {
    const int extent = end - start;
    if (failed || extent < minimumExtent) return;
    // A peak that starts where the last one ended continues it and is not counted again. Peaks
    // 10-14 and 14-20 make one peak with a largest extent of 10, and their extents 4 and 6 still
    // add up to 10 for the mean.
    if (prevEnd >= 0 && start == prevEnd) {
      const int merged = end - prevStart;
      largest = std::max(largest, merged);
      smallest = std::min(smallest, merged);
    } else {
      if (count == 0 && prevEnd < 0) {
        largest = smallest = extent;
      } else {
        largest = std::max(largest, extent);
        smallest = std::min(smallest, extent);
      }
      if (highFloor && !masquerade) {
        bool m = false;
        // With a smallest extent of 10 the limit is 24.6, rounded to 25, so a largest extent of 26
        // is disparate.
        const bool disparate = largest > RoundedValue(2.46 * smallest);
        // The count passed is the number of peaks before this one, so it is 0 for the first peak,
        // which always qualifies for the blob test.
        status = DetermineIfMasqueradingAsText(start, end, raw.get(), n, m,
                                               static_cast<int>(std::min<std::int64_t>(regionPixels, INT32_MAX)),
                                               pad, width, height, count, linesAreRows, disparate, skew);
        if (status == -1) {
          failed = true;
          return;
        }
        masquerade = m;
      }
      ++count;
    }
    extentSum += extent;
    prevStart = start;
    prevEnd = end;
  });
  if (failed) return status = -1;
  // The outputs still hold the zeros set at the start, because the figures are kept in locals
  // until the verdict is known.
  if (masquerade) return status = 0;
  peakCount = count;
  maxPeakExtent = largest;
  minPeakExtent = smallest;
  if (count > 0) meanPeakExtent = static_cast<double>(extentSum) / count;
  return status = 0;
}

// Walks the profile at each floor from 0.01 up to the ceiling and scores how even the peaks are in
// extent and spacing, times their number. A floor that gives more peaks therefore wins only while
// they stay regular. When found is false, optimum is left as it was and the caller keeps its
// ceiling.
int ScanBedAnalysis::FindOptimalMinPctBlackForPossibleTextSmoothedArray(double* smoothed, int n, int minimumExtent,
                                                                        double ceiling, double& optimum,
                                                                        bool& found) {
  found = false;
  const int steps = RoundedValue(ceiling / 0.01);
  // No more than this many separate peaks of the least extent fit in the profile. A least extent
  // of zero gives no room and ends the search, which also avoids dividing by it.
  const int room = minimumExtent > 0 ? n / minimumExtent : 0;
  if (smoothed == nullptr || n < 1 || steps <= 1 || room <= 0) return status = 0;
  const double resolutionSum = static_cast<double>(xResolution) + yResolution;
  std::vector<int> marks(static_cast<std::size_t>(n)), starts, ends;
  std::vector<char> valid(static_cast<std::size_t>(steps), 0);
  std::vector<int> counts(static_cast<std::size_t>(steps), 0);
  std::vector<double> scores(static_cast<std::size_t>(steps), 0.0);
  double t = 0.0;
  for (int s = 0; s < steps; ++s) {
    // Step s tests the floor (s + 1) * 0.01, and the conversion of the chosen step back to a floor
    // relies on this.
    t += 0.01;
    std::fill(marks.begin(), marks.end(), 0);
    starts.clear();
    ends.clear();
    int largest = 0, smallest = 0, seen = 0;
    mapkit::WalkPeaks(smoothed, 0, n, t, marks.data(), [&](int start, int end) {
      const int extent = end - start;
      if (extent < minimumExtent) return;
      largest = seen == 0 ? extent : std::max(largest, extent);
      smallest = seen == 0 ? extent : std::min(smallest, extent);
      ++seen;
      if (static_cast<int>(starts.size()) < room) {
        starts.push_back(start);
        ends.push_back(end);
      }
    });
    const int count = static_cast<int>(starts.size());
    const double spread =
        largest == smallest || largest == 0 ? 0.0 : static_cast<double>(largest - smallest) / largest;
    counts[static_cast<std::size_t>(s)] = count;
    // An uneven floor is dropped only if the difference also exceeds 4 lines. Extents of 6 and 3
    // have a spread of 0.5 but differ by 3, which at this size may be rounding, so they stay in.
    if (spread > 0.27 && largest - smallest > 4) continue;
    // With no peak or one there is no spacing to judge. Such a floor is valid and scores at most
    // 1, so several regular peaks beat it easily.
    if (count < 2) {
      valid[static_cast<std::size_t>(s)] = 1;
      scores[static_cast<std::size_t>(s)] = 1.0 - spread;
      continue;
    }
    int dMax = 0, dMin = 0;
    for (int i = 1; i < count; ++i) {
      // Distances are taken both from start to start and from end to end, so a shift of either
      // edge counts as uneven spacing.
      const int a = starts[static_cast<std::size_t>(i)] - starts[static_cast<std::size_t>(i - 1)];
      const int b = ends[static_cast<std::size_t>(i)] - ends[static_cast<std::size_t>(i - 1)];
      dMax = i == 1 ? std::max(a, b) : std::max({dMax, a, b});
      dMin = i == 1 ? std::min(a, b) : std::min({dMin, a, b});
    }
    const double spacing = dMax == dMin || dMax == 0 ? 0.0 : static_cast<double>(dMax - dMin) / dMax;
    // Five peaks with a spread of 0.1 and a spacing variation of 0.1 score 5 * 0.9 * 0.9 = 4.05.
    const double score = count * (1.0 - spread) * (1.0 - spacing);
    bool ok = spacing <= 0.27;
    // Looser spacing, up to 0.4, is accepted for three or more peaks if their mean extent is 6 to
    // 17 hundredths of an inch, the height of ordinary lines of type. At 300 dpi a mean of 36
    // lines is 12 hundredths and passes.
    if (!ok && spacing <= 0.4 && count > 2) {
      double mean = 0.0;
      for (int i = 0; i < count; ++i)
        mean += ends[static_cast<std::size_t>(i)] - starts[static_cast<std::size_t>(i)];
      mean /= count;
      const int hundredths =
          xResolution <= 0 || yResolution <= 0 ? 0 : static_cast<int>(mean / (resolutionSum * 0.5) * 100.0);
      ok = hundredths >= 6 && hundredths <= 17;
    }
    if (ok) {
      valid[static_cast<std::size_t>(s)] = 1;
      scores[static_cast<std::size_t>(s)] = score;
    }
  }
  int bestCount = -1, a = 0, b = 0;
  double bestScore = 0.0;
  bool any = false;
  for (int s = 0; s < steps; ++s) {
    if (!valid[static_cast<std::size_t>(s)]) continue;
    any = true;
    bestCount = std::max(bestCount, counts[static_cast<std::size_t>(s)]);
    bestScore = std::max(bestScore, scores[static_cast<std::size_t>(s)]);
  }
  if (!any) return status = 0;
  for (int s = 0; s < steps; ++s) {
    if (!valid[static_cast<std::size_t>(s)]) continue;
    // Later steps overwrite earlier ones, so a and b end as the highest floors with the best count
    // and with a score within one percent of the best.
    if (counts[static_cast<std::size_t>(s)] == bestCount) a = s;
    if (scores[static_cast<std::size_t>(s)] >= 0.99 * bestScore) b = s;
  }
  int chosen = -1;
  // The highest floor that has both the best count and nearly the best score is preferred. The
  // search ends at the first such floor even when it is at an end of the range and so cannot be
  // chosen.
  for (int s = steps - 1; s >= 0; --s) {
    if (valid[static_cast<std::size_t>(s)] && scores[static_cast<std::size_t>(s)] >= 0.99 * bestScore &&
        counts[static_cast<std::size_t>(s)] == bestCount) {
      if (s > 0 && s < steps - 1) chosen = s;
      break;
    }
  }
  // The fallbacks also refuse the ends of the range. If one peak persists at all 15 steps, the
  // match, a and b are all step 14, nothing is chosen, and the caller keeps 0.15.
  if (chosen < 0) {
    if (a > 0 && a < steps - 1)
      chosen = a;
    else if (b > 0 && b < steps - 1)
      chosen = b;
  }
  if (chosen >= 0) {
    optimum = (chosen + 1) * 0.01;
    found = true;
  }
  return status = 0;
}

// Decides whether a peak comes from something other than text, by two tests. The first looks in
// the raw profile for evenly spaced solid bars; the second compares the blobs in the pad with the
// number and size that type would give. Reaching the end without a verdict means the peak is
// accepted.
int ScanBedAnalysis::DetermineIfMasqueradingAsText(int start, int end, double* raw, int n, bool& masquerading,
                                                   int regionPixels, unsigned char* pad, int width, int height,
                                                   int peaksSoFar, bool linesAreRows, bool extentsDisparate,
                                                   double skew) {
  masquerading = false;
  if (raw == nullptr || n < 1) return status = 0;
  double resolution = MeanResolution(xResolution, yResolution);
  if (resolution <= 0) resolution = 1.0;
  // Only the reads of the raw profile use the clamped range; the extents below are measured from
  // start and end as given.
  const int a = std::max(start, 0), b = std::min(end, n);

  // Regular solid bars.
  if (regionPixels / (resolution * resolution) >= 1.0) {
    std::vector<int> positions;
    int summed = 0;
    for (int i = a; i < b;) {
      if (raw[i] < 0.5) {
        ++i;
        continue;
      }
      int j = i, top = i;
      // Each stretch of lines at least half black is one bar, placed at its darkest line, or the
      // last of them when several tie.
      for (; j < b && raw[j] >= 0.5; ++j)
        if (raw[j] >= raw[top]) top = j;
      positions.push_back(top);
      summed += j - i;
      i = j;
    }
    const int runs = static_cast<int>(positions.size());
    if (runs >= 3) {
      // This is half the mean thickness without the centre line: bars 5 lines thick on average
      // give 2.
      const int h = std::max(0, RoundedValue((static_cast<double>(summed) / runs - 1.0) * 0.5));
      double mean = 0.0, deviation = 0.0;
      for (int i = 1; i < runs; ++i) mean += positions[static_cast<std::size_t>(i)] - positions[static_cast<std::size_t>(i - 1)];
      mean /= runs - 1;
      for (int i = 1; i < runs; ++i) {
        const double d =
            positions[static_cast<std::size_t>(i)] - positions[static_cast<std::size_t>(i - 1)] - mean;
        deviation += d * d;
      }
      deviation = std::sqrt(deviation / (runs - 1));
      // Evenness means the mean gap is at least 3.09 standard deviations. Gaps of 20, 22 and 18
      // deviate by about 1.63, so the limit is about 5 and they pass. Equal gaps deviate by 0 and
      // always pass.
      if (mean >= 3.09 * deviation) {
        double total = 0.0, band = 0.0;
        for (int i = 0; i < n; ++i) total += raw[i];
        for (int p : positions)
          for (int i = std::max(p - h - 1, 0); i < std::min(p + h + 1, n); ++i) band += raw[i];
        // The bars must also hold at least half the darkness of the whole profile, not just of
        // this peak, so a few dark lines within lighter text are not enough.
        if (total > 0.000001 && band / total >= 0.5) {
          masquerading = true;
          return status = 0;
        }
      }
    }
  }

  // A few large blobs.
  if (!(extentsDisparate || peaksSoFar == 0) || width <= 0 || height <= 0 || pad == nullptr) return status = 0;
  // From here on the whole pad is examined, not just this peak, so only the first peak, or one met
  // once the extents are disparate, gets this far.
  const std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const int extent100 = static_cast<int>((end - start) / resolution * 100.0 + 0.5);
  const int data = static_cast<int>(std::count(pad, pad + cells, dataLabel));
  // Without skew the pad's own sides serve. A skewed region leaves empty corners in its box, which
  // would make its density look too low, so its extents are then measured from the cells
  // themselves.
  double along = linesAreRows ? width : height, across = linesAreRows ? height : width;
  const double t = std::tan(skew);
  if (t != 0.0 && std::isfinite(t)) {
    // The extents along and across the lines of the region's cells at the
    // skew, from cell centre to cell centre and one cell more.
    double uMin = 0.0, uMax = 0.0, vMin = 0.0, vMax = 0.0;
    bool any = false;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (pad[static_cast<std::size_t>(y) * width + x] == clearLabel) continue;
        const double cx = x + 0.5, cy = y + 0.5;
        // The v here is the same line coordinate that ProjectScratchpad uses, and u runs at right
        // angles to it. Both are relative to the pad, which does not matter because only
        // differences are used.
        const double u = linesAreRows ? cx + t * cy : cy - t * cx, v = linesAreRows ? cy - t * cx : cx + t * cy;
        if (!any || u < uMin) uMin = u;
        if (!any || u > uMax) uMax = u;
        if (!any || v < vMin) vMin = v;
        if (!any || v > vMax) vMax = v;
        any = true;
      }
    if (any) along = uMax - uMin + 1.0, across = vMax - vMin + 1.0;
  }
  const double density = static_cast<double>(data) / (along * across);
  // A peak no taller than 0.17 in with enough ink is accepted at once, before the pad is copied
  // and its blobs are traced.
  if (extent100 <= 17 && density >= 0.1) return status = 0;
  const double bar = TypeInkShareBar(resolution);
  AnalysisBuffer<unsigned char> copy = MakeAnalysisBuffer<unsigned char>(cells);
  if (copy == nullptr) return status = -1;
  // Blobs are counted and traced on a copy, so the pad keeps its labels for the black count below
  // and for later peaks.
  std::copy(pad, pad + cells, copy.get());
  int blobs = 0;
  status = CountNumberOfScratchpadRegions(copy.get(), width, height, 0, width, 0, height, blobs);
  if (status == -1) return -1;
  // A result of -2 is not a failure here. It counts as no blobs, which condemns the peak whenever
  // any were expected.
  if (status == -2) blobs = 0;
  std::unique_ptr<scanbed_detail::TracedRegion> largest;
  for (int row = 0, traced = 0; traced < blobs; ++traced) {
    auto piece = std::make_unique<scanbed_detail::TracedRegion>();
    const int result = scanbed_detail::TraceRegion(*this, copy.get(), width, height, row, *piece);
    if (result == -1) return status = -1;
    if (result == 1) break;
    // Only the largest blob is kept, and the first one on a tie; ownership moves and the others
    // are freed as the loop goes on.
    if (largest == nullptr || piece->size > largest->size) largest = std::move(piece);
  }
  const bool haveLargest = largest != nullptr;
  scanbed_detail::TracedRegion empty;
  const scanbed_detail::TracedRegion& largestBlob = haveLargest ? *largest : empty;
  const int bw = haveLargest ? largestBlob.xMax - largestBlob.xMin : 0;
  const int bh = haveLargest ? largestBlob.yMax - largestBlob.yMin : 0;
  // The blobs expected: one in each square two line heights on a side. A
  // peak thinner than the smallest body type (0.06 in), such as a row of
  // descenders, is taken for a line of that size.
  const double line = std::max<double>(end - start, 0.06 * resolution);
  // A region 300 across and 900 along, with a line of 30, should hold 5 * 15 = 75 blobs.
  const int expected = start < end ? RoundedValue(0.5 * across / line) * RoundedValue(0.5 * along / line) : 0;
  if (expected > blobs && density < bar) {
    masquerading = true;
    return status = 0;
  }
  double f = density;
  // Too few blobs lower the density in proportion, and extra ones raise it. A density of 0.12 with
  // 30 blobs out of 75 becomes 0.048, below the bar of 0.063 at 300 dpi.
  if (expected > 0) f *= static_cast<double>(blobs) / expected;
  if (f < bar) {
    masquerading = true;
    return status = 0;
  }
  const double rw = static_cast<double>(bw) / width, rh = static_cast<double>(bh) / height;
  // The density is divided by the part of the pad that the largest blob's box covers, so small
  // blobs, as type gives, raise the figure, while a blob as large as the pad leaves it unchanged.
  double rel = rw > 0.000001 && rh > 0.000001 ? density / (rw * rh) : density;
  // The blob's height across the lines is put in units of 0.18 in, and what exceeds 2 units counts
  // half. At 300 dpi a height of 216 pixels is 4 units, reduced to 3, so the figure is divided by
  // 3.
  double blobSize = (linesAreRows ? bh : bw) / resolution * 100.0 / 18.0;
  if (blobSize > 2.0) blobSize = (blobSize - 2.0) * 0.5 + 2.0;
  if (blobSize > 0.000001) rel /= blobSize;
  if (rel < bar) {
    masquerading = true;
    return status = 0;
  }
  // Many blobs can still be specks around one solid shape. It is rejected when its largest blob is
  // over 75 percent black, its box is smaller than the rest of the region, and less than a tenth
  // of that rest is black.
  if (expected < blobs && haveLargest) {
    int black = 0;
    status = CountBlackPixelsInScanLineSegmentedRegionScratchpad(
        largestBlob.segments.rowEnds, largestBlob.segments.xValues, largestBlob.xMin, largestBlob.xMax,
        largestBlob.yMin, largestBlob.yMax, black, dataLabel, pad, width, height);
    if (status == -1) return -1;
    const double fill = largestBlob.size > 0 ? static_cast<double>(black) / largestBlob.size : 0.0;
    const double rest = static_cast<double>(regionPixels) - static_cast<double>(bw) * bh;
    // When the box leaves no rest, 1.0 makes the test below fail and avoids dividing by zero or
    // less.
    const double outside = rest <= 0 ? 1.0 : (data - black) / rest;
    if (fill > 0.75 && outside < 0.1 && static_cast<double>(bw) * bh < rest) masquerading = true;
  }
  return status = 0;
}

// Sorts the peaks of a profile into text lines and thin rules, then asks whether the text peaks
// are alike and small enough to be type. The peaks are not tested for false text here. The two
// counts are set even when apposed stays false, and apposed itself does not require that a rule
// was found.
int ScanBedAnalysis::AnalyzeProjectionArrayForTextApposedToRules(PROJECTION_LINE* lines, int n, bool& apposed,
                                                                 int& textLinePeaks, int& rulePeaks,
                                                                 bool highFloor, int expectedLines) {
  int meanResolution = MeanResolution(xResolution, yResolution);
  int w = CappedHalfWidth(meanResolution);
  const int minimumExtent = 2 * w;
  const int thin = std::max(RoundedValue(0.05 * meanResolution), 1);
  // At 300 dpi thin is 15 and narrow 17. The limit of n keeps the later loop up to narrow inside
  // the histogram, which has n + 1 entries.
  const int narrow = std::min(thin + minimumExtent, n);
  meanResolution = std::max(meanResolution, 1);
  const double floor = highFloor ? 0.1 : 0.000001;
  apposed = false;
  textLinePeaks = rulePeaks = 0;
  if (lines == nullptr || n < 2 || !Reaches(lines, n, floor) || n < minimumExtent) return status = 0;
  if (expectedLines > 0) {
    // L lines with equal gaps between them make 2L - 1 bands. With 200 profile lines and 3
    // expected, each band is 40 and the half-width becomes 40 / 12 + 1 = 4. Bands of 11 or less
    // keep the capped value, and the least extent does not change.
    const int x = RoundedValue(static_cast<double>(n) / (2 * expectedLines - 1));
    if (x > 11) w = x / 12 + 1;
  }
  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<double> raw = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<double> smoothed = MakeAnalysisBuffer<double>(size);
  AnalysisBuffer<int> marks = MakeAnalysisBuffer<int>(size);
  if (!raw || !smoothed || !marks) return status = -1;
  for (int i = 0; i < n; ++i) raw[i] = lines[i].pctblackpixels;
  status = GenerateSmoothedHistogram(raw.get(), smoothed.get(), n, w);
  if (status == -1) return -1;
  int first = 0, last = 0;
  status = FindMaxLegitRangeOfProjections(lines, n, first, last);
  if (status == -1) return -1;
  int dark = RoundedValue(floor * n);
  double ceiling = 0.0;
  if (ProfileCeiling(smoothed.get(), n, minimumExtent, highFloor, ceiling) != 0) return -1;
  if (highFloor) dark = RoundedValue(ceiling * n);
  std::vector<int> histogram(size + 1, 0);
  int counted = 0, rules = 0;
  std::fill(marks.get(), marks.get() + n, 0);
  mapkit::WalkPeaks(smoothed.get(), first, last, std::min(floor, ceiling), marks.get(), [&](int start, int end) {
    const int extent = end - start;
    if (extent < minimumExtent) return;
    ++counted;
    ++histogram[static_cast<std::size_t>(extent)];
    if (extent >= narrow) return;
    int darkLines = 0;
    for (int i = start; i < end; ++i) darkLines += lines[i].nblackpixels >= dark;
    // A narrow peak is a rule if no more than thin of its lines are dark; a peak of narrow extent
    // or more is always text.
    if (darkLines <= thin) ++rules;
  });
  textLinePeaks = counted - rules;
  rulePeaks = rules;
  int k = 0, cumulative = 0;
  for (int e = 0; e <= narrow; ++e) {
    cumulative += histogram[static_cast<std::size_t>(e)];
    // The rules are taken to be the thinnest peaks, so the extent at which the running count
    // passes their number is that of the smallest text peak. Extents 3, 3, 12 and 14 with two
    // rules give 12. If that peak is wider than narrow, k stays 0 and the comparison of extents is
    // skipped.
    if (cumulative > rules) {
      k = e;
      break;
    }
  }
  int top = 0;
  if (textLinePeaks > 0)
    for (int e = n; e >= 0; --e)
      if (histogram[static_cast<std::size_t>(e)] > 0) {
        top = e;
        break;
      }
  // Text peaks may differ by up to 40 percent: 14 against 12 passes, while 20 against 12 is 67
  // percent more and ends the test.
  if (textLinePeaks > 1 && k > 0 && top > 0 && static_cast<double>(top) / k - 1.0 > 0.400001) return status = 0;
  // The tallest peak may be at most 0.17 in after rounding, which at 300 dpi allows 52 lines.
  if (textLinePeaks >= 1 && RoundedValue(top * 100.0 / meanResolution) <= 17) apposed = true;
  return status = 0;
}

// Imposing region primitives: a large smoothed non-solid block whose skew
// is known is cut into its text blocks along slanted empty lines, each
// piece becoming a primitive; the peak reader of slanted projections; and
// the growth of the primitive store.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/HistogramPeaks.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::OwnedSegments;
using scanbed_detail::PixelAt;

namespace {

// Slots added per growth; a block this size keeps copying of the pointer array rare when one
// region falls into many pieces.
constexpr int kPrimitiveGrowth = 500;

// The slanted lines of one direction over a pad. Across: line k meets
// column x at row (int)(cMin + k + 0.5 + t (x + 0.5)). Down: it meets row y
// at column (int)(cMin + k + 0.5 - t (y + 0.5)).
struct SlantedLines {
  bool down = false;
  int width = 0, height = 0;
  double t = 0.0;
  int cMin = 0, count = 0;

  SlantedLines(bool isDown, int w, int h, double tangent) : down(isDown), width(w), height(h), t(tangent) {
    const double W = w, H = h;
    // The intercept of each corner, y - t x for lines across and x + t y for lines down, so the
    // extremes bound the family. A 100 by 50 pad with t = 0.1 gives 0, -10, 50 and 40 across,
    // hence cMin = -10 and count = 60.
    const double c[4] = {0.0, down ? W : -W * t, down ? H * t : H, down ? W + H * t : H - W * t};
    cMin = ScanBedAnalysis::RoundedValue(*std::min_element(c, c + 4));
    // At least one line, so a profile built from the count is never empty and can be divided by
    // its length.
    count = std::max(1, ScanBedAnalysis::RoundedValue(*std::max_element(c, c + 4)) - cMin);
  }

  // visit(k, pixel index) for every point of every line inside the pad.
  template <typename Visit>
  void ForEachPoint(Visit visit) const {
    const int along = down ? height : width, across = down ? width : height;
    const double slope = down ? -t : t;
    for (int i = 0; i < along; ++i) {
      const double base = cMin + 0.5 + slope * (i + 0.5);
      // The lines whose point lies inside: base + k in (-1, across).
      const int kFrom = std::max(0, static_cast<int>(std::floor(-1.0 - base)));
      // The upper bound is one line generous and the test on j drops the excess: base 2.7 with 5
      // cells across tries k = 0 to 3, where 5.7 gives j = 5 and is skipped.
      const int kTo = std::min(count, static_cast<int>(std::ceil(across - base)) + 1);
      for (int k = kFrom; k < kTo; ++k) {
        // The cast truncates toward zero, so a position such as -0.4 lands on cell 0; that is why
        // the range opens at -1.
        const int j = static_cast<int>(base + k);
        if (j < 0 || j >= across) continue;
        visit(k, down ? PixelAt(j, i, width) : PixelAt(i, j, width));
      }
    }
  }
};

// The projection of the `data` pixels of the pad along the lines.
void Project(const SlantedLines& lines, const unsigned char* pad, unsigned char data,
             std::vector<PROJECTION_LINE>& profile) {
  profile.assign(static_cast<std::size_t>(lines.count), PROJECTION_LINE{0, 0, 0.0});
  // Cells of any label count towards npixels, but just those equal to `data` count as black, so
  // other labels lengthen a line without darkening it.
  lines.ForEachPoint([&](int k, std::size_t p) {
    ++profile[k].npixels;
    profile[k].nblackpixels += pad[p] == data;
  });
  for (PROJECTION_LINE& line : profile)
    if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;
}

// The limits of the gap tests, from the mean resolution and the profiles.
struct GapLimits {
  // minLine is the least data of a dense line, sideMin the data wanted on either side of a run,
  // gapA and gapB widths a run must both reach, and bigGap the cells it must cover when the other
  // direction is coherent.
  int minLine, sideMin, gapA, gapB, bigGap;
};

// Keeps the marked runs of one direction that are real cuts. `coherent`
// is the peak coherence of the other direction, `longLine` the length a
// dense line must reach.
void CheckRuns(const std::vector<PROJECTION_LINE>& p, std::vector<char>& marks, const GapLimits& g, bool coherent,
               int longLine) {
  const int n = static_cast<int>(p.size());
  // data[i] is the data count of the lines before i, so the amount on either side of a run needs
  // no second scan.
  std::vector<std::int64_t> data(static_cast<std::size_t>(n) + 1, 0);  // running data sums
  for (int i = 0; i < n; ++i) data[i + 1] = data[i] + p[i].nblackpixels;
  const int reach = std::max(g.gapA, g.gapB);
  auto dense = [&](int i) {
    return p[i].npixels >= longLine && p[i].pctblackpixels >= 0.666666 && p[i].nblackpixels >= g.minLine;
  };
  for (int s = 0; s < n;) {
    if (!marks[s]) {
      ++s;
      continue;
    }
    int e = s;
    while (e < n && marks[e]) ++e;
    // Marked lines hold no data at this point, so line s adds nothing to the first sum. A run at
    // either end of the profile has nothing on one side and is small unless sideMin is 0.
    const bool smallSide = data[s + 1] < g.sideMin || data[n] - data[e] < g.sideMin;
    bool keep = false, checkDense = true;
    // Without coherent peaks in the other direction, an empty run with enough data on both sides
    // is a cut whatever its width.
    if (!smallSide && !coherent) {
      keep = true;
      checkDense = false;
    } else if (!smallSide && e - s >= g.gapA && e - s >= g.gapB) {
      // Coherent peaks ask for more: the run must be wide, and its lines together must cover at
      // least bigGap cells.
      std::int64_t pixels = 0;
      for (int i = s; i < e; ++i) pixels += p[i].npixels;
      keep = pixels >= g.bigGap;
      checkDense = !keep;
    }
    if (checkDense) {
      // Last chance for a run not yet accepted: a dense line within `reach` lines before or after
      // it. This also admits runs with little data on one side.
      for (int i = std::max(0, s - reach); i < s && !keep; ++i) keep = dense(i);
      for (int i = e; i < std::min(n, e + reach) && !keep; ++i) keep = dense(i);
    }
    if (!keep) std::fill(marks.begin() + s, marks.begin() + e, 0);
    s = e;
  }
}

// A profile of 2 or 3 peaks: the low run through its middle becomes a cut.
void MarkMiddleValley(const std::vector<PROJECTION_LINE>& p, std::vector<char>& marks, int peaks, int minLine,
                      int gapB) {
  if (peaks != 2 && peaks != 3) return;
  const int n = static_cast<int>(p.size());
  std::int64_t total = 0;
  for (const PROJECTION_LINE& line : p) total += line.nblackpixels;
  const double mean = static_cast<double>(total) / n;
  // With a mean of 100 data pixels per line the limits are 10 for belonging to a low run, 2 for
  // the depth it must reach somewhere, and 4 for the stretch that gets marked.
  const int t1 = ScanBedAnalysis::RoundedValue(0.1 * mean), t2 = ScanBedAnalysis::RoundedValue(0.02 * mean),
            t3 = ScanBedAnalysis::RoundedValue(0.04 * mean);
  for (int i = 0; i < n;) {
    if (p[i].npixels < minLine || p[i].nblackpixels > t1) {
      ++i;
      continue;
    }
    const int s = i;
    int e = s;
    while (e < n && p[e].nblackpixels <= t1) ++e;
    bool middle;
    if (peaks == 2)
      middle = s <= n / 2 && n / 2 <= e;
    else
      middle = e >= n / 3 && s <= 2 * n / 3 && (s <= n / 3 || e >= 2 * n / 3);
    bool deep = false;
    for (int j = s; j < e && !deep; ++j) deep = p[j].nblackpixels <= t2;
    if (middle && e - s >= gapB && deep) {
      // Skips the shallow flank, then marks the first stretch at or below t3 and stops: counts 8,
      // 3, 1, 2, 9 with a mean of 100 mark the 3, 1 and 2.
      int j = s;
      while (j < e && p[j].nblackpixels > t3) ++j;
      for (; j < e && p[j].nblackpixels <= t3; ++j) marks[j] = 1;
    }
    // Line e is past the end or above t1, so it cannot open a run and is skipped as well.
    i = e + 1;
  }
}

}  // namespace

// The histogram is indexed by peak width. Around each occupied width a window of 27 percent either
// way is summed, about 7 to 13 for a width of 10, and the largest sum is returned in `count`.
int ScanBedAnalysis::DetermineMaxNumberOfSimilarPeaks(int* histogram, int n, int& count) {
  count = 0;
  if (histogram == nullptr) return status = 0;
  for (int i = 0; i < n; ++i) {
    if (histogram[i] == 0) continue;
    const int from = std::max(0, RoundedValue(0.73 * i)), to = std::min(n, RoundedValue(1.27 * i) + 1);
    int sum = 0;
    for (int j = from; j < to; ++j) sum += histogram[j];
    count = std::max(count, sum);
  }
  return status = 0;
}

int ScanBedAnalysis::DetermineCountMeanAndCoherencyofPeaksInProjectionArray(PROJECTION_LINE* lines, int n,
                                                                            int& count, int& mean, bool strict,
                                                                            bool& coherent, int firstExtent,
                                                                            int secondExtent) {
  // With no lines the call returns before count and mean are written, and mean also stays
  // untouched when no peak is found, so callers must initialise both.
  coherent = false;
  if (lines == nullptr || n < 1) return status = 0;
  // At 300 dots per inch the smoothing width is 6 lines, and a peak must be 12 lines wide to
  // count.
  const int w0 = std::max(1, RoundedValue(0.02 * ((xResolution + yResolution + 1) / 2)));
  const int minWidth = 2 * w0;
  const double floor = strict ? 0.1 : 0.000001;
  count = 0;
  bool reaches = false;
  for (int i = 0; i < n && !reaches; ++i) reaches = lines[i].pctblackpixels >= floor;
  if (!reaches || n < minWidth) return status = 0;

  const std::size_t size = static_cast<std::size_t>(n);
  AnalysisBuffer<double> values = MakeAnalysisBuffer<double>(size), smoothed = MakeAnalysisBuffer<double>(size);
  // widths is indexed by peak width, which can be as large as n, hence the extra slot.
  AnalysisBuffer<int> used = MakeAnalysisBuffer<int>(size), widths = MakeAnalysisBuffer<int>(size + 1);
  if (!values || !smoothed || !used || !widths) return status = -1;
  for (int i = 0; i < n; ++i) values[i] = lines[i].pctblackpixels;
  GenerateSmoothedHistogram(values.get(), smoothed.get(), n, w0);
  std::fill(used.get(), used.get() + n, 0);
  std::fill(widths.get(), widths.get() + n + 1, 0);
  std::int64_t widthSum = 0;
  mapkit::WalkPeaks(smoothed.get(), 0, n, floor, used.get(), [&](int start, int end) {
    const int width = end - start;
    if (width < minWidth) return;
    ++count;
    widthSum += width;
    ++widths[width];
  });
  if (count == 0) return status = 0;
  mean = RoundedValue(static_cast<double>(widthSum) / count);
  int similar = 0;
  DetermineMaxNumberOfSimilarPeaks(widths.get(), n + 1, similar);
  // Five similar peaks out of 6 pass the 80 percent test, 5 out of 7 do not.
  coherent = count == similar || (similar > 4 && static_cast<double>(similar) / count >= 0.8);
  // Fewer than five peaks with one odd width still pass if secondExtent is at least five times
  // firstExtent, as for the rows of a pad 1000 wide and 200 high.
  if (!coherent)
    coherent = count < 5 && count - 1 == similar && firstExtent > 0 &&
               static_cast<double>(secondExtent) / firstExtent >= 5.0;
  return status = 0;
}

// Clears the pad along the empty slanted lines accepted as cuts, so that what remains falls into
// separate pieces. Content means dataLabel alone; cells with other labels neither block a cut nor
// survive one. Unusable arguments leave the pad as it is and return 0.
int ScanBedAnalysis::BreakUpNonsolidExhaustionMapWithCuts(unsigned char* pad, int width, int height, double skew,
                                                          int /*fattenLength*/, int /*smearLength*/) {
  const double t = std::tan(skew);
  const int a = (xResolution + yResolution + 1) / 2;
  const double A = a < 1 ? 1.0 : a;
  const int minLine = std::max(3, RoundedValue(0.36 * A));
  if (pad == nullptr || width < 1 || height < 1 || !std::isfinite(t)) return status = 0;

  const SlantedLines rowLines(false, width, height, t), columnLines(true, width, height, t);
  std::vector<PROJECTION_LINE> rowProfile, columnProfile;
  // Both profiles come from the uncut pad; clearing along one direction first would change the
  // counts of the other.
  Project(rowLines, pad, dataLabel, rowProfile);
  Project(columnLines, pad, dataLabel, columnProfile);
  const int R = rowLines.count, C = columnLines.count;
  int rowPeaks = 0, rowMean = 0, columnPeaks = 0, columnMean = 0;
  bool rowCoherent = false, columnCoherent = false;
  if (DetermineCountMeanAndCoherencyofPeaksInProjectionArray(rowProfile.data(), R, rowPeaks, rowMean, true,
                                                             rowCoherent, height, width) == -1 ||
      DetermineCountMeanAndCoherencyofPeaksInProjectionArray(columnProfile.data(), C, columnPeaks, columnMean, true,
                                                             columnCoherent, width, height) == -1)
    return -1;

  auto emptyLines = [&](const std::vector<PROJECTION_LINE>& p) {
    std::vector<char> marks(p.size(), 0);
    // Short lines, such as those clipping a corner of a skewed pad, are left out because they are
    // empty too easily to show a gap.
    for (std::size_t i = 0; i < p.size(); ++i) marks[i] = p[i].npixels >= minLine && p[i].nblackpixels == 0;
    return marks;
  };
  std::vector<char> rowMarks = emptyLines(rowProfile), columnMarks = emptyLines(columnProfile);

  std::int64_t D = 0;
  for (const PROJECTION_LINE& line : rowProfile) D += line.nblackpixels;
  GapLimits limits{};
  limits.minLine = minLine;
  // At 300 dots per inch the floor is 9000 pixels; 2 percent of the data takes over once there are
  // more than 450000.
  limits.sideMin = std::max(RoundedValue(0.02 * static_cast<double>(D)), RoundedValue(A * 0.1 * A));
  // The smaller mean peak width decides: means of 40 and 200 give 8. A mean of 0, when no peak was
  // found, still gives 1.
  limits.gapA = std::min(std::max(1, RoundedValue(0.2 * columnMean)), std::max(1, RoundedValue(0.2 * rowMean)));
  limits.gapB = std::max(1, RoundedValue(0.04 * A));
  limits.bigGap = std::max(minLine, RoundedValue(A * 0.083333 * A));
  // The coherence is crossed over: row runs are judged by the column peaks and column runs by the
  // row peaks.
  CheckRuns(rowProfile, rowMarks, limits, columnCoherent, RoundedValue(0.666666 * width));
  CheckRuns(columnProfile, columnMarks, limits, rowCoherent, RoundedValue(0.666666 * height));
  // Runs after CheckRuns, so the valleys it marks, which may hold a little data, are not put
  // through those tests.
  MarkMiddleValley(rowProfile, rowMarks, rowPeaks, minLine, limits.gapB);
  MarkMiddleValley(columnProfile, columnMarks, columnPeaks, minLine, limits.gapB);

  rowLines.ForEachPoint([&](int k, std::size_t p) {
    if (rowMarks[k]) pad[p] = clearLabel;
  });
  columnLines.ForEachPoint([&](int k, std::size_t p) {
    if (columnMarks[k]) pad[p] = clearLabel;
  });
  return status = 0;
}

// Just the pointer array is replaced; the primitives stay where they are, so a pointer to one held
// by a caller remains valid. On failure the old array is still in place.
int ScanBedAnalysis::ReallocateLargerArrayOfRegionPrimitives() {
  const int capacity = std::max(regionPrimitiveCapacity, 0);
  if (capacity > INT32_MAX - kPrimitiveGrowth) return status = -1;
  const int grown = capacity + kPrimitiveGrowth;
  RegionPrimitive** array = ::AnalysisNew<RegionPrimitive*>(static_cast<std::size_t>(grown));
  if (array == nullptr) return status = -1;
  // Clamping keeps the copy inside both arrays even if the count and the capacity disagree.
  const int kept = regionPrimitives == nullptr ? 0 : std::clamp(regionPrimitiveCount, 0, capacity);
  for (int i = 0; i < kept; ++i) array[i] = regionPrimitives[i];
  for (int i = kept; i < grown; ++i) array[i] = nullptr;
  AnalysisFree(regionPrimitives);
  regionPrimitives = array;
  regionPrimitiveCapacity = grown;
  return status = 0;
}

// Finds the skew of one primitive, cuts it and stores the pieces: the first takes over the same
// slot, the rest are appended. Without a skew it returns 0 and the outline stays whole. A failure
// midway returns -1 and keeps the pieces stored so far.
int ScanBedAnalysis::AnalyzeAndOptimizeImposingRegionPrimitive(int index, unsigned char* /*exhaustionMap*/,
                                                              unsigned char* unsmearedMap, int fattenLength,
                                                              int smearLength) {
  if (regionPrimitives == nullptr || index < 0 || index >= regionPrimitiveCount || index >= regionPrimitiveCapacity ||
      regionPrimitives[index] == nullptr || unsmearedMap == nullptr)
    return status = 0;
  RegionPrimitive* u = regionPrimitives[index];
  const int xMin = u->xMin, yMin = u->yMin;
  if (xMin < 0 || u->xMax > columns || yMin < 0 || u->yMax > rows) return status = 0;
  const int bw = u->xMax - xMin, bh = u->yMax - yMin;
  if (bw < 1 || bh < 1) return status = 0;

  // The shape pad: the smoothed primitive; the content pad: the unsmeared
  // marks inside it.
  OwnedSegments segments;
  if (segments.Build(u->xVertices, u->yVertices, u->vertexCount, rows) != 0) return status = -1;
  const std::size_t size = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
  AnalysisBuffer<unsigned char> shape = MakeAnalysisBuffer<unsigned char>(size);
  AnalysisBuffer<unsigned char> content = MakeAnalysisBuffer<unsigned char>(size);
  if (!shape || !content) return status = -1;
  std::memset(shape.get(), clearLabel, size);
  CreateOffsetScratchpadFromScanLineSegments(shape.get(), segments.rowEnds, segments.values, bw, bh, xMin, yMin,
                                             dataLabel);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      const std::size_t p = PixelAt(x, y, bw);
      content[p] = shape[p] == dataLabel ? unsmearedMap[PixelAt(x + xMin, y + yMin, columns)] : clearLabel;
    }

  double skew = 0.0;
  bool found = false;
  // Three estimators are tried in turn, each only if the one before found nothing: the smoothed
  // shape, the unsmeared content, and then the edges.
  if (DetermineSkewAngleOfScratchpad(shape.get(), bw, bh, skew, found) == -1) return -1;
  if (!found && FindSkewForAmorphousNonsolidRegion(content.get(), bw, bh, skew, found) == -1) return -1;
  if (!found) {
    // The prioritised edge estimate on the primitive's own segments.
    const int resolution = std::max(10, (xResolution + yResolution + 1) / 2);
    // The two arrays belong together, so if either is missing both are dropped and rebuilt from
    // the outline.
    if (u->scanLineRowEnds == nullptr || u->scanLineXValues == nullptr) {
      AnalysisFree(u->scanLineRowEnds);
      AnalysisFree(u->scanLineXValues);
      u->scanLineRowEnds = u->scanLineXValues = nullptr;
      u->scanLineXCount = 0;
      int nx = 0;
      if (mapkit::ScanConvertOutline(u->xVertices, u->yVertices, u->vertexCount, rows, u->scanLineRowEnds,
                                     u->scanLineXValues, nx) != 0)
        return status = -1;
      u->scanLineXCount = nx;
      u->CalculateSizeInPixels(u->scanLineRowEnds, columns, rows, u->scanLineXValues, u->sizeInPixels);
    }
    AnalysisBuffer<unsigned char> own = MakeAnalysisBuffer<unsigned char>(size);
    if (!own) return status = -1;
    std::memset(own.get(), clearLabel, size);
    CreateOffsetScratchpadFromScanLineSegments(own.get(), u->scanLineRowEnds, u->scanLineXValues, bw, bh, xMin, yMin,
                                               dataLabel);
    // One bit for each side of the primitive that lies on the edge of the bed.
    int mask = (u->yMax == rows ? 8 : 0) | (yMin == 0 ? 4 : 0) | (xMin == 0 ? 2 : 0) | (u->xMax == columns ? 1 : 0);
    int weight = 0, bottom = 0, top = 0, left = 0, right = 0;
    if (DeterminePrioritizedSkewAngleOfScratchpad(own.get(), bw, bh, skew, weight, mask, bottom, top, left, right,
                                                  false) == -1)
      return -1;
    const int L = ((mask & 8) ? bw : 0) + ((mask & 4) ? bw : 0) + ((mask & 2) ? bh : 0) + ((mask & 1) ? bh : 0);
    // The weight asked for grows with the length of the masked sides, at a discount for long ones:
    // L = 3000 at 300 dots per inch gives t0 = 2100, which is over 5 but under 10 inches, so t =
    // 1890.
    const int t0 = RoundedValue(0.7 * L);
    int t = t0;
    if (t0 >= RoundedValue(20.0 * resolution))
      t = RoundedValue(0.75 * t0);
    else if (t0 >= RoundedValue(10.0 * resolution))
      t = RoundedValue(0.8 * t0);
    else if (t0 >= RoundedValue(5.0 * resolution))
      t = RoundedValue(0.9 * t0);
    found = weight >= resolution && weight >= t;
  }
  if (!found) return status = 0;
  u->skew = skew;
  u->skewAssigned = 1;

  // The cut pad: the marks, the gaps smoothing filled (second label) and
  // the rest of each row's span (third label).
  AnalysisBuffer<unsigned char> cut = MakeAnalysisBuffer<unsigned char>(size);
  if (!cut) return status = -1;
  // Inside the shape a cell whose content is not data becomes secondLabel, so filled gaps do not
  // count as content when the cuts are sought.
  for (std::size_t p = 0; p < size; ++p) cut[p] = shape[p] != content[p] ? secondLabel : content[p];
  ConvexSmearScratchpad(thirdLabel, cut.get(), bw, bh, 0, bw, 0, bh);
  if (BreakUpNonsolidExhaustionMapWithCuts(cut.get(), bw, bh, skew, fattenLength, smearLength) == -1) return -1;
  ConvertScratchpad(thirdLabel, clearLabel, cut.get(), bw, bh);
  // Must follow the cut: converted earlier, the filled gaps would count as data and hide the empty
  // lines. Now they hold the marks of a piece together.
  ConvertScratchpad(secondLabel, dataLabel, cut.get(), bw, bh);

  // Every connected piece of the cut pad, in the order its first pixel
  // comes in row-major order.
  bool first = true;
  int startRow = 0;
  for (;;) {
    int n = 0;
    CountVerticesInScratchpad(startRow, cut.get(), bw, bh, n);
    // The tracer gives every piece at least 5 vertices; anything less ends
    // the scan rather than meeting the same pixel again.
    if (n < 5) break;
    AnalysisBuffer<int32_t> xs = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(n));
    AnalysisBuffer<int32_t> ys = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(n));
    if (!xs || !ys) return status = -1;
    if (MakeVerticesFromScratchpad(startRow, cut.get(), bw, bh, n, xs.get(), ys.get()) != 0) return status = -1;
    OwnedSegments piece;
    if (piece.Build(xs.get(), ys.get(), n, bh) != 0) return status = -1;

    RegionPrimitive* target = nullptr;
    if (first) {
      // The analysed primitive is reset only now that its first piece is
      // traced, so a failing trace never leaves it empty.
      target = u;
      target->ResetAllValues();
    } else {
      // Growing may replace regionPrimitives, but `u` points at the object and not at its slot, so
      // it stays usable.
      if (regionPrimitiveCount >= regionPrimitiveCapacity && ReallocateLargerArrayOfRegionPrimitives() == -1)
        return -1;
      if (regionPrimitiveCount >= regionPrimitiveCapacity) return status = -1;
      target = AnalysisCreate<RegionPrimitive>();
      if (target == nullptr) return status = -1;
      regionPrimitives[regionPrimitiveCount++] = target;
    }
    first = false;
    // The vertex arrays pass to the primitive here, so the buffers no longer free them.
    target->xVertices = xs.release();
    target->yVertices = ys.release();
    target->vertexCount = n;
    target->CalculateBBoxFromVertices();
    target->isBackground = 0;
    target->solid = 0;
    target->backgroundLevel = -1;
    target->isOutlining = 0;
    // Set again for the first piece as well, because the reset came after the skew was recorded on
    // it.
    target->skew = skew;
    target->skewAssigned = 1;
    CountPixelsInScratchpad(cut.get(), bw, bh, piece.rowEnds, piece.values, 0, bh, target->sizeInPixels);
    // Removes the piece from the pad so that the next count finds the next one; without it the
    // loop would trace the same piece forever.
    ScrubRegionFromScratchpad(cut.get(), bw, bh, piece.rowEnds, piece.values);
    // The piece was traced in pad coordinates; outline and box are both moved by the same offset
    // to bed coordinates.
    for (int i = 0; i < n; ++i) {
      target->xVertices[i] += xMin;
      target->yVertices[i] += yMin;
    }
    target->xMin += xMin;
    target->xMax += xMin;
    target->yMin += yMin;
    target->yMax += yMin;
  }
  return status = 0;
}

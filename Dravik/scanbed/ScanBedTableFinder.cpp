// The table finder: picks single regions and clusters that fill their box
// densely with little of their background's gray, lays each one's ink on a
// deskewed grid of rows and columns, finds its ruling lines, projects the ink
// left once the rules are scrubbed into text peaks, reconsiders the text
// orientation and lets the table decision judge. A table becomes a
// TABLE-dominant region, or a composite that replaces its cluster.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedTableGrid.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::ForEachClippedSegment;
using scanbed_detail::OwnedSegments;
using scanbed_detail::PixelAt;
using scanbed_detail::TableGrid;

namespace {

// Capacity of the band buffer FindTable allocates, and the limit it hands to FindRuledTableBands.
// Bands that became tables are gathered at the front of that same buffer, so no second array is
// needed.
constexpr int kMaxTableBands = 64;

// The bounding box of several regions: x0 ... x1 - 1, y0 ... y1 - 1.
struct Box {
  // The flag separates a box that holds nothing yet from one that really starts at 0, 0. Without
  // it Add would stretch the first region's box to the page corner.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  void Add(const ScanBedRegion& r) {
    if (!any) {
      x0 = r.xMin, y0 = r.yMin, x1 = r.xMax, y1 = r.yMax;
      any = true;
      return;
    }
    x0 = std::min(x0, static_cast<int>(r.xMin));
    y0 = std::min(y0, static_cast<int>(r.yMin));
    x1 = std::max(x1, static_cast<int>(r.xMax));
    y1 = std::max(y1, static_cast<int>(r.yMax));
  }
  // Clips the box to a page of the given size. A box lying wholly off the page collapses to zero
  // extent: x0 = -8 and x1 = -3 both become 0, and Area then gives 0.
  void Clamp(int width, int height) {
    x0 = std::clamp(x0, 0, width);
    x1 = std::clamp(x1, 0, width);
    y0 = std::clamp(y0, 0, height);
    y1 = std::clamp(y1, 0, height);
  }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  // The product is taken in double, since two large sides can pass the range of int. An empty or
  // inverted box counts as 0, so two negative sides cannot pass for a positive area.
  double Area() const { return Width() > 0 && Height() > 0 ? static_cast<double>(Width()) * Height() : 0.0; }
};

// Works on the region's own limits without clipping them to the page, unlike a Box after Clamp. An
// empty or inverted box gives 0, which callers must test before dividing by it.
double BoxArea(const ScanBedRegion& r) {
  const double w = r.xMax - r.xMin, h = r.yMax - r.yMin;
  return w > 0 && h > 0 ? w * h : 0.0;
}

// The area a region is judged to fill: the tighter of its upright box and
// the box about its outline at its own skew, so that a table turned on the
// bed fills its own rectangle as an upright one does.
double FillBoxArea(const ScanBedRegion& r) {
  const double upright = BoxArea(r);
  const double t = std::tan(r.skew);
  // Without a usable outline or skew there is no turned box to measure, so the upright one stands.
  // The finite test keeps a bad skew from spreading NaN through the comparisons below.
  if (r.vertexCount < 3 || r.xVertices == nullptr || r.yVertices == nullptr || !std::isfinite(t) || t == 0.0)
    return upright;
  // (u, v) turns the outline by the skew and stretches it by sqrt(1 + t*t)
  // each way; the box area is brought back by that factor squared.
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  // Lines running at the region's skew have constant v and lines square to them constant u, so the
  // extremes of u and v bound the outline in its own directions. The k == 0 tests seed the limits
  // from the first vertex, not from 0.
  for (int k = 0; k < r.vertexCount; ++k) {
    const double x = r.xVertices[k], y = r.yVertices[k];
    const double u = x + t * y, v = y - t * x;
    if (k == 0 || u < u0) u0 = u;
    if (k == 0 || u > u1) u1 = u;
    if (k == 0 || v < v0) v0 = v;
    if (k == 0 || v > v1) v1 = v;
  }
  const double turned = (u1 - u0) * (v1 - v0) / (1.0 + t * t);
  // A full 200 by 100 rectangle turned by a tangent of 0.1 has an upright box of about 24950,
  // which it fills to 0.80, below the 0.9 FindTable asks of a single region; its turned box is
  // 20000 and it fills that wholly. A degenerate outline with no turned area falls back to the
  // upright box.
  return turned > 0.0 && turned < upright ? turned : upright;
}

// Where the ink run of one grid line stands while the line is walked.
struct RunState {
  // An open run is still growing. A stored run was cut off by pixels outside the candidate and
  // waits with its length kept: it is counted at the line's end if no more ink came, and dropped
  // if ink did.
  int length = 0, start = 0;
  bool open = false, stored = false;
};

// Text peaks of a table projection: rule lines and lines crossing little of
// the candidate held at 0, smoothed, grown from each top down to 35 % of it;
// onPeak(start, end) for every peak at least minWidth wide. Returns 0 or -1.
template <typename OnPeak>
int WalkTablePeaks(const PROJECTION_LINE* lines, int count, bool highFloor, const int* labels, int ruleLabel,
                   int meanResolution, OnPeak&& onPeak) {
  if (lines == nullptr || count < 1) return 0;
  // Smoothing reach and least peak width both follow the resolution: a mean of 300 gives tol 6 and
  // minWidth 12. Where tol rounds to 0, the fixed pair 1 and 2 keeps the smoothing and the width
  // test meaningful.
  int tol = ScanBedAnalysis::RoundedValue(0.02 * meanResolution);
  int minWidth = 2 * tol;
  if (tol <= 0) tol = 1, minWidth = 2;
  // The high floor asks a line for at least 5 % ink before it can be a top; the low one accepts
  // practically any ink. Either is above 0, so the growth limit below is positive too and a line
  // held at 0 stops a peak.
  const double floor = highFloor ? 0.05 : 0.000001;
  bool any = false;
  int largest = 0;
  for (int k = 0; k < count; ++k) {
    any = any || lines[k].pctblackpixels >= floor;
    largest = std::max(largest, lines[k].npixels);
  }
  // With no line reaching the floor, or fewer lines than the narrowest peak needs, no peak is
  // reported. That is a normal result of 0, not a failure.
  if (!any || count < minWidth) return 0;
  auto isRule = [&](int k) { return labels != nullptr && labels[k] == ruleLabel; };
  AnalysisBuffer<double> v = MakeAnalysisBuffer<double>(count);
  AnalysisBuffer<double> s = MakeAnalysisBuffer<double>(count);
  AnalysisBuffer<unsigned char> used = MakeAnalysisBuffer<unsigned char>(count);
  if (!v || !s || !used) return -1;
  // A third of the longest line: with 1500 pixels on the longest, lines with fewer than 500 are
  // held at 0. The lines that clip the corners of a skewed box cross few pixels, and a little ink
  // there would give a high fraction.
  const int minPixels = ScanBedAnalysis::RoundedValue(0.5 * 0.666666 * largest);
  for (int k = 0; k < count; ++k)
    v[k] = isRule(k) || lines[k].npixels < minPixels ? 0.0 : lines[k].pctblackpixels;
  // Smoothing spreads ink from neighbouring lines onto the rule lines, so these are set back to 0
  // afterwards. Skipping that second zeroing would let one peak grow across a rule and join the
  // text on both sides of it.
  ScanBedAnalysis::GenerateSmoothedHistogram(v.get(), s.get(), count, tol);
  for (int k = 0; k < count; ++k) {
    if (isRule(k)) s[k] = 0.0;
    used[k] = 0;
  }
  for (int k = 0; k < count;) {
    // Equal neighbours are accepted, so the first line of a flat top qualifies and a plateau is
    // not missed. The end lines are compared with their one neighbour.
    const bool top = (k == 0 || s[k] >= s[k - 1]) && (k == count - 1 || s[k] >= s[k + 1]) && s[k] >= floor;
    if (!top) {
      ++k;
      continue;
    }
    // Growth can climb past the line it began on, and the limit then rises with the new height:
    // from a top of 0.4 the limit is 0.14, and after meeting a line of 0.6 it is 0.21. Lines taken
    // in on the way are marked used, which stops a later peak from growing back over them.
    double height = s[k], limit = 0.35 * height;
    int lo = k - 1;
    for (; lo >= 0 && !used[lo] && s[lo] >= limit; --lo) {
      used[lo] = 1;
      if (s[lo] > height) height = s[lo], limit = 0.35 * height;
    }
    int hi = k + 1;
    for (; hi < count && !used[hi] && s[hi] >= limit; ++hi) {
      used[hi] = 1;
      if (s[hi] > height) height = s[hi], limit = 0.35 * height;
    }
    // The peak is reported as a half-open span, first line to one past the last. A span below
    // minWidth is dropped, yet its lines stay marked as used.
    if (hi - (lo + 1) >= minWidth) onPeak(lo + 1, hi);
    // The walk goes on past the falling flank, since a flat step on it would pass the top test and
    // begin a false peak. Because hi is at least k + 1, the s[k - 1] read below stays in the
    // array.
    k = hi;
    while (k < count && s[k] <= s[k - 1] + 0.000001) ++k;
  }
  return 0;
}

}  // namespace

// Copies a region's scan line segments into a pad whose origin is page pixel x0, y0, splitting
// them by the map: pixels whose map entry equals mapValue get matchLabel, the others otherLabel,
// and without a map all get otherLabel. Pad pixels outside the segments are left alone, so the
// caller clears the pad once and adds regions one after another; where they overlap, the last one
// wins. The box must lie within the page, otherwise nothing is written and the result is still 0.
int ScanBedAnalysis::CreateAndWriteBlackPixelsToOffsetScratchpadFromScanLineSegments(
    unsigned char* pad, int* rowEnds, int* xValues, int width, int height, int x0, int y0, unsigned char matchLabel,
    unsigned char otherLabel, unsigned char mapValue, unsigned char* map) {
  if (pad == nullptr || rowEnds == nullptr || xValues == nullptr || width < 1 || height < 1 || x0 < 0 || y0 < 0 ||
      static_cast<long>(x0) + width > columns || static_cast<long>(y0) + height > rows)
    return 0;
  // Segments and map are in page coordinates, the pad in its own, so the pad index is shifted by
  // x0 and y0 while the map index uses the full page width.
  ForEachClippedSegment(rowEnds, xValues, y0, y0 + height, x0, x0 + width, [&](int y, int s, int e) {
    unsigned char* padRow = pad + PixelAt(0, y - y0, width);
    for (int x = s; x < e; ++x)
      padRow[x - x0] = map != nullptr && map[PixelAt(x, y, columns)] == mapValue ? matchLabel : otherLabel;
  });
  return 0;
}

// Measures the grid's rows, or its columns when columnLines is set, in one pass over the pad.
// Three kinds of pixel matter: clearLabel lies outside the candidate and is not counted, dataLabel
// is ink, and the rest is blank within the candidate. Fills one record for each line with its
// pixel and ink counts, its runs of ink and the longest run shared with the next line. Returns -1
// when preparing the grid or allocating fails.
int ScanBedAnalysis::GenerateTableDataArrayInformation(bool columnLines, unsigned char* pad, double padX, int width,
                                                       double padY, int height, double left, int columnCount,
                                                       double top, int rowCount, TABLE_DATA_ARRAY* lines,
                                                       double tanSkew) {
  if (pad == nullptr || lines == nullptr || width < 1 || height < 1) return 0;
  TableGrid g{pad, width, height, padX, padY, left, top, tanSkew, rowCount, columnCount, {}};
  if (g.Prepare(columnLines) == -1) return -1;
  const int count = g.LineCount(columnLines);
  const int otherCount = g.LineCount(!columnLines);
  AnalysisBuffer<RunState> runs = MakeAnalysisBuffer<RunState>(std::max(count, 1));
  if (!runs) return -1;
  for (int k = 0; k < count; ++k) {
    lines[k] = TABLE_DATA_ARRAY{};
    // Starts at the full length of a line so that the first counted run can lower it. A line with
    // no run keeps this value, so shortestRun means something only when runCount is above 0.
    lines[k].shortestRun = otherCount;
    runs[k] = RunState{};
  }
  auto countRun = [&](int k) {
    TABLE_DATA_ARRAY& t = lines[k];
    const RunState& r = runs[k];
    ++t.runCount;
    if (r.length > t.longestRun) t.longestRun = r.length, t.longestRunStart = r.start;
    if (r.length < t.shortestRun) t.shortestRun = r.length;
  };
  // The joined ink of line k and line k + 1 at step j: a thin rule on a
  // skewed page steps from one line to the next.
  AnalysisBuffer<int> pairLength = MakeAnalysisBuffer<int>(std::max(count, 1));
  AnalysisBuffer<int> pairLast = MakeAnalysisBuffer<int>(std::max(count, 1));
  if (!pairLength || !pairLast) return -1;
  std::fill(pairLength.get(), pairLength.get() + std::max(count, 1), 0);
  // Step 0 looks for a predecessor at -1, so the start value has to be something else for the
  // first step not to pass as a continuation.
  std::fill(pairLast.get(), pairLast.get() + std::max(count, 1), -2);
  // Distance in the pad from a pixel to the one at the same step on the next line: one pixel to
  // the right for columns, one pad row down for rows.
  const std::size_t nextLine = columnLines ? 1 : static_cast<std::size_t>(width);
  const int acrossLimit = columnLines ? width : height;
  // Run state is kept for each line, so the lines may be visited interleaved, but the steps j
  // within one line have to arrive in rising order or the runs and pair lengths fall apart.
  g.ForEachPixel(columnLines, [&](int k, int j, std::size_t at) {
    TABLE_DATA_ARRAY& t = lines[k];
    RunState& r = runs[k];
    const unsigned char p = pad[at];
    {
      // The neighbour is read only while it lies in the pad. For rows the test prevents a read
      // past the last pad row; for columns it prevents wrapping round to the start of the next
      // one.
      const long across = static_cast<long>(g.base[j]) + k;
      const bool inked = p == dataLabel || (across + 1 < acrossLimit && pad[at + nextLine] == dataLabel);
      // The joined run breaks when neither line has ink, or when a step was skipped because the
      // line left the pad. This stands ahead of the clearLabel exit on purpose: a clear pixel
      // still carries the pair on if the next line has ink there.
      if (!inked || pairLast[k] != j - 1) pairLength[k] = 0;
      if (inked) t.pairRun = std::max(t.pairRun, ++pairLength[k]);
      pairLast[k] = j;
    }
    if (p == clearLabel) {
      // A run ends here uncounted; its length is kept for the line's end
      // unless ink follows.
      if (r.open) r.open = false, r.stored = true;
      return;
    }
    // Counted after the clear pixels have left, so dataFraction is the ink's share of the
    // candidate's own pixels on the line and not of the whole box.
    ++t.pixelCount;
    if (p == dataLabel) {
      ++t.dataPixelCount;
      // Ink after a gap of clear pixels starts a fresh run and the stored one is given up. A line
      // with 5 ink, 2 clear and 3 ink pixels ends with runCount 1 and longestRun 3, while
      // dataPixelCount is 8.
      if (r.stored) r.stored = false, r.length = 0;
      if (!r.open) r.open = true, r.length = 0, r.start = j;
      ++r.length;
      return;
    }
    // A blank pixel within the candidate is a true end of the run, so it is counted at once,
    // unlike a run that meets clear pixels.
    if (r.open) {
      countRun(k);
      r.open = false;
      r.length = 0;
    }
  });
  // Runs that reach the end of their line, or were cut off by clear pixels with no ink after them,
  // have not been counted yet. A line that crosses no candidate pixel gets a fraction of 0 instead
  // of a division by zero.
  for (int k = 0; k < count; ++k) {
    if (runs[k].open || runs[k].stored) countRun(k);
    TABLE_DATA_ARRAY& t = lines[k];
    t.dataFraction = t.pixelCount > 0 ? static_cast<double>(t.dataPixelCount) / t.pixelCount : 0.0;
  }
  return 0;
}

// Turns the ink on lines labelled as rules into secondLabel, so a later projection the other way
// no longer sees it. The pixels become blank, not clear: they still count as crossed, and the ink
// fractions keep their denominators. The pad is changed for good, so the line records must be
// taken before this.
int ScanBedAnalysis::ScrubProjectionRulesFromScratchpad(bool columnLines, unsigned char* pad, double padX, int width,
                                                        double padY, int height, double left, int columnCount,
                                                        double top, int rowCount, int* labels, double tanSkew,
                                                        int ruleLabel) {
  if (pad == nullptr || labels == nullptr || width < 1 || height < 1) return 0;
  TableGrid g{pad, width, height, padX, padY, left, top, tanSkew, rowCount, columnCount, {}};
  if (g.Prepare(columnLines) == -1) return -1;
  // Rules are few: only their lines are walked.
  for (int k = 0; k < g.LineCount(columnLines); ++k) {
    if (labels[k] != ruleLabel) continue;
    g.ForEachLinePixel(columnLines, k, [&](int, std::size_t at) {
      if (pad[at] == dataLabel) pad[at] = secondLabel;
    });
  }
  return 0;
}

// Recounts pixels and ink for each line from the pad as it now stands, normally after scrubbing.
// Lines labelled as rules keep zeros throughout, including npixels, so they are no part of the
// longest line WalkTablePeaks measures others against. Labels may be null, and then no line is
// left out.
int ScanBedAnalysis::GenerateTableProjectionArrayInformation(bool columnLines, unsigned char* pad, double padX,
                                                             int width, double padY, int height, double left,
                                                             int columnCount, double top, int rowCount,
                                                             PROJECTION_LINE* lines, double tanSkew, int* labels,
                                                             int ruleLabel) {
  if (pad == nullptr || lines == nullptr || width < 1 || height < 1) return 0;
  TableGrid g{pad, width, height, padX, padY, left, top, tanSkew, rowCount, columnCount, {}};
  if (g.Prepare(columnLines) == -1) return -1;
  const int count = g.LineCount(columnLines);
  for (int k = 0; k < count; ++k) lines[k] = PROJECTION_LINE{0, 0, 0.0};
  g.ForEachPixel(columnLines, [&](int k, int, std::size_t at) {
    if (pad[at] == clearLabel || (labels != nullptr && labels[k] == ruleLabel)) return;
    ++lines[k].npixels;
    if (pad[at] == dataLabel) ++lines[k].nblackpixels;
  });
  for (int k = 0; k < count; ++k)
    if (lines[k].npixels > 0) lines[k].pctblackpixels = static_cast<double>(lines[k].nblackpixels) / lines[k].npixels;
  return 0;
}

// First of two passes: gives the number of peaks so that the caller can size the arrays for
// DefinePeaksInProjectionArrayTable. Both passes run the same walk, so they agree as long as they
// get the same lines, floor and labels.
int ScanBedAnalysis::CountPeaksInProjectionArrayTable(PROJECTION_LINE* lines, int count, int& peakCount,
                                                      bool highFloor, int* labels, int ruleLabel) {
  peakCount = 0;
  return WalkTablePeaks(lines, count, highFloor, labels, ruleLabel, (xResolution + yResolution + 1) / 2,
                        [&](int, int) { ++peakCount; });
}

// Second pass: stores the peaks as half-open spans in the order the walk meets them, from low
// lines to high. Peaks beyond maxPeaks are passed over silently, and entries past the last peak
// found are left as they were.
int ScanBedAnalysis::DefinePeaksInProjectionArrayTable(PROJECTION_LINE* lines, int count, int maxPeaks, int* starts,
                                                       int* ends, bool highFloor, int* labels, int ruleLabel) {
  int found = 0;
  return WalkTablePeaks(lines, count, highFloor, labels, ruleLabel, (xResolution + yResolution + 1) / 2,
                        [&](int s, int e) {
                          if (found < maxPeaks && starts != nullptr && ends != nullptr) {
                            starts[found] = s;
                            ends[found] = e;
                          }
                          ++found;
                        });
}

// Sums up the peaks' ink, widths, likeness and gaps for the orientation vote and the table
// decision. Expects spans in rising order, as the gaps are taken between neighbours. Without peaks
// or arrays it returns before touching the outputs, so callers must have set them. The spans are
// clamped to the lines in place before any line is read.
int ScanBedAnalysis::DeterminePertinentTablePeakStatistics(int* starts, int* ends, int peakCount,
                                                           PROJECTION_LINE* lines, int count, int& peakData,
                                                           int& widest, int& narrowest, int& meanWidth,
                                                           int& widthDeviation, int& similarCount,
                                                           int& narrowestGap, int& meanGap, int& widthSum) {
  if (peakCount < 1 || starts == nullptr || ends == nullptr || lines == nullptr) return 0;
  peakData = widest = widthSum = similarCount = narrowestGap = meanGap = 0;
  narrowest = count;
  for (int p = 0; p < peakCount; ++p) {
    starts[p] = std::clamp(starts[p], 0, count);
    ends[p] = std::clamp(ends[p], starts[p], count);
    for (int k = starts[p]; k < ends[p]; ++k) peakData += lines[k].nblackpixels;
    const int w = ends[p] - starts[p];
    widest = std::max(widest, w);
    narrowest = std::min(narrowest, w);
    widthSum += w;
  }
  // The deviation below is taken from this rounded mean. Widths 20, 22 and 27 give a mean of 23,
  // squares 9, 1 and 16, and a deviation of 3 after rounding 2.94.
  meanWidth = RoundedValue(static_cast<double>(widthSum) / peakCount);
  double squares = 0.0;
  for (int p = 0; p < peakCount; ++p) {
    const double d = ends[p] - starts[p] - meanWidth;
    squares += d * d;
  }
  widthDeviation = RoundedValue(std::sqrt(squares / peakCount));

  // Least width of the range in which two peaks count as alike, the same size as the narrowest
  // peak the walk reports: 12 at a mean resolution of 300. Without it, rounding and a few lines of
  // noise would tell narrow peaks apart.
  int minSpread = 2 * RoundedValue(0.02 * ((xResolution + yResolution + 1) / 2));
  if (minSpread == 0) minSpread = 2;
  for (int p = 0; p < peakCount; ++p) {
    const int w = ends[p] - starts[p];
    // Alike means within 27 % either way, widened for narrow peaks. With minSpread 12, a width of
    // 40 accepts 29 to 51. A width of 20 starts at 15 to 25, too tight, and becomes 14 to 26. A
    // width of 12 would become 6 to 18 and is moved up to 12 to 24.
    int lo = RoundedValue(0.73 * w), hi = RoundedValue(1.27 * w);
    if (hi - lo < minSpread) {
      hi += (minSpread - (hi - lo)) / 2;
      lo = hi - minSpread;
    }
    if (lo < minSpread) lo = minSpread, hi = 2 * minSpread;
    // A peak narrower than minSpread would fall outside its own range after the step above. Moving
    // the range down to its width makes the peak count itself, so similarCount is at least 1.
    if (lo > w) lo = w, hi = w + minSpread;
    int similar = 0;
    for (int o = 0; o < peakCount; ++o) {
      const int wo = ends[o] - starts[o];
      similar += wo >= lo && wo <= hi;
    }
    // The result is the size of the best matching group around any one peak, from 1 up to
    // peakCount, where all peaks are alike.
    similarCount = std::max(similarCount, similar);
  }
  // One peak has no neighbour, so both gaps stay 0, and the division by peakCount - 1 is not
  // reached.
  if (peakCount > 1) {
    long gaps = 0;
    narrowestGap = count;
    for (int p = 0; p + 1 < peakCount; ++p) {
      const int gap = starts[p + 1] - ends[p];
      gaps += gap;
      narrowestGap = std::min(narrowestGap, gap);
    }
    meanGap = RoundedValue(static_cast<double>(gaps) / (peakCount - 1));
  }
  return 0;
}

// Lets the peaks vote on whether the text runs along rows (0) or columns (90). Thinner, more alike
// peaks in one direction speak for text lines lying that way. When the vote overturns
// tableOrientation, the new value is also written to the candidate's regions and switched is set;
// the caller has to turn the regions back if no table comes of it.
int ScanBedAnalysis::ReconsiderOrientationOfTableCandidateInLightOfItsStatistics(const TablePeakStatistics& rowPeaks,
                                                                                 const TablePeakStatistics& columnPeaks,
                                                                                 int& tableOrientation,
                                                                                 int regionIndex, bool isCluster,
                                                                                 bool& switched) {
  switched = false;
  const int p = rowPeaks.peakCount, q = columnPeaks.peakCount;
  const int mR = rowPeaks.meanWidth, mC = columnPeaks.meanWidth;
  const int dR = rowPeaks.widthDeviation, dC = columnPeaks.widthDeviation;
  // Mean widths below 1 are refused here because they serve as divisors below. The index must also
  // lie in the clustered part of the list, since regionClusterIds is read with it.
  if (p < 2 || q < 2 || mR < 1 || mC < 1 || regionIndex < 0 || regionIndex >= clusteredRegionCount ||
      regionIndex >= regionCount || regions == nullptr)
    return 0;
  int votes0 = 0, votes90 = 0;
  // One vote for each whole multiple beyond the first: row peaks 30 wide against column peaks 120
  // wide give a ratio of 4 and 3 votes for 0. A ratio that rounds to 1 gives none.
  if (mR < mC) {
    const int r = RoundedValue(static_cast<double>(mC) / mR);
    if (r > 1) votes0 = r - 1;
  } else {
    const int r = RoundedValue(static_cast<double>(mR) / mC);
    if (r > 1) votes90 = r - 1;
  }
  // Shares, not counts, since the two directions rarely have the same number of peaks. Row peaks
  // all alike against column peaks half alike give 1.0 to 0.5, a ratio of 2 and one vote for 0.
  const double a = static_cast<double>(rowPeaks.similarCount) / p, b = static_cast<double>(columnPeaks.similarCount) / q;
  if (a > 0.000001 && b > 0.000001) {
    if (b < a) {
      const int r = RoundedValue(a / b);
      if (r > 1) votes0 += r - 1;
    } else {
      const int r = RoundedValue(b / a);
      if (r > 1) votes90 += r - 1;
    }
  }
  // Uneven widths count only when a deviation in one direction exceeds the mean width in the
  // other. The votes then go against the more uneven direction: dC = 60 with mR = 30 and a smaller
  // dR adds 2 votes for 0.
  if (mR < dC || mC < dR) {
    if (dC > dR) votes0 += RoundedValue(static_cast<double>(dC) / mR);
    if (dC < dR) votes90 += RoundedValue(static_cast<double>(dR) / mC);
  }
  // A tie leaves the orientation alone. The comparison below works modulo 180, so 180 already
  // agrees with 0 and 270 with 90, and neither is rewritten.
  if (votes0 == votes90) return 0;
  const int decided = votes0 > votes90 ? 0 : 90;
  if (decided == tableOrientation % 180) return 0;
  switched = true;
  tableOrientation = decided;
  const int cluster = regionClusterIds != nullptr ? regionClusterIds[regionIndex] : -1;
  for (int j = 0; j < std::min(clusteredRegionCount, regionCount); ++j) {
    // A cluster number of -1 stands for no cluster. Without the test against it, all unclustered
    // regions would pass for members of one group and be turned together.
    const bool member = j == regionIndex || (isCluster && cluster != -1 && regionClusterIds[j] == cluster);
    if (member && regions[j] != nullptr) regions[j]->orientation = decided;
  }
  return 0;
}

// Flips a region, and with isCluster its whole cluster, between upright and turned;
// AssessTableCandidate uses it to take back a switch when the candidate is no table. The new value
// is derived from the given region alone and written to all members, and it is 0 or 90 whatever it
// was before.
int ScanBedAnalysis::SwitchOrientationOfARegionOrCluster(int regionIndex, bool isCluster) {
  if (regions == nullptr || regionIndex < 0 || regionIndex >= clusteredRegionCount || regionIndex >= regionCount ||
      regions[regionIndex] == nullptr)
    return 0;
  const int turned = regions[regionIndex]->orientation % 180 == 0 ? 90 : 0;
  const int cluster = regionClusterIds != nullptr ? regionClusterIds[regionIndex] : -1;
  for (int j = 0; j < std::min(clusteredRegionCount, regionCount); ++j) {
    const bool member = j == regionIndex || (isCluster && cluster != -1 && regionClusterIds[j] == cluster);
    if (member && regions[j] != nullptr) regions[j]->orientation = turned;
  }
  return 0;
}

// Gives the share of a region's pixels whose gray lies outside the gray band of its parent region.
// Needs the region's histogram, so FindTable makes it first; without one nothing is found in the
// band and the share is 1. Without a valid parent the share is 0. A region of 1000 pixels with 700
// in the band gives 0.3.
int ScanBedAnalysis::ComputePercentNonBackground(int regionIndex, double& share) {
  share = 0.0;
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr) return 0;
  const ScanBedRegion& r = *regions[regionIndex];
  const int b = r.parentRegionIndex;
  if (b < 0 || b >= regionCount || regions[b] == nullptr) return 0;
  const int level = regions[b]->backgroundLevel;
  int low = 0, high = 0;
  // Level n spans the grays from threshold n - 2 up to, but not including, threshold n - 1. With
  // thresholds 80 and 160, level 1 is 0 to 79, level 2 is 80 to 159, and any other level takes 160
  // to 255. Without thresholds the band is empty.
  if (grayThresholds != nullptr && thresholdCount >= 1) {
    if (level >= 2 && level <= thresholdCount) {
      low = grayThresholds[level - 2], high = grayThresholds[level - 1];
    } else if (level == 1) {
      low = 0, high = grayThresholds[0];
    } else {
      low = grayThresholds[thresholdCount - 1], high = 256;
    }
  }
  // The sum below runs over at most 256 bins, the number the histogram is checked to have.
  high = std::min(high, 256);
  double inBand = 0.0;
  if (r.grayHistogram != nullptr && r.histogramBins >= 256)
    for (int g = std::max(low, 0); g < high; ++g) inBand += r.grayHistogram[g];
  share = r.sizeInPixels > 0 ? 1.0 - inBand / r.sizeInPixels : 1.0;
  return 0;
}

// Gives a cluster that fills its box too thinly a second chance: its members are painted into one
// pad, smeared, and the ink share is measured again. fill is both input and output and can only be
// raised. Clusters whose make-up does not suggest a table leave early with fill unchanged, before
// the pad is allocated.
int ScanBedAnalysis::ReassessPctFillednessForPossibleTableClusters(int cluster, int* clusterOfRegion,
                                                                   int consideredCount, double& fill) {
  if (regions == nullptr || clusterOfRegion == nullptr) return 0;
  const int n = std::min(consideredCount, regionCount);
  Box box;
  int members = 0;
  double nonsolidSum = 0.0, otherSum = 0.0;
  for (int j = 0; j < n; ++j) {
    if (clusterOfRegion[j] != cluster || regions[j] == nullptr) continue;
    box.Add(*regions[j]);
    ++members;
    (regions[j]->nonsolid ? nonsolidSum : otherSum) += BoxArea(*regions[j]);
  }
  box.Clamp(columns, rows);
  const double area = box.Area();
  if (members == 0 || area <= 0.0) return 0;
  // With both sums at 0 the test below reads 0 >= 0, so a cluster of one member goes on to the
  // smear whether it is nonsolid or not.
  if (members == 1) nonsolidSum = otherSum = 0.0;
  const double ratio = nonsolidSum + otherSum > 0.0 ? nonsolidSum / (nonsolidSum + otherSum) : 0.0;
  // Goes on when the nonsolid share of the members' boxes is at least the part of the cluster box
  // the other members cover, or when the boxes overlap so much that they exceed it. Nonsolid 600
  // and other 200 in a box of 1000 give 0.75 against 0.2 and pass.
  if (!(ratio >= otherSum / area || nonsolidSum + otherSum > area)) return 0;

  const int w = box.Width(), h = box.Height();
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * h);
  if (!pad) return -1;
  std::fill(pad.get(), pad.get() + static_cast<std::size_t>(w) * h, clearLabel);
  for (int j = 0; j < n; ++j) {
    if (clusterOfRegion[j] != cluster || regions[j] == nullptr) continue;
    status = CreateOffsetScratchpadFromScanLineSegments(pad.get(), regions[j]->scanLineRowEnds,
                                                        regions[j]->scanLineXValues, w, h, box.x0, box.y0, dataLabel);
    if (status == -1) return -1;
  }
  status = ConvexSmearScratchpad(dataLabel, pad.get(), w, h, 0, w, 0, h);
  if (status == -1) return -1;
  std::int64_t data = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(w) * h; ++k) data += pad[k] == dataLabel;
  const double newFill = static_cast<double>(data) / area;
  // The new figure is taken only if it at least halves the unfilled part. From 0.70, a result of
  // 0.86 counts, as 0.30 >= 0.28, but 0.84 does not, as 0.30 < 0.32.
  if (fill < newFill && 1.0 - fill >= 2.0 * (1.0 - newFill)) fill = newFill;
  return 0;
}

namespace {

// The pixels a region counts for its fill: its size, or for an outlining
// region the pixels inside its outline. -1 when the outline gives at most
// one crossing or memory runs out.
int TableRegionSize(ScanBedAnalysis& a, const ScanBedRegion& r, double& size) {
  size = r.sizeInPixels;
  if (r.isOutlining != 1) return 0;
  OwnedSegments segments;
  if (r.xVertices == nullptr || r.yVertices == nullptr ||
      segments.Build(r.xVertices, r.yVertices, r.vertexCount, a.rows) == -1)
    return -1;
  // Counted within the page, so parts of the outline that reach beyond it add nothing. The sum is
  // 64 bits wide before it becomes a double.
  std::int64_t pixels = 0;
  ForEachClippedSegment(segments.rowEnds, segments.values, 0, a.rows, 0, a.columns,
                        [&](int, int s, int e) { pixels += e - s; });
  size = static_cast<double>(pixels);
  return 0;
}

}  // namespace

// Runs in three stages. Ruled bands are settled first, then single regions and clusters are marked
// as candidates by fill and gray, and at last the marked ones are assessed. The list shrinks on
// the way as members of tables are removed, so n, regionCount and the cluster entries have to move
// together. Returns 0, also when nothing is found, or -1 on failure.
int ScanBedAnalysis::FindTable() {
  if (regions == nullptr || regionCount < 1 || rows < 1 || columns < 1 || xResolution <= 0 || yResolution <= 0)
    return 0;
  if (!clustersAssigned) {
    status = AssignScanBedRegionsToClusters();
    if (status == -1) return -1;
  }
  int n = std::min(clusteredRegionCount, regionCount);
  if (n <= 0 || regionClusterIds == nullptr) return 0;

  // A table became a composite that replaces its cluster: the members leave
  // the list and the cluster entries (and the flags), which stay in step.
  auto removeCluster = [&](int cluster, unsigned char* flags) {
    // The index stays put after a removal because the next region has moved into its place;
    // stepping on would skip one. std::copy may be used on these overlapping ranges since it
    // copies towards the front.
    for (int j = 0; j < n;) {
      if (regionClusterIds[j] != cluster) {
        ++j;
        continue;
      }
      std::copy(regionClusterIds + j + 1, regionClusterIds + n, regionClusterIds + j);
      regionClusterIds[n - 1] = -1;
      if (flags != nullptr) {
        std::copy(flags + j + 1, flags + n, flags + j);
        flags[n - 1] = 0;
      }
      ScanBedRegion::Remove(regions, j, regionCount);
      --n;
      --clusteredRegionCount;
    }
  };

  // The working arrays come first, so that memory running out leaves the
  // list as it was.
  AnalysisBuffer<unsigned char> candidate = MakeAnalysisBuffer<unsigned char>(n);
  AnalysisBuffer<double> share = MakeAnalysisBuffer<double>(n);
  AnalysisBuffer<TableBand> bands = MakeAnalysisBuffer<TableBand>(kMaxTableBands);
  if (!candidate || !share || !bands) return status = -1;

  // Bands framed by rules along their text lines come first: they are
  // tables whatever their pieces look like on their own.
  {
    int bandCount = 0;
    if (FindRuledTableBands(bands.get(), kMaxTableBands, bandCount) == -1) return status = -1;
    // A band meeting one already made a table (a grid is a band both ways)
    // is passed over.
    auto meets = [](const TableBand& p, const TableBand& q) {
      // Half-open spans: bands that merely share an edge do not meet.
      return p.uMin < q.uMax && q.uMin < p.uMax && p.vMin < q.vMax && q.vMin < p.vMax;
    };
    int tables = 0;
    for (int b = 0; b < bandCount; ++b) {
      bool taken = false;
      for (int k = 0; k < tables && !taken; ++k) taken = meets(bands[b], bands[k]);
      if (taken) continue;
      bool isTable = false;
      if (AssessRuledTableBand(bands[b], isTable) == -1) return status = -1;
      if (!isTable) continue;
      // Relies on an accepted band's members carrying the last cluster number at this point. No
      // flags are passed because the candidate marks are not set until all bands are done.
      removeCluster(clusterCount - 1, nullptr);
      // Keeps the accepted bands in the first places, where the overlap test looks. Since tables
      // is at most b, the swap moves a band that was already handled and leaves those still to
      // come alone.
      std::swap(bands[tables++], bands[b]);
    }
    // The bands may have changed the list, so n is read anew before the candidate marks are laid
    // out over it.
    n = std::min(clusteredRegionCount, regionCount);
    if (n <= 0) return 0;
  }
  std::fill(candidate.get(), candidate.get() + n, 0);
  std::fill(share.get(), share.get() + n, 0.0);

  // Histograms are made when a region lacks them.
  auto ensureHistograms = [&](ScanBedRegion& r) {
    if (r.histogramBins != 0 && r.grayHistogram != nullptr) return 0;
    return r.GenerateHistograms(grayPlane, redPlane, greenPlane, bluePlane, columns, rows, bitsPerPixel);
  };

  for (int i = 0; i < n; ++i) {
    ScanBedRegion* r = regions[i];
    // Clustered regions are left to the loop over clusters below, so a region is marked either on
    // its own or with its cluster.
    if (r == nullptr || r->isBackground || r->hidden || regionClusterIds[i] != -1) continue;
    double size = 0.0;
    if (TableRegionSize(*this, *r, size) == -1) return status = -1;
    const double area = FillBoxArea(*r);
    const double fill = area > 0.0 ? size / area : 0.0;
    if (fill < 0.9) continue;
    // More than one text line is evidence enough. The others must also be nonsolid or have no more
    // than half of their pixels outside the background's gray, which needs the histogram.
    if (r->textLineCount > 1) {
      candidate[i] = 1;
      continue;
    }
    status = ensureHistograms(*r);
    if (status == -1) return -1;
    ComputePercentNonBackground(i, share[i]);
    if (r->nonsolid || share[i] <= 0.5) candidate[i] = 1;
  }

  for (int c = 0; c < clusterCount; ++c) {
    Box box;
    double size = 0.0;
    for (int j = 0; j < n; ++j) {
      if (regionClusterIds[j] != c || regions[j] == nullptr) continue;
      double s = 0.0;
      if (TableRegionSize(*this, *regions[j], s) == -1) return status = -1;
      size += s;
      box.Add(*regions[j]);
    }
    if (!box.any) continue;
    const double area = box.Area();
    double fill = area > 0.0 ? size / area : 0.0;
    // Only a cluster that fails on plain fill goes through the costly smear, and the raised value
    // is tested against the same bar again.
    if (fill < 0.8) {
      status = ReassessPctFillednessForPossibleTableClusters(c, regionClusterIds, n, fill);
      if (status == -1) return -1;
    }
    if (fill < 0.8) continue;
    int highest = -1;
    for (int j = 0; j < n; ++j) {
      if (regionClusterIds[j] != c || regions[j] == nullptr) continue;
      status = ensureHistograms(*regions[j]);
      if (status == -1) return -1;
      ComputePercentNonBackground(j, share[j]);
      if (highest < 0 || share[j] > share[highest]) highest = j;
    }
    // One member that stands out from the background may be left out of the mean. With 3000 pixels
    // at 0.9, 3000 at 0.2 and 1000 at 0.3 the mean is 0.51 and fails all bars below; without the
    // first it is 0.225 and passes with a fill of 0.8.
    const bool leaveOut = highest >= 0 && share[highest] >= 0.5;
    double weighted = 0.0, weights = 0.0;
    for (int j = 0; j < n; ++j) {
      if (regionClusterIds[j] != c || regions[j] == nullptr || (leaveOut && j == highest)) continue;
      weighted += regions[j]->sizeInPixels * share[j];
      weights += regions[j]->sizeInPixels;
    }
    // If the member left out was the only one, no weight remains and the mean is taken as 0, so
    // the fill alone decides.
    const double m = weights != 0.0 ? weighted / weights : 0.0;
    // The fuller the box, the more gray unlike the background is allowed. All members are marked
    // together, and the first one reached below stands for the cluster.
    if ((fill >= 0.95 && m < 0.5) || (fill >= 0.9 && m < 0.45) || (fill >= 0.8 && m < 0.4))
      for (int j = 0; j < n; ++j)
        if (regionClusterIds[j] == c && regions[j] != nullptr) candidate[j] = 1;
  }

  // Assesses each marked candidate once. A cluster is judged as a whole, so the marks of all its
  // members are cleared after the first assessment, whatever the verdict.
  for (int i = 0; i < n;) {
    if (!candidate[i]) {
      ++i;
      continue;
    }
    bool isTable = false;
    status = AssessTableCandidate(n, i, isTable);
    if (status == -1) return -1;
    candidate[i] = 0;
    const int cluster = regionClusterIds[i];
    if (cluster == -1) {
      ++i;
      continue;
    }
    for (int j = 0; j < n; ++j)
      if (regionClusterIds[j] == cluster) candidate[j] = 0;
    if (!isTable) {
      ++i;
      continue;
    }
    // i is not advanced: at least the region at i has been removed and another has moved there.
    // The loop still ends because n has shrunk.
    removeCluster(cluster, candidate.get());
  }
  return 0;
}

int ScanBedAnalysis::AssessTableCandidate(int consideredCount, int regionIndex, bool& isTable) {
  return AssessTableCandidate(consideredCount, regionIndex, isTable, nullptr, nullptr, nullptr);
}

int ScanBedAnalysis::AssessTableCandidate(int consideredCount, int regionIndex, bool& isTable,
                                          const TableBand* band) {
  return AssessTableCandidate(consideredCount, regionIndex, isTable, band, nullptr, nullptr);
}

// Runs the assessment of one region just far enough to give its rules. Two non-null result
// pointers are what selects that mode. The results are cleared first, so an early return leaves
// them at their defaults; consideredCount is 0 because it is used only when a composite is formed,
// which is not reached.
int ScanBedAnalysis::MeasureTableRulesOfRegion(int regionIndex, TableRuleStatistics& rowRules,
                                               TableRuleStatistics& columnRules) {
  rowRules = columnRules = TableRuleStatistics{};
  if (grayThresholdMap == nullptr) return 0;  // no ink to read
  bool isTable = false;
  return AssessTableCandidate(0, regionIndex, isTable, nullptr, &rowRules, &columnRules);
}

// Follows one candidate from pixels to verdict: ink pad, deskewed grid, line records, rule labels,
// rule statistics, scrubbed projections, text peaks, orientation, decision. Later steps use up
// what earlier ones made, so the order is fixed. With a band, the band's rectangle, skew and
// direction replace those of the members. isTable is meaningful only when the result is 0, and is
// false on the early exits.
int ScanBedAnalysis::AssessTableCandidate(int consideredCount, int regionIndex, bool& isTable,
                                          const TableBand* band, TableRuleStatistics* measuredRows,
                                          TableRuleStatistics* measuredColumns) {
  isTable = false;
  // Measuring the rules of one region leaves everything as it is.
  const bool measuring = measuredRows != nullptr && measuredColumns != nullptr;
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr ||
      rows < 1 || columns < 1 || xResolution <= 0 || yResolution <= 0)
    return 0;
  ScanBedRegion& candidateRegion = *regions[regionIndex];

  // The background: the first background up the links, else the last
  // region reached, else the candidate.
  const int background = TableBackgroundOf(regionIndex);

  // Members, their weighted skew and the orientation most of them share.
  const int memberLimit = std::min(clusteredRegionCount, regionCount);
  // When measuring, or for a region beyond the clustered part of the list, the region stands alone
  // even if it would belong to a cluster.
  const int cluster = !measuring && regionClusterIds != nullptr && regionIndex < memberLimit
                          ? regionClusterIds[regionIndex]
                          : -1;
  const bool isCluster = cluster != -1;
  auto isMember = [&](int j) {
    return regions[j] != nullptr &&
           (j == regionIndex || (isCluster && j < memberLimit && regionClusterIds[j] == cluster));
  };
  double sizeSum = 0.0, skewSum = 0.0, upright = 0.0, turned = 0.0;
  Box box;
  for (int j = 0; j < regionCount; ++j) {
    if (!isMember(j)) continue;
    const ScanBedRegion& m = *regions[j];
    sizeSum += m.sizeInPixels;
    // Weighted by size, so small pieces with a poor skew hardly count: 9000 pixels at 0.02 and
    // 1000 at -0.03 give 0.015.
    skewSum += m.sizeInPixels * m.skew;
    if (m.orientation == 0 || m.orientation == 180) upright += m.sizeInPixels;
    if (m.orientation == 90 || m.orientation == 270) turned += m.sizeInPixels;
    box.Add(m);
  }
  const double skew = band != nullptr ? band->skew : sizeSum > 0.0 ? skewSum / sizeSum : 0.0;
  const double t = std::tan(skew);
  int tableOrientation = band != nullptr ? (band->alongColumns ? 90 : 0) : upright >= turned ? 0 : 90;
  if (band != nullptr) {
    // A band is its own rectangle: its box holds its corners.
    int xs[5], ys[5];
    mapkit::SkewedRectangleCorners(t, band->uMin, band->uMax, band->vMin, band->vMax, xs, ys);
    box = Box{};
    // The first four of the five points are the corners. 1 is added to the largest because a Box
    // ends one past its last pixel.
    box.x0 = *std::min_element(xs, xs + 4), box.x1 = *std::max_element(xs, xs + 4) + 1;
    box.y0 = *std::min_element(ys, ys + 4), box.y1 = *std::max_element(ys, ys + 4) + 1;
    box.any = true;
  }
  box.Clamp(columns, rows);
  const int w = box.Width(), h = box.Height();
  if (w <= 0 || h <= 0) return 0;
  // Skews beyond 45 degrees are no deskewable table.
  if (!std::isfinite(t) || std::fabs(t) > 1.0) return 0;

  // The candidate's ink: pixels of its background's gray are blank.
  const std::size_t padSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(padSize);
  if (!pad) return -1;
  std::fill(pad.get(), pad.get() + padSize, clearLabel);
  const unsigned char mapValue = BandValueOfBackgroundLevel(regions[background]->backgroundLevel);
  for (int j = 0; j < regionCount; ++j) {
    // A band's pad holds all the ink in it; the pieces reaching in from
    // outside give it theirs.
    if (band != nullptr ? !TableBandPiece(j) : !isMember(j)) continue;
    // Pixels with the background's map value become secondLabel, blank within the candidate, and
    // the rest of the region becomes ink.
    status = CreateAndWriteBlackPixelsToOffsetScratchpadFromScanLineSegments(
        pad.get(), regions[j]->scanLineRowEnds, regions[j]->scanLineXValues, w, h, box.x0, box.y0, secondLabel,
        dataLabel, mapValue, grayThresholdMap);
    if (status == -1) return -1;
  }
  if (band != nullptr) {
    // Only the band's rectangle is the candidate, and all of it: what the
    // members leave blank there (the gutters between its columns) is the
    // table's blank.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Tests pixel centres, in the same turned coordinates as the band's limits, with the upper
        // limits exclusive.
        const double px = box.x0 + x + 0.5, py = box.y0 + y + 0.5;
        const double u = px + t * py, v = py - t * px;
        unsigned char& p = pad[PixelAt(x, y, w)];
        if (u < band->uMin || u >= band->uMax || v < band->vMin || v >= band->vMax)
          p = clearLabel;
        else if (p == clearLabel)
          p = secondLabel;
      }
  }

  // The deskewed grid over the box, or the band's own.
  double top = 0, bottom = 0, left = 0, right = 0;
  const double cx[4] = {double(box.x0), double(box.x1), double(box.x0), double(box.x1)};
  const double cy[4] = {double(box.y0), double(box.y0), double(box.y1), double(box.y1)};
  for (int k = 0; k < 4; ++k) {
    // The turned coordinates are linear, so their extremes lie at the box corners. A box of 1000
    // by 500 at the origin with t = 0.02 runs from -20 to 500 down and 0 to 1010 across, giving
    // 520 rows and 1010 columns.
    const double Y = cy[k] - t * cx[k], X = cx[k] + t * cy[k];
    if (k == 0 || Y < top) top = Y;
    if (k == 0 || Y > bottom) bottom = Y;
    if (k == 0 || X < left) left = X;
    if (k == 0 || X > right) right = X;
  }
  if (band != nullptr) top = band->vMin, bottom = band->vMax, left = band->uMin, right = band->uMax;
  const int rowCount = RoundedValue(bottom) - RoundedValue(top);
  const int columnCount = RoundedValue(right) - RoundedValue(left);
  if (rowCount <= 0 || columnCount <= 0) return 0;

  AnalysisBuffer<TABLE_DATA_ARRAY> rowRecords = MakeAnalysisBuffer<TABLE_DATA_ARRAY>(rowCount);
  AnalysisBuffer<TABLE_DATA_ARRAY> columnRecords = MakeAnalysisBuffer<TABLE_DATA_ARRAY>(columnCount);
  AnalysisBuffer<int> rowLabels = MakeAnalysisBuffer<int>(rowCount);
  AnalysisBuffer<int> columnLabels = MakeAnalysisBuffer<int>(columnCount);
  AnalysisBuffer<PROJECTION_LINE> rowLines = MakeAnalysisBuffer<PROJECTION_LINE>(rowCount);
  AnalysisBuffer<PROJECTION_LINE> columnLines = MakeAnalysisBuffer<PROJECTION_LINE>(columnCount);
  if (!rowRecords || !columnRecords || !rowLabels || !columnLabels || !rowLines || !columnLines) return -1;
  std::fill(rowLabels.get(), rowLabels.get() + rowCount, kTablePlainLine);
  std::fill(columnLabels.get(), columnLabels.get() + columnCount, kTablePlainLine);

  const double padX = box.x0, padY = box.y0;
  status = GenerateTableDataArrayInformation(false, pad.get(), padX, w, padY, h, left, columnCount, top, rowCount,
                                             rowRecords.get(), t);
  if (status == -1) return -1;
  status = GenerateTableDataArrayInformation(true, pad.get(), padX, w, padY, h, left, columnCount, top, rowCount,
                                             columnRecords.get(), t);
  if (status == -1) return -1;
  // An ink pixel is counted by its row and again by its column, so half the sum stands for the
  // candidate's ink. The sum is 64 bits wide because it holds both counts.
  std::int64_t inked = 0;
  for (int k = 0; k < rowCount; ++k) inked += rowRecords[k].dataPixelCount;
  for (int k = 0; k < columnCount; ++k) inked += columnRecords[k].dataPixelCount;
  const int candidateData = static_cast<int>(inked / 2);

  // Rules, refined and summed up, along the candidate's staircase.
  struct SkewScope {
    ScanBedAnalysis& a;
    SkewScope(ScanBedAnalysis& analysis, double t) : a(analysis) { a.tableTanSkew = t; }
    // Resets the shared skew on whichever return ends the assessment, errors included, so it
    // cannot leak into work on another candidate.
    ~SkewScope() { a.tableTanSkew = 0.0; }
  } skewScope(*this, t);
  status = IterativelyCharacterizeTableProjections(rowRecords.get(), rowCount, columnRecords.get(), columnCount,
                                                   tableOrientation, rowLabels.get(), columnLabels.get());
  if (status == -1) return -1;
  const int meanResolution = std::max(1, (xResolution + yResolution + 1) / 2);
  int thin = 0;
  // The thin size is worked out from the first labels and then steers all the refinements below,
  // which rewrite those labels in place. The statistics are taken last, when the labels are
  // settled.
  status = CalculateThinRuleSize(rowLabels.get(), rowCount, columnLabels.get(), columnCount, meanResolution, thin,
                                 kTableRuleLine);
  if (status == -1) return -1;
  status = ConvertDenseTextRulesToText(rowRecords.get(), rowLabels.get(), rowCount, thin, kTableRuleLine,
                                       kTableDenseLine, kTableModerateLine);
  if (status == -1) return -1;
  status = ConvertDenseTextRulesToText(columnRecords.get(), columnLabels.get(), columnCount, thin, kTableRuleLine,
                                       kTableDenseLine, kTableModerateLine);
  if (status == -1) return -1;
  status = MergeAndFattenApplicableConsecutiveRules(rowRecords.get(), rowLabels.get(), rowCount, columnRecords.get(),
                                                    columnLabels.get(), columnCount, thin, kTableRuleLine);
  if (status == -1) return -1;
  status = ConvertFalseRulesToText(rowRecords.get(), rowLabels.get(), rowCount, columnRecords.get(),
                                   columnLabels.get(), columnCount, thin, kTableRuleLine, kTableDenseLine,
                                   kTableModerateLine);
  if (status == -1) return -1;
  TableRuleStatistics rowRules, columnRules;
  GenerateRuleStatistics(rowLabels.get(), rowCount, thin, rowRecords.get(), rowRules);
  GenerateRuleStatistics(columnLabels.get(), columnCount, thin, columnRecords.get(), columnRules);
  if (measuring) {
    *measuredRows = rowRules;
    *measuredColumns = columnRules;
    return 0;
  }

  // The ink left once the rules are scrubbed, projected both ways.
  if (rowRules.ruleCount > 0) {
    // Scrubbing row rules matters to the column projection, where a row rule would put ink into
    // all columns it crosses and fill the gaps between them; column rules do the same to the rows.
    status = ScrubProjectionRulesFromScratchpad(false, pad.get(), padX, w, padY, h, left, columnCount, top, rowCount,
                                                rowLabels.get(), t, kTableRuleLine);
    if (status == -1) return -1;
  }
  if (columnRules.ruleCount > 0) {
    status = ScrubProjectionRulesFromScratchpad(true, pad.get(), padX, w, padY, h, left, columnCount, top, rowCount,
                                                columnLabels.get(), t, kTableRuleLine);
    if (status == -1) return -1;
  }
  auto project = [&](bool columnDirection, bool recompute, TABLE_DATA_ARRAY* records, int* labels,
                     PROJECTION_LINE* lines, int count) {
    // The pad is walked again only if rules of the other direction were scrubbed from it.
    // Otherwise the records still hold, and it is enough to blank the direction's own rule lines,
    // whose ink must not count as text.
    if (recompute)
      return GenerateTableProjectionArrayInformation(columnDirection, pad.get(), padX, w, padY, h, left, columnCount,
                                                     top, rowCount, lines, t, labels, kTableRuleLine);
    for (int k = 0; k < count; ++k) {
      const bool rule = labels[k] == kTableRuleLine;
      lines[k] = PROJECTION_LINE{records[k].pixelCount, rule ? 0 : records[k].dataPixelCount,
                                 rule ? 0.0 : records[k].dataFraction};
    }
    return 0;
  };
  status = project(true, rowRules.ruleCount > 0, columnRecords.get(), columnLabels.get(), columnLines.get(),
                   columnCount);
  if (status == -1) return -1;
  status = project(false, columnRules.ruleCount > 0, rowRecords.get(), rowLabels.get(), rowLines.get(), rowCount);
  if (status == -1) return -1;
  // Rule ink is missing from both projections, by label in its own direction and by scrubbing in
  // the other, so halving works as for candidateData. The difference between the two is the ink in
  // rules.
  std::int64_t projected = 0;
  for (int k = 0; k < rowCount; ++k) projected += rowLines[k].nblackpixels;
  for (int k = 0; k < columnCount; ++k) projected += columnLines[k].nblackpixels;
  const int projectedData = static_cast<int>(projected / 2);

  // Text peaks and their statistics.
  TablePeakStatistics rowPeaks, columnPeaks;
  auto peakStatistics = [&](PROJECTION_LINE* lines, int count, int* labels, TablePeakStatistics& stats) {
    // No peak at all is not a failure: the statistics keep their defaults, and the table decision
    // turns down anything with fewer than two peaks either way.
    status = CountPeaksInProjectionArrayTable(lines, count, stats.peakCount, true, labels, kTableRuleLine);
    if (status == -1 || stats.peakCount < 1) return status;
    AnalysisBuffer<int> starts = MakeAnalysisBuffer<int>(stats.peakCount);
    AnalysisBuffer<int> ends = MakeAnalysisBuffer<int>(stats.peakCount);
    if (!starts || !ends) return -1;
    status = DefinePeaksInProjectionArrayTable(lines, count, stats.peakCount, starts.get(), ends.get(), true, labels,
                                               kTableRuleLine);
    if (status == -1) return -1;
    return DeterminePertinentTablePeakStatistics(starts.get(), ends.get(), stats.peakCount, lines, count,
                                                 stats.peakData, stats.widest, stats.narrowest, stats.meanWidth,
                                                 stats.widthDeviation, stats.similarCount, stats.narrowestGap,
                                                 stats.meanGap, stats.widthSum);
  };
  if (peakStatistics(rowLines.get(), rowCount, rowLabels.get(), rowPeaks) == -1) return status = -1;
  if (peakStatistics(columnLines.get(), columnCount, columnLabels.get(), columnPeaks) == -1) return status = -1;


  bool switched = false;
  // Comes before the decision, which reads the peaks along and across the text by this
  // orientation. It may already have changed the regions, hence the undo below.
  ReconsiderOrientationOfTableCandidateInLightOfItsStatistics(rowPeaks, columnPeaks, tableOrientation, regionIndex,
                                                              isCluster, switched);
  double weight = 0.0;
  status = DecideIfRegionIsATable(rowRules, columnRules, rowPeaks, columnPeaks, rowCount, columnCount, candidateData,
                                  projectedData, tableOrientation, regionIndex, isCluster, isTable, weight);
  if (status == -1) {
    isTable = false;
    return -1;
  }
  if (!isTable) {
    if (switched) SwitchOrientationOfARegionOrCluster(regionIndex, isCluster);
    return 0;
  }

  const int ruleTotal = rowRules.ruleCount + columnRules.ruleCount;
  if (!isCluster) {
    status = FormCompositeRegionFromASingleRegion(regionIndex, weight, TABLE);
    if (status == -1) return -1;
    // For a table, textLineCount holds the number of rules both ways, not of text lines; the
    // composite of a cluster is given the same.
    candidateRegion.textLineCount = ruleTotal;
    return 0;
  }
  const TablePeakStatistics& along = tableOrientation % 180 == 0 ? rowPeaks : columnPeaks;
  const int before = regionCount;
  // The peaks along the text supply the composite's line count and mean line height, by the
  // orientation as reconsidered above.
  status = FormCompositeRegionFromAClusterOfRegions(along.peakCount, along.meanWidth, consideredCount, regionIndex,
                                                    weight, TABLE, skew, tableOrientation, background, left, right,
                                                    top, bottom);
  if (status == -1) return -1;
  // A grown list is the sign that a composite was made, and it is then the last region. Otherwise
  // isTable must go back to false, or FindTable would remove the cluster with nothing to replace
  // it.
  if (regionCount > before) {
    regions[regionCount - 1]->textLineCount = ruleTotal;
    regions[regionCount - 1]->ruledTable = band != nullptr ? 1 : 0;
  } else {
    // No composite was made: the cluster stays as it was.
    isTable = false;
  }
  return 0;
}

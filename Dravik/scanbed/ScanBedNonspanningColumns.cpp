// Gutters that end inside a text region: on every line perpendicular to the
// rows the longest stretch of region pixels without text, runs of lines whose
// stretches overlap widely (a non-spanning column), each narrowed to its core
// or best window, and the part of the region on the side away from the
// reference point marked and cleared, bounded at a closed end of the column
// by the emptiest row line near that end.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Smallest end minus largest start of the stretches of lines [a, b).
int64_t CommonOverlap(const int* starts, const int* ends, int a, int b) {
  // Lines a to b - 1 must hold at least one line, because line a is read before any test.
  int s = starts[a], e = ends[a];
  for (int k = a + 1; k < b; ++k) {
    s = std::max(s, starts[k]);
    e = std::min(e, ends[k]);
  }
  // Negative when the stretches have nothing in common: [0, 10) and [25, 40) give 10 - 25 = -15,
  // which fails a positive width threshold without a separate test. [10, 50) and [20, 60) give 30.
  return static_cast<int64_t>(e) - s;
}

// Factor of the thresholds for the row count: 1 for one or two rows, tending
// to 0.5.
double RowCountFactor(int nRows) { return nRows <= 1 ? 1.0 : 0.5 * (1.0 + 1.0 / (nRows - 1)); }

}  // namespace

// Narrows the column [first, last) in place to lines that share a wide enough stretch. It picks a
// core from the longest stretches and takes the core itself if it has enough lines, else the
// shortest window of lines around it. The answer is in `valid`: the return value is 0 for a
// rejected column too, and -1 only when memory runs out. The two early returns leave the three
// flags untouched, so the caller sets them beforehand.
int ScanBedAnalysis::OptimizeCurrentNonspanningColumn(int& first, int& last, int* runStarts, int* runEnds,
                                                      bool* reachesEnd, bool* startsAtStart, int lineCount,
                                                      double meanThickness, double meanGap, bool& opensAtEnd,
                                                      bool& opensAtStart, bool& valid) {
  if (runStarts == nullptr || runEnds == nullptr || reachesEnd == nullptr || startsAtStart == nullptr) return 0;
  if (first < 0 || last > lineCount || first >= last) return 0;
  opensAtEnd = opensAtStart = valid = false;
  const int m = last - first;
  int atEnd = 0, atStart = 0;
  for (int k = first; k < last; ++k) {
    atEnd += reachesEnd[k];
    atStart += startsAtStart[k];
  }
  // An end counts as open when at least 30 percent of the lines reach it: 3 lines out of 10, 1 out
  // of 3. An open end is later cleared right to the frame, a closed one only to a row line.
  opensAtEnd = atEnd >= 1 && atEnd >= 0.3 * m;
  opensAtStart = atStart >= 1 && atStart >= 0.3 * m;

  // The longest stretch among the lines passing `take` (the first on ties),
  // -1 when none does.
  auto longest = [&](auto&& take) {
    int best = -1;
    for (int k = first; k < last; ++k)
      if (take(k) && (best < 0 || runEnds[k] - runStarts[k] > runEnds[best] - runStarts[best])) best = k;
    return best;
  };
  // The whole column is the core until a line is picked; `single` ignores -1 and then leaves it
  // so.
  int coreStart = first, coreEnd = last;
  auto single = [&](int p) {
    if (p >= 0) coreStart = p, coreEnd = p + 1;
  };
  // Open at both ends: the core runs from one longest line to the other, whichever comes first.
  // With p = 12 and q = 7, or p = 7 and q = 12, it is [7, 13); with p equal to q it is that one
  // line.
  if (opensAtEnd && opensAtStart) {
    const int p = longest([&](int k) { return reachesEnd[k]; });
    const int q = longest([&](int k) { return startsAtStart[k]; });
    single(p);
    if (p >= 0 && q >= 0) {
      if (q < p)
        coreStart = q;
      else if (q >= p + 1)
        coreEnd = q + 1;
    }
  } else if (opensAtStart) {
    single(longest([&](int k) { return startsAtStart[k]; }));
  } else if (opensAtEnd) {
    single(longest([&](int k) { return reachesEnd[k]; }));
  } else {
    single(longest([](int) { return true; }));
  }
  const int coreLength = coreEnd - coreStart;

  // A short run of lines needs a wider common stretch.
  const int W0 = RoundedValue(2.0 * (meanThickness + meanGap));
  // With a mean thickness of 20 and a gap of 10, W0 is 60, minimumLines 10 and maximumLines 21.
  // Ten lines then need a common stretch of 21 * 60 / 10 = 126, twenty need 63, and from 21 lines
  // on 60 is enough.
  const int minimumLines = std::max(RoundedValue(meanThickness / 2.0), 1);
  const int maximumLines = std::max(2 * minimumLines, RoundedValue(meanThickness) + 1);
  auto requiredOverlap = [&](int L) {
    return L >= minimumLines && L < maximumLines ? std::max(W0, RoundedValue(maximumLines * double(W0) / L)) : W0;
  };
  // No run of lines is longer than the column, so the table stops there.
  const int tableEnd = std::min(maximumLines, m);
  AnalysisBuffer<int> required = MakeAnalysisBuffer<int>(static_cast<std::size_t>(tableEnd) + 1);
  if (!required) return status = -1;
  // Length 0 does not divide by zero: minimumLines is at least 1, so 0 falls outside the scaled
  // range and gets W0.
  for (int L = 0; L <= tableEnd; ++L) required[L] = requiredOverlap(L);
  auto requiredFor = [&](int L) { return L >= 0 && L <= tableEnd ? required[L] : requiredOverlap(L); };

  // A core with enough lines decides alone. If its common stretch is too narrow the column is
  // rejected with first and last unchanged, and no window is tried.
  if (coreLength >= minimumLines && coreStart >= first && coreEnd <= last) {
    valid = CommonOverlap(runStarts, runEnds, coreStart, coreEnd) >= requiredFor(coreLength);
    if (valid) first = coreStart, last = coreEnd;
    return 0;
  }

  int windowStart = -1, windowLength = 0;
  // Lengths rise and the search stops at the first fit, so the shortest window wins and, among
  // equal lengths, the one that starts first.
  for (int L = minimumLines; L < std::min(maximumLines + 1, m) && windowStart < 0; ++L) {
    // The earliest window ends with the core and the latest starts on the core's last line, both
    // held inside the column, so each window contains that last line. For the core [40, 41) and L
    // = 10 the starts run from 31 to 40; if the column ends at 45 they stop at 35.
    const int from = std::max(first, coreStart - (L - coreLength));
    const int to = last < coreEnd + L - 1 ? last - L : coreEnd - 1;
    for (int s = from; s <= to; ++s)
      if (CommonOverlap(runStarts, runEnds, s, s + L) >= requiredFor(L)) {
        windowStart = s;
        windowLength = L;
        break;
      }
  }
  if (windowStart < 0) return 0;
  valid = true;
  first = windowStart;
  last = windowStart + windowLength;
  if (opensAtEnd || opensAtStart) {
    auto flagged = [&](int k) {
      if (opensAtEnd && opensAtStart) return reachesEnd[k] || startsAtStart[k];
      return opensAtStart ? startsAtStart[k] : reachesEnd[k];
    };
    // Kept apart because the first loop moves `first`, while the second must still work on the
    // bounds of the whole window.
    const int windowFirst = first, windowLast = last;
    for (int k = windowFirst; k <= coreStart && k < windowLast; ++k)
      if (flagged(k)) {
        first = k;
        break;
      }
    for (int k = windowLast - 1; k >= coreEnd - 1 && k >= windowFirst; --k)
      if (flagged(k)) {
        last = k + 1;
        break;
      }
  }
  return 0;
}

// Finds the longest text-free stretch on each perpendicular line, groups neighbouring lines into
// columns, and has each accepted column scrubbed to one side. The stretches are measured once,
// before any scrubbing, so clearing for one column does not change the bounds of the next.
int ScanBedAnalysis::LocateAndHandleNonSpanningPerpendicularCuts(DIRECTIONAL_STATUS* start, unsigned char* output,
                                                                 unsigned char* source, int width, int height,
                                                                 double slope, double meanThickness, double meanGap,
                                                                 int nRows) {
  if (start == nullptr || output == nullptr || width < 1 || height < 1) return 0;
  const int64_t pairWidth = 2 * static_cast<int64_t>(RoundedValue(meanThickness + meanGap));
  // Three rows give 0.5 * (1 + 1/2) = 0.75. With a mean thickness of 24, `narrow` is then 9 and
  // the minimum length 18 lines.
  const double factor = RowCountFactor(nRows);
  const int narrow = RoundedValue(factor * meanThickness * 0.5);
  // Never below 2, which also discards a column opened below whose first two lines turn out not to
  // overlap enough.
  const int minimumLength = std::max(RoundedValue(factor * meanThickness), narrow > 0 ? 2 * narrow : 2);
  const bool vertical = start->IsVertical();
  // The remainder of a negative angle is negative, so 180 is added before the second remainder:
  // -30 becomes 150.
  const int angle = vertical ? 90 : ((start->angle % 180) + 180) % 180;

  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  status = DetermineScratchpadFrame(output, width, height, xmin, xmax, ymin, ymax);
  status = ConvexSmearScratchpad(thirdLabel, output, width, height, xmin, xmax, ymin, ymax);
  PerpendicularLines lines;
  if ((status = DeterminePerpendicularLines(angle, slope, xmin, xmax, ymin, ymax, width, height, lines)) == -1)
    return -1;
  const int n = lines.count;

  if (n > 0) {
    const std::size_t size = static_cast<std::size_t>(n);
    AnalysisBuffer<int> runStarts = MakeAnalysisBuffer<int>(size), runEnds = MakeAnalysisBuffer<int>(size);
    AnalysisBuffer<bool> reachesEnd = MakeAnalysisBuffer<bool>(size), startsAtStart = MakeAnalysisBuffer<bool>(size);
    if (!runStarts || !runEnds || !reachesEnd || !startsAtStart) return status = -1;
    const int along = lines.Along();
    // -1 off the pad, else the label there.
    auto label = [&](int k, int p) {
      int x = 0, y = 0;
      if (!lines.PixelAt(k, p, x, y)) return -1;
      return static_cast<int>(output[static_cast<std::size_t>(y) * width + x]);
    };
    for (int k = 0; k < n; ++k) {
      runStarts[k] = runEnds[k] = 0;
      reachesEnd[k] = startsAtStart[k] = false;
      // First and last non-clear positions on the line, found beforehand because a stretch can
      // only be judged to touch an end once both are known.
      int firstRegion = -1, lastRegion = -1;
      for (int p = 0; p < along; ++p) {
        const int v = label(k, p);
        if (v < 0 || v == clearLabel) continue;
        if (firstRegion < 0) firstRegion = p;
        lastRegion = p;
      }
      const int regionStart = firstRegion < 0 ? 0 : firstRegion;
      const int regionEnd = lastRegion < 0 ? along : lastRegion + 1;
      int p = 0;
      while (p < along) {
        const int v = label(k, p);
        // A stretch cannot begin on ink. If the region starts with text on this line, no stretch
        // is flagged as starting at its start.
        if (v != secondLabel && v != thirdLabel) {
          ++p;
          continue;
        }
        // The stretch runs over region pixels; two ink pixels in a row end
        // it and stay out of it.
        int e = p + 1;
        while (e < along) {
          const int w = label(k, e);
          if (w < 0 || w == clearLabel) break;
          // A lone ink pixel is taken as noise and bridged: region at 5 to 9, ink at 10 and region
          // at 11 to 20 give [5, 21). With ink at 10 and 11 the stretch ends as [5, 10) and the
          // next can start at 12.
          if (w == dataLabel && e + 1 < along && label(k, e + 1) == dataLabel) break;
          ++e;
        }
        // Strictly longer, so the first of equal stretches stays. The two flags are rewritten with
        // the bounds since they describe this stretch only; a line without region keeps the empty
        // [0, 0) and false flags.
        if (e - p > runEnds[k] - runStarts[k]) {
          runStarts[k] = p;
          runEnds[k] = e;
          reachesEnd[k] = e == regionEnd;
          startsAtStart[k] = p == regionStart;
        }
        p = e;
      }
    }

    // Columns: consecutive lines whose stretches overlap by the pair width,
    // touching neither end of the frame, at least the minimum length long.
    // A column opens wherever two neighbouring stretches overlap, whichever
    // of them starts first: stretches starting on the same row, as on an
    // unskewed page, open one as well.
    auto overlap = [&](int a, int b) {
      return static_cast<int64_t>(std::min(runEnds[a], runEnds[b])) - std::max(runStarts[a], runStarts[b]);
    };
    // Run twice with the same data, first to count and then to fill arrays of exactly that size.
    // Both passes must find the same columns, so the stretches may not change in between.
    auto scanColumns = [&](auto&& found) {
      int k = 1;
      while (k < n) {
        // The opening test measures from the start of the earlier line's stretch; the stricter
        // overlap test comes in the loop that extends the column.
        if (!(runStarts[k] < runEnds[k - 1] && runStarts[k - 1] < runEnds[k] &&
              std::min(runEnds[k - 1], runEnds[k]) - static_cast<int64_t>(runStarts[k - 1]) >= pairWidth)) {
          ++k;
          continue;
        }
        const int first = k - 1;
        while (k < n && overlap(k - 1, k) >= pairWidth) ++k;
        if (first > 0 && k < n && k - first >= minimumLength) found(first, k);
        // Line k has just failed against line k - 1, so the next pair to test is k and k + 1.
        k += 1;
      }
    };
    int columnCount = 0;
    scanColumns([&](int, int) { ++columnCount; });
    if (columnCount > 0) {
      AnalysisBuffer<int> firsts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(columnCount));
      AnalysisBuffer<int> lasts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(columnCount));
      if (!firsts || !lasts) return status = -1;
      int c = 0;
      scanColumns([&](int a, int b) {
        firsts[c] = a;
        lasts[c] = b;
        ++c;
      });
      const double rx = cutParameterA, ry = cutParameterB;
      for (c = 0; c < columnCount; ++c) {
        int first = firsts[c], last = lasts[c];
        bool opensAtEnd = false, opensAtStart = false, valid = false;
        status = OptimizeCurrentNonspanningColumn(first, last, runStarts.get(), runEnds.get(), reachesEnd.get(),
                                                  startsAtStart.get(), n, meanThickness, meanGap, opensAtEnd,
                                                  opensAtStart, valid);
        if (status == -1) return -1;
        if (!valid || last <= first || first < 0 || last > n) continue;
        int os = runStarts[first], oe = runEnds[first];
        for (int k = first + 1; k < last; ++k) {
          os = std::max(os, runStarts[k]);
          oe = std::min(oe, runEnds[k]);
        }
        // The column's centre line and the two ends of its common stretch.
        const double centre = (first + last) * 0.5 + lines.first + 0.5;
        double sx, sy, ex, ey;
        if (vertical) {
          // Points on the skewed centre line at positions os and oe. For horizontal rows with
          // slope 0.1, centre 200 and the stretch [50, 150), they are (195, 50) and (185, 150).
          sx = os, sy = centre + slope * os;
          ex = oe, ey = centre + slope * oe;
        } else {
          sx = centre - slope * os, sy = os;
          ex = centre - slope * oe, ey = oe;
        }
        // Along the column (u for vertical rows, v for horizontal ones) and
        // across it.
        auto alongColumn = [&](double x, double y) { return vertical ? x + slope * y : y - slope * x; };
        // This value is constant along a row line, so comparing the three tells whether the
        // reference point's row line crosses the column's common stretch.
        const double sAlong = alongColumn(sx, sy), eAlong = alongColumn(ex, ey), rAlong = alongColumn(rx, ry);
        // Constant along a perpendicular line, and so on the same scale as `centre`.
        const double rAcross = vertical ? ry - slope * rx : rx + slope * ry;
        const double middle = (first + last) * 0.5;
        // Level with the reference point, the column clears the side facing away from it.
        // Otherwise the side with fewer lines goes: with n = 300 and middle 210, 210 >= 90 clears
        // the upper side.
        const bool upper = rAlong >= std::min(sAlong, eAlong) && rAlong <= std::max(sAlong, eAlong)
                               ? centre >= rAcross
                               : middle >= n - middle;
        // Splits at the column's middle, so text beyond the gutter goes while the near half of it
        // stays. A single line [10, 11) gives 11 for the upper side and 10 for the lower, and is
        // itself left alone in both cases.
        const int split = upper ? std::max(first + 1, (first + last) / 2) : std::min(last - 1, (first + last + 1) / 2);
        status = ScrubToSideOfNonspanningColumn(angle, output, source, width, height, slope, thirdLabel,
                                                meanThickness, meanGap, opensAtEnd, opensAtStart, split, ex, ey, sx,
                                                sy, upper);
        if (status == -1) return -1;
      }
    }
  }
  // Marked pixels turn clear only after the last column; until then they still count as region.
  status = ConvertScratchpad(thirdLabel, clearLabel, output, width, height, xmin, xmax, ymin, ymax);
  return 0;
}

// Gives each line on the side to clear a range [from, to), at first the whole frame, cuts it at
// the closed ends of the column, and paints what remains with `label`. Nothing is painted before
// every check and allocation is done, so an early return leaves the output as it was.
int ScanBedAnalysis::ScrubToSideOfNonspanningColumn(int angle, unsigned char* output, unsigned char* source,
                                                    int width, int height, double slope, unsigned char label,
                                                    double meanThickness, double meanGap, bool opensAtEnd,
                                                    bool opensAtStart, int splitLine, double endX, double endY,
                                                    double startX, double startY, bool upper) {
  if (output == nullptr || source == nullptr || width < 1 || height < 1) return 0;
  // At least 1, so that the search for the emptiest row line has a candidate.
  const int depth = std::max(RoundedValue(meanThickness + meanGap), 1);
  const double D = std::max(slope * slope + 1.0, 0.000001);
  const bool vertical = angle == 90;
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  status = DetermineScratchpadFrame(output, width, height, xmin, xmax, ymin, ymax);
  PerpendicularLines lines;
  // splitLine is an index into the caller's lines, so the lines found here have to be numbered the
  // same way.
  if ((status = DeterminePerpendicularLines(vertical ? 90 : 0, slope, xmin, xmax, ymin, ymax, width, height,
                                            lines)) == -1)
    return -1;
  const int n = lines.count;
  // The upper side is [splitLine, n), the lower [0, splitLine). Below, i counts from s0, so s0 + i
  // is the line's index.
  const int s0 = upper ? std::clamp(splitLine, 0, n) : 0;
  const int s1 = upper ? n : std::clamp(splitLine, 0, n);
  const int count = s1 - s0;
  if (count < 1) return 0;
  // Positions along a line: y on the lines of horizontal rows, x on those of
  // vertical rows.
  const int boxStart = vertical ? xmin : ymin, boxEnd = vertical ? xmax : ymax;
  AnalysisBuffer<int> from = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
  AnalysisBuffer<int> to = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
  if (!from || !to) return status = -1;
  std::fill(from.get(), from.get() + count, boxStart);
  std::fill(to.get(), to.get() + count, boxEnd);
  auto inBox = [&](int x, int y) { return x >= xmin && x < xmax && y >= ymin && y < ymax; };

  // The data pixels of the output on the row line through (px, py), walked
  // toward the side being cleared to the edge of the box.
  const double dx = vertical ? -slope : 1.0, dy = vertical ? 1.0 : slope;
  const double sign = upper ? 1.0 : -1.0;
  auto inkOnRowLine = [&](double px, double py) {
    int ink = 0;
    const int lo = vertical ? ymin : xmin, hi = vertical ? ymax : xmax;
    // Each step moves one pixel along the main axis, so this many cross the frame even from a
    // point somewhat outside it; the limit ends the walk in any case.
    const int64_t steps = static_cast<int64_t>(hi) - lo + 2 * static_cast<int64_t>(depth) + 2;
    for (int64_t guard = 0; guard <= steps; ++guard, px += sign * dx, py += sign * dy) {
      const int x = RoundedValue(px), y = RoundedValue(py);
      const int primary = vertical ? y : x;
      // Only the far edge ends the walk. A start short of the near edge is walked through, and
      // `inBox` keeps those pixels out of the count.
      if (upper ? primary >= hi : primary < lo) break;
      if (inBox(x, y) && output[static_cast<std::size_t>(y) * width + x] == dataLabel) ++ink;
    }
    return ink;
  };
  AnalysisBuffer<int> cutInk = MakeAnalysisBuffer<int>(static_cast<std::size_t>(depth));
  if (!cutInk) return status = -1;
  // The emptiest of `depth` row lines from an end of the column into it (the
  // first on ties); `point(k)` is the k-th line's point on the column.
  auto emptiestRowLine = [&](auto&& point) {
    int best = 0;
    for (int k = 0; k < depth; ++k) {
      double px = 0.0, py = 0.0;
      point(k, px, py);
      cutInk[k] = inkOnRowLine(px, py);
      if (cutInk[k] < cutInk[best]) best = k;
    }
    return best;
  };
  // Where line i meets the row line through (px, py), as a position along it.
  auto crossing = [&](int i, double px, double py) {
    const double ci = lines.first + 0.5 + s0 + i;
    // Solves the equations of the perpendicular line and the row line together; D is the 1 + slope
    // * slope that this leaves as divisor. At slope 0 the result is simply py, or px for vertical
    // rows.
    return vertical ? (px - slope * ci + slope * py) / D : (slope * ci - slope * px + py) / D;
  };
  // Candidates run from the end of the common stretch back into it, k = 0 being the end itself.
  // The chosen row line is skewed, so each line gets its own limit.
  if (!opensAtEnd) {
    auto point = [&](int k, double& px, double& py) {
      px = vertical ? endX - k : endX + k * slope;
      py = vertical ? endY - k * slope : endY - k;
    };
    const int k = emptiestRowLine(point);
    double px = 0.0, py = 0.0;
    point(k, px, py);
    for (int i = 0; i < count; ++i) to[i] = std::min(to[i], RoundedValue(crossing(i, px, py)));
  }
  // Mirror image of the other end: the candidates step forward from the start, and the crossing
  // raises `from`. If the two limits meet or pass each other, the line has nothing to clear.
  if (!opensAtStart) {
    auto point = [&](int k, double& px, double& py) {
      px = vertical ? startX + k : startX - k * slope;
      py = vertical ? startY + k * slope : startY + k;
    };
    const int k = emptiestRowLine(point);
    double px = 0.0, py = 0.0;
    point(k, px, py);
    for (int i = 0; i < count; ++i) from[i] = std::max(from[i], RoundedValue(crossing(i, px, py)));
  }

  // Closed at both ends: only a part holding a block of text wider than two
  // row pitches is cleared.
  if (!opensAtEnd && !opensAtStart) {
    // Starts reversed, so if no line has a range left the window stays empty and the block test is
    // skipped; the painting loop then has nothing to do either.
    int wx0 = xmax, wx1 = xmin, wy0 = ymax, wy1 = ymin;
    for (int i = 0; i < count; ++i) {
      if (from[i] >= to[i]) continue;
      // The lines are straight, so the two ends of each range are enough to find the bounding box.
      for (const int p : {from[i], to[i] - 1}) {
        int x = 0, y = 0;
        // A crossing can lie outside the frame, so the index into `offsets` is held to the table.
        const int along = std::clamp(p, 0, lines.Along() - 1);
        const int64_t across = static_cast<int64_t>(lines.offsets[along]) + s0 + i;
        const int a = static_cast<int>(std::clamp<int64_t>(across, INT32_MIN / 2, INT32_MAX / 2));
        x = vertical ? p : a;
        y = vertical ? a : p;
        wx0 = std::min(wx0, x);
        wx1 = std::max(wx1, x + 1);
        wy0 = std::min(wy0, y);
        wy1 = std::max(wy1, y + 1);
      }
    }
    wx0 = std::max(wx0, xmin);
    wx1 = std::min(wx1, xmax);
    wy0 = std::max(wy0, ymin);
    wy1 = std::min(wy1, ymax);
    if (wx0 < wx1 && wy0 < wy1) {
      const int ww = wx1 - wx0, wh = wy1 - wy0;
      AnalysisBuffer<unsigned char> window =
          MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(ww) * static_cast<std::size_t>(wh));
      if (!window) return status = -1;
      for (int y = 0; y < wh; ++y)
        for (int x = 0; x < ww; ++x) {
          const std::size_t i = static_cast<std::size_t>(wy0 + y) * width + static_cast<std::size_t>(wx0 + x);
          // Text is read from `source` because an earlier column may already have painted over it
          // in the output; clear output pixels stay clear.
          window[static_cast<std::size_t>(y) * ww + x] = output[i] != clearLabel ? source[i] : clearLabel;
        }
      // Lines parallel to the frame lines, in window coordinates.
      double lo = 0.0, hi = 0.0;
      // The four corners bound the line positions. For horizontal rows, slope 0.1 and a window of
      // 100 by 50 they give 0, 100, 5 and 105, hence 105 lines from 0.
      for (int c = 0; c < 4; ++c) {
        const double x = (c & 1) ? ww : 0, y = (c & 2) ? wh : 0;
        const double v = vertical ? y - slope * x : x + slope * y;
        lo = c == 0 ? v : std::min(lo, v);
        hi = c == 0 ? v : std::max(hi, v);
      }
      const int first = RoundedValue(lo);
      const int profileLength = RoundedValue(hi) - first;
      bool wideBlock = false;
      if (profileLength > 0) {
        AnalysisBuffer<PROJECTION_LINE> profile =
            MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(profileLength));
        if (!profile) return status = -1;
        const int along = vertical ? ww : wh, acrossLimit = vertical ? wh : ww;
        for (int k = 0; k < profileLength; ++k) {
          PROJECTION_LINE& line = profile[k];
          line = PROJECTION_LINE{0, 0, 0.0};
          for (int p = 0; p < along; ++p) {
            const int64_t q =
                static_cast<int64_t>(TruncatedStripPosition(first + 0.5 + (vertical ? slope : -slope) * p)) + k;
            // Skewed lines leave the window near its corners. Only pixels inside are counted, and
            // the share of ink is taken from that count, so short lines compare with full ones.
            if (q < 0 || q >= acrossLimit) continue;
            const std::size_t at = vertical ? static_cast<std::size_t>(q) * ww + static_cast<std::size_t>(p)
                                            : static_cast<std::size_t>(p) * ww + static_cast<std::size_t>(q);
            ++line.npixels;
            line.nblackpixels += window[at] == dataLabel;
          }
          if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;
        }
        int peaks = 0;
        // Counted first so that the two arrays can be sized before the peaks are located with the
        // same arguments.
        if ((status = CountPeaksInProjectionArray(profile.get(), profileLength, peaks, true)) == -1) return -1;
        if (peaks > 0) {
          AnalysisBuffer<int> peakStarts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(peaks));
          AnalysisBuffer<int> peakEnds = MakeAnalysisBuffer<int>(static_cast<std::size_t>(peaks));
          if (!peakStarts || !peakEnds) return status = -1;
          status = DefinePeaksInProjectionArray(profile.get(), profileLength, peaks, peakStarts.get(),
                                                peakEnds.get(), true);
          if (status == -1) return -1;
          // Twice the row pitch: thickness 20 and gap 10 give 60, so a peak 60 lines wide is not
          // enough and one of 61 is.
          const int widest = RoundedValue(2.0 * (meanThickness + meanGap));
          for (int p = 0; p < peaks && !wideBlock; ++p) wideBlock = peakEnds[p] - peakStarts[p] > widest;
        }
      }
      // Narrow pieces of text only, or none: the part is kept and the output stays untouched.
      if (!wideBlock) return 0;
    }
  }

  for (int i = 0; i < count; ++i)
    for (int p = std::max(from[i], 0); p < std::min(to[i], lines.Along()); ++p) {
      int x = 0, y = 0;
      if (!lines.PixelAt(s0 + i, p, x, y) || !inBox(x, y)) continue;
      // Ink and region pixels are overwritten alike.
      output[static_cast<std::size_t>(y) * width + x] = label;
    }
  return 0;
}

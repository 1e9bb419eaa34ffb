// Gutters that span a text region: the region projected onto the lines
// perpendicular to its rows, the runs of lines with almost no ink narrowed to
// their emptiest cores, and the region cleared beyond the nearest of them on
// each side of the reference point.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr double kTiny = 0.000001;
// Black shares of a gutter line and of a line of a narrow cut.
constexpr double kGutterShare = 0.02;
constexpr double kNarrowCutShare = 0.01;

// The delimiters of a profile in increasing order: a run of gutter lines at
// least `wide` long is one; a shorter run gives its sub-runs of narrow-cut
// lines at least `narrow` long. Calls found(start, end) for each.
template <typename Found>
void ScanForDelimiters(const PROJECTION_LINE* lines, int n, int wide, int narrow, Found&& found) {
  auto below = [&](int i, double share) { return lines[i].npixels > 0 && lines[i].pctblackpixels <= share; };
  int i = 0;
  while (i < n) {
    if (!below(i, kGutterShare)) {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j < n && below(j, kGutterShare)) ++j;
    if (j - i >= wide) {
      found(i, j);
    } else {
      int k = i;
      while (k < j) {
        if (!below(k, kNarrowCutShare)) {
          ++k;
          continue;
        }
        int m = k + 1;
        while (m < j && below(m, kNarrowCutShare)) ++m;
        if (m - k >= narrow) found(k, m);
        k = m;
      }
    }
    i = j;
  }
}

// The delimiter [s, e) cut to its longest run of emptiest lines, less up to
// `margin` lines on each side while more than twice that remains.
void NarrowToCore(const PROJECTION_LINE* lines, int margin, int& s, int& e) {
  double least = lines[s].pctblackpixels;
  for (int i = s + 1; i < e; ++i) least = std::min(least, lines[i].pctblackpixels);
  const double threshold = least + kTiny;
  int p = s, q = s;
  for (int i = s; i < e;) {
    if (lines[i].pctblackpixels > threshold) {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j < e && lines[j].pctblackpixels <= threshold) ++j;
    if (j - i > q - p) p = i, q = j;
    i = j;
  }
  int t = margin;
  while (t >= 1 && 2 * t >= q - p) --t;
  s = t >= 1 ? p + t : p;
  e = t >= 1 ? q - t : q;
}

}  // namespace

int ScanBedAnalysis::ScrubScratchpadAboveOrBelowPerpendicularSpanningColumn(bool upper, int delimiterStart,
                                                                            int delimiterEnd, int angle,
                                                                            unsigned char* pad, int width,
                                                                            int height, double slope) {
  if (pad == nullptr || width < 1 || height < 1) return 0;
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  status = DetermineScratchpadFrame(pad, width, height, xmin, xmax, ymin, ymax);
  PerpendicularLines lines;
  status = DeterminePerpendicularLines(angle == 90 ? 90 : 0, slope, xmin, xmax, ymin, ymax, width, height, lines);
  if (status == -1) return -1;
  const int from = upper ? std::max(delimiterStart, 0) : 0;
  const int to = upper ? lines.count : std::min(delimiterEnd, lines.count);
  for (int k = from; k < to; ++k)
    lines.VisitLine(k, [&](int x, int y) { pad[static_cast<std::size_t>(y) * width + x] = clearLabel; });
  return 0;
}

int ScanBedAnalysis::CheckScratchpadForColumnDelimiters(DIRECTIONAL_STATUS* start, unsigned char* output,
                                                        unsigned char* source, int width, int height, double slope,
                                                        double meanThickness, double meanGap, int nRows) {
  if (start == nullptr || output == nullptr || width < 1 || height < 1) return 0;
  const int margin = std::max(RoundedValue(0.03 * ((xResolution + yResolution + 1) / 2)), 1);
  const double factor = nRows <= 1 ? 1.0 : 0.5 * (1.0 + 1.0 / (nRows - 1));
  const int narrow = std::max(RoundedValue(factor * meanThickness * 0.5), 1);
  const int wide = std::max(RoundedValue(factor * meanThickness), 2 * narrow);
  const bool vertical = start->IsVertical();
  const int angle = vertical ? 90 : ((start->angle % 180) + 180) % 180;

  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  status = DetermineScratchpadFrame(output, width, height, xmin, xmax, ymin, ymax);
  PerpendicularLines lines;
  if ((status = DeterminePerpendicularLines(angle, slope, xmin, xmax, ymin, ymax, width, height, lines)) == -1)
    return -1;
  const int n = lines.count;
  int count = 0;
  AnalysisBuffer<int> starts, ends;
  AnalysisBuffer<bool> onUpperSide;
  if (n > 0) {
    AnalysisBuffer<PROJECTION_LINE> profile = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(n));
    if (!profile) return status = -1;
    for (int k = 0; k < n; ++k) {
      PROJECTION_LINE& line = profile[k];
      line = PROJECTION_LINE{0, 0, 0.0};
      lines.VisitLine(k, [&](int x, int y) {
        const unsigned char v = output[static_cast<std::size_t>(y) * width + x];
        line.npixels += v != clearLabel;
        line.nblackpixels += v == dataLabel;
      });
      if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;
    }
    ScanForDelimiters(profile.get(), n, wide, narrow, [&](int, int) { ++count; });
    if (count > 0) {
      starts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
      ends = MakeAnalysisBuffer<int>(static_cast<std::size_t>(count));
      onUpperSide = MakeAnalysisBuffer<bool>(static_cast<std::size_t>(count));
      if (!starts || !ends || !onUpperSide) return status = -1;
      int d = 0;
      ScanForDelimiters(profile.get(), n, wide, narrow, [&](int s, int e) {
        starts[d] = s;
        ends[d] = e;
        ++d;
      });
      const double x0 = cutParameterA, y0 = cutParameterB;
      const double D = slope * slope + 1.0;
      for (d = 0; d < count; ++d) {
        NarrowToCore(profile.get(), margin, starts[d], ends[d]);
        // The foot of the perpendicular from the reference point to the
        // delimiter's centre line, along the rows.
        const double c = (starts[d] + ends[d]) * 0.5 + lines.first + 0.5;
        if (vertical)
          onUpperSide[d] = (slope * slope * y0 + slope * x0 + c) / D > y0;
        else
          onUpperSide[d] = (slope * slope * x0 - slope * y0 + c) / D > x0;
      }
    }
  }

  // From the highest delimiter down: the nearest one on each side of the
  // reference point clears everything beyond it.
  for (int d = count - 1; d >= 0; --d) {
    const bool clearBelow = !onUpperSide[d] && (d == count - 1 || onUpperSide[d + 1]);
    const bool clearAbove = onUpperSide[d] && (d == 0 || !onUpperSide[d - 1]);
    if (!clearBelow && !clearAbove) continue;
    status = ScrubScratchpadAboveOrBelowPerpendicularSpanningColumn(clearAbove, starts[d], ends[d], angle, output,
                                                                    width, height, slope);
    if (status == -1) return -1;
  }
  status = LocateAndHandleNonSpanningPerpendicularCuts(start, output, source, width, height, slope, meanThickness,
                                                       meanGap, nRows);
  if (status == -1) return -1;
  return 0;
}

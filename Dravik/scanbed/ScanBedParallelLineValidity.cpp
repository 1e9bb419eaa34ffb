// Where the text of a parallel line begins and ends inside the delimiting
// arrays, whether its profile looks like text, and whether the outermost
// (predicted) line of a side stands on a line of the image.
#include <algorithm>
#include <cstdlib>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextRowProfile.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_rows::AcrossEnd;
using scanbed_rows::AcrossStart;
using scanbed_rows::AlongEnd;
using scanbed_rows::AlongStart;

// Finds the stretch of text in a neighbouring line's profile, then tests a line against the pixels
// of the image. The first method writes the limits along the line into its record, and the second
// reads them, so they must be set before it runs. Rejection is an ordinary result in both: the
// record goes through RejectLine and 0 is returned, while -1 reports a failure that is also kept
// in status.
int ScanBedAnalysis::DetermineDelimitingValuesOfParallelArray(DIRECTIONAL_STATUS* line, DIRECTIONAL_STATUS* row,
                                                              int* lower, int* upper, int width, int height,
                                                              double s, int gapMin, int denseMin, int emptyMax,
                                                              int denseValue) {
  if (line == nullptr || row == nullptr) return 0;
  // A segment must span a fifth of the mean resolution, 60 cells at 300 by 300, and at least 2
  // cells at any resolution.
  const int minSeg = std::max(2, RoundedValue(0.1 * (static_cast<double>(xResolution) + yResolution)));
  if (width <= 0 || height <= 0 || line->thickness == 0 || line->profile == nullptr) return 0;
  const bool vertical = row->IsVertical();
  const int N = vertical ? height : width;
  const int32_t* profile = line->profile;

  int lo = 0, hi = N;
  scanbed_rows::LimitsAlongRow(*line, lower, upper, width, height, s, false, lo, hi);
  // Both limits become indices into the profile, so they are held to 0 ... N.
  lo = std::clamp(lo, 0, N);
  hi = std::clamp(hi, 0, N);

  // The point of the line opposite the middle of the row.
  const double mid = vertical ? row->ystart + (row->yend - row->ystart) / 2.0 + s * (line->xstart - row->xstart)
                              : row->xstart + (row->xend - row->xstart) / 2.0 - s * (line->ystart - row->ystart);
  // The nested max and min still give a defined result, lo, when lo exceeds hi; std::clamp would
  // not.
  const int centre = std::max(lo, std::min(RoundedValue(mid), hi));

  // The segment of text nearest the centre.
  int bestStart = centre, bestEnd = centre;
  int64_t bestDistance = -1;
  // Each pass starts at the first cell above emptyMax and ends the segment at a dense run of
  // denseMin cells or an empty run of gapMin cells. Shorter runs stay inside: with gapMin 10, a
  // gap of 6 is walked over, while one of 12 ends the segment at its first cell and the scan
  // resumes behind it.
  for (int p = lo; p < hi;) {
    if (profile[p] <= emptyMax) {
      ++p;
      continue;
    }
    const int start = p;
    int q = p, end = hi, resume = hi;
    while (q < hi) {
      if (profile[q] >= denseValue) {
        int r = q;
        while (r < hi && profile[r] >= denseValue) ++r;
        if (r - q >= denseMin) {
          end = q;
          resume = r;
          break;
        }
        q = r;
      } else if (profile[q] > emptyMax) {
        ++q;
      } else {
        int r = q;
        while (r < hi && profile[r] <= emptyMax) ++r;
        if (r - q >= gapMin) {
          end = q;
          resume = r;
          break;
        }
        q = r;
      }
    }
    if (q >= hi) end = resume = hi;
    if (end - start >= minSeg) {
      const int64_t distance = start <= centre && centre <= end
                                   ? 0
                                   : std::min(std::llabs(static_cast<int64_t>(start) - centre),
                                              std::llabs(static_cast<int64_t>(end) - centre));
      // With the centre at 500, segments 100 ... 460 and 530 ... 900 lie 40 and 30 away, so the
      // second wins. On equal distances the earlier one stays.
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        bestStart = start;
        bestEnd = end;
      }
      if (distance == 0) break;
    }
    p = std::max(resume, start + 1);
  }
  int start = bestStart, end = bestEnd;
  scanbed_rows::StepOverStraddlingObjects(profile, N, lo, hi, denseMin, emptyMax, denseValue, start, end);
  AlongStart(*line) = start;
  AlongEnd(*line) = end;
  line->length = end - start;
  // When no segment was long enough, start and end both entered the previous step as the centre; a
  // length still at zero rejects the line here.
  if (line->length <= 0) {
    scanbed_rows::RejectLine(*line);
    return 0;
  }
  const int T = line->thickness;
  if (T < 1) return 0;
  bool empty = true, text = false;
  if (scanbed_rows::ProfileLooksLikeText(profile, std::clamp(start, 0, N), std::clamp(end, 0, N), T, emptyMax, empty,
                                         text) == -1)
    return status = -1;
  if (empty || !text) scanbed_rows::RejectLine(*line);
  return 0;
}

// Projects a strip of 2T pixel lines, parallel to the skewed row, and keeps the line only if a
// peak fills the middle of the strip. Without an image the strip stays blank, no peak is found and
// the line is rejected.
int ScanBedAnalysis::DetermineValidityOfLastParallelLine(DIRECTIONAL_STATUS* line, DIRECTIONAL_STATUS* row,
                                                         unsigned char* image, int width, int height, double s) {
  if (line == nullptr || row == nullptr) return 0;
  const int T = line->thickness;
  if (T <= 0) {
    scanbed_rows::RejectLine(*line);
    return 0;
  }
  const int n = 2 * T;
  AnalysisBuffer<PROJECTION_LINE> lines = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(n));
  if (!lines) return status = -1;
  std::fill(lines.get(), lines.get() + n, PROJECTION_LINE{0, 0, 0.0});
  const bool vertical = row->IsVertical();
  const bool aboveRow = AcrossStart(*line) > AcrossStart(*row);
  const int along = vertical ? height : width;
  // The line across at position k along: first + lean·k, then one pixel
  // further from the row per element; the limits along move with the skew.
  const double lean = vertical ? -s : s;
  const double half = T / 2;
  // The strip begins half a thickness on the row's side of the line, so the line fills its middle:
  // with T = 20 and a start at 100, element 0 lies at 90 and the line covers elements 10 ... 29.
  // The 0.5 aims at pixel centres before truncation.
  const double first = aboveRow ? AcrossStart(*line) - half + 0.5 + lean / 2 : AcrossEnd(*line) + half - 0.5 + lean / 2;
  const int outward = aboveRow ? 1 : -1;
  double from = AlongStart(*line), to = AlongEnd(*line);
  // Below the row the limits start lean·T back and move by lean per element, meeting the line's
  // own limits at j = T.
  if (!aboveRow) {
    from -= lean * T;
    to -= lean * T;
  }
  if (image != nullptr && width > 0 && height > 0)
    for (int j = 0; j < n; ++j) {
      const int a = std::max(RoundedValue(from), 0), b = std::min(RoundedValue(to), along);
      PROJECTION_LINE& pl = lines[j];
      for (int k = a; k < b; ++k)
        scanbed_rows::CountStripPixel(pl, image, width, height, vertical, k,
                                      static_cast<int64_t>(TruncatedStripPosition(first + lean * k)) + outward * j,
                                      dataLabel);
      scanbed_rows::FinishStripLine(pl);
      from -= outward * lean;
      to -= outward * lean;
    }
  int peaks = 0;
  // The count sizes the arrays for the second call, so both calls must get the same lines and the
  // same text mode.
  if (CountPeaksInProjectionArray(lines.get(), n, peaks, true) == -1) return status = -1;
  AnalysisBuffer<int> starts, ends;
  if (peaks > 0) {
    starts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(peaks));
    ends = MakeAnalysisBuffer<int>(static_cast<std::size_t>(peaks));
    if (!starts || !ends) return status = -1;
    if (DefinePeaksInProjectionArray(lines.get(), n, peaks, starts.get(), ends.get(), true) == -1) return status = -1;
  }
  // T = 20 gives the zone 10 ... 30. T = 1 gives an empty zone, which the test on zone below
  // rejects before dividing by it.
  const int q = (2 * T + 2) / 4;
  const int zoneStart = q, zoneEnd = 2 * T - q, zone = zoneEnd - zoneStart;
  int bestCount = 0, bestWidth = 0;
  for (int i = 0; i < peaks; ++i) {
    if (!(starts[i] < zoneEnd && ends[i] > zoneStart)) continue;
    const int count = std::min(ends[i], zoneEnd) - std::max(starts[i], zoneStart);
    if (count > bestCount) {
      bestCount = count;
      bestWidth = ends[i] - starts[i];
    }
  }
  // The peak must cover half the zone and have 0.6 of its own width inside it. For the zone 10 ...
  // 30, a peak 12 ... 28 passes with 0.8 and 1.0, while 5 ... 40 fills the zone but fails with 20
  // / 35.
  const bool reject = zone <= 0 || static_cast<double>(bestCount) / zone < 0.5 || bestWidth == 0 ||
                      static_cast<double>(bestCount) / bestWidth < 0.6;
  if (reject) scanbed_rows::RejectLine(*line);
  return 0;
}

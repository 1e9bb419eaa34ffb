// Strips of the text-neighbourhood tool: the mean thickness and gap of a
// row and its neighbours, the frame of a pad and the lines perpendicular to
// the rows, the profile of a strip, the column segments cut from a row and
// their joining, and the clear stretch of a limiting column around the row
// with its best window.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// Measures and reshapes strips whose ranges are half-open and whose direction is skewed by t.
// Moving along a vertical strip shifts x by -t per step, and moving along a horizontal one shifts
// y by +t; the signs in all the geometry here follow from that. A segment perpendicular to a row
// is first placed with its bounds and profile, then given a clear stretch for each position across
// it. FindMaximumColumnLength reads those stretches and narrows the segment, so it must run after
// AssignPerpendicularStatusArrayValues.
constexpr double kTiny = 0.000001;

// The across range of a strip: x for a vertical strip, y for a horizontal.
int32_t& AcrossStart(DIRECTIONAL_STATUS& s) { return s.IsVertical() ? s.xstart : s.ystart; }
// Both helpers return references, so callers write the bounds of the strip itself through them.
int32_t& AcrossEnd(DIRECTIONAL_STATUS& s) { return s.IsVertical() ? s.xend : s.yend; }

// Guards the joins below: across ranges of different orientation are x in one strip and y in the
// other and cannot be compared.
bool SameOrientation(const DIRECTIONAL_STATUS& a, const DIRECTIONAL_STATUS& b) {
  return a.IsVertical() == b.IsVertical();
}

}  // namespace

// Mode 1 gives the mean thickness and leaves the gap at 0; mode 2 and up adds the gap; below 1
// both stay 0. Both arrays run outwards from the start row. With start 100 to 120, above 132 to
// 150 and below 70 to 90, the gaps are 12 and 10, mean 11, and the thicknesses 20, 18 and 20
// average 19.33.
int ScanBedAnalysis::DetermineMeanThicknessAndMeanGap(DIRECTIONAL_STATUS* start, DIRECTIONAL_STATUS* above,
                                                      DIRECTIONAL_STATUS* below, int nAbove, int nBelow, int mode,
                                                      double& meanThickness, double& meanGap) {
  meanThickness = meanGap = 0.0;
  if (start == nullptr || mode < 1) return 0;
  const int a = above != nullptr && nAbove > 0 ? nAbove : 0;
  const int b = below != nullptr && nBelow > 0 ? nBelow : 0;
  if (mode >= 2 && a + b > 0) {
    const bool vertical = start->IsVertical();
    auto lo = [vertical](const DIRECTIONAL_STATUS& r) { return static_cast<double>(vertical ? r.xstart : r.ystart); };
    auto hi = [vertical](const DIRECTIONAL_STATUS& r) { return static_cast<double>(vertical ? r.xend : r.yend); };
    double sum = 0.0;
    // Rows above lie at higher coordinates and rows below at lower ones, so the subtraction turns
    // round between the two loops. Overlapping rows contribute a negative gap.
    for (int k = 0; k < a; ++k) sum += lo(above[k]) - (k == 0 ? hi(*start) : hi(above[k - 1]));
    for (int k = 0; k < b; ++k) sum += (k == 0 ? lo(*start) : lo(below[k - 1])) - hi(below[k]);
    meanGap = sum / (a + b);
  }
  double thick = start->thickness;
  for (int k = 0; k < a; ++k) thick += above[k].thickness;
  for (int k = 0; k < b; ++k) thick += below[k].thickness;
  meanThickness = thick / (a + b + 1);
  return 0;
}

// The frame is half-open: labels in columns 2 to 4 and rows 3 to 5 give x 2 to 5 and y 3 to 6. An
// empty pad keeps the starting values, with each minimum above its maximum, which
// DeterminePerpendicularLines recognises as an empty frame.
int ScanBedAnalysis::DetermineScratchpadFrame(unsigned char* pad, int width, int height, int& xmin, int& xmax,
                                              int& ymin, int& ymax) {
  xmin = std::max(width, 0);
  ymin = std::max(height, 0);
  xmax = ymax = 0;
  if (pad == nullptr || width < 1 || height < 1) return 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* line = pad + static_cast<std::size_t>(y) * width;
    int first = 0;
    while (first < width && line[first] == clearLabel) ++first;
    // Skipping clear rows also guarantees that the backward scan below meets a label before it
    // runs off the line.
    if (first == width) continue;
    int last = width - 1;
    while (line[last] == clearLabel) --last;
    xmin = std::min(xmin, first);
    xmax = std::max(xmax, last + 1);
    ymin = std::min(ymin, y);
    // Rows are visited in ascending order, so the latest one is the maximum without a comparison.
    ymax = y + 1;
  }
  return 0;
}

// Projects the frame onto the axis across the lines and numbers one line per unit. With slope 0.1,
// horizontal rows, x 10 to 50 and y 0 to 100, the corners project to 10, 50, 20 and 60, giving
// first 10 and count 50. The count stays 0 until the offsets exist, so a positive count implies a
// filled table.
int ScanBedAnalysis::DeterminePerpendicularLines(int angle, double slope, int xmin, int xmax, int ymin, int ymax,
                                                 int width, int height, PerpendicularLines& lines) {
  // The double remainder brings negative angles into 0 to 179, so -90 and 270 both count as 90.
  lines.rowsVertical = ((angle % 180) + 180) % 180 == 90;
  lines.width = std::max(width, 0);
  lines.height = std::max(height, 0);
  lines.first = lines.count = 0;
  lines.offsets.reset();
  const double xs[2] = {static_cast<double>(xmin), static_cast<double>(xmax)};
  const double ys[2] = {static_cast<double>(ymin), static_cast<double>(ymax)};
  double lo = 0.0, hi = 0.0;
  // Bit 0 of i picks x and bit 1 picks y. All four corners are needed because the sign of the
  // slope decides which ones are extreme.
  for (int i = 0; i < 4; ++i) {
    const double x = xs[i & 1], y = ys[i >> 1];
    const double v = lines.rowsVertical ? y - slope * x : x + slope * y;
    lo = i == 0 ? v : std::min(lo, v);
    hi = i == 0 ? v : std::max(hi, v);
  }
  lines.first = RoundedValue(lo);
  // Subtracted in 64 bits, as the difference of two ints may not fit an int; the cap further down
  // makes the result fit again.
  const int64_t count = static_cast<int64_t>(RoundedValue(hi)) - lines.first;
  const int along = lines.rowsVertical ? lines.width : lines.height;
  // An empty frame has no lines (its corners would still span the pad).
  if (count < 1 || along < 1 || xmin >= xmax || ymin >= ymax) return 0;
  lines.offsets = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(along));
  if (!lines.offsets) return status = -1;
  lines.count = static_cast<int>(std::min<int64_t>(count, 1 << 30));
  // Along one line the projected value is constant, so for x + slope * y the x position falls by
  // slope per row; hence the negated slope.
  FillStripOffsets(lines.offsets.get(), along, lines.first + 0.5, lines.rowsVertical ? slope : -slope);
  return 0;
}

// Each profile entry becomes the number of data pixels across the strip at that position. Only
// positions inside both the strip and the array are written; without a usable pad they become 0.
int ScanBedAnalysis::AssignStatusArrayValues(DIRECTIONAL_STATUS* strip, unsigned char* scratchpad, int width,
                                             int height, double t) {
  if (strip == nullptr || strip->profile == nullptr) return 0;
  const bool vertical = strip->IsVertical();
  const int from = std::max(vertical ? strip->ystart : strip->xstart, 0);
  const int to = std::min(vertical ? strip->yend : strip->xend, strip->length);
  auto data = [&](int64_t x, int64_t y) {
    return x >= 0 && x < width && y >= 0 && y < height &&
           scratchpad[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] == dataLabel;
  };
  // The skew offset runs from the strip's first position, also when that
  // lies before the array.
  const int first = vertical ? strip->ystart : strip->xstart;
  double running = t * (static_cast<double>(from) - first);
  for (int p = from; p < to; ++p, running += t) {
    int count = 0;
    if (scratchpad != nullptr && width > 0 && height > 0) {
      const int shift = RoundedValue(vertical ? -running : running);
      // The samples step at right angles to the skewed strip, so the position along it shifts with
      // k too. For a vertical strip from (50, 0) with t = 0.1, position 100 starts at (40, 100)
      // and k = 20 reads (60, 102).
      for (int k = 0; k < strip->thickness; ++k) {
        if (vertical)
          count += data(static_cast<int64_t>(strip->xstart) + shift + k, static_cast<int64_t>(p) + RoundedValue(t * k));
        else
          count += data(static_cast<int64_t>(p) + RoundedValue(-t * k), static_cast<int64_t>(strip->ystart) + shift + k);
      }
    }
    strip->profile[p] = count;
  }
  return 0;
}

// Turns the stretch a to b along a row into a strip across the whole pad at right angles to it.
// Its across bounds refer to position 0 of the new strip, not to the place where it meets the row.
int ScanBedAnalysis::AssignPerpendicularValuesFromParallelStatusRow(DIRECTIONAL_STATUS* row,
                                                                    DIRECTIONAL_STATUS* segment, int a, int b,
                                                                    int width, int height, double t) {
  if (row == nullptr || segment == nullptr) return 0;
  const double stretch = 1.0 + t * t;
  if (row->IsVertical()) {
    segment->angle = 0;
    segment->xstart = 0;
    segment->xend = width;
    // The row passes x = xstart - t * a at height a, and a perpendicular line through that point
    // meets x = 0 at a * (1 + t * t) - t * xstart. With t = 0.1, xstart 200 and a 100 that is 101
    // - 20 = 81; going back, 81 + 0.1 * 190 = 100.
    segment->ystart = RoundedValue(a * stretch - t * row->xstart);
    segment->yend = RoundedValue(b * stretch - t * row->xstart);
    segment->length = width;
    segment->thickness = segment->yend - segment->ystart;
  } else {
    segment->angle = 90;
    segment->ystart = 0;
    segment->yend = height;
    segment->xstart = RoundedValue(a * stretch + t * row->ystart);
    segment->xend = RoundedValue(b * stretch + t * row->ystart);
    segment->length = height;
    segment->thickness = segment->xend - segment->xstart;
  }
  if (segment->AllocateProfile() == -1) return status = -1;
  return 0;
}

// Stretches keep over absorbed and the gap between them: 40 to 50 with 60 to 75 becomes 40 to 75,
// thickness 35. The absorbed strip is left zeroed and inactive, not released, and passing the same
// strip twice is refused because the reset would wipe the result.
int ScanBedAnalysis::CombineNeighboringStatusColumns(DIRECTIONAL_STATUS* keep, DIRECTIONAL_STATUS* absorbed) {
  if (keep == nullptr || absorbed == nullptr || keep == absorbed || !SameOrientation(*keep, *absorbed)) return 0;
  int32_t& start = AcrossStart(*keep);
  int32_t& end = AcrossEnd(*keep);
  if (start > AcrossEnd(*absorbed))
    start = AcrossStart(*absorbed);
  else if (end < AcrossStart(*absorbed))
    end = AcrossEnd(*absorbed);
  keep->thickness = end - start;
  keep->active = 1;
  absorbed->ystart = absorbed->yend = absorbed->xstart = absorbed->xend = 0;
  absorbed->length = absorbed->thickness = 0;
  absorbed->unclassified = absorbed->is_whitespace = absorbed->is_dense = absorbed->active = 0;
  return 0;
}

// Grows the whitespace up to the facing edge of the dense strip, whose own range stays put:
// whitespace 40 to 50 beside dense 60 to 75 becomes 40 to 60. Strips that touch or overlap keep
// their bounds.
int ScanBedAnalysis::ExpandNeighboringStatusColumn(DIRECTIONAL_STATUS* dense, DIRECTIONAL_STATUS* whitespace) {
  if (dense == nullptr || whitespace == nullptr || !SameOrientation(*dense, *whitespace)) return 0;
  int32_t& start = AcrossStart(*whitespace);
  int32_t& end = AcrossEnd(*whitespace);
  if (AcrossStart(*dense) > end)
    end = AcrossStart(*dense);
  else if (AcrossEnd(*dense) < start)
    start = AcrossEnd(*dense);
  whitespace->thickness = end - start;
  dense->active = whitespace->active = 1;
  return 0;
}

// For each position across the segment, starts where the row's centre line crosses and walks both
// ways until ink ends the clear stretch, storing the position of that ink. Limits that no walk
// writes keep what they held after AllocateColumnLimits, for instance when the lower walk reaches
// the pad's edge.
int ScanBedAnalysis::AssignPerpendicularStatusArrayValues(DIRECTIONAL_STATUS* segment, unsigned char* scratchpad,
                                                          int width, int height, double t, double xc, double yc,
                                                          double xc2, double yc2) {
  if (segment == nullptr) return 0;
  if (segment->AllocateColumnLimits() == -1) return status = -1;
  const int n = segment->thickness;
  if (n < 1) return 0;
  // Half the thickness, held between 3 and 5: thickness 4 gives 3, 8 gives 4, and 9 or more gives
  // 5.
  const int gap = std::clamp((n + 1) / 2, 3, 5);
  const bool vertical = segment->IsVertical();

  // Where the row's centre line crosses each position across the segment.
  AnalysisBuffer<int32_t> crossing = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(n));
  if (!crossing) return status = -1;
  {
    // The centre line runs through (0, yc2) and (xc, yc), or for horizontal segments through (xc2,
    // 0) and (xc, yc). Solving it together with the skewed column gives the denominator. With t =
    // 0, xc 100, yc 60, yc2 50 and xstart 40, the slope is 0.1 and the crossing 54. A nearly zero
    // divisor falls back to a slope of 0 or to the base value.
    const double m = vertical ? (std::fabs(xc) < kTiny ? 0.0 : (yc - yc2) / xc)
                              : (std::fabs(yc) < kTiny ? 0.0 : (xc - xc2) / yc);
    const double den = vertical ? 1.0 + t * m : 1.0 - m * t;
    const double base = vertical ? yc2 : xc2;
    const double v = (m * (vertical ? segment->xstart : segment->ystart) + base) / den;
    for (int i = 0; i < n; ++i)
      crossing[i] = den < kTiny ? RoundedValue(base) : RoundedValue(vertical ? v + i * t : v - i * t);
  }
  if (scratchpad == nullptr || width < 1 || height < 1) return 0;

  // Along the column: p runs over y for a vertical segment (bound height),
  // over x for a horizontal one (bound width); the pixel across is shifted
  // by the skew and must lie strictly inside the pad.
  const int along = vertical ? height : width;
  const int across = vertical ? width : height;
  for (int i = 0; i < n; ++i) {
    const int64_t base = static_cast<int64_t>(vertical ? segment->xstart : segment->ystart) + i;
    // 1: ink, 0: clear, -1: the pixel across has left the pad.
    auto probe = [&](int p) {
      const int64_t q = base + RoundedValue(vertical ? -t * p : t * p);
      if (q <= 0 || q >= across) return -1;
      const std::size_t at = vertical ? static_cast<std::size_t>(p) * width + static_cast<std::size_t>(q)
                                      : static_cast<std::size_t>(q) * width + static_cast<std::size_t>(p);
      return scratchpad[at] == dataLabel ? 1 : 0;
    };
    const int entry = crossing[i];

    // Towards lower positions.
    if (entry >= 0) {
      int p = std::min(entry, along - 1);
      while (p >= 0) {
        if (probe(p) != 1) {
          --p;
          continue;
        }
        // Ink at p ends the stretch if anything but clear follows within gap - 1 positions;
        // leaving the pad counts as well. With gap 3 and p = 50, a hit at 49 or 48 stores 50, a
        // hit at 47 is examined afresh as a new p, and no hit resumes at 46. Single specks are
        // thus passed over.
        const int last = std::max(p - gap, 0);
        int next = last - 1;
        bool ended = false;
        for (int r = p - 1; r >= last; --r) {
          if (probe(r) == 0) continue;
          if (r != last) ended = true;
          next = r;
          break;
        }
        if (ended) {
          segment->column_start[i] = p;
          break;
        }
        p = next;
      }
    }

    // Towards higher positions.
    if (entry >= along) {
      // The crossing lies beyond the pad, so there is nothing to walk and the limit is the pad's
      // edge.
      segment->column_end[i] = along;
      continue;
    }
    int p = std::max(entry, 0);
    while (p < along) {
      if (probe(p) != 1) {
        ++p;
        continue;
      }
      // Mirrors the lower walk: with gap 3 and p = 50 it checks 51 and 52 and resumes at 53.
      const int stop = std::min(p + gap, along);
      bool ended = false;
      for (int r = p + 1; r < stop && !ended; ++r) ended = probe(r) != 0;
      if (ended) {
        segment->column_end[i] = p;
        break;
      }
      p = stop;
    }
  }
  return 0;
}

// Finds the n neighbouring positions with the longest common clear stretch, from the largest start
// to the smallest end, and narrows the segment to them. With starts 30, 12, 10, 11, ends 85, 80,
// 90, 95 and n = 2, the windows measure 50, 68 and 79, so the last wins with 11 to 90. A segment
// thinner than n is taken whole. An early return leaves the outputs untouched.
int ScanBedAnalysis::FindMaximumColumnLength(DIRECTIONAL_STATUS* segment, double t, double xc, double yc, double xc2,
                                             double yc2, double& o1, double& o2, double& o3, int n, double& o4) {
  if (segment == nullptr || segment->thickness < 1 || n < 1 || segment->column_start == nullptr ||
      segment->column_end == nullptr)
    return 0;
  const int32_t* starts = segment->column_start;
  const int32_t* ends = segment->column_end;
  const int thickness = segment->thickness;
  const bool vertical = segment->IsVertical();
  int s = 0, e = 0;
  if (thickness < n) {
    s = *std::max_element(starts, starts + thickness);
    e = *std::min_element(ends, ends + thickness);
  } else {
    int best = 0;
    for (int k = 0; k + n <= thickness; ++k) {
      const int sk = *std::max_element(starts + k, starts + k + n);
      const int ek = *std::min_element(ends + k, ends + k + n);
      // The first window is taken whatever its length, even a negative one, so s and e come from a
      // real window. On a tie the earlier window stays.
      if (k == 0 || static_cast<int64_t>(ek) - sk > static_cast<int64_t>(e) - s) {
        s = sk;
        e = ek;
        best = k;
      }
    }
    // The segment becomes the window; its limits move with it so that entry
    // i stays position i across the segment.
    std::copy(segment->column_start + best, segment->column_start + best + n, segment->column_start);
    std::copy(segment->column_end + best, segment->column_end + best + n, segment->column_end);
    int32_t& start = AcrossStart(*segment);
    // start refers to the segment's own bound, so it must move before the end is derived from it.
    start += best;
    AcrossEnd(*segment) = start + n;
    segment->thickness = n;
  }
  // The results refer to the middle of the window, using the bounds already narrowed. The limits
  // shift by t per position across, with the same signs as the crossings above, and o1 is the
  // centre line's crossing at o4.
  const int half = std::min(n, segment->thickness) / 2;
  if (vertical) {
    o2 = s + t * half;
    o3 = e + t * half;
    o4 = segment->xstart + half;
    const double m = std::fabs(xc) < kTiny ? 0.0 : (yc - yc2) / xc;
    const double den = 1.0 + t * m;
    o1 = den >= kTiny ? (m * o4 + yc2) / den : yc2;
  } else {
    o2 = s - t * half;
    o3 = e - t * half;
    o4 = segment->ystart + half;
    const double m = std::fabs(yc) < kTiny ? 0.0 : (xc - xc2) / yc;
    const double den = 1.0 - m * t;
    o1 = den >= kTiny ? (m * o4 + xc2) / den : xc2;
  }
  return 0;
}

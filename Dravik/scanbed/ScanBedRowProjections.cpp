// Projection beyond the long edges of a text row: how many text lines can
// fit on each side, how many projection lines each side gets, and the lines
// themselves, each sampling the pad parallel to the row, one pixel further
// out than the one before, over the middle half of the row's length.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr double kTiny = 0.000001;

// The sampling geometry of one side of a row. Along is x for a horizontal
// row and y for a vertical one; `a` and `b` are the quarter points of the
// row's extent along it and `lo` ... `hi` - 1 the positions any line of the
// side may sample.
struct SideSpan {
  double a = 0.0;
  double b = 0.0;
  int lo = 0;
  int hi = 0;
};

// `edge` maps a position along the row to its start edge across it;
// `meet(p, e)` is where the perpendicular from (p, e) leaves the bed.
template <typename Edge, typename Meet>
SideSpan SpanOfSide(double from, double to, int limit, Edge&& edge, Meet&& meet) {
  SideSpan s;
  const double q = (to - from) / 4.0;
  s.a = from + q;
  s.b = to - q;
  const double a2 = meet(s.a, edge(s.a));
  const double b2 = meet(s.b, edge(s.b));
  if (s.a > a2) {
    s.lo = ScanBedAnalysis::RoundedValue(a2);
    s.hi = ScanBedAnalysis::RoundedValue(s.b);
  } else {
    s.lo = ScanBedAnalysis::RoundedValue(s.a);
    s.hi = ScanBedAnalysis::RoundedValue(b2);
  }
  s.lo = std::max(s.lo, 0);
  s.hi = std::min(s.hi, limit);
  return s;
}

}  // namespace

int ScanBedAnalysis::CountPossibleTextLinesAboveAndBelowStartingRow(DIRECTIONAL_STATUS* row, int width, int height,
                                                                    double xc, double yc, int& above, int& below) {
  above = below = 0;
  if (row == nullptr) return 0;
  const double pitch = row->thickness <= 0 ? 1.5 : 1.5 * row->thickness;
  const double centre = row->IsVertical() ? xc : yc;
  const double beyond = (row->IsVertical() ? width : height) - centre;
  if (beyond >= kTiny) above = RoundedValue(beyond / pitch);
  if (centre >= kTiny) below = RoundedValue(centre / pitch);
  return 0;
}

int ScanBedAnalysis::CountProjectionArrayElementsAboveAndBelowTextRow(DIRECTIONAL_STATUS* row, int& above,
                                                                      int& below, int width, int height, double t) {
  above = below = 0;
  if (row == nullptr) return 0;
  const bool vertical = row->IsVertical();
  const int from = vertical ? row->ystart : row->xstart;
  const int to = vertical ? row->yend : row->xend;
  const int edge = vertical ? row->xstart : row->ystart;
  const int bed = vertical ? width : height;
  const int thickness = row->thickness;
  if (to <= from) {
    above = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(bed) - thickness - edge, 0, INT32_MAX));
    below = std::max(edge, 0);
    return 0;
  }
  const double q = (to - from) / 4.0;
  // The start edge at the two quarter points; a vertical row leans the
  // other way.
  const double lean = vertical ? -t : t;
  const double ea = edge + lean * (from + q);
  const double eb = edge + lean * (to - q);
  const double s = std::sqrt(1.0 + t * t);
  auto distance = [](double d, double s) { return d < kTiny ? 0.0 : d * s; };
  above = std::max(RoundedValue(std::min(distance(bed - ea, s), distance(bed - eb, s))) - thickness, 0);
  below = std::max(RoundedValue(std::min(distance(ea, s), distance(eb, s))), 0);
  return 0;
}

namespace {

// One generator for both sides and both orientations. `outward` is +1 above
// (beyond the far edge, lines moving to larger coordinates) and -1 below.
int GenerateSide(const DIRECTIONAL_STATUS& row, int n, PROJECTION_LINE* lines, unsigned char* pad, int width,
                 int height, double t, int outward, unsigned char dataLabel) {
  const bool vertical = row.IsVertical();
  const int from = vertical ? row.ystart : row.xstart;
  const int to = vertical ? row.yend : row.xend;
  if (to <= from || n < 1 || lines == nullptr || pad == nullptr || width < 1 || height < 1) return 0;
  const int along = vertical ? height : width;
  const int across = vertical ? width : height;
  // Across the row, the start edge at position p is edge + lean·p; a
  // perpendicular moving across by d moves along by -lean·d.
  const double lean = vertical ? -t : t;
  const double edge = vertical ? row.xstart : row.ystart;
  const double T = row.thickness;
  auto startEdge = [&](double p) { return edge + lean * p; };
  // Above, the perpendicular runs to the bed's far side (across = bed);
  // below, to its near side (across = 0).
  auto meet = [&](double p, double e) { return outward > 0 ? p - lean * (across - e) : p + lean * e; };
  const SideSpan span = SpanOfSide(from, to, along, startEdge, meet);
  if (span.lo >= span.hi) return 0;

  // The edge the lines start from, per position along the bed: the far edge
  // above, one pixel inside the near edge below.
  AnalysisBuffer<int32_t> work = MakeAnalysisBuffer<int32_t>(static_cast<std::size_t>(along));
  if (!work) return -1;
  const double start = outward > 0 ? (vertical ? row.xend : row.yend) + 0.5 : edge - 0.5;
  FillStripOffsets(work.get(), along, start, lean);

  // The distance of line 0 from the start edge: T above, 0 below.
  const double offset = outward > 0 ? T : 0.0;
  for (int k = 0; k < n; ++k) {
    const double d = offset + k;
    const int first = std::max(ScanBedAnalysis::RoundedValue(span.a - outward * lean * d), span.lo);
    const int last = std::min(ScanBedAnalysis::RoundedValue(span.b - outward * lean * d), span.hi);
    PROJECTION_LINE& line = lines[k];
    for (int p = first; p < last; ++p) {
      const int q = work[p];
      if (q < 0 || q >= across) continue;
      ++line.npixels;
      const std::size_t at = vertical ? static_cast<std::size_t>(p) * width + static_cast<std::size_t>(q)
                                      : static_cast<std::size_t>(q) * width + static_cast<std::size_t>(p);
      if (pad[at] == dataLabel) ++line.nblackpixels;
    }
    if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;
    for (int p = span.lo; p < span.hi; ++p) work[p] += outward;
  }
  return 0;
}

}  // namespace

int ScanBedAnalysis::GenerateProjectionArrayAbove(DIRECTIONAL_STATUS* row, int n, PROJECTION_LINE* lines,
                                                  unsigned char* scratchpad, int width, int height, double t) {
  if (row == nullptr) return 0;
  if (GenerateSide(*row, n, lines, scratchpad, width, height, t, +1, dataLabel) == -1) return status = -1;
  return 0;
}

int ScanBedAnalysis::GenerateProjectionArrayBelow(DIRECTIONAL_STATUS* row, int n, PROJECTION_LINE* lines,
                                                  unsigned char* scratchpad, int width, int height, double t) {
  if (row == nullptr) return 0;
  if (GenerateSide(*row, n, lines, scratchpad, width, height, t, -1, dataLabel) == -1) return status = -1;
  return 0;
}

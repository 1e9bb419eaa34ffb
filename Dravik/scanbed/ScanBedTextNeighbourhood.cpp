// The extended text neighbourhood of one starting row: the row is cut into
// whitespace, dense and mixed column segments, the nearest column on each
// side of its centre limits the neighbourhood, text lines parallel to the
// row are found beyond both long edges, delimited, given common margins
// and cleaned up, and the block (or the lone row) is judged as text, which
// is then written into the output pad; region 0 is typed TEXT or DRAWING.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedTextRowProfile.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_rows::AcrossEnd;
using scanbed_rows::AcrossStart;
using scanbed_rows::AlongEnd;
using scanbed_rows::AlongStart;

namespace {

// An owned array of records with its count.
struct RecordArray {
  DIRECTIONAL_STATUS* records = nullptr;
  int count = 0;
  RecordArray() = default;
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  // The count is handed back along with the pointer, so neither may change after Create. Copying
  // is deleted because two owners would destroy the same records twice.
  ~RecordArray() { DestroyDirectionalStatusArray(records, count); }
  // False when the memory is not there.
  bool Create(int n, int angle, bool parallelLines) {
    // A negative n counts as 0, and for 0 a null array is still a success. A false result
    // therefore means that records were wanted and could not be had.
    count = std::max(n, 0);
    records = CreateDirectionalStatusArray(count, angle, parallelLines);
    return count == 0 || records != nullptr;
  }
};

// The kinds become two flags on a record: whitespace sets is_whitespace, dense sets is_dense, and
// mixed sets both. Code that tests for a pure kind must check that the other flag is clear.
enum class SegmentKind { kWhitespace, kDense, kMixed };

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

// The shortest run, in pixels, that separates text: at least 0.7 of the row thickness, more when
// the row's own gaps are wide, but at most twice the thickness, and finally held between 0.1 and
// 0.5 of the resolution. With thickness 30, widest gap 20 and resolution 200, max(21, min(39.2,
// 60)) is 39.2, giving 39; a gap of 40 gives 60. The floor of 15 on the resolution also keeps the
// division off zero.
int ScanBedAnalysis::TextNeighborhoodRunMinimum(int thickness, int widestGap, int meanResolution) {
  const double D15 = std::max(meanResolution, 15);
  const double f = std::clamp(std::max(0.7 * thickness, std::min(1.96 * widestGap, 2.0 * thickness)) / D15, 0.1, 0.5);
  return RoundedValue(f * D15);
}

// Returns 0 on success and -1 on failure, whatever the verdict on the text; the verdict goes into
// regions[0]. Arguments that are refused return before status is cleared, so status then still
// holds its earlier value.
int ScanBedAnalysis::WriteExtendedTextNeighborhoodToScratchpad(double y0, double y1, double x0, double x1,
                                                               unsigned char* source, unsigned char* output,
                                                               int width, int height, double skew, int angle) {
  // Arguments.
  if (source == nullptr || output == nullptr || width < 1 || height < 1 ||
      static_cast<int64_t>(width) * height > INT_MAX)
    return -1;
  // The finiteness tests are needed because a NaN would pass every ordering comparison that
  // follows. A box with x1 equal to width or y1 equal to height is accepted.
  if (!Finite(x0) || !Finite(x1) || !Finite(y0) || !Finite(y1) || x0 > x1 || y0 > y1 || x0 < 0 || y0 < 0 ||
      x1 > width || y1 > height)
    return -1;
  // Below 45 degrees the tangent stays under 1 in size, so a skewed strip moves less than one
  // pixel across for each pixel along.
  if (!Finite(skew) || std::fabs(skew) >= 0.25 * 3.14159265358979323846) return -1;
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return -1;
  if (regions == nullptr || regionCount < 1 || regions[0] == nullptr) return -1;
  status = 0;
  // Each checked result is stored in status, and only -1 counts as failure; any other value lets
  // the analysis go on.
  auto failed = [this](int result) {
    status = result;
    return result == -1;
  };

  // 1. The starting row over the whole bed along it.
  const double t = std::tan(skew);
  DIRECTIONAL_STATUS row(angle);
  const bool vertical = row.IsVertical();
  const int N = vertical ? height : width;         // along the row
  const int acrossN = vertical ? width : height;  // across it
  if (vertical) {
    row.ystart = 0;
    row.yend = height;
    row.xstart = RoundedValue(x0 + t * y0);
    row.xend = RoundedValue(x1 + t * y0);
  } else {
    // The across bounds are slid back along the skew to where the strip meets position 0. With t =
    // 0.125, x0 = 200 and y0 = 300, ystart is 275. The result can be negative for a strip that
    // enters the bed further along. The vertical case uses the opposite sign of t.
    row.xstart = 0;
    row.xend = width;
    row.ystart = RoundedValue(y0 - t * x0);
    row.yend = RoundedValue(y1 - t * x0);
  }
  row.length = N;
  row.thickness = AcrossEnd(row) - AcrossStart(row);
  if (row.AllocateProfile() == -1) return status = -1;
  if (failed(AssignStatusArrayValues(&row, source, width, height, t))) return -1;
  const int32_t* profile = row.profile;
  const int T = row.thickness;
  const double xc = (x0 + x1) / 2, yc = (y0 + y1) / 2;
  // The centre with the skew taken out. For a horizontal row with centre (400, 80) and t = 0.125,
  // xc2 is 410 and yc2 is 30; centre is then 410, the position that segments along the row are
  // compared with.
  const double xc2 = xc + t * yc, yc2 = yc - t * xc;
  const double centre = vertical ? yc2 : xc2;

  // 2. The widest gap inside the row's text, and the thresholds.
  const int emptyMax = std::max(RoundedValue(0.1 * T), 0);
  // For a thickness of 30, a position with up to 3 counts as empty and one with 21 or more as
  // dense; 4 to 20 is neither.
  const int denseValue = RoundedValue(0.7 * T);
  auto empty = [&](int p) { return profile[p] <= emptyMax; };
  auto dense = [&](int p) { return profile[p] >= denseValue; };
  const int s0 = std::clamp(std::max(RoundedValue(vertical ? y0 : x0), AlongStart(row)), 0, N);
  const int e0 = std::clamp(std::min(RoundedValue(vertical ? y1 : x1), AlongEnd(row)), 0, N);
  // F is the first position with ink in the given box and L is one past the last. Without ink they
  // stay at e0 and s0, so the gap loop does not run and g stays 0.
  int F = e0, L = s0, g = 0;
  for (int p = s0; p < e0; ++p)
    if (!empty(p)) {
      if (F == e0) F = p;
      L = p + 1;
    }
  // Both ends of this range hold ink, so only gaps between inked parts count, not the margins of
  // the box. Ink at 100 to 109 and 130 to 139 gives F = 100, L = 140 and g = 20.
  for (int p = F, run = 0; p < L; ++p) {
    run = empty(p) ? run + 1 : 0;
    g = std::max(g, run);
  }
  const int D = (xResolution + yResolution + 1) / 2;
  const int gapMin = TextNeighborhoodRunMinimum(T, g, D), denseMin = gapMin;

  // 3. The walk cutting the row into segments; onSegment(kind, start, end).
  // Both walks see the same profile and so cut the same segments.
  int boundStart = 0, boundEnd = N;
  // The empty test comes before the dense test, so a position that meets both thresholds on a very
  // thin row is empty. Each branch moves p forward, which ends the loop. The text bounds move only
  // in the counting walk.
  auto walk = [&](bool counting, auto&& onSegment) -> int {
    for (int p = 0; p < N;) {
      if (empty(p)) {
        int q = p;
        while (q < N && empty(q)) ++q;
        if (q - p >= gapMin) {
          onSegment(SegmentKind::kWhitespace, p, q);
          // A long run wholly before the text pulls the start bound up to its end, and one wholly
          // after pulls the end bound down to its start. Runs inside the text leave both alone.
          // The dense branch does the same; mixed segments do not.
          if (counting && q <= F) boundStart = std::max(boundStart, q);
          if (counting && p >= L) boundEnd = std::min(boundEnd, p);
        }
        p = q;
      } else if (dense(p)) {
        int q = p;
        while (q < N && dense(q)) ++q;
        const int n = q - p;
        if (n >= denseMin) {
          onSegment(SegmentKind::kDense, p, q);
          if (counting && q <= F) boundStart = std::max(boundStart, q);
          if (counting && p >= L) boundEnd = std::min(boundEnd, p);
        } else {
          // The empty runs before and after the short dense run, cut to the
          // same length m.
          int j = p - 1;
          while (j >= 0 && !empty(j)) --j;
          // With a short dense run at 200 to 204, empty runs at 180 to 196 and 207 to 216, and
          // partial ink between, b is 180, e is 197, fa is 207 and a is 217. The lengths are 17
          // and 10, so m is 10 and b becomes 187: both stretches keep the part nearest the dense
          // run. If one side has no empty run, m is 0.
          const int e = j + 1;
          while (j >= 0 && empty(j)) --j;
          int b = j + 1;
          j = q;
          while (j < N && !empty(j)) ++j;
          const int fa = j;
          while (j < N && empty(j)) ++j;
          int a = j;
          const int m = std::min(e - b, a - fa);
          b = e - m;
          a = fa + m;
          if (m >= (T + 1) / 2) {
            bool stroke = false;
            // The second test, over the run plus both empty stretches, is made only if the first
            // left stroke set; its own outcome then decides.
            if (DetermineLineValidityOfRowSegment(&row, p, q, n, source, width, height, t, stroke) == -1) return -1;
            if (stroke &&
                DetermineLineValidityOfRowSegment(&row, b, a, n, source, width, height, t, stroke) == -1)
              return -1;
            if (stroke) {
              // The stretch on the side facing the centre is reported, not the stroke itself: the
              // one after it when the centre lies beyond a, otherwise the one before it.
              if (centre > a)
                onSegment(SegmentKind::kMixed, fa, a);
              else
                onSegment(SegmentKind::kMixed, b, e);
            }
          }
        }
        // The walk resumes right after the dense run, so the empty run that follows is examined
        // again and may be reported as whitespace too. A mixed segment can thus overlap a
        // whitespace one.
        p = q;
      } else {
        ++p;
      }
    }
    return 0;
  };
  int counted = 0;
  if (failed(walk(true, [&](SegmentKind, int, int) { ++counted; }))) return -1;

  // 4. The segments, classified, with the stretches between them.
  RecordArray segments;
  // Segments are strips across the row, so angles 0 and 180 give 90, while 90 and 270 give 0.
  if (!segments.Create(counted, (angle + 90) % 180, false)) return status = -1;
  AnalysisBuffer<int> segStart, segEnd;
  if (counted > 0) {
    segStart = MakeAnalysisBuffer<int>(static_cast<std::size_t>(counted));
    segEnd = MakeAnalysisBuffer<int>(static_cast<std::size_t>(counted));
    if (!segStart || !segEnd) return status = -1;
  }
  int window = gapMin, created = 0;
  bool setupFailed = false;
  auto create = [&](SegmentKind kind, int a, int b) {
    // Surplus calls are counted but write nothing, which keeps the arrays within bounds and lets
    // the comparison of created with counted reveal them.
    if (created >= counted || setupFailed) {
      ++created;
      return;
    }
    DIRECTIONAL_STATUS& seg = segments.records[created];
    if (AssignPerpendicularValuesFromParallelStatusRow(&row, &seg, a, b, width, height, t) == -1) {
      setupFailed = true;
      return;
    }
    seg.unclassified = 0;
    seg.is_whitespace = kind != SegmentKind::kDense;
    seg.is_dense = kind != SegmentKind::kWhitespace;
    // The window starts at the run minimum and shrinks to the shortest mixed segment, so that such
    // a segment can still hold it.
    if (kind == SegmentKind::kMixed) window = std::min(window, b - a);
    segStart[created] = a;
    segEnd[created] = b;
    ++created;
  };
  if (failed(walk(false, create))) return -1;
  if (setupFailed) return status = -1;
  // A second walk that disagrees with the first is a broken invariant.
  if (created != counted) return status = -1;

  // 5. Joining neighbouring segments over short stretches.
  const int M = static_cast<int>(0.05 * D + 0.5);
  auto isDense = [&](int i) { return segments.records[i].is_dense && !segments.records[i].is_whitespace; };
  auto isWhite = [&](int i) { return segments.records[i].is_whitespace && !segments.records[i].is_dense; };
  auto isMixed = [&](int i) { return segments.records[i].is_whitespace && segments.records[i].is_dense; };
  for (int b = 0; b + 1 < counted; ++b)
    for (int k = b + 1; k < counted; ++k) {
      if (isMixed(b) || isMixed(k)) break;
      int Nm = 0, Nd = 0;
      // Only the stretch between k and its direct predecessor is measured, with the extents found
      // by the walk, not those changed by joining.
      for (int p = std::max(segEnd[k - 1], 0); p < std::min(segStart[k], N); ++p)
        if (dense(p))
          ++Nd;
        else if (!empty(p))
          ++Nm;
      // Dense positions between two dense segments do not count against joining them, only partly
      // inked ones do. Every other pairing counts both sorts.
      if (isDense(b) && isDense(k) && Nm <= M) {
        CombineNeighboringStatusColumns(&segments.records[b], &segments.records[k]);
      } else if (isWhite(b) && isWhite(k) && Nm + Nd <= M) {
        CombineNeighboringStatusColumns(&segments.records[b], &segments.records[k]);
      } else if (((isDense(b) && isWhite(k)) || (isWhite(b) && isDense(k))) && Nm + Nd <= M) {
        // The dense segment is passed first whichever side it lies on. A change of kind also ends
        // the chain from b, so nothing past it is joined to b.
        if (isDense(b))
          ExpandNeighboringStatusColumn(&segments.records[b], &segments.records[k]);
        else
          ExpandNeighboringStatusColumn(&segments.records[k], &segments.records[b]);
        break;
      } else {
        break;
      }
    }

  // 6. The nearest column on each side of the centre.
  DIRECTIONAL_STATUS* before = nullptr;
  DIRECTIONAL_STATUS* after = nullptr;
  for (int i = 0; i < counted; ++i) {
    DIRECTIONAL_STATUS& seg = segments.records[i];
    if (!seg.active) continue;
    // A segment's across axis is the row's along axis. Segments that contain the centre match
    // neither test, and either pointer may stay null.
    if (AcrossEnd(seg) < centre && (before == nullptr || AcrossEnd(seg) > AcrossEnd(*before))) before = &seg;
    if (AcrossStart(seg) > centre && (after == nullptr || AcrossStart(seg) < AcrossStart(*after))) after = &seg;
  }

  // 7. The window, narrowing, and the clear stretch of each column.
  if (window > 3) window = (T + 1) / 2 > window ? window - 1 : window - 2;
  window = std::max(window, 1);
  const int H = std::max(RoundedValue(0.5 * D), window);
  // A missing column leaves its limit at the edge of the bed.
  double d1 = 0.0, d2 = N;
  double o2Before = 0.0, o3Before = 0.0, o2After = 0.0, o3After = 0.0;
  for (DIRECTIONAL_STATUS* column : {before, after}) {
    if (column == nullptr) continue;
    // A wide column loses its part far from the centre. With H = 100, a column before the centre
    // spanning 20 to 300 becomes 200 to 300. This must precede the two value assignments below,
    // which read the narrowed strip.
    if (column->thickness > window && column->thickness > H) {
      if (column == after)
        AcrossEnd(*column) = AcrossStart(*column) + H;
      else
        AcrossStart(*column) = AcrossEnd(*column) - H;
      column->thickness = H;
    }
    if (failed(AssignStatusArrayValues(column, source, width, height, t))) return -1;
    if (failed(AssignPerpendicularStatusArrayValues(column, source, width, height, t, xc, yc, xc2, yc2))) return -1;
    double o1 = 0.0, o2 = 0.0, o3 = 0.0, o4 = column == after ? d2 : d1;
    if (failed(FindMaximumColumnLength(column, t, xc, yc, xc2, yc2, o1, o2, o3, window, o4))) return -1;
    (column == after ? d2 : d1) = o4;
    (column == after ? o2After : o2Before) = o2;
    (column == after ? o3After : o3Before) = o3;
  }

  // 8. The delimiting arrays.
  AnalysisBuffer<int> lower = MakeAnalysisBuffer<int>(static_cast<std::size_t>(acrossN));
  AnalysisBuffer<int> upper = MakeAnalysisBuffer<int>(static_cast<std::size_t>(acrossN));
  if (!lower || !upper) return status = -1;
  // The defaults 0 and N mean no limit. Each array has one entry per across position, and
  // drawMargin overwrites only those its column covers.
  std::fill(lower.get(), lower.get() + acrossN, 0);
  std::fill(upper.get(), upper.get() + acrossN, N);
  auto drawMargin = [&](int* entries, double o2, double o3, double o4, bool low) {
    for (int i = std::max(TruncatedStripPosition(o2), 0); i < std::min(TruncatedStripPosition(o3), acrossN); ++i) {
      // The limit follows the skew: for a horizontal row with o4 = 300 and t = 0.125, entry 200
      // becomes 275. A value at or past the bed's edge leaves the entry as it was.
      const int v = TruncatedStripPosition(vertical ? o4 + t * i : o4 - t * i);
      if (low ? v > 0 : v < N) entries[i] = v;
    }
  };
  if (before != nullptr) drawMargin(lower.get(), o2Before, o3Before, d1, true);
  if (after != nullptr) drawMargin(upper.get(), o2After, o3After, d2, false);

  // 9. Possible lines on each side; the row keeps its text bounds.
  int possA = 0, possB = 0;
  if (failed(CountPossibleTextLinesAboveAndBelowStartingRow(&row, width, height, xc, yc, possA, possB))) return -1;
  // This has to follow the count above, which sees the row over the whole bed; the projections
  // below see it cut to the text bounds.
  AlongStart(row) = boundStart;
  AlongEnd(row) = boundEnd;

  // 10. Projections beyond both long edges and their peaks.
  int nLa = 0, nLb = 0;
  if (failed(CountProjectionArrayElementsAboveAndBelowTextRow(&row, nLa, nLb, width, height, t))) return -1;
  AnalysisBuffer<int> startA, endA, startB, endB;
  int peaksA = 0, peaksB = 0;
  auto project = [&](bool aboveSide, int n, int& peaks, AnalysisBuffer<int>& starts, AnalysisBuffer<int>& ends) {
    peaks = 0;
    // No projection lines, or no peaks, is a success with null buffers and a peak count of 0. The
    // projection itself is released on return; only the peak positions are kept.
    if (n < 1) return 0;
    AnalysisBuffer<PROJECTION_LINE> lines = MakeAnalysisBuffer<PROJECTION_LINE>(static_cast<std::size_t>(n));
    if (!lines) return status = -1;
    std::fill(lines.get(), lines.get() + n, PROJECTION_LINE{0, 0, 0.0});
    const int r = aboveSide ? GenerateProjectionArrayAbove(&row, n, lines.get(), source, width, height, t)
                            : GenerateProjectionArrayBelow(&row, n, lines.get(), source, width, height, t);
    if (failed(r)) return -1;
    if (failed(CountPeaksInProjectionArray(lines.get(), n, peaks, true))) return -1;
    if (peaks < 1) return 0;
    starts = MakeAnalysisBuffer<int>(static_cast<std::size_t>(peaks));
    ends = MakeAnalysisBuffer<int>(static_cast<std::size_t>(peaks));
    if (!starts || !ends) return status = -1;
    // The buffers were sized by the count above, so both calls must get the same lines and the
    // same last argument.
    if (failed(DefinePeaksInProjectionArray(lines.get(), n, peaks, starts.get(), ends.get(), true))) return -1;
    return 0;
  };
  if (project(true, nLa, peaksA, startA, endA) == -1) return -1;
  if (project(false, nLb, peaksB, startB, endB) == -1) return -1;

  // 11. Legitimate peaks, the counts settled between, and the records.
  int legitA = 0, legitB = 0, linesA = 0, linesB = 0, doublesA = 0, doublesB = 0;
  if (failed(DetermineLegitimatePeaksAboveAndBelow(&row, peaksA, startA.get(), endA.get(), peaksB, startB.get(),
                                                   endB.get(), legitA, legitB, linesA, linesB, doublesA, doublesB)))
    return -1;
  AnalysisBuffer<bool> flagsA, flagsB;
  int uA = 0, uB = 0, recA = 0, recB = 0;
  if (failed(SettleParallelLineCounts(peaksA, endA.get(), peaksB, endB.get(), possA, possB, legitA, legitB, linesA,
                                      linesB, doublesA, doublesB, flagsA, flagsB, uA, uB, recA, recB)))
    return -1;
  RecordArray above, below;
  if (!above.Create(recA, angle, true) || !below.Create(recB, angle, true)) return status = -1;
  if (failed(UnwrapPeakArraysIntoParallelLineArrays(&row, above.records, below.records, recA, recB, flagsA.get(),
                                                    flagsB.get(), uA, uB, linesA, linesB, startA.get(), endA.get(),
                                                    startB.get(), endB.get())))
    return -1;

  // 12. Every record over the whole bed along it, with its profile.
  for (RecordArray* side : {&above, &below})
    for (int i = 0; i < side->count; ++i) {
      DIRECTIONAL_STATUS& r = side->records[i];
      AlongStart(r) = 0;
      AlongEnd(r) = N;
      r.length = N;
      r.thickness = AcrossEnd(r) - AcrossStart(r);
      if (r.AllocateProfile() == -1) return status = -1;
      if (failed(AssignStatusArrayValues(&r, source, width, height, t))) return -1;
    }

  // 13 and 15. Delimiting the first cA and cB records; the counts of valid
  // leading records, the outermost one checked against the image.
  int nA = 0, nB = 0;
  // The limits come by value because nA and nB are rewritten inside, and the second call passes
  // those very variables.
  auto delimit = [&](int cA, int cB) {
    for (RecordArray* side : {&above, &below}) {
      const int c = side == &above ? cA : cB;
      int& valid = side == &above ? nA : nB;
      for (int i = 0; i < c; ++i)
        if (failed(DetermineDelimitingValuesOfParallelArray(&side->records[i], &row, lower.get(), upper.get(), width,
                                                            height, t, gapMin, denseMin, emptyMax, denseValue)))
          return -1;
      // The first record without length ends its side, even if later ones have one: lengths 500,
      // 480, 0, 510 give 2. The image check is made only when all c records passed, and can take
      // one off.
      valid = 0;
      while (valid < c && side->records[valid].length > 0) ++valid;
      if (valid == c && c > 0) {
        if (failed(DetermineValidityOfLastParallelLine(&side->records[c - 1], &row, source, width, height, t)))
          return -1;
        if (side->records[c - 1].length <= 0) --valid;
      }
    }
    return 0;
  };
  if (delimit(recA, recB) == -1) return -1;

  // 14. Common margins.
  int nTotal = nA + nB + 1;
  // A lone row has no neighbours to share margins with and keeps the limits drawn from the
  // columns.
  if (nTotal > 1) {
    AnalysisBuffer<double> lo = MakeAnalysisBuffer<double>(static_cast<std::size_t>(nTotal));
    AnalysisBuffer<double> hi = MakeAnalysisBuffer<double>(static_cast<std::size_t>(nTotal));
    if (!lo || !hi) return status = -1;
    if (failed(DetermineBackprojectedValuesAllTextRows(&row, above.records, below.records, lo.get(), hi.get(), nTotal,
                                                       nA, nB, t)))
      return -1;
    if (failed(ResetDelimitingArraysUsingBackprojections(&row, above.records, below.records, lo.get(), hi.get(),
                                                         nTotal, nA, nB, t, lower.get(), upper.get(), width, height,
                                                         legitA, legitB, d1, d2)))
      return -1;
  }
  // The margins may have moved, so the surviving records are delimited anew. The counts can only
  // stay or fall here, hence the new total.
  if (delimit(nA, nB) == -1) return -1;
  nTotal = nA + nB + 1;

  // 16. Clean-up of every row.
  auto cleanUp = [&](DIRECTIONAL_STATUS* r) {
    return CleanUpTextRow(r, lower.get(), upper.get(), width, height, t, gapMin, denseMin, emptyMax, denseValue,
                          source);
  };
  for (int i = 0; i < nA; ++i)
    if (failed(cleanUp(&above.records[i]))) return -1;
  if (failed(cleanUp(&row))) return -1;
  for (int i = 0; i < nB; ++i)
    if (failed(cleanUp(&below.records[i]))) return -1;

  // 17 to 19. The decision and region 0.
  bool decision = false;
  if (failed(DetermineLegitimateRowStatisticsAndDecision(&row, above.records, below.records, nA, nB, nTotal, decision,
                                                         width, height)))
    return -1;
  ScanBedRegion* region = regions[0];
  if (decision) {
    // Taken afresh from nA and nB, so the total agrees with the counts as they stand after the
    // decision.
    nTotal = nA + nB + 1;
    // The column-delimiter checks measure from the row's centre.
    cutParameterA = RoundedValue(xc);
    cutParameterB = RoundedValue(yc);
    if (failed(WriteTextRegionToScratchpadFromLegitimateRows(&row, above.records, below.records, nA, nB, nTotal,
                                                             source, output, width, height, t)))
      return -1;
    region->textLineCount = nTotal;
    region->orientation = angle;
    region->regionType = TEXT;
    double thick = 0.0, gap = 0.0;
    if (failed(DetermineMeanThicknessAndMeanGap(&row, above.records, below.records, nA, nB, nTotal, thick, gap)))
      return -1;
    int measure = 0;
    if (xResolution > 0 && yResolution > 0) {
      // Mean line thickness in hundredths of an inch, cut to a whole number and raised to the next
      // even one: 27 pixels at 200 dpi gives 13.5, then 13, then 14. Without a resolution it stays
      // 0.
      measure = static_cast<int>(100.0 * thick / ((xResolution + yResolution) / 2));
      if (measure % 2 != 0) ++measure;
    }
    region->fontSize = measure;
    // A block of one line is not accepted on the decision alone; it goes through the lone-row test
    // below, which may replace the region type just set.
    if (nTotal <= 1) decision = false;
  }
  if (!decision) {
    if (nTotal != 1) {
      region->regionType = DRAWING;
      textNeighborhoodValue = 0;
    } else {
      const double D2 = (static_cast<double>(xResolution) + yResolution) / 2.0;
      const double h = D2 > 0 ? row.thickness / D2 : 0.0, l = D2 > 0 ? row.length / D2 : 0.0;
      // In inches, a lone row must be 0.04 to just under 0.125 thick, at least 1 long and at least
      // 0.1 square inch in area. At 200 dpi, 20 by 400 pixels is 0.1 by 2, area 0.2, and is TEXT;
      // 10 by 300 is 0.05 by 1.5, area 0.075, and is DRAWING.
      const bool text = xResolution > 1 && yResolution > 1 && h < 0.125 && h >= 0.04 && l >= 1.0 && l * h >= 0.1;
      region->regionType = text ? TEXT : DRAWING;
      textNeighborhoodValue = text ? 1 : 0;
    }
  }
  return 0;
}

// Rectangularisation of a region: whether its outline is a rectangle with a
// straight skew (from line fits through its four edge profiles), how well it
// fills its skewed bounding rectangle, and its replacement by it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::OwnedSegments;

namespace {

// Half a degree in radians. A mean edge angle smaller than this counts as no skew.
constexpr double kHalfDegree = 0.008726646259972222;

// The skewed frame p = x + t·y, q = y − t·x and its way back.
struct SkewedFrame {
  // d is computed from t during initialisation, so t has to stay declared before it.
  double t = 0.0, d = 1.0;
  explicit SkewedFrame(double skew) : t(std::tan(skew)), d(t * t + 1.0) {}
  // For a finite tangent d is at least 1, so what fails here is a NaN or an overflow to infinity,
  // either of which would spoil the divisions in Back.
  bool Usable() const { return d >= 0.000001 && std::isfinite(d); }
  // Solves the two frame equations for x and y. With t = 0.5 the point (2, 4) has p = 4, q = 3 and
  // d = 1.25, and comes back as (4 - 1.5) / 1.25 = 2 and (2 + 3) / 1.25 = 4.
  void Back(double p, double q, double& x, double& y) const {
    x = (p - t * q) / d;
    y = (t * p + q) / d;
  }
};

// The extremes of the vertices in the skewed frame.
void FrameExtremes(const SkewedFrame& f, const ScanBedRegion& r, double& pMin, double& pMax, double& qMin,
                   double& qMax) {
  for (int i = 0; i < r.vertexCount; ++i) {
    const double p = r.xVertices[i] + f.t * r.yVertices[i], q = r.yVertices[i] - f.t * r.xVertices[i];
    // The first vertex seeds the extremes. Without vertices the outputs keep the caller's values,
    // so the caller initialises them.
    if (i == 0) {
      pMin = pMax = p;
      qMin = qMax = q;
    }
    pMin = std::min(pMin, p);
    pMax = std::max(pMax, p);
    qMin = std::min(qMin, q);
    qMax = std::max(qMax, q);
  }
}

}  // namespace

// Besides the answer this writes r.skew, which the fill test and the replacement below read, so it
// has to run before them. On a yes the region also receives fresh row segments.
int ScanBedAnalysis::ClickedRegionRectangularizable(ScanBedRegion* region, bool& rectangularizable) {
  rectangularizable = false;
  if (region == nullptr) return status = 0;
  ScanBedRegion& r = *region;
  const double resolutionProduct = static_cast<double>(xResolution) * static_cast<double>(yResolution);
  const double area = resolutionProduct > 0 ? r.sizeInPixels / resolutionProduct : 0.0;
  // One degree, widened to three up to one square inch and to two up to four, since short edges
  // give less certain angles. Without a resolution one degree stays.
  double tolerance = 0.017453292519944444;
  if (resolutionProduct > 0) {
    if (area <= 1.0)
      tolerance = 0.05235987755983333;
    else if (area <= 4.0)
      tolerance = 0.03490658503988889;
  }

  // Edge profiles from the row and the column segments, indexed by bed row
  // and bed column.
  OwnedSegments rowSegments, columnSegments;
  // The second build swaps x and y, so its segments run down the bed columns and can yield the top
  // and bottom profiles.
  if (rowSegments.Build(r.xVertices, r.yVertices, r.vertexCount, rows) != 0 ||
      columnSegments.Build(r.yVertices, r.xVertices, r.vertexCount, columns) != 0)
    return status = -1;
  const std::size_t h = static_cast<std::size_t>(std::max(rows, 1)), w = static_cast<std::size_t>(std::max(columns, 1));
  AnalysisBuffer<int> left = MakeAnalysisBuffer<int>(h), right = MakeAnalysisBuffer<int>(h);
  AnalysisBuffer<int> top = MakeAnalysisBuffer<int>(w), bottom = MakeAnalysisBuffer<int>(w);
  if (!left || !right || !top || !bottom) return status = -1;
  // Only the part of each profile inside the clamped box is handed on for filling. Entries outside
  // it keep the -1.
  std::fill(left.get(), left.get() + h, -1);
  std::fill(right.get(), right.get() + h, -1);
  std::fill(top.get(), top.get() + w, -1);
  std::fill(bottom.get(), bottom.get() + w, -1);
  // The upper bound is clamped against the lower one, so the range is never negative. With 100
  // rows, -3 to 120 becomes 0 to 100.
  const int y0 = std::clamp(r.yMin, 0, rows), y1 = std::clamp(r.yMax, y0, rows);
  const int x0 = std::clamp(r.xMin, 0, columns), x1 = std::clamp(r.xMax, x0, columns);
  CalculateBoundingArrays(rowSegments.rowEnds, rowSegments.values, columnSegments.rowEnds, columnSegments.values, x0,
                          x1, y0, y1, left.get() + y0, right.get() + y0, top.get() + x0, bottom.get() + x0);

  // Fits, angles and coverage in the order left, right, top, bottom.
  int* profiles[4] = {left.get(), right.get(), top.get(), bottom.get()};
  double angle[4], intercept[4], coverage[4];
  const int boxHeight = r.yMax - r.yMin, boxWidth = r.xMax - r.xMin;
  for (int e = 0; e < 4; ++e) {
    const bool vertical = e < 2;
    double slope = 0.0, variance = 0.0;
    int kept = 0;
    if (LinearRegress_StdOutliers_Iteratively(profiles[e], vertical ? rows : columns, slope, intercept[e], kept,
                                              variance) == -1)
      return -1;
    // Side edges are fitted as x over rows, the others as y over columns, so the same skew shows
    // with opposite signs. A top slope of 0.05 goes with a left slope of -0.05, and the negation
    // makes both angles about 0.05.
    angle[e] = std::fabs(slope) < 0.000001 ? 0.0 : vertical ? -std::atan(slope) : std::atan(slope);
    const int side = vertical ? boxHeight : boxWidth;
    // The share of the box side that supports the line: 180 kept points on a side of 200 give 0.9.
    coverage[e] = side > 0 ? static_cast<double>(kept) / side : 0.0;
  }

  // Each edge votes for the edges within the tolerance of its angle.
  int reference = 0, votes[4];
  for (int e = 0; e < 4; ++e) {
    votes[e] = 0;
    // An edge also votes for itself, so a count runs from 1 to 4. The strict comparison below
    // leaves ties with the earlier edge.
    for (int o = 0; o < 4; ++o) votes[e] += std::fabs(angle[o] - angle[e]) <= tolerance;
    if (votes[e] > votes[reference]) reference = e;
  }
  bool agrees[4] = {false, false, false, false};
  bool ok = false;
  if (votes[reference] > 2) {
    for (int e = 0; e < 4; ++e) agrees[e] = std::fabs(angle[e] - angle[reference]) <= tolerance;
    for (int e = 0; e < 4 && !ok; ++e) {
      bool best = true;
      // Ties for the best coverage all qualify. One well covered edge that agrees with the
      // reference is enough.
      for (int o = 0; o < 4; ++o) best = best && coverage[e] >= coverage[o];
      ok = best && agrees[e] && coverage[e] >= 0.65;
    }
    // Reached with a chance of success only when the best covered edge is the one out of line. The
    // others then need 0.65 themselves, two of them up to four square inches and three above.
    if (!ok) {
      int covered = 0;
      for (int e = 0; e < 4; ++e) {
        agrees[e] = agrees[e] && coverage[e] >= 0.65;
        covered += agrees[e];
      }
      ok = (covered >= 2 && area <= 4.0) || (covered >= 3 && area > 4.0);
    }
  }

  r.skew = 0.0;
  if (ok) {
    double weighted = 0.0, sum = 0.0;
    for (int e = 0; e < 4; ++e)
      if (agrees[e]) {
        // Longer supported edges weigh more: 0.02 at coverage 0.9 and 0.03 at 0.6 average to 0.036
        // / 1.5 = 0.024.
        weighted += angle[e] * coverage[e];
        sum += coverage[e];
      }
    if (sum >= 0.000001) {
      const double mean = weighted / sum;
      r.skew = std::fabs(mean) < kHalfDegree ? 0.0 : mean;
    }

    // The fitted edges must enclose nearly the rectangle the box implies.
    const double c = std::fabs(std::cos(r.skew)), t = std::fabs(std::tan(r.skew));
    const double fitted = (intercept[1] - intercept[0]) * c * ((intercept[3] - intercept[2]) * c);
    // A rectangle a by b turned by the skew has a box W = c(a + t·b), H = c(t·a + b), and solving
    // for the sides divides by q. With a = 200, b = 100 and t = 0.1 the box is about 209 by 119.4.
    // Near 45 degrees and beyond, q is not usefully positive and the test is skipped.
    const double q = c * (1.0 - t * t);
    if (q >= 0.000001) {
      const double W = boxWidth, H = boxHeight;
      const double implied = ((W - t * H) / q) * ((H - t * W) / q);
      // Only a shortfall counts: a fitted area of 94 against an implied 100 is 6 % short and turns
      // the answer to no.
      if (fitted < implied && implied >= 0.000001 && 1.0 - fitted / implied > 0.05) ok = false;
    }
  }

  if (ok) {
    AnalysisFree(r.scanLineRowEnds);
    AnalysisFree(r.scanLineXValues);
    r.scanLineRowEnds = rowSegments.rowEnds;
    r.scanLineXValues = rowSegments.values;
    r.scanLineXCount = rowSegments.count;
    // The region holds these arrays now, so the local owner must let go of them.
    rowSegments.rowEnds = rowSegments.values = nullptr;
  }
  rectangularizable = ok;
  return status = 0;
}

// The result is a fraction, not a percentage, and stays 0 for outlines under five vertices, the
// count of a closed rectangle.
int ScanBedAnalysis::FindPercentRectangleFilled(ScanBedRegion* region, double& fill) {
  fill = 0.0;
  if (region == nullptr || region->vertexCount < 5 || region->xVertices == nullptr || region->yVertices == nullptr)
    return status = 0;
  const SkewedFrame frame(region->skew);
  if (!frame.Usable()) return status = 0;
  double pMin = 0, pMax = 0, qMin = 0, qMax = 0;
  FrameExtremes(frame, *region, pMin, pMax, qMin, qMax);
  double x[4], y[4];  // (pMin, qMin), (pMin, qMax), (pMax, qMin), (pMax, qMax)
  frame.Back(pMin, qMin, x[0], y[0]);
  frame.Back(pMin, qMax, x[1], y[1]);
  frame.Back(pMax, qMin, x[2], y[2]);
  frame.Back(pMax, qMax, x[3], y[3]);
  auto length = [&](int a, int b) { return std::hypot(x[b] - x[a], y[b] - y[a]); };
  // Averaging opposite sides evens out rounding in the four corners.
  const double area = ((length(0, 1) + length(2, 3)) / 2.0) * ((length(0, 2) + length(1, 3)) / 2.0);
  if (area >= 0.000001) fill = region->sizeInPixels / area;
  return status = 0;
}

int ScanBedAnalysis::RectangularizeClickedRegion(ScanBedRegion* region) {
  if (region == nullptr || region->vertexCount <= 4 || region->xVertices == nullptr || region->yVertices == nullptr)
    return status = 0;
  const SkewedFrame frame(region->skew);
  if (!frame.Usable()) return status = 0;
  int xs[5], ys[5];
  if (mapkit::SkewAlignedRectangle(region->xVertices, region->yVertices, region->vertexCount, frame.t, xs, ys) != 0)
    return status = 0;
  // The new arrays exist before the old ones are freed, so running out of memory leaves the
  // outline whole. The scan-line arrays are not rebuilt here; a caller that needs them converts
  // the new outline itself.
  int32_t* newXs = ::AnalysisNew<int32_t>(5);
  int32_t* newYs = ::AnalysisNew<int32_t>(5);
  if (newXs == nullptr || newYs == nullptr) {
    AnalysisFree(newXs);
    AnalysisFree(newYs);
    return status = -1;
  }
  ClampBoxToBed(xs, ys);
  std::copy(xs, xs + 5, newXs);
  std::copy(ys, ys + 5, newYs);
  AnalysisFree(region->xVertices);
  AnalysisFree(region->yVertices);
  region->xVertices = newXs;
  region->yVertices = newYs;
  region->vertexCount = 5;
  region->CalculateBBoxFromVertices();
  return status = 0;
}

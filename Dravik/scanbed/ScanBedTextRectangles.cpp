// Text regions taking their rotated bounding rectangles where that is free:
// the rectangle may take in only text regions that it nearly covers and
// whose line measure fits the rectangle's fill; those are removed. Then
// every text region is fitted to its ink: the rectangle, at the region's
// skew, of its pixels darker than the bed's threshold, so that the white
// its segmentation took in around its lines and beside them is left out.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/ScanBedSegmentWalk.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::IsShapeableRegion;
using scanbed_detail::ShapedOutline;

namespace {

// How much larger (as a share beyond 1) a taken-in region's line measure
// may be, by the share of the rectangle the region itself fills.
double LineMeasureLimit(double fill) {
  if (fill >= 0.95) return 1.11111;
  if (fill >= 0.9) return 0.888888;
  if (fill >= 0.8) return 0.666666;
  return 0.444444;
}

// A region at most this share of the rectangle is taken in whatever its
// line measure.
constexpr double kSmallShare = 1.0 - 0.95;

// The rectangle's segments and size with the work box.
struct RectangleView {
  int32_t* rowEnds;
  int32_t* xValues;
  int size;
  int xMin, xMax, yMin, yMax;
};

// Marks the regions the rectangle of region `regionIndex` takes in;
// `applicable` false when one of the regions under it keeps it from being
// applied.
int JudgeRegionsUnderTextRectangle(ScanBedAnalysis& an, int regionIndex, const RectangleView& rectangle,
                                   int minimumArea, int* marks, bool& applicable) {
  applicable = true;
  ScanBedRegion** regions = an.regions;
  const int regionCount = an.regionCount;
  const ScanBedRegion& a = *regions[regionIndex];
  const double fill = rectangle.size > 0 ? static_cast<double>(a.sizeInPixels) / rectangle.size : 0.0;
  const double limit = LineMeasureLimit(fill);
  for (int b = 0; b < regionCount; ++b) {
    if (b == regionIndex || !IsShapeableRegion(an, b)) continue;
    const ScanBedRegion& o = *regions[b];
    if (o.hidden == 1 || o.regionType == JUNK || o.regionType == BACKGROUND || a.parentRegionIndex == b ||
        o.isOutlining == 1)
      continue;
    if (an.CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, rectangle.xMin, rectangle.xMax, rectangle.yMin,
                          rectangle.yMax) != 1)
      continue;
    bool overlap = false;
    int shared = 0;
    if ((an.status = an.DoScanLineSegmentedRegionsOverlap(o.scanLineRowEnds, o.scanLineXValues, o.xMin, o.xMax,
                                                          o.yMin, o.yMax, rectangle.rowEnds, rectangle.xValues,
                                                          rectangle.xMin, rectangle.xMax, rectangle.yMin,
                                                          rectangle.yMax, overlap, shared)) == -1)
      return -1;
    if (!overlap) continue;
    // Only text nearly inside the rectangle, with at most the minimum area
    // outside it, may be taken in.
    bool blocks = o.regionType != TEXT || o.sizeInPixels - minimumArea > shared ||
                  ScanBedAnalysis::RoundedValue(0.95 * o.sizeInPixels) > shared;
    if (!blocks) {
      const double sizeShare = rectangle.size > 0 ? static_cast<double>(o.sizeInPixels) / rectangle.size : 0.0;
      const double excess = a.fontSize > 0 ? static_cast<double>(o.fontSize) / a.fontSize - 1.0 : 0.0;
      blocks = excess >= limit && sizeShare >= kSmallShare;
    }
    if (blocks) {
      applicable = false;
      return 0;
    }
    marks[b] = 1;
  }
  return 0;
}

}  // namespace

int ScanBedAnalysis::RectangularizeAppropriateTextRegions() {
  if (regions == nullptr || regionCount <= 0) return status = 0;
  int minimumArea = RoundedValue(0.02 * xResolution * yResolution);
  if (minimumArea <= 4) minimumArea = 5;
  AnalysisBuffer<int> marks = MakeAnalysisBuffer<int>(static_cast<std::size_t>(regionCount));
  if (marks == nullptr) return status = -1;
  for (int a = 0; a < regionCount; ++a) {
    if (!IsShapeableRegion(*this, a)) continue;
    ScanBedRegion& r = *regions[a];
    if (r.regionType != TEXT || r.hidden == 1 || r.vertexCount == 5) continue;
    std::fill(marks.get(), marks.get() + regionCount, 0);
    ShapedOutline rectangle;
    if (!rectangle.Allocate(5)) return status = -1;
    int count = 5;
    AllocateBBoxVertices(a, count, rectangle.xs.get(), rectangle.ys.get());
    if (count != 5) continue;
    if (rectangle.Complete(*this) != 0) return status = -1;
    // The work box: the region's box widened by the rectangle.
    const RectangleView view{rectangle.rowEnds,
                             rectangle.xValues,
                             rectangle.size,
                             std::min(r.xMin, rectangle.xMin),
                             std::max(r.xMax, rectangle.xMax),
                             std::min(r.yMin, rectangle.yMin),
                             std::max(r.yMax, rectangle.yMax)};
    bool applicable = false;
    if (JudgeRegionsUnderTextRectangle(*this, a, view, minimumArea, marks.get(), applicable) == -1) return -1;
    if (!applicable) continue;
    rectangle.MoveInto(r);
    r.xMin = view.xMin, r.xMax = view.xMax, r.yMin = view.yMin, r.yMax = view.yMax;
    if ((status = scanbed_detail::RegenerateHistograms(*this, r)) == -1) return -1;
    for (int k = 0; k < regionCount;) {
      if (marks[static_cast<std::size_t>(k)] == 0) {
        ++k;
        continue;
      }
      if ((status = ScanBedRegion::Remove(regions, k, regionCount)) == -1) return -1;
      std::copy(marks.get() + k + 1, marks.get() + regionCount + 1, marks.get() + k);
      if (k < a) --a;
    }
  }
  return status = 0;
}

namespace {

// The extents of a region's ink along and across its skew t: u = x + t·y
// and v = y - t·x over the centres of its pixels darker than `threshold`.
struct InkExtents {
  bool any = false;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  void Add(double u, double v) {
    if (!any || u < u0) u0 = u;
    if (!any || u > u1) u1 = u;
    if (!any || v < v0) v0 = v;
    if (!any || v > v1) v1 = v;
    any = true;
  }
  // Whether the pixel with centre (x, y) lies in the rectangle of the
  // extents widened by half a pixel.
  bool Holds(double t, double x, double y) const {
    const double u = x + t * y, v = y - t * x;
    return u >= u0 - 0.5 && u <= u1 + 0.5 && v >= v0 - 0.5 && v <= v1 + 0.5;
  }
};

}  // namespace

int ScanBedAnalysis::FitTextRegionsToTheirInk() {
  if (regions == nullptr || regionCount <= 0 || grayPlane == nullptr || columns < 1 || rows < 1 ||
      static_cast<long long>(columns) * rows != pixelCount)
    return status = 0;
  unsigned char threshold = 0;
  if (PerformFullScanBedThresholding(threshold) == -1) return status = -1;
  for (int i = 0; i < regionCount; ++i) {
    if (!IsShapeableRegion(*this, i)) continue;
    ScanBedRegion& r = *regions[i];
    if (r.regionType != TEXT || r.hidden == 1) continue;
    const double t = std::fabs(r.skew) < 0.008726646259972222 ? 0.0 : std::tan(r.skew);
    InkExtents ink;
    scanbed_detail::ForEachClippedSegment(r.scanLineRowEnds, r.scanLineXValues, r.yMin, std::min(r.yMax, rows), 0,
                                          columns, [&](int y, int x0, int x1) {
                                            for (int x = x0; x < x1; ++x)
                                              if (grayPlane[static_cast<std::size_t>(y) * columns + x] < threshold)
                                                ink.Add(x + 0.5 + t * (y + 0.5), y + 0.5 - t * (x + 0.5));
                                          });
    if (!ink.any) continue;
    ShapedOutline fitted;
    if (r.vertexCount == 5) {
      // A rectangle: the rectangle of its ink's pixels.
      if (scanbed_detail::LaySkewedRectangle(*this, t, ink.u0 - 0.5, ink.u1 + 0.5, ink.v0 - 0.5, ink.v1 + 0.5, fitted) != 0)
        return status = -1;
    } else {
      // Any other outline: its pixels outside the rectangle of its ink are
      // cut off, and it takes the outline of what is left when that is one
      // piece.
      const int w = r.xMax - r.xMin, h = r.yMax - r.yMin;
      AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * h);
      if (pad == nullptr) return status = -1;
      std::fill(pad.get(), pad.get() + static_cast<std::size_t>(w) * h, clearLabel);
      CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, w, h, r.xMin, r.yMin,
                                                 dataLabel);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          unsigned char& p = pad[static_cast<std::size_t>(y) * w + x];
          if (p == dataLabel && !ink.Holds(t, r.xMin + x + 0.5, r.yMin + y + 0.5)) p = clearLabel;
        }
      int pieces = 0;
      if (FindIfMultiplicityOfScratchpadRegions(pad.get(), w, h, 0, w, 0, h, pieces) == -1) return status = -1;
      if (pieces != 1) continue;
      const int traced = scanbed_detail::TraceWindowOutline(*this, pad.get(), w, h, r.xMin, r.yMin, fitted);
      if (traced == -1) return status = -1;
      if (traced != 0) continue;
      if (fitted.Complete(*this) != 0) return status = -1;
    }
    if (fitted.size <= 0) continue;
    fitted.MoveInto(r);
    if ((status = scanbed_detail::RegenerateHistograms(*this, r)) == -1) return -1;
  }
  return status = 0;
}

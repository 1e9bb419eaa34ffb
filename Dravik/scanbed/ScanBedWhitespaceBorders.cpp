// Tables, single text lines and black-and-white drawings take a thin band
// of whitespace around their ink: an upright rectangle, or a black-and-white
// drawing's upright box, is widened by the margin when nothing is in the
// way; a skewed one is rebuilt from its own extents; any other outline, or
// one that would run into a neighbour, is convex-smeared and fattened in a
// scratchpad from which the neighbours are cut out again, and takes the
// result only when it stays in one piece.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

using scanbed_detail::IsShapeableRegion;
using scanbed_detail::ShapedOutline;

namespace {

// Whether the region gets a whitespace border at all.
bool IsWhitespaceBorderCandidate(const ScanBedRegion& r) {
  return r.regionType == TABLE || (r.regionType == TEXT && r.textLineCount <= 1) ||
         (r.regionType == DRAWING && r.blackAndWhite == 1);
}

struct Box {
  int x0, x1, y0, y1;
};

// The shape test of one case: whether region k's outline or segments meet
// the candidate's new shape.
enum class ShapeTest { Polygon, Segments };

// The regions that would block region `i`'s new shape `box` (the segments
// of `shape` for the segment test): visible, neither background nor junk,
// not lying on the candidate, their box meeting the box and their shape
// meeting the new one. `visit(k)` is called for each; it returns false to
// stop. -1 when an overlap walk runs out of memory.
template <typename Visit>
int ForEachRegionInTheWay(ScanBedAnalysis& a, int i, const Box& box, ShapeTest test, const ShapedOutline* shape,
                          Visit&& visit) {
  for (int k = 0; k < a.regionCount; ++k) {
    if (k == i || !IsShapeableRegion(a, k)) continue;
    const ScanBedRegion& o = *a.regions[k];
    if (o.hidden == 1 || o.regionType == BACKGROUND || o.regionType == JUNK || o.parentRegionIndex == i) continue;
    if (!(box.x0 < o.xMax && box.x1 > o.xMin && box.y0 < o.yMax && box.y1 > o.yMin)) continue;
    if (a.CanRegionsOverlap(o.xMin, o.xMax, o.yMin, o.yMax, box.x0, box.x1, box.y0, box.y1) != 1) continue;
    bool hit = false;
    if (test == ShapeTest::Polygon) {
      hit = a.BBoxOverlapsPolygon(box.x0, box.x1, box.y0, box.y1, o.xVertices, o.yVertices, o.vertexCount) == 1;
    } else {
      int shared = 0;
      if ((a.status = a.DoScanLineSegmentedRegionsOverlap(shape->rowEnds, shape->xValues, shape->xMin, shape->xMax,
                                                          shape->yMin, shape->yMax, o.scanLineRowEnds,
                                                          o.scanLineXValues, o.xMin, o.xMax, o.yMin, o.yMax, hit,
                                                          shared)) == -1)
        return -1;
    }
    if (hit && !visit(k)) return 0;
  }
  return 0;
}

// Whether any region is in the way; -1 on a failed overlap walk.
int AnyRegionInTheWay(ScanBedAnalysis& a, int i, const Box& box, ShapeTest test, const ShapedOutline* shape,
                      bool& conflict) {
  conflict = false;
  return ForEachRegionInTheWay(a, i, box, test, shape, [&](int) {
    conflict = true;
    return false;
  });
}

// Region i's rotated rectangle rebuilt from the extents of its own vertices
// along and across its skew, corners rounded and clamped into the bed.
int RebuildSkewedRectangle(ScanBedAnalysis& a, const ScanBedRegion& r, ShapedOutline& out) {
  const double t = std::tan(r.skew);
  double uMin = 0, uMax = 0, wMin = 0, wMax = 0;
  for (int k = 0; k < r.vertexCount; ++k) {
    const double x = r.xVertices[k], y = r.yVertices[k];
    const double u = y - t * x, w = x + t * y;
    if (k == 0 || u < uMin) uMin = u;
    if (k == 0 || u > uMax) uMax = u;
    if (k == 0 || w < wMin) wMin = w;
    if (k == 0 || w > wMax) wMax = w;
  }
  return scanbed_detail::LaySkewedRectangle(a, t, wMin, wMax, uMin, uMax, out);
}

// The scratchpad path over `box`: the region's pixels convex-smeared and
// fattened, the regions in the way of that shape cut out; the region takes
// the outline of what is left when it is one piece. -1 when memory runs
// out or an outline comes out degenerate.
int WidenInScratchpad(ScanBedAnalysis& a, int i, const Box& box, int margin) {
  ScanBedRegion& r = *a.regions[i];
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  if (w <= 0 || h <= 0) return 0;
  AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * h);
  if (pad == nullptr) return -1;
  std::fill(pad.get(), pad.get() + static_cast<std::size_t>(w) * h, a.clearLabel);
  a.WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, w, h,
                                                               box.x0, box.y0, a.dataLabel, a.dataLabel);
  if (a.ConvexSmearScratchpad(a.dataLabel, pad.get(), w, h, 0, w, 0, h) == -1) return -1;
  // Each call grows the shape by one pixel whatever the spread asked for.
  if (margin > 0) {
    a.FattenScratchpadXDirection(pad.get(), w, h, margin);
    a.FattenScratchpadYDirection(pad.get(), w, h, margin);
  }
  {
    ShapedOutline widened;
    if (scanbed_detail::TraceWindowOutline(a, pad.get(), w, h, box.x0, box.y0, widened) != 0) return -1;
    if (widened.Complete(a) != 0) return -1;
    if (ForEachRegionInTheWay(a, i, box, ShapeTest::Segments, &widened, [&](int k) {
          const ScanBedRegion& o = *a.regions[k];
          a.WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(pad.get(), o.scanLineRowEnds,
                                                                       o.scanLineXValues, w, h, box.x0, box.y0,
                                                                       a.clearLabel, a.clearLabel);
          return true;
        }) == -1)
      return -1;
  }
  int pieces = 0;
  if (a.FindIfMultiplicityOfScratchpadRegions(pad.get(), w, h, 0, w, 0, h, pieces) == -1) return -1;
  if (pieces != 1) return 0;
  ShapedOutline kept;
  if (scanbed_detail::TraceWindowOutline(a, pad.get(), w, h, box.x0, box.y0, kept) != 0) return -1;
  if (kept.Complete(a) != 0) return -1;
  kept.MoveInto(r);
  return 0;
}

}  // namespace

int ScanBedAnalysis::ExpandAppropriateRegionsToCreateWhitespaceBorders() {
  if (regions == nullptr || regionCount <= 0) return status = 0;
  int margin = RoundedValue(0.03 * ((xResolution + yResolution + 1) / 2));
  if (margin <= 0) margin = 1;
  for (int i = 0; i < regionCount; ++i) {
    if (!IsShapeableRegion(*this, i) || !IsWhitespaceBorderCandidate(*regions[i])) continue;
    ScanBedRegion& r = *regions[i];
    Box box{std::max(r.xMin - margin, 0), std::min(r.xMax + margin, columns), std::max(r.yMin - margin, 0),
            std::min(r.yMax + margin, rows)};
    bool conflict = r.vertexCount > 5;
    // Line art (a black-and-white drawing) takes its box as a rectangle
    // does when nothing is in the way; only then its own outline widened.
    const bool boxed = r.vertexCount == 5 || (r.regionType == DRAWING && r.blackAndWhite == 1);
    if (boxed && std::fabs(r.skew) < 0.000001) {
      // An upright rectangle: the widened box itself when nothing is in
      // the way.
      if (AnyRegionInTheWay(*this, i, box, ShapeTest::Polygon, nullptr, conflict) == -1) return status = -1;
      if (!conflict) {
        ShapedOutline widened;
        if (!widened.Allocate(5)) return status = -1;
        const int xs[5] = {box.x0, box.x1, box.x1, box.x0, box.x0}, ys[5] = {box.y0, box.y0, box.y1, box.y1, box.y0};
        std::copy(xs, xs + 5, widened.xs.get());
        std::copy(ys, ys + 5, widened.ys.get());
        if (widened.Complete(*this) != 0) return status = -1;
        widened.MoveInto(r);
      }
    } else if (boxed) {
      // A skewed rectangle (or line art at a skew) is rebuilt from its own
      // extents, without a margin along its axes.
      ShapedOutline rebuilt;
      if (RebuildSkewedRectangle(*this, r, rebuilt) != 0) return status = -1;
      box = Box{rebuilt.xMin, rebuilt.xMax, rebuilt.yMin, rebuilt.yMax};
      if (AnyRegionInTheWay(*this, i, box, ShapeTest::Segments, &rebuilt, conflict) == -1) return status = -1;
      if (!conflict) rebuilt.MoveInto(r);
    }
    if (conflict && WidenInScratchpad(*this, i, box, margin) == -1) return status = -1;
    if ((status = scanbed_detail::RegenerateHistograms(*this, r)) == -1) return -1;
  }
  return status = 0;
}

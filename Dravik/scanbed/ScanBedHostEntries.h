// What the entries a host calls on an analysed bed have in common: the test
// that the object holds something they can work on, and the rectangle
// outline they give a region; and the attribute copies that these entries
// and the shaping steps make when one region takes over from another.
#pragma once

#include <algorithm>
#include <utility>

#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"

namespace scanbed_detail {

// Regions, a bed of at least one pixel, a gray plane and a depth of 8 or 24.
inline bool HoldsAnalysedBed(const ScanBedAnalysis& a) {
  return a.regions != nullptr && a.regionCount > 0 && a.columns > 0 && a.rows > 0 && a.grayPlane != nullptr &&
         (a.bitsPerPixel == 8 || a.bitsPerPixel == 24);
}

// The box around several regions: x0 ... x1 - 1, y0 ... y1 - 1.
struct UnionBox {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any = false;
  void Add(int ax0, int ax1, int ay0, int ay1) {
    if (!any) {
      x0 = ax0, x1 = ax1, y0 = ay0, y1 = ay1;
      any = true;
      return;
    }
    x0 = std::min(x0, ax0), x1 = std::max(x1, ax1), y0 = std::min(y0, ay0), y1 = std::max(y1, ay1);
  }
  void Add(const ScanBedRegion& r) { Add(r.xMin, r.xMax, r.yMin, r.yMax); }
  void ClampTo(int width, int height) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
  }
  bool Empty() const { return !any || x1 <= x0 || y1 <= y0; }
};

// A fresh record owned until it joins a list (null when memory ran out).
struct FreshRegion {
  ScanBedRegion* region = AnalysisCreate<ScanBedRegion>();
  FreshRegion() = default;
  FreshRegion(FreshRegion&& o) noexcept : region(std::exchange(o.region, nullptr)) {}
  FreshRegion(const FreshRegion&) = delete;
  FreshRegion& operator=(const FreshRegion&) = delete;
  ~FreshRegion() { AnalysisDestroy(region); }
  ScanBedRegion* Release() { return std::exchange(region, nullptr); }
};

// The reading direction of `from`: its skew, its orientation and the two
// words that record how the orientation was found.
inline void CopyReadingDirection(ScanBedRegion& to, const ScanBedRegion& from) {
  to.skew = from.skew;
  to.orientation = from.orientation;
  to.orientationIsVertical() = from.orientationIsVertical();
  to.orientationState() = from.orientationState();
}

// The twelve probabilities of `from`.
inline void CopyProbabilities(ScanBedRegion& to, const ScanBedRegion& from) {
  for (int t = 0; t < kRegionTypeCount; ++t) *TypedProbability(to, t) = TypedProbability(from, t);
  to.extraPValue = from.extraPValue;
}

// The closed five-vertex outline of the box x0 ... x1 - 1, y0 ... y1 - 1 with
// its segments, size and box. -1 when memory runs out or the box is empty.
inline int BoxOutline(ScanBedAnalysis& a, int x0, int x1, int y0, int y1, ShapedOutline& outline) {
  if (x1 <= x0 || y1 <= y0 || !outline.Allocate(5)) return -1;
  const int xs[5] = {x0, x1, x1, x0, x0}, ys[5] = {y0, y0, y1, y1, y0};
  for (int k = 0; k < 5; ++k) {
    outline.xs[static_cast<std::size_t>(k)] = xs[k];
    outline.ys[static_cast<std::size_t>(k)] = ys[k];
  }
  return outline.Complete(a);
}

// The region's outline becomes its box and its histograms are rebuilt. -1
// when memory runs out: before the outline is made the region is as it was,
// after it the region has its box and may lack histograms.
inline int SquareOffToBox(ScanBedAnalysis& a, ScanBedRegion& r, int x0, int x1, int y0, int y1) {
  ShapedOutline box;
  if (BoxOutline(a, x0, x1, y0, y1, box) != 0) return -1;
  box.MoveInto(r);
  return RegenerateHistograms(a, r) == -1 ? -1 : 0;
}

}  // namespace scanbed_detail

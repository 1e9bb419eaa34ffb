// The small integer rectangle and point used for regions throughout the
// engine. Edges are inclusive in the point test.
#pragma once

#include <cstdint>

struct TpointBase {
  std::int32_t h;
  std::int32_t v;
};

class TrectBase {
 public:
  TrectBase() : top(0), left(0), bottom(0), right(0) {}
  TrectBase(std::int32_t t, std::int32_t l, std::int32_t b, std::int32_t r) : top(t), left(l), bottom(b), right(r) {}

  void OffsetRect(int dh, int dv);
  // Moves the edges inwards; an edge that passes its opposite stops on it.
  void InsetRect(int dh, int dv);
  bool PointInRect(TpointBase const& p) const;
  bool EqualRect(TrectBase const& r) const;
  // An empty intersection leaves an inverted rectangle.
  void IntersectRect(TrectBase const& r);
  void UnionRect(TrectBase const& r);
  // Height over width; 1e9 when the width is not positive.
  double AspectRatio() const;
  // Relative edge differences within the horizontal and vertical tolerance.
  bool ApproxEqualRect(TrectBase const& r, double hTolerance, double vTolerance) const;
  // The largest rectangle of this one's proportions at r's top-left inside r.
  void FitRect(TrectBase const& r);
  TrectBase& ScaleRect(double s);
  // Moves this rectangle so that its centre meets r's.
  void CenterRect(TrectBase& r);

  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }

  std::int32_t top;
  std::int32_t left;
  std::int32_t bottom;
  std::int32_t right;
};

static_assert(sizeof(TrectBase) == 16);
static_assert(sizeof(TpointBase) == 8);

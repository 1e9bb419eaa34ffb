// Containment and overlap of closed vertex lists and boxes, and rounding.
#pragma once

#include <cmath>
#include <limits>

namespace mapkit {

// The result of WindingNumberOrOnOutline for a point on the outline.
inline constexpr int kOnOutline = 32000;

// 1 when the boxes (exclusive right and bottom bounds) share a pixel.
int CanRegionsOverlap(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2, int ymin2, int ymax2);

// 1 when the boxes overlap or touch: boxes that share only an edge, or
// whose exclusive bounds meet, count.
int CanRegionsAppose(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2, int ymin2, int ymax2);

// Winding number of the closed list around (x, y). A point on an edge sets
// notOnBoundary to false and returns the count so far at once.
int WindingNumber(int x, int y, const int* xs, const int* ys, int nVertices, bool& notOnBoundary);

// The same count, kOnOutline for a point on an edge.
int WindingNumberOrOnOutline(int x, int y, const int* xs, const int* ys, int nVertices);

// The winding number; `inside` is true when it is nonzero or the point lies
// on the outline.
int PointIsInsidePolygon(int x, int y, const int* xs, const int* ys, int nVertices, bool& inside);

// 1 when every vertex of polygon 1 has a nonzero winding number with respect
// to polygon 2 and no vertex of polygon 2 has one with respect to polygon 1.
int PolygonIsInsidePolygon(const int* xs1, const int* ys1, int count1, const int* xs2, const int* ys2, int count2);

// The same test with polygon 1 moved by (dx, dy); the arrays are left as
// they were.
int OffsetPolygonIsInsidePolygon(const int* xs1, const int* ys1, int count1, const int* xs2, const int* ys2, int count2,
                                 int dx, int dy);

// ax × by − ay × bx.
int CrossProduct(int ax, int ay, int bx, int by);

// The rectangle aligned with slope t (the tangent of a skew angle) that
// encloses the vertices: in the frame u = x + t·y, v = y − t·x their
// extremes give the corners (umin, vmax), (umax, vmax), (umax, vmin),
// (umin, vmin), each mapped back by x = (u − t·v) / (1 + t²),
// y = (t·u + v) / (1 + t²) and rounded with RoundedValue; rectXs[4],
// rectYs[4] repeat the first corner, closing the outline (at t = 0 the
// bounding box). Returns 0, or -1 with the outputs untouched when there is
// no vertex.
int SkewAlignedRectangle(const int* xs, const int* ys, int nVertices, double t, int rectXs[5], int rectYs[5]);
// The same rectangle from its extremes in that frame.
void SkewedRectangleCorners(double t, double umin, double umax, double vmin, double vmax, int rectXs[5],
                            int rectYs[5]);

// Rounds halves away from zero (clamped to the int range; NaN gives 0).
// Inline: the analyses round in their per-pixel and per-pair loops.
inline int RoundedValue(double value) {
  if (std::isnan(value)) return 0;
  const double r = value > 0.0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

}  // namespace mapkit

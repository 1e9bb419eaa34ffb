/*
 * Answers containment and overlap questions on integer outlines and boxes, and fits a rectangle to
 * a slope. The point and polygon tests all end in WindingAt, which walks the edges from vertex i
 * to i + 1, so a list has to repeat its first vertex or its last side is missed. The rectangle
 * code takes extremes in a skewed frame and maps the four corners back to pixels.
 */
#include "Dravik/mapkit/PolygonGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mapkit {

// Strict comparisons: boxes with x bounds 0 ... 5 and 5 ... 9 share no column and give 0 here, but
// 1 in CanRegionsAppose.
int CanRegionsOverlap(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2, int ymin2, int ymax2) {
  return (xmax1 > xmin2 && xmin1 < xmax2 && ymax1 > ymin2 && ymin1 < ymax2) ? 1 : 0;
}

int CanRegionsAppose(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2, int ymin2, int ymax2) {
  return (xmax1 >= xmin2 && xmin1 <= xmax2 && ymax1 >= ymin2 && ymin1 <= ymax2) ? 1 : 0;
}

namespace {

// The winding number of a point given in 64 bits, so that a point moved by
// an offset never overflows.
int WindingAt(std::int64_t x, std::int64_t y, const int* xs, const int* ys, int nVertices, bool& notOnBoundary) {
  notOnBoundary = true;
  if (xs == nullptr || ys == nullptr) return 0;
  int winding = 0;
  for (int i = 0; i + 1 < nVertices; ++i) {
    const std::int64_t x0 = xs[i], y0 = ys[i], x1 = xs[i + 1], y1 = ys[i + 1];
    // Exact for every int vertex and every point within 2^33 of one.
    const __int128 c = static_cast<__int128>(x0 - x) * (y1 - y0) - static_cast<__int128>(y0 - y) * (x1 - x0);
    bool onEdge = false;
    // Only edges right of the point count, +1 when y grows and -1 when it falls. Each covers its
    // smaller y but not its larger one, so a vertex joining two edges that run on in the same
    // direction counts once. For the square (0,0), (10,0), (10,10), (0,10), (0,0) and the point
    // (5,5), the right side has c = 50 and adds 1, the left side adds nothing.
    if (y0 > y && y1 <= y) {
      if (c < 0) --winding;
      onEdge = c == 0;
    } else if (y0 <= y && y1 > y) {
      if (c > 0) ++winding;
      onEdge = c == 0;
    } else if (y0 == y && y1 == y && x >= std::min(x0, x1) && x <= std::max(x0, x1)) {
      onEdge = true;
    }
    if (onEdge) {
      notOnBoundary = false;
      return winding;
    }
  }
  return winding;
}

}  // namespace

int WindingNumber(int x, int y, const int* xs, const int* ys, int nVertices, bool& notOnBoundary) {
  return WindingAt(x, y, xs, ys, nVertices, notOnBoundary);
}

int WindingNumberOrOnOutline(int x, int y, const int* xs, const int* ys, int nVertices) {
  bool notOnBoundary = true;
  const int winding = WindingNumber(x, y, xs, ys, nVertices, notOnBoundary);
  return notOnBoundary ? winding : kOnOutline;
}

int PointIsInsidePolygon(int x, int y, const int* xs, const int* ys, int nVertices, bool& inside) {
  bool notOnBoundary = true;
  const int winding = WindingNumber(x, y, xs, ys, nVertices, notOnBoundary);
  // The returned number can be 0 while `inside` is true, since the walk stops at the edge the
  // point lies on.
  inside = winding != 0 || !notOnBoundary;
  return winding;
}

int OffsetPolygonIsInsidePolygon(const int* xs1, const int* ys1, int count1, const int* xs2, const int* ys2, int count2,
                                 int dx, int dy) {
  if (xs1 == nullptr || ys1 == nullptr || xs2 == nullptr || ys2 == nullptr) return 0;
  bool notOnBoundary = true;
  // Moving polygon 1 by (dx, dy) is the same as moving the points tested
  // against it by (-dx, -dy): the winding number depends on differences only.
  for (int i = 0; i < count1; ++i)
    if (WindingAt(std::int64_t{xs1[i]} + dx, std::int64_t{ys1[i]} + dy, xs2, ys2, count2, notOnBoundary) == 0) return 0;
  // The vertices of polygon 1 alone do not settle it: a notch of polygon 2 can reach into polygon
  // 1 between them.
  for (int i = 0; i < count2; ++i)
    if (WindingAt(std::int64_t{xs2[i]} - dx, std::int64_t{ys2[i]} - dy, xs1, ys1, count1, notOnBoundary) != 0) return 0;
  return 1;
}

int PolygonIsInsidePolygon(const int* xs1, const int* ys1, int count1, const int* xs2, const int* ys2, int count2) {
  return OffsetPolygonIsInsidePolygon(xs1, ys1, count1, xs2, ys2, count2, 0, 0);
}

int CrossProduct(int ax, int ay, int bx, int by) {
  // Wraps like the int arithmetic it stands for, without its undefined overflow.
  const std::int64_t v = static_cast<std::int64_t>(ax) * by - static_cast<std::int64_t>(ay) * bx;
  // Keeps the low 32 bits: 65536 × 65536 − 0 is 2^32 and gives 0.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

int SkewAlignedRectangle(const int* xs, const int* ys, int nVertices, double t, int rectXs[5], int rectYs[5]) {
  if (xs == nullptr || ys == nullptr || nVertices < 1) return -1;
  double umin = 0, umax = 0, vmin = 0, vmax = 0;
  for (int k = 0; k < nVertices; ++k) {
    const double u = xs[k] + t * ys[k];
    const double v = ys[k] - t * xs[k];
    if (k == 0 || u < umin) umin = u;
    if (k == 0 || u > umax) umax = u;
    if (k == 0 || v < vmin) vmin = v;
    if (k == 0 || v > vmax) vmax = v;
  }
  SkewedRectangleCorners(t, umin, umax, vmin, vmax, rectXs, rectYs);
  return 0;
}

void SkewedRectangleCorners(double t, double umin, double umax, double vmin, double vmax, int rectXs[5],
                            int rectYs[5]) {
  // The skewed frame is stretched by sqrt(1 + t²), hence the division. With t = 1 the point (2,0)
  // has u = 2, v = -2 and comes back as ((2 + 2) / 2, (2 - 2) / 2) = (2,0).
  const double q = 1.0 + t * t;
  const double us[4] = {umin, umax, umax, umin};
  const double vs[4] = {vmax, vmax, vmin, vmin};
  for (int k = 0; k < 4; ++k) {
    rectXs[k] = RoundedValue((us[k] - t * vs[k]) / q);
    rectYs[k] = RoundedValue((t * us[k] + vs[k]) / q);
  }
  rectXs[4] = rectXs[0];
  rectYs[4] = rectYs[0];
}

}  // namespace mapkit

// Coordinates along a skew: u = x + t·y runs along the tilted rows and
// v = y − t·x down the tilted columns, t being the tangent of the skew. A
// frame keeps the extremes of the points added to it and maps frame points
// back to the image, so that the rectangle aligned with the skew that holds
// a set of outlines comes from its four extreme corners.
#pragma once

#include "Dravik/mapkit/PolygonGeometry.h"

struct SkewFrame {
  explicit SkewFrame(double tangent) : t(tangent) {}

  void Add(int x, int y) {
    const double u = x + t * y, v = y - t * x;
    if (empty || u < umin) umin = u;
    if (empty || u > umax) umax = u;
    if (empty || v < vmin) vmin = v;
    if (empty || v > vmax) vmax = v;
    empty = false;
  }
  // Every vertex of an outline; nothing for missing arrays.
  void AddOutline(const int* xs, const int* ys, int n) {
    if (xs == nullptr || ys == nullptr) return;
    for (int k = 0; k < n; ++k) Add(xs[k], ys[k]);
  }
  // The image point of frame point (u, v), both coordinates rounded half
  // away from zero.
  void ToImage(double u, double v, int& x, int& y) const {
    const double q = 1.0 + t * t;
    x = mapkit::RoundedValue((u - t * v) / q);
    y = mapkit::RoundedValue((t * u + v) / q);
  }

  double t;
  double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
  bool empty = true;
};

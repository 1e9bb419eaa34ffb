// A drawing path kept as its elements (move, line, arc, close), so views of
// any toolkit can draw it and tests can read it, and the rounded rectangle
// the kit's cells and icons are drawn with.
#pragma once

#include <vector>

#include "framework/support/ZQGeometry.h"

struct ZQPathElement {
  enum class Kind { Move, Line, Arc, Close };
  Kind kind = Kind::Move;
  ZQPoint point;            // Move, Line: the point; Arc: the centre
  float radius = 0;         // Arc
  float startAngle = 0;     // Arc, degrees
  float endAngle = 0;       // Arc, degrees
  bool clockwise = false;   // Arc
  bool operator==(const ZQPathElement&) const = default;
};

struct ZQBezierPath {
  std::vector<ZQPathElement> elements;

  void moveTo(ZQPoint p);
  void lineTo(ZQPoint p);
  void arc(ZQPoint centre, float radius, float startAngle, float endAngle, bool clockwise);
  void close();
  // Moves every point by (dx, dy).
  void translate(float dx, float dy);
};

// The rounded rectangle of `rect`: the radius used is the smaller of
// `cornerRadius` and half the smaller side (never below 0); the path is
// built at the origin, its corners arcs from 180 to 90, 90 to 0, 0 to 270
// and 270 to 180 degrees, then moved to the rectangle's origin.
ZQBezierPath bezierPathWithRoundedRect(const ZQRect& rect, float cornerRadius);

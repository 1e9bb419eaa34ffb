/*
 * Records drawing calls as a list of elements and builds the rounded rectangle from them. The
 * outline is laid out around the origin and shifted at the end, so the corner arithmetic needs
 * only width, height and radius.
 */
#include "framework/support/ZQBezierPath.h"

#include <algorithm>
#include <cmath>

void ZQBezierPath::moveTo(ZQPoint p) { elements.push_back({ZQPathElement::Kind::Move, p}); }

void ZQBezierPath::lineTo(ZQPoint p) { elements.push_back({ZQPathElement::Kind::Line, p}); }

void ZQBezierPath::arc(ZQPoint centre, float radius, float startAngle, float endAngle, bool clockwise) {
  elements.push_back({ZQPathElement::Kind::Arc, centre, radius, startAngle, endAngle, clockwise});
}

void ZQBezierPath::close() { elements.push_back({ZQPathElement::Kind::Close, {}}); }

void ZQBezierPath::translate(float dx, float dy) {
  for (auto& e : elements) {
    // A close has no point of its own; its default stays put, so equal shapes still compare equal
    // after a move.
    if (e.kind == ZQPathElement::Kind::Close) continue;
    e.point.x += dx;
    e.point.y += dy;
  }
}

ZQBezierPath bezierPathWithRoundedRect(const ZQRect& rect, float cornerRadius) {
  const float w = rect.width(), h = rect.height();
  // A 40 by 20 rectangle with radius 30 gets min(30, 10) = 10.
  float r = std::min(cornerRadius, std::min(w, h) * 0.5f);
  if (!(r > 0)) r = 0;  // a negative or non-finite radius draws square corners
  ZQBezierPath path;
  path.moveTo({0, r});
  path.lineTo({0, h - r});
  path.arc({r, h - r}, r, 180, 90, true);
  path.lineTo({w - r, h});
  path.arc({w - r, h - r}, r, 90, 0, true);
  path.lineTo({w, r});
  path.arc({w - r, r}, r, 0, 270, true);
  path.lineTo({r, 0});
  path.arc({r, r}, r, 270, 180, true);
  path.close();
  path.translate(rect.x(), rect.y());
  return path;
}

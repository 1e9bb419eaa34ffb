/*
 * Converts the kit's colours, rectangles and paths to Qt's types, and Qt's integer rectangles
 * back. The functions keep no state, and coordinates pass through unflipped; only arc angles
 * change sign.
 */
#include "framework/widgets/QtConversions.h"

#include <QRect>
#include <algorithm>
#include <cmath>

QColor ToQColor(const ZQColor& c) {
  // A NaN or infinite component becomes 0, which for alpha means fully transparent; others are
  // clamped to 0 to 1.
  auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  return QColor::fromRgbF(static_cast<float>(unit(c.red)), static_cast<float>(unit(c.green)),
                          static_cast<float>(unit(c.blue)), static_cast<float>(unit(c.alpha)));
}

QRectF ToQRectF(const ZQRect& r) { return QRectF(r.x(), r.y(), r.width(), r.height()); }

ZQRect ToZQRect(const QRect& r) {
  return ZQRect(static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
                static_cast<float>(r.height()));
}

QPainterPath ToQPainterPath(const ZQBezierPath& path) {
  QPainterPath out;
  for (const ZQPathElement& e : path.elements) {
    switch (e.kind) {
      case ZQPathElement::Kind::Move:
        out.moveTo(e.point.x, e.point.y);
        break;
      case ZQPathElement::Kind::Line:
        out.lineTo(e.point.x, e.point.y);
        break;
      case ZQPathElement::Kind::Arc: {
        // The sweep from start to end in the arc's direction, then mirrored
        // for Qt, whose positive angles turn the other way on a y-down page.
        double sweep = e.endAngle - e.startAngle;
        // Whole turns are added until the sign fits the direction: 350 to 10 anticlockwise goes
        // from -340 to 20, and Qt gets start -350, sweep -20.
        if (e.clockwise) {
          while (sweep > 0) sweep -= 360;
        } else {
          while (sweep < 0) sweep += 360;
        }
        const QRectF box(e.point.x - e.radius, e.point.y - e.radius, 2 * e.radius, 2 * e.radius);
        // arcTo also draws a straight line from the current point to the arc's start.
        out.arcTo(box, -e.startAngle, -sweep);
        break;
      }
      case ZQPathElement::Kind::Close:
        out.closeSubpath();
        break;
    }
  }
  return out;
}

// The kit's geometry, colours and paths as Qt's.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include "framework/support/ZQBezierPath.h"
#include "framework/support/ZQColor.h"
#include "framework/support/ZQGeometry.h"

QColor ToQColor(const ZQColor& color);
QRectF ToQRectF(const ZQRect& rect);
ZQRect ToZQRect(const QRect& rect);
// The path in Qt's form. The kit's arcs are measured counter-clockwise in
// the path's own coordinates, which Qt draws with y downward.
QPainterPath ToQPainterPath(const ZQBezierPath& path);

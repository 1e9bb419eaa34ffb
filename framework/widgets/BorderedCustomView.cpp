/*
 * Draws a grey frame by filling four edge strips on each paint, and skips the frame when the
 * widget has no width or height.
 */
#include "framework/widgets/BorderedCustomView.h"

#include <QPainter>

#include "framework/widgets/QtConversions.h"

void BorderedCustomView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (width() <= 0 || height() <= 0) return;
  QPainter painter(this);
  const QColor grey = ToQColor(ZQNamedColor::lightGray);
  // A one-point frame inside the bounds: four one-point strips.
  painter.fillRect(QRect(0, 0, width(), 1), grey);
  painter.fillRect(QRect(0, height() - 1, width(), 1), grey);
  painter.fillRect(QRect(0, 0, 1, height()), grey);
  painter.fillRect(QRect(width() - 1, 0, 1, height()), grey);
}

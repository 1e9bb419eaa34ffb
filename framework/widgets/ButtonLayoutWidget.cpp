/*
 * Shows a list's cells as Qt widgets and passes mouse and size events back to the list. The list
 * calls the host methods to add, move and remove cells; m_cells keeps one container widget per
 * cell, keyed by the cell's address, with the cell's own widget as its child. Size travels both
 * ways: frameSizeChanged resizes the widget for the list, while resizeEvent and eventFilter report
 * Qt's changes to the list.
 */
#include "framework/widgets/ButtonLayoutWidget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "framework/widgets/QtConversions.h"

// ---- cells ----

WidgetCell::~WidgetCell() { delete m_widget.data(); }

ZQSize WidgetCell::frameSize() const {
  if (!m_widget) return {};
  return ZQSize{static_cast<float>(m_widget->width()), static_cast<float>(m_widget->height())};
}

// Searches children at every depth and maps the match to the cell widget's coordinates, so a
// nested part still gets a frame relative to the whole cell.
std::optional<ZQRect> WidgetCell::frameOfSubviewWithTag(int tag) const {
  if (!m_widget) return std::nullopt;
  for (QWidget* child : m_widget->findChildren<QWidget*>()) {
    const QVariant t = child->property(kCellTagProperty);
    bool ok = false;
    // A failed conversion yields 0, so without ok an unreadable property would match tag 0.
    if (t.isValid() && t.toInt(&ok) == tag && ok)
      return ToZQRect(QRect(child->mapTo(m_widget.data(), QPoint(0, 0)), child->size()));
  }
  return std::nullopt;
}

std::unique_ptr<ZQCell> WidgetCellPrototype::instantiateWithOwner(const ZQItemPtr& owner) {
  QWidget* widget = m_factory ? m_factory(owner) : nullptr;
  if (!widget) return nullptr;
  return std::make_unique<WidgetCell>(widget);
}

ContainerViewWidget::ContainerViewWidget(_ContainerView& container, QWidget* parent)
    : QWidget(parent), m_container(container) {
  setAttribute(Qt::WA_TransparentForMouseEvents);  // the list handles the mouse
}

void ContainerViewWidget::paintEvent(QPaintEvent*) {
  const auto steps = m_container.drawRect();
  if (steps.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const ZQDrawStep& step : steps) {
    const QPainterPath path = ToQPainterPath(step.path);
    painter.fillPath(path, ToQColor(step.fill));
    if (step.stroke) painter.strokePath(path, QPen(ToQColor(*step.stroke), 1));
  }
}

// ---- the list's widget ----

ZQButtonLayoutWidget::ZQButtonLayoutWidget(QWidget* parent)
    : QWidget(parent), m_list(ZQRect(0, 0, 0, 0), this) {}

// The list drops its cells (and their widgets) before the container widgets
// go with this widget's children.
ZQButtonLayoutWidget::~ZQButtonLayoutWidget() { m_list.setHost(nullptr); }

QScrollArea* ZQButtonLayoutWidget::makeScrollArea(ZQButtonLayoutWidget* widget, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The widget's size comes from the list through frameSizeChanged, so the scroll area must not
  // stretch it.
  area->setWidgetResizable(false);
  area->setWidget(widget);
  // Resizes of the viewport arrive in eventFilter, which makes the list lay out again.
  area->viewport()->installEventFilter(widget);
  return area;
}

QScrollArea* ZQButtonLayoutWidget::scrollArea() const {
  QWidget* viewport = parentWidget();
  auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
  return area && area->widget() == this ? area : nullptr;
}

ContainerViewWidget* ZQButtonLayoutWidget::widgetForCell(const _ContainerView& cell) const {
  auto it = m_cells.find(&cell);
  return it == m_cells.end() ? nullptr : it->second;
}

void ZQButtonLayoutWidget::addCellView(_ContainerView& cell) {
  // Adding a cell twice does nothing, so a cell never has two containers.
  if (widgetForCell(cell)) return;
  auto* w = new ContainerViewWidget(cell, this);
  if (auto* content = dynamic_cast<WidgetCell*>(cell.contentView()); content && content->widget()) {
    content->widget()->setParent(w);
    content->widget()->move(0, 0);
    content->widget()->show();
  }
  w->setGeometry(ToQRectF(cell.frame()).toRect());
  w->show();
  m_cells[&cell] = w;
}

void ZQButtonLayoutWidget::removeCellView(_ContainerView& cell) {
  auto it = m_cells.find(&cell);
  if (it == m_cells.end()) return;
  // The cell's own widget stays with its cell, which deletes it.
  if (auto* content = dynamic_cast<WidgetCell*>(cell.contentView()); content && content->widget()) {
    content->widget()->hide();
    // Deleting the container also deletes its Qt children, so the cell's widget must be detached
    // first.
    content->widget()->setParent(nullptr);
  }
  delete it->second;
  m_cells.erase(it);
}

void ZQButtonLayoutWidget::cellFramesChanged() {
  for (auto& [cell, w] : m_cells) w->setGeometry(ToQRectF(cell->frame()).toRect());
}

void ZQButtonLayoutWidget::frameSizeChanged(ZQSize size) {
  const QSize s(static_cast<int>(size.width), static_cast<int>(size.height));
  if (s == this->size()) return;
  // The flag marks a resize the list asked for, so that resizeEvent does not send it back.
  m_resizing = true;
  resize(s);
  m_resizing = false;
}

void ZQButtonLayoutWidget::setNeedsDisplay() {
  update();
  for (auto& [cell, w] : m_cells) w->update();
}

std::optional<ZQRect> ZQButtonLayoutWidget::documentVisibleRect() const {
  QScrollArea* area = scrollArea();
  if (!area) return std::nullopt;
  const QWidget* vp = area->viewport();
  return ZQRect(static_cast<float>(area->horizontalScrollBar()->value()),
                static_cast<float>(area->verticalScrollBar()->value()), static_cast<float>(vp->width()),
                static_cast<float>(vp->height()));
}

void ZQButtonLayoutWidget::scrollRectToVisible(const ZQRect& rect) {
  QScrollArea* area = scrollArea();
  if (!area) return;
  // ensureVisible takes a point and margins, so the rectangle is given as its centre and half
  // sizes: y 200 and height 110 become centre 255 and margin 55, covering 200 to 310.
  const int hw = static_cast<int>(rect.width() / 2), hh = static_cast<int>(rect.height() / 2);
  area->ensureVisible(static_cast<int>(rect.x()) + hw, static_cast<int>(rect.y()) + hh, hw, hh);
}

void ZQButtonLayoutWidget::mousePressEvent(QMouseEvent* event) {
  m_list.mouseDown({static_cast<float>(event->position().x()), static_cast<float>(event->position().y())});
  event->accept();
}

void ZQButtonLayoutWidget::mouseReleaseEvent(QMouseEvent* event) {
  m_list.mouseUp({static_cast<float>(event->position().x()), static_cast<float>(event->position().y())});
  event->accept();
}

void ZQButtonLayoutWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_resizing) return;
  const ZQRect f = m_list.frame();
  // A hidden widget may get its resize event later, when the flag is already cleared; this
  // comparison then drops it if the list has that size.
  if (f.size == ZQSize{static_cast<float>(width()), static_cast<float>(height())}) return;
  m_list.setFrame(ZQRect(f.x(), f.y(), static_cast<float>(width()), static_cast<float>(height())));
}

bool ZQButtonLayoutWidget::eventFilter(QObject* watched, QEvent* event) {
  // The viewport changed size: fit the list to it again.
  if (event->type() == QEvent::Resize && scrollArea() && watched == scrollArea()->viewport()) m_list.setFrame(m_list.frame());
  return QWidget::eventFilter(watched, event);
}

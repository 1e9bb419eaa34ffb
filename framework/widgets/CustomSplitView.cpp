/*
 * Paints the splitter's divider and translates pane frames to and from splitter sizes, in the
 * coordinates of the splitter's parent. Frames given to setSubviewFrame only wait in m_pending;
 * adjustSubviews applies the two together, so a caller sets both before calling it. Reading a
 * frame back goes by the current sizes, not the waiting ones.
 */
#include "framework/widgets/CustomSplitView.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "framework/widgets/QtConversions.h"

namespace {

class CustomSplitViewHandle : public QSplitterHandle {
 public:
  CustomSplitViewHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    CustomSplitView::drawDividerInRect(painter, ToZQRect(rect()), window()->isActiveWindow());
  }
};

}  // namespace

CustomSplitView::CustomSplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setHandleWidth(0);
  setChildrenCollapsible(true);
}

void CustomSplitView::drawDividerInRect(QPainter& painter, const ZQRect& rect, bool active) {
  const auto line = CustomSplitViewDividerLine(rect, active);
  if (!line) return;
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(ToQRectF(line->rect), ToQColor(line->color));
  painter.restore();
}

QSplitterHandle* CustomSplitView::createHandle() { return new CustomSplitViewHandle(orientation(), this); }

ZQRect CustomSplitView::frame() const { return ToZQRect(geometry()); }

// An index outside the panes gives a default rectangle. With the splitter at x 10 and sizes 200
// and 520, pane 1 starts at 10 + 200 + 0 = 210 and is 520 wide.
ZQRect CustomSplitView::subviewFrame(int index) const {
  if (index < 0 || index >= count()) return ZQRect();
  // Frames follow the splitter's sizes, which hold even before it is shown.
  const QList<int> s = sizes();
  float x = static_cast<float>(geometry().x());
  for (int i = 0; i < index; ++i) x += static_cast<float>(s[i] + handleWidth());
  return ZQRect(x, static_cast<float>(geometry().y()), static_cast<float>(s[index]),
                static_cast<float>(height()));
}

void CustomSplitView::setSubviewFrame(int index, const ZQRect& frame) {
  if (index == 0 || index == 1) m_pending[index] = ZQSanitizedRect(frame);
}

// Does nothing, and keeps what is waiting, until there are two panes and both frames. Only the
// widths count, rounded to whole pixels (199.6 becomes 200).
void CustomSplitView::adjustSubviews() {
  if (count() < 2 || !m_pending[0] || !m_pending[1]) return;
  setSizes({static_cast<int>(std::lround(m_pending[0]->width())), static_cast<int>(std::lround(m_pending[1]->width()))});
  m_pending[0].reset();
  m_pending[1].reset();
}

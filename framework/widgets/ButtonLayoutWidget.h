// The button layout view in Qt: the list's widget (usually inside a
// QScrollArea), one container widget per cell drawing its highlight regions,
// and a cell prototype that makes cells from widgets whose parts carry the
// integer property kCellTagProperty.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "framework/support/ZQButtonLayoutView.h"

class QScrollArea;

inline constexpr const char* kCellTagProperty = "zqTag";

// A cell made of a widget; the widget goes when the cell does.
class WidgetCell : public ZQCell {
 public:
  explicit WidgetCell(QWidget* widget) : m_widget(widget) {}
  ~WidgetCell() override;
  ZQSize frameSize() const override;
  std::optional<ZQRect> frameOfSubviewWithTag(int tag) const override;
  QWidget* widget() const { return m_widget; }

 private:
  QPointer<QWidget> m_widget;
};

// Makes a cell widget for an item; a factory that answers null makes no cell.
class WidgetCellPrototype : public ZQCellPrototype {
 public:
  using Factory = std::function<QWidget*(const ZQItemPtr& owner)>;
  explicit WidgetCellPrototype(Factory factory) : m_factory(std::move(factory)) {}
  std::unique_ptr<ZQCell> instantiateWithOwner(const ZQItemPtr& owner) override;

 private:
  Factory m_factory;
};

// One cell's widget: draws the highlight of its _ContainerView under the
// cell's own widget.
class ContainerViewWidget : public QWidget {
 public:
  ContainerViewWidget(_ContainerView& container, QWidget* parent);
  _ContainerView& container() const { return m_container; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  _ContainerView& m_container;
};

class ZQButtonLayoutWidget : public QWidget, public ZQButtonLayoutViewHost {
 public:
  explicit ZQButtonLayoutWidget(QWidget* parent = nullptr);
  ~ZQButtonLayoutWidget() override;

  ZQButtonLayoutView& list() { return m_list; }
  // A scroll area holding `widget`, which then fits its width and grows
  // downward.
  static QScrollArea* makeScrollArea(ZQButtonLayoutWidget* widget, QWidget* parent = nullptr);

  ContainerViewWidget* widgetForCell(const _ContainerView& cell) const;

  // ZQButtonLayoutViewHost
  void addCellView(_ContainerView& cell) override;
  void removeCellView(_ContainerView& cell) override;
  void cellFramesChanged() override;
  void frameSizeChanged(ZQSize size) override;
  void setNeedsDisplay() override;
  std::optional<ZQRect> documentVisibleRect() const override;
  void scrollRectToVisible(const ZQRect& rect) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollArea* scrollArea() const;

  std::map<const _ContainerView*, ContainerViewWidget*> m_cells;
  bool m_resizing = false;
  ZQButtonLayoutView m_list;
};

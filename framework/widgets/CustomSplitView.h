// The split view of the chooser sheets: a horizontal splitter with no
// divider of its own thickness, whose divider (when it is given width) is a
// one-point line, and which the split view controller drives.
#pragma once

#include <QSplitter>
#include <optional>

#include "framework/profile/SplitViewController.h"

class QPainter;

class CustomSplitView : public QSplitter, public SplitViewInterface {
 public:
  explicit CustomSplitView(QWidget* parent = nullptr);

  float dividerThickness() const override { return 0; }
  // Draws the divider line for `rect`; `active` when the window is both the
  // main and the key window.
  static void drawDividerInRect(QPainter& painter, const ZQRect& rect, bool active);

  ZQRect frame() const override;
  ZQRect subviewFrame(int index) const override;
  void setSubviewFrame(int index, const ZQRect& frame) override;
  void adjustSubviews() override;
  void setDelegate(SplitViewController* delegate) override { m_delegate = delegate; }
  SplitViewController* delegate() const { return m_delegate; }
  void setPostsFrameChangedNotifications(bool posts) override { m_postsFrameChanges = posts; }

 protected:
  QSplitterHandle* createHandle() override;

 private:
  std::optional<ZQRect> m_pending[2];
  SplitViewController* m_delegate = nullptr;
  bool m_postsFrameChanges = false;
};

// The progress tracker's window in Qt: a bar (0 to 100, or busy while the
// value is indeterminate), the message, an icon and Cancel, all re-read from
// the tracker's bound keys whenever it announces them.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "framework/support/ZQProgressTracker.h"

class QLabel;
class QProgressBar;
class QPushButton;

// A Qt window the tracker can be attached to.
class QtWindow : public ZQWindow {
 public:
  explicit QtWindow(QWidget* widget) : m_widget(widget) {}
  ZQRect frame() const override;
  QWidget* widget() const { return m_widget; }

 private:
  QPointer<QWidget> m_widget;
};

// Give it to the tracker (setWindow) and drop it again (setWindow(nullptr)
// or the tracker's reset) before the QApplication ends.
class ProgressTrackerWindow : public ZQProgressWindow {
 public:
  ProgressTrackerWindow();
  ~ProgressTrackerWindow() override;

  QWidget* widget() const { return m_window.get(); }
  QProgressBar* progressBar() const { return m_progressBar; }
  QLabel* messageField() const { return m_messageField; }
  QLabel* messageIcon() const { return m_messageIcon; }
  QPushButton* cancelButton() const { return m_cancel; }

  ZQRect frame() const override;
  void setFrameOrigin(ZQPoint origin) override;
  void center() override;
  void showWindow() override;
  void close() override;
  ZQWindow* parentWindow() const override { return m_parent; }
  void setParentWindow(ZQWindow* parent) override;
  void windowDidLoad(ZQProgressTracker& tracker) override;
  void windowDidUnload(ZQProgressTracker& tracker) override;

 private:
  void refresh(const ZQProgressTracker& tracker);

  std::unique_ptr<QWidget> m_window;
  QProgressBar* m_progressBar = nullptr;
  QLabel* m_messageField = nullptr;
  QLabel* m_messageIcon = nullptr;
  QPushButton* m_cancel = nullptr;
  ZQWindow* m_parent = nullptr;
  ZQProgressTracker* m_tracker = nullptr;
  ZQProgressTracker::ObserverId m_observer = 0;
};

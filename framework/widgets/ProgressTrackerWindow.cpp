/*
 * Shows a tracker's progress in a small Qt window and passes Cancel back to it. windowDidLoad
 * registers an observer that runs refresh, which reads the displayed state again whatever was
 * announced; windowDidUnload or the destructor removes it. The tracker is held by plain pointer,
 * so it must unload the window before it is destroyed.
 */
#include "framework/widgets/ProgressTrackerWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "framework/widgets/QtConversions.h"

ZQRect QtWindow::frame() const { return m_widget ? ToZQRect(m_widget->geometry()) : ZQRect(); }

ProgressTrackerWindow::ProgressTrackerWindow() : m_window(std::make_unique<QWidget>(nullptr, Qt::Window)) {
  m_window->setWindowTitle(QStringLiteral("Progress"));
  auto* grid = new QGridLayout(m_window.get());
  m_messageIcon = new QLabel;
  m_messageIcon->setPixmap(m_window->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  m_messageField = new QLabel;
  m_progressBar = new QProgressBar;
  m_progressBar->setRange(0, 100);
  m_progressBar->setTextVisible(false);
  m_cancel = new QPushButton(QStringLiteral("Cancel"));
  m_cancel->setEnabled(false);
  grid->addWidget(m_messageIcon, 0, 0, 2, 1);
  grid->addWidget(m_messageField, 0, 1, 1, 2);
  grid->addWidget(m_progressBar, 1, 1);
  grid->addWidget(m_cancel, 1, 2);
  m_window->resize(360, 90);
  // The window is the connection's context, so the lambda cannot run once the window is gone.
  QObject::connect(m_cancel, &QPushButton::clicked, m_window.get(), [this] {
    if (m_tracker) m_tracker->cancel();
  });
}

ProgressTrackerWindow::~ProgressTrackerWindow() {
  if (m_tracker) m_tracker->removeObserver(m_observer);
}

ZQRect ProgressTrackerWindow::frame() const { return ToZQRect(m_window->geometry()); }

void ProgressTrackerWindow::setFrameOrigin(ZQPoint origin) {
  m_window->move(static_cast<int>(std::lround(origin.x)), static_cast<int>(std::lround(origin.y)));
}

void ProgressTrackerWindow::center() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Both centres are measured from a top left corner: in a 1920 by 1040 area at the origin, a 360
  // by 90 window moves to (959 - 179, 519 - 44) = (780, 475).
  m_window->move(area.center() - m_window->rect().center());
}

void ProgressTrackerWindow::showWindow() {
  m_window->show();
  m_window->raise();
}

// Hiding keeps the widget, its tracker and its parent, so showWindow can bring it back.
void ProgressTrackerWindow::close() { m_window->hide(); }

void ProgressTrackerWindow::setParentWindow(ZQWindow* parent) {
  m_parent = parent;
  // Over a Qt window it becomes that window's child window, which keeps it
  // above its parent.
  auto* qt = dynamic_cast<QtWindow*>(parent);
  // QWidget::setParent hides the widget, so visibility is read first and restored afterwards.
  const bool shown = m_window->isVisible();
  m_window->setParent(qt ? qt->widget() : nullptr, qt ? Qt::Tool : Qt::Window);
  if (shown) m_window->show();
}

void ProgressTrackerWindow::windowDidLoad(ZQProgressTracker& tracker) {
  // Dropping the earlier observer first keeps a second load, even of the same tracker, from
  // leaving two registered.
  if (m_tracker) m_tracker->removeObserver(m_observer);
  m_tracker = &tracker;
  m_observer = tracker.addObserver([this](std::string_view) {
    if (m_tracker) refresh(*m_tracker);
  });
  refresh(tracker);
}

void ProgressTrackerWindow::windowDidUnload(ZQProgressTracker& tracker) {
  // An unload from a tracker that has since been replaced must not detach the current one.
  if (m_tracker != &tracker) return;
  tracker.removeObserver(m_observer);
  m_tracker = nullptr;
}

void ProgressTrackerWindow::refresh(const ZQProgressTracker& tracker) {
  if (tracker.progressIndeterminate()) {
    m_progressBar->setRange(0, 0);  // busy
  } else {
    m_progressBar->setRange(0, 100);
    // Adding 0.5 before the cast rounds to the nearest step: 42.5 shows as 43, and 100 still gives
    // 100.
    m_progressBar->setValue(static_cast<int>(std::clamp(tracker.progressValue(), 0.0, 100.0) + 0.5));
  }
  m_messageField->setText(QString::fromStdString(tracker.progressMessage()));
  m_cancel->setEnabled(tracker.canCancel());
}

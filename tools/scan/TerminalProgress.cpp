/*
 * Turns value changes announced by the progress tracker into a one-line text bar. Loading the
 * window registers an observer, which passes each announced value to draw(); that drops repeats
 * and hands the rest to ProgressTo(). The drawn value and the ended flag carry over between calls
 * until close() or restartBar() resets them.
 */
#include "tools/scan/TerminalProgress.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vxscan {

void ProgressTo(std::FILE* out, bool show, int done, int total, const char* label) {
  if (!show || total <= 0) return;
  const int width = 40;
  // Keeps both printf counts below from going negative: a negative precision counts as absent and
  // would print all 40 marks.
  done = std::clamp(done, 0, total);
  // Widened so the product cannot overflow; 42 of 100 gives 1680 / 100 = 16 marks.
  const int filled = static_cast<int>(static_cast<long long>(done) * width / total);
  std::fprintf(out, "\r%-8s [%.*s%*s] %3d%%", label, filled, "########################################",
               width - filled, "", static_cast<int>(static_cast<long long>(done) * 100 / total));
  if (done >= total) std::fputc('\n', out);
  std::fflush(out);
}

std::shared_ptr<TerminalProgressWindow> TerminalProgressWindow::install() {
  static std::shared_ptr<TerminalProgressWindow> window;
  ZQProgressTracker* tracker = ZQProgressTracker::shared_ZQProgressTracker();
  // Also true when another window has replaced ours, so a fresh, hidden one is installed.
  if (!window || tracker->window() != window.get()) {
    window = std::make_shared<TerminalProgressWindow>(stderr, false);
    tracker->setWindow(window);
  }
  return window;
}

void TerminalProgressWindow::close() {
  if (m_show && m_drawn >= 0 && !m_ended) {
    std::fputc('\n', m_out);
    std::fflush(m_out);
  }
  m_visible = false;
  m_drawn = -1;
  m_ended = false;
}

void TerminalProgressWindow::windowDidLoad(ZQProgressTracker& tracker) {
  m_tracker = &tracker;
  m_observer = tracker.addObserver([this](std::string_view key) {
    if (key == ZQProgressTracker::kProgressValueKey && m_tracker) draw(*m_tracker);
  });
}

void TerminalProgressWindow::windowDidUnload(ZQProgressTracker& tracker) {
  if (m_tracker != &tracker) return;
  tracker.removeObserver(m_observer);
  m_tracker = nullptr;
}

void TerminalProgressWindow::draw(const ZQProgressTracker& tracker) {
  if (!m_visible || m_ended || tracker.progressIndeterminate()) return;
  // The inner max keeps clamp's bounds in order if the range is negative.
  const double v = std::clamp(tracker.progressValue(), 0.0, static_cast<double>(std::max(m_total, 0)));
  const int done = static_cast<int>(v);
  if (done == m_drawn) return;  // announcements without a new value
  m_drawn = done;
  const std::string label = tracker.progressMessage();
  ProgressTo(m_out, m_show, done, m_total, label.c_str());
  // Later values are ignored from here, so a full bar gets one newline.
  if (done >= m_total) m_ended = true;
}

}  // namespace vxscan

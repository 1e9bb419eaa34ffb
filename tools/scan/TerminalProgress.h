// The progress tracker's window on a terminal: the bar varnix-scan draws on
// standard error ("label [####    ]  42%"), fed by the tracker's bound keys.
// The value counts against the bar's range (setRange) and the message is
// the bar's label.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "framework/support/ZQProgressTracker.h"

namespace vxscan {

// Draws one state of the bar to `out`, ending the line when `done` reaches
// `total`. Nothing unless `show`.
void ProgressTo(std::FILE* out, bool show, int done, int total, const char* label);

class TerminalProgressWindow : public ZQProgressWindow {
 public:
  TerminalProgressWindow(std::FILE* out, bool show) : m_out(out), m_show(show) {}

  // Gives the shared tracker a terminal window on standard error (once per
  // process; later calls answer the same window).
  static std::shared_ptr<TerminalProgressWindow> install();

  // The next value starts a new bar on the same line.
  void restartBar() {
    m_drawn = -1;
    m_ended = false;
  }
  // Whether anything is drawn (a terminal that shows the bar).
  void setShow(bool show) { m_show = show; }

  // The value that fills the bar; the range of the sessions that follow.
  void setRange(int total) { m_total = total; }

  ZQRect frame() const override { return ZQRect(); }
  void setFrameOrigin(ZQPoint) override {}
  void center() override {}
  void showWindow() override { m_visible = true; }
  // Ends a bar left short of its end with a new line, as the terminal needs.
  void close() override;
  ZQWindow* parentWindow() const override { return nullptr; }
  void setParentWindow(ZQWindow*) override {}
  void windowDidLoad(ZQProgressTracker& tracker) override;
  void windowDidUnload(ZQProgressTracker& tracker) override;

 private:
  void draw(const ZQProgressTracker& tracker);

  std::FILE* m_out;
  bool m_show;
  bool m_visible = false;
  int m_total = 100;
  int m_drawn = -1;  // the last value drawn in this session
  bool m_ended = false;
  ZQProgressTracker* m_tracker = nullptr;
  ZQProgressTracker::ObserverId m_observer = 0;
};

// One progress session of the shared tracker, open while this lives.
class ProgressSession {
 public:
  ProgressSession() { ZQProgressTracker::beginProgressSessionForOwner(this); }
  ~ProgressSession() { ZQProgressTracker::endProgressSessionForOwner(this); }
  ProgressSession(const ProgressSession&) = delete;
  ProgressSession& operator=(const ProgressSession&) = delete;
  void report(double value, const char* label) { ZQProgressTracker::setProgressValue(value, std::string(label), this); }
};

}  // namespace vxscan

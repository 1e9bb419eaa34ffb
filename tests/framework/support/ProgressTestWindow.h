// A progress window for tests: records what the tracker asks of it and what
// it read from the bound keys at the last announcement.
#pragma once

#include <string>

#include "framework/support/ZQProgressTracker.h"

// A parent with a fixed frame. `children` is not kept here: FakeProgressWindow raises and lowers
// it as it is attached and detached.
class FakeParentWindow : public ZQWindow {
 public:
  explicit FakeParentWindow(ZQRect frame) : m_frame(frame) {}
  ZQRect frame() const override { return m_frame; }
  int children = 0;

 private:
  ZQRect m_frame;
};

class FakeProgressWindow : public ZQProgressWindow {
 public:
  ZQRect frame() const override { return m_frame; }
  void setFrameOrigin(ZQPoint p) override { m_frame.origin = p; }
  void center() override {
    ++centred;
    // Centres on an imagined screen of 1000 by 800: the initial 200 by 100 window moves to (400,
    // 350).
    m_frame.origin = {(1000 - m_frame.width()) / 2, (800 - m_frame.height()) / 2};
  }
  void showWindow() override {
    ++shows;
    visible = true;
  }
  void close() override {
    ++closes;
    visible = false;
  }
  ZQWindow* parentWindow() const override { return m_parent; }
  void setParentWindow(ZQWindow* parent) override {
    // The old parent is released before the new one is counted, so setting the same parent twice
    // leaves its count unchanged. A null parent only detaches.
    if (auto* old = dynamic_cast<FakeParentWindow*>(m_parent)) --old->children;
    m_parent = parent;
    if (auto* now = dynamic_cast<FakeParentWindow*>(parent)) ++now->children;
  }
  void windowDidLoad(ZQProgressTracker& tracker) override {
    // The callback keeps `this` and the tracker by reference, so `windowDidUnload` must remove it
    // before either goes away.
    observer = tracker.addObserver([this, &tracker](std::string_view) {
      value = tracker.progressValue();
      message = tracker.progressMessage();
      indeterminate = tracker.progressIndeterminate();
      cancelEnabled = tracker.canCancel();
      ++announcements;
    });
  }
  void windowDidUnload(ZQProgressTracker& tracker) override { tracker.removeObserver(observer); }

  ZQProgressTracker::ObserverId observer = 0;
  int shows = 0, closes = 0, centred = 0, announcements = 0;
  bool visible = false;
  // Start values the tests can tell from real readings, so a window that got no announcement is
  // recognisable.
  double value = -99;
  std::string message = "unread";
  bool indeterminate = false, cancelEnabled = false;

 private:
  ZQRect m_frame{0, 0, 200, 100};
  ZQWindow* m_parent = nullptr;
};

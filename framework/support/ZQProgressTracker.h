// The framework's one progress window per process. Any number of callers
// (owners) open progress sessions; the window shows the oldest session still
// open, appears when a session first reports a value or a message, and
// closes when the last session ends. Each owner may give a cancel target and
// selector, which the window's Cancel reaches.
//
// The tracker is plain C++; a window (a toolkit's, a terminal's, a test's)
// implements ZQProgressWindow and observes the four bound keys
// (progressValue, progressMessage, progressIndeterminate, canCancel), which
// the tracker announces at every update. The class operations are for the
// main thread and take no lock; only making the single instance is locked.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "framework/support/TargetAction.h"
#include "framework/support/ZQGeometry.h"

class ZQProgressTracker;

// A window the tracker can be placed over.
class ZQWindow {
 public:
  virtual ~ZQWindow() = default;
  virtual ZQRect frame() const = 0;
};

// What the tracker needs of its window.
class ZQProgressWindow : public ZQWindow {
 public:
  virtual void setFrameOrigin(ZQPoint origin) = 0;
  // Centres the window on the screen.
  virtual void center() = 0;
  virtual void showWindow() = 0;
  virtual void close() = 0;
  virtual ZQWindow* parentWindow() const = 0;
  // Attaches the window to `parent` as its child; null detaches it (the old
  // parent stops holding it).
  virtual void setParentWindow(ZQWindow* parent) = 0;
  // The window was given to the tracker: a window that shows the bound keys
  // starts observing them here.
  virtual void windowDidLoad(ZQProgressTracker&) {}
  // The tracker lets go of the window: it stops observing.
  virtual void windowDidUnload(ZQProgressTracker&) {}
};

// One owner's state: value, message and cancel target and selector.
class _ProgressSettings {
 public:
  using Selector = std::function<void(const ZQTarget& target)>;

  void setProgressCancelSelector(Selector selector, ZQTarget target) {
    _cancelSelector = std::move(selector);
    _cancelTarget = std::move(target);
  }
  void setProgressCancelSelector(Selector selector) { _cancelSelector = std::move(selector); }
  void setProgressCancelTarget(ZQTarget target) { _cancelTarget = std::move(target); }
  // Both a target and a selector are set.
  bool canCancel() const { return _cancelTarget && _cancelSelector; }
  // Calls the selector with the target when both are set.
  void doCancel() const;

  void setProgressValue(double value) {
    _progressValue = value;
    _needsUpdate = true;
  }
  double progressValue() const { return _progressValue; }
  void setProgressMessage(std::optional<std::string> message) {
    _progressMessage = std::move(message);
    _needsUpdate = true;
  }
  const std::optional<std::string>& progressMessage() const { return _progressMessage; }
  bool needsUpdate() const { return _needsUpdate; }

 private:
  Selector _cancelSelector;
  ZQTarget _cancelTarget;
  bool _needsUpdate = false;
  double _progressValue = 0.0;
  std::optional<std::string> _progressMessage;
};

class ZQProgressTracker {
 public:
  using Owner = const void*;
  using Selector = _ProgressSettings::Selector;
  using KeyObserver = std::function<void(std::string_view key)>;
  using ObserverId = std::uint64_t;

  static constexpr const char* kProgressValueKey = "progressValue";
  static constexpr const char* kProgressMessageKey = "progressMessage";
  static constexpr const char* kProgressIndeterminateKey = "progressIndeterminate";
  static constexpr const char* kCanCancelKey = "canCancel";

  // The single instance, made on first use.
  static ZQProgressTracker* shared_ZQProgressTracker();

  // Class operations; those naming an owner ignore one without an open
  // session.
  static void beginProgressSessionForOwner(Owner owner);
  static void endProgressSessionForOwner(Owner owner);
  static void setCancelTarget(ZQTarget target, Owner owner);
  static void setCancelSelector(Selector selector, Owner owner);
  static void setProgressValue(double value, Owner owner);
  static void setProgressMessage(std::optional<std::string> message, Owner owner);
  static void setProgressValue(double value, std::optional<std::string> message, Owner owner);
  static void setParentWindow(ZQWindow* parent);
  static void setParentLocation(ZQPoint location);
  static void show();
  static void hide();

  // Gives the tracker its window (what loading its window resource does)
  // and starts the idle refresh thread. Null drops the window.
  void setWindow(std::shared_ptr<ZQProgressWindow> window);
  ZQProgressWindow* window() const { return m_window.get(); }

  // The Cancel button: the shown session's cancel.
  void cancel();
  // Makes the observers re-read the four bound keys.
  void update() { setShouldUpdate(true); }
  bool shouldUpdate() const { return true; }
  // Stores nothing; announces a change of the four bound keys.
  void setShouldUpdate(bool);

  // The bound keys, read from the shown session (the oldest open one).
  double progressValue() const;
  std::string progressMessage() const;
  // A negative or non-finite value, or no session.
  bool progressIndeterminate() const;
  bool canCancel() const;

  ObserverId addObserver(KeyObserver observer);
  void removeObserver(ObserverId id);

  std::size_t sessionCount() const { return _callerCue.size(); }
  bool refreshLoopRunning() const { return m_refresh.joinable(); }
  std::uint64_t refreshCount() const;

  // Stops and joins the refresh thread and drops the instance, so the next
  // use makes a fresh one.
  static void resetForTests();

  ~ZQProgressTracker();
  ZQProgressTracker(const ZQProgressTracker&) = delete;
  ZQProgressTracker& operator=(const ZQProgressTracker&) = delete;

 private:
  ZQProgressTracker();
  _ProgressSettings* settingsFor(Owner owner);
  const _ProgressSettings* shownSettings() const;
  void begin(Owner owner);
  void end(Owner owner);
  void reported();
  void startRefreshLoop();
  void _doProgressUpdate() {}

  std::shared_ptr<ZQProgressWindow> m_window;
  bool _continue = false;
  std::vector<std::pair<Owner, std::unique_ptr<_ProgressSettings>>> _settingsMap;
  std::vector<Owner> _callerCue;
  std::vector<std::pair<ObserverId, KeyObserver>> m_observers;
  ObserverId m_nextObserver = 1;

  // The idle refresh thread: only it and its stop state meet across threads.
  mutable std::mutex m_refreshMutex;
  std::condition_variable_any m_refreshWake;
  std::uint64_t m_refreshCount = 0;
  std::jthread m_refresh;
};

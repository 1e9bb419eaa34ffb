/*
 * Keeps the progress sessions of several owners in one process-wide tracker and presents the
 * oldest to a window. The class operations find the owner's settings, change them and notify
 * observers, which read the values back through getters that resolve to the shown session.
 * _callerCue holds the order and _settingsMap the data, so begin and end must change both
 * together. The refresh thread touches only its counter, under its own mutex; sessions, observers
 * and the window have no lock.
 */
#include "framework/support/ZQProgressTracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Function-local statics are made on the first call, so the tracker can be used without depending
// on the order in which files initialise their globals.
std::mutex& instanceMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<ZQProgressTracker>& instanceSlot() {
  static std::unique_ptr<ZQProgressTracker> instance;
  return instance;
}

}  // namespace

void _ProgressSettings::doCancel() const {
  if (!canCancel()) return;
  // The selector may end the session (and drop these settings) while it
  // runs: call copies.
  Selector selector = _cancelSelector;
  ZQTarget target = _cancelTarget;
  selector(target);
}

ZQProgressTracker::ZQProgressTracker() {
  _settingsMap.reserve(100);
  _callerCue.reserve(100);
}

ZQProgressTracker::~ZQProgressTracker() {
  // The window is told while the tracker is still whole, so it can still remove its observers.
  if (m_window) m_window->windowDidUnload(*this);
  if (m_refresh.joinable()) {
    // The stop request wakes the waiting thread, so the join does not sit out the rest of the 0.1
    // s.
    m_refresh.request_stop();
    m_refresh.join();
  }
}

ZQProgressTracker* ZQProgressTracker::shared_ZQProgressTracker() {
  std::lock_guard lock(instanceMutex());
  auto& slot = instanceSlot();
  // The constructor is private, so std::make_unique could not call it.
  if (!slot) slot.reset(new ZQProgressTracker());
  return slot.get();
}

void ZQProgressTracker::resetForTests() {
  std::unique_ptr<ZQProgressTracker> old;
  {
    std::lock_guard lock(instanceMutex());
    // The instance is moved out under the lock but destroyed after it is released. Its destructor
    // calls the window, and a window that asked for the shared tracker would otherwise block on
    // this non-recursive mutex.
    old = std::move(instanceSlot());
  }
  old.reset();  // joins the refresh thread
}

void ZQProgressTracker::startRefreshLoop() {
  if (_continue || m_refresh.joinable()) return;  // a second start returns at once
  _continue = true;
  m_refresh = std::jthread([this](std::stop_token stop) {
    // The lock is held except during the wait, which is when refreshCount can read the counter.
    std::unique_lock lock(m_refreshMutex);
    while (!stop.stop_requested()) {
      _doProgressUpdate();
      ++m_refreshCount;
      // Wakes after 0.1 s, or at once when asked to stop.
      m_refreshWake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    }
  });
}

std::uint64_t ZQProgressTracker::refreshCount() const {
  std::lock_guard lock(m_refreshMutex);
  return m_refreshCount;
}

// The old window unloads before it is replaced, and the new one loads before the update, so
// observers it adds then receive the first announcement. Dropping the window with null does not
// stop the refresh thread, which runs until the tracker is destroyed.
void ZQProgressTracker::setWindow(std::shared_ptr<ZQProgressWindow> window) {
  if (m_window) m_window->windowDidUnload(*this);
  m_window = std::move(window);
  if (!m_window) return;
  m_window->windowDidLoad(*this);
  startRefreshLoop();
  update();
}

// The settings are held by unique_ptr, so the returned pointer survives growth of the vector but
// not the end of the owner's session.
_ProgressSettings* ZQProgressTracker::settingsFor(Owner owner) {
  for (auto& [key, settings] : _settingsMap)
    if (key == owner) return settings.get();
  return nullptr;
}

const _ProgressSettings* ZQProgressTracker::shownSettings() const {
  if (_callerCue.empty()) return nullptr;
  for (const auto& [key, settings] : _settingsMap)
    if (key == _callerCue.front()) return settings.get();
  return nullptr;
}

void ZQProgressTracker::begin(Owner owner) {
  // A second begin changes nothing: the owner keeps its place and values, and sessions do not
  // nest, so one end closes it.
  if (settingsFor(owner)) return;
  _callerCue.push_back(owner);
  _settingsMap.emplace_back(owner, std::make_unique<_ProgressSettings>());
}

void ZQProgressTracker::end(Owner owner) {
  if (!settingsFor(owner)) return;
  std::erase(_callerCue, owner);
  std::erase_if(_settingsMap, [&](const auto& e) { return e.first == owner; });
  if (!_callerCue.empty()) {
    // The window stays open, and the update makes observers read the session that is now oldest.
    update();
    return;
  }
  if (m_window) {
    // Detaching before closing makes the parent let go of the window, and the next session starts
    // without it.
    if (m_window->parentWindow()) m_window->setParentWindow(nullptr);
    m_window->close();
  }
  update();
}

// A report from any open session brings the window up, even when an older session is the one
// shown. A window with a parent keeps its place; one without is centred at each report.
void ZQProgressTracker::reported() {
  if (m_window) {
    if (!m_window->parentWindow()) m_window->center();
    m_window->showWindow();
  }
  update();
}

void ZQProgressTracker::cancel() {
  // Only the selector runs here; the session stays open until its owner ends it.
  if (const _ProgressSettings* shown = shownSettings()) shown->doCancel();
}

void ZQProgressTracker::setShouldUpdate(bool) {
  // Observers may add or remove observers while they are told: tell a copy.
  auto observers = m_observers;
  for (const char* key : {kProgressValueKey, kProgressMessageKey, kProgressIndeterminateKey, kCanCancelKey})
    for (auto& [id, observer] : observers) observer(key);
}

double ZQProgressTracker::progressValue() const {
  const _ProgressSettings* s = shownSettings();
  return s ? s->progressValue() : 0.0;
}

std::string ZQProgressTracker::progressMessage() const {
  const _ProgressSettings* s = shownSettings();
  return s && s->progressMessage() ? *s->progressMessage() : std::string();
}

bool ZQProgressTracker::progressIndeterminate() const {
  const _ProgressSettings* s = shownSettings();
  if (!s) return true;
  const double v = s->progressValue();
  // A value of -1 or NaN is indeterminate, while 0 is not, so a new session starts out determinate
  // at 0.
  return !std::isfinite(v) || v < 0.0;
}

bool ZQProgressTracker::canCancel() const {
  const _ProgressSettings* s = shownSettings();
  return s && s->canCancel();
}

ZQProgressTracker::ObserverId ZQProgressTracker::addObserver(KeyObserver observer) {
  // Numbers are not reused, so removing an old id cannot drop a newer observer.
  const ObserverId id = m_nextObserver++;
  m_observers.emplace_back(id, std::move(observer));
  return id;
}

void ZQProgressTracker::removeObserver(ObserverId id) {
  std::erase_if(m_observers, [&](const auto& e) { return e.first == id; });
}

// ---- class operations ----

void ZQProgressTracker::beginProgressSessionForOwner(Owner owner) {
  if (auto* t = shared_ZQProgressTracker()) t->begin(owner);
}

void ZQProgressTracker::endProgressSessionForOwner(Owner owner) {
  if (auto* t = shared_ZQProgressTracker()) t->end(owner);
}

void ZQProgressTracker::setCancelTarget(ZQTarget target, Owner owner) {
  auto* t = shared_ZQProgressTracker();
  _ProgressSettings* s = t ? t->settingsFor(owner) : nullptr;
  if (!s) return;
  s->setProgressCancelTarget(std::move(target));
  // This only updates: setting a cancel target must not bring up the window, as a reported value
  // does.
  t->update();
}

void ZQProgressTracker::setCancelSelector(Selector selector, Owner owner) {
  auto* t = shared_ZQProgressTracker();
  _ProgressSettings* s = t ? t->settingsFor(owner) : nullptr;
  if (!s) return;
  s->setProgressCancelSelector(std::move(selector));
  t->update();
}

void ZQProgressTracker::setProgressValue(double value, Owner owner) {
  auto* t = shared_ZQProgressTracker();
  _ProgressSettings* s = t ? t->settingsFor(owner) : nullptr;
  if (!s) return;
  s->setProgressValue(value);
  t->reported();
}

void ZQProgressTracker::setProgressMessage(std::optional<std::string> message, Owner owner) {
  auto* t = shared_ZQProgressTracker();
  _ProgressSettings* s = t ? t->settingsFor(owner) : nullptr;
  if (!s) return;
  s->setProgressMessage(std::move(message));
  t->reported();
}

void ZQProgressTracker::setProgressValue(double value, std::optional<std::string> message, Owner owner) {
  auto* t = shared_ZQProgressTracker();
  _ProgressSettings* s = t ? t->settingsFor(owner) : nullptr;
  if (!s) return;
  // Both fields are set before the single report, so observers never see the new value with the
  // old message.
  s->setProgressValue(value);
  s->setProgressMessage(std::move(message));
  t->reported();
}

void ZQProgressTracker::setParentWindow(ZQWindow* parent) {
  auto* t = shared_ZQProgressTracker();
  if (!t || !t->m_window) return;
  ZQProgressWindow& w = *t->m_window;
  w.setParentWindow(parent);
  if (!parent) return;
  const ZQRect p = parent->frame(), f = w.frame();
  // A parent at x 100 with width 800 and a window of width 300 give x 350.
  w.setFrameOrigin({p.x() + (p.width() - f.width()) / 2, p.y() + (p.height() - f.height()) / 2});
}

void ZQProgressTracker::setParentLocation(ZQPoint location) {
  auto* t = shared_ZQProgressTracker();
  if (!t || !t->m_window) return;
  ZQProgressWindow& w = *t->m_window;
  // With a parent the location is an offset from the parent's origin, otherwise it is the window's
  // own origin, so the parent must be set first.
  if (ZQWindow* parent = w.parentWindow()) {
    const ZQRect p = parent->frame();
    w.setFrameOrigin({p.x() + location.x, p.y() + location.y});
  } else {
    w.setFrameOrigin(location);
  }
}

void ZQProgressTracker::show() {
  auto* t = shared_ZQProgressTracker();
  if (t && t->m_window) t->m_window->showWindow();
}

void ZQProgressTracker::hide() {
  auto* t = shared_ZQProgressTracker();
  // The sessions stay open, so the next reported value or message shows the window again.
  if (t && t->m_window) t->m_window->close();
}

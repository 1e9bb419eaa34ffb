// A gatekeeper's world for tests: an in-process bus, a clock that moves only
// when told (and with every recorded wait), a scripted delegate and a log.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/monitor/ScanSessionGateKeeper.h"
#include "tests/framework/monitor/FakeSessionBus.h"

namespace vxtest {

// Calls are counted and recorded under one mutex, because a gatekeeper's own thread may call in
// while a test reads the counts. `status` is handed out without that lock, so set it before other
// threads run.
class ScriptedDelegate : public _ScanSessionDelegate {
 public:
  bool disconnect() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++disconnects;
    if (answers.empty()) return true;
    bool a = answers.front();
    // The last answer stays in the queue: {false, true} refuses once and then agrees on each later
    // call. With no answers at all, disconnect agrees.
    if (answers.size() > 1) answers.pop_front();
    return a;
  }
  void connect() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++connects;
  }
  std::optional<vxplat::PlistValue> scannerStatus() override { return status; }
  void setScannerSettings(const vxplat::PlistValue& s) override {
    std::lock_guard<std::mutex> lock(mutex);
    settings.push_back(s);
  }
  std::vector<std::string> scannerSettingsKeys() override { return {"resolution", "mode"}; }

  int Disconnects() {
    std::lock_guard<std::mutex> lock(mutex);
    return disconnects;
  }
  int Connects() {
    std::lock_guard<std::mutex> lock(mutex);
    return connects;
  }

  std::mutex mutex;
  std::deque<bool> answers;  // the last one repeats
  int disconnects = 0;
  int connects = 0;
  std::optional<vxplat::PlistValue> status;
  std::vector<vxplat::PlistValue> settings;
};

// The functions stored in `env` capture `this`, and copies of `env` carry the same pointer, so the
// world must outlive every gatekeeper and client built from it.
class SessionWorld {
 public:
  SessionWorld() : bus(std::make_shared<FakeSessionBus>()) {
    env.bus = bus;
    env.now = [this] { return ScanSessionEnvironment::Clock::time_point(std::chrono::milliseconds(nowMs.load())); };
    env.sleep = [this](double s) {
      std::function<void()> hook;
      {
        std::lock_guard<std::mutex> lock(mutex);
        waits.push_back(s);
        // The hook is copied under the lock but run after it is released, so it may log or call
        // Waits without locking the mutex twice. By then the clock has already moved.
        hook = onSleep;
      }
      Advance(s);
      if (hook) hook();
    };
    env.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      logLines.push_back(line);
      logged.notify_all();
    };
    // The timers never fire by themselves: tests run the checks.
    env.checkInterval = std::chrono::hours(1);
    env.beatInterval = std::chrono::hours(1);
    env.beginTimeout = std::chrono::seconds(60);
    env.callTimeout = std::chrono::seconds(60);
    // Read at each call, so a test may change `scanners` after the gatekeeper exists.
    env.scanners = [this](bool) { return scanners; };
  }

  // Adding 0.5 rounds to the nearest millisecond: 0.0126 s becomes 12.6 + 0.5 and adds 13. This
  // fits steps of zero or more.
  void Advance(double seconds) { nowMs += static_cast<long long>(seconds * 1000.0 + 0.5); }
  double Now() const { return nowMs.load() / 1000.0; }
  std::vector<double> Waits() {
    std::lock_guard<std::mutex> lock(mutex);
    return waits;
  }
  bool Logged(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& l : logLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // Waits for a log line containing `part` (the test's time-out ends a miss).
  void WaitForLog(const std::string& part) {
    std::unique_lock<std::mutex> lock(mutex);
    // The whole log is searched before the first wait, so a line logged earlier returns at once.
    logged.wait(lock, [&] {
      for (const auto& l : logLines)
        if (l.find(part) != std::string::npos) return true;
      return false;
    });
  }
  // A bare connection to the gatekeeper of `pid`, as another process has.
  std::unique_ptr<vxbus::Proxy> Raw(unsigned short pid) {
    return bus->Connect({ScanSessionBusName(pid), kScanSessionPath, kScanSessionInterface},
                        _ScanSessionClientProtocol(), nullptr);
  }

  std::shared_ptr<FakeSessionBus> bus;
  ScanSessionEnvironment env;
  std::atomic<long long> nowMs{0};
  std::mutex mutex;
  std::condition_variable logged;
  std::vector<double> waits;
  std::vector<std::string> logLines;
  std::function<void()> onSleep;
  std::optional<vxplat::PlistValue> scanners = vxplat::PlistValue::Array();
};

}  // namespace vxtest

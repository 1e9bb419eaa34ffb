// Process-wide state shared by the engine log and the profiler (internal to
// EngineLog.cpp and EngineProfile.cpp).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/WinTypes.h"

namespace vxlog {

constexpr int kTaskSlots = 100;
constexpr int kCookies = 100;
constexpr int kStages = 3;

struct EngineLogState {
  // Recursive, so a function that already holds it can call another that takes it again.
  std::recursive_mutex mutex;

  // Log.
  std::atomic<int> enable{0};
  std::string pathname;  // the log folder, ending in '/'
  unsigned logLevel = 0;
  std::atomic<int> suspendDateTime{0};
  DWORD startTime[kTaskSlots] = {};  // milliseconds; 0 = free

  // Profiler.
  std::atomic<int> profileOn{0};
  std::string profileLabel;
  std::string profileLabels[kCookies];
  // Cookies 0 and 1 carry the fixed labels StartProfile sets, so the first one handed out is 2.
  int nextCookie = 2;
  int segmentCookie = 0;
  // Interrupted cookies, the innermost at the back; the running one is held in segmentCookie, not
  // here.
  std::vector<int> profileStack;
  int stage = 0;
  std::int64_t profileTimes[kStages][kCookies] = {};  // milliseconds
  int profileCounts[kStages][kCookies] = {};
  DWORD profileStartTime = 0;
  DWORD segmentStartTime = 0;
  // Sum of every charge since the reset, over all phases and cookies.
  std::int64_t profileAccumulation = 0;

  // Takes no lock itself: StartProfile calls it with the mutex held. The log fields keep their
  // values.
  void ResetProfile() {
    profileOn.store(0);
    profileLabel.clear();
    for (auto& l : profileLabels) l.clear();
    nextCookie = 2;
    segmentCookie = 0;
    profileStack.clear();
    stage = 0;
    for (auto& row : profileTimes)
      for (auto& t : row) t = 0;
    for (auto& row : profileCounts)
      for (auto& c : row) c = 0;
    profileStartTime = segmentStartTime = 0;
    profileAccumulation = 0;
  }
};

EngineLogState& State();

}  // namespace vxlog

// The profiler: where the time of a profiled job goes, per segment (cookie)
// and per phase, reported to the "Profile" log.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/EngineLogState.h"
#include "VarnixExpress/foundation/LogClock.h"

using vxlog::kCookies;
using vxlog::kStages;
using vxlog::State;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Keeps the cookie usable as an array index: 100 or -1 becomes 2, while 0 and 99 pass unchanged.
int ClampCookie(int cookie) { return (cookie < 0 || cookie >= kCookies) ? 2 : cookie; }

// Charges the time since the last segment change to the running segment.
void ChargeRunning(vxlog::EngineLogState& s, DWORD now) {
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
  // milliseconds.
  DWORD elapsed = now - s.segmentStartTime;
  s.profileTimes[s.stage][s.segmentCookie] += elapsed;
  s.profileAccumulation += elapsed;
  s.segmentStartTime = now;
}

}  // namespace

// Discards the previous profile even when this task turns out not to be selected.
void StartProfile(PROFILE_TASK task, char const* label) {
  auto& s = State();
  Lock lock(s.mutex);
  s.profileOn.store(0);
  DWORD mask = GetRegistryDWord("Profile");
  s.ResetProfile();
  s.profileLabel = label ? label : "";
  s.profileLabels[0] = "Unaccounted";
  s.profileLabels[1] = "UnInitialized";
  s.nextCookie = 2;
  // Time outside every segment is charged to cookie 0, "Unaccounted".
  s.segmentCookie = 0;
  s.stage = PROFILE_STAGE_INIT;
  DWORD now = vxlog::LogTickCount();
  s.profileStartTime = s.segmentStartTime = now;
  // With a preference of 3, PROFILE_SCAN (2) starts profiling and PROFILE_ANALYSIS (4) does not;
  // PROFILE_NONE never does.
  if ((static_cast<DWORD>(task) & mask) != 0) s.profileOn.store(1);
}

bool ProfileRunning() { return State().profileOn.load() != 0; }

int CreateProfileCookie(char const* name) {
  auto& s = State();
  if (!s.profileOn.load()) return 0;
  Lock lock(s.mutex);
  // Cookie 99 is handed out once with its own label; later names share it and their labels are
  // dropped.
  if (s.nextCookie > kCookies - 1) return kCookies - 1;
  s.profileLabels[s.nextCookie] = name ? name : "";
  return s.nextCookie++;
}

int ProfileCookieExists(char const* name) {
  if (!name) return 0;
  auto& s = State();
  Lock lock(s.mutex);
  int last = s.nextCookie < kCookies ? s.nextCookie : kCookies;
  // Returns the first match, so of two cookies created with one name the lower is found. The
  // labels outlive the report, until the next StartProfile.
  for (int c = 0; c < last; ++c) {
    if (s.profileLabels[c] == name) return c;
  }
  return 0;
}

void SetProfileStage(int stage) {
  auto& s = State();
  Lock lock(s.mutex);
  // Charges nothing: the time since the last segment change goes to whichever phase is set at the
  // next charge.
  s.stage = (stage < 0 || stage >= kStages) ? PROFILE_STAGE_INIT : stage;
}

void StartProfileSegment(int cookie) {
  auto& s = State();
  if (!s.profileOn.load()) return;
  Lock lock(s.mutex);
  cookie = ClampCookie(cookie);
  // Must come before the switch, so the time so far goes to the interrupted cookie. If cookie 2
  // starts at 100, cookie 3 runs from 130 to 150 and 2 ends at 160, then 2 is charged 40 and 3 is
  // charged 20.
  ChargeRunning(s, vxlog::LogTickCount());
  s.profileStack.push_back(s.segmentCookie);
  s.segmentCookie = cookie;
}

void EndProfileSegment(int cookie) {
  auto& s = State();
  if (!s.profileOn.load()) return;
  std::unique_lock<std::recursive_mutex> lock(s.mutex);
  cookie = ClampCookie(cookie);
  char text[256];
  if (cookie != s.segmentCookie) {
    int running = s.segmentCookie;
    s.profileOn.store(0);
    // Copied under the lock, because the labels may be reset by another thread once it is released
    // for logging.
    std::string runningName = s.profileLabels[running];
    std::string givenName = s.profileLabels[cookie];
    lock.unlock();
    std::snprintf(text, sizeof text, "Out of sequence Stack %d - %s", running, runningName.c_str());
    LogErrorLoc(0, text, "Log", 337);
    std::snprintf(text, sizeof text, "Out of sequence Call  %d - %s", cookie, givenName.c_str());
    LogErrorLoc(0, text, "Log", 339);
    return;
  }
  // Ending cookie 0 while nothing runs passes the comparison above, so it is caught here before
  // back() meets an empty stack.
  if (cookie == 0 || s.profileStack.empty()) {
    s.profileOn.store(0);
    lock.unlock();
    LogErrorLoc(0, "Tried to pop Profile Stack", "Log", 345);
    return;
  }
  ChargeRunning(s, vxlog::LogTickCount());
  // Counted at the end, under the phase set then: a segment begun in INIT and ended in WORK counts
  // in WORK.
  s.profileCounts[s.stage][cookie] += 1;
  s.segmentCookie = s.profileStack.back();
  s.profileStack.pop_back();
}

void WriteLogProfile() {
  auto& s = State();
  if (!s.profileOn.load()) return;
  std::unique_lock<std::recursive_mutex> lock(s.mutex);
  DWORD now = vxlog::LogTickCount();
  // Closes the account with the same tick the elapsed time uses, so the last stretch is in both
  // totals.
  ChargeRunning(s, now);
  s.profileOn.store(0);

  char line[512];
  SuspendLogDateTime(true);
  WriteLog("Profile", 0, " ");
  WriteLogFmt("Profile", 0, "Profile for %s", s.profileLabel.c_str());
  WriteLogFmt("Profile", 0, "Elapsed Time \t      %f", static_cast<DWORD>(now - s.profileStartTime) / 1000.0);
  WriteLogFmt("Profile", 0, "Accum   Time \t      %f", static_cast<double>(s.profileAccumulation) / 1000.0);
  WriteLogFmt("Profile", 0, " %-30s   Init   Counts   Do Work  Counts     Term   Counts", " ");
  int last = s.nextCookie < kCookies ? s.nextCookie : kCookies;
  for (int c = 0; c < last; ++c) {
    char times[kStages][16];
    for (int p = 0; p < kStages; ++p) {
      // Dashes mean no whole millisecond was charged; the count beside them can still be above
      // zero. 1234 milliseconds prints as 1.234, in the same eight columns.
      if (s.profileTimes[p][c] == 0) {
        std::snprintf(times[p], sizeof times[p], "------- ");
      } else {
        std::snprintf(times[p], sizeof times[p], "%7.3f ", static_cast<double>(s.profileTimes[p][c]) / 1000.0);
      }
    }
    std::snprintf(line, sizeof line, " %-30s %s %5d    %s %5d    %s %5d", s.profileLabels[c].c_str(), times[0],
                  s.profileCounts[0][c], times[1], s.profileCounts[1][c], times[2], s.profileCounts[2][c]);
    WriteLog("Profile", 0, line);
  }
  WriteLog("Profile", 0, "");
  SuspendLogDateTime(false);
}

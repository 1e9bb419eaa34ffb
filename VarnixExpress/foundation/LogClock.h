// The clock and the process/thread ids that the logs stamp into their lines.
//
// By default these are the millisecond tick count since start-up, the local
// time, the process id and the current thread id. Tests replace them so that
// log lines, banners and trace lines can be compared as exact text.
#pragma once

#include <ctime>

#include "VarnixExpress/foundation/WinTypes.h"

namespace vxlog {

struct LogClockHooks {
  DWORD (*tickCount)() = nullptr;            // milliseconds since start-up
  void (*localTime)(std::tm* out) = nullptr;  // broken-down local time
  DWORD (*processId)() = nullptr;
  DWORD (*threadId)() = nullptr;
};

// Installs the hooks; a null member keeps (restores) the system's source.
void SetLogClockHooks(const LogClockHooks& hooks);
// Back to the system's sources for everything.
void ResetLogClockHooks();

DWORD LogTickCount();
void LogLocalTime(std::tm* out);
DWORD LogProcessId();
DWORD LogThreadId();

}  // namespace vxlog

// SIGINT, SIGTERM, SIGHUP, SIGXFSZ and SIGPIPE as a cancel of the running
// scan (or of the image's copy to standard output). The
// handler only notes the signal and writes one byte to a pipe; a watcher
// thread reading the pipe asks the main thread, through a message port on
// its run loop, to cancel the scan the way the host's Cancel does, so that
// the job unwinds as any failed scan does (its temporary files and the
// engine's spool removed, existing outputs untouched) and the tool can exit
// with 128 + the signal's number.
#pragma once

#include <functional>

namespace vxscan {

// The handlers, for the life of the object (one at a time). A signal that
// was ignored when the object was made stays ignored (nohup, a background
// job). A second SIGINT, SIGTERM or SIGHUP ends the process at once.
class ScanSignals {
 public:
  ScanSignals();
  ~ScanSignals();
  ScanSignals(const ScanSignals&) = delete;
  ScanSignals& operator=(const ScanSignals&) = delete;
};

// The first of those signals caught, 0 while none was.
int CaughtSignal();

// Its name ("SIGINT"), for messages.
const char* SignalName(int signal);

// While alive, a caught signal runs `cancel` once on the thread that made
// this object, the next time that thread runs its run loop (the engine's
// waits do). A signal caught before is the caller's to look at.
class CancelOnSignal {
 public:
  explicit CancelOnSignal(std::function<void()> cancel);
  ~CancelOnSignal();
  CancelOnSignal(const CancelOnSignal&) = delete;
  CancelOnSignal& operator=(const CancelOnSignal&) = delete;

 private:
  struct Port;
  Port* m_port;
};

}  // namespace vxscan

/*
 * Supplies the logs' tick count, local time and ids through four replaceable function pointers
 * that start at the system's sources. Each read loads its pointer and calls it, so a new hook
 * works from the next call on. The pointers are atomic singly, not as a set: a read during a
 * change may meet old and new hooks mixed.
 */
#include "VarnixExpress/foundation/LogClock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace vxlog {
namespace {

DWORD SystemTick() {
  // Milliseconds since start-up, low 32 bits.
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  // Divided in 64 bits, then cut to 32, so the count wraps to 0 after about 49.7 days.
  return static_cast<DWORD>(static_cast<std::uint64_t>(us) / 1000u);
}

void SystemLocalTime(std::tm* out) {
  std::time_t now = std::time(nullptr);
  localtime_r(&now, out);
}

DWORD SystemProcessId() { return static_cast<DWORD>(getpid()); }

DWORD SystemThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

std::atomic<DWORD (*)()> g_tick{&SystemTick};
std::atomic<void (*)(std::tm*)> g_local{&SystemLocalTime};
std::atomic<DWORD (*)()> g_pid{&SystemProcessId};
std::atomic<DWORD (*)()> g_tid{&SystemThreadId};

}  // namespace

void SetLogClockHooks(const LogClockHooks& hooks) {
  g_tick.store(hooks.tickCount ? hooks.tickCount : &SystemTick);
  g_local.store(hooks.localTime ? hooks.localTime : &SystemLocalTime);
  g_pid.store(hooks.processId ? hooks.processId : &SystemProcessId);
  g_tid.store(hooks.threadId ? hooks.threadId : &SystemThreadId);
}

// A default LogClockHooks has only null members, and each null selects the system's source.
void ResetLogClockHooks() { SetLogClockHooks(LogClockHooks{}); }

DWORD LogTickCount() { return g_tick.load(std::memory_order_relaxed)(); }
void LogLocalTime(std::tm* out) { g_local.load(std::memory_order_relaxed)(out); }
DWORD LogProcessId() { return g_pid.load(std::memory_order_relaxed)(); }
DWORD LogThreadId() { return g_tid.load(std::memory_order_relaxed)(); }

}  // namespace vxlog

#include "platform/SystemServices.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vxplat {
namespace {

// The system this layer stands in for behaves as a current desktop system.
constexpr std::int32_t kDefaultSystemVersion = 0x10FF;
std::atomic<std::int32_t> gSystemVersion{kDefaultSystemVersion};

}  // namespace

std::uint64_t Microseconds() {
  auto d = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

std::uint32_t TickCount() {
  auto d = std::chrono::steady_clock::now().time_since_epoch();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(us) * 60u / 1000000u);
}

void Delay(std::uint32_t ticks, std::uint32_t* finalTicks) {
  if (ticks > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::int64_t>(ticks) * 1000000 / 60));
  if (finalTicks) *finalTicks = TickCount();
}

std::int32_t Gestalt(std::uint32_t selector, std::int32_t* response) {
  if (selector == gestaltSystemVersion) {
    if (response) *response = gSystemVersion.load(std::memory_order_relaxed);
    return 0;
  }
  return -5551;  // gestaltUndefSelectorErr
}

void SetGestaltSystemVersion(std::int32_t version) {
  gSystemVersion.store(version ? version : kDefaultSystemVersion, std::memory_order_relaxed);
}

void SysBeep(std::int16_t) {
  // The length is a hint only; the bell does not make the caller wait.
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

}  // namespace vxplat

/*
 * Copies bytes between blocks that may overlap and reads the monotonic clock in sixtieths of a
 * second.
 */
#include "VarnixExpress/transform/TmemCopy.h"

#include <chrono>
#include <cstring>

void TmemCopy(void* source, void* destination, std::size_t count) {
  if (count == 0 || source == destination) return;
  std::memmove(destination, source, count);
}

DWORD getCurrentTime() {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 60>>;
  // The monotonic clock counts from system start-up.
  const auto elapsed = std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch());
  // Fractions are dropped: 1.99 seconds give 119 ticks.
  return static_cast<DWORD>(elapsed.count());
}

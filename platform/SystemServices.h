// Clocks and small system queries in the manner of the desktop platform.
#pragma once

#include <cstdint>

namespace vxplat {

// Ticks of 1/60 s of the steady clock (low 32 bits).
std::uint32_t TickCount();
// Microseconds of the steady clock.
std::uint64_t Microseconds();
// Waits `ticks` ticks (1/60 s each); returns the tick count at the end in
// `finalTicks` when given.
void Delay(std::uint32_t ticks, std::uint32_t* finalTicks = nullptr);

// Gestalt selectors answered here.
constexpr std::uint32_t gestaltSystemVersion = 0x73797376;  // 'sysv'
// Answers a selector: 0 and the value, or -5551 when the selector is unknown.
std::int32_t Gestalt(std::uint32_t selector, std::int32_t* response);
// The system version Gestalt reports (BCD, as 0x1049 for 10.4.9). Tests may
// replace it; 0 restores the default.
void SetGestaltSystemVersion(std::int32_t version);

// A short audible alert (the terminal bell on standard error); the length
// in ticks is a hint and the call does not wait.
void SysBeep(std::int16_t ticks);

}  // namespace vxplat

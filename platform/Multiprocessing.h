// Critical regions and task ids in the manner of Multiprocessing Services.
//
// A critical region is a re-entrant lock: the thread that holds it may enter
// it again, and each entry needs its own exit.
#pragma once

#include <cstdint>

namespace vxplat {

using OSStatus = std::int32_t;
constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;
constexpr OSStatus kMPTimeoutErr = -29296;

// Wait without a time limit.
constexpr std::int32_t kDurationForever = 0x7FFFFFFF;
// Do not wait at all.
constexpr std::int32_t kDurationImmediate = 0;

struct CriticalRegion;
using MPCriticalRegionID = CriticalRegion*;
using MPTaskID = std::uintptr_t;

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region);
OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region);
// `timeout` in milliseconds; kDurationForever waits without limit,
// kDurationImmediate only tries.
OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, std::int32_t timeout);
OSStatus MPExitCriticalRegion(MPCriticalRegionID region);

// A small number that names the calling thread for as long as it runs
// (1 for the first thread that asks, then 2, 3, ...).
MPTaskID MPCurrentTaskID();

}  // namespace vxplat

#include "platform/Multiprocessing.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace vxplat {

struct CriticalRegion {
  std::recursive_timed_mutex mutex;
};

OSStatus MPCreateCriticalRegion(MPCriticalRegionID* region) {
  if (!region) return paramErr;
  *region = new CriticalRegion;
  return noErr;
}

OSStatus MPDeleteCriticalRegion(MPCriticalRegionID region) {
  if (!region) return paramErr;
  delete region;
  return noErr;
}

OSStatus MPEnterCriticalRegion(MPCriticalRegionID region, std::int32_t timeout) {
  if (!region) return paramErr;
  if (timeout == kDurationForever || timeout < 0) {
    region->mutex.lock();
    return noErr;
  }
  if (timeout == kDurationImmediate) return region->mutex.try_lock() ? noErr : kMPTimeoutErr;
  return region->mutex.try_lock_for(std::chrono::milliseconds(timeout)) ? noErr : kMPTimeoutErr;
}

OSStatus MPExitCriticalRegion(MPCriticalRegionID region) {
  if (!region) return paramErr;
  region->mutex.unlock();
  return noErr;
}

MPTaskID MPCurrentTaskID() {
  static std::atomic<MPTaskID> next{1};
  thread_local MPTaskID id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

}  // namespace vxplat

/*
 * Exercises the platform layer's locks, task ids, memory handles, clocks and system version
 * through their public calls. Each test sets up what it needs and shares no variables with the
 * others. Where a rule depends on threads, a helper thread is started and joined at once, so its
 * result can be read without a lock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/MemoryHandles.h"
#include "platform/Multiprocessing.h"
#include "platform/SystemServices.h"

namespace {

TEST(CriticalRegion, NestedEntriesAndTimeouts) {
  vxplat::MPCriticalRegionID r = nullptr;
  ASSERT_EQ(vxplat::noErr, vxplat::MPCreateCriticalRegion(&r));
  EXPECT_EQ(vxplat::noErr, vxplat::MPEnterCriticalRegion(r, vxplat::kDurationForever));
  EXPECT_EQ(vxplat::noErr, vxplat::MPEnterCriticalRegion(r, vxplat::kDurationImmediate));  // same thread
  vxplat::OSStatus other = 0;
  // The region is held twice by the main thread, so this bounded wait has to run out.
  std::thread([&] { other = vxplat::MPEnterCriticalRegion(r, 20); }).join();
  EXPECT_EQ(vxplat::kMPTimeoutErr, other);
  vxplat::MPExitCriticalRegion(r);
  std::thread([&] { other = vxplat::MPEnterCriticalRegion(r, vxplat::kDurationImmediate); }).join();
  EXPECT_EQ(vxplat::kMPTimeoutErr, other);  // still held once
  vxplat::MPExitCriticalRegion(r);
  std::thread([&] {
    other = vxplat::MPEnterCriticalRegion(r, vxplat::kDurationImmediate);
    // The helper leaves what it entered, or the region would still be owned when it is deleted
    // below.
    if (other == vxplat::noErr) vxplat::MPExitCriticalRegion(r);
  }).join();
  EXPECT_EQ(vxplat::noErr, other);
  EXPECT_EQ(vxplat::noErr, vxplat::MPDeleteCriticalRegion(r));
  EXPECT_EQ(vxplat::paramErr, vxplat::MPCreateCriticalRegion(nullptr));
}

TEST(TaskId, DiffersBetweenThreadsAndStaysPerThread) {
  vxplat::MPTaskID mine = vxplat::MPCurrentTaskID();
  EXPECT_NE(0u, mine);
  EXPECT_EQ(mine, vxplat::MPCurrentTaskID());
  vxplat::MPTaskID theirs = 0;
  std::thread([&] { theirs = vxplat::MPCurrentTaskID(); }).join();
  EXPECT_NE(mine, theirs);
}

TEST(MemoryHandles, BlocksAreClearedSizedAndTraceable) {
  vxplat::Handle h = vxplat::NewHandle(100);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(100u, vxplat::GetHandleSize(h));
  char zeros[100] = {};
  EXPECT_EQ(0, std::memcmp(*h, zeros, 100));
  EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(*h) % 16);
  EXPECT_EQ(h, vxplat::RecoverHandle(*h));
  vxplat::HLock(h);
  vxplat::HLock(h);
  vxplat::HUnlock(h);
  // Locks are counted: two locks less one unlock leave 1.
  EXPECT_EQ(1, vxplat::HandleLockCount(h));
  vxplat::DisposeHandle(h);
  EXPECT_EQ(0u, vxplat::GetHandleSize(nullptr));
  vxplat::Handle empty = vxplat::NewHandle(0);
  ASSERT_NE(nullptr, empty);
  vxplat::DisposeHandle(empty);
  vxplat::DisposeHandle(nullptr);
}

TEST(Clocks, TicksAreSixtiethsOfTheMicrosecondClock) {
  std::uint64_t us = vxplat::Microseconds();
  std::uint32_t t = vxplat::TickCount();
  // The microseconds are read first, so the later tick count cannot be below their conversion:
  // 1,000,000 us give 60 ticks.
  EXPECT_LE(static_cast<std::uint32_t>(us * 60 / 1000000), t);
  std::uint32_t end = 0;
  vxplat::Delay(2, &end);
  // Unsigned subtraction stays right even if the 32-bit counter wraps in between.
  EXPECT_GE(end - t, 2u);
  // Two sixtieths of a second are about 33,333 us; the bound sits just below.
  EXPECT_GE(vxplat::Microseconds() - us, 33000u);
}

TEST(Gestalt, SystemVersion) {
  std::int32_t v = 0;
  EXPECT_EQ(0, vxplat::Gestalt(vxplat::gestaltSystemVersion, &v));
  EXPECT_GT(v, 0x101F);
  vxplat::SetGestaltSystemVersion(0x1028);
  vxplat::Gestalt(vxplat::gestaltSystemVersion, &v);
  EXPECT_EQ(0x1028, v);
  vxplat::SetGestaltSystemVersion(0);
  EXPECT_EQ(-5551, vxplat::Gestalt(0x61626364, &v));
}

}  // namespace

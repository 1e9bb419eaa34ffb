#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"

namespace {

using namespace vxplat;
using Clock = std::chrono::steady_clock;

// What a port's callback saw, shared with the test.
struct Seen {
  std::mutex mutex;
  std::vector<std::int32_t> ids;
  std::vector<std::thread::id> threads;
  std::vector<std::uint8_t> lastData;
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return ids.size();
  }
};

std::vector<std::uint8_t> record(CFMessagePortRef, std::int32_t msgid, const std::vector<std::uint8_t>& data,
                                 void* info) {
  auto* seen = static_cast<Seen*>(info);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->ids.push_back(msgid);
  seen->threads.push_back(std::this_thread::get_id());
  seen->lastData = data;
  return {static_cast<std::uint8_t>(msgid & 0xFF), 0x5A};
}

std::string uniqueName(const char* stem) {
  static std::atomic<int> n{0};
  return std::string(stem) + "." + std::to_string(n.fetch_add(1));
}

// A thread with its own run loop holding one port's source, running the
// loop in slices until told to stop: the "main thread" of these tests.
class Host {
 public:
  explicit Host(Seen* seen, bool runLoop = true) : m_name(uniqueName("RUNLOOPTEST")) {
    m_thread = std::thread([this, seen, runLoop] {
      CFMessagePortContext ctx;
      ctx.info = seen;
      bool freeInfo = true;
      CFMessagePortRef local = CFMessagePortCreateLocal(m_name.c_str(), record, &ctx, &freeInfo);
      CFRunLoopSourceRef src = CFMessagePortCreateRunLoopSource(local, 0);
      CFRunLoopAddSource(CFRunLoopGetCurrent(), src, kCFRunLoopDefaultMode);
      CFRelease(local);  // the source keeps it
      m_loop.store(CFRunLoopGetCurrent());
      while (!m_ready.load()) std::this_thread::yield();
      while (!m_quit.load()) {
        if (runLoop || m_run.load()) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      CFRunLoopRemoveSource(CFRunLoopGetCurrent(), src, kCFRunLoopDefaultMode);
      CFRelease(src);
    });
    while (!m_loop.load()) std::this_thread::yield();
    m_ready.store(true);
  }
  ~Host() {
    m_quit.store(true);
    m_thread.join();
  }
  const std::string& name() const { return m_name; }
  std::thread::id id() const { return m_thread.get_id(); }
  void startRunning() { m_run.store(true); }

 private:
  std::string m_name;
  std::atomic<CFRunLoopRef> m_loop{nullptr};
  std::atomic<bool> m_ready{false};
  std::atomic<bool> m_quit{false};
  std::atomic<bool> m_run{false};
  std::thread m_thread;
};

TEST(MessagePort, RoundTripHandlesRequestsInOrderOnTheLoopThread) {
  Seen seen;
  Host host(&seen);
  CFMessagePortRef remote = CFMessagePortCreateRemote(host.name().c_str());
  ASSERT_NE(nullptr, remote);
  EXPECT_TRUE(CFMessagePortIsRemote(remote));
  for (int i = 1; i <= 20; ++i) {
    std::vector<std::uint8_t> data{1, 2, 3};
    std::vector<std::uint8_t> reply;
    ASSERT_EQ(kCFMessagePortSuccess,
              CFMessagePortSendRequest(remote, 20000 + i, &data, 0.0, 20.0, kCFRunLoopDefaultMode, &reply));
    EXPECT_EQ((std::vector<std::uint8_t>{static_cast<std::uint8_t>((20000 + i) & 0xFF), 0x5A}), reply);
  }
  {
    std::lock_guard<std::mutex> lock(seen.mutex);
    ASSERT_EQ(20u, seen.ids.size());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(20001 + i, seen.ids[i]);
    for (auto& t : seen.threads) EXPECT_EQ(host.id(), t);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), seen.lastData);
  }
  // One-way requests (no reply mode) return at once and are still handled.
  EXPECT_EQ(kCFMessagePortSuccess, CFMessagePortSendRequest(remote, 7, nullptr, 0.0, 20.0, nullptr, nullptr));
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (seen.count() < 21 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(21u, seen.count());
  CFRelease(remote);
}

TEST(MessagePort, TimedOutRequestStaysQueuedUntilTheLoopRuns) {
  Seen seen;
  Host host(&seen, /*runLoop=*/false);
  CFMessagePortRef remote = CFMessagePortCreateRemote(host.name().c_str());
  ASSERT_NE(nullptr, remote);
  const auto t0 = Clock::now();
  EXPECT_EQ(kCFMessagePortReceiveTimeout,
            CFMessagePortSendRequest(remote, 42, nullptr, 0.0, 0.05, kCFRunLoopDefaultMode, nullptr));
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(50));
  EXPECT_EQ(1u, CFMessagePortPendingCount(remote));
  EXPECT_EQ(0u, seen.count());
  host.startRunning();
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (seen.count() < 1 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(1u, seen.count());
  EXPECT_EQ(0u, CFMessagePortPendingCount(remote));
  CFRelease(remote);
}

TEST(MessagePort, RequestFromTheLoopsOwnThreadIsHandledDirectly) {
  Seen seen;
  const std::string name = uniqueName("RUNLOOPDIRECT");
  CFMessagePortContext ctx;
  ctx.info = &seen;
  CFMessagePortRef local = CFMessagePortCreateLocal(name.c_str(), record, &ctx, nullptr);
  CFRunLoopSourceRef src = CFMessagePortCreateRunLoopSource(local, 0);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), src, kCFRunLoopDefaultMode);
  CFMessagePortRef remote = CFMessagePortCreateRemote(name.c_str());
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(kCFMessagePortSuccess,
            CFMessagePortSendRequest(remote, 9, nullptr, 0.0, 20.0, kCFRunLoopDefaultMode, &reply));
  EXPECT_EQ(1u, seen.count());  // handled before the send returned, without running the loop
  EXPECT_EQ(2u, reply.size());
  EXPECT_EQ(0u, CFMessagePortPendingCount(remote));

  // A request from elsewhere waits for this thread's loop.
  std::thread([&] {
    EXPECT_EQ(kCFMessagePortSuccess, CFMessagePortSendRequest(remote, 10, nullptr, 0.0, 0.0, nullptr, nullptr));
  }).join();
  EXPECT_EQ(1u, seen.count());
  EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true));
  EXPECT_EQ(2u, seen.count());
  // Another mode does not serve the source.
  std::thread([&] { CFMessagePortSendRequest(remote, 11, nullptr, 0.0, 0.0, nullptr, nullptr); }).join();
  EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode("OtherMode", 0.01, true));
  EXPECT_EQ(2u, seen.count());
  EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true));
  EXPECT_EQ(3u, seen.count());

  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), src, kCFRunLoopDefaultMode);
  EXPECT_FALSE(CFRunLoopContainsSource(CFRunLoopGetCurrent(), src, kCFRunLoopDefaultMode));
  CFRelease(src);
  CFRelease(local);
  // The port is gone with its last reference: its name is free, the handle dead.
  EXPECT_FALSE(CFMessagePortIsValid(remote));
  EXPECT_EQ(kCFMessagePortIsInvalid, CFMessagePortSendRequest(remote, 12, nullptr, 0.0, 1.0, kCFRunLoopDefaultMode, nullptr));
  EXPECT_EQ(nullptr, CFMessagePortCreateRemote(name.c_str()));
  CFRelease(remote);
}

TEST(MessagePort, NamesAndInvalidation) {
  Seen seen;
  const std::string name = uniqueName("RUNLOOPNAMES");
  EXPECT_EQ(nullptr, CFMessagePortCreateRemote(name.c_str()));
  EXPECT_EQ(nullptr, CFMessagePortCreateLocal(name.c_str(), nullptr, nullptr, nullptr));
  CFMessagePortContext ctx;
  ctx.info = &seen;
  bool freeInfo = true;
  CFMessagePortRef a = CFMessagePortCreateLocal(name.c_str(), record, &ctx, &freeInfo);
  EXPECT_FALSE(freeInfo);
  CFMessagePortRef b = CFMessagePortCreateLocal(name.c_str(), record, &ctx, &freeInfo);
  EXPECT_EQ(a, b);  // the existing port, with a new reference
  EXPECT_TRUE(freeInfo);
  CFRelease(b);
  EXPECT_TRUE(CFMessagePortIsValid(a));
  EXPECT_EQ(nullptr, CFMessagePortCreateRunLoopSource(nullptr, 0));

  // A sender waiting on a port that nobody serves is released by invalidation.
  CFMessagePortRef remote = CFMessagePortCreateRemote(name.c_str());
  ASSERT_NE(nullptr, remote);
  EXPECT_EQ(nullptr, CFMessagePortCreateRunLoopSource(remote, 0));
  std::atomic<std::int32_t> result{1};
  std::thread sender([&] {
    result.store(CFMessagePortSendRequest(remote, 5, nullptr, 0.0, 20.0, kCFRunLoopDefaultMode, nullptr));
  });
  while (CFMessagePortPendingCount(a) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CFMessagePortInvalidate(a);
  sender.join();
  EXPECT_EQ(kCFMessagePortBecameInvalidError, result.load());
  EXPECT_EQ(0u, seen.count());
  EXPECT_EQ(nullptr, CFMessagePortCreateRemote(name.c_str()));
  CFRelease(remote);
  CFRelease(a);
}

TEST(RunLoop, StopsTimeOutsAndEmptyModes) {
  // Nothing in the mode: the run still waits its time, then says so.
  auto t0 = Clock::now();
  EXPECT_EQ(kCFRunLoopRunFinished, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true));
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(50));

  // A stop made before the run ends the next run at once.
  CFRunLoopRef mine = CFRunLoopGetCurrent();
  EXPECT_EQ(mine, CFRunLoopGetCurrent());
  CFRunLoopStop(mine);
  t0 = Clock::now();
  EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, true));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));

  // A stop from another thread ends a long run.
  std::atomic<bool> entered{false};
  std::thread stopper([&] {
    while (!CFRunLoopIsWaiting(mine)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    entered.store(true);
    CFRunLoopStop(mine);
  });
  t0 = Clock::now();
  EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30.0, true));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
  stopper.join();
  EXPECT_TRUE(entered.load());
  EXPECT_FALSE(CFRunLoopIsWaiting(mine));

  // With a source but no request, the run times out.
  Seen seen;
  CFMessagePortRef local = CFMessagePortCreateLocal(nullptr, record, nullptr, nullptr);
  CFRunLoopSourceRef src = CFMessagePortCreateRunLoopSource(local, 0);
  CFRunLoopAddSource(mine, src, kCFRunLoopDefaultMode);
  CFRunLoopAddSource(mine, src, kCFRunLoopDefaultMode);  // once is enough
  EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true));
  CFRunLoopRemoveSource(mine, src, kCFRunLoopDefaultMode);
  EXPECT_FALSE(CFRunLoopContainsSource(mine, src, kCFRunLoopDefaultMode));
  CFRelease(src);
  CFRelease(local);
}

// A stop made by a callback of a run that returns after that source: the
// run ends as it would, and the next run is not cut short.
TEST(RunLoop, AStopDuringARunEndsWithIt) {
  CFRunLoopRef mine = CFRunLoopGetCurrent();
  CFMessagePortRef stopping = CFMessagePortCreateLocal(
      "runloop-test-stopping",
      [](CFMessagePortRef, std::int32_t, const std::vector<std::uint8_t>&, void*) {
        CFRunLoopStop(CFRunLoopGetCurrent());
        return std::vector<std::uint8_t>{};
      },
      nullptr, nullptr);
  CFRunLoopSourceRef stoppingSrc = CFMessagePortCreateRunLoopSource(stopping, 1);
  CFRunLoopAddSource(mine, stoppingSrc, kCFRunLoopDefaultMode);
  CFMessagePortRef toStopping = CFMessagePortCreateRemote("runloop-test-stopping");
  std::thread([&] { CFMessagePortSendRequest(toStopping, 1, nullptr, 0.0, 0.0, nullptr, nullptr); }).join();
  EXPECT_EQ(kCFRunLoopRunHandledSource, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, true));
  EXPECT_EQ(kCFRunLoopRunTimedOut, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true));
  // Without returning after the source, the stop ends the run.
  std::thread([&] { CFMessagePortSendRequest(toStopping, 2, nullptr, 0.0, 0.0, nullptr, nullptr); }).join();
  EXPECT_EQ(kCFRunLoopRunStopped, CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10.0, false));
  CFRelease(toStopping);
  CFRunLoopRemoveSource(mine, stoppingSrc, kCFRunLoopDefaultMode);
  CFRelease(stoppingSrc);
  CFRelease(stopping);
}

}  // namespace

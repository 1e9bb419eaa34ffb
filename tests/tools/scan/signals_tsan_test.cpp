// The signals that cancel a scan: the handler only wakes a watcher thread,
// which has the cancel run on the thread that waits in its run loop.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/RunLoop.h"
#include "tools/scan/ScanSignals.h"

namespace {

TEST(ScanSignals, ASignalRunsTheCancelOnTheWaitingThread) {
  vxscan::ScanSignals signals;
  std::atomic<bool> ran{false};
  std::thread::id ranOn;
  vxscan::CancelOnSignal cancel([&] {
    ranOn = std::this_thread::get_id();
    ran = true;
  });
  // To the whole process, as a user's kill sends it.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  // Each run returns once the port's request was handled: no time slices.
  while (!ran) vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, 60, true);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(vxscan::CaughtSignal(), SIGTERM);
  EXPECT_STREQ(vxscan::SignalName(SIGTERM), "SIGTERM");
}

TEST(ScanSignals, AnIgnoredSignalStaysIgnored) {
  // nohup and background jobs ignore these; the tool keeps it so.
  signal(SIGHUP, SIG_IGN);
  const int earlier = vxscan::CaughtSignal();  // the first one caught stays
  {
    vxscan::ScanSignals signals;
    raise(SIGHUP);
    EXPECT_EQ(vxscan::CaughtSignal(), earlier);
  }
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace

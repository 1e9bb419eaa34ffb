#include "framework/support/ZQProgressTracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/framework/support/ProgressTestWindow.h"

namespace {

// Sessions run on this thread while the idle refresh thread runs; the reset
// stops and joins it without waiting out a slice.
TEST(ZQProgressTrackerThreads, SessionsRunWhileTheRefreshThreadRuns) {
  for (int round = 0; round < 3; ++round) {
    ZQProgressTracker::resetForTests();
    auto window = std::make_shared<FakeProgressWindow>();
    auto* tracker = ZQProgressTracker::shared_ZQProgressTracker();
    tracker->setWindow(window);
    int owners[8];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < until) {
      for (auto& o : owners) ZQProgressTracker::beginProgressSessionForOwner(&o);
      for (int v = 0; v <= 100; v += 10)
        for (auto& o : owners) ZQProgressTracker::setProgressValue(v, "step", &o);
      for (auto& o : owners) ZQProgressTracker::endProgressSessionForOwner(&o);
    }
    EXPECT_GE(tracker->refreshCount(), 1u);
    EXPECT_FALSE(window->visible);
  }
  const auto start = std::chrono::steady_clock::now();
  ZQProgressTracker::resetForTests();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Making the single instance is locked: threads asking at once get one.
TEST(ZQProgressTrackerThreads, OneInstanceForEveryThread) {
  ZQProgressTracker::resetForTests();
  std::vector<ZQProgressTracker*> seen(8);
  {
    std::vector<std::jthread> threads;
    for (auto& s : seen) threads.emplace_back([&s] { s = ZQProgressTracker::shared_ZQProgressTracker(); });
  }
  for (auto* s : seen) EXPECT_EQ(s, seen.front());
  ZQProgressTracker::resetForTests();
}

}  // namespace

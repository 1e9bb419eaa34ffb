/*
 * Three threads keep adding and removing observers while the main thread posts 200 notifications,
 * to expose races between delivery and removal. A last "done" post marks the end of the stream.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dbus/DistributedNotificationCenter.h"

using vxbus::DistributedNotificationCenter;

namespace {

// Observers come and go on other threads while the bus thread delivers; a
// removed observer is never called once removeObserver has returned.
TEST(DistributedNotificationThreads, ObserversChangeWhilePostsArrive) {
  if (!std::getenv("VX_PRIVATE_SESSION_BUS")) GTEST_SKIP() << "needs the private session bus of the test launcher";
  std::string error;
  auto center = DistributedNotificationCenter::Create(&error);
  auto poster = DistributedNotificationCenter::Create(&error);
  ASSERT_TRUE(center && poster) << error;

  std::mutex m;
  std::condition_variable cv;
  int last = 0;
  center->addObserver("done", [&](const std::string&, const auto&) {
    std::lock_guard<std::mutex> lock(m);
    last = 1;
    cv.notify_all();
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (int t = 0; t < 3; ++t)
    churn.emplace_back([&] {
      while (!stop) {
        // The handler holds its own share of the flag, so even a call that came too late would
        // read valid memory and fail the check instead of crashing.
        auto alive = std::make_shared<std::atomic<bool>>(true);
        std::uint64_t id = center->addObserver("tick", [alive](const std::string&, const auto&) {
          EXPECT_TRUE(alive->load());
        });
        center->removeObserver(id);
        // Cleared only after removeObserver has returned; from then on any call is an error.
        alive->store(false);
      }
    });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(poster->post("tick", std::nullopt, &error)) << error;
  ASSERT_TRUE(poster->post("done", std::nullopt, &error));
  {
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return last == 1; }));
  }
  // The threads loop until this is set, so it must come before the joins.
  stop = true;
  for (auto& t : churn) t.join();
}

}  // namespace

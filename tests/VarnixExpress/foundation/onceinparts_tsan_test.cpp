#include "VarnixExpress/foundation/OnceInParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

// Threads asking at once share the parts: each part is done once, and every
// thread returns only when all parts are done, whoever did them.
TEST(OnceInParts, EveryPartOnceAndEveryCallerSeesThemAll) {
  constexpr int kParts = 16, kThreads = 6;
  vxfound::OnceInParts once(kParts);
  std::vector<int> table(kParts * 1000, 0);
  std::atomic<int> runs[kParts] = {};
  std::latch go(kThreads);
  std::atomic<int> incomplete{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      go.arrive_and_wait();
      once.run([&](int part) {
        ++runs[part];
        for (int i = part * 1000; i < (part + 1) * 1000; ++i) table[i] = i + 1;
      });
      for (int i = 0; i < kParts * 1000; ++i)
        if (table[i] != i + 1) ++incomplete;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(incomplete.load(), 0);
  for (int p = 0; p < kParts; ++p) EXPECT_EQ(runs[p].load(), 1) << p;
  // Done: a later caller does nothing.
  once.run([&](int part) { ++runs[part]; });
  for (int p = 0; p < kParts; ++p) EXPECT_EQ(runs[p].load(), 1) << p;
}

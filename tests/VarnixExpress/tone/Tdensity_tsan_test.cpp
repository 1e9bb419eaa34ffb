#include "VarnixExpress/tone/Tdensity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Users on several threads create, build, read and drop the shared tables at
// once; the tables are built once per generation and never freed under a user.
TEST(TdensityThreads, ConcurrentUsersShareOneBuild) {
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&bad, t] {
      for (int round = 0; round < 40; ++round) {
        Tdensity user;
        if (!user.buildTables()) {
          ++bad;
          continue;
        }
        const unsigned short* toD = Tdensity::m_toDensity;
        const unsigned short* toR = Tdensity::m_toRadiance;
        const int v = 1 + (t * 977 + round * 131) % 65535;
        if (toD[65535] != 0 || toD[1] != 64417 || toR[0] != 65535) ++bad;
        if (toR[toD[v]] == 0 && v > 1) ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(Tdensity::m_refCount, 0);
  EXPECT_EQ(Tdensity::m_toDensity, nullptr);
}

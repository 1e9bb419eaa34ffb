// First use of the shared pipe tables from several threads at once: the
// warm-up, stages being made and direct askers race, each table is computed
// once and every thread reads it whole.
#include "VarnixExpress/pipes/PipeTableWarmUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "tests/VarnixExpress/pipes/PipeTableCases.h"

TEST(PipeTablesThreads, FirstUseFromManyThreadsAtOnce) {
  const auto cases = pipetables::cases();
  constexpr int kThreads = 6;
  std::latch go(kThreads + 1);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  std::vector<std::vector<pipetables::Table>> seen(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Tdensity user;
      go.arrive_and_wait();
      if (t % 2 == 0) {
        // A pipe's stages being made.
        cCollaborationDictionary dict;
        TremoveStandardGamma remove(&dict);
        TselDarkProcessing dark(&dict);
        Ttonemap srgb(Ttonemap::kFullMapEntries, GAMMA_SRGB);
        NoiseEst::SqrtTableInitialize();
        if (!remove.m_compositeMap || !dark.map()) ++bad;
      }
      // Every family, in an order of the thread's own.
      const int n = static_cast<int>(std::size(vxpipes::kPipeTableFamilies));
      for (int k = 0; k < n; ++k) vxpipes::ComputePipeTables(vxpipes::kPipeTableFamilies[(k + t) % n]);
      if (!Tdensity::buildTables()) ++bad;
      for (const auto& c : cases) seen[t].push_back(c.shared());
    });
  }
  go.arrive_and_wait();
  vxpipes::StartPipeTableWarmUp();
  for (auto& th : threads) th.join();
  vxpipes::JoinPipeTableWarmUp();
  EXPECT_EQ(bad.load(), 0);
  Tdensity user;
  ASSERT_TRUE(Tdensity::buildTables());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const pipetables::Table fresh = cases[i].fresh();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(seen[t][i] == fresh) << cases[i].name << " thread " << t;
  }
}

// The warm-up started and joined from two threads at once, while a stage
// asks for a table the warm-up is computing.
TEST(PipeTablesThreads, StartAndJoinRaceWithAStage) {
  std::latch go(3);
  std::thread starter([&] {
    go.arrive_and_wait();
    for (int i = 0; i < 5; ++i) {
      vxpipes::StartPipeTableWarmUp();
      vxpipes::JoinPipeTableWarmUp();
    }
  });
  std::thread joiner([&] {
    go.arrive_and_wait();
    for (int i = 0; i < 5; ++i) vxpipes::JoinPipeTableWarmUp();
  });
  go.arrive_and_wait();
  cCollaborationDictionary dict;
  TselDarkProcessing dark(&dict);
  starter.join();
  joiner.join();
  vxpipes::JoinPipeTableWarmUp();
  EXPECT_EQ(Tdensity::m_refCount, 0);
  pipetables::Table expected(Ttonemap::kFullMapEntries);
  TselDarkProcessing::drawCurve(0.0, 2.0, expected.data());
  EXPECT_TRUE(pipetables::of(dark.map()->map(), Ttonemap::kFullMapEntries) == expected);
}

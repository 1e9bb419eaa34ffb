/*
 * Checks how vxrows::ForSlices splits an index range into slices and runs them on several threads.
 * The tests cover the split itself, the cases that must stay on the calling thread, simultaneous
 * and nested calls, and a slice that throws. A scoped SliceThreadsFor sets the thread count before
 * the work starts, because the expected slicing depends on it.
 */
#include "VarnixExpress/foundation/RowWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/SliceThreads.h"

namespace {

// Every index of [0, count) is worked exactly once, in slices of at least
// the grain (but the last), whatever the split.
void expectCoveredOnce(std::size_t count, std::size_t grain) {
  std::vector<int> hits(count, 0);
  std::vector<std::size_t> lengths;
  std::mutex m;
  vxrows::ForSlices(count, grain, [&](std::size_t begin, std::size_t end) {
    // Slices must not overlap, so no two threads touch the same element and hits needs no lock.
    // The vector of lengths is shared by every slice and does need one.
    for (std::size_t i = begin; i < end; ++i) ++hits[i];
    std::lock_guard<std::mutex> lock(m);
    lengths.push_back(end - begin);
  });
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i], 1) << "index " << i << " of " << count;
  std::size_t shorter = 0;
  for (std::size_t n : lengths) shorter += n < grain ? 1 : 0;
  // One slice at most may fall below the grain. A lone slice may be that one, as when 7 indices
  // meet a grain of 64.
  EXPECT_LE(shorter, lengths.size() > 1 ? 1u : lengths.size());
  EXPECT_LE(lengths.size(), static_cast<std::size_t>(vxrows::SliceThreads()));
}

}  // namespace

TEST(RowWorkers, EveryIndexIsWorkedOnceWhateverTheSplit) {
  vxtest::SliceThreadsFor threads(6);
  for (std::size_t count : {1u, 2u, 7u, 64u, 1000u, 4097u})
    for (std::size_t grain : {1u, 3u, 64u, 5000u}) expectCoveredOnce(count, grain);
  vxrows::ForSlices(0, 1, [](std::size_t, std::size_t) { FAIL() << "nothing to work"; });
}

TEST(RowWorkers, SmallBlocksAndOneThreadStayOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  {
    vxtest::SliceThreadsFor threads(6);
    int calls = 0;
    // 150 indices cannot fill two slices of 100, so one call gets the whole range although six
    // threads are set. The plain int counter relies on that.
    vxrows::ForSlices(150, 100, [&](std::size_t b, std::size_t e) {
      ++calls;
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_EQ(b, 0u);
      EXPECT_EQ(e, 150u);
    });
    EXPECT_EQ(calls, 1);
  }
  vxtest::SliceThreadsFor one(1);
  int calls = 0;
  // A grain of 1 would allow many slices; here the thread count alone keeps the range whole.
  vxrows::ForSlices(100000, 1, [&](std::size_t, std::size_t) {
    ++calls;
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
  EXPECT_EQ(calls, 1);
}

// Several threads share the pool at once (as two pipes would), and a slice
// may share its own work out again: each call waits for its own slices only.
TEST(RowWorkers, ConcurrentAndNestedCallersEachGetTheirOwnResult) {
  vxtest::SliceThreadsFor threads(4);
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([t, &wrong] {
      for (int round = 0; round < 50; ++round) {
        std::vector<int> v(3000, -1);
        vxrows::ForSlices(30, 2, [&](std::size_t b, std::size_t e) {
          for (std::size_t row = b; row < e; ++row)
            vxrows::ForSlices(100, 10, [&](std::size_t x0, std::size_t x1) {
              // Rows of 100 fill the 3000 entries without overlap, and the caller's number marks
              // each value: caller 2, row 3, x 7 writes 200307 at index 307.
              for (std::size_t x = x0; x < x1; ++x) v[row * 100 + x] = t * 100000 + static_cast<int>(row * 100 + x);
            });
        });
        // An entry still at -1 here would mean that the outer call returned before its slices had
        // ended.
        for (std::size_t i = 0; i < v.size(); ++i)
          if (v[i] != t * 100000 + static_cast<int>(i)) ++wrong;
      }
    });
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(RowWorkers, AThrowingSliceReachesTheCallerAfterTheOthersEnded) {
  vxtest::SliceThreadsFor threads(4);
  std::atomic<int> finished{0};
  EXPECT_THROW(vxrows::ForSlices(400, 100,
                                 [&](std::size_t b, std::size_t) {
                                   // 400 indices at grain 100 on four threads make four slices;
                                   // the first throws and three are left to count.
                                   if (b == 0) throw std::runtime_error("slice failed");
                                   finished.fetch_add(1);
                                 }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 3);
  expectCoveredOnce(400, 100);  // the pool goes on working
}

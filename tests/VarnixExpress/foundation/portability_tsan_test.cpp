// Threaded checks of the critical sections and the per-thread conversion
// buffers; run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/Portability.h"

namespace {

// Initialized before the threads start and deleted after all have been joined, so no thread meets
// it in another state.
CRITICAL_SECTION gSection;
long gCounter = 0;  // guarded by gSection

// Enters depth + 1 times but adds only at the innermost level, so each call counts once.
void AddNested(int depth) {
  EnterCriticalSection(&gSection);
  if (depth > 0) {
    AddNested(depth - 1);  // re-entry by the holder must not block
  } else {
    ++gCounter;
  }
  LeaveCriticalSection(&gSection);
}

TEST(CriticalSectionThreads, ReentrantAndExclusive) {
  InitializeCriticalSection(&gSection);
  gCounter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      // Depths run from 0 to 3, mixing plain and nested entries. A lost update would leave the
      // total below 4000.
      for (int i = 0; i < 500; ++i) AddNested(i % 4);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(8 * 500, gCounter);
  DeleteCriticalSection(&gSection);
}

TEST(ConversionBuffers, EachThreadHasItsOwn) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &failures] {
      std::string mine = "thread-" + std::to_string(t);
      std::wstring wmine(mine.begin(), mine.end());
      const char* first = nullptr;
      for (int i = 0; i < 2000; ++i) {
        const char* n = W2A(wmine.c_str());
        const wchar_t* w = A2W(mine.c_str());
        if (!first) first = n;
        // Checked after both conversions: a moved buffer shows as a changed pointer, and another
        // thread writing into it as foreign text.
        if (n != first || mine != n || wmine != w) ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, failures.load());
}

TEST(ThreadIds, DistinctPerThread) {
  DWORD main = GetCurrentThreadId();
  std::atomic<DWORD> other{0};
  // The calling thread is still alive meanwhile, so its id cannot have been reused; the join makes
  // the stored id ready to read.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(main, other.load());
}

}  // namespace

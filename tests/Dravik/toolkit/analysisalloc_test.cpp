/*
 * Checks which sizes the analysis allocator refuses, and the switch that makes one chosen later
 * allocation fail. The switch is state shared by the plain, zeroed and buffer forms. Each armed
 * failure is therefore used up or reset before later steps count on memory.
 */
#include "Dravik/toolkit/AnalysisAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(AnalysisAlloc, FailsTheChosenAllocationOnce) {
  void* plain = AnalysisAlloc(10, 4);
  ASSERT_NE(plain, nullptr);
  AnalysisFree(plain);
  EXPECT_EQ(AnalysisAlloc(0, 4), nullptr);
  EXPECT_EQ(AnalysisAlloc(4, 0), nullptr);
  EXPECT_EQ(AnalysisAlloc(std::numeric_limits<std::size_t>::max() / 2, 3), nullptr);  // overflows

  // The count starts at the arming call and the failure happens once: with k = 2 the first buffer
  // is given, the second is null, and the third and fourth are given again.
  for (int k = 1; k <= 3; ++k) {
    FailAllocationForTests(k);
    for (int i = 1; i <= 4; ++i) {
      AnalysisBuffer<std::int32_t> b = MakeAnalysisBuffer<std::int32_t>(8);
      EXPECT_EQ(b == nullptr, i == k) << "k " << k << " allocation " << i;
    }
  }
  // Pending until the armed allocation is made.
  FailAllocationForTests(2);
  EXPECT_TRUE(AllocationFailurePendingForTests());
  EXPECT_NE(MakeAnalysisBuffer<char>(1), nullptr);
  EXPECT_TRUE(AllocationFailurePendingForTests());
  EXPECT_EQ(MakeAnalysisBuffer<char>(1), nullptr);
  EXPECT_FALSE(AllocationFailurePendingForTests());
  FailAllocationForTests(2);
  ResetAllocationFailureForTests();
  EXPECT_FALSE(AllocationFailurePendingForTests());
  EXPECT_NE(MakeAnalysisBuffer<char>(1), nullptr);
  EXPECT_NE(MakeAnalysisBuffer<char>(1), nullptr);
  // Zero arms nothing, so the next allocation succeeds.
  FailAllocationForTests(0);
  EXPECT_NE(MakeAnalysisBuffer<char>(1), nullptr);
  AnalysisFree(nullptr);
}

// The zeroed form: zeroes, the same refusals, and it counts among the
// allocations a test makes fail.
TEST(AnalysisAlloc, ZeroedBlocksCountAmongTheAllocations) {
  auto* block = static_cast<std::uint16_t*>(AnalysisAllocZeroed(1 << 20, sizeof(std::uint16_t)));
  ASSERT_NE(block, nullptr);
  // One element in 4093 is sampled, which makes 257 checks over the block instead of more than a
  // million.
  for (int i = 0; i < 1 << 20; i += 4093) EXPECT_EQ(block[i], 0) << i;
  AnalysisFree(block);
  EXPECT_EQ(AnalysisAllocZeroed(0, 4), nullptr);
  EXPECT_EQ(AnalysisAllocZeroed(std::numeric_limits<std::size_t>::max() / 2, 3), nullptr);
  FailAllocationForTests(2);
  AnalysisBuffer<char> first = MakeAnalysisBuffer<char>(1);
  // This is the second allocation after arming, so the zeroed form must be the one that gets null.
  void* second = AnalysisAllocZeroed(8, 8);
  AnalysisBuffer<char> third = MakeAnalysisBuffer<char>(1);
  ResetAllocationFailureForTests();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
}

}  // namespace

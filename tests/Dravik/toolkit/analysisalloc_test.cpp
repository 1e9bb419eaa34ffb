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

  for (int k = 1; k <= 3; ++k) {
    FailAllocationForTests(k);
    for (int i = 1; i <= 4; ++i) {
      AnalysisBuffer<std::int32_t> b = MakeAnalysisBuffer<std::int32_t>(8);
      EXPECT_EQ(b == nullptr, i == k) << "k " << k << " allocation " << i;
    }
  }
  FailAllocationForTests(2);
  ResetAllocationFailureForTests();
  EXPECT_NE(MakeAnalysisBuffer<char>(1), nullptr);
  EXPECT_NE(MakeAnalysisBuffer<char>(1), nullptr);
  FailAllocationForTests(0);
  EXPECT_NE(MakeAnalysisBuffer<char>(1), nullptr);
  AnalysisFree(nullptr);
}

}  // namespace

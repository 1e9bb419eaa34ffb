// The read epoch on one thread, step by step: what waits while which
// readers are inside, and that everything handed over is freed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "VarnixExpress/foundation/ReadEpoch.h"

namespace {

// An object that notes its freeing.
struct Counted : cRetired {
  explicit Counted(int* freed) : freed(freed) {}
  int* freed;
};

void disposeCounted(cRetired* r) {
  auto* c = static_cast<Counted*>(r);
  ++*c->freed;
  delete c;
}

struct ReadEpochTest : ::testing::Test {
  void retire(int n = 1) {
    for (int k = 0; k < n; ++k) epoch.retire(new Counted(&freed), disposeCounted);
    epoch.reclaim();
  }
  cReadEpoch epoch;
  int freed = 0;
};

TEST_F(ReadEpochTest, WithNoReaderObjectsGoAtOnce) {
  retire(3);
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(epoch.retiredCount(), 0u);
  epoch.reclaim();  // nothing to do
  EXPECT_EQ(freed, 3);
}

TEST_F(ReadEpochTest, ObjectsWaitForTheReadersThatWereInside) {
  const std::uint32_t a = epoch.enter();
  retire(2);
  EXPECT_EQ(freed, 0);
  // A reader entering after the unlink does not hold the objects back.
  const std::uint32_t b = epoch.enter();
  epoch.leave(a);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(epoch.retiredCount(), 0u);
  // ... but holds back what is handed over while it is inside.
  retire();
  EXPECT_EQ(epoch.retiredCount(), 1u);
  epoch.leave(b);
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(epoch.retiredCount(), 0u);
}

TEST_F(ReadEpochTest, NestedSectionsOfOneThread) {
  const std::uint32_t outer = epoch.enter();
  retire();
  const std::uint32_t inner = epoch.enter();
  retire();
  epoch.leave(inner);
  EXPECT_EQ(freed, 0);  // the outer section may hold both
  epoch.leave(outer);
  EXPECT_EQ(freed, 2);
}

// Readers that overlap so that some reader is always inside: the objects do
// not pile up, since each goes once the readers that were inside at its
// handing over have left.
TEST_F(ReadEpochTest, OverlappingReadersNeverAllOutStillFreeEverything) {
  std::uint32_t inside = epoch.enter();
  std::size_t most = 0;
  for (int round = 0; round < 10000; ++round) {
    const std::uint32_t next = epoch.enter();
    retire(3);  // two readers inside
    most = std::max(most, epoch.retiredCount());
    epoch.leave(inside);
    inside = next;
  }
  EXPECT_LE(most, 6u);  // this round's and the last one's
  epoch.leave(inside);
  EXPECT_EQ(epoch.retiredCount(), 0u);
  EXPECT_EQ(freed, 30000);
}

TEST(ReadEpoch, WhatStillWaitsGoesWithTheEpoch) {
  int freed = 0;
  {
    cReadEpoch epoch;
    const std::uint32_t reader = epoch.enter();
    for (int k = 0; k < 5; ++k) epoch.retire(new Counted(&freed), disposeCounted);
    epoch.reclaim();
    epoch.leave(reader);  // the last reader out frees them
    EXPECT_EQ(freed, 5);
    epoch.retire(new Counted(&freed), disposeCounted);  // handed over, no reclaim called
  }
  EXPECT_EQ(freed, 6);
}

}  // namespace

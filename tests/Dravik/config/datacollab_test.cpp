// The analysis parameter table: 32-bit values, whole-slot pointers, bounds
// and the one-time clearing.
#include <gtest/gtest.h>

#include <cstdint>

#include "Dravik/config/DataCollab.h"

namespace {

class DataCollabTest : public ::testing::Test {
 protected:
  // The table is shared by every object and the free functions, so stored values and the spent
  // one-time clearing would otherwise carry over from one test to the next.
  void SetUp() override { cDataCollab::ResetForTests(); }
  void TearDown() override { cDataCollab::ResetForTests(); }
};

TEST_F(DataCollabTest, ValuesAreSignExtendedAndReadAsLow32Bits) {
  cDataCollab table;
  table.CoPutValue(3, -5);
  EXPECT_EQ(table.CoGetValue(3), -5);
  EXPECT_EQ(table.CoGetPtr(3), -5LL);

  table.CoPutPtr(4, 0x123456789ALL);
  EXPECT_EQ(table.CoGetPtr(4), 0x123456789ALL);
  EXPECT_EQ(table.CoGetValue(4), 0x3456789A);
  // The low word 0xFFFFFFFE has its sign bit set, so it reads as -2 although the whole slot holds
  // a positive number.
  table.CoPutPtr(5, 0x00000001FFFFFFFELL);
  EXPECT_EQ(table.CoGetValue(5), -2);

  // Free and member forms reach the same table.
  CoPutValue(99, 77);
  EXPECT_EQ(cDataCollab::CoGetValue(99), 77);
  EXPECT_EQ(CoGetValue(3), -5);

  int x = 0;
  table.CoPutPtr(37, reinterpret_cast<long long>(&x));
  EXPECT_EQ(reinterpret_cast<int*>(table.CoGetPtr(37)), &x);
}

TEST_F(DataCollabTest, SlotsOutsideTheTableReadZeroAndIgnoreWrites) {
  cDataCollab table;
  // Slot k holds k + 1, never zero, so a rejected write that altered a slot shows up in the last
  // loop.
  for (int slot = 0; slot < cDataCollab::kSlotCount; ++slot) table.CoPutValue(slot, slot + 1);
  // Slot 99 is still usable, which makes 100 the first index past the end.
  for (int slot : {-1, 100, 101, -1000, 1 << 30}) {
    CoPutValue(slot, 5);
    table.CoPutPtr(slot, 0x7FFFFFFFFFFFLL);
    EXPECT_EQ(CoGetValue(slot), 0) << slot;
    EXPECT_EQ(table.CoGetValue(slot), 0) << slot;
    EXPECT_EQ(table.CoGetPtr(slot), 0) << slot;
  }
  for (int slot = 0; slot < cDataCollab::kSlotCount; ++slot) EXPECT_EQ(CoGetValue(slot), slot + 1) << slot;
}

TEST_F(DataCollabTest, ConstructionClearsOnlyTheFirstTimeInitAlways) {
  CoPutValue(10, 1);  // before anything initialised the table
  cDataCollab first;
  EXPECT_EQ(CoGetValue(10), 0);
  CoPutValue(10, 2);
  // The first object used up the clearing, so this one must leave the 2 in place.
  cDataCollab second;
  EXPECT_EQ(CoGetValue(10), 2);
  cDataCollab::Init();
  EXPECT_EQ(CoGetValue(10), 0);
}

}  // namespace

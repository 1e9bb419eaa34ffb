/*
 * Checks a map of fixed size from int keys to untyped pointers, both directly and through an
 * iterator bound to it. Regular entries have positions 0 to 4095, and position 4096 is one extra
 * overflow entry. An entry keeps its position while other keys come and go, so the tests check
 * positions as well as contents.
 */
#include "VarnixExpress/foundation/TassociativeContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes a pointer value for comparison only; the tests do not dereference it, so no object has to
// exist.
void* P(std::intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(TassociativeContainer, EmptyContainer) {
  auto c = std::make_unique<TassociativeContainer>();
  EXPECT_EQ(0, c->count());
  // An empty container answers with the last regular position, not with a negative marker.
  EXPECT_EQ(4095, c->first());
  // Starts non-null to prove that a failed lookup clears the output.
  void* o = P(1);
  EXPECT_FALSE(c->findObject(7, o));
  EXPECT_EQ(nullptr, o);
  short idx = -1;
  EXPECT_FALSE(c->ordinality(7, idx));
}

TEST(TassociativeContainer, SetReplaceDeleteAndReuse) {
  auto c = std::make_unique<TassociativeContainer>();
  c->setObject(5, P(50));
  c->setObject(7, P(70));
  c->setObject(7, P(71));
  EXPECT_EQ(2, c->count());
  void* o = nullptr;
  ASSERT_TRUE(c->findObject(7, o));
  EXPECT_EQ(P(71), o);
  short idx = -1;
  ASSERT_TRUE(c->ordinality(7, idx));
  EXPECT_EQ(1, idx);

  c->deleteKey(5);  // frees entry 0
  EXPECT_FALSE(c->findObject(5, o));
  c->setObject(9, P(90));
  short pos = 0;
  int key = 0;
  EXPECT_TRUE(c->next(pos, key, o));
  EXPECT_EQ(9, key);  // landed in the lowest free entry
  EXPECT_EQ(P(90), o);
  ASSERT_TRUE(c->ordinality(7, idx));
  EXPECT_EQ(1, idx);
}

TEST(TassociativeContainer, IterationAndCircularIteration) {
  auto c = std::make_unique<TassociativeContainer>();
  for (int k = 0; k <= 10; ++k) c->setObject(k, P(k + 100));
  for (int k = 0; k <= 10; ++k)
    if (k != 3 && k != 10) c->deleteKey(k);
  // Key k was stored at position k, so deleting 0 to 2 moves the first used position to 3.
  ASSERT_EQ(3, c->first());

  TassociativeContainerIterator it(*c);
  int key = 0;
  void* o = nullptr;
  ASSERT_TRUE(it.next(key, o));
  EXPECT_EQ(3, key);
  EXPECT_EQ(P(103), o);
  ASSERT_TRUE(it.next(key, o));
  EXPECT_EQ(10, key);
  EXPECT_FALSE(it.next(key, o));  // the end: a free entry
  ASSERT_TRUE(it.nextCircular(key, o));
  EXPECT_EQ(3, key);
  ASSERT_TRUE(it.nextCircular(key, o));
  EXPECT_EQ(10, key);
  ASSERT_TRUE(it.nextCircular(key, o));
  EXPECT_EQ(3, key);
  it.first();
  ASSERT_TRUE(it.next(key, o));
  EXPECT_EQ(3, key);

  auto empty = std::make_unique<TassociativeContainer>();
  TassociativeContainerIterator none(*empty);
  // With no used entry the wrap-around has to give up instead of circling forever.
  EXPECT_FALSE(none.nextCircular(key, o));
  EXPECT_FALSE(none.next(key, o));
}

TEST(TassociativeContainer, FullTableSpillsIntoTheOverflowEntry) {
  auto c = std::make_unique<TassociativeContainer>();
  for (int k = 0; k < 4096; ++k) c->setObject(k + 1000, P(k + 1));
  EXPECT_EQ(4096, c->count());
  // No regular entry is free, so this lands in position 4096 and count() stays the same.
  c->setObject(1, P(0x4097));
  c->setObject(2, P(0x4098));
  EXPECT_EQ(4096, c->count());
  short pos = 4096;
  int key = 0;
  void* o = nullptr;
  EXPECT_FALSE(c->next(pos, key, o));  // never counted as used
  EXPECT_EQ(2, key);                   // the 4098th replaced the 4097th
  EXPECT_EQ(P(0x4098), o);
  EXPECT_EQ(4096, pos);

  // A walk over the full table ends (the overflow entry stops it).
  TassociativeContainerIterator it(*c);
  int visited = 0;
  while (it.next(key, o)) ++visited;
  EXPECT_EQ(4096, visited);

  // An existing key is still replaced in place.
  c->setObject(1000, P(7));
  ASSERT_TRUE(c->findObject(1000, o));
  EXPECT_EQ(P(7), o);
}

TEST(TassociativeContainer, OutOfRangePositionIsHarmless) {
  auto c = std::make_unique<TassociativeContainer>();
  short pos = -5;
  int key = 1;
  void* o = P(1);
  EXPECT_FALSE(c->next(pos, key, o));
  // A negative position is moved to the overflow position.
  EXPECT_EQ(4096, pos);
}

}  // namespace

/*
 * Stores key and pointer pairs in three parallel arrays, where a used flag, not the key or pointer
 * value, decides whether an entry counts. Lookups scan from entry 0, and deletion leaves a hole
 * that a later insertion fills, so walk order is slot order rather than insertion order. The
 * iterator holds only a reference and a position; each step is done by the container's own next.
 */
#include "VarnixExpress/foundation/TassociativeContainer.h"

#include <cstring>

TassociativeContainer::TassociativeContainer() {
  std::memset(keys_, 0, sizeof keys_);
  for (void*& o : objects_) o = nullptr;
  std::memset(used_, 0, sizeof used_);
}

int TassociativeContainer::count() const {
  int n = 0;
  for (int i = 0; i < kEntries; ++i) n += used_[i] ? 1 : 0;
  return n;
}

short TassociativeContainer::first() const {
  for (int i = 0; i < kEntries - 1; ++i)
    if (used_[i]) return static_cast<short>(i);
  return kEntries - 1;
}

// The result describes the entry just read, not whether another follows. With an empty table
// first() gives 4095, which is unused, so the first call already returns false.
bool TassociativeContainer::next(short& position, int& key, void*& object) const {
  if (position < 0 || position > kOverflow) {
    position = kOverflow;
    key = 0;
    object = nullptr;
    return false;
  }
  key = keys_[position];
  object = objects_[position];
  bool used = used_[position] != 0;
  int p = position + 1;
  while (p < kEntries && !used_[p]) ++p;
  position = static_cast<short>(p < kEntries ? p : kOverflow);
  return used;
}

bool TassociativeContainer::findObject(int key, void*& object) const {
  for (int i = 0; i < kEntries; ++i) {
    if (used_[i] && keys_[i] == key) {
      object = objects_[i];
      return true;
    }
  }
  object = nullptr;
  return false;
}

// With entries 0, 2 and 5 used and the key in entry 5, index becomes 2. If the key is absent,
// index is left untouched.
bool TassociativeContainer::ordinality(int key, short& index) const {
  short before = 0;
  for (int i = 0; i < kEntries; ++i) {
    if (!used_[i]) continue;
    if (keys_[i] == key) {
      index = before;
      return true;
    }
    ++before;
  }
  return false;
}

void TassociativeContainer::setObject(int key, void* object) {
  // The first hole is only remembered, because the key may sit further on; filling it at once
  // could store the key twice.
  int free = -1;
  for (int i = 0; i < kEntries; ++i) {
    if (used_[i]) {
      if (keys_[i] == key) {
        objects_[i] = object;
        return;
      }
    } else if (free < 0) {
      free = i;
    }
  }
  int slot = free >= 0 ? free : kOverflow;
  keys_[slot] = key;
  objects_[slot] = object;
  if (free >= 0) used_[slot] = 1;
}

void TassociativeContainer::deleteKey(int key) {
  for (int i = 0; i <= kOverflow; ++i) {
    // The overflow entry never carries a used flag, so it is matched by key alone.
    if (keys_[i] == key && (used_[i] || i == kOverflow)) {
      keys_[i] = 0;
      objects_[i] = nullptr;
      used_[i] = 0;
    }
  }
}

TassociativeContainerIterator::TassociativeContainerIterator(TassociativeContainer& container)
    : container_(container), position_(container.first()) {}

void TassociativeContainerIterator::first() { position_ = container_.first(); }

bool TassociativeContainerIterator::next(int& key, void*& object) { return container_.next(position_, key, object); }

bool TassociativeContainerIterator::nextCircular(int& key, void*& object) {
  short probe = position_;
  int k;
  void* o;
  // Look at the entry without moving: a free entry means the end was reached.
  if (!container_.next(probe, k, o)) position_ = container_.first();
  return container_.next(position_, key, object);
}

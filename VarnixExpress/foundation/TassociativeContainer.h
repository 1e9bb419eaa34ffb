// A fixed table mapping integer keys (image ids and the like) to untyped
// object pointers, with no allocation after construction. The container
// never owns the objects.
//
// Entries 0..4095 form the table; entry 4096 is an overflow entry that only
// receives a key and object when the table is full (it is never marked
// used, so lookups and walks do not see it).
#pragma once

#include <cstdint>

class TassociativeContainer {
 public:
  static constexpr int kEntries = 4096;
  static constexpr int kOverflow = 4096;

  TassociativeContainer();

  // Number of used entries among 0..4095.
  int count() const;
  // Index of the first used entry among 0..4094; 4095 when there is none.
  short first() const;
  // The key and object at `position` and whether that entry is used;
  // `position` moves to the next used entry below 4096, or to 4096.
  bool next(short& position, int& key, void*& object) const;
  bool findObject(int key, void*& object) const;
  // Number of used entries before the first one holding `key`.
  bool ordinality(int key, short& index) const;
  void setObject(int key, void* object);
  void deleteKey(int key);

 private:
  std::int32_t keys_[kEntries + 1];
  void* objects_[kEntries + 1];
  std::uint8_t used_[kEntries + 1];
};

class TassociativeContainerIterator {
 public:
  explicit TassociativeContainerIterator(TassociativeContainer& container);
  void first();
  bool next(int& key, void*& object);
  // As next; when the end is reached, starts again at the first entry and
  // returns that one instead.
  bool nextCircular(int& key, void*& object);

 private:
  TassociativeContainer& container_;
  std::int16_t position_;
};

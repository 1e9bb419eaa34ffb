// The skew counter of every pixel offset a pair of sampled pixels can have,
// worked out the first time the offset turns up and kept: the skew
// estimates of one analysis count millions of pairs over a few hundred
// thousand distinct offsets, each of which would otherwise cost an atan.
// Several threads may count pairs through one table at once: an entry is
// read and written whole (relaxed atomically), and two threads that meet
// an unknown offset together both store the one counter it has.
#pragma once

#include <atomic>
#include <cstddef>

#include "Dravik/toolkit/AnalysisAlloc.h"

namespace layout {

class PairBinTable {
 public:
  // Room for every offset of two pixels of a width × height map: |dx| below
  // the width, 0 <= dy below the height. What the table already knows is
  // kept while it is large enough; a larger map gets a new, empty table.
  // -1 when the memory is not there (the table then holds nothing).
  int Reserve(int width, int height);

  // The counter of the pair offset (dx, dy), as PairAngleBin gives it: -1
  // when the direction falls outside the histogram. The offset must lie in
  // the reserved room. Row(dy) serves every offset of one dy.
  unsigned short* Row(int dy) {
    return m_entries.get() + static_cast<std::size_t>(dy) * m_columns + static_cast<std::size_t>(m_centre);
  }
  static int Bin(unsigned short* row, int dx, int dy) {
    std::atomic_ref<unsigned short> entry(row[dx]);
    unsigned short value = entry.load(std::memory_order_relaxed);
    if (value == 0) {
      value = Work(dx, dy);
      entry.store(value, std::memory_order_relaxed);
    }
    return static_cast<int>(value) - kStored;
  }
  int Bin(int dx, int dy) { return Bin(Row(dy), dx, dy); }

  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  // An entry holds the counter plus kStored, so that a zeroed table knows
  // nothing and needs no filling.
  static constexpr int kStored = 2;
  static unsigned short Work(int dx, int dy);

  AnalysisBuffer<unsigned short> m_entries;
  int m_width = 0, m_height = 0, m_centre = 0;
  std::size_t m_columns = 0;
};

}  // namespace layout

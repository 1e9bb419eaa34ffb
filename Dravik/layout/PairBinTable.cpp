/*
 * Sizes the offset table and computes its entries on demand. Reserve must come before lookups and
 * must not run alongside them, since growing replaces the memory behind row pointers.
 */
#include "Dravik/layout/PairBinTable.h"

#include "Dravik/layout/SkewHistogram.h"

namespace layout {

int PairBinTable::Reserve(int width, int height) {
  if (width < 1 || height < 1) return 0;
  if (m_entries && width <= m_width && height <= m_height) return 0;
  // Neither side shrinks: a 100 × 50 table asked for 60 × 80 becomes 100 × 80.
  const int w = width > m_width ? width : m_width, h = height > m_height ? height : m_height;
  const std::size_t columns = 2 * static_cast<std::size_t>(w) - 1;
  m_entries.reset(static_cast<unsigned short*>(AnalysisAllocZeroed(columns * static_cast<std::size_t>(h),
                                                                   sizeof(unsigned short))));
  if (!m_entries) {
    m_width = m_height = m_centre = 0;
    m_columns = 0;
    return -1;
  }
  m_width = w;
  m_height = h;
  m_centre = w - 1;
  m_columns = columns;
  return 0;
}

// A counter of -1 is stored as 1, leaving 0 for unknown.
unsigned short PairBinTable::Work(int dx, int dy) {
  return static_cast<unsigned short>(PairAngleBin(dx, dy) + kStored);
}

}  // namespace layout

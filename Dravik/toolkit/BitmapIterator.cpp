/*
 * Walks the pixels of a rectangle in a 24-bit image, forward or backward, and counts their
 * luminance into a histogram. The row and column iterators turn one side of the rectangle into
 * start and stop positions, and the base class steps between them and turns a position plus a line
 * into an address. An inner iterator reads its line from the outer one at each dereference, so
 * stepping the outer moves the inner along, and the outer must outlive it.
 */
#include "Dravik/toolkit/BitmapIterator.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// A zero length falls back to the rectangle's own side, at least 0. Bounds are checked only when
// both lengths were given as positive.
BitmapIterator::BitmapIterator(unsigned char* image, tagRECT r, int forward, int rowLength, int columnLength,
                               BitmapIterator* outer, int fixed)
    : m_image(image),
      m_rowLength(rowLength != 0 ? rowLength : std::max(r.right - r.left, 0)),
      m_columnLength(columnLength != 0 ? columnLength : std::max(r.bottom - r.top, 0)),
      m_forward(forward),
      m_rect(r),
      m_outer(outer),
      m_fixed(fixed),
      m_bounded(rowLength > 0 && columnLength > 0) {}

// For low 10 and high 14 a forward walk visits 10 to 13 and a backward one 14 to 11. If high is
// below low, both ends become low and nothing is visited.
int BitmapIterator::First(int low, int high) const { return m_forward ? low : std::max(low, high); }

int BitmapIterator::Last(int low, int high) const { return m_forward ? std::max(low, high) : low; }

unsigned char* BitmapIterator::Pixel(int x, int y) const {
  if (!m_image) return nullptr;
  if (m_bounded && (x < 0 || y < 0 || x >= m_rowLength || y >= m_columnLength)) return nullptr;
  // Rows are taken as packed, 3 × m_rowLength bytes each; the 64-bit arithmetic keeps large
  // offsets from overflowing int.
  return m_image + 3 * (static_cast<std::int64_t>(x) + static_cast<std::int64_t>(y) * m_rowLength);
}

void BitmapIterator::operator++(int) {
  const int stop = end();
  if (m_position == stop) return;
  m_position += m_forward ? 1 : -1;
}

BitmapIterator& BitmapIterator::operator+=(int n) {
  for (int i = 0; i < n && m_position != end(); ++i) (*this)++;
  return *this;
}

BitmapRowIterator::BitmapRowIterator(unsigned char* image, int row, tagRECT r, int forward, int rowLength,
                                     int columnLength)
    : BitmapIterator(image, r, forward, rowLength, columnLength, nullptr, row) {
  // begin() is pure virtual in the base, so the start can be set only here, where the override is
  // in force.
  m_position = begin();
}

BitmapRowIterator::BitmapRowIterator(unsigned char* image, BitmapIterator* outer, tagRECT r, int forward, int rowLength,
                                     int columnLength)
    : BitmapIterator(image, r, forward, rowLength, columnLength, outer, 0) {
  m_position = begin();
}

BitmapColumnIterator::BitmapColumnIterator(unsigned char* image, int column, tagRECT r, int forward, int rowLength,
                                           int columnLength)
    : BitmapIterator(image, r, forward, rowLength, columnLength, nullptr, column) {
  m_position = begin();
}

BitmapColumnIterator::BitmapColumnIterator(unsigned char* image, BitmapIterator* outer, tagRECT r, int forward,
                                           int rowLength, int columnLength)
    : BitmapIterator(image, r, forward, rowLength, columnLength, outer, 0) {
  m_position = begin();
}

void ComputeRegionStats(BitmapIterator& outer, BitmapIterator& inner, CHistogram& hist) {
  // Counted here first, then added a bin at a time: the histogram's sums
  // are of whole numbers, exact in doubles, so they come out the same.
  std::uint64_t counts[256] = {};
  for (outer.Restart(); outer.Position() != outer.end(); outer++) {
    // The inner walk stands at its end after each line, so it has to be restarted for the next.
    for (inner.Restart(); inner.Position() != inner.end(); inner++) {
      const unsigned char* p = *inner;
      if (!p) continue;
      const int lum = static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
      ++counts[lum & 0xFF];
    }
  }
  for (int bin = 0; bin < 256; ++bin)
    for (std::uint64_t left = counts[bin]; left > 0;) {
      // IncrementCount takes an int, so a larger count is handed over in portions.
      const int n = static_cast<int>(std::min<std::uint64_t>(left, std::numeric_limits<int>::max()));
      hist.IncrementCount(bin, n);
      left -= static_cast<std::uint64_t>(n);
    }
}

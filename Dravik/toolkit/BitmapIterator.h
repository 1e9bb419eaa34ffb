// Iterators over a rectangle of a 24-bit image, row by row or column by
// column, and the luminance histogram of a rectangle walked with them.
//
// Positions are pixel coordinates; pixel (x, y) lies at image start +
// 3 × (x + y × row length). A new iterator stands at begin(); a walk stops
// when the position equals end(), which is therefore not visited: a forward
// walk covers left ≤ x < right (top ≤ y < bottom), a backward one right down
// to left + 1. An inverted rectangle is empty: end() equals begin().
#pragma once

#include "Dravik/toolkit/Statistics.h"
#include "VarnixExpress/foundation/WinTypes.h"

class BitmapIterator {
 public:
  virtual ~BitmapIterator() = default;

  // The address of the current pixel; null when an explicitly given row or
  // column length puts the pixel outside the image.
  virtual unsigned char* operator*() = 0;
  // One step toward end(); none once there.
  virtual void operator++(int);
  virtual int begin() = 0;
  virtual int end() = 0;
  // n steps toward end(), stopping there.
  BitmapIterator& operator+=(int n);

  int Position() const { return m_position; }
  // Back to begin().
  void Restart() { m_position = begin(); }

 protected:
  BitmapIterator(unsigned char* image, tagRECT r, int forward, int rowLength, int columnLength, BitmapIterator* outer,
                 int fixed);
  // The first and last-plus-one positions of the walk along [low, high).
  int First(int low, int high) const;
  int Last(int low, int high) const;
  unsigned char* Pixel(int x, int y) const;
  // The row or column the walk follows.
  int Line() const { return m_outer ? m_outer->Position() : m_fixed; }

  unsigned char* m_image;
  int m_rowLength;
  int m_columnLength;
  int m_position = 0;
  int m_forward;
  tagRECT m_rect;
  BitmapIterator* m_outer;
  int m_fixed;
  bool m_bounded;  // the image's size was given
};

class BitmapRowIterator : public BitmapIterator {
 public:
  // Walks x along `row`.
  BitmapRowIterator(unsigned char* image, int row, tagRECT r, int forward = 1, int rowLength = 0, int columnLength = 0);
  // Walks x along the row at the outer iterator's current position.
  BitmapRowIterator(unsigned char* image, BitmapIterator* outer, tagRECT r, int forward = 1, int rowLength = 0,
                    int columnLength = 0);

  unsigned char* operator*() override { return Pixel(m_position, Line()); }
  int begin() override { return First(m_rect.left, m_rect.right); }
  int end() override { return Last(m_rect.left, m_rect.right); }
};

class BitmapColumnIterator : public BitmapIterator {
 public:
  // Walks y down `column`.
  BitmapColumnIterator(unsigned char* image, int column, tagRECT r, int forward = 1, int rowLength = 0,
                       int columnLength = 0);
  // Walks y down the column at the outer iterator's current position.
  BitmapColumnIterator(unsigned char* image, BitmapIterator* outer, tagRECT r, int forward = 1, int rowLength = 0,
                       int columnLength = 0);

  unsigned char* operator*() override { return Pixel(Line(), m_position); }
  int begin() override { return First(m_rect.top, m_rect.bottom); }
  int end() override { return Last(m_rect.top, m_rect.bottom); }
};

// For every position of `outer` from its begin up to its end, `inner` runs
// from its begin up to its end; each pixel (R, G, B) adds 1 to the bin of
// the low 8 bits of its luminance (int)(0.299 R + 0.587 G + 0.114 B). Pixels
// outside the image are skipped.
void ComputeRegionStats(BitmapIterator& outer, BitmapIterator& inner, CHistogram& hist);

/*
 * Checks the iterators that walk a row or a column of a rectangle in an image, and the luminance
 * histogram that ComputeRegionStats gathers from a pair of them. An iterator holds one coordinate
 * fixed, as a number or by following another iterator, and steps along the other; dereferencing it
 * gives the address of a 3-byte pixel. A walk includes the edge it starts from and excludes the
 * edge it ends at, in both directions. An inner iterator has to be restarted for each step of the
 * outer one.
 */
#include "Dravik/toolkit/BitmapIterator.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

// The iterator is left at its end, which the caller relies on when it tests a further step.
std::vector<int> Walk(BitmapIterator& it) {
  std::vector<int> seen;
  for (; it.Position() != it.end(); it++) seen.push_back(it.Position());
  return seen;
}

// Both ends are included, and `to` must be a whole number of steps from `from`, or the loop would
// run past it.
std::vector<int> Range(int from, int to, int step) {
  std::vector<int> out;
  for (int v = from; v != to + step; v += step) out.push_back(v);
  return out;
}

TEST(BitmapIterator, WalksStopBeforeTheEnd) {
  unsigned char image[3 * 40 * 40] = {};
  const tagRECT r{10, 5, 20, 30};
  BitmapRowIterator forward(image, 7, r, 1, 40, 40);
  EXPECT_EQ(forward.begin(), 10);
  EXPECT_EQ(forward.end(), 20);
  EXPECT_EQ(Walk(forward), Range(10, 19, 1));
  forward++;  // no step once at the end
  EXPECT_EQ(forward.Position(), 20);

  // A backward walk starts on the right edge itself, so it visits 20 and stops before 10, whereas
  // the forward walk visits 10 and stops before 20.
  BitmapRowIterator backward(image, 7, r, 0, 40, 40);
  EXPECT_EQ(Walk(backward), Range(20, 11, -1));

  BitmapColumnIterator down(image, 3, r, 1, 40, 40);
  EXPECT_EQ(Walk(down), Range(5, 29, 1));
  BitmapColumnIterator up(image, 3, r, 0, 40, 40);
  EXPECT_EQ(Walk(up), Range(30, 6, -1));

  BitmapRowIterator jump(image, 7, r, 1, 40, 40);
  jump += 5;
  EXPECT_EQ(jump.Position(), 15);  // 5 before its end
  // A jump past the end is cut off at the end: from 15 a step of 100 lands on 20. The upward
  // iterator below likewise stops at the top edge, 5.
  jump += 100;
  EXPECT_EQ(jump.Position(), 20);
  BitmapColumnIterator jumpUp(image, 3, r, 0, 40, 40);
  jumpUp += 100;
  EXPECT_EQ(jumpUp.Position(), 5);
}

TEST(BitmapIterator, InvertedOrEmptyRectangleVisitsNothing) {
  unsigned char image[3 * 10 * 10] = {};
  // The first rectangle is inverted in x, the second is empty and the third is inverted in y. One
  // empty axis is enough to keep the histogram at 0, while the single walks are checked only along
  // the axis that is empty.
  for (const tagRECT r : {tagRECT{6, 2, 3, 8}, tagRECT{4, 4, 4, 4}, tagRECT{2, 9, 8, 1}}) {
    for (int forward : {0, 1}) {
      BitmapRowIterator row(image, 1, r, forward, 10, 10);
      BitmapColumnIterator column(image, &row, r, forward, 10, 10);
      CHistogram h;
      ComputeRegionStats(row, column, h);
      EXPECT_EQ(h.Total(), 0.0);
      BitmapRowIterator plain(image, 1, r, forward, 10, 10);
      BitmapColumnIterator down(image, 1, r, forward, 10, 10);
      if (r.right <= r.left) {
        EXPECT_TRUE(Walk(plain).empty());
      }
      if (r.bottom <= r.top) {
        EXPECT_TRUE(Walk(down).empty());
      }
    }
  }
}

TEST(BitmapIterator, AddressesAndTiedIterators) {
  std::vector<unsigned char> image(3 * 8 * 6);
  unsigned char* base = image.data();
  const tagRECT r{2, 1, 6, 5};
  BitmapRowIterator outer(base, 3, r, 1, 8, 6);
  // The address is 3 * (x + y * width) from the base: x = 2 and y = 3 in an image 8 wide give byte
  // 78.
  EXPECT_EQ(*outer, base + 3 * (2 + 3 * 8));
  BitmapColumnIterator inner(base, &outer, r, 1, 8, 6);
  for (; outer.Position() != outer.end(); outer++) {
    // After one column the inner iterator stands at its end, so without the restart the later
    // columns would check nothing.
    inner.Restart();
    for (; inner.Position() != inner.end(); inner++)
      ASSERT_EQ(*inner, base + 3 * (outer.Position() + inner.Position() * 8));
  }
  BitmapColumnIterator column(base, 4, r, 0, 8, 6);
  BitmapRowIterator along(base, &column, r, 0, 8, 6);
  // The backward column starts at row 5, and two steps bring it to row 3. The row iterator was
  // made before this move and must read the new row when it is dereferenced.
  column += 2;  // row 3
  EXPECT_EQ(*along, base + 3 * (6 + 3 * 8));
  // With the image's size given, pixels outside it have no address.
  BitmapRowIterator past(base, 2, tagRECT{5, 0, 12, 6}, 0, 8, 6);
  EXPECT_EQ(*past, nullptr);  // x = 12
  // Without it, the row length is the rectangle's width.
  BitmapRowIterator packed(base, 1, tagRECT{0, 0, 4, 2});
  packed += 3;
  // The rectangle is 4 wide, so x = 3 in row 1 is pixel 7, at byte 21.
  EXPECT_EQ(*packed, base + 3 * (3 + 1 * 4));
}

TEST(ComputeRegionStats, LuminanceOfTheVisitedPixels) {
  dravik_test::BedPainter bed(12, 9, 200, 7);
  bed.Rect(3, 2, 7, 5, {255, 0, 0}).Rect(7, 2, 9, 5, {0, 0, 255});
  const tagRECT r{3, 2, 9, 5};  // inclusive right and bottom: column 9 and row 5 are not visited
  BitmapRowIterator outer(bed.Data(), 0, r, 1, bed.Width(), bed.Height());
  BitmapColumnIterator inner(bed.Data(), &outer, r, 1, bed.Width(), bed.Height());
  CHistogram h;
  ComputeRegionStats(outer, inner, h);
  EXPECT_EQ(h.Total(), 18.0);
  // Red covers 4 × 3 pixels and blue 2 × 3. The weighted sum is cut to a whole number: 0.299 * 255
  // = 76.2 gives bin 76, and 0.114 * 255 = 29.07 gives bin 29.
  EXPECT_EQ(h[76], 12.0);  // red
  EXPECT_EQ(h[29], 6.0);   // blue
  // The background's bin is worked out with the same arithmetic instead of being written as 200,
  // since a rounding error just below 200 would be cut to 199.
  const int lid = static_cast<int>(0.299 * 200 + 0.587 * 200 + 0.114 * 200);
  EXPECT_EQ(h[lid], 0.0);

  // Backward walks visit right down to left + 1 and bottom up to top + 1; a
  // rectangle over the image's edge counts only the pixels inside.
  BitmapRowIterator back(bed.Data(), 0, r, 0, bed.Width(), bed.Height());
  BitmapColumnIterator backInner(bed.Data(), &back, r, 0, bed.Width(), bed.Height());
  CHistogram hb;
  ComputeRegionStats(back, backInner, hb);
  EXPECT_EQ(hb.Total(), 18.0);
  // Columns 9 to 4 and rows 5 to 3 are visited. Red keeps columns 4 to 6 in rows 3 and 4, blue
  // keeps columns 7 and 8 in the same rows, and the other 8 pixels are background.
  EXPECT_EQ(hb[76], 6.0);
  EXPECT_EQ(hb[29], 4.0);
  EXPECT_EQ(hb[lid], 8.0);  // column 9 and row 5
  const tagRECT over{10, 7, 20, 20};
  BitmapRowIterator o(bed.Data(), 0, over, 1, bed.Width(), bed.Height());
  BitmapColumnIterator oi(bed.Data(), &o, over, 1, bed.Width(), bed.Height());
  CHistogram ho;
  ComputeRegionStats(o, oi, ho);
  EXPECT_EQ(ho.Total(), 4.0);  // x 10..11, y 7..8
}

// The counts are added a bin at a time: every statistic must be what adding
// the pixels one at a time gives, to the last bit.
TEST(ComputeRegionStats, BinByBinIsPixelByPixel) {
  dravik_test::BedPainter bed(90, 70, 128, 3);
  bed.Noise(127);
  const tagRECT r{5, 4, 80, 66};
  BitmapRowIterator outer(bed.Data(), r.top, r, 1, bed.Width(), bed.Height());
  BitmapColumnIterator inner(bed.Data(), &outer, r, 1, bed.Width(), bed.Height());
  CHistogram got, want;
  ComputeRegionStats(outer, inner, got);
  // ComputeRegionStats has walked both iterators, so they must be restarted before the same pixels
  // can be visited again for the reference histogram.
  for (outer.Restart(); outer.Position() != outer.end(); outer++)
    for (inner.Restart(); inner.Position() != inner.end(); inner++) {
      const unsigned char* p = *inner;
      if (p) want.IncrementCount(static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) & 0xFF, 1);
    }
  for (int b = 0; b < CHistogram::kBins; ++b) EXPECT_EQ(got[b], want[b]) << b;
  EXPECT_EQ(got.Total(), want.Total());
  EXPECT_EQ(got.Mean(), want.Mean());
  EXPECT_EQ(got.StandardDeviation(), want.StandardDeviation());
  EXPECT_EQ(got.Entropy(), want.Entropy());
  EXPECT_EQ(got.PearsonSkew(), want.PearsonSkew());
  EXPECT_EQ(got.Percentile(15), want.Percentile(15));
}

}  // namespace

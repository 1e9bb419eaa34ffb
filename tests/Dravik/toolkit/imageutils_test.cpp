/*
 * Runs the free image functions on buffers small enough for the expected bytes to be worked out by
 * hand. Most of them change a buffer in place or write into one the caller supplies, so the tests
 * check the bytes that must stay as well as those that must change: borders, row padding and the
 * room after a result. Rounding is part of what is pinned down, since many functions cut fractions
 * off at intermediate steps and another order of arithmetic would give other bytes. Functions that
 * need a work buffer are also run with a forced allocation failure, which has to be undone before
 * the next use.
 */
#include "Dravik/toolkit/ImageUtils.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(ImageUtils, DepthConversions) {
  const std::vector<unsigned short> src = {0x1234, 0xFFFF, 0x00FF, 0x8000, 0x0100, 0x7FFF};
  Bytes dst(6);
  // Two pixels of three channels make six values. The high byte is kept and the low one dropped
  // without rounding: 0x00FF becomes 0x00 and 0x7FFF becomes 0x7F.
  Convert16To8(dst.data(), src.data(), 2, 1);
  EXPECT_EQ(dst, (Bytes{0x12, 0xFF, 0x00, 0x80, 0x01, 0x7F}));
  std::vector<unsigned short> colour(6);
  // Reads one value per pixel, so just the first two of the six source values are used, and writes
  // each of them three times.
  ConvertGray16ToColor48(colour.data(), src.data(), 2, 1);
  EXPECT_EQ(colour, (std::vector<unsigned short>{0x1234, 0x1234, 0x1234, 0xFFFF, 0xFFFF, 0xFFFF}));
}

TEST(ImageUtils, Levels) {
  Bytes image = {0, 50, 100, 150, 200, 230, 255, 1};
  AdjustLevels(image.data(), 4, 1, 16, 0, 200, 0, 255);  // other depths: unchanged
  EXPECT_EQ(image, (Bytes{0, 50, 100, 150, 200, 230, 255, 1}));
  // Stretches 0..200 to 0..255 and cuts the fraction off: 50 × 255 / 200 = 63.75 becomes 63.
  // Inputs above 200 stay at the upper output limit.
  AdjustLevels(image.data(), 8, 1, 8, 0, 200, 0, 255);
  EXPECT_EQ(image, (Bytes{0, 63, 127, 191, 255, 255, 255, 1}));

  Bytes colour = {10, 100, 250, 60, 61, 62};
  // The ranges are 100 wide going in and 200 coming out, so 60 becomes 20 + 10 × 2 = 40. The value
  // 250 lies above the input range and stops at 220.
  AdjustLevels(colour.data(), 2, 1, 24, 50, 150, 20, 220);  // below inLow: outLow
  EXPECT_EQ(colour, (Bytes{20, 120, 220, 40, 42, 44}));

  // inHigh equal to inLow: a step at inHigh.
  Bytes step = {0, 99, 100, 101, 255};
  AdjustLevels(step.data(), 5, 1, 8, 100, 100, 10, 240);
  // A range of zero width cannot be divided by, so it becomes a threshold: 99 goes to the low
  // output, and 100 itself already to the high one.
  EXPECT_EQ(step, (Bytes{10, 10, 240, 240, 240}));
}

TEST(ImageUtils, ToneOperationsNoFinderCalls) {
  Bytes bright = {250, 10, 100};
  ZQBrightness(20, bright.data(), 3, 1, 8);
  EXPECT_EQ(bright, (Bytes{255, 30, 120}));
  // Continues on the bytes left by the call before: 255 - 40 = 215, 30 - 40 stops at 0, and 120 -
  // 40 = 80.
  ZQBrightness(-40, bright.data(), 1, 1, 24);
  EXPECT_EQ(bright, (Bytes{215, 0, 80}));
  // The sum must be clamped before it is stored in a byte; cut to eight bits it would wrap round
  // to some other value.
  ZQBrightness(1000000, bright.data(), 3, 1, 8);
  EXPECT_EQ(bright, (Bytes{255, 255, 255}));

  // Two rows of 3 gray pixels in rows of 4 bytes; the fourth byte is not an image byte.
  Bytes gray = {50, 100, 150, 7, 75, 125, 50, 7};
  // The height comes before the width here, then the bytes per row. The range found is 50 to 150,
  // so 75 becomes 25 × 255 / 100 = 63. Had the padding byte 7 been counted as a pixel, the low end
  // would be 7.
  ZQhistoStretch(gray.data(), 8, 2, 3, 4);
  EXPECT_EQ(gray, (Bytes{0, 127, 255, 7, 63, 191, 0, 7}));
  Bytes flat = {9, 9, 9};
  // Lowest and highest value are equal, so there is no range to divide by and the image stays as
  // it is.
  ZQhistoStretch(flat.data(), 8, 1, 3, 3);
  EXPECT_EQ(flat, (Bytes{9, 9, 9}));
  // Colour: stretched by green; red and blue move with it.
  Bytes colour = {10, 100, 250, 0, 50, 60, 90, 150, 200};
  ZQhistoStretch(colour.data(), 24, 1, 3, 9);
  // Green runs from 50 to 150 and is stretched alone; red and blue keep their distance to it. In
  // the first pixel green goes from 100 to 127, red to 127 - 90 = 37, and blue to 127 + 150,
  // clipped to 255.
  EXPECT_EQ(colour, (Bytes{37, 127, 255, 0, 0, 10, 195, 255, 255}));
}

TEST(ImageUtils, InPlaceNeighbourhoodsNoFinderCalls) {
  // Smoothing in place: the second pixel sees its already smoothed left neighbour.
  Bytes smooth = {0, 0, 0, 0, 0, 80, 80, 0, 0, 0, 0, 0};
  ZQsmoothImage(smooth.data(), 8, 3, 4);
  // Half of a pixel plus an eighth of its neighbour: 40 + 80 / 8 = 50 for the first. The second
  // sees that 50 instead of 80 and gets 40 + 6 = 46. Smoothing from a copy would give 50 twice.
  EXPECT_EQ(smooth, (Bytes{0, 0, 0, 0, 0, 50, 46, 0, 0, 0, 0, 0}));
  Bytes smoothColour(27, 0);
  for (int c = 0; c < 3; ++c) smoothColour[12 + c] = static_cast<unsigned char>(80 + 80 * c);
  ZQsmoothImage(smoothColour.data(), 24, 3, 3);
  // The channels are smoothed separately: 80, 160 and 240 in the centre pixel are halved, as all
  // its neighbours are 0. Byte 11 belongs to the border pixel on its left, which is not smoothed.
  EXPECT_EQ(smoothColour[12], 40);
  EXPECT_EQ(smoothColour[13], 80);
  EXPECT_EQ(smoothColour[14], 120);
  EXPECT_EQ(smoothColour[11], 0);

  Bytes edge = {10, 10, 10, 10, 50, 10, 10, 10, 10};
  ZQenhanceEdges(edge.data(), 8, 3, 3);
  // The centre counts 19 times and the eight neighbours take 12 off together, so dividing by 7
  // leaves a flat area as it was.
  EXPECT_EQ(edge[4], 118);  // (950 − 80 − 40) / 7
  Bytes dark = {100, 100, 100, 100, 0, 100, 100, 100, 100};
  ZQenhanceEdges(dark.data(), 8, 3, 3);
  // 0 less the weighted neighbours is negative and must stop at 0.
  EXPECT_EQ(dark[4], 0);
  Bytes tooSmall = {1, 2, 3, 4};
  // A 2 by 2 image has no pixel with neighbours on all sides, so both functions have nothing to
  // write.
  ZQenhanceEdges(tooSmall.data(), 8, 2, 2);
  ZQsmoothImage(tooSmall.data(), 8, 2, 2);
  EXPECT_EQ(tooSmall, (Bytes{1, 2, 3, 4}));
}

TEST(ImageUtils, NearestNeighbourScalingNoFinderCalls) {
  const Bytes src = {1, 2, 3, 4};
  Bytes up(16);
  ZQScale(src.data(), up.data(), 2, 2, 4, 4, 8);
  // The source position is the target position times 2 / 4, cut to a whole number, so each source
  // pixel is repeated in a 2 by 2 block.
  EXPECT_EQ(up, (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  const Bytes colour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 × 2
  Bytes down(3);
  ZQScale(colour.data(), down.data(), 2, 2, 1, 1, 24);
  // Shrinking takes the pixel at the scaled position, here the first one, and does not average the
  // four.
  EXPECT_EQ(down, (Bytes{1, 2, 3}));
  Bytes third(3 * 3);
  ZQScale(colour.data(), third.data(), 2, 2, 3, 1, 24);
  EXPECT_EQ(third, (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6}));  // x × 2 / 3
}

TEST(ImageUtils, GaussianBlurNoFinderCalls) {
  Bytes image(9 * 9 * 3, 0);
  for (int c = 0; c < 3; ++c) image[(4 * 9 + 4) * 3 + c] = 255;
  image[0] = 99;  // within 3 of an edge: kept
  GaussianBlur(image.data(), 9, 9, 27);
  // Reads the green byte of a pixel. The lambda refers to the image itself, so it shows the state
  // after the blur.
  auto at = [&image](int x, int y) { return image[(y * 9 + x) * 3 + 1]; };
  // Row pass: 255 × 0.39905 → 101, 255 × 0.242036 → 61; column pass of those.
  EXPECT_EQ(at(4, 4), 40);  // 101 × 0.39905
  EXPECT_EQ(at(4, 3), 24);  // 101 × 0.242036
  EXPECT_EQ(at(3, 4), 24);  // 61 × 0.39905
  EXPECT_EQ(at(3, 3), 14);  // 61 × 0.242036
  EXPECT_EQ(at(5, 5), 14);
  EXPECT_EQ(image[0], 99);
  // Row 2 is within 3 of the upper edge and is not written, although the blur of the bright pixel
  // would reach it.
  EXPECT_EQ(at(4, 2), 0);

  Bytes unchanged = image;
  // Makes the next allocation fail. The blur cannot get its work buffer and must leave the image
  // untouched, not half filtered.
  FailAllocationForTests(1);
  GaussianBlur(image.data(), 9, 9, 27);
  ResetAllocationFailureForTests();
  EXPECT_EQ(image, unchanged);
}

TEST(ImageUtils, ThreeByThreeKernels) {
  const double laplace[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
  Bytes src(3 * 3 * 3, 50);
  // Byte 12 is the start of the centre pixel: row 1 and column 1 in rows of 9 bytes. It is the one
  // pixel of a 3 by 3 image that has all eight neighbours.
  for (int c = 0; c < 3; ++c) src[12 + c] = 100;
  Bytes dst(src.size(), 7);
  Apply3x3Kernel(dst.data(), src.data(), 3, 3, 9, laplace);
  for (std::size_t i = 0; i < dst.size(); ++i)
    EXPECT_EQ(dst[i], i >= 12 && i < 15 ? 200 : 7) << i;  // border not written

  // Each column of the neighbourhood is truncated before the three are added.
  const double halves[9] = {0.5, 0.5, 0, 0.5, 0.5, 0, 0.5, 0.5, 0};
  Bytes ones(3 * 3 * 3, 1);
  Apply3x3Kernel(dst.data(), ones.data(), 3, 3, 9, halves);
  EXPECT_EQ(dst[12], 2);  // (int)1.5 + (int)1.5, not 3
  const double negative[9] = {0, 0, 0, 0, -1, 0, 0, 0, 0};
  Apply3x3Kernel(dst.data(), ones.data(), 3, 3, 9, negative);
  // The centre weight of -1 gives -1, which must be clamped to 0 and not wrap to 255.
  EXPECT_EQ(dst[12], 0);

  // In place: filtered from a copy, borders kept.
  Bytes image = src;
  Apply3x3Kernel(image.data(), 3, 3, 9, laplace);
  for (std::size_t i = 0; i < image.size(); ++i) EXPECT_EQ(image[i], i >= 12 && i < 15 ? 200 : 50) << i;
  dravik_test::BedPainter bed(20, 12, 128, 9);
  bed.Noise(60);
  Bytes inPlace = bed.Pixels(), separate = bed.Pixels();
  // The in-place form must read original neighbours throughout. If it read pixels it had already
  // written, this noisy bed would give other bytes than the form with a separate target.
  Apply3x3Kernel(inPlace.data(), 20, 12, 60, laplace);
  Apply3x3Kernel(separate.data(), bed.Pixels().data(), 20, 12, 60, laplace);
  EXPECT_EQ(inPlace, separate);
  // Without its copy the image stays as it is.
  FailAllocationForTests(1);
  Bytes kept = bed.Pixels();
  Apply3x3Kernel(kept.data(), 20, 12, 60, laplace);
  ResetAllocationFailureForTests();
  EXPECT_EQ(kept, bed.Pixels());
}

// Kernels of whole numbers go through integer arithmetic: every byte must
// be what the per-column double arithmetic gives, clipping included, for
// kernels on both sides of the integer path's limit (magnitudes adding up to
// 128) and for one that is not whole.
TEST(ImageUtils, ThreeByThreeKernelsOfWholeNumbersMatchTheDoubleArithmetic) {
  const double kernels[][9] = {
      {-1, -1, -1, -1, 8, -1, -1, -1, -1},     // the edge snap's Laplace
      {3, -7, 2, 0, 9, -5, 1, -4, 6},          // clips at both ends
      {-16, 16, -16, 16, -16, 16, -16, 16, 0},  // magnitudes add up to 128
      {-16, 16, -16, 16, -16, 16, -16, 16, 1},  // 129: the double path
      {200, 0, 0, 0, -1, 0, 0, 0, 0},           // an entry above 128
      {0.25, -1, 0, -1, 4.5, -1, 0, -1, 0},     // not whole
  };
  // Rows carry 5 bytes after their 37 pixels, so the width in bytes and the stride differ and a
  // mix-up of the two shows. The painter's bed is made wider than needed just to supply enough
  // noisy bytes.
  const int w = 37, h = 11, stride = 3 * w + 5;
  dravik_test::BedPainter bed(stride / 3 + 2, h, 128, 4);
  bed.Noise(127);
  Bytes src(bed.Pixels().begin(), bed.Pixels().begin() + static_cast<std::ptrdiff_t>(stride) * h);
  for (const auto& k : kernels) {
    // Labels a failure with a number built from two kernel entries, which is different for each
    // kernel in the list: the first gives -1 - 100 = -101.
    SCOPED_TRACE(k[0] + 100 * k[8]);
    // Both buffers start at 7, so the final comparison also checks that the border pixels and the
    // bytes after each row were not written.
    Bytes got(src.size(), 7), want(src.size(), 7);
    Apply3x3Kernel(got.data(), src.data(), w, h, stride, k);
    for (int y = 1; y < h - 1; ++y)
      for (int i = 3; i < 3 * (w - 1); ++i) {
        const unsigned char* up = src.data() + (y - 1) * stride;
        const unsigned char* mid = up + stride;
        const unsigned char* down = mid + stride;
        // The cast cuts toward zero, per column. With the last kernel, 130 above 100 in the left
        // column gives 32.5 - 100 = -67.5 and so -67. For whole-number kernels it changes nothing,
        // which is why integer arithmetic can match.
        const int left = static_cast<int>(k[0] * up[i - 3] + k[3] * mid[i - 3] + k[6] * down[i - 3]);
        const int centre = static_cast<int>(k[1] * up[i] + k[4] * mid[i] + k[7] * down[i]);
        const int right = static_cast<int>(k[2] * up[i + 3] + k[5] * mid[i + 3] + k[8] * down[i + 3]);
        want[static_cast<std::size_t>(y) * stride + i] = static_cast<unsigned char>(std::clamp(left + centre + right, 0, 255));
      }
    EXPECT_EQ(got, want);
  }
}

TEST(ImageUtils, RectanglesClipAndCut) {
  struct Case {
    tagRECT in, out;
  };
  const Case cases[] = {
      {{150, 10, 180, 20}, {99, 10, 100, 20}},  // wholly right of a 100 × 50 image
      {{10, 70, 20, 90}, {10, 49, 20, 50}},     // wholly below
      {{-5, -3, 120, 60}, {0, 0, 100, 50}},     // over every edge
      {{10, 10, 20, 20}, {10, 10, 20, 20}},     // inside
      {{30, 30, 10, 10}, {30, 30, 10, 10}},     // inverted stays inverted (empty)
  };
  for (const Case& c : cases) {
    tagRECT r = c.in;
    // The low sides are held to the last column or row and the high sides to the size. A rectangle
    // wholly outside therefore becomes one pixel wide at the border and not empty: 150..180 turns
    // into 99..100.
    ValidateBmpRect(&r, 100, 50);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }

  // MakeRECT, no finder calls it.
  const tagRECT bounds{0, 0, 12, 8};
  struct Make {
    int x, y, w, h;
    tagRECT out;
  };
  for (const Make m :
       {Make{5, 5, 5, 5, {5, 5, 10, 8}}, Make{-3, 2, 4, 4, {0, 2, 1, 6}}, Make{10, -1, 100, 3, {10, 0, 12, 2}}}) {
    tagRECT r{};
    // The far side is x + w with x as given, and clipping follows. From -3 with width 4 the right
    // side is 1, so one column remains and not four.
    MakeRECT(&r, m.x, m.y, m.w, m.h, bounds);
    EXPECT_EQ(r.left, m.out.left);
    EXPECT_EQ(r.top, m.out.top);
    EXPECT_EQ(r.right, m.out.right);
    EXPECT_EQ(r.bottom, m.out.bottom);
  }

  dravik_test::BedPainter bed(4, 3, 0, 1);
  // The bytes are numbered by position, so the expected values below are simply the source
  // offsets.
  for (int i = 0; i < 36; ++i) bed.Data()[i] = static_cast<unsigned char>(i);
  Bytes cut(12, 0xEE);
  ExtractImage(cut.data(), bed.Data(), tagRECT{1, 1, 3, 3}, 12);
  // Pixel (1, 1) starts at 12 + 3 = 15 and the next row's at 24 + 3 = 27. The two cut rows of 6
  // bytes follow each other without padding.
  EXPECT_EQ(cut, (Bytes{15, 16, 17, 18, 19, 20, 27, 28, 29, 30, 31, 32}));
  Bytes untouched(12, 0xEE);
  ExtractImage(untouched.data(), bed.Data(), tagRECT{3, 1, 1, 3}, 12);  // inverted
  // The row length of 12 bytes holds 4 pixels, so a rectangle that starts at column 5 has nothing
  // to copy.
  ExtractImage(untouched.data(), bed.Data(), tagRECT{5, 0, 9, 2}, 12);  // right of the rows
  EXPECT_EQ(untouched, Bytes(12, 0xEE));
  ExtractImage(untouched.data(), bed.Data(), tagRECT{-2, -1, 1, 1}, 12);  // cut to the image
  // After cutting, pixel (0, 0) alone is left, so three bytes are written and the fourth keeps its
  // fill value.
  EXPECT_EQ(Bytes(untouched.begin(), untouched.begin() + 4), (Bytes{0, 1, 2, 0xEE}));
}

TEST(ImageUtils, ProfilesAndLowerThreshold) {
  // Four rows of gray 10, 20, 30, 40 (24-bit: per-pixel (R + G + B) / 3).
  dravik_test::BedPainter bed(5, 4, 0, 1);
  // Each row's channels add up to slightly more than three times its gray: 9 + 10 + 12 = 31, and
  // 31 / 3 is cut to 10.
  for (int y = 0; y < 4; ++y)
    bed.Rect(0, y, 5, y + 1,
             {static_cast<std::uint8_t>(10 * (y + 1) - 1), static_cast<std::uint8_t>(10 * (y + 1)),
              static_cast<std::uint8_t>(10 * (y + 1) + 2)});
  std::vector<int> rows(4, -99);
  BuildProfileAlongRows(bed.Data(), rows.data(), tagRECT{0, 0, 5, 4}, 15, 24);
  EXPECT_EQ(rows, (std::vector<int>{-1, 9, 19, 29}));  // less the lower threshold 11
  std::vector<int> columns(5, -99);
  BuildProfileAlongColums(bed.Data(), columns.data(), tagRECT{0, 0, 5, 4}, 15, 24);
  EXPECT_EQ(columns, (std::vector<int>{-1, -1, -1, -1, -1}));  // every mean 25, threshold 26
  const std::vector<unsigned char> gray = bed.Gray();
  std::vector<int> grayRows(2, -99);
  BuildProfileAlongRows(gray.data(), grayRows.data(), tagRECT{1, 2, 4, 4}, 5, 8);
  // The profile has one entry per row of the rectangle, counted from its own top: rows 2 and 3,
  // with 30 and 40, land in entries 0 and 1. Their lower threshold is 31.
  EXPECT_EQ(grayRows, (std::vector<int>{-1, 9}));
  std::vector<int> none(3, -99);
  BuildProfileAlongRows(bed.Data(), none.data(), tagRECT{3, 3, 1, 1}, 15, 24);
  // An inverted rectangle has no rows, so the caller's array is not touched.
  EXPECT_EQ(none, (std::vector<int>{-99, -99, -99}));

  int threshold = 5;
  const std::vector<int> high = {300, 400, 500};
  FindLowerThreshold(high.data(), 3, &threshold);
  EXPECT_EQ(threshold, 5);  // no level reaches: unchanged
  std::vector<int> forty(40);
  for (int i = 0; i < 40; ++i) forty[i] = i;  // n / 20 = 2: the third-lowest value
  FindLowerThreshold(forty.data(), 40, &threshold);
  EXPECT_EQ(threshold, 3);
}

TEST(ImageUtils, CentreOfEnergy) {
  double centre = -1, start = -1, end = -1;
  const std::vector<int> nine(9, 1);
  // On refusal the three outputs keep what the caller had in them. Six values are accepted further
  // down, so having few values is not by itself the reason.
  EXPECT_EQ(FindCenterOfEnergy(nine.data(), 9, 0, 8, &centre, &start, &end), 0);
  EXPECT_EQ(centre, -1);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);

  const std::vector<int> ones(100, 1);
  // The limits are cut to the profile, 0 to 99. Half the sum lies at 49.5, and the marks at 5 %
  // and 95 % lie at 4.5 and 94.5. Start and end are moved outward from these, so they can fall
  // outside the profile.
  ASSERT_EQ(FindCenterOfEnergy(ones.data(), 100, -20, 500, &centre, &start, &end), 1);
  EXPECT_DOUBLE_EQ(centre, 49.5);
  EXPECT_DOUBLE_EQ(start, -18.0);  // 1.5 × 4.5 − 0.5 × 49.5
  EXPECT_DOUBLE_EQ(end, 117.0);    // 1.5 × 94.5 − 0.5 × 49.5

  // A long tail on one side is cut to twice the other side's reach.
  std::vector<int> tail(100, 0);
  for (int i = 10; i < 20; ++i) tail[i] = 100;
  for (int i = 20; i < 100; ++i) tail[i] = 3;
  ASSERT_EQ(FindCenterOfEnergy(tail.data(), 100, 0, 99, &centre, &start, &end), 1);
  // Undoes the outward move, start = 1.5 × low - 0.5 × centre, to get back the marks. The sum is
  // 1240, so the 95 % mark at 1178 would lie near bin 79; the cut brings it down to about 27.
  const double low = (start + 0.5 * centre) / 1.5, high = (end + 0.5 * centre) / 1.5;
  EXPECT_NEAR(high - centre, 2 * (centre - low), 1e-9);

  // The first value passes both the 5 % and the half mark; the centre then
  // falls on a zero, which cannot be interpolated and stands mid-bin.
  const std::vector<int> spiky = {100, 0, 0, 0, 5, 5};
  ASSERT_EQ(FindCenterOfEnergy(spiky.data(), 6, 0, 5, &centre, &start, &end), 1);
  EXPECT_DOUBLE_EQ(centre, 1.5);
  EXPECT_TRUE(std::isfinite(centre) && std::isfinite(start) && std::isfinite(end));
  EXPECT_EQ(FindCenterOfEnergy(ones.data(), 100, 60, 40, &centre, &start, &end), 0);  // inverted
}

TEST(ImageUtils, LocateHole) {
  double x = 5, y = 5;
  dravik_test::BedPainter dark(40, 30, 0, 1);
  // Without a bright spot the result is 0 and both coordinates are set to 0. This differs from
  // FindCenterOfEnergy, which leaves its outputs alone when it refuses.
  EXPECT_EQ(LocateHole(dark.Data(), tagRECT{0, 0, 40, 30}, dark.Stride(), 24, &x, &y), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  struct Spot {
    int left, top, right, bottom;
    double cx, cy, radius;
    std::uint32_t seed;
  };
  // The second search rectangle starts at (10, 5), yet the expected centre is the one in the whole
  // image: positions are not counted from the rectangle's corner.
  for (const Spot s : {Spot{0, 0, 80, 60, 37.0, 22.0, 5.0, 1}, Spot{10, 5, 70, 55, 51.3, 30.8, 4.0, 2},
                       Spot{0, 0, 80, 60, 20.5, 40.5, 7.5, 3}}) {
    dravik_test::BedPainter bed(80, 60, 30, s.seed);
    bed.Noise(4).Disc(s.cx, s.cy, s.radius, {240, 245, 250});
    // Pixel (i, j) covers i..i + 1: the disc's centre in pixel positions is
    // half a pixel less than in the painter's coordinates.
    ASSERT_EQ(LocateHole(bed.Data(), tagRECT{s.left, s.top, s.right, s.bottom}, bed.Stride(), 24, &x, &y), 1);
    EXPECT_NEAR(x, s.cx - 0.5, 0.5) << s.cx;
    EXPECT_NEAR(y, s.cy - 0.5, 0.5) << s.cy;
    const std::vector<unsigned char> gray = bed.Gray();
    // The same bed as one byte per pixel, with rows of 80 bytes, must lead to the same centre.
    ASSERT_EQ(LocateHole(gray.data(), tagRECT{s.left, s.top, s.right, s.bottom}, 80, 8, &x, &y), 1);
    EXPECT_NEAR(x, s.cx - 0.5, 0.5) << s.cx;
    EXPECT_NEAR(y, s.cy - 0.5, 0.5) << s.cy;
  }
  dravik_test::BedPainter bed(80, 60, 30, 4);
  bed.Disc(30, 30, 5, {250, 250, 250});
  // Set to something other than 0 again, so that the check below can tell a written 0 from a value
  // left over from the loop.
  x = y = 5;
  EXPECT_EQ(LocateHole(bed.Data(), tagRECT{50, 10, 20, 40}, bed.Stride(), 24, &x, &y), 0);  // inverted
  EXPECT_EQ(x, 0);
  FailAllocationForTests(1);
  EXPECT_EQ(LocateHole(bed.Data(), tagRECT{0, 0, 80, 60}, bed.Stride(), 24, &x, &y), 0);
  ResetAllocationFailureForTests();
  // The same call that failed without memory now finds the disc, so that failure came from the
  // allocation and not from the image.
  EXPECT_EQ(LocateHole(bed.Data(), tagRECT{0, 0, 80, 60}, bed.Stride(), 24, &x, &y), 1);
}

TEST(ImageUtils, EntropyOfARectangle) {
  dravik_test::BedPainter bed(20, 10, 77, 1);
  EXPECT_EQ(CalculateEntropy(bed.Data(), tagRECT{0, 0, 20, 10}, bed.Stride()), 0.0);
  bed.Rect(0, 0, 10, 10, {200, 200, 200});
  // Two grays with equal shares make one bit: 2 × 0.5 × log2(2) = 1. The smaller rectangle after
  // it has 5 columns of each and must give the same, as shares count and not the number of pixels.
  EXPECT_NEAR(CalculateEntropy(bed.Data(), tagRECT{0, 0, 20, 10}, bed.Stride()), 1.0, 1e-4);
  EXPECT_NEAR(CalculateEntropy(bed.Data(), tagRECT{5, 2, 15, 8}, bed.Stride()), 1.0, 1e-4);
  EXPECT_EQ(CalculateEntropy(bed.Data(), tagRECT{15, 2, 5, 8}, bed.Stride()), 0.0);  // inverted
  bed.Rect(0, 0, 5, 10, {10, 20, 30});                                               // quarters 20, half 77: 1.5 bits
  EXPECT_NEAR(CalculateEntropy(bed.Data(), tagRECT{0, 0, 20, 10}, bed.Stride()), 1.5, 1e-4);
}

TEST(ImageUtils, RGBToLabNoFinderCalls) {
  struct Case {
    unsigned char in[3];
    int L, a, b;
  };
  const Case cases[] = {
      {{255, 255, 255}, 100, 0, 0}, {{0, 0, 0}, 0, 0, 0}, {{255, 0, 0}, 53, 80, 67},   {{0, 255, 0}, 88, -85, 83},
      {{0, 0, 255}, 32, 79, -107},  {{1, 1, 1}, 4, 0, 0}, {{128, 64, 32}, 61, 15, 28},
  };
  for (const Case& c : cases) {
    unsigned char p[3] = {c.in[0], c.in[1], c.in[2]};
    RGBToLab(p);
    EXPECT_EQ(p[0], c.L) << int(c.in[0]) << " " << int(c.in[1]) << " " << int(c.in[2]);
    // The bytes are overwritten in place. a and b can be negative and are stored as signed bytes,
    // so -107 is held as 149 and has to be read back through the cast.
    EXPECT_EQ(static_cast<signed char>(p[1]), c.a);
    EXPECT_EQ(static_cast<signed char>(p[2]), c.b);
  }
  int entries[2] = {3, 4};
  BuildVisibleEntrySnapshot(entries, 2);
  EXPECT_EQ(entries[0], 3);
}

}  // namespace

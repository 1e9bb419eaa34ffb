/*
 * Checks how TransformMap turns an image type, a format and a width into the layout of a row. Two
 * tables hold the expected answers: kFormatTypes gives the type that results when a format meets a
 * type, and kLayouts gives the sample sizes, row length and padding of a type. The main test runs
 * through all pairs at widths 5 and 9 and looks up the layout by the type the map reports, not by
 * the type asked for. The other tests cover defaults, setter order, equality, types without a
 * layout and rows too long for an int.
 */
#include "VarnixExpress/transform/TransformMap.h"

#include <gtest/gtest.h>

namespace {

IMAGE_TYPE T(int t) { return static_cast<IMAGE_TYPE>(t); }
IMAGE_FORMAT F(int f) { return static_cast<IMAGE_FORMAT>(f); }

// Layout of every type: samples, bits per sample, bits per pixel, bytes per
// pixel, bytes per sample, and rows / pad bytes at widths 5 and 9.
struct Layout {
  int type, spp, bps, bpp, Bpp, Bps, row5, pad5, row9, pad9;
};
// Some types differ just in rounding the row up to 4 bytes: at width 5, type 0 takes 15 bytes and
// type 1 takes 16 with 1 pad byte. Samples of 10 and 12 bits take 2 bytes, so type 5 needs 5 * 6 =
// 30. Type 10 has no entry.
const Layout kLayouts[] = {
    {0, 3, 8, 24, 3, 1, 15, 0, 27, 0},  {1, 3, 8, 24, 3, 1, 16, 1, 28, 1},  {2, 3, 8, 24, 3, 1, 15, 0, 27, 0},
    {3, 4, 8, 32, 4, 1, 20, 0, 36, 0},  {4, 4, 8, 32, 4, 1, 20, 0, 36, 0},  {5, 3, 10, 30, 6, 2, 30, 0, 54, 0},
    {6, 3, 8, 24, 3, 1, 15, 0, 27, 0},  {7, 3, 8, 24, 3, 1, 15, 0, 27, 0},  {8, 3, 12, 36, 6, 2, 30, 0, 54, 0},
    {9, 3, 16, 48, 6, 2, 30, 0, 54, 0}, {11, 4, 16, 64, 8, 2, 40, 0, 72, 0}, {12, 1, 8, 8, 1, 1, 5, 0, 9, 0},
    {13, 1, 8, 8, 1, 1, 8, 3, 12, 3},   {14, 1, 4, 4, 1, 1, 3, 1, 5, 1},    {15, 1, 4, 4, 1, 1, 4, 2, 8, 4},
    {16, 1, 10, 10, 2, 2, 10, 0, 18, 0}, {17, 1, 12, 12, 2, 2, 10, 0, 18, 0}, {18, 1, 16, 16, 2, 2, 10, 0, 18, 0},
    {19, 1, 8, 8, 1, 1, 5, 0, 9, 0},    {20, 1, 8, 8, 1, 1, 5, 0, 9, 0},    {21, 1, 8, 8, 1, 1, 8, 3, 12, 3},
    {22, 1, 1, 1, 1, 1, 1, 0, 2, 0},    {23, 1, 1, 1, 1, 1, 4, 3, 4, 2},    {24, 1, 1, 1, 1, 1, 1, 0, 2, 0},
    {25, 1, 1, 1, 1, 1, 4, 3, 4, 2},
};

// Returns null for a type without an entry, such as 10.
const Layout* layoutOf(int type) {
  for (const Layout& l : kLayouts)
    if (l.type == type) return &l;
  return nullptr;
}

// The type each format makes of each type 0..25.
const int kFormatTypes[12][26] = {
    /*0*/ {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
    /*1*/ {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
    /*2*/ {9, 9, 9, 3, 9, 9, 9, 9, 9, 9, 10, 11, 18, 13, 14, 14, 18, 18, 18, 18, 20, 21, 22, 22, 24, 24},
    /*3*/ {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 10, 4, 13, 13, 15, 15, 13, 13, 13, 13, 21, 21, 23, 23, 24, 24},
    /*4*/ {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10, 1, 13, 13, 15, 15, 13, 13, 13, 13, 21, 21, 23, 23, 25, 25},
    /*5*/ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 12, 13, 14, 14, 12, 12, 12, 12, 20, 20, 22, 22, 24, 24},
    /*6*/ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 12, 13, 14, 14, 12, 12, 12, 12, 20, 20, 22, 22, 24, 24},
    /*7*/ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 12, 13, 14, 14, 12, 12, 12, 12, 20, 20, 22, 22, 24, 24},
    /*8*/ {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 11, 18, 13, 14, 14, 18, 18, 18, 18, 20, 20, 22, 22, 24, 24},
    /*9*/ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 12, 13, 12, 12, 12, 12, 12, 12, 0, 0, 12, 12, 12, 12},
    /*10*/ {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 11, 18, 13, 14, 14, 18, 18, 18, 18, 20, 20, 22, 22, 24, 24},
    /*11*/ {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
};

void expectLayout(const TransformMap& m, int width, const char* where) {
  const Layout* l = layoutOf(m.type());
  // The ASSERT leaves this helper before the null pointer is read; the calling test goes on.
  ASSERT_NE(l, nullptr) << where << " type " << m.type();
  EXPECT_EQ(m.samplesPerPixel(), l->spp) << where;
  EXPECT_EQ(m.bitsPerSample(), l->bps) << where;
  EXPECT_EQ(m.bitsPerPixel(), l->bpp) << where;
  EXPECT_EQ(m.bytesPerPixel(), l->Bpp) << where;
  EXPECT_EQ(m.bytesPerSample(), l->Bps) << where;
  // A width other than 5 is compared with the columns for 9, so callers must use one of these two.
  EXPECT_EQ(m.bytesPerRow(), width == 5 ? l->row5 : l->row9) << where;
  EXPECT_EQ(m.endRowPadBytes(), width == 5 ? l->pad5 : l->pad9) << where;
}

}  // namespace

TEST(TransformMap, DefaultsAreGray8FullResolution) {
  TransformMap m;
  EXPECT_EQ(m.type(), 12);
  EXPECT_EQ(m.format(), 1);
  EXPECT_EQ(m.width(), 0);
  EXPECT_EQ(m.m_resLevel, FullRes);
  EXPECT_EQ(m.m_flag2, 1);
  EXPECT_EQ(m.m_scale, 1.0);
  EXPECT_EQ(m.m_palette, nullptr);
  EXPECT_EQ(m.samplesPerPixel(), 1);
  EXPECT_EQ(m.bitsPerSample(), 8);
}

// Every type under every format: the forced type and the layout it gets.
TEST(TransformMap, EveryTypeUnderEveryFormat) {
  for (int width : {5, 9}) {
    for (int f = 0; f < 12; ++f) {
      for (int t = 0; t < 26; ++t) {
        // A fresh map for each pair, since the type forced by one format would otherwise be the
        // starting point of the next.
        TransformMap m;
        m.width(width);
        m.type(T(t));
        m.format(F(f));
        const std::string where = "format " + std::to_string(f) + " type " + std::to_string(t) + " width " +
                                  std::to_string(width);
        EXPECT_EQ(m.type(), kFormatTypes[f][t]) << where;
        // Under format 2, type 0 becomes 9, so at width 5 the row must be 30 bytes and not 15.
        if (m.type() != 10) expectLayout(m, width, where.c_str());
      }
    }
  }
}

TEST(TransformMap, TypesWithoutLayoutKeepTheDerivedFields) {
  for (int t : {10, 26, 100, -1}) {
    TransformMap m;
    m.width(7);
    m.type(T(9));
    // The row of 7 * 6 = 42 bytes and the 3 samples come from type 9 set just before; the second
    // call changes the type alone.
    m.type(T(t));
    EXPECT_EQ(m.type(), t);
    EXPECT_EQ(m.bytesPerRow(), 42) << t;
    EXPECT_EQ(m.samplesPerPixel(), 3) << t;
  }
}

TEST(TransformMap, FormatIsReappliedWhenTheTypeChanges) {
  TransformMap m;
  m.width(10);
  m.format(F(2));
  // The reverse order of the test above: the format is already set when the type arrives. The row
  // is then 10 * 6 bytes.
  m.type(T(0));  // the 16-bit working format forces 16-bit colour
  EXPECT_EQ(m.type(), 9);
  EXPECT_EQ(m.bytesPerRow(), 60);
}

TEST(TransformMap, EqualityComparesTypeFormatAndSizeOnly) {
  TransformMap a, b;
  a.width(10);
  b.width(10);
  b.m_xRes = 600;
  b.m_scale = 2.0;
  EXPECT_TRUE(a == b);
  b.height(3);
  EXPECT_FALSE(a == b);
}

TEST(TransformMap, HugeWidthSaturatesInsteadOfWrapping) {
  TransformMap m;
  m.type(T(11));
  // 400000000 * 8 is 3200000000, which would wrap to a negative number in 32 bits; the row is held
  // at the largest int.
  m.width(400000000);  // 8 bytes a pixel: more than an int can hold
  EXPECT_EQ(m.bytesPerRow(), 2147483647);
}

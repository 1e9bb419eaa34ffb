/*
 * Pins down the line buffer's allocation, size arithmetic and pixel addressing, then a copy helper
 * and the rectangle class. The buffer reads its row size through a pointer to a map, so the map
 * must outlive it, and a change to the map takes effect at the next resize. The byte limit is
 * static and thus shared by all buffers, which is why the test that lowers it also restores it.
 */
#include "VarnixExpress/transform/Tbuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "VarnixExpress/transform/TmemCopy.h"
#include "VarnixExpress/transform/TrectBase.h"

namespace {

TransformMap mapOf(int type, int width) {
  TransformMap m;
  m.type(static_cast<IMAGE_TYPE>(type));
  m.width(width);
  return m;
}

struct ByteLimitGuard {
  // Runs even when a failed ASSERT leaves the test early, so a lowered limit cannot leak into
  // later tests.
  ~ByteLimitGuard() { Tbuffer::setByteLimit(0); }
};

}  // namespace

TEST(Tbuffer, ResizeAllocatesOnceFillsWithFFAndFreesOnZero) {
  TransformMap m = mapOf(9, 4);  // 24 bytes a row
  Tbuffer b(&m);
  EXPECT_EQ(b.data(), nullptr);
  ASSERT_TRUE(b.resize(10, 8));
  unsigned char* first = b.data();
  EXPECT_EQ(b.lines(), 10);
  EXPECT_EQ(b.bytesPerRow(), 24);
  for (int i = 0; i < 240; ++i) ASSERT_EQ(first[i], 0xFF) << i;
  ASSERT_TRUE(b.resize(10));  // same size: kept
  EXPECT_EQ(b.data(), first);
  ASSERT_TRUE(b.resize(10, 16));  // more extra bytes than allocated: a new block
  EXPECT_EQ(b.lines(), 10);
  m.width(8);  // the map's rows changed: sized anew
  ASSERT_TRUE(b.resize(10));
  EXPECT_EQ(b.bytesPerRow(), 48);
  EXPECT_FALSE(b.resize(-1));
  ASSERT_TRUE(b.resize(0));
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.lines(), 0);
}

TEST(Tbuffer, ExternalMemoryIsNeverResizedOrFreed) {
  TransformMap m = mapOf(12, 4);
  unsigned char mem[16] = {};
  {
    Tbuffer b(&m, 4, mem);
    EXPECT_TRUE(b.external());
    EXPECT_EQ(b.bytesPerRow(), 0);
    EXPECT_FALSE(b.resize(8));
    EXPECT_FALSE(b.resize(0));
    EXPECT_EQ(b.data(), mem);
    // Lines of outside memory lie at the map's row distance.
    EXPECT_EQ(b.buf8(1, 2), mem + 9);
  }  // the destructor must not free `mem`
}

TEST(Tbuffer, SizesAreComputedWithoutWrapping) {
  // A 4800-dpi bed in 16-bit colour: 40800 pixels of 6 bytes, 56160 lines.
  std::size_t bytes = 0;
  ASSERT_TRUE(Tbuffer::byteSize(56160, 40800 * 6, 0, &bytes));
  EXPECT_EQ(bytes, std::size_t{56160} * 244800u);
  EXPECT_GT(bytes, std::size_t{INT_MAX});
  EXPECT_FALSE(Tbuffer::byteSize(-1, 10, 0, &bytes));
  EXPECT_FALSE(Tbuffer::byteSize(1, -10, 0, &bytes));
  EXPECT_FALSE(Tbuffer::byteSize(1, 10, -1, &bytes));
  EXPECT_FALSE(Tbuffer::byteSize(INT_MAX, INT_MAX, INT_MAX, &bytes));  // past the byte limit
}

TEST(Tbuffer, ASizeBeyondTheLimitIsRefusedAndLeavesTheBufferEmpty) {
  ByteLimitGuard guard;
  TransformMap m = mapOf(9, 1000);  // 6000 bytes a row
  Tbuffer b(&m);
  ASSERT_TRUE(b.resize(2));
  Tbuffer::setByteLimit(6000 * 10);
  // The limit itself is allowed: 10 rows of 6000 bytes pass, and a single extra byte is refused.
  // The refusal also drops the block held before, so pointers taken from it are no longer valid.
  EXPECT_TRUE(b.resize(10));
  EXPECT_FALSE(b.resize(10, 1));
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.lines(), 0);
  // Product past 2^31 that an int would have wrapped to a small size.
  Tbuffer::setByteLimit(0);
  TransformMap wide = mapOf(11, 268435456);  // 2^31 bytes a row (saturated)
  Tbuffer w(&wide);
  EXPECT_FALSE(w.resize(INT_MAX));
  EXPECT_EQ(w.lines(), 0);
}

TEST(Tbuffer, PixelAddressesAreClampedIntoTheBuffer) {
  TransformMap m = mapOf(9, 10);  // 60 bytes a row, 6 a pixel
  Tbuffer b(&m);
  ASSERT_TRUE(b.resize(8));
  unsigned char* d = b.data();
  EXPECT_EQ(reinterpret_cast<unsigned char*>(b.buf16(-3, 1000)), d + 7 * 60);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(b.buf16(3, 2)), d + 2 * 60 + 18);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(b.buf16(50, -4)), d + 9 * 6);
  EXPECT_EQ(b.buf8(3, 2), d + 2 * 60 + 18);

  struct Case {
    // The address is that of the byte holding the pixel, rounded down: 17 / 8 = 2 for one-bit
    // types, 5 / 2 = 2 for two pixels a byte, and 5 x 3 = 15 for three bytes a pixel.
    int type, x, offset;
  } cases[] = {{22, 17, 2}, {23, 17, 2}, {24, 17, 2}, {25, 17, 2}, {14, 5, 2}, {15, 5, 2}, {12, 5, 5}, {0, 5, 15}};
  for (const Case& c : cases) {
    TransformMap bm = mapOf(c.type, 20);
    Tbuffer bb(&bm);
    ASSERT_TRUE(bb.resize(3));
    EXPECT_EQ(bb.buf8(c.x, 1), bb.data() + bm.bytesPerRow() + c.offset) << "type " << c.type;
  }
  Tbuffer empty(&m);
  EXPECT_EQ(empty.buf16(0, 0), nullptr);
}

TEST(TmemCopy, CopiesFromSourceToDestinationEvenWhenOverlapping) {
  char a[8] = "abcdefg";
  char b[8] = {};
  // The source comes first here, the reverse of memcpy.
  TmemCopy(a, b, 8);
  EXPECT_STREQ(b, "abcdefg");
  // A plain forward byte copy would read bytes it had just overwritten and fill the range with the
  // letter a.
  TmemCopy(a, a + 1, 5);
  EXPECT_STREQ(a, "aabcdeg");
  const DWORD t0 = getCurrentTime();
  EXPECT_GE(getCurrentTime(), t0);
}

TEST(TrectBase, Operations) {
  // The order is top, left, bottom, right, while OffsetRect takes the horizontal shift first: top
  // goes from 10 to 5 and left from 20 to 25.
  TrectBase r(10, 20, 30, 60);
  r.OffsetRect(5, -5);
  EXPECT_TRUE(r.EqualRect(TrectBase(5, 25, 25, 65)));
  TrectBase in(0, 0, 10, 10);
  in.InsetRect(3, 7);  // vertical inset passes the middle: bottom stops on top
  EXPECT_TRUE(in.EqualRect(TrectBase(7, 3, 7, 7)));
  TrectBase p(0, 0, 10, 10);
  // The right and bottom edges count as inside.
  EXPECT_TRUE(p.PointInRect({10, 0}));
  EXPECT_FALSE(p.PointInRect({11, 5}));
  TrectBase a(0, 0, 10, 10);
  a.IntersectRect(TrectBase(20, 20, 30, 30));
  EXPECT_TRUE(a.EqualRect(TrectBase(20, 20, 10, 10)));  // inverted when empty
  TrectBase u(5, 5, 10, 10);
  u.UnionRect(TrectBase(0, 7, 20, 8));
  EXPECT_TRUE(u.EqualRect(TrectBase(0, 5, 20, 10)));
  EXPECT_EQ(TrectBase(0, 5, 10, 5).AspectRatio(), 1e9);
  // Height over width, 50 / 100; a width of zero gives 1e9 instead of a division.
  EXPECT_EQ(TrectBase(0, 0, 50, 100).AspectRatio(), 0.5);
}

TEST(TrectBase, FitScaleCenterAndApproximateEquality) {
  TrectBase r(0, 0, 50, 100);  // 100 wide, 50 high
  // The 40 x 40 target allows a scale of 0.4, so the result is 40 wide and 20 high, set at the
  // target's top left corner.
  r.FitRect(TrectBase(10, 20, 50, 60));
  EXPECT_TRUE(r.EqualRect(TrectBase(10, 20, 30, 60)));
  TrectBase tall(0, 0, 100, 50);
  tall.FitRect(TrectBase(0, 0, 40, 40));
  EXPECT_TRUE(tall.EqualRect(TrectBase(0, 0, 40, 20)));
  TrectBase zero(0, 0, 0, 10);
  zero.FitRect(TrectBase(3, 4, 40, 40));
  EXPECT_TRUE(zero.EqualRect(TrectBase(3, 4, 3, 4)));

  TrectBase s(3, 5, 13, 25);
  s.ScaleRect(1.5);  // 4.5 + 0.5 truncates to 5, 7.5 to 8; sizes 15 and 30
  EXPECT_TRUE(s.EqualRect(TrectBase(5, 8, 20, 38)));

  TrectBase c(0, 0, 10, 10);
  // The spare 21 - 10 = 11 halves to 5, with the fraction dropped.
  TrectBase target(100, 100, 121, 121);
  c.CenterRect(target);
  EXPECT_TRUE(c.EqualRect(TrectBase(105, 105, 115, 115)));

  TrectBase e(100, 100, 200, 200);
  // The top is off by 4 in a height of 100, or 0.04. The second tolerance governs the vertical
  // direction, so swapping the two makes the comparison fail.
  EXPECT_TRUE(e.ApproxEqualRect(TrectBase(104, 100, 200, 200), 0.01, 0.05));
  EXPECT_FALSE(e.ApproxEqualRect(TrectBase(104, 100, 200, 200), 0.05, 0.01));
  EXPECT_TRUE(TrectBase(0, 0, 10, 10).ApproxEqualRect(TrectBase(0, 0, 10, 10), 0.0, 0.0));
}

/*
 * Checks the histogram and the bounded pixel lists that the analyses build on. A histogram is
 * filled by add, then answers percentiles, averages and cumulative shares on its own levels or
 * rescaled to a given range, and can predict its shape after a tone map. The lists take pixels one
 * at a time through measure and keep the brightest or darkest in sorted order. Once a list is
 * full, its threshold is the key of the last entry and decides whether a new pixel gets in.
 */
#include <gtest/gtest.h>

#include <vector>

#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/tone/Ttonemap.h"

namespace {

Thistogram singleLevel(int level, std::uint32_t n) {
  Thistogram h(4096);
  h.add(level, n);
  return h;
}

TEST(Thistogram, PercentilesAndAveragesOfOneLevel) {
  const Thistogram h = singleLevel(10, 500);
  // Level 10 of 4096 rescaled to 65536 is 10 x 16 = 160.
  EXPECT_EQ(h.minLevel(0.1, 65536), 160);
  EXPECT_EQ(h.maxLevel(2.0, 65536), 160);
  EXPECT_DOUBLE_EQ(h.average(65536), 160.0);
  EXPECT_DOUBLE_EQ(h.integralPercent(9), 0.0);
  // The share includes the level asked for, so it jumps from 0 at level 9 to 100 at level 10.
  EXPECT_DOUBLE_EQ(h.integralPercent(10), 100.0);
  EXPECT_DOUBLE_EQ(h.integralPercent(160, 65536), 100.0);
  EXPECT_DOUBLE_EQ(h.doCount(), 500.0);
  // Levels outside the histogram read as 0.
  EXPECT_EQ(h.count(4096), 0u);
  EXPECT_EQ(h.count(-1), 0u);
}

TEST(Thistogram, WalksFromBothEnds) {
  // 100 pixels in all, so a percentage below is also a number of pixels.
  Thistogram h(4096);
  h.add(100, 10);
  h.add(200, 80);
  h.add(300, 10);
  struct Case {
    double percent;
    int min, max;
  } cases[] = {
      {0.0, 0, 4095},      // no share: the first level walked
      {10.0, 100, 300},    // exactly the end bins
      {10.5, 200, 200},    // just past them
      {90.0, 200, 200},
      {100.0, 300, 100},   // the highest / lowest occupied level
  };
  // minLevel walks up and maxLevel walks down until the share is reached: at 10.0 the 10 pixels at
  // level 100 suffice, at 10.5 the walk goes on to 200.
  for (const Case& c : cases) {
    EXPECT_EQ(h.minLevel(c.percent), c.min) << c.percent;
    EXPECT_EQ(h.maxLevel(c.percent), c.max) << c.percent;
  }
  EXPECT_DOUBLE_EQ(h.average(), 200.0);
  EXPECT_DOUBLE_EQ(h.integralPercent(-5), 0.0);     // clamped to level 0
  EXPECT_DOUBLE_EQ(h.integralPercent(99999), 100.0);  // clamped to the top
}

TEST(Thistogram, EmptyAndLargeCounts) {
  Thistogram empty(4096);
  EXPECT_DOUBLE_EQ(empty.average(), 0.0);
  EXPECT_EQ(empty.minLevel(1.0), 0);
  EXPECT_DOUBLE_EQ(empty.integralPercent(100), 0.0);
  // A histogram without levels has nothing to walk and answers 0.
  Thistogram none(0);
  EXPECT_EQ(none.minLevel(1.0), 0);
  EXPECT_EQ(none.maxLevel(1.0), 0);
  EXPECT_DOUBLE_EQ(none.average(65536), 0.0);

  // Sums of large images must not overflow 32 bits.
  Thistogram big(4096);
  big.add(4095, 4000000000u);
  big.add(4094, 4000000000u);
  EXPECT_DOUBLE_EQ(big.doCount(), 8.0e9);
  EXPECT_DOUBLE_EQ(big.average(), 4094.5);
}

TEST(Thistogram, AssignmentReallocatesAndCopies) {
  Thistogram a = singleLevel(7, 3);
  Thistogram b(16);
  // The target has 16 levels and must take over all 4096 of the source; clearing the source
  // afterwards shows that the counts are its own.
  b = a;
  EXPECT_EQ(b.levels(), 4096);
  EXPECT_EQ(b.count(7), 3u);
  a.init();
  EXPECT_EQ(b.count(7), 3u);
  EXPECT_EQ(a.count(7), 0u);
}

TEST(Thistogram, TonemapPredictsTheMappedHistogram) {
  Thistogram source(4096);
  // The occupied levels have different counts, so a count that lands on the wrong level shows up.
  for (int i = 0; i < 4096; i += 7) source.add(i, static_cast<std::uint32_t>(i + 1));

  Ttonemap identity(65536, GAMMA_VIDEO);
  for (int i = 0; i < 65536; ++i) identity[i] = static_cast<unsigned short>(i);
  Thistogram out(4096);
  out.add(5, 99);  // cleared first
  out.tonemap(identity, source);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(out.count(i), source.count(i)) << i;

  // An inverting map sends level i to 4095 - i.
  Ttonemap invert(65536, GAMMA_VIDEO);
  // A level spans 16 map entries: level 1 starts at entry 16, which maps to 65519, and that falls
  // in level 4094.
  for (int i = 0; i < 65536; ++i) invert[i] = static_cast<unsigned short>(65535 - i);
  out.tonemap(invert, source);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(out.count(4095 - i), source.count(i)) << i;

  // A 4096-entry map works at shift 0.
  Ttonemap small(4096, GAMMA_VIDEO);
  for (int i = 0; i < 4096; ++i) small[i] = static_cast<unsigned short>(i / 2);
  out.tonemap(small, source);
  // Halving sends levels 0 and 1 both to 0, so their counts must add up and the total must stay
  // the same.
  EXPECT_EQ(out.count(0), source.count(0) + source.count(1));
  EXPECT_DOUBLE_EQ(out.doCount(), source.doCount());
}

TEST(TrgbMaxList, KeepsTheBrightestInDescendingOrder) {
  TrgbMaxList list(3);
  const unsigned short keys[] = {5, 9, 7, 9, 1};
  // Red is the smallest channel and so the key, while green carries the key plus 100 to identify
  // the pixel. The list goes 5; 9 5; 9 7 5; then the second 9 pushes out the 5, and 1 is refused.
  for (unsigned short k : keys) list.measure(k, static_cast<unsigned short>(k + 100), 60000);
  ASSERT_EQ(list.count(), 3);
  // The pixel's key is its smallest channel; equal keys keep arrival order.
  EXPECT_EQ(list.entry(0).r, 9);
  EXPECT_EQ(list.entry(0).g, 109);
  EXPECT_EQ(list.entry(1).r, 9);
  EXPECT_EQ(list.entry(2).r, 7);
  EXPECT_EQ(list.threshold(), 7);
  // A key equal to the threshold does not displace an entry, so the earlier pixel with green 107
  // stays.
  list.measure(7, 7, 7);
  EXPECT_EQ(list.entry(2).r, 7);
  EXPECT_EQ(list.entry(2).g, 107);
  double r, g, b;
  list.average(&r, &g, &b);
  EXPECT_DOUBLE_EQ(r, 25.0 / 3);
  EXPECT_DOUBLE_EQ(b, 60000.0);
  list.init();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.threshold(), 0);
  list.average(&r, &g, &b);  // empty: no division by zero
  EXPECT_DOUBLE_EQ(r, 0.0);
}

TEST(TrgbMaxList, NoclipIgnoresPixelsAboveTheClipLevel) {
  TrgbMaxNoclipList list(4, 52428);
  list.measure(60000, 60000, 60000);
  // One channel just over the clip level is enough to refuse the pixel; a channel exactly at it,
  // as below, is accepted.
  list.measure(52429, 100, 100);
  EXPECT_EQ(list.count(), 0);
  list.measure(52428, 52428, 52428);
  list.measure(1000, 2000, 3000);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.entry(0).r, 52428);
}

TEST(TrgbMinList, KeepsTheDarkestInAscendingOrder) {
  TrgbMinList list(30, 65535);
  // Above 3 x 65535, the largest possible sum, so that even a white pixel falls under it while the
  // list has room.
  EXPECT_EQ(list.threshold(), 3 * 65535 + 3);
  // Before it is full every pixel is taken, even the brightest.
  list.measure(65535, 65535, 65535);
  EXPECT_EQ(list.count(), 1);
  std::vector<int> sums;
  for (int i = 0; i < 40; ++i) {
    // 37 and 41 share no factor, so the 40 values are all different and arrive out of order.
    const auto v = static_cast<unsigned short>((i * 37) % 41 * 100);
    list.measure(v, v, v);
    sums.push_back(3 * v);
  }
  // The white pixel measured first belongs to the reference too; it has to be pushed out by darker
  // ones.
  sums.push_back(3 * 65535);
  std::sort(sums.begin(), sums.end());
  ASSERT_EQ(list.count(), 30);
  for (int i = 0; i < 30; ++i) {
    const TrgbEntry& e = list.entry(i);
    EXPECT_EQ(e.r + e.g + e.b, sums[static_cast<std::size_t>(i)]) << i;
  }
  // Full at 30 entries, the list uses the largest sum it still holds as its threshold.
  EXPECT_EQ(list.threshold(), sums[29]);
  list.init();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.threshold(), 3 * 65535 + 3);
}

}  // namespace

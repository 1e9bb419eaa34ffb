#include "VarnixExpress/dib/ThtPalette.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using Rgb = std::tuple<int, int, int>;

Rgb rgbOf(const ThtPalette& p, int i) { return {p.m_entries[i].red, p.m_entries[i].green, p.m_entries[i].blue}; }

TEST(ThtPalette, BlockLayoutAndEmptyPalette) {
  ThtPalette p;
  EXPECT_EQ(sizeof(ThtPalette), 2050u);
  EXPECT_EQ(p.m_count, 0);
  for (int i : {0, 7, 255}) {
    EXPECT_EQ(p.m_entries[i].index, i);
    EXPECT_EQ(rgbOf(p, i), Rgb(0, 0, 0));
  }
}

TEST(ThtPalette, SystemPaletteHoldsDistinctColoursInTheFixedOrder) {
  ThtPalette p;
  p.setSystemPalette();
  ASSERT_EQ(p.m_count, 256);
  std::set<Rgb> seen;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(p.m_entries[i].index, i);
    seen.insert(rgbOf(p, i));
  }
  EXPECT_EQ(seen.size(), 256u);
  const std::pair<int, Rgb> expected[] = {
      {0, {255, 255, 255}},  {1, {255, 255, 204}}, {6, {255, 204, 255}}, {36, {204, 255, 255}},
      {215, {0, 0, 0}},      {216, {128, 128, 128}}, {222, {0, 0, 128}}, {223, {192, 192, 192}},
      {224, {221, 221, 221}}, {231, {34, 34, 34}},  {232, {221, 0, 0}},  {240, {0, 221, 0}},
      {255, {0, 0, 34}},
  };
  for (const auto& [i, c] : expected) EXPECT_EQ(rgbOf(p, i), c) << "entry " << i;
}

TEST(ThtPalette, WebGrayInvertedAndBinaryPalettes) {
  ThtPalette p;
  p.setWebPalette();
  EXPECT_EQ(p.m_count, 216);
  EXPECT_EQ(rgbOf(p, 0), Rgb(255, 255, 255));
  EXPECT_EQ(rgbOf(p, 215), Rgb(0, 0, 0));

  p.setGrayPalette(16);  // step 256 / 15 = 17
  EXPECT_EQ(p.m_count, 16);
  EXPECT_EQ(rgbOf(p, 1), Rgb(17, 17, 17));
  EXPECT_EQ(rgbOf(p, 15), Rgb(255, 255, 255));
  EXPECT_EQ(p.m_entries[16].index, 0);

  p.setGrayPalette(256);
  EXPECT_EQ(rgbOf(p, 200), Rgb(200, 200, 200));

  p.setGrayPalette(4);  // step 85
  EXPECT_EQ(rgbOf(p, 3), Rgb(255, 255, 255));

  p.setInvertedGrayPalette(16);
  EXPECT_EQ(rgbOf(p, 0), Rgb(255, 255, 255));
  EXPECT_EQ(rgbOf(p, 15), Rgb(0, 0, 0));

  p.setGrayPalette(-3);  // kept to what a palette holds
  EXPECT_EQ(p.m_count, 0);
  p.setGrayPalette(1000);
  EXPECT_EQ(p.m_count, 256);

  p.setBinaryPalette();
  EXPECT_EQ(p.m_count, 2);
  EXPECT_EQ(p.m_entries[0].index, 0);
  EXPECT_EQ(rgbOf(p, 0), Rgb(0, 0, 0));
  EXPECT_EQ(p.m_entries[1].index, 255);
  EXPECT_EQ(rgbOf(p, 1), Rgb(255, 255, 255));

  Tcolor white{255, 255, 255}, grey{1, 2, 3};
  EXPECT_EQ(p.inPalette(white), 1);
  EXPECT_EQ(p.inPalette(grey), 0);
}

TEST(ThtPalette, FillPaletteCompletesWithoutDuplicates) {
  ThtPalette empty;
  empty.fillPalette();
  EXPECT_EQ(rgbOf(empty, 0), Rgb(0, 0, 0));
  EXPECT_EQ(rgbOf(empty, 1), Rgb(255, 255, 255));
  EXPECT_EQ(rgbOf(empty, 2), Rgb(192, 192, 192));
  EXPECT_EQ(rgbOf(empty, 3), Rgb(238, 238, 238));
  // 3 + 14 grays + 192 web colours (the counter runs from 22 past 213) + 42 ramp steps.
  EXPECT_EQ(empty.m_count, 251);

  ThtPalette partial;
  partial.m_count = 3;
  partial.m_entries[0] = {0, 10, 20, 30};
  partial.m_entries[1] = {1, 255, 255, 255};  // already there: not appended again
  partial.m_entries[2] = {2, 255, 204, 153};  // a web colour
  partial.fillPalette();
  std::set<Rgb> seen;
  for (int i = 0; i < partial.m_count; ++i) {
    EXPECT_EQ(partial.m_entries[i].index, i);
    EXPECT_TRUE(seen.insert(rgbOf(partial, i)).second) << "duplicate at " << i;
  }
  EXPECT_EQ(rgbOf(partial, 3), Rgb(0, 0, 0));
  EXPECT_EQ(rgbOf(partial, 4), Rgb(192, 192, 192));
  EXPECT_LE(partial.m_count, 256);

  ThtPalette full;
  full.setSystemPalette();
  full.fillPalette();
  EXPECT_EQ(full.m_count, 256);
}

TEST(ThtPalette, GammaCorrectionKeepsEndsAndOrder) {
  ThtPalette p;
  p.setGrayPalette(256);
  p.gammaCorrectPalette();
  EXPECT_EQ(p.m_entries[0].red, 0);
  EXPECT_EQ(p.m_entries[255].red, 255);
  for (int i = 1; i < 256; ++i) EXPECT_GE(p.m_entries[i].green, p.m_entries[i - 1].green);
  EXPECT_NE(p.m_entries[128].blue, 128);
}

}  // namespace

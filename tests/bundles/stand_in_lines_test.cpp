// The scan lines the stand-in devices make from their pixel sources: a
// bitmap read in blocks serves the same rows in any order of asking, and a
// colour line copied whole is the line the per-pixel path makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bundles/common/PixelSource.h"
#include "bundles/common/StandInDevice.h"
#include "tests/support/TestEnv.h"

namespace {

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A 24-bit bitmap whose pixel (x, y) from the top is (x, y, x ^ y) mod 256;
// stored bottom-up unless `topDown`.
std::string bitmap(int w, int h, bool topDown) {
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  std::string s(54 + stride * static_cast<std::size_t>(h), '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 2, static_cast<std::uint32_t>(s.size()));
  put32(s, 10, 54);
  put32(s, 14, 40);
  put32(s, 18, static_cast<std::uint32_t>(w));
  put32(s, 22, static_cast<std::uint32_t>(topDown ? -h : h));
  s[26] = 1;
  s[28] = 24;
  put32(s, 38, 11811);  // 300 dpi
  put32(s, 42, 11811);
  for (int y = 0; y < h; ++y) {
    const std::size_t row = 54 + stride * static_cast<std::size_t>(topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      s[row + 3 * x] = static_cast<char>((x ^ y) & 0xFF);  // blue
      s[row + 3 * x + 1] = static_cast<char>(y & 0xFF);
      s[row + 3 * x + 2] = static_cast<char>(x & 0xFF);  // red
    }
  }
  return s;
}

TEST(StandInLines, BitmapRowsAreTheSameInAnyOrderOfAsking) {
  const std::string dir = vxtest::makeTempDir("standin");
  // Rows of 60000 bytes: a read block holds 17 of them.
  const int w = 20000, h = 50;
  for (bool topDown : {false, true}) {
    const std::string path = dir + (topDown ? "/down.bmp" : "/up.bmp");
    vxtest::writeFile(path, bitmap(w, h, topDown));
    std::string error;
    auto source = vxbundle::OpenBmp(path, &error);
    ASSERT_TRUE(source) << error;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3);
    // Top to bottom, then every third row, then bottom to top.
    std::vector<std::uint32_t> order;
    for (int y = 0; y < h; ++y) order.push_back(static_cast<std::uint32_t>(y));
    for (int y = 0; y < h; y += 3) order.push_back(static_cast<std::uint32_t>(y));
    for (int y = h - 1; y >= 0; --y) order.push_back(static_cast<std::uint32_t>(y));
    for (std::uint32_t y : order) {
      ASSERT_TRUE(source->row(y, rgb.data())) << y;
      for (int x : {0, 1, 255, 256, w - 1}) {
        EXPECT_EQ(rgb[3 * x], x & 0xFF) << "row " << y << " x " << x;
        EXPECT_EQ(rgb[3 * x + 1], y & 0xFF) << "row " << y << " x " << x;
        EXPECT_EQ(rgb[3 * x + 2], (x ^ static_cast<int>(y)) & 0xFF) << "row " << y << " x " << x;
      }
    }
    EXPECT_FALSE(source->row(static_cast<std::uint32_t>(h), rgb.data()));
  }
}

TEST(StandInLines, AWholeColourLineIsThePerPixelLine) {
  auto card = vxbundle::MakeTestCard(100);
  const std::uint32_t w = card->width();
  std::vector<std::uint8_t> source(static_cast<std::size_t>(w) * 3);
  std::uint8_t identity[256];
  for (int v = 0; v < 256; ++v) identity[v] = static_cast<std::uint8_t>(v);
  const std::uint8_t* none[3] = {nullptr, nullptr, nullptr};
  const std::uint8_t* same[3] = {identity, identity, identity};
  for (std::uint32_t bits : {8u, 16u}) {
    vxbundle::ScanGeometry g;
    g.mode = TAVRO_MODE_COLOR;
    g.bits = bits;
    g.samples = 3;
    g.resX = g.resY = 100;
    g.width = w;
    g.height = card->height();
    g.bytesPerLine = w * 3 * (bits / 8);
    // The same line, shifted one pixel right: its first pixel lies outside
    // the card, so it is made pixel by pixel.
    vxbundle::ScanGeometry shifted = g;
    shifted.srcLeft = -1;
    for (std::uint32_t line : {0u, 7u, 500u}) {
      ASSERT_TRUE(card->row(line, source.data()));
      std::vector<std::uint8_t> cache, cacheShifted;
      std::uint32_t cached = UINT32_MAX, cachedShifted = UINT32_MAX;
      std::vector<std::uint8_t> whole(g.bytesPerLine), byTable(g.bytesPerLine), byPixel(g.bytesPerLine);
      vxbundle::RenderLine(*card, g, line, none, cache, &cached, whole.data());
      cached = UINT32_MAX;
      vxbundle::RenderLine(*card, g, line, same, cache, &cached, byTable.data());
      vxbundle::RenderLine(*card, shifted, line, none, cacheShifted, &cachedShifted, byPixel.data());
      EXPECT_EQ(whole, byTable) << bits << " bits, line " << line;
      const std::size_t pixel = 3 * (bits / 8);
      for (std::size_t k = 0; k < pixel; ++k) EXPECT_EQ(byPixel[k], 0xFF);  // white outside
      EXPECT_EQ(0, std::memcmp(byPixel.data() + pixel, whole.data(), whole.size() - pixel))
          << bits << " bits, line " << line;
      for (std::uint32_t x : {0u, 1u, w / 2, w - 1}) {
        for (int c = 0; c < 3; ++c) {
          const std::uint8_t v = source[3 * x + static_cast<std::uint32_t>(c)];
          if (bits == 8) {
            EXPECT_EQ(whole[3 * x + static_cast<std::uint32_t>(c)], v);
          } else {
            std::uint16_t got;
            std::memcpy(&got, whole.data() + 6 * x + 2 * static_cast<std::uint32_t>(c), 2);
            EXPECT_EQ(got, v * 257u);
          }
        }
      }
    }
  }
}

}  // namespace

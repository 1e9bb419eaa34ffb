// The scan lines the stand-in devices make from their pixel sources: a
// bitmap read in blocks serves the same rows in any order of asking, a
// colour line copied whole is the line the per-pixel path makes, and every
// line of every geometry, mode, depth, table and source is the one the
// plain per-pixel formula gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bundles/common/PixelSource.h"
#include "bundles/common/StandInDevice.h"
#include "tests/support/TestEnv.h"

namespace {

// Writes into bytes that already exist, so the caller sizes the string first. A negative int cast
// to uint32_t keeps its two's complement bits, which is how a top-down height gets through.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  // Low byte first, as bitmap headers store numbers: 11811 is 0x2E23 and goes in as 23 2E 00 00.
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A 24-bit bitmap whose pixel (x, y) from the top is (x, y, x ^ y) mod 256;
// stored bottom-up unless `topDown`.
std::string bitmap(int w, int h, bool topDown) {
  // Rows are padded to a multiple of four bytes: 41 pixels take 123 bytes and a stride of 124,
  // while 20000 pixels take 60000 and need no padding.
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  // 54 is the 14-byte file header plus the 40-byte info header. Header fields not written below
  // stay zero, and so does the row padding.
  std::string s(54 + stride * static_cast<std::size_t>(h), '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 2, static_cast<std::uint32_t>(s.size()));
  put32(s, 10, 54);
  put32(s, 14, 40);
  put32(s, 18, static_cast<std::uint32_t>(w));
  // The sign of the height tells a reader the storage order: negative means the first stored row
  // is the top one.
  put32(s, 22, static_cast<std::uint32_t>(topDown ? -h : h));
  s[26] = 1;
  s[28] = 24;
  // The header counts pixels per metre, and 11811 * 0.0254 is 299.9994.
  put32(s, 38, 11811);  // 300 dpi
  put32(s, 42, 11811);
  for (int y = 0; y < h; ++y) {
    // Bottom-up files hold the top row last: with h = 23, row 0 lies at stored row 22.
    const std::size_t row = 54 + stride * static_cast<std::size_t>(topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      // The file holds blue, green, red, while a PixelSource row is expected as red, green, blue.
      // Pixel (5, 3) is stored here as 6, 3, 5 and must be read back as 5, 3, 6.
      s[row + 3 * x] = static_cast<char>((x ^ y) & 0xFF);  // blue
      s[row + 3 * x + 1] = static_cast<char>(y & 0xFF);
      s[row + 3 * x + 2] = static_cast<char>(x & 0xFF);  // red
    }
  }
  return s;
}

// Green holds the row number and h is below 256, so a row served from the wrong place in a block
// shows up as a wrong green value.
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
    // Going backwards asks each time for the row before the last one served, which a reader that
    // only moves forward would get wrong.
    for (int y = h - 1; y >= 0; --y) order.push_back(static_cast<std::uint32_t>(y));
    for (std::uint32_t y : order) {
      ASSERT_TRUE(source->row(y, rgb.data())) << y;
      // 255 and 256 straddle the wrap of the red value, from 255 to 0. The last column, 19999, has
      // red 31 and shows that the row is complete.
      for (int x : {0, 1, 255, 256, w - 1}) {
        EXPECT_EQ(rgb[3 * x], x & 0xFF) << "row " << y << " x " << x;
        EXPECT_EQ(rgb[3 * x + 1], y & 0xFF) << "row " << y << " x " << x;
        EXPECT_EQ(rgb[3 * x + 2], (x ^ static_cast<int>(y)) & 0xFF) << "row " << y << " x " << x;
      }
    }
    EXPECT_FALSE(source->row(static_cast<std::uint32_t>(h), rgb.data()));
  }
}

// Renders each line three ways: without tables, with tables that change nothing, and shifted by a
// pixel. The three must agree wherever they show the same source pixels, and sampled values must
// match the card's own row.
TEST(StandInLines, AWholeColourLineIsThePerPixelLine) {
  auto card = vxbundle::MakeTestCard(100);
  const std::uint32_t w = card->width();
  std::vector<std::uint8_t> source(static_cast<std::size_t>(w) * 3);
  std::uint8_t identity[256];
  // Leaves each value as it is but is still a non-null table, so any difference from the run
  // without tables comes from the way the line was made, not from the values.
  for (int v = 0; v < 256; ++v) identity[v] = static_cast<std::uint8_t>(v);
  const std::uint8_t* none[3] = {nullptr, nullptr, nullptr};
  const std::uint8_t* same[3] = {identity, identity, identity};
  for (std::uint32_t bits : {8u, 16u}) {
    vxbundle::ScanGeometry g;
    g.mode = TAVRO_MODE_COLOR;
    g.bits = bits;
    g.samples = 3;
    // The same number as given to MakeTestCard, so output line n is expected to be source row n,
    // and output pixel x source pixel x.
    g.resX = g.resY = 100;
    g.width = w;
    g.height = card->height();
    g.bytesPerLine = w * 3 * (bits / 8);
    // The same line, shifted one pixel right: its first pixel lies outside
    // the card, so it is made pixel by pixel.
    vxbundle::ScanGeometry shifted = g;
    // Output pixel 0 now falls on source x = -1, and output pixel k on source pixel k - 1.
    shifted.srcLeft = -1;
    for (std::uint32_t line : {0u, 7u, 500u}) {
      ASSERT_TRUE(card->row(line, source.data()));
      std::vector<std::uint8_t> cache, cacheShifted;
      // UINT32_MAX is a row number no line here reaches, so it stands for an empty cache. Each
      // geometry has its own pair of cache and row number.
      std::uint32_t cached = UINT32_MAX, cachedShifted = UINT32_MAX;
      std::vector<std::uint8_t> whole(g.bytesPerLine), byTable(g.bytesPerLine), byPixel(g.bytesPerLine);
      vxbundle::RenderLine(*card, g, line, none, cache, &cached, whole.data());
      // Without this reset the second rendering could start from the row the first one left in the
      // cache.
      cached = UINT32_MAX;
      vxbundle::RenderLine(*card, g, line, same, cache, &cached, byTable.data());
      vxbundle::RenderLine(*card, shifted, line, none, cacheShifted, &cachedShifted, byPixel.data());
      EXPECT_EQ(whole, byTable) << bits << " bits, line " << line;
      const std::size_t pixel = 3 * (bits / 8);
      // White is 0xFF in every byte at both depths, since 255 * 257 is 65535.
      for (std::size_t k = 0; k < pixel; ++k) EXPECT_EQ(byPixel[k], 0xFF);  // white outside
      // The shifted line has lost the card's last pixel off its right end, so the comparison
      // covers one pixel less than the whole line.
      EXPECT_EQ(0, std::memcmp(byPixel.data() + pixel, whole.data(), whole.size() - pixel))
          << bits << " bits, line " << line;
      for (std::uint32_t x : {0u, 1u, w / 2, w - 1}) {
        for (int c = 0; c < 3; ++c) {
          const std::uint8_t v = source[3 * x + static_cast<std::uint32_t>(c)];
          if (bits == 8) {
            EXPECT_EQ(whole[3 * x + static_cast<std::uint32_t>(c)], v);
          } else {
            // Copied out with memcpy because the byte buffer makes no promise of 16-bit alignment.
            std::uint16_t got;
            std::memcpy(&got, whole.data() + 6 * x + 2 * static_cast<std::uint32_t>(c), 2);
            // Multiplying by 257 repeats the byte in both halves, so 0 stays 0, 255 becomes 65535
            // and 200 (0xC8) becomes 0xC8C8.
            EXPECT_EQ(got, v * 257u);
          }
        }
      }
    }
  }
}

// An 8-bit bitmap of `colours` palette entries whose pixel (x, y) from the
// top has index (3x + 5y) mod 256, so some indices lie past the palette.
std::string paletted(int w, int h, std::uint32_t colours) {
  const std::size_t stride = (static_cast<std::size_t>(w) + 3) & ~std::size_t{3};
  // The palette sits between headers and pixels with four bytes per entry: 200 colours put the
  // pixels at 854, 256 colours at 1078.
  const std::size_t offset = 54 + 4 * static_cast<std::size_t>(colours);
  std::string s(offset + stride * static_cast<std::size_t>(h), '\0');
  s[0] = 'B';
  s[1] = 'M';
  put32(s, 2, static_cast<std::uint32_t>(s.size()));
  put32(s, 10, static_cast<std::uint32_t>(offset));
  put32(s, 14, 40);
  put32(s, 18, static_cast<std::uint32_t>(w));
  put32(s, 22, static_cast<std::uint32_t>(h));
  s[26] = 1;
  s[28] = 8;
  put32(s, 38, 11811);
  put32(s, 42, 11811);
  put32(s, 46, colours);
  // The casts keep the low byte: entry 40 has green 280 - 256 = 24, and entry 201 has blue 255.
  // The fourth byte of each entry stays zero.
  for (std::uint32_t i = 0; i < colours; ++i) {
    s[54 + 4 * i] = static_cast<char>(200 - i);  // blue
    s[54 + 4 * i + 1] = static_cast<char>(i * 7);
    s[54 + 4 * i + 2] = static_cast<char>(i + 30);  // red
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      s[offset + stride * static_cast<std::size_t>(h - 1 - y) + static_cast<std::size_t>(x)] =
          static_cast<char>((3 * x + 5 * y) & 0xFF);
  return s;
}

// A source that gives only rows, so lines come through the default span.
class RowsOnly : public vxbundle::PixelSource {
 public:
  std::uint32_t width() const override { return 29; }
  std::uint32_t height() const override { return 17; }
  std::uint32_t dpi() const override { return 300; }
  // Writes 87 bytes, three for each of the 29 pixels, and leaves the buffer untouched when the row
  // is out of range.
  bool row(std::uint32_t y, std::uint8_t* rgb) override {
    if (y >= height()) return false;
    for (std::uint32_t x = 0; x < width(); ++x) {
      // Unsigned arithmetic, so the values wrap in a defined way: at x = 28, y = 16 red is 268 -
      // 256 = 12 and green is 63.
      rgb[3 * x] = static_cast<std::uint8_t>(x * 9 + y);
      rgb[3 * x + 1] = static_cast<std::uint8_t>(255 - x * y);
      rgb[3 * x + 2] = static_cast<std::uint8_t>(x ^ (y * 16));
    }
    return true;
  }
};

// Output line `line` as the per-pixel formula makes it: each output pixel
// from the source pixel under it (white outside the source), colour through
// the channels' tables, grey from the chosen channel or the weighted sum,
// black and white against the threshold; tables on 8-bit samples only.
std::vector<std::uint8_t> plainLine(vxbundle::PixelSource& src, const vxbundle::ScanGeometry& g, std::uint32_t line,
                                    const std::uint8_t* gamma[3]) {
  // Starting from zero matters for black and white: only black pixels set a bit, and the unused
  // bits of the last byte stay clear.
  std::vector<std::uint8_t> out(g.bytesPerLine, 0), row(static_cast<std::size_t>(src.width()) * 3);
  const double sy = g.srcTop + static_cast<double>(line) * src.dpi() / g.resY;
  // Checked before the cast, since a value such as -0.5 would otherwise be cut to row 0 and pass
  // as inside.
  const bool rowInside = sy >= 0 && sy < src.height();
  if (rowInside) {
    // An EXPECT and not an ASSERT, because ASSERT macros need a function that returns void.
    EXPECT_TRUE(src.row(static_cast<std::uint32_t>(sy), row.data()));
  }
  const std::size_t bytes = g.bits == 16 ? 2 : 1;
  for (std::uint32_t i = 0; i < g.width; ++i) {
    const double sx = g.srcLeft + static_cast<double>(i) * src.dpi() / g.resX;
    std::uint8_t rgb[3] = {255, 255, 255};
    if (rowInside && sx >= 0 && sx < src.width())
      for (int c = 0; c < 3; ++c) rgb[c] = row[static_cast<std::size_t>(sx) * 3 + static_cast<std::size_t>(c)];
    auto through = [&](int c, std::uint8_t v) { return gamma[c] && g.bits == 8 ? gamma[c][v] : v; };
    std::vector<std::uint8_t> samples;
    if (g.mode == TAVRO_MODE_COLOR) {
      for (int c = 0; c < 3; ++c) samples.push_back(through(c, rgb[c]));
    } else {
      // The weights add up to 1000 and the 500 rounds to nearest: white stays 255, and pure red
      // gives 76745 / 1000 = 76.
      std::uint8_t grey = static_cast<std::uint8_t>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
      if (g.greyChannel == TAVRO_GREY_RED) grey = rgb[0];
      if (g.greyChannel == TAVRO_GREY_GREEN) grey = rgb[1];
      if (g.greyChannel == TAVRO_GREY_BLUE) grey = rgb[2];
      if (g.mode == TAVRO_MODE_BW) {
        // Pixels are packed with the leftmost in the top bit: pixel 10 sets 0x20 in byte 1. The
        // threshold is compared with the grey value before any table.
        if (grey < g.threshold) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
        continue;
      }
      // Grey goes through the green channel's table whichever channel it came from, so the "red
      // and blue only" tables leave grey lines unchanged.
      samples.push_back(through(1, grey));
    }
    while (samples.size() < g.samples) samples.push_back(255);  // infrared
    for (std::size_t k = 0; k < samples.size(); ++k) {
      // Samples of a pixel lie side by side: sample 3 of pixel 3 in a four-sample 8-bit line is
      // byte 15.
      const std::size_t at = (static_cast<std::size_t>(i) * g.samples + k) * bytes;
      if (bytes == 1) {
        out[at] = samples[k];
      } else {
        const std::uint16_t v = static_cast<std::uint16_t>(samples[k] * 257u);
        std::memcpy(&out[at], &v, 2);
      }
    }
  }
  return out;
}

// Crosses every source with every area, mode and set of tables, and compares each line with
// plainLine. One source object serves all its combinations, so state it keeps from earlier lines
// is tested too.
TEST(StandInLines, EveryLineIsThePlainPerPixelLine) {
  const std::string dir = vxtest::makeTempDir("standin");
  vxtest::writeFile(dir + "/colour.bmp", bitmap(41, 23, false));
  vxtest::writeFile(dir + "/paletted.bmp", paletted(37, 19, 200));
  struct Source {
    const char* name;
    std::function<std::unique_ptr<vxbundle::PixelSource>()> open;
  };
  const std::vector<Source> sources = {
      {"24-bit bitmap", [&] { return vxbundle::OpenBmp(dir + "/colour.bmp", nullptr); }},
      {"paletted bitmap", [&] { return vxbundle::OpenBmp(dir + "/paletted.bmp", nullptr); }},
      {"test card", [] { return vxbundle::MakeTestCard(10); }},
      {"rows only", [] { return std::make_unique<RowsOnly>(); }},
  };
  std::uint8_t identity[256], curve[3][256], inverse[256];
  for (int v = 0; v < 256; ++v) {
    identity[v] = static_cast<std::uint8_t>(v);
    inverse[v] = static_cast<std::uint8_t>(255 - v);
    // Each channel gets its own exponent, 1/1.5, 1/1.9 and 1/2.3, so tables applied to the wrong
    // channel give different values.
    for (int c = 0; c < 3; ++c)
      curve[c][v] = static_cast<std::uint8_t>(std::lround(255.0 * std::pow(v / 255.0, 1.0 / (1.5 + 0.4 * c))));
  }
  struct Tables {
    const char* name;
    const std::uint8_t* gamma[3];
  };
  const std::vector<Tables> tables = {{"no tables", {nullptr, nullptr, nullptr}},
                                      {"identity", {identity, identity, identity}},
                                      {"curves", {curve[0], curve[1], curve[2]}},
                                      {"red and blue only", {inverse, nullptr, curve[2]}}};
  // Geometries in the source's own pixels (w, h), as fractions so they fit
  // every source: left, top, width, resolution over the source's (x, y).
  struct Area {
    const char* name;
    double left, top;  // source pixels; negative: before the source
    // A negative width is taken off the scaled source width: -6 on a source of 41 pixels gives 35.
    int width;         // output pixels; 0: the source's width
    double scaleX, scaleY;
    bool fromRight, fromBottom;  // left / top counted back from the source's edge
  };
  // On the 41-pixel bitmap "outside right" starts at 36 and asks for 12 pixels, so five come from
  // the source and seven are white.
  const std::vector<Area> areas = {
      {"straight", 0, 0, 0, 1, 1, false, false},
      {"offset", 3, 2, -6, 1, 1, false, false},
      {"outside left", -4, 0, 0, 1, 1, false, false},
      {"outside right", -5, 0, 12, 1, 1, true, false},
      {"outside top", 0, -3, 0, 1, 1, false, false},
      {"outside bottom", 0, -4, 0, 1, 1, false, true},
      {"between pixels", 2.5, 1.5, -4, 1, 1, false, false},
      {"scaled up", 1, 0, 0, 2, 2, false, false},
      {"scaled down", 0, 0, 0, 0.5, 0.5, false, false},
      {"scaled up across only", 0, 0, 0, 3, 1, false, false},
      {"taller lines", 0, 0, 0, 1, 2, false, false},
  };
  struct Mode {
    std::uint32_t mode, bits, samples, greyChannel;
  };
  const std::vector<Mode> modes = {{TAVRO_MODE_COLOR, 8, 3, 0},         {TAVRO_MODE_COLOR, 16, 3, 0},
                                   {TAVRO_MODE_COLOR, 8, 4, 0},         {TAVRO_MODE_GREYSCALE, 8, 1, TAVRO_GREY_NTSC},
                                   {TAVRO_MODE_GREYSCALE, 16, 2, TAVRO_GREY_RED}, {TAVRO_MODE_BW, 1, 1, TAVRO_GREY_GREEN}};
  int compared = 0;
  for (const Source& source : sources) {
    auto src = source.open();
    ASSERT_TRUE(src) << source.name;
    const std::uint32_t dpi = src->dpi();
    for (const Area& area : areas) {
      for (const Mode& mode : modes) {
        vxbundle::ScanGeometry g;
        g.mode = mode.mode;
        g.bits = mode.bits;
        g.samples = mode.samples;
        g.greyChannel = mode.greyChannel;
        g.resX = static_cast<std::uint32_t>(dpi * area.scaleX);
        g.resY = static_cast<std::uint32_t>(dpi * area.scaleY);
        g.srcLeft = area.fromRight ? src->width() + area.left : area.left;
        g.srcTop = area.fromBottom ? src->height() + area.top : area.top;
        const double across = src->width() * area.scaleX;
        g.width = area.width > 0 ? static_cast<std::uint32_t>(area.width)
                                 : static_cast<std::uint32_t>(across + area.width);
        g.height = static_cast<std::uint32_t>(src->height() * area.scaleY);
        // One-bit lines round up to whole bytes, 41 pixels to 6. They need their own formula
        // because bits / 8 would be 0.
        g.bytesPerLine = g.mode == TAVRO_MODE_BW ? (g.width + 7) / 8 : g.width * g.samples * (g.bits / 8);
        for (const Tables& t : tables) {
          // The table list is const, and a const array of pointers can't be passed to plainLine's
          // parameter, hence the copy.
          const std::uint8_t* gamma[3] = {t.gamma[0], t.gamma[1], t.gamma[2]};
          // Lines one after another, as a scan asks for them, then a few
          // again out of order, each against the formula.
          std::vector<std::uint8_t> cache;
          std::uint32_t cached = UINT32_MAX;
          std::vector<std::uint32_t> lines;
          for (std::uint32_t line = 0; line < g.height; ++line) lines.push_back(line);
          // The last line, then the first, then the middle one, so the cached row has to be
          // replaced in both directions.
          for (std::uint32_t line : {g.height - 1, 0u, g.height / 2}) lines.push_back(line);
          for (std::uint32_t line : lines) {
            // Filled with a pattern so that bytes RenderLine leaves unwritten do not pass for
            // zeros.
            std::vector<std::uint8_t> got(g.bytesPerLine, 0xA5);
            ASSERT_TRUE(vxbundle::RenderLine(*src, g, line, gamma, cache, &cached, got.data()));
            ASSERT_EQ(got, plainLine(*src, g, line, gamma))
                << source.name << ", " << area.name << ", mode " << mode.mode << " " << mode.bits << "-bit "
                << mode.samples << " samples, " << t.name << ", line " << line;
            ++compared;
          }
        }
      }
    }
  }
  // Guards against loops that silently run empty. The two bitmaps and RowsOnly alone give 835
  // lines for each of 24 mode and table pairs, 20040 in all.
  EXPECT_GT(compared, 10000);
}

// Checks span against row on the same source, for the bitmap readers and for the default built on
// row.
TEST(StandInLines, ASpanIsThePartOfTheRowThroughTheTables) {
  const std::string dir = vxtest::makeTempDir("standin");
  vxtest::writeFile(dir + "/colour.bmp", bitmap(41, 23, true));
  vxtest::writeFile(dir + "/paletted.bmp", paletted(37, 19, 256));
  std::uint8_t inverse[256];
  for (int v = 0; v < 256; ++v) inverse[v] = static_cast<std::uint8_t>(255 - v);
  const std::uint8_t* none[3] = {nullptr, nullptr, nullptr};
  // A null entry leaves its channel as it is, so only every third byte, starting with the second,
  // may be inverted.
  const std::uint8_t* greenOnly[3] = {nullptr, inverse, nullptr};
  std::vector<std::unique_ptr<vxbundle::PixelSource>> sources;
  sources.push_back(vxbundle::OpenBmp(dir + "/colour.bmp", nullptr));
  sources.push_back(vxbundle::OpenBmp(dir + "/paletted.bmp", nullptr));
  sources.push_back(std::make_unique<RowsOnly>());
  for (auto& src : sources) {
    ASSERT_TRUE(src);
    const std::uint32_t w = src->width();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (std::uint32_t y : {0u, 5u, src->height() - 1}) {
      ASSERT_TRUE(src->row(y, row.data()));
      // Each span runs to the row's end, so the last start, w - 1, asks for a single pixel.
      for (std::uint32_t first : {0u, 1u, 7u, w - 1}) {
        const std::uint32_t count = w - first;
        std::vector<std::uint8_t> plain(3 * count), looked(3 * count);
        ASSERT_TRUE(src->span(y, first, count, none, plain.data()));
        ASSERT_TRUE(src->span(y, first, count, greenOnly, looked.data()));
        for (std::uint32_t k = 0; k < 3 * count; ++k) {
          ASSERT_EQ(plain[k], row[3 * first + k]) << "row " << y << " from " << first << " at " << k;
          ASSERT_EQ(looked[k], k % 3 == 1 ? 255 - row[3 * first + k] : row[3 * first + k]);
        }
      }
      // Past the row's end or the image's last row: refused.
      std::vector<std::uint8_t> spare(3 * static_cast<std::size_t>(w) + 3);
      // One pixel too many: with w = 29 this asks for pixels 1 to 29, and the last is 28. The
      // spare buffer has room for w + 1 pixels, so even an accepted call would stay inside it.
      EXPECT_FALSE(src->span(y, 1, w, none, spare.data()));
    }
    EXPECT_FALSE(src->span(src->height(), 0, 1, none, row.data()));
  }
}

}  // namespace

#include "VarnixExpress/analysis/TfilmBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kLamp[3] = {65535, 65535, 65535};
constexpr std::uint16_t kBase[3] = {44000, 18000, 7000};   // an orange mask
constexpr std::uint16_t kFrame[3] = {15000, 6000, 2300};   // a frame, denser everywhere

// A scan drawn as text, one character a pixel: 'L' lamp, 'b' film base,
// 'f' frame, '/' the blend of lamp and base at an edge (lighter than the
// base in every channel), 'h' a pixel with four samples.
struct Scan {
  std::vector<std::string> rows;
};

std::vector<std::uint16_t> pixelsOf(const std::string& row, int samples) {
  std::vector<std::uint16_t> out;
  for (char c : row) {
    const std::uint16_t* p = c == 'L' ? kLamp : c == 'b' ? kBase : kFrame;
    std::uint16_t blend[3];
    if (c == '/') {
      for (int k = 0; k < 3; ++k) blend[k] = static_cast<std::uint16_t>((kLamp[k] + kBase[k]) / 2);
      p = blend;
    }
    for (int k = 0; k < 3; ++k) out.push_back(p[k]);
    for (int k = 3; k < samples; ++k) out.push_back(65535);
  }
  return out;
}

bool baseOf(const Scan& s, double rgb[3], int samples = 3) {
  TfilmBase f;
  int line = 0;
  for (const std::string& row : s.rows) {
    const std::vector<std::uint16_t> p = pixelsOf(row, samples);
    f.row(p.data(), samples, static_cast<int>(row.size()), line++);
  }
  return f.base(&rgb[0], &rgb[1], &rgb[2]);
}

}  // namespace

// The base is the brightest film: not the lamp beside the film or through
// its holes, nor the blend of the two within two pixels of the lamp, along
// a row or across rows; pixels three away are film.
TEST(TfilmBase, TheBrightestFilmAwayFromTheLamp) {
  struct Case {
    const char* name;
    Scan scan;
    bool found;
    const std::uint16_t* base;
  } cases[] = {
      {"lamp beside the strip",
       {{"LL/bbbfffbbb/LL", "LL/bbbfffbbb/LL", "LL/bbbfffbbb/LL", "LL/bbbfffbbb/LL", "LL/bbbfffbbb/LL",
         "LL/bbbfffbbb/LL"}},
       true,
       kBase},
      {"blends next to the lamp only: the frame is the lightest film",
       {{"LL//ffff//LL", "LL//ffff//LL", "LL//ffff//LL", "LL//ffff//LL", "LL//ffff//LL", "LL//ffff//LL"}},
       true,
       kFrame},
      {"a sprocket hole's blend above and below it",
       {{"ffffffff", "ffffffff", "ffffffff", "ff////ff", "ffLLLLff", "ff////ff", "ffffffff", "ffffffff",
         "ffffffff", "ffffffff"}},
       true,
       kFrame},
      {"base three pixels from the lamp",
       {std::vector<std::string>(12, "LLL//bffff")},
       true,
       kBase},
      {"nothing but lamp", {{"LLLL", "LLLL", "LLLL", "LLLL", "LLLL"}}, false, nullptr},
      {"too few rows to judge one", {{"bbbb", "bbbb"}}, false, nullptr},
  };
  for (const Case& c : cases) {
    double rgb[3] = {-1, -1, -1};
    ASSERT_EQ(baseOf(c.scan, rgb), c.found) << c.name;
    if (!c.found) continue;
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(rgb[k], c.base[k]) << c.name << " " << k;
  }
}

TEST(TfilmBase, RowsOfFourSamplesAndNewWidths) {
  double rgb[3];
  ASSERT_TRUE(baseOf({{"LLbbff", "LLbbff", "LLbbff", "LLbbff", "LLbbff", "LLbbff"}}, rgb, 4));
  EXPECT_DOUBLE_EQ(rgb[2], kFrame[2]);  // the base lies within two of the lamp
  // A row of another width starts over: the rows before it are not judged
  // against it.
  TfilmBase f;
  for (int y = 0; y < 5; ++y) {
    const std::vector<std::uint16_t> lamp = pixelsOf("LLLLLL", 3);
    f.row(lamp.data(), 3, 6, y);
  }
  for (int y = 0; y < 3; ++y) {
    const std::vector<std::uint16_t> base = pixelsOf("bbb", 3);
    f.row(base.data(), 3, 3, 5 + y);
  }
  ASSERT_TRUE(f.base(&rgb[0], &rgb[1], &rgb[2]));
  EXPECT_DOUBLE_EQ(rgb[0], kBase[0]);
  f.init();
  EXPECT_FALSE(f.base(&rgb[0], &rgb[1], &rgb[2]));
  EXPECT_EQ(f.count(), 0);
}

// Each row is judged once, in order, when the two below it are seen or when
// the scan ends; a row that does not follow the last one starts the rows
// over. Film is every pixel not within two of the lamp.
TEST(TfilmBase, JudgesEachRowOnceInOrder) {
  const std::vector<std::string> rows = {"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbLL", "bbbbbbbb", "bbbbbbbb"};
  const std::vector<std::string> film = {"11111111", "11110000", "11110000", "11110000", "11110000", "11110000"};
  TfilmBase f;
  std::vector<int> lines;
  std::vector<std::string> judged;
  auto take = [&](int line, const std::uint16_t* rgb, const std::uint8_t* isFilm, int width) {
    lines.push_back(line);
    std::string s;
    for (int x = 0; x < width; ++x) s += isFilm[x] ? '1' : '0';
    judged.push_back(s);
    EXPECT_EQ(rgb[0], rows[static_cast<std::size_t>(line - 10)][0] == 'L' ? kLamp[0] : kBase[0]);
  };
  for (int y = 0; y < 6; ++y) {
    const std::vector<std::uint16_t> p = pixelsOf(rows[static_cast<std::size_t>(y)], 3);
    f.row(p.data(), 3, 8, 10 + y);
    f.take(take);
    EXPECT_EQ(static_cast<int>(lines.size()), std::max(0, y - 1)) << y;
  }
  f.finish();
  f.take(take);
  ASSERT_EQ(lines, (std::vector<int>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(judged, film);
  // A gap in the lines judges what waited before the rows start over.
  f.init();
  lines.clear();
  const std::vector<std::uint16_t> p = pixelsOf("bbbb", 3);
  f.row(p.data(), 3, 4, 0);
  f.row(p.data(), 3, 4, 1);
  f.row(p.data(), 3, 4, 5);
  f.take([&](int line, const std::uint16_t*, const std::uint8_t*, int) { lines.push_back(line); });
  EXPECT_EQ(lines, (std::vector<int>{0, 1}));
}

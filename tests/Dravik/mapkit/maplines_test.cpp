#include "Dravik/mapkit/MapLines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Digits '0' ... '9' as pixel values and back.
std::vector<unsigned char> Pixels(const std::string& digits) {
  std::vector<unsigned char> out;
  for (char c : digits) out.push_back(static_cast<unsigned char>(c - '0'));
  return out;
}

std::string Digits(const std::vector<unsigned char>& pixels) {
  std::string out;
  for (unsigned char p : pixels) out += static_cast<char>('0' + p);
  return out;
}

TEST(MapLines, RunsAlongALineInEitherDirection) {
  std::vector<unsigned char> row = Pixels("110101110");
  const int n = static_cast<int>(row.size());
  std::vector<std::pair<int, int>> forward, backward;
  mapkit::ForEachRun(mapkit::MapLine{row.data(), 0, 1, n}, 1, [&](int s, int e) { forward.emplace_back(s, e); });
  mapkit::ForEachRun(mapkit::MapLine{row.data(), n - 1, -1, n}, 1, [&](int s, int e) { backward.emplace_back(s, e); });
  EXPECT_EQ(forward, (std::vector<std::pair<int, int>>{{0, 2}, {3, 4}, {5, 8}}));
  EXPECT_EQ(backward, (std::vector<std::pair<int, int>>{{1, 4}, {5, 6}, {7, 9}}));
}

TEST(MapLines, ThinningOfEveryRowThenEveryColumn) {
  struct Case {
    int width, height;
    std::string in, out;
  };
  const Case cases[] = {
      // A 5 × 5 block keeps its 3 × 3 centre.
      {5, 5, "1111111111111111111111111", "5555551115511155111555555"},
      // Runs of one or two pixels go whole; other values stay.
      {6, 1, "101132", "505532"},
      // The column pass sees what the row pass left: a 3 × 2 block's rows
      // keep their middle pixels, which the columns then take.
      {3, 2, "111111", "555555"},
      // A 4 × 3 block keeps the middle of its middle row.
      {4, 3, "111111111111", "555551155555"},
      // A line one pixel wide goes whole in the row pass.
      {1, 3, "111", "555"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> map = Pixels(c.in);
    mapkit::ThinRuns(map.data(), c.width, c.height, 1, 5);
    EXPECT_EQ(Digits(map), c.out) << c.in;
  }
  std::vector<unsigned char> map = Pixels("111");
  mapkit::ThinRuns(map.data(), 0, 3, 1, 5);
  mapkit::ThinRuns(nullptr, 3, 1, 1, 5);
  EXPECT_EQ(Digits(map), "111");
}

}  // namespace

#include "VarnixExpress/spatial/NoiseEst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "VarnixExpress/spatial/Ycc.h"

namespace {

std::vector<unsigned short> flat(int samples, unsigned short v) { return std::vector<unsigned short>(static_cast<std::size_t>(samples), v); }

}  // namespace

TEST(NoiseEst, SquareRootTable) {
  NoiseEst::SqrtTableInitialize();
  EXPECT_TRUE(NoiseEst::SqrtTableInitialized);
  EXPECT_EQ(NoiseEst::SqrtTable[0], 0);
  EXPECT_EQ(NoiseEst::SqrtTable[3], 128);
  EXPECT_EQ(NoiseEst::SqrtTable[14], 276);
  EXPECT_EQ(NoiseEst::SqrtTable[196607], 32767);
}

TEST(NoiseEst, WindowAndRingSizes) {
  struct Case {
    int ww, wh, lag, step, height, ring;
  } cases[] = {
      {5, 3, 2, 1, 3, 3},  // no look-ahead
      {5, 9, 2, 1, 3, 3},  // shrunk to what has been seen
      {5, 3, 4, 1, 3, 5},  // two look-ahead lines
      {3, 5, 6, 2, 5, 7},
  };
  for (const Case& k : cases) {
    NoiseEst e;
    ASSERT_EQ(e.init(16, 10, 1, k.ww, k.wh, k.lag, k.step), 0);
    EXPECT_EQ(e.windowHeight(), k.height) << k.wh << " " << k.lag;
    EXPECT_EQ(e.ringLength(), k.ring) << k.wh << " " << k.lag;
  }
  NoiseEst e;
  EXPECT_EQ(e.init(16, 10, 1, 5, 3, 0, 1), 22);  // lag below step
  EXPECT_EQ(e.init(0, 10, 1, 5, 3, 2, 1), 22);
  EXPECT_EQ(e.GetNoise(), nullptr);
  auto line = flat(16, 5);
  e.PutImageLine(line.data());  // ignored without a successful init
  EXPECT_EQ(e.linesPut(), 0);
  e.term();
  e.term();
}

TEST(NoiseEst, GrayDistanceIgnoresSteadyCurvatureAndKeepsStrongEdgesInRange) {
  NoiseEst e;
  ASSERT_EQ(e.init(8, 8, 1, 3, 3, 2, 1), 0);
  struct Case {
    const char* what;
    unsigned short top, centre, bottom, spike;
    unsigned int expected;
  } cases[] = {
      {"constant curvature", 100, 200, 400, 200, 0},
      // One pixel 300 above a flat field: second differences (0, -600, 0),
      // energy 240000 >> 14 = 14.
      {"spike", 1000, 1000, 1000, 1300, NoiseEst::SqrtTable[14]},
      // Full-scale spike: the squares pass 32 bits; the energy is held at the
      // table's end instead of wrapping.
      {"full-scale spike", 0, 0, 0, 65535, NoiseEst::SqrtTable[196607]},
  };
  for (const Case& k : cases) {
    auto t = flat(8, k.top), c = flat(8, k.centre), b = flat(8, k.bottom);
    c[4] = k.spike;
    EXPECT_EQ(e.graydist(t.data(), c.data(), b.data(), 4), k.expected) << k.what;
  }
}

TEST(NoiseEst, ColourDistanceIsTheDisagreementOfTheChannels) {
  NoiseEst e;
  ASSERT_EQ(e.init(8, 8, 3, 3, 3, 2, 1), 0);
  auto t = flat(24, 1000), c = flat(24, 1000), b = flat(24, 1000);
  // The same spike in all three channels: no colour noise.
  for (int k = 0; k < 3; ++k) c[12 + k] = 5000;
  EXPECT_EQ(e.ccadist(t.data(), c.data(), b.data(), 12), 0u);
  // A spike in one channel only, seen in every direction.
  c[12] = 1000;
  c[13] = 1300;
  c[14] = 1000;
  EXPECT_EQ(e.ccadist(t.data(), c.data(), b.data(), 12), NoiseEst::SqrtTable[14]);
}

TEST(NoiseEst, NoiseLineAveragesTheWindowAndClipsAtTheEnds) {
  const int width = 12;
  NoiseEst e;
  ASSERT_EQ(e.init(width, 40, 1, 5, 3, 2, 1), 0);
  std::uint32_t seed = 12345;
  for (int y = 0; y < 10; ++y) {
    std::vector<unsigned short> line(width);
    for (auto& v : line) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<unsigned short>(20000 + ((seed >> 16) % 2000));
    }
    e.PutImageLine(line.data());
  }
  EXPECT_EQ(e.linesPut(), 10);
  const unsigned short* noise = e.GetNoise();
  ASSERT_NE(noise, nullptr);
  const std::uint32_t* sums = e.columnSums();
  EXPECT_EQ(sums[0], 0u);  // no distance is ever written nearer than step to an end
  EXPECT_EQ(sums[width - 1], 0u);
  for (int x = 0; x < width; ++x) {
    const int lo = std::max(0, x - 2), hi = std::min(width - 1, x + 2);
    std::uint64_t s = 0;
    for (int k = lo; k <= hi; ++k) s += sums[k];
    EXPECT_EQ(noise[x], s / ((hi - lo + 1) * 3u)) << x;
  }
  EXPECT_GT(noise[6], 0);

  // A flat image has no noise.
  ASSERT_EQ(e.init(width, 40, 1, 5, 3, 2, 1), 0);
  auto line = flat(width, 777);
  for (int y = 0; y < 8; ++y) e.PutImageLine(line.data());
  for (int x = 0; x < width; ++x) EXPECT_EQ(e.GetNoise()[x], 0);
}

TEST(Ycc, ForwardConversion) {
  struct Case {
    unsigned short r, g, b, y, cb, cr;
  } cases[] = {
      {0, 0, 0, 0, 32767, 32767},
      {1000, 1000, 1000, 1000, 32767, 32767},  // neutral
      {65535, 65535, 65535, 65503, 32799, 32799},
      {65535, 0, 0, 19584, 21727, 65535},
      {0, 0, 65535, 7488, 65535, 27423},
  };
  for (const Case& k : cases) {
    unsigned short p[3] = {k.r, k.g, k.b};
    rgb2ycc(p, 1, 3);
    EXPECT_EQ(p[0], k.y) << k.r << "," << k.g << "," << k.b;
    EXPECT_EQ(p[1], k.cb) << k.r << "," << k.g << "," << k.b;
    EXPECT_EQ(p[2], k.cr) << k.r << "," << k.g << "," << k.b;
  }
}

TEST(Ycc, RoundTripAndGamut) {
  // Pixels of four samples: the fourth is left alone.
  std::vector<unsigned short> line = {100, 200, 300, 9, 40000, 30000, 20000, 9, 60000, 60000, 60000, 9, 5, 50000, 5, 9};
  const auto original = line;
  rgb2ycc(line.data(), 4, 4);
  ycc2rgb(line.data(), 4, 4);
  for (std::size_t i = 0; i < line.size(); ++i) EXPECT_NEAR(line[i], original[i], 64) << i;  // the coefficients lose up to 1/1000 near full scale
  for (int px = 0; px < 4; ++px) EXPECT_EQ(line[static_cast<std::size_t>(px) * 4 + 3], 9);

  // Too red to show: the luma comes down until red fits; green and blue
  // follow from the lowered luma.
  unsigned short red[3] = {40000, 32767, 65535};
  ycc2rgb(red, 1, 3);
  EXPECT_EQ(red[0], 65535);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 19599);

  // Two samples per pixel or fewer: nothing changes.
  unsigned short gray[4] = {1, 2, 3, 4};
  rgb2ycc(gray, 2, 2);
  ycc2rgb(gray, 2, 2);
  EXPECT_EQ(gray[0], 1);
  EXPECT_EQ(gray[3], 4);
}

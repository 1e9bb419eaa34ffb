// The building blocks of the infrared dust removal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VarnixExpress/irdust/DnsKernels.h"

using namespace vxirdust;

TEST(DnsKernels, RampRunsFromLowerToUpperBound) {
  double table[5];
  CLUT ramp;
  ramp.init(-300, -100, nullptr);  // no table: bounds only
  EXPECT_EQ(ramp.lower, -300);
  std::vector<double> big(201);
  ramp.init(-300, -100, big.data());
  EXPECT_DOUBLE_EQ(big[0], 0.0);
  EXPECT_DOUBLE_EQ(big[100], 0.5);
  EXPECT_DOUBLE_EQ(big[200], 1.0);
  EXPECT_DOUBLE_EQ(ramp.at(-301, -1, 2), -1);
  EXPECT_DOUBLE_EQ(ramp.at(-99, -1, 2), 2);
  EXPECT_DOUBLE_EQ(ramp.at(-150, -1, 2), 0.75);
  ramp.init(7, 7, table);
  EXPECT_DOUBLE_EQ(table[0], 0.0);
  EXPECT_DOUBLE_EQ(ramp.at(7, -1, 2), 0.0);
}

TEST(DnsKernels, GaussianIsNormalisedSymmetricAndPeaked) {
  for (int size : {3, 5, 9}) {
    std::vector<double> k(size * size);
    Make2DGaussian(k.data(), size, size > 5 ? 1.2 : 1.0);
    double sum = 0;
    for (double v : k) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6) << size;
    const int c = size / 2;
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < size; ++j) {
        EXPECT_DOUBLE_EQ(k[i * size + j], k[j * size + i]);
        EXPECT_DOUBLE_EQ(k[i * size + j], k[(size - 1 - i) * size + j]);
        EXPECT_LE(k[i * size + j], k[c * size + c]);
      }
  }
  // Entries are single-precision values divided by the double sum.
  std::vector<double> k(9);
  Make2DGaussian(k.data(), 3, 1.0);
  double sum = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sum += std::exp(-0.5 * ((i - 1) * (i - 1) + (j - 1) * (j - 1)));
  EXPECT_DOUBLE_EQ(k[0], static_cast<float>(std::exp(-1.0)) / sum);
}

TEST(DnsKernels, ContrastWeight) {
  struct Case {
    int t, k;
    double w;
  } cases[] = {{100, 0, 1.0},   {100, 99, 1.0},  {100, -99, 1.0}, {100, 100, 0.5}, {100, 150, 0.25},
               {100, -150, 0.25}, {100, 200, 0.0}, {100, 201, 0.0}, {0, 0, 1.0},     {0, 1, 0.0},
               {0, -1, 0.0},    {1, 1, 0.5},     {1, 2, 0.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(dnsContrastLUT(c.t, c.k), c.w) << c.t << " " << c.k;
}

TEST(DnsKernels, LocalActivityWeighsByConfidence) {
  // 5 x 5 grey window: left two columns 1000, the rest 3000.
  const int W = 5;
  std::vector<unsigned short> img(25);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) img[y * W + x] = x < 2 ? 1000 : 3000;
  std::vector<int> slots = {4, 3, 2, 1, 0};
  std::vector<double> ring(25, 1.0);
  // Plain standard deviation of 10 x 1000 and 15 x 3000: sqrt(0.24) * 2000.
  EXPECT_EQ(localActivity(img.data(), slots.data(), ring.data(), 2, 2, 2, W, 1, 0),
            static_cast<unsigned>(std::sqrt(0.24) * 2000));
  // Without confidence on the dark columns the window is flat.
  for (int s = 0; s < 5; ++s) ring[s * W] = ring[s * W + 1] = 0.0;
  EXPECT_EQ(localActivity(img.data(), slots.data(), ring.data(), 2, 2, 2, W, 1, 0), 0u);
  // No weight at all.
  std::fill(ring.begin(), ring.end(), 0.0);
  EXPECT_EQ(localActivity(img.data(), slots.data(), ring.data(), 2, 2, 2, W, 1, 0), 0u);
}

namespace {

// A 5 x 5 colour window whose centre is marked.
struct Window {
  std::vector<unsigned short> px = std::vector<unsigned short>(75, 0);
  std::vector<unsigned char> marks = std::vector<unsigned char>(25, kMarkDone);
  void set(int y, int x, int v) {
    for (int c = 0; c < 3; ++c) px[(y * 5 + x) * 3 + c] = static_cast<unsigned short>(v + c);
  }
  Pixel16 repair(int radius) { return directionalLocalRecons(px.data(), marks.data(), 3, 256, radius, 2, 2, 5); }
};

}  // namespace

TEST(DnsKernels, RepairOfOneMarkedPixel) {
  // Flat surround: the mean of the usable pixels.
  Window flat;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) flat.set(y, x, 20000);
  flat.set(2, 2, 100);
  flat.marks[12] = kMarkNoConfidence;
  Pixel16 p = flat.repair(1);
  EXPECT_EQ(p.s[0], 20000);
  EXPECT_EQ(p.s[1], 20001);
  EXPECT_EQ(p.s[2], 20002);
  // Radius 0 (a window of 3): the pixel alone, unchanged.
  p = flat.repair(0);
  EXPECT_EQ(p.s[0], 100);

  // A strong horizontal edge (rows above dark, own row and below bright,
  // a step of far more than 30 gray steps): filled along its own row.
  Window edge;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) edge.set(y, x, y < 2 ? 1000 : (y == 2 ? 40000 : 60000));
  edge.set(2, 2, 0);
  edge.marks[12] = kMarkNoConfidence;
  p = edge.repair(1);
  EXPECT_EQ(p.s[0], 40000);

  // The same edge standing vertically: filled along its own column.
  Window vert;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) vert.set(y, x, x < 2 ? 1000 : (x == 2 ? 40000 : 60000));
  vert.set(2, 2, 0);
  vert.marks[12] = kMarkNoConfidence;
  p = vert.repair(1);
  EXPECT_EQ(p.s[0], 40000);

  // No usable pixel at all: unchanged.
  Window none = flat;
  std::fill(none.marks.begin(), none.marks.end(), kMarkNoConfidence);
  p = none.repair(1);
  EXPECT_EQ(p.s[0], 100);
}

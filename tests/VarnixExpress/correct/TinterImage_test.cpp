/*
 * Checks the colour mixing of TinterImage on single pixels, with 18 coefficients and a 3x3 matrix
 * handed over through a dictionary. Each test fills and publishes the values first, then
 * constructs the stage, calls initialize() and runs apply() on three samples in place. Expected
 * results are built from the shared Tdensity tables, so they follow the tables rather than fixed
 * numbers.
 */
#include "VarnixExpress/correct/TinterImage.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/SyntheticStages.h"

using vxtest::BusValues;

namespace {

// The dictionary receives the addresses of the two arrays, so a Bus has to outlive every read
// through them. dict is declared before values because values is constructed from its address.
struct Bus {
  cCollaborationDictionary dict;
  BusValues values{&dict};
  double coeffs[18] = {};
  double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  void publish(bool withMatrix = true, bool negative = false) {
    values.set(CM_INTER_IMAGE_COEFFS, reinterpret_cast<CoValue>(coeffs));
    if (withMatrix) values.set(CM_INTER_IMAGE_MATRIX, reinterpret_cast<CoValue>(matrix));
    values.set(CM_NEGATIVE_RENDER, negative ? 1 : 0);
  }
};

// The result an uncorrected sample must have: even with nothing to mix, apply() passes it through
// both tables, which need not return the exact input.
unsigned short roundTrip(unsigned short v) { return Tdensity::m_toRadiance[Tdensity::m_toDensity[v]]; }

}  // namespace

// Equal channels have no density difference, so the nonzero coefficients must leave no trace.
TEST(TinterImage, AGreyPixelOnlyMeetsTheMatrix) {
  Bus bus;
  for (int i = 0; i < 18; ++i) bus.coeffs[i] = 0.25 + 0.01 * i;
  const double mix[9] = {0.5, 0.25, 0.25, 0, 1, 0, 0, 0, 2};
  std::copy(mix, mix + 9, bus.matrix);
  bus.publish();
  TinterImage t(&bus.dict);
  EXPECT_STREQ(t.name(), "TinterImage");
  // Checked before initialize(): the constructor has already converted the matrix, 0.5 * 8192 =
  // 4096.
  EXPECT_EQ(t.m_m[0], 4096);
  ASSERT_NE(t.initialize(), 0);
  EXPECT_EQ(t.m_k[0], 2048);
  EXPECT_EQ(t.m_k[17], static_cast<std::int32_t>(0.42 * 8192));
  unsigned short r = 20000, g = 20000, b = 20000;
  t.apply(&r, &g, &b);
  const int v = roundTrip(20000);
  // The weights sum to 8192, which is 1.0, so red comes out as v again.
  EXPECT_EQ(r, (4096 * v + 2048 * v + 2048 * v) >> 13);
  EXPECT_EQ(g, v);
  EXPECT_EQ(b, std::min(65535, (16384 * v) >> 13));
}

TEST(TinterImage, DensitiesCompareAtLeastAt255) {
  // Two very light colours of different density compare as equal: the red
  // correction against green and blue pushes by (255 - 255) = 0.
  Bus bus;
  bus.coeffs[0] = bus.coeffs[1] = bus.coeffs[2] = bus.coeffs[3] = 1.0;
  bus.publish();
  TinterImage t(&bus.dict);
  ASSERT_NE(t.initialize(), 0);
  // Without both densities below 255 the test would not reach the floor.
  ASSERT_LT(Tdensity::m_toDensity[65400], 255);
  ASSERT_LT(Tdensity::m_toDensity[65000], 255);
  unsigned short r = 65400, g = 65000, b = 65535;
  t.apply(&r, &g, &b);
  EXPECT_EQ(r, roundTrip(65400));
  EXPECT_EQ(g, roundTrip(65000));
}

TEST(TinterImage, LargeCoefficientsOnDenseColoursDoNotOverflow) {
  // Red far denser than green, pushed with 5.0 (40960 in fixed point): the
  // product passes 32 bits and must still push red denser, to the darkest
  // sample the tables give.
  Bus bus;
  bus.coeffs[0] = 5.0;
  bus.publish();
  TinterImage t(&bus.dict);
  ASSERT_NE(t.initialize(), 0);
  unsigned short r = 1, g = 65535, b = 1;
  const std::int64_t dR = Tdensity::m_toDensity[1];
  // Holds once dR is at least 52684, as 52429 * 40960 just exceeds INT32_MAX.
  ASSERT_GT((dR - 255) * 40960, INT32_MAX);
  t.apply(&r, &g, &b);
  EXPECT_EQ(r, Tdensity::m_toRadiance[65535]);
  EXPECT_EQ(g, roundTrip(65535));
}

TEST(TinterImage, NegativeRenderMakesThePairsSymmetric) {
  Bus bus;
  for (int i = 0; i < 18; ++i) bus.coeffs[i] = (i + 1) / 16.0;
  bus.publish(true, true);
  TinterImage t(&bus.dict);
  ASSERT_NE(t.initialize(), 0);
  const auto fix = [](double v) { return static_cast<std::int32_t>(v * 8192); };
  // Coefficient 0 fills entries 0 and 1, coefficient 1 fills entries 2 and 3; the same pattern
  // repeats from 6 and 12.
  EXPECT_EQ(t.m_k[1], t.m_k[0]);
  EXPECT_EQ(t.m_k[2], fix(2 / 16.0));
  EXPECT_EQ(t.m_k[3], fix(2 / 16.0));
  EXPECT_EQ(t.m_k[7], t.m_k[6]);
  EXPECT_EQ(t.m_k[8], fix(8 / 16.0));
  EXPECT_EQ(t.m_k[9], fix(8 / 16.0));
  EXPECT_EQ(t.m_k[13], t.m_k[12]);
  EXPECT_EQ(t.m_k[14], fix(14 / 16.0));
  EXPECT_EQ(t.m_k[15], fix(14 / 16.0));
  EXPECT_EQ(t.m_k[4], fix(5 / 16.0));  // read, not used
}

TEST(TinterImage, WithoutPublishedValuesNothingIsMixed) {
  cCollaborationDictionary dict;
  TinterImage t(&dict);
  EXPECT_EQ(t.m_m[0], 8192);
  EXPECT_EQ(t.m_m[1], 0);
  EXPECT_EQ(t.m_m[8], 8192);
  ASSERT_NE(t.initialize(), 0);
  unsigned short r = 1234, g = 40000, b = 9;
  t.apply(&r, &g, &b);
  EXPECT_EQ(r, roundTrip(1234));
  EXPECT_EQ(g, roundTrip(40000));
  EXPECT_EQ(b, roundTrip(9));
  // Values too large for 32 bits saturate instead of wrapping.
  EXPECT_EQ(TinterImage::toFix13(1e12), INT32_MAX);
  EXPECT_EQ(TinterImage::toFix13(-0.00006), 0);  // truncation toward zero
}

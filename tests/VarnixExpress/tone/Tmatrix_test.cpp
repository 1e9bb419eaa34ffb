/*
 * Checks a 3x3 matrix stored row by row: element access, the identity test, saturation, products,
 * row normalization and conversion to device bytes. A new matrix is the identity, so many tests
 * change one element or multiply once and then compare all nine. Several comparisons use a
 * tolerance of 0, so their expected values must be computed with the same expressions as the
 * class, down to the rounding.
 */
#include "VarnixExpress/tone/Tmatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
void expectMatrix(const Tmatrix& m, const std::vector<double>& nine, double tol = 1e-12) {
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(m.mat(static_cast<short>(i / 3), static_cast<short>(i % 3)), nine[i], tol) << "element " << i;
}
}  // namespace

TEST(Tmatrix, ConstructionAndAccess) {
  Tmatrix id;
  expectMatrix(id, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  const double nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Tmatrix m(nine);
  EXPECT_EQ(m.mat(0, 1), 2.0);  // row-major: row 0, column 1
  EXPECT_EQ(m.mat(2, 0), 7.0);
  m.mat(1, 2, -0.5);
  EXPECT_EQ(m.mat()[5], -0.5);
  EXPECT_EQ(m.mat(3, 0), 0.0);  // outside the matrix
  // An outside write is dropped; computed as a plain index, row -1 would land three elements
  // before the array.
  m.mat(-1, 0, 9.0);
  EXPECT_EQ(m.mat()[0], 1.0);
  m.zero();
  expectMatrix(m, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  m.mat(nine);
  Tmatrix copy;
  copy = m;
  expectMatrix(copy, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  copy.identity();
  EXPECT_TRUE(copy.isIdentity());
}

// A matrix counts as the identity while its diagonal lies strictly between 0.99 and 1.01 and the
// rest strictly between -0.01 and 0.01. Each case moves one element to a bound or just inside it.
TEST(Tmatrix, IsIdentityBoundsAreStrict) {
  struct Case {
    short row, col;
    double value;
    bool identity;
  };
  const std::vector<Case> cases = {
      {0, 0, 0.99, false}, {0, 0, 0.9901, true}, {1, 1, 1.01, false}, {2, 2, 1.0099, true},
      {0, 1, -0.01, false}, {0, 1, -0.0099, true}, {2, 1, 0.01, false}, {1, 0, 0.0099, true},
  };
  for (const Case& c : cases) {
    Tmatrix m;
    m.mat(c.row, c.col, c.value);
    EXPECT_EQ(m.isIdentity(), c.identity) << c.row << "," << c.col << " = " << c.value;
  }
}

TEST(Tmatrix, In64ths) {
  Tmatrix m;
  m.mat(0, 1, 0.5);
  m.mat(0, 2, -0.5);
  m.mat(1, 0, 1.99);
  EXPECT_EQ(m.matIn64(0, 0), 64);
  EXPECT_EQ(m.matIn64(0, 1), 32);
  EXPECT_EQ(m.matIn64(0, 2), -31);   // -32 + 0.5 truncated toward zero
  EXPECT_EQ(m.matIn64(1, 0), 127);   // 127.86
}

TEST(Tmatrix, Saturation) {
  Tmatrix m;
  // Saturation 1 must give exact zeros: 0.3333333 - 1.0 / 3 would leave about -3e-8, far beyond
  // the 1e-12 tolerance.
  m.saturation(1.0);
  EXPECT_TRUE(m.isIdentity());
  expectMatrix(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  // Each call replaces the matrix instead of multiplying into it, so the results on m do not build
  // up.
  m.saturation(0.0);
  const double third = 2.0 * (0.0 - 1.0) / 3.0 + 1.0;
  expectMatrix(m, {third, 0.3333333, 0.3333333, 0.3333333, third, 0.3333333, 0.3333333, 0.3333333, third}, 0.0);
  // Above 1 another formula applies: the one used for 0 and 0.5 would give 1.667 on the diagonal
  // here, not 1.5. The row still sums to 1, so grays stay gray.
  m.saturation(2.0);
  expectMatrix(m, {1.5, -0.25, -0.25, -0.25, 1.5, -0.25, -0.25, -0.25, 1.5}, 0.0);
  m.saturation(0.5);
  const double d = 2 * (0.5 - 1) / 3 + 1;
  const double o = 0.3333333 - 0.5 / 3;
  expectMatrix(m, {d, o, o, o, d, o, o, o, d}, 0.0);

  Tmatrix low;
  // Arguments are held to 0..2: -1 acts as 0, and 3 below acts as 2.
  low.saturation(-1.0);
  Tmatrix zero;
  zero.saturation(0.0);
  expectMatrix(low, std::vector<double>(zero.mat(), zero.mat() + 9), 0.0);
  Tmatrix high;
  high.saturation(3.0);
  Tmatrix two;
  two.saturation(2.0);
  expectMatrix(high, std::vector<double>(two.mat(), two.mat() + 9), 0.0);
}

TEST(Tmatrix, ProductIsLimited) {
  const double a9[] = {1, 0.5, 0, 0, 1, 0, 0, 0, 1};
  const double b9[] = {1, 0, 0, 0.5, 1, 0, 0, 0, 1};
  Tmatrix a(a9);
  a *= Tmatrix(b9);  // B * A, the argument on the left (A * B would start 1.25)
  expectMatrix(a, {1, 0.5, 0, 0.5, 1.25, 0, 0, 0, 1}, 0.0);
  // A product with an element of 2.5 is scaled as a whole by 1.98 / 2.5.
  const double c9[] = {2.5, 0, 0, 0, 1, 0, 0, 0, -0.5};
  Tmatrix c;
  c *= Tmatrix(c9);
  // Scaling everything by 0.792 keeps the proportions: 2.5, 1 and -0.5 become 1.98, 0.792 and
  // -0.396.
  const double k = 1.98 / 2.5;
  expectMatrix(c, {2.5 * k, 0, 0, 0, 1 * k, 0, 0, 0, -0.5 * k}, 0.0);

  Tmatrix small;
  const double s9[] = {1.98, 0, 0, 0, -1.98, 0, 0, 0, 1};
  small *= Tmatrix(s9);  // exactly at the limit: unchanged
  expectMatrix(small, {1.98, 0, 0, 0, -1.98, 0, 0, 0, 1}, 0.0);

  Tmatrix sat;
  sat.saturation(2.0);
  Tmatrix twice(sat);
  // Diagonal: 1.5 * 1.5 + 2 * 0.0625 = 2.375. Elsewhere: 2 * 1.5 * -0.25 + 0.0625 = -0.6875.
  twice *= sat;  // 2.375 on the diagonal before the limit
  EXPECT_NEAR(twice.mat(0, 0), 1.98, 1e-12);
  EXPECT_NEAR(twice.mat(0, 1), -0.6875 * 1.98 / 2.375, 1e-12);
}

TEST(Tmatrix, NormalizeGains) {
  // Each row is divided by its sum: 2, 1, 1 by 4 and 0.5 by itself. The last row sums to 0 and
  // cannot be divided.
  const double n9[] = {2, 1, 1, 0, 0.5, 0, 1, -1, 0};
  Tmatrix m(n9);
  m.normalizeGains();
  expectMatrix(m, {0.5, 0.25, 0.25, 0, 1, 0, 1, -1, 0});  // a row summing to 0 stays
}

// A byte holds the sign in bit 7 and the magnitude in 64ths below it. The magnitude is rounded
// before the sign is set, so -0.5 gives 32 with the sign, 0xA0, where matIn64 gives -31. A
// magnitude that rounds to 0 carries no sign.
TEST(Tmatrix, ScannerFormatBytes) {
  struct Case {
    double value;
    unsigned char byte;
  };
  const std::vector<Case> cases = {
      {-0.5, 0xA0}, {-0.001, 0x00}, {1.0, 64}, {0.0, 0}, {0.0078, 0}, {0.0079, 1},
      {1.98, 127}, {-1.98, 0xFF},
      // Beyond the limit: held at it, never wrapping into the sign bit.
      {2.5, 127}, {5.0, 127}, {-3.0, 0xFF}, {100.0, 127},
  };
  for (const Case& c : cases) {
    Tmatrix m;
    m.mat(0, 0, c.value);
    unsigned char out[9];
    m.scannerFormat(out);
    EXPECT_EQ(out[0], c.byte) << c.value;
  }
  // Column order: out[3 * col + row].
  const double nine[] = {1, 0.5, 0.25, -0.5, 1, 0, 0, -0.25, 1.5};
  Tmatrix m(nine);
  unsigned char out[9];
  m.scannerFormat(out);
  // The first three bytes are column 0: 1, -0.5 and 0 become 64, 0xA0 and 0.
  const unsigned char expect[9] = {64, 0xA0, 0, 32, 64, 0x90, 16, 0, 96};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], expect[i]) << i;
}

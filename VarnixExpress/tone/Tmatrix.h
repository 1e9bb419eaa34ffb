// 3x3 colour matrix: rows are the output channels red, green, blue, columns
// the input channels, so out_i = sum_j m[i][j] * in_j. A plain value of nine
// doubles, row-major; the default is the identity.
#pragma once

class Tmatrix {
 public:
  // Largest magnitude a product keeps, so that every coefficient fits the
  // scanner's sign-and-magnitude format in 64ths (at most 127/64).
  static constexpr double kLimit = 1.98;

  Tmatrix();
  explicit Tmatrix(const double* nine);

  void identity();
  void zero();
  bool isIdentity() const;

  // Element access; a row or column outside 0..2 reads 0.0 and writes nothing.
  double mat(short row, short column) const;
  void mat(short row, short column, double value);
  void mat(const double* nine);
  double* mat() { return m_m; }
  const double* mat() const { return m_m; }
  // The element in 64ths, element * 64 + 0.5 truncated toward zero.
  short matIn64(short row, short column) const;

  // Divides every row by the sum of its elements (a row summing to 0 is
  // left as it is).
  void normalizeGains();
  void saturation(double s);
  // The nine bytes the scanner takes, column by column (out[3*col + row]):
  // sign in bit 7, magnitude in 64ths below it.
  void scannerFormat(unsigned char* out) const;

  // A = B * A, then scaled down so that no element exceeds kLimit.
  Tmatrix& operator*=(const Tmatrix& b);

 private:
  double m_m[9];
};

/*
 * Holds nine row-major doubles and edits them in place: presets, row normalisation, a saturation
 * mix and composition with a second matrix. Composition rescales its result to kLimit, while the
 * element setters store values as given, so the scanner export clamps again for itself.
 */
#include "VarnixExpress/tone/Tmatrix.h"

#include <cmath>

namespace {
bool inRange(short row, short column) { return row >= 0 && row < 3 && column >= 0 && column < 3; }
}  // namespace

Tmatrix::Tmatrix() { identity(); }

Tmatrix::Tmatrix(const double* nine) {
  // Set first because mat(nine) returns without writing on null, which then leaves the identity.
  identity();
  mat(nine);
}

void Tmatrix::identity() {
  for (int i = 0; i < 9; ++i) m_m[i] = (i % 4 == 0) ? 1.0 : 0.0;
}

void Tmatrix::zero() {
  for (double& e : m_m) e = 0.0;
}

bool Tmatrix::isIdentity() const {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const double e = m_m[3 * r + c];
      if (r == c) {
        // Written as a negated range test so that a NaN element also fails.
        if (!(e > 0.99 && e < 1.01)) return false;
      } else {
        if (!(e > -0.01 && e < 0.01)) return false;
      }
    }
  }
  return true;
}

double Tmatrix::mat(short row, short column) const {
  return inRange(row, column) ? m_m[3 * row + column] : 0.0;
}

void Tmatrix::mat(short row, short column, double value) {
  if (inRange(row, column)) m_m[3 * row + column] = value;
}

void Tmatrix::mat(const double* nine) {
  if (!nine) return;
  for (int i = 0; i < 9; ++i) m_m[i] = nine[i];
}

short Tmatrix::matIn64(short row, short column) const {
  const double v = mat(row, column) * 64 + 0.5;
  // NaN and out-of-range values are caught before the cast, which would be undefined for them.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<short>(v);
}

void Tmatrix::normalizeGains() {
  for (int r = 0; r < 3; ++r) {
    double* row = m_m + 3 * r;
    const double sum = row[0] + row[1] + row[2];
    // Dividing by a zero sum would fill the row with infinities or NaN.
    if (sum == 0.0 || std::isnan(sum)) continue;
    for (int c = 0; c < 3; ++c) row[c] /= sum;
  }
}

void Tmatrix::saturation(double s) {
  if (!(s >= 0)) s = 0;  // NaN counts as 0 too
  if (s > 2) s = 2;
  double d;
  double o;
  // Both branches keep each row sum at about 1, so greys hold: s = 0 gives 1/3 everywhere, s = 2
  // gives 1.5 and -0.25.
  if (s < 1) {
    d = 2 * (s - 1) / 3 + 1;
    o = 0.3333333 - s / 3;
  } else {
    d = 0.5 * (s - 1) + 1;
    o = -0.25 * (s - 1);
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m_m[3 * r + c] = (r == c) ? d : o;
}

void Tmatrix::scannerFormat(unsigned char* out) const {
  if (!out) return;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      double e = m_m[3 * row + col];
      // Out-of-limit elements are brought to the limit first, so that no
      // magnitude reaches the sign bit.
      if (std::isnan(e)) e = 0.0;
      // 1.98 * 64 + 0.4999 truncates to 127, the largest magnitude seven bits hold.
      if (e > kLimit) e = kLimit;
      if (e < -kLimit) e = -kLimit;
      unsigned char byte;
      if (e >= 0) {
        byte = static_cast<unsigned char>(static_cast<int>(e * 64 + 0.4999) & 0xFF);
      } else {
        const int k = static_cast<int>(-e * 64 + 0.4999);
        // A magnitude rounding to 0 is sent without the sign bit; -0.5 becomes 32 | 0x80 = 0xA0.
        byte = k == 0 ? 0 : static_cast<unsigned char>(k | 0x80);
      }
      out[3 * col + row] = byte;
    }
  }
}

Tmatrix& Tmatrix::operator*=(const Tmatrix& b) {
  // The product is built aside because m_m is read throughout, and b may be this same matrix.
  double t[9];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += b.m_m[3 * i + k] * m_m[3 * k + j];
      t[3 * i + j] = sum;
    }
  }
  double m = 0.0;
  for (double e : t) m = std::fabs(e) > m ? std::fabs(e) : m;
  if (m > kLimit) {
    // One factor for all nine elements keeps their ratios; a peak of 3.96 halves everything.
    const double f = kLimit / m;
    for (double& e : t) e *= f;
  }
  for (int i = 0; i < 9; ++i) m_m[i] = t[i];
  return *this;
}

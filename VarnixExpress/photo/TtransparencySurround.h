// Surround correction of slides: maps a pixel through a density curve while
// the density differences between its channels stay as they were, relative
// to a white point. The channel with the smallest density (the brightest)
// goes through the curve; the other two move by the same density step.
#pragma once

#include <cstdint>

class Tdensity;
class Ttonemap;

class TtransparencySurround {
 public:
  TtransparencySurround();
  ~TtransparencySurround();
  TtransparencySurround(const TtransparencySurround&) = delete;
  TtransparencySurround& operator=(const TtransparencySurround&) = delete;

  // Builds the shared density tables; false when that fails or there is no
  // density object.
  bool initialize();
  // The white point from three linear values (1 .. 65535; values outside
  // are taken at the nearest end).
  void whitePoint(int& r, int& g, int& b);
  // Replaces the three linear values in place; returns the red channel's
  // new density code. Without density tables the pixel is left alone and
  // the answer is 0.
  int apply(Ttonemap* curve, unsigned short* r, unsigned short* g, unsigned short* b);
  // apply() on `count` pixels of three samples each, in place.
  void applyPixels(Ttonemap* curve, std::uint16_t* pixels, int count);

  const std::int32_t* whitePointCodes() const { return m_white; }

 private:
  Tdensity* m_density;
  std::int32_t m_white[3];
};

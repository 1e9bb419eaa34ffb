// The 75-dpi letter bed (638 × 825, 24-bit) the analysis benchmarks run on:
// two turned photos, a textured patch and a dark box on a noisy lid.
#pragma once

#include <vector>

#include "tests/Dravik/fixtures/BedPainter.h"

namespace dravik_bench {

constexpr int kWidth = 638;
constexpr int kHeight = 825;
constexpr unsigned char kLidGray = 232;

inline const std::vector<unsigned char>& LetterBed() {
  static const std::vector<unsigned char> bed = [] {
    dravik_test::BedPainter p(kWidth, kHeight, kLidGray, 2024);
    p.TurnedRect(200, 260, 300, 210, 4.0, {150, 90, 60})
        .TurnedRect(420, 600, 260, 340, -7.5, {60, 110, 170})
        .Texture(60, 120, 340, 360, 25)
        .Rect(380, 80, 600, 240, {20, 20, 20})
        .Noise(6);
    return p.Pixels();
  }();
  return bed;
}

}  // namespace dravik_bench

// Region lists over a painted 8-bit bed for the finder tests: a lid-gray
// plane with the threshold map that eight fixed thresholds give it, so a
// region's projection, runs and histograms come from pixels the test
// paints, and no segmentation is needed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "tests/Dravik/fixtures/RegionLists.h"

namespace dravik_test {

// Thresholds 40 ... 230: the lid (240) and anything at 230 or above lie in
// band 0, paper gray 100 in band 4, ink 20 below every threshold.
constexpr std::array<int, 8> kPaintedThresholds{40, 60, 80, 110, 140, 170, 200, 230};
constexpr unsigned char kLid = 240;

struct PaintedList {
  ScanBedAnalysis a;
  RegionList list;
  int width, height;

  PaintedList(int w, int h, int dpi) : list(a, w, h, dpi), width(w), height(h) {
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    a.bitsPerPixel = 8;
    a.grayPlane = AnalysisNew<unsigned char>(n);
    a.grayThresholdMap = AnalysisNew<unsigned char>(n);
    a.grayThresholds = AnalysisNew<unsigned char>(kPaintedThresholds.size());
    RequireForRegionList(a.grayPlane != nullptr && a.grayThresholdMap != nullptr && a.grayThresholds != nullptr,
                         "no memory for the bed");
    a.thresholdCount = static_cast<int>(kPaintedThresholds.size());
    for (std::size_t k = 0; k < kPaintedThresholds.size(); ++k)
      a.grayThresholds[k] = static_cast<unsigned char>(kPaintedThresholds[k]);
    Paint(0, 0, w, h, kLid);
  }

  // The map byte of a gray: 255 >> k for the first threshold k it lies
  // below, 0 above all.
  static unsigned char MapValue(int gray) {
    for (std::size_t k = 0; k < kPaintedThresholds.size(); ++k)
      if (gray < kPaintedThresholds[k]) return static_cast<unsigned char>(255 >> k);
    return 0;
  }

  void Put(int x, int y, int gray) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    a.grayPlane[i] = static_cast<unsigned char>(gray);
    a.grayThresholdMap[i] = MapValue(gray);
  }
  // left ≤ x < right, top ≤ y < bottom.
  void Paint(int left, int top, int right, int bottom, int gray) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) Put(x, y, gray);
  }
  // Dots of dot × dot pixels every `pitch` pixels over the rectangle.
  void Dots(int left, int top, int right, int bottom, int dot, int pitch, int gray) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if ((x - left) % pitch < dot && (y - top) % pitch < dot) Put(x, y, gray);
  }

  // The eleven probabilities of region i in type order.
  std::array<double, kRegionTypeCount> P(int i) const {
    std::array<double, kRegionTypeCount> p{};
    for (int t = 0; t < kRegionTypeCount; ++t)
      p[static_cast<std::size_t>(t)] = TypedProbability(static_cast<const ScanBedRegionFields&>(*a.regions[i]), t);
    return p;
  }
  double Sum(int i) const {
    double s = 0.0;
    for (double v : P(i)) s += v;
    return s;
  }
};

}  // namespace dravik_test

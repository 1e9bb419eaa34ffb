// Label scratchpads for the strip and text-kernel tests: width × height
// bytes of clear (0) with data (1) where ink is painted, built by hand or
// thresholded from a painted bed; and strip records over them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Dravik/scanbed/DirectionalStatus.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace dravik_test {

struct LabelPad {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> px;

  LabelPad(int w, int h) : width(w), height(h), px(static_cast<std::size_t>(w) * h, 0) {}

  unsigned char* data() { return px.data(); }
  unsigned char& at(int x, int y) { return px[static_cast<std::size_t>(y) * width + x]; }
  // Paints left ≤ x < right, top ≤ y < bottom, clipped to the pad.
  LabelPad& Rect(int left, int top, int right, int bottom, unsigned char label = 1) {
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) at(x, y) = label;
    return *this;
  }
  LabelPad& Dot(int x, int y, unsigned char label = 1) { return Rect(x, y, x + 1, y + 1, label); }
  // The pad with x and y exchanged.
  LabelPad Transposed() const {
    LabelPad out(height, width);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.at(y, x) = px[static_cast<std::size_t>(y) * width + x];
    return out;
  }
  // The window [x0, x1) × [y0, y1) as a pad of its own.
  LabelPad Crop(int x0, int y0, int x1, int y1) const {
    LabelPad out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) out.at(x - x0, y - y0) = px[static_cast<std::size_t>(y) * width + x];
    return out;
  }
};

// Data wherever the painted gray is below the middle.
inline LabelPad InkOf(const BedPainter& bed) {
  LabelPad pad(bed.Width(), bed.Height());
  const std::vector<unsigned char> gray = bed.Gray();
  for (std::size_t i = 0; i < gray.size(); ++i) pad.px[i] = gray[i] < 128 ? 1 : 0;
  return pad;
}

// The same over 24-bit pixels of a page.
inline LabelPad InkOf(const std::vector<unsigned char>& rgb, int width, int height) {
  LabelPad pad(width, height);
  for (std::size_t i = 0; i < pad.px.size(); ++i)
    pad.px[i] = (rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2]) / 3 < 128 ? 1 : 0;
  return pad;
}

// A strip covering [x0, x1) × [y0, y1): thickness its extent across, length
// its end along (profiles are indexed from the bed's edge).
inline DIRECTIONAL_STATUS StripRecord(int angle, int x0, int x1, int y0, int y1) {
  DIRECTIONAL_STATUS s(angle);
  s.xstart = x0;
  s.xend = x1;
  s.ystart = y0;
  s.yend = y1;
  const bool vertical = s.IsVertical();
  s.length = vertical ? y1 : x1;
  s.thickness = vertical ? x1 - x0 : y1 - y0;
  return s;
}

}  // namespace dravik_test

// Pads for the text-region tests: pads drawn as strings ('.' clear, '#' or
// 'D' data, 'M' fill, 'O' the third label), label counts over a window, and
// block-of-rows regions as the row steps leave them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/Dravik/scanbed/LabelPads.h"

namespace dravik_test {

inline LabelPad PadOf(const std::vector<std::string>& picture) {
  LabelPad pad(picture.empty() ? 0 : static_cast<int>(picture[0].size()), static_cast<int>(picture.size()));
  for (int y = 0; y < pad.height; ++y)
    for (int x = 0; x < pad.width; ++x) {
      const char c = picture[y][x];
      pad.at(x, y) = c == '#' || c == 'D' ? 1 : c == 'M' ? 2 : c == 'O' ? 3 : 0;
    }
  return pad;
}

inline std::vector<std::string> PictureOf(LabelPad& pad) {
  std::vector<std::string> out(pad.height, std::string(pad.width, '.'));
  for (int y = 0; y < pad.height; ++y)
    for (int x = 0; x < pad.width; ++x) {
      const unsigned char v = pad.at(x, y);
      out[y][x] = v == 0 ? '.' : v == 1 ? 'D' : v == 2 ? 'M' : v == 3 ? 'O' : '?';
    }
  return out;
}

// Pixels of [x0, x1) × [y0, y1) holding `label`.
inline int CountLabel(LabelPad& pad, unsigned char label, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pad.at(x, y) == label;
  return n;
}

// Whether the pad holds nothing but the given labels.
inline bool OnlyLabels(const LabelPad& pad, std::initializer_list<unsigned char> labels) {
  for (const unsigned char v : pad.px) {
    bool known = false;
    for (const unsigned char l : labels) known = known || v == l;
    if (!known) return false;
  }
  return true;
}

}  // namespace dravik_test

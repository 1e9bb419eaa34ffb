// Label pads of painted paragraphs for the text-neighbourhood tests: rows of
// words of simple glyphs (o, n, l, e in square cells, words half a cell to a
// cell apart), turned by a skew about the pad's origin, so that a row whose
// top lies at y0 on the left runs along y = y0 + tan(skew)·x. Transposing
// the pad gives the same paragraph read down the page.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "tests/Dravik/scanbed/LabelPads.h"

namespace dravik_test {

struct ParagraphLayout {
  int left = 0, top = 0;  // of the first row, before turning
  int length = 0;         // of every row
  int rows = 1;
  int glyph = 10;  // body height and cell width
  int pitch = 20;  // from one row's top to the next one's
  double skewDegrees = 0.0;
  unsigned seed = 7;
};

// One glyph in the cell [x, x + w) × [y, y + h) with strokes h / 6 wide
// (at least 1): an "o", an "n", an "l" or an "e".
inline void PaintGlyph(LabelPad& pad, int x, int y, int w, int h, int shape) {
  const int k = std::max(h / 6, 1);
  switch (shape) {
    case 0:  // o
      pad.Rect(x, y, x + w, y + k).Rect(x, y + h - k, x + w, y + h).Rect(x, y, x + k, y + h).Rect(x + w - k, y, x + w, y + h);
      break;
    case 1:  // n
      pad.Rect(x, y, x + w, y + k).Rect(x, y, x + k, y + h).Rect(x + w - k, y, x + w, y + h);
      break;
    case 2:  // l
      pad.Rect(x + w / 2 - k / 2, y, x + w / 2 - k / 2 + k, y + h);
      break;
    default:  // e
      pad.Rect(x, y, x + w, y + k).Rect(x, y + h / 2, x + w, y + h / 2 + k).Rect(x, y + h - k, x + w, y + h);
      pad.Rect(x, y, x + k, y + h).Rect(x + w - k, y, x + w, y + h / 2 + k);
      break;
  }
}

// The paragraph on an unturned pad of the given size.
inline LabelPad PaintUpright(int width, int height, const ParagraphLayout& p) {
  LabelPad pad(width, height);
  std::mt19937 random(p.seed);
  for (int r = 0; r < p.rows; ++r) {
    const int y = p.top + r * p.pitch;
    int x = p.left;
    while (x < p.left + p.length) {
      const int cells = 2 + static_cast<int>(random() % 6u);
      for (int c = 0; c < cells && x < p.left + p.length; ++c, x += p.glyph) {
        const int w = std::min(x + p.glyph - std::max(p.glyph / 5, 1), p.left + p.length) - x;
        if (w > 0) PaintGlyph(pad, x, y, w, p.glyph, static_cast<int>(random() % 4u));
      }
      x += p.glyph / 2 + static_cast<int>(random() % static_cast<unsigned>(std::max(p.glyph / 2, 1)));  // word gap
    }
  }
  return pad;
}

// The upright pad turned by `degrees` about the origin (nearest pixel).
inline LabelPad Turned(const LabelPad& upright, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  LabelPad out(upright.width, upright.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const double u = (x + 0.5) * c + (y + 0.5) * s, v = -(x + 0.5) * s + (y + 0.5) * c;
      const int ux = static_cast<int>(std::floor(u)), vy = static_cast<int>(std::floor(v));
      if (ux >= 0 && ux < upright.width && vy >= 0 && vy < upright.height)
        out.at(x, y) = upright.px[static_cast<std::size_t>(vy) * upright.width + ux];
    }
  return out;
}

inline LabelPad PaintParagraph(int width, int height, const ParagraphLayout& p) {
  return Turned(PaintUpright(width, height, p), p.skewDegrees);
}

}  // namespace dravik_test

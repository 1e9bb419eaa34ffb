// The letter beds the scan-bed segmentation and classification benchmarks
// run on, at 75, 150 and 300 dpi (638 × 825, 1275 × 1650, 2550 × 3300), in
// four families: a blank page, four noise photos, a text page and a mixed
// page with a ruled table; and a page of seven text columns.
#pragma once

#include <algorithm>

#include "tests/Dravik/fixtures/BedPainter.h"

namespace dravik_bench {

// The column page (the page the skew step is measured on) sets 42 lines in
// seven columns of eight words: about 300 line primitives.
enum Family { kBlank = 0, kPhotos = 1, kText = 2, kMixed = 3, kColumns = 4 };

inline int LetterWidth(int dpi) { return dpi == 75 ? 638 : static_cast<int>(8.5 * dpi + 0.5); }
inline int LetterHeight(int dpi) { return static_cast<int>(11.0 * dpi + 0.5); }

// Calls word(x0, y0, x1, y1) for every word box of a block of `lines` text
// lines of `words` words, its top left corner at (left, top) inches.
template <typename Word>
inline void ForEachWord(int dpi, double left, double top, int lines, int words, Word&& word) {
  auto in = [dpi](double v) { return static_cast<int>(v * dpi + 0.5); };
  const int w = std::max(2, in(0.07)), h = std::max(3, in(0.11)), gap = std::max(1, in(0.03));
  for (int r = 0; r < lines; ++r)
    for (int i = 0; i < words; ++i) {
      const int x0 = in(left) + i * (w + gap), y0 = in(top) + r * in(0.22);
      word(x0, y0, x0 + w, y0 + h);
    }
}

inline dravik_test::BedPainter PaintLetterBed(Family family, int dpi) {
  auto in = [dpi](double v) { return static_cast<int>(v * dpi + 0.5); };
  dravik_test::BedPainter bed(LetterWidth(dpi), LetterHeight(dpi), 248, 7);
  const dravik_test::Rgb ink{25, 25, 25};
  auto textBlock = [&](double left, double top, int lines, int words) {
    ForEachWord(dpi, left, top, lines, words,
                [&](int x0, int y0, int x1, int y1) { bed.Rect(x0, y0, x1, y1, ink); });
  };
  switch (family) {
    case kBlank:
      break;
    case kPhotos:
      for (int i = 0; i < 4; ++i) {
        const double l = 0.7 + (i % 2) * 3.8, t = 0.8 + (i / 2) * 5.0;
        bed.Rect(in(l), in(t), in(l + 3.2), in(t + 4.0), {static_cast<unsigned char>(90 + 30 * i), 110, 140})
            .Texture(in(l), in(t), in(l + 3.2), in(t + 4.0), 40);
      }
      break;
    case kText:
      textBlock(0.8, 0.8, 42, 70);
      break;
    case kMixed:
      bed.Rect(in(0.8), in(0.8), in(4.0), in(3.6), {120, 120, 120}).Texture(in(0.8), in(0.8), in(4.0), in(3.6), 30);
      textBlock(4.4, 0.8, 12, 30);
      textBlock(0.8, 4.0, 14, 70);
      bed.Grid(in(0.8), in(7.5), in(7.6), in(10.2), in(0.45), std::max(1, in(0.015)), ink);
      break;
    case kColumns:
      for (int c = 0; c < 7; ++c) textBlock(0.6 + c * 1.1, 0.8, 42, 8);
      break;
  }
  bed.Noise(3);
  return bed;
}

}  // namespace dravik_bench

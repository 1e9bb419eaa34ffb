// Beds of painted text blocks for the tests of the shaping steps that read a
// block's line profile (splitting blocks at their gaps, merging pieces of
// one paragraph) and for their benchmark: lines of glyph words painted as
// ink into the gray threshold map of a ShapingBed, and solid rules.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

#include "tests/Dravik/fixtures/ShapingBeds.h"
#include "tests/Dravik/scanbed/TextParagraphPads.h"

namespace dravik_test {

// Ink of the label pad's data pixels (code 255) into the bed's threshold map.
inline void InkFromPad(ShapingBed& bed, const LabelPad& pad) {
  bed.Ink({});
  for (int y = 0; y < pad.height && y < bed.a.rows; ++y)
    for (int x = 0; x < pad.width && x < bed.a.columns; ++x)
      if (pad.px[static_cast<std::size_t>(y) * pad.width + x] != 0)
        bed.a.grayThresholdMap[static_cast<std::size_t>(y) * bed.a.columns + x] = 255;
}

// One line of glyph words, `glyph` pixels high, over left ... right from row
// top, painted into `pad`.
inline void PaintTextLine(LabelPad& pad, int left, int right, int top, int glyph, unsigned seed) {
  ParagraphLayout p;
  p.left = left;
  p.top = top;
  p.length = right - left;
  p.rows = 1;
  p.glyph = glyph;
  p.seed = seed;
  const LabelPad line = PaintUpright(pad.width, pad.height, p);
  for (std::size_t i = 0; i < pad.px.size(); ++i)
    if (line.px[i] != 0) pad.px[i] = 1;
}

// Lines whose tops are given, each `glyph` high, over left ... right.
inline void PaintTextLines(ShapingBed& bed, int left, int right, const std::vector<int>& tops, int glyph) {
  LabelPad pad(bed.a.columns, bed.a.rows);
  unsigned seed = 11;
  for (int top : tops) PaintTextLine(pad, left, right, top, glyph, seed++);
  InkFromPad(bed, pad);
}

// The tops of `count` lines from `top` on, `pitch` apart.
inline std::vector<int> LineTops(int top, int count, int pitch) {
  std::vector<int> tops;
  for (int k = 0; k < count; ++k) tops.push_back(top + k * pitch);
  return tops;
}

}  // namespace dravik_test

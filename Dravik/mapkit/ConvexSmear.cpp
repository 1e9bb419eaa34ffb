/*
 * Fills the white gaps between the outermost non-white pixels of each window line, walking by a
 * stride so that one helper serves both rows and columns.
 */
#include "Dravik/mapkit/ConvexSmear.h"

#include <algorithm>
#include <cstddef>

namespace mapkit {

namespace {

// Fills the white pixels between the first and the last non-white pixel of
// `count` pixels from line[0], `step` apart.
void ConvexFillLine(unsigned char* line, std::ptrdiff_t step, int count, unsigned char white, unsigned char label) {
  int first = 0;
  while (first < count && line[first * step] == white) ++first;
  // On an all-white line `first` equals `count`, so neither loop below runs and the line stays
  // white.
  int last = count - 1;
  while (last > first && line[last * step] == white) --last;
  for (int i = first + 1; i < last; ++i)
    if (line[i * step] == white) line[i * step] = label;
}

}  // namespace

int ConvexSmearScratchpad(unsigned char* pad, int padWidth, int padHeight, unsigned char white, unsigned char label,
                          int xFrom, int xTo, int yFrom, int yTo) {
  if (pad == nullptr || padWidth < 1 || padHeight < 1) return 0;
  xFrom = std::max(xFrom, 0);
  yFrom = std::max(yFrom, 0);
  xTo = std::min(xTo, padWidth);
  yTo = std::min(yTo, padHeight);
  if (xFrom >= xTo || yFrom >= yTo) return 0;
  const std::ptrdiff_t w = padWidth;
  for (int y = yFrom; y < yTo; ++y) ConvexFillLine(pad + y * w + xFrom, 1, xTo - xFrom, white, label);
  // The columns must follow the rows: pixels the row pass has just labelled count as line ends
  // here.
  for (int x = xFrom; x < xTo; ++x) ConvexFillLine(pad + yFrom * w + x, w, yTo - yFrom, white, label);
  return 0;
}

}  // namespace mapkit

#include "Dravik/layout/SkewHistogram.h"

namespace layout {

double SkewFromSmoothedHistogram(const int* smoothed, int bins, int zeroBin) {
  if (smoothed == nullptr || bins < 1) return 0.0;
  int first = 0;
  for (int b = 1; b < bins; ++b)
    if (smoothed[b] > smoothed[first]) first = b;
  if (smoothed[first] < 1) return 0.0;
  int last = first;
  for (int b = first + 1; b < bins; ++b)
    if (smoothed[b] == smoothed[first]) last = b;
  if (last == first) return first - zeroBin;
  if (last - first > 4) return 0.0;
  return (first + last) * 0.5 - zeroBin;
}

}  // namespace layout

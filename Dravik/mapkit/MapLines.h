// One line of a byte map (a row or a column, in either direction), the runs
// of a label along it, and the thinning of those runs over a whole map.
#pragma once

#include <cstddef>

namespace mapkit {

// `count` pixels from map[origin], `step` apart.
struct MapLine {
  unsigned char* map;
  std::ptrdiff_t origin;
  std::ptrdiff_t step;
  int count;
  unsigned char& at(int i) const { return map[origin + step * i]; }
};

// Calls run(start, end) for every run of pixels equal to `label`, from the
// line's start; the walk goes on at `end`, as the line is after the call.
template <typename Run>
void ForEachRun(const MapLine& line, unsigned char label, Run run) {
  int i = 0;
  while (i < line.count) {
    if (line.at(i) != label) {
      ++i;
      continue;
    }
    const int start = i;
    while (i < line.count && line.at(i) == label) ++i;
    run(start, i);
  }
}

// In every row, then in every column of the width × height map, the first
// and the last pixel of each run of `label` become `newLabel`. Nothing
// happens for no map or a width or height below 1.
void ThinRuns(unsigned char* map, int width, int height, unsigned char label, unsigned char newLabel);

}  // namespace mapkit

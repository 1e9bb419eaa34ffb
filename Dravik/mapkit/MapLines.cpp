/*
 * Relabels both ends of each run, rows first, then columns.
 */
#include "Dravik/mapkit/MapLines.h"

namespace mapkit {

void ThinRuns(unsigned char* map, int width, int height, unsigned char label, unsigned char newLabel) {
  if (map == nullptr || width < 1 || height < 1) return;
  auto thin = [&](const MapLine& line) {
    ForEachRun(line, label, [&](int start, int end) {
      line.at(start) = newLabel;
      line.at(end - 1) = newLabel;
    });
  };
  for (int y = 0; y < height; ++y) thin(MapLine{map, static_cast<std::ptrdiff_t>(y) * width, 1, width});
  // Pixels relabelled by the row pass no longer belong to column runs; a 5 × 5 block keeps its
  // inner 3 × 3.
  for (int x = 0; x < width; ++x) thin(MapLine{map, x, width, height});
}

}  // namespace mapkit

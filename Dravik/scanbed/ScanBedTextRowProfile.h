// Shared steps of the parallel-line and text-row checks of the
// text-neighbourhood tool: the limits the delimiting arrays set along a
// row, objects straddling those limits, and whether a stretch of a row's
// profile looks like text. A row's profile covers the whole bed along it
// (`along` positions); its extent along it is xstart ... xend for a
// horizontal row and ystart ... yend for a vertical one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Dravik/scanbed/DirectionalStatus.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"

namespace scanbed_rows {

inline int32_t& AlongStart(DIRECTIONAL_STATUS& r) { return r.IsVertical() ? r.ystart : r.xstart; }
inline int32_t& AlongEnd(DIRECTIONAL_STATUS& r) { return r.IsVertical() ? r.yend : r.xend; }
inline int32_t& AcrossStart(DIRECTIONAL_STATUS& r) { return r.IsVertical() ? r.xstart : r.ystart; }
inline int32_t& AcrossEnd(DIRECTIONAL_STATUS& r) { return r.IsVertical() ? r.xend : r.yend; }

// Counts into `line` the pixel at position `along` along a row and `across`
// across it (x, y for a horizontal row, y, x for a vertical one) when it
// lies on the pad.
inline void CountStripPixel(PROJECTION_LINE& line, const unsigned char* image, int width, int height, bool vertical,
                            int along, int64_t across, unsigned char label) {
  if (across < 0 || across >= (vertical ? width : height) || along < 0 || along >= (vertical ? height : width)) return;
  ++line.npixels;
  const std::size_t at = vertical ? static_cast<std::size_t>(along) * width + static_cast<std::size_t>(across)
                                  : static_cast<std::size_t>(across) * width + static_cast<std::size_t>(along);
  line.nblackpixels += image[at] == label;
}

// The share of marked pixels, once a line is counted.
inline void FinishStripLine(PROJECTION_LINE& line) {
  if (line.npixels > 0) line.pctblackpixels = static_cast<double>(line.nblackpixels) / line.npixels;
}

// A line that is not text: no length, its end on its start.
inline void RejectLine(DIRECTIONAL_STATUS& r) {
  AlongEnd(r) = AlongStart(r);
  r.length = 0;
}

// [lo, hi): the smallest step k along the row, over both long edges, with
// k ≥ lower[edge position] and the largest with k ≤ upper[edge position].
// The edges follow the skew; only positions strictly inside the bed across
// take part, and with `setEntriesOnly` only entries that hold a limit (lower
// above 0, upper below `along`). Without such a step lo = 0, hi = along.
void LimitsAlongRow(DIRECTIONAL_STATUS& row, const int* lower, const int* upper, int width, int height, double s,
                    bool setEntriesOnly, int& lo, int& hi);

// Moves `start` past a dense object that reaches across lo (only when start
// = lo < along) and `end` back before one that reaches across hi (only when
// end = hi).
void StepOverStraddlingObjects(const int32_t* profile, int along, int lo, int hi, int denseMin, int emptyMax,
                               int denseValue, int& start, int& end);

// Whether profile[from, to) looks like text for a row `thickness` T thick:
// trimmed to its first and last positive values (`empty` when there are
// none), filled between 10 % and 70 % of T on average, and not uniform
// (near-constant values, or one unimodal run above `runFloor` of at least
// 5T). Returns 0, or -1 when the histogram cannot be had.
int ProfileLooksLikeText(const int32_t* profile, int from, int to, int thickness, int runFloor, bool& empty,
                         bool& text);

}  // namespace scanbed_rows

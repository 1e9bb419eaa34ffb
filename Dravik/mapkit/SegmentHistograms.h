// Histograms of the pixels a region's scan-line segments cover.
#pragma once

#include <cstdint>

namespace mapkit {

// For every covered pixel of rows 0 ... height - 1 (segment ends clipped to
// 0 ... width) adds 1 to histograms[k][planes[k][pixel]] for each of the
// nPlanes width × height planes; a null plane or histogram is passed over.
// The histograms are not cleared first. Returns the number of covered
// pixels (0 for a null row array or x-value array).
std::int64_t CountSegmentHistograms(const int* rowRange, const int* xValues, int width, int height,
                                    const unsigned char* const* planes, int* const* histograms, int nPlanes);

}  // namespace mapkit

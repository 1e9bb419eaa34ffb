// The peak of a smoothed histogram of directions, as the skew detection
// reads it.
#pragma once

namespace layout {

// The skew in bins relative to `zeroBin`: the single bin of the largest
// value, or the middle of the first and last bins sharing it when they lie
// at most 4 bins apart; 0 when the largest value is below 1 or the shared
// maxima lie further apart.
double SkewFromSmoothedHistogram(const int* smoothed, int bins, int zeroBin);

}  // namespace layout

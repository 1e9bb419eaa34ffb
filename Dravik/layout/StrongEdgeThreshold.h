// The share threshold above which projection lines count as strong edges,
// from a 100-bin histogram of line shares (bin = percent of edge pixels).
#pragma once

namespace layout {

// The iterated mean + 1.96 deviations cut-off over the bins below the
// current threshold, starting at `bins`; 0 when the histogram holds 5 lines
// or fewer. Does not apply the final adjustment.
int IterateStrongEdgeThreshold(const int* histogram, int bins);

// Moves a threshold down so that enough lines lie at or above it: at least
// 5, and more than 14 when a high threshold (67 or more) keeps 14 or fewer,
// never below 67 then; a histogram of 14 lines or fewer keeps the high
// threshold.
int AdjustStrongEdgeThreshold(const int* histogram, int bins, int threshold);

}  // namespace layout

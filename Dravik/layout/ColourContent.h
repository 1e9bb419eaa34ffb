// The colour decision of a region from its channel histograms and the three
// difference histograms of its pixels (red - green, green - blue,
// blue - red; 511 bins, bin 255 for equal values), without the region list
// around it: the analysis adds containment.
#pragma once

namespace layout {

inline constexpr int kDifferenceBins = 511;

// Mean, spread, median and mode of a histogram of `bins` bins holding
// `total` samples: mean Σ i·h[i] / total (the sum itself for total 0),
// spread the sample deviation about the unrounded mean (the sum of squares
// itself for total ≤ 1), median the first bin where the running sum exceeds
// total / 2 (0 when none does), mode the first bin of the strictly largest
// positive count (0 when none is positive). Mean and spread are rounded
// half up.
struct HistogramStatistics {
  int mean = 0;
  int spread = 0;
  int median = 0;
  int mode = 0;
};
HistogramStatistics CalculateHistogramStatistics(const int* histogram, int bins, int total);

// The largest of the three pairwise absolute differences.
int LargestPairwiseDifference(int a, int b, int c);

// The central range lo ... hi - 1 of the difference histograms: from the
// largest mean - 40 to the smallest mean + 40, within 0 ... 511.
void CentralRange(const int means[3], int& lo, int& hi);
// The range widened by 10 bins on each side, within 0 ... 511.
void WidenRange(int& lo, int& hi);

// Which test made a region colour.
enum class ColourStep {
  kNone,
  kChannelMeans,     // channel means more than 30 apart
  kDifferenceMeans,  // difference means more than 41 apart
  kOutsideShare,     // at least 0.4 of the difference counts outside the central range
  kOutsideArea,      // at least 0.5 square inch outside it
  kWidenedArea,      // 0.25 outside the once widened range, or 0.125 outside the twice widened one
  kSeparatePeak,     // a tail holds a peak of its own
  kWidePeak,         // a solid region's tail holds a peak 40 bins wide
  kTails,            // the six tails hold at least 0.15 together
};

struct ColourVerdict {
  bool colour = false;
  ColourStep step = ColourStep::kNone;
  // The six tail fractions (red - green lower, upper, green - blue lower,
  // upper, blue - red lower, upper) and their sum; 0 when not taken.
  double tails[6] = {};
  double tailSum = 0.0;
};

// The decision from the difference histograms on, for a region not yet
// colour: `size` is the region's size in pixels, `resolution` in dots per
// inch (areas are 0 without one). A wide peak made colour is withdrawn when
// the tails sum to less than 0.1. Returns 0, or -1 when memory runs out.
int DecideFromDifferenceHistograms(const int* const differences[3], int size, bool solid, int resolution,
                                   ColourVerdict& verdict);

}  // namespace layout

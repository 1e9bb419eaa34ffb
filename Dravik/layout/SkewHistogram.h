// The peak of a smoothed histogram of directions, as the skew detections
// read it, and the quarter-degree skew histogram of the crop's skew
// estimates: 361
// counters, counter b standing for (b - 180) / 4 degrees, so that the range
// is -45 ... +45 degrees. Angles are in radians.
#pragma once

namespace layout {

// The skew in bins relative to `zeroBin`: the single bin of the largest
// value, or the middle of the first and last bins sharing it when they lie
// at most 4 bins apart; 0 when the largest value is below 1 or the shared
// maxima lie further apart. `peak`, when given, receives the first bin
// holding the largest value.
double SkewFromSmoothedHistogram(const int* smoothed, int bins, int zeroBin, int* peak = nullptr);

inline constexpr int kSkewBins = 361;
inline constexpr int kZeroSkewBin = 180;

// The angle a counter stands for.
double SkewBinAngle(int bin);

// Counts the direction of one point pair (second minus first), folded into
// +-45 degrees; pairs on one row or column count at 0 degrees.
void CountPairAngle(int* histogram, double dx, double dy);

// The counter CountPairAngle increments for the pair, or -1 when the angle
// falls outside the histogram.
int PairAngleBin(double dx, double dy);

// The skew of the peak: a single highest counter gives its angle, several
// give the midpoint of the first and last when they lie under 5 counters
// apart and 0.0 otherwise; an empty histogram gives 0.0. `peak` receives the
// first counter holding the highest count.
double PeakToSkew(const int* histogram, int& peak);

// Skews under about 0.6 degree are taken as none.
double FloorSmallSkew(double skew);

// The two-sided normal probability of z, interpolated in `table` (the
// normal table's 32 entries).
double TwoSidedNormalProbability(const double* table, double z);

}  // namespace layout

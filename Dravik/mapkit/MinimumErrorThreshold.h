// One gray threshold for a whole image from its 256-bin histogram: an
// iterative minimum-error split of the smoothed histogram, started at the
// largest light peak and then moved down that peak's rising flank. Both
// region-finding analyses threshold a bed this way.
#pragma once

namespace mapkit {

// The threshold taken when no split can be found.
inline constexpr unsigned char kDefaultBedThreshold = 208;

// The starting threshold from the smoothed histogram `h` of `n` bins: the
// high end of the largest peak at or after bin 64 when it starts below 65;
// else its low end when less mass lies from its high end up than below its
// low end; else 208. Returns 0.
int InitialBedThreshold(const double* h, int n, int& threshold);

// The minimum-error threshold of `histogram` (256 counts) for an image of
// width x height pixels, or 208 when the iteration fails (an empty class, a
// variance that is not positive, no real root, a root off 0 ... 255, or a
// quadratic term a = 1/V1 - 1/V2 that is 0 or of magnitude below
// `leastQuadratic`: near-equal variances leave the root to rounding). 0, or
// -1 when memory runs out.
int MinimumErrorBedThreshold(const int* histogram, int width, int height, double leastQuadratic,
                             unsigned char& threshold);

}  // namespace mapkit

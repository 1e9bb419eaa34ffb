// The decisions of the flatbed-photo crop that depend on numbers alone: the
// hue of a pixel, the hues a lid peak selects, how far the objects found on
// the lid can be trusted, the choice between two skew estimates, the cost
// weight of a candidate's outline on edges and the test of one upright photo
// reaching the border.
#pragma once

#include <cstddef>
#include <cstdint>

class ZudevoduvAnalysis;

namespace layout {

// Hue in whole degrees 0 ... 359; black, grey and weakly saturated pixels
// (saturation below 0.2) are 0.
int HueOfPixel(unsigned char rc, unsigned char gc, unsigned char bc);

// HueOfPixel of n pixels of three planes into `hues`. `memo`, kHueMemoSlots
// entries zeroed before the first call, keeps the hues of the colours met
// (a photo repeats few colours many times over) and may serve the next call.
inline constexpr std::size_t kHueMemoSlots = 8192;
void HuesOfPixels(const unsigned char* red, const unsigned char* green, const unsigned char* blue, std::size_t n,
                  int* hues, std::uint64_t* memo);

// selected[0 ... 359]: the hues v of hueLow <= v < hueHigh, wrapped once
// round the circle.
void SelectHues(int hueLow, int hueHigh, bool* selected);

// 0 (no trustworthy lid), 1 (trusted lid, objects still searched) or 2
// (every object a photo), from the areas in square inches removed as noise
// or overlap, kept, of the largest object, of the image, and the number of
// objects kept.
int DecideBackgroundResult(double removed, double kept, double largest, int n, double image);

// Whether objects of the smallest and largest size (pixels) are alike
// enough to be taken as photos without the candidate search.
bool UniformObjectSizes(int smallest, int largest);

// The bed skew and its p-value from the solid estimate (s0, p0) and, when
// present, the non-solid one (sN, pN).
void ChooseCropSkew(bool nonSolid, double sN, double pN, double s0, double p0, double& skew, double& pValue);

// Scales the n border-edge shares so that the largest counts as at least
// two thirds, and returns the normaliser of the cost factor.
double NormaliseBorderEdgeShares(double* shares, int n);
// The factor a candidate's cost is multiplied by for its share on edges.
double BorderEdgeCostFactor(double share, double normaliser);

// The extent rows r0 ... r1 - 1, columns c0 ... c1 - 1 of the foreground's
// row and column profiles (h and w entries): whether it is one upright
// rectangle with little foreground outside it and reaching within one pixel
// of a border.
bool SingleRectangleAccepts(const int* rows, int h, const int* columns, int w, int r0, int r1, int c0, int c1);

// The lid's grays as the edge bands show them: `mode` the most frequent gray
// of all four bands, `low` ... `high` the grays the lid covers.
struct LidGrays {
  bool measured = false;
  int mode = 0, low = 0, high = 0;
  // The modes of the darkest and the lightest side, `mode` when no side is
  // shaded.
  int darkest = 0, lightest = 0;
  // How far past its own grays the lid's grain reaches: a quarter of their
  // span (at most the preset match's reach).
  int grain = 0;
  bool Shaded() const { return darkest < mode || lightest > mode; }
};

// The lid's grays from the bed's gray edge histogram `all` and the edge
// bands of the analysis image (not measured without an image).
LidGrays MeasureLidGrays(const ZudevoduvAnalysis& a, const int* all);

}  // namespace layout

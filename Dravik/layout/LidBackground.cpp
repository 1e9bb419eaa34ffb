/*
 * Turns measured numbers into crop decisions through free functions that keep no state: tables and
 * results live in buffers the caller owns. Pixel hues come from one formula, with a memo in front
 * of it for whole planes, and they fit the 360-entry table that marks selected hues. The edge
 * weighting works in two steps: the shares are normalised first, and the returned normaliser then
 * goes into the cost factor for each share. The other decisions stand alone and rest on fixed
 * thresholds, so moving one shifts results directly.
 */
#include "Dravik/layout/LidBackground.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace layout {

int HueOfPixel(unsigned char rc, unsigned char gc, unsigned char bc) {
  const int sum = rc + gc + bc;
  if (sum == 0) return 0;
  // Near-grey pixels carry no hue worth trusting: they all count as hue 0.
  // The least of the three shares is the least component's share (the
  // rounded quotient keeps the order of the numerators).
  const float least = static_cast<float>(std::min(rc, std::min(gc, bc))) / static_cast<float>(sum);
  // For (100, 90, 80) the least share is 80/270, so the saturation is about 0.11 and the hue 0.
  const float saturation = 1.0f - 3.0f * least;
  if (saturation < 0.2f) return 0;

  const int n = 2 * rc - gc - bc;
  const int d = gc - bc;
  double angle;
  // The general case is an arc cotangent, with half a turn added when blue exceeds green. Pure
  // green gives n = -255, d = 255 and 90 + 30 = 120 degrees; pure blue gives 60 + 180 = 240. A
  // zero d would divide by zero, so it is handled apart.
  if (n != 0 && d != 0) {
    angle = 1.570796326795 - std::atan(static_cast<double>(n) / (static_cast<double>(d) * 1.7320508075688772));
    if (gc < bc) angle += 3.14159265359;
  } else if (n == 0) {
    angle = d > 0 ? 1.570796326795 : -1.570796326795;
  } else {
    angle = n >= 0 ? 0.0 : -3.14159265359;
  }
  if (angle > 6.28318530718) angle -= 6.28318530718;
  if (angle < 0) angle += 6.28318530718;
  const int hue = static_cast<int>(angle / 6.28318530718 * 360.0 + 0.5);
  // Rounding can give 360, which would overrun a 360-entry table; it becomes 359.
  return std::clamp(hue, 0, 359);
}

void HuesOfPixels(const unsigned char* red, const unsigned char* green, const unsigned char* blue, std::size_t n,
                  int* hues, std::uint64_t* memo) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char r = red[i], g = green[i], b = blue[i];
    // The index mask needs kHueMemoSlots to be a power of two. Colours that share a slot overwrite
    // each other, which costs a recalculation but never a wrong hue, because the full colour is
    // compared.
    const std::uint32_t colour = static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
    // A slot holds the colour plus one above the hue, so that a zeroed
    // memo holds nothing.
    std::uint64_t& slot = memo[(colour ^ colour >> 11) & (kHueMemoSlots - 1)];
    if (slot >> 32 != colour + 1)
      slot = static_cast<std::uint64_t>(colour + 1) << 32 | static_cast<std::uint32_t>(HueOfPixel(r, g, b));
    hues[i] = static_cast<int>(slot & 0xffffffffu);
  }
}

void SelectHues(int hueLow, int hueHigh, bool* selected) {
  std::fill(selected, selected + 360, false);
  // -10 ... 20 selects 350 ... 359 and 0 ... 19. An empty or reversed range selects nothing, and
  // values more than one turn away are dropped.
  for (int v = hueLow; v < hueHigh; ++v) {
    const int hue = v < 0 ? v + 360 : (v >= 360 ? v - 360 : v);
    if (hue >= 0 && hue < 360) selected[hue] = true;
  }
}

int DecideBackgroundResult(double removed, double kept, double largest, int n, double image) {
  int result = 0;
  if (removed <= 1.0) {
    if (kept < 13.2) {
      result = 0;
    } else if (largest < 13.2) {
      result = largest >= 25.0 * removed ? 1 : 0;
    } else if (n == 1 && largest > 95.0) {
      result = 1;
    } else if (largest == 13.2) {
      result = 0;
    } else if (largest > 17.5) {
      result = 2;
    } else {
      result = largest > 50.0 * removed ? 2 : 1;
    }
  }
  // A second chance for results 0 and 1, also reached when more than one square inch was removed.
  // With removed 1.2, kept 30 and image 100, 1.2 / 70 is about 0.017, so the result rises to 2.
  // The single-object test comes last so that it overrides this rise.
  if (result <= 1) {
    const double background = image - kept;
    if (background > 1.5 && removed < 1.5 && removed / background < 0.025 && kept > 17.5) result = 2;
    if (n == 1 && largest > 95.0) result = 1;
  }
  return result;
}

}  // namespace layout

namespace layout {

bool UniformObjectSizes(int smallest, int largest) {
  if (smallest < largest / 2) return false;
  // The integer division rounds the mean half up, so the test really asks for 17 or more: 11 and
  // 22 pass, 11 and 21 give 16 and fail.
  return (smallest + largest + 1) / 2 >= 16.6359375;
}

void ChooseCropSkew(bool nonSolid, double sN, double pN, double s0, double p0, double& skew, double& pValue) {
  if (!nonSolid) {
    skew = s0;
    pValue = p0;
  } else if (std::fabs(sN - s0) < 0.010471975511966667) {
    // Two estimates that agree within 0.6 degree confirm each other.
    skew = pN >= p0 ? sN : s0;
    // P-values of 0.9 and 0.8 combine to 1 - 0.1 * 0.2 = 0.98.
    pValue = 1.0 - (1.0 - pN) * (1.0 - p0);
  } else if (pN >= p0) {
    skew = sN;
    pValue = pN;
  } else {
    skew = s0;
    pValue = p0;
  }
}

double NormaliseBorderEdgeShares(double* shares, int n) {
  double largest = 0.0;
  for (int k = 0; k < n; ++k) largest = std::max(largest, shares[k]);
  if (largest > 1.0) return 1.0;
  if (largest > 1e-06 && largest < 0.666667) {
    for (int k = 0; k < n; ++k) shares[k] *= 0.666667 / largest;
    return 0.666667;
  }
  return largest;
}

double BorderEdgeCostFactor(double share, double normaliser) {
  // The cap keeps the divisor off zero and limits this part to 100. The power below uses the
  // uncapped share; a share of 0.5 with normaliser 0.666667 gives 4 * 0.93, about 3.72.
  const double s = std::min(share, 0.9);
  double f = 1.0 / ((1.0 - s) * (1.0 - s));
  if (normaliser > 1e-06) f *= std::pow(share / normaliser, 0.25);
  return f;
}

bool SingleRectangleAccepts(const int* rows, int h, const int* columns, int w, int r0, int r1, int c0, int c1) {
  const double ey = r1 - r0, ex = c1 - c0;
  const double W = w, H = h;
  const double coverage = (ex * ey) / (W * H);
  double outsideRows = 0.0, insideRows = 0.0, outsideColumns = 0.0;
  for (int y = 0; y < h; ++y) (y >= r0 && y < r1 ? insideRows : outsideRows) += rows[y];
  for (int x = 0; x < w; ++x)
    if (x < c0 || x >= c1) outsideColumns += columns[x];
  const double rowDenominator = (r0 + H - r1) * W;
  const double columnDenominator = (c0 + W - c1) * H;
  const double dy = rowDenominator != 0.0 ? outsideRows / rowDenominator : 0.0;
  const double dx = columnDenominator != 0.0 ? outsideColumns / columnDenominator : 0.0;
  const double area = W * H - ex * ey;
  // px, py and pc split the area outside the rectangle into the strips beside it, those above and
  // below it, and the corners; they add up to 1 and weight the outside densities.
  double px = 0.0, py = 0.0, pc = 0.0;
  if (area > 0) {
    px = ey * (W - ex) / area;
    py = ex * (H - ey) / area;
    pc = (W - ex) * (H - ey) / area;
  }
  const double expected = pc * (dx + dy) * 0.5 + dy * py + dx * px;
  // The row profile also counts foreground beside the rectangle, so an estimate of it is taken off
  // before the inner density is formed.
  const double side = std::round(dx * ey * (W - ex));
  const double inner = std::max(insideRows - side, 0.0);
  double q = 0.0;
  if (ex * ey > 0) {
    const double din = inner / (ex * ey);
    if (din > 1e-06) q = expected / din;
  }
  const bool accepts = (q < 0.01 && coverage < 0.5) || (coverage >= 0.5 && coverage <= 0.95 && q < 0.02 * coverage);
  // A rectangle clear of all four borders is a photo on the lid, not the
  // page filling the bed.
  if (c0 > 1 && c1 < w - 1 && r0 > 1 && r1 < h - 1) return false;
  return accepts;
}

}  // namespace layout

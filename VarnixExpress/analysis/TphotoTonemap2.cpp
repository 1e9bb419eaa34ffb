/*
 * Builds a render curve by placing 24 fixed output densities at log exposures that depend on the
 * controls. makeMap asks curve for the exposure of neighbouring rows, shifts it by the exposure
 * offset, and lets interpolateSegment draw the line between them; indexOf turns both exposures and
 * densities into map positions. Flat ends and a final stretch of the black level complete the map.
 */
#include "VarnixExpress/analysis/TphotoTonemap2.h"

#include <algorithm>
#include <cmath>

const double TphotoTonemap2::inLogExposure[kRows][3] = {
    {2.781, 2.137, 1.634},   {2.612, 2.027, 1.563}, {2.442, 1.917, 1.491}, {2.281, 1.812, 1.423},
    {2.127, 1.712, 1.358},   {1.976, 1.614, 1.294}, {1.829, 1.518, 1.232}, {1.682, 1.423, 1.17},
    {1.539, 1.33, 1.11},     {1.401, 1.24, 1.051},  {1.262, 1.15, 0.993},  {1.124, 1.06, 0.934},
    {1.004, 0.97, 0.876},    {0.894, 0.88, 0.817},  {0.79, 0.79, 0.759},   {0.7, 0.7, 0.7},
    {0.61, 0.61, 0.642},     {0.506, 0.52, 0.583},  {0.396, 0.43, 0.525},  {0.276, 0.34, 0.466},
    {0.146, 0.25, 0.408},    {-0.008, 0.15, 0.343}, {-0.208, 0.02, 0.258}, {-0.392, -0.1, 0.18},
};

const double TphotoTonemap2::outDensity[kRows] = {2.2, 2.1, 2.0, 1.9, 1.8, 1.7, 1.6, 1.5, 1.4, 1.3, 1.2, 1.1,
                                                  1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.0, -0.1};

TphotoTonemap2::TphotoTonemap2(int size) : Ttonemap(size, GAMMA_POWER) {}

double TphotoTonemap2::curve(short row, double highlight, double shadow) {
  const int r = std::clamp(static_cast<int>(row), 0, kRows - 1);
  const double h = std::clamp(highlight, -1.0, 1.0);
  const double s = std::clamp(shadow, -1.0, 1.0);
  const double left = inLogExposure[r][0], middle = inLogExposure[r][1], right = inLogExposure[r][2];
  // Positive controls lean to the column with the larger exposures (or equal ones, near the
  // pivot), which places the same output at a lower input and so lightens the picture. Row 0 with
  // s = 0.5 gives 0.5 x 2.781 + 0.5 x 2.137 = 2.459.
  if (r >= 15) return h >= 0 ? h * right + (1 - h) * middle : (-h) * left + (1 + h) * middle;
  return s >= 0 ? s * left + (1 - s) * middle : (-s) * right + (1 + s) * middle;
}

int TphotoTonemap2::indexOf(double v) const {
  // size x 10^-v - 1, rounded by adding 0.5 and truncating, inside the map.
  const double r = m_size * std::pow(10.0, -v) - 1 + 0.5;
  // With 4096 entries, v = 1 gives 409.6 - 0.5 = 409.1, so index 409; v = -0.1, the last output
  // density, is held at 4095.
  if (!(r > 0.0)) return 0;
  if (r >= m_size - 1) return m_size - 1;
  return static_cast<int>(r);
}

void TphotoTonemap2::interpolateSegment(double x0, double x1, double y0, double y1, unsigned char first,
                                        unsigned char last) {
  if (m_size <= 0 || !m_map) return;
  const int i0 = first ? 0 : indexOf(x0);
  const int i1 = last ? m_size - 1 : indexOf(x1);
  // The argument order changes here: this method takes both inputs and then both outputs,
  // interpolate takes point by point.
  interpolate(i0, indexOf(y0), i1, indexOf(y1), 1);
}

// This is the smallest exposure in the table, the one the last row reaches with the highlight
// control at -1.
double TphotoTonemap2::getRenderHeadroom() { return std::pow(10.0, -inLogExposure[kRows - 1][0]); }

unsigned char TphotoTonemap2::makeMap(double exposure, double highlight, double shadow, unsigned char force) {
  if (!force && exposure == m_exposure && highlight == m_highlight && shadow == m_shadow) return 0;
  m_exposure = exposure;
  m_highlight = highlight;
  m_shadow = shadow;
  if (m_size <= 0 || !m_map) return 1;
  for (short k = 0; k + 1 < kRows; ++k)
    interpolateSegment(curve(k, highlight, shadow) + exposure, curve(static_cast<short>(k + 1), highlight, shadow) + exposure,
                       outDensity[k], outDensity[k + 1], 0, 0);
  const double x0 = curve(0, highlight, shadow) + exposure;
  const double xn = curve(kRows - 1, highlight, shadow) + exposure;
  // Exposures fall from row to row, so input indices rise: row 0 closes the dark end and the last
  // row the bright end.
  interpolateSegment(x0, x0, outDensity[0], outDensity[0], 1, 0);
  interpolateSegment(xn, xn, outDensity[kRows - 1], outDensity[kRows - 1], 0, 1);
  // Outputs at or below 1 % of full scale become black; the rest spreads
  // over the whole range.
  const int top = m_size - 1;
  // The stretch works on freshly drawn entries, so repeated builds do not add up. With 4096
  // entries the black limit is 4095 / 100 = 40.
  stretch(top / 100, top, 0, top);
  return 1;
}

void TphotoTonemap2::copyMap(const TphotoTonemap2& other) { Ttonemap::operator=(other); }

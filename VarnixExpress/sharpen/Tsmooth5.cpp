/*
 * Smooths 16-bit grey or three-channel lines by adding to each sample a limited part of its
 * difference from its neighbours. setDefaults loads the limits, postInit then chooses between
 * filtering and pass-through and fills the table, and the base class calls processLine with its
 * five-line window for each output line. Only the middle three of those lines are used.
 */
#include "VarnixExpress/sharpen/Tsmooth5.h"

#include <cstring>

#include "VarnixExpress/sharpen/FilterSupport.h"

using vxsharpen::clamp16;
using vxsharpen::low32;

Tsmooth5::Tsmooth5(cCollaborationDictionary* dict, int imageIndex)
    : Tbuf5(dict), m_smoothingLimit(4), m_smoothingMin(0), m_noiseReduction(1), m_imageIndex(imageIndex), m_colorTable{} {
  WhoAmI("Tsmooth5");
}

Tsmooth5::~Tsmooth5() = default;

void Tsmooth5::smoothingLimit(short limit) { m_smoothingLimit = limit; }

void Tsmooth5::smoothingMin(short minimum) { m_smoothingMin = minimum; }

int Tsmooth5::setDefaults(IM_PIPELINE_TASK) {
  m_noiseReduction = low32(CoGetValue(CM_NOISE_REDUCTION, m_imageIndex)) > 0 ? 1 : 0;
  smoothingLimit(static_cast<short>(low32(CoGetValue(CM_SHARP_SMOOTH_COEFF_6))));
  smoothingMin(static_cast<short>(low32(CoGetValue(CM_SHARP_SMOOTH_COEFF_7))));
  return 0;
}

void Tsmooth5::buildColorTable() {
  // 524280 is 8 times 65535, because the table is indexed by a sum of eight differences. Strength
  // 4 gives k = 512 and a largest entry of 512 * 3 / 32 = 48, three quarters of the grey limit of
  // 64.
  const int k = strength() * 524280 / 4095;
  for (int d = -kTableHalf; d <= kTableHalf; ++d) {
    const int c = d < -k ? -k : (d > k ? k : d);
    m_colorTable[d + kTableHalf] = (c * 3) / 32;
  }
}

int Tsmooth5::postInit() {
  // These conditions leave strength() at 1 or more whenever the filter runs.
  const bool filter = m_smoothingLimit > 0 && (m_noiseReduction || m_smoothingMin >= 1) && vxsharpen::isWorking16(m_inMap);
  m_bypass = filter ? 0 : 1;
  if (filter) buildColorTable();
  return Tbuf5::postInit();
}

int Tsmooth5::processLine(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                          unsigned short* line3, unsigned short*) {
  if (!out || !line2) return 1;
  const int width = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const std::size_t rowSamples = static_cast<std::size_t>(width) * (spp > 0 ? spp : 0);
  if (!line1 || !line3 || width < 4 || (spp != 1 && spp != 3)) {
    // Nothing to smooth (or no neighbours): the centre line goes on as it is.
    std::memcpy(out, line2, rowSamples * sizeof(unsigned short));
    return 1;
  }
  const int o = spp;  // distance of the left and right neighbours
  // Two pixels on each side are copied unfiltered. The minimum width of 4 keeps the two borders
  // from overlapping; at exactly 4 nothing is left to smooth.
  const int edge = 2 * spp;
  const int last = width * spp - edge;
  for (int i = 0; i < edge; ++i) {
    out[i] = line2[i];
    out[last + i] = line2[last + i];
  }
  if (spp == 1) {
    const int lim = strength() * 65535 / 4095;
    for (int i = edge; i < last; ++i) {
      const int c = line2[i];
      const int sum = line1[i - o] + line1[i] + line1[i + o] + line2[i - o] + line2[i + o] + line3[i - o] + line3[i] +
                      line3[i + o];
      // With c = 1000 and a neighbour sum of 8400, m is 400 >> 3 = 50, so a limit of 64 lets the
      // sample become 1050.
      int m = (sum - 8 * c) >> 3;
      if (m > lim) m = lim;
      if (m < -lim) m = -lim;
      out[i] = static_cast<unsigned short>(clamp16(c + m));
    }
  } else {
    for (int i = edge; i < last; ++i) {
      const int c = line2[i];
      int d = line1[i - o] + line1[i] + line1[i + o] + line2[i - o] + line2[i + o] + line3[i - o] + line3[i] +
              line3[i + o] - 8 * c;
      // Clamping keeps the table index within 0 to 8192.
      if (d > kTableHalf) d = kTableHalf;
      if (d < -kTableHalf) d = -kTableHalf;
      out[i] = static_cast<unsigned short>(clamp16(c + m_colorTable[d + kTableHalf]));
    }
  }
  return 1;
}

/*
 * Pulls each sample towards its neighbours along four directions, by as much as the local noise
 * explains. postInit picks the band factors and readies the estimator; processLine then passes
 * each window line through enter once, filters the centre line and, in luma/chroma mode, turns the
 * result back to RGB. Window lines stay converted from one call to the next.
 */
#include "VarnixExpress/sharpen/TbiselSmooth5.h"

#include <cstring>

#include "VarnixExpress/sharpen/FilterSupport.h"
#include "VarnixExpress/spatial/Ycc.h"

using vxsharpen::clamp16;

namespace {

// A second difference kept inside the noise band t, faded between t and 5t
// and dropped from 5t on. All three answers are computed and one chosen, so
// noisy lines cost no mispredicted branches.
inline int band(int d, int t) {
  // With t = 100, a difference of 60 stays 60, 200 becomes (500 - 200) / 4 = 75 and 500 becomes 0.
  // At a = t the fade yields t itself, so the curve has no jump there.
  const int a = d < 0 ? -d : d;
  const int fade = (5 * t - a) / 4;
  const int faded = d < 0 ? -fade : fade;
  const int outer = a < 5 * t ? faded : 0;
  return a < t ? d : outer;
}

}  // namespace

TbiselSmooth5::TbiselSmooth5(cCollaborationDictionary* dict, unsigned char mode)
    : Tbuf5(dict), m_mode(mode), m_strength(1.0), m_lumaFactor(2.0), m_chromaFactor(5.0), m_firstLine(0) {
  WhoAmI("TbiselSmooth5");
  NoiseEst::SqrtTableInitialize();
}

TbiselSmooth5::~TbiselSmooth5() { m_noise.term(); }

int TbiselSmooth5::setDefaults(IM_PIPELINE_TASK) {
  m_strength = CoGetDouble(CM_BISEL_SMOOTH_STRENGTH);
  return 0;
}

int TbiselSmooth5::postInit() {
  const bool filter = m_enable != 0 && vxsharpen::isWorking16(m_inMap);
  m_bypass = filter ? 0 : 1;
  if (filter) {
    m_error = 0;
    m_firstLine = 1;
    // A failing estimator is not fatal: the fixed noise level stands in.
    m_noise.init(m_inMap.m_width, m_inMap.m_height, m_inMap.m_samplesPerPixel, 5, 3, 2, 1);
    if (m_mode != 0) {
      m_lumaFactor = 1.0;
      m_chromaFactor = 4.0;
    } else {
      m_lumaFactor = 2.5;
      m_chromaFactor = 2.5;
    }
  }
  return Tbuf5::postInit();
}

int TbiselSmooth5::postTerm() {
  m_noise.term();
  return 0;
}

// The estimator must see the line before the conversion overwrites it in place. Entering a line
// twice would convert it twice.
void TbiselSmooth5::enter(unsigned short* line) {
  m_noise.PutImageLine(line);
  if (ycc()) rgb2ycc(line, m_inMap.m_width, m_inMap.m_samplesPerPixel);
}

int TbiselSmooth5::processLine(unsigned short* out, unsigned short* line0, unsigned short* line1,
                               unsigned short* line2, unsigned short* line3, unsigned short* line4) {
  if (!out || !line2) return 1;
  const int width = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const std::size_t rowSamples = static_cast<std::size_t>(width) * (spp > 0 ? spp : 0);
  if (static_cast<int>(m_inMap.m_format) != 2 || !line0 || !line1 || !line3 || !line4 || (spp != 1 && spp != 3)) {
    // Grey and colour are filtered; any other line goes on as it is.
    std::memcpy(out, line2, rowSamples * sizeof(unsigned short));
    return 1;
  }
  // The first call finds four lines not yet entered; each later call brings one new line, line4.
  if (m_firstLine) {
    m_firstLine = 0;
    enter(line0);
    enter(line1);
    enter(line2);
    enter(line3);
  }
  enter(line4);

  const unsigned short* noise = m_noise.GetNoise();
  const bool lc = ycc();
  const int o = spp;
  for (int s = 0; s < spp; ++s) {
    // Border pixels lack a left or right neighbour. In luma/chroma mode line2 is already
    // converted, so these copies need the final ycc2rgb too.
    out[s] = line2[s];
    out[(width - 1) * spp + s] = line2[(width - 1) * spp + s];
  }
  for (int x = 1; x < width - 1; ++x) {
    const double n = noise ? static_cast<double>(noise[x]) : kFixedNoise;
    const int t1 = static_cast<int>(n * m_lumaFactor);
    const int t2 = static_cast<int>(n * m_chromaFactor);
    for (int s = 0; s < spp; ++s) {
      const int i = x * spp + s;
      const int t = (lc && (s == 1 || s == 2)) ? t2 : t1;
      const int c = line2[i];
      const int d1 = band(line1[i - o] + line3[i + o] - 2 * c, t);
      const int d2 = band(line1[i] + line3[i] - 2 * c, t);
      const int d3 = band(line1[i + o] + line3[i - o] - 2 * c, t);
      const int d4 = band(line2[i - o] + line2[i + o] - 2 * c, t);
      // If no pair is cut, this is the mean of nine pixels: with c = 900 and eight neighbours of
      // 909, each difference is 18 and 900 + 72 / 9 = 908.
      out[i] = static_cast<unsigned short>(clamp16(c + (d1 + d2 + d3 + d4) / 9));
    }
  }
  if (lc) ycc2rgb(out, width, spp);
  return 1;
}

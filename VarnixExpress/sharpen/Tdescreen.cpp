/*
 * Blurs the centre line of a five-line window, using just the three middle lines. The switch must
 * be settled by setDefaults, or by an enable call after it, before postInit turns it into the
 * pass-through flag.
 */
#include "VarnixExpress/sharpen/Tdescreen.h"

#include <cstring>

#include "VarnixExpress/sharpen/FilterSupport.h"

Tdescreen::Tdescreen(cCollaborationDictionary* dict, int imageIndex)
    : Tbuf5(dict), m_descreenOn(0), m_imageIndex(imageIndex) {
  WhoAmI("Tdescreen");
}

Tdescreen::~Tdescreen() = default;

void Tdescreen::enable(unsigned char on) { m_descreenOn = on; }

int Tdescreen::setDefaults(IM_PIPELINE_TASK) {
  m_descreenOn = static_cast<std::uint8_t>(CoGetValue(CM_DEMOIRE_ENABLE, m_imageIndex) & 0xFF);
  return 0;
}

int Tdescreen::postInit() {
  m_bypass = (vxsharpen::isWorking16(m_inMap) && m_descreenOn != 0) ? 0 : 1;
  return Tbuf5::postInit();
}

int Tdescreen::processLine(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                           unsigned short* line3, unsigned short*) {
  if (!out || !line2) return 1;
  const int width = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const int n = width * (spp > 0 ? spp : 0);
  // Without both neighbour lines, or a pixel with neighbours on each side, the line is copied.
  if (!line1 || !line3 || (spp != 1 && spp != 3) || width < 3) {
    std::memcpy(out, line2, static_cast<std::size_t>(n) * sizeof(unsigned short));
    return 1;
  }
  const int o = spp;
  for (int s = 0; s < spp; ++s) {
    out[s] = line2[s];
    out[n - spp + s] = line2[n - spp + s];
  }
  for (int i = spp; i < n - spp; ++i) {
    // Stepping by o = spp keeps to one channel. The weights add up to 16, so the shifted sum
    // cannot exceed 65535 and needs no clamp.
    const int v = line1[i - o] + 2 * line1[i] + line1[i + o] + 2 * line2[i - o] + 4 * line2[i] + 2 * line2[i + o] +
                  line3[i - o] + 2 * line3[i] + line3[i + o];
    out[i] = static_cast<unsigned short>(v >> 4);
  }
  return 1;
}

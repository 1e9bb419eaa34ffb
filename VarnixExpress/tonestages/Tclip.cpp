/*
 * Paints clipped highlights and shadows of 16-bit samples in alarm colours, in place.
 * setDefaults() reads the alarm switches, channel and colours, preInit() then bakes the switches
 * into the composite map, and postGetImage() picks a painting loop for each strip. The order
 * matters: the map keeps the switches as they stood at preInit(), while the loops read the members
 * directly and compare samples without consulting the map.
 */
#include "VarnixExpress/tonestages/Tclip.h"

#include <algorithm>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

namespace {

constexpr char kModule[] = "Tclip";

constexpr Tclip::AlarmColour kRed{0, 65535, 0, 0};
constexpr Tclip::AlarmColour kGreen{0, 0, 65535, 0};
constexpr Tclip::AlarmColour kBlack{0, 0, 0, 0};
constexpr Tclip::AlarmColour kWhite{0, 65535, 65535, 65535};

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Both alarms start off and the channel at 0, which no case in postGetImage() matches, so nothing
// is painted before these members are set. The gray pair reverses the tone it marks: highlights
// turn black, shadows white.
Tclip::Tclip(cCollaborationDictionary* dict, int imageId)
    : Tlut(dict),
      m_imageId(imageId),
      m_highlightAlarm(0),
      m_shadowAlarm(0),
      m_spare(0),
      m_alarmChannel(0),
      m_rangeLow(0),
      m_rangeHigh(0),
      m_rangeAlarm(0),
      m_rangeColour{0, 65535, 65535, 0},
      m_highlightColour(kRed),
      m_shadowColour(kGreen),
      m_grayHighlight{0, 0, 0, 0},
      m_grayShadow{65535, 65535, 65535, 65535} {
  WhoAmI("Tclip");
}

Tclip::~Tclip() = default;

int Tclip::setDefaults(IM_PIPELINE_TASK) {
  m_rangeAlarm = 0;
  m_highlightAlarm = CoGetValue(CM_HIGHLIGHT_CLIP_ALARM_ENABLE, m_imageId) != 0 ? 1 : 0;
  m_shadowAlarm = CoGetValue(CM_SHADOW_CLIP_ALARM_ENABLE, m_imageId) != 0 ? 1 : 0;
  m_alarmChannel = low32(CoGetValue(CM_CLIP_ALARM_CHANNEL, m_imageId));
  // The range travels as the address of two 32-bit values (low, high).
  if (const auto* range = reinterpret_cast<const std::int32_t*>(CoGetValue(CM_CLIP_ALARM_RANGE, m_imageId))) {
    m_rangeLow = range[0];
    m_rangeHigh = range[1];
  }
  // Both branches assign the pair, so a change of image type cannot leave the earlier colours
  // behind.
  if (low32(CoGetValue(CM_IMAGE_TYPE, m_imageId)) == 2) {
    m_highlightColour = kBlack;
    m_shadowColour = kWhite;
  } else {
    m_highlightColour = kRed;
    m_shadowColour = kGreen;
  }
  return 0;
}

int Tclip::getPixel(Tpixel& pixel) { return Transform::getPixel(pixel); }

int Tclip::preInit() {
  m_active = 1;
  m_mode = 1;
  m_spare = 0;
  if (!makeMap()) return LogErrorLoc(kToneNoMemory, "Tclip: no clip map", kModule, __LINE__);
  return 0;
}

bool Tclip::makeMap() {
  // The old map is released first because each preInit() comes through here. If no new one can be
  // had, the pointer stays null and preInit() returns the error.
  deleteMap(m_compositeMap);
  m_compositeMap = newFullMap();
  if (!m_compositeMap) return false;
  Ttonemap& t = *m_compositeMap;
  if (m_highlightAlarm)
    for (int i = 65280; i <= 65535; ++i) t[i] = 0;
  if (m_shadowAlarm)
    for (int i = 0; i <= 255; ++i) t[i] = 65535;
  // Entries were written directly, so the map must stop counting as the identity, or short cuts
  // for identity maps would skip the alarm entries.
  if (m_highlightAlarm || m_shadowAlarm) t.entriesChanged();
  return true;
}

int Tclip::postInit() { return 0; }

int Tclip::postTerm() { return 0; }

int Tclip::usableLines(const int* lines, const Tbuffer* buffer) const {
  if (!lines || !buffer || !buffer->data() || *lines <= 0) return 0;
  // A partly held line does not count: a buffer of 5 rows of 300 bytes gives 2 lines when 4 lines
  // of 600 are asked for.
  return vxtone::heldLines(buffer, *lines, m_outMap.m_bytesPerRow);
}

int Tclip::postGetImage(int* lines, Tbuffer* buffer) {
  // With both alarms off the strip is also left undimmed.
  if (!m_highlightAlarm && !m_shadowAlarm) return 0;
  if (!lines || *lines <= 0 || !buffer) return 0;
  if (m_outMap.m_format != 2) return 0;
  const int type = m_outMap.m_type;
  if (type == 22 || type == 24) return 0;
  const std::int32_t imageType = low32(CoGetValue(CM_IMAGE_TYPE, m_imageId));
  if (imageType == 0 || imageType == 1) return 0;

  const int spp = m_outMap.m_samplesPerPixel;
  // Pixels of two samples match neither branch and pass unchanged.
  if (spp == 1) {
    grayClip(lines, buffer);
  } else if (spp >= 3) {
    switch (m_alarmChannel) {
      case kChannelComposite: compositeClip(lines, buffer); break;
      case kChannelRed: redClip(lines, buffer); break;
      case kChannelGreen: greenClip(lines, buffer); break;
      case kChannelBlue: blueClip(lines, buffer); break;
      default: break;
    }
  }
  return 0;
}

void Tclip::grayClip(int* lines, Tbuffer* buffer) {
  const int n = usableLines(lines, buffer);
  if (n <= 0) return;
  const int bpr = m_outMap.m_bytesPerRow;
  // Limits the loop to the 16-bit samples one row holds, so that a larger width cannot run into
  // the next line.
  const int width = std::min(m_outMap.m_width, bpr / 2);
  const std::uint16_t hi = m_grayHighlight.spare;
  const std::uint16_t lo = m_grayShadow.spare;
  for (int y = 0; y < n; ++y) {
    std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * bpr);
    for (int x = 0; x < width; ++x) {
      // 65280 is the lowest highlight and 255 the highest shadow, as in makeMap(). Samples between
      // them keep their value here, unlike in colourClip().
      if (m_highlightAlarm && p[x] > kHighlightLimit)
        p[x] = hi;
      else if (m_shadowAlarm && p[x] < kShadowLimit)
        p[x] = lo;
    }
  }
}

void Tclip::colourClip(int* lines, Tbuffer* buffer, int channel) {
  const int n = usableLines(lines, buffer);
  if (n <= 0) return;
  const int bpr = m_outMap.m_bytesPerRow;
  const int spp = m_outMap.m_samplesPerPixel;
  if (spp < 3) return;
  const int width = std::min(m_outMap.m_width, bpr / (2 * spp));
  const bool highOn = m_highlightAlarm != 0;
  const bool lowOn = m_shadowAlarm != 0;
  for (int y = 0; y < n; ++y) {
    std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * bpr);
    for (int x = 0; x < width; ++x, p += spp) {
      unsigned top, bottom;
      // One sample at either end is enough in composite mode. With both alarms on, (65535, 0, 0)
      // has top 65535 and bottom 0 and takes the highlight colour, because that test comes first.
      if (channel < 0) {
        top = std::max({p[0], p[1], p[2]});
        bottom = std::min({p[0], p[1], p[2]});
      } else {
        top = bottom = p[channel];
      }
      const AlarmColour* c = nullptr;
      if (highOn && top > kHighlightLimit)
        c = &m_highlightColour;
      else if (lowOn && bottom < kShadowLimit)
        c = &m_shadowColour;
      if (c) {
        p[0] = c->red;
        p[1] = c->green;
        p[2] = c->blue;
      } else {
        // Quartering plus an offset keeps dimmed samples clear of both alarm limits: 1000 becomes
        // 250 + 16383 = 16633. Samples after the third are left alone.
        p[0] = static_cast<std::uint16_t>((p[0] >> 2) + 16383);
        p[1] = static_cast<std::uint16_t>((p[1] >> 2) + 16383);
        p[2] = static_cast<std::uint16_t>((p[2] >> 2) + 16383);
      }
    }
  }
}

void Tclip::redClip(int* lines, Tbuffer* buffer) { colourClip(lines, buffer, 0); }
void Tclip::greenClip(int* lines, Tbuffer* buffer) { colourClip(lines, buffer, 1); }
void Tclip::blueClip(int* lines, Tbuffer* buffer) { colourClip(lines, buffer, 2); }
void Tclip::compositeClip(int* lines, Tbuffer* buffer) { colourClip(lines, buffer, -1); }

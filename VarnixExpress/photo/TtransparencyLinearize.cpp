/*
 * Turns the slide coefficients on the bus into three channel maps and runs the image lines through
 * them. Messages only store values and set m_dirty; the maps are rebuilt in preInit, so a change
 * takes effect at the next pass. postInit then decides from the output format whether the stage
 * works at all, and postGetImage applies the maps before it pulls dark pixels toward grey. The
 * maps are changed in place, and the publishing stage hands out their addresses.
 */
#include "VarnixExpress/photo/TtransparencyLinearize.h"

#include <algorithm>
#include <cmath>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

namespace {

constexpr char kModule[] = "TtransparencyLinearize";

// The red message stands for the whole group: the constructor tests it alone to decide whether to
// publish all four.
constexpr COLLAB_MSG kMapMessages[] = {CM_TRANSPARENCY_LINEARIZE_RED_MAP, CM_TRANSPARENCY_LINEARIZE_GREEN_MAP,
                                       CM_TRANSPARENCY_LINEARIZE_BLUE_MAP, CM_TRANSPARENCY_LINEARIZE_GRAY_MAP};

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

}  // namespace

// Exact comparison is intended for a set still at its starting values: black 0, gain 1, gamma 1.
// One differing channel is enough to make the set count as real.
bool TtransparencyLinearize::Coefficients::neutral() const {
  for (int c = 0; c < 3; ++c)
    if (black[c] != 0.0 || gain[c] != 1.0 || gamma[c] != 1.0) return false;
  return true;
}

COLLAB_MSG TtransparencyLinearize::coefficientMessage(int i) {
  // Coefficients are counted from 1, so 1 gives the first message itself. This relies on the
  // consecutive numbering asserted in the constructor.
  return static_cast<COLLAB_MSG>(CM_TRANSPARENCY_LINEARIZE_1 + (i - 1));
}

// Coefficients 1..9 are the normal set (black levels, gains, gammas, each
// red, green, blue), 10..18 the Kodachrome set in the same order.
double* TtransparencyLinearize::coefficientSlot(int i) {
  Coefficients& set = i <= 9 ? m_normal : m_kodachrome;
  // Position within the set, 0 to 8: coefficient 14 gives 4, the green gain of the Kodachrome set.
  const int k = (i - 1) % 9;
  double* group = k < 3 ? set.black : k < 6 ? set.gain : set.gamma;
  return &group[k % 3];
}

TtransparencyLinearize::TtransparencyLinearize(cCollaborationDictionary* dict, int imageId)
    : Tlut(dict),
      m_imageId(imageId),
      m_spare(0),
      m_desaturate(1),
      m_blackAndWhite(0),
      m_dirty(1),
      m_desaturationLevel(kDefaultDesaturationLevel),
      m_normal{{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}},
      m_kodachrome{{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}},
      m_darkCentre(0),
      m_darkWidth(0),
      m_blackOffset(0.0),
      m_eightBitUnits(0),
      m_darkValuesFix(0),
      m_mapOwner(0) {
  WhoAmI("TtransparencyLinearize");
  m_mode = 3;
  static_assert(CM_TRANSPARENCY_LINEARIZE_18 - CM_TRANSPARENCY_LINEARIZE_1 == kCoefficientCount - 1,
                "the coefficient messages are numbered in a row");
  if (CoIsPublished(CM_TRANSPARENCY_LINEARIZE_RED_MAP)) {
    for (COLLAB_MSG m : kMapMessages) CoSubscribeAndUpdate(m);
  } else {
    m_mapOwner = 1;
    for (COLLAB_MSG m : kMapMessages) CoPublish(m);
  }
  for (int i = 1; i <= kCoefficientCount; ++i) CoSubscribeAndUpdate(coefficientMessage(i));
  CoSubscribeAndUpdate(CM_TRANSPARENCY_LINEARIZE_21);
  CoSubscribeAndUpdate(CM_TRANSPARENCY_LINEARIZE_22);
  CoSubscribeAndUpdate(CM_TRANSPARENCY_LINEARIZE_19);
  CoSubscribeAndUpdate(CM_TRANSPARENCY_LINEARIZE_23);
  CoSubscribeAndUpdate(CM_DARK_VALUES_FIX_ENABLE);
  CoSubscribeAndUpdate(CM_IMAGE_TYPE, m_imageId);
  // No update is needed here: the message only marks the maps dirty, which they are from the
  // start, and loadCorrectors reads the value itself.
  CoSubscribe(CM_KODACHROME_ENABLE, m_imageId);
}

TtransparencyLinearize::~TtransparencyLinearize() {
  // Only the publishing stage may withdraw the maps; a watching stage leaves them to their owner.
  if (m_mapOwner)
    for (COLLAB_MSG m : kMapMessages) CoUnPublish(m);
  for (int i = 1; i <= kCoefficientCount; ++i) CoCancelSubscription(coefficientMessage(i));
}

// Answers with the address of the stage's own map, not a copy, so the maps must live as long as
// subscribers use them.
CoValue TtransparencyLinearize::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_TRANSPARENCY_LINEARIZE_RED_MAP:
      return reinterpret_cast<CoValue>(m_redMap);
    case CM_TRANSPARENCY_LINEARIZE_GREEN_MAP:
      return reinterpret_cast<CoValue>(m_greenMap);
    case CM_TRANSPARENCY_LINEARIZE_BLUE_MAP:
      return reinterpret_cast<CoValue>(m_blueMap);
    case CM_TRANSPARENCY_LINEARIZE_GRAY_MAP:
      return reinterpret_cast<CoValue>(m_compositeMap);
    default:
      return Tlut::CoPublisherGetValue(m);
  }
}

void TtransparencyLinearize::CoReceiveMessage(COLLAB_MSG m) {
  const int raw = low32(CoGetValue(m));
  if (m >= CM_TRANSPARENCY_LINEARIZE_1 && m <= CM_TRANSPARENCY_LINEARIZE_18) {
    double* slot = coefficientSlot(m - CM_TRANSPARENCY_LINEARIZE_1 + 1);
    *slot = FixToDouble(raw);
    m_dirty = 1;
    return;
  }
  switch (m) {
    case CM_TRANSPARENCY_LINEARIZE_19:
      m_blackOffset = FixToDouble(raw);
      break;
    case CM_TRANSPARENCY_LINEARIZE_21:
      m_darkCentre = raw;
      break;
    case CM_TRANSPARENCY_LINEARIZE_22:
      m_darkWidth = raw;
      break;
    case CM_TRANSPARENCY_LINEARIZE_23:
      // Both sides are 0 or 1, so flipping on a difference is the same as taking over the new
      // state.
      if ((raw != 0 ? 1 : 0) != m_eightBitUnits) m_eightBitUnits = m_eightBitUnits ? 0 : 1;
      break;
    case CM_DARK_VALUES_FIX_ENABLE:
      // Acts only on a change of state. Switching the fix on clears the dark range; switching it
      // off fetches the range again from the tuning coefficients.
      if ((raw != 0 ? 1 : 0) != m_darkValuesFix) {
        m_darkValuesFix = m_darkValuesFix ? 0 : 1;
        if (m_darkValuesFix) {
          m_darkCentre = 0;
          m_darkWidth = 0;
        } else {
          m_darkCentre = low32(CoGetValue(CM_DARK_TUNING_COEFF_1));
          m_darkWidth = low32(CoGetValue(CM_DARK_TUNING_COEFF_2));
        }
      }
      break;
    // Leaves the switch by break, not return, so that the maps are marked dirty below.
    case CM_KODACHROME_ENABLE:
      break;
    default:
      // The map publications of the owning stage: nothing to do.
      return;
  }
  m_dirty = 1;
}

void TtransparencyLinearize::CoReceiveMessage(COLLAB_MSG m, int index) {
  // Messages for other images on the same dictionary must not disturb this stage's maps.
  if (index != m_imageId) return;
  if (m == CM_KODACHROME_ENABLE) {
    m_dirty = 1;
  } else if (m == CM_IMAGE_TYPE) {
    m_blackAndWhite = CoGetValue(CM_IMAGE_TYPE, m_imageId) == 2 ? 1 : 0;
    m_dirty = 1;
  }
}

int TtransparencyLinearize::preInit() {
  m_active = 1;
  // Only missing maps are made, and a new one needs filling even if no coefficient has changed.
  if (!m_redMap || !m_greenMap || !m_blueMap) {
    m_dirty = 1;
    if (!m_redMap) m_redMap = newFullMap();
    if (!m_greenMap) m_greenMap = newFullMap();
    if (!m_blueMap) m_blueMap = newFullMap();
    if (!m_redMap || !m_greenMap || !m_blueMap)
      return LogErrorLoc(kToneNoMemory, "TtransparencyLinearize: no maps", kModule, __LINE__);
  }
  if (m_dirty) loadCorrectors();
  // A scanner without Kodachrome coefficients uses the normal set for
  // Kodachrome slides too (from the next rebuild on).
  if (CoGetValue(CM_NEGATIVE_RENDER) == 0 && m_kodachrome.neutral()) m_kodachrome = m_normal;
  return 0;
}

void TtransparencyLinearize::loadCorrectors() {
  if (!m_redMap || !m_greenMap || !m_blueMap) return;
  const Coefficients& set = CoGetValue(CM_KODACHROME_ENABLE, m_imageId) != 0 ? m_kodachrome : m_normal;
  Ttonemap* maps[3] = {m_redMap, m_greenMap, m_blueMap};
  int start[3];
  for (int c = 0; c < 3; ++c) {
    // Each rebuild starts from the identity; otherwise gamma and gain would pile up on the
    // previous result.
    maps[c]->identity();
    // A black-and-white image uses the common offset alone, so all three channels get the same
    // stretch and no colour cast from the coefficients.
    const double black = m_blackAndWhite ? m_blackOffset : set.black[c] + m_blackOffset;
    // In eight-bit units a level of 2.5 becomes 640 on the 16-bit scale.
    const double s = m_eightBitUnits ? std::trunc(black * 256) : black;
    // A black level at or past the top of the range would turn the stretch
    // around; the device's coefficients are kept inside it.
    start[c] = static_cast<int>(std::clamp(s + 0.5, -65535.0, 65534.0));
    maps[c]->stretch(start[c], 65535, 0, 65535);
  }
  if (!m_blackAndWhite) {
    // One scratch map serves all three channels, refilled with each channel's gamma.
    Ttonemap* t = vxtone::newFullMap();
    if (t) {
      for (int c = 0; c < 3; ++c) {
        t->gamma(set.gamma[c]);
        *maps[c] *= *t;
        *maps[c] *= set.gain[c];
      }
      vxtone::deleteMap(t);
    }
  }
  if (!m_darkValuesFix && m_darkCentre > 0 && m_darkWidth > 0) {
    // Straightens the dark end: a straight line up to the start of the
    // range, then a straight line over the range to where the curve goes on.
    const std::int64_t centre = m_darkCentre, width = m_darkWidth;
    auto entry = [](Ttonemap* map, std::int64_t i) { return (*map)[static_cast<int>(std::clamp<std::int64_t>(i, 0, 65535))]; };
    auto toInt = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -2147483647, 2147483647)); };
    if (!m_eightBitUnits) {
      // With centre 10 and width 4 the range runs from 2048 to 3072: the identity up to 2048, then
      // a line to the curve's own value at 3072.
      const std::int64_t a = centre * 256 - (width * 256) / 2;
      const std::int64_t b = centre * 256 + (width * 256) / 2;
      for (Ttonemap* map : maps) {
        map->interpolate(0, 0, toInt(a), toInt(a), 1);
        map->interpolate(toInt(a), toInt(a), toInt(b), entry(map, b), 1);
      }
    } else {
      const std::int64_t w = width * 256, c = centre * 256;
      const std::int64_t a = c - w / 2, b = c + w / 2;
      for (int k = 0; k < 3; ++k) {
        // Here the range is counted from the channel's black level: with a start of 640 the same
        // range covers inputs 2688 to 3712, while the line still reaches 2048 at its beginning.
        const std::int64_t p = start[k] + a, q = start[k] + b;
        maps[k]->interpolate(start[k], 0, toInt(p), toInt(a), 1);
        maps[k]->interpolate(toInt(p), toInt(a), toInt(q), entry(maps[k], q), 1);
      }
    }
  }
  m_dirty = 0;
}

int TtransparencyLinearize::postInit() {
  const int value = low32(CoGetValue(CM_TRANSPARENCY_LINEARIZE_20));
  m_desaturate = value != 0 ? 1 : 0;
  // A value of 150 gives level 436. Values from 1 to 10 keep the present level, and 0 turns the
  // effect off through m_desaturate.
  if (value > 10) m_desaturationLevel = 65535 / value;
  // Needs at least three samples per pixel; anything else passes through unchanged.
  m_active = (m_outMap.m_format == 2 && m_outMap.m_samplesPerPixel > 2) ? 1 : 0;
  m_bypass = m_active ? 0 : 1;
  m_lineCount = 0;
  return 0;
}

int TtransparencyLinearize::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  if (buffer && m_active && !m_bypass) {
    switch (m_mode) {
      case 3:
        if (m_outMap.m_format == 2 && m_outMap.m_samplesPerPixel == 3)
          doLut3(buffer, *lines);
        else
          doLut1(buffer, *lines);
        break;
      case 4:
        doLut4(buffer, *lines);
        break;
      case 1:
        doLut1(buffer, *lines);
        break;
      default: {
        const int r = LogErrorLoc(kToneBadArgument, "TtransparencyLinearize: no such lookup mode", kModule, __LINE__);
        return LogErrorLoc(r, "TtransparencyLinearize: lines not converted", kModule, __LINE__);
      }
    }
    // Comes after the lookup, so the shadow threshold applies to linearised values.
    if (!m_blackAndWhite && m_desaturate) desaturateShadows(lines, buffer);
  }
  if (*lines > 0) m_lineCount += *lines;
  return 0;
}

void TtransparencyLinearize::desaturateShadows(int* lines, Tbuffer* buffer) {
  if (!lines || !buffer || !buffer->data() || *lines <= 0) return;
  const int spp = m_outMap.m_samplesPerPixel;
  if (m_outMap.m_format != 2 || spp < 3) return;
  const int row = vxtone::bufferRowBytes(buffer, m_outMap.m_bytesPerRow);
  const int n = vxtone::heldLines(buffer, *lines, row);
  // Limits the width to the pixels a row really holds, at two bytes per sample: 6000 bytes with
  // three samples hold 1000 pixels.
  const int width = std::min(m_outMap.m_width, row / (2 * spp));
  const int t = m_desaturationLevel * 4;
  // A level of 0, which a value above 65535 gives, ends here and so never reaches the division by
  // t.
  if (t <= 0) return;
  for (int y = 0; y < n; ++y) {
    std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * row);
    for (int x = 0; x < width; ++x, p += spp) {
      // Green counts twice, so the weights add up to 4 and the shift below gives the grey value.
      const int L = p[0] + 2 * p[1] + p[2];
      if (L >= t) continue;
      // Pulled toward its grey value by k/16, fully at black.
      const int m = L >> 2;
      // With t = 1744, the pixel (100, 300, 172) has L = 872, grey 218 and k = 8, and becomes
      // (159, 259, 195). L is below t here, so k stays within 0 to 16 and the result between the
      // old value and the grey.
      const int k = ((t - L) * 16) / t;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint16_t>((p[c] * 16 + k * (m - p[c])) >> 4);
    }
  }
}

int TtransparencyLinearize::postTerm() { return 0; }

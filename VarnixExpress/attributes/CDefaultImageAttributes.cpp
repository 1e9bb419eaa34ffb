/*
 * Holds one value for each engine default and clamps the values that have a valid range. Reads go
 * through CoPublisherGetValue and writes through CoPublisherPutValue, which sends the ranged
 * settings through CoPublisherValidate before it stores them. Because validation is a separate
 * entry point, a value can be checked without changing a default. CoReceiveMessage copies device
 * defaults in with CoPutValue, so they meet the same limits as any other put. The message table
 * drives both publishing and unpublishing, so the two stay matched.
 */
#include "VarnixExpress/attributes/CDefaultImageAttributes.h"

#include "VarnixExpress/attributes/AttributeValues.h"

using vxattr::clampTo;
using vxattr::fixed;
using vxattr::flag;
using vxattr::low32;
using vxattr::toBus;

// A new setting needs an entry here as well as its get and put cases, since a message without a
// get case reads 0. CM_HUE_COORDINATE_RANGE and CM_TONE_LEVEL_RANGE are like that on purpose of
// use: they store nothing, puts to them are ignored, and they only name a range for
// CoPublisherValidate.
const COLLAB_MSG CDefaultImageAttributes::kMessages[] = {
    CM_DEFAULT_IMAGE_TYPE,
    CM_DEFAULT_PALETTE_TYPE,
    CM_DEFAULT_DUST_AND_SCRATCH_ENABLE,
    CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE,
    CM_DEFAULT_S3L_ENABLE,
    CM_DEFAULT_AUTO_EXPOSE_ENABLE,
    CM_DEFAULT_AUTO_COLOR_ENABLE,
    CM_DEFAULT_ENHANCED_COLOR_ENABLE,
    CM_DEFAULT_FADED_COLOR_ENABLE,
    CM_DEFAULT_AUTO_THRESHOLD_ENABLE,
    CM_DEFAULT_BLACK_WHITE_THRESHOLD,
    CM_DEFAULT_RETINEX_ENABLE,
    CM_DEFAULT_KODACHROME_ENABLE,
    CM_DEFAULT_DEMOIRE_ENABLE,
    CM_DEFAULT_DEEP_PIXEL_ENABLE,
    CM_HISTOGRAM_ENABLE,
    CM_DEFAULT_NOISE_REDUCTION,
    CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE,
    CM_DEFAULT_HIGHLIGHT_CLIP_ALARM_ENABLE,
    CM_DEFAULT_HIGHLIGHT,
    CM_DEFAULT_SHADOW,
    CM_DEFAULT_MIDTONE_GAMMA,
    CM_DEFAULT_WHITE_LEVEL,
    CM_DEFAULT_BLACK_LEVEL,
    CM_DEFAULT_BRIGHTNESS,
    CM_DEFAULT_CONTRAST,
    CM_DEFAULT_BLACK_IS_ZERO,
    CM_DEFAULT_INVERT_COLORS,
    CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL,
    CM_DEFAULT_SHARPEN_LEVEL,
    CM_DEFAULT_DUST_AND_SCRATCH,
    CM_DEFAULT_GAMMA,
    CM_DEFAULT_SATURATION,
    CM_DEFAULT_RETINEX,
    CM_DEFAULT_FINAL_RESOLUTION,
    CM_DEFAULT_SCALE,
    CM_HUE_COORDINATE_RANGE,
    CM_TONE_LEVEL_RANGE,
};
const int CDefaultImageAttributes::kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

// Publishing comes before subscribing, so that a device default arriving during the subscription
// finds the message it is put to already published.
CDefaultImageAttributes::CDefaultImageAttributes(cCollaborationDictionary* dict) : cCollaborator(dict) {
  for (COLLAB_MSG m : kMessages) CoPublish(m);
  CoSubscribeAndUpdate(CM_SCANNER_ENHANCED_COLOR);
  CoSubscribeAndUpdate(CM_BW_THRESHOLD_DEFAULT_1);
  CoSubscribeAndUpdate(CM_BW_THRESHOLD_DEFAULT_4);
}

CDefaultImageAttributes::~CDefaultImageAttributes() {
  for (COLLAB_MSG m : kMessages) CoUnPublish(m);
  CoCancelSubscription(CM_SCANNER_ENHANCED_COLOR);
  CoCancelSubscription(CM_BW_THRESHOLD_DEFAULT_1);
  CoCancelSubscription(CM_BW_THRESHOLD_DEFAULT_4);
}

// Integers and flags are returned as they are stored, while the settings kept as double leave as
// 16.16 fixed point: a retinex of 0.25 reads as 16384. An unknown message reads 0.
CoValue CDefaultImageAttributes::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_DEFAULT_IMAGE_TYPE: return m_imageType;
    case CM_DEFAULT_PALETTE_TYPE: return m_paletteType;
    case CM_DEFAULT_DUST_AND_SCRATCH_ENABLE: return m_dustAndScratchEnable;
    case CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE: return m_hwDustAndScratchEnable;
    case CM_DEFAULT_S3L_ENABLE: return m_s3lEnable;
    case CM_DEFAULT_AUTO_EXPOSE_ENABLE: return m_autoExposeEnable;
    case CM_DEFAULT_AUTO_COLOR_ENABLE: return m_autoColorEnable;
    case CM_DEFAULT_ENHANCED_COLOR_ENABLE: return m_enhancedColorEnable;
    case CM_DEFAULT_FADED_COLOR_ENABLE: return m_fadedColorEnable;
    case CM_DEFAULT_AUTO_THRESHOLD_ENABLE: return m_autoThresholdEnable;
    case CM_DEFAULT_BLACK_WHITE_THRESHOLD: return m_blackWhiteThreshold;
    case CM_DEFAULT_RETINEX_ENABLE: return m_retinexEnable;
    case CM_DEFAULT_KODACHROME_ENABLE: return m_kodachromeEnable;
    case CM_DEFAULT_DEMOIRE_ENABLE: return m_demoireEnable;
    case CM_DEFAULT_DEEP_PIXEL_ENABLE: return m_deepPixelEnable;
    case CM_HISTOGRAM_ENABLE: return m_histogramEnable;
    case CM_DEFAULT_NOISE_REDUCTION: return m_noiseReduction;
    case CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE: return m_shadowClipAlarmEnable;
    case CM_DEFAULT_HIGHLIGHT_CLIP_ALARM_ENABLE: return m_highlightClipAlarmEnable;
    // The choice is made at each read and m_highlight is left alone. With the initial 27 and no
    // put, a display-encoded device reads 0 and others read 27; once 27 has been put, both read
    // 27.
    case CM_DEFAULT_HIGHLIGHT:
      // Display-encoded data is already full range: its highlight stays
      // where it is unless a default was put on purpose.
      if (!m_highlightPut && CoGetValue(CM_SCANNER_DISPLAY_ENCODED) != 0) return 0;
      return m_highlight;
    case CM_DEFAULT_SHADOW: return m_shadow;
    case CM_DEFAULT_MIDTONE_GAMMA: return m_midtoneGamma;
    case CM_DEFAULT_WHITE_LEVEL: return m_whiteLevel;
    case CM_DEFAULT_BLACK_LEVEL: return m_blackLevel;
    case CM_DEFAULT_BRIGHTNESS: return m_brightness;
    case CM_DEFAULT_CONTRAST: return m_contrast;
    case CM_DEFAULT_BLACK_IS_ZERO: return m_blackIsZero;
    case CM_DEFAULT_INVERT_COLORS: return m_invertColors;
    case CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL: return m_blackWhiteScanChannel;
    case CM_DEFAULT_SHARPEN_LEVEL: return m_sharpenLevel;
    case CM_DEFAULT_DUST_AND_SCRATCH: return m_dustAndScratch;
    case CM_DEFAULT_GAMMA: return toBus(m_gamma);
    case CM_DEFAULT_SATURATION: return toBus(m_saturation);
    case CM_DEFAULT_RETINEX: return toBus(m_retinex);
    case CM_DEFAULT_FINAL_RESOLUTION: return m_finalResolution;
    case CM_DEFAULT_SCALE: return toBus(m_scale);
    default: return 0;
  }
}

// Only the low 32 bits of a put count. Whether a value is clamped depends on its case: brightness,
// contrast, the white and black levels and gamma, among others, are stored unchecked.
void CDefaultImageAttributes::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  const std::int32_t v = low32(value);
  switch (m) {
    case CM_DEFAULT_IMAGE_TYPE: m_imageType = v; break;
    case CM_DEFAULT_PALETTE_TYPE: m_paletteType = v; break;
    case CM_DEFAULT_DUST_AND_SCRATCH_ENABLE: m_dustAndScratchEnable = flag(v); break;
    case CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE:
      // Without the hardware feature the put is dropped silently, and that includes a put of 0.
      // The stored flag keeps its value, so a caller that needs to know must read it back.
      // CM_DEFAULT_S3L_ENABLE follows the same rule.
      if (CoGetValue(CM_HW_DUST_AND_SCRATCH_AVAILABLE) != 0) m_hwDustAndScratchEnable = flag(v);
      break;
    case CM_DEFAULT_S3L_ENABLE:
      if (CoGetValue(CM_S3L_AVAILABLE) != 0) m_s3lEnable = flag(v);
      break;
    case CM_DEFAULT_AUTO_EXPOSE_ENABLE: m_autoExposeEnable = flag(v); break;
    case CM_DEFAULT_AUTO_COLOR_ENABLE: m_autoColorEnable = flag(v); break;
    case CM_DEFAULT_ENHANCED_COLOR_ENABLE: m_enhancedColorEnable = flag(v); break;
    case CM_DEFAULT_FADED_COLOR_ENABLE: m_fadedColorEnable = flag(v); break;
    case CM_DEFAULT_AUTO_THRESHOLD_ENABLE: m_autoThresholdEnable = flag(v); break;
    case CM_DEFAULT_BLACK_WHITE_THRESHOLD:
      // Clamping has to come before the cast to 16 bits: 70000 is stored as 65535, where the bare
      // cast would wrap it to 4464.
      m_blackWhiteThreshold = static_cast<std::uint16_t>(low32(CoPublisherValidate(m, v)));
      break;
    case CM_DEFAULT_RETINEX_ENABLE: m_retinexEnable = flag(v); break;
    case CM_DEFAULT_KODACHROME_ENABLE: m_kodachromeEnable = flag(v); break;
    case CM_DEFAULT_DEMOIRE_ENABLE: m_demoireEnable = flag(v); break;
    case CM_DEFAULT_DEEP_PIXEL_ENABLE: m_deepPixelEnable = flag(v); break;
    case CM_HISTOGRAM_ENABLE: m_histogramEnable = flag(v); break;
    case CM_DEFAULT_NOISE_REDUCTION: m_noiseReduction = v; break;  // stored as given
    case CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE: m_shadowClipAlarmEnable = static_cast<std::uint8_t>(v); break;
    case CM_DEFAULT_HIGHLIGHT_CLIP_ALARM_ENABLE: m_highlightClipAlarmEnable = static_cast<std::uint8_t>(v); break;
    case CM_DEFAULT_HIGHLIGHT:
      m_highlight = static_cast<std::int16_t>(low32(CoPublisherValidate(m, v)));
      // Set even when the value put equals the present one or is 0, and not cleared again in this
      // class. From here on the display-encoded rule of the getter no longer applies.
      m_highlightPut = 1;
      break;
    case CM_DEFAULT_SHADOW: m_shadow = static_cast<std::int16_t>(low32(CoPublisherValidate(m, v))); break;
    case CM_DEFAULT_MIDTONE_GAMMA:
      m_midtoneGamma = static_cast<std::int16_t>(low32(CoPublisherValidate(m, v)));
      break;
    case CM_DEFAULT_WHITE_LEVEL: m_whiteLevel = v; break;
    case CM_DEFAULT_BLACK_LEVEL: m_blackLevel = v; break;
    case CM_DEFAULT_BRIGHTNESS: m_brightness = v; break;
    case CM_DEFAULT_CONTRAST: m_contrast = v; break;
    case CM_DEFAULT_BLACK_IS_ZERO: m_blackIsZero = flag(v); break;
    case CM_DEFAULT_INVERT_COLORS: m_invertColors = flag(v); break;
    case CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL: m_blackWhiteScanChannel = low32(CoPublisherValidate(m, v)); break;
    case CM_DEFAULT_SHARPEN_LEVEL: m_sharpenLevel = low32(CoPublisherValidate(m, v)); break;
    case CM_DEFAULT_DUST_AND_SCRATCH: m_dustAndScratch = low32(CoPublisherValidate(m, v)); break;
    case CM_DEFAULT_GAMMA: m_gamma = fixed(v); break;  // stored as given
    case CM_DEFAULT_SATURATION: m_saturation = fixed(CoPublisherValidate(m, v)); break;
    case CM_DEFAULT_RETINEX: m_retinex = fixed(CoPublisherValidate(m, v)); break;
    case CM_DEFAULT_FINAL_RESOLUTION: m_finalResolution = low32(CoPublisherValidate(m, v)); break;
    case CM_DEFAULT_SCALE: m_scale = fixed(CoPublisherValidate(m, v)); break;
    default: break;
  }
}

// Works on the argument alone and stores nothing. The fixed settings are unpacked from 16.16,
// clamped as double and packed again, so the limits below read in natural units: a hue coordinate
// of 131072 (2.0) comes back as 65536 (1.0).
CoValue CDefaultImageAttributes::CoPublisherValidate(COLLAB_MSG m, CoValue value) {
  const std::int32_t v = low32(value);
  switch (m) {
    case CM_HUE_COORDINATE_RANGE: return toBus(clampTo(fixed(v), -1.0, 1.0));
    case CM_DEFAULT_RETINEX: return toBus(clampTo(fixed(v), 0.0, 1.0));
    case CM_DEFAULT_SATURATION: {
      double d = clampTo(fixed(v), 0.0, 1.5);
      // Values next to neutral snap to exactly 1.0, so fixed-point rounding cannot leave a slight
      // saturation change: 65700 is about 1.0025 and returns 65536. The bounds themselves are
      // outside the snap.
      if (d > 0.995 && d < 1.005) d = 1.0;
      return toBus(d);
    }
    case CM_DEFAULT_SCALE: return toBus(clampTo(fixed(v), 0.1, 6.0));
    // A resolution of 0 or less becomes 12, so later arithmetic does not meet a zero resolution
    // from this setting.
    case CM_DEFAULT_FINAL_RESOLUTION: return clampTo<std::int32_t>(v, 12, 999999);
    case CM_DEFAULT_BLACK_WHITE_THRESHOLD: return clampTo<std::int32_t>(v, 0, 65535);
    case CM_DEFAULT_SHARPEN_LEVEL: return clampTo<std::int32_t>(v, 0, 4);
    case CM_DEFAULT_DUST_AND_SCRATCH: return clampTo<std::int32_t>(v, 1, 3);
    case CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL:
      // Channels 0 and 5 become 1 on every device. Other channels pass unchanged if the scanner
      // has colour, and also become 1 if it has not: 3 stays 3 on a colour scanner and turns into
      // 1 otherwise.
      if (v == 0 || v == 5) return 1;
      return CoGetValue(CM_SCANNER_HAS_COLOR) != 0 ? v : 1;
    // Validation knows two results, 0 and 2, so 1 becomes 2. The put case does not call it, and a
    // 1 put directly is therefore kept as 1.
    case CM_DEFAULT_NOISE_REDUCTION: return v == 0 ? 0 : 2;
    case CM_DEFAULT_HIGHLIGHT:
    case CM_DEFAULT_SHADOW:
    case CM_DEFAULT_MIDTONE_GAMMA:
    case CM_TONE_LEVEL_RANGE: return clampTo<std::int32_t>(v, -100, 100);
    // Messages without a rule, gamma and brightness among them, return the full value, not just
    // its low 32 bits.
    default: return value;
  }
}

void CDefaultImageAttributes::CoReceiveMessage(COLLAB_MSG m) {
  // The media-specific defaults come from the device attributes. A device
  // default nobody publishes would read 0 (12 dpi, scale 0.1 after
  // validation); the present default is kept instead.
  auto mediaDefault = [this](COLLAB_MSG xpa, COLLAB_MSG adf, COLLAB_MSG flatbed) {
    // The order decides when both flags are set: XPA wins over the feeder, and the flatbed is what
    // remains.
    if (CoGetValue(CM_SCANNER_USE_XPA) != 0) return xpa;
    if (CoGetValue(CM_ADF_SCANNER) != 0) return adf;
    return flatbed;
  };
  // Each case uses CoPutValue instead of assigning the member, which keeps the limits in force: a
  // device resolution of 5 is stored as 12.
  switch (m) {
    case CM_DEFAULT_FINAL_RESOLUTION: {
      const COLLAB_MSG src = mediaDefault(CM_XPA_DEFAULT_FINAL_RESOLUTION, CM_ADF_DEFAULT_FINAL_RESOLUTION,
                                          CM_FLATBED_DEFAULT_FINAL_RESOLUTION);
      if (CoIsPublished(src)) CoPutValue(CM_DEFAULT_FINAL_RESOLUTION, CoGetValue(src));
      break;
    }
    case CM_DEFAULT_SCALE: {
      const COLLAB_MSG src = mediaDefault(CM_XPA_DEFAULT_SCALE, CM_ADF_DEFAULT_SCALE, CM_FLATBED_DEFAULT_SCALE);
      if (CoIsPublished(src)) CoPutValue(CM_DEFAULT_SCALE, CoGetValue(src));
      break;
    }
    case CM_SCANNER_ENHANCED_COLOR:
      CoPutValue(CM_DEFAULT_ENHANCED_COLOR_ENABLE, CoGetValue(CM_SCANNER_ENHANCED_COLOR));
      break;
    // The first of these device messages supplies the threshold itself, clamped to 0..65535;
    // CM_BW_THRESHOLD_DEFAULT_4 supplies the flag for the automatic threshold.
    case CM_BW_THRESHOLD_DEFAULT_1:
      CoPutValue(CM_DEFAULT_BLACK_WHITE_THRESHOLD, CoGetValue(CM_BW_THRESHOLD_DEFAULT_1));
      break;
    case CM_BW_THRESHOLD_DEFAULT_4:
      CoPutValue(CM_DEFAULT_AUTO_THRESHOLD_ENABLE, CoGetValue(CM_BW_THRESHOLD_DEFAULT_4));
      break;
    default: break;
  }
}

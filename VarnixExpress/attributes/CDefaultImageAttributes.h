// The settings every new image starts with, and the one place where the
// engine's enhancement values are made valid. The image attributes validate
// their clamped puts through the default message of the same setting
// (CoValidateValue reaches CoPublisherValidate here); validation never
// fails, it clamps.
//
// A device that delivers display-encoded samples (CM_SCANNER_DISPLAY_ENCODED)
// gets highlight 0 as its default until a default highlight is put.
//
// All messages are global (not indexed by image). Fixed values travel as
// 16.16 fixed point.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"

class CDefaultImageAttributes : public cCollaborator {
 public:
  explicit CDefaultImageAttributes(cCollaborationDictionary* dict);
  virtual ~CDefaultImageAttributes();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  CoValue CoPublisherValidate(COLLAB_MSG m, CoValue value) override;
  // The rules that tie the defaults to the device: the media-specific final
  // resolution and scale when those defaults are posted, and the device's
  // enhanced-colour and black-and-white threshold defaults when they change.
  void CoReceiveMessage(COLLAB_MSG m) override;

  // The published messages, in publishing order.
  static const COLLAB_MSG kMessages[];
  static const int kMessageCount;

 private:
  std::int32_t m_imageType = 3;
  std::int32_t m_paletteType = 1;
  std::uint8_t m_dustAndScratchEnable = 0;
  std::uint8_t m_hwDustAndScratchEnable = 0;
  std::uint8_t m_s3lEnable = 0;
  std::uint8_t m_autoExposeEnable = 0;
  std::uint8_t m_autoColorEnable = 0;
  std::uint8_t m_enhancedColorEnable = 0;
  std::uint8_t m_fadedColorEnable = 0;
  std::uint8_t m_autoThresholdEnable = 1;
  std::uint16_t m_blackWhiteThreshold = 28160;  // 110 * 256
  std::uint8_t m_retinexEnable = 0;
  std::uint8_t m_kodachromeEnable = 0;
  std::uint8_t m_demoireEnable = 0;
  std::uint8_t m_deepPixelEnable = 0;
  std::uint8_t m_histogramEnable = 0;
  std::int32_t m_noiseReduction = 2;
  std::uint8_t m_shadowClipAlarmEnable = 0;
  std::uint8_t m_highlightClipAlarmEnable = 0;
  std::int16_t m_highlight = 27;
  std::uint8_t m_highlightPut = 0;  // a default highlight was put
  std::int16_t m_shadow = 0;
  std::int16_t m_midtoneGamma = 0;
  std::int32_t m_whiteLevel = 0;
  std::int32_t m_blackLevel = 0;
  std::int32_t m_brightness = 0;
  std::int32_t m_contrast = 0;
  std::uint8_t m_blackIsZero = 1;
  std::uint8_t m_invertColors = 0;
  std::int32_t m_blackWhiteScanChannel = 1;
  std::int32_t m_sharpenLevel = 2;
  std::int32_t m_dustAndScratch = 2;
  double m_gamma = 2.2;
  double m_saturation = 1.0;
  double m_retinex = 0.25;
  std::int32_t m_finalResolution = 200;
  double m_scale = 1.0;
};

// The enhancement settings of one image and the work flags with which the
// image model decides what the image still needs (analysis, render,
// retinex). Every setting is a message published for the image's id; new
// images take their settings from the default image attributes, and clamped
// puts are validated through the default message of the same setting.
//
// A put that changes how the image looks sets render pending (R); a put that
// changes what the automatic analysis computes sets analysis pending (A).
// The automatic variants (CM_AUTO_HIGHLIGHT, CM_AUTO_HUE_XY, ...) store like
// their plain message but post it for the image instead of marking a render,
// so that the engine reports the new value to the host.
//
// Puts and gets come from the host's main thread and from the pipe thread;
// each field is one aligned store, the work flags are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/NeuronBase.h"
#include "VarnixExpress/store/FileBacker.h"

class CImageRecord;

class CImageAttributes : public cCollaborator {
 public:
  // The record is the owner (not owned here; may be null in tests).
  CImageAttributes(cCollaborationDictionary* dict, CImageRecord* record, int imageId);
  virtual ~CImageAttributes();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // The neuron's receiver: any of its messages for the image marks a render.
  void SetPendingRender(COLLAB_MSG m, int index);

  int imageId() const { return m_imageId; }
  CImageRecord* record() const { return m_record; }
  bool retinexAwaitingAnalysis() const { return m_retinexAwaiting.load() != 0; }
  TbufferBacked& buffer1() { return m_buffer1; }
  TbufferBacked& buffer2() { return m_buffer2; }

  // The messages published for the id, in publishing order.
  static const COLLAB_MSG kMessages[];
  static const int kMessageCount;
  // The messages the neuron subscribes to for the id.
  static const COLLAB_MSG kRenderMessages[];
  static const int kRenderMessageCount;

 private:
  enum Hue { kHighlightHue = 0, kMidtoneHue = 1, kShadowHue = 2 };

  void renderPending() { m_renderPending.store(1); }
  void analysisPending() { m_analysisPending.store(1); }
  void analysisPendingOr(bool v) {
    if (v) m_analysisPending.store(1);
  }
  // Validation through the default message of the setting.
  std::int32_t validInt(COLLAB_MSG rangeMessage, std::int32_t v);
  double validDouble(COLLAB_MSG rangeMessage, double d);
  // A tone level put (plain: R; automatic: post `plain` for the id).
  void putToneLevel(std::int16_t& field, CoValue value, bool automatic, COLLAB_MSG plain);
  // A hue coordinate put.
  void putHueCoordinate(Hue hue, int axis, CoValue value);
  // The pair rule. A plain put marks a render; an automatic one posts the
  // pair message `pairMessage` for the id.
  void putHuePair(Hue hue, CoValue address, bool automatic, COLLAB_MSG pairMessage);
  void postRescanPasses() { CoPostMessage(CM_RESCAN_PASSES_NEEDED, m_imageId); }
  int rescanPassesNeeded();
  void logAttributes();

  // Owned first: the two buffers, then the neuron (destroyed first).
  TbufferBacked m_buffer1;
  TbufferBacked m_buffer2;
  Neuron2<CImageAttributes> m_neuron;
  std::int32_t m_imageId;
  CImageRecord* m_record;  // not owned

  // Work flags.
  std::atomic<std::uint8_t> m_analysisPending{0};
  std::atomic<std::uint8_t> m_fullResAnalysisDone{0};
  std::atomic<std::uint8_t> m_renderPending{0};
  std::atomic<std::uint8_t> m_retinexPending{0};
  std::atomic<std::uint8_t> m_isScanbedImage{0};
  std::atomic<std::uint8_t> m_liftedImageChanged{0};
  std::atomic<std::uint8_t> m_retinexAwaiting{0};

  // Settings.
  std::uint8_t m_autoExposeEnable = 0;
  std::uint8_t m_doAutoExpose = 0;
  std::int16_t m_highlight = 0;
  std::int16_t m_midtone = 0;
  std::int16_t m_shadow = 0;
  std::uint8_t m_highlightClipAlarmEnable = 0;
  std::uint8_t m_shadowClipAlarmEnable = 0;
  std::int32_t m_clipAlarmChannel = 1;
  std::int32_t m_clipAlarmRange[2] = {0, 0};
  std::uint8_t m_autoColorEnable = 0;
  std::uint8_t m_doAutoColor = 0;
  double m_hue[3][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  std::uint8_t m_enhancedColorEnable = 0;
  std::uint8_t m_fadedColorEnable = 0;
  std::uint8_t m_kodachromeEnable = 0;
  double m_saturation = 1.0;
  std::int32_t m_channelMatrixMode = 0;
  std::uint8_t m_retinexEnable = 0;
  double m_retinex = 0.0;
  std::uint8_t m_autoThresholdEnable = 0;
  std::uint8_t m_doAutoThreshold = 0;
  std::uint16_t m_blackWhiteThreshold = 0;
  std::int32_t m_blackWhiteScanChannel = 1;
  std::uint8_t m_autoSharpEnable = 1;
  std::int32_t m_sharpenLevel = 0;
  float m_sharpness[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::uint8_t m_demoireEnable = 0;
  std::uint8_t m_deepPixelEnable = 0;
  std::int32_t m_noiseReduction = 0;
  std::int32_t m_hiResFilterMode = 0;
  std::uint8_t m_dustAndScratchEnable = 0;
  std::uint8_t m_hwDustAndScratchEnable = 0;
  std::int32_t m_dustAndScratch = 0;
  std::uint8_t m_s3lEnable = 0;
  std::int32_t m_paletteType = 0;
  std::uint16_t m_diffusionNoiseMask = 0;
  std::uint8_t m_diffusionSerpentine = 1;
  std::uint8_t m_invertColors = 0;
  std::uint8_t m_blackIsZero = 0;
  std::int32_t m_renderParameter = 20;
};

// The settings shared by every image: the selected scan source and what the
// sources can do now, the capture resolution of the preview, whether the
// preview already serves as the final scan (no rescan), the pipeline mode,
// the render and thumbnail rectangles and the automatic document functions.
// Global messages only.
#pragma once

#include <atomic>
#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"

class CCommonAttributes : public cCollaborator {
 public:
  // Bits of CM_SCAN_SOURCE_READY and values of CM_SCAN_SOURCE_SELECTION.
  enum : std::int32_t {
    kSourceFlatbed = 1,
    kSourceSlides = 2,
    kSourceNegatives = 4,
    kSourceFeederSimplex = 8,
    kSourceFeederDuplex = 16,
    kSourceFlatbedAlt = 32,
  };
  static constexpr int kErrorSourceNotReady = 51;
  static constexpr int kMinCaptureResolution = 75;
  static constexpr int kMaxCaptureResolution = 600;

  explicit CCommonAttributes(cCollaborationDictionary* dict);
  virtual ~CCommonAttributes();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoReceiveMessage(COLLAB_MSG m) override;

  std::int32_t ScanSourceReady();
  void SelectScanSource(std::int32_t source);
  void SetupMediaSpecificDefaults();
  void SetupNoRescan();
  void SetupCaptureParameters();

  std::int32_t scanSource() const { return m_scanSource; }
  std::int32_t captureResolution() const { return m_captureResolution; }
  bool noRescan() const { return m_noRescan != 0; }

  static const COLLAB_MSG kMessages[];
  static const int kMessageCount;

 private:
  void logCommon();
  void logCapture();

  std::int32_t m_hwDustCoeff1 = 0;
  std::int32_t m_hwDustCoeff2 = 0;
  std::int32_t m_dustCoeff1 = 0;
  std::int32_t m_dustCoeff2 = 0;
  std::int32_t m_renderRect[4] = {0, 0, 300, 400};  // top, left, bottom, right
  std::int32_t m_thumbnailRect[4] = {0, 0, 100, 100};
  std::int32_t m_autoFindGrouping = 1;
  std::int32_t m_autoFindAlgorithm = 0;
  std::int32_t m_pipelineMode = 0;
  // Put by the host on the main thread while the pipe thread's idle pass reads it.
  std::atomic<std::uint8_t> m_userInterfaceEnable{1};
  std::uint8_t m_noRescan = 0;
  std::int32_t m_networkMode = 1;
  std::int32_t m_scanSource = 0;
  std::int32_t m_pageAnalysisResult = 0;
  std::int32_t m_captureResMode = 0;
  std::int32_t m_captureResolution = 200;
  std::int32_t m_fullResResolution = 200;
  std::int32_t m_sourceOrientation = 0;
  std::int32_t m_sourceMirror = 0;
  std::uint8_t m_autoTypeEnable = 0;
  std::uint8_t m_autoOrientationEnable = 0;
  std::uint8_t m_autoPunchHoleRemovalEnable = 0;
  std::uint8_t m_autoRemoveBlankPagesEnable = 0;
  std::uint8_t m_autoStraightenEnable = 1;
  std::int32_t m_mediaMode = 2;
};

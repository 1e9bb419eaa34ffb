/*
 * Holds the settings shared by the whole scan and serves them as messages on the collaboration
 * bus. Reads and writes arrive in CoPublisherGetValue and CoPublisherPutValue; most touch one
 * member, while a new scan source, pipeline mode, network mode or interface flag sets off a chain
 * of derived values. That chain runs from the source's media settings through the no-rescan flag
 * to the capture resolution, which SetupCaptureParameters computes from the final resolution and
 * scale. Inputs owned by others are read from the bus each time, so values must be put there
 * before the step that reads them.
 */
#include "VarnixExpress/attributes/CCommonAttributes.h"

#include <cstring>

#include "VarnixExpress/attributes/AttributeValues.h"
#include "VarnixExpress/foundation/EngineLog.h"

using vxattr::clampTo;
using vxattr::fixed;
using vxattr::flag;
using vxattr::ImageIdList;
using vxattr::low32;

// The constructor publishes this list and the destructor withdraws it. A new message needs an
// entry here and a case in CoPublisherGetValue, and one in CoPublisherPutValue if it can be
// written.
const COLLAB_MSG CCommonAttributes::kMessages[] = {
    CM_HW_DUST_AND_SCRATCH_COEFF_1,
    CM_HW_DUST_AND_SCRATCH_COEFF_2,
    CM_DUST_AND_SCRATCH_COEFF_1,
    CM_DUST_AND_SCRATCH_COEFF_2,
    CM_RENDER_RECT,
    CM_THUMBNAIL_RECT,
    CM_AUTO_FIND_GROUPING,
    CM_AUTO_FIND_ALGORITHM,
    CM_PIPELINE_MODE,
    CM_USER_INTERFACE_ENABLE,
    CM_PREVIEW_HW_FEATURES,
    CM_NETWORK_MODE,
    CM_SCAN_SOURCE_READY,
    CM_SCAN_SOURCE_SELECTION,
    CM_PAGE_ANALYSIS_RESULT,
    CM_CAPTURE_RES_MODE,
    CM_CAPTURE_RESOLUTION,
    CM_FULL_RES_RESOLUTION,
    CM_SOURCE_ORIENTATION,
    CM_SOURCE_MIRROR,
    CM_AUTO_TYPE_ENABLE,
    CM_AUTO_ORIENTATION_ENABLE,
    CM_AUTO_PUNCH_HOLE_REMOVAL_ENABLE,
    CM_AUTO_REMOVE_BLANK_PAGES_ENABLE,
    CM_AUTO_STRAIGHTEN_ENABLE,
};
const int CCommonAttributes::kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

namespace {

const COLLAB_MSG kSubscriptions[] = {CM_LOG_COMMON_ATTRIBUTES, CM_LOG_CAPTURE_ATTRIBUTES,
                                     CM_DEFAULT_FINAL_RESOLUTION};

// The format must consume exactly one int, as it is passed on with a single value.
void logLine(const char* format, int value) { WriteLogFmt("Attributes", 1, format, value); }

}  // namespace

CCommonAttributes::CCommonAttributes(cCollaborationDictionary* dict) : cCollaborator(dict) {
  for (COLLAB_MSG m : kMessages) CoPublish(m);
  for (COLLAB_MSG m : kSubscriptions) CoSubscribe(m);
  SetupMediaSpecificDefaults();
  // The values from here on replace what the call above has just derived, so a new object starts
  // at 200 whatever the bus answered. The resolution is worked out again on the next source, mode
  // or final resolution change.
  m_captureResolution = 200;
  m_fullResResolution = 200;
  m_sourceOrientation = 0;
  m_sourceMirror = 0;
  m_autoTypeEnable = 0;
  m_autoOrientationEnable = 0;
  m_autoPunchHoleRemovalEnable = 0;
  m_autoRemoveBlankPagesEnable = 0;
  m_autoStraightenEnable = 1;
}

CCommonAttributes::~CCommonAttributes() {
  for (COLLAB_MSG m : kMessages) CoUnPublish(m);
  for (COLLAB_MSG m : kSubscriptions) CoCancelSubscription(m);
}

// Builds the set of usable sources as a bit mask, asking the bus afresh on each call. A pending
// error code makes the whole set empty.
std::int32_t CCommonAttributes::ScanSourceReady() {
  if (CoGetValue(CM_ERROR_CODE) != 0) return 0;
  std::int32_t mask = 0;
  if (CoGetValue(CM_HW_SCANNER_TYPE) != 1) mask |= kSourceFlatbed;
  if (CoGetValue(CM_XPA_AVAILABLE) != 0) {
    mask |= kSourceSlides;
    // Negatives are offered only together with slides, as they need the same XPA.
    if (CoGetValue(CM_XPA_NEGATIVES_CAPABLE) != 0) mask |= kSourceNegatives;
  }
  if (CoGetValue(CM_ADF_READY) != 0) {
    const bool duplex = CoGetValue(CM_ADF_DUPLEX_AVAILABLE) != 0;
    if (CoGetValue(CM_ADF_SIMPLEX_AVAILABLE) != 0) {
      mask |= kSourceFeederSimplex;
      if (duplex) mask |= kSourceFeederDuplex;
    } else {
      // A feeder with duplex alone offers just duplex; one that reports neither mode still counts
      // as simplex.
      mask |= duplex ? kSourceFeederDuplex : kSourceFeederSimplex;
    }
  }
  return mask;
}

// Switches the scanner and media settings to another source. The request must share a bit with the
// ready mask; otherwise an error is logged and the present source stays.
void CCommonAttributes::SelectScanSource(std::int32_t source) {
  if (source == 0 || (ScanSourceReady() & source) == 0) {
    LogErrorLoc(kErrorSourceNotReady, "scan source not ready", __FILE__, __LINE__);
    return;
  }
  // Choosing the current source again writes nothing, so media settings changed since the
  // selection survive.
  if (source == m_scanSource) return;
  // The feeder flag is cleared first and set again only by the feeder cases, so leaving the feeder
  // needs no code in the other cases.
  CoPutValue(CM_ADF_SCANNER, 0);
  // Both flags are written for whichever source is chosen, so a switch from negatives to the
  // flatbed clears what the negatives had set.
  int photNeg = 0;
  int useXpa = 0;
  switch (source) {
    case kSourceFlatbed:
    case kSourceFlatbedAlt:
      CoPutValue(CM_MEDIA_PHYSICAL_FORMAT, 3);
      CoPutValue(CM_MEDIA_TYPE, 17);
      break;
    case kSourceSlides:
      CoPutValue(CM_MEDIA_PHYSICAL_FORMAT, 1);
      CoPutValue(CM_MEDIA_TYPE, 11);
      useXpa = 1;
      break;
    case kSourceNegatives:
      CoPutValue(CM_MEDIA_PHYSICAL_FORMAT, 2);
      CoPutValue(CM_MEDIA_TYPE, 1);
      photNeg = 1;
      useXpa = 1;
      break;
    case kSourceFeederSimplex:
    case kSourceFeederDuplex:
      CoPutValue(CM_ADF_SCANNER, 1);
      CoPutValue(CM_SCANNER_USE_ADF_DUPLEX, source == kSourceFeederDuplex ? 1 : 0);
      CoPutValue(CM_MEDIA_PHYSICAL_FORMAT, 3);
      CoPutValue(CM_MEDIA_TYPE, 17);
      break;
    default:
      LogErrorLoc(kErrorSourceNotReady, "no such scan source", __FILE__, __LINE__);
      return;
  }
  // These two must reach the bus before SetupMediaSpecificDefaults runs, because it reads them
  // back to choose orientation, mirror and auto colour.
  CoPutValue(CM_PHOT_NEG, photNeg);
  CoPutValue(CM_SCANNER_USE_XPA, useXpa);
  // SetupNoRescan tests this member, so it has to be set before the call below.
  m_scanSource = source;
  SetupMediaSpecificDefaults();
  // The call above has already computed a resolution, but with the no-rescan flag of the previous
  // source. This one renews the flag and computes the resolution again, and its result is the one
  // that stays.
  SetupNoRescan();
}

// Takes orientation and mirror from the part of the scanner in use and sets the default for auto
// colour. XPA is asked before the feeder, so it wins if both flags are set.
void CCommonAttributes::SetupMediaSpecificDefaults() {
  // This object subscribes to the final resolution message itself and answers it by running
  // SetupCaptureParameters.
  CoPostMessage(CM_DEFAULT_FINAL_RESOLUTION);
  CoPostMessage(CM_DEFAULT_SCALE);
  int autoColor = 0;
  if (CoGetValue(CM_SCANNER_USE_XPA) != 0) {
    // The bus gives degrees and the member counts quarter turns: 270 becomes 3.
    m_sourceOrientation = low32(CoGetValue(CM_XPA_ROTATION)) / 90;
    m_sourceMirror = low32(CoGetValue(CM_XPA_MIRROR));
    // Auto colour is on by default only for negatives scanned through XPA; all other cases put 0.
    if (CoGetValue(CM_PHOT_NEG) != 0) autoColor = 1;
  } else if (CoGetValue(CM_ADF_SCANNER) != 0) {
    m_sourceOrientation = low32(CoGetValue(CM_ADF_ROTATION)) / 90;
    m_sourceMirror = 0;
  } else {
    m_sourceOrientation = 0;
    m_sourceMirror = 0;
  }
  CoPutValue(CM_DEFAULT_AUTO_COLOR_ENABLE, autoColor);
  SetupCaptureParameters();
}

// Decides whether the preview scan also serves as the final one. Any one condition is enough: a
// small result without a user interface, pipeline mode 1, network mode 2, or one of three sources.
// The outcome is published as CM_PREVIEW_HW_FEATURES.
void CCommonAttributes::SetupNoRescan() {
  const double finalRes = low32(CoGetValue(CM_DEFAULT_FINAL_RESOLUTION));
  const double scale = fixed(CoGetValue(CM_DEFAULT_SCALE));
  // The scale is a factor in 16.16 fixed point on the bus. A final resolution of 300 at scale 1.0
  // gives 300, which is below 301 and counts as small; at scale 1.5 it gives 450 and does not.
  const int finalPixels = static_cast<int>(finalRes * scale + 0.5);
  const bool noRescan = (!m_userInterfaceEnable && finalPixels < 301) || m_pipelineMode == 1 || m_networkMode == 2 ||
                        m_scanSource == kSourceFeederSimplex || m_scanSource == kSourceFeederDuplex ||
                        m_scanSource == kSourceFlatbedAlt;
  m_noRescan = noRescan ? 1 : 0;
  SetupCaptureParameters();
}

// Derives the capture resolution from the final resolution times the scale, kept to what the
// device allows. If the mode is not 0 or no upper limit is known, the members keep their values.
void CCommonAttributes::SetupCaptureParameters() {
  // The host sets the capture resolution itself in the other modes.
  if (m_captureResMode != 0) return;
  const double finalRes = low32(CoGetValue(CM_DEFAULT_FINAL_RESOLUTION));
  const double scale = fixed(CoGetValue(CM_DEFAULT_SCALE));
  int r = static_cast<int>(scale * finalRes + 0.5);
  const int lo = low32(CoGetValue(CM_PREVIEW_RESOLUTION_MIN));
  const int hi = low32(CoGetValue(CM_PREVIEW_RESOLUTION_MAX));
  // Without a device there are no preview limits to work with.
  if (hi <= 0) return;
  if (m_noRescan) {
    // The preview is the final scan, so it is taken at the final resolution.
    const int sourceMax = low32(CoGetValue(CM_SOURCE_MAX_RESOLUTION));
    // The order of these limits decides which one wins: the preview minimum overrides the source
    // maximum, and the cap of 600 in pipeline mode 1 overrides both. The preview maximum is not
    // applied here. A request for 1200 in pipeline mode 1 ends at 600 or less.
    if (sourceMax > 0 && r > sourceMax) r = sourceMax;
    if (r < lo) r = lo;
    if (m_pipelineMode == 1 && r > 600) r = 600;
  } else if (r <= hi) {
    if (r < lo) r = lo;
  } else {
    // A value above the preview maximum drops to the minimum, not to the maximum. With limits of
    // 75 and 300, a request for 200 stays, 50 becomes 75, and 600 becomes 75 too.
    r = lo;
  }
  m_captureResolution = r;
  m_fullResResolution = r;
}

CoValue CCommonAttributes::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_HW_DUST_AND_SCRATCH_COEFF_1: return m_hwDustCoeff1;
    case CM_HW_DUST_AND_SCRATCH_COEFF_2: return m_hwDustCoeff2;
    case CM_DUST_AND_SCRATCH_COEFF_1: return m_dustCoeff1;
    case CM_DUST_AND_SCRATCH_COEFF_2: return m_dustCoeff2;
    // The two rectangles are handed out as addresses of the members, so a reader sees later
    // changes and must not use the pointer after this object is gone.
    case CM_RENDER_RECT: return reinterpret_cast<CoValue>(m_renderRect);
    case CM_THUMBNAIL_RECT: return reinterpret_cast<CoValue>(m_thumbnailRect);
    case CM_AUTO_FIND_GROUPING: return m_autoFindGrouping;
    case CM_AUTO_FIND_ALGORITHM: return m_autoFindAlgorithm;
    case CM_PIPELINE_MODE: return m_pipelineMode;
    case CM_USER_INTERFACE_ENABLE: return m_userInterfaceEnable;
    case CM_PREVIEW_HW_FEATURES: return m_noRescan;
    case CM_NETWORK_MODE: return m_networkMode;
    case CM_SCAN_SOURCE_READY: return ScanSourceReady();
    case CM_SCAN_SOURCE_SELECTION:
      // The first read selects the flatbed, with all the bus writes that brings. If the flatbed is
      // not ready the source stays 0, and the next read tries again.
      if (m_scanSource == 0) SelectScanSource(kSourceFlatbed);
      return m_scanSource;
    case CM_PAGE_ANALYSIS_RESULT: return m_pageAnalysisResult;
    case CM_CAPTURE_RES_MODE: return m_captureResMode;
    case CM_CAPTURE_RESOLUTION: return m_captureResolution;
    case CM_FULL_RES_RESOLUTION: return m_fullResResolution;
    case CM_SOURCE_ORIENTATION: return m_sourceOrientation;
    case CM_SOURCE_MIRROR: return m_sourceMirror;
    case CM_AUTO_TYPE_ENABLE: return m_autoTypeEnable;
    case CM_AUTO_ORIENTATION_ENABLE: return m_autoOrientationEnable;
    case CM_AUTO_PUNCH_HOLE_REMOVAL_ENABLE: return m_autoPunchHoleRemovalEnable;
    case CM_AUTO_REMOVE_BLANK_PAGES_ENABLE: return m_autoRemoveBlankPagesEnable;
    case CM_AUTO_STRAIGHTEN_ENABLE: return m_autoStraightenEnable;
    default: return 0;
  }
}

void CCommonAttributes::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  // Numeric messages use this 32-bit value. The rectangle messages carry an address and must use
  // the full `value`, which the cut could damage.
  const std::int32_t v = low32(value);
  switch (m) {
    // The first coefficient of each pair is held at 0 or above; the second is stored as given.
    case CM_HW_DUST_AND_SCRATCH_COEFF_1: m_hwDustCoeff1 = v < 0 ? 0 : v; break;
    case CM_HW_DUST_AND_SCRATCH_COEFF_2: m_hwDustCoeff2 = v; break;
    case CM_DUST_AND_SCRATCH_COEFF_1: m_dustCoeff1 = v < 0 ? 0 : v; break;
    case CM_DUST_AND_SCRATCH_COEFF_2: m_dustCoeff2 = v; break;
    case CM_RENDER_RECT: {
      // A null address keeps the old rectangle, but the images below are still marked for
      // rendering.
      if (const auto* r = reinterpret_cast<const std::int32_t*>(value))
        std::memcpy(m_renderRect, r, sizeof m_renderRect);
      // Every lifted image renders again into the new window.
      if (const auto* ids = reinterpret_cast<const ImageIdList*>(CoGetValue(CM_IMAGE_ID_LIST))) {
        // The loop runs over a copy, so it does not depend on what the puts do to the database's
        // own list.
        const ImageIdList copy = *ids;
        for (std::int32_t id : copy)
          if (CoGetValue(CM_IS_SCANBED_IMAGE, id) == 0) CoPutValue(CM_RENDER_PENDING, 1, id);
      }
      break;
    }
    case CM_THUMBNAIL_RECT:
      if (const auto* r = reinterpret_cast<const std::int32_t*>(value))
        std::memcpy(m_thumbnailRect, r, sizeof m_thumbnailRect);
      break;
    case CM_AUTO_FIND_GROUPING: m_autoFindGrouping = v; break;
    case CM_AUTO_FIND_ALGORITHM: m_autoFindAlgorithm = v; break;
    case CM_PIPELINE_MODE:
      m_pipelineMode = v;
      // The mode is stored before this call because the no-rescan decision and the resolution
      // limits both read it.
      SetupNoRescan();
      break;
    case CM_USER_INTERFACE_ENABLE:
      m_userInterfaceEnable = flag(v);
      SetupNoRescan();
      break;
    case CM_NETWORK_MODE:
      m_networkMode = v;
      SetupNoRescan();
      break;
    case CM_SCAN_SOURCE_SELECTION: SelectScanSource(v); break;
    case CM_PAGE_ANALYSIS_RESULT: m_pageAnalysisResult = v; break;
    case CM_CAPTURE_RES_MODE: m_captureResMode = v; break;
    case CM_CAPTURE_RESOLUTION:
      // A resolution put by the host counts only in mode 1 and is ignored otherwise. It is
      // clamped, and the full resolution follows it; CM_FULL_RES_RESOLUTION can then be put
      // separately, without a clamp.
      if (m_captureResMode == 1) {
        m_captureResolution = clampTo(v, kMinCaptureResolution, kMaxCaptureResolution);
        m_fullResResolution = m_captureResolution;
      }
      break;
    case CM_FULL_RES_RESOLUTION: m_fullResResolution = v; break;
    case CM_AUTO_TYPE_ENABLE: m_autoTypeEnable = flag(v); break;
    case CM_AUTO_ORIENTATION_ENABLE: m_autoOrientationEnable = flag(v); break;
    case CM_AUTO_REMOVE_BLANK_PAGES_ENABLE: m_autoRemoveBlankPagesEnable = flag(v); break;
    case CM_AUTO_STRAIGHTEN_ENABLE: m_autoStraightenEnable = flag(v); break;
    default: break;  // read-only messages ignore puts
  }
}

void CCommonAttributes::CoReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_LOG_COMMON_ATTRIBUTES: logCommon(); break;
    case CM_LOG_CAPTURE_ATTRIBUTES: logCapture(); break;
    // A new final resolution recomputes the capture resolution but leaves the no-rescan flag as it
    // is.
    case CM_DEFAULT_FINAL_RESOLUTION: SetupCaptureParameters(); break;
    default: break;
  }
}

void CCommonAttributes::logCommon() {
  WriteLog("Attributes", 1, "");
  WriteLog("Attributes", 1, "Common Attributes");
  logLine("CaptureRes      %d", m_captureResolution);
  logLine("ActualCaptRes   %d", m_fullResResolution);
  logLine("AF Grouping     %d", m_autoFindGrouping);
  logLine("AF Algorithm    %d", m_autoFindAlgorithm);
  logLine("AutoType enable %d", m_autoTypeEnable);
  logLine("AutoDskw enable %d", m_autoStraightenEnable);
  logLine("AutoOrient enable %d", m_autoOrientationEnable);
  logLine("PipelineMode    %d", m_pipelineMode);
  logLine("Media Mode      %d", m_mediaMode);
  logLine("PipelineMode    %d", m_pipelineMode);
  logLine("NoRescan        %d", m_noRescan);
  logLine("Network Mode    %d", m_networkMode);
  logLine("XPA Template    %d", m_pageAnalysisResult);
  // The differences show the order of the rectangle's members: top, left, bottom, right.
  WriteLogFmt("Attributes", 1, "Window          W-%d    H-%d", m_renderRect[3] - m_renderRect[1],
              m_renderRect[2] - m_renderRect[0]);
  WriteLogFmt("Attributes", 1, "Thumbnail       W-%d    H-%d", m_thumbnailRect[3] - m_thumbnailRect[1],
              m_thumbnailRect[2] - m_thumbnailRect[0]);
}

void CCommonAttributes::logCapture() {
  logLine("CaptureRes      %d", m_captureResolution);
  logLine("ActualCaptRes   %d", m_fullResResolution);
  logLine("DefFinalRes     %d", low32(CoGetValue(CM_DEFAULT_FINAL_RESOLUTION)));
  WriteLogFmt("Attributes", 1, "DefScnScale     %.2f", fixed(CoGetValue(CM_DEFAULT_SCALE)));
  logLine("PipelineMode    %d", m_pipelineMode);
  logLine("NoRescan        %d", m_noRescan);
  logLine("MinPreviewRes   %d", low32(CoGetValue(CM_PREVIEW_RESOLUTION_MIN)));
  logLine("MaxPreviewRes   %d", low32(CoGetValue(CM_PREVIEW_RESOLUTION_MAX)));
  WriteLog("Attributes", 1, "");
  WriteLog("Attributes", 1, "ScanSource Attributes");
  // The member is logged directly, since reading the selection through the bus could itself select
  // the flatbed.
  logLine("ScnSrc          %d", m_scanSource);
  // Readiness is not stored, so this line asks the bus again and shows the state at the time of
  // logging.
  logLine("ScnSrc Ready    %d", ScanSourceReady());
  logLine("SrcOrientation  %d", m_sourceOrientation);
  logLine("SrcMirror       %d", m_sourceMirror);
  WriteLog("Attributes", 1, "");
  // These settings are read back from the bus, so the log shows their present values even if
  // something else has changed them since the source was selected.
  logLine("UseADF          %d", low32(CoGetValue(CM_ADF_SCANNER)));
  logLine("UseADF Duplex   %d", low32(CoGetValue(CM_SCANNER_USE_ADF_DUPLEX)));
  logLine("UseXPA          %d", low32(CoGetValue(CM_SCANNER_USE_XPA)));
  logLine("PhotNeg         %d", low32(CoGetValue(CM_PHOT_NEG)));
  logLine("MediaFmt        %d", low32(CoGetValue(CM_MEDIA_PHYSICAL_FORMAT)));
  logLine("MediaType       %d", low32(CoGetValue(CM_MEDIA_TYPE)));
}

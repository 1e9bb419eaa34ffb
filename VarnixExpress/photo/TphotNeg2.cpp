#include "VarnixExpress/photo/TphotNeg2.h"

#include <algorithm>
#include <new>

#include "VarnixExpress/analysis/TautoColorNegative3.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

namespace {
constexpr char kModule[] = "TphotNeg2";
constexpr COLLAB_MSG kRequests[] = {CM_AUTO_EXPOSE_REQUEST, CM_DEFAULT_EXPOSURE_REQUEST, CM_AUTO_HUE_REQUEST,
                                    CM_DEFAULT_HUE_REQUEST};
}  // namespace

TphotNeg2::TphotNeg2(cCollaborationDictionary* dict, int imageId) : Tphoto(dict, imageId) {
  m_analysis = new (std::nothrow) TautoColorNegative3(dict);
  // The stage owns its tables; the analysis's 16384-entry maps are resampled
  // into them.
  m_redMap = vxtone::newFullMap();
  m_greenMap = vxtone::newFullMap();
  m_blueMap = vxtone::newFullMap();
  m_active = 0;
  for (COLLAB_MSG m : kRequests) CoSubscribe(m, m_imageId);
}

TphotNeg2::~TphotNeg2() {
  for (COLLAB_MSG m : kRequests) CoCancelSubscription(m);
  delete negativeAnalysis();
  m_analysis = nullptr;
  vxtone::deleteMap(m_redMap);
  vxtone::deleteMap(m_greenMap);
  vxtone::deleteMap(m_blueMap);
  releaseBorrowedMaps();
}

TautoColorNegative3* TphotNeg2::negativeAnalysis() const { return static_cast<TautoColorNegative3*>(m_analysis); }

int TphotNeg2::getType() { return PHOTO_NEGATIVE_2; }

void TphotNeg2::highCorrection(unsigned char on) {
  Tphoto::highCorrection(on);
  if (m_analysis) m_analysis->highCorrection(0);
}

unsigned char TphotNeg2::highCorrection() { return m_analysis ? m_analysis->highCorrection() : 0; }

void TphotNeg2::makeMaps() {
  TautoColorNegative3* a = negativeAnalysis();
  if (!a) return;
  a->makeMaps(0);
  a->rTonemap(m_redMap);
  a->gTonemap(m_greenMap);
  a->bTonemap(m_blueMap);
}

unsigned short* TphotNeg2::getCurve() {
  makeMaps();
  return m_compositeMap ? m_compositeMap->map() : nullptr;
}

// ---- Requests of the image -----------------------------------------------------------

void TphotNeg2::postExposure() {
  CoPostMessage(CM_HIGHLIGHT);
  CoPostMessage(CM_MIDTONE_GAMMA);
  CoPostMessage(CM_SHADOW);
}

void TphotNeg2::CoReceiveMessage(COLLAB_MSG m, int index) {
  TautoColorNegative3* a = negativeAnalysis();
  if (index != m_imageId || !a) return;
  switch (m) {
    case CM_AUTO_EXPOSE_REQUEST:
      a->resetToAutoExposure(0);
      postExposure();
      break;
    case CM_DEFAULT_EXPOSURE_REQUEST:
      a->defaultExposure();
      postExposure();
      break;
    case CM_AUTO_HUE_REQUEST:
      a->resetToAutoHue(0);
      CoPostMessage(CM_HUE_X);
      CoPostMessage(CM_HUE_Y);
      break;
    case CM_DEFAULT_HUE_REQUEST:
      a->defaultColor();
      CoPostMessage(CM_HUE_X);
      CoPostMessage(CM_HUE_Y);
      break;
    default:
      break;
  }
}

// ---- Passes ------------------------------------------------------------------------------

int TphotNeg2::setDefaults(IM_PIPELINE_TASK task) {
  const int r = Tphoto::setDefaults(task);
  if (r != 0) return r;
  if (!isAnalysisTask(task)) {
    highCorrection(0);
    handUserControls(CM_HUE_X, CM_HUE_Y, 1);
  } else if (m_hadAutoExposure) {
    // Automatic exposure stays on once an analysis had it.
    m_autoExposure = 1;
  }
  return 0;
}

int TphotNeg2::delegateToHW(TscanControl* control) {
  if (m_blackAndWhite || !m_active) return 2;
  return Tlut::delegateToHW(control);
}

int TphotNeg2::preInit() {
  m_linesProcessed = 0;
  m_measureRow = 0;
  m_active = 1;
  m_bypass = 0;
  return 0;
}

int TphotNeg2::postInit() {
  if (m_bypass) return 0;
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  if (m_inMap.m_resLevel != 2 && task == IM_TASK_ANALYSIS) {
    m_bypass = 1;
    return 0;
  }
  TautoColorNegative3* a = negativeAnalysis();
  if (a) {
    // The analysis decides the film kind; the stage follows it.
    m_blackAndWhite = a->blackAndWhite();
    if (isAnalysisTask(task)) {
      if (m_autoExposure) a->resetToAutoExposure(m_autoExposure);
      if (m_autoColor) a->resetToAutoHue(m_autoColor);
      a->init();
    }
    makeMaps();
  }
  if (!a || !m_redMap || !m_greenMap || !m_blueMap) return LogErrorLoc(kToneNoMemory, "", kModule, __LINE__);
  const int r = Tphoto::postInit();
  if (r != 0) return LogErrorLoc(r, "", kModule, __LINE__);
  return 0;
}

int TphotNeg2::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  if (!m_active || m_bypass || CoGetValue(CM_ACTIVITY_STATE) == 2) return 0;
  const bool analysis = isAnalysisTask(static_cast<IM_PIPELINE_TASK>(m_task));
  // Analysis passes measure the film as scanned.
  if (m_blackAndWhite && !analysis) blendChannels(lines, buffer);
  if (analysis) measure(lines, buffer, m_measureRow);
  if (buffer && m_active && !m_bypass) doLut3(buffer, *lines);
  if (*lines > 0) m_linesProcessed += *lines;
  return 0;
}

template <class Pixel>
void TphotNeg2::forEachPixel(int lines, Tbuffer* buffer, Pixel pixel) {
  if (lines <= 0 || !buffer || !buffer->data()) return;
  if (m_outMap.m_format != 2 || m_outMap.m_samplesPerPixel < 3) return;
  const int spp = m_outMap.m_samplesPerPixel;
  const int row = vxtone::bufferRowBytes(buffer, m_outMap.m_bytesPerRow);
  const int n = vxtone::heldLines(buffer, lines, row);
  const int width = std::min(m_outMap.m_width, row / (2 * spp));
  for (int y = 0; y < n; ++y) {
    std::uint16_t* p = reinterpret_cast<std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * row);
    for (int x = 0; x < width; ++x, p += spp) pixel(p);
  }
}

void TphotNeg2::copyRedChannel(int* lines, Tbuffer* buffer) {
  if (!lines) return;
  forEachPixel(*lines, buffer, [](std::uint16_t* p) { p[1] = p[2] = p[0]; });
}

void TphotNeg2::blendChannels(int* lines, Tbuffer* buffer) { copyRedChannel(lines, buffer); }

void TphotNeg2::measure(int* lines, Tbuffer* buffer, int& line) {
  TautoColorNegative3* a = negativeAnalysis();
  if (!lines || *lines <= 0) return;
  if (!a || !buffer || !buffer->data() || m_outMap.m_format != 2) {
    line += *lines;
    return;
  }
  const int spp = m_outMap.m_samplesPerPixel;
  const int row = vxtone::bufferRowBytes(buffer, m_outMap.m_bytesPerRow);
  const int held = vxtone::heldLines(buffer, *lines, row);
  const int width = spp > 0 ? std::min(m_outMap.m_width, row / (2 * spp)) : 0;
  TrgbMaxList* brightest = a->brightestList();
  int outside = 0;
  for (int y = 0; y < *lines; ++y, ++line) {
    if (y >= held) continue;
    const std::uint16_t* p = reinterpret_cast<const std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * row);
    const bool rowInside = line >= m_rect.top && line <= m_rect.bottom;
    for (int x = 0; x < width; ++x, p += spp) {
      const bool inside = rowInside && x >= m_rect.left && x <= m_rect.right;
      if (spp == 1) {
        if (inside) a->measure(p[0], p[0], p[0]);
      } else if (spp >= 3) {
        if (inside) {
          a->measure(p[0], p[1], p[2]);
        } else if (++outside == 5) {
          // A sample of the surround still reaches the histograms.
          outside = 0;
          a->measure(p[0], p[1], p[2]);
        } else if (brightest) {
          brightest->measure(p[0], p[1], p[2]);
        }
      }
    }
  }
}

void TphotNeg2::publishHuePairs() {
  TautoColorNegative3* a = negativeAnalysis();
  if (!a) return;
  const struct {
    COLLAB_MSG x, y, put;
  } pairs[3] = {{CM_TRANSPARENCY_HUE_X, CM_TRANSPARENCY_HUE_Y, CM_AUTO_TRANSPARENCY_HUE_XY},
                {CM_HUE_X, CM_HUE_Y, CM_AUTO_HUE_XY},
                {CM_NEGATIVE_HUE_X, CM_NEGATIVE_HUE_Y, CM_AUTO_NEGATIVE_HUE_XY}};
  for (int i = 0; i < 3; ++i) {
    const ThueAuto pair = a->hue(i);
    const ThueAuto onBus{CoGetDouble(pairs[i].x), CoGetDouble(pairs[i].y)};
    if (pair == onBus) continue;
    m_publishedPairs[i] = pair;
    CoPutValue(pairs[i].put, reinterpret_cast<CoValue>(&m_publishedPairs[i]));
  }
}

int TphotNeg2::postTerm() {
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  TautoColorNegative3* a = negativeAnalysis();
  if (!m_bypass && isAnalysisTask(task) && a) {
    const ANALYSIS_TYPE type = m_autoExposure ? (m_autoColor ? ANALYSIS_EXPOSURE_AND_COLOR : ANALYSIS_EXPOSURE_ONLY)
                                              : ANALYSIS_COLOR_ONLY;
    a->analyze(type);
    const int id = m_imageId;
    if (m_autoExposure) {
      const short h = a->highlight();
      const short m = a->midtone();
      const short s = a->shadow();
      CoPutValue(CM_AUTO_HIGHLIGHT, m_inverted ? -s : h, id);
      CoPutValue(CM_AUTO_MIDTONE_GAMMA, m_inverted ? -m : m, id);
      CoPutValue(CM_AUTO_SHADOW, m_inverted ? -h : s, id);
    }
    if (m_autoColor) {
      m_publishedHue = a->hue(1);
      CoPutValue(CM_AUTO_HUE_XY, reinterpret_cast<CoValue>(&m_publishedHue), id);
    }
    m_hadAutoExposure = m_autoExposure;
    m_hadAutoColor = m_autoColor;
    m_hadHighCorrection = m_highCorrection;
    m_enhancedColor = CoGetValue(CM_ENHANCED_COLOR_ENABLE, id) != 0 ? 1 : 0;
  }
  // Whatever the pass, the bus learns of every pair that moved.
  publishHuePairs();
  m_linesProcessed = 0;
  return Tlut::postTerm();
}

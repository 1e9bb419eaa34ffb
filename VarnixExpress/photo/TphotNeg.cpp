#include "VarnixExpress/photo/TphotNeg.h"

#include <algorithm>
#include <new>

#include "VarnixExpress/analysis/TautoColorNegative.h"
#include "VarnixExpress/analysis/TphotoTonemap.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

namespace {
constexpr char kModule[] = "TphotNeg";
constexpr COLLAB_MSG kRequests[] = {CM_AUTO_EXPOSE_REQUEST, CM_DEFAULT_EXPOSURE_REQUEST, CM_AUTO_HUE_REQUEST,
                                    CM_DEFAULT_HUE_REQUEST};
}  // namespace

TphotNeg::TphotNeg(cCollaborationDictionary* dict, int imageId) : Tphoto(dict, imageId) {
  WhoAmI("TphotNeg");
  const double step = FixToDouble(static_cast<std::int32_t>(CoGetValue(CM_NEGATIVE_TONEMAP_COEFF)));
  m_analysis = new (std::nothrow) TautoColorNegative(dict, step);
  m_active = 0;
  for (COLLAB_MSG m : kRequests) CoSubscribe(m, m_imageId);
}

TphotNeg::~TphotNeg() {
  for (COLLAB_MSG m : kRequests) CoCancelSubscription(m);
  CoCancelSubscription(CM_INVERT_COLORS);
  delete negativeAnalysis();
  m_analysis = nullptr;
  releaseBorrowedMaps();
}

TautoColorNegative* TphotNeg::negativeAnalysis() const { return static_cast<TautoColorNegative*>(m_analysis); }

int TphotNeg::getType() { return PHOTO_NEGATIVE; }

void TphotNeg::highCorrection(unsigned char on) {
  Tphoto::highCorrection(on);
  if (m_analysis) m_analysis->highCorrection(0);
}

unsigned char TphotNeg::highCorrection() { return m_analysis ? m_analysis->highCorrection() : 0; }

void TphotNeg::makeMaps() {
  TautoColorNegative* a = negativeAnalysis();
  if (!a) return;
  a->makeMaps(0);
  m_redMap = a->rTonemap();
  m_greenMap = a->gTonemap();
  m_blueMap = a->bTonemap();
}

unsigned short* TphotNeg::getCurve() {
  makeMaps();
  return m_compositeMap ? m_compositeMap->map() : nullptr;
}

// ---- Requests of the image -----------------------------------------------------------

void TphotNeg::postExposure() {
  CoPostMessage(CM_HIGHLIGHT);
  CoPostMessage(CM_MIDTONE_GAMMA);
  CoPostMessage(CM_SHADOW);
}

void TphotNeg::CoReceiveMessage(COLLAB_MSG m, int index) {
  TautoColorNegative* a = negativeAnalysis();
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

int TphotNeg::setDefaults(IM_PIPELINE_TASK task) {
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

int TphotNeg::delegateToHW(TscanControl* control) {
  if (m_blackAndWhite || !m_active) return 2;
  return Tlut::delegateToHW(control);
}

int TphotNeg::preInit() {
  m_linesProcessed = 0;
  m_measureRow = 0;
  m_active = 1;
  m_bypass = 0;
  return 0;
}

int TphotNeg::postInit() {
  if (m_bypass) return 0;
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  if (m_inMap.m_resLevel != 2 && task == IM_TASK_ANALYSIS) {
    m_bypass = 1;
    return 0;
  }
  TautoColorNegative* a = negativeAnalysis();
  if (a) {
    a->filmKind(m_blackAndWhite ? TautoColorNegative::kBlackAndWhiteFilm : TautoColorNegative::kColorFilm);
    a->changed(true);
    a->init();
    makeMaps();
  }
  if (!a || !m_redMap || !m_greenMap || !m_blueMap) return LogErrorLoc(kToneNoMemory, "", kModule, __LINE__);
  const int r = Tphoto::postInit();
  if (isAnalysisTask(task)) {
    if (m_autoExposure) a->resetToAutoExposure(m_autoExposure);
    if (m_autoColor) a->resetToAutoHue(m_autoColor);
  }
  return r;
}

int TphotNeg::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  if (!m_active || m_bypass || CoGetValue(CM_ACTIVITY_STATE) == 2) return 0;
  if (m_blackAndWhite) blendChannels(lines, buffer);
  if (isAnalysisTask(static_cast<IM_PIPELINE_TASK>(m_task))) measure(lines, buffer, m_measureRow);
  if (buffer && m_active && !m_bypass) doLut3(buffer, *lines);
  if (*lines > 0) m_linesProcessed += *lines;
  return 0;
}

template <class Pixel>
void TphotNeg::forEachPixel(int lines, Tbuffer* buffer, Pixel pixel) {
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

void TphotNeg::blendChannels(int* lines, Tbuffer* buffer) {
  if (!lines) return;
  forEachPixel(*lines, buffer, [](std::uint16_t* p) {
    const auto v = static_cast<std::uint16_t>((p[0] + 2 * p[1] + p[2]) >> 2);
    p[0] = p[1] = p[2] = v;
  });
}

void TphotNeg::copyRedChannel(int* lines, Tbuffer* buffer) {
  if (!lines) return;
  forEachPixel(*lines, buffer, [](std::uint16_t* p) { p[1] = p[2] = p[0]; });
}

void TphotNeg::measure(int* lines, Tbuffer* buffer, int& line) {
  TautoColorNegative* a = negativeAnalysis();
  if (!lines || *lines <= 0) return;
  if (!a || !buffer || !buffer->data() || m_outMap.m_format != 2) {
    line += std::max(*lines, 0);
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

int TphotNeg::postTerm() {
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  TautoColorNegative* a = negativeAnalysis();
  if (m_bypass || !isAnalysisTask(task) || !a) {
    m_linesProcessed = 0;
    return Tlut::postTerm();
  }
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
  m_linesProcessed = 0;
  return Tlut::postTerm();
}

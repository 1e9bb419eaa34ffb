/*
 * Carries a negative analysis through one pass and applies its maps to the image strips. postInit
 * prepares the analysis and takes over its three maps, postGetImage measures strips in analysis
 * passes and looks them up in the tables, and postTerm has the measured pass analysed and
 * published. The base's preInit has to come first, since it clears the bypass and makes the stage
 * active.
 */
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
}  // namespace

TphotNeg::TphotNeg(cCollaborationDictionary* dict, int imageId) : TphotNegStage(dict, imageId) {
  WhoAmI("TphotNeg");
  const double step = FixToDouble(static_cast<std::int32_t>(CoGetValue(CM_NEGATIVE_TONEMAP_COEFF)));
  m_analysis = new (std::nothrow) TautoColorNegative(dict, step);
  // Stays 0 until preInit sets it; until then postGetImage returns without touching the strip.
  m_active = 0;
}

TphotNeg::~TphotNeg() {
  CoCancelSubscription(CM_INVERT_COLORS);
  delete negativeAnalysis();
  m_analysis = nullptr;
  releaseBorrowedMaps();
}

int TphotNeg::getType() { return PHOTO_NEGATIVE; }

void TphotNeg::makeMaps() {
  TautoColorNegative* a = negativeAnalysis();
  if (!a) return;
  a->makeMaps(0);
  m_redMap = a->rTonemap();
  m_greenMap = a->gTonemap();
  m_blueMap = a->bTonemap();
}

int TphotNeg::postInit() {
  if (m_bypass) return 0;
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  if (m_inMap.m_resLevel != 2 && task == IM_TASK_ANALYSIS) {
    // Holds for this pass only, as the next preInit clears it.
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
  // Blending comes before measuring, so the analysis sees the same grey that the tables then
  // render.
  if (m_blackAndWhite) blendChannels(lines, buffer);
  if (isAnalysisTask(static_cast<IM_PIPELINE_TASK>(m_task))) measure(lines, buffer, m_measureRow);
  if (buffer && m_active && !m_bypass) doLut3(buffer, *lines);
  if (*lines > 0) m_linesProcessed += *lines;
  return 0;
}


void TphotNeg::blendChannels(int* lines, Tbuffer* buffer) {
  if (!lines) return;
  forEachPixel(*lines, buffer, [](std::uint16_t* p) {
    // The sum is at most 4 * 65535 = 262140, so the result fits 16 bits. The fraction is dropped:
    // 100, 200, 50 gives 550 >> 2 = 137.
    const auto v = static_cast<std::uint16_t>((p[0] + 2 * p[1] + p[2]) >> 2);
    p[0] = p[1] = p[2] = v;
  });
}



int TphotNeg::postTerm() {
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  TautoColorNegative* a = negativeAnalysis();
  if (m_bypass || !isAnalysisTask(task) || !a) {
    m_linesProcessed = 0;
    return Tlut::postTerm();
  }
  analyzeAndPublishPass(a);
  m_linesProcessed = 0;
  return Tlut::postTerm();
}

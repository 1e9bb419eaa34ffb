/*
 * Takes the negative passes through an analysis whose maps are copied into tables the stage owns.
 * postInit settles the film kind and fills the tables, postGetImage measures or renders the
 * strips, and postTerm analyses the pass and then compares the hue pairs with the bus. As in the
 * other negative stage, the base's preInit must have made the stage active before strips arrive.
 */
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
}  // namespace

TphotNeg2::TphotNeg2(cCollaborationDictionary* dict, int imageId) : TphotNegStage(dict, imageId) {
  m_analysis = new (std::nothrow) TautoColorNegative3(dict);
  // The stage owns its tables; the analysis's 16384-entry maps are resampled
  // into them.
  m_redMap = vxtone::newFullMap();
  m_greenMap = vxtone::newFullMap();
  m_blueMap = vxtone::newFullMap();
  m_active = 0;
}

TphotNeg2::~TphotNeg2() {
  delete negativeAnalysis();
  m_analysis = nullptr;
  vxtone::deleteMap(m_redMap);
  vxtone::deleteMap(m_greenMap);
  vxtone::deleteMap(m_blueMap);
  releaseBorrowedMaps();
}

int TphotNeg2::getType() { return PHOTO_NEGATIVE_2; }

void TphotNeg2::makeMaps() {
  TautoColorNegative3* a = negativeAnalysis();
  if (!a) return;
  a->makeMaps(0);
  a->rTonemap(m_redMap);
  a->gTonemap(m_greenMap);
  a->bTonemap(m_blueMap);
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
      // Resets and init come before makeMaps, so the tables are drawn from the state this pass
      // starts with. Rendering passes skip both and only redraw the maps.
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
  // Advances m_measureRow by the strip's lines, so the next strip is measured at its true place in
  // the image.
  if (analysis) measure(lines, buffer, m_measureRow);
  if (buffer && m_active && !m_bypass) doLut3(buffer, *lines);
  if (*lines > 0) m_linesProcessed += *lines;
  return 0;
}



// A pixel of 100, 200, 50 becomes 100, 100, 100; green and blue are not mixed in.
void TphotNeg2::blendChannels(int* lines, Tbuffer* buffer) { copyRedChannel(lines, buffer); }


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
    // An unchanged pair is not put again, which spares the bus a needless update.
    if (pair == onBus) continue;
    // The bus receives an address, not the two numbers, so the pair is first copied into a member
    // that outlives this call; a local would be gone on return.
    m_publishedPairs[i] = pair;
    CoPutValue(pairs[i].put, reinterpret_cast<CoValue>(&m_publishedPairs[i]));
  }
}

int TphotNeg2::postTerm() {
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  TautoColorNegative3* a = negativeAnalysis();
  // Runs before publishHuePairs, so the comparison there uses the hue this pass has just found.
  if (!m_bypass && isAnalysisTask(task) && a) analyzeAndPublishPass(a);
  // Whatever the pass, the bus learns of every pair that moved.
  publishHuePairs();
  m_linesProcessed = 0;
  return Tlut::postTerm();
}

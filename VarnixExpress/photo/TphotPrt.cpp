/*
 * Measures prints in analysis passes and maps their pixels in the others, never both in one pass.
 * postInit brings the analysis up to date and takes its maps, postGetImage sends strips to the
 * histogram or to the tables, and postTerm publishes what an analysis pass found. The maps belong
 * to the analysis, so the stage's pointers are good only while it lives.
 */
#include "VarnixExpress/photo/TphotPrt.h"

#include <new>

#include "VarnixExpress/analysis/TautoColorPrint.h"
#include "VarnixExpress/foundation/EngineLog.h"

namespace {
constexpr char kModule[] = "TphotPrt";
}

TphotPrt::TphotPrt(cCollaborationDictionary* dict, int imageId) : Tphoto(dict, imageId) {
  WhoAmI("TphotPrt");
  TautoColorPrint* a = new (std::nothrow) TautoColorPrint(dict);
  m_analysis = a;
  // A starting value only; postInit replaces the second argument with the algorithm set on the
  // bus.
  if (a) a->autoMatchesOriginal(0, 0);
}

TphotPrt::~TphotPrt() {
  delete printAnalysis();
  m_analysis = nullptr;
  releaseBorrowedMaps();
}

TautoColorPrint* TphotPrt::printAnalysis() const { return static_cast<TautoColorPrint*>(m_analysis); }

int TphotPrt::getType() { return PHOTO_PRINT; }

void TphotPrt::highCorrection(unsigned char on) {
  Tphoto::highCorrection(on);
  if (m_analysis) m_analysis->highCorrection(on);
}

unsigned char TphotPrt::highCorrection() { return m_analysis ? m_analysis->highCorrection() : 0; }

void TphotPrt::makeMaps() {
  TautoColorPrint* a = printAnalysis();
  if (!a) return;
  a->makeMaps(0);
  m_redMap = a->rTonemap();
  m_greenMap = a->gTonemap();
  m_blueMap = a->bTonemap();
  // The grey map serves as the composite map, which is what getCurve hands out.
  m_compositeMap = a->grayTonemap();
}

unsigned short* TphotPrt::getCurve() {
  makeMaps();
  return m_compositeMap ? m_compositeMap->map() : nullptr;
}

int TphotPrt::setDefaults(IM_PIPELINE_TASK task) {
  const int r = Tphoto::setDefaults(task);
  if (!isAnalysisTask(task)) handUserControls(CM_HUE_X, CM_HUE_Y, 1);
  return r;
}

int TphotPrt::preInit() {
  m_linesProcessed = 0;
  m_measureRow = 0;
  m_active = 1;
  return 0;
}

int TphotPrt::postInit() {
  if (m_bypass) return 0;
  const IM_PIPELINE_TASK task = static_cast<IM_PIPELINE_TASK>(m_task);
  if (m_inMap.m_resLevel != 2 && task == IM_TASK_ANALYSIS) {
    m_bypass = 1;
    return 0;
  }
  TautoColorPrint* a = printAnalysis();
  if (!a) return LogErrorLoc(kToneNoMemory, "TphotPrt: no analysis", kModule, __LINE__);
  // The reset precedes init and makeMaps, so an analysis pass does not take its maps from the
  // state before the reset.
  if (isAnalysisTask(task)) resetAnalysisForPass();
  a->init();
  a->autoMatchesOriginal(0, static_cast<int>(CoGetValue(CM_AUTO_FIND_ALGORITHM)));
  makeMaps();
  if (!m_redMap || !m_greenMap || !m_blueMap)
    return LogErrorLoc(kToneNoMemory, "TphotPrt: no analysis maps", kModule, __LINE__);
  // One sample per pixel means black and white; the analysis is then given the same setting.
  blackAndWhite(m_outMap.m_samplesPerPixel == 1 ? 1 : 0);
  a->blackAndWhite(m_blackAndWhite);
  return Tphoto::postInit();
}

int TphotPrt::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  if (!m_bypass) {
    // Strips of an analysis pass are measured but not mapped, so they leave the stage without its
    // tone correction.
    if (isAnalysisTask(static_cast<IM_PIPELINE_TASK>(m_task)))
      buildHisto(lines, buffer);
    else if (buffer && m_active)
      doLut3(buffer, *lines);
  }
  // Bypassed or not, the stage keeps count of the lines that passed.
  if (*lines > 0) m_linesProcessed += *lines;
  return 0;
}

void TphotPrt::buildHisto(int* lines, Tbuffer* buffer) {
  TautoColorPrint* a = printAnalysis();
  if (!lines || !a) return;
  measureLines(*lines, buffer,
               [a](unsigned short r, unsigned short g, unsigned short b) { a->measure(r, g, b); });
}

int TphotPrt::postTerm() {
  if (m_bypass) {
    m_linesProcessed = 0;
    return 0;
  }
  if (isAnalysisTask(static_cast<IM_PIPELINE_TASK>(m_task))) analyzeAndPublish(CM_AUTO_HUE_XY, 1);
  // Cleared so that the next pass counts its lines from zero.
  m_linesProcessed = 0;
  return 0;
}

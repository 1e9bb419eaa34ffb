/*
 * Measures a document scan on the analysis pass and corrects it on the others, leaving the
 * computation to a TautoColorPrint held in m_analysis. On later passes setDefaults() hands the bus
 * levels to that analysis, postInit() has it build the maps, and postGetImage() applies them. On
 * the analysis pass postGetImage() feeds it pixels instead, and postTerm() publishes the results.
 * Inverted images have their levels mirrored on the way in and again on the way out.
 */
#include "VarnixExpress/photo/TautoDocPrint.h"

#include <new>

#include "VarnixExpress/analysis/TautoColorPrint.h"
#include "VarnixExpress/foundation/EngineLog.h"

namespace {
constexpr char kModule[] = "TautoDocPrint";
std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }
}  // namespace

TautoDocPrint::TautoDocPrint(cCollaborationDictionary* dict, int imageId) : Tphoto(dict, imageId) {
  WhoAmI("TautoDocPrint");
  // A failed allocation is not reported here; the methods test for null, and postInit() returns
  // kToneNoMemory.
  TautoColorPrint* a = new (std::nothrow) TautoColorPrint(dict);
  m_analysis = a;
  if (a) a->autoMatchesOriginal(1, 0);
}

TautoDocPrint::~TautoDocPrint() {
  delete printAnalysis();
  m_analysis = nullptr;
  releaseBorrowedMaps();
}

// The cast is unchecked and relies on the constructor putting nothing but a TautoColorPrint, or
// null, into m_analysis.
TautoColorPrint* TautoDocPrint::printAnalysis() const { return static_cast<TautoColorPrint*>(m_analysis); }

void TautoDocPrint::highCorrection(unsigned char) {}

int TautoDocPrint::getType() { return PHOTO_DOCUMENT_PRINT; }

// Rebuilds the maps and takes their pointers afresh from the analysis. Without an analysis the
// current pointers stay.
void TautoDocPrint::makeMaps() {
  TautoColorPrint* a = printAnalysis();
  if (!a) return;
  a->makeMaps(0);
  m_redMap = a->rTonemap();
  m_greenMap = a->gTonemap();
  m_blueMap = a->bTonemap();
  m_compositeMap = a->grayTonemap();
}

// Rebuilds first, so the curve follows the levels now set in the analysis.
unsigned short* TautoDocPrint::getCurve() {
  makeMaps();
  return m_compositeMap ? m_compositeMap->map() : nullptr;
}

int TautoDocPrint::setDefaults(IM_PIPELINE_TASK task) {
  const int r = Tphoto::setDefaults(task);
  m_task = task;
  // The analysis pass finds its own levels, so those on the bus are not loaded.
  if (r != 0 || task == IM_TASK_ANALYSIS) return r;
  TautoColorPrint* a = printAnalysis();
  if (!a) return r;
  const int id = m_imageId;
  const short h = static_cast<short>(low32(CoGetValue(CM_HIGHLIGHT, id)));
  const short m = static_cast<short>(low32(CoGetValue(CM_MIDTONE_GAMMA, id)));
  const short s = static_cast<short>(low32(CoGetValue(CM_SHADOW, id)));
  // Inverting swaps the two ends and flips the signs: highlight 10, midtone 5, shadow -20 go in as
  // 20, -5, -10. postTerm() applies the same rule to turn results back.
  if (m_inverted) {
    a->highlight(static_cast<short>(-s));
    a->midtone(static_cast<short>(-m));
    a->shadow(static_cast<short>(-h));
  } else {
    a->highlight(h);
    a->midtone(m);
    a->shadow(s);
  }
  ThueAuto hue{CoGetDouble(CM_HUE_X, id), CoGetDouble(CM_HUE_Y, id)};
  a->hue(hue, 1);
  return r;
}

int TautoDocPrint::preInit() {
  m_linesProcessed = 0;
  m_measureRow = 0;
  m_active = 1;
  m_bypass = 0;
  return 0;
}

int TautoDocPrint::postInit() {
  const bool analysisPass = m_task == IM_TASK_ANALYSIS;
  // Analysis runs at the screen level only. The bypass set here also makes postTerm() skip the
  // analysis, so no results are published from other levels.
  if (analysisPass && m_inMap.m_resLevel != ScrnRes) {
    m_bypass = 1;
    return 0;
  }
  TautoColorPrint* a = printAnalysis();
  if (!a) return LogErrorLoc(kToneNoMemory, "TautoDocPrint: no analysis", kModule, 196);
  if (analysisPass) {
    if (m_autoExposure) a->resetToAutoExposure(1);
    if (m_autoColor) a->resetToAutoHue(1);
  }
  a->init();
  a->autoMatchesOriginal(0, static_cast<int>(CoGetValue(CM_AUTO_FIND_ALGORITHM)));
  // Must follow init() and the algorithm choice, because the maps are built from the state of the
  // analysis.
  makeMaps();
  if (!m_redMap || !m_greenMap || !m_blueMap) return LogErrorLoc(kToneNoMemory, "", kModule, 196);
  const int r = Tphoto::postInit();
  if (r != 0) return LogErrorLoc(r, "", kModule, 205);
  return 0;
}

int TautoDocPrint::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines) return 0;
  if (!m_bypass) {
    if (m_task == IM_TASK_ANALYSIS)
      buildHisto(lines, buffer);
    else if (buffer && m_active)
      doLut3(buffer, *lines);
  }
  // Lines are counted even when the stage is bypassed.
  if (*lines > 0) m_linesProcessed += *lines;
  return 0;
}

void TautoDocPrint::buildHisto(int* lines, Tbuffer* buffer) {
  TautoColorPrint* a = printAnalysis();
  if (!lines || !a) return;
  measureLines(*lines, buffer,
               [a](unsigned short r, unsigned short g, unsigned short b) { a->measure(r, g, b); });
}

int TautoDocPrint::postTerm() {
  TautoColorPrint* a = printAnalysis();
  if (!m_bypass && m_task == IM_TASK_ANALYSIS && a) {
    ANALYSIS_TYPE kind;
    // With automatic exposure off the kind is colour only, whatever m_autoColor says.
    if (!m_autoExposure)
      kind = ANALYSIS_COLOR_ONLY;
    else if (!m_autoColor && !m_highCorrection)
      kind = ANALYSIS_EXPOSURE_ONLY;
    else
      kind = ANALYSIS_EXPOSURE_AND_COLOR;
    a->analyze(kind);
    const int id = m_imageId;
    const short h = a->highlight(), m = a->midtone(), s = a->shadow();
    CoPutValue(CM_AUTO_HIGHLIGHT, m_inverted ? -s : h, id);
    CoPutValue(CM_AUTO_MIDTONE_GAMMA, m_inverted ? -m : m, id);
    CoPutValue(CM_AUTO_SHADOW, m_inverted ? -h : s, id);
    if (m_autoColor) {
      // Kept in a member because its address goes over the bus; a local would be gone when this
      // method returns.
      m_publishedHue = a->hue(1);
      CoPutValue(CM_AUTO_HUE_XY, reinterpret_cast<CoValue>(&m_publishedHue), id);
    }
  }
  m_linesProcessed = 0;
  return Tlut::postTerm();
}

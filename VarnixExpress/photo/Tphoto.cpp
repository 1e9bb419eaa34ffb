/*
 * Chooses the photo stage for a medium and holds the automatic correction steps those stages
 * share. setDefaults turns the controls on the bus into switches for the pass, and postInit then
 * sets the rectangle to measure. In an analysis pass resetAnalysisForPass has to run before
 * analyzeAndPublish, because it compares the switches with those of the last pass, which
 * analyzeAndPublish overwrites. A rendering pass takes the user's controls through
 * handUserControls instead. These three helpers do nothing while m_analysis is null.
 */
#include "VarnixExpress/photo/Tphoto.h"

#include <cmath>
#include <new>

#include "VarnixExpress/photo/TautoDocPrint.h"
#include "VarnixExpress/photo/TphotNeg.h"
#include "VarnixExpress/photo/TphotNeg2.h"
#include "VarnixExpress/photo/TphotPrt.h"
#include "VarnixExpress/photo/TphotTransparency.h"

namespace {
std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }
// Keeps the low 16 bits, so a control outside -32768 to 32767 wraps and does not saturate.
short control16(CoValue v) { return static_cast<short>(low32(v)); }
}  // namespace

Tphoto* Tphoto::createTransform(PHOTO_XFORM_TYPE type, cCollaborationDictionary* dict, int imageId) {
  // The stages' own maps and analyses may run out of memory too; the pipe
  // sees that as a missing stage, like a failed allocation of the stage.
  try {
    switch (static_cast<int>(type)) {
      case PHOTO_DOCUMENT_PRINT:
        return new (std::nothrow) TautoDocPrint(dict, imageId);
      case PHOTO_TRANSPARENCY:
        return new (std::nothrow) TphotTransparency(dict, imageId);
      case PHOTO_NEGATIVE:
        return new (std::nothrow) TphotNeg(dict, imageId);
      case PHOTO_NEGATIVE_2:
        return new (std::nothrow) TphotNeg2(dict, imageId);
      // PHOTO_PRINT has no case of its own and lands here with any unknown type, so a bad value
      // gives a print stage, not null.
      default:
        return new (std::nothrow) TphotPrt(dict, imageId);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Tphoto::Tphoto(cCollaborationDictionary* dict, int imageId)
    : Tlut(dict),
      m_imageId(imageId),
      m_linesProcessed(0),
      m_measureRow(0),
      m_rect(),
      m_autoExposure(0),
      m_autoColor(0),
      m_highCorrection(0),
      m_hadAutoExposure(0),
      m_hadAutoColor(0),
      m_hadHighCorrection(0),
      m_blackAndWhite(0),
      m_inverted(0),
      m_saturation(0.0),
      m_enhancedColor(0),
      m_task(0),
      m_analysis(nullptr) {
  WhoAmI("Tphoto");
  m_mode = 3;
  // setDefaults compares the bus with these stored values to tell whether the colour controls have
  // changed.
  m_saturation = CoGetDouble(CM_SATURATION, m_imageId);
  m_enhancedColor = CoGetValue(CM_ENHANCED_COLOR_ENABLE, m_imageId) != 0 ? 1 : 0;
}

Tphoto::~Tphoto() = default;

void Tphoto::highCorrection(unsigned char on) { m_highCorrection = on ? 1 : 0; }
void Tphoto::blackAndWhite(unsigned char on) { m_blackAndWhite = on ? 1 : 0; }
unsigned char Tphoto::blackAndWhite() { return m_blackAndWhite; }
unsigned char Tphoto::imageAutoHasAutoColor() { return m_hadAutoColor; }
unsigned char Tphoto::imageAutoHasAutoFadedColor() { return m_hadHighCorrection; }
unsigned char Tphoto::imageAutoHasAutoExposure() { return m_hadAutoExposure; }

int Tphoto::setDefaults(IM_PIPELINE_TASK task) {
  m_task = task;
  m_bypass = 0;
  const int id = m_imageId;
  // Rendering turns the switches off but leaves the m_had flags, so the next analysis pass still
  // knows what the last one did.
  if (!isAnalysisTask(task)) {
    m_autoExposure = 0;
    m_autoColor = 0;
    m_highCorrection = 0;
    m_inverted = CoGetValue(CM_INVERT_COLORS, id) != 0 ? 1 : 0;
    return 0;
  }
  // The tolerance ignores tiny differences: from 1.0, a saturation of 1.004 counts as unchanged
  // and 1.01 as changed.
  const bool changed = std::fabs(CoGetDouble(CM_SATURATION, id) - m_saturation) > 0.005 ||
                       (CoGetValue(CM_ENHANCED_COLOR_ENABLE, id) != 0 ? 1 : 0) != m_enhancedColor;
  // Goes through the virtual setter, so a subclass override sees the switch too.
  highCorrection(CoGetValue(CM_FADED_COLOR_ENABLE, id) != 0 ? 1 : 0);
  m_autoExposure = (CoGetValue(CM_DO_AUTO_EXPOSE, id) != 0 || CoGetValue(CM_AUTO_EXPOSE_ENABLE, id) != 0) ? 1 : 0;
  m_autoColor = (CoGetValue(CM_DO_AUTO_COLOR, id) != 0 || CoGetValue(CM_AUTO_COLOR_ENABLE, id) != 0 ||
                 (m_hadAutoColor && changed))
                    ? 1
                    : 0;
  m_bypass = (!m_autoExposure && !m_autoColor && !m_highCorrection) ? 1 : 0;
  m_inverted = CoGetValue(CM_INVERT_COLORS, id) != 0 ? 1 : 0;
  return 0;
}

int Tphoto::postInit() {
  updateAnalysisRect();
  return 0;
}

void Tphoto::updateAnalysisRect() {
  const int w = m_outMap.m_width;
  const int h = m_outMap.m_height;
  // Without an output size the previous rectangle stays.
  if (w == 0 || h == 0) return;
  m_rect = TrectBase(0, 0, h, w);
  if (CoGetValue(CM_PHOT_NEG) != 0) {
    m_rect.ScaleRect(0.667f);
    m_rect.OffsetRect(w / 6, h / 6);
  } else {
    // Adding 0.5 rounds to the nearest pixel: a width of 100 gives an inset of 13.
    m_rect.InsetRect(static_cast<int>(w / 8.0 + 0.5), static_cast<int>(h / 8.0 + 0.5));
  }
}

void Tphoto::releaseBorrowedMaps() {
  m_redMap = nullptr;
  m_greenMap = nullptr;
  m_blueMap = nullptr;
  m_compositeMap = nullptr;
}

// ---- The shared pass protocol ---------------------------------------------------

void Tphoto::handUserControls(COLLAB_MSG hueX, COLLAB_MSG hueY, int pair) {
  if (!m_analysis) return;
  const int id = m_imageId;
  const short h = control16(CoGetValue(CM_HIGHLIGHT, id));
  const short m = control16(CoGetValue(CM_MIDTONE_GAMMA, id));
  const short s = control16(CoGetValue(CM_SHADOW, id));
  // Inversion exchanges the ends of the tone scale: highlight 10, midtone 5, shadow -20 arrive as
  // 20, -5, -10.
  if (m_inverted) {
    m_analysis->highlight(static_cast<short>(-s));
    m_analysis->midtone(static_cast<short>(-m));
    m_analysis->shadow(static_cast<short>(-h));
  } else {
    m_analysis->highlight(h);
    m_analysis->midtone(m);
    m_analysis->shadow(s);
  }
  ThueAuto hue{CoGetDouble(hueX, id), CoGetDouble(hueY, id)};
  m_analysis->hue(hue, pair);
}

void Tphoto::resetAnalysisForPass() {
  if (!m_analysis) return;
  const int id = m_imageId;
  // A correction just switched off falls back to what its enable control says; if it was off in
  // both passes, the analysis is left alone.
  if (m_autoExposure || m_highCorrection)
    m_analysis->resetToAutoExposure(1);
  else if ((m_hadAutoExposure && !m_autoExposure) || (m_hadHighCorrection && !m_highCorrection))
    m_analysis->resetToAutoExposure(CoGetValue(CM_AUTO_EXPOSE_ENABLE, id) != 0 ? 1 : 0);
  if (m_autoColor || m_highCorrection)
    m_analysis->resetToAutoHue(1);
  else if ((m_hadAutoColor && !m_autoColor) || (m_hadHighCorrection && !m_highCorrection))
    m_analysis->resetToAutoHue(CoGetValue(CM_AUTO_COLOR_ENABLE, id) != 0 ? 1 : 0);
}

void Tphoto::analyzeAndPublish(COLLAB_MSG autoHue, int pair) {
  if (!m_analysis) return;
  const int id = m_imageId;
  ANALYSIS_TYPE type;
  if (!m_autoExposure)
    type = ANALYSIS_COLOR_ONLY;
  else if (m_autoColor || m_highCorrection)
    type = ANALYSIS_EXPOSURE_AND_COLOR;
  else
    type = ANALYSIS_EXPOSURE_ONLY;
  m_analysis->analyze(type);

  // Also published in the pass after a correction was switched off, so the bus does not keep its
  // old values.
  if (m_autoExposure || m_hadAutoExposure || m_hadAutoColor || m_hadHighCorrection) {
    const short h = m_analysis->highlight();
    const short m = m_analysis->midtone();
    const short s = m_analysis->shadow();
    // Undoes the exchange made in handUserControls: an analysis shadow of -10 is published as
    // highlight 10.
    CoPutValue(CM_AUTO_HIGHLIGHT, m_inverted ? -s : h, id);
    CoPutValue(CM_AUTO_MIDTONE_GAMMA, m_inverted ? -m : m, id);
    CoPutValue(CM_AUTO_SHADOW, m_inverted ? -h : s, id);
  }
  // Kept in a member because the bus gets its address; a local would be gone when a subscriber
  // reads it.
  m_publishedHue = m_analysis->hue(pair);
  CoPutValue(autoHue, reinterpret_cast<CoValue>(&m_publishedHue), id);

  // Must follow the publishing test above, which needs the switches of the previous pass.
  m_hadAutoExposure = m_autoExposure;
  m_hadAutoColor = m_autoColor;
  m_hadHighCorrection = m_highCorrection;
  m_enhancedColor = CoGetValue(CM_ENHANCED_COLOR_ENABLE, id) != 0 ? 1 : 0;
}

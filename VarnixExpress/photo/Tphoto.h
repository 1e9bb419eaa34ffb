// The base of the photo stages: lookup-table stages (mode 3) that carry the
// automatic exposure and colour correction of one image. In analysis passes
// (tasks 1 and 4) they feed the image's pixels to an automatic-analysis
// object and publish its results on the bus; in rendering passes they apply
// the tone maps the analysis drew from the user's controls. createTransform
// is the factory with which the media pipes get the stage of their media.
//
// The three channel maps of Tlut point to the analysis object's maps; they
// are borrowed, and every subclass clears the pointers before the Tlut
// destructor runs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "VarnixExpress/analysis/TautoAnalysis.h"
#include "VarnixExpress/tonestages/Tlut.h"
#include "VarnixExpress/transform/TrectBase.h"

enum PHOTO_XFORM_TYPE : std::int32_t {
  PHOTO_DOCUMENT_PRINT = 0,
  PHOTO_PRINT = 1,
  PHOTO_TRANSPARENCY = 2,
  PHOTO_NEGATIVE = 3,
  PHOTO_NEGATIVE_2 = 4,
};

class Tphoto : public Tlut {
 public:
  // The stage for the media; null when memory runs out (or when the stage
  // of that media is not part of this build).
  static Tphoto* createTransform(PHOTO_XFORM_TYPE type, cCollaborationDictionary* dict, int imageId);

  Tphoto(cCollaborationDictionary* dict, int imageId);
  ~Tphoto() override;

  virtual void highCorrection(unsigned char on);
  virtual void blackAndWhite(unsigned char on);
  virtual unsigned char blackAndWhite();
  virtual unsigned char imageAutoHasAutoColor();
  virtual unsigned char imageAutoHasAutoFadedColor();
  virtual unsigned char imageAutoHasAutoExposure();
  virtual int getType() = 0;

  int setDefaults(IM_PIPELINE_TASK task) override;
  // The analysis rectangle; answers 0.
  int postInit() override;
  // The rectangle measured in analysis passes: the central three quarters
  // of the image, or the central two thirds for negatives.
  void updateAnalysisRect();

  static bool isAnalysisTask(IM_PIPELINE_TASK task) { return task == 1 || task == 4; }

  TautoAnalysis* analysis() const { return m_analysis; }
  const TrectBase& analysisRect() const { return m_rect; }
  int imageId() const { return m_imageId; }

  // Members, in their fixed order.
  std::int32_t m_imageId;
  std::int32_t m_linesProcessed;
  std::int32_t m_measureRow;
  TrectBase m_rect;  // top, left, bottom, right; bounds inclusive
  std::uint8_t m_autoExposure;
  std::uint8_t m_autoColor;
  std::uint8_t m_highCorrection;
  std::uint8_t m_hadAutoExposure;
  std::uint8_t m_hadAutoColor;
  std::uint8_t m_hadHighCorrection;
  std::uint8_t m_blackAndWhite;
  std::uint8_t m_inverted;
  double m_saturation;
  std::uint8_t m_enhancedColor;
  std::int32_t m_task;
  TautoAnalysis* m_analysis;  // created and owned by the subclasses

 protected:
  // The parts of the pass protocol that the print and slide stages share.
  //
  // Rendering: hands the user's highlight, midtone and shadow (swapped and
  // negated for inverted colours) and the hue pair read from hueX/hueY to
  // the analysis as hue pair `pair`.
  void handUserControls(COLLAB_MSG hueX, COLLAB_MSG hueY, int pair);
  // Analysis: returns the analysis to its automatic or plain exposure and
  // hue as the switches of this pass and the last one ask.
  void resetAnalysisForPass();
  // Analysis, at the end of a pass: analyses, publishes the automatic
  // controls and hue pair `pair` on `autoHue`, and remembers the switches.
  void analyzeAndPublish(COLLAB_MSG autoHue, int pair);
  // Hands every pixel of the lines inside the analysis rectangle to
  // `measure(r, g, b)` (one-sample lines as (v, v, v)); 16-bit data only.
  template <class Measure>
  void measureLines(int lines, Tbuffer* buffer, Measure measure);
  // Clears the borrowed map pointers, so that Tlut frees nothing it does
  // not own.
  void releaseBorrowedMaps();

  ThueAuto m_publishedHue;  // the pair whose address the bus carries
};

template <class Measure>
void Tphoto::measureLines(int lines, Tbuffer* buffer, Measure measure) {
  if (lines <= 0) return;
  if (!buffer || !buffer->data() || m_outMap.m_format != 2 || m_outMap.m_bytesPerSample != 2) {
    m_measureRow += lines;
    return;
  }
  const int spp = m_outMap.m_samplesPerPixel;
  const int width = m_outMap.m_width;
  const int row = buffer->bytesPerRow() > 0 ? buffer->bytesPerRow() : m_outMap.m_bytesPerRow;
  const int held = row > 0 ? std::min(lines, buffer->lines()) : 0;
  const int usable = row > 0 ? std::min(width, row / (2 * (spp > 0 ? spp : 1))) : 0;
  for (int y = 0; y < lines; ++y, ++m_measureRow) {
    if (y >= held || m_measureRow < m_rect.top || m_measureRow > m_rect.bottom) continue;
    const std::uint16_t* p = reinterpret_cast<const std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * row);
    const int first = std::max(m_rect.left, 0);
    const int last = std::min(m_rect.right, usable - 1);
    for (int x = first; x <= last; ++x) {
      const std::uint16_t* s = p + static_cast<std::size_t>(x) * spp;
      if (spp == 1)
        measure(s[0], s[0], s[0]);
      else if (spp >= 3)
        measure(s[0], s[1], s[2]);
    }
  }
}

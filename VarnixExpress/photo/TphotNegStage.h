// What the photo stages of both negative paths share: the requests of the
// image (automatic or default exposure and hue), the pass protocol around
// the analysis, measuring the scanned film into it with the film base
// measured on the film, and publishing its automatic results. `Analysis` is the path's negative analysis; each stage
// keeps its own maps, initialisation and channel handling.
#pragma once

#include <algorithm>
#include <cstdint>

#include "VarnixExpress/analysis/TfilmBase.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/photo/Tphoto.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/tonestages/LineBlocks.h"

template <class Analysis>
class TphotNegStage : public Tphoto {
 public:
  TphotNegStage(cCollaborationDictionary* dict, int imageId) : Tphoto(dict, imageId) {
    for (COLLAB_MSG m : kRequests) CoSubscribe(m, m_imageId);
  }
  ~TphotNegStage() override {
    for (COLLAB_MSG m : kRequests) CoCancelSubscription(m);
  }

  using Tphoto::highCorrection;
  // Kept by the stage; the analysis always runs without high correction.
  void highCorrection(unsigned char on) override {
    Tphoto::highCorrection(on);
    if (m_analysis) m_analysis->highCorrection(0);
  }
  virtual unsigned char highCorrection() { return m_analysis ? m_analysis->highCorrection() : 0; }
  virtual void makeMaps() = 0;
  // makeMaps, then the stage's grey table (null when it has none).
  virtual unsigned short* getCurve() {
    makeMaps();
    return m_compositeMap ? m_compositeMap->map() : nullptr;
  }

  // Every pixel inside the measuring rectangle goes to the analysis; of the
  // three-channel pixels outside it every fifth too, the others only to its
  // brightest list. Of colour rows only the film counts (TfilmBase: not the
  // lamp beside the film nor its blend with the film), each row once the
  // rows below it are seen; the pass's end measures the last ones. `line`
  // is the image line of the strip's first row.
  virtual void measure(int* lines, Tbuffer* buffer, int& line);
  // Measures the last rows of the pass, which have no rows below them.
  void finishMeasure() {
    Analysis* a = negativeAnalysis();
    if (!a) return;
    m_film.finish();
    int outside = 0;
    measureFilm(a, outside);
  }
  virtual void copyRedChannel(int* lines, Tbuffer* buffer) {
    if (!lines) return;
    forEachPixel(*lines, buffer, [](std::uint16_t* p) { p[1] = p[2] = p[0]; });
  }

  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  using Tphoto::CoReceiveMessage;

  int setDefaults(IM_PIPELINE_TASK task) override {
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
  int delegateToHW(TscanControl* control) override {
    if (m_blackAndWhite || !m_active) return 2;
    return Tlut::delegateToHW(control);
  }
  int preInit() override {
    m_linesProcessed = 0;
    m_measureRow = 0;
    m_film.init();
    m_active = 1;
    m_bypass = 0;
    return 0;
  }

  Analysis* negativeAnalysis() const { return static_cast<Analysis*>(m_analysis); }

 protected:
  static constexpr COLLAB_MSG kRequests[] = {CM_AUTO_EXPOSE_REQUEST, CM_DEFAULT_EXPOSURE_REQUEST,
                                             CM_AUTO_HUE_REQUEST, CM_DEFAULT_HUE_REQUEST};

  template <class Pixel>
  void forEachPixel(int lines, Tbuffer* buffer, Pixel pixel) {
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

  // The film base of the pass, handed to the analysis. Dyes only add
  // density to the base, so no film pixel is lighter than the base in any
  // channel: per channel the lighter of what the page analysis measured
  // beside the image (between the frames of its strip; the image itself
  // may show little base or none) and the brightest film pixels of the
  // image (TfilmBase: not the lamp, nor its blend with the film). (0, 0, 0)
  // when neither saw film.
  void handFilmBase(Analysis* a) {
    double base[3] = {0, 0, 0};
    m_film.base(&base[0], &base[1], &base[2]);
    // The finder's levels are 8-bit ones of the scan before the
    // linearisation, which they pass as the image does.
    const auto found = static_cast<std::int32_t>(CoGetValue(CM_FILM_BASE, m_imageId));
    std::uint16_t beside[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) beside[k] = linearised(k, ((found >> (16 - 8 * k)) & 0xFF) * 257);
    // Nothing measured there (a channel without light), or the lamp.
    const bool film = (found & kFilmBaseMeasured) && beside[0] > 0 && beside[1] > 0 && beside[2] > 0 &&
                      !m_film.isLamp(beside);
    if (film)
      for (int k = 0; k < 3; ++k) base[k] = std::max<double>(base[k], beside[k]);
    a->filmBase(static_cast<unsigned short>(base[0] + 0.5), static_cast<unsigned short>(base[1] + 0.5),
                static_cast<unsigned short>(base[2] + 0.5));
  }

  // End of an analysis pass: analyses what was measured and publishes the
  // automatic exposure (swapped for an inverted image) and hue.
  void analyzeAndPublishPass(Analysis* a) {
    finishMeasure();
    handFilmBase(a);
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

 private:
  // Measures the rows of colour film judged since the last call.
  void measureFilm(Analysis* a, int& outside);
  // A raw sample of channel k as the negative's linearisation passes it on
  // (unchanged without one).
  std::uint16_t linearised(int k, int v) {
    const auto* table =
        reinterpret_cast<const Ttonemap*>(CoGetValue(static_cast<COLLAB_MSG>(CM_NEGATIVE_LINEAR_MAP_RED + k)));
    return table && table->size() == 65536 ? table->map()[std::clamp(v, 0, 65535)] : static_cast<std::uint16_t>(v);
  }
  void postExposure() {
    CoPostMessage(CM_HIGHLIGHT);
    CoPostMessage(CM_MIDTONE_GAMMA);
    CoPostMessage(CM_SHADOW);
  }

  // What of the pass is film, and its brightest pixels.
  TfilmBase m_film;
};

template <class Analysis>
void TphotNegStage<Analysis>::CoReceiveMessage(COLLAB_MSG m, int index) {
  Analysis* a = negativeAnalysis();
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

template <class Analysis>
void TphotNegStage<Analysis>::measure(int* lines, Tbuffer* buffer, int& line) {
  Analysis* a = negativeAnalysis();
  if (!lines || *lines <= 0) return;
  if (!a || !buffer || !buffer->data() || m_outMap.m_format != 2) {
    line += *lines;
    return;
  }
  const int spp = m_outMap.m_samplesPerPixel;
  const int row = vxtone::bufferRowBytes(buffer, m_outMap.m_bytesPerRow);
  const int held = vxtone::heldLines(buffer, *lines, row);
  const int width = spp > 0 ? std::min(m_outMap.m_width, row / (2 * spp)) : 0;
  int outside = 0;
  if (line == 0)
    // A pass begins: the lamp's levels as the linearisation before the
    // stage passes them.
    m_film.lampLevels(linearised(0, TfilmBase::kLampLevel), linearised(1, TfilmBase::kLampLevel),
                      linearised(2, TfilmBase::kLampLevel));
  for (int y = 0; y < *lines; ++y, ++line) {
    if (y >= held) continue;
    const std::uint16_t* p = reinterpret_cast<const std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * row);
    if (spp >= 3) {
      // Colour film is measured row by row as it is judged.
      m_film.row(p, spp, width, line);
      measureFilm(a, outside);
    } else if (spp == 1 && line >= m_rect.top && line <= m_rect.bottom) {
      for (int x = 0; x < width; ++x, ++p)
        if (x >= m_rect.left && x <= m_rect.right) a->measure(p[0], p[0], p[0]);
    }
  }
}

template <class Analysis>
void TphotNegStage<Analysis>::measureFilm(Analysis* a, int& outside) {
  TrgbMaxList* brightest = a->brightestList();
  m_film.take([&](int line, const std::uint16_t* rgb, const std::uint8_t* film, int width) {
    const bool rowInside = line >= m_rect.top && line <= m_rect.bottom;
    for (int x = 0; x < width; ++x, rgb += 3) {
      // The lamp and its blend with the film are no part of the picture:
      // they would count as clipped shadows of a colour of their own.
      if (!film[x]) continue;
      const bool inside = rowInside && x >= m_rect.left && x <= m_rect.right;
      if (inside) {
        a->measure(rgb[0], rgb[1], rgb[2]);
      } else if (++outside == 5) {
        // A sample of the surround still reaches the histograms.
        outside = 0;
        a->measure(rgb[0], rgb[1], rgb[2]);
      } else if (brightest) {
        brightest->measure(rgb[0], rgb[1], rgb[2]);
      }
    }
  });
}

// What the photo stages of both negative paths share: the requests of the
// image (automatic or default exposure and hue), the pass protocol around
// the analysis, measuring the scanned pixels into it, and publishing its
// automatic results. `Analysis` is the path's negative analysis; each stage
// keeps its own maps, initialisation and channel handling.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/photo/Tphoto.h"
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
  // brightest list. `line` is the image line of the strip's first row.
  virtual void measure(int* lines, Tbuffer* buffer, int& line);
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
    m_aboveRow.clear();
    for (Thistogram& h : m_baseLevels) h.init();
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

  // One step of the negative curves' density grid: neighbours closer than
  // that are the same film to the maps, and a pixel within it of full
  // scale in every channel is the open lamp.
  static constexpr double kBaseDensityStep = 0.069;
  static constexpr double kFlatRatio = 1.1721953655;  // 10^0.069
  static constexpr std::uint16_t kLampLevel = 55909;  // 65535 / 10^0.069
  static bool isLamp(const std::uint16_t* p) { return p[0] >= kLampLevel && p[1] >= kLampLevel && p[2] >= kLampLevel; }

  // The share of the even film pixels above the film base in a channel,
  // in percent: the white point's, so that noise does not lift it.
  static constexpr double kBaseShare = 0.05;

  // The film base of the pass, handed to the analysis: per channel the
  // lightest of the pixels that are film (not lamp) and as even as their
  // neighbours, since dyes only add density to the base; (0, 0, 0) when
  // the pass saw none.
  // The base the page analysis measured beside the image on the film (the
  // gaps between the frames of its strip) goes first: the image itself may
  // hold no film base at all. Its 8-bit levels are of the scan before the
  // linearisation, which the base passes as the image does.
  void handFilmBase(Analysis* a) {
    int base[3] = {0, 0, 0};
    const auto found = static_cast<std::int32_t>(CoGetValue(CM_FILM_BASE, m_imageId));
    if (found & kFilmBaseMeasured) {
      for (int k = 0; k < 3; ++k) {
        base[k] = ((found >> (16 - 8 * k)) & 0xFF) * 257;
        const auto* table = reinterpret_cast<const Ttonemap*>(
            CoGetValue(static_cast<COLLAB_MSG>(CM_NEGATIVE_LINEAR_MAP_RED + k)));
        if (table && table->size() == 65536) base[k] = table->map()[base[k]];
      }
    } else if (m_baseLevels[0].doCount() > 0) {
      for (int k = 0; k < 3; ++k) base[k] = std::min(m_baseLevels[k].maxLevel(kBaseShare, 65536), 65535);
    }
    a->filmBase(static_cast<unsigned short>(base[0]), static_cast<unsigned short>(base[1]),
                static_cast<unsigned short>(base[2]));
  }

  // End of an analysis pass: analyses what was measured and publishes the
  // automatic exposure (swapped for an inverted image) and hue.
  void analyzeAndPublishPass(Analysis* a) {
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
  // Offers the pixels of one row that may be film base to the film-base list.
  void baseCandidates(const std::uint16_t* row, int spp, int width);
  void postExposure() {
    CoPostMessage(CM_HIGHLIGHT);
    CoPostMessage(CM_MIDTONE_GAMMA);
    CoPostMessage(CM_SHADOW);
  }

  // The levels of the film-base candidates of the pass, per channel, and
  // the row above the current one.
  Thistogram m_baseLevels[3] = {Thistogram(4096), Thistogram(4096), Thistogram(4096)};
  std::vector<std::uint16_t> m_aboveRow;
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
  TrgbMaxList* brightest = a->brightestList();
  int outside = 0;
  const std::size_t samples = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < *lines; ++y, ++line) {
    if (y >= held) continue;
    const std::uint16_t* p = reinterpret_cast<const std::uint16_t*>(buffer->data() + static_cast<std::size_t>(y) * row);
    const bool rowInside = line >= m_rect.top && line <= m_rect.bottom;
    if (spp >= 3 && width >= 3) baseCandidates(p, spp, width);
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
    if (spp >= 3 && width >= 3) {
      // The row stays for the next one to be compared with.
      const std::uint16_t* q = p - static_cast<std::size_t>(width) * spp;
      m_aboveRow.resize(samples);
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) m_aboveRow[static_cast<std::size_t>(x) * 3 + c] = q[x * spp + c];
    }
  }
}

template <class Analysis>
void TphotNegStage<Analysis>::baseCandidates(const std::uint16_t* p, int spp, int width) {
  const bool above = m_aboveRow.size() == static_cast<std::size_t>(width) * 3;
  auto near = [](std::uint16_t a, std::uint16_t b) {
    const double lo = std::min(a, b), hi = std::max(a, b);
    return hi <= lo * kFlatRatio;
  };
  for (int x = 1; x + 1 < width; ++x) {
    const std::uint16_t* c = p + static_cast<std::size_t>(x) * spp;
    if (isLamp(c)) continue;
    // Only film as even as its neighbours: the blend of film and lamp at
    // an edge differs from the film beside it by more than a step.
    bool flat = above;
    for (int k = 0; k < 3 && flat; ++k)
      flat = near(c[k], c[k - spp]) && near(c[k], c[k + spp]) && near(c[k], m_aboveRow[static_cast<std::size_t>(x) * 3 + k]);
    if (flat)
      for (int k = 0; k < 3; ++k) m_baseLevels[k].add(c[k] >> 4);
  }
}

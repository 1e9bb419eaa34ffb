// The photo pipe's noise-adaptive selective smoother. A pixel is averaged
// with those of its four neighbour pairs whose curvature across it looks like
// noise, judged against the local noise level of a NoiseEst; pairs that
// cross an edge fade out and drop away. In luma/chroma mode colour lines are
// judged and smoothed as luma and chroma, with a wider band for chroma.
#pragma once

#include <cstdint>

#include "VarnixExpress/spatial/NoiseEst.h"
#include "VarnixExpress/spatial/Tbuf5.h"

class TbiselSmooth5 : public Tbuf5 {
 public:
  TbiselSmooth5(cCollaborationDictionary* dict, unsigned char mode);
  ~TbiselSmooth5() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  // Decides pass-through (the window's enable flag is required), sets the
  // factors and sizes the noise estimator.
  int postInit() override;
  // Ends the estimator; the window buffers stay for the destructor.
  int postTerm() override;
  int processLine(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                  unsigned short* line3, unsigned short* line4) override;

  // The noise assumed everywhere when the estimator has none.
  static constexpr double kFixedNoise = 1536.0;

  std::int32_t m_mode;  // non-zero: luma/chroma mode
  double m_strength;    // read from the bus; the filter does not use it
  double m_lumaFactor;
  double m_chromaFactor;
  NoiseEst m_noise;
  std::int32_t m_firstLine;

 private:
  bool ycc() const { return m_mode != 0 && m_inMap.m_samplesPerPixel >= 3; }
  void enter(unsigned short* line);
};

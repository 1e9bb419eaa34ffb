// The automatic analysis of slides (positive film in the transparency
// adapter). Slides are dark-heavy and often carry a film cast, so the
// default (low-correction) analysis differs from that of prints: a highlight
// level below mid-scale is moved half way toward it, the shadow level comes
// from the luminance histogram, a fifth of the grey-world cast of the
// chromaticity map is corrected as a midtone gain, and the midtone is
// searched in a small positive range with the midtone gamma included. Its
// low-correction maps are drawn from the shadow level, the grey point and the
// black output alone. The high-correction analysis is that of prints with a
// stronger highlight cast and a wider midtone search.
#pragma once

#include <cstdint>

#include "VarnixExpress/analysis/TautoColorPositive.h"

class TautoColorTransparency : public TautoColorPositive {
 public:
  // Levels at or above which the black estimates are capped.
  static constexpr int kBlackCap = 873;

  explicit TautoColorTransparency(cCollaborationDictionary* dict);
  ~TautoColorTransparency() override;

  int makeMaps(unsigned char dump) override;
  int lowCorrectionAnalyze(ANALYSIS_TYPE type) override;
  double evaluateColor(double x, double y) override;
  double evaluateExposure(double m, unsigned char applyGamma) override;
  double grayWorld(double& x, double& y, double unused) override;
  void applyMidtoneGammaToMaps() override;
  double defaultGamma() override;
  void setHueFromControl() override;

  // The luminance black level: the slide shadow level.
  virtual void shadowWorld(int& level);
  // The slide midtone search: steps of `step` upward below `upper`, then
  // downward above `lower`; the midtone control is left as it was and the
  // result is in m.
  virtual void grayAverage(double& m, short step, short upper, short lower, unsigned char applyGamma);
  // High correction: a stronger highlight hue and the slide's midtone search.
  double highCorrectionHighlightScale() const override { return 1.3; }
  double highCorrectionMidtone() override;
  using TautoColorPositive::grayAverage;
  virtual void estimateBlackPoint();
  virtual void estimateDarkPoint();
  virtual void estimateWhitePoint();

  // The grey point that corrects a fifth of a cast given as red-to-green
  // and blue-to-green ratios (1.0 neutral), clamped to 0.8333..1.2.
  static void greyPointFromRatios(double a, double b, std::int32_t grey[3]);

  // The level below which the low-correction analysis leaves shadows alone;
  // the slide stage sets it (nothing in the analysis reads it yet).
  void lowCorrectionLevel(double v) { m_lowCorrectionLevel = v; }
  double lowCorrectionLevel() const { return m_lowCorrectionLevel; }

  const std::int32_t* blackEstimate() const { return m_blackEstimate; }
  std::int32_t luminanceBlack() const { return m_lumBlack; }
  const std::int32_t* darkEstimate() const { return m_darkEstimate; }
  std::int32_t luminanceDark() const { return m_lumDark; }
  const std::int32_t* whiteEstimate() const { return m_whiteEstimate; }

 protected:
  std::int32_t m_blackEstimate[3] = {0, 0, 0};
  std::int32_t m_lumBlack = 0;
  std::int32_t m_darkEstimate[3] = {0, 0, 0};
  std::int32_t m_lumDark = 0;
  std::int32_t m_whiteEstimate[3] = {65535, 65535, 65535};
  double m_lowCorrectionLevel = 0.0;
};

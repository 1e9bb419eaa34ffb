/*
 * Turns the histograms and the chromaticity map of a slide into hue, highlight, shadow and midtone
 * settings, and draws the three channel maps from them. lowCorrectionAnalyze starts from neutral
 * settings, measures the levels, then sets highlight, colour and shadow before it searches the
 * midtone, because the search costs are evaluated on maps that depend on those settings. The
 * low-correction path of makeMaps works only while m_changed is set, so code that alters a setting
 * raises that flag first. The cost and hue overrides hand their work to TautoColorPositive.
 */
#include "VarnixExpress/analysis/TautoColorTransparency.h"

#include <algorithm>

#include "VarnixExpress/analysis/TchromaticityMap.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/tone/Ttonemap.h"

TautoColorTransparency::TautoColorTransparency(cCollaborationDictionary* dict) : TautoColorPositive(dict) {
  m_hueScale[0] = 0.5;
}

TautoColorTransparency::~TautoColorTransparency() = default;

double TautoColorTransparency::defaultGamma() { return 1.0; }
void TautoColorTransparency::setHueFromControl() { TautoColorPositive::setHueFromControl(); }
// The costs and the colour search are those of every positive; the maps they
// evaluate are the slide maps through the virtual makeMaps.
double TautoColorTransparency::evaluateColor(double x, double y) { return TautoColorPositive::evaluateColor(x, y); }
double TautoColorTransparency::evaluateExposure(double m, unsigned char applyGamma) {
  return TautoColorPositive::evaluateExposure(m, applyGamma);
}
double TautoColorTransparency::grayWorld(double& x, double& y, double unused) {
  return TautoColorPositive::grayWorld(x, y, unused);
}
void TautoColorTransparency::applyMidtoneGammaToMaps() { TautoColorPositive::applyMidtoneGammaToMaps(); }

// ---- Maps ---------------------------------------------------------------------

int TautoColorTransparency::makeMaps(unsigned char dump) {
  // Tested ahead of m_changed, so that the base class deals with the flag itself when it draws the
  // high-correction maps.
  if (m_highCorrection) return TautoColorPositive::makeMaps(dump);
  if (!m_changed) return 0;
  setHueFromControl();
  setHighlightFromControl();
  setShadowFromControl();
  for (auto* map : m_map) map->identity();
  const int S = m_shadowLevel;
  // The channels share the shadow stretch, so it is drawn once and copied; level 0 keeps the
  // identity.
  if (S != 0) {
    m_map[0]->stretch(S, 65535, 0, 65535);
    m_map[1]->copy(*m_map[0]);
    m_map[2]->copy(*m_map[0]);
  }
  // 32768 is the neutral grey and gives a gamma argument of 1.0. The curves are skipped only when
  // all three channels are neutral.
  if (m_grey[0] != 32768 || m_grey[1] != 32768 || m_grey[2] != 32768) {
    for (int c = 0; c < 3; ++c) {
      Ttonemap curve(65536, GAMMA_POWER);
      curve.gamma(m_grey[c] / 32768.0, 4.0);
      *m_map[c] *= curve;
    }
  }
  // A straight line from (0, black output) to (65535, 65535) after each map.
  if (m_blackOutput != 0)
    for (auto* map : m_map) map->stretch(0, 65535, m_blackOutput, 65535);
  m_changed = 0;
  if (dump) dumpMaps();
  return 0;
}

// ---- Estimates ------------------------------------------------------------------

void TautoColorTransparency::estimateBlackPoint() {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) m_blackEstimate[c] = hist[c]->minLevel(0.5, 65536);
  m_lumBlack = m_lum->minLevel(0.5, 65536);
  // The mean decides, not the single channel: 2000, 160, 160 average 773 and stay, while 900 in
  // each channel becomes 873 in each. m_lumBlack is not capped.
  if ((m_blackEstimate[0] + m_blackEstimate[1] + m_blackEstimate[2]) / 3 > kBlackCap)
    for (auto& b : m_blackEstimate) b = kBlackCap;
}

void TautoColorTransparency::estimateDarkPoint() {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) m_darkEstimate[c] = hist[c]->minLevel(0.3, 65536);
  m_lumDark = std::min(m_lum->minLevel(0.3, 65536), kBlackCap);
}

void TautoColorTransparency::estimateWhitePoint() {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) m_whiteEstimate[c] = hist[c]->maxLevel(0.05, 65536);
}

// Reads the estimate, so estimateBlackPoint has to run first.
void TautoColorTransparency::shadowWorld(int& level) { level = m_lumBlack; }

void TautoColorTransparency::greyPointFromRatios(double a, double b, std::int32_t grey[3]) {
  a = std::clamp(a, 0.8333333333333334, 1.2);
  b = std::clamp(b, 0.8333333333333334, 1.2);
  // Dividing by the largest ratio lowers all three values together. For a = 1.2 and b = 1.0, green
  // is 32768 / 1.2 = 27306, red 27306 / 1.04 = 26255 and blue 27306. A ratio below 1 can lift its
  // own channel above 32768.
  const double D = std::max({1.0, a, b});
  const std::int32_t green = static_cast<std::int32_t>(32768 / D);
  grey[0] = static_cast<std::int32_t>(green / ((a + 4) / 5));
  grey[1] = green;
  grey[2] = static_cast<std::int32_t>(green / ((b + 4) / 5));
}

// ---- Analyses -------------------------------------------------------------------

int TautoColorTransparency::lowCorrectionAnalyze(ANALYSIS_TYPE type) {
  m_hueScale[0] = 0.5;
  m_hueScale[1] = 0.2;
  m_hueScale[2] = 0.05;
  m_highlight = m_shadow = m_midtone = 0;
  ThueAuto neutral;
  for (short i = 0; i < 3; ++i) {
    hueXY(i, neutral);
    m_hue[i] = hueXY(i);
  }
  m_changed = 1;
  makeMaps(0);

  estimateBlackPoint();
  estimateDarkPoint();
  estimateWhitePoint();
  for (int c = 0; c < 3; ++c) m_white[c] = m_whiteEstimate[c];

  // These neutral ratios stand if the chromaticity map has no storage, since its grayWorld then
  // returns without writing them.
  double a = 1.0, b = 1.0;
  m_chroma->grayWorld(a, b);

  // Slides rarely reach white: a dim highlight moves half way to mid-scale
  // and never stays below a third of the range.
  int H = std::max({m_white[0], m_white[1], m_white[2]});
  // A level of 20000 becomes 26384. The floor of 21845 takes effect for levels below 10922, where
  // half the distance is not enough.
  if (H < 32768) H += (32768 - H) / 2;
  if (H < 21845) H = 21845;
  m_highlightLevel = H;
  setControlFromHighlight();
  m_midtone = 0;

  if (type == ANALYSIS_EXPOSURE_AND_COLOR || type == ANALYSIS_COLOR_ONLY) {
    ThueAuto white = hueXY(0);
    m_hue[0] = ThueAuto{white.x / 2, white.y / 2};
    greyPointFromRatios(a, b, m_grey);
    m_hue[1] = hueXY(1);
  } else {
    m_hue[0] = ThueAuto{};
  }

  hueXY(0, m_hue[0]);
  hueXY(2, neutral);
  int level = 0;
  shadowWorld(level);
  m_shadowLevel = level;
  setControlFromShadow();

  const double limit = FixToDouble(static_cast<std::int32_t>(CoGetValue(CM_SLIDE_MIDTONE_LIMIT)));
  // The limit is a fraction of the control's 100 steps, so 0.15 allows 15; zero selects 20. With
  // steps of 8 and a bound of 20 the search can reach 24.
  const double upper = limit != 0.0 ? 100 * limit : 20;
  double m = 0;
  grayAverage(m, 8, static_cast<short>(std::clamp(upper, -32768.0, 32767.0)), 0, 1);
  m_midtone = static_cast<short>(std::clamp(m, -100.0, 100.0));

  for (short i = 0; i < 3; ++i) m_hue[i] = hueXY(i);
  // Raised again because the midtone and hues were set after the last drawing; without it makeMaps
  // could return at once and keep older maps.
  m_changed = 1;
  makeMaps(0);
  return 0;
}

// The upper bound of 100 becomes 80 for this step, and the downward pass stops at -60, so a search
// from 0 ends within -60..80.
double TautoColorTransparency::highCorrectionMidtone() {
  double m = 0;
  grayAverage(m, 20, 100, -100, 0);
  return m;
}

void TautoColorTransparency::grayAverage(double& m, short step, short upper, short lower, unsigned char applyGamma) {
  if (step <= 0) return;  // no search without a step
  double best = evaluateExposure(m, applyGamma);
  if (upper > 99) upper = static_cast<short>(100 - step);
  // Upward; equal costs keep the step, so the search may end one step
  // beyond the bound.
  do {
    m += step;
    const double v = evaluateExposure(m, applyGamma);
    if (v > best) {
      m -= step;
      break;
    }
    best = v;
  } while (m < upper);
  // Runs after the upward pass too, and also accepts equal costs: if the cost is flat, a search
  // from 0 to 24 walks back to the lower bound 0.
  while (m > lower) {
    m -= step;
    const double v = evaluateExposure(m, applyGamma);
    if (v > best) {
      m += step;
      break;
    }
    best = v;
    if (!(m > 2 * step - 100)) break;
  }
}

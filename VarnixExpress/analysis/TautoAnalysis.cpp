/*
 * Keeps the controls, hue pairs and histograms that an analysis works on, and raises m_changed
 * when a setter alters a value, so that the derived makeMaps knows it has work. postAnalyze copies
 * a finished result aside; the reset methods bring back that copy or zeros and then call
 * makeMaps(0).
 */
#include "VarnixExpress/analysis/TautoAnalysis.h"

#include <algorithm>
#include <cmath>

#include "VarnixExpress/analysis/TchromaticityMap.h"
#include "VarnixExpress/analysis/Thistogram.h"

bool ThueAuto::operator!=(const ThueAuto& o) const {
  const double dx = x - o.x;
  const double dy = y - o.y;
  // The range tests are negated so that a NaN coordinate counts as different.
  return !(dx > -0.001 && dx < 0.001) || !(dy > -0.001 && dy < 0.001);
}

TautoAnalysis::TautoAnalysis(cCollaborationDictionary* dict) : cCollaborator(dict) { create(); }
TautoAnalysis::TautoAnalysis() { create(); }

void TautoAnalysis::create() {
  m_r = new Thistogram(kLevels);
  m_g = new Thistogram(kLevels);
  m_b = new Thistogram(kLevels);
  m_lum = new Thistogram(kLevels);
  m_chroma = new TchromaticityMap();
}

TautoAnalysis::~TautoAnalysis() {
  delete m_r;
  delete m_g;
  delete m_b;
  delete m_lum;
  delete m_chroma;
}

// Compares after clamping: 150 given to a control already at 100 raises no flag. Passing a control
// its own value clamps it in place.
void TautoAnalysis::setControl(short& control, int v) {
  const auto clamped = static_cast<short>(std::clamp(v, -100, 100));
  if (clamped != control) m_changed = 1;
  control = clamped;
}

void TautoAnalysis::highlight(short v) { setControl(m_highlight, v); }
void TautoAnalysis::shadow(short v) { setControl(m_shadow, v); }
void TautoAnalysis::midtone(short v) { setControl(m_midtone, v); }

int TautoAnalysis::hue(ThueAuto& h, int index) {
  const double length = std::sqrt(h.x * h.x + h.y * h.y);
  if (length > 1.0) {
    h.x /= length;
    h.y /= length;
  }
  ThueAuto& pair = m_hue[pairIndex(index)];
  const ThueAuto old = pair;
  pair = h;
  // A step below 0.001 is still stored, but it leaves the flag alone and returns 0.
  const bool differs = old != pair;
  if (differs) m_changed = 1;
  return differs ? 1 : 0;
}

ThueAuto TautoAnalysis::hue(int index) const { return m_hue[pairIndex(index)]; }

void TautoAnalysis::highCorrection(unsigned char on) {
  if (on != m_highCorrection) m_changed = 1;
  m_highCorrection = on;
}

void TautoAnalysis::blackAndWhite(unsigned char on) {
  if (on != m_blackAndWhite) m_changed = 1;
  m_blackAndWhite = on;
}

double TautoAnalysis::density(int c) { return -std::log10((c < 1 ? 1 : c) / 65535.0); }

int TautoAnalysis::convRange(int v, int inA, int inB, int outA, int outB) {
  if (inB == inA) return outB;
  double r = static_cast<double>(v - inA) / (inB - inA) * (outB - outA) + outA;
  // The input range may run downwards: 25 in 100..0 mapped to 0..200 gives 150. Each direction
  // needs its own end tests.
  if (inB > inA) {
    if (v < inA) r = outA;
    if (v > inB) r = outB;
  } else {
    if (v < inB) r = outB;
    if (v > inA) r = outA;
  }
  return static_cast<int>(r >= 0 ? r + 0.499 : r - 0.499);
}

void TautoAnalysis::defaultColor() {
  for (int i = 0; i < 3; ++i) {
    ThueAuto zero;
    hue(zero, i);
  }
  makeMaps(0);
}

void TautoAnalysis::defaultExposure() {
  setControl(m_highlight, 0);
  setControl(m_shadow, 0);
  setControl(m_midtone, 0);
  makeMaps(0);
}

void TautoAnalysis::resetToAutoExposure(unsigned char restore) {
  if (!restore) {
    defaultExposure();
    return;
  }
  setControl(m_highlight, m_autoHighlight);
  setControl(m_midtone, m_autoMidtone);
  setControl(m_shadow, m_autoShadow);
  makeMaps(0);
}

void TautoAnalysis::resetToAutoHue(unsigned char restore) {
  if (!restore) {
    defaultColor();
    return;
  }
  for (int i = 0; i < 3; ++i) hue(m_autoHue[i], i);
  makeMaps(0);
}

void TautoAnalysis::highlightEyedropper(Tcolor* /*color*/) {}

void TautoAnalysis::postAnalyze() {
  // Under high correction the saved result stays that of the last run without it. Otherwise a run
  // limited to exposure or colour leaves the other half of the saved result untouched.
  if (m_highCorrection) return;
  if (m_analysisType != ANALYSIS_COLOR_ONLY) {
    m_autoHighlight = m_highlight;
    m_autoShadow = m_shadow;
    m_autoMidtone = m_midtone;
  }
  if (m_analysisType != ANALYSIS_EXPOSURE_ONLY) {
    for (int i = 0; i < 3; ++i) m_autoHue[i] = m_hue[i];
  }
}

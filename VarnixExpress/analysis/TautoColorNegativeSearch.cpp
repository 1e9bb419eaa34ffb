// The colour balance and exposure searches of the negative analysis. Each
// trial sets the controls, redraws the maps and renders the raw histograms
// through them; the image is never read again.
#include <algorithm>
#include <cmath>

#include "VarnixExpress/analysis/TautoColorNegative.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TphotoTonemap.h"
#include "VarnixExpress/analysis/TrgbList.h"

namespace {
constexpr double kSin60 = 0.866025;
// The band of the rendered luminance fraction the brightness search aims at.
constexpr double kBrightest = 0.256667;
constexpr double kDarkest = 0.235556;
constexpr double kExposureStep = 0.02;
constexpr int kMaxSteps = 50;

// Truncated toward zero, kept inside the 16-bit range.
short truncShort(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<short>(static_cast<int>(std::clamp(v, -32768.0, 32767.0)));
}
// The midtone control of exposure e.
short midtoneOf(double e) { return truncShort((e - 0.35) * 100); }
}  // namespace

bool TautoColorNegative::renderHistograms() {
  if (!m_rendered[0] || !m_rendered[1] || !m_rendered[2]) return false;
  Thistogram* raw[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) m_rendered[c]->tonemap(*m_map[c], *raw[c]);
  return true;
}

double TautoColorNegative::evaluateColor(double r, double g, double b) {
  const double m = (r + g + b) / 3;
  const double x = (m - r) / 0.3 - m_hueOffsetX;
  const double y = (-0.5 * x - (m - g) / 0.3) / kSin60 - m_hueOffsetY;
  ThueAuto pair{x, y};
  hue(pair, 1);
  // Every trial redraws; the maps skip the work when their arguments stay.
  m_changed = 1;
  makeMaps(0);
  if (!renderHistograms()) return 0.0;
  double dens[3];
  for (int c = 0; c < 3; ++c) dens[c] = density(static_cast<int>(m_rendered[c]->average(65536)));
  const double mean = (dens[0] + dens[1] + dens[2]) / 3;
  double error = 0.0;
  for (double v : dens) error += (v - mean) * (v - mean);
  return error;
}

int TautoColorNegative::Gradient3D(double r, double g, double b, double h, double& dr, double& dg, double& db,
                                   double& f) {
  const double Fr = evaluateColor(r + h, g, b);
  const double Fg = evaluateColor(r, g + h, b);
  const double Fb = evaluateColor(r, g, b + h);
  const double Fd = evaluateColor(r - 0.707 * h, g - 0.707 * h, b - 0.707 * h);
  f = (Fr + Fg + Fb + Fd) * 0.25;
  if (f == 0.0) return 0;
  const double sR = (Fr - (0.5 * (Fg + Fb) + 0.707 * Fd) / 1.707) / (1.2 * h);
  const double sG = (Fg - (0.5 * (Fr + Fb) + 0.707 * Fd) / 1.707) / (1.2 * h);
  const double sB = (Fb - (0.5 * (Fr + Fg) + 0.707 * Fd) / 1.707) / (1.2 * h);
  const double n = std::sqrt(sR * sR + sG * sG + sB * sB);
  if (!(n >= 0.005)) {
    f = dr = dg = db = 0.0;
    return 0;
  }
  dr = -sR / n;
  dg = -sG / n;
  db = -sB / n;
  return 1;
}

int TautoColorNegative::VectorMinimum3D(double& r, double& g, double& b, double f0, double dr, double dg,
                                        double db) {
  const double F0 = f0 == 0.0 ? evaluateColor(r, g, b) : f0;
  const double F1 = evaluateColor(r + dr, g + dg, b + db);
  double base[3] = {r, g, b};
  double d[3] = {dr, dg, db};
  double A = F0, B = F1;
  if (F0 < F1) {
    // Start from the larger value so that the next step goes downhill.
    for (int c = 0; c < 3; ++c) {
      base[c] += d[c];
      d[c] = -d[c];
    }
    A = F1;
    B = F0;
  }
  double C = evaluateColor(base[0] + 2 * d[0], base[1] + 2 * d[1], base[2] + 2 * d[2]);
  for (int probe = 1; C < B; ++probe) {
    if (probe == 3) {
      r = base[0] + 2 * d[0];
      g = base[1] + 2 * d[1];
      b = base[2] + 2 * d[2];
      return 0;
    }
    for (int c = 0; c < 3; ++c) base[c] += d[c];
    A = B;
    B = C;
    C = evaluateColor(base[0] + 2 * d[0], base[1] + 2 * d[1], base[2] + 2 * d[2]);
  }
  // The vertex of the parabola through the three equally spaced values.
  // When they lie on a line it has none: the best probe is taken instead.
  const double den = 4 * B - 2 * A - 2 * C;
  const double scale = std::fabs(A) + std::fabs(B) + std::fabs(C);
  double t;
  if (std::fabs(den) > 1e-12 * scale && std::isfinite(den))
    t = (4 * B - 3 * A - C) / den;
  else
    t = A <= B && A <= C ? 0.0 : B <= C ? 1.0 : 2.0;
  if (!std::isfinite(t)) t = 1.0;
  r = base[0] + t * d[0];
  g = base[1] + t * d[1];
  b = base[2] + t * d[2];
  return 1;
}

void TautoColorNegative::analyzeColor(double& r, double& g, double& b, double step, unsigned char stored) {
  int passes = 2;
  if (stored) {
    passes = 1;
    r = m_storedBalance[0];
    g = m_storedBalance[1];
    b = m_storedBalance[2];
  }
  double s = step * 0.5;
  int found = 1;
  for (int i = 0; i < 10 && passes > 0 && found; ++i) {
    const double h = s * 0.5;
    double dr = 0, dg = 0, db = 0, f = 0;
    found = Gradient3D(r, g, b, h, dr, dg, db, f);
    if (found && VectorMinimum3D(r, g, b, f, s * dr, s * dg, s * db)) {
      s = h;
      --passes;
    }
  }
  storedBalance(r, g, b);

  // The highlight colour as the maps now render it: nothing is left of a
  // base the maps already shift to neutral.
  measureHighlightColor();
  const double H[3] = {m_highlightColor[0] + m_baseShift[0], m_highlightColor[1] + m_baseShift[1],
                       m_highlightColor[2] + m_baseShift[2]};

  const double bm = (r + g + b) / 3;
  r -= bm;
  g -= bm;
  b -= bm;

  const double dR = r - H[0], dG = g - H[1], dB = b - H[2];
  if (dG - (dR + dB) > 0) g -= 0.35 * (dG - (dR + dB));
  if (dR - (dG + dB) < 0) r -= 0.6 * (dR - (dG + dB));

  const double D = std::sqrt((r - H[0]) * (r - H[0]) + (g - H[1]) * (g - H[1]) + (b - H[2]) * (b - H[2]));
  double w = 1 - 3 * D;
  double hw;
  if (w < 0.3) {
    w = 0.3;
    hw = 0.7;
  } else if (w > 1.0) {
    w = 1.0;
    hw = 0.0;
  } else {
    hw = 1 - w;
  }
  r = w * r + hw * H[0];
  g = w * g + hw * H[1];
  b = w * b + hw * H[2];
  evaluateColor(r, g, b);
}

void TautoColorNegative::measureHighlightColor() {
  double hc[3] = {0, 0, 0};
  if (m_baseGiven) {
    // A base measured on the film is taken at any density it has: the
    // masks of real colour film hold back blue to a tenth of the lamp and
    // less. Only a channel in the histograms' lowest bin has no density to
    // measure.
    const bool measurable = m_base[0] >= 16 && m_base[1] >= 16 && m_base[2] >= 16;
    for (int c = 0; c < 3; ++c) hc[c] = measurable ? density(m_base[c]) : 0.0;
  } else {
    // The colour of the brightest raw pixels stands in for the film base.
    m_brightest->average(&hc[0], &hc[1], &hc[2]);
    if (hc[0] <= 8191.0 || hc[1] <= 8191.0 || hc[2] <= 8191.0) {
      hc[0] = hc[1] = hc[2] = 0.0;
    } else {
      for (double& v : hc) v = density(static_cast<int>(v));
    }
  }
  const double hm = (hc[0] + hc[1] + hc[2]) / 3;
  for (int c = 0; c < 3; ++c) m_highlightColor[c] = hc[c] - hm;
}

void TautoColorNegative::settleBaseShift() {
  const double old[3] = {m_baseShift[0], m_baseShift[1], m_baseShift[2]};
  m_baseShift[0] = m_baseShift[1] = m_baseShift[2] = 0.0;
  if (m_baseGiven) {
    measureHighlightColor();
    for (int c = 0; c < 3; ++c) m_baseShift[c] = -m_highlightColor[c];
  }
  for (int c = 0; c < 3; ++c)
    if (m_baseShift[c] != old[c]) m_changed = 1;
}

void TautoColorNegative::evaluateColorExposure(double e, double& highClip, double& lowClip, double& R, double& G,
                                               double& B) {
  m_midtone = midtoneOf(e);
  m_changed = 1;
  makeMaps(0);
  if (!renderHistograms()) return;
  double low = 0.0, high = 0.0;
  for (int c = 0; c < 3; ++c) {
    low += m_rendered[c]->integralPercent(393, 65536);
    high = std::max(high, m_rendered[c]->integralPercent(58982, 65536));
  }
  lowClip = low / 3;
  highClip = 100 - high;
  R = m_rendered[0]->average(65536);
  G = m_rendered[1]->average(65536);
  B = m_rendered[2]->average(65536);
}

void TautoColorNegative::setColorHighlightShadowFromExposure(double e) {
  const short m = midtoneOf(e);
  m_midtone = m;
  m_changed = 1;
  if (m > 0) {
    m_highlight = static_cast<short>(convRange(m, 20, 50, 0, -25));
    m_shadow = static_cast<short>(convRange(m, 20, 50, 0, -30));
  } else {
    m_highlight = static_cast<short>(convRange(m, -20, -80, 0, 30));
    m_shadow = static_cast<short>(convRange(m, -20, -80, 0, 30));
  }
}

void TautoColorNegative::exposeColor() {
  double r = 0, g = 0, b = 0;
  analyzeColor(r, g, b, 0.2, 0);
  m_changed = 1;
  makeMaps(0);

  double e = 0.35;
  double high = 0, low = 0, R = 0, G = 0, B = 0;
  auto measureAt = [&](double at) {
    evaluateColorExposure(at, high, low, R, G, B);
    return grayAverage(R, G, B) / 65536;
  };
  double L = measureAt(e);
  int n = 0;
  bool gaveUp = false;
  while (L > kBrightest) {
    if (n == kMaxSteps) {
      gaveUp = true;
      break;
    }
    ++n;
    e -= kExposureStep;
    setColorHighlightShadowFromExposure(e);
    L = measureAt(e);
  }
  if (n < kMaxSteps) {
    while (L < kDarkest && n <= kMaxSteps - 1) {
      e += kExposureStep;
      setColorHighlightShadowFromExposure(e);
      L = measureAt(e);
      ++n;
    }
  }
  if (n >= kMaxSteps) {
    e = 0.35;
    gaveUp = true;
  }
  setColorHighlightShadowFromExposure(e);
  measureAt(e);
  if (!gaveUp) {
    // Balance the clipping: twice the highlight loss against the shadow loss.
    for (int i = 0; i < kMaxSteps && std::fabs(2 * high - low) > 1.0; ++i) {
      e += 2 * high > low ? -kExposureStep : kExposureStep;
      setColorHighlightShadowFromExposure(e);
      measureAt(e);
    }
  }
  m_changed = 1;
  setColorHighlightShadowFromExposure(e);
  makeMaps(0);
  analyzeColor(r, g, b, e >= 0.08 ? 0.2 : 0.05, 1);
}

void TautoColorNegative::evaluateBlackAndWhiteExposure(double e, double& highClip, double& lowClip, double& avg) {
  m_midtone = midtoneOf(e);
  m_changed = 1;
  makeMaps(0);
  Thistogram rendered(kLevels);
  if (rendered.levels() != kLevels) return;
  rendered.tonemap(*m_map[0], *m_r);
  lowClip = rendered.integralPercent(393, 65536);
  highClip = 100 - rendered.integralPercent(55705, 65536);
  avg = rendered.average(65536);
}

void TautoColorNegative::exposeBlackAndWhite() {
  defaultColor();
  double e = 0.35;
  m_changed = 1;
  m_midtone = truncShort(m_expTarg * 100);
  makeMaps(0);
  double high = 0, low = 0, avg = 0;
  auto measureAt = [&](double at) {
    evaluateBlackAndWhiteExposure(at + m_expTarg, high, low, avg);
    return avg / 65536;
  };
  double L = measureAt(e);
  int n = 0;
  while (L > kBrightest) {
    if (n == kMaxSteps) break;
    ++n;
    e -= kExposureStep;
    setColorHighlightShadowFromExposure(e);
    L = measureAt(e);
  }
  if (n < kMaxSteps) {
    while (L < kDarkest && n <= kMaxSteps - 1) {
      e += kExposureStep;
      setColorHighlightShadowFromExposure(e);
      L = measureAt(e);
      ++n;
    }
  }
  if (n >= kMaxSteps) e = 0.35;
  measureAt(e);
  const double e0 = e;
  if (n < kMaxSteps) {
    bool done = false;
    // Too much highlight clipping (or highlights without any shadow clip).
    while (low + 1.0 < high || (high > 0.15 && low <= 0.0)) {
      e -= kExposureStep;
      setColorHighlightShadowFromExposure(e);
      measureAt(e);
      if (++n > kMaxSteps - 1) {
        e = e0;
        done = true;
        break;
      }
    }
    // Too much shadow clipping (or shadows without any highlight clip).
    while (!done && (high + 4.0 < low || (low > 0.0 && high <= 0.0))) {
      e += kExposureStep;
      setColorHighlightShadowFromExposure(e);
      measureAt(e);
      if (++n > kMaxSteps - 1) {
        e = e0;
        break;
      }
    }
  }
  // Highlight and shadow follow the exposure kept, also when a search fell
  // back to an earlier one (the trials left those of a rejected exposure).
  setColorHighlightShadowFromExposure(e);
  m_changed = 1;
  m_midtone = midtoneOf(e + m_expTarg);
  makeMaps(0);
}

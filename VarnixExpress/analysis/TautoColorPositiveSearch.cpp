// The automatic analysis of positives: the low- and high-correction
// analyses, the colour and exposure costs and their searches. Every cost
// rebuilds the maps and maps the measured histograms through them; the image
// is never read again.
#include <algorithm>
#include <cmath>

#include "VarnixExpress/analysis/TautoColorPositive.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/tone/Ttonemap.h"

namespace {
constexpr double kMidGrey = 11796.48;  // 18 % of 65536
}

bool TautoColorPositive::feederScan() {
  return CoGetValue(CM_ADF_SCANNER) != 0 || CoGetValue(CM_ADF_SCANNER_ALT_1) != 0 ||
         CoGetValue(CM_ADF_SCANNER_ALT_2) != 0;
}

// Either analysis may alter all controls, so they are saved first and the half that was not asked
// for is put back after postAnalyze. m_changed is set again because the restored controls no
// longer match the maps.
int TautoColorPositive::analyze(ANALYSIS_TYPE type) {
  m_analysisType = type;
  ThueAuto hues[3] = {m_hue[0], m_hue[1], m_hue[2]};
  const short highlight = m_highlight, midtone = m_midtone, shadow = m_shadow;
  if (m_highCorrection)
    highCorrectionAnalyze();
  else
    lowCorrectionAnalyze(type);
  postAnalyze();
  if (type == ANALYSIS_EXPOSURE_ONLY) {
    for (int i = 0; i < 3; ++i) m_hue[i] = hues[i];
  } else if (type == ANALYSIS_COLOR_ONLY) {
    m_highlight = highlight;
    m_midtone = midtone;
    m_shadow = shadow;
  }
  m_changed = 1;
  makeMaps(0);
  return 0;
}

int TautoColorPositive::lowCorrectionAnalyze(ANALYSIS_TYPE type) {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) {
    m_white[c] = hist[c]->maxLevel(0.5, 65536);
    m_black[c] = hist[c]->minLevel(0.1, 65536);
  }
  const int maxWhite = std::max({m_white[0], m_white[1], m_white[2]});
  long long H = maxWhite;
  long long S = 0;
  if (m_fixedLevels) {
    // The fixed fraction is a lower bound for the highlight: a highest white of 50000 is 0.763 of
    // the range, below 0.859, so H becomes 56295.
    H = maxWhite / 65536.0 > m_fixedHighlightFraction ? maxWhite
                                                       : static_cast<long long>(m_fixedHighlightFraction * 65536);
    S = static_cast<long long>(m_fixedShadowFraction * 65536);
  } else {
    const int n = m_g->levels();
    int b[3];
    for (int c = 0; c < 3; ++c) b[c] = static_cast<int>(static_cast<long long>(m_white[c]) * n / 65536);
    // A channel whose white falls in bin 0 borrows the smaller bin of the other two, so that it
    // does not drag down the weighted white.
    if (b[0] == 0) b[0] = std::min(b[1], b[2]);
    if (b[1] == 0) b[1] = std::min(b[2], b[0]);
    if (b[2] == 0) b[2] = std::min(b[1], b[0]);
    if (b[0] == 0 || b[1] == 0 || b[2] == 0) b[0] = 3264;
    int margin = 500;
    for (int c = 0; c < 3; ++c)
      if (b[c] == n - 1) margin += 12;
    // Red and green weigh twice as much as blue: bins 3600, 3500 and 3000 give w = 17200 / 5 =
    // 3440.
    const long long w = (2LL * (b[0] + b[1]) + b[2]) / 5;

    const bool feeder = feederScan();
    int cap = 1507;
    bool floorRule = true;
    if (w * 16 > 32767) {
      // Shares of the green histogram near the white level and in the top
      // band; an empty histogram has no share anywhere.
      const double total = m_g->doCount();
      double near = 0, top = 0;
      for (long long i = std::max(0LL, w - margin); i < w; ++i) near += m_g->count(static_cast<int>(i));
      for (int i = 3100; i <= 3599; ++i) top += m_g->count(i);
      const long long p1 = total > 0 ? static_cast<long long>(100 * near / total) : 0;
      const long long p2 = total > 0 ? static_cast<long long>(100 * top / total) : 0;
      const bool bw = m_blackAndWhite != 0;
      // Lowers the highlight by k. With w = 3440, a highest white of 57600 and k = 7680, H becomes
      // 55040 - 7680 = 47360. The floor below would lift that to 48495, unless p2 exceeds 15,
      // which switches the floor off.
      auto lower = [&](long long k) {
        H = std::min(16 * w, H) - k;
        if (p2 > 15) {
          cap = feeder ? 4915 : 1507;
          floorRule = false;
        }
      };
      if (p1 > (bw ? 55 : 35)) {
        lower(feeder ? (bw ? 11520 : 12800) : 7680);
      } else if (p1 > 18) {
        lower(feeder ? (bw ? 7680 : 8960) : (bw ? 1280 : 3840));
      } else if (p2 > 18 && w > 3600) {
        H -= bw ? (feeder ? 3840 : 1280) : (feeder ? 6400 : 3840);
        cap = feeder ? 4915 : 1507;
        floorRule = false;
      }
    }
    if (floorRule && H < 48495.9) H = 48495;
    S = std::min({m_black[0], m_black[1], m_black[2]});
    if (S > cap) S = cap;
  }

  ThueAuto neutral;
  // This overwrites m_white and m_black, so H and S have to be worked out from the measured values
  // before it.
  for (short i = 0; i < 3; ++i) hueXY(i, neutral);
  m_blackOutput = 0;
  m_whiteOutput = 65535;
  m_highlight = static_cast<short>(convRange(static_cast<int>(H), 16384, 65535, 100, 0));
  m_shadow = static_cast<short>(convRange(static_cast<int>(S), 0, 65536 / m_shadowDivisor, 0, -100));

  if (type == ANALYSIS_EXPOSURE_AND_COLOR || type == ANALYSIS_COLOR_ONLY) {
    double x = 0, y = 0;
    grayWorld(x, y, 0.1);
    ThueAuto third{x / 3, y / 3};
    // The last cost evaluation left its own trial cast in the grey point, so the point must be
    // written again, here with a third of the shift found.
    hueXY(1, third);
  }
  for (short i = 0; i < 3; ++i) m_hue[i] = hueXY(i);
  m_midtone = 0;
  m_changed = 1;
  makeMaps(0);
  return 0;
}

double TautoColorPositive::highCorrectionMidtone() {
  double m = 0;
  grayAverage(m, 20, 0);
  return m;
}

int TautoColorPositive::highCorrectionAnalyze() {
  // The scales come first because each conversion between hue pair and colour point below depends
  // on them.
  m_hueScale[0] = highCorrectionHighlightScale();
  m_hueScale[1] = 0.5;
  m_hueScale[2] = 0.1;
  for (auto& pair : m_hue) pair = ThueAuto{};
  m_highlight = m_midtone = m_shadow = 0;
  m_changed = 1;
  makeMaps(0);

  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) {
    m_white[c] = hist[c]->maxLevel(2.0, 65536);
    m_black[c] = hist[c]->minLevel(0.1, 65536);
  }
  m_hue[0] = hueXY(0);
  ThueAuto neutral;
  hueXY(1, neutral);
  m_hue[2] = hueXY(2);

  m_highlightLevel = std::max({m_white[0], m_white[1], m_white[2], 16384});
  // The black points are halved only after the shadow hue was read from them. Blacks of 2000, 1600
  // and 1200 give a shadow level of 1000.
  for (auto& b : m_black) b /= 2;
  m_shadowLevel = std::max({m_black[0], m_black[1], m_black[2]});
  // The levels must be stored as controls, since the rebuilds inside the searches derive the
  // levels from the controls again.
  setControlFromHighlight();
  setControlFromShadow();

  m_midtone = 0;
  double x = 0, y = 0;
  grayWorld(x, y, 0.1);
  ThueAuto full{x, y};
  hueXY(1, full);
  // evaluateColor puts the old grey hue back, so the result is stored here; otherwise the midtone
  // search would draw its maps without it.
  m_hue[1] = hueXY(1);

  m_midtone = static_cast<short>(highCorrectionMidtone());

  for (short i = 0; i < 3; ++i) m_hue[i] = hueXY(i);
  m_changed = 1;
  makeMaps(0);
  return 0;
}

bool TautoColorPositive::mappedAverages(double a[3]) {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) {
    Thistogram mapped(kLevels);
    if (mapped.levels() == 0) return false;
    mapped.tonemap(*m_map[c], *hist[c]);
    a[c] = mapped.average(65536);
  }
  return true;
}

// The cost is the spread of the mapped averages: 30000, 33000 and 36000 give 18000000, and a
// neutral result gives 0. The hue is restored but the maps and the grey point keep the trial cast,
// so a caller must mark the maps changed before the next rebuild.
double TautoColorPositive::evaluateColor(double x, double y) {
  m_changed = 1;
  const ThueAuto kept = m_hue[1];
  m_hue[1] = ThueAuto{x, y};
  makeMaps(0);
  double a[3];
  double cost = 0;
  if (mappedAverages(a)) {
    const double mean = (a[0] + a[1] + a[2]) / 3;
    for (double v : a) cost += (v - mean) * (v - mean);
  }
  m_hue[1] = kept;
  return cost;
}

int TautoColorPositive::Gradient(double x, double y, double h, double& gx, double& gy, double& v) {
  const double a = evaluateColor(x + h, y);
  const double b = evaluateColor(x, y + h);
  const double c = evaluateColor(x - 0.707 * h, y - 0.707 * h);
  v = (a + b + c) / 3;
  // The probes surround (x, y). Weighting b by 0.707 and c by 1 estimates the cost at (x - 0.407 *
  // h, y) or so, on the far side of a, and the difference over the distance is the slope. The next
  // line does the same for y.
  const double dx = (a - (0.707 * b + c) / 1.707) / (1.414 * h);
  const double dy = (b - (0.707 * a + c) / 1.707) / (1.414 * h);
  const double L = std::sqrt(dx * dx + dy * dy);
  // Written as a negated test so that a NaN slope also ends here, with no direction.
  if (!(L >= 0.005)) {
    gx = gy = v = 0;
    return 0;
  }
  gx = -dx / L;
  gy = -dy / L;
  return std::log10(L) > 4.5 ? 1 : 0;
}

int TautoColorPositive::VectorMinimum(double& x, double& y, double v, double dx, double dy) {
  double px = x, py = y;
  double f0 = v;
  double f1 = evaluateColor(px + dx, py + dy);
  // If the first step goes uphill, the search starts from its far end and turns round, so that f1
  // is not above f0 when the loop begins.
  if (v < f1) {
    px += dx;
    py += dy;
    dx = -dx;
    dy = -dy;
    f0 = f1;
    f1 = v;
  }
  double f2 = f1;
  bool bracketed = false;
  for (int i = 0; i < 10; ++i) {
    f2 = evaluateColor(px + 2 * dx, py + 2 * dy);
    if (f2 >= f1) {
      bracketed = true;
      break;
    }
    px += dx;
    py += dy;
    f0 = f1;
    f1 = f2;
  }
  // Without a bracket after ten steps, equal f1 and f2 put the vertex at t = 1.5, just past the
  // last point reached.
  if (!bracketed) f2 = f1;
  // Parabola through (0, f0), (1, f1), (2, f2). When the three costs lie on
  // a line the parabola has no vertex: take the best of the three probes.
  const double den = 2 * (2 * f1 - f0 - f2);
  double t;
  const double scale = std::fabs(f0) + std::fabs(f1) + std::fabs(f2);
  if (std::fabs(den) > 1e-12 * scale && std::isfinite(den)) {
    // Costs 10, 4 and 6 give t = -20 / -16 = 1.25, a quarter step beyond the middle probe.
    t = (4 * f1 - 3 * f0 - f2) / den;
  } else {
    t = f0 <= f1 && f0 <= f2 ? 0.0 : f1 <= f2 ? 1.0 : 2.0;
  }
  if (!std::isfinite(t)) t = 1.0;
  x = px + t * dx;
  y = py + t * dy;
  return 1;
}

double TautoColorPositive::grayWorld(double& x, double& y, double /*unused*/) {
  double h = 0.04, gx = 0, gy = 0, v = 0;
  int ok = Gradient(x, y, h, gx, gy, v);
  // A slope too weak to count is probed again with wider spacing, up to 0.14. If it stays weak,
  // one short step is taken. Otherwise the line searches use shrinking steps, and the chain stops
  // at the first insignificant gradient, since VectorMinimum returns 1 in every case.
  for (int retry = 0; !ok && retry < 5; ++retry) {
    h += 0.02;
    ok = Gradient(x, y, h, gx, gy, v);
  }
  if (!ok) {
    x += 0.1 * gx;
    y += 0.1 * gy;
  } else if (VectorMinimum(x, y, v, 0.3 * gx, 0.3 * gy) && Gradient(x, y, 0.04, gx, gy, v) &&
             VectorMinimum(x, y, v, 0.2 * gx, 0.2 * gy) && Gradient(x, y, 0.02, gx, gy, v)) {
    VectorMinimum(x, y, v, 0.05 * gx, 0.05 * gy);
  }
  return evaluateColor(x, y);
}

double TautoColorPositive::evaluateExposure(double m, unsigned char applyGamma) {
  const short kept = m_midtone;
  m_midtone = static_cast<short>(m);
  m_changed = 1;
  makeMaps(0);
  if (applyGamma) applyMidtoneGammaToMaps();
  double a[3];
  double cost = 0;
  if (mappedAverages(a))
    for (double v : a) cost += (v - kMidGrey) * (v - kMidGrey);
  m_midtone = kept;
  // The maps still show the trial midtone, so the next makeMaps must redraw them.
  m_changed = 1;
  return cost;
}

// Walks up and then down in fixed steps, keeping a step only if it lowers the cost. From 0 with
// step 20, if 20 is better and 40 worse, m returns to 20 and the downward pass then tries 0. The
// limits stop that walk at 80 and -60.
void TautoColorPositive::grayAverage(double& m, short step, unsigned char applyGamma) {
  double best = evaluateExposure(m, applyGamma);
  for (int i = 0; i < 101; ++i) {
    m += step;
    const double v = evaluateExposure(m, applyGamma);
    if (v < best)
      best = v;
    else
      m -= step;
    if (v > best || m >= 100 - step) break;
  }
  for (int i = 0; i < 101; ++i) {
    m -= step;
    const double v = evaluateExposure(m, applyGamma);
    if (v < best)
      best = v;
    else
      m += step;
    if (v > best || m <= 2 * step - 100) break;
  }
}

/*
 * Turns the histograms of a raw negative scan into three channel maps. measure fills the raw
 * histograms and the brightest list; analyze then moves the film curves to the film base, passes
 * the raw histograms through them into scene histograms and derives exposure and colour gains from
 * the scene averages. The results travel to makeMaps as m_midtone and hue pair 1, not as the
 * gains, so controls that analyze puts back take effect too. init has to run before a new pass, or
 * the counts of two passes mix.
 */
#include "VarnixExpress/analysis/TautoColorNegative3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TnegFilmOECF.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "platform/TempRoot.h"

const double TautoColorNegative3::kExposureControlDensityOffset = -std::log10(8.0);

namespace {

// Red lies along x and green and blue 120 degrees to either side, so the three channel factors 1 +
// x and 1 - x/2 -/+ kSin60 * y sum to 3 for any hue pair.
constexpr double kSin60 = 0.866025;
// 18 % of the 14-bit scene scale: the grey the exposure gain aims at.
constexpr double kGreyTarget = 2949.12;

// Gives null both when the object and when its table cannot be allocated, so a single pointer test
// is enough for the users of the channel maps.
Ttonemap* newMap(int entries) {
  Ttonemap* t = new (std::nothrow) Ttonemap(entries, GAMMA_POWER);
  if (t && !t->map()) {
    delete t;
    t = nullptr;
  }
  return t;
}

// Shortens a pair outside the unit circle without turning it: (3, 4) becomes (0.6, 0.8). Shorter
// pairs, (0, 0) included, stay as they are, so there is no division by zero.
void scaleToUnit(double& x, double& y) {
  const double length = std::sqrt(x * x + y * y);
  if (length > 1.0) {
    x /= length;
    y /= length;
  }
}

}  // namespace

TautoColorNegative3::TautoColorNegative3(cCollaborationDictionary* dict)
    : TautoAnalysis(dict),
      m_brightest(new (std::nothrow) TrgbMaxList(kBrightest)),
      m_film(new (std::nothrow) TnegFilmOECF(kMapEntries - 1, 1)),
      m_rMap(newMap(kMapEntries)),
      m_gMap(newMap(kMapEntries)),
      m_bMap(newMap(kMapEntries)),
      m_sceneR(new (std::nothrow) Thistogram(kLevels)),
      m_sceneG(new (std::nothrow) Thistogram(kLevels)),
      m_sceneB(new (std::nothrow) Thistogram(kLevels)),
      m_exposureGain(8.0),
      m_redGain(1.0),
      m_blueGain(1.0),
      m_hueStrength{0.9, 0.9, 0.9},
      m_filmKind(1) {
  m_midtone = 0;
  CoSubscribeAndUpdate(CM_NEG_FILM_OECF_REGRESSION);
}

TautoColorNegative3::~TautoColorNegative3() {
  // Cancelled before the deletes, so that no message can reach a deleted m_film.
  CoCancelSubscription(CM_NEG_FILM_OECF_REGRESSION);
  delete m_brightest;
  delete m_film;
  delete m_rMap;
  delete m_gMap;
  delete m_bMap;
  delete m_sceneR;
  delete m_sceneG;
  delete m_sceneB;
}

void TautoColorNegative3::CoReceiveMessage(COLLAB_MSG m) {
  if (m != CM_NEG_FILM_OECF_REGRESSION || !m_film) return;
  // The scanner answers the address of its six regression limits.
  const double* p = reinterpret_cast<const double*>(CoGetValue(CM_NEG_FILM_OECF_REGRESSION));
  // Without an answer the film keeps the regression limits it has.
  if (p) m_film->regressionParameters(p);
}

// Clears the counts only: the midtone, the hue pairs and the film terms last into the next pass.
int TautoColorNegative3::init() {
  for (Thistogram* h : {m_sceneR, m_sceneG, m_sceneB, m_r, m_g, m_b})
    if (h) h->init();
  if (m_brightest) m_brightest->init();
  m_baseGiven = 0;
  return 0;
}

// Any call counts as given, even (0, 0, 0); exposeColor then no longer turns to the brightest
// pixels.
void TautoColorNegative3::filmBase(unsigned short r, unsigned short g, unsigned short b) {
  m_base[0] = r;
  m_base[1] = g;
  m_base[2] = b;
  m_baseGiven = 1;
}

void TautoColorNegative3::measure(unsigned short r, unsigned short g, unsigned short b) {
  // The histograms count in 4096 steps (65535 falls in 4095), while the brightest list gets the
  // full 16 bits that the film terms are set from.
  if (m_r) m_r->add(r >> 4);
  if (m_g) m_g->add(g >> 4);
  if (m_b) m_b->add(b >> 4);
  if (m_brightest) m_brightest->measure(r, g, b);
}

// Equals 8 * 10^(m / 100): -100 gives 0.8, 0 gives 8 and 100 gives 80.
double TautoColorNegative3::midtoneToGain(short m) { return std::pow(10.0, m / 100.0 - kExposureControlDensityOffset); }

// An average of 368.64 gives 8 and one of 10 would give 294.9 but is held at 64. The lower limit
// of 1 means that a bright scene is not darkened.
double TautoColorNegative3::exposureGainFor(double average) {
  return std::clamp(average > 0 ? kGreyTarget / average : 8.0, 1.0, 64.0);
}

bool TautoColorNegative3::gainToMidtone(double g) {
  const double v = (std::log10(g) + kExposureControlDensityOffset) * 100;
  // A gain of 0 or less (or none at all) has no midtone; it stays as it was.
  if (!std::isfinite(v)) return false;
  // Clamped before the cast, as converting a double beyond the range of short is undefined. The
  // fraction is cut toward zero: a gain of 5 gives -20.4 and is stored as -20. A midtone outside
  // -100..100 is stored as well; only the return value tells.
  const short m = static_cast<short>(std::clamp(v, -32768.0, 32767.0));
  if (m != m_midtone) m_changed = 1;
  m_midtone = m;
  return m >= -100 && m <= 100;
}

void TautoColorNegative3::rTonemap(Ttonemap* t) {
  if (t && m_rMap) *t = *m_rMap;
}
void TautoColorNegative3::gTonemap(Ttonemap* t) {
  if (t && m_gMap) *t = *m_gMap;
}
void TautoColorNegative3::bTonemap(Ttonemap* t) {
  if (t && m_bMap) *t = *m_bMap;
}

// ---- Film kind, exposure and colour ---------------------------------------------

int TautoColorNegative3::isColorNegative() {
  if (m_filmKind == 2) {
    blackAndWhite(0);
    return 1;
  }
  if (m_filmKind == 3) {
    blackAndWhite(1);
    return 0;
  }
  // Colour film's orange mask keeps the raw blue far below the raw red;
  // through the film curves that leaves blue bright and red dark.
  const double red = m_sceneR ? m_sceneR->average(kMapEntries) : 0.0;
  // Blue must exceed 10 before it divides, so a nearly empty blue histogram counts as colour film.
  // Averages of red 3000 and blue 200 give 15, black-and-white; red 1000 gives 5, colour.
  const double blue = m_sceneB ? m_sceneB->average(kMapEntries) : 0.0;
  blackAndWhite(blue > 10.0 && red / blue > 12.0 ? 1 : 0);
  return m_blackAndWhite ? 0 : 1;
}

void TautoColorNegative3::exposeColor() {
  if (m_film && m_baseGiven) {
    // A base measured on the film; none seen keeps the film terms.
    if (m_base[0] >= 16 && m_base[1] >= 16 && m_base[2] >= 16) m_film->filmTerms(m_base[0], m_base[1], m_base[2], 65535);
  } else if (m_film && m_brightest) {
    double r = 0, g = 0, b = 0;
    m_brightest->average(&r, &g, &b);
    // The brightest pixels are the film base, unless the scan clipped.
    if (b < 65435.0)
      m_film->filmTerms(static_cast<unsigned short>(r + 0.5), static_cast<unsigned short>(g + 0.5),
                        static_cast<unsigned short>(b + 0.5), 65535);
  }
  if (m_film) {
    if (m_sceneR && m_r && m_film->rMap()) m_sceneR->tonemap(*m_film->rMap(), *m_r);
    if (m_sceneG && m_g && m_film->gMap()) m_sceneG->tonemap(*m_film->gMap(), *m_g);
    if (m_sceneB && m_b && m_film->bMap()) m_sceneB->tonemap(*m_film->bMap(), *m_b);
  }
  // Has to follow the scene histograms, whose averages it reads, and precede the choice of
  // channel, which needs m_blackAndWhite. Black-and-white film is measured in red because makeMaps
  // draws all its maps from the red curve.
  isColorNegative();
  const Thistogram* h = m_blackAndWhite ? m_sceneR : m_sceneG;
  const double a = h ? h->average(kMapEntries) : 0.0;
  m_exposureGain = exposureGainFor(a);
  // The midtone is what lasts: makeMaps replaces the exact gain by that of the whole-number
  // midtone, so 5 becomes about 5.05.
  gainToMidtone(m_exposureGain);
  autoColor();
}

void TautoColorNegative3::exposeBlackAndWhite() { exposeColor(); }

void TautoColorNegative3::highCorrectionAnalyze() { exposeColor(); }

void TautoColorNegative3::autoColor() {
  const double aR = m_sceneR ? m_sceneR->average(kMapEntries) : 0.0;
  double aG = m_sceneG ? m_sceneG->average(kMapEntries) : 0.0;
  double aB = m_sceneB ? m_sceneB->average(kMapEntries) : 0.0;
  if (m_blackAndWhite) aG = aB = aR;
  // Averages below 4 are too small to give usable ratios and leave the gains neutral. With
  // averages of 500, 1000 and 800 the gains are 2 for red and 1.25 for blue, green being the
  // reference.
  if (aR >= 4.0 && aG >= 4.0 && aB >= 4.0) {
    m_redGain = aG / aR;
    m_blueGain = aG / aB;
  } else {
    m_redGain = 1.0;
    m_blueGain = 1.0;
  }
  for (short i = 0; i < 3; ++i) {
    ThueAuto h = hueXY(i);
    hue(h, i);
  }
}

ThueAuto TautoColorNegative3::hueXY(short index) {
  const int k = pairIndex(index);
  const double strength = m_hueStrength[k];
  // Scaling the gains (red, 1, blue) to a sum of 3 puts them on the hue plane. Gains of 2 and 1.25
  // give S = 4.25, a = 0.412 and, at strength 0.9, the pair (0.457, 0.113). Pair 0 is the same
  // point mirrored.
  const double S = m_redGain + 1 + m_blueGain;
  const double a = 3 * m_redGain / S - 1;
  ThueAuto h;
  h.x = a / strength;
  h.y = ((1 - 0.5 * a) - 3 / S) / kSin60 / strength;
  if (k == 0) {
    h.x = -h.x;
    h.y = -h.y;
  }
  scaleToUnit(h.x, h.y);
  return h;
}

void TautoColorNegative3::hueXY(short index, ThueAuto& h) {
  m_changed = 1;
  const int k = pairIndex(index);
  double x = h.x, y = h.y;
  // Works on copies, so the caller's pair is unchanged. Within the unit circle and at strength
  // 0.9, R, G and B stay at about 0.1 or more, which keeps the divisions defined.
  scaleToUnit(x, y);
  x *= m_hueStrength[k];
  y *= m_hueStrength[k];
  if (k == 0) {
    x = -x;
    y = -y;
  }
  const double R = 1 + x;
  const double G = 1 - 0.5 * x - kSin60 * y;
  const double B = 1 - 0.5 * x + kSin60 * y;
  m_redGain = G / R;
  m_blueGain = G / B;
}

// ---- Analysis and maps ----------------------------------------------------------------

int TautoColorNegative3::analyze(ANALYSIS_TYPE type) {
  m_analysisType = type;
  const ThueAuto hue0 = m_hue[0], hue1 = m_hue[1];
  const short highlight0 = m_highlight, midtone0 = m_midtone, shadow0 = m_shadow;
  m_highlight = 0;
  m_shadow = 0;
  exposeColor();
  setControl(m_midtone, m_midtone);
  if (m_highCorrection) highCorrectionAnalyze();
  postAnalyze();
  // The full analysis runs for either type and the unwanted half is put back afterwards. The red
  // and blue gain members keep the analysed values even then; the maps follow the hue pairs.
  if (type == ANALYSIS_EXPOSURE_ONLY) {
    m_hue[0] = hue0;
    m_hue[1] = hue1;
    m_hue[2] = hue1;  // the entry value of pair 1, not pair 2's own
  } else if (type == ANALYSIS_COLOR_ONLY) {
    m_highlight = highlight0;
    m_midtone = midtone0;
    m_shadow = shadow0;
  }
  // Set by force, since an unchanged midtone leaves the flag alone and makeMaps would return
  // without drawing.
  m_changed = 1;
  makeMaps(0);
  return 0;
}

int TautoColorNegative3::makeMaps(unsigned char dump) {
  if (!m_changed) return 0;
  m_changed = 0;
  const double g = midtoneToGain(m_midtone);
  m_exposureGain = g;

  const double x = m_hue[1].x, y = m_hue[1].y, s = m_hueStrength[1];
  // Dividing by the green factor leaves green with the exposure gain alone. The pair (0.457,
  // 0.113) gives Gw = 0.706 and red 1.412 / 0.706 = 2, the gain autoColor found.
  const double Gw = (-kSin60 * y - 0.5 * x) * s + 1;
  double red = g * (x * s + 1) / Gw;
  double green = g;
  double blue = g * ((kSin60 * y - 0.5 * x) * s + 1) / Gw;

  // The render stage answers its headroom for the image being rendered. With
  // no render stage on the bus (or no usable answer) the maps are not divided.
  const int image = static_cast<std::int32_t>(CoGetValue(CM_CURRENT_IMAGE_ID));
  double headroom = CoGetDouble(CM_RENDER_HEADROOM, image);
  if (!(headroom > 0.0)) headroom = 1.0;
  red /= headroom;
  green /= headroom;
  blue /= headroom;

  // Each redraw starts from a fresh copy of the film curve; multiplying the existing map would
  // pile up the gains.
  if (m_film) {
    Ttonemap* filmR = m_film->rMap();
    Ttonemap* filmG = m_blackAndWhite ? filmR : m_film->gMap();
    Ttonemap* filmB = m_blackAndWhite ? filmR : m_film->bMap();
    if (m_rMap && filmR) {
      *m_rMap = *filmR;
      *m_rMap *= red;
    }
    if (m_gMap && filmG) {
      *m_gMap = *filmG;
      *m_gMap *= green;
    }
    if (m_bMap && filmB) {
      *m_bMap = *filmB;
      *m_bMap *= blue;
    }
  }
  if (dump) dumpMaps();
  return 0;
}

void TautoColorNegative3::dumpMaps() {
  const std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + "ImageDebug");
  if (folder.empty()) return;
  const std::string path = folder + "AutoNeg3ToneMap.txt";
  FILE* f = nullptr;
  if (fopen_s(&f, path.c_str(), "a+") != 0 || !f) return;
  const struct {
    const char* title;
    const Ttonemap* map;
  } maps[] = {{"Red map:\n", m_rMap}, {"Green map:\n", m_gMap}, {"Blue map:\n", m_bMap}};
  for (const auto& m : maps) {
    if (!m.map || !m.map->map() || m.map->size() <= 0) continue;
    std::fputs(m.title, f);
    // 256 samples across the map, shown on the 8-bit scale.
    const int n = m.map->size();
    // With 16384 entries every 64th is printed, and a value of 8192 shows as 128. The product is
    // formed in 64 bits so that it cannot overflow an int.
    for (int i = 0; i < 256; ++i) {
      const int v = static_cast<int>((static_cast<long long>((*m.map)[i * n / 256]) * 65536 / n) >> 8);
      std::fprintf(f, "%5d ", v);
      if (i % 16 == 15) std::fputs("\n", f);
    }
  }
  std::fflush(f);
  std::fclose(f);
}

/*
 * Turns the measured samples of a negative into one 65536-entry curve per channel. measure fills
 * the histograms, isColorNegative picks the film kind from them unless it is already settled,
 * analyze finds exposure and hue for that kind, and makeMaps builds the curves. Colour film takes
 * its hue as density offsets, black-and-white film as a gamma per channel on one shared grey
 * curve. Code that writes controls or pairs directly must set m_changed itself, or makeMaps
 * returns without building.
 */
#include "VarnixExpress/analysis/TautoColorNegative.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TphotoTonemap.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "platform/TempRoot.h"

namespace {
constexpr double kSin60 = 0.866025;

void limitLength(double& x, double& y) {
  const double length = std::sqrt(x * x + y * y);
  if (length > 1.0) {
    x /= length;
    y /= length;
  }
}
}  // namespace

// Rows 0..14 (the dark output side) blend by the shadow control, rows
// 15..26 by the highlight control; the middle column is the neutral curve.
const double TautoColorNegative::colorCurves[kCurveRows * 3] = {
    3.33, 3.33, 2.38,  //
    3.33, 3.12, 2.24,  //
    3.33, 2.95, 2.15,  //
    3.33, 2.78, 2.04,  //
    3.33, 2.60, 1.93,  //
    3.33, 2.43, 1.81,  //
    3.33, 2.26, 1.70,  //
    3.33, 2.08, 1.59,  //
    3.33, 1.91, 1.48,  //
    3.33, 1.74, 1.36,  //
    3.33, 1.56, 1.25,  //
    3.33, 1.39, 1.14,  //
    3.33, 1.21, 1.03,  //
    2.00, 1.04, 0.91,  //
    1.50, 0.87, 0.80,  //
    0.69, 0.69, 0.69,  //
    0.43, 0.54, 0.60,  //
    0.18, 0.38, 0.51,  //
    0.00, 0.27, 0.41,  //
    0.00, 0.17, 0.32,  //
    0.00, 0.12, 0.25,  //
    0.00, 0.09, 0.22,  //
    0.00, 0.06, 0.16,  //
    0.00, 0.03, 0.12,  //
    0.00, 0.00, 0.08,  //
    0.00, 0.00, 0.04,  //
    0.00, 0.00, 0.00,  //
};

// Used for black-and-white film with the same row count and split as colorCurves. The columns meet
// at 0.74 in row 14, so blending them gives the same value there whatever the control.
const double TautoColorNegative::grayCurves[kCurveRows * 3] = {
    6.34, 2.86, 2.24,  //
    5.94, 2.72, 2.13,  //
    5.54, 2.58, 2.02,  //
    5.14, 2.44, 1.91,  //
    4.74, 2.30, 1.80,  //
    4.34, 2.16, 1.69,  //
    3.94, 2.02, 1.58,  //
    3.54, 1.88, 1.47,  //
    3.14, 1.74, 1.36,  //
    2.74, 1.60, 1.25,  //
    2.34, 1.46, 1.14,  //
    1.94, 1.30, 1.04,  //
    1.54, 1.14, 0.94,  //
    1.14, 0.94, 0.84,  //
    0.74, 0.74, 0.74,  //
    0.34, 0.56, 0.64,  //
    0.04, 0.38, 0.54,  //
    0.00, 0.24, 0.44,  //
    0.00, 0.17, 0.34,  //
    0.00, 0.10, 0.29,  //
    0.00, 0.05, 0.24,  //
    0.00, 0.03, 0.19,  //
    0.00, 0.00, 0.13,  //
    0.00, 0.00, 0.09,  //
    0.00, 0.00, 0.06,  //
    0.00, 0.00, 0.03,  //
    0.00, 0.00, 0.00,  //
};

TautoColorNegative::TautoColorNegative(cCollaborationDictionary* dict, double densityStep) : TautoAnalysis(dict) {
  // A step of exactly 0 selects the separate built-in steps; any other value serves all four maps.
  const bool own = densityStep == 0.0;
  const double steps[3] = {own ? kRedDensityStep : densityStep, own ? kGreenDensityStep : densityStep,
                           own ? kBlueDensityStep : densityStep};
  m_brightest = new TrgbMaxList(10);
  for (int c = 0; c < 3; ++c) {
    m_map[c] = new TphotoTonemap(65536, colorCurves, steps[c], kCurveRows, kCurveSplit);
    m_rendered[c] = new Thistogram(kLevels);
  }
  m_grayMap = new TphotoTonemap(65536, grayCurves, own ? kGrayDensityStep : densityStep, kCurveRows, kCurveSplit);
}

TautoColorNegative::~TautoColorNegative() {
  delete m_brightest;
  for (int c = 0; c < 3; ++c) {
    delete m_map[c];
    delete m_rendered[c];
  }
  delete m_grayMap;
}

int TautoColorNegative::init() {
  m_r->init();
  m_g->init();
  m_b->init();
  m_brightest->init();
  // A film base given earlier is dropped here, so filmBase has to be called after init to count.
  m_baseGiven = 0;
  return 0;
}

void TautoColorNegative::filmBase(unsigned short r, unsigned short g, unsigned short b) {
  m_base[0] = r;
  m_base[1] = g;
  m_base[2] = b;
  m_baseGiven = 1;
}

void TautoColorNegative::measure(unsigned short r, unsigned short g, unsigned short b) {
  // Dividing by 16 takes 65535 to 4095, the last of the 4096 bins. The brightest list gets the
  // full 16-bit values.
  m_r->add(r / 16);
  m_g->add(g / 16);
  m_b->add(b / 16);
  m_brightest->measure(r, g, b);
}

// Unlike the base setter, this raises the flag even when the value stays the same.
void TautoColorNegative::midtone(short v) {
  m_midtone = static_cast<short>(std::clamp<int>(v, -100, 100));
  m_changed = 1;
}

// Inverse of the midtone term in makeMaps, where 0.35 is control 0. The value is stored even when
// out of range: 1.856 gives 150 and returns false, and analyze clamps it to 100 later. NaN is
// stored as 0.
bool TautoColorNegative::densityToMidtone(double d) {
  // Truncated toward zero; a density far outside any use saturates first.
  const double m = std::clamp((d - 0.35) * 100, -32768.0, 32767.0);
  m_midtone = static_cast<short>(std::isnan(m) ? 0 : static_cast<int>(m));
  m_changed = 1;
  return m_midtone >= -100 && m_midtone <= 100;
}

void TautoColorNegative::expTarg(double v) {
  m_expTarg = v;
  m_changed = 1;
}
void TautoColorNegative::redTarg(double v) {
  m_redTarg = v;
  m_changed = 1;
}
void TautoColorNegative::grnTarg(double v) {
  m_grnTarg = v;
  m_changed = 1;
}
void TautoColorNegative::bluTarg(double v) {
  m_bluTarg = v;
  m_changed = 1;
}

void TautoColorNegative::storedBalance(double r, double g, double b) {
  m_storedBalance[0] = r;
  m_storedBalance[1] = g;
  m_storedBalance[2] = b;
}

// ---- Film points and film kind -------------------------------------------------

void TautoColorNegative::estimateBlackPoint() {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) m_blackPoint[c] = hist[c]->minLevel(0.1, 65536);
  // The mean decides for all three channels: 800, 900 and 1000 average 900, so each becomes 873,
  // even the one that was lower.
  if ((m_blackPoint[0] + m_blackPoint[1] + m_blackPoint[2]) / 3 > 873)
    for (auto& p : m_blackPoint) p = 873;
}

void TautoColorNegative::estimateDarkPoint() {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) m_darkPoint[c] = hist[c]->minLevel(0.3, 65536);
}

void TautoColorNegative::estimateWhitePoint() {
  Thistogram* hist[3] = {m_r, m_g, m_b};
  for (int c = 0; c < 3; ++c) m_whitePoint[c] = hist[c]->maxLevel(0.05, 65536);
}

int TautoColorNegative::isColorNegative() {
  // A settled kind is only copied to the flags. The choice made below is stored in m_filmKind too,
  // so later calls, such as those from makeMaps, give the same answer without reading the
  // histograms.
  if (m_filmKind == kColorFilm || m_filmKind == kBlackAndWhiteFilm) {
    m_bwFilm = m_filmKind == kBlackAndWhiteFilm ? 1 : 0;
    m_blackAndWhite = m_bwFilm;
    return m_bwFilm ? 0 : 1;
  }
  m_bwFilm = 0;
  const double red = m_r->average(65536);
  const double blue = m_b->average(65536);
  // The orange mask of colour film keeps nearly all raw blue values very
  // low (bins up to 250, raw values up to about 4000).
  const int level = m_b->levels() * 125 / 128;
  const double lowBlue = m_b->integralPercent(level, 65536);
  bool color = true;
  // Colour needs both signs: blue at most 3 times red and at least 97 percent low blue. Averages
  // of 2000 red and 7000 blue (3.5) mean black-and-white. With no red there is no ratio, and the
  // film counts as colour.
  if (red > 0.0) color = !(blue / red > 3.0 || lowBlue < 97.0);
  m_bwFilm = color ? 0 : 1;
  m_blackAndWhite = m_bwFilm;
  m_filmKind = color ? kColorFilm : kBlackAndWhiteFilm;
  return color ? 1 : 0;
}

// ---- Colour points ---------------------------------------------------------------

void TautoColorNegative::hueXY(short index, ThueAuto& pair) {
  m_changed = 1;
  const int i = pairIndex(index);
  double x = pair.x, y = pair.y;
  limitLength(x, y);
  x *= m_hueStrength[i];
  y *= m_hueStrength[i];
  if (i == 0) {
    x = -x;
    y = -y;
  }
  // The weights sum to 3 before clamping, so the largest is at least 1 and the division by m
  // cannot meet zero. At strength 1, the pair (0.5, 0) gives 1.5, 0.75, 0.75: point 1 becomes
  // 49152, 24576, 24576 and point 2 becomes 0, 32767, 32767. Point 0 uses the opposite cast.
  double w[3] = {1 + x, 1 - 0.5 * x - kSin60 * y, 1 - 0.5 * x + kSin60 * y};
  const double m = i == 1 ? 1.0 : std::max({w[0], w[1], w[2]});
  for (double& v : w) v = std::max(v, 0.0);
  for (int c = 0; c < 3; ++c) {
    if (i == 0)
      m_point0[c] = static_cast<std::int32_t>(w[c] * 65535 / m + 0.5);
    else if (i == 1)
      m_point1[c] = static_cast<std::int32_t>(w[c] * 32768 + 0.5);
    else
      m_point2[c] = 65535 - static_cast<std::int32_t>(w[c] * 65535 / m + 0.5);
  }
}

ThueAuto TautoColorNegative::hueXY(short index) {
  const int i = pairIndex(index);
  const std::int32_t* p = colorPoint(i);
  double v[3];
  for (int c = 0; c < 3; ++c) v[c] = i == 2 ? 65535 - p[c] : p[c];
  // Dividing by the sum cancels the scaling to the largest weight, so the pair comes back without
  // knowing m. Point 2 at 0, 32767, 32767 reads as about (0.5, 0) at strength 1. Weights that were
  // cut off at 0 are not recovered exactly.
  const double s = v[0] + v[1] + v[2];
  ThueAuto pair;
  // A point without colour, or a strength of 0, reads as no cast.
  if (!(s > 0.0) || m_hueStrength[i] == 0.0) return pair;
  const double a = 3 * v[0] / s - 1;
  pair.x = a / m_hueStrength[i];
  pair.y = ((1 - 0.5 * a) - 3 * v[1] / s) / kSin60 / m_hueStrength[i];
  if (i == 0) {
    pair.x = -pair.x;
    pair.y = -pair.y;
  }
  limitLength(pair.x, pair.y);
  return pair;
}

// ---- Analysis ------------------------------------------------------------------------

int TautoColorNegative::analyze(ANALYSIS_TYPE type) {
  m_analysisType = type;
  // Exposure and colour are both worked out whatever the type; these copies put back the part that
  // was not asked for.
  const ThueAuto hue0 = m_hue[0], hue1 = m_hue[1];
  const short highlight = m_highlight, mid = m_midtone, shadow = m_shadow;
  setControl(m_highlight, 0);
  setControl(m_shadow, 0);
  if (isColorNegative()) {
    settleBaseShift();
    exposeColor();
  } else {
    exposeBlackAndWhite();
  }
  // Clamps in place, since densityToMidtone can store a value beyond 100.
  setControl(m_midtone, m_midtone);
  if (m_highCorrection) highCorrectionAnalyze();
  // Has to run before the old values are put back, or the saved automatic result would hold them
  // instead of the new ones.
  postAnalyze();
  if (type == ANALYSIS_EXPOSURE_ONLY) {
    m_hue[0] = hue0;
    m_hue[1] = hue1;
    m_hue[2] = hue1;
  } else if (type == ANALYSIS_COLOR_ONLY) {
    m_highlight = highlight;
    m_midtone = mid;
    m_shadow = shadow;
  }
  m_changed = 1;
  makeMaps(0);
  return 0;
}

int TautoColorNegative::highCorrectionAnalyze() {
  // These strengths stay in force after the call. Both hueXY overloads use them, so a pair must be
  // read back at the strength it was written with.
  m_hueStrength[0] = 1.3;
  m_hueStrength[1] = 0.5;
  m_hueStrength[2] = 0.1;
  m_highlight = m_shadow = m_midtone = 0;
  // A neutral pair sets the points to 65535, 32768 and 0 in all channels.
  for (short i = 0; i < 3; ++i) {
    ThueAuto neutral;
    hueXY(i, neutral);
  }
  m_changed = 1;
  makeMaps(0);

  m_highlight = m_shadow = 0;
  if (isColorNegative())
    exposeColor();
  else
    exposeBlackAndWhite();
  setControl(m_midtone, m_midtone);

  double r = 0, g = 0, b = 0;
  analyzeColor(r, g, b, 0.1, 0);

  ThueAuto neutral;
  // Point 1 is made neutral again before it is read, so pair 1 is stored as no cast, while pairs 0
  // and 2 are read from their points as they stand.
  hueXY(1, neutral);
  ThueAuto pair = hueXY(1);
  hue(pair, 1);
  pair = hueXY(0);
  hue(pair, 0);
  pair = hueXY(1);
  hue(pair, 1);
  pair = hueXY(2);
  hue(pair, 2);
  m_changed = 1;
  makeMaps(0);
  return 0;
}

// ---- Maps ------------------------------------------------------------------------------

int TautoColorNegative::makeMaps(unsigned char dump) {
  // A nonzero argument asks for the dump and does not force a build: with nothing changed, neither
  // happens.
  if (!m_changed) return 0;
  m_changed = 0;
  const double e = m_midtone / 100.0 + 0.35;
  // The film kind is settled first, so that the hue is read from the pair
  // of that kind even on the first build after the kind changed.
  const bool colour = isColorNegative() != 0;
  double x, y;
  if (!colour) {
    x = m_hue[0].x;
    y = m_hue[0].y;
  } else {
    x = m_hue[1].x + m_hueOffsetX;
    y = m_hue[1].y + m_hueOffsetY;
  }
  // The three shifts sum to 0, so a cast moves the channels against each other and keeps their
  // mean density. The pair (0.2, 0) gives 0.06, -0.03, -0.03.
  const double d[3] = {0.3 * x, 0.3 * (-kSin60 * y - 0.5 * x), 0.3 * (kSin60 * y - 0.5 * x)};
  const double hl = m_highlight / 100.0;
  const double sh = m_shadow / 100.0;
  if (colour) {
    const double targ[3] = {m_redTarg, m_grnTarg, m_bluTarg};
    for (int c = 0; c < 3; ++c) m_map[c]->makeMap(d[c] + e + targ[c] + m_expTarg + m_baseShift[c], hl, sh, 1.0);
  } else {
    Ttonemap* gamma = new (std::nothrow) Ttonemap(65536, GAMMA_POWER);
    if (!gamma || gamma->size() != 65536) {
      // The previous maps stay; the next call tries again.
      delete gamma;
      m_changed = 1;
      return LogErrorLoc(2, "TautoColorNegative: no memory for the channel gamma", "TautoColorNegative", __LINE__);
    }
    for (int c = 0; c < 3; ++c) {
      m_grayMap->makeMap(e + m_expTarg, hl, sh);
      m_map[c]->copyMap(*m_grayMap);
      // No cast gives gamma 1. The shifts of the pair (0.2, 0) give 1.12 for red and 0.94 for
      // green and blue.
      gamma->gamma(2 * d[c] + 1.0);
      *m_map[c] *= *gamma;
    }
    delete gamma;
  }
  for (int c = 0; c < 3; ++c) m_shift[c] = d[c];
  if (dump) dumpMaps();
  return 0;
}

// Appends the three maps, sampled every 256 entries, to
// "AutoNegToneMap.txt" in the private debug folder of the temporary root.
void TautoColorNegative::dumpMaps() {
  const std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + "ImageDebug");
  if (folder.empty()) return;
  const int fd = vxplat::OpenNoFollow(folder + "AutoNegToneMap.txt", O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  FILE* f = fdopen(fd, "a");
  if (!f) {
    // fdopen takes over the descriptor only when it succeeds; after a failure it must be closed
    // here.
    close(fd);
    return;
  }
  static const char* const kNames[] = {"Red map:\n", "Green map:\n", "Blue map:\n"};
  for (int c = 0; c < 3; ++c) {
    if (!m_map[c] || !m_map[c]->map()) continue;
    std::fputs(kNames[c], f);
    for (int i = 0; i < 256; ++i) {
      // The shift brings 16-bit entries down to 0..255, printed 16 to a row.
      std::fprintf(f, "%5d ", (*m_map[c])[i * 256] >> 8);
      if (i % 16 == 15) std::fputc('\n', f);
    }
  }
  std::fflush(f);
  std::fclose(f);
}

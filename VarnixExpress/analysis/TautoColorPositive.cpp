/*
 * Turns measured pixels and exposure controls into tone maps for red, green and blue. Pixels enter
 * through measure into histograms, from which an analysis sets the hue pairs and the highlight,
 * midtone and shadow controls. makeMaps then derives the colour points and levels from those
 * controls and draws the maps, so a point or level written directly lasts only until the next
 * rebuild. A rebuild takes place only while m_changed is set.
 */
#include "VarnixExpress/analysis/TautoColorPositive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "VarnixExpress/analysis/TchromaticityMap.h"
#include "VarnixExpress/analysis/Thistogram.h"
#include "VarnixExpress/analysis/TrgbList.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "platform/TempRoot.h"

namespace {
constexpr double kSin60 = 0.866025;

// Brings a vector longer than 1 back to length 1 and keeps its direction: (3, 4) becomes (0.6,
// 0.8).
void limitLength(double& x, double& y) {
  const double length = std::sqrt(x * x + y * y);
  if (length > 1.0) {
    x /= length;
    y /= length;
  }
}
}  // namespace

TautoColorPositive::TautoColorPositive(cCollaborationDictionary* dict) : TautoAnalysis(dict) { create(); }
TautoColorPositive::TautoColorPositive() { create(); }

void TautoColorPositive::create() {
  for (auto& map : m_map) map = new Ttonemap(65536, GAMMA_POWER);
  m_brightest = new TrgbMaxNoclipList(100, 52428);
  m_darkest = new TrgbMinList(30, 65535);
  m_highCorrection = 0;
  m_blackAndWhite = 0;
}

// m_mediaCorrection is not freed here because this class does not own it: the print analysis
// points it at maps shared between its instances.
TautoColorPositive::~TautoColorPositive() {
  for (auto* map : m_map) delete map;
  delete m_brightest;
  delete m_darkest;
}

int TautoColorPositive::init() {
  m_r->init();
  m_g->init();
  m_b->init();
  m_lum->init();
  m_brightest->init();
  m_darkest->init();
  m_chroma->init();
  return 0;
}

void TautoColorPositive::measure(unsigned short r, unsigned short g, unsigned short b) {
  // Dividing by 16 turns a 16-bit value into a 12-bit bin, so 65535 lands in 4095.
  m_r->add(r / 16);
  m_g->add(g / 16);
  m_b->add(b / 16);
  m_lum->add((r + g + b) / 3 / 16);
  m_brightest->measure(r, g, b);
  m_darkest->measure(r, g, b);
  m_chroma->measure(r, g, b);
}

// ---- Colour points ----------------------------------------------------------

void TautoColorPositive::hueXY(short index, ThueAuto& pair) {
  m_changed = 1;
  double x = pair.x, y = pair.y;
  limitLength(x, y);
  double X, Y;
  if (index == 0) {
    X = -x * m_hueScale[0];
    Y = -y * m_hueScale[0];
  } else if (index == 1) {
    X = x * m_hueScale[1];
    Y = y * m_hueScale[1];
  } else {
    X = x * m_hueScale[2];
    Y = y * m_hueScale[2];
  }
  // The three terms sum to 3 for any pair, which lets the reading form undo the conversion. White
  // with pair (1, 0) and scale 0.5 gives X = -0.5 and terms 0.5, 1.25 and 1.25, stored as 26214,
  // 65535 and 65535.
  double c[3] = {1 + X, 1 - 0.5 * X - kSin60 * Y, 1 - 0.5 * X + kSin60 * Y};
  // White and black are scaled so that the largest term reaches full range. As the terms sum to 3,
  // the largest is at least 1 and M cannot be zero. Grey is not scaled and stays centred on 32768.
  const double M = index == 1 ? 1.0 : std::max({c[0], c[1], c[2]});
  for (double& v : c) v = std::max(v, 0.0);
  for (int k = 0; k < 3; ++k) {
    if (index == 0)
      m_white[k] = static_cast<std::int32_t>(c[k] * 65535 / M + 0.5);
    else if (index == 1)
      m_grey[k] = static_cast<std::int32_t>(c[k] * 32768 + 0.5);
    else
      m_black[k] = 65535 - static_cast<std::int32_t>(c[k] * 65535 / M + 0.5);
  }
}

ThueAuto TautoColorPositive::hueXY(short index) {
  double v[3];
  for (int k = 0; k < 3; ++k)
    v[k] = index == 0 ? m_white[k] : index == 1 ? m_grey[k] : 65535 - m_black[k];
  // Dividing by the sum cancels the factor M: 26214, 65535, 65535 gives r = -0.5, and the white
  // sign and scale 0.5 turn that back into x = 1. The scale must be nonzero and the same as when
  // writing.
  const double s = v[0] + v[1] + v[2];
  ThueAuto pair;
  if (s <= 0) return pair;  // no colour left to read a cast from
  const double r = 3 * v[0] / s - 1;
  const double gg = 3 * v[1] / s;
  const double X = r;
  const double Y = (1 - 0.5 * r - gg) / kSin60;
  const int scale = index == 0 ? 0 : index == 1 ? 1 : 2;
  const double sign = index == 0 ? -1.0 : 1.0;
  pair.x = sign * X / m_hueScale[scale];
  pair.y = sign * Y / m_hueScale[scale];
  limitLength(pair.x, pair.y);
  return pair;
}

void TautoColorPositive::setHueFromControl() {
  for (short i = 0; i < 3; ++i) {
    ThueAuto pair = m_hue[i];
    hueXY(i, pair);
  }
}

// ---- Levels and controls -----------------------------------------------------

int TautoColorPositive::setControlFromHighlight(int level) { return convRange(level, 16384, 65535, 100, 0); }
int TautoColorPositive::setControlFromWhiteLevel(int w) { return convRange(w, 65535, 49152, 0, -100); }
// The divisor limits the reach of the shadow control: at 30, control -100 stands for level 65536 /
// 30 = 2184.
int TautoColorPositive::setControlFromShadow(int level) {
  return convRange(level, 0, 65536 / m_shadowDivisor, 0, -100);
}
int TautoColorPositive::setControlFromBlackLevel(int b) { return convRange(b, 131072 / m_shadowDivisor, 0, 100, 0); }
void TautoColorPositive::setControlFromHighlight() {
  m_highlight = static_cast<short>(setControlFromHighlight(m_highlightLevel));
}
void TautoColorPositive::setControlFromShadow() {
  m_shadow = static_cast<short>(setControlFromShadow(m_shadowLevel));
}

// One value moves at a time. A positive control lowers the input level drawn as white, to 16384 at
// 100; a negative one lowers the output white, to 49152 at -100. The other value returns to 65535,
// so no earlier setting lingers.
void TautoColorPositive::setHighlightFromControl() {
  const int c = m_highlight;
  if (c >= 0) {
    m_highlightLevel = convRange(c, 0, 100, 65535, 16384);
    m_whiteOutput = 65535;
  } else {
    m_highlightLevel = 65535;
    m_whiteOutput = static_cast<std::uint16_t>(convRange(c, -100, 0, 49152, 65535));
  }
}

void TautoColorPositive::setShadowFromControl() {
  const int c = m_shadow;
  if (c > 0) {
    m_shadowLevel = 0;
    m_blackOutput = static_cast<std::uint16_t>(convRange(c, 0, 100, 0, 131072 / m_shadowDivisor));
  } else {
    m_blackOutput = 0;
    m_shadowLevel = convRange(c, -100, 0, 65536 / m_shadowDivisor, 0);
  }
}

void TautoColorPositive::whitePoint(int& r, int& g, int& b) {
  const int a = (m_white[0] + m_white[1] + m_white[2]) / 3;
  const int offset = m_highlightLevel - m_whiteOutput + 65535 - a;
  r = m_white[0] + offset;
  g = m_white[1] + offset;
  b = m_white[2] + offset;
}

void TautoColorPositive::blackPoint(int& r, int& g, int& b) {
  r = m_black[0];
  g = m_black[1];
  b = m_black[2];
}

void TautoColorPositive::autoMatchesOriginal(unsigned char fixedLevels, int tightShadows) {
  m_fixedLevels = fixedLevels;
  // A smaller divisor widens the shadow range: 7 allows levels up to 9362, 10 up to 6553. The same
  // stored control therefore means another level afterwards.
  m_shadowDivisor = tightShadows ? 7 : m_highCorrection ? 10 : 30;
}

double TautoColorPositive::defaultGamma() { return 1.0; }

// ---- Maps ---------------------------------------------------------------------

double TautoColorPositive::midtoneGamma() {
  double g = m_midtone / 100.0;
  // Halving the negative side keeps the gamma positive: with default and multiplier 1, controls
  // -100 to 100 give 0.5 to 2.
  if (g < 0) g /= 2;
  return g;
}

void TautoColorPositive::composeMidtoneGamma(Ttonemap& map) {
  Ttonemap curve(65536, GAMMA_POWER);
  curve.gamma(defaultGamma() * m_gammaMultiplier + midtoneGamma(), 4.0);
  map *= curve;
}

void TautoColorPositive::applyMidtoneGammaToMaps() {
  Ttonemap curve(65536, GAMMA_POWER);
  curve.gamma(defaultGamma() * m_gammaMultiplier + midtoneGamma(), 4.0);
  for (auto* map : m_map) *map *= curve;
}

int TautoColorPositive::makeMaps(unsigned char dump) {
  if (!m_changed) return 0;
  setHueFromControl();
  setHighlightFromControl();
  setShadowFromControl();
  // The channel with the smallest white point ends at H, and the one with the largest black point
  // starts at S. With H = 65535 and whites 26214, 65535, 65535, red ends at 65535 but green and
  // blue at 104856, which darkens them and leaves a red cast.
  const long long m = std::min({m_white[0], m_white[1], m_white[2]});
  const long long M = std::max({m_black[0], m_black[1], m_black[2]});
  const long long H = m_highlightLevel;
  const long long S = m_shadowLevel;
  for (int c = 0; c < 3; ++c) {
    // The white end of a channel with a larger white point may lie above
    // the map: that channel then never reaches white (no wrap).
    const long long lo = m_black[c] - M + S;
    const long long hi = H + (m_white[c] - m) * H / 65535;
    m_map[c]->line(static_cast<int>(lo), static_cast<int>(std::min(hi, 1LL << 30)));
  }
  if (m_grey[0] != 32768 || m_grey[1] != 32768 || m_grey[2] != 32768) {
    for (int c = 0; c < 3; ++c) {
      Ttonemap curve(65536, GAMMA_POWER);
      curve.gamma(m_grey[c] / 32768.0, 4.0);
      *m_map[c] *= curve;
    }
  }
  // The order matters: the midtone gamma follows the stretch, so it also bends the lifted black
  // and the lowered white.
  if (m_blackOutput != 0 || m_whiteOutput != 65535)
    for (auto* map : m_map) map->stretch(0, 65535, m_blackOutput, m_whiteOutput);
  if (midtoneGamma() + defaultGamma() != 1.0) applyMidtoneGammaToMaps();
  m_changed = 0;
  if (dump) dumpMaps();
  return 0;
}

// Appends the three maps, sampled every 256 entries, to
// "AutoPosToneMap.txt" in the private debug folder of the temporary root.
void TautoColorPositive::dumpMaps() {
  const std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + "ImageDebug");
  if (folder.empty()) return;
  const int fd = vxplat::OpenNoFollow(folder + "AutoPosToneMap.txt", O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  // On success the stream owns the descriptor and fclose closes both; only a failed fdopen leaves
  // it to be closed by hand.
  FILE* f = fdopen(fd, "a");
  if (!f) {
    close(fd);
    return;
  }
  static const char* const kNames[] = {"Red map:\n", "Green map:\n", "Blue map:\n"};
  for (int c = 0; c < 3; ++c) {
    std::fputs(kNames[c], f);
    for (int i = 0; i < 256; ++i) {
      std::fprintf(f, "%5d ", (*m_map[c])[i * 256] / 256);
      if (i % 16 == 15) std::fputc('\n', f);
    }
  }
  std::fclose(f);
}

/*
 * Replaces the base class's level kernels with one correction table for all media. postInit turns
 * the scanner coefficient of the level into a gain and folds gain and limit into m_correction;
 * mask then needs one lookup per sample. The level must be set before postInit, since later
 * changes do not reach the table. The inherited processLine still does the dispatch, and all eight
 * variants end in mask.
 */
#include "VarnixExpress/sharpen/TsharpMap.h"

#include <cmath>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/sharpen/FilterSupport.h"
#include "VarnixExpress/tone/ToneMapAlloc.h"

using vxsharpen::clamp16;
using vxsharpen::low32;

namespace {
constexpr char kModule[] = "TsharpMap";

// The scanner coefficient of each sharpen level.
constexpr COLLAB_MSG kLevelCoefficient[5] = {CM_SHARP_SMOOTH_COEFF_1, CM_SHARP_SMOOTH_COEFF_2,
                                             CM_SHARP_SMOOTH_COEFF_3, CM_SHARP_SMOOTH_COEFF_4,
                                             CM_SHARP_SMOOTH_COEFF_5};
}  // namespace

// This m_imageIndex hides the base's member of the same name: the inherited setDefaults reads the
// base's, postInit reads this one, so both must name the same image.
TsharpMap::TsharpMap(cCollaborationDictionary* dict, int imageIndex)
    : Tsharp(dict, imageIndex), m_gainTable(nullptr), m_correction(nullptr), m_imageIndex(imageIndex) {
  WhoAmI("TsharpMap");
}

TsharpMap::~TsharpMap() { freeTables(); }

// Clearing the pointers lets postInit, postTerm and the destructor each call this in turn, and
// tells mask that there is no table.
void TsharpMap::freeTables() {
  vxtone::deleteMap(m_gainTable);
  m_gainTable = nullptr;
  delete[] m_correction;
  m_correction = nullptr;
}

int TsharpMap::postInit() {
  freeTables();
  m_gainTable = vxtone::newFullMap();
  m_correction = new (std::nothrow) std::int32_t[kCorrections];
  if (!m_gainTable || !m_correction) {
    freeTables();
    return LogErrorLoc(2, "TsharpMap: no sharpening tables", kModule, __LINE__);
  }

  // A level without a coefficient gets no sharpening.
  const int level = m_sharpenLevel;
  int a0 = (level >= 0 && level <= 4) ? low32(CoGetValue(kLevelCoefficient[level])) : 0;
  const bool scaled = m_inMap.m_scaled != 0;
  if (scaled) {
    const int b = low32(CoGetValue(CM_SHARP_SMOOTH_COEFF_3));
    // A scaled image moves halfway to the middle coefficient: 50 with a b of 100 becomes 75.
    if (a0 != b) a0 = (a0 + b) / 2;
  }
  bool negative = false;
  if (CoGetValue(CM_SHARP_SMOOTH_FLAG) != 0 && low32(CoGetValue(CM_IMAGE_TYPE, m_imageIndex)) == 0) {
    a0 = 0;
  } else {
    negative = a0 < 0;
    if (negative) a0 = -a0;
  }
  // The sign was taken off above because pow has no real result for a negative base with exponent
  // 1.5. A coefficient of 225 gives 3.375; -400 gives 8, then -4.
  double g = std::pow(static_cast<double>(a0) / 100.0, 1.5);
  if (negative) g = -0.5 * g;
  if (scaled) g = g * std::pow(m_inMap.m_scale, 0.5);
  if (!std::isfinite(g)) g = 0.0;  // a scale of zero or below has no root
  m_gain = g;

  Ttonemap& t = *m_gainTable;
  const double mag = std::fabs(g);
  for (int i = 0; i < 65536; ++i) {
    const double v = mag * i;
    // The limit is tested before the cast, so a huge product cannot overflow the int. With a gain
    // of 3.375 entries reach the limit from i = 4855.
    t[i] = static_cast<unsigned short>(v >= kLimit ? kLimit : static_cast<int>(v));
  }
  t.entriesChanged();
  // A negative Laplacian d gets the entry of -d - 1, as the table is laid out.
  const int sign = g >= 0 ? 1 : -1;
  for (int i = 0; i < 65536; ++i) {
    // With gain 1, d = 100 reads t[100] and gives 100, while d = -100 reads t[99] and gives -99.
    // The two halves fill all 131072 entries.
    m_correction[65536 + i] = sign * t[i];
    m_correction[65535 - i] = -sign * t[i];
  }

  // Set before the base's postInit, which can still force pass-through for small images or other
  // sample formats.
  m_bypass = g == 0.0 ? 1 : 0;
  return Tsharp::postInit();
}

int TsharpMap::postTerm() {
  freeTables();
  return Tbuf5::postTerm();
}

int TsharpMap::mask(unsigned short* out, unsigned short* line1, unsigned short* line2, unsigned short* line3, int spp) {
  int first = 0, end = 0;
  edges(out, line2, spp, &first, &end);
  if (!m_correction) {
    for (int i = first; i < end; ++i) out[i] = line2[i];
    return 0;
  }
  const std::int32_t* m = m_correction + 65536;
  const int o = spp;
  for (int i = first; i < end; ++i) {
    const int c = line2[i];
    int d = 4 * c - (line1[i] + line3[i] + line2[i - o] + line2[i + o]);
    // The Laplacian can reach 4 * 65535 either way, far beyond the table, so it is cut to the
    // table's reach before the lookup.
    if (d > 65535) d = 65535;
    if (d < -65535) d = -65535;
    // The entry carries its own sign: with gain 1, c = 1000 and a neighbour sum of 3600, d is 400
    // and the result 1400.
    out[i] = static_cast<unsigned short>(clamp16(c + m[d]));
  }
  return 0;
}

int TsharpMap::printGray(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                         unsigned short* line3, unsigned short*) {
  return mask(out, line1, line2, line3, 1);
}

int TsharpMap::printColor(unsigned short* out, unsigned short*, unsigned short* line1, unsigned short* line2,
                          unsigned short* line3, unsigned short*) {
  return mask(out, line1, line2, line3, 3);
}

// The other grey media go through the virtual printGray, so overriding that one changes them all;
// printColor plays the same part for colour.
int TsharpMap::normalGray(unsigned short* out, unsigned short* l0, unsigned short* l1, unsigned short* l2,
                          unsigned short* l3, unsigned short* l4) {
  return printGray(out, l0, l1, l2, l3, l4);
}
int TsharpMap::negativeGray(unsigned short* out, unsigned short* l0, unsigned short* l1, unsigned short* l2,
                            unsigned short* l3, unsigned short* l4) {
  return printGray(out, l0, l1, l2, l3, l4);
}
int TsharpMap::slideGray(unsigned short* out, unsigned short* l0, unsigned short* l1, unsigned short* l2,
                         unsigned short* l3, unsigned short* l4) {
  return printGray(out, l0, l1, l2, l3, l4);
}
int TsharpMap::normalColor(unsigned short* out, unsigned short* l0, unsigned short* l1, unsigned short* l2,
                           unsigned short* l3, unsigned short* l4) {
  return printColor(out, l0, l1, l2, l3, l4);
}
int TsharpMap::negativeColor(unsigned short* out, unsigned short* l0, unsigned short* l1, unsigned short* l2,
                             unsigned short* l3, unsigned short* l4) {
  return printColor(out, l0, l1, l2, l3, l4);
}
int TsharpMap::slideColor(unsigned short* out, unsigned short* l0, unsigned short* l1, unsigned short* l2,
                          unsigned short* l3, unsigned short* l4) {
  return printColor(out, l0, l1, l2, l3, l4);
}

/*
 * Multiplies 16-bit three-channel pixels by a colour matrix in fixed point with 14 fraction bits,
 * after an optional correction in log density and with a special treatment of dark colours.
 * setDefaults reads the settings, preInit converts the matrices, postInit settles the bypass, and
 * postGetImage runs each strip through processPixels in place. delegateToHW can instead multiply
 * the matrix into a scanner control block, after which the software leaves the pixels alone.
 * TmatrixSW adds the channel mode and saturation of one image.
 */
#include "VarnixExpress/colour/TmatrixMult.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tonestages/LineBlocks.h"
#include "device/control/ScanControl.h"

namespace {

constexpr char kModuleSW[] = "TmatrixSW";

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

std::uint16_t clamp16(std::int64_t v) {
  return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

// The off-diagonal elements in the order of the fixed log coefficients.
constexpr short kOffRow[6] = {0, 0, 1, 1, 2, 2};
constexpr short kOffCol[6] = {1, 2, 0, 2, 0, 1};

// The difference form: equal to the ordinary product for channels of 255
// and above; below 255 the cross terms see 255.
inline void differenceForm(const std::int64_t* x, std::int64_t r, std::int64_t g, std::int64_t b,
                           std::uint16_t* out) {
  // The floor of 255 enters the differences only. When all channels lie below it the differences
  // vanish and each output is its channel times the row sum: with a row sum of 16384, a red of 100
  // stays 100, so the cross terms cannot tint near-black pixels.
  const std::int64_t R = std::max<std::int64_t>(r, 255);
  const std::int64_t G = std::max<std::int64_t>(g, 255);
  const std::int64_t B = std::max<std::int64_t>(b, 255);
  out[0] = clamp16((r * (x[0] + x[1] + x[2]) - x[1] * (R - G) - x[2] * (R - B)) >> 14);
  out[1] = clamp16((g * (x[3] + x[4] + x[5]) - x[3] * (G - R) - x[5] * (G - B)) >> 14);
  out[2] = clamp16((b * (x[6] + x[7] + x[8]) - x[6] * (B - R) - x[7] * (B - G)) >> 14);
}

}  // namespace

// ---------------------------------------------------------------------------
// TmatrixMult

TmatrixMult::TmatrixMult(cCollaborationDictionary* dict)
    : TransformSW(dict),
      m_delegated(0),
      m_kneeCentre(0),
      m_kneeWidth(0),
      m_darkFix(0),
      m_logActive(0),
      m_pastelPending(0),
      m_pastelCeiling(0.66667),
      m_pastelDensity(1.2),
      m_pastelSlope(2.0),
      m_pastelMap(new (std::nothrow) double[kPastelEntries]),
      m_fixedMatrix{16384, 0, 0, 0, 16384, 0, 0, 0, 16384},
      m_fixedLog{} {
  WhoAmI("TmatrixMult");
  m_bypass = 1;
}

TmatrixMult::~TmatrixMult() { delete[] m_pastelMap; }

std::int32_t TmatrixMult::toFixed14(double v) {
  // 1.0 becomes 16384. The added half makes the truncating cast round positive values to the
  // nearest unit: 0.3 gives 4915.7 and is stored as 4915.
  const double f = v * 16384 + 0.5;
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0) return 2147483647;
  if (f <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(f);
}

bool TmatrixMult::isIdentityMatrix() { return m_matrix.isIdentity(); }

void TmatrixMult::buildPastelMap() {
  if (m_pastelMap) {
    for (int i = 1; i < kPastelEntries; ++i) {
      // The index is the sum of three 16-bit channels, at most 3 * 65535 = 196605, so x is the
      // mean brightness between 0 and 1, and d below is its density: x = 0.1 gives d = 1.
      const double x = i / 196605.0;
      const double d = -std::log10(x);
      // The weight follows a smooth step over density. At d equal to m_pastelDensity tanh is 0 and
      // the weight is half the ceiling; with a positive slope, darker sums approach the ceiling
      // and brighter ones approach 0.
      m_pastelMap[i] = m_pastelCeiling * (std::tanh((d - m_pastelDensity) * m_pastelSlope) + 1) / 2;
    }
    // The logarithm of 0 is not finite, so black gets the ceiling directly.
    m_pastelMap[0] = m_pastelCeiling;
  }
  // Cleared even when there is no table; processPixels tests the pointer itself and then leaves
  // the pastel step out.
  m_pastelPending = 0;
}

int TmatrixMult::setDefaults(IM_PIPELINE_TASK task) {
  m_pastelPending = 0;
  // Only a render reads the dark-values fix and the shape of the pastel curve from the bus. Other
  // tasks get fixed values with the fix off, so no map is requested for them.
  if (task == IM_TASK_RENDER) {
    m_darkFix = CoGetValue(CM_DARK_VALUES_FIX_ENABLE) != 0 ? 1 : 0;
    m_pastelDensity = CoGetDouble(CM_PASTEL_DENSITY);
    m_pastelSlope = CoGetDouble(CM_PASTEL_SLOPE);
    m_pastelPending = 1;
  } else {
    m_darkFix = 0;
    m_pastelDensity = 1.2;
    m_pastelSlope = 2.0;
  }
  return 0;
}

int TmatrixMult::delegateToHW(TscanControl* control) {
  // A null control, or one that is not a matrix block, gives null here and is passed on unchanged.
  TmatrixControl* block = dynamic_cast<TmatrixControl*>(control);
  if (block && !m_bypass && CoGetValue(CM_SCANNER_USE_XPA) == 0) {
    // stage . block, limited so that the scanner format can hold it.
    block->m_matrix *= m_matrix;
    // The matrix now sits in the control block. Without these two marks the software would apply
    // it to the same pixels a second time.
    m_delegated = 1;
    m_active = 0;
  }
  return kDelegatePassOn;
}

int TmatrixMult::preInit() {
  m_logActive = m_logMatrix.isIdentity() ? 0 : 1;
  m_bypass = (isIdentityMatrix() && !m_darkFix && !m_logActive) ? 1 : 0;
  // Each run starts undelegated, so a delegation has to come after this call for its mark to last.
  m_delegated = 0;
  Tdensity::buildTables();
  // Filling the table takes a logarithm and a tanh per entry, so it is done only when the fix is
  // on and the curve has been marked as changed.
  if (m_darkFix && m_pastelPending) buildPastelMap();
  const double* m = m_matrix.mat();
  for (int i = 0; i < 9; ++i) m_fixedMatrix[i] = toFixed14(m[i]);
  if (m_logActive) {
    bool any = false;
    for (int k = 0; k < 6; ++k) {
      m_fixedLog[k] = toFixed14(m_logMatrix.mat(kOffRow[k], kOffCol[k]));
      any = any || m_fixedLog[k] != 0;
    }
    // A log matrix of zeros is not the identity and so gets this far. With six coefficients of 0
    // the step would correct nothing, and it is switched off.
    m_logActive = any ? 1 : 0;
  }
  return 0;
}

int TmatrixMult::postInit() {
  const TransformMap& in = m_inMap;
  const int type = static_cast<int>(in.m_type);
  const bool colour16 = in.m_format == 2 && in.m_samplesPerPixel == 3 && in.m_bytesPerSample == 2 && type != 22 &&
                        type != 24;
  // The bypass is worked out again for usable data, because preInit made its estimate before it
  // could clear m_logActive.
  if (!colour16)
    m_bypass = 1;
  else
    m_bypass = (isIdentityMatrix() && !m_darkFix && !m_logActive) ? 1 : 0;
  m_active = m_bypass ? 0 : 1;
  // Starts the count by which postGetImage finds the lines still to come.
  m_lineCount = 0;
  return 0;
}

// Converts the channels to density, shifts each by weighted differences from the other two, and
// converts back. The inputs index 65536-entry tables and must lie between 0 and 65535.
void TmatrixMult::logStep(std::int64_t& r, std::int64_t& g, std::int64_t& b, bool cap) const {
  const unsigned short* toD = Tdensity::m_toDensity;
  const unsigned short* toR = Tdensity::m_toRadiance;
  if (!toD || !toR) return;
  const std::int64_t dR = toD[r], dG = toD[g], dB = toD[b];
  std::int64_t cR = dR, cG = dG, cB = dB;
  if (cap) {
    // The cap holds the densities used in the differences at that of level 255. Two channels
    // darker than this then count as equal: levels 10 and 200 produce no correction between them.
    const std::int64_t limit = toD[255];
    cR = std::min(cR, limit);
    cG = std::min(cG, limit);
    cB = std::min(cB, limit);
  }
  const std::int32_t* l = m_fixedLog;
  // Equal channels have differences of 0, so a neutral pixel keeps its density.
  const std::int64_t nR = dR + (((cR - cG) * l[0] + (cR - cB) * l[1]) >> 14);
  const std::int64_t nG = dG + (((cG - cR) * l[2] + (cG - cB) * l[3]) >> 14);
  const std::int64_t nB = dB + (((cB - cR) * l[4] + (cB - cG) * l[5]) >> 14);
  auto back = [toR](std::int64_t d) -> std::int64_t {
    // A correction can push the density past either end of the table, so it is held to the first
    // or last entry before it is used as an index.
    if (d < 0) return toR[0];
    if (d > 65534) return toR[65535];
    return toR[d];
  };
  r = back(nR);
  g = back(nG);
  b = back(nB);
}

namespace {

// The plain matrix over a strip: the difference form alone, with the nine
// coefficients held in registers.
void plainStrip(const std::int32_t* fixed, std::uint16_t* p, std::size_t pixels) {
  const std::int64_t x00 = fixed[0], x01 = fixed[1], x02 = fixed[2];
  const std::int64_t x10 = fixed[3], x11 = fixed[4], x12 = fixed[5];
  const std::int64_t x20 = fixed[6], x21 = fixed[7], x22 = fixed[8];
  const std::int64_t s0 = x00 + x01 + x02, s1 = x10 + x11 + x12, s2 = x20 + x21 + x22;
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    // The strip is overwritten in place, so all three channels must be read before the first is
    // written; green and blue still need the old red.
    const std::int64_t r = p[0], g = p[1], b = p[2];
    const std::int64_t R = r > 255 ? r : 255;
    const std::int64_t G = g > 255 ? g : 255;
    const std::int64_t B = b > 255 ? b : 255;
    p[0] = clamp16((r * s0 - x01 * (R - G) - x02 * (R - B)) >> 14);
    p[1] = clamp16((g * s1 - x10 * (G - R) - x12 * (G - B)) >> 14);
    p[2] = clamp16((b * s2 - x20 * (B - R) - x21 * (B - G)) >> 14);
  }
}

}  // namespace

// Chooses a path for the whole strip first and falls back to the plain loop when no extra step is
// active. Otherwise each pixel takes the log step, if active, and then either the pastel mix, the
// knee or the plain matrix; the pastel mix takes precedence over the knee.
void TmatrixMult::processPixels(std::uint16_t* p, std::size_t pixels) const {
  const bool pastel = m_darkFix && m_pastelMap;
  const bool log = m_logActive && Tdensity::m_toDensity && Tdensity::m_toRadiance;
  const std::int64_t width = static_cast<std::int64_t>(m_kneeWidth) * 256;
  // The knee is given in 8-bit units: centre 20 and width 10 make a width of 2560, a bottom of
  // 3840 and a top of 6400.
  const std::int64_t bottom = static_cast<std::int64_t>(m_kneeCentre) * 256 - width / 2;
  const std::int64_t top = static_cast<std::int64_t>(m_kneeCentre) * 256 + width / 2;
  // Dark pixels below the knee top take the knee, even a knee of no width
  // (they then keep their values); a top of 0 means no knee.
  const bool knee = top > 0;
  if (!pastel && !log && !knee) {
    plainStrip(m_fixedMatrix, p, pixels);
    return;
  }
  std::int64_t m[9];
  for (int i = 0; i < 9; ++i) m[i] = m_fixedMatrix[i];
  for (std::size_t i = 0; i < pixels; ++i, p += 3) {
    std::int64_t r = p[0], g = p[1], b = p[2];
    if (log) logStep(r, g, b, true);
    if (pastel) {
      const double w = m_pastelMap[r + g + b];
      // Each output row becomes (1 - w) of its own row plus w / 2 of each of the other two. With w
      // = 0.66667 both a and c are 5461, the three rows become equal and the pixel turns grey;
      // with w = 0 the matrix is unchanged.
      const std::int64_t a = static_cast<std::int64_t>(w / 2 * 16384 + 0.5);
      const std::int64_t c = static_cast<std::int64_t>((1 - w) * 16384 + 0.5);
      std::int64_t e[9];
      for (int j = 0; j < 3; ++j) {
        e[j] = (c * m[j] + a * (m[3 + j] + m[6 + j])) >> 14;
        e[3 + j] = (c * m[3 + j] + a * (m[j] + m[6 + j])) >> 14;
        e[6 + j] = (c * m[6 + j] + a * (m[j] + m[3 + j])) >> 14;
      }
      differenceForm(e, r, g, b, p);
    } else if (knee && r < top && g < top && b < top) {
      const std::int64_t v[3] = {r, g, b};
      for (int ch = 0; ch < 3; ++ch) {
        // Channels at or below the bottom keep their values. With a width of 0 bottom equals top,
        // so each channel of such a pixel ends here and the division by width below is not
        // reached.
        if (v[ch] <= bottom) {
          p[ch] = clamp16(v[ch]);
          continue;
        }
        // Above the bottom and below the top: the knee has a width.
        const std::int64_t full = (m[3 * ch] * r + m[3 * ch + 1] * g + m[3 * ch + 2] * b) >> 14;
        // Fades the matrix in across the knee. With bottom 3840 and width 2560, a channel at 5120
        // is halfway: a full result of 6000 gives 3840 + 1280 * 2160 / 2560 = 4920.
        p[ch] = clamp16(bottom + (v[ch] - bottom) * (full - bottom) / width);
      }
    } else {
      differenceForm(m, r, g, b, p);
    }
  }
}

int TmatrixMult::postGetImage(int* lines, Tbuffer* buffer) {
  const int r = TransformSW::postGetImage(lines, buffer);
  if (r != 0) return r;
  int n = *lines;
  const int height = m_inMap.m_height;
  // Cuts the strip to the lines the image still has: at height 100 with 96 lines done, a strip of
  // 16 is reported as 4. A height of 0 or less sets no limit.
  if (height > 0 && n > height - m_lineCount) n = std::max(0, height - m_lineCount);
  *lines = n;
  if (!m_delegated && !m_bypass && n > 0 && buffer->data()) {
    const int row = vxtone::bufferRowBytes(buffer, m_inMap.m_bytesPerRow);
    const std::size_t asked = row > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(row) : 0;
    // Takes the smaller of the bytes asked for and the bytes held, so the loop cannot run past the
    // buffer. A pixel is 6 bytes, and an incomplete one at the end is left alone.
    const std::size_t bytes = std::min(asked, vxtone::heldBytes(buffer, m_inMap.m_bytesPerRow));
    processPixels(reinterpret_cast<std::uint16_t*>(buffer->data()), bytes / 6);
  }
  // Counts lines that were bypassed or delegated too, because the cut above depends on the full
  // count.
  m_lineCount += n;
  return 0;
}

int TmatrixMult::getPixel(Tpixel& pixel) {
  const int r = Transform::getPixel(pixel);
  if (r == 0 || !m_active || m_bypass || m_delegated) return r;
  std::int64_t v[3] = {pixel.result[0], pixel.result[1], pixel.result[2]};
  // A single pixel takes the uncapped log step and the ordinary matrix product; the pastel mix and
  // the knee apply to strips only.
  if (m_logActive) logStep(v[0], v[1], v[2], false);
  const std::int32_t* m = m_fixedMatrix;
  for (int i = 0; i < 3; ++i)
    pixel.result[i] = clamp16((m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2]) >> 14);
  return r;
}

// ---------------------------------------------------------------------------
// TmatrixSW

TmatrixSW::TmatrixSW(cCollaborationDictionary* dict, int imageId)
    : TmatrixMult(dict),
      m_imageId(imageId),
      m_channelMode(0),
      m_saturation(1.0),
      m_enhancedBoost(0.0),
      m_enhancedColor(0) {
  WhoAmI("TmatrixSW");
  // A reset of the image's saturation reaches the stage here.
  CoSubscribe(CM_SATURATION_RESET, m_imageId);
}

TmatrixSW::~TmatrixSW() { CoCancelSubscription(CM_SATURATION_RESET); }

Tmatrix TmatrixSW::rows(double a, double b, double c) {
  // Three equal rows give three equal output channels, so the result is grey.
  const double nine[9] = {a, b, c, a, b, c, a, b, c};
  return Tmatrix(nine);
}

bool TmatrixSW::channelPick(int mode, Tmatrix& out) {
  switch (mode) {
    case 2: out = rows(1, 0, 0); return true;
    case 3: out = rows(0, 1, 0); return true;
    case 4: out = rows(0, 0, 1); return true;
    case 5: out.identity(); return true;
    // The output matrix is left untouched for modes not handled here, 0 and 1 among them.
    default: return false;
  }
}

int TmatrixSW::setDefaults(IM_PIPELINE_TASK task) {
  const int r = TmatrixMult::setDefaults(task);
  if (r != 0) return LogErrorLoc(r, "", kModuleSW, __LINE__);
  m_channelMode = low32(CoGetValue(CM_CHANNEL_MATRIX_MODE, m_imageId));
  m_saturation = CoGetDouble(CM_SATURATION, m_imageId);
  m_enhancedColor = CoGetValue(CM_ENHANCED_COLOR_ENABLE, m_imageId) != 0 ? 1 : 0;
  m_enhancedBoost = m_enhancedColor ? 0.15 : 0.0;
  // The limit applies to the sum: a saturation of 1.4 with the boost of 0.15 gives 1.55 and is
  // held at 1.5.
  m_saturationMatrix.saturation(std::min(m_saturation + m_enhancedBoost, 1.5));
  // This call is virtual and reaches the slide or print stage's own build, so the channel mode and
  // the saturation matrix must be up to date before it.
  buildMatrixTables();
  return 0;
}

void TmatrixSW::CoReceiveMessage(COLLAB_MSG m, int index) {
  if (m == CM_SATURATION_RESET) {
    // The matrix follows at the next defaults.
    if (index == m_imageId) m_saturation = 1.0;
    return;
  }
  TmatrixMult::CoReceiveMessage(m, index);
}

void TmatrixSW::buildMatrixTables() {
  switch (m_channelMode) {
    case 0:
      m_matrix.identity();
      // Without a media matrix, mode 0 is the saturation matrix alone.
      m_matrix *= m_saturationMatrix;
      break;
    case 1: m_matrix = rows(0.3, 0.59, 0.11); break;
    default: channelPick(m_channelMode, m_matrix); break;
  }
  m_delegated = 0;
}

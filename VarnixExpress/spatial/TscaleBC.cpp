/*
 * Resamples 16-bit lines with a five-tap cubic filter, across columns in TscaleBCX and across rows
 * in TscaleBCY. Both work from a table that holds a source index and weights for each output
 * position, so the sample loops only have to multiply, add and clamp. The horizontal class leaves
 * fetching lines to TscaleX, whose getImage calls the scaling methods overridden here. The
 * vertical one takes five rows in processLine, which leads through scaleGray or scaleColor to
 * scaleRow. The tables depend on the sizes in the input and output maps, so they must be rebuilt
 * when those change; postTerm frees them.
 */
#include "VarnixExpress/spatial/TscaleBC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModuleX[] = "TscaleBC_X";
constexpr char kModuleY[] = "TscaleBC_Y";
constexpr int kTooSmall = 42;

// Brings a weighted sum back from 14-bit fixed point; 8192 is half of 16384, so the shift rounds
// to nearest. Some weights are negative, so beside a sharp edge the sum can fall below 0 or pass
// 65535, and without the clamp the cast would wrap.
inline unsigned short clampSample(std::int64_t sum) {
  const std::int64_t v = (sum + 8192) >> 14;
  return static_cast<unsigned short>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

}  // namespace

// The value is 1 at distance 0 and 0 at distances 1 and 2, so a phase of zero gives back the
// source sample itself.
double BicubicKernel(double x) {
  const double u = std::fabs(x);
  if (u < 1.0) return 1.5 * u * u * u - 2.5 * u * u + 1.0;
  if (u <= 2.0) return -0.5 * u * u * u + 2.5 * u * u - 4.0 * u + 2.0;
  return 0.0;
}

// For d from 0 up, w[0] is 0, as its distance is 2 or more. With d = 0.2 the weights are 0, -1048,
// 14942, 2752 and -262; they add up to 16384, so a flat area keeps its value.
void BicubicWeights(double d, std::int32_t w[5]) {
  w[0] = static_cast<std::int32_t>(BicubicKernel(-2.0 - d) * 16384.0);
  w[1] = static_cast<std::int32_t>(BicubicKernel(-1.0 - d) * 16384.0);
  w[2] = static_cast<std::int32_t>(BicubicKernel(d) * 16384.0);
  w[3] = static_cast<std::int32_t>(BicubicKernel(1.0 - d) * 16384.0);
  w[4] = static_cast<std::int32_t>(BicubicKernel(2.0 - d) * 16384.0);
}

// ---------------------------------------------------------------------------
// TscaleBCX

TscaleBCX::TscaleBCX(cCollaborationDictionary* dict) : TscaleX(dict), m_taps(nullptr) { WhoAmI("TscaleBCX"); }

TscaleBCX::~TscaleBCX() { delete[] m_taps; }

// The base frees only its own tables, so the taps are released here. The null pointer makes
// scaleLines return early and lets the destructor delete again.
int TscaleBCX::postTerm() {
  delete[] m_taps;
  m_taps = nullptr;
  return TscaleX::postTerm();
}

// Output column x sits at r * x in the source. With 8 columns in and 5 out, r is 1.6 and column 2
// falls at 3.2, which gives c = 3 and phase 0.2.
int TscaleBCX::buildTables() {
  delete[] m_taps;
  const int inW = m_inMap.m_width;
  const int outW = m_outMap.m_width;
  m_taps = new (std::nothrow) TscaleTap[static_cast<std::size_t>(outW)];
  if (!m_taps) return LogErrorLoc(kTransformNoMemory, "", kModuleX, 118);
  const double r = static_cast<double>(inW) / static_cast<double>(outW);
  for (int x = 0; x < outW; ++x) {
    const double p = r * x;
    const int c = static_cast<int>(p);
    // Rounds the fraction to the nearest fifth. From 0.9 up q is 5, a phase of 1, which puts the
    // whole weight on sample c + 1 while c stays.
    const int q = static_cast<int>((p - c) * 5.0 + 0.5);
    m_taps[x].c = std::min(c, inW - 1);
    BicubicWeights(q / 5.0, m_taps[x].w);
  }
  // Makes scaleLines work out its offsets again; otherwise it would go on using those of the
  // previous table.
  m_tapOffsetsSpp = 0;
  // Every output pixel its own source pixel at weight one: the lines pass
  // as they are (the sums would give each sample back exactly).
  m_identity = inW == outW;
  for (int x = 0; x < outW && m_identity; ++x) {
    const TscaleTap& t = m_taps[x];
    m_identity = t.c == x && t.w[0] == 0 && t.w[1] == 0 && t.w[2] == 16384 && t.w[3] == 0 && t.w[4] == 0;
  }
  return 0;
}

void TscaleBCX::scaleLines(Tbuffer* in, Tbuffer* out, int lines, int spp) {
  if (!m_taps) return;
  const int inW = m_inMap.m_width;
  const int outW = m_outMap.m_width;
  if (m_identity) {
    const std::size_t bytes = static_cast<std::size_t>(outW) * spp * sizeof(unsigned short);
    for (int i = 0; i < lines; ++i)
      std::memcpy(out->data() + static_cast<std::size_t>(i) * out->bytesPerRow(),
                  in->data() + static_cast<std::size_t>(i) * in->bytesPerRow(), bytes);
    return;
  }
  // Source sample offsets of the five taps of every output pixel; outside
  // the line the edge repeats. Worked out once per table and sample count,
  // then the lines are walked row by row.
  if (m_tapOffsetsSpp != spp) {
    // For c = 0 the taps read columns 0, 0, 0, 1 and 2. Offsets count samples, not pixels, so they
    // hold for one spp only.
    m_tapOffsets.resize(static_cast<std::size_t>(outW) * 5);
    for (int x = 0; x < outW; ++x)
      for (int k = 0; k < 5; ++k)
        m_tapOffsets[static_cast<std::size_t>(x) * 5 + k] =
            static_cast<std::size_t>(std::clamp(m_taps[x].c - 2 + k, 0, inW - 1)) * spp;
    m_tapOffsetsSpp = spp;
  }
  for (int i = 0; i < lines; ++i) {
    const unsigned short* s =
        reinterpret_cast<const unsigned short*>(in->data() + static_cast<std::size_t>(i) * in->bytesPerRow());
    unsigned short* d = reinterpret_cast<unsigned short*>(out->data() + static_cast<std::size_t>(i) * out->bytesPerRow());
    const std::size_t* idx = m_tapOffsets.data();
    for (int x = 0; x < outW; ++x, idx += 5, d += spp) {
      const TscaleTap& t = m_taps[x];
      for (int c = 0; c < spp; ++c) {
        const std::int64_t sum = std::int64_t(t.w[0]) * s[idx[0] + c] + std::int64_t(t.w[1]) * s[idx[1] + c] +
                                 std::int64_t(t.w[2]) * s[idx[2] + c] + std::int64_t(t.w[3]) * s[idx[3] + c] +
                                 std::int64_t(t.w[4]) * s[idx[4] + c];
        d[c] = clampSample(sum);
      }
    }
  }
}

int TscaleBCX::scaleGray(Tbuffer* in, Tbuffer* out, int lines) {
  scaleLines(in, out, lines, 1);
  return 0;
}

int TscaleBCX::scaleColor(Tbuffer* in, Tbuffer* out, int lines) {
  scaleLines(in, out, lines, 3);
  return 0;
}

// ---------------------------------------------------------------------------
// TscaleBCY

TscaleBCY::TscaleBCY(cCollaborationDictionary* dict)
    : Tbuf5(dict),
      m_taps(nullptr),
      m_targetHeight(0),
      m_useResolution(0),
      m_resolution(0),
      m_usePercent(0),
      m_percent(100.0),
      m_minChangeTest(1),
      m_advance(nullptr) {
  WhoAmI("TscaleBCY");
}

TscaleBCY::~TscaleBCY() { freeTables(); }

void TscaleBCY::freeTables() {
  delete[] m_taps;
  delete[] m_advance;
  m_taps = nullptr;
  m_advance = nullptr;
}

// The target height and the minimum change test keep their settings.
void TscaleBCY::Reset() {
  m_usePercent = 0;
  m_percent = 100.0;
  m_useResolution = 0;
}

int TscaleBCY::preInit() {
  m_bypass = 0;
  m_active = 0;
  return 0;
}

TransformMap* TscaleBCY::getOutputMap() { return &m_outMap; }

// Decides between passing lines through and scaling. The tables come last because they need the
// new output height.
int TscaleBCY::postInit() {
  const int base = Tbuf5::postInit();
  if (base != 0) return base;
  const int inH = m_inMap.m_height;
  if (inH <= 4 || m_outMap.m_height <= 4) return LogErrorLoc(kTooSmall, "", kModuleY, 129);
  // A percentage replaces the target height: 50 percent of 3301 lines gives 1651.
  if (m_usePercent) m_targetHeight = static_cast<int>(inH * m_percent / 100.0 + 0.5);
  bool active = m_targetHeight != inH;
  if (active && m_minChangeTest && m_inMap.m_yRes > 0) {
    // The change in points, 72 to the inch: at 300 dpi, 3 lines are 0.72 points and pass through,
    // while 5 lines are 1.2 and get scaled.
    const double points = std::fabs(static_cast<double>(m_targetHeight) - inH) / m_inMap.m_yRes * 72.0;
    active = points >= 1.0;
  }
  if (m_inMap.m_format != 2 || m_inMap.m_type == 22) active = false;
  // Keeps outH - 1, the divisor in buildTables, above zero.
  if (m_targetHeight < 3) m_targetHeight = 2;
  // An explicit resolution goes into the map even when the lines pass through.
  if (m_useResolution) m_outMap.m_yRes = m_resolution;
  m_bypass = active ? 0 : 1;
  m_active = active ? 1 : 0;
  if (!active) return 0;
  // Otherwise the resolution follows the height: 3300 lines at 300 dpi brought to 1650 become 150
  // dpi.
  if (!m_useResolution)
    m_outMap.m_yRes = static_cast<int>(static_cast<double>(m_inMap.m_yRes) * m_targetHeight / inH);
  m_outMap.height(m_targetHeight);
  return buildTables();
}

int TscaleBCY::buildTables() {
  freeTables();
  const int inH = m_inMap.m_height;
  const int outH = m_outMap.m_height;
  m_taps = new (std::nothrow) TscaleTap[static_cast<std::size_t>(outH)];
  m_advance = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(outH)];
  if (!m_taps || !m_advance) {
    freeTables();
    return LogErrorLoc(kTransformNoMemory, "", kModuleY, 464);
  }
  // Ties the first output row to input row 0 and the last to inH - 1. With 9 rows in and 5 out, r
  // is 2, c runs 0, 2, 4, 6, 8 and the advances are 2, 2, 2, 2, 0.
  const double r = static_cast<double>(inH - 1) / static_cast<double>(outH - 1);
  for (int y = 0; y < outH; ++y) {
    const double p = r * y + 0.5;
    const int c = static_cast<int>(p);
    const double f = p - c;
    const int q = static_cast<int>(f * 5.0 + 0.5);
    m_taps[y].c = c;
    BicubicWeights(q / 5.0, m_taps[y].w);
  }
  // c does not fall from one row to the next, so the difference fits an unsigned type. When
  // enlarging, some advances are 0 and the same window serves several output rows.
  for (int y = 0; y + 1 < outH; ++y) m_advance[y] = static_cast<std::uint16_t>(m_taps[y + 1].c - m_taps[y].c);
  m_advance[outH - 1] = 0;
  return 0;
}

int TscaleBCY::processLine(unsigned short* out, unsigned short* l2m, unsigned short* l1m, unsigned short* l0,
                           unsigned short* l1p, unsigned short* l2p) {
  if (m_inMap.m_format != 2) return 1;
  if (m_inMap.m_samplesPerPixel == 3) return scaleColor(out, l2m, l1m, l0, l1p, l2p);
  if (m_inMap.m_samplesPerPixel == 1) return scaleGray(out, l2m, l1m, l0, l1p, l2p);
  return 1;
}

// Takes the weights for row m_linesProduced, which it reads but does not move on. Without a table,
// or for a row outside the output, it leaves out unwritten and answers an advance of 1.
int TscaleBCY::scaleRow(unsigned short* out, unsigned short* const rows[5], int samples) {
  const int y = m_linesProduced;
  if (!m_taps || y < 0 || y >= m_outMap.m_height) return 1;
  // With a neighbour row missing, the centre row is copied unfiltered; rows[2] must therefore be
  // present in either case.
  if (!rows[0] || !rows[1] || !rows[3] || !rows[4]) {
    std::memcpy(out, rows[2], static_cast<std::size_t>(samples) * sizeof(unsigned short));
  } else {
    const std::int32_t* w = m_taps[y].w;
    for (int i = 0; i < samples; ++i) {
      const std::int64_t sum = std::int64_t(w[0]) * rows[0][i] + std::int64_t(w[1]) * rows[1][i] +
                               std::int64_t(w[2]) * rows[2][i] + std::int64_t(w[3]) * rows[3][i] +
                               std::int64_t(w[4]) * rows[4][i];
      out[i] = clampSample(sum);
    }
  }
  return m_advance[y];
}

int TscaleBCY::scaleGray(unsigned short* out, unsigned short* l2m, unsigned short* l1m, unsigned short* l0,
                         unsigned short* l1p, unsigned short* l2p) {
  unsigned short* rows[5] = {l2m, l1m, l0, l1p, l2p};
  return scaleRow(out, rows, m_inMap.m_width);
}

int TscaleBCY::scaleColor(unsigned short* out, unsigned short* l2m, unsigned short* l1m, unsigned short* l0,
                          unsigned short* l1p, unsigned short* l2p) {
  unsigned short* rows[5] = {l2m, l1m, l0, l1p, l2p};
  // Channels are interleaved, so a row is filtered as three times as many independent samples.
  return scaleRow(out, rows, m_inMap.m_width * 3);
}

int TscaleBCY::postTerm() {
  freeTables();
  if (m_active) m_outMap.height(m_targetHeight);
  return Tbuf5::postTerm();
}

/*
 * Scales 16-bit lines horizontally by linear interpolation between neighbouring samples, or passes
 * them through when there is nothing to scale. postInit settles the output width and resolution
 * and has buildTables prepare a fraction and a step for each output column. getImage then pulls
 * input lines into m_buffer and hands them to scaleGray or scaleColor. Those three methods are
 * virtual, so a derived class can bring its own tables and filter and keep the rest of the flow.
 */
#include "VarnixExpress/spatial/TscaleX.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {
constexpr char kModule[] = "TscaleX";
constexpr int kTooSmall = 42;

// One line of s resampled into o: o[x] = s[p] - (s[p] - s[p+1]) * f / 65536
// (quotient truncated), p stepping by the table; the last pixel copies s[p].
void scaleLine(const unsigned short* s, unsigned short* o, int outWidth, int spp, const std::uint32_t* frac,
               const std::int32_t* steps) {
  // p counts samples, not pixels, hence the factor spp in each step. With a = 100, b = 200 and f =
  // 16384, a quarter of the way, the result is 125.
  std::size_t p = 0;
  for (int x = 0; x + 1 < outWidth; ++x) {
    const std::int64_t f = frac[x];
    for (int c = 0; c < spp; ++c) {
      const std::int64_t a = s[p + c], b = s[p + spp + c];
      o[static_cast<std::size_t>(x) * spp + c] = static_cast<unsigned short>(a - (a - b) * f / 65536);
    }
    p += static_cast<std::size_t>(steps[x]) * spp;
  }
  if (outWidth > 0)
    for (int c = 0; c < spp; ++c) o[static_cast<std::size_t>(outWidth - 1) * spp + c] = s[p + c];
}

}  // namespace

TscaleX::TscaleX(cCollaborationDictionary* dict)
    : TransformSW(dict),
      m_unused72(72),
      m_targetWidth(0),
      m_buffer(&m_inMap),
      m_fraction(nullptr),
      m_steps(nullptr),
      m_targetXRes(0),
      m_useResolution(0),
      m_usePercent(0),
      m_percent(100.0) {
  WhoAmI("TscaleX");
}

TscaleX::~TscaleX() { freeTables(); }

// Nulling the pointers allows repeated calls: buildTables starts with one, and postTerm and the
// destructor each make another.
void TscaleX::freeTables() {
  delete[] m_fraction;
  delete[] m_steps;
  m_fraction = nullptr;
  m_steps = nullptr;
}

// Leaves the target width as it was set.
void TscaleX::Reset() {
  m_useResolution = 0;
  m_usePercent = 0;
  m_percent = 100.0;
}

int TscaleX::preInit() {
  m_lineCount = 0;
  m_bypass = 0;
  return 0;
}

int TscaleX::postInit() {
  const int inW = m_inMap.m_width;
  if (inW <= 4 || m_outMap.m_width <= 4) return LogErrorLoc(kTooSmall, "", kModule, 70);
  // A percentage replaces the target width, rounded to the nearest column.
  if (m_usePercent) m_targetWidth = static_cast<int>(inW * m_percent / 100.0 + 0.5);
  bool pass = m_targetWidth == inW;
  const int type = m_inMap.m_type;
  if (!(m_inMap.m_format == 2 && type != 22 && type != 24)) pass = true;
  // Comes before the pass-through return, so an explicit resolution is recorded even for lines
  // that are not scaled.
  if (m_useResolution) m_outMap.m_xRes = m_targetXRes;
  m_bypass = pass ? 1 : 0;
  if (pass) return 0;
  // Checked only once scaling is certain; a stage that passes lines through needs no valid target.
  if (m_targetWidth <= 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 79);
  // Without an explicit resolution it follows the width: 1000 columns at 600 dpi brought to 500
  // become 300 dpi.
  if (!m_useResolution)
    m_outMap.m_xRes = static_cast<int>(static_cast<float>(m_outMap.m_xRes) * static_cast<float>(m_targetWidth) /
                                       static_cast<float>(inW));
  m_outMap.width(m_targetWidth);
  m_active = 1;
  // Must follow the new output width, from which the tables get their length.
  return buildTables();
}

int TscaleX::buildTables() {
  freeTables();
  const int inW = m_inMap.m_width;
  const int outW = m_outMap.m_width;
  // The source distance between output columns in 16.16 fixed point. Using inW - 1 keeps p + 1
  // inside the line when scaleLine reads the right-hand neighbour. With 6 columns in and 4 out,
  // the step is 81920, or 1.25 columns.
  const std::uint64_t step = (static_cast<std::uint64_t>(inW - 1) * 65536u) / static_cast<std::uint64_t>(outW);
  m_fraction = new (std::nothrow) std::uint32_t[static_cast<std::size_t>(outW)];
  m_steps = new (std::nothrow) std::int32_t[static_cast<std::size_t>(outW)];
  if (!m_fraction || !m_steps) {
    freeTables();
    return LogErrorLoc(kTransformNoMemory, "", kModule, 98);
  }
  std::uint64_t a = 0;
  for (int x = 0; x < outW; ++x) {
    m_fraction[x] = static_cast<std::uint32_t>(a);
    a += step;
    // The whole part moves the source position and the remainder becomes the next fraction. In the
    // 6 to 4 case the fractions are 0, 16384, 32768 and 49152, and the first three steps are 1.
    m_steps[x] = static_cast<std::int32_t>(a >> 16);
    a &= 65535u;
  }
  return 0;
}

int TscaleX::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) {
    const int r = Transform::getImage(lines, out);
    if (r == 0) m_lineCount += *lines;
    return r;
  }
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, 116);
  *lines = std::min(*lines, out->lines());
  // Keeps at least one row in the buffer, even for a request of zero lines.
  if (!m_buffer.resize(std::max(*lines, 1))) return LogErrorLoc(kTransformNoMemory, "", kModule, 118);
  // lines goes in as the number wanted and comes back as the number delivered, which is what gets
  // scaled and counted below.
  const int r = Transform::getImage(lines, &m_buffer);
  if (r != 0) return r;
  if (m_inMap.m_format == 2 && *lines > 0) {
    if (m_inMap.m_samplesPerPixel == 3) scaleColor(&m_buffer, out, *lines);
    else if (m_inMap.m_samplesPerPixel == 1) scaleGray(&m_buffer, out, *lines);
  }
  m_lineCount += *lines;
  return 0;
}

int TscaleX::scaleGray(Tbuffer* in, Tbuffer* out, int lines) {
  if (!m_fraction) return 0;
  for (int i = 0; i < lines; ++i)
    scaleLine(reinterpret_cast<const unsigned short*>(in->data() + static_cast<std::size_t>(i) * in->bytesPerRow()),
              reinterpret_cast<unsigned short*>(out->data() + static_cast<std::size_t>(i) * out->bytesPerRow()),
              m_outMap.m_width, 1, m_fraction, m_steps);
  return 0;
}

int TscaleX::scaleColor(Tbuffer* in, Tbuffer* out, int lines) {
  if (!m_fraction) return 0;
  for (int i = 0; i < lines; ++i)
    scaleLine(reinterpret_cast<const unsigned short*>(in->data() + static_cast<std::size_t>(i) * in->bytesPerRow()),
              reinterpret_cast<unsigned short*>(out->data() + static_cast<std::size_t>(i) * out->bytesPerRow()),
              m_outMap.m_width, 3, m_fraction, m_steps);
  return 0;
}

// Setting the bypass keeps a later getImage away from the freed tables; preInit clears it for the
// next run.
int TscaleX::postTerm() {
  m_buffer.resize(0);
  freeTables();
  m_bypass = 1;
  return 0;
}

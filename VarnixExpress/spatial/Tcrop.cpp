/*
 * Cuts a rectangle out of an image that streams through in lines, and fills with white where the
 * rectangle reaches below or to the right of the input. The rectangle is set before postInit,
 * which takes the output size from it. getImage then drops the lines above it and copies the
 * wanted columns of each further line, with two counters carrying the position from call to call.
 */
#include "VarnixExpress/spatial/Tcrop.h"

#include <algorithm>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/transform/TmemCopy.h"

namespace {
constexpr char kModule[] = "Tcrop";
constexpr int kTooSmall = 42;
}  // namespace

Tcrop::Tcrop(cCollaborationDictionary* dict)
    : TransformSW(dict), m_cropOn(0), m_linesIn(0), m_linesOut(0), m_cropHeight(0), m_cropWidth(0), m_buffer(&m_inMap) {
  WhoAmI("Tcrop");
  m_active = 1;
  m_bypass = 0;
}

Tcrop::~Tcrop() = default;

void Tcrop::crop(TimRect const& rect) { m_rect = rect; }

// Maps x linearly from a0..a1 to b0..b1, where either range may run downwards. Values outside end
// at the nearer limit, and halves round away from zero: 3 in 0..10 maps to 2 in 0..5, and to -2 in
// 0..-5.
int Tcrop::convRange(int x, int a0, int a1, int b0, int b1) {
  if (a0 == a1) return b1;
  const int lo = std::min(a0, a1), hi = std::max(a0, a1);
  if (x <= lo) return lo == a0 ? b0 : b1;
  if (x >= hi) return hi == a1 ? b1 : b0;
  const double v = b0 + (static_cast<double>(x) - a0) * (static_cast<double>(b1) - b0) / (static_cast<double>(a1) - a0);
  return v < 0 ? -static_cast<int>(-v + 0.5) : static_cast<int>(v + 0.5);
}

int Tcrop::preInit() {
  m_linesIn = 0;
  m_linesOut = 0;
  m_bypass = 0;
  return 0;
}

int Tcrop::postInit() {
  // This holds for runs without cropping too, as it comes before the m_cropOn test.
  if (m_inMap.m_width <= 4 || m_outMap.m_width <= 4 || m_inMap.m_height <= 4 || m_outMap.m_height <= 4)
    return LogErrorLoc(kTooSmall, "", kModule, 71);
  if (!m_cropOn) {
    m_bypass = 1;
    return 0;
  }
  m_rect.Resolution(static_cast<double>(m_inMap.m_xRes));
  m_cropWidth = m_rect.right - m_rect.left;
  m_cropHeight = m_rect.bottom - m_rect.top;
  // An empty rectangle would make an image without pixels.
  if (m_cropWidth <= 0 || m_cropHeight <= 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 80);
  m_outMap.width(m_cropWidth);
  m_outMap.height(m_cropHeight);
  return 0;
}

int Tcrop::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, 88);
  int want = std::min(*lines, out->lines());
  // At least one line is kept even for a request of zero, because the skipping loop below reads
  // into this buffer.
  if (!m_buffer.resize(std::max(want, 1))) return LogErrorLoc(kTransformNoMemory, "", kModule, 90);

  // Drop the lines above the rectangle.
  while (m_linesIn < m_rect.top) {
    // Skips in batches of the buffer size: a top of 25 with a 10-line buffer takes 10, 10 and 5.
    int n = std::min(m_rect.top - m_linesIn, m_buffer.lines());
    const int r = Transform::getImage(&n, &m_buffer);
    if (r != 0) return r;
    // Without this exit an input that has ended would keep the loop running forever.
    if (n <= 0) break;
    m_linesIn += n;
  }

  want = std::min(want, m_outMap.m_height - m_linesOut);
  if (want <= 0) {
    *lines = 0;
    return 0;
  }
  int got = want;
  if (m_linesIn < m_inMap.m_height) {
    const int r = Transform::getImage(&got, &m_buffer);
    if (r != 0) return r;
    if (got < 0) got = 0;
  } else {
    got = 0;
  }

  const int bpp = m_inMap.m_bytesPerPixel;
  const int x0 = std::max(m_rect.left, 0);
  const int x1 = std::min(m_rect.right, m_inMap.m_width);
  const std::size_t bytes = x1 > x0 ? static_cast<std::size_t>(x1 - x0) * bpp : 0;
  // The smaller of the two row sizes bounds each write, so no row runs into the next one.
  const std::size_t outRow =
      static_cast<std::size_t>(std::max(0, std::min(m_outMap.m_bytesPerRow, out->bytesPerRow())));
  const bool padded = m_rect.right > m_inMap.m_width || m_rect.left < 0;
  for (int i = 0; i < want; ++i) {
    unsigned char* o = out->data() + static_cast<std::size_t>(i) * out->bytesPerRow();
    if (i < got && m_linesIn < m_inMap.m_height) {
      // White goes in first and the pixels over it. With left 90, right 120 and an input width of
      // 100, ten pixels are copied and twenty stay white.
      if (padded || bytes == 0) std::memset(o, 255, outRow);
      if (bytes > 0)
        TmemCopy(m_buffer.data() + static_cast<std::size_t>(i) * m_buffer.bytesPerRow() + static_cast<std::size_t>(x0) * bpp,
                 o, std::min(bytes, outRow));
    } else {
      // Below the image (or past an input that ended early): white.
      std::memset(o, 255, outRow);
    }
    // Advances for white rows as well, so it can pass the input height; from then on nothing more
    // is pulled.
    ++m_linesIn;
    ++m_linesOut;
  }
  *lines = want;
  return 0;
}

int Tcrop::postTerm() {
  if (m_cropOn) {
    // The size worked out in postInit is set again, so the output map leaves the run with the
    // cropped dimensions.
    m_outMap.width(m_cropWidth);
    m_outMap.height(m_cropHeight);
  }
  m_buffer.resize(0);
  return 0;
}

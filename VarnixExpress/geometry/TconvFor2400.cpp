/*
 * Pulls lines one at a time from the input stage into a private line buffer and writes a
 * horizontally smoothed copy to the caller's buffer. The mode read in setDefaults must be in place
 * before postInit, which uses it with the input layout to choose between filtering and bypass.
 * While filtering, getImage passes each line to processLine, which picks a kernel by mode and by
 * samples per pixel; all four filters share one template.
 */
#include "VarnixExpress/geometry/TconvFor2400.h"

#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "TconvFor2400";

// Bytes from one line of `b` to the next: a buffer lying over outside
// memory carries no row length of its own, its lines are the map's.
inline std::size_t strideOf(const Tbuffer* b, int mapBytesPerRow) {
  return static_cast<std::size_t>(b->bytesPerRow() > 0 ? b->bytesPerRow() : mapBytesPerRow);
}

// The kernels have negative outer taps, so a sum can leave the 16-bit range at sharp edges; a
// plain cast would wrap dark to bright.
inline unsigned short clamp16(int v) { return static_cast<unsigned short>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// Two sensors: kernel (-1, 2, 6, 2, -1) / 8.
struct TwoSensor {
  static constexpr int kBorder = 2;
  // c is the number of samples per pixel, so each tap reads the same channel of a neighbouring
  // pixel. The weights add up to 8, which keeps flat areas unchanged. Columns alternating 100 and
  // 200 both become 150: (300 + 400) * 2 - 200 = 1200, and 1200 >> 3 = 150.
  static int apply(const unsigned short* p, int c) {
    const int x = p[0];
    return ((3 * x + p[-c] + p[c]) * 2 - p[-2 * c] - p[2 * c]) >> 3;
  }
};

// Four sensors: kernel (-1, 1, 1, 1, 4, 1, 1, 1, -1) / 8.
struct FourSensor {
  static constexpr int kBorder = 4;
  // Reads four pixels to either side, so the caller must keep p at least kBorder pixels from both
  // line ends. The weights again add up to 8.
  static int apply(const unsigned short* p, int c) {
    return (4 * p[0] + p[-c] + p[c] + p[-2 * c] + p[2 * c] + p[-3 * c] + p[3 * c] - p[-4 * c] - p[4 * c]) >> 3;
  }
};

// Copies the border pixels and every sample past the first `filtered` of a
// pixel; filters the rest. A line of at most twice the border is copied.
template <class Kernel>
void filterLine(unsigned short* out, const unsigned short* in, int width, int samples, int filtered) {
  if (width <= 0 || samples <= 0) return;
  const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(samples);
  // With kBorder 2, a width of 4 has no pixel with a full set of neighbours, while a width of 5
  // filters only pixel 2.
  if (width <= 2 * Kernel::kBorder) {
    std::memmove(out, in, total * sizeof(unsigned short));
    return;
  }
  // From here on, out and in must be separate lines: memcpy forbids overlap, and filtering in
  // place would feed already filtered pixels into the next ones.
  const std::size_t border = static_cast<std::size_t>(Kernel::kBorder) * samples;
  std::memcpy(out, in, border * sizeof(unsigned short));
  std::memcpy(out + total - border, in + total - border, border * sizeof(unsigned short));
  // Keeps the sample loop inside the pixel when fewer samples exist than the filter asks for.
  if (filtered > samples) filtered = samples;
  for (int p = Kernel::kBorder; p < width - Kernel::kBorder; ++p) {
    const std::size_t base = static_cast<std::size_t>(p) * samples;
    for (int s = 0; s < filtered; ++s) out[base + s] = clamp16(Kernel::apply(in + base + s, samples));
    for (int s = filtered; s < samples; ++s) out[base + s] = in[base + s];
  }
}

}  // namespace

TconvFor2400::TconvFor2400(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict), m_lineBuffer(new Tbuffer(&m_inMap)), m_imageIndex(imageIndex), m_mode(0) {
  WhoAmI("TconvFor2400");
}

TconvFor2400::~TconvFor2400() { delete m_lineBuffer; }

int TconvFor2400::setDefaults(IM_PIPELINE_TASK) {
  // Replaces any mode set earlier through mode(int).
  m_mode = static_cast<std::int32_t>(CoGetValue(CM_HIRES_FILTER_MODE, m_imageIndex));
  return 0;
}

int TconvFor2400::postInit() {
  const int type = m_inMap.m_type;
  // Format 2 also carries 1-, 4- and 8-bit layouts; only 16-bit samples are
  // filtered.
  const bool filters =
      m_mode != 0 && m_inMap.m_format == 2 && type != 22 && type != 24 && m_inMap.m_bytesPerSample == 2;
  // getImage tests m_bypass before anything else, so the line buffer is needed, and allocated,
  // only when filtering.
  m_bypass = filters ? 0 : 1;
  m_active = filters ? 1 : 0;
  m_lineCount = 0;
  if (!filters) return 0;
  if (!m_lineBuffer->resize(1)) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  return 0;
}

int TconvFor2400::postTerm() {
  // Gives up the line's storage but keeps the Tbuffer object, which a later postInit can size
  // again; the destructor deletes it.
  m_lineBuffer->resize(0);
  return 0;
}

int TconvFor2400::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out || !m_input) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  int wanted = *lines;
  // Never write past the caller's buffer.
  if (wanted > out->lines()) wanted = out->lines();
  const std::size_t stride = strideOf(out, m_outMap.m_bytesPerRow);
  int produced = 0;
  for (int i = 0; i < wanted; ++i) {
    // Reset for every line because the input writes the number of lines it delivered back into it.
    int one = 1;
    const int r = m_input->getImage(&one, m_lineBuffer);
    if (r != 0) {
      *lines = produced;
      return r;
    }
    // The end of the input is not an error: the call returns 0 and *lines holds the smaller count.
    if (one <= 0) break;
    auto* dst = reinterpret_cast<unsigned short*>(out->data() + stride * static_cast<std::size_t>(i));
    auto* src = reinterpret_cast<unsigned short*>(m_lineBuffer->data());
    const int p = processLine(dst, src);
    ++produced;
    if (p != 0) {
      *lines = produced;
      return p;
    }
  }
  m_lineCount += produced;
  *lines = produced;
  return 0;
}

int TconvFor2400::processLine(unsigned short* out, unsigned short* in) {
  if (m_inMap.m_format != 2) return 0;
  const int samples = m_inMap.m_samplesPerPixel;
  const int width = m_inMap.m_width;
  // With four samples per pixel the first three are filtered and the fourth is copied; with two,
  // only the first is filtered.
  const bool colour = samples >= 3;
  switch (m_mode) {
    case 1: colour ? convColor2CCD(out, in, width, samples) : convGray2CCD(out, in, width, samples); break;
    case 2: colour ? convColor4CCD(out, in, width, samples) : convGray4CCD(out, in, width, samples); break;
    default:
      // A mode this stage does not know: the line passes unchanged.
      if (width > 0 && samples > 0)
        std::memmove(out, in, static_cast<std::size_t>(width) * samples * sizeof(unsigned short));
      break;
  }
  return 0;
}

void TconvFor2400::convGray2CCD(unsigned short* out, const unsigned short* in, int width, int samples) {
  filterLine<TwoSensor>(out, in, width, samples, 1);
}

void TconvFor2400::convColor2CCD(unsigned short* out, const unsigned short* in, int width, int samples) {
  filterLine<TwoSensor>(out, in, width, samples, 3);
}

void TconvFor2400::convGray4CCD(unsigned short* out, const unsigned short* in, int width, int samples) {
  filterLine<FourSensor>(out, in, width, samples, 1);
}

void TconvFor2400::convColor4CCD(unsigned short* out, const unsigned short* in, int width, int samples) {
  filterLine<FourSensor>(out, in, width, samples, 3);
}

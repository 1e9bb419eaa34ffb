#include "VarnixExpress/geometry/Tmirror.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "VarnixExpress/transform/PixelRecords.h"

namespace {

// Bytes from one line of `b` to the next: a buffer lying over outside
// memory carries no row length of its own, its lines are the map's.
inline std::size_t strideOf(const Tbuffer* b, int mapBytesPerRow) {
  return static_cast<std::size_t>(b->bytesPerRow() > 0 ? b->bytesPerRow() : mapBytesPerRow);
}

// Bit order of every byte value reversed.
constexpr std::array<unsigned char, 256> makeBitReverse() {
  std::array<unsigned char, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= 0x80 >> b;
    t[static_cast<std::size_t>(v)] = static_cast<unsigned char>(r);
  }
  return t;
}
constexpr std::array<unsigned char, 256> kBitReverse = makeBitReverse();

}  // namespace

Tmirror::Tmirror(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict), m_imageIndex(imageIndex), m_mirrorOn(0) {
  WhoAmI("Tmirror");
}

Tmirror::~Tmirror() = default;

int Tmirror::preInit() {
  m_active = m_mirrorOn;
  m_bypass = m_mirrorOn ? 0 : 1;
  return 0;
}

int Tmirror::postInit() {
  m_lineCount = 0;
  return 0;
}

int Tmirror::postTerm() { return 0; }

int Tmirror::postGetImage(int* lines, Tbuffer* buffer) {
  if (!m_active || !buffer || !lines || *lines <= 0 || !buffer->data()) return 0;
  const int type = m_inMap.m_type;
  const int width = m_inMap.m_width;
  const int samples = m_inMap.m_samplesPerPixel;
  const std::size_t stride = strideOf(buffer, m_inMap.m_bytesPerRow);
  const int count = std::min(*lines, buffer->lines());
  for (int i = 0; i < count; ++i) {
    unsigned char* row = buffer->data() + stride * static_cast<std::size_t>(i);
    if (type == 22 || type == 24) {
      mirrorBits(row, width);
    } else if (m_inMap.m_format == 2 && m_inMap.m_bytesPerSample == 2 && (samples == 3 || samples == 1)) {
      mirror16(reinterpret_cast<std::uint16_t*>(row), width, samples);
    }
  }
  m_lineCount += count;
  return 0;
}

int Tmirror::getPixel(Tpixel& pixel) {
  if (!m_input) return 0;
  if (!m_active || pixel.x < 0) return m_input->getPixel(pixel);
  const int x = pixel.x;
  const int orientation = static_cast<int>(CoGetValue(CM_ORIENTATION, m_imageIndex));
  const int extent = (orientation == 1 || orientation == 3) ? m_inMap.m_height : m_inMap.m_width;
  // Pixel x of a mirrored line is pixel extent - 1 - x of the input line.
  pixel.x = extent - 1 - x;
  const int r = m_input->getPixel(pixel);
  pixel.x = x;
  return r;
}

void Tmirror::mirrorBits(unsigned char* row, int width) {
  if (width <= 0) return;
  const int bytes = (width + 7) / 8;
  const int pad = bytes * 8 - width;
  const unsigned char padMask = static_cast<unsigned char>((1u << pad) - 1u);
  const unsigned char padBits = static_cast<unsigned char>(row[bytes - 1] & padMask);
  std::reverse(row, row + bytes);
  for (int i = 0; i < bytes; ++i) row[i] = kBitReverse[row[i]];
  if (pad == 0) return;
  // The reversed line starts with the padding bits: move the pixels back to
  // the start and put the padding at the end again.
  for (int i = 0; i < bytes - 1; ++i) row[i] = static_cast<unsigned char>((row[i] << pad) | (row[i + 1] >> (8 - pad)));
  row[bytes - 1] = static_cast<unsigned char>(((row[bytes - 1] << pad) & ~padMask) | padBits);
}

void Tmirror::mirror16(std::uint16_t* row, int width, int samples) {
  for (int a = 0, b = width - 1; a < b; ++a, --b) {
    std::uint16_t* pa = row + static_cast<std::size_t>(a) * samples;
    std::uint16_t* pb = row + static_cast<std::size_t>(b) * samples;
    for (int s = 0; s < samples; ++s) std::swap(pa[s], pb[s]);
  }
}

#include "VarnixExpress/transform/Tbuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kDefaultByteLimit = std::size_t{1} << 40;
std::atomic<std::size_t> g_byteLimit{kDefaultByteLimit};

int clampInto(int v, int count) {
  if (v > count - 1) v = count - 1;
  if (v < 0) v = 0;
  return v;
}

}  // namespace

Tbuffer::Tbuffer(TransformMap* map)
    : m_map(map), m_data(nullptr), m_external(0), m_lines(0), m_bytesPerRow(0) {}

Tbuffer::Tbuffer(TransformMap* map, int lines, unsigned char* data)
    : m_map(map), m_data(data), m_external(1), m_lines(lines), m_bytesPerRow(0) {}

Tbuffer::~Tbuffer() { release(); }

void Tbuffer::release() {
  if (!m_external) std::free(m_data);
  m_data = nullptr;
}

void Tbuffer::setByteLimit(std::size_t bytes) { g_byteLimit = bytes ? bytes : kDefaultByteLimit; }

std::size_t Tbuffer::byteLimit() { return g_byteLimit; }

bool Tbuffer::byteSize(int lines, int bytesPerRow, int extra, std::size_t* bytes) {
  if (lines < 0 || bytesPerRow < 0 || extra < 0) return false;
  std::size_t area = 0;
  std::size_t total = 0;
  if (__builtin_mul_overflow(static_cast<std::size_t>(lines), static_cast<std::size_t>(bytesPerRow), &area))
    return false;
  if (__builtin_add_overflow(area, static_cast<std::size_t>(extra), &total)) return false;
  if (total > g_byteLimit) return false;
  if (bytes) *bytes = total;
  return true;
}

bool Tbuffer::resize(int lines, int extra) {
  const int bpr = m_map ? m_map->m_bytesPerRow : 0;
  // Already that size: keep it (the extra area must be at least as large,
  // so that nobody writes past an allocation made for fewer extra bytes).
  if (m_data && lines == m_lines && bpr == m_bytesPerRow && extra >= 0 &&
      static_cast<std::size_t>(extra) <= m_extra)
    return true;
  if (lines < 0 || m_external) return false;
  release();
  m_lines = 0;
  m_bytesPerRow = 0;
  m_extra = 0;
  if (lines == 0) return true;
  if (!m_map) return false;
  std::size_t bytes = 0;
  if (!byteSize(lines, bpr, extra, &bytes)) return false;
  // A map of zero width still gets a (one-byte) block, so that a sized
  // buffer always has data.
  auto* p = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  if (!p) return false;
  std::memset(p, 0xFF, bytes - static_cast<std::size_t>(extra));
  m_data = p;
  m_lines = lines;
  m_bytesPerRow = bpr;
  m_extra = static_cast<std::size_t>(extra);
  return true;
}

std::size_t Tbuffer::rowStride() const {
  // A buffer over outside memory records no row length of its own: its
  // lines lie at the map's row distance.
  const int bpr = m_bytesPerRow ? m_bytesPerRow : (m_map ? m_map->m_bytesPerRow : 0);
  return bpr > 0 ? static_cast<std::size_t>(bpr) : 0;
}

std::uint16_t* Tbuffer::buf16(int x, int y) const {
  if (!m_data || !m_map) return nullptr;
  x = clampInto(x, m_map->m_width);
  y = clampInto(y, m_lines);
  const std::size_t bpp = m_map->m_bytesPerPixel > 0 ? static_cast<std::size_t>(m_map->m_bytesPerPixel) : 0;
  return reinterpret_cast<std::uint16_t*>(m_data + static_cast<std::size_t>(y) * rowStride() +
                                          static_cast<std::size_t>(x) * bpp);
}

unsigned char* Tbuffer::buf8(int x, int y) const {
  if (!m_data || !m_map) return nullptr;
  x = clampInto(x, m_map->m_width);
  y = clampInto(y, m_lines);
  const int t = static_cast<int>(m_map->m_type);
  std::size_t offset;
  if (t >= 22 && t <= 25) {
    offset = static_cast<std::size_t>(x / 8);  // eight pixels per byte
  } else if (t == 14 || t == 15) {
    offset = static_cast<std::size_t>(x / 2);  // two pixels per byte
  } else {
    const std::size_t bpp = m_map->m_bytesPerPixel > 0 ? static_cast<std::size_t>(m_map->m_bytesPerPixel) : 0;
    offset = static_cast<std::size_t>(x) * bpp;
  }
  return m_data + static_cast<std::size_t>(y) * rowStride() + offset;
}

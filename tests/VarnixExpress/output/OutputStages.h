// Test helpers for the output stages: a head that delivers rows given byte
// for byte, and a single-stage driver that pulls one block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/PixelRecords.h"
#include "VarnixExpress/transform/Transform.h"

namespace vxout {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes of 16-bit samples.
inline Bytes le16(std::initializer_list<unsigned> samples) {
  Bytes b;
  for (unsigned s : samples) {
    const std::uint16_t v = static_cast<std::uint16_t>(s);
    std::uint8_t raw[2];
    std::memcpy(raw, &v, 2);
    b.push_back(raw[0]);
    b.push_back(raw[1]);
  }
  return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// A head delivering the given rows (each the map's bytes per row).
class RowSource : public Tsource {
 public:
  RowSource(cCollaborationDictionary* dict, int type, int width, std::vector<Bytes> rows, int format = 2,
            IM_RESLEVEL level = FullRes)
      : Tsource(dict), m_rows(std::move(rows)) {
    WhoAmI("RowSource");
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(format);
    m_outMap.type(static_cast<IMAGE_TYPE>(type));
    m_outMap.width(width);
    m_outMap.height(static_cast<int>(m_rows.size()));
    m_outMap.m_xRes = m_outMap.m_yRes = 300;
    m_outMap.m_resLevel = level;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0 || !buffer) return kTransformBadArgument;
    if (failCode) return failCode;
    int n = *lines;
    if (n > static_cast<int>(m_rows.size()) - m_next) n = static_cast<int>(m_rows.size()) - m_next;
    if (n > buffer->lines()) n = buffer->lines();
    for (int i = 0; i < n; ++i) {
      const Bytes& r = m_rows[static_cast<std::size_t>(m_next + i)];
      std::memcpy(buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow(), r.data(),
                  std::min<std::size_t>(r.size(), static_cast<std::size_t>(buffer->bytesPerRow())));
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  int postInit() override {
    m_next = 0;
    return 0;
  }
  // Answers the pixel query with `pixel` (source and result samples).
  int getPixel(Tpixel& p) override {
    for (int c = 0; c < 3; ++c) p.source[c] = p.result[c] = pixel[c];
    return pixelAnswer;
  }
  int failCode = 0;
  std::uint16_t pixel[3] = {0, 0, 0};
  int pixelAnswer = 1;

 private:
  std::vector<Bytes> m_rows;
  int m_next = 0;
};

// Pulls `lines` lines from an initialised stage into a buffer sized on its
// output map and prefilled with 0xEE (so untouched bytes show). Returns the
// stage's answer; `out` gets lines x bytes per row.
inline int pullBlock(Transform* stage, int lines, Bytes* out, int* delivered = nullptr) {
  Tbuffer buffer(stage->getOutputMap());
  if (!buffer.resize(lines)) return -1;
  std::memset(buffer.data(), 0xEE, static_cast<std::size_t>(lines) * buffer.bytesPerRow());
  int n = lines;
  const int r = stage->getImage(&n, &buffer);
  if (delivered) *delivered = n;
  if (out) out->assign(buffer.data(), buffer.data() + static_cast<std::size_t>(lines) * buffer.bytesPerRow());
  return r;
}

inline std::string hex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// FNV-1a over bytes: golden hashes of small outputs.
inline std::uint64_t fnv1a(const Bytes& b) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t c : b) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace vxout

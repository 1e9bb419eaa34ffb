// Stages and beds for the tests of the facade and the page-analysis stage:
// a head that serves a stored 16-bit image (RGB or gray) in strips, and a
// 75-dpi painted bed blown up to 300 dpi, so that the facade's scaling
// gives back the painted bed pixel for pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/transform/Transform.h"

namespace dravik_test {

// 16-bit samples of `factor` × `factor` copies of every pixel (v × 257).
inline std::vector<std::uint16_t> BlowUp(const std::vector<unsigned char>& rgb, int width, int height, int factor,
                                         int samples = 3) {
  std::vector<std::uint16_t> out(static_cast<std::size_t>(width) * factor * height * factor * samples);
  const std::size_t outWidth = static_cast<std::size_t>(width) * factor;
  for (int y = 0; y < height * factor; ++y)
    for (std::size_t x = 0; x < outWidth; ++x) {
      const unsigned char* p = &rgb[(static_cast<std::size_t>(y / factor) * width + x / factor) * 3];
      std::uint16_t* q = &out[(static_cast<std::size_t>(y) * outWidth + x) * samples];
      if (samples == 1)
        q[0] = static_cast<std::uint16_t>((p[0] + p[1] + p[2]) / 3 * 257);
      else
        for (int c = 0; c < 3; ++c) q[c] = static_cast<std::uint16_t>(p[c] * 257);
    }
  return out;
}

// A head serving a stored image: type 9 (16-bit RGB), 18 (16-bit gray) or
// any other type for the pass-through tests. `announced` is the height
// shown before the pull; the stored lines are delivered.
class StoredImageSource : public Tsource {
 public:
  StoredImageSource(cCollaborationDictionary* dict, std::vector<std::uint16_t> samples, int type, int width, int lines,
                    int resolution, int announced = -1)
      : Tsource(dict),
        m_samples(std::move(samples)),
        m_type(type),
        m_width(width),
        m_lines(lines),
        m_res(resolution),
        m_announced(announced < 0 ? lines : announced) {
    WhoAmI("StoredImage");
  }
  int postInit() override {
    // 16-bit working format for the analysed types, bytes for the others.
    m_outMap.format(static_cast<IMAGE_FORMAT>(m_type == 9 || m_type == 18 ? 2 : 1));
    m_outMap.type(static_cast<IMAGE_TYPE>(m_type));
    m_outMap.width(m_width);
    m_outMap.height(m_announced);
    m_outMap.m_xRes = m_outMap.m_yRes = m_res;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0 || !buffer) return kTransformBadArgument;
    int n = std::min({*lines, m_lines - m_next, buffer->lines()});
    if (n < 0) n = 0;
    const std::size_t rowBytes = static_cast<std::size_t>(m_outMap.m_bytesPerRow);
    const std::size_t stride = buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow()) : rowBytes;
    const std::size_t have = m_samples.size() * 2;
    for (int i = 0; i < n; ++i) {
      const std::size_t at = static_cast<std::size_t>(m_next + i) * rowBytes;
      unsigned char* dst = buffer->data() + i * stride;
      std::memset(dst, 0, rowBytes);
      if (at < have)
        std::memcpy(dst, reinterpret_cast<const unsigned char*>(m_samples.data()) + at, std::min(rowBytes, have - at));
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  int preTerm() override {
    m_outMap.height(m_next);
    return 0;
  }

 private:
  std::vector<std::uint16_t> m_samples;
  int m_type, m_width, m_lines, m_res, m_announced;
  int m_next = 0;
};

}  // namespace dravik_test

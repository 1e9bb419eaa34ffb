// Small fixtures shared by the tone stage tests: 16-bit line blocks with
// chosen samples, a head stage that answers pixel queries, and a tail that
// answers palette requests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/transform/PixelRecords.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"
#include "VarnixExpress/transform/TransformMap.h"

namespace tonetest {

// A 16-bit map: RGB (type 9) for three samples, gray (type 18) for one.
inline TransformMap map16(int samples, int width, int height) {
  TransformMap m;
  m.m_format = static_cast<IMAGE_FORMAT>(2);
  m.type(static_cast<IMAGE_TYPE>(samples == 1 ? 18 : 9));
  m.width(width);
  m.height(height);
  return m;
}

// A block of 16-bit lines filled with the given samples (row after row).
struct Lines {
  TransformMap map;
  Tbuffer buffer;
  Lines(int samples, int width, int lineCount, const std::vector<std::uint16_t>& values)
      : map(map16(samples, width, lineCount)), buffer(&map) {
    buffer.resize(lineCount);
    std::memset(buffer.data(), 0, static_cast<std::size_t>(lineCount) * map.m_bytesPerRow);
    std::memcpy(buffer.data(), values.data(),
                std::min(values.size() * 2, static_cast<std::size_t>(lineCount) * map.m_bytesPerRow));
  }
  std::vector<std::uint16_t> samples() const {
    const std::size_t n = static_cast<std::size_t>(buffer.lines()) * map.m_bytesPerRow / 2;
    std::vector<std::uint16_t> out(n);
    std::memcpy(out.data(), buffer.data(), n * 2);
    return out;
  }
};

// Gives a stage the layout of its lines, as its init would.
inline void setLayout(Transform& stage, const TransformMap& map) {
  stage.m_inMap = map;
  stage.m_outMap = map;
}

// A head that answers every pixel query with fixed result samples.
class PixelHead : public TransformSW {
 public:
  explicit PixelHead(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("PixelHead"); }
  std::uint16_t value[3] = {0, 0, 0};
  int answer = 1;
  int getPixel(Tpixel& p) override {
    for (int i = 0; i < 3; ++i) p.result[i] = value[i];
    return answer;
  }
};

// A tail that hands out its own palette and keeps the last one put to it.
class PaletteTail : public TransformSW {
 public:
  explicit PaletteTail(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("PaletteTail"); }
  Tpalette palette{};
  Tpalette received{};
  int putCalls = 0;
  int failGet = 0;
  int getAnimTable(Tpalette** t) override {
    if (failGet) return failGet;
    if (t) *t = &palette;
    return 0;
  }
  int putAnimTable(Tpalette* t) override {
    ++putCalls;
    if (t) received = *t;
    return 0;
  }
};

}  // namespace tonetest

// Small helpers shared by the neighbourhood stages of this folder.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/TransformMap.h"

namespace vxsharpen {

// A numeric bus value keeps its 32-bit meaning.
inline std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF)); }

inline int clamp16(int v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); }

// The 16-bit working format with 16-bit containers. Format 2 alone is not
// enough: it also leaves 4-bit, indexed and 4 x 8-bit layouts standing, whose
// rows are far shorter than a filter reading 16-bit samples would walk.
inline bool isWorking16(const TransformMap& m) {
  const int t = static_cast<int>(m.m_type);
  return static_cast<int>(m.m_format) == 2 && t != 22 && t != 24 && m.m_bytesPerSample == 2 && m.m_bitsPerPixel > 1;
}

}  // namespace vxsharpen

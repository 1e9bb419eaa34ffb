// Small helpers shared by the attribute objects: bus values as 32-bit
// numbers and 16.16 fixed point, and clamps.
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"

namespace vxattr {

// What CM_IMAGE_ID_LIST carries the address of: the ids of every image of
// the image database, ascending.
using ImageIdList = std::vector<std::int32_t>;

// A numeric bus value keeps its 32-bit meaning.
inline std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
inline double fixed(CoValue v) { return FixToDouble(low32(v)); }
inline CoValue toBus(double d) { return static_cast<CoValue>(DoubleToFix(d)); }
inline std::uint8_t flag(CoValue v) { return v != 0 ? 1 : 0; }

template <typename T>
inline T clampTo(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace vxattr

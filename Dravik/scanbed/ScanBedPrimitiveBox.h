// The bounding box of one primitive or of a cluster grown from several, for
// the solid and non-solid clustering steps.
#pragma once

#include <algorithm>

#include "Dravik/scanbed/ScanBedRecords.h"

namespace scanbed_detail {

struct PrimitiveBox {
  int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  static PrimitiveBox Of(const RegionPrimitive* p) { return {p->xMin, p->xMax, p->yMin, p->yMax}; }
  void Grow(const RegionPrimitive* p) {
    xMin = std::min(xMin, p->xMin);
    xMax = std::max(xMax, p->xMax);
    yMin = std::min(yMin, p->yMin);
    yMax = std::max(yMax, p->yMax);
  }
  // The box widened by `m` on every side, kept inside a width × height bed.
  PrimitiveBox Widened(int m, int width, int height) const {
    return {std::max(xMin - m, 0), std::min(xMax + m, width), std::max(yMin - m, 0),
            std::min(yMax + m, height)};
  }
};

}  // namespace scanbed_detail

// Records that travel through a chain outside the line buffers: the pixel
// query (one pixel's samples asked of the chain, for the colour picker) and
// the palette animation table of indexed images.
#pragma once

#include <cstddef>
#include <cstdint>

// One pixel asked of a chain. The head fills the source samples and the
// result samples; every stage on the way back maps the result samples as it
// maps its lines.
struct Tpixel {
  std::int32_t x;  // column of the pixel
  std::int32_t y;  // row of the pixel
  std::int32_t status;
  std::uint16_t source[3];  // the samples as the head delivered them
  std::uint16_t result[3];  // the samples as they leave the answering stage
};
static_assert(sizeof(Tpixel) == 24, "pixel record layout");
static_assert(offsetof(Tpixel, result) == 18, "result samples sit at bytes 18, 20 and 22");

// A palette animation table: the first `count` entries of each colour are
// used (at most 256).
class Tpalette {
 public:
  static constexpr int kEntries = 256;
  std::int16_t count;
  std::uint16_t red[kEntries];
  std::uint16_t green[kEntries];
  std::uint16_t blue[kEntries];

  // The count limited to the table: a negative count is 0.
  int usedEntries() const {
    if (count < 0) return 0;
    return count > kEntries ? kEntries : count;
  }
};
static_assert(sizeof(Tpalette) == 2 + 3 * 256 * 2, "palette table layout");

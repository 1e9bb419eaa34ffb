// The pictures the simulated scanner shows through its transparency adapter
// when its description names none: computed per row, at any resolution,
// over the adapter's 4.5 × 9 inch area, with everything that lets no light
// through (the holder, slide mounts) near black.
//
//  - Slides: four mounted slides, 1.38 × 0.92 inch windows, two of them
//    upright, each showing a picture (a blend of two colours, a bright
//    disc and a dark block).
//  - Negatives: a strip of five colour negatives, 0.94 × 1.42 inch frames
//    0.08 inch apart down the adapter, on orange film base: each frame the
//    same kind of picture inverted and seen through the orange mask.
#pragma once

#include <cstdint>
#include <memory>

#include "bundles/common/PixelSource.h"

namespace vxbundle {

// The adapter's area the cards fill, in inches.
inline constexpr double kFilmCardWidth = 4.5;
inline constexpr double kFilmCardHeight = 9.0;

std::unique_ptr<PixelSource> MakeSlideCard(uint32_t dpi);
std::unique_ptr<PixelSource> MakeNegativeCard(uint32_t dpi);

}  // namespace vxbundle

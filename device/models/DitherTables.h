// The ordered-dither tables a device with its own dither matrix is loaded
// with for dithered black-and-white scans: five threshold sets over the 8x8
// ordered-dither ranks, chosen by the image type's dither threshold.
#pragma once

#include <array>
#include <cstdint>

namespace vxmodels {

using DitherMatrix = std::array<uint32_t, 64>;  // row after row of the 8x8 square

// The rank of each position (the transposed 8x8 Bayer index matrix).
const std::array<uint8_t, 64>& DitherRanks();
// Table 0..4 (T0..T4), thresholds by position.
const DitherMatrix& DitherTable(int which);
// The table for a dither threshold: below 126 T0, below 151 T1, below 176
// T2, below 201 T3, else T4.
int DitherTableFor(int32_t threshold);

}  // namespace vxmodels

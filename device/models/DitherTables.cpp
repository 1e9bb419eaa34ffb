/*
 * Builds five 64-entry threshold tables from one 8x8 rank matrix and hands out references to them.
 * The tables are computed together on the first request and stay unchanged for the rest of the
 * process. A caller turns an image type's threshold into a table number with DitherTableFor and
 * passes that number to DitherTable.
 */
#include "device/models/DitherTables.h"

namespace vxmodels {

namespace {

// The 8x8 Bayer ordered-dither index matrix, row after row.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// Thresholds by rank of the two curved tables.
constexpr uint8_t kT0[64] = {0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   1,   1,   2,   2,   3,   3,
                             4,   5,   6,   7,   8,   9,   10,  12,  13,  15,  17,  19,  21,  23,  26,  29,
                             32,  35,  38,  41,  45,  49,  53,  58,  62,  67,  72,  77,  83,  89,  95,  101,
                             108, 115, 122, 130, 138, 146, 154, 163, 172, 182, 191, 190, 190, 190, 190, 190};
constexpr uint8_t kT4[64] = {0,   0,   1,   2,   3,   4,   5,   6,   8,   10,  12,  14,  16,  18,  20,  23,
                             25,  28,  31,  34,  37,  40,  43,  47,  50,  54,  57,  61,  65,  69,  73,  77,
                             81,  85,  89,  94,  98,  103, 108, 112, 117, 122, 127, 132, 137, 143, 148, 153,
                             159, 164, 170, 176, 182, 187, 193, 199, 205, 212, 218, 224, 230, 230, 230, 230};

struct Tables {
  std::array<uint8_t, 64> ranks{};
  DitherMatrix t[5]{};
  Tables() {
    // The swapped indices transpose the matrix: position 1 (row 0, column 1) takes kBayer[1][0],
    // rank 48. Its thresholds in the five tables are then 108, 96, 144, 192 and 159. The largest
    // linear value is 4 * 63 = 252.
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) ranks[r * 8 + c] = kBayer[c][r];
    for (int i = 0; i < 64; ++i) {
      const uint32_t k = ranks[i];
      t[0][i] = kT0[k];
      t[1][i] = 2 * k;
      t[2][i] = 3 * k;
      t[3][i] = 4 * k;
      t[4][i] = kT4[k];
    }
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const std::array<uint8_t, 64>& DitherRanks() { return TheTables().ranks; }

// Numbers outside 0 to 4 are clamped to the nearest table, so the index stays inside t.
const DitherMatrix& DitherTable(int which) {
  if (which < 0) which = 0;
  if (which > 4) which = 4;
  return TheTables().t[which];
}

int DitherTableFor(int32_t threshold) {
  if (threshold < 126) return 0;
  if (threshold < 151) return 1;
  if (threshold < 176) return 2;
  if (threshold < 201) return 3;
  return 4;
}

}  // namespace vxmodels

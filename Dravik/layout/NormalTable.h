// The area under the standard normal curve from 0 to z, z = 0.0, 0.1, ...,
// 3.1, rounded to four decimals as in the published table. Kept literal so
// that the skew significance matches the table values exactly.
#pragma once

namespace layout {

inline constexpr int kNormalTableEntries = 32;

inline constexpr double kNormalTable[kNormalTableEntries] = {
    0.0000, 0.0398, 0.0793, 0.1179, 0.1554, 0.1915, 0.2257, 0.2580, 0.2881, 0.3159, 0.3413,
    0.3643, 0.3849, 0.4032, 0.4192, 0.4332, 0.4452, 0.4554, 0.4641, 0.4713, 0.4772, 0.4821,
    0.4861, 0.4893, 0.4918, 0.4938, 0.4953, 0.4965, 0.4974, 0.4981, 0.4987, 0.4990,
};

}  // namespace layout

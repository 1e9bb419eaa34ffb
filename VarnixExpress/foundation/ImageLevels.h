// Resolution levels and buffer kinds of an image record.
#pragma once

#include <cstdint>

enum IM_RESLEVEL : std::int32_t {
  ThmbRes = 0,
  ScrnRes = 1,
  FullRes = 2,
  HighRes = 3,
  Temp = 4,  // the spare level used by conversions and reference renders
  None = 5,
};

enum IM_BUFFER_TYPE : std::int32_t {
  IM_BUFFER_IMAGE = 0,
  IM_BUFFER_IR = 1,
  IM_BUFFER_RETINEX = 2,
};

// The label values of a map: one byte per pixel, row-major.
#pragma once

namespace mapkit {

// A black pixel is one equal to `black`; every other value is not black.
struct MapLabels {
  unsigned char white = 0;
  unsigned char black = 1;
  unsigned char mark = 2;
};

}  // namespace mapkit

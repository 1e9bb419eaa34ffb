// The sample the scanner front end scans when it is given no image: a
// colour chart generated on the spot (no image files are kept in the source
// tree), written as a 24-bit Windows bitmap.
#pragma once

#include <string>

namespace vxscan {

// Writes the chart, `widthInches` × `heightInches` at `dpi`, to `path`
// (replacing it atomically); false with `error` set on failure.
bool WriteSampleBmp(const std::string& path, int dpi, double widthInches, double heightInches, std::string* error);

}  // namespace vxscan

// The samples the scanner front end scans when it is given no image,
// generated on the spot (no image files are kept in the source tree) and
// written as 24-bit Windows bitmaps: a colour chart, and the sample bed
// (photos lying on a letter bed under the lid).
#pragma once

#include <string>
#include <vector>

namespace vxscan {

// Writes the chart, `widthInches` × `heightInches` at `dpi`, to `path`
// (replacing it atomically); false with `error` set on failure.
bool WriteSampleBmp(const std::string& path, int dpi, double widthInches, double heightInches, std::string* error);

// A photo of the sample bed: its centre and size in inches from the top
// left of the bed, and its turn in degrees (clockwise on screen for a
// positive angle).
struct SamplePhoto {
  double cx, cy, width, height, degrees;
};

// The letter bed's size in inches, and its photos: three prints, one of
// them turned.
inline constexpr double kSampleBedWidth = 8.5;
inline constexpr double kSampleBedHeight = 11.0;
const std::vector<SamplePhoto>& SamplePhotos();

// Writes the sample bed at `dpi`: the lid's grey with a little noise, and
// on it the photos of SamplePhotos(), each a coloured print with a darker
// block and a bright disc inside (replacing `path` atomically).
bool WriteSampleBedBmp(const std::string& path, int dpi, std::string* error);

}  // namespace vxscan

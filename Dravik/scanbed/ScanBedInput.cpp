/*
 * Fills an analysis object with its pixel planes, either from an interleaved 24-bit image or from
 * a rectangular window of another object's planes. Both routes check their input first, then
 * release the old planes, set the size and resolution, and allocate and fill new ones. The planes
 * hold one byte per pixel, row after row without padding, and a gray plane is made in both cases.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

int ScanBedAnalysis::InternalizeScannerData(int resolution, int width, int height, unsigned char* rgb) {
  if (rgb == nullptr) return -1;
  // Every later offset is an int: the interleaved bytes must fit one.
  if (width < 1 || height < 1) return -1;
  // For example, 30000 by 20000 pixels need 1.8 billion bytes and pass, while 30000 by 24000 need
  // 2.16 billion and are refused.
  if (static_cast<std::int64_t>(width) * height * 3 > std::numeric_limits<int>::max()) return -1;

  ReleasePlanes();
  xResolution = yResolution = resolution;
  rows = height;
  columns = width;
  inputRowBytes = 3 * width;
  pixelCount = width * height;
  bitsPerPixel = 24;
  inputPixels = rgb;

  const std::size_t n = static_cast<std::size_t>(pixelCount);
  grayPlane = ::AnalysisNew<unsigned char>(n);
  hasColorPlanes = 1;
  // Each allocation is tried only if the one before succeeded, so testing bluePlane alone detects
  // a failure of any of the four. This needs the plane pointers to be null after ReleasePlanes.
  if (grayPlane != nullptr) redPlane = ::AnalysisNew<unsigned char>(n);
  if (redPlane != nullptr) greenPlane = ::AnalysisNew<unsigned char>(n);
  if (greenPlane != nullptr) bluePlane = ::AnalysisNew<unsigned char>(n);
  if (bluePlane == nullptr) {
    inputPixels = nullptr;
    return -1;
  }
  for (int r = 0; r < rows; ++r) {
    const unsigned char* in = inputPixels + static_cast<std::size_t>(r) * static_cast<std::size_t>(inputRowBytes);
    const std::size_t out = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
    for (int c = 0; c < columns; ++c, in += 3) {
      // Adding 1 before dividing rounds the mean to the nearest level: 10, 11, 11 gives 11 and 10,
      // 10, 11 gives 10.
      grayPlane[out + c] = static_cast<unsigned char>((in[0] + in[1] + in[2] + 1) / 3);
      redPlane[out + c] = in[0];
      greenPlane[out + c] = in[1];
      bluePlane[out + c] = in[2];
    }
  }
  // The caller's buffer is read during the call and not kept.
  inputPixels = nullptr;
  return 0;
}

namespace {

// Copies the window (x0, y0, w, h) of a plane `stride` bytes wide.
void CopyWindow(unsigned char* to, const unsigned char* from, int stride, int x0, int y0, int w, int h) {
  for (int y = 0; y < h; ++y)
    std::memcpy(
        to + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
        from + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x0),
        static_cast<std::size_t>(w));
}

}  // namespace

int ScanBedAnalysis::InternalizeScannerData(ScanBedRegion* region, ScanBedAnalysis* parent) {
  // A parent equal to this object is refused because ReleasePlanes would destroy the source. Input
  // that cannot be used returns 0 and changes nothing, so 0 does not prove that planes were made.
  if (region == nullptr || parent == nullptr || parent == this) return 0;
  if (parent->bitsPerPixel != 8 && parent->bitsPerPixel != 24) return 0;
  const bool colour = parent->bitsPerPixel == 24;
  if (parent->grayPlane == nullptr) return 0;
  if (colour && (parent->redPlane == nullptr || parent->greenPlane == nullptr || parent->bluePlane == nullptr))
    return 0;
  const int x0 = region->xMin, x1 = region->xMax, y0 = region->yMin, y1 = region->yMax;
  if (x0 < 0 || x1 > parent->columns || y0 < 0 || y1 > parent->rows) return 0;
  if (x1 <= x0 || y1 <= y0) return 0;

  ReleasePlanes();
  rows = y1 - y0;
  columns = x1 - x0;
  bitsPerPixel = parent->bitsPerPixel;
  inputRowBytes = parent->inputRowBytes;
  xResolution = parent->xResolution;
  yResolution = parent->yResolution;
  inputPixels = nullptr;
  pixelCount = rows * columns;

  const std::size_t n = static_cast<std::size_t>(pixelCount);
  grayPlane = ::AnalysisNew<unsigned char>(n);
  if (grayPlane == nullptr) return -1;
  CopyWindow(grayPlane, parent->grayPlane, parent->columns, x0, y0, columns, rows);
  if (!colour) {
    hasColorPlanes = 0;
    return 0;
  }
  hasColorPlanes = 1;
  unsigned char** planes[3] = {&redPlane, &greenPlane, &bluePlane};
  const unsigned char* from[3] = {parent->redPlane, parent->greenPlane, parent->bluePlane};
  for (int k = 0; k < 3; ++k) {
    *planes[k] = ::AnalysisNew<unsigned char>(n);
    // Planes made before the failure stay in the object.
    if (*planes[k] == nullptr) return -1;
    CopyWindow(*planes[k], from[k], parent->columns, x0, y0, columns, rows);
  }
  return 0;
}

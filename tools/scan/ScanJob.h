// The direct scan from the bitmap pseudo device into an image file: the
// device is found and opened through the device layer, the scanner source
// heads a chain of the engine's stages, and the chain's tail writes the file.
// The served pixels arrive unchanged.
#pragma once

#include <string>

#include "tools/scan/ScanOptions.h"

namespace vxscan {

// The product id of the bitmap pseudo device.
inline constexpr unsigned short kPseudoDevice = 0xFFFF;

struct ScanReport {
  int width = 0;
  int height = 0;
  int samples = 0;
  int resolution = 0;
  double seconds = 0.0;
  std::string preview;  // the preview PNG written, if any
};

// Runs the scan; false with `error` set when anything fails (nothing is
// left behind then).
bool RunScan(const ScanOptions& options, ScanReport* report, std::string* error);

// Checks that `path` is a bitmap the pseudo device can serve.
bool CheckInputBitmap(const std::string& path, std::string* error);

}  // namespace vxscan

// The direct scan from the bitmap pseudo device into an image file: the
// device is found and opened through the device layer, the scanner source
// heads a chain of the engine's stages, and the chain's tail writes the file.
// The served pixels arrive unchanged.
#pragma once

#include <string>
#include <vector>

#include "tools/scan/ScanOptions.h"

namespace vxscan {

// The product id of the bitmap pseudo device.

// An image the preview's analysis found, and the file it was scanned into
// (when it was).
struct FoundImage {
  double left = 0, top = 0, width = 0, height = 0;  // inches from the bed's top left, unturned
  double skew = 0;                                  // degrees, as the engine reports it
  long type = 0;                                    // the engine's image type
  long zone = -1;                                   // the analysis' kind of zone; -1 unknown
  int orientation = -1;  // degrees the analysis decided for a document page (0 or 90); -1 none
  std::string kind = "photo";  // what the region is: "photo", "document", "slide" or "frame"
  double corners[4][2] = {};  // preview PNG pixels from the top left: top left, top right, bottom right, bottom left
  std::string file;           // empty: not scanned
  int pixelsWide = 0, pixelsHigh = 0;
};

struct ScanReport {
  int width = 0;
  int height = 0;
  int samples = 0;
  int resolution = 0;
  double seconds = 0.0;
  double previewSeconds = 0.0;  // the preview capture and its PNG (host road only)
  std::string preview;  // the preview PNG written, if any
  bool refused = false;  // the options ask for what the job cannot do (a usage error)
  std::vector<FoundImage> found;  // what the preview's analysis found
  bool photosScanned = false;     // each found image went to its numbered file
  bool nothingFound = false;      // regions were looked for and none found: the whole bed was scanned
  std::string note;               // a sentence for standard error about what was scanned (the area clipped)
};

// Runs the scan; false with `error` set when anything fails (nothing is
// left behind then).
bool RunScan(const ScanOptions& options, ScanReport* report, std::string* error);

// Checks that `path` is a bitmap the pseudo device can serve.
bool CheckInputBitmap(const std::string& path, std::string* error);

// The checks of a job's files before any scan: the input a bitmap the
// device serves; the output (and the preview, when given) names that can
// become regular files; all of them distinct files (`refused`, when given,
// is set for names that contradict each other: a usage error).
bool CheckScanFiles(const ScanOptions& options, const std::string* preview, std::string* error,
                    bool* refused = nullptr);

// Has the pseudo device serve `path` (VARNIX_BMP_FILE) for the life of the
// object; the earlier value comes back after it, so that a later job of the
// same process (or a program it starts) sees the environment it was given.
class ServedImage {
 public:
  explicit ServedImage(const std::string& path);
  ~ServedImage();
  ServedImage(const ServedImage&) = delete;
  ServedImage& operator=(const ServedImage&) = delete;

 private:
  bool m_had = false;
  std::string m_earlier;
};

}  // namespace vxscan

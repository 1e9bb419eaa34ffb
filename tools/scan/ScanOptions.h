// Command-line options of the scanner front end.
#pragma once

#include <string>

namespace vxscan {

enum class OutputFormat { Tiff, TiffLzw, Bmp };

struct ScanOptions {
  std::string input;        // BMP served by the pseudo device; empty: the sample
  std::string output = "scan.tif";
  OutputFormat format = OutputFormat::Tiff;
  bool formatGiven = false;
  int depth = 8;            // bits per sample of the output: 8 or 16
  int resolution = 0;       // dpi; 0: the device's own
  bool areaGiven = false;
  double area[4] = {0, 0, 0, 0};  // left, top, width, height in inches
  bool quiet = false;
  std::string preview;      // the preview PNG; empty: beside the output (see PreviewPath)
  bool direct = false;      // stream the served pixels straight into the file, past the engine
  std::string makeSample;   // write the sample chart here and stop
};

// Parses argv; false with `error` set (or `help` set for --help).
bool ParseScanOptions(int argc, char** argv, ScanOptions* options, std::string* error, bool* help);

const char* ScanUsage();

// Where the preview goes: the given --preview file, else the output path
// with its extension (if any) replaced by ".preview.png".
std::string PreviewPath(const ScanOptions& options);

}  // namespace vxscan

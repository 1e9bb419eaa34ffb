// Command-line options of the scanner front end.
#pragma once

#include <string>

namespace vxscan {

enum class OutputFormat { Tiff, TiffLzw, Bmp };
// The kind of image scanned (--mode).
enum class ScanMode { Color, Gray, Lineart };
// What lies on the bed (--media): it chooses the engine's media pipe and the
// path its photo finder takes.
enum class Media { Print, Document, Slide, Negative };

// The pseudo device, chosen when no --device is given.
inline constexpr unsigned short kPseudoDevice = 0xFFFF;

struct ScanOptions {
  std::string input;        // BMP served by the pseudo device; empty: the sample
  std::string output = "scan.tif";
  OutputFormat format = OutputFormat::Tiff;
  bool formatGiven = false;
  int depth = 8;            // bits per sample of the output: 8 or 16
  int resolution = 0;       // dpi; 0: the device's own
  bool areaGiven = false;
  bool wholeBed = false;    // --whole-bed: the whole bed into the output, no photos looked for
  double area[4] = {0, 0, 0, 0};  // left, top, width, height in inches
  bool quiet = false;
  std::string preview;      // the preview PNG; empty: beside the output, none with -o - (see PreviewPath)
  bool direct = false;      // stream the served pixels straight into the file, past the engine
  std::string makeSample;   // write the sample chart here and stop
  bool listDevices = false; // -L: list the installed scanners and stop
  bool version = false;     // --version: print the library's version and stop
  std::string device;       // --device: a scanner's id as -L lists it; empty: the pseudo device
  ScanMode mode = ScanMode::Color;
  bool toStdout = false;    // -o -: the image goes to standard output
  Media media = Media::Print;
  std::string regions;      // --regions: the JSON list of what the preview found; empty: none
  // The scanner --device chose (set by the caller once it is found).
  unsigned short devicePid = kPseudoDevice;
  std::string deviceModel;  // empty: the pseudo device
};

// The engine's image type of a mode (the host's codes: 0 colour, 5 grey,
// 6 black and white).
int EngineImageType(ScanMode mode);

// The name --media takes for a media.
const char* MediaName(Media media);

// Whether the preview's found images are scanned one by one into numbered
// files: without -a or --whole-bed, into a file (not standard output),
// through the engine.
bool FindsPhotos(const ScanOptions& options);

// The name of the n-th (from 1) found image's file: the output name with
// "-n" before its extension ("scan.tif" -> "scan-2.tif").
std::string NumberedPath(const std::string& output, int n);

// Parses argv; false with `error` set (or `help` set for --help). With
// "-o -" the output stays "-" and toStdout is set.
bool ParseScanOptions(int argc, char** argv, ScanOptions* options, std::string* error, bool* help);

const char* ScanUsage();

// A rectangle on the scanner's bed in its steps of 1/300 inch (right and
// bottom exclusive).
inline constexpr double kStepsPerInch = 300.0;
struct BedSteps {
  long long left = 0, top = 0, right = 0, bottom = 0;
};

// An extent in inches as the nearest whole number of steps (halves up).
long long AreaSteps(double inches);

// The area a job scans on `bed`: without -a the whole bed; else the -a area
// with its origin and its size each at the nearest steps (halves up), so
// that its pixels depend on its size only, clipped to the bed. An
// area that runs off the bed but not wholly gets `note` (may be null), a
// sentence saying what is scanned; empty otherwise. An area wholly off the
// bed comes back empty (right <= left or bottom <= top).
BedSteps AreaOnBed(const ScanOptions& options, const BedSteps& bed, std::string* note);

// Where the preview goes: the given --preview file, else the output path
// with its extension (if any) replaced by ".preview.png".
std::string PreviewPath(const ScanOptions& options);

}  // namespace vxscan

// varnix-scan: a command-line scanner front end. Scans an image served by
// the bitmap pseudo device through the framework's scan-control object (a
// preview, then the final scan) into a TIFF or BMP file; --direct streams the
// served pixels straight into the file instead.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "tools/scan/HostJob.h"
#include "tools/scan/SampleImage.h"
#include "tools/scan/ScanJob.h"
#include "tools/scan/ScanOptions.h"
#include "tools/scan/ScanSignals.h"

namespace {

std::string DefaultSample() {
#ifdef VX_SCAN_SAMPLE
  return VX_SCAN_SAMPLE;
#else
  return "";
#endif
}

}  // namespace

int main(int argc, char** argv) {
  vxscan::ScanOptions options;
  std::string error;
  bool help = false;
  if (!vxscan::ParseScanOptions(argc, argv, &options, &error, &help)) {
    // One line per failure; --help has the options.
    std::fprintf(stderr, "varnix-scan: %s (varnix-scan --help lists the options)\n", error.c_str());
    return 2;
  }
  if (help) {
    std::fputs(vxscan::ScanUsage(), stdout);
    return 0;
  }
  if (!options.makeSample.empty()) {
    if (!vxscan::WriteSampleBmp(options.makeSample, 150, 8.5, 11.0, &error)) {
      std::fprintf(stderr, "varnix-scan: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  // The input: -i, else the image the pseudo device would serve anyway
  // (VARNIX_BMP_FILE), else the sample chart.
  if (options.input.empty()) {
    const char* served = std::getenv("VARNIX_BMP_FILE");
    if (served && *served) options.input = served;
  }
  if (options.input.empty()) {
    options.input = DefaultSample();
    struct stat st;
    if (options.input.empty() || stat(options.input.c_str(), &st) != 0) {
      std::fprintf(stderr, "varnix-scan: no input given and the sample image was not built; use --input FILE.bmp\n");
      return 1;
    }
  }
  vxscan::ScanReport report;
  bool done;
  {
    // From here a signal cancels the scan; the job cleans up and the tool
    // exits with 128 + the signal's number.
    vxscan::ScanSignals signals;
    done = options.direct ? vxscan::RunScan(options, &report, &error) : vxscan::RunHostScan(options, &report, &error);
  }
  if (!done) {
    std::fprintf(stderr, "varnix-scan: %s\n", error.c_str());
    if (report.refused) return 2;
    if (const int signal = vxscan::CaughtSignal()) return 128 + signal;
    return 1;
  }
  const char* kind = options.format == vxscan::OutputFormat::Bmp ? "BMP"
                     : options.format == vxscan::OutputFormat::TiffLzw ? "TIFF (LZW)"
                                                                      : "TIFF";
  std::printf("scanned %s -> %s: %d x %d pixels, %d-bit %s, %d dpi, %s, %.2f s (%.1f Mpixel/s)\n",
              options.input.c_str(), options.output.c_str(), report.width, report.height, options.depth,
              report.samples == 3 ? "RGB" : "grey", report.resolution, kind, report.seconds,
              report.seconds > 0 ? report.width * static_cast<double>(report.height) / report.seconds / 1e6 : 0.0);
  if (!report.preview.empty()) std::printf("preview: %s\n", report.preview.c_str());
  return 0;
}

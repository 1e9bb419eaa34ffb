// varnix-scan: a command-line scanner front end. Scans an image served by
// the bitmap pseudo device through the framework's scan-control object (a
// preview, then the final scan) into a TIFF or BMP file; --direct streams the
// served pixels straight into the file instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/ScanVersion.h"
#include "platform/RunRecord.h"
#include "platform/TempRoot.h"
#include "platform/TextEncoding.h"
#include "tools/scan/DeviceList.h"
#include "tools/scan/FoundRegions.h"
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

constexpr char kStreamPrefix[] = "varnix-scan-";

// The folders the engine makes under the temporary root for its spools and
// its stages' debug images: removed when the run leaves them empty (a
// folder in use by another run, or holding debug images, stays).
class TidyTemporaryRoot {
 public:
  ~TidyTemporaryRoot() {
    for (const char* name : {"VarnixExpressTemp", "ImageDebug"}) vxplat::RemoveEmptyPrivateDirs(vxplat::TempRoot() + name);
  }
};

// Text from outside (file names, device names) as it reaches the terminal:
// with its control and reordering characters escaped (device names come
// escaped already, their backslashes doubled).
std::string shown(const std::string& text) { return vxplat::TerminalText(text, false); }

// The temporary root as messages name it: with the variable that chose it.
std::string shownRoot() {
  const char* env = std::getenv("VARNIX_TMPDIR");
  return vxplat::TempRoot() + (env && *env ? " (VARNIX_TMPDIR)" : "");
}

// A private folder for the image streamed to standard output, with the
// record of the run that made it; removed with what it holds.
class StreamFolder {
 public:
  ~StreamFolder() {
    if (!path.empty()) {
      if (!file.empty()) unlink(file.c_str());
      unlink((path + "/" + vxplat::kRunRecordName).c_str());
      rmdir(path.c_str());
    }
  }
  bool create(std::string* error) {
    std::string why;
    path = vxplat::MakeRunFolder(vxplat::TempRoot(), kStreamPrefix, &why);
    if (path.empty())
      return *error = "cannot make a folder for the image in the temporary root " + shownRoot() + ": " + why, false;
    return true;
  }
  std::string path, file;
};

// Copies the file to standard output; false with `error`.
bool StreamOut(const std::string& file, std::string* error) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return *error = "cannot read the scanned image: " + std::string(std::strerror(errno)), false;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(STDOUT_FILENO, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        close(fd);
        return *error = "cannot write the image to standard output: " + std::string(std::strerror(errno)), false;
      }
      done += w;
    }
  }
  close(fd);
  if (!ok) return *error = "cannot read the scanned image: " + std::string(std::strerror(errno)), false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TidyTemporaryRoot tidy;
  vxscan::ScanOptions options;
  std::string error;
  bool help = false;
  if (!vxscan::ParseScanOptions(argc, argv, &options, &error, &help)) {
    // One line per failure; --help has the options.
    std::fprintf(stderr, "varnix-scan: %s (varnix-scan --help lists the options)\n", shown(error).c_str());
    return 2;
  }
  if (help) {
    std::fputs(vxscan::ScanUsage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("varnix-scan (VarnixScan) %s\n", VarnixScanVersion());
    return 0;
  }
  if (options.listDevices) {
    if (!vxscan::ListDevices(stdout, stderr, &error)) {
      std::fprintf(stderr, "varnix-scan: %s\n", shown(error).c_str());
      return 1;
    }
    return 0;
  }
  if (!options.device.empty()) {
    vxscan::DeviceEntry device;
    bool notConnected = false;
    if (!vxscan::FindDevice(options.device, &device, &error, &notConnected)) {
      std::fprintf(stderr, "varnix-scan: %s\n", shown(error).c_str());
      return notConnected ? 1 : 2;
    }
    if (device.pid != vxscan::kPseudoDevice) {
      if (options.direct || !options.input.empty()) {
        std::fprintf(stderr, "varnix-scan: -i and --direct read the pseudo device only, not %s\n",
                     vxscan::ShownName(device.model).c_str());
        return 2;
      }
      options.devicePid = device.pid;
      options.deviceModel = device.model;
    }
  }
  // What a killed run streaming to standard output left in the temporary
  // root goes first.
  vxplat::SweepEndedRunFolders(vxplat::TempRoot(), kStreamPrefix);
  // The image streamed to standard output is made in a private folder
  // first: never binary data to a terminal.
  StreamFolder stream;
  const std::string shownOutput = options.output;
  if (options.toStdout) {
    if (isatty(STDOUT_FILENO)) {
      std::fprintf(stderr, "varnix-scan: -o - would write the image to a terminal; redirect standard output\n");
      return 2;
    }
    if (!stream.create(&error)) {
      std::fprintf(stderr, "varnix-scan: %s\n", shown(error).c_str());
      return 1;
    }
    stream.file = stream.path + (options.format == vxscan::OutputFormat::Bmp ? "/scan.bmp" : "/scan.tif");
    options.output = stream.file;
  }
  if (!options.makeSample.empty()) {
    if (!vxscan::WriteSampleBedBmp(options.makeSample, 150, &error)) {
      std::fprintf(stderr, "varnix-scan: %s\n", shown(error).c_str());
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
  if (options.input.empty() && options.devicePid == vxscan::kPseudoDevice) {
    options.input = DefaultSample();
    struct stat st;
    if (options.input.empty() || stat(options.input.c_str(), &st) != 0) {
      std::fprintf(stderr, "varnix-scan: no input given and the sample image was not built; use --input FILE.bmp\n");
      return 1;
    }
  }
  vxscan::ScanReport report;
  {
    // From here a signal cancels the scan, or the copy of the image to
    // standard output (a closed pipe is SIGPIPE); the job cleans up, the
    // staged image goes with its folder, and the tool exits with 128 + the
    // signal's number.
    vxscan::ScanSignals signals;
    bool done =
        options.direct ? vxscan::RunScan(options, &report, &error) : vxscan::RunHostScan(options, &report, &error);
    if (done && !report.note.empty()) std::fprintf(stderr, "varnix-scan: %s\n", shown(report.note).c_str());
    if (done && options.toStdout) done = StreamOut(options.output, &error);
    if (!done) {
      const int signal = report.refused ? 0 : vxscan::CaughtSignal();
      if (signal) error = std::string("interrupted by ") + vxscan::SignalName(signal);
      std::fprintf(stderr, "varnix-scan: %s\n", shown(error).c_str());
      if (report.refused) return 2;
      return signal ? 128 + signal : 1;
    }
  }
  // Standard output carries the image with -o -: the summary goes to
  // standard error then.
  std::FILE* summary = options.toStdout ? stderr : stdout;
  const char* kind = options.format == vxscan::OutputFormat::Bmp ? "BMP"
                     : options.format == vxscan::OutputFormat::TiffLzw ? "TIFF (LZW)"
                                                                      : "TIFF";
  // Line art is written one bit a pixel into a bitmap, as 0 or 255 grey into a TIFF.
  const bool lineart = options.mode == vxscan::ScanMode::Lineart;
  const int bits = lineart && options.format == vxscan::OutputFormat::Bmp ? 1 : options.depth;
  const std::string shownModel = vxscan::ShownName(options.deviceModel);
  const std::string shownInput = options.input.empty() ? shownModel : shown(options.input);
  const char* input = shownInput.c_str();
  const char* colours = lineart ? "line art" : report.samples == 3 ? "RGB" : "grey";
  if (report.nothingFound)
    std::fprintf(summary, "no %ss found on the preview; scanned the whole bed\n",
                 vxscan::RegionKind(options.media, -1).c_str());
  for (std::size_t i = 0; i < report.found.size() && report.photosScanned; ++i)
    std::fprintf(summary, "%s\n", shown(vxscan::FoundImageLine(static_cast<int>(i) + 1, report.found[i])).c_str());
  if (report.photosScanned) {
    long long pixels = 0;
    for (const vxscan::FoundImage& f : report.found) pixels += static_cast<long long>(f.pixelsWide) * f.pixelsHigh;
    std::fprintf(summary, "scanned %s -> %s beside %s: %d-bit %s, %d dpi, %s, %.2f s (%.1f Mpixel/s)\n", input,
                 vxscan::FoundCount(report.found).c_str(), shown(shownOutput).c_str(), bits, colours,
                 report.resolution, kind, report.seconds,
                 report.seconds > 0 ? static_cast<double>(pixels) / report.seconds / 1e6 : 0.0);
  } else {
    std::fprintf(summary, "scanned %s -> %s: %d x %d pixels, %d-bit %s, %d dpi, %s, %.2f s (%.1f Mpixel/s)\n", input,
                 shown(shownOutput).c_str(), report.width, report.height, bits, colours, report.resolution, kind,
                 report.seconds,
                 report.seconds > 0 ? report.width * static_cast<double>(report.height) / report.seconds / 1e6 : 0.0);
  }
  if (!options.regions.empty()) std::fprintf(summary, "regions: %s\n", shown(options.regions).c_str());
  if (!report.preview.empty()) std::fprintf(summary, "preview: %s\n", shown(report.preview).c_str());
  return 0;
}

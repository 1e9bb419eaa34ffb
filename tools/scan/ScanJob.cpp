#include "tools/scan/ScanJob.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numeric>
#include <vector>

#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "bundles/common/PixelSource.h"
#include "device/access/TavroConnect.h"
#include "device/control/ScanControl.h"
#include "device/hwstages/HardwareStages.h"
#include "device/models/ModelFactory.h"
#include "device/source/ScannerSource.h"
#include "platform/FileRead.h"
#include "tools/scan/EngineErrors.h"
#include "tools/scan/ImageFileSinks.h"
#include "tools/scan/InputBitmap.h"
#include "tools/scan/OutputFiles.h"
#include "tools/scan/ScanSignals.h"
#include "tools/scan/TerminalProgress.h"

namespace vxscan {

namespace {

constexpr int kStripLines = 64;

// The values a host gives the scanning chain on the bus.
class HostSettings : public cCollaborator {
 public:
  explicit HostSettings(cCollaborationDictionary* dict) : cCollaborator(dict) {}
  ~HostSettings() {
    for (const auto& [m, v] : m_values) CoUnPublish(m);
  }
  void set(COLLAB_MSG m, CoValue v) {
    for (auto& [k, value] : m_values)
      if (k == m) {
        value = v;
        return;
      }
    m_values.emplace_back(m, v);
    CoPublish(m);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return find(m); }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return find(m); }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v) override { set(m, v); }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v, int) override { set(m, v); }

 private:
  CoValue find(COLLAB_MSG m) const {
    for (const auto& [k, v] : m_values)
      if (k == m) return v;
    return 0;
  }
  std::vector<std::pair<COLLAB_MSG, CoValue>> m_values;
};

// Tells the scanner what this host wants of it before the scan: the scan
// resolution in the geometry block, and tone tables that leave the served
// image's values as they are (the pseudo device's samples are already
// display values). Lines pass through unchanged.
class ScannerRequest : public TransformSW {
 public:
  ScannerRequest(cCollaborationDictionary* dict, int resolution) : TransformSW(dict), m_resolution(resolution) {
    WhoAmI("ScannerRequest");
  }
  int delegateToHW(TscanControl* control) override {
    if (auto* geom = dynamic_cast<TgeomControl*>(control)) {
      geom->m_geom.resX = geom->m_geom.resY = m_resolution;
      return 1;
    }
    if (auto* lut = dynamic_cast<TlutControl*>(control)) {
      for (Ttonemap* m : {lut->m_red, lut->m_green, lut->m_blue})
        if (m) m->identity();
      return 1;
    }
    return 2;
  }

 private:
  int m_resolution;
};

// Ends the device connection and the model with the scan, whatever happens.
struct DeviceSession {
  ~DeviceSession() {
    ICATavroConnect::ResetForTests();
    TScanMacKesta::ReleaseCurrent();
  }
};

}  // namespace


namespace {

// The pseudo device's bed counts in 1/300 inch: the nearest whole number of
// steps to the image, whose pixels at the image's resolution are the nearest
// whole number again. Up to 300 dpi that gives back every size; above, a
// size that fills no whole number of steps would be scanned a column or row
// larger or smaller. Refused with the sizes that fit.
bool fitsTheBed(const std::string& path, const BITMAPINFOHEADER& ih, std::string* error) {
  // The resolution as the device reads it from the header (checked before).
  std::uint32_t served = 300;
  vxbundle::BitmapResolution(ih.biXPelsPerMeter, ih.biYPelsPerMeter, &served, nullptr);
  const long dpi = static_cast<long>(served);
  const long long w = ih.biWidth, h = std::abs(static_cast<long long>(ih.biHeight));
  auto fits = [&](long long pixels) {
    const long long steps = std::max(1LL, (pixels * 600 + dpi) / (2LL * dpi));
    return (steps * dpi + 150) / 300 == pixels;
  };
  if (fits(w) && fits(h)) return true;
  const long step = dpi / std::gcd(dpi, 300L);
  *error = path + ": " + std::to_string(w) + " x " + std::to_string(h) + " pixels at " + std::to_string(dpi) +
           " dpi fill no whole number of the bed's 1/300 inch steps, so a scan would add or drop a column or row; at " +
           std::to_string(dpi) + " dpi, widths and heights that are multiples of " + std::to_string(step) +
           " pixels fit";
  return false;
}

}  // namespace

ServedImage::ServedImage(const std::string& path) {
  if (const char* earlier = std::getenv("VARNIX_BMP_FILE")) {
    m_had = true;
    m_earlier = earlier;
  }
  setenv("VARNIX_BMP_FILE", path.c_str(), 1);
}

ServedImage::~ServedImage() {
  if (m_had) setenv("VARNIX_BMP_FILE", m_earlier.c_str(), 1);
  else unsetenv("VARNIX_BMP_FILE");
}

bool CheckInputBitmap(const std::string& path, std::string* error) {
  // Opened without blocking and held to a regular file: a FIFO or a device
  // given as the input is refused at once instead of hanging the scan.
  const int fd = vxplat::OpenRegularFile(path, error);
  if (fd < 0) return *error = "cannot read " + *error, false;
  std::uint8_t head[54];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  struct stat st;
  const bool sized = fstat(fd, &st) == 0;
  ::close(fd);
  if (got < 0 || !sized) return *error = "cannot read " + path, false;
  if (!CheckBitmapHeaders(path, head, static_cast<std::size_t>(got), st.st_size, error)) return false;
  BITMAPINFOHEADER ih{};
  vxdib::parseInfoHeader(head + 14, 40, &ih);
  return fitsTheBed(path, ih, error);
}

bool CheckScanFiles(const ScanOptions& o, const std::string* preview, std::string* error, bool* refused) {
  // Another device than the pseudo device serves no input file.
  if ((!o.input.empty() && !CheckInputBitmap(o.input, error)) || !CheckOutputTarget(o.output, "-o", error))
    return false;
  // The preview named after the output is told from one given with --preview.
  if (preview && !CheckOutputTarget(*preview, o.preview.empty() ? "the preview" : "--preview", error)) return false;
  // Found photos are saved under the output's name numbered: the first
  // number's name must fit as well (later ones are checked once the preview
  // has found them).
  if (FindsPhotos(o) &&
      !NameFits(NumberedPath(o.output, 1), "-o " + o.output + " (a found photo is saved as " + NumberedPath(o.output, 1) + ")", error))
    return false;
  if (refused) *refused = true;
  if (!o.input.empty() && SameFile(o.input, o.output))
    return *error = "-o " + o.output + " is the input file " + o.input + "; the scan would overwrite it", false;
  if (preview && !o.input.empty() && SameFile(o.input, *preview))
    return *error = "--preview " + *preview + " is the input file " + o.input + "; the scan would overwrite it", false;
  if (preview && SameFile(o.output, *preview))
    return *error = "--preview " + *preview + " and -o " + o.output + " are the same file", false;
  if (refused) *refused = false;
  return true;
}

bool RunScan(const ScanOptions& o, ScanReport* report, std::string* error) {
  if (!CheckScanFiles(o, nullptr, error, &report->refused)) return false;
  SweepDeadStaging({o.output});
  StagingUse staging;
  const InputStamp stamp = StampInput(o.input);
  ServedImage served(o.input);
  DeviceSession session;
  cCollaborationDictionary dict;
  bool ok = false;
  {
    HostSettings host(&dict);
    for (COLLAB_MSG m : {CM_SCANNER_USE_XPA, CM_CANCEL_STATE, CM_ERROR_TRIPLET, CM_SHUTTING_DOWN,
                         CM_CURRENT_IMAGE_ID})
      host.set(m, 0);
    host.set(CM_USER_INTERFACE_ENABLE, 1);
    host.set(CM_IMAGE_TYPE, 3);  // colour
    TimRect bed(0, 0, 1, 1, 300.0);
    host.set(CM_SOURCE_RECT_BOUNDING_BOX, reinterpret_cast<CoValue>(&bed));

    if (ICATavroConnect::Instance()->InitializeScannerFromPID(kPseudoDevice) != 1) {
      *error = "the bitmap pseudo device was not found (is VARNIX_BUNDLE_PATH right?): " +
               ICATavroConnect::Instance()->LastFailure();
    } else {
      TscanSrc finder(&dict);
      short code = 0;
      CErrorTriplet triplet;
      std::unique_ptr<Tsource> source(finder.findScanner(code, triplet, nullptr));
      if (!source || code != 0) {
        *error = "the pseudo device could not be opened: " + EngineErrorText(code);
      } else {
        // The bed, in steps of 1/300 inch; the area is clipped to it.
        const int bedW = static_cast<int>(host.CoGetValue(CM_MAX_X_EXTENT_PIX));
        const int bedH = static_cast<int>(host.CoGetValue(CM_MAX_Y_EXTENT_PIX));
        const BedSteps on = AreaOnBed(o, BedSteps{0, 0, bedW, bedH}, &report->note);
        const int left = static_cast<int>(on.left), top = static_cast<int>(on.top);
        const int right = static_cast<int>(on.right), bottom = static_cast<int>(on.bottom);
        const int optical = static_cast<int>(host.CoGetValue(CM_HW_OPTICAL_RESOLUTION));
        const int own = optical > 0 ? optical : 300;
        const int resolution = o.resolution > 0 ? o.resolution : own;
        // The device serves at most the image's own resolution and at least
        // its smallest one; beyond them only the engine scales.
        const int least = std::min(own, 50);
        if (resolution > own || resolution < least) {
          report->refused = true;
          *error = "--direct scans at " + std::to_string(least) + " to " + std::to_string(own) +
                   " dpi (the image's own resolution at most); -r " + std::to_string(resolution) +
                   " needs the engine (drop --direct)";
        } else if (right - left <= 0 || bottom - top <= 0) {
          *error = "the scan area lies outside the bed";
        } else {
          bed.CreateRect(left, top, right, bottom, 300.0);
          ScannerRequest request(&dict, resolution);
          request.connectInput(source.get());
          std::unique_ptr<ImageFileSink> sink;
          if (o.format == OutputFormat::Bmp)
            sink = std::make_unique<BmpFileSink>(&dict, o.output);
          else
            sink = std::make_unique<TiffFileSink>(&dict, o.output, o.format == OutputFormat::TiffLzw, o.depth);
          sink->connectInput(&request);
          const auto start = std::chrono::steady_clock::now();
          const bool show = !o.quiet && isatty(STDERR_FILENO);
          int code2 = sink->init();
          const TransformMap* map = sink->getOutputMap();
          const int height = map->m_height;
          int done = 0;
          // The bar counts lines; the session ends with the scan, whatever happens.
          auto bar = TerminalProgressWindow::install();
          bar->setShow(show);
          bar->setRange(height);
          ProgressSession progress;
          if (code2 == 0) {
            Tbuffer buffer(const_cast<TransformMap*>(map));
            if (!buffer.resize(kStripLines)) code2 = 2;
            while (code2 == 0 && done < height) {
              // A signal ends the scan as a failed one: nothing is published.
              if (CaughtSignal()) {
                code2 = kTransformCancelled;
                break;
              }
              int lines = std::min(kStripLines, height - done);
              code2 = sink->getImage(&lines, &buffer);
              if (code2 != 0 || lines <= 0) break;
              done += lines;
              progress.report(done, "scanning");
            }
          }
          const int termCode = sink->term();
          if (code2 == 0) code2 = termCode;
          if (CaughtSignal()) {
            *error = std::string("interrupted by ") + SignalName(CaughtSignal());
          } else if (const std::string changed = code2 != 0 ? InputChangeSince(o.input, stamp) : "";
                     !changed.empty()) {
            *error = "the scan failed: " + changed;
          } else if (code2 != 0) {
            *error = sink->error().empty() ? "the scan failed: " + EngineErrorText(code2) : sink->error();
          } else if (sink->finish(error)) {
            ok = true;
            report->width = map->m_width;
            report->height = done;
            report->samples = map->m_samplesPerPixel;
            report->resolution = resolution;
            report->seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          }
        }
      }
    }
  }
  dict.deleteTree(dict.root());
  return ok;
}

}  // namespace vxscan

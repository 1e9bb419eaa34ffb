#include "tools/scan/HostJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/engine/VNXError.h"
#include "device/access/TavroConnect.h"
#include "device/models/ModelFactory.h"
#include "framework/ScanControl.h"
#include "framework/ScanNotifications.h"
#include "framework/ScanView.h"
#include "platform/NotificationCenter.h"
#include "tools/scan/BmpToTiff.h"
#include "tools/scan/TerminalProgress.h"

namespace vxscan {

namespace {

constexpr const wchar_t* kDeviceName = L"Pseudo Scanner";
// The engine's final file type of a bitmap.
constexpr LONG kFinalFileBmp = 3;
// The resolution of the preview capture.
constexpr LONG kPreviewResolution = 75;
// Host rectangles count in 1/300 inch.
constexpr double kHostUnitsPerInch = 300.0;
// The longest wait for the engine to finish one step; a scanner that never
// answers ends the job with an error instead of hanging it.
constexpr double kSynchronizeLimitSeconds = 600.0;

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's folder must exist and take new files.
bool folderTakesFiles(const std::string& path, std::string* error) {
  const std::string folder = folderOf(path);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return *error = "cannot create " + path + ": " + std::strerror(errno), false;
  if (!S_ISDIR(st.st_mode)) return *error = "cannot create " + path + ": " + folder + " is not a folder", false;
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return *error = "cannot create " + path + ": " + std::strerror(errno), false;
  return true;
}

std::string engineError(double code) { return "engine error " + std::to_string(std::lround(code)); }

// Follows the engine's notifications while the job runs: the thermometer
// drives the progress bar, and the first error code is kept.
class EngineWatch {
 public:
  explicit EngineWatch(bool show) : m_bar(TerminalProgressWindow::install()) {
    m_bar->setShow(show);
    m_bar->setRange(100);
    auto& centre = vxplat::NotificationCenter::defaultCenter();
    centre.AddObserver(this, kCreateThermometerNotification, [this](const vxplat::Notification&) {
      // A new bar, in the open session if the last one was never disposed.
      if (m_session)
        m_bar->restartBar();
      else
        m_session = std::make_unique<ProgressSession>();
      m_open = true;
      m_percent = -1;
      draw(0);
    });
    centre.AddObserver(this, kUpdateThermometerNotification, [this](const vxplat::Notification& n) {
      // The percentage travels in the upper 16 bits.
      if (auto v = n.objectNumber()) draw(static_cast<int>(*v >> 16));
    });
    centre.AddObserver(this, kDisposeThermometerNotification, [this](const vxplat::Notification&) {
      // A step that ended without an error is complete, whatever the last
      // percentage said.
      if (m_error == 0) draw(100);
      close();
    });
    centre.AddObserver(this, kErrorMessageNotification, [this](const vxplat::Notification& n) {
      const std::int64_t code = n.objectNumber().value_or(0);
      if (code != 0 && m_error == 0) m_error = code;
    });
  }
  ~EngineWatch() {
    vxplat::NotificationCenter::defaultCenter().RemoveObserver(this);
    close();
  }
  EngineWatch(const EngineWatch&) = delete;
  EngineWatch& operator=(const EngineWatch&) = delete;

  void label(const char* text) { m_label = text; }
  std::int64_t error() const { return m_error; }

 private:
  void draw(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (!m_open || percent <= m_percent) return;
    m_percent = percent;
    if (m_session) m_session->report(percent, m_label);
    if (percent >= 100) m_open = false;  // the bar ended its line
  }
  // Ending the session ends a bar left short of its end with a new line.
  void close() {
    m_session.reset();
    m_open = false;
  }

  std::shared_ptr<TerminalProgressWindow> m_bar;
  std::unique_ptr<ProgressSession> m_session;
  bool m_open = false;
  int m_percent = -1;
  const char* m_label = "scanning";
  std::int64_t m_error = 0;
};

// The device connection, the scanner model and the engine, ended with the
// job whatever happens.
class HostSession {
 public:
  ~HostSession() {
    try {
      if (control.started()) control.reset();
    } catch (const CVNEException&) {
      // Shutting down clears the engine's images anyway.
    }
    control.shutdown();
    TScanMacKesta::ReleaseCurrent();
    ICATavroConnect::ResetForTests();
  }
  ScanControl control;
};

// A file of this job that goes away unless the job succeeds.
struct Discard {
  std::string path;
  ~Discard() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// A new empty file beside `target` for the engine's bitmap, made
// exclusively so that no other file can be taken over.
bool makeTemporaryBitmap(const std::string& target, std::string* made, std::string* error) {
  std::string pattern = folderOf(target) + "/." + nameOf(target) + ".XXXXXX.bmp";
  const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (fd < 0) return *error = "cannot create a temporary file beside " + target + ": " + std::strerror(errno), false;
  ::close(fd);
  *made = pattern;
  return true;
}

// The scan area in host units: the whole bed, or the asked area clipped to it.
bool scanArea(const ScanOptions& o, const NSRect& bed, NSRect* area, std::string* error) {
  if (bed.width <= 0 || bed.height <= 0) return *error = "the scanner reports no bed", false;
  double left = bed.x, top = bed.y, right = bed.x + bed.width, bottom = bed.y + bed.height;
  if (o.areaGiven) {
    left = std::max(left, std::round(o.area[0] * kHostUnitsPerInch));
    top = std::max(top, std::round(o.area[1] * kHostUnitsPerInch));
    right = std::min(right, std::round((o.area[0] + o.area[2]) * kHostUnitsPerInch));
    bottom = std::min(bottom, std::round((o.area[1] + o.area[3]) * kHostUnitsPerInch));
  }
  if (right - left < 1 || bottom - top < 1) return *error = "the scan area lies outside the bed", false;
  area->x = static_cast<float>(left);
  area->y = static_cast<float>(top);
  area->width = static_cast<float>(right - left);
  area->height = static_cast<float>(bottom - top);
  return true;
}

bool runSession(const ScanOptions& o, const std::string& previewPath, ScanReport* report, std::string* error) {
  EngineWatch watch(!o.quiet && isatty(STDERR_FILENO));
  HostSession session;
  ScanControl& sc = session.control;
  if (ICATavroConnect::Instance()->InitializeScannerFromPID(kPseudoDevice) != 1)
    return *error = "the bitmap pseudo device was not found (is VARNIX_BUNDLE_PATH right?): " +
                    ICATavroConnect::Instance()->LastFailure(),
           false;
  sc.setDeviceName(kDeviceName);
  if (!sc.startup())
    return *error = "the scanner engine did not start (" + engineError(static_cast<double>(watch.error())) + ")",
           false;
  gspVNX->Engine()->SetSynchronizeLimit(kSynchronizeLimitSeconds);

  NSRect area;
  if (!scanArea(o, sc.extentRect(), &area, error)) return false;
  const LONG optical = gspVNX->GetPropLong(tHWOpticalResolution);
  const int resolution = o.resolution > 0 ? o.resolution : (optical > 0 ? static_cast<int>(optical) : 300);
  const int previewDpi = std::min<int>(kPreviewResolution, optical > 0 ? static_cast<int>(optical) : 300);
  if (!ScanControl::scanAreaFits(area, previewDpi, resolution, !o.areaGiven, error)) return false;

  // The preview only has to fill its picture: a low capture resolution
  // keeps it quick and small; the final scan is made at its own resolution.
  sc.setCaptureResolution(kPreviewResolution);
  watch.label("preview");
  sc.capture();
  if (watch.error() != 0 || sc.isScanCancelled())
    return *error = "the preview failed (" + engineError(static_cast<double>(watch.error())) + ")", false;
  if (!mSA || !mSA->previewImage() || !mSA->previewImage()->imageRef())
    return *error = "the preview produced no image", false;
  Discard preview{previewPath};
  std::string why;
  if (!mSA->previewImage()->writePNG(previewPath, &why)) {
    preview.path.clear();  // nothing of ours is there
    return *error = "cannot write the preview: " + why, false;
  }

  sc.addImage(area);
  if (sc.numberOfImages() < 1) return *error = "the engine took no image for the scan area", false;
  sc.setFinalResolution(resolution);

  const bool bmp = o.format == OutputFormat::Bmp;
  Discard temporary;
  if (!bmp && !makeTemporaryBitmap(o.output, &temporary.path, error)) return false;
  const std::string saved = bmp ? o.output : temporary.path;
  const auto start = std::chrono::steady_clock::now();
  watch.label("scanning");
  struct stat before;
  const bool existed = bmp && stat(saved.c_str(), &before) == 0;
  if (!sc.saveToFile(saved, kFinalFileBmp)) return *error = "the final scan could not be started", false;
  BmpLayout layout;
  if (watch.error() != 0 || sc.isScanCancelled()) {
    *error = "the final scan failed (" + engineError(static_cast<double>(watch.error())) + ")";
    return false;
  }
  // The engine renames a complete file over the target: a new file, even
  // where one was before.
  struct stat after;
  const bool fresh = stat(saved.c_str(), &after) == 0 && after.st_size > 0 &&
                     (!existed || after.st_ino != before.st_ino || after.st_dev != before.st_dev);
  if (!fresh) return *error = "the final scan wrote no file", false;
  if (bmp) {
    if (!ReadBmpLayout(saved, &layout, error)) {
      unlink(saved.c_str());
      return false;
    }
  } else if (!ConvertBmpToTiff(saved, o.output, o.format == OutputFormat::TiffLzw, o.depth, &layout, error)) {
    return false;
  }
  report->width = layout.width;
  report->height = layout.height;
  report->samples = layout.samples();
  report->resolution = layout.xDpi > 0 ? layout.xDpi : resolution;
  report->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report->preview = previewPath;
  preview.path.clear();  // the job succeeded: the preview stays
  return true;
}

}  // namespace

bool RunHostScan(const ScanOptions& o, ScanReport* report, std::string* error) {
  if (!CheckInputBitmap(o.input, error)) return false;
  const std::string previewPath = PreviewPath(o);
  if (previewPath == o.output) return *error = "the preview and the output would be the same file", false;
  if (!folderTakesFiles(o.output, error) || !folderTakesFiles(previewPath, error)) return false;
  setenv("VARNIX_BMP_FILE", o.input.c_str(), 1);
#ifdef VX_SCAN_BUNDLE_ROOT
  setenv("VARNIX_BUNDLE_PATH", VX_SCAN_BUNDLE_ROOT, 0);
#endif
  try {
    return runSession(o, previewPath, report, error);
  } catch (const CVNEException& e) {
    *error = "the scan failed (" + engineError(e.Code()) + ")";
    return false;
  }
}

}  // namespace vxscan

#include "tools/scan/HostJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "VarnixExpress/attributes/CGeometryAttributes.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/engine/VNXError.h"
#include "common/ScanConnect.h"
#include "framework/ScanCGImage.h"
#include "framework/ScanControl.h"
#include "framework/ScanEngineAccess.h"
#include "framework/ScanNotifications.h"
#include "platform/NotificationCenter.h"
#include "tools/scan/BmpToTiff.h"
#include "tools/scan/DeviceList.h"
#include "tools/scan/EngineErrors.h"
#include "tools/scan/FoundRegions.h"
#include "tools/scan/InputBitmap.h"
#include "tools/scan/OutputFiles.h"
#include "tools/scan/ScanSignals.h"
#include "tools/scan/TerminalProgress.h"

namespace vxscan {

namespace {

// The scanner as messages name it.
std::string shownDevice(const ScanOptions& o) {
  return o.deviceModel.empty() ? std::string("the bitmap pseudo device") : ShownName(o.deviceModel);
}

constexpr const wchar_t* kPseudoDeviceName = L"Pseudo Scanner";
// The resolutions -r takes.
constexpr int kLeastResolution = 12, kMostResolution = 4800;
// The engine's final file type of a bitmap.
constexpr LONG kFinalFileBmp = 3;
// The resolution of the preview capture.
constexpr LONG kPreviewResolution = 75;
// Host rectangles count in 1/300 inch.
constexpr double kHostUnitsPerInch = 300.0;
// A lone found image this close to the bed's size in both directions is
// the finder's answer when it sees no photo.
constexpr double kWholeBedShare = 0.98;
// The longest wait for the engine to finish one step; a scanner that never
// answers ends the job with an error instead of hanging it.
constexpr double kSynchronizeLimitSeconds = 600.0;

std::string engineError(std::int64_t code) { return EngineErrorText(static_cast<long>(code)); }

// Follows the engine's notifications while the job runs: the thermometer
// drives the progress bar, the first error code is kept, and so is the
// preview image the engine's sink made.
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
    for (const char* name : {kImagePreviewInitNotification, kImagePreviewUpdateNotification})
      centre.AddObserver(this, name, [this](const vxplat::Notification& n) {
        if (auto* image = n.objectAs<ScanCGImage>()) m_preview = image;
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
  // The last preview begun (the sink owns it until the next or the end).
  ScanCGImage* preview() const { return m_preview; }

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
  ScanCGImage* m_preview = nullptr;
};

// The engine (and with it the scanner model), ended with the job whatever
// happens.
class HostSession {
 public:
  ~HostSession() {
    try {
      if (control.started()) control.reset();
    } catch (const CVNEException&) {
      // Shutting down clears the engine's images anyway.
    }
    control.shutdown();
  }
  ScanControl control;
};

// The scan area in host units: the whole bed, or the asked area clipped to
// it (`note` says so when it ran off the bed).
bool scanArea(const ScanOptions& o, const NSRect& bed, NSRect* area, std::string* note, std::string* error) {
  if (bed.width <= 0 || bed.height <= 0) return *error = "the scanner reports no bed", false;
  auto step = [](double v) { return static_cast<long long>(std::floor(v + 0.5)); };
  const BedSteps whole{step(bed.x), step(bed.y), step(bed.x + bed.width), step(bed.y + bed.height)};
  const BedSteps on = AreaOnBed(o, whole, note);
  if (on.right - on.left < 1 || on.bottom - on.top < 1) return *error = "the scan area lies outside the bed", false;
  area->x = static_cast<float>(on.left);
  area->y = static_cast<float>(on.top);
  area->width = static_cast<float>(on.right - on.left);
  area->height = static_cast<float>(on.bottom - on.top);
  return true;
}

// The engine holds an image to at most 20 : 1 (a thinner one is widened) and
// makes a scan at the preview's resolution or below from the preview: the
// widened rows or columns would be in the output. Such an area is refused
// with the limit; above the preview's resolution the scanner scans just the
// area.
bool aspectFits(const NSRect& area, bool wholeImage, int previewDpi, int resolution, std::string* error) {
  if (resolution > previewDpi || area.width <= 0 || area.height <= 0) return true;
  const double ratio = std::max(area.width / area.height, area.height / area.width);
  const double limit = CGeometryAttributes::kMaxAspect;
  if (ratio <= limit) return true;
  char text[400];
  std::snprintf(text, sizeof text,
                "%s is %.0f : 1 (%.3f x %.3f in); at %d dpi or less the engine makes the scan from its %d-dpi preview, "
                "which it holds to at most %.0f : 1, so %s would be added: scan at more than %d dpi, or an area "
                "of at most %.0f : 1",
                wholeImage ? "the image" : "the scan area", ratio, area.width / kHostUnitsPerInch,
                area.height / kHostUnitsPerInch, previewDpi, previewDpi, limit,
                area.width > area.height ? "rows" : "columns", previewDpi, limit);
  *error = text;
  return false;
}

// The message of a step that ended early: a signal's; else, when the input
// file is no longer what it was before the scan, what became of it (the
// device only saw rows it could not read); else the engine's.
std::string stepFailed(const char* step, std::int64_t code, const ScanOptions* o = nullptr,
                       const InputStamp* stamp = nullptr) {
  if (const int signal = CaughtSignal()) return std::string("interrupted by ") + SignalName(signal);
  if (o && stamp) {
    const std::string changed = InputChangeSince(o->input, *stamp);
    if (!changed.empty()) return std::string(step) + " failed: " + changed;
  }
  if (code == 0) return std::string(step) + " was cancelled";
  return std::string(step) + " failed: " + engineError(code);
}

// Chooses the engine's media pipe: prints and slides and negatives through
// the photo pipe (the transparency adapter for film), documents through the
// document pipe. Film needs an adapter the device has.
bool chooseMedia(const ScanOptions& o, ScanControl& sc, std::string* error) {
  switch (o.media) {
    case Media::Print:
      sc.setPhotoModeEnabled(true);
      return true;
    case Media::Document:
      sc.setDocumentModeEnabled(true);
      return true;
    case Media::Slide:
    case Media::Negative: {
      const bool slide = o.media == Media::Slide;
      if (!sc.positiveXPAReady())
        return *error = std::string("--media ") + MediaName(o.media) + " needs a transparency adapter for " +
                        (slide ? "slides" : "negatives") + ", and " + shownDevice(o) + " has none",
               false;
      // An adapter takes negatives only when the scanner's profile says so.
      if (!slide && !sc.negativeXPAReady())
        return *error = "--media negative needs a transparency adapter that takes negatives; the adapter of " +
                        shownDevice(o) + " takes slides only",
               false;
      sc.setPhotoModeEnabled(true);
      if (slide)
        sc.setPositiveXPAEnabled(true);
      else
        sc.setNegativeXPAEnabled(true);
      return true;
    }
  }
  return true;
}

// A found image as the report gives it: its rectangle in inches, and its
// corners turned about its centre by the skew, in the pixels of the
// preview, which shows the whole bed `bed` at `previewWidth` ×
// `previewHeight`.
FoundImage describeFound(const NSRect& r, double skew, LONG type, LONG zone, const NSRect& bed,
                         std::uint32_t previewWidth, std::uint32_t previewHeight) {
  FoundImage f;
  f.left = r.x / kHostUnitsPerInch;
  f.top = r.y / kHostUnitsPerInch;
  f.width = r.width / kHostUnitsPerInch;
  f.height = r.height / kHostUnitsPerInch;
  f.skew = skew;
  f.type = type;
  f.zone = zone;
  const double sx = bed.width > 0 ? previewWidth / static_cast<double>(bed.width) : 0.0;
  const double sy = bed.height > 0 ? previewHeight / static_cast<double>(bed.height) : 0.0;
  const double cx = r.x + r.width / 2.0 - bed.x, cy = r.y + r.height / 2.0 - bed.y;
  const double hw = r.width / 2.0, hh = r.height / 2.0;
  const double a = skew * 3.14159265358979323846 / 180.0, cs = std::cos(a), sn = std::sin(a);
  const double offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  // Turned on the bed, then scaled to the preview.
  for (int k = 0; k < 4; ++k) {
    f.corners[k][0] = (cx + offsets[k][0] * cs - offsets[k][1] * sn) * sx;
    f.corners[k][1] = (cy + offsets[k][0] * sn + offsets[k][1] * cs) * sy;
  }
  return f;
}

// The final scan of the current image into `file` (a TIFF or a bitmap made
// beside it, kept in `outputs` until the job publishes them all).
bool scanOne(const ScanOptions& o, ScanControl& sc, EngineWatch& watch, const InputStamp& stamp,
             const std::string& file, std::vector<std::unique_ptr<StagedFile>>* outputs, BmpLayout* layout,
             std::string* error) {
  const bool bmp = o.format == OutputFormat::Bmp;
  StagedFile saved;
  if (!saved.create(file, ".bmp", error)) return false;
  struct stat before;
  bool savedFile = false;
  if (stat(saved.path().c_str(), &before) != 0)
    return *error = "cannot create a temporary file beside " + file + ": " + std::strerror(errno), false;
  // A TIFF is converted from the engine's bitmap while the engine saves it,
  // into a staged file put in place with the job's other outputs.
  std::unique_ptr<StagedFile> tiff;
  std::unique_ptr<FollowingConversion> following;
  const TiffForm form{o.format == OutputFormat::TiffLzw, o.depth, o.mode != ScanMode::Color};
  if (!bmp) {
    tiff = std::make_unique<StagedFile>();
    if (!tiff->create(file, ".tif", error)) return false;
    following = std::make_unique<FollowingConversion>(saved.path(), tiff->path(), form);
  }
  {
    // A signal during the final scan cancels it the way the host's Cancel
    // does; the job then unwinds as a failed one.
    CancelOnSignal onSignal([&sc] {
      sc.cancelScan();
      ScanEngineAccess::cancel();
    });
    if (CaughtSignal()) return *error = stepFailed("", 0), false;
    savedFile = sc.saveToFile(saved.path(), kFinalFileBmp);
  }
  if (following) following->saveReturned();
  if (watch.error() != 0 || sc.isScanCancelled() || CaughtSignal())
    return *error = stepFailed(("the final scan into " + file).c_str(), watch.error(), &o, &stamp), false;
  if (!savedFile) {
    const std::string changed = InputChangeSince(o.input, stamp);
    return *error = changed.empty() ? "the final scan wrote no file" : "the final scan failed: " + changed, false;
  }
  // The engine renames a complete file over the one made for it.
  struct stat after;
  const bool fresh = stat(saved.path().c_str(), &after) == 0 && after.st_size > 0 &&
                     (after.st_ino != before.st_ino || after.st_dev != before.st_dev);
  if (!fresh) return *error = "the final scan wrote no file", false;
  if (bmp) {
    if (!ReadBmpLayout(saved.path(), layout, error)) return NameTheTarget(error, saved), false;
    outputs->push_back(std::make_unique<StagedFile>(std::move(saved)));
    return true;
  }
  if (!following->publish(layout) &&
      !ConvertBmpToTiff(saved.path(), tiff->path(), form, layout, error)) {
    if (CaughtSignal()) *error = stepFailed("", 0);
    // The messages name the staged files: they name the output instead.
    NameTheTarget(error, *tiff);
    NameTheTarget(error, saved);
    return false;
  }
  outputs->push_back(std::move(tiff));
  return true;
}

// How the preview's PNG came out, and when (seconds from the preview's start).
struct PreviewWrite {
  bool ok = false;
  std::string why;
  double seconds = 0.0;
};

// A picture of its own with the preview's pixels, for a thread to encode
// while the engine goes on with the sink's; null when memory runs out.
std::unique_ptr<ScanCGImage> CopyOfPicture(const ScanCGImage& picture) {
  auto copy = std::make_unique<ScanCGImage>();
  if (!copy->createImageFromWidth(picture.width(), picture.height(), picture.bitCount(), picture.imageSize()) ||
      copy->bufferPtr() == nullptr || picture.bufferPtr() == nullptr)
    return nullptr;
  std::memcpy(copy->bufferPtr(), picture.bufferPtr(), picture.imageSize());
  return copy;
}

bool runSession(const ScanOptions& o, const InputStamp& stamp, const std::string& previewPath, ScanReport* report,
                std::string* error) {
  EngineWatch watch(!o.quiet && isatty(STDERR_FILENO));
  HostSession session;
  ScanControl& sc = session.control;
  if (CaughtSignal()) return *error = stepFailed("", 0), false;
  ScanConnect connection;
  if (!connection.InitializeScannerWithPID(o.devicePid))
    return *error = shownDevice(o) + " was not found (is VARNIX_BUNDLE_PATH right?): " +
                    ShownName(ScanEngineAccess::connectionFailure(), kMaxShownReason),
           false;
  if (o.deviceModel.empty()) {
    sc.setDeviceName(kPseudoDeviceName);
  } else {
    std::wstring name(o.deviceModel.begin(), o.deviceModel.end());
    if (!sc.setDeviceName(name.c_str())) return *error = "the device name " + ShownName(o.deviceModel) + " is too long", false;
  }
  if (!sc.startup()) return *error = stepFailed("starting the scanner engine", watch.error()), false;
  ScanEngineAccess::setStepLimit(kSynchronizeLimitSeconds);

  NSRect area;
  if (!scanArea(o, sc.extentRect(), &area, &report->note, error)) return false;
  const LONG optical = ScanEngineAccess::opticalResolution();
  const int resolution = o.resolution > 0 ? o.resolution : (optical > 0 ? static_cast<int>(optical) : 300);
  // Without -r the scan is made at the scanner's own resolution, which must
  // lie within -r's bounds as well: the engine's scaler makes nothing below
  // 12 dpi.
  if (o.resolution <= 0 && (resolution < kLeastResolution || resolution > kMostResolution)) {
    report->refused = true;
    return *error = shownDevice(o) + " scans at " + std::to_string(resolution) + " dpi, " +
                    (resolution < kLeastResolution ? "below the " + std::to_string(kLeastResolution) + " dpi"
                                                   : "above the " + std::to_string(kMostResolution) + " dpi") +
                    " a scan can be made at; choose a resolution with -r",
           false;
  }
  // The engine previews at 75 dpi at least. A scanner model's rule snaps a
  // preview beyond the scanner's highest resolution to its own steps (the
  // Quarlo class scans its rows at 2400 dpi then), and the scans the engine
  // makes from that preview come out at a wrong size: such a scanner is
  // refused. The pseudo device serves square pixels at any resolution.
  if (o.devicePid != kPseudoDevice && optical > 0 && optical < kPreviewResolution) {
    report->refused = true;
    return *error = shownDevice(o) + " scans at most " + std::to_string(optical) + " dpi, less than the " +
                    std::to_string(kPreviewResolution) +
                    " dpi the engine previews at, so its scans would come out at a wrong size",
           false;
  }
  const int previewDpi = std::min<int>(kPreviewResolution, optical > 0 ? static_cast<int>(optical) : 300);
  if (!ScanControl::scanAreaFits(area, previewDpi, resolution, !o.areaGiven, error)) return false;
  if (!aspectFits(area, !o.areaGiven, previewDpi, resolution, error)) return false;

  // The media chooses the engine's pipe and with it the finder's path.
  if (!chooseMedia(o, sc, error)) return false;
  // Photos are looked for on the preview: every one found becomes an image.
  const bool findPhotos = FindsPhotos(o);
  if (findPhotos || !o.regions.empty()) sc.setPhotoAnalysisMode(1);

  // The preview only has to fill its picture: a low capture resolution
  // keeps it quick and small; the final scan is made at its own resolution.
  sc.setCaptureResolution(kPreviewResolution);
  const auto previewStart = std::chrono::steady_clock::now();
  watch.label("preview");
  if (CaughtSignal()) return *error = stepFailed("", 0), false;
  {
    // A signal during the preview cancels it the way the host's Cancel does.
    CancelOnSignal onSignal([&sc] {
      sc.cancelScan();
      ScanEngineAccess::cancel();
    });
    sc.capture();
  }
  if (watch.error() != 0 || sc.isScanCancelled() || CaughtSignal())
    return *error = stepFailed(previewPath.empty() ? "the preview" : ("the preview for " + previewPath).c_str(),
                               watch.error(), &o, &stamp),
           false;
  if (!watch.preview() || !watch.preview()->imageRef()) {
    const std::string changed = InputChangeSince(o.input, stamp);
    return *error = changed.empty() ? "the preview produced no image" : "the preview failed: " + changed, false;
  }
  // The preview and the outputs are made beside their targets and put in
  // place only when the whole job succeeded: a failed scan leaves the old
  // ones as they were.
  StagedFile preview;
  // The PNG is encoded from a copy of the preview's pixels on a thread of
  // its own while the scan goes on; the job waits for it before it puts any
  // file in place, and on every early return (the future is destroyed
  // before the staged file it writes).
  std::future<PreviewWrite> previewWritten;
  if (!previewPath.empty()) {
    if (!preview.create(previewPath, ".png", error)) return false;
    std::shared_ptr<const ScanCGImage> copy = CopyOfPicture(*watch.preview());
    if (!copy) return *error = "cannot write the preview " + previewPath + ": out of memory", false;
    auto write = [copy, path = preview.path(), previewStart] {
      PreviewWrite w;
      w.ok = copy->writePNG(path, &w.why);
      w.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - previewStart).count();
      return w;
    };
    try {
      previewWritten = std::async(std::launch::async, write);
    } catch (const std::system_error&) {
      // No thread to be had: written here and now.
      std::promise<PreviewWrite> written;
      written.set_value(write());
      previewWritten = written.get_future();
    }
  } else {
    report->previewSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - previewStart).count();
  }

  // What the analysis found, before any image is added by hand.
  std::vector<LONG> foundIds;
  report->found.clear();
  bool onlyTheBed = false;
  const NSRect bed = sc.extentRect();
  for (LONG i = 0; i < sc.numberOfImages(); ++i) {
    const LONG id = sc.imageID(i);
    sc.setCurrentImageID(id);
    const NSRect r = sc.imageRect();
    // A document's regions are zones of the page; photos need no kind.
    const LONG zoneSeen = ScanEngineAccess::zoneType(id);
    const LONG zone = o.media == Media::Document ? zoneSeen : -1;
    report->found.push_back(
        describeFound(r, sc.skewAngle(), sc.imageType(), zone, bed, watch.preview()->width(), watch.preview()->height()));
    report->found.back().kind = RegionKind(o.media, zoneSeen);
    report->found.back().orientation = static_cast<int>(ScanEngineAccess::pageOrientation(id));
    foundIds.push_back(id);
    onlyTheBed = i == 0 && r.width >= kWholeBedShare * bed.width && r.height >= kWholeBedShare * bed.height;
    // The finder's region type of a slide mount whose window it could not find.
    constexpr LONG kMountWithoutWindow = 7;
    if (zoneSeen == kMountWithoutWindow && o.media == Media::Slide && report->note.empty())
      report->note = "slide " + std::to_string(i + 1) +
                     ": no window could be found in its mount, which lets light through; the whole mount is saved";
  }
  // A finder that sees no photo answers the whole bed: that is no photo
  // found. A document's zones are taken as they come.
  if (foundIds.size() != 1 || o.media == Media::Document) onlyTheBed = false;

  // A 16-bit output is scanned and saved with 16-bit samples (the engine
  // writes a 48-bit bitmap), not widened from 8 bits.
  if (o.depth == 16) sc.setDefaultDeepPixelEnabled(true);
  sc.setDefaultImageType(EngineImageType(o.mode));
  // Each found photo into its numbered file; else the area (or the whole
  // bed, when none was found) into the output.
  struct Target {
    LONG id;
    std::string file;
    bool added = false;  // made by addImage, not found
  };
  std::vector<Target> targets;
  if (findPhotos && !foundIds.empty() && !onlyTheBed) {
    for (std::size_t k = 0; k < foundIds.size(); ++k)
      targets.push_back({foundIds[k], NumberedPath(o.output, static_cast<int>(k) + 1)});
    for (const Target& t : targets) {
      if (!CheckOutputTarget(t.file, "-o", error)) return false;
      if (!o.input.empty() && SameFile(o.input, t.file))
        return *error = t.file + " is the input file " + o.input + "; the scan would overwrite it", false;
      if (!previewPath.empty() && SameFile(previewPath, t.file))
        return *error = "--preview " + previewPath + " and " + t.file + " are the same file", false;
      if (!o.regions.empty() && SameFile(o.regions, t.file))
        return *error = "--regions " + o.regions + " and " + t.file + " are the same file", false;
    }
    report->photosScanned = true;
  } else {
    report->nothingFound = findPhotos;
    // The image is made with the scan's resolution: its final resolution
    // need not be put afterwards, when the engine is still rendering the
    // new image's preview pictures.
    sc.setDefaultFinalResolution(resolution);
    // Nothing shows the new image: added so, the engine prepares it for its
    // scan without rendering its pictures; they are rendered once, when it
    // shows images again (the final scan needs that: a scan started while
    // nothing is shown is saved from the preview).
    ScanEngineAccess::setShowsImages(false);
    sc.addImage(area);
    ScanEngineAccess::setShowsImages(true);
    if (sc.numberOfImages() < static_cast<LONG>(foundIds.size()) + 1)
      return *error = "the engine took no image for the scan area", false;
    targets.push_back({sc.currentImageID(), o.output, true});
  }

  const auto start = std::chrono::steady_clock::now();
  watch.label("scanning");
  std::vector<std::unique_ptr<StagedFile>> outputs;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const Target& t = targets[k];
    sc.setCurrentImageID(t.id);
    // The image added here was made with the scan's type and resolution as
    // its defaults; they are not put again: each put makes the engine render
    // the image's preview pictures anew, and the host waits for the renders
    // though it shows none of them. A found image takes both puts (its type
    // was the analysis', and a put stores the type in the engine's own form).
    if (!t.added || sc.imageType() != EngineImageType(o.mode)) sc.setImageType(EngineImageType(o.mode));
    if (!t.added || sc.finalResolution() != resolution) sc.setFinalResolution(resolution);
    BmpLayout layout;
    if (!scanOne(o, sc, watch, stamp, t.file, &outputs, &layout, error)) return false;
    if (k == 0) {
      report->width = layout.width;
      report->height = layout.height;
      // A grey scan is grey at every depth (the engine saves deep grey as
      // colour of equal samples).
      report->samples = o.mode != ScanMode::Color ? 1 : layout.samples();
      report->resolution = layout.xDpi > 0 ? layout.xDpi : resolution;
    }
    if (report->photosScanned) {
      report->found[k].file = t.file;
      report->found[k].pixelsWide = layout.width;
      report->found[k].pixelsHigh = layout.height;
    }
  }
  if (previewWritten.valid()) {
    const PreviewWrite w = previewWritten.get();
    if (!w.ok) return *error = "cannot write the preview " + previewPath + ": " + w.why, false;
    report->previewSeconds = w.seconds;
  }
  // Every file of the job is staged now. They are put in place together,
  // the images first, then the preview, and the regions file last: it lists
  // the images, and is written only when they all are.
  StagedFile regions;
  if (!o.regions.empty() && !StageRegionsFile(o.regions, report->found, &regions, error)) return false;
  std::vector<StagedFile*> files;
  for (auto& out : outputs) files.push_back(out.get());
  if (!previewPath.empty()) files.push_back(&preview);
  if (!o.regions.empty()) files.push_back(&regions);
  if (!PublishAll(files, error)) return false;
  report->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report->preview = previewPath;
  return true;
}

}  // namespace

bool RunHostScan(const ScanOptions& o, ScanReport* report, std::string* error) {
  const std::string previewPath = PreviewPath(o);
  if (!CheckScanFiles(o, previewPath.empty() ? nullptr : &previewPath, error, &report->refused) ||
      !CheckTemporaryRoot(error))
    return false;
  if (!o.regions.empty()) {
    report->refused = false;
    if (!CheckOutputTarget(o.regions, "--regions", error)) return false;
    report->refused = true;
    for (const std::string* other : {&o.input, &o.output, &previewPath})
      if (!other->empty() && SameFile(o.regions, *other))
        return *error = "--regions " + o.regions + " and " + *other + " are the same file", false;
    report->refused = false;
  }
  // What killed runs left beside these files goes first.
  SweepDeadStaging({o.output, previewPath, o.regions});
  StagingUse staging;
  const InputStamp stamp = StampInput(o.input);
  ServedImage served(o.input);
  try {
    return runSession(o, stamp, previewPath, report, error);
  } catch (const CVNEException& e) {
    *error = stepFailed("the scan", std::llround(e.Code()), &o, &stamp);
    return false;
  }
}

}  // namespace vxscan

// The scan-control object: what a host application drives the engine with.
// It keeps almost no state of its own: every setting is an engine property,
// and every accessor is a get or a put of one property tag through the
// engine, followed (for most setters) by a synchronise. It also starts and
// stops the engine, picks the scan source, runs previews and final scans,
// and manages the engine's image list.
//
// There is one engine per process. Constructing a second scan-control
// object detaches the first from the engine. Without an engine (before a
// successful startup(), after shutdown()) a getter returns its neutral value
// (0, false, 0.0, a zero rectangle, null) and a setter does nothing.
//
// Threads: every call is made on the thread that called startup() (the
// host's main thread), unless its comment says otherwise. The engine
// delivers its notifications (ScanNotifications.h) on that thread, from
// inside the blocking calls. "Blocks" means the call waits for the engine to
// finish the step, turning the thread's run loop meanwhile, so notifications
// arrive during it.
//
// Failures: the engine posts kErrorMessageNotification with its code, and
// the calls below say what they return. A request the engine cannot take in
// its present state (a final scan without a marked image, a property the
// device does not serve) throws the engine's exception, which the host
// catches with `catch (...)`.
//
// Before startup(), the host connects its device (ScanConnect.h) and names it
// with setDeviceName().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/ScanControlLink.h"
#include "framework/ScanTypes.h"

// Engine-side types; the public interface holds them only by pointer or
// names them in calls an application does not make.
class CIVarnixExpress;
class ScanView;
struct sRect;

// The one engine facade and the one event sink of the process (null until a
// successful start-up). Inside the framework only: the library does not
// export them.
extern CIVarnixExpress* gspVNX;
extern ScanView* mSA;

// A host rectangle: origin and size in 1/300 inch.
struct NSRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};
struct NSPoint {
  float x = 0.0f;
  float y = 0.0f;
};
// The colour of one pixel, as the engine reports it.
struct ScanPixelColor {
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;
};

class ScanControl : public ScanControlLink {
 public:
  // Longest device name, in characters.
  static constexpr int kDeviceNameChars = 63;
  // Longest file path of a final scan, in bytes.
  static constexpr std::size_t kMaxPathBytes = 511;
  // Entries of each histogram array.
  static constexpr int kHistogramEntries = 4096;
  // The preferences domain of the sibling photo application, whose
  // "JPEGQuality" (a fraction of 1) is the initial JPEG quality.
  static constexpr const char* kPhotoAppDomain = "org.varnixexpress.photos";

  // Makes no engine; detaches an object made before from it.
  ScanControl();
  // Shuts down when still started.
  ~ScanControl();
  ScanControl(const ScanControl&) = delete;
  ScanControl& operator=(const ScanControl&) = delete;

  // ---- Life cycle ----
  // Names the device the next startup() opens; false (the name unchanged)
  // for a null name or one longer than kDeviceNameChars.
  bool setDeviceName(const wchar_t* name);
  // The name set last (empty at first).
  const wchar_t* deviceName() const { return m_wDeviceName; }
  // Marks the host as an image-capture client (images are delivered top
  // down); before startup().
  void usedWithICA() { m_bUsedWithICA = 1; }
  // Starts the engine on the connected device and makes this thread the
  // engine's thread. Blocks. False when the engine could not be made or
  // started (its code posted as kErrorMessageNotification).
  bool startup();
  // Stops the engine and frees it, with its images; the device connection
  // stays for a later startup(). Blocks; does nothing when not started.
  void shutdown();
  // Waits until the engine has applied every request so far. Blocks.
  void synchronize();
  // Forgets the engine's last error and cancel. Does not block.
  void clearError();
  // Sets the JPEG quality from the photo application's preferences.
  void setInitialJPEGQuality();
  // Whether the engine runs (any thread).
  bool started() const;

  // ---- Property accessors ----
  // Each reads or writes one engine property and reports nothing itself:
  // without an engine a getter gives its neutral value, and a property the
  // engine does not serve throws (see Failures above; the ...Avail and
  // ...Capable calls tell what the device has). A setter synchronises
  // (blocks until the engine took the value); a "default" setter changes
  // what later images start with.
  //
  // The image type of the current image: 0 colour, 5 grey, 6 and 7 black
  // and white (one bit a pixel), 1 to 4 indexed colour.
  LONG imageType();
  void setImageType(LONG v);
  LONG defaultImageType();
  void setDefaultImageType(LONG v);
  LONG finalResolution();
  void setFinalResolution(LONG v);
  LONG defaultFinalResolution();
  void setDefaultFinalResolution(LONG v);
  void setCaptureResolution(LONG v);
  bool kodachromeEnabled();
  void setKodachromeEnabled(bool v);
  bool defaultKodachromeEnabled();
  void setDefaultKodachromeEnabled(bool v);
  bool kodachromeAvail();
  bool dustAndScratchEnabled();
  void setDustAndScratchEnabled(bool v);
  bool defaultDustAndScratchEnabled();
  void setDefaultDustAndScratchEnabled(bool v);
  LONG dustAndScratchLevel();
  void setDustAndScratchLevel(LONG v);
  LONG defaultDustAndScratchLevel();
  void setDefaultDustAndScratchLevel(LONG v);
  bool enhancedColorEnabled();
  void setEnhancedColorEnabled(bool v);
  bool defaultEnhancedColorEnabled();
  void setDefaultEnhancedColorEnabled(bool v);
  LONG orientation();
  void rotateCW90();
  void rotateCCW90();
  bool mirroring();
  void setMirroring(bool v);
  double skewAngle();
  double smallAngleRotation();
  void setSmallAngleRotation(double degrees);
  void setSmallAngleDelta(double degrees);
  double percentScale();
  void setPercentScale(double p);
  double defaultPercentScale();
  void setDefaultPercentScale(double p);
  bool restoreFadedColorEnabled();
  void setRestoreFadedColorEnabled(bool v);
  bool defaultRestoreFadedColorEnabled();
  void setDefaultRestoreFadedColorEnabled(bool v);
  bool hWDustAndScratchEnabled();
  void setHWDustAndScratchEnabled(bool v);
  bool defaultHWDustAndScratchEnabled();
  void setDefaultHWDustAndScratchEnabled(bool v);
  bool hwDustAndScratchCapable();
  bool S3LEnabled();
  void setS3LEnabled(bool v);
  bool defaultS3LEnabled();
  void setDefaultS3LEnabled(bool v);
  bool sixColorCapable();
  LONG JPEGCompressionQuality();
  void setJPEGCompressionQuality(LONG v);
  LONG sharpenLevel();
  void setSharpenLevel(LONG v);
  LONG defaultSharpenLevel();
  void setDefaultSharpenLevel(LONG v);
  double gamma();
  void setGamma(double v);
  double defaultGamma();
  void setDefaultGamma(double v);
  LONG highlight();
  void setHighlight(LONG v);
  LONG defaultHighlight();
  void setDefaultHighlight(LONG v);
  LONG shadow();
  void setShadow(LONG v);
  LONG defaultShadow();
  void setDefaultShadow(LONG v);
  LONG midtoneGamma();
  void setMidtoneGamma(LONG v);
  LONG defaultMidtoneGamma();
  void setDefaultMidtoneGamma(LONG v);
  double saturation();
  void setSaturation(double v);
  double defaultSaturation();
  void setDefaultSaturation(double v);
  double midtoneHueX();
  void setMidtoneHueX(double v);
  double midtoneHueY();
  void setMidtoneHueY(double v);
  NSPoint midtoneHueXY();
  void setMidtoneHueXY(NSPoint p);
  bool invertColors();
  void setInvertColors(bool v);
  bool defaultInvertColors();
  void setDefaultInvertColors(bool v);
  bool demoireEnabled();
  void setDemoireEnabled(bool v);
  bool defaultDemoireEnabled();
  void setDefaultDemoireEnabled(bool v);
  bool highlightClipAlarm();
  void setHighlightClipAlarm(bool v);
  bool defaultHighlightClipAlarm();
  void setDefaultHighlightClipAlarm(bool v);
  bool shadowClipAlarm();
  void setShadowClipAlarm(bool v);
  bool defaultShadowClipAlarm();
  void setDefaultShadowClipAlarm(bool v);
  bool deepPixelEnabled();
  void setDeepPixelEnabled(bool v);
  bool defaultDeepPixelEnabled();
  void setDefaultDeepPixelEnabled(bool v);
  bool retinexEnabled();
  void setRetinexEnabled(bool v);
  bool defaultRetinexEnabled();
  void setDefaultRetinexEnabled(bool v);
  double retinexMask();
  void setRetinexMask(double v);
  double defaultRetinexMask();
  void setDefaultRetinexMask(double v);
  // Percent 0..100 (the engine counts 0..511); other values are refused.
  LONG blackWhiteThreshold();
  void setBlackWhiteThreshold(LONG percent);
  LONG defaultBlackWhiteThreshold();
  void setDefaultBlackWhiteThreshold(LONG percent);
  bool autoThresholdEnabled();
  void setAutoThresholdEnabled(bool v);
  bool defaultAutoThresholdEnabled();
  void setDefaultAutoThresholdEnabled(bool v);
  void setThresholdEnabled(bool v) { setDefaultAutoThresholdEnabled(v); }
  LONG blackWhiteScanChannel();
  void setBlackWhiteScanChannel(LONG v);
  LONG defaultBlackWhiteScanChannel();
  void setDefaultBlackWhiteScanChannel(LONG v);
  bool autoExposureEnabled();
  void setAutoExposureEnabled(bool v);
  bool defaultAutoExposureEnabled();
  void setDefaultAutoExposureEnabled(bool v);
  void setAutoExpose();
  bool autoColorEnabled();
  void setAutoColorEnabled(bool v);
  bool defaultAutoColorEnabled();
  void setDefaultAutoColorEnabled(bool v);
  void setAutoColor();
  bool autoTypeEnabled();
  void setAutoTypeEnabled(bool v);
  bool autoStraightenEnabled();
  void setAutoStraightenEnabled(bool v);
  bool autoOrientPageEnabled();
  void setAutoOrientPageEnabled(bool v);
  bool removeBlankPageEnabled();
  void setRemoveBlankPageEnabled(bool v);
  LONG blankPageRemovedStatus();
  LONG hWScannerType();
  // The engine's string (it owns it), or null.
  const wchar_t* hwModelString();
  bool documentModeEnabled() override;
  void setDocumentModeEnabled(bool on) { setPipelineMode(on); }
  bool photoModeEnabled();
  void setPhotoModeEnabled(bool on) { setPipelineMode(!on); }
  LONG photoAnalysisMode();
  void setPhotoAnalysisMode(LONG v);
  bool defaultHistogramEnabled();
  void setDefaultHistogramEnabled(bool v);
  bool defaultHistogramBWEnabled();
  void setDefaultHistogramBWEnabled(bool v);
  // Each array holds kHistogramEntries counts.
  void getHistogram(std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue);
  void getHistogramDataBW(std::uint32_t* counts);
  LONG autoExposeHistoPixCount();
  LONG lineArtHistoPixCount();
  void setPixelLocation(NSPoint p);
  ScanPixelColor pixelColor();
  // The expected size in bytes of the final image.
  double imageSize();

  // ---- Rectangles ----
  // In host units (1/300 inch), of the current image unless named
  // otherwise; as the property accessors: a zero rectangle without an
  // engine, a setter synchronises. "Adjusted" rectangles are those of the
  // image as turned and mirrored. The bed:
  NSRect extentRect();
  NSRect cropRect();
  void setCropRect(NSRect r);
  NSRect adjustedCropRect();
  // The zero rectangle when the engine raises anything.
  NSRect imageRect();
  void setImageRect(NSRect r);
  NSRect adjustedImageRect() { return adjusted(imageRect()); }
  void setAdjustedImageRect(NSRect r);
  NSRect allowedRect();
  void setAllowedRect(NSRect r);
  // The engine's rectangle of a host one and back (any thread; for the
  // framework itself: sRect is the engine's).
  static sRect toEngine(NSRect r);
  static NSRect fromEngine(sRect r);

  // ---- Unit conversions (any thread) ----
  // A scale factor in percent; a fraction above one half goes to the next
  // whole percent, any other stays (0.9999998 gives 100, 1.503 gives 150.3).
  static double PercentFromScale(double scale);
  // The black-and-white threshold: 100 percent is the engine's 511.
  static LONG ThresholdFromPercent(LONG percent) { return static_cast<LONG>(percent * 5.11); }
  static LONG PercentFromThreshold(LONG v) { return static_cast<LONG>(v / 5.11); }

  // ---- Scan sources (bits of the ready and selection properties) ----
  // Whether a source is ready or chosen, and choosing one alone (or a set
  // with selectSource); as the property accessors.
  enum : LONG { kGlass = 1, kPositiveXPA = 2, kNegativeXPA = 4, kADF = 8, kADFDuplex = 16, kAPF = 32 };
  bool positiveXPAReady() { return sourceReady(kPositiveXPA); }
  bool negativeXPAReady() { return sourceReady(kNegativeXPA); }
  bool adfReady() { return sourceReady(kADF); }
  bool apfReady() { return sourceReady(kAPF); }
  bool glassEnabled() { return sourceSelected(kGlass); }
  void setGlassEnabled(bool on) { selectOnly(kGlass, on); }
  bool positiveXPAEnabled() { return sourceSelected(kPositiveXPA); }
  void setPositiveXPAEnabled(bool on) { selectOnly(kPositiveXPA, on); }
  bool negativeXPAEnabled() { return sourceSelected(kNegativeXPA); }
  void setNegativeXPAEnabled(bool on) { selectOnly(kNegativeXPA, on); }
  bool adfEnabled() { return sourceSelected(kADF); }
  void setADFEnabled(bool on) { selectOnly(kADF, on); }
  bool adfDuplexEnabled() { return sourceSelected(kADFDuplex); }
  void setADFDuplexEnabled(bool on) { selectOnly(kADFDuplex, on); }
  bool apfEnabled() { return sourceSelected(kAPF); }
  void setAPFEnabled(bool on) { selectOnly(kAPF, on); }
  void selectSource(LONG sources);
  bool adfAvailable();
  bool adfDuplexAvailable();
  bool hwEndOfPageDetectADF();

  // ---- Preview and final scan ----
  // Scans the preview of the whole bed at the capture resolution. Blocks
  // until the preview ended: kImagePreviewInitNotification brings the
  // preview image (a ScanCGImage, owned by the engine's sink until the next
  // preview or shutdown), kImagePreviewUpdateNotification each time more of
  // it is in, and kImagePreviewEndNotification or, after cancelScan(),
  // kImagePreviewCanceledNotification ends it. A failure is posted as
  // kErrorMessageNotification.
  void capture();
  // The final scan of the marked images into the file at `path` in the
  // format `type` (the final file types of the engine; 3 is a bitmap).
  // Blocks until the scan ended (progress in the thermometer notifications).
  // True only when the scan ran to its end and the file is written; false
  // without an engine, for a path longer than kMaxPathBytes (nothing
  // scanned), and when the scan failed (its code posted as
  // kErrorMessageNotification), was cancelled or left no file.
  bool saveToFile(const std::string& path, LONG type);
  // Asks the preview or final scan under way to stop: it ends at the next
  // point it looks for a cancel (its next progress step). Any thread; does
  // not block.
  void cancelScan();
  // Scan state the engine's sink keeps (any thread).
  void setScanning(bool on) override { m_bScanning.store(on ? 1 : 0); }
  bool scanning() override { return m_bScanning.load() != 0; }
  void setScanComplete(bool on) override;
  bool scanComplete() const { return m_bScanComplete.load() != 0; }
  // Whether cancelScan() was called since the last capture() or
  // saveToFile() began (any thread).
  bool isScanCancelled() override { return m_bCancelScan.load() != 0; }

  // ---- Sizes the engine can scan ----
  // The engine's scalers need at least this many pixels on each side of an
  // image, in the preview it is lifted from and in its final scan.
  static constexpr int kMinimumImagePixels = 5;
  // The largest final bitmap the engine writes (its pixel bytes).
  static constexpr double kLargestImageBytes = 2147483646.0;
  // Whether the engine can lift and scan `area` (host units) from a preview
  // at `previewDpi` and in a final scan at `finalDpi` (0: not known yet):
  // false, with the sizes and the least or most it takes in `why`, when a
  // side would be under kMinimumImagePixels or the 8-bit colour final image
  // over kLargestImageBytes. `wholeImage` names the area "the image" in the
  // text instead of "the scan area".
  static bool scanAreaFits(const NSRect& area, LONG previewDpi, LONG finalDpi, bool wholeImage, std::string* why);

  // ---- Image list ----
  // The images marked on the bed (0 without an engine).
  LONG numberOfImages();
  // The id of the image at `index` (0 for none).
  LONG imageID(LONG index);
  // The image the settings apply to, and choosing it.
  LONG currentImageID() override;
  void setCurrentImageID(LONG id) override;
  // Marks the area of the last preview as an image (it becomes the current
  // one; blocks). An area too small for the preview it is lifted from
  // (scanAreaFits) is not added: numberOfImages() tells.
  void addImage(NSRect r);
  // Asks the engine to reset one image's settings; does not wait.
  void resetImage(LONG id);
  // The engine forgets one image, or all; does not wait.
  void deleteImage(LONG id) override;
  void deleteAllImages();
  // Asks the engine to render an image (or the bed) at the size given; the
  // pixels arrive later as image notifications. Does not wait.
  void renderImage(LONG id, LONG type, LONG width, LONG height);
  void renderScanbedImage(LONG width, LONG height);
  // Forgets every image and the scan state; does not wait.
  void reset();

 private:
  static bool lowByte(LONG v) { return (v & 0xFF) != 0; }
  LONG getLong(LONG tag);
  void setLong(LONG tag, LONG v);
  // A put without the synchronise.
  void put(LONG tag, LONG v);
  LONG getDefaultLong(LONG tag);
  void setDefaultLong(LONG tag, LONG v);
  bool getEnable(LONG tag);
  void setEnable(LONG tag, bool v);
  bool getDefaultEnable(LONG tag);
  void setDefaultEnable(LONG tag, bool v);
  double getDouble(LONG tag);
  void setDouble(LONG tag, double v);
  double getDefaultDouble(LONG tag);
  void setDefaultDouble(LONG tag, double v);
  bool available(LONG tag);
  NSRect getRect(LONG tag);
  void setRect(LONG tag, NSRect r);
  NSRect adjusted(NSRect r);
  bool sourceReady(LONG bit);
  bool sourceSelected(LONG bit);
  void selectOnly(LONG bit, bool on);
  void setPipelineMode(bool document);
  void runOperation(LONG tag);

  // Instance variables, in their fixed order; flags one to a 32-bit word.
  // The scan-state flags are set by the sink and cancelScan() from any
  // thread, so they are atomic (still one 32-bit word each).
  std::int32_t m_bValueReturned = 0;
  std::atomic<std::int32_t> m_bCancelScan{0};
  std::atomic<std::int32_t> m_bScanComplete{0};
  std::atomic<std::int32_t> m_bScanning{0};
  std::int32_t m_bUsedWithICA = 0;
  std::int32_t m_nImageCount = 0;
  wchar_t m_wDeviceName[kDeviceNameChars + 1] = {};
};

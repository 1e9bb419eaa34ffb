// The scan-control object: what a host application drives the engine with.
// It keeps almost no state of its own: every setting is an engine property,
// and every accessor is a get or a put of one property tag through the
// engine facade, followed (for most setters) by a synchronise. It also
// starts and stops the engine, picks the scan source, runs previews and
// final scans, and manages the engine's image list.
//
// There is one engine per process: `gspVNX` is its facade (null until a
// successful start-up) and `mSA` the one event sink. Constructing a second
// scan-control object detaches the first from the engine. Every accessor
// checks the facade first; without an engine a getter returns its neutral
// value (0, false, 0.0, a zero rectangle, null) and a setter does nothing.
//
// Everything here runs on the host's main thread: the engine delivers its
// events there, and a synchronise turns the main run loop while it waits.
#pragma once

#include <cstdint>
#include <string>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "framework/ScanControlLink.h"

class ScanView;

// The one engine facade and the one event sink of the process.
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

  ScanControl();
  // Shuts down when still started.
  ~ScanControl();
  ScanControl(const ScanControl&) = delete;
  ScanControl& operator=(const ScanControl&) = delete;

  // ---- Life cycle ----
  // False (the name unchanged) for a null name or one longer than
  // kDeviceNameChars.
  bool setDeviceName(const wchar_t* name);
  const wchar_t* deviceName() const { return m_wDeviceName; }
  void usedWithICA() { m_bUsedWithICA = 1; }
  bool startup();
  void shutdown();
  void synchronize();
  void clearError();
  void setInitialJPEGQuality();
  bool started() const { return gspVNX != nullptr; }

  // ---- Property accessors ----
  LONG imageType() { return getLong(tImageType); }
  void setImageType(LONG v) { setLong(tImageType, v); }
  LONG defaultImageType() { return getDefaultLong(tImageType); }
  void setDefaultImageType(LONG v) { setDefaultLong(tImageType, v); }
  LONG finalResolution() { return getLong(tFinalResolution); }
  void setFinalResolution(LONG v) { setLong(tFinalResolution, v); }
  LONG defaultFinalResolution() { return getDefaultLong(tFinalResolution); }
  void setDefaultFinalResolution(LONG v) { setDefaultLong(tFinalResolution, v); }
  void setCaptureResolution(LONG v);
  bool kodachromeEnabled() { return getEnable(tKodachrome); }
  void setKodachromeEnabled(bool v) { setEnable(tKodachrome, v); }
  bool defaultKodachromeEnabled() { return getDefaultEnable(tKodachrome); }
  void setDefaultKodachromeEnabled(bool v) { setDefaultEnable(tKodachrome, v); }
  bool kodachromeAvail() { return available(tKodachrome); }
  bool dustAndScratchEnabled() { return getEnable(tDustAndScratch); }
  void setDustAndScratchEnabled(bool v) { setEnable(tDustAndScratch, v); }
  bool defaultDustAndScratchEnabled() { return getDefaultEnable(tDustAndScratch); }
  void setDefaultDustAndScratchEnabled(bool v) { setDefaultEnable(tDustAndScratch, v); }
  LONG dustAndScratchLevel() { return getLong(tDustAndScratch); }
  void setDustAndScratchLevel(LONG v) { setLong(tDustAndScratch, v); }
  LONG defaultDustAndScratchLevel() { return getDefaultLong(tDustAndScratch); }
  void setDefaultDustAndScratchLevel(LONG v) { setDefaultLong(tDustAndScratch, v); }
  bool enhancedColorEnabled() { return getEnable(tEnhancedColor); }
  void setEnhancedColorEnabled(bool v) { setEnable(tEnhancedColor, v); }
  bool defaultEnhancedColorEnabled() { return getDefaultEnable(tEnhancedColor); }
  void setDefaultEnhancedColorEnabled(bool v) { setDefaultEnable(tEnhancedColor, v); }
  LONG orientation() { return getLong(tOrientation); }
  void rotateCW90();
  void rotateCCW90();
  bool mirroring() { return lowByte(getLong(tMirror)); }
  void setMirroring(bool v) { setLong(tMirror, v ? 1 : 0); }
  double skewAngle() { return getDouble(tSkewAngle); }
  double smallAngleRotation() { return -getDouble(tSmallAngleRotation); }
  void setSmallAngleRotation(double degrees);
  void setSmallAngleDelta(double degrees) { setDouble(tSmallAngleDelta, degrees); }
  double percentScale();
  void setPercentScale(double p) { setDouble(tScale, p / 100.0); }
  double defaultPercentScale() { return gspVNX ? getDefaultDouble(tScale) * 100.0 : 100.0; }
  void setDefaultPercentScale(double p) { setDefaultDouble(tScale, p / 100.0); }
  bool restoreFadedColorEnabled() { return getEnable(tFadedColor); }
  void setRestoreFadedColorEnabled(bool v) { setEnable(tFadedColor, v); }
  bool defaultRestoreFadedColorEnabled() { return getDefaultEnable(tFadedColor); }
  void setDefaultRestoreFadedColorEnabled(bool v) { setDefaultEnable(tFadedColor, v); }
  bool hWDustAndScratchEnabled() { return getEnable(tHWDustAndScratch); }
  void setHWDustAndScratchEnabled(bool v) { setEnable(tHWDustAndScratch, v); }
  bool defaultHWDustAndScratchEnabled() { return getDefaultEnable(tHWDustAndScratch); }
  void setDefaultHWDustAndScratchEnabled(bool v) { setDefaultEnable(tHWDustAndScratch, v); }
  bool hwDustAndScratchCapable() { return available(tHWDustAndScratch); }
  bool S3LEnabled() { return getEnable(tS3L); }
  void setS3LEnabled(bool v) { setEnable(tS3L, v); }
  bool defaultS3LEnabled() { return getDefaultEnable(tS3L); }
  void setDefaultS3LEnabled(bool v) { setDefaultEnable(tS3L, v); }
  bool sixColorCapable() { return available(tS3L); }
  LONG JPEGCompressionQuality() { return getLong(tJPEGQuality); }
  void setJPEGCompressionQuality(LONG v) { setLong(tJPEGQuality, v); }
  LONG sharpenLevel() { return getLong(tSharpenLevel); }
  void setSharpenLevel(LONG v) { setLong(tSharpenLevel, v); }
  LONG defaultSharpenLevel() { return getDefaultLong(tSharpenLevel); }
  void setDefaultSharpenLevel(LONG v) { setDefaultLong(tSharpenLevel, v); }
  double gamma() { return getDouble(tGamma); }
  void setGamma(double v) { setDouble(tGamma, v); }
  double defaultGamma() { return getDefaultDouble(tGamma); }
  void setDefaultGamma(double v) { setDefaultDouble(tGamma, v); }
  LONG highlight() { return getLong(tHighlight); }
  void setHighlight(LONG v) { setLong(tHighlight, v); }
  LONG defaultHighlight() { return getDefaultLong(tHighlight); }
  void setDefaultHighlight(LONG v) { setDefaultLong(tHighlight, v); }
  LONG shadow() { return getLong(tShadow); }
  void setShadow(LONG v) { setLong(tShadow, v); }
  LONG defaultShadow() { return getDefaultLong(tShadow); }
  void setDefaultShadow(LONG v) { setDefaultLong(tShadow, v); }
  LONG midtoneGamma() { return getLong(tMidtoneGamma); }
  void setMidtoneGamma(LONG v) { setLong(tMidtoneGamma, v); }
  LONG defaultMidtoneGamma() { return getDefaultLong(tMidtoneGamma); }
  void setDefaultMidtoneGamma(LONG v) { setDefaultLong(tMidtoneGamma, v); }
  double saturation() { return getDouble(tSaturation); }
  void setSaturation(double v) { setDouble(tSaturation, v); }
  double defaultSaturation() { return getDefaultDouble(tSaturation); }
  void setDefaultSaturation(double v) { setDefaultDouble(tSaturation, v); }
  double midtoneHueX() { return getDouble(tHueX); }
  void setMidtoneHueX(double v) { setDouble(tHueX, v); }
  double midtoneHueY() { return getDouble(tHueY); }
  void setMidtoneHueY(double v) { setDouble(tHueY, v); }
  NSPoint midtoneHueXY();
  void setMidtoneHueXY(NSPoint p);
  bool invertColors() { return lowByte(getLong(tInvertColors)); }
  void setInvertColors(bool v);
  bool defaultInvertColors() { return lowByte(getDefaultLong(tInvertColors)); }
  void setDefaultInvertColors(bool v) { setDefaultLong(tInvertColors, v ? 1 : 0); }
  bool demoireEnabled() { return getEnable(tDemoire); }
  void setDemoireEnabled(bool v) { setEnable(tDemoire, v); }
  bool defaultDemoireEnabled() { return getDefaultEnable(tDemoire); }
  void setDefaultDemoireEnabled(bool v) { setDefaultEnable(tDemoire, v); }
  bool highlightClipAlarm() { return getEnable(tHighlightClipAlarm); }
  void setHighlightClipAlarm(bool v) { setEnable(tHighlightClipAlarm, v); }
  bool defaultHighlightClipAlarm() { return getDefaultEnable(tHighlightClipAlarm); }
  void setDefaultHighlightClipAlarm(bool v) { setDefaultEnable(tHighlightClipAlarm, v); }
  bool shadowClipAlarm() { return getEnable(tShadowClipAlarm); }
  void setShadowClipAlarm(bool v) { setEnable(tShadowClipAlarm, v); }
  bool defaultShadowClipAlarm() { return getDefaultEnable(tShadowClipAlarm); }
  void setDefaultShadowClipAlarm(bool v) { setDefaultEnable(tShadowClipAlarm, v); }
  bool deepPixelEnabled() { return getEnable(tDeepPixel); }
  void setDeepPixelEnabled(bool v) { setEnable(tDeepPixel, v); }
  bool defaultDeepPixelEnabled() { return getDefaultEnable(tDeepPixel); }
  void setDefaultDeepPixelEnabled(bool v) { setDefaultEnable(tDeepPixel, v); }
  bool retinexEnabled() { return getEnable(tRetinex); }
  void setRetinexEnabled(bool v) { setEnable(tRetinex, v); }
  bool defaultRetinexEnabled() { return getDefaultEnable(tRetinex); }
  void setDefaultRetinexEnabled(bool v) { setDefaultEnable(tRetinex, v); }
  double retinexMask() { return getDouble(tRetinex); }
  void setRetinexMask(double v) { setDouble(tRetinex, v); }
  double defaultRetinexMask() { return getDefaultDouble(tRetinex); }
  void setDefaultRetinexMask(double v) { setDefaultDouble(tRetinex, v); }
  // Percent 0..100 (the engine counts 0..511); other values are refused.
  LONG blackWhiteThreshold() { return PercentFromThreshold(getLong(tBlackWhiteThreshold)); }
  void setBlackWhiteThreshold(LONG percent);
  LONG defaultBlackWhiteThreshold() { return PercentFromThreshold(getDefaultLong(tBlackWhiteThreshold)); }
  void setDefaultBlackWhiteThreshold(LONG percent);
  bool autoThresholdEnabled() { return getEnable(tAutoThreshold); }
  void setAutoThresholdEnabled(bool v) { setEnable(tAutoThreshold, v); }
  bool defaultAutoThresholdEnabled() { return getDefaultEnable(tAutoThreshold); }
  void setDefaultAutoThresholdEnabled(bool v) { setDefaultEnable(tAutoThreshold, v); }
  void setThresholdEnabled(bool v) { setDefaultAutoThresholdEnabled(v); }
  LONG blackWhiteScanChannel() { return getLong(tBlackWhiteScanChannel); }
  void setBlackWhiteScanChannel(LONG v) { setLong(tBlackWhiteScanChannel, v); }
  LONG defaultBlackWhiteScanChannel() { return getDefaultLong(tBlackWhiteScanChannel); }
  void setDefaultBlackWhiteScanChannel(LONG v) { setDefaultLong(tBlackWhiteScanChannel, v); }
  bool autoExposureEnabled() { return getEnable(tAutoExpose); }
  void setAutoExposureEnabled(bool v) { setEnable(tAutoExpose, v); }
  bool defaultAutoExposureEnabled() { return getDefaultEnable(tAutoExpose); }
  void setDefaultAutoExposureEnabled(bool v) { setDefaultEnable(tAutoExpose, v); }
  void setAutoExpose() { runOperation(tAutoExpose); }
  bool autoColorEnabled() { return getEnable(tAutoColor); }
  void setAutoColorEnabled(bool v) { setEnable(tAutoColor, v); }
  bool defaultAutoColorEnabled() { return getDefaultEnable(tAutoColor); }
  void setDefaultAutoColorEnabled(bool v) { setDefaultEnable(tAutoColor, v); }
  void setAutoColor() { runOperation(tAutoColor); }
  bool autoTypeEnabled() { return getEnable(tAutoType); }
  void setAutoTypeEnabled(bool v) { setEnable(tAutoType, v); }
  bool autoStraightenEnabled() { return getEnable(tAutoStraighten); }
  void setAutoStraightenEnabled(bool v) { setEnable(tAutoStraighten, v); }
  bool autoOrientPageEnabled() { return getEnable(tAutoOrientation); }
  void setAutoOrientPageEnabled(bool v) { setEnable(tAutoOrientation, v); }
  bool removeBlankPageEnabled() { return getEnable(tAutoRemoveBlankPages); }
  void setRemoveBlankPageEnabled(bool v) { setEnable(tAutoRemoveBlankPages, v); }
  LONG blankPageRemovedStatus() { return getLong(tBlankPageStatus); }
  LONG hWScannerType() { return getLong(tHWScannerType); }
  // The engine's string (it owns it), or null.
  const wchar_t* hwModelString();
  bool documentModeEnabled() override { return gspVNX && getLong(tPipelineMode) == 1; }
  void setDocumentModeEnabled(bool on) { setPipelineMode(on); }
  bool photoModeEnabled() { return gspVNX && getLong(tPipelineMode) == 0; }
  void setPhotoModeEnabled(bool on) { setPipelineMode(!on); }
  LONG photoAnalysisMode() { return getLong(tAutoFindGrouping); }
  void setPhotoAnalysisMode(LONG v) { put(tAutoFindGrouping, v); }
  bool defaultHistogramEnabled() { return getDefaultEnable(tHistogramData); }
  void setDefaultHistogramEnabled(bool v) { setDefaultEnable(tHistogramData, v); }
  bool defaultHistogramBWEnabled() { return getDefaultEnable(tHistogramDataBW); }
  void setDefaultHistogramBWEnabled(bool v) { setDefaultEnable(tHistogramDataBW, v); }
  // Each array holds kHistogramEntries counts.
  void getHistogram(std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue);
  void getHistogramDataBW(std::uint32_t* counts);
  LONG autoExposeHistoPixCount() { return getLong(tHistogramPixCount); }
  LONG lineArtHistoPixCount() { return getLong(tHistogramBWPixCount); }
  void setPixelLocation(NSPoint p);
  ScanPixelColor pixelColor();
  // The expected size in bytes of the final image.
  double imageSize();

  // ---- Rectangles ----
  NSRect extentRect() { return getRect(tExtent); }
  NSRect cropRect() { return getRect(tReferenceRect); }
  void setCropRect(NSRect r) { setRect(tReferenceRect, r); }
  NSRect adjustedCropRect() { return adjusted(getRect(tReferenceRect)); }
  // The zero rectangle when the engine raises anything.
  NSRect imageRect();
  void setImageRect(NSRect r);
  NSRect adjustedImageRect() { return adjusted(imageRect()); }
  void setAdjustedImageRect(NSRect r);
  NSRect allowedRect() { return getRect(tRenderRect); }
  void setAllowedRect(NSRect r) { setRect(tRenderRect, r); }
  static sRect toEngine(NSRect r);
  static NSRect fromEngine(sRect r);

  // ---- Unit conversions ----
  // A scale factor in percent; a fraction above one half goes to the next
  // whole percent, any other stays (0.9999998 gives 100, 1.503 gives 150.3).
  static double PercentFromScale(double scale);
  // The black-and-white threshold: 100 percent is the engine's 511.
  static LONG ThresholdFromPercent(LONG percent) { return static_cast<LONG>(percent * 5.11); }
  static LONG PercentFromThreshold(LONG v) { return static_cast<LONG>(v / 5.11); }

  // ---- Scan sources (bits of the ready and selection properties) ----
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
  void selectSource(LONG sources) { put(tScanSourceSelection, sources); }
  bool adfAvailable() { return available(tADF); }
  bool adfDuplexAvailable() { return available(tADFDuplex); }
  bool hwEndOfPageDetectADF() { return available(tHWDetectEndOfPage); }

  // ---- Preview and final scan ----
  void capture();
  // The final scan into the file at `path` in the format `type` (the final
  // file types of the engine). False, with nothing scanned, without an
  // engine or for a path longer than kMaxPathBytes.
  bool saveToFile(const std::string& path, LONG type);
  void cancelScan();
  void setScanning(bool on) override { m_bScanning = on ? 1 : 0; }
  bool scanning() override { return m_bScanning != 0; }
  void setScanComplete(bool on) override;
  bool scanComplete() const { return m_bScanComplete != 0; }
  bool isScanCancelled() override { return m_bCancelScan != 0; }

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
  LONG numberOfImages();
  LONG imageID(LONG index);
  LONG currentImageID() override;
  void setCurrentImageID(LONG id) override;
  // Marks the area as an image; an area too small for the preview it is
  // lifted from (scanAreaFits) is not added.
  void addImage(NSRect r);
  void resetImage(LONG id);
  void deleteImage(LONG id) override;
  void deleteAllImages();
  void renderImage(LONG id, LONG type, LONG width, LONG height);
  void renderScanbedImage(LONG width, LONG height);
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
  bool sourceReady(LONG bit) { return (getLong(tScanSourceReady) & bit) != 0; }
  bool sourceSelected(LONG bit) { return (getLong(tScanSourceSelection) & bit) != 0; }
  void selectOnly(LONG bit, bool on);
  void setPipelineMode(bool document);
  void runOperation(LONG tag);

  // Instance variables, in their fixed order; flags one to a 32-bit word.
  std::int32_t m_bValueReturned = 0;
  std::int32_t m_bCancelScan = 0;
  std::int32_t m_bScanComplete = 0;
  std::int32_t m_bScanning = 0;
  std::int32_t m_bUsedWithICA = 0;
  std::int32_t m_nImageCount = 0;
  wchar_t m_wDeviceName[kDeviceNameChars + 1] = {};
};

/*
 * Gives the host typed accessors over the scan engine's tagged properties, and runs its captures,
 * final scans and image list. startup creates the sink mSA and gets the engine facade gspVNX from
 * it; before that and after shutdown, getters return a neutral value and setters do nothing. Most
 * setters write a property and then synchronize, while put and a few methods leave the value for a
 * later Synchronize. Host rectangles, angles, scales and thresholds are converted on the way in
 * and out. saveToFile judges a final scan by the notifications it raises and by the file it
 * leaves.
 */
#include "framework/ScanControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <utility>

#include <sys/stat.h>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/scanner/cImageModel.h"
#include "device/models/ModelFactory.h"
#include "framework/ScanNotifications.h"
#include "framework/ScanView.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

// Shared by the whole process, not one per ScanControl. Null means that no engine is running,
// which is the test the accessors make before they touch it.
CIVarnixExpress* gspVNX = nullptr;
// Owns the running engine; its owner() is the ScanControl whose startup made it.
ScanView* mSA = nullptr;

namespace {

// Single-precision host values, as the host rectangle keeps them.
float single(double v) { return static_cast<float>(v); }

}  // namespace

ScanControl::ScanControl() {
  gspVNX = nullptr;
  setScanning(false);
  m_wDeviceName[0] = L'\0';
  m_bScanComplete = 0;
  m_bCancelScan = 0;
  m_bUsedWithICA = 0;
}

ScanControl::~ScanControl() {
  // Only the object that started the engine stops it, so destroying another ScanControl leaves a
  // running engine alone.
  if (mSA && mSA->owner() == this) shutdown();
}

// ---- Life cycle ------------------------------------------------------------------

bool ScanControl::setDeviceName(const wchar_t* name) {
  if (!name) return false;
  const std::size_t n = std::wcslen(name);
  // A name that is too long is refused, not cut, and the earlier name stays in place.
  if (n > static_cast<std::size_t>(kDeviceNameChars)) return false;
  // One more than the length, to copy the terminator; the array therefore needs room for
  // kDeviceNameChars + 1 characters.
  std::wmemcpy(m_wDeviceName, name, n + 1);
  return true;
}

bool ScanControl::startup() {
  // Starting twice is a restart: the old sink and its engine are taken down before the pointers
  // are set anew.
  if (mSA) shutdown();
  // The engine runs its full image model: scheduling and the scanner side.
  InstallImageModelFactory();
  mSA = new ScanView();
  // The device name and the ICA flag are handed over here, so both have to be set before startup.
  gspVNX = mSA->Init(this, m_bUsedWithICA != 0, m_wDeviceName);
  // The sink stays in mSA after a failed Init. started() is then false, and the next startup,
  // shutdown or the destructor deletes the sink.
  if (!gspVNX) return false;
  setInitialJPEGQuality();
  setDefaultHistogramEnabled(true);
  setDefaultHistogramBWEnabled(true);
  // These two writes go straight to the facade, without the synchronizing helpers, so the one
  // Synchronize after them covers both.
  gspVNX->PutPropDouble(tBorderSize, 0.05);
  gspVNX->PutPropDefaultDouble(tGamma, 1.8);
  gspVNX->Synchronize();
  return true;
}

void ScanControl::shutdown() {
  if (!mSA) return;
  // The sink's destructor disconnects it, shuts the engine down and
  // deletes the facade.
  ScanView* sink = mSA;
  // Both pointers are cleared before the delete, so an accessor called back while the sink winds
  // down finds no engine and does nothing.
  mSA = nullptr;
  gspVNX = nullptr;
  delete sink;
  // The engine's device model goes with the engine (the device connection
  // stays for the next start-up).
  TScanMacKesta::ReleaseCurrent();
}

void ScanControl::synchronize() {
  if (gspVNX) gspVNX->Synchronize();
}

void ScanControl::clearError() {
  if (gspVNX) gspVNX->ClearError();
}

void ScanControl::setInitialJPEGQuality() {
  if (!gspVNX) return;
  // Stays at 100 unless a usable preference is found: a missing value, one that is not a number,
  // or one outside 0 to 1 changes nothing.
  LONG quality = 100;
  if (auto stored = vxplat::CopyAppValue("JPEGQuality", kPhotoAppDomain); stored && stored->isNumber()) {
    const float q = static_cast<float>(stored->isInteger() ? static_cast<double>(stored->integer()) : stored->real());
    // The preference is a fraction and the product is cut to a whole number: 0.75 gives 75 and an
    // integer 1 gives 100, while a stored 80 is out of range and leaves 100.
    if (std::isfinite(q) && q >= 0.0f && q <= 1.0f) quality = static_cast<LONG>(q * 100.0f);
  }
  gspVNX->PutPropLong(tJPEGQuality, quality);
}

// ---- Property accessors: one engine property each -----------------------------

bool ScanControl::started() const { return gspVNX != nullptr; }
LONG ScanControl::imageType() { return getLong(tImageType); }
void ScanControl::setImageType(LONG v) { setLong(tImageType, v); }
// The default accessors in this list use the same tag as their plain partners, but go through the
// engine's separate default calls.
LONG ScanControl::defaultImageType() { return getDefaultLong(tImageType); }
void ScanControl::setDefaultImageType(LONG v) { setDefaultLong(tImageType, v); }
LONG ScanControl::finalResolution() { return getLong(tFinalResolution); }
void ScanControl::setFinalResolution(LONG v) { setLong(tFinalResolution, v); }
LONG ScanControl::defaultFinalResolution() { return getDefaultLong(tFinalResolution); }
void ScanControl::setDefaultFinalResolution(LONG v) { setDefaultLong(tFinalResolution, v); }
bool ScanControl::kodachromeEnabled() { return getEnable(tKodachrome); }
void ScanControl::setKodachromeEnabled(bool v) { setEnable(tKodachrome, v); }
bool ScanControl::defaultKodachromeEnabled() { return getDefaultEnable(tKodachrome); }
void ScanControl::setDefaultKodachromeEnabled(bool v) { setDefaultEnable(tKodachrome, v); }
bool ScanControl::kodachromeAvail() { return available(tKodachrome); }
bool ScanControl::dustAndScratchEnabled() { return getEnable(tDustAndScratch); }
void ScanControl::setDustAndScratchEnabled(bool v) { setEnable(tDustAndScratch, v); }
bool ScanControl::defaultDustAndScratchEnabled() { return getDefaultEnable(tDustAndScratch); }
void ScanControl::setDefaultDustAndScratchEnabled(bool v) { setDefaultEnable(tDustAndScratch, v); }
// One tag carries both a switch and a value: the level is its long value, while the enabled
// accessors above use its enable flag. Writing one here does not write the other.
LONG ScanControl::dustAndScratchLevel() { return getLong(tDustAndScratch); }
void ScanControl::setDustAndScratchLevel(LONG v) { setLong(tDustAndScratch, v); }
LONG ScanControl::defaultDustAndScratchLevel() { return getDefaultLong(tDustAndScratch); }
void ScanControl::setDefaultDustAndScratchLevel(LONG v) { setDefaultLong(tDustAndScratch, v); }
bool ScanControl::enhancedColorEnabled() { return getEnable(tEnhancedColor); }
void ScanControl::setEnhancedColorEnabled(bool v) { setEnable(tEnhancedColor, v); }
bool ScanControl::defaultEnhancedColorEnabled() { return getDefaultEnable(tEnhancedColor); }
void ScanControl::setDefaultEnhancedColorEnabled(bool v) { setDefaultEnable(tEnhancedColor, v); }
LONG ScanControl::orientation() { return getLong(tOrientation); }
bool ScanControl::mirroring() { return lowByte(getLong(tMirror)); }
// Kept as a long of 1 or 0, not as an enable flag, so it has to be read with getLong; the
// invert-colors accessors follow the same pattern.
void ScanControl::setMirroring(bool v) { setLong(tMirror, v ? 1 : 0); }
double ScanControl::skewAngle() { return getDouble(tSkewAngle); }
// The engine counts this angle the other way round. setSmallAngleRotation turns the sign as well,
// so 2 from the host is stored as -2 and reads back as 2; the delta below is passed on with its
// sign unchanged.
double ScanControl::smallAngleRotation() { return -getDouble(tSmallAngleRotation); }
void ScanControl::setSmallAngleDelta(double degrees) { setDouble(tSmallAngleDelta, degrees); }
// The engine holds a factor, the host a percentage: 150 is stored as 1.5.
void ScanControl::setPercentScale(double p) { setDouble(tScale, p / 100.0); }
// Checked here because getDefaultDouble gives 0 without an engine, which would read as a scale of
// 0 percent instead of the neutral 100.
double ScanControl::defaultPercentScale() { return gspVNX ? getDefaultDouble(tScale) * 100.0 : 100.0; }
void ScanControl::setDefaultPercentScale(double p) { setDefaultDouble(tScale, p / 100.0); }
bool ScanControl::restoreFadedColorEnabled() { return getEnable(tFadedColor); }
void ScanControl::setRestoreFadedColorEnabled(bool v) { setEnable(tFadedColor, v); }
bool ScanControl::defaultRestoreFadedColorEnabled() { return getDefaultEnable(tFadedColor); }
void ScanControl::setDefaultRestoreFadedColorEnabled(bool v) { setDefaultEnable(tFadedColor, v); }
bool ScanControl::hWDustAndScratchEnabled() { return getEnable(tHWDustAndScratch); }
void ScanControl::setHWDustAndScratchEnabled(bool v) { setEnable(tHWDustAndScratch, v); }
bool ScanControl::defaultHWDustAndScratchEnabled() { return getDefaultEnable(tHWDustAndScratch); }
void ScanControl::setDefaultHWDustAndScratchEnabled(bool v) { setDefaultEnable(tHWDustAndScratch, v); }
bool ScanControl::hwDustAndScratchCapable() { return available(tHWDustAndScratch); }
bool ScanControl::S3LEnabled() { return getEnable(tS3L); }
void ScanControl::setS3LEnabled(bool v) { setEnable(tS3L, v); }
bool ScanControl::defaultS3LEnabled() { return getDefaultEnable(tS3L); }
void ScanControl::setDefaultS3LEnabled(bool v) { setDefaultEnable(tS3L, v); }
bool ScanControl::sixColorCapable() { return available(tS3L); }
LONG ScanControl::JPEGCompressionQuality() { return getLong(tJPEGQuality); }
void ScanControl::setJPEGCompressionQuality(LONG v) { setLong(tJPEGQuality, v); }
LONG ScanControl::sharpenLevel() { return getLong(tSharpenLevel); }
void ScanControl::setSharpenLevel(LONG v) { setLong(tSharpenLevel, v); }
LONG ScanControl::defaultSharpenLevel() { return getDefaultLong(tSharpenLevel); }
void ScanControl::setDefaultSharpenLevel(LONG v) { setDefaultLong(tSharpenLevel, v); }
double ScanControl::gamma() { return getDouble(tGamma); }
void ScanControl::setGamma(double v) { setDouble(tGamma, v); }
double ScanControl::defaultGamma() { return getDefaultDouble(tGamma); }
void ScanControl::setDefaultGamma(double v) { setDefaultDouble(tGamma, v); }
LONG ScanControl::highlight() { return getLong(tHighlight); }
void ScanControl::setHighlight(LONG v) { setLong(tHighlight, v); }
LONG ScanControl::defaultHighlight() { return getDefaultLong(tHighlight); }
void ScanControl::setDefaultHighlight(LONG v) { setDefaultLong(tHighlight, v); }
LONG ScanControl::shadow() { return getLong(tShadow); }
void ScanControl::setShadow(LONG v) { setLong(tShadow, v); }
LONG ScanControl::defaultShadow() { return getDefaultLong(tShadow); }
void ScanControl::setDefaultShadow(LONG v) { setDefaultLong(tShadow, v); }
LONG ScanControl::midtoneGamma() { return getLong(tMidtoneGamma); }
void ScanControl::setMidtoneGamma(LONG v) { setLong(tMidtoneGamma, v); }
LONG ScanControl::defaultMidtoneGamma() { return getDefaultLong(tMidtoneGamma); }
void ScanControl::setDefaultMidtoneGamma(LONG v) { setDefaultLong(tMidtoneGamma, v); }
double ScanControl::saturation() { return getDouble(tSaturation); }
void ScanControl::setSaturation(double v) { setDouble(tSaturation, v); }
double ScanControl::defaultSaturation() { return getDefaultDouble(tSaturation); }
void ScanControl::setDefaultSaturation(double v) { setDefaultDouble(tSaturation, v); }
double ScanControl::midtoneHueX() { return getDouble(tHueX); }
void ScanControl::setMidtoneHueX(double v) { setDouble(tHueX, v); }
double ScanControl::midtoneHueY() { return getDouble(tHueY); }
void ScanControl::setMidtoneHueY(double v) { setDouble(tHueY, v); }
bool ScanControl::invertColors() { return lowByte(getLong(tInvertColors)); }
bool ScanControl::defaultInvertColors() { return lowByte(getDefaultLong(tInvertColors)); }
void ScanControl::setDefaultInvertColors(bool v) { setDefaultLong(tInvertColors, v ? 1 : 0); }
bool ScanControl::demoireEnabled() { return getEnable(tDemoire); }
void ScanControl::setDemoireEnabled(bool v) { setEnable(tDemoire, v); }
bool ScanControl::defaultDemoireEnabled() { return getDefaultEnable(tDemoire); }
void ScanControl::setDefaultDemoireEnabled(bool v) { setDefaultEnable(tDemoire, v); }
bool ScanControl::highlightClipAlarm() { return getEnable(tHighlightClipAlarm); }
void ScanControl::setHighlightClipAlarm(bool v) { setEnable(tHighlightClipAlarm, v); }
bool ScanControl::defaultHighlightClipAlarm() { return getDefaultEnable(tHighlightClipAlarm); }
void ScanControl::setDefaultHighlightClipAlarm(bool v) { setDefaultEnable(tHighlightClipAlarm, v); }
bool ScanControl::shadowClipAlarm() { return getEnable(tShadowClipAlarm); }
void ScanControl::setShadowClipAlarm(bool v) { setEnable(tShadowClipAlarm, v); }
bool ScanControl::defaultShadowClipAlarm() { return getDefaultEnable(tShadowClipAlarm); }
void ScanControl::setDefaultShadowClipAlarm(bool v) { setDefaultEnable(tShadowClipAlarm, v); }
bool ScanControl::deepPixelEnabled() { return getEnable(tDeepPixel); }
void ScanControl::setDeepPixelEnabled(bool v) { setEnable(tDeepPixel, v); }
bool ScanControl::defaultDeepPixelEnabled() { return getDefaultEnable(tDeepPixel); }
void ScanControl::setDefaultDeepPixelEnabled(bool v) { setDefaultEnable(tDeepPixel, v); }
bool ScanControl::retinexEnabled() { return getEnable(tRetinex); }
void ScanControl::setRetinexEnabled(bool v) { setEnable(tRetinex, v); }
bool ScanControl::defaultRetinexEnabled() { return getDefaultEnable(tRetinex); }
void ScanControl::setDefaultRetinexEnabled(bool v) { setDefaultEnable(tRetinex, v); }
// The mask is the double value of the tag whose enable flag the accessors above use, so a mask can
// be set without switching the feature on here.
double ScanControl::retinexMask() { return getDouble(tRetinex); }
void ScanControl::setRetinexMask(double v) { setDouble(tRetinex, v); }
double ScanControl::defaultRetinexMask() { return getDefaultDouble(tRetinex); }
void ScanControl::setDefaultRetinexMask(double v) { setDefaultDouble(tRetinex, v); }
// The host works in percent and the engine in its own threshold values; the setters convert the
// other way with ThresholdFromPercent.
LONG ScanControl::blackWhiteThreshold() { return PercentFromThreshold(getLong(tBlackWhiteThreshold)); }
LONG ScanControl::defaultBlackWhiteThreshold() { return PercentFromThreshold(getDefaultLong(tBlackWhiteThreshold)); }
bool ScanControl::autoThresholdEnabled() { return getEnable(tAutoThreshold); }
void ScanControl::setAutoThresholdEnabled(bool v) { setEnable(tAutoThreshold, v); }
bool ScanControl::defaultAutoThresholdEnabled() { return getDefaultEnable(tAutoThreshold); }
void ScanControl::setDefaultAutoThresholdEnabled(bool v) { setDefaultEnable(tAutoThreshold, v); }
LONG ScanControl::blackWhiteScanChannel() { return getLong(tBlackWhiteScanChannel); }
void ScanControl::setBlackWhiteScanChannel(LONG v) { setLong(tBlackWhiteScanChannel, v); }
LONG ScanControl::defaultBlackWhiteScanChannel() { return getDefaultLong(tBlackWhiteScanChannel); }
void ScanControl::setDefaultBlackWhiteScanChannel(LONG v) { setDefaultLong(tBlackWhiteScanChannel, v); }
bool ScanControl::autoExposureEnabled() { return getEnable(tAutoExpose); }
void ScanControl::setAutoExposureEnabled(bool v) { setEnable(tAutoExpose, v); }
bool ScanControl::defaultAutoExposureEnabled() { return getDefaultEnable(tAutoExpose); }
void ScanControl::setDefaultAutoExposureEnabled(bool v) { setDefaultEnable(tAutoExpose, v); }
// Runs the operation at once and does not look at the enable flag kept under the same tag;
// setAutoColor does the same with its own tag.
void ScanControl::setAutoExpose() { runOperation(tAutoExpose); }
bool ScanControl::autoColorEnabled() { return getEnable(tAutoColor); }
void ScanControl::setAutoColorEnabled(bool v) { setEnable(tAutoColor, v); }
bool ScanControl::defaultAutoColorEnabled() { return getDefaultEnable(tAutoColor); }
void ScanControl::setDefaultAutoColorEnabled(bool v) { setDefaultEnable(tAutoColor, v); }
void ScanControl::setAutoColor() { runOperation(tAutoColor); }
bool ScanControl::autoTypeEnabled() { return getEnable(tAutoType); }
void ScanControl::setAutoTypeEnabled(bool v) { setEnable(tAutoType, v); }
bool ScanControl::autoStraightenEnabled() { return getEnable(tAutoStraighten); }
void ScanControl::setAutoStraightenEnabled(bool v) { setEnable(tAutoStraighten, v); }
bool ScanControl::autoOrientPageEnabled() { return getEnable(tAutoOrientation); }
void ScanControl::setAutoOrientPageEnabled(bool v) { setEnable(tAutoOrientation, v); }
bool ScanControl::removeBlankPageEnabled() { return getEnable(tAutoRemoveBlankPages); }
void ScanControl::setRemoveBlankPageEnabled(bool v) { setEnable(tAutoRemoveBlankPages, v); }
LONG ScanControl::blankPageRemovedStatus() { return getLong(tBlankPageStatus); }
LONG ScanControl::hWScannerType() { return getLong(tHWScannerType); }
bool ScanControl::documentModeEnabled() { return gspVNX && getLong(tPipelineMode) == 1; }
// The null test matters here: getLong gives 0 without an engine, which would otherwise pass for
// photo mode.
bool ScanControl::photoModeEnabled() { return gspVNX && getLong(tPipelineMode) == 0; }
LONG ScanControl::photoAnalysisMode() { return getLong(tAutoFindGrouping); }
// Goes through put, so the value is written without a Synchronize of its own; selectSource does
// the same.
void ScanControl::setPhotoAnalysisMode(LONG v) { put(tAutoFindGrouping, v); }
bool ScanControl::defaultHistogramEnabled() { return getDefaultEnable(tHistogramData); }
void ScanControl::setDefaultHistogramEnabled(bool v) { setDefaultEnable(tHistogramData, v); }
bool ScanControl::defaultHistogramBWEnabled() { return getDefaultEnable(tHistogramDataBW); }
void ScanControl::setDefaultHistogramBWEnabled(bool v) { setDefaultEnable(tHistogramDataBW, v); }
LONG ScanControl::autoExposeHistoPixCount() { return getLong(tHistogramPixCount); }
LONG ScanControl::lineArtHistoPixCount() { return getLong(tHistogramBWPixCount); }
NSRect ScanControl::extentRect() { return getRect(tExtent); }
NSRect ScanControl::cropRect() { return getRect(tReferenceRect); }
void ScanControl::setCropRect(NSRect r) { setRect(tReferenceRect, r); }
NSRect ScanControl::adjustedCropRect() { return adjusted(getRect(tReferenceRect)); }
NSRect ScanControl::allowedRect() { return getRect(tRenderRect); }
void ScanControl::setAllowedRect(NSRect r) { setRect(tRenderRect, r); }
// Replaces the whole selection mask, so a source missing from the argument is no longer selected.
void ScanControl::selectSource(LONG sources) { put(tScanSourceSelection, sources); }
bool ScanControl::adfAvailable() { return available(tADF); }
bool ScanControl::adfDuplexAvailable() { return available(tADFDuplex); }
bool ScanControl::hwEndOfPageDetectADF() { return available(tHWDetectEndOfPage); }
// The property is a bit mask. If the argument has several bits set, one of them being ready is
// enough.
bool ScanControl::sourceReady(LONG bit) { return (getLong(tScanSourceReady) & bit) != 0; }
bool ScanControl::sourceSelected(LONG bit) { return (getLong(tScanSourceSelection) & bit) != 0; }

// ---- Typed access ---------------------------------------------------------------

LONG ScanControl::getLong(LONG tag) { return gspVNX ? gspVNX->GetPropLong(tag) : 0; }

// Leaves the value for the next Synchronize, for callers that want to write more before the engine
// acts on it.
void ScanControl::put(LONG tag, LONG v) {
  if (gspVNX) gspVNX->PutPropLong(tag, v);
}

// Synchronizes after each write, so a row of such calls costs one Synchronize each. Methods that
// write several properties that belong together use the facade directly and synchronize once at
// the end.
void ScanControl::setLong(LONG tag, LONG v) {
  if (!gspVNX) return;
  gspVNX->PutPropLong(tag, v);
  gspVNX->Synchronize();
}

LONG ScanControl::getDefaultLong(LONG tag) { return gspVNX ? gspVNX->GetPropDefaultLong(tag) : 0; }

void ScanControl::setDefaultLong(LONG tag, LONG v) {
  if (!gspVNX) return;
  gspVNX->PutPropDefaultLong(tag, v);
  gspVNX->Synchronize();
}

bool ScanControl::getEnable(LONG tag) { return gspVNX && gspVNX->GetPropEnable(tag) != 0; }

void ScanControl::setEnable(LONG tag, bool v) {
  if (!gspVNX) return;
  gspVNX->PutPropEnable(tag, v ? 1 : 0);
  gspVNX->Synchronize();
}

bool ScanControl::getDefaultEnable(LONG tag) { return gspVNX && gspVNX->GetPropDefaultEnable(tag) != 0; }

void ScanControl::setDefaultEnable(LONG tag, bool v) {
  if (!gspVNX) return;
  gspVNX->PutPropDefaultEnable(tag, v ? 1 : 0);
  gspVNX->Synchronize();
}

double ScanControl::getDouble(LONG tag) { return gspVNX ? gspVNX->GetPropDouble(tag) : 0.0; }

void ScanControl::setDouble(LONG tag, double v) {
  if (!gspVNX) return;
  gspVNX->PutPropDouble(tag, v);
  gspVNX->Synchronize();
}

double ScanControl::getDefaultDouble(LONG tag) { return gspVNX ? gspVNX->GetPropDefaultDouble(tag) : 0.0; }

void ScanControl::setDefaultDouble(LONG tag, double v) {
  if (!gspVNX) return;
  gspVNX->PutPropDefaultDouble(tag, v);
  gspVNX->Synchronize();
}

bool ScanControl::available(LONG tag) { return gspVNX && gspVNX->PropertyAvailable(tag) != 0; }

// ---- Accessors with their own rules ---------------------------------------------

void ScanControl::setCaptureResolution(LONG v) {
  if (!gspVNX) return;
  // The mode goes in with the resolution and both are covered by one Synchronize, so none falls
  // between the two writes.
  gspVNX->PutPropLong(tCaptureResMode, 1);
  gspVNX->PutPropLong(tCaptureResolution, v);
  gspVNX->Synchronize();
}

void ScanControl::rotateCW90() {
  if (!gspVNX) return;
  // Orientation counts quarter turns from 0 to 3. Clockwise adds one and wraps, so 3 becomes 0.
  LONG o = getLong(tOrientation) + 1;
  if (o >= 4) o = 0;
  setLong(tOrientation, o);
}

void ScanControl::rotateCCW90() {
  if (!gspVNX) return;
  // The same count backwards: 0 becomes 3, and four calls lead back to the start.
  LONG o = getLong(tOrientation) - 1;
  if (o < 0) o = 3;
  setLong(tOrientation, o);
}

void ScanControl::setSmallAngleRotation(double degrees) {
  if (!gspVNX) return;
  // Settles values that were written without a Synchronize before the new angle goes in; setDouble
  // then synchronizes again for the angle itself. setInvertColors and setImageRect keep the same
  // order.
  gspVNX->Synchronize();
  setDouble(tSmallAngleRotation, -degrees);
}

double ScanControl::PercentFromScale(double scale) {
  const double v = scale * 100.0;
  // Rounds up only when the fraction is above one half and otherwise keeps it: 0.996 gives 100,
  // while 0.994 stays 99.4 and 1.125 stays 112.5. The result is therefore not always a whole
  // number.
  if (v - std::trunc(v) > 0.5) return std::trunc(v + 0.5);
  return v;
}

double ScanControl::percentScale() { return gspVNX ? PercentFromScale(getDouble(tScale)) : 100.0; }

NSPoint ScanControl::midtoneHueXY() {
  NSPoint p;
  if (!gspVNX) return p;
  LONG size = 0;
  const auto* pair = static_cast<const double*>(gspVNX->GetPropStructEx(tHueXY, &size));
  // The pair is two doubles of 8 bytes each; with any other size or no data the default point is
  // returned instead of reading past the block.
  if (size != 16 || !pair) return p;
  p.x = single(pair[0]);
  p.y = single(pair[1]);
  return p;
}

void ScanControl::setMidtoneHueXY(NSPoint p) {
  if (!gspVNX) return;
  // Built as two adjacent doubles, the same 16-byte layout that midtoneHueXY expects when it reads
  // the pair back.
  const double pair[2] = {p.x, p.y};
  gspVNX->PutPropStructEx(tHueXY, sizeof pair, pair);
  gspVNX->Synchronize();
}

void ScanControl::setInvertColors(bool v) {
  if (!gspVNX) return;
  gspVNX->Synchronize();
  setLong(tInvertColors, v ? 1 : 0);
}

void ScanControl::setBlackWhiteThreshold(LONG percent) {
  // Values outside the range are ignored and not clamped, so 101 leaves the old threshold in
  // place; 0 and 100 are both accepted. The default setter below has the same rule.
  if (percent < 0 || percent > 100) return;
  setLong(tBlackWhiteThreshold, ThresholdFromPercent(percent));
}

void ScanControl::setDefaultBlackWhiteThreshold(LONG percent) {
  if (percent < 0 || percent > 100) return;
  setDefaultLong(tBlackWhiteThreshold, ThresholdFromPercent(percent));
}

void ScanControl::runOperation(LONG tag) {
  if (!gspVNX) return;
  gspVNX->DoOperation(tag);
  gspVNX->Synchronize();
}

const wchar_t* ScanControl::hwModelString() {
  if (!gspVNX) return nullptr;
  return gspVNX->GetPropStrEx(tHWModelString);
}

void ScanControl::setPipelineMode(bool document) {
  if (!gspVNX) return;
  // The find algorithm follows the mode, 2 for documents and 0 otherwise, so the two are written
  // as a pair. Neither is synchronized here; they wait for the next call that does so.
  gspVNX->PutPropLong(tPipelineMode, document ? 1 : 0);
  gspVNX->PutPropLong(tAutoFindAlgorithm, document ? 2 : 0);
}

void ScanControl::getHistogram(std::uint32_t* red, std::uint32_t* green, std::uint32_t* blue) {
  if (!gspVNX) return;
  // Each array passed in has to hold kHistogramEntries 32-bit counts, as that many bytes are asked
  // for. A null channel is skipped, so a caller can fetch just one colour.
  const unsigned long bytes = kHistogramEntries * sizeof(std::uint32_t);
  if (red) gspVNX->GetPropData(tHistogramDataRed, bytes, red);
  if (green) gspVNX->GetPropData(tHistogramDataGreen, bytes, green);
  if (blue) gspVNX->GetPropData(tHistogramDataBlue, bytes, blue);
}

void ScanControl::getHistogramDataBW(std::uint32_t* counts) {
  if (!gspVNX || !counts) return;
  gspVNX->GetPropData(tHistogramBWDataThreshold, kHistogramEntries * sizeof(std::uint32_t), counts);
}

void ScanControl::setPixelLocation(NSPoint p) {
  if (!gspVNX) return;
  // Fractions are cut toward zero, so 10.9 becomes 10, and each coordinate has to fit in 32 bits.
  // The position is not synchronized here.
  const std::int32_t at[2] = {static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
  gspVNX->PutPropStructEx(tPixelLocation, sizeof at, at);
}

ScanPixelColor ScanControl::pixelColor() {
  ScanPixelColor c;
  if (!gspVNX) return c;
  // Zeroed first, so the colour is 0, 0, 0 if the engine writes nothing.
  std::int32_t rgb[3] = {0, 0, 0};
  gspVNX->GetPropData(tPixel, sizeof rgb, rgb);
  c.red = rgb[0];
  c.green = rgb[1];
  c.blue = rgb[2];
  return c;
}

double ScanControl::imageSize() {
  // Estimates the uncompressed size in bytes from the image rectangle, the final resolution and
  // the scale. It adds no row padding, unlike the limit check in scanAreaFits.
  const NSRect r = imageRect();
  const double resolution = finalResolution();
  const double scale = percentScale();
  // Rectangle units are 1/300 inch: a width of 1200 at 600 dpi and 50 percent gives 1200 pixels.
  const double w = resolution * r.width / 300.0 * scale / 100.0;
  const double h = resolution * r.height / 300.0 * scale / 100.0;
  double size = w * h;
  if (size > 0.0) {
    const LONG type = imageType();
    // Type 0 takes three bytes a pixel, type 6 one bit, and any other type one byte. For 1200 x
    // 1800 pixels that is 6,480,000, 270,000 or 2,160,000 bytes.
    if (type == 0) size *= 3.0;
    else if (type == 6) size *= 0.125;
  }
  return size;
}

// ---- Rectangles -----------------------------------------------------------------

sRect ScanControl::toEngine(NSRect r) {
  // The host describes a rectangle by its corner, the engine by its centre. A corner of 100, 200
  // with size 300 x 400 becomes centre 250, 400 with the same size; the 300 passed along is the
  // host's units per inch.
  return sRect{r.x + r.width * 0.5, r.y + r.height * 0.5, r.width, r.height, 300.0};
}

NSRect ScanControl::fromEngine(sRect r) {
  // Undoes toEngine: corner = centre minus half the size. The result is rounded to single
  // precision, so a rectangle can come back slightly different from the one set. The fifth field
  // is not looked at, so the engine's rectangle has to be in 1/300 inch already.
  NSRect out;
  out.x = single(r.cx - r.width * 0.5);
  out.y = single(r.cy - r.height * 0.5);
  out.width = single(r.width);
  out.height = single(r.height);
  return out;
}

NSRect ScanControl::getRect(LONG tag) {
  if (!gspVNX) return NSRect{};
  return fromEngine(gspVNX->GetPropRect(tag));
}

void ScanControl::setRect(LONG tag, NSRect r) {
  if (!gspVNX) return;
  gspVNX->PutPropRect(tag, toEngine(r));
  gspVNX->Synchronize();
}

NSRect ScanControl::adjusted(NSRect r) {
  if (!gspVNX) return r;
  const LONG o = getLong(tOrientation);
  // At 0 and 2 the sides keep their roles; 1 and 3 lay the rectangle on its side. For example, 0,
  // 0 with size 200 x 100 has its centre at 100, 50 and becomes 50, -50 with size 100 x 200, so
  // the corner can turn negative.
  if (o != 1 && o != 3) return r;
  // The centre stays; the size turns.
  const double cx = r.x + r.width * 0.5;
  const double cy = r.y + r.height * 0.5;
  NSRect out;
  out.width = r.height;
  out.height = r.width;
  out.x = single(cx - out.width * 0.5);
  out.y = single(cy - out.height * 0.5);
  return out;
}

NSRect ScanControl::imageRect() {
  if (!gspVNX) return NSRect{};
  // An exception from the engine is answered with a default rectangle here, whereas getRect lets
  // it through to its caller.
  try {
    return fromEngine(gspVNX->GetPropRect(tImageRect));
  } catch (...) {
    return NSRect{};
  }
}

void ScanControl::setImageRect(NSRect r) {
  if (!gspVNX) return;
  gspVNX->Synchronize();
  setRect(tImageRect, r);
}

void ScanControl::setAdjustedImageRect(NSRect r) {
  if (!gspVNX) return;
  // The host passes the rectangle as it looks after turning, and swapping the sides gives the
  // engine's unturned one: at orientation 1, 10, 20 with size 300 x 200 is stored as 10, 20 with
  // size 200 x 300.
  const LONG o = getLong(tOrientation);
  // The origin stays; the size turns.
  if (o == 1 || o == 3) std::swap(r.width, r.height);
  setImageRect(r);
}

// ---- Scan sources -----------------------------------------------------------------

void ScanControl::selectOnly(LONG bit, bool on) {
  // Switching a source off has no effect; it is deselected when another one is chosen, because the
  // write below replaces the whole mask with this one bit.
  if (!on) return;
  setLong(tScanSourceSelection, bit);
}

// ---- Preview and final scan ----------------------------------------------------------

void ScanControl::capture() {
  if (!gspVNX) return;
  // Cleared before the engine starts, so that a count, cancel or completion left from the last
  // scan is not taken for this one.
  m_nImageCount = 0;
  m_bCancelScan = 0;
  m_bScanComplete = 0;
  gspVNX->Capture();
}

// Runs one final scan and returns when Final does. The result is true only if no error was
// announced, nobody cancelled, and a regular file that is not empty stands at the path afterwards.
bool ScanControl::saveToFile(const std::string& path, LONG type) {
  if (!gspVNX) return false;
  // A longer path would be cut to another file's name: refuse it.
  if (path.empty() || path.size() > kMaxPathBytes || path.find('\0') != std::string::npos) return false;
  // A multibyte name never has more wide characters than bytes, so this size leaves room for the
  // terminator as well.
  std::wstring wide(path.size() + 1, L'\0');
  const std::size_t n = std::mbstowcs(wide.data(), path.c_str(), wide.size());
  // mbstowcs reads the path in the current C locale and gives -1 for bytes it cannot convert. The
  // scan is refused at this point, before any state or property has changed.
  if (n == static_cast<std::size_t>(-1)) return false;
  wide.resize(n);
  m_bCancelScan = 0;
  setScanning(true);
  gspVNX->PutPropStr(tFinalFileName, wide.data());
  gspVNX->PutPropLong(tFinalFileType, type);
  gspVNX->PutPropLong(tFinalDestination, 1);
  struct ScanningOff {
    ScanControl* self;
    // Scanning is switched off on every way out, including an exception thrown from Final.
    ~ScanningOff() { self->setScanning(false); }
  } off{this};
  // A scan that fails on the way reaches the host as an error notification
  // (the engine's record of it may be cleared by a handler before Final
  // returns), so the notifications of this scan are watched.
  struct ErrorWatch {
    std::int64_t code = 0;
    ErrorWatch() {
      vxplat::NotificationCenter::defaultCenter().AddObserver(this, kErrorMessageNotification,
                                                              [this](const vxplat::Notification& n) {
                                                                // The first nonzero code is kept, so a later
                                                                // notification cannot replace or clear it.
                                                                if (code == 0) code = n.objectNumber().value_or(0);
                                                              });
    }
    // The lambda captures this local object, so it must not stay registered once the function has
    // returned.
    ~ErrorWatch() { vxplat::NotificationCenter::defaultCenter().RemoveObserver(this); }
    // Registered by its own address, so a copy would remove an observer that it never added.
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;
  } failure;
  gspVNX->Final();
  // Tested after Final, because a cancel or an error can arrive while the scan is running.
  if (failure.code != 0 || isScanCancelled()) return false;
  // The engine puts the complete file in place at the end; without it, the
  // scan saved nothing.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void ScanControl::cancelScan() {
  // Records the cancel without calling the engine. The flag stays set until capture, saveToFile or
  // reset clears it.
  m_bCancelScan = 1;
  setScanning(false);
  m_bScanComplete = 0;
}

void ScanControl::setScanComplete(bool on) {
  m_bScanComplete = on ? 1 : 0;
  // Completion also ends the scanning state; withdrawing it does not start scanning again.
  if (on) setScanning(false);
}

// ---- Image list --------------------------------------------------------------------

LONG ScanControl::numberOfImages() { return gspVNX ? gspVNX->NumberOfImages() : 0; }

LONG ScanControl::imageID(LONG index) { return gspVNX ? gspVNX->GetImageID(index) : 0; }

LONG ScanControl::currentImageID() { return gspVNX ? gspVNX->GetCurrentImageID() : 0; }

void ScanControl::setCurrentImageID(LONG id) {
  if (gspVNX) gspVNX->PutCurrentImageID(id);
}

// Tests the area against a smallest side in pixels and, when a final resolution is given, a
// largest image in bytes. It uses only its arguments and constants, so it works without an engine.
// A reason is written only when the answer is false, and the pointer for it may be null.
bool ScanControl::scanAreaFits(const NSRect& area, LONG previewDpi, LONG finalDpi, bool wholeImage, std::string* why) {
  constexpr double kUnitsPerInch = 300.0;
  const char* what = wholeImage ? "the image" : "the scan area";
  // The lower resolution gives the fewer pixels, so an area that passes there also passes at the
  // higher one: with 150 and 600 dpi the test is made at 150.
  const LONG dpi = finalDpi > 0 ? std::min(previewDpi, finalDpi) : previewDpi;
  if (dpi <= 0) return true;  // nothing known to check against
  // Counts only complete pixels: 103 units at 75 dpi are 25.75 and count as 25.
  auto pixels = [](double units, LONG at) { return std::floor(units * at / kUnitsPerInch); };
  char text[320];
  if (pixels(area.width, dpi) < kMinimumImagePixels || pixels(area.height, dpi) < kMinimumImagePixels) {
    // Whole 1/300 inch steps that give the pixels at the lower resolution.
    const double least = std::ceil(kMinimumImagePixels * kUnitsPerInch / dpi);
    std::snprintf(text, sizeof text,
                  "%s is too small: %.3f x %.3f in; the engine needs at least %.3f in (%d pixels at %d dpi) on each side",
                  what, area.width / kUnitsPerInch, area.height / kUnitsPerInch, least / kUnitsPerInch,
                  kMinimumImagePixels, static_cast<int>(dpi));
    if (why) *why = text;
    return false;
  }
  if (finalDpi <= 0) return true;
  // The final image's size: the nearest whole pixels (halves up), as the
  // engine sizes it.
  auto nearest = [](double units, LONG at) { return std::floor(units * at / kUnitsPerInch + 0.5); };
  const double width = nearest(area.width, finalDpi), height = nearest(area.height, finalDpi);
  // Rows of three bytes a pixel are rounded up to a multiple of 4: 1001 pixels take 3003 bytes and
  // are counted as 3004. The arithmetic is in double, so a huge area cannot overflow it before the
  // comparison.
  const double bytes = std::floor((width * 3 + 3) / 4) * 4 * height;
  if (bytes <= kLargestImageBytes) return true;
  std::snprintf(text, sizeof text, "the image would be %.1f GB (%.0f x %.0f pixels at %d dpi); the limit is %.1f GB",
                bytes / 1e9, width, height, static_cast<int>(finalDpi), kLargestImageBytes / 1e9);
  if (why) *why = text;
  return false;
}

void ScanControl::addImage(NSRect r) {
  if (!gspVNX) return;
  // The preview the image is lifted from: its capture resolution, or the
  // device's own when that is lower.
  LONG preview = getLong(tCaptureResolution);
  const LONG optical = getLong(tHWOpticalResolution);
  // The device's resolution wins when it is lower or when no capture resolution is known: 1200
  // with a device of 600 gives 600, 0 with 1200 gives 1200, and 300 with 1200 stays 300.
  if (optical > 0 && (preview <= 0 || optical < preview)) preview = optical;
  // With a final resolution of 0 only the smallest size is tested. An area that fails is dropped
  // without a message, so a host that wants the reason has to call scanAreaFits itself.
  if (!scanAreaFits(r, preview, 0, false, nullptr)) return;
  // Settles earlier writes before the image is added; the Synchronize at the end covers the
  // rectangle written after it.
  gspVNX->Synchronize();
  const sRect s = toEngine(r);
  gspVNX->AddImage(s);
  gspVNX->PutPropRect(tImageRect, s);
  gspVNX->Synchronize();
}

void ScanControl::resetImage(LONG id) {
  if (gspVNX) gspVNX->ResetImage(id);
}

void ScanControl::deleteImage(LONG id) {
  if (gspVNX) gspVNX->DeleteImage(id);
}

void ScanControl::deleteAllImages() {
  if (gspVNX) gspVNX->DeleteAllImages();
}

void ScanControl::renderImage(LONG id, LONG type, LONG width, LONG height) {
  if (gspVNX) gspVNX->RenderImage(id, type, width, height);
}

void ScanControl::renderScanbedImage(LONG width, LONG height) {
  if (!gspVNX) return;
  // The id is asked for on each call, so a scan-bed id that has changed is followed without being
  // stored here.
  gspVNX->RenderImage(getLong(tScanbedID), 2, width, height);
}

void ScanControl::reset() {
  // The flags are cleared before the engine test, so they are reset even when no engine is
  // running.
  m_bScanComplete = 0;
  m_bCancelScan = 0;
  setScanning(false);
  if (!gspVNX) return;
  gspVNX->DeleteAllImages();
  // The images are deleted first, then the sink is reset. Sink and engine both stay in place, so
  // no new startup is needed after this; shutdown is what ends them.
  if (mSA) mSA->Reset();
}

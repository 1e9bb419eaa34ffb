// The engine's typed property accessors and the synchronise wait. Each value
// family has one worker that takes a put flag and turns the tag into a put
// or a get of its collaboration message (for the current image or for the
// engine as a whole) or of an engine field, with the tag's conversion.
#include <chrono>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "VarnixExpress/engine/CVarnixExpress.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/model/CImageModelBase.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/store/TfileName.h"
#include "VarnixExpress/transform/PixelRecords.h"

namespace {

// Image sends the row's message together with the current image's id, Engine sends it without an
// id, and Field keeps the value in a member of the engine, so that the worker sends no message for
// it.
enum class Where : std::uint8_t { Image, Engine, Field };
// Only PropLong() and PropDouble() look at this. The other workers serve both directions without
// asking, so their tables hold nothing but Both.
enum class Dir : std::uint8_t { Both, Get, Put };

// One tag as a worker serves it.
struct Slot {
  LONG tag;
  // Not used by the worker when the row is a Field, even where a message is given, as for
  // tJPEGQuality.
  COLLAB_MSG msg;
  Where where;
  // Get marks a tag the host may only read and Put one it may only write; the wrong direction is
  // refused with kVnxErrAccessDenied.
  Dir dir;
};

// Zero stands for "no message": in rows that live in an engine field, and in Extent() and
// GetPropData() for a message not chosen.
constexpr COLLAB_MSG kNoMsg = static_cast<COLLAB_MSG>(0);
// Short names that keep the tables below to one line a row.
constexpr Where I = Where::Image;
constexpr Where E = Where::Engine;
constexpr Where F = Where::Field;

// PropEnable() tells the two Field rows apart by testing for tJPEGProgressive and takes any other
// Field tag as the multi-page flag. A third Field row needs its own branch there, or it would
// overwrite m_multiPageFile.
constexpr Slot kEnableSlots[] = {
    {tAutoExpose, CM_AUTO_EXPOSE_ENABLE, I, Dir::Both},
    {tRetinex, CM_RETINEX_ENABLE, I, Dir::Both},
    {tShadowClipAlarm, CM_SHADOW_CLIP_ALARM_ENABLE, I, Dir::Both},
    {tHighlightClipAlarm, CM_HIGHLIGHT_CLIP_ALARM_ENABLE, I, Dir::Both},
    {tAutoColor, CM_AUTO_COLOR_ENABLE, I, Dir::Both},
    {tEnhancedColor, CM_ENHANCED_COLOR_ENABLE, I, Dir::Both},
    {tFadedColor, CM_FADED_COLOR_ENABLE, I, Dir::Both},
    {tAutoThreshold, CM_AUTO_THRESHOLD_ENABLE, I, Dir::Both},
    {tDustAndScratch, CM_DUST_AND_SCRATCH_ENABLE, I, Dir::Both},
    {tKodachrome, CM_KODACHROME_ENABLE, I, Dir::Both},
    {tDemoire, CM_DEMOIRE_ENABLE, I, Dir::Both},
    {tDeepPixel, CM_DEEP_PIXEL_ENABLE, I, Dir::Both},
    {tHWDustAndScratch, CM_HW_DUST_AND_SCRATCH_ENABLE, I, Dir::Both},
    {tS3L, CM_S3L_ENABLE, I, Dir::Both},
    {tAutoType, CM_AUTO_TYPE_ENABLE, E, Dir::Both},
    {tAutoOrientation, CM_AUTO_ORIENTATION_ENABLE, E, Dir::Both},
    {tAutoStraighten, CM_AUTO_STRAIGHTEN_ENABLE, E, Dir::Both},
    {tUserInterface, CM_USER_INTERFACE_ENABLE, E, Dir::Both},
    {tJPEGProgressive, CM_JPEG_PROGRESSIVE, F, Dir::Both},
    {tMultiPageFile, CM_MULTI_PAGE_FILE, F, Dir::Both},
    {tAutoPunchHoleRemoval, CM_AUTO_PUNCH_HOLE_REMOVAL_ENABLE, E, Dir::Both},
    {tAutoRemoveBlankPages, CM_AUTO_REMOVE_BLANK_PAGES_ENABLE, E, Dir::Both},
};

// Values that belong to no image, hence Engine throughout: PropDefaultEnable() sends no image id
// and does not look at the last two columns. Both histogram tags share one message, so a put
// through one changes what the other reads.
constexpr Slot kDefaultEnableSlots[] = {
    {tHistogramData, CM_HISTOGRAM_ENABLE, E, Dir::Both},
    {tHistogramDataBW, CM_HISTOGRAM_ENABLE, E, Dir::Both},
    {tAutoExpose, CM_DEFAULT_AUTO_EXPOSE_ENABLE, E, Dir::Both},
    {tRetinex, CM_DEFAULT_RETINEX_ENABLE, E, Dir::Both},
    {tShadowClipAlarm, CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE, E, Dir::Both},
    {tHighlightClipAlarm, CM_DEFAULT_HIGHLIGHT_CLIP_ALARM_ENABLE, E, Dir::Both},
    {tAutoColor, CM_DEFAULT_AUTO_COLOR_ENABLE, E, Dir::Both},
    {tEnhancedColor, CM_DEFAULT_ENHANCED_COLOR_ENABLE, E, Dir::Both},
    {tFadedColor, CM_DEFAULT_FADED_COLOR_ENABLE, E, Dir::Both},
    {tAutoThreshold, CM_DEFAULT_AUTO_THRESHOLD_ENABLE, E, Dir::Both},
    {tDustAndScratch, CM_DEFAULT_DUST_AND_SCRATCH_ENABLE, E, Dir::Both},
    {tKodachrome, CM_DEFAULT_KODACHROME_ENABLE, E, Dir::Both},
    {tDemoire, CM_DEFAULT_DEMOIRE_ENABLE, E, Dir::Both},
    {tDeepPixel, CM_DEFAULT_DEEP_PIXEL_ENABLE, E, Dir::Both},
    {tHWDustAndScratch, CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE, E, Dir::Both},
    {tS3L, CM_DEFAULT_S3L_ENABLE, E, Dir::Both},
};

// Each Field row needs its own case in the switches of PropLong(), for every direction it allows,
// because their default branch goes to the bus with the row's message, which may be kNoMsg. A tag
// can also stand in another family: tDustAndScratch has its level here and its on/off flag in
// kEnableSlots, under different messages.
constexpr Slot kLongSlots[] = {
    {tImageType, CM_IMAGE_TYPE, I, Dir::Both},
    {tScanbedID, CM_SCANBED_ID, I, Dir::Get},
    {tHighlight, CM_HIGHLIGHT, I, Dir::Both},
    {tShadow, CM_SHADOW, I, Dir::Both},
    {tMidtoneGamma, CM_MIDTONE_GAMMA, I, Dir::Both},
    {tWhiteLevel, CM_WHITE_LEVEL, I, Dir::Both},
    {tBlackLevel, CM_BLACK_LEVEL, I, Dir::Both},
    {tBrightness, CM_BRIGHTNESS, I, Dir::Both},
    {tContrast, CM_CONTRAST, I, Dir::Both},
    {tMirror, CM_MIRROR, I, Dir::Both},
    {tOrientation, CM_ORIENTATION, I, Dir::Both},
    {tOrientationDelta, CM_ORIENTATION_DELTA, I, Dir::Put},
    {tFinalResolution, CM_FINAL_RESOLUTION, I, Dir::Both},
    {tBlackIsZero, CM_BLACK_IS_ZERO, E, Dir::Both},
    {tBlackWhiteThreshold, CM_BLACK_WHITE_THRESHOLD, I, Dir::Both},
    {tBlackWhiteScanChannel, CM_BLACK_WHITE_SCAN_CHANNEL, I, Dir::Both},
    {tInvertColors, CM_INVERT_COLORS, I, Dir::Both},
    {tSharpenLevel, CM_SHARPEN_LEVEL, I, Dir::Both},
    {tNoiseReduction, CM_NOISE_REDUCTION, I, Dir::Both},
    {tDustAndScratch, CM_DUST_AND_SCRATCH, I, Dir::Both},
    {tRescanPassesNeeded, CM_RESCAN_PASSES_NEEDED, I, Dir::Get},
    {tCaptureResolution, CM_CAPTURE_RESOLUTION, E, Dir::Both},
    {tCaptureResMode, CM_CAPTURE_RES_MODE, E, Dir::Both},
    {tRenderMode, CM_RENDER_MODE, E, Dir::Both},
    {tAutoFindGrouping, CM_AUTO_FIND_GROUPING, E, Dir::Both},
    {tAutoFindAlgorithm, CM_AUTO_FIND_ALGORITHM, E, Dir::Both},
    {tPipelineMode, CM_PIPELINE_MODE, E, Dir::Both},
    {tActivity, kNoMsg, F, Dir::Get},
    {tMinResolution, kNoMsg, F, Dir::Get},
    {tMaxResolution, kNoMsg, F, Dir::Get},
    {tJPEGQuality, CM_JPEG_QUALITY, F, Dir::Both},
    {tFinalDestination, kNoMsg, F, Dir::Both},
    {tFinalFileType, CM_FINAL_FILE_TYPE, E, Dir::Both},
    {tFinalDC, kNoMsg, F, Dir::Both},
    {tHWScannerType, CM_HW_SCANNER_TYPE, E, Dir::Get},
    {tBornOnDate, CM_BORN_ON_DATE, E, Dir::Get},
    {tScanCount, CM_SCAN_COUNT, E, Dir::Get},
    {tLampTimeout, CM_LAMP_TIMEOUT, E, Dir::Both},
    {tHWOpticalResolution, CM_HW_OPTICAL_RESOLUTION, E, Dir::Get},
    {tHWMaxResolution, CM_HW_MAX_RESOLUTION, E, Dir::Get},
    {tNetworkState, CM_NETWORK_STATE, E, Dir::Get},
    {tScanSourceReady, CM_SCAN_SOURCE_READY, E, Dir::Get},
    {tScanSourceSelection, CM_SCAN_SOURCE_SELECTION, E, Dir::Both},
    {tXPATemplateNumber, CM_XPA_TEMPLATE_NUMBER, E, Dir::Both},
    {tNetworkMode, CM_NETWORK_MODE, E, Dir::Both},
    {tHistogramPixCount, CM_HISTOGRAM_PIX_COUNT, I, Dir::Get},
    {tHistogramBWPixCount, CM_HISTOGRAM_BW_PIX_COUNT, I, Dir::Get},
    // No caller reads a version; the tag answers as the pixel count does.
    {tVersion, CM_HISTOGRAM_PIX_COUNT, I, Dir::Get},
    {tBlankPageStatus, CM_BLANK_PAGE_STATUS, I, Dir::Get},
};

// PropDefaultLong() reads only the message of a row, so a row marked Field or Get would still be
// put on the bus. Tags that need a conversion in PropLong() need the same one there, or the
// default and the image's value would differ in scale.
constexpr Slot kDefaultLongSlots[] = {
    {tImageType, CM_DEFAULT_IMAGE_TYPE, E, Dir::Both},
    {tHighlight, CM_DEFAULT_HIGHLIGHT, E, Dir::Both},
    {tShadow, CM_DEFAULT_SHADOW, E, Dir::Both},
    {tMidtoneGamma, CM_DEFAULT_MIDTONE_GAMMA, E, Dir::Both},
    {tWhiteLevel, CM_DEFAULT_WHITE_LEVEL, E, Dir::Both},
    {tBlackLevel, CM_DEFAULT_BLACK_LEVEL, E, Dir::Both},
    {tBrightness, CM_DEFAULT_BRIGHTNESS, E, Dir::Both},
    {tContrast, CM_DEFAULT_CONTRAST, E, Dir::Both},
    {tFinalResolution, CM_DEFAULT_FINAL_RESOLUTION, E, Dir::Both},
    {tBlackIsZero, CM_DEFAULT_BLACK_IS_ZERO, E, Dir::Both},
    {tBlackWhiteThreshold, CM_DEFAULT_BLACK_WHITE_THRESHOLD, E, Dir::Both},
    {tBlackWhiteScanChannel, CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, E, Dir::Both},
    {tInvertColors, CM_DEFAULT_INVERT_COLORS, E, Dir::Both},
    {tSharpenLevel, CM_DEFAULT_SHARPEN_LEVEL, E, Dir::Both},
    {tNoiseReduction, CM_DEFAULT_NOISE_REDUCTION, E, Dir::Both},
    {tDustAndScratch, CM_DEFAULT_DUST_AND_SCRATCH, E, Dir::Both},
};

// tSkewAngle is a read-only second name for the small-angle rotation: both use one message and
// both change sign in PropDouble(). The messages given for the two hues are replaced there
// according to the scan source.
constexpr Slot kDoubleSlots[] = {
    {tGamma, CM_GAMMA, I, Dir::Both},
    {tSaturation, CM_SATURATION, I, Dir::Both},
    {tHueX, CM_HUE_X, I, Dir::Both},  // the transparency hue for transparency scans
    {tHueY, CM_HUE_Y, I, Dir::Both},
    {tScale, CM_SCALE, I, Dir::Both},
    {tSmallAngleRotation, CM_SMALL_ANGLE_ROTATION, I, Dir::Both},
    {tSmallAngleDelta, CM_SMALL_ANGLE_DELTA, I, Dir::Put},
    {tSkewAngle, CM_SMALL_ANGLE_ROTATION, I, Dir::Get},
    {tRetinex, CM_RETINEX, I, Dir::Both},
    {tBorderSize, CM_REFERENCE_MARGIN, E, Dir::Both},
};

// No angle and no hue stands here, so PropDefaultDouble() needs neither the change of sign nor the
// choice by scan source.
constexpr Slot kDefaultDoubleSlots[] = {
    {tGamma, CM_DEFAULT_GAMMA, E, Dir::Both},
    {tSaturation, CM_DEFAULT_SATURATION, E, Dir::Both},
    {tScale, CM_DEFAULT_SCALE, E, Dir::Both},
    {tRetinex, CM_DEFAULT_RETINEX, E, Dir::Both},
};

template <std::size_t N>
const Slot* findSlot(const Slot (&slots)[N], LONG tag) {
  // The first match wins, so a second row with the same tag in one table would never be reached.
  for (const Slot& s : slots)
    if (s.tag == tag) return &s;
  // Null means that the tag is not of this value family. The workers then call TagUsageCheck(),
  // which throws, so that they may use the pointer afterwards without another test.
  return nullptr;
}

// Scan source selection of the transparency adapter with positives.
constexpr CoValue kSourceTransparency = 2;

// Resolution at which the engine hands rectangles back.
constexpr double kHostResolution = 300.0;

// A null string becomes an empty one, so the log calls can format a null argument before it is
// refused. The result is a temporary: its c_str() holds only until the end of the log statement.
std::string narrow(const wchar_t* s) { return s ? vxstore::narrowText(s) : std::string(); }

// Needed besides the range checks, because a comparison with NaN is false: a NaN resolution would
// pass the test for "not above zero".
bool finite(const sRect& r) {
  return std::isfinite(r.cx) && std::isfinite(r.cy) && std::isfinite(r.width) && std::isfinite(r.height) &&
         std::isfinite(r.resolution);
}

// The answer when the bus has no rectangle to give: a default-built TimRect in the host's form.
sRect emptyRect() { return TimRect().SRECT(); }

sRect atHostResolution(const TimRect* r) {
  if (!r) return emptyRect();
  // The pointer leads to the bus's own rectangle. The resolution is changed on a copy, so that a
  // read by the host does not alter the stored one.
  TimRect copy = *r;
  copy.Resolution(kHostResolution);
  return copy.SRECT();
}

// A window rectangle on the bus: top, left, bottom, right in pixels.
sRect windowRect(CoValue v) {
  // Four 32-bit values in the order PutPropRect() builds them. A window 300 wide and 200 high is
  // 0, 0, 200, 300: the height comes before the width.
  const auto* r = reinterpret_cast<const std::int32_t*>(v);
  if (!r) return emptyRect();
  return TimRect(Trect(r[0], r[1], r[2], r[3]), kHostResolution).SRECT();
}

}  // namespace

// ---- Checks -------------------------------------------------------------------

void CVarnixExpress::TagUsageCheck(LONG tag, const char* file, int line) {
  // Does not return, since InvalidOperation() throws. Callers rely on this: they go on to use a
  // slot pointer or a message that would otherwise be null or unset, and their default cases need
  // no break. A tag that exists but is not served by the accessor gives kVnxErrAccessDenied, an
  // unknown one kVnxErrNoSuchProperty.
  InvalidOperation(PropertyValid(tag) ? kVnxErrAccessDenied : kVnxErrNoSuchProperty, file, line);
}

signed char CVarnixExpress::PropertyAvailable(LONG tag) {
  // Left unset on purpose of the switch: each case sets it and the default case throws.
  COLLAB_MSG m;
  switch (tag) {
    case tKodachrome: m = CM_KODACHROME_AVAILABLE; break;
    case tHWDustAndScratch: m = CM_HW_DUST_AND_SCRATCH_AVAILABLE; break;
    case tS3L: m = CM_S3L_AVAILABLE; break;
    case tHWDetectEndOfPage: m = CM_HW_DETECT_END_OF_PAGE; break;
    case tADF: m = CM_ADF_AVAILABLE; break;
    case tADFDuplex: m = CM_ADF_DUPLEX_AVAILABLE; break;
    default: TagUsageCheck(tag);
  }
  // The low byte is handed on as it stands, not turned into 0 or 1 as PropEnable() does.
  return static_cast<signed char>(CoGetValue(m) & 0xFF);
}

// ---- Typed pairs ----------------------------------------------------------------

signed char CVarnixExpress::GetPropEnable(LONG tag) {
  signed char out = 0;
  // The getters log after the worker, because only then is there a value to show. A refused tag
  // throws first and leaves no GetProp line.
  PropEnable(tag, false, 0, &out);
  WriteLogFmt("Interface", 0, "GetProp  Enable  %2d %8s  %5d", static_cast<int>(tag), TagDescr(tag), out);
  return out;
}

void CVarnixExpress::PutPropEnable(LONG tag, signed char value) {
  // The putters log before the worker, so that the attempt is in the log even when the put is
  // refused.
  WriteLogFmt("Interface", 0, "PutProp  Enable  %2d %8s  %5d", static_cast<int>(tag), TagDescr(tag), value);
  // The worker's signature asks for an output, which its put branch does not write.
  signed char scratch = 0;
  PropEnable(tag, true, value, &scratch);
}

signed char CVarnixExpress::GetPropDefaultEnable(LONG tag) {
  signed char out = 0;
  PropDefaultEnable(tag, false, 0, &out);
  WriteLogFmt("Interface", 0, "GetProp  DefEnab %2d %8s  %5d", static_cast<int>(tag), TagDescr(tag), out);
  return out;
}

void CVarnixExpress::PutPropDefaultEnable(LONG tag, signed char value) {
  WriteLogFmt("Interface", 0, "PutProp  DefEnab %2d %8s  %5d", static_cast<int>(tag), TagDescr(tag), value);
  signed char scratch = 0;
  PropDefaultEnable(tag, true, value, &scratch);
}

LONG CVarnixExpress::GetPropLong(LONG tag) {
  LONG out = 0;
  // The value logged and returned has already been converted for the host, so it can differ from
  // the one on the bus.
  PropLong(tag, false, 0, &out);
  WriteLogFmt("Interface", 0, "GetProp  Long    %2d %25s  %5d", static_cast<int>(tag), TagDescr(tag),
              static_cast<int>(out));
  return out;
}

void CVarnixExpress::PutPropLong(LONG tag, LONG value) {
  WriteLogFmt("Interface", 0, "PutProp  Long    %2d %8s  %5d", static_cast<int>(tag), TagDescr(tag),
              static_cast<int>(value));
  LONG scratch = 0;
  // An accepted put also posts an idle tick, which the default-value counterpart does not do.
  PropLong(tag, true, value, &scratch);
}

LONG CVarnixExpress::GetPropDefaultLong(LONG tag) {
  LONG out = 0;
  PropDefaultLong(tag, false, 0, &out);
  WriteLogFmt("Interface", 0, "GetProp  DefLong %2d %13s  %5d", static_cast<int>(tag), TagDescr(tag),
              static_cast<int>(out));
  return out;
}

void CVarnixExpress::PutPropDefaultLong(LONG tag, LONG value) {
  WriteLogFmt("Interface", 0, "PutProp  DefLong %2d %13s  %5d", static_cast<int>(tag), TagDescr(tag),
              static_cast<int>(value));
  LONG scratch = 0;
  PropDefaultLong(tag, true, value, &scratch);
}

double CVarnixExpress::GetPropDouble(LONG tag) {
  double out = 0.0;
  PropDouble(tag, false, 0.0, &out);
  WriteLogFmt("Interface", 0, "GetProp  Double  %2d %13s      %6.4f", static_cast<int>(tag), TagDescr(tag), out);
  return out;
}

void CVarnixExpress::PutPropDouble(LONG tag, double value) {
  WriteLogFmt("Interface", 0, "PutProp  Double  %2d %13s      %6.4f", static_cast<int>(tag), TagDescr(tag), value);
  double scratch = 0.0;
  PropDouble(tag, true, value, &scratch);
}

double CVarnixExpress::GetPropDefaultDouble(LONG tag) {
  double out = 0.0;
  PropDefaultDouble(tag, false, 0.0, &out);
  WriteLogFmt("Interface", 0, "GetProp  DfltDbl %2d %25s    %6.4f", static_cast<int>(tag), TagDescr(tag), out);
  return out;
}

void CVarnixExpress::PutPropDefaultDouble(LONG tag, double value) {
  WriteLogFmt("Interface", 0, "PutProp  DfltDbl %2d %25s      %6.4f", static_cast<int>(tag), TagDescr(tag), value);
  double scratch = 0.0;
  PropDefaultDouble(tag, true, value, &scratch);
}

// ---- Workers ----------------------------------------------------------------------

void CVarnixExpress::PropEnable(LONG tag, bool put, signed char value, signed char* out) {
  // Read once at the start, so that the whole call works on one image even if the current image
  // changes during it. Only rows marked Image use it.
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  const Slot* s = findSlot(kEnableSlots, tag);
  if (!s) TagUsageCheck(tag);
  if (put) {
    if (s->where == Where::Field) {
      // These two flags stay in the engine as bytes; no message goes out from here when they
      // change.
      if (tag == tJPEGProgressive) m_jpegProgressive = static_cast<std::uint8_t>(value);
      else m_multiPageFile = static_cast<std::uint8_t>(value);
    } else if (s->where == Where::Image) {
      CoPutValue(s->msg, value, id);
    } else {
      CoPutValue(s->msg, value);
    }
  } else {
    CoValue v;
    if (s->where == Where::Field) v = tag == tJPEGProgressive ? m_jpegProgressive : m_multiPageFile;
    else if (s->where == Where::Image) v = CoGetValue(s->msg, id);
    else v = CoGetValue(s->msg);
    // Any nonzero value in the low 32 bits becomes 1, so a flag stored as 2 or -1 reads as 1.
    if (out) *out = static_cast<std::int32_t>(v) != 0 ? 1 : 0;
  }
  // An error triplet recorded during the bus call leaves the error state at kErrorPending. This
  // posts it now, so that the host hears of it with the property access that caused it.
  CheckError();
}

void CVarnixExpress::PropDefaultEnable(LONG tag, bool put, signed char value, signed char* out) {
  const Slot* s = findSlot(kDefaultEnableSlots, tag);
  if (!s) TagUsageCheck(tag);
  // No image id is sent: a default belongs to the engine, not to the current image.
  if (put) CoPutValue(s->msg, value);
  else if (out) *out = static_cast<std::int32_t>(CoGetValue(s->msg)) != 0 ? 1 : 0;
  CheckError();
}

void CVarnixExpress::PropLong(LONG tag, bool put, LONG value, LONG* out) {
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  const Slot* s = findSlot(kLongSlots, tag);
  if (!s) TagUsageCheck(tag);
  // Both directions are checked before anything is sent, so a refused access changes nothing.
  if (put && s->dir == Dir::Get) InvalidOperation(kVnxErrAccessDenied);
  if (!put && s->dir == Dir::Put) InvalidOperation(kVnxErrAccessDenied);
  // The two helpers choose between the image's and the engine's form of the bus call. They must
  // not be used for Field rows, which are served by cases of their own below.
  auto putBus = [&](CoValue v) {
    if (s->where == Where::Image) CoPutValue(s->msg, v, id);
    else CoPutValue(s->msg, v);
  };
  auto getBus = [&]() -> std::int32_t {
    return static_cast<std::int32_t>(s->where == Where::Image ? CoGetValue(s->msg, id) : CoGetValue(s->msg));
  };
  if (put) {
    switch (tag) {
      case tImageType: {
        // Stays 0 when the mapping names no palette; the image's palette type is then left as it
        // is.
        int palette = 0;
        const int bus = MapTypeMLtoUI(static_cast<int>(value), &palette);
        // The palette first, so that whoever reacts to the type sees it.
        if (palette != 0) CoPutValue(CM_PALETTE_TYPE, palette, id);
        putBus(bus);
        break;
      }
      case tBlackWhiteThreshold:
        // The host's threshold is kept on the bus times 128: 100 becomes 12800, and the read below
        // shifts it back to 100. The shift is done unsigned because shifting a negative signed
        // value left is not defined in older C++ standards.
        putBus(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 7));
        break;
      case tBlackWhiteScanChannel: putBus(MapChannelToML(static_cast<int>(value))); break;
      case tJPEGQuality: m_jpegQuality = value; break;
      case tFinalDestination: m_finalDestination = value; break;
      case tFinalDC: m_finalDC = value; break;
      default: putBus(value); break;
    }
    CheckError();
    // Posted after a put here and in PropDouble(), but not by the enable and default workers. It
    // comes after CheckError(), so a pending error is posted first.
    CoPostMessage(CM_IDLE_TICK);
    return;
  }
  LONG result = 0;
  switch (tag) {
    case tImageType: {
      const int bus = getBus();
      // Only bus type 4 needs the palette to find the host's type, so for the others the palette
      // message is not asked.
      const int palette = bus == 4 ? static_cast<int>(CoGetValue(CM_PALETTE_TYPE, id)) : 0;
      result = MapTypeUItoML(bus, palette);
      break;
    }
    // The low seven bits are dropped: a bus value of 12850 reads as 100, just as 12800 does.
    case tBlackWhiteThreshold: result = getBus() >> 7; break;
    case tBlackWhiteScanChannel: result = MapMLtoChannel(getBus()); break;
    case tNetworkState:
    case tNetworkMode: result = MapNetworkToML(getBus()); break;
    // 1 from the moment Synchronize() asks until its request is answered. When that wait runs out
    // of time the flag is not taken back, so the host still reads 1 afterwards.
    case tActivity: result = m_syncPending != 0 ? 1 : 0; break;
    // This limit and the next are constants, the same for every device; the limits of the hardware
    // have tags of their own.
    case tMinResolution: result = 12; break;
    case tMaxResolution: result = 9600; break;
    case tJPEGQuality: result = m_jpegQuality; break;
    case tFinalDestination: result = m_finalDestination; break;
    case tFinalDC: result = m_finalDC; break;
    default: result = getBus(); break;
  }
  CheckError();
  // Written last, so that a refused read leaves the caller's value untouched.
  if (out) *out = result;
}

void CVarnixExpress::PropDefaultLong(LONG tag, bool put, LONG value, LONG* out) {
  // Needed only to read the palette type in the get branch; the default itself is put and read
  // without an id.
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  const Slot* s = findSlot(kDefaultLongSlots, tag);
  if (!s) TagUsageCheck(tag);
  if (put) {
    CoValue v = value;
    if (tag == tImageType) {
      int palette = 0;
      v = MapTypeMLtoUI(static_cast<int>(value), &palette);
      // Put before the type, in the same order as in PropLong(), so that whoever reacts to the new
      // default type finds its palette.
      if (palette != 0) CoPutValue(CM_DEFAULT_PALETTE_TYPE, palette);
    } else if (tag == tBlackWhiteThreshold) {
      // The same scale of 128 as for the image's own threshold, so that a default can serve as an
      // image's value unchanged.
      v = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 7);
    } else if (tag == tBlackWhiteScanChannel) {
      v = MapChannelToML(static_cast<int>(value));
    }
    CoPutValue(s->msg, v);
  } else {
    // Cut to 32 bits with its sign, so that a negative setting reads back as negative.
    const auto bus = static_cast<std::int32_t>(CoGetValue(s->msg));
    LONG result = bus;
    if (tag == tImageType) {
      // The palette kind is the current image's, as the host has always read it.
      const int palette = bus == 4 ? static_cast<int>(CoGetValue(CM_PALETTE_TYPE, id)) : 0;
      result = MapTypeUItoML(bus, palette);
    } else if (tag == tBlackWhiteThreshold) {
      result = bus >> 7;
    } else if (tag == tBlackWhiteScanChannel) {
      result = MapMLtoChannel(bus);
    }
    if (out) *out = result;
  }
  CheckError();
}

void CVarnixExpress::PropDouble(LONG tag, bool put, double value, double* out) {
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  const Slot* s = findSlot(kDoubleSlots, tag);
  if (!s) TagUsageCheck(tag);
  if (put && s->dir == Dir::Get) InvalidOperation(kVnxErrAccessDenied);
  if (!put && s->dir == Dir::Put) InvalidOperation(kVnxErrAccessDenied);
  // A copy, because the table is constant and the two hue tags may have to go to another message.
  COLLAB_MSG m = s->msg;
  if (tag == tHueX || tag == tHueY) {
    // Only selection 2 counts. Extent() puts selection 4 in one group with it, but the hues of
    // selection 4 go to the ordinary messages.
    const bool transparency = CoGetValue(CM_SCAN_SOURCE_SELECTION) == kSourceTransparency;
    if (tag == tHueX) m = transparency ? CM_TRANSPARENCY_HUE_X : CM_HUE_X;
    else m = transparency ? CM_TRANSPARENCY_HUE_Y : CM_HUE_Y;
  }
  // The host's angle turns the other way round from the engine's.
  const bool negated = tag == tSmallAngleRotation || tag == tSkewAngle;
  // A put and a get change the sign alike, so the host reads back what it wrote: 2.5 goes to the
  // bus as -2.5 and comes back as 2.5.
  if (put) {
    // 16.16 has no form for these; a clamp would store a value nobody asked for.
    if (!std::isfinite(value)) InvalidOperation(kVnxErrInvalidArgument);
    const double v = negated ? -value : value;
    if (s->where == Where::Image) CoPutDouble(m, v, id);
    else CoPutDouble(m, v);
    CheckError();
    CoPostMessage(CM_IDLE_TICK);
    return;
  }
  const double v = s->where == Where::Image ? CoGetDouble(m, id) : CoGetDouble(m);
  CheckError();
  if (out) *out = negated ? -v : v;
}

void CVarnixExpress::PropDefaultDouble(LONG tag, bool put, double value, double* out) {
  const Slot* s = findSlot(kDefaultDoubleSlots, tag);
  if (!s) TagUsageCheck(tag);
  if (put) {
    // Refused for the same reason as in PropDouble(): NaN and infinity have no 16.16 form.
    if (!std::isfinite(value)) InvalidOperation(kVnxErrInvalidArgument);
    CoPutDouble(s->msg, value);
  } else if (out) {
    *out = CoGetDouble(s->msg);
  }
  CheckError();
}

// ---- Rectangles ---------------------------------------------------------------------

void CVarnixExpress::PutPropRect(LONG tag, sRect r) {
  // Logged before the checks, so that the numbers of a refused rectangle can be found in the log.
  WriteLogFmt("Interface", 0, "PutProp  Rect    %2d %25s(x)%7.2f (y)%7.2f (w)%7.2f (h)%7.2f (res)%7.2f",
              static_cast<int>(tag), TagDescr(tag), r.cx, r.cy, r.width, r.height, r.resolution);
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  switch (tag) {
    case tImageRect: {
      if (!finite(r) || r.resolution <= 0.0) InvalidOperation(kVnxErrInvalidArgument);
      TimRect rect(r);
      // Starts without a mutex, since there may be no model or no validation lock. Where there is
      // one, it is held over both puts, so that a thread taking the same lock never sees the new
      // rectangle with the old schedule flag. The end of the block releases it before CheckError()
      // can go on to the sinks.
      std::unique_lock<std::recursive_mutex> hold;
      if (m_pImageModel && m_pImageModel->ValidationLock())
        hold = std::unique_lock<std::recursive_mutex>(*m_pImageModel->ValidationLock());
      // The bus carries the address of a local, which is good only until the block ends: whoever
      // handles the message must copy the rectangle during the call.
      CoPutValue(CM_IMAGE_RECT, reinterpret_cast<CoValue>(&rect), id);
      // The image is lifted again with the new rectangle.
      CoPutValue(CM_GEOMETRY_SCHEDULED, 0, id);
      break;
    }
    case tRenderRect:
    case tThumbnailRect: {
      if (!finite(r) || r.resolution <= 0.0) InvalidOperation(kVnxErrInvalidArgument);
      // Only the size counts; it must be a pixel count.
      constexpr double kMax = std::numeric_limits<std::int32_t>::max();
      // Checked before the casts below, because converting a double outside the range of a 32-bit
      // integer is undefined.
      if (r.width < 0.0 || r.height < 0.0 || r.width > kMax || r.height > kMax)
        InvalidOperation(kVnxErrInvalidArgument);
      // Position and resolution of the host's rectangle are dropped, and fractions are cut off: a
      // width of 640.9 becomes 640. The height goes before the width.
      Trect window(0, 0, static_cast<std::int32_t>(r.height), static_cast<std::int32_t>(r.width));
      // Sent without an image id: there is one render window and one thumbnail window for the
      // whole engine.
      CoPutValue(tag == tRenderRect ? CM_RENDER_RECT : CM_THUMBNAIL_RECT, reinterpret_cast<CoValue>(&window));
      break;
    }
    case tReferenceRect:
    case tExtent:
    // These tags can be read through GetPropRect() but not put. The call throws, so it does not
    // fall into the default case.
    case tFinalSize: InvalidOperation(kVnxErrAccessDenied);
    default: TagUsageCheck(tag);
  }
  CheckError();
}

sRect CVarnixExpress::GetPropRect(LONG tag) {
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  sRect r{};
  switch (tag) {
    case tImageRect:
      // Id 0 means that there is no current image. Only this tag refuses it.
      if (id == 0) InvalidOperation(kVnxErrInvalidState);
      r = atHostResolution(reinterpret_cast<const TimRect*>(CoGetValue(CM_IMAGE_RECT, id)));
      break;
    case tReferenceRect: r = atHostResolution(reinterpret_cast<const TimRect*>(CoGetValue(CM_REFERENCE_RECT, id))); break;
    // The window has no resolution on the bus. It comes back marked with 300, whatever the host
    // gave when it put the rectangle.
    case tRenderRect: r = windowRect(CoGetValue(CM_RENDER_RECT)); break;
    case tThumbnailRect: r = windowRect(CoGetValue(CM_THUMBNAIL_RECT)); break;
    case tExtent: r = Extent(); break;
    case tFinalSize: {
      const auto* p = reinterpret_cast<const TimRect*>(CoGetValue(CM_FINAL_SIZE_RECT, id));
      // Kept at its own resolution, unlike the image and reference rectangles: the host gets the
      // size of the final image in that image's own pixels.
      r = p ? p->SRECT() : emptyRect();
      break;
    }
    default: TagUsageCheck(tag);
  }
  CheckError();
  WriteLogFmt("Interface", 0, "GetProp  Rect    %2d %11s(x)%7.2f (y)%7.2f (w)%7.2f (h)%7.2f (res)%7.2f",
              static_cast<int>(tag), TagDescr(tag), r.cx, r.cy, r.width, r.height, r.resolution);
  return r;
}

sRect CVarnixExpress::Extent() {
  TimRect r;
  COLLAB_MSG mx = kNoMsg;
  COLLAB_MSG my = kNoMsg;
  // The source decides which pair of limits is asked: 1 and 32 take the flatbed pair, 2 and 4 the
  // XPA pair, 8 and 16 the ADF pair. With any other selection both messages stay kNoMsg and the
  // rectangle stays as it was built.
  switch (CoGetValue(CM_SCAN_SOURCE_SELECTION)) {
    case 1:
    case 32:
      mx = CM_MAX_X_EXTENT_PIX_FLATBED;
      my = CM_MAX_Y_EXTENT_PIX_FLATBED;
      break;
    case 2:
    case 4:
      mx = CM_MAX_X_EXTENT_PIX_XPA;
      my = CM_MAX_Y_EXTENT_PIX_XPA;
      break;
    case 8:
    case 16:
      mx = CM_MAX_X_EXTENT_PIX_ADF;
      my = CM_MAX_Y_EXTENT_PIX_ADF;
      break;
    default: break;
  }
  if (mx != kNoMsg) {
    // The limits are taken as pixels at 300 to the inch: 2550 by 3300 makes an extent of 8.5 by 11
    // inches.
    r.CreateRect(0, 0, static_cast<int>(CoGetValue(mx)), static_cast<int>(CoGetValue(my)), kHostResolution);
  }
  // Orient() changes r and also takes the unturned rectangle as its frame, so that one is copied
  // first.
  TimRect frame = r;
  r.Orient(static_cast<int>(CoGetValue(CM_SOURCE_ORIENTATION)), frame);
  return r.SRECT();
}

// ---- Strings --------------------------------------------------------------------------

void CVarnixExpress::PutFileName(LONG tag, const wchar_t* s) {
  // Must come before wcslen(), which may not be given a null pointer.
  if (!s) InvalidOperation(kVnxErrInvalidArgument);
  const std::size_t length = std::wcslen(s);
  if (tag == tFinalFileName) {
    // A name cut short would name another file: one the host's copy cannot
    // hold is refused.
    if (length > static_cast<std::size_t>(TfileName::kCharNameSize - 1)) InvalidOperation(kVnxErrInvalidArgument);
    // A local whose address goes over the bus, so it has to be copied before the put returns.
    TfileName name(s);
    CoPutValue(CM_SAVE_FILE_NAME, reinterpret_cast<CoValue>(&name));
  } else if (tag == tDeviceName) {
    // One place is kept for the terminating zero, so the longest name accepted has kCapacity - 1
    // characters.
    if (length > static_cast<std::size_t>(CStringW::kCapacity - 1)) InvalidOperation(kVnxErrInvalidArgument);
    m_deviceName = s;
  } else {
    TagUsageCheck(tag);
  }
  CheckError();
}

void CVarnixExpress::PutPropStr(LONG tag, wchar_t* s) {
  // Runs before the null check in PutFileName(); narrow() turns a null name into an empty text for
  // it.
  WriteLogFmt("Interface", 0, "PutProp  String  %2d %13s  %s", static_cast<int>(tag), TagDescr(tag),
              narrow(s).c_str());
  PutFileName(tag, s);
}

void CVarnixExpress::PutPropStrEx(LONG tag, const wchar_t* s) {
  WriteLogFmt("Interface", 0, "PutProp  StrEx   %2d %20s      %s", static_cast<int>(tag), TagDescr(tag),
              narrow(s).c_str());
  PutFileName(tag, s);
}

const wchar_t* CVarnixExpress::FileNameText() {
  const auto* name = reinterpret_cast<const TfileName*>(CoGetValue(CM_SAVE_FILE_NAME));
  // The text is not copied: the pointer leads into the name object held behind the bus. It is null
  // when there is none.
  return name ? name->c_str() : nullptr;
}

void CVarnixExpress::GetPropStr(LONG tag, wchar_t** out) {
  const wchar_t* s = nullptr;
  switch (tag) {
    case tDeviceName: s = reinterpret_cast<const wchar_t*>(CoGetValue(CM_DEVICE_NAME)); break;
    // The wide name: the 16-bit copy is no wide string.
    case tFinalFileName: s = FileNameText(); break;
    // Served only by GetPropStrEx(). Here the call ends without an error and without writing the
    // caller's pointer.
    case tHWFirmwareVersion:
    case tHWModelString: return;
    default: TagUsageCheck(tag);
  }
  // Checked after the switch, so that a wrong tag is reported as such even when the output is null
  // too.
  if (!out) InvalidOperation(kVnxErrInvalidArgument);
  *out = const_cast<wchar_t*>(s);
  WriteLogFmt("Interface", 0, "GetProp  String  %2d %13s  %s", static_cast<int>(tag), TagDescr(tag),
              narrow(s).c_str());
}

const wchar_t* CVarnixExpress::GetPropStrEx(LONG tag) {
  const wchar_t* s = nullptr;
  switch (tag) {
    case tDeviceName: s = reinterpret_cast<const wchar_t*>(CoGetValue(CM_DEVICE_NAME)); break;
    case tFinalFileName: s = FileNameText(); break;
    // The four strings are handed out as the bus gives them, without a copy; the host does not own
    // them.
    case tHWFirmwareVersion: s = reinterpret_cast<const wchar_t*>(CoGetValue(CM_HW_FIRMWARE_VERSION)); break;
    case tHWModelString: s = reinterpret_cast<const wchar_t*>(CoGetValue(CM_HW_MODEL_STRING)); break;
    default: TagUsageCheck(tag);
  }
  WriteLogFmt("Interface", 0, "GetProp  StrEx   %2d %20s  %s", static_cast<int>(tag), TagDescr(tag),
              narrow(s).c_str());
  return s;
}

// ---- Structures and data ----------------------------------------------------------------

void CVarnixExpress::PutPropStruct(LONG tag, LONG, void*) { TagUsageCheck(tag); }

void CVarnixExpress::GetPropStruct(LONG, LONG*, void**) { CheckError(); }

void CVarnixExpress::PutPropStructEx(LONG tag, LONG size, const void* data) {
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  if (tag == tHueXY) {
    // A pair that is null or of another size is passed over without an exception, while a bad
    // pixel location below throws.
    if (data && size == static_cast<LONG>(sizeof m_hueXY)) {
      // In spite of their endings, the two messages do not carry one coordinate each. Each carries
      // a whole pair of doubles: the X message for transparency scans, the Y message for the other
      // sources. GetPropStructEx() must choose in the same way.
      const bool transparency = CoGetValue(CM_SCAN_SOURCE_SELECTION) == kSourceTransparency;
      // Copied bytewise, so the host's buffer need not be aligned for doubles.
      std::memcpy(m_hueXY, data, sizeof m_hueXY);
      // The bus call is synchronous: the attributes copy the pair from here.
      double pair[2] = {m_hueXY[0], m_hueXY[1]};
      CoPutValue(transparency ? CM_HUE_XY_X : CM_HUE_XY_Y, reinterpret_cast<CoValue>(pair), id);
    }
  } else if (tag == tPixelLocation) {
    if (size != 8 || !data) InvalidOperation(kVnxErrInvalidArgument);
    // The host's own buffer goes over the bus, so it must stay valid until this call returns.
    CoPutValue(CM_PIXEL_LOCATION, reinterpret_cast<CoValue>(data), id);
  } else {
    TagUsageCheck(tag);
  }
  CheckError();
}

const void* CVarnixExpress::GetPropStructEx(LONG tag, LONG* size) {
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  if (tag != tHueXY) TagUsageCheck(tag);
  // The member is cleared first, so that a missing pair reads as 0, 0 with size 0 and not as the
  // pair of an earlier call. The returned pointer leads to this member, and the next put or get of
  // the pair overwrites it.
  m_hueXY[0] = 0.0;
  m_hueXY[1] = 0.0;
  // Without a place for the size the bus is not asked: the caller gets the zeros just written.
  if (!size) return m_hueXY;
  const bool transparency = CoGetValue(CM_SCAN_SOURCE_SELECTION) == kSourceTransparency;
  if (const auto* pair = reinterpret_cast<const double*>(CoGetValue(transparency ? CM_HUE_XY_X : CM_HUE_XY_Y, id))) {
    std::memcpy(m_hueXY, pair, sizeof m_hueXY);
    *size = static_cast<LONG>(sizeof m_hueXY);
  } else {
    *size = 0;
  }
  return m_hueXY;
}

void CVarnixExpress::GetPropData(LONG tag, unsigned long size, void* buffer) {
  // Stays kNoMsg for tPixel alone, and that is how the branches further down tell a histogram from
  // a pixel.
  COLLAB_MSG histogram = kNoMsg;
  const char* what = "";
  switch (tag) {
    case tHistogramDataRed: histogram = CM_HISTOGRAM_DATA_RED; what = "Red"; break;
    case tHistogramDataGreen: histogram = CM_HISTOGRAM_DATA_GREEN; what = "Green"; break;
    case tHistogramDataBlue: histogram = CM_HISTOGRAM_DATA_BLUE; what = "Blue"; break;
    case tHistogramBWDataThreshold: histogram = CM_HISTOGRAM_DATA_BW; what = "Thresh"; break;
    case tPixel: what = "Color"; break;
    default: TagUsageCheck(tag);
  }
  WriteLogFmt("Interface", 0, "GetProp  Data    %2d %17s  %s", static_cast<int>(tag), TagDescr(tag), what);
  if (!buffer) InvalidOperation(kVnxErrInvalidArgument);
  const int id = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  if (histogram != kNoMsg) {
    // A larger buffer is accepted, but only the first kHistogramBytes of it are written. The pixel
    // branch asks for the exact size instead.
    if (size < kHistogramBytes) InvalidOperation(kVnxErrInvalidArgument);
    const void* data = reinterpret_cast<const void*>(CoGetValue(histogram, id));
    // No histogram has been published for the image.
    if (!data) InvalidOperation(kVnxErrInvalidArgument);
    std::memcpy(buffer, data, kHistogramBytes);
  } else {
    if (size != kPixelColorBytes) InvalidOperation(kVnxErrInvalidArgument);
    // The location is put for the image, so it is read for the image.
    if (CoGetValue(CM_PIXEL_LOCATION, id) == 0) return;
    const auto* pixel = reinterpret_cast<const Tpixel*>(CoGetValue(CM_PIXEL_VALUE, id));
    // With no location set or no value measured yet, the buffer is left as the host gave it, and
    // no error is raised.
    if (!pixel) return;
    // Each channel is widened to 32 bits, which makes 12 bytes in the order of result[0] to
    // result[2]. The size test above must never let a smaller buffer through.
    std::uint32_t rgb[3] = {pixel->result[0], pixel->result[1], pixel->result[2]};
    std::memcpy(buffer, rgb, sizeof rgb);
  }
  CheckError();
}

// ---- Synchronise ----------------------------------------------------------------------------

void CVarnixExpress::Synchronize() {
  // The number pairs the first log line of a wait with its last one, which helps when a sink
  // starts another wait inside this one.
  const std::int32_t n = m_synchronizeCount++;
  WriteLogFmt("Interface", 0, "Synchronize  %d", static_cast<int>(n));
  // Set before the request is posted: an answer that came first would have its clearing undone,
  // and the loop would wait for an answer already given.
  m_syncPending = 1;
  CoPostMessage(CM_SYNC_REQUEST);
  using Clock = std::chrono::steady_clock;
  // A limit of zero or less means waiting without end. The steady clock keeps a change of the
  // system time from shortening or stretching the wait.
  const bool limited = m_synchronizeLimit > 0.0;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(limited ? m_synchronizeLimit : 0.0));
  while (m_syncPending) {
    // The longest sleep in the run loop, in seconds. With a limit of 2.5 and nothing to handle,
    // the slices are 1.0, 1.0 and about 0.5, and then the wait gives up.
    double slice = 1.0;
    if (limited) {
      const double left = std::chrono::duration<double>(until - Clock::now()).count();
      if (left <= 0.0) {
        WriteLogFmt("Interface", 0, "Synchronize  %d  not answered", static_cast<int>(n));
        // Leaves m_syncPending and the cancel state as they are, because the request is still open
        // and its answer may yet come.
        return;
      }
      if (left < slice) slice = left;
    }
    // A sink may disconnect while it processes; work on a copy of the map.
    const std::map<LONG, CVarnixExpressEvents*> sinks = m_sinks;
    // Each sink gets its turn in every round, even after another one has already done some work.
    bool processed = false;
    for (const auto& [cookie, sink] : sinks)
      if (sink && sink->SystemProcessing()) processed = true;
    // A sink that had work may have handled the awaited answer, so the flag is looked at again at
    // once instead of sleeping in the run loop.
    if (processed) continue;
    // The last argument makes the run loop return as soon as it has handled one source, so an
    // answer ends the wait without sitting out the slice.
    vxplat::CFRunLoopRunInMode(vxplat::kCFRunLoopDefaultMode, slice, true);
  }
  // Reached only when the request was answered: the work that a cancel was meant for is then over,
  // and the state must not carry over into the next operation.
  m_cancelState.store(kCancelNone);
  WriteLogFmt("Interface", 0, "** Synchronized **  %d", static_cast<int>(n));
}

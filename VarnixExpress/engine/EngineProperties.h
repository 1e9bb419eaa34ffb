// The engine's property tags: every setting and reading that crosses between
// the host-facing layer and the engine is a numbered property, read and
// written through the typed accessors of the engine object. This file holds
// the tag numbers, their display names, the validity check and the value
// conversions that the accessors share.
#pragma once

#include "VarnixExpress/foundation/WinTypes.h"

enum VNX_PROPERTY_TAG : LONG {
  tImageType = 1,
  tScanbedID = 2,
  tHighlight = 3,
  tShadow = 4,
  tMidtoneGamma = 5,
  tGamma = 6,
  tWhiteLevel = 7,
  tBlackLevel = 8,
  tBrightness = 9,
  tContrast = 10,
  tSaturation = 11,
  tHueX = 12,
  tHueY = 13,
  tHistogramData = 14,
  tHistogramDataBW = 15,
  tImageRect = 16,
  tReferenceRect = 17,
  tScale = 18,
  tMirror = 19,
  tOrientation = 20,
  tOrientationDelta = 21,
  tSmallAngleRotation = 22,
  tSmallAngleDelta = 23,
  tSkewAngle = 24,
  tFinalResolution = 25,
  tAutoExpose = 26,
  tRetinex = 27,
  tShadowClipAlarm = 28,
  tHighlightClipAlarm = 29,
  tAutoColor = 30,
  tEnhancedColor = 31,
  tFadedColor = 32,
  tAutoThreshold = 33,
  tBlackIsZero = 34,
  tBlackWhiteThreshold = 35,
  tBlackWhiteScanChannel = 36,
  tInvertColors = 37,
  tSharpenLevel = 38,
  tNoiseReduction = 39,
  tDustAndScratch = 40,
  tKodachrome = 41,
  tRescanPassesNeeded = 42,
  tDemoire = 43,
  tDeepPixel = 44,
  tHWDustAndScratch = 45,
  tS3L = 46,
  tCaptureResolution = 47,
  tCaptureResMode = 48,
  tRenderRect = 49,
  tThumbnailRect = 50,
  tBorderSize = 51,
  tRenderMode = 52,
  tAutoFindGrouping = 53,
  tAutoFindAlgorithm = 54,
  tAutoType = 55,
  tAutoOrientation = 56,
  tAutoStraighten = 57,
  tPipelineMode = 58,
  tUserInterface = 59,
  tActivity = 60,
  tMinResolution = 61,
  tMaxResolution = 62,
  tJPEGQuality = 63,
  tJPEGProgressive = 64,
  tMultiPageFile = 65,
  tFinalDestination = 66,
  tFinalFileType = 67,
  tFinalFileName = 68,
  tFinalDC = 69,
  tDeviceName = 70,
  tHWScannerType = 71,
  tHWFirmwareVersion = 72,
  tHWModelString = 73,
  tBornOnDate = 74,
  tScanCount = 75,
  tLampTimeout = 76,
  tHWOpticalResolution = 77,
  tHWMaxResolution = 78,
  tHWDetectEndOfPage = 79,
  tNetworkState = 80,
  tScanSourceReady = 81,
  tScanSourceSelection = 82,
  tADF = 83,
  tADFDuplex = 84,
  tXPATemplateNumber = 85,
  tExtent = 86,
  tNetworkMode = 87,
  tFinalSize = 88,
  tHueXY = 89,
  tPlaceholder3 = 90,
  tPlaceholder4 = 91,
  tPlaceholder5 = 92,
  tHistogramPixCount = 93,
  tHistogramDataRed = 94,
  tHistogramDataGreen = 95,
  tHistogramDataBlue = 96,
  tHistogramBWPixCount = 97,
  tHistogramBWDataThreshold = 98,
  tPixel = 99,
  tPixelLocation = 100,
  tVersion = 101,
  tAutoPunchHoleRemoval = 102,
  tAutoRemoveBlankPages = 103,
  tBlankPageStatus = 104,
  tLastTag = 105,
};

// Bytes of one histogram handed to the host; bytes of the pixel colour.
inline constexpr unsigned long kHistogramBytes = 16384;
inline constexpr unsigned long kPixelColorBytes = 12;

// The tag's name padded with blanks to 25 characters; 25 dashes for 0 and
// every tag above tLastTag.
const char* TagDescr(LONG tag);

// True for 1 to 89, 93 to 97 and 99 to 104.
bool PropertyValid(LONG tag);

// Host image type → bus image type; `*paletteKind` gets the palette kind of
// an indexed type and 0 when the type stores none.
int MapTypeMLtoUI(int hostType, int* paletteKind);
// Bus image type → host image type; `paletteKind` is the current image's
// palette kind, which decides among the indexed types.
int MapTypeUItoML(int busType, int paletteKind);
// Scan channel: 1 to 5 pass, anything else becomes 0 (both directions).
int MapChannelToML(int channel);
int MapMLtoChannel(int channel);
// Network state and mode as the host reads them: 1 → 1, 2 → 2, 3 → 4, else 5.
int MapNetworkToML(int value);

#include "VarnixExpress/engine/EngineProperties.h"

namespace {

// Display names, each exactly 25 characters; index 0 is tag 1.
constexpr const char* kTagNames[] = {
    "tImageType               ",
    "tScanbedID               ",
    "tHighlight               ",
    "tShadow                  ",
    "tMidtoneGamma            ",
    "tGamma                   ",
    "tWhiteLevel              ",
    "tBlackLevel              ",
    "tBrightness              ",
    "tContrast                ",
    "tSaturation              ",
    "tHueX                    ",
    "tHueY                    ",
    "tHistogramData           ",
    "tHistogramDataBW         ",
    "tImageRect               ",
    "tReferenceRect           ",
    "tScale                   ",
    "tMirror                  ",
    "tOrientation             ",
    "tOrientationDelta        ",
    "tSmallAngleRotation      ",
    "tSmallAngleDelta         ",
    "tSkewAngle               ",
    "tFinalResolution         ",
    "tAutoExpose              ",
    "tRetinex                 ",
    "tShadowClipAlarm         ",
    "tHighlightClipAlarm      ",
    "tAutoColor               ",
    "tEnhancedColor           ",
    "tFadedColor              ",
    "tAutoThreshold           ",
    "tBlackIsZero             ",
    "tBlackWhiteThreshold     ",
    "tBlackWhiteScanChannel   ",
    "tInvertColors            ",
    "tSharpenLevel            ",
    "tNoiseReduction          ",
    "tDustAndScratch          ",
    "tKodachrome              ",
    "tRescanPassesNeeded      ",
    "tDemoire                 ",
    "tDeepPixel               ",
    "tHWDustAndScratch        ",
    "tS3L                     ",
    "tCaptureResolution       ",
    "tCaptureResMode          ",
    "tRenderRect              ",
    "tThumbnailRect           ",
    "tBorderSize              ",
    "tRenderMode              ",
    "tAutoFindGrouping        ",
    "tAutoFindAlgorithm       ",
    "tAutoType                ",
    "tAutoOrientation         ",
    "tAutoStraighten          ",
    "tPipelineMode            ",
    "tUserInterface           ",
    "tActivity                ",
    "tMinResolution           ",
    "tMaxResolution           ",
    "tJPEGQuality             ",
    "tJPEGProgressive         ",
    "tMultiPageFile           ",
    "tFinalDestination        ",
    "tFinalFileType           ",
    "tFinalFileName           ",
    "tFinalDC                 ",
    "tDeviceName              ",
    "tHWScannerType           ",
    "tHWFirmwareVersion       ",
    "tHWModelString           ",
    "tBornOnDate              ",
    "tScanCount               ",
    "tLampTimeout             ",
    "tHWOpticalResolution     ",
    "tHWMaxResolution         ",
    "tHWDetectEndOfPage       ",
    "tNetworkState            ",
    "tScanSourceReady         ",
    "tScanSourceSelection     ",
    "tADF                     ",
    "tADFDuplex               ",
    "tXPATemplateNumber       ",
    "tExtent                  ",
    "tNetworkMode             ",
    "tFinalSize               ",
    "tHueXY                   ",
    "tPlaceholder3            ",
    "tPlaceholder4            ",
    "tPlaceholder5            ",
    "tHistogramPixCount       ",
    "tHistogramDataRed        ",
    "tHistogramDataGreen      ",
    "tHistogramDataBlue       ",
    "tHistogramBWPixCount     ",
    "tHistogramBWDataThreshold",
    "tPixel                   ",
    "tPixelLocation           ",
    "tVersion                 ",
    "tAutoPunchHoleRemoval    ",
    "tAutoRemoveBlankPages    ",
    "tBlankPageStatus         ",
    "tLastTag                 ",
};
static_assert(sizeof(kTagNames) / sizeof(kTagNames[0]) == tLastTag);

constexpr const char kNoTag[] = "-------------------------";

}  // namespace

const char* TagDescr(LONG tag) {
  if (tag < 1 || tag > tLastTag) return kNoTag;
  return kTagNames[tag - 1];
}

bool PropertyValid(LONG tag) {
  return (tag >= 1 && tag <= 89) || (tag >= 93 && tag <= 97) || (tag >= 99 && tag <= 104);
}

int MapTypeMLtoUI(int hostType, int* paletteKind) {
  int kind = 0;
  int bus = 3;
  switch (hostType) {
    case 0: bus = 3; break;
    case 1: bus = 4; kind = 3; break;
    case 2: bus = 4; kind = 2; break;
    case 3: bus = 4; kind = 1; break;
    case 4: bus = 4; kind = 3; break;
    case 5: bus = 2; break;
    case 6: bus = 0; break;
    case 7: bus = 1; break;
    default: bus = 3; break;
  }
  if (paletteKind) *paletteKind = kind;
  return bus;
}

int MapTypeUItoML(int busType, int paletteKind) {
  switch (busType) {
    case 1: return 7;
    case 0: return 6;
    case 2: return 5;
    case 4: return paletteKind == 1 ? 3 : paletteKind == 3 ? 1 : 2;
    default: return 0;
  }
}

int MapChannelToML(int channel) { return channel >= 1 && channel <= 5 ? channel : 0; }

int MapMLtoChannel(int channel) { return channel >= 1 && channel <= 5 ? channel : 0; }

int MapNetworkToML(int value) {
  switch (value) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    default: return 5;
  }
}

#include "device/kesta/KestaLog.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr DWORD kRecordBit = LOG_DETAIL_DUMP;

const char* Flag(bool v) { return v ? "TRUE" : "FALSE"; }

// The 32-bit two's complement of a field, so -5 shows as 4294967291.
DWORD U(LONG v) { return static_cast<DWORD>(v); }

void End(CLog* log, std::stringstream* s) {
  *s << '\0';
  log->ReleaseOutputStream(s, 0);
}

template <class Bound>
void RangeHeader(std::stringstream& s, const char* name, Bound min, Bound max) {
  s << " <<< " << (name ? name : "") << " >>> min val = " << min << ", max val = " << max << "\n";
}

void Line(std::stringstream& s, const char* label, DWORD v) { s << label << " = " << v << "\n"; }
void LineD(std::stringstream& s, const char* label, double v) { s << label << " = " << v << "\n"; }
void LineF(std::stringstream& s, const char* label, bool v) { s << label << " = " << Flag(v) << "\n"; }
void LineS(std::stringstream& s, const char* label, LONG v) { s << label << " = " << v << "\n"; }

// The lists hold kResListSlots entries; a larger size is cut to the slots.
void ResList(std::stringstream& s, const char* label, LONG size, const LONG* list) {
  s << label << " = " << size << " : ";
  const LONG n = std::clamp<LONG>(size, 0, kResListSlots);
  for (LONG i = 0; i < n; ++i) s << list[i] << ", ";
  s << "\n";
}

}  // namespace

// ---- enumerations ---------------------------------------------------------------------

void CKestaLog::LogType(CURRENT_LAMP lamp, DWORD level) {
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  *s << "Current Lamp = ";
  switch (lamp) {
    case LAMP_NONE: *s << "none\n"; break;
    case LAMP_FLATBED: *s << "Flatbed Lamp\n"; break;
    case LAMP_XPA: *s << "XPA Lamp\n"; break;
    default: break;
  }
  End(this, s);
}

void CKestaLog::LogType(COMPRESSION_TYPE type, DWORD level) {
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  *s << "Compression Type = ";
  switch (type) {
    case COMPRESS_NONE: *s << "COMPRESS_NONE\n"; break;
    case COMPRESS_JPG: *s << "COMPRESS_JPG\n"; break;
    case COMPRESS_YCC: *s << "COMPRESS_YCC\n"; break;
    default: break;
  }
  End(this, s);
}

void CKestaLog::LogType(COMPRESSION_LONGEVITY longevity, DWORD level) {
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  *s << "Compression Longevity = ";
  switch (longevity) {
    case COMPRESS_WIRE_ONLY: *s << "COMPRESS WIRE ONLY\n"; break;
    case COMPRESS_PASSTHRU: *s << "COMPRESS PASSTHRU\n"; break;
    default: break;
  }
  End(this, s);
}

// ---- device-interface records ---------------------------------------------------------

void CKestaLog::LogKestaStruct(const _GEOM_CONTROL* g, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " <<< GEOM_CONTROL >>> \n";
  LineS(*s, "originX", g->originX);
  LineS(*s, "originY", g->originY);
  LineS(*s, "extentX", g->extentX);
  LineS(*s, "extentY", g->extentY);
  LineS(*s, "width", g->width);
  LineS(*s, "height", g->height);
  LineS(*s, "resX", g->resX);
  LineS(*s, "resY", g->resY);
  LineS(*s, "minResX", g->minResX);
  LineS(*s, "minResY", g->minResY);
  LineS(*s, "mirrorX", g->mirrorX);
  LineF(*s, "can scale above optical", g->canScaleAboveOptical);
  ResList(*s, "X resolution list size", g->xResListSize, g->xResList);
  ResList(*s, "Y resolution list size", g->yResListSize, g->yResList);
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _SCAN_PROPS_4* p, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " <<< SCAN_PROPS_4 >>> \n";
  LineF(*s, "lowResPreview", p->lowResPreview);
  LineF(*s, "useXPA", p->useXPA);
  LineF(*s, "useADF", p->useADF);
  LineF(*s, "photoNegative", p->photoNegative);
  LineF(*s, "deepPixel", p->deepPixel);
  LineF(*s, "duplex", p->duplex);
  LineF(*s, "XPATemplate", p->XPATemplate);
  LineF(*s, "XPATemplateType", p->XPATemplateType);
  LineF(*s, "useHW_DS", p->useHW_DS);
  LineF(*s, "use6Color", p->use6Color);
  LineF(*s, "useGreySensor", p->useGreySensor);
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _IMAGE_TYPE* t, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " IMAGE_INFO ";
  Line(*s, "bitsPerChannel", U(t->bitsPerChannel));
  LineS(*s, "ditherThreshold", t->ditherThreshold);
  *s << "colorChannel = ";
  switch (t->colorChannel) {
    case 0: *s << "RGB"; break;
    case 2: *s << "Grey (using RED channel)"; break;
    case 3: *s << "Grey (using GREEN channel)"; break;
    case 4: *s << "Grey (using BLUE channel)"; break;
    case 5: *s << "GREY"; break;
    case 6: *s << "RGBi"; break;
    case 7: *s << "GREYi"; break;
    default: *s << "unknown type"; break;
  }
  *s << "\n";
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _TAVRO_ERROR_INFO* e, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " TAVRO_ERROR_INFO ";
  LineS(*s, "bInitialized", e->bInitialized);
  *s << "hr = " << std::hex << static_cast<DWORD>(e->hr) << std::dec << "\n";
  Line(*s, "dwErrorCode", e->dwErrorCode);
  End(this, s);
}

// ---- calibration records ----------------------------------------------------------------

void CKestaLog::LogKestaStruct(const _SHARP_SMOOTH_COEFFS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "sharpenStrength0", U(r->sharpenStrength0));
  Line(*s, "sharpenStrength1", U(r->sharpenStrength1));
  Line(*s, "sharpenStrength2", U(r->sharpenStrength2));
  Line(*s, "sharpenStrength3", U(r->sharpenStrength3));
  Line(*s, "sharpenStrength4", U(r->sharpenStrength4));
  Line(*s, "smoothingLimit", U(r->smoothingLimit));
  Line(*s, "smoothingMin", U(r->smoothingMin));
  LineF(*s, "scannerLacksBWSharpening", r->scannerLacksBWSharpening);
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _SHARP_SMOOTH_COEFFS_2* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  LineF(*s, "useBiselSmooth", r->useBiselSmooth);
  LineF(*s, "useBiselSharp", r->useBiselSharp);
  LineD(*s, "biselSharpenStrength0", r->biselSharpenStrength0);
  LineD(*s, "biselSharpenStrength1", r->biselSharpenStrength1);
  LineD(*s, "biselSharpenStrength2", r->biselSharpenStrength2);
  LineD(*s, "biselSharpenStrength3", r->biselSharpenStrength3);
  LineD(*s, "biselSharpenStrength4", r->biselSharpenStrength4);
  LineD(*s, "biselSharpenNoise0", r->biselSharpenNoise0);
  LineD(*s, "biselSharpenNoise1", r->biselSharpenNoise1);
  LineD(*s, "biselSharpenNoise2", r->biselSharpenNoise2);
  LineD(*s, "biselSharpenNoise3", r->biselSharpenNoise3);
  LineD(*s, "biselSharpenNoise4", r->biselSharpenNoise4);
  LineD(*s, "biselSmoothNoise", r->biselSmoothNoise);
  LineD(*s, "biselSmoothSmooth", r->biselSmoothSmooth);
  LineD(*s, "biselSharpSmooth", r->biselSharpSmooth);
  LineD(*s, "biselSharpClip", r->biselSharpClip);
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _SOFTEN_CENTER_COEFFS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "redStrength", U(r->redStrength));
  Line(*s, "greenStrength", U(r->greenStrength));
  Line(*s, "blueStrength", U(r->blueStrength));
  Line(*s, "skipPixRight", U(r->skipPixRight));
  Line(*s, "skipPixLeft", U(r->skipPixLeft));
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _DARK_TUNING_COEFFS_2* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "printLinearizeBreakPoint", U(r->printLinearizeBreakPoint));
  Line(*s, "printLinearizeSmoothingRange", U(r->printLinearizeSmoothingRange));
  Line(*s, "printMatrixBreakPoint", U(r->printMatrixBreakPoint));
  Line(*s, "printMatrixSmoothingRange", U(r->printMatrixSmoothingRange));
  Line(*s, "slideLinearizeBreakPoint", U(r->slideLinearizeBreakPoint));
  Line(*s, "slideLinearizeSmoothingRange", U(r->slideLinearizeSmoothingRange));
  Line(*s, "slideMatrixBreakPoint", U(r->slideMatrixBreakPoint));
  Line(*s, "slideMatrixSmoothingRange", U(r->slideMatrixSmoothingRange));
  LineD(*s, "maxFlatbedExposureSlope", r->maxFlatbedExposureSlope);
  Line(*s, "adfLinearizeBreakPoint", U(r->adfLinearizeBreakPoint));
  Line(*s, "adfLinearizeSmoothingRange", U(r->adfLinearizeSmoothingRange));
  Line(*s, "adfMatrixBreakPoint", U(r->adfMatrixBreakPoint));
  Line(*s, "adfMatrixSmoothingRange", U(r->adfMatrixSmoothingRange));
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _DARK_VALUES_FIX* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  LineF(*s, "useFixAlgorithm", r->useFixAlgorithm);
  LineD(*s, "darkAchromMidpointDensity", r->darkAchromMidpointDensity);
  LineD(*s, "darkAchromSlope", r->darkAchromSlope);
  LineD(*s, "selDPMaxDensity", r->selDPMaxDensity);
  LineD(*s, "selDPRadius", r->selDPRadius);
  Line(*s, "selDPFlare", U(r->selDPFlare));
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _DEFAULTS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "defaultPhotoResolution", U(r->defaultPhotoResolution));
  Line(*s, "defaultXPAResolution", U(r->defaultXPAResolution));
  LineF(*s, "negativeCapable", r->negativeCapable);
  LineF(*s, "XPAneedsAutoMirror", r->XPAneedsAutoMirror);
  Line(*s, "grayChannel", U(r->grayChannel));
  Line(*s, "defaultHighlight", U(r->defaultHighlight));
  Line(*s, "defaultShadowADF", U(r->defaultShadowADF));
  LineF(*s, "scannerGammaFixed", r->scannerGammaFixed);
  LineF(*s, "enhancedColorByDefault", r->enhancedColorByDefault);
  Line(*s, "lidColor", U(r->lidColor));
  Line(*s, "adfLidColor", U(r->adfLidColor));
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _ENHANCED_DEFAULTS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  LineF(*s, "useNextGenPipeline", r->useNextGenPipeline);
  Line(*s, "defaultReflectiveScale", U(r->defaultReflectiveScale));
  Line(*s, "defaultXPAScale", U(r->defaultXPAScale));
  Line(*s, "defaultADFScale", U(r->defaultADFScale));
  Line(*s, "defaultADFResolution", U(r->defaultADFResolution));
  LineD(*s, "gainHeadroomPrints", r->gainHeadroomPrints);
  LineD(*s, "gainHeadroomSlides", r->gainHeadroomSlides);
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _SELECTION_AREA* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  *s << "top = " << r->top << ", left = " << r->left << ", bottom = " << r->bottom << ", right = " << r->right
     << "\n";
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _BW_THRESHOLD_DEFAULTS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "defaultThreshold", U(r->defaultThreshold));
  LineD(*s, "autoThreshShadowContrib", r->autoThreshShadowContrib);
  LineD(*s, "autoThreshHighlightContrib", r->autoThreshHighlightContrib);
  LineF(*s, "autoThreshByDefault", r->autoThreshByDefault);
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _PREVIEW_RESOLUTIONS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "minFBPreviewResolution", U(r->minFBPreviewResolution));
  Line(*s, "maxFBPreviewResolution", U(r->maxFBPreviewResolution));
  Line(*s, "minADFPreviewResolution", U(r->minADFPreviewResolution));
  Line(*s, "maxADFPreviewResolution", U(r->maxADFPreviewResolution));
  Line(*s, "minXPAPreviewResolution", U(r->minXPAPreviewResolution));
  Line(*s, "maxXPAPreviewResolution", U(r->maxXPAPreviewResolution));
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _COLOR_COEFFS_FIX* r, const char* name, double min, double max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  LineF(*s, "useFixedAlgorithm", r->useFixedAlgorithm);
  LineD(*s, "redOffset", r->redOffset);
  LineD(*s, "greenOffset", r->greenOffset);
  LineD(*s, "blueOffset", r->blueOffset);
  LineD(*s, "redSlope", r->redSlope);
  LineD(*s, "greenSlope", r->greenSlope);
  LineD(*s, "blueSlope", r->blueSlope);
  LineD(*s, "redGamma", r->redGamma);
  LineD(*s, "greenGamma", r->greenGamma);
  LineD(*s, "blueGamma", r->blueGamma);
  LineD(*s, "negDensityStepSize", r->negDensityStepSize);
  End(this, s);
}

void CKestaLog::LogKestaStruct(const _GRAY_MATRIX_COEFFS* r, const char* name, double min, double max,
                               DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  *s << "matrix[3] = " << r->matrix[0] << ", " << r->matrix[1] << ", " << r->matrix[2] << "\n";
  LineD(*s, "offset", r->offset);
  LineD(*s, "slope", r->slope);
  LineD(*s, "gamma", r->gamma);
  End(this, s);
}

// ---- list entries ---------------------------------------------------------------------------

void CKestaLog::LogKestaStruct(int index, const _DESTREAK_COEFFS* e, const char*, int, int, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " DESTREAK_COEFFS " << index << ": minResolution = " << e->minResolution
     << ", deechoChannel = " << e->deechoChannel << ", destreakChannel = " << e->destreakChannel
     << ", maxNeighborhoodDiff = " << e->maxNeighborhoodDiff << ", maxPixelValue = " << e->maxPixelValue << "\n";
  End(this, s);
}

void CKestaLog::LogKestaStruct(int index, const _DUSTNSCRATCH_COEFFS* e, const char*, int, int, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " DUSTNSCRATCH_COEFFS " << index << ": minResolution = " << e->minResolution
     << ", kernelSize = " << e->kernelSize << ", volume = " << e->volume << ", t1 = " << e->t1 << "\n";
  End(this, s);
}

void CKestaLog::LogKestaStruct(int index, const _HW_DUSTNSCRATCH_COEFFS* e, const char*, int, int, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " HW_DUSTNSCRATCH_COEFFS " << index << ": minResolution = " << e->minResolution
     << ", kernelSize = " << e->kernelSize << ", IRdevThreshT1 = " << e->IRdevThreshT1
     << ", IRdevThreshT2 = " << e->IRdevThreshT2 << "\n";
  End(this, s);
}

void CKestaLog::LogKestaStruct(int index, const _JPEG_QFACTOR* e, const char* name, double, double, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " " << (name ? name : "") << " " << index << ": iResolution = " << e->iResolution
     << ", bUseJpeg = " << Flag(e->bUseJpeg != 0) << ", iJpegQFactor = " << e->iJpegQFactor << "\n";
  End(this, s);
}

void CKestaLog::LogKestaStruct(int index, const _EXCLUSION_AREAS* e, double, double, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " EXCLUSION_AREA " << index << ": usage = " << e->usage << ", top = " << e->top << ", left = " << e->left
     << ", bottom = " << e->bottom << ", right = " << e->right << "\n";
  End(this, s);
}

void CKestaLog::LogKestaStruct(const char* name, const char* text, DWORD, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " <<< " << (name ? name : "") << " >>> \n" << (text ? text : "") << "\n";
  End(this, s);
}

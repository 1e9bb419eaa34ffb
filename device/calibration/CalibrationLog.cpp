// The calibration-record dumps of the calibration set's log.
#include "device/calibration/CalibrationLog.h"

// Closes one log entry: every dump below that obtained a stream calls this once, as its last step.
// The stream must not be null, since it is written to at once.
void CCalibrationLog::End(std::stringstream* s) {
  *s << '\0';
  // The terminating zero has to be in the stream before this call, because the stream is given
  // back here and callers do not touch it afterwards.
  ReleaseOutputStream(s, 0);
}

// ---- calibration records ----------------------------------------------------------------

void CCalibrationLog::LogKestaStruct(const _SHARP_SMOOTH_COEFFS* r, const char* name, int min, int max, DWORD level) {
  // All the dumps follow this pattern: the caller's level is combined with kRecordBit to ask for a
  // stream, the text is written, and End gives the stream back. A new overload should keep the
  // bit, so that its output is selected in the same way as the other records.
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  // A null stream means there is nowhere to write, and the method leaves before it touches the
  // record. End is skipped as well, since it would write through the null pointer. Past this point
  // r is read without a check, so the caller must pass a real record.
  if (!s) return;
  RangeHeader(*s, name, min, max);
  // Each label is a string typed by hand to match the field, so renaming a field or adding one to
  // the record does not change the log until this list is edited too.
  LineF(*s, "initialized", r->initialized);
  Line(*s, "sharpenStrength0", U(r->sharpenStrength0));
  Line(*s, "sharpenStrength1", U(r->sharpenStrength1));
  Line(*s, "sharpenStrength2", U(r->sharpenStrength2));
  Line(*s, "sharpenStrength3", U(r->sharpenStrength3));
  Line(*s, "sharpenStrength4", U(r->sharpenStrength4));
  Line(*s, "smoothingLimit", U(r->smoothingLimit));
  Line(*s, "smoothingMin", U(r->smoothingMin));
  LineF(*s, "scannerLacksBWSharpening", r->scannerLacksBWSharpening);
  End(s);
}

// The compiler picks the overload from the record's pointer type, so the two generations of
// sharpening record need no different method name. Strengths, noise values and the rest are
// written whatever useBiselSmooth and useBiselSharp hold; a logged number therefore does not show
// that its flag is on.
void CCalibrationLog::LogKestaStruct(const _SHARP_SMOOTH_COEFFS_2* r, const char* name, int min, int max, DWORD level) {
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
  End(s);
}

void CCalibrationLog::LogKestaStruct(const _SOFTEN_CENTER_COEFFS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "redStrength", U(r->redStrength));
  Line(*s, "greenStrength", U(r->greenStrength));
  Line(*s, "blueStrength", U(r->blueStrength));
  // The right-hand skip is written before the left-hand one, so read these two by label and not by
  // position.
  Line(*s, "skipPixRight", U(r->skipPixRight));
  Line(*s, "skipPixLeft", U(r->skipPixLeft));
  End(s);
}

void CCalibrationLog::LogKestaStruct(const _DARK_TUNING_COEFFS_2* r, const char* name, int min, int max, DWORD level) {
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
  // The slope stands between the slide and the ADF groups, so the break points and smoothing
  // ranges are not one unbroken block in the log.
  LineD(*s, "maxFlatbedExposureSlope", r->maxFlatbedExposureSlope);
  Line(*s, "adfLinearizeBreakPoint", U(r->adfLinearizeBreakPoint));
  Line(*s, "adfLinearizeSmoothingRange", U(r->adfLinearizeSmoothingRange));
  Line(*s, "adfMatrixBreakPoint", U(r->adfMatrixBreakPoint));
  Line(*s, "adfMatrixSmoothingRange", U(r->adfMatrixSmoothingRange));
  End(s);
}

// TscanAttribKesta holds three records of this one type, for print, slide and negative. Nothing in
// the record tells them apart, so the name given to the header has to do it.
void CCalibrationLog::LogKestaStruct(const _DARK_VALUES_FIX* r, const char* name, int min, int max, DWORD level) {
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
  End(s);
}

void CCalibrationLog::LogKestaStruct(const _DEFAULTS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  // The initialized flag is only reported, not tested: a record that was never filled is dumped
  // with whatever its fields hold. Check this line first when reading the values below it.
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
  End(s);
}

void CCalibrationLog::LogKestaStruct(const _ENHANCED_DEFAULTS* r, const char* name, int min, int max, DWORD level) {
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
  End(s);
}

// Unlike the records above, this dump has no initialized line, so the log gives no hint whether
// the area was filled. The four edges share one line, in the order top, left, bottom, right.
void CCalibrationLog::LogKestaStruct(const _SELECTION_AREA* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  *s << "top = " << r->top << ", left = " << r->left << ", bottom = " << r->bottom << ", right = " << r->right
     << "\n";
  End(s);
}

void CCalibrationLog::LogKestaStruct(const _BW_THRESHOLD_DEFAULTS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  Line(*s, "defaultThreshold", U(r->defaultThreshold));
  LineD(*s, "autoThreshShadowContrib", r->autoThreshShadowContrib);
  // Both contributions are logged even when autoThreshByDefault, written last, is off.
  LineD(*s, "autoThreshHighlightContrib", r->autoThreshHighlightContrib);
  LineF(*s, "autoThreshByDefault", r->autoThreshByDefault);
  End(s);
}

void CCalibrationLog::LogKestaStruct(const _PREVIEW_RESOLUTIONS* r, const char* name, int min, int max, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  // The limits come in pairs, minimum before maximum, for FB, ADF and XPA in turn. They are logged
  // as they stand: a minimum above its maximum is neither corrected nor reported.
  Line(*s, "minFBPreviewResolution", U(r->minFBPreviewResolution));
  Line(*s, "maxFBPreviewResolution", U(r->maxFBPreviewResolution));
  Line(*s, "minADFPreviewResolution", U(r->minADFPreviewResolution));
  Line(*s, "maxADFPreviewResolution", U(r->maxADFPreviewResolution));
  Line(*s, "minXPAPreviewResolution", U(r->minXPAPreviewResolution));
  Line(*s, "maxXPAPreviewResolution", U(r->maxXPAPreviewResolution));
  End(s);
}

// The range is given as doubles here, while the records above take ints. A caller with int limits
// still reaches this overload, because the record type selects it and the limits convert.
void CCalibrationLog::LogKestaStruct(const _COLOR_COEFFS_FIX* r, const char* name, double min, double max, DWORD level) {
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
  End(s);
}

void CCalibrationLog::LogKestaStruct(const _GRAY_MATRIX_COEFFS* r, const char* name, double min, double max,
                               DWORD level) {
  // The three matrix elements go straight to the stream on one line, in whatever number format the
  // stream has at that moment, while offset, slope and gamma go through LineD.
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  RangeHeader(*s, name, min, max);
  LineF(*s, "initialized", r->initialized);
  *s << "matrix[3] = " << r->matrix[0] << ", " << r->matrix[1] << ", " << r->matrix[2] << "\n";
  LineD(*s, "offset", r->offset);
  LineD(*s, "slope", r->slope);
  LineD(*s, "gamma", r->gamma);
  End(s);
}

// ---- list entries ---------------------------------------------------------------------------

void CCalibrationLog::LogKestaStruct(int index, const _DESTREAK_COEFFS* e, const char*, int, int, DWORD level) {
  // One call logs one entry, with its own stream and its own End, so a list of three entries takes
  // three calls. The caller runs the loop and supplies the index, which is only printed and never
  // used to step through e. The name and the range are accepted but not written.
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " DESTREAK_COEFFS " << index << ": minResolution = " << e->minResolution
     << ", deechoChannel = " << e->deechoChannel << ", destreakChannel = " << e->destreakChannel
     << ", maxNeighborhoodDiff = " << e->maxNeighborhoodDiff << ", maxPixelValue = " << e->maxPixelValue << "\n";
  End(s);
}

// The heading is fixed text and the name is ignored, so entries 0 and 1 of a slide list look just
// like entries 0 and 1 of a negative list. A caller that dumps several lists has to log something
// between them to tell them apart.
void CCalibrationLog::LogKestaStruct(int index, const _DUSTNSCRATCH_COEFFS* e, const char*, int, int, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " DUSTNSCRATCH_COEFFS " << index << ": minResolution = " << e->minResolution
     << ", kernelSize = " << e->kernelSize << ", volume = " << e->volume << ", t1 = " << e->t1 << "\n";
  End(s);
}

// As with the other dust entries, the list's name is not written. The line is labelled by record
// type and index only.
void CCalibrationLog::LogKestaStruct(int index, const _HW_DUSTNSCRATCH_COEFFS* e, const char*, int, int, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " HW_DUSTNSCRATCH_COEFFS " << index << ": minResolution = " << e->minResolution
     << ", kernelSize = " << e->kernelSize << ", IRdevThreshT1 = " << e->IRdevThreshT1
     << ", IRdevThreshT2 = " << e->IRdevThreshT2 << "\n";
  End(s);
}

// This entry dump does write the name, in place of a fixed type heading: name Q with index 2
// starts the line with " Q 2: iResolution = ". A null name becomes empty text, because streaming a
// null char pointer is undefined. Any nonzero bUseJpeg counts as set.
void CCalibrationLog::LogKestaStruct(int index, const _JPEG_QFACTOR* e, const char* name, double, double, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " " << (name ? name : "") << " " << index << ": iResolution = " << e->iResolution
     << ", bUseJpeg = " << Flag(e->bUseJpeg != 0) << ", iJpegQFactor = " << e->iJpegQFactor << "\n";
  End(s);
}

// Takes the device's own record, not the EXCLUSION_AREA made from it, and keeps the device order
// top, left, bottom, right. EXCLUSION_AREA holds left, top, right, bottom, so compare the two by
// label.
void CCalibrationLog::LogKestaStruct(int index, const _EXCLUSION_AREAS* e, double, double, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " EXCLUSION_AREA " << index << ": usage = " << e->usage << ", top = " << e->top << ", left = " << e->left
     << ", bottom = " << e->bottom << ", right = " << e->right << "\n";
  End(s);
}

// Logs free text under a heading instead of a record: name A and text b give " <<< A >>> ", then b
// on the next line. Either pointer may be null and then counts as empty. The text is written
// unchanged, including its own line breaks, and the third argument is ignored.
void CCalibrationLog::LogKestaStruct(const char* name, const char* text, DWORD, DWORD level) {
  std::stringstream* s = GetOutputStream(level | kRecordBit);
  if (!s) return;
  *s << " <<< " << (name ? name : "") << " >>> \n" << (text ? text : "") << "\n";
  End(s);
}

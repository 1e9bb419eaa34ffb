// A device model whose calibration accessors answer from the test: every
// record is filled with values that tell which record (and which field) a
// bus answer came from, and every call is counted by name.
#pragma once

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "device/calibration/CalibrationSeams.h"
#include "device/kesta/Kesta.h"

namespace vxtest {

// Stands in for the hardware behind CKesta. A test sets the public fields below, an accessor
// copies them or its fixed marker values into the caller's storage, and the test then reads
// count() to see how often the device was asked. The accessors read the fields at the moment of
// the call, so a test can change the device's behaviour between two queries. loadScanAttrib,
// getKodachromeAvail, getSpecialMaxPixProcessing and getXPAMirror add no entry to calls, so
// count() gives 0 for them.
class AttribFakeDevice : public CKesta {
 public:
  // Record bases: field i of a colour record of base b holds b + i / 8.
  static constexpr int kNeg = 1, kSlide = 2, kKchrome = 3, kFlatbed = 4, kADF = 5, kS3LNeg = 6, kS3LSlide = 7,
                       kS3LKchrome = 8, kS3LFlatbed = 9, kMaxPix = 10;

  // Keyed by accessor name. The names are string literals passed by hand, so a mistyped name in a
  // test reads as 0 rather than failing to compile.
  std::map<std::string, int> calls;
  // Looks up with find because operator[] would insert an entry and cannot be used in a const
  // method.
  int count(const std::string& name) const {
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
  }

  // Flag and result are separate so that a test can report a matrix and fail the query at the same
  // time.
  BYTE hwMatrix = 0;
  HRESULT hwMatrixResult = S_OK;
  BYTE deepPixelSets = 0;
  bool fillRecords = true;  // false: the device leaves records unmarked
  // The first three start at 0, which makes the list accessors hand out a null block; two
  // exclusion areas exist by default.
  DWORD destreakCount = 0, dustCount = 0, hwDustCount = 0, exclusionCount = 2;
  std::vector<BYTE> dcf;  // empty: no DCF block
  HRESULT dcfResult = S_OK;
  HRESULT selectionResult = S_OK;
  HRESULT bwResult = S_OK;
  // Null makes getFirmwareVersion fail. The text is not copied here, so it must outlive the
  // device's use.
  const wchar_t* firmware = L"1.23";

  HRESULT loadScanAttrib() override { return S_OK; }

  static void colour(_COLOR_COEFFS_FIX* c, int base) {
    // The order of this table defines the index i in the record bases: offsets 0 to 2, slopes 3 to
    // 5, gammas 6 to 8, density step 9. For base 4 the red slope becomes 4 + 3/8 = 4.375.
    // Reordering it shifts the values expected by the tests.
    double* f[] = {&c->redOffset, &c->greenOffset, &c->blueOffset, &c->redSlope, &c->greenSlope,
                   &c->blueSlope, &c->redGamma,    &c->greenGamma, &c->blueGamma, &c->negDensityStepSize};
    // Eighths are exact in binary, so the expected values can be compared without a tolerance.
    for (int i = 0; i < 10; ++i) *f[i] = base + i / 8.0;
    // Stores the bare base in an integer field, which lets a test identify the record without any
    // fixed-point conversion.
    c->useFixedAlgorithm = static_cast<BYTE>(base);
  }
  // The call is counted before fillRecords is looked at, so an unmarked answer still shows in
  // count(). S_OK is returned in both cases; the difference visible to the caller is whether the
  // record was written and its initialized mark set.
  HRESULT col(const char* name, _COLOR_COEFFS_FIX* c, int base) {
    ++calls[name];
    if (!fillRecords) return S_OK;
    colour(c, base);
    c->initialized = 1;
    return S_OK;
  }
  HRESULT getNegCoeffs2(_COLOR_COEFFS_FIX* c) override { return col("getNegCoeffs2", c, kNeg); }
  HRESULT getSlideCoeffs2(_COLOR_COEFFS_FIX* c) override { return col("getSlideCoeffs2", c, kSlide); }
  HRESULT getKchromeSlideCoeffs2(_COLOR_COEFFS_FIX* c) override { return col("getKchromeSlideCoeffs2", c, kKchrome); }
  HRESULT getFlatbedCoeffs2(_COLOR_COEFFS_FIX* c) override { return col("getFlatbedCoeffs2", c, kFlatbed); }
  HRESULT getADFCoeffs2(_COLOR_COEFFS_FIX* c) override { return col("getADFCoeffs2", c, kADF); }
  HRESULT getS3LNegCoeffs(_COLOR_COEFFS_FIX* c) override { return col("getS3LNegCoeffs", c, kS3LNeg); }
  HRESULT getS3LSlideCoeffs(_COLOR_COEFFS_FIX* c) override { return col("getS3LSlideCoeffs", c, kS3LSlide); }
  HRESULT getS3LKchromeSlideCoeffs(_COLOR_COEFFS_FIX* c) override {
    return col("getS3LKchromeSlideCoeffs", c, kS3LKchrome);
  }
  HRESULT getS3LFlatbedCoeffs(_COLOR_COEFFS_FIX* c) override { return col("getS3LFlatbedCoeffs", c, kS3LFlatbed); }
  HRESULT getFlatbedCoeffsMaxPix2(_COLOR_COEFFS_FIX* c) override { return col("getFlatbedCoeffsMaxPix2", c, kMaxPix); }

  // Writes the flag even when the result is a failure, so a caller that ignores the HRESULT would
  // see hwMatrix.
  HRESULT HWMatrixAvail(BYTE* b) override {
    ++calls["HWMatrixAvail"];
    *b = hwMatrix;
    return hwMatrixResult;
  }
  // Element i holds base + i, and the bases are spaced so that no two matrices share a value: the
  // print matrix covers 100 to 108, its S3L counterpart 150 to 158, the 6x3 one 400 to 417. The
  // caller's array must have room for n doubles. fillRecords has no effect here.
  HRESULT mat(const char* name, double* m, int n, double base) {
    ++calls[name];
    for (int i = 0; i < n; ++i) m[i] = base + i;
    return S_OK;
  }
  HRESULT getPrintMatrix(double* m) override { return mat("getPrintMatrix", m, 9, 100); }
  HRESULT getS3LPrintMatrix(double* m) override { return mat("getS3LPrintMatrix", m, 9, 150); }
  HRESULT getADFMatrix(double* m) override { return mat("getADFMatrix", m, 9, 200); }
  HRESULT getPrintLogMatrix(double* m) override { return mat("getPrintLogMatrix", m, 6, 300); }
  HRESULT getNeg6x3Matrix(double* m) override { return mat("getNeg6x3Matrix", m, 18, 400); }
  HRESULT getNeg3x3Matrix(double* m) override { return mat("getNeg3x3Matrix", m, 9, 500); }
  HRESULT getSlideMatrix(double* m) override { return mat("getSlideMatrix", m, 9, 600); }
  HRESULT getNegOECFCoeffs(double* m) override { return mat("getNegOECFCoeffs", m, 6, 700); }

  // Record counterpart of col(). The type of r picks the fill overload, so a new record type needs
  // its own fill and an initialized field. base matters just to the overloads that name their
  // second parameter; the others write constants.
  template <class R>
  HRESULT rec(const char* name, R* r, LONG base) {
    ++calls[name];
    if (!fillRecords) return S_OK;
    fill(r, base);
    r->initialized = 1;
    return S_OK;
  }
  // The offsets follow the field's place in the record, so the negative base 300 gives 300, 304,
  // 305 and 306. Fields not named here keep what the caller had in them.
  static void fill(_SHARP_SMOOTH_COEFFS* r, LONG b) {
    r->sharpenStrength0 = b;
    r->sharpenStrength4 = b + 4;
    r->smoothingLimit = b + 5;
    r->smoothingMin = b + 6;
    // The bases in use, 100, 200 and 300, are even, so this flag comes out 0 and differs from the
    // 7 in the second record.
    r->scannerLacksBWSharpening = static_cast<BYTE>(b % 2);
  }
  // The fractions .5 and .25 separate these values from the whole numbers of the first record,
  // which is filled with the same bases.
  static void fill(_SHARP_SMOOTH_COEFFS_2* r, LONG b) {
    r->useBiselSmooth = 1;
    r->useBiselSharp = 0;
    r->biselSharpenStrength0 = b + 0.5;
    r->biselSharpClip = b + 0.25;
    r->scannerLacksBWSharpening2 = 7;
  }
  // The tens digit tells the source (1 print, 2 ADF, 3 slide) and the units digit the role (1
  // break point, 4 smoothing range), so 24 is the ADF smoothing range.
  static void fill(_DARK_TUNING_COEFFS_2* r, LONG) {
    r->printLinearizeBreakPoint = 11;
    r->adfLinearizeBreakPoint = 21;
    r->printMatrixSmoothingRange = 14;
    r->adfMatrixSmoothingRange = 24;
    r->slideLinearizeBreakPoint = 31;
    r->slideMatrixSmoothingRange = 34;
    r->maxFlatbedExposureSlope = 2.5;
  }
  static void fill(_DEFAULTS* r, LONG) {
    r->defaultPhotoResolution = 300;
    r->grayChannel = 2;
    // The two lid colours differ so that a test can see which of them was published.
    r->lidColor = 1;
    r->adfLidColor = 2;
    r->negativeCapable = 1;
  }
  static void fill(_ENHANCED_DEFAULTS* r, LONG) {
    // Given in percent: the test expects 150 to arrive on the bus as 1.5.
    r->defaultReflectiveScale = 150;
    r->defaultADFResolution = 200;
    r->gainHeadroomPrints = 1.25;
    r->useNextGenPipeline = 1;
  }
  static void fill(_GRAY_MATRIX_COEFFS* r, LONG) {
    r->matrix[0] = 0.25;
    r->slope = 1.5;
  }
  static void fill(_SOFTEN_CENTER_COEFFS* r, LONG) {
    r->redStrength = 3;
    r->skipPixRight = 9;
  }
  // With bases 1, 2 and 3 the density reads 1.5 for prints, 2.5 for slides and 3.5 for negatives,
  // and the flare is the bare base.
  static void fill(_DARK_VALUES_FIX* r, LONG b) {
    r->darkAchromMidpointDensity = b + 0.5;
    r->selDPFlare = b;
    r->useFixAlgorithm = 1;
  }
  // Tens tell the source: 10 flatbed, 20 ADF, 30 and 31 the adapter's two limits.
  static void fill(_PREVIEW_RESOLUTIONS* r, LONG) {
    r->minFBPreviewResolution = 10;
    r->minADFPreviewResolution = 20;
    r->minXPAPreviewResolution = 30;
    r->maxXPAPreviewResolution = 31;
  }
  static void fill(_BW_THRESHOLD_DEFAULTS* r, LONG) {
    r->defaultThreshold = 128;
    r->autoThreshShadowContrib = 0.5;
  }
  HRESULT getSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS* r) override { return rec("getSharpSmoothCoeffs", r, 100); }
  HRESULT getSlideSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS* r) override { return rec("getSlideSharpSmoothCoeffs", r, 200); }
  HRESULT getNegSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS* r) override { return rec("getNegSharpSmoothCoeffs", r, 300); }
  HRESULT getSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2* r) override { return rec("getSharpSmoothCoeffs2", r, 100); }
  HRESULT getSlideSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2* r) override {
    return rec("getSlideSharpSmoothCoeffs2", r, 200);
  }
  HRESULT getNegSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2* r) override { return rec("getNegSharpSmoothCoeffs2", r, 300); }
  HRESULT getDarkTuningCoeffs2(_DARK_TUNING_COEFFS_2* r) override { return rec("getDarkTuningCoeffs2", r, 0); }
  HRESULT getDefaults(_DEFAULTS* r) override { return rec("getDefaults", r, 0); }
  HRESULT getEnhancedDefaults(_ENHANCED_DEFAULTS* r) override { return rec("getEnhancedDefaults", r, 0); }
  HRESULT getGrayMatrixCoeffs(_GRAY_MATRIX_COEFFS* r) override { return rec("getGrayMatrixCoeffs", r, 0); }
  HRESULT getSoftenCenterCoeffs(_SOFTEN_CENTER_COEFFS* r) override { return rec("getSoftenCenterCoeffs", r, 0); }
  HRESULT getPrintDarkValuesFix(_DARK_VALUES_FIX* r) override { return rec("getPrintDarkValuesFix", r, 1); }
  HRESULT getSlideDarkValuesFix(_DARK_VALUES_FIX* r) override { return rec("getSlideDarkValuesFix", r, 2); }
  HRESULT getNegDarkValuesFix(_DARK_VALUES_FIX* r) override { return rec("getNegDarkValuesFix", r, 3); }
  HRESULT getPreviewResolutions(_PREVIEW_RESOLUTIONS* r) override { return rec("getPreviewResolutions", r, 0); }
  HRESULT getBWThresholdDefaults(_BW_THRESHOLD_DEFAULTS* r) override {
    // Failure returns before rec(), so the record stays untouched and unmarked, and the call has
    // to be counted here. Either path adds exactly one.
    if (FAILED(bwResult)) {
      ++calls["getBWThresholdDefaults"];
      return bwResult;
    }
    return rec("getBWThresholdDefaults", r, 0);
  }

  // Serves the counted lists. Entry i is zero except for minResolution = first + i, so 2002 means
  // the third entry of a slide list. The block comes from CalibNewPtr and the fake keeps no
  // pointer to it, which leaves its release to the caller. A count of 0 gives a null block with
  // S_OK.
  template <class E>
  HRESULT list(const char* name, DWORD n, DWORD* count, E** block, DWORD first) {
    ++calls[name];
    *count = n;
    *block = nullptr;
    if (n) {
      *block = static_cast<E*>(CalibNewPtr(n * sizeof(E)));
      // Needed because just minResolution is assigned below; the other fields would otherwise be
      // indeterminate.
      std::memset(*block, 0, n * sizeof(E));
      for (DWORD i = 0; i < n; ++i) (*block)[i].minResolution = first + i;
    }
    return S_OK;
  }
  HRESULT getFlatbedDestreakCoeffs(DWORD* c, _DESTREAK_COEFFS** b) override {
    return list("getFlatbedDestreakCoeffs", destreakCount, c, b, 1000);
  }
  HRESULT getSlideDestreakCoeffs(DWORD* c, _DESTREAK_COEFFS** b) override {
    return list("getSlideDestreakCoeffs", destreakCount, c, b, 2000);
  }
  HRESULT getNegDestreakCoeffs(DWORD* c, _DESTREAK_COEFFS** b) override {
    return list("getNegDestreakCoeffs", destreakCount, c, b, 3000);
  }
  HRESULT getFlatbedDustnscratchCoeffs(DWORD* c, _DUSTNSCRATCH_COEFFS** b) override {
    return list("getFlatbedDustnscratchCoeffs", dustCount, c, b, 1000);
  }
  HRESULT getSlideDustnscratchCoeffs(DWORD* c, _DUSTNSCRATCH_COEFFS** b) override {
    return list("getSlideDustnscratchCoeffs", dustCount, c, b, 2000);
  }
  HRESULT getNegDustnscratchCoeffs(DWORD* c, _DUSTNSCRATCH_COEFFS** b) override {
    return list("getNegDustnscratchCoeffs", dustCount, c, b, 3000);
  }
  HRESULT getLargeFormatDustnscratchCoeffs(DWORD* c, _DUSTNSCRATCH_COEFFS** b) override {
    return list("getLargeFormatDustnscratchCoeffs", dustCount, c, b, 4000);
  }
  HRESULT getHWSlideDustnscratchCoeffs(DWORD* c, _HW_DUSTNSCRATCH_COEFFS** b) override {
    return list("getHWSlideDustnscratchCoeffs", hwDustCount, c, b, 2000);
  }
  HRESULT getHWNegDustnscratchCoeffs(DWORD* c, _HW_DUSTNSCRATCH_COEFFS** b) override {
    return list("getHWNegDustnscratchCoeffs", hwDustCount, c, b, 3000);
  }
  HRESULT getHWLargeFormatDustnscratchCoeffs(DWORD* c, _HW_DUSTNSCRATCH_COEFFS** b) override {
    return list("getHWLargeFormatDustnscratchCoeffs", hwDustCount, c, b, 4000);
  }
  HRESULT getExclusionAreas(DWORD* c, _EXCLUSION_AREAS** b) override {
    ++calls["getExclusionAreas"];
    *c = exclusionCount;
    *b = static_cast<_EXCLUSION_AREAS*>(CalibNewPtr(exclusionCount * sizeof(_EXCLUSION_AREAS)));
    // The second area (i = 1) becomes {2, 11, 12, 13, 14}: distinct numbers, so a swapped pair of
    // edges is noticed.
    for (DWORD i = 0; i < exclusionCount; ++i) (*b)[i] = _EXCLUSION_AREAS{i + 1, 10 * i + 1, 10 * i + 2, 10 * i + 3, 10 * i + 4};
    return S_OK;
  }
  // Two-step protocol: a null buffer asks for the size, a second call copies the bytes. Both steps
  // count as calls. The incoming *size is not read, so the buffer must already hold dcf.size()
  // bytes. On failure neither output is written.
  HRESULT getDCF(BYTE* buffer, DWORD* size) override {
    ++calls["getDCF"];
    if (FAILED(dcfResult)) return dcfResult;
    if (!buffer) {
      *size = static_cast<DWORD>(dcf.size());
      return S_OK;
    }
    std::memcpy(buffer, dcf.data(), dcf.size());
    *size = static_cast<DWORD>(dcf.size());
    return S_OK;
  }
  HRESULT getFirmwareVersion(wchar_t** v) override {
    ++calls["getFirmwareVersion"];
    *v = nullptr;
    if (!firmware) return KESTA_E_FAIL;
    const std::size_t n = std::wcslen(firmware);
    *v = static_cast<wchar_t*>(CalibNewPtr((n + 1) * sizeof(wchar_t)));
    // n + 1 takes the terminating zero along.
    std::wmemcpy(*v, firmware, n + 1);
    return S_OK;
  }
  // The area is filled in whatever selectionResult says, so a test can check that a failing answer
  // is discarded. The order of the values is top, left, bottom, right.
  HRESULT getSlideDefaultSelection(_SELECTION_AREA* a) override {
    ++calls["getSlideDefaultSelection"];
    *a = _SELECTION_AREA{10, 20, 110, 220};
    return selectionResult;
  }
  HRESULT getNegDefaultSelection(_SELECTION_AREA* a) override {
    ++calls["getNegDefaultSelection"];
    *a = _SELECTION_AREA{30, 40, 130, 240};
    return selectionResult;
  }
  HRESULT getKodachromeAvail(BYTE* b) override {
    *b = 1;
    return S_OK;
  }
  HRESULT getSpecialMaxPixProcessing(BYTE* b) override {
    *b = deepPixelSets;
    return S_OK;
  }
  // Mirrors template 3 alone, so a nonzero answer proves that the template number reached the
  // device.
  HRESULT getXPAMirror(WORD t, BYTE* b) override {
    *b = t == 3 ? 1 : 0;
    return S_OK;
  }
};

}  // namespace vxtest

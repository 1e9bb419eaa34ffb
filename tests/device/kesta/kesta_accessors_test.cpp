// Calibration accessors: refused before the driver and its calibration set
// exist, forwarded to the calibration set afterwards.
#include <cstring>
#include <functional>
#include <vector>

#include "device/calibration/CalibrationSeams.h"
#include "tests/device/kesta/KestaFixture.h"

using namespace kestatest;

namespace {

using AccessorsTest = KestaFixture;

// Every accessor, called with a buffer large enough for any of their records.
std::vector<std::function<HRESULT(CKesta&, void*, DWORD*)>> AllAccessors() {
  std::vector<std::function<HRESULT(CKesta&, void*, DWORD*)>> v;
// Wraps an accessor that fills a single record; the count argument is ignored, so n keeps its
// value. The cast has to name the accessor's own record type, or the lambda does not compile.
#define ONE(op, T) v.push_back([](CKesta& k, void* p, DWORD*) { return k.op(static_cast<T*>(p)); })
// Wraps an accessor that returns a list: the count goes first, and the buffer is taken as a T**,
// so its first bytes receive the address of the array.
#define LIST(op, T) v.push_back([](CKesta& k, void* p, DWORD* n) { return k.op(n, static_cast<T**>(p)); })
  ONE(getNegCoeffs, _COLOR_COEFFS); ONE(getNegCoeffs2, _COLOR_COEFFS_FIX); ONE(getSlideCoeffs, _COLOR_COEFFS);
  ONE(getSlideCoeffs2, _COLOR_COEFFS_FIX); ONE(getKchromeSlideCoeffs, _COLOR_COEFFS);
  ONE(getKchromeSlideCoeffs2, _COLOR_COEFFS_FIX); ONE(getSlideMatrix, double); ONE(getSlideLogMatrix, double);
  ONE(getPrintMatrix, double); ONE(getADFMatrix, double); ONE(getNeg3x3Matrix, double);
  ONE(getNeg6x3Matrix, double); ONE(getSharpSmoothCoeffs, _SHARP_SMOOTH_COEFFS);
  ONE(getSharpSmoothCoeffs2, _SHARP_SMOOTH_COEFFS_2); ONE(getSlideSharpSmoothCoeffs, _SHARP_SMOOTH_COEFFS);
  ONE(getSlideSharpSmoothCoeffs2, _SHARP_SMOOTH_COEFFS_2); ONE(getNegSharpSmoothCoeffs, _SHARP_SMOOTH_COEFFS);
  ONE(getNegSharpSmoothCoeffs2, _SHARP_SMOOTH_COEFFS_2); ONE(getFlatbedCoeffs, _COLOR_COEFFS);
  ONE(getFlatbedCoeffs2, _COLOR_COEFFS_FIX); ONE(getADFCoeffs, _COLOR_COEFFS); ONE(getADFCoeffs2, _COLOR_COEFFS_FIX);
  ONE(getGrayMatrixCoeffs, _GRAY_MATRIX_COEFFS); ONE(getDarkTuningCoeffs, _DARK_TUNING_COEFFS);
  ONE(getDarkTuningCoeffs2, _DARK_TUNING_COEFFS_2); ONE(getPrintDarkValuesFix, _DARK_VALUES_FIX);
  ONE(getSlideDarkValuesFix, _DARK_VALUES_FIX); ONE(getNegDarkValuesFix, _DARK_VALUES_FIX);
  ONE(getDefaults, _DEFAULTS); ONE(getEnhancedDefaults, _ENHANCED_DEFAULTS);
  LIST(getExclusionAreas, _EXCLUSION_AREAS); ONE(getSlideDefaultSelection, _SELECTION_AREA);
  ONE(getNegDefaultSelection, _SELECTION_AREA); ONE(getSpecialMaxPixProcessing, BYTE);
  ONE(getPrintMatrixMaxPix, double); ONE(getADFMatrixMaxPix, double);
  ONE(getSharpSmoothCoeffsMaxPix, _SHARP_SMOOTH_COEFFS); ONE(getFlatbedCoeffsMaxPix, _COLOR_COEFFS);
  ONE(getFlatbedCoeffsMaxPix2, _COLOR_COEFFS_FIX); ONE(getSoftenCenterCoeffs, _SOFTEN_CENTER_COEFFS);
  LIST(getFlatbedDestreakCoeffs, _DESTREAK_COEFFS); LIST(getSlideDestreakCoeffs, _DESTREAK_COEFFS);
  LIST(getNegDestreakCoeffs, _DESTREAK_COEFFS); LIST(getFlatbedDustnscratchCoeffs, _DUSTNSCRATCH_COEFFS);
  LIST(getSlideDustnscratchCoeffs, _DUSTNSCRATCH_COEFFS); LIST(getNegDustnscratchCoeffs, _DUSTNSCRATCH_COEFFS);
  LIST(getLargeFormatDustnscratchCoeffs, _DUSTNSCRATCH_COEFFS);
  LIST(getHWSlideDustnscratchCoeffs, _HW_DUSTNSCRATCH_COEFFS);
  LIST(getHWNegDustnscratchCoeffs, _HW_DUSTNSCRATCH_COEFFS);
  LIST(getHWLargeFormatDustnscratchCoeffs, _HW_DUSTNSCRATCH_COEFFS); ONE(getKchromeSlideMatrix, double);
  ONE(getKchromeSlideLogMatrix, double); ONE(getS3LSlideMatrix, double); ONE(getS3LSlideLogMatrix, double);
  ONE(getS3LKchromeSlideMatrix, double); ONE(getS3LKchromeSlideLogMatrix, double); ONE(getPrintLogMatrix, double);
  ONE(getS3LPrintMatrix, double); ONE(getS3LPrintLogMatrix, double); ONE(getS3LNeg3x3Matrix, double);
  ONE(getS3LNeg3x6Matrix, double); ONE(getS3LFlatbedCoeffs, _COLOR_COEFFS_FIX);
  ONE(getS3LSlideCoeffs, _COLOR_COEFFS_FIX); ONE(getS3LKchromeSlideCoeffs, _COLOR_COEFFS_FIX);
  ONE(getS3LNegCoeffs, _COLOR_COEFFS_FIX); ONE(getNegOECFCoeffs, double); ONE(getS3LNegOECFCoeffs, double);
  ONE(getBWThresholdDefaults, _BW_THRESHOLD_DEFAULTS); ONE(getPreviewResolutions, _PREVIEW_RESOLUTIONS);
  ONE(getKodachromeAvail, BYTE);
  // getDCF takes the buffer before the count and so fits neither macro. It has to stay the last
  // entry, because the forwarding test recognises it by its position.
  v.push_back([](CKesta& k, void* p, DWORD* n) { return k.getDCF(static_cast<BYTE*>(p), n); });
#undef ONE
#undef LIST
  return v;
}

TEST_F(AccessorsTest, AllSeventyOneRefuseBeforeInitialisationAndLeaveTheRecord) {
  auto all = AllAccessors();
  // Guards against an accessor dropping out of the list unnoticed; adding one means raising this
  // number.
  ASSERT_EQ(all.size(), 71u);
  // Built without initDriver, so there is neither a driver nor a calibration set behind the
  // accessors.
  TestKesta k;
  for (size_t i = 0; i < all.size(); ++i) {
    // The buffer stands for records holding doubles and pointers, hence the alignment of 8.
    alignas(8) unsigned char buf[512];
    // A fill no accessor should touch: a refused call has to leave the first and last byte at 0xA5
    // and the count at 77.
    std::memset(buf, 0xA5, sizeof buf);
    DWORD n = 77;
    EXPECT_EQ(all[i](k, buf, &n), KESTA_E_PROGRAMMER) << "accessor " << i;
    EXPECT_EQ(buf[0], 0xA5) << "accessor " << i;
    EXPECT_EQ(buf[sizeof buf - 1], 0xA5) << "accessor " << i;
    EXPECT_EQ(n, 77u) << "accessor " << i;
  }
}

TEST_F(AccessorsTest, ModelWithoutCalibrationSetRefusesToo) {
  Describe("{'Scanner': " + kScanner + "}");
  // Has to come after Describe, which makes a new model and would lose the flag, and before Init.
  // loadScanAttrib then reports success but leaves no calibration set.
  kesta_->makeAttrib = false;
  // The result is not checked; what counts is that the accessor refuses afterwards.
  Init();
  BYTE kodachrome = 5;
  EXPECT_EQ(kesta_->getKodachromeAvail(&kodachrome), KESTA_E_PROGRAMMER);
  EXPECT_EQ(kodachrome, 5);
}

TEST_F(AccessorsTest, ForwardToTheCalibrationSet) {
  DescribeAndInit("{'Scanner': " + kScanner + "}");
  auto all = AllAccessors();
  for (size_t i = 0; i < all.size(); ++i) {
    alignas(8) unsigned char buf[512] = {};
    DWORD n = 0;
    EXPECT_EQ(all[i](*kesta_, buf, &n), S_OK) << "accessor " << i;
    // A non-zero count means a list accessor handed over an allocated array, which the caller has
    // to free. The last entry, getDCF, also sets the count but writes its bytes straight into buf,
    // so the start of buf is no pointer there.
    if (n && i != all.size() - 1) CalibDisposePtr(*reinterpret_cast<void**>(buf));
  }
  _DEFAULTS mine{}, theirs{};
  ASSERT_EQ(kesta_->getDefaults(&mine), S_OK);
  kesta_->ScanAttrib()->GetDefaults(&theirs);
  // Both records start zeroed, so fields that neither call sets compare equal.
  EXPECT_EQ(std::memcmp(&mine, &theirs, sizeof mine), 0);
  double m[9] = {};
  ASSERT_EQ(kesta_->getSlideMatrix(m), S_OK);
  // The profile holds nothing but a version line, so the matrix is the default, with 1 on the
  // diagonal. The array started at zero, which shows that the call wrote it.
  EXPECT_EQ(m[0], 1.0);
  EXPECT_EQ(m[1], 0.0);
  BYTE kodachrome = 5;
  EXPECT_EQ(kesta_->getKodachromeAvail(&kodachrome), S_OK);
  EXPECT_EQ(kodachrome, 0);
  kesta_->closeDriver();
  // Closing the driver brings back the refusal seen before initialisation, on the same model.
  EXPECT_EQ(kesta_->getDefaults(&mine), KESTA_E_PROGRAMMER) << "closed again";
}

}  // namespace

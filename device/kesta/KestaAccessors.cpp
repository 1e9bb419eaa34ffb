// CKesta: the calibration data of the model, forwarded from the calibration
// set that loadScanAttrib() built during driver initialisation. Before the
// driver is initialised, or without a calibration set, every accessor
// returns KESTA_E_PROGRAMMER and leaves the caller's data untouched.
#include "device/calibration/ScanAttrib.h"
#include "device/kesta/Kesta.h"
#include "device/kesta/KestaInternal.h"

// Expands to a whole member function, which is why the uses below carry no semicolon. op is the
// slot name and also the trace text, Op the method of the calibration set, and T the argument
// type. The trace comes first, so refused calls show up too. The readiness test has to precede the
// forwarding line because m_pScanAttrib may be null. The result of Op is not looked at: S_OK says
// that a calibration set was there and was asked, and nothing about what it delivered.
#define KESTA_FORWARD1(op, Op, T)                          \
  HRESULT CKesta::op(T a) {                                \
    KESTA_TRACE(#op);                                      \
    if (!CalibrationReady()) KESTA_RETURN(KESTA_E_PROGRAMMER); \
    m_pScanAttrib->Op(a);                                  \
    KESTA_RETURN(S_OK);                                    \
  }
// The same steps for two arguments. In each use below, the first is a DWORD* and the second a
// pointer to a pointer, so the calibration set can hand back a number and an address in one call.
// The arguments pass through unchanged.
#define KESTA_FORWARD2(op, Op, T1, T2)                     \
  HRESULT CKesta::op(T1 a, T2 b) {                         \
    KESTA_TRACE(#op);                                      \
    if (!CalibrationReady()) KESTA_RETURN(KESTA_E_PROGRAMMER); \
    m_pScanAttrib->Op(a, b);                               \
    KESTA_RETURN(S_OK);                                    \
  }

// Each line defines one slot declared in Kesta.h. This one becomes
// CKesta::getNegCoeffs(_COLOR_COEFFS* a), which calls m_pScanAttrib->GetNegCoeffs(a). The two
// names have to be matched by hand: pairing getPrintMatrix with GetADFMatrix would still compile,
// since both take a double*, and would return the wrong matrix. The order of the lines has no
// effect. The last two lines repeat the same spelling because those calibration methods start with
// a small letter. A model that needs other behaviour for a single value can override just that
// slot.
KESTA_FORWARD1(getNegCoeffs, GetNegCoeffs, _COLOR_COEFFS*)
KESTA_FORWARD1(getNegCoeffs2, GetNegCoeffs2, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getSlideCoeffs, GetSlideCoeffs, _COLOR_COEFFS*)
KESTA_FORWARD1(getSlideCoeffs2, GetSlideCoeffs2, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getKchromeSlideCoeffs, GetKchromeSlideCoeffs, _COLOR_COEFFS*)
KESTA_FORWARD1(getKchromeSlideCoeffs2, GetKchromeSlideCoeffs2, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getSlideMatrix, GetSlideMatrix, double*)
KESTA_FORWARD1(getSlideLogMatrix, GetSlideLogMatrix, double*)
KESTA_FORWARD1(getPrintMatrix, GetPrintMatrix, double*)
KESTA_FORWARD1(getADFMatrix, GetADFMatrix, double*)
KESTA_FORWARD1(getNeg3x3Matrix, GetNeg3x3Matrix, double*)
KESTA_FORWARD1(getNeg6x3Matrix, GetNeg6x3Matrix, double*)
KESTA_FORWARD1(getSharpSmoothCoeffs, GetSharpSmoothCoeffs, _SHARP_SMOOTH_COEFFS*)
KESTA_FORWARD1(getSharpSmoothCoeffs2, GetSharpSmoothCoeffs2, _SHARP_SMOOTH_COEFFS_2*)
KESTA_FORWARD1(getSlideSharpSmoothCoeffs, GetSlideSharpSmoothCoeffs, _SHARP_SMOOTH_COEFFS*)
KESTA_FORWARD1(getSlideSharpSmoothCoeffs2, GetSlideSharpSmoothCoeffs2, _SHARP_SMOOTH_COEFFS_2*)
KESTA_FORWARD1(getNegSharpSmoothCoeffs, GetNegSharpSmoothCoeffs, _SHARP_SMOOTH_COEFFS*)
KESTA_FORWARD1(getNegSharpSmoothCoeffs2, GetNegSharpSmoothCoeffs2, _SHARP_SMOOTH_COEFFS_2*)
KESTA_FORWARD1(getFlatbedCoeffs, GetFlatbedCoeffs, _COLOR_COEFFS*)
KESTA_FORWARD1(getFlatbedCoeffs2, GetFlatbedCoeffs2, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getADFCoeffs, GetADFCoeffs, _COLOR_COEFFS*)
KESTA_FORWARD1(getADFCoeffs2, GetADFCoeffs2, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getGrayMatrixCoeffs, GetGrayMatrixCoeffs, _GRAY_MATRIX_COEFFS*)
KESTA_FORWARD1(getDarkTuningCoeffs, GetDarkTuningCoeffs, _DARK_TUNING_COEFFS*)
KESTA_FORWARD1(getDarkTuningCoeffs2, GetDarkTuningCoeffs2, _DARK_TUNING_COEFFS_2*)
KESTA_FORWARD1(getPrintDarkValuesFix, GetPrintDarkValuesFix, _DARK_VALUES_FIX*)
KESTA_FORWARD1(getSlideDarkValuesFix, GetSlideDarkValuesFix, _DARK_VALUES_FIX*)
KESTA_FORWARD1(getNegDarkValuesFix, GetNegDarkValuesFix, _DARK_VALUES_FIX*)
KESTA_FORWARD1(getDefaults, GetDefaults, _DEFAULTS*)
KESTA_FORWARD1(getEnhancedDefaults, GetEnhancedDefaults, _ENHANCED_DEFAULTS*)
KESTA_FORWARD2(getExclusionAreas, GetExclusionAreas, DWORD*, _EXCLUSION_AREAS**)
KESTA_FORWARD1(getSlideDefaultSelection, GetSlideDefaultSelection, _SELECTION_AREA*)
KESTA_FORWARD1(getNegDefaultSelection, GetNegDefaultSelection, _SELECTION_AREA*)
KESTA_FORWARD1(getSpecialMaxPixProcessing, GetSpecialMaxPixProcessing, BYTE*)
KESTA_FORWARD1(getPrintMatrixMaxPix, GetPrintMatrixMaxPix, double*)
KESTA_FORWARD1(getADFMatrixMaxPix, GetADFMatrixMaxPix, double*)
KESTA_FORWARD1(getSharpSmoothCoeffsMaxPix, GetSharpSmoothCoeffsMaxPix, _SHARP_SMOOTH_COEFFS*)
KESTA_FORWARD1(getFlatbedCoeffsMaxPix, GetFlatbedCoeffsMaxPix, _COLOR_COEFFS*)
KESTA_FORWARD1(getFlatbedCoeffsMaxPix2, GetFlatbedCoeffsMaxPix2, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getSoftenCenterCoeffs, GetSoftenCenterCoeffs, _SOFTEN_CENTER_COEFFS*)
KESTA_FORWARD2(getFlatbedDestreakCoeffs, GetFlatbedDestreakCoeffs, DWORD*, _DESTREAK_COEFFS**)
KESTA_FORWARD2(getSlideDestreakCoeffs, GetSlideDestreakCoeffs, DWORD*, _DESTREAK_COEFFS**)
KESTA_FORWARD2(getNegDestreakCoeffs, GetNegDestreakCoeffs, DWORD*, _DESTREAK_COEFFS**)
KESTA_FORWARD2(getFlatbedDustnscratchCoeffs, GetFlatbedDustnscratchCoeffs, DWORD*, _DUSTNSCRATCH_COEFFS**)
KESTA_FORWARD2(getSlideDustnscratchCoeffs, GetSlideDustnscratchCoeffs, DWORD*, _DUSTNSCRATCH_COEFFS**)
KESTA_FORWARD2(getNegDustnscratchCoeffs, GetNegDustnscratchCoeffs, DWORD*, _DUSTNSCRATCH_COEFFS**)
KESTA_FORWARD2(getLargeFormatDustnscratchCoeffs, GetLargeFormatDustnscratchCoeffs, DWORD*, _DUSTNSCRATCH_COEFFS**)
KESTA_FORWARD2(getHWSlideDustnscratchCoeffs, GetHWSlideDustnscratchCoeffs, DWORD*, _HW_DUSTNSCRATCH_COEFFS**)
KESTA_FORWARD2(getHWNegDustnscratchCoeffs, GetHWNegDustnscratchCoeffs, DWORD*, _HW_DUSTNSCRATCH_COEFFS**)
KESTA_FORWARD2(getHWLargeFormatDustnscratchCoeffs, GetHWLargeFormatDustnscratchCoeffs, DWORD*,
               _HW_DUSTNSCRATCH_COEFFS**)
KESTA_FORWARD1(getKchromeSlideMatrix, GetKchromeSlideMatrix, double*)
KESTA_FORWARD1(getKchromeSlideLogMatrix, GetKchromeSlideLogMatrix, double*)
KESTA_FORWARD1(getS3LSlideMatrix, GetS3LSlideMatrix, double*)
KESTA_FORWARD1(getS3LSlideLogMatrix, GetS3LSlideLogMatrix, double*)
KESTA_FORWARD1(getS3LKchromeSlideMatrix, GetS3LKchromeSlideMatrix, double*)
KESTA_FORWARD1(getS3LKchromeSlideLogMatrix, GetS3LKchromeSlideLogMatrix, double*)
KESTA_FORWARD1(getPrintLogMatrix, GetPrintLogMatrix, double*)
KESTA_FORWARD1(getS3LPrintMatrix, GetS3LPrintMatrix, double*)
KESTA_FORWARD1(getS3LPrintLogMatrix, GetS3LPrintLogMatrix, double*)
KESTA_FORWARD1(getS3LNeg3x3Matrix, GetS3LNeg3x3Matrix, double*)
KESTA_FORWARD1(getS3LNeg3x6Matrix, GetS3LNeg3x6Matrix, double*)
KESTA_FORWARD1(getS3LFlatbedCoeffs, GetS3LFlatbedCoeffs, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getS3LSlideCoeffs, GetS3LSlideCoeffs, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getS3LKchromeSlideCoeffs, GetS3LKchromeSlideCoeffs, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getS3LNegCoeffs, GetS3LNegCoeffs, _COLOR_COEFFS_FIX*)
KESTA_FORWARD1(getNegOECFCoeffs, GetNegOECFCoeffs, double*)
KESTA_FORWARD1(getS3LNegOECFCoeffs, GetS3LNegOECFCoeffs, double*)
KESTA_FORWARD1(getBWThresholdDefaults, getBWThresholdDefaults, _BW_THRESHOLD_DEFAULTS*)
KESTA_FORWARD1(getPreviewResolutions, getPreviewResolutions, _PREVIEW_RESOLUTIONS*)

HRESULT CKesta::getDCF(BYTE* buffer, DWORD* size) {
  // Written out because the calibration method takes a char* where the slot has a BYTE*, and the
  // macros pass their arguments on without a cast. Otherwise it follows the same steps as
  // KESTA_FORWARD2.
  KESTA_TRACE("getDCF");
  // Has to stay ahead of the forwarding call, which dereferences m_pScanAttrib. On this path
  // neither the buffer nor the size is touched.
  if (!CalibrationReady()) KESTA_RETURN(KESTA_E_PROGRAMMER);
  // The cast changes only the pointer type, not the bytes. The size travels as a pointer, so the
  // calibration set can both read and write it.
  m_pScanAttrib->GetDCF(reinterpret_cast<char*>(buffer), size);
  // Reports success whatever GetDCF() did, as the macros do.
  KESTA_RETURN(S_OK);
}

// No call trace of its own.
HRESULT CKesta::getKodachromeAvail(BYTE* avail) {
  // Readiness is tested before the argument, so a null pointer passed before initialisation gives
  // KESTA_E_PROGRAMMER and not KESTA_E_POINTER. The plain returns match the missing trace at the
  // top.
  if (!CalibrationReady()) return KESTA_E_PROGRAMMER;
  // The null test is needed here because this function stores the result through the pointer
  // itself. The forwarding accessors above only pass their pointer on to the calibration set.
  if (!avail) return KESTA_E_POINTER;
  *avail = m_pScanAttrib->getKodachromeAvail();
  // Success means that the question was answered. Whether the feature is available is told only by
  // the value stored in *avail, so callers have to look at both.
  return S_OK;
}

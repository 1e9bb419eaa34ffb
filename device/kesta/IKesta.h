// The scan-device interface of the engine: every question about the scanner
// (capabilities, resolutions, calibration data) and every step of a scan.
//
// Every operation returns a 32-bit result, negative on failure. The slot
// order below is the interface's and must not change; new operations go at
// the end, before AddRef and Release.
#pragma once

#include <cwchar>

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/calibration/CalibrationRecords.h"
#include "device/kesta/KestaTypes.h"

// Only pointers to this record cross the interface, in initDriver2, so a forward declaration is
// enough; code that reads its fields needs the full definition.
struct _SCAN_DEV_INFO;

// Answers come back through pointer arguments, since the return value carries the result code.
// Because the slots are fixed, an operation that needs more arguments or a larger record gets a
// numbered sibling instead of a new signature, and CKesta lets some older forms forward to the
// newer one. In CKesta, initDriver or initDriver2 comes first, as it fills the interface pointers
// and capability records that later answers are taken from; a firstScanInit call then chooses the
// source, and closeDriver ends the session.
class IKesta {
 public:
  virtual HRESULT getADFCanDetectEndOfPage(BYTE* canDetect) = 0;
  virtual HRESULT getXPARotation(LONG* rotation) = 0;
  // CKesta answers from memory: the type last accepted by setCompressionType, or else the default
  // read from the device during initialisation.
  virtual HRESULT getCompressionType(COMPRESSION_TYPE* type) = 0;
  virtual HRESULT getExclusionAreas(DWORD* count, _EXCLUSION_AREAS** areas) = 0;
  virtual HRESULT setLCDScanToString(wchar_t* text) = 0;
  virtual HRESULT setLampTimeout(LAMP_STATE state) = 0;
  virtual HRESULT getADFType(ADFTYPE* type) = 0;
  // CKesta refuses a type that shares no bit with the device's mask. Without a compression
  // interface only COMPRESS_NONE is accepted.
  virtual HRESULT setCompressionType(COMPRESSION_TYPE type) = 0;
  // The value is a mask of types in the enum's clothing, so test it with a bitwise AND rather than
  // comparing it with a single type.
  virtual HRESULT getCompressionTypesAvailable(COMPRESSION_TYPE* types) = 0;
  virtual HRESULT getFlatbedCoeffs(_COLOR_COEFFS*) = 0;
  virtual HRESULT getDarkTuningCoeffs(_DARK_TUNING_COEFFS*) = 0;
  virtual HRESULT getDefaults(_DEFAULTS*) = 0;
  virtual HRESULT getSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*) = 0;
  virtual HRESULT getNeg6x3Matrix(double*) = 0;
  virtual HRESULT getNeg3x3Matrix(double*) = 0;
  virtual HRESULT getPrintMatrix(double*) = 0;
  virtual HRESULT getADFMatrix(double*) = 0;
  virtual HRESULT getSlideMatrix(double*) = 0;
  virtual HRESULT getKchromeSlideCoeffs(_COLOR_COEFFS*) = 0;
  virtual HRESULT getSlideCoeffs(_COLOR_COEFFS*) = 0;
  virtual HRESULT getNegCoeffs(_COLOR_COEFFS*) = 0;
  virtual HRESULT getGammaBytesPerEntry(DWORD*) = 0;
  virtual HRESULT getGammaMaxEntryValue(DWORD*) = 0;
  virtual HRESULT getGammaEntriesPerChannel(DWORD*) = 0;
  virtual HRESULT setGammaTable(DWORD size, BYTE* red, BYTE* green, BYTE* blue) = 0;
  virtual HRESULT needsGammaTable(BYTE* needs) = 0;
  virtual HRESULT maxOpticalResolution(DWORD*) = 0;
  virtual HRESULT maxPixelDepth(BYTE bXPA, BYTE bADF, DWORD* depth) = 0;
  virtual HRESULT scannerHasColor(BYTE*) = 0;
  virtual HRESULT adfAbortStack() = 0;
  virtual HRESULT lampOn(BYTE bXPA) = 0;
  // The output pointer comes first and the source flag last, the reverse of the extent and
  // resolution queries below.
  virtual HRESULT getLampStatus(BYTE* lit, BYTE bXPA) = 0;
  virtual HRESULT adfReady(BYTE*) = 0;
  virtual HRESULT adfAvailable(BYTE*) = 0;
  virtual HRESULT xpaReady(BYTE*) = 0;
  virtual HRESULT maxExtentX(BYTE bXPA, BYTE bADF, LONG*) = 0;
  virtual HRESULT maxExtentY(BYTE bXPA, BYTE bADF, LONG*) = 0;
  virtual HRESULT minResolution(BYTE bXPA, BYTE bADF, LONG*) = 0;
  virtual HRESULT maxResolutionX(BYTE bXPA, BYTE bADF, LONG*) = 0;
  virtual HRESULT maxResolutionY(BYTE bXPA, BYTE bADF, LONG*) = 0;
  virtual HRESULT getScanCount(DWORD*) = 0;
  virtual HRESULT getBornOnDate(DWORD*) = 0;
  virtual HRESULT initImtyp(_IMAGE_TYPE*) = 0;
  virtual HRESULT initGeom(_GEOM_CONTROL*, BYTE boost, BYTE* boostedFlag, BYTE* scaledFlag) = 0;
  virtual HRESULT getGeomControl(_GEOM_CONTROL*) = 0;
  // CKesta uses the low 16 bits of clsid.Data1 as the product id when no interface table is loaded
  // yet. The ioType values it logs are 1 for USB and 5 for IP.
  virtual HRESULT initDriver(_GUID clsid, wchar_t* deviceName, WORD ioType, wchar_t* interfacePath) = 0;
  // CKesta first gives back a running ADF job and a network reservation, then closes the handle,
  // and reports the earliest failure.
  virtual HRESULT closeDriver() = 0;
  // The shortest scan record. CKesta widens it to _SCAN_PROPS_4 with the absent fields at zero, so
  // a scan set up here is never duplex.
  virtual HRESULT firstScanInit(_SCAN_PROPS*) = 0;
  virtual HRESULT secondScanInit(DWORD* width, DWORD* height) = 0;
  virtual HRESULT finalScanInit() = 0;
  virtual HRESULT scanTerm() = 0;
  virtual HRESULT scan(SHORT phase, BYTE* buffer, DWORD wanted, DWORD* got, DWORD bytesPerLine) = 0;
  virtual HRESULT getSpecialMaxPixProcessing(BYTE*) = 0;
  virtual HRESULT getPrintMatrixMaxPix(double*) = 0;
  virtual HRESULT getADFMatrixMaxPix(double*) = 0;
  virtual HRESULT getSharpSmoothCoeffsMaxPix(_SHARP_SMOOTH_COEFFS*) = 0;
  virtual HRESULT getFlatbedCoeffsMaxPix(_COLOR_COEFFS*) = 0;
  // In CKesta this is getRescanCapable2 asked for the ADF, so a flatbed caller should use the
  // newer form with bADF 0.
  virtual HRESULT getRescanCapable(BYTE*) = 0;
  virtual HRESULT getScannerPageFedFromADF(BYTE*) = 0;
  // CKesta reports its own flag here and does not ask the device.
  virtual HRESULT getScannerLocked(BYTE*) = 0;
  // Has nothing to do, and succeeds, when CKesta holds neither a lock nor an ADF job.
  virtual HRESULT unlockScanner() = 0;
  virtual HRESULT getScannerType(SCANNER_TYPE*) = 0;
  virtual HRESULT getDarkTuningCoeffs2(_DARK_TUNING_COEFFS_2*) = 0;
  virtual HRESULT getADFCoeffs(_COLOR_COEFFS*) = 0;
  virtual HRESULT initHWSharpening(BYTE*) = 0;
  virtual HRESULT getGrayMatrixCoeffs(_GRAY_MATRIX_COEFFS*) = 0;
  virtual HRESULT HWMatrixAvail(BYTE*) = 0;
  virtual HRESULT initHWMatrix(double* nine) = 0;
  virtual HRESULT getSlideDefaultSelection(_SELECTION_AREA*) = 0;
  virtual HRESULT getNegDefaultSelection(_SELECTION_AREA*) = 0;
  virtual HRESULT getFirmwareVersion(wchar_t** version) = 0;
  virtual HRESULT getNetworkState(NETWORK_STATES*) = 0;
  virtual HRESULT putNetworkState(NETWORK_STATES) = 0;
  virtual HRESULT getDuplexAvailable(BYTE*) = 0;
  virtual HRESULT getDuplexEnabled(BYTE*) = 0;
  virtual HRESULT getADFRotation(LONG*) = 0;
  // Differs from initGeom in the last argument: a HIGH_RES_FILTER takes the place of the scaled
  // flag, so callers cannot swap one for the other unchanged.
  virtual HRESULT initGeom2(_GEOM_CONTROL*, BYTE boost, BYTE* boostedFlag, HIGH_RES_FILTER* filter) = 0;
  virtual HRESULT getRescanCapable2(BYTE*, BYTE bADF) = 0;
  virtual HRESULT getSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*) = 0;
  virtual HRESULT getDeEchoFilter(BYTE*) = 0;
  virtual HRESULT firstScanInit2(_SCAN_PROPS_2*) = 0;
  virtual HRESULT getDuplexSWControlAvailable(BYTE*) = 0;
  virtual HRESULT getSlideSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*) = 0;
  virtual HRESULT getSlideSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*) = 0;
  virtual HRESULT getNegSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*) = 0;
  virtual HRESULT getNegSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*) = 0;
  virtual HRESULT getSoftenCenterCoeffs(_SOFTEN_CENTER_COEFFS*) = 0;
  virtual HRESULT getFlatbedDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**) = 0;
  virtual HRESULT getSlideDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**) = 0;
  virtual HRESULT getNegDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**) = 0;
  // The 2 forms of the extent queries add the template index between the two source flags, so the
  // argument order shifts for callers that move over.
  virtual HRESULT maxExtentX2(BYTE bXPA, WORD xpaTemplate, BYTE bADF, LONG*) = 0;
  virtual HRESULT maxExtentY2(BYTE bXPA, WORD xpaTemplate, BYTE bADF, LONG*) = 0;
  virtual HRESULT getXPARotation2(WORD xpaTemplate, LONG* rotation) = 0;
  virtual HRESULT getFlatbedDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) = 0;
  virtual HRESULT getSlideDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) = 0;
  virtual HRESULT getNegDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) = 0;
  virtual HRESULT getScannerModelNumber(wchar_t**) = 0;
  virtual HRESULT getXPAModelNumber(wchar_t**) = 0;
  virtual HRESULT getLargeFormatDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**) = 0;
  // The chosen template is written back into the caller's record, so read XPATemplate again after
  // the call.
  virtual HRESULT firstScanInit3(_SCAN_PROPS_3*) = 0;
  virtual HRESULT getXPAMirror(WORD xpaTemplate, BYTE* mirror) = 0;
  virtual HRESULT getNegCoeffs2(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getSlideCoeffs2(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getKchromeSlideCoeffs2(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getFlatbedCoeffs2(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getADFCoeffs2(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getFlatbedCoeffsMaxPix2(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getPrintDarkValuesFix(_DARK_VALUES_FIX*) = 0;
  virtual HRESULT getSlideDarkValuesFix(_DARK_VALUES_FIX*) = 0;
  virtual HRESULT getNegDarkValuesFix(_DARK_VALUES_FIX*) = 0;
  // The form the three older ones end in within CKesta. The record must be writable: with the XPA
  // in use and templates available, template 0 is changed to 1 in place.
  virtual HRESULT firstScanInit4(_SCAN_PROPS_4*) = 0;
  virtual HRESULT getPrintLogMatrix(double*) = 0;
  virtual HRESULT getS3LPrintLogMatrix(double*) = 0;
  virtual HRESULT getSlideLogMatrix(double*) = 0;
  virtual HRESULT get6ColorCapable(BYTE*) = 0;
  virtual HRESULT getHWDSCapable(BYTE*) = 0;
  // 1 when the flatbed delivers display-encoded samples instead of linear ones.
  virtual HRESULT getDisplayEncoded(BYTE*) = 0;
  virtual HRESULT getEnhancedDefaults(_ENHANCED_DEFAULTS*) = 0;
  virtual HRESULT getKchromeSlideMatrix(double*) = 0;
  virtual HRESULT getKchromeSlideLogMatrix(double*) = 0;
  virtual HRESULT getS3LSlideMatrix(double*) = 0;
  virtual HRESULT getS3LSlideLogMatrix(double*) = 0;
  virtual HRESULT getS3LKchromeSlideMatrix(double*) = 0;
  virtual HRESULT getS3LKchromeSlideLogMatrix(double*) = 0;
  virtual HRESULT getS3LPrintMatrix(double*) = 0;
  virtual HRESULT getS3LNeg3x3Matrix(double*) = 0;
  virtual HRESULT getS3LNeg3x6Matrix(double*) = 0;
  virtual HRESULT getS3LNegCoeffs(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getS3LSlideCoeffs(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getS3LKchromeSlideCoeffs(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getS3LFlatbedCoeffs(_COLOR_COEFFS_FIX*) = 0;
  virtual HRESULT getHWSlideDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**) = 0;
  virtual HRESULT getHWNegDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**) = 0;
  virtual HRESULT getHWLargeFormatDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**) = 0;
  virtual HRESULT getDCF(BYTE* buffer, DWORD* size) = 0;
  virtual HRESULT getNegOECFCoeffs(double*) = 0;
  virtual HRESULT getS3LNegOECFCoeffs(double*) = 0;
  virtual HRESULT getKodachromeAvail(BYTE*) = 0;
  // CKesta answers KESTA_E_NOT_IMPLEMENTED when the device offers no event interface.
  virtual HRESULT cancelScan() = 0;
  // The same arguments as scan, with a timeout added at the end.
  virtual HRESULT scan2(SHORT phase, BYTE* buffer, DWORD wanted, DWORD* got, DWORD bytesPerLine,
                        DWORD timeout) = 0;
  virtual HRESULT getNotificationEvents(LONG* applicationEvents, LONG* driverEvents) = 0;
  virtual HRESULT subscribeDriverEvents(LONG mask, void* sink) = 0;
  virtual HRESULT unsubscribeDriverEvents(LONG mask) = 0;
  // Gives the raw result and status behind the last mapped failure. CKesta clears its bInitialized
  // flag on reading, so only the first call after a failure sees it set.
  virtual HRESULT getTavroErrorInfo(_TAVRO_ERROR_INFO*) = 0;
  // Takes everything in one record; CKesta unpacks it and goes on through initDriver.
  virtual HRESULT initDriver2(_SCAN_DEV_INFO*) = 0;
  virtual HRESULT getBWThresholdDefaults(_BW_THRESHOLD_DEFAULTS*) = 0;
  virtual HRESULT getPreviewResolutions(_PREVIEW_RESOLUTIONS*) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  // The model factory owns the object (AddRef and Release do nothing).
  virtual ~IKesta() = default;
};

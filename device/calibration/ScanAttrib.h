// The calibration set of one scanner model.
//
// Construction reads every calibration section of the model's scanner
// profile in a fixed order, checks each section's numbers against its closed
// range, falls back to built-in defaults where a section is missing, short
// or holds one value out of range, and logs what it did. Afterwards the
// object only hands out copies.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/calibration/CalibrationRecords.h"

class CCalibrationLog;
class CScannerProfile;
struct _SCAN_DEV_INFO;

class CScanAttrib {
 public:
  static constexpr DWORD kDCFSize = 5000;
  static constexpr DWORD kMaxListCount = 1000;

  // spfBaseName: "lm" and the model number; ccdMaker: "Sony", "NEC",
  // "Toshiba" or empty. The last four arguments go to CScannerProfile.
  CScanAttrib(const unsigned char* spfBaseName, const char* ccdMaker, _SCAN_DEV_INFO* devInfo,
              const wchar_t* devicePath, const unsigned char* spfData, DWORD spfDataSize);
  virtual ~CScanAttrib();
  CScanAttrib(const CScanAttrib&) = delete;
  CScanAttrib& operator=(const CScanAttrib&) = delete;

  // Colour coefficients and matrices.
  virtual void GetNegCoeffs(_COLOR_COEFFS*);
  virtual void GetNegCoeffs2(_COLOR_COEFFS_FIX*);
  virtual void GetSlideCoeffs(_COLOR_COEFFS*);
  virtual void GetSlideCoeffs2(_COLOR_COEFFS_FIX*);
  virtual void GetKchromeSlideCoeffs(_COLOR_COEFFS*);
  virtual void GetKchromeSlideCoeffs2(_COLOR_COEFFS_FIX*);
  virtual void GetSlideMatrix(double*);
  virtual void GetSlideLogMatrix(double*);
  virtual void GetPrintMatrix(double*);
  virtual void GetADFMatrix(double*);
  virtual void GetNeg3x3Matrix(double*);
  virtual void GetNeg6x3Matrix(double*);
  // Sharpen and smooth, dark tuning, defaults.
  virtual void GetSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*);
  virtual void GetSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*);
  virtual void GetSlideSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*);
  virtual void GetSlideSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*);
  virtual void GetNegSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS*);
  virtual void GetNegSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2*);
  virtual void GetDarkTuningCoeffs(_DARK_TUNING_COEFFS*);
  virtual void GetDarkTuningCoeffs2(_DARK_TUNING_COEFFS_2*);
  virtual void GetPrintDarkValuesFix(_DARK_VALUES_FIX*);
  virtual void GetSlideDarkValuesFix(_DARK_VALUES_FIX*);
  virtual void GetNegDarkValuesFix(_DARK_VALUES_FIX*);
  virtual void GetDefaults(_DEFAULTS*);
  virtual void GetFlatbedCoeffs(_COLOR_COEFFS*);
  virtual void GetFlatbedCoeffs2(_COLOR_COEFFS_FIX*);
  virtual void GetADFCoeffs(_COLOR_COEFFS*);
  virtual void GetADFCoeffs2(_COLOR_COEFFS_FIX*);
  // List copies: the count and a new array the caller owns and releases
  // with CalibDisposePtr (CalibrationSeams.h); count 0 and null when empty.
  virtual void GetExclusionAreas(DWORD*, _EXCLUSION_AREAS**);
  virtual void GetSpecialMaxPixProcessing(unsigned char*);
  virtual void GetPrintMatrixMaxPix(double*);
  virtual void GetADFMatrixMaxPix(double*);
  virtual void GetFlatbedCoeffsMaxPix(_COLOR_COEFFS*);
  virtual void GetFlatbedCoeffsMaxPix2(_COLOR_COEFFS_FIX*);
  virtual void GetSharpSmoothCoeffsMaxPix(_SHARP_SMOOTH_COEFFS*);
  virtual void GetJpegQFactorTable24Bit(DWORD*, _JPEG_QFACTOR**);
  virtual void GetJpegQFactorTable8Bit(DWORD*, _JPEG_QFACTOR**);
  virtual void GetJpegQFactorTable1Bit(DWORD*, _JPEG_QFACTOR**);
  virtual void GetGrayMatrixCoeffs(_GRAY_MATRIX_COEFFS*);
  virtual void GetSlideDefaultSelection(_SELECTION_AREA*);
  virtual void GetNegDefaultSelection(_SELECTION_AREA*);
  virtual void GetSoftenCenterCoeffs(_SOFTEN_CENTER_COEFFS*);
  virtual void GetFlatbedDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**);
  virtual void GetSlideDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**);
  virtual void GetNegDestreakCoeffs(DWORD*, _DESTREAK_COEFFS**);
  virtual void GetFlatbedDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**);
  virtual void GetSlideDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**);
  virtual void GetNegDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**);
  virtual void GetLargeFormatDustnscratchCoeffs(DWORD*, _DUSTNSCRATCH_COEFFS**);
  virtual void GetHWSlideDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**);
  virtual void GetHWNegDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**);
  virtual void GetHWLargeFormatDustnscratchCoeffs(DWORD*, _HW_DUSTNSCRATCH_COEFFS**);
  virtual void GetEnhancedDefaults(_ENHANCED_DEFAULTS*);
  virtual void GetPrintLogMatrix(double*);
  virtual void GetKchromeSlideMatrix(double*);
  virtual void GetKchromeSlideLogMatrix(double*);
  virtual void GetS3LSlideMatrix(double*);
  virtual void GetS3LSlideLogMatrix(double*);
  virtual void GetS3LKchromeSlideMatrix(double*);
  virtual void GetS3LKchromeSlideLogMatrix(double*);
  virtual void GetS3LPrintMatrix(double*);
  virtual void GetS3LPrintLogMatrix(double*);
  virtual void GetS3LNeg3x3Matrix(double*);
  virtual void GetS3LNeg3x6Matrix(double*);
  virtual void GetS3LSlideCoeffs(_COLOR_COEFFS_FIX*);
  virtual void GetS3LKchromeSlideCoeffs(_COLOR_COEFFS_FIX*);
  virtual void GetS3LFlatbedCoeffs(_COLOR_COEFFS_FIX*);
  virtual void GetS3LNegCoeffs(_COLOR_COEFFS_FIX*);
  virtual void GetNegOECFCoeffs(double*);
  virtual void GetS3LNegOECFCoeffs(double*);
  // The DCF block: a null size does nothing; a null buffer gets the length
  // written to *size; otherwise min(*size, length) bytes are copied.
  virtual void GetDCF(char* buffer, DWORD* size);
  virtual void getBWThresholdDefaults(_BW_THRESHOLD_DEFAULTS*);
  virtual void getPreviewResolutions(_PREVIEW_RESOLUTIONS*);
  virtual unsigned char getKodachromeAvail();

  // 1 when each of the first `count` values lies in [min, max].
  int CheckValues(const double* values, double min, double max, unsigned short count);

  // The CCD tag for a CCD maker name ("Sony" "SN", "NEC" "NC", "Toshiba"
  // "TS", anything else empty).
  static const char* CcdTag(const char* ccdMaker);

  // Every message the calibration set logs is also handed to this observer
  // (tests read the loaders' decisions through it). Null to stop.
  using MessageObserver = std::function<void(DWORD level, const std::string& text)>;
  static void SetMessageObserver(MessageObserver observer);

 protected:
  virtual void LoadMatrix(CScannerProfile*, const char* ccdTag, int count, double* dest,
                          const double* defaults, const char* name, int perLine, double min,
                          double max);
  virtual void LoadSharpSmoothCoeffs(CScannerProfile*, const char*);
  virtual void LoadSharpSmoothCoeffs2(CScannerProfile*, const char*);
  virtual void LoadSlideSharpSmoothCoeffs(CScannerProfile*, const char*);
  virtual void LoadSlideSharpSmoothCoeffs2(CScannerProfile*, const char*);
  virtual void LoadNegSharpSmoothCoeffs(CScannerProfile*, const char*);
  virtual void LoadNegSharpSmoothCoeffs2(CScannerProfile*, const char*);
  virtual void LoadDarkTuningCoeffs(CScannerProfile*, const char*);
  virtual void LoadDarkValuesFix(CScannerProfile*, const char*);
  virtual void LoadDefaults(CScannerProfile*, const char*);
  virtual void LoadEnhancedDefaults(CScannerProfile*, const char*);
  virtual void LoadFlatbedCoeffs(CScannerProfile*, const char*);
  virtual void LoadExclusionAreas(CScannerProfile*, const char*);
  virtual void LoadFlatbedCoeffsMaxPix(CScannerProfile*, const char*);
  virtual void LoadSharpSmoothCoeffsMaxPix(CScannerProfile*, const char*);
  virtual void LoadJpegQFactorTables(CScannerProfile*, const char*);
  virtual void LoadGrayMatrixCoeffs(CScannerProfile*, const char*);
  virtual void LoadSlideDefaultSelection(CScannerProfile*, const char*);
  virtual void LoadNegDefaultSelection(CScannerProfile*, const char*);
  virtual void LoadSoftenCenterCoeffs(CScannerProfile*, const char*);
  virtual void LoadFlatbedDestreakCoeffs(CScannerProfile*, const char*);
  virtual void LoadSlideDestreakCoeffs(CScannerProfile*, const char*);
  virtual void LoadNegDestreakCoeffs(CScannerProfile*, const char*);
  virtual void LoadFlatbedDustnscratchCoeffs(CScannerProfile*, const char*);
  virtual void LoadSlideDustnscratchCoeffs(CScannerProfile*, const char*);
  virtual void LoadNegDustnscratchCoeffs(CScannerProfile*, const char*);
  virtual void LoadLargeFormatDustnscratchCoeffs(CScannerProfile*, const char*);
  virtual void LoadHWSlideDustnscratchCoeffs(CScannerProfile*, const char*);
  virtual void LoadHWNegDustnscratchCoeffs(CScannerProfile*, const char*);
  virtual void LoadHWLargeFormatDustnscratchCoeffs(CScannerProfile*, const char*);
  virtual void LoadColorCoeffs(CScannerProfile*, const char* ccdTag, CColorCoeffs& rec,
                               const char* name, const char* nameFix, double min, double max,
                               unsigned char negative);
  virtual void LoadColorCoeffs(CScannerProfile*, const char* ccdTag, CColorCoeffs& rec,
                               const char* name, double min, double max, unsigned char negative);
  virtual void LoadDCF(CScannerProfile*);
  virtual void LoadBWThresholdDefaults(CScannerProfile*, const char*);
  virtual void LoadPreviewResolutions(CScannerProfile*, const char*);
  virtual void CheckForKodachrome(CScannerProfile*, const char*);
  virtual void LogMatrix(int count, int perLine, const double* values);

 private:
  template <class E>
  struct List {
    DWORD count = 0;
    E* entries = nullptr;  // owned, new[]
    void clear() {
      delete[] entries;
      entries = nullptr;
      count = 0;
    }
  };

  void Msg(DWORD level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // ReadValid, logging whether the section was taken or the defaults stand.
  bool ReadSection(CScannerProfile*, const char* ccdTag, const char* name, double* values, unsigned short count,
                   double min, double max);
  bool ReadValid(CScannerProfile*, const char* ccdTag, const char* name, double* values,
                 unsigned short count, double min, double max);
  template <class E, class Fill>
  void LoadList(CScannerProfile*, const char* ccdTag, const char* name, int perEntry, double min,
                double max, const char* noCountMessage, bool noCountWithLevel,
                const char* rejectMessage, List<E>& list, Fill fill);
  template <class E>
  static void CopyList(const List<E>& list, DWORD* count, E** out);
  static void ToOld(const CColorCoeffs& in, _COLOR_COEFFS* out);

  // Matrices.
  double m_slideMatrix[9], m_kchromeSlideMatrix[9], m_s3lSlideMatrix[9], m_s3lKchromeSlideMatrix[9];
  double m_slideLogMatrix[6], m_kchromeSlideLogMatrix[6], m_s3lSlideLogMatrix[6],
      m_s3lKchromeSlideLogMatrix[6];
  double m_printMatrix[9], m_printLogMatrix[6], m_s3lPrintMatrix[9], m_s3lPrintLogMatrix[6];
  double m_adfMatrix[9], m_neg3x3Matrix[9], m_s3lNeg3x3Matrix[9];
  double m_neg6x3Matrix[18], m_s3lNeg3x6Matrix[18];
  double m_printMatrixMaxPix[9], m_adfMatrixMaxPix[9];
  double m_negOECF[6], m_s3lNegOECF[6];
  // Colour records.
  CColorCoeffs m_negCoeffs, m_s3lNegCoeffs, m_slideCoeffs, m_s3lSlideCoeffs, m_kchromeSlideCoeffs,
      m_s3lKchromeSlideCoeffs, m_s3lFlatbedCoeffs, m_adfCoeffs, m_flatbedCoeffs,
      m_flatbedCoeffsMaxPix;
  // Sharpen/smooth and soften centre.
  _SHARP_SMOOTH_COEFFS m_sharpSmooth, m_slideSharpSmooth, m_negSharpSmooth, m_sharpSmoothMaxPix;
  _SHARP_SMOOTH_COEFFS_2 m_sharpSmooth2, m_slideSharpSmooth2, m_negSharpSmooth2;
  _SOFTEN_CENTER_COEFFS m_softenCenter;
  // Dark tuning, defaults, scan settings.
  _DARK_TUNING_COEFFS_2 m_darkTuning;
  _DARK_VALUES_FIX m_printDarkFix, m_slideDarkFix, m_negDarkFix;
  _DEFAULTS m_defaults;
  _ENHANCED_DEFAULTS m_enhancedDefaults;
  _GRAY_MATRIX_COEFFS m_grayMatrix;
  _SELECTION_AREA m_slideSelection, m_negSelection;
  _BW_THRESHOLD_DEFAULTS m_bwThreshold;
  _PREVIEW_RESOLUTIONS m_previewResolutions;
  // Counted lists.
  List<_EXCLUSION_AREAS> m_exclusionAreas;
  List<_JPEG_QFACTOR> m_jpeg24, m_jpeg8, m_jpeg1;
  List<_DESTREAK_COEFFS> m_fbDestreak, m_slideDestreak, m_negDestreak;
  List<_DUSTNSCRATCH_COEFFS> m_fbDust, m_slideDust, m_negDust, m_largeFormatDust;
  List<_HW_DUSTNSCRATCH_COEFFS> m_hwSlideDust, m_hwNegDust, m_hwLargeFormatDust;
  // Flags and the DCF block.
  unsigned char m_specialMaxPixProcessing = 0;
  unsigned char m_kodachromeAvail = 0;
  char* m_dcf = nullptr;  // kDCFSize bytes, always zero-terminated
  DWORD m_dcfLength = 0;
  CCalibrationLog* m_log = nullptr;
};

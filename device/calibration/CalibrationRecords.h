// Calibration records of a scanner model.
//
// The calibration set (CScanAttrib) fills these from the sections of the
// scanner profile and hands out copies; the device interface forwards them,
// the device attribute object publishes them and the device log dumps them.
// They are in-memory records (never read from or written to a file as
// bytes); the list entries keep the plain 32-bit layout their users size
// arrays by, which the static_asserts below hold.
#pragma once

#include <cstddef>

#include "VarnixExpress/foundation/WinTypes.h"

// ---- colour coefficients ---------------------------------------------------

// Older form: the fields of _COLOR_COEFFS_FIX without useFixedAlgorithm.
struct _COLOR_COEFFS {
  BYTE initialized;
  double redOffset;
  double greenOffset;
  double blueOffset;
  double redSlope;
  double greenSlope;
  double blueSlope;
  double redGamma;
  double greenGamma;
  double blueGamma;
  double negDensityStepSize;
};

struct _COLOR_COEFFS_FIX {
  BYTE initialized;
  double redOffset;
  double greenOffset;
  double blueOffset;
  double redSlope;
  double greenSlope;
  double blueSlope;
  double redGamma;
  double greenGamma;
  double blueGamma;
  double negDensityStepSize;
  BYTE useFixedAlgorithm;
};

// The calibration set's own colour record: the layout of _COLOR_COEFFS_FIX.
struct CColorCoeffs : _COLOR_COEFFS_FIX {};

// ---- sharpen, smooth, soften centre ----------------------------------------

struct _SHARP_SMOOTH_COEFFS {
  BYTE initialized;
  LONG sharpenStrength0;
  LONG sharpenStrength1;
  LONG sharpenStrength2;
  LONG sharpenStrength3;
  LONG sharpenStrength4;
  LONG smoothingLimit;
  LONG smoothingMin;
  BYTE scannerLacksBWSharpening;
};

struct _SHARP_SMOOTH_COEFFS_2 {
  BYTE initialized;
  BYTE useBiselSmooth;
  BYTE useBiselSharp;
  double biselSharpenStrength0;
  double biselSharpenStrength1;
  double biselSharpenStrength2;
  double biselSharpenStrength3;
  double biselSharpenStrength4;
  double biselSharpenNoise0;
  double biselSharpenNoise1;
  double biselSharpenNoise2;
  double biselSharpenNoise3;
  double biselSharpenNoise4;
  double biselSmoothNoise;
  double biselSmoothSmooth;
  double biselSharpSmooth;
  double biselSharpClip;
  BYTE scannerLacksBWSharpening2;
};

struct _SOFTEN_CENTER_COEFFS {
  BYTE initialized;
  LONG redStrength;
  LONG greenStrength;
  LONG blueStrength;
  LONG skipPixLeft;
  LONG skipPixRight;
};

// ---- dark tuning, defaults, scan settings ----------------------------------

struct _DARK_TUNING_COEFFS {
  BYTE initialized;
  LONG printLinearizeBreakPoint;
  LONG printLinearizeSmoothingRange;
  LONG printMatrixBreakPoint;
  LONG printMatrixSmoothingRange;
  LONG slideLinearizeBreakPoint;
  LONG slideLinearizeSmoothingRange;
  LONG slideMatrixBreakPoint;
  LONG slideMatrixSmoothingRange;
  double maxFlatbedExposureSlope;
};

// The fields of _DARK_TUNING_COEFFS in the same order, then the ADF fields.
struct _DARK_TUNING_COEFFS_2 {
  BYTE initialized;
  LONG printLinearizeBreakPoint;
  LONG printLinearizeSmoothingRange;
  LONG printMatrixBreakPoint;
  LONG printMatrixSmoothingRange;
  LONG slideLinearizeBreakPoint;
  LONG slideLinearizeSmoothingRange;
  LONG slideMatrixBreakPoint;
  LONG slideMatrixSmoothingRange;
  double maxFlatbedExposureSlope;
  LONG adfLinearizeBreakPoint;
  LONG adfLinearizeSmoothingRange;
  LONG adfMatrixBreakPoint;
  LONG adfMatrixSmoothingRange;
};

struct _DARK_VALUES_FIX {
  BYTE initialized;
  double darkAchromMidpointDensity;
  double darkAchromSlope;
  double selDPMaxDensity;
  double selDPRadius;
  LONG selDPFlare;
  BYTE useFixAlgorithm;
};

struct _DEFAULTS {
  BYTE initialized;
  LONG defaultPhotoResolution;
  LONG defaultXPAResolution;
  BYTE negativeCapable;
  BYTE XPAneedsAutoMirror;
  LONG grayChannel;
  LONG defaultHighlight;
  LONG defaultShadowADF;
  BYTE scannerGammaFixed;
  BYTE enhancedColorByDefault;
  LONG lidColor;
  LONG adfLidColor;
};

struct _ENHANCED_DEFAULTS {
  BYTE initialized;
  BYTE useNextGenPipeline;
  LONG defaultReflectiveScale;
  LONG defaultXPAScale;
  LONG defaultADFScale;
  LONG defaultADFResolution;
  double gainHeadroomPrints;
  double gainHeadroomSlides;
  BYTE reserved[32];  // room for later fields, always zero
};

struct _GRAY_MATRIX_COEFFS {
  BYTE initialized;
  double matrix[3];
  double offset;
  double slope;
  double gamma;
};

struct _SELECTION_AREA {
  DWORD top;
  DWORD left;
  DWORD bottom;
  DWORD right;
};

struct _BW_THRESHOLD_DEFAULTS {
  BYTE initialized;
  LONG defaultThreshold;
  double autoThreshShadowContrib;
  double autoThreshHighlightContrib;
  BYTE autoThreshByDefault;
  BYTE reserved[32];  // room for later fields, always zero
};

struct _PREVIEW_RESOLUTIONS {
  BYTE initialized;
  LONG minFBPreviewResolution;
  LONG maxFBPreviewResolution;
  LONG minADFPreviewResolution;
  LONG maxADFPreviewResolution;
  LONG minXPAPreviewResolution;
  LONG maxXPAPreviewResolution;
};

// ---- entries of the counted lists ------------------------------------------

struct _EXCLUSION_AREAS {
  DWORD usage;
  DWORD top;
  DWORD left;
  DWORD bottom;
  DWORD right;
};

struct _JPEG_QFACTOR {
  DWORD iResolution;
  DWORD bUseJpeg;  // truth value, nonzero meaning true
  DWORD iJpegQFactor;
};

struct _DESTREAK_COEFFS {
  DWORD minResolution;
  DWORD deechoChannel;
  DWORD destreakChannel;
  DWORD maxNeighborhoodDiff;
  DWORD maxPixelValue;
};

struct _DUSTNSCRATCH_COEFFS {
  DWORD minResolution;
  DWORD kernelSize;
  DWORD volume;
  DWORD t1;
};

struct _HW_DUSTNSCRATCH_COEFFS {
  DWORD minResolution;
  DWORD kernelSize;
  double IRdevThreshT1;
  double IRdevThreshT2;
};

// List accessors allocate count * entry size; the exclusion-area copy is
// sized at 20 bytes an entry.
static_assert(sizeof(_EXCLUSION_AREAS) == 20);
static_assert(sizeof(_JPEG_QFACTOR) == 12);
static_assert(sizeof(_DESTREAK_COEFFS) == 20);
static_assert(sizeof(_DUSTNSCRATCH_COEFFS) == 16);
static_assert(sizeof(_HW_DUSTNSCRATCH_COEFFS) == 24);
static_assert(sizeof(_SELECTION_AREA) == 16);
// CColorCoeffs has exactly the layout of _COLOR_COEFFS_FIX.
static_assert(sizeof(CColorCoeffs) == sizeof(_COLOR_COEFFS_FIX));
static_assert(offsetof(_COLOR_COEFFS_FIX, negDensityStepSize) ==
              offsetof(_COLOR_COEFFS, negDensityStepSize));
// _DARK_TUNING_COEFFS is the leading part of _DARK_TUNING_COEFFS_2.
static_assert(offsetof(_DARK_TUNING_COEFFS_2, maxFlatbedExposureSlope) ==
              offsetof(_DARK_TUNING_COEFFS, maxFlatbedExposureSlope));

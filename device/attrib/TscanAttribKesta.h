// The device attribute object: the bus member that answers every question
// the engine asks about the open scanner's calibration and model defaults.
// It reads records from the device on demand, keeps them, and hands single
// values out through CoPublisherGetValue. It never pushes values: when a
// setting that selects among records changes, it posts the messages whose
// values have become stale, and the subscribers read again.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"
#include "device/calibration/CalibrationRecords.h"
#include "device/kesta/IKesta.h"

// One exclusion area in the order the engine uses (the device gives top,
// left, bottom, right).
struct EXCLUSION_AREA {
  EXCLUSION_AREA() : usage(0), left(0), top(0), right(0), bottom(0) {}
  explicit EXCLUSION_AREA(const _EXCLUSION_AREAS& a)
      : usage(static_cast<int32_t>(a.usage)),
        left(static_cast<int32_t>(a.left)),
        top(static_cast<int32_t>(a.top)),
        right(static_cast<int32_t>(a.right)),
        bottom(static_cast<int32_t>(a.bottom)) {}
  int32_t usage;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// A counted list held by the object: count -1 until it was read.
template <class Entry>
struct TattribList {
  int32_t count = -1;
  Entry* entries = nullptr;  // owned (new[])
  void reset() {
    delete[] entries;
    entries = nullptr;
    count = -1;
  }
};

class TscanAttribKesta : public cCollaborator {
 public:
  // Takes a reference on the device; it is released by the destructor.
  TscanAttribKesta(cCollaborationDictionary* dict, IKesta* device);
  virtual ~TscanAttribKesta();
  TscanAttribKesta(const TscanAttribKesta&) = delete;
  TscanAttribKesta& operator=(const TscanAttribKesta&) = delete;

  // Once the driver is initialised: reads whether the device has deep-pixel
  // coefficient sets, subscribes to the selecting settings and publishes.
  virtual void initAttrib();
  virtual void publish();

  // Records, refreshed from the device while not initialised.
  virtual _COLOR_COEFFS_FIX* getNegColorCoeffs();
  virtual _COLOR_COEFFS_FIX* getSlideColorCoeffs();  // also refreshes the Kodachrome slide record
  virtual _COLOR_COEFFS_FIX* getFlatbedColorCoeffs();
  virtual _COLOR_COEFFS_FIX* getADFColorCoeffs();
  virtual _SHARP_SMOOTH_COEFFS* getSharpSmoothCoeffs();
  virtual _DARK_TUNING_COEFFS_2* getDarkTuningCoeffs();
  virtual _DARK_VALUES_FIX* getDarkValuesFix(_DARK_VALUES_FIX** out);
  virtual _DEFAULTS* getDefaults();
  virtual _ENHANCED_DEFAULTS* getEnhancedDefaults();
  // Read again at every call: the ADF or the print buffer, by the selection.
  virtual double* getPrintMatrix();
  virtual EXCLUSION_AREA* getExclusionAreas();
  virtual int32_t getLidColor();
  virtual _GRAY_MATRIX_COEFFS* getGrayMatrixCoeffs();
  virtual _SHARP_SMOOTH_COEFFS_2* getSharpSmoothCoeffs2();
  virtual _SOFTEN_CENTER_COEFFS* getSoftenCenterCoeffs();
  virtual _DESTREAK_COEFFS* getDestreakCoeffs();
  virtual _DUSTNSCRATCH_COEFFS* getDustnscratchCoeffs();
  virtual _HW_DUSTNSCRATCH_COEFFS* getHWDustnscratchCoeffs();
  virtual double darkCalOffset();
  virtual int32_t slideShadowDesaturation();
  virtual BYTE scannerHasRGBMatrix();
  // The DCF block; false when the device has none (asked again next time).
  virtual bool getDCFData();
  virtual _BW_THRESHOLD_DEFAULTS* getBWThresholdDefaults();
  virtual _PREVIEW_RESOLUTIONS* getPreviewResolutions();

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoReceiveMessage;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m) override;

  // The messages publish() publishes, in order, and their number.
  static const COLLAB_MSG* PublishedMessages(int* count);

  // Read access for the source and tests.
  IKesta* device() const { return m_device; }
  int32_t destreakCount();
  int32_t dustCount();
  int32_t hwDustCount();
  int32_t exclusionAreaCount();

 private:
  bool xpa();
  bool negative();
  bool adf();
  bool s3lFlatbed();
  bool s3lTransparency();
  void loadLists();
  void postRange(int first, int last);
  const wchar_t* firmwareVersion();
  _SELECTION_AREA* defaultSelection(bool negative);

  IKesta* m_device;

  _COLOR_COEFFS_FIX m_negCoeffs{};
  _COLOR_COEFFS_FIX m_slideCoeffs{};
  _COLOR_COEFFS_FIX m_kchromeCoeffs{};
  _COLOR_COEFFS_FIX m_flatbedCoeffs{};
  _COLOR_COEFFS_FIX m_adfCoeffs{};
  _SHARP_SMOOTH_COEFFS m_sharpFlatbed{};
  _SHARP_SMOOTH_COEFFS m_sharpSlide{};
  _SHARP_SMOOTH_COEFFS m_sharpNeg{};
  _SHARP_SMOOTH_COEFFS_2 m_sharp2Flatbed{};
  _SHARP_SMOOTH_COEFFS_2 m_sharp2Slide{};
  _SHARP_SMOOTH_COEFFS_2 m_sharp2Neg{};
  _DARK_TUNING_COEFFS_2 m_darkTuning{};
  _DEFAULTS m_defaults{};
  _ENHANCED_DEFAULTS m_enhanced{};
  _GRAY_MATRIX_COEFFS m_grayMatrix{};
  _SOFTEN_CENTER_COEFFS m_soften{};
  _DARK_VALUES_FIX m_darkPrint{};
  _DARK_VALUES_FIX m_darkSlide{};
  _DARK_VALUES_FIX m_darkNeg{};
  _BW_THRESHOLD_DEFAULTS m_bwThreshold{};
  _PREVIEW_RESOLUTIONS m_previewRes{};
  _SELECTION_AREA m_slideSelection{};
  _SELECTION_AREA m_negSelection{};

  double m_slideMatrix[9] = {};
  double m_slideLogMatrix[6] = {};
  double m_kchromeMatrix[9] = {};
  double m_kchromeLogMatrix[6] = {};
  double m_printMatrix[9] = {};
  double m_adfMatrix[9] = {};
  double m_printLogMatrix[6] = {};
  double m_negMatrix[9] = {};
  double m_neg6x3Matrix[18] = {};
  double m_negOECF[6];

  TattribList<EXCLUSION_AREA> m_exclusion;
  TattribList<_DESTREAK_COEFFS> m_destreakFlatbed, m_destreakSlide, m_destreakNeg;
  TattribList<_DUSTNSCRATCH_COEFFS> m_dustFlatbed, m_dustSlide, m_dustNeg, m_dustLarge;
  TattribList<_HW_DUSTNSCRATCH_COEFFS> m_hwDustSlide, m_hwDustNeg, m_hwDustLarge;

  BYTE* m_dcf = nullptr;  // owned (new[]), length + 1 bytes, the last one zero
  DWORD m_dcfLength = 0;
  BYTE m_deepPixelSets = 0;
  BYTE m_deepPixelState = 0;
  double m_darkCalOffset = 0.0;
  int32_t m_slideShadowDesaturation = 0;

  // The firmware version, read once and freed with the object.
  wchar_t* m_firmware = nullptr;
  bool m_firmwareAsked = false;
};

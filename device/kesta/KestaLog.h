// The device layer's log object: a CLog with dumps of the device-interface
// records, the calibration records and a few enumerations, each written as
// one log entry of labelled lines.
//
// Enumerations are dumped at the caller's level; every record dump adds the
// detail bit 0x10 to the caller's level, so record dumps appear only when
// the log level mask holds 0x10 as well. Nothing is formatted when the level
// is not enabled.
#pragma once

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/calibration/CalibrationRecords.h"
#include "device/kesta/KestaTypes.h"
#include "device/log/DeviceLog.h"

class CKestaLog : public CLog {
 public:
  CKestaLog() = default;
  ~CKestaLog() override = default;

  void LogType(CURRENT_LAMP lamp, DWORD level);
  void LogType(COMPRESSION_TYPE type, DWORD level);
  void LogType(COMPRESSION_LONGEVITY longevity, DWORD level);

  void LogKestaStruct(const _GEOM_CONTROL*, DWORD level);
  void LogKestaStruct(const _SCAN_PROPS_4*, DWORD level);
  void LogKestaStruct(const _IMAGE_TYPE*, DWORD level);
  void LogKestaStruct(const _TAVRO_ERROR_INFO*, DWORD level);

  void LogKestaStruct(const _SHARP_SMOOTH_COEFFS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _SHARP_SMOOTH_COEFFS_2*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _SOFTEN_CENTER_COEFFS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _DARK_TUNING_COEFFS_2*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _DARK_VALUES_FIX*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _DEFAULTS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _ENHANCED_DEFAULTS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _SELECTION_AREA*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _BW_THRESHOLD_DEFAULTS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _PREVIEW_RESOLUTIONS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(const _COLOR_COEFFS_FIX*, const char* name, double min, double max, DWORD level);
  void LogKestaStruct(const _GRAY_MATRIX_COEFFS*, const char* name, double min, double max, DWORD level);

  void LogKestaStruct(int index, const _DESTREAK_COEFFS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(int index, const _DUSTNSCRATCH_COEFFS*, const char* name, int min, int max, DWORD level);
  void LogKestaStruct(int index, const _HW_DUSTNSCRATCH_COEFFS*, const char* name, int min, int max,
                      DWORD level);
  void LogKestaStruct(int index, const _JPEG_QFACTOR*, const char* name, double min, double max, DWORD level);
  void LogKestaStruct(int index, const _EXCLUSION_AREAS*, double min, double max, DWORD level);

  // A named block of text, written up to its terminating zero; `length` is
  // not used (the text's own end decides).
  void LogKestaStruct(const char* name, const char* text, DWORD length, DWORD level);
};

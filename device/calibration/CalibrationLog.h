// The calibration set's log object: a CLog with dumps of the calibration
// records, the counted-list entries and the named text block (the profile's
// "DCF" block), each written as one log entry of labelled lines.
//
// Every dump adds the detail bit 0x10 to the caller's level, so the dumps
// appear only when the log level mask holds 0x10 as well. Nothing is
// formatted when the level is not enabled. The device layer's log
// (CKestaLog) derives from this class and adds the device-interface records.
#pragma once

#include <sstream>

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/calibration/CalibrationRecords.h"
#include "device/log/DeviceLog.h"

class CCalibrationLog : public CLog {
 public:
  CCalibrationLog() = default;
  ~CCalibrationLog() override = default;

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

 protected:
  // The detail bit every record dump adds to its caller's level.
  static constexpr DWORD kRecordBit = LOG_DETAIL_DUMP;

  // Formatting shared by every dump of this family: one "label = value"
  // line a field, flags as TRUE/FALSE, signed fields as their 32-bit two's
  // complement where the dump says so.
  static const char* Flag(bool v) { return v ? "TRUE" : "FALSE"; }
  static DWORD U(LONG v) { return static_cast<DWORD>(v); }
  // Ends the entry with its terminating zero and hands it to the log.
  void End(std::stringstream* s);
  template <class Bound>
  static void RangeHeader(std::stringstream& s, const char* name, Bound min, Bound max) {
    s << " <<< " << (name ? name : "") << " >>> min val = " << min << ", max val = " << max << "\n";
  }
  static void Line(std::stringstream& s, const char* label, DWORD v) { s << label << " = " << v << "\n"; }
  static void LineD(std::stringstream& s, const char* label, double v) { s << label << " = " << v << "\n"; }
  static void LineF(std::stringstream& s, const char* label, bool v) { s << label << " = " << Flag(v) << "\n"; }
  static void LineS(std::stringstream& s, const char* label, LONG v) { s << label << " = " << v << "\n"; }
};

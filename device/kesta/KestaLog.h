// The device layer's log object: the calibration set's log (calibration
// records, list entries, text block) with dumps of the device-interface
// records and a few enumerations added, each written as one log entry of
// labelled lines.
//
// Enumerations are dumped at the caller's level; every record dump adds the
// detail bit 0x10 to the caller's level, so record dumps appear only when
// the log level mask holds 0x10 as well. Nothing is formatted when the level
// is not enabled.
#pragma once

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/calibration/CalibrationLog.h"
#include "device/kesta/KestaTypes.h"

class CKestaLog : public CCalibrationLog {
 public:
  CKestaLog() = default;
  ~CKestaLog() override = default;

  void LogType(CURRENT_LAMP lamp, DWORD level);
  void LogType(COMPRESSION_TYPE type, DWORD level);
  void LogType(COMPRESSION_LONGEVITY longevity, DWORD level);

  // The calibration-record dumps stay callable on the device log.
  using CCalibrationLog::LogKestaStruct;
  void LogKestaStruct(const _GEOM_CONTROL*, DWORD level);
  void LogKestaStruct(const _SCAN_PROPS_4*, DWORD level);
  void LogKestaStruct(const _IMAGE_TYPE*, DWORD level);
  void LogKestaStruct(const _TAVRO_ERROR_INFO*, DWORD level);
};

// Small joints between the calibration code and the services it uses: the
// pointer allocator of list copies (marked SEAM, with what replaces it) and
// the record dumps into the calibration set's log.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "device/calibration/CalibrationLog.h"

// SEAM(memory): list copies are handed to callers with the platform pointer
// allocator (NewPtr / DisposePtr). Until the Memory Manager stand-in exists
// they are malloc'ed; callers release them with CalibDisposePtr.
inline void* CalibNewPtr(std::size_t size) { return std::malloc(size ? size : 1); }
inline void CalibDisposePtr(void* p) { std::free(p); }


// Every loaded record is dumped to the calibration set's log under its
// section name with the range it was validated against, at level 0 (so the
// dump is written when the log mask lets detail 0x10 through).
template <class Record, class Bound>
inline void CalibDumpRecord(CCalibrationLog* log, const Record* record, const char* name, Bound min, Bound max) {
  if (log) log->LogKestaStruct(record, name, min, max, 0);
}
template <class Entry, class Bound>
inline void CalibDumpEntry(CCalibrationLog* log, int index, const Entry* entry, const char* name, Bound min,
                           Bound max) {
  if (log) log->LogKestaStruct(index, entry, name, min, max, 0);
}
// Exclusion areas are dumped without a section name.
template <class Bound>
inline void CalibDumpEntry(CCalibrationLog* log, int index, const _EXCLUSION_AREAS* entry, const char*, Bound min,
                           Bound max) {
  if (log) log->LogKestaStruct(index, entry, static_cast<double>(min), static_cast<double>(max), 0);
}
inline void CalibDumpText(CCalibrationLog* log, const char* name, const char* text, unsigned length) {
  if (log) log->LogKestaStruct(name, text, length, 0);
}

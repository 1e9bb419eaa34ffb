// Small joints between the calibration code and services that are not in
// place yet. Each is marked SEAM and says what replaces it.
#pragma once

#include <cstddef>
#include <cstdlib>

// SEAM(memory): list copies are handed to callers with the platform pointer
// allocator (NewPtr / DisposePtr). Until the Memory Manager stand-in exists
// they are malloc'ed; callers release them with CalibDisposePtr.
inline void* CalibNewPtr(std::size_t size) { return std::malloc(size ? size : 1); }
inline void CalibDisposePtr(void* p) { std::free(p); }

class CLog;

// SEAM(record dumps): every loaded record is dumped to the device log under
// its section name with the range it was validated against
// (CKestaLog::LogKestaStruct). Until CKestaLog exists the dump is skipped;
// replace the body with `static_cast<CKestaLog*>(log)->LogKestaStruct(...)`.
template <class Record, class Bound>
inline void CalibDumpRecord(CLog*, const Record*, const char*, Bound, Bound) {}
template <class Entry, class Bound>
inline void CalibDumpEntry(CLog*, int, const Entry*, const char*, Bound, Bound) {}
inline void CalibDumpText(CLog*, const char*, const char*, unsigned) {}

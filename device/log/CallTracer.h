// Scoped call tracers of the device layer.
//
// A tracer brackets one device operation: construction writes the entry line
// ("+++name : <time>") to the device-layer log and deepens the nesting;
// destruction writes the exit line ("---name :  Returned 0x...") with the
// result the operation assigned to the tracer, the name of an error code and
// the elapsed milliseconds. Operations return the tracer's value, so the
// logged code is the returned code.
//
// CKestaHRESULT writes through a log of its own and names device-interface
// results; CHRESULT writes through theLog and names the device I/O layer's
// status codes and results.
//
// With the trace level not enabled a tracer only takes the settings
// reference, the start tick and two level tests: nothing is formatted and no
// buffer is allocated.
#pragma once

#include <sstream>

#include "VarnixExpress/foundation/WinTypes.h"
#include "device/log/DeviceLog.h"

// One row of a result-name table; a row with code 0xFFFF ends a table.
struct ErrorTableEntry {
  DWORD code;
  char const* name;
};

constexpr DWORD kErrorTableEnd = 0xFFFF;

// The device-interface results (38 rows and the end row).
extern const ErrorTableEntry KestaErrorTable[];
// The device I/O layer's status codes (62 rows and the end row).
extern const ErrorTableEntry ErrorTable[];

// The name of `code` in `table` (searched from the first row, up to the end
// row), or null.
char const* LookupErrorName(const ErrorTableEntry* table, DWORD code);

// When `code` is one of the I/O layer's own results writes " (<name>)".
void LogCustomHRESULT(std::stringstream* stream, LONG code);
// The I/O layer's result name, or null.
char const* CustomHRESULTName(LONG code);

class CKestaHRESULT {
 public:
  static constexpr int kDetailSize = 16384;

  CKestaHRESULT(char const* name, LONG* deviceResult, DWORD level);
  CKestaHRESULT(char const* name, LONG* deviceResult, DWORD level, char const* format, ...)
      __attribute__((format(printf, 5, 6)));
  virtual ~CKestaHRESULT();

  CKestaHRESULT(const CKestaHRESULT&) = delete;
  CKestaHRESULT& operator=(const CKestaHRESULT&) = delete;

  CKestaHRESULT& operator=(LONG const& code) {
    m_result = code;
    return *this;
  }
  operator LONG() const { return m_result; }

 private:
  void StartClock();
  void LogEntry(char const* detail);
  void LogExit();

  LONG m_result = 0;
  char const* m_name;
  DWORD m_startTick = 0;
  bool m_timed = false;  // the start tick is taken only when a line can be written
  LONG* m_deviceResult;
  DWORD m_level;
  CLog m_log;
};

class CHRESULT {
 public:
  static constexpr int kDetailSize = 16384;

  CHRESULT(char const* name, DWORD sessionId, DWORD* ioError, DWORD level);
  CHRESULT(char const* name, DWORD sessionId, DWORD* ioError, DWORD level, char const* format, ...)
      __attribute__((format(printf, 6, 7)));
  virtual ~CHRESULT();

  CHRESULT(const CHRESULT&) = delete;
  CHRESULT& operator=(const CHRESULT&) = delete;

  virtual void LogEntry();
  virtual void LogEntry(char const* detail);
  virtual void LogExit();

  CHRESULT& operator=(LONG const& code) {
    m_result = code;
    return *this;
  }
  operator LONG() const { return m_result; }

 private:
  void StartClock();

  LONG m_result = 0;
  char const* m_name;
  DWORD m_startTick = 0;
  bool m_timed = false;
  DWORD m_sessionId;
  DWORD* m_ioError;
  DWORD m_level;
};

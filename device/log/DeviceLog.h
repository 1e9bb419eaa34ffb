// The device-layer log.
//
// A writer asks a CLog for a text stream at a level; the log hands one out
// only when the level is enabled, the writer fills it, and on release the
// whole text is appended in one piece to the log file (and to the other
// destinations switched on). What is written and where is decided by the one
// process-wide CLogSettings, read from the preferences "LogEnabled",
// "LogLevel", "LogDestination" and "LogFile".
//
// Level words: the top four bits are the class (0x10000000 ordinary,
// 0x80000000 error), the low 28 bits are detail bits.
#pragma once

#include <atomic>
#include <mutex>
#include <sstream>
#include <vector>

#include "VarnixExpress/foundation/WinTypes.h"

class CLog;
namespace vxdevlog {
void ResetDeviceLogForTests();
}

// Destination bits.
enum : DWORD {
  LOG_DEST_FILE = 0x1,
  LOG_DEST_DEBUGGER = 0x2,
  LOG_DEST_APPLOGGER = 0x4,
};

// Level classes and the detail bits the device layer uses.
enum : DWORD {
  LOG_CLASS_MASK = 0xF0000000u,
  LOG_CLASS_ORDINARY = 0x10000000u,
  LOG_CLASS_ERROR = 0x80000000u,
  LOG_DETAIL_MASK = 0x0FFFFFFFu,
  LOG_DETAIL_TRACE = 0x2,
  LOG_DETAIL_8 = 0x8,
  LOG_DETAIL_DUMP = 0x10,
  LOG_DETAIL_DEVICE = 0x40,
  LOG_DETAIL_PROFILE_DUMP = 0x01000000u,
};

// The application logger a host may plug into destination bit 4. Nothing in
// this system supplies one.
class IApplicationLogger {
 public:
  virtual ~IApplicationLogger() = default;
  virtual void Log(DWORD processId, char const* text, DWORD length) = 0;
};

class CLogSettings {
 public:
  static constexpr int kNameSize = 260;
  static constexpr DWORD kDefaultLevel = 0x80000040u;

  virtual ~CLogSettings();

  static CLogSettings* Instance(_GUID const& clsid);
  static CLogSettings* Instance(char const* name);
  static void Term();

  int Load();
  int GetRegistrySettings();
  int SetRegistrySettings() { return 1; }
  int Erase() { return 1; }

  int GetLogEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
  DWORD GetLogLevel() const { return m_level.load(std::memory_order_relaxed); }
  DWORD GetLogDestination() const { return m_destination.load(std::memory_order_relaxed); }
  int SetLogEnabled(int enabled);
  int SetLogLevel(DWORD level);
  int SetLogDestination(DWORD destination);

  int GetLogFilename(char* buffer, unsigned short size) const;
  int SetLogFilename(char const* name);

  int IsEnabled() const;
  int IsEnabled(DWORD level) const;

  IApplicationLogger* GetApplicationLoggerInterface() const { return m_appLogger; }
  // For hosts (and tests) that do supply a logger.
  void SetApplicationLoggerInterface(IApplicationLogger* logger) { m_appLogger = logger; }

  char const* GetName() const { return m_name; }

  // The reference count and the instance, for tests of the life cycle.
  static int RefCount();
  static CLogSettings* Current();

 private:
  friend class CLog;
  friend void vxdevlog::ResetDeviceLogForTests();
  CLogSettings() = default;
  // Takes one reference (making and loading the instance when there is
  // none); with `log` given, copies what the log keeps while still locked.
  static CLogSettings* Acquire(char const* name, CLog* log);

  char m_name[kNameSize] = {};
  std::atomic<int> m_enabled{0};
  std::atomic<DWORD> m_level{kDefaultLevel};
  std::atomic<DWORD> m_destination{0};
  char m_file[kNameSize] = {};
  IApplicationLogger* m_appLogger = nullptr;

  static CLogSettings* s_Instance;
  static int s_RefCount;
};

class CLog {
 public:
  static constexpr int kPathSize = 260;
  static constexpr int kFormatSize = 16384;

  CLog();
  virtual ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  virtual std::stringstream* GetOutputStream();
  virtual std::stringstream* GetOutputStream(DWORD level);
  virtual void ReleaseOutputStream(std::stringstream* stream, int fromDestructor);

  void GetLogSettings();
  int IsEnabled(DWORD level);
  // Whether any message can be written at all (settings held, log enabled
  // and a destination set).
  bool CanWrite();
  void AddProcessThreadInfo(std::stringstream* stream);

  void LogString(char const* text);
  void LogString(DWORD level, char const* text);
  void LogPrintf(char const* format, ...) __attribute__((format(printf, 2, 3)));
  void LogPrintf(LONG level, char const* format, ...) __attribute__((format(printf, 3, 4)));
  void LogPrintfN(char const* format, ...) __attribute__((format(printf, 2, 3)));
  void LogPrintfN(LONG level, char const* format, ...) __attribute__((format(printf, 3, 4)));
  void LogVersion(DWORD) {}

  char const* LogFilePath() const { return m_path; }
  std::size_t OpenStreamCount();

  // Drops the settings this log holds and takes them anew (tests change the
  // preferences between cases; theLog otherwise keeps its first copy).
  void RetakeSettings();

  // The form theLog is made with: constant-initialised while the library
  // loads, it takes its settings on first use (before that the preferences
  // may not be readable yet).
  struct Deferred {};
  constexpr explicit CLog(Deferred) : m_isTheLog(true) {}

 private:
  friend class CLogSettings;
  friend void vxdevlog::ResetDeviceLogForTests();
  void CopyFrom(CLogSettings* settings);
  void DropSettings();
  void WriteFormatted(DWORD level, bool lineForm, char const* format, va_list args)
      __attribute__((format(printf, 4, 0)));
  char* FormatBuffer();

  std::atomic<CLogSettings*> m_settings{nullptr};
  bool m_isTheLog = false;
  DWORD m_destination = 0;
  std::vector<std::stringstream*>* m_streams = nullptr;
  IApplicationLogger* m_appLogger = nullptr;
  char m_path[kPathSize] = {};
  char* m_format = nullptr;  // made on the first formatted message
  std::mutex m_mutex;  // the stream list and the format buffer
};

// The process-wide log the I/O-layer call tracer writes through.
extern constinit CLog theLog;

// The call nesting depth and the ids of the last process/thread banner.
extern std::atomic<DWORD> g_dwIncrement;
extern std::atomic<DWORD> g_dwLastProcessId;
extern std::atomic<DWORD> g_dwLastThreadId;

namespace vxdevlog {

// Re-reads the device-log preferences into the settings and into theLog, and
// clears the nesting depth and banner ids.
void ResetDeviceLogForTests();

}  // namespace vxdevlog

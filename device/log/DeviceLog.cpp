/*
 * Holds the device log's shared, reference-counted settings and the log objects that filter
 * messages and send them to a file, the debugger or an application logger. A log attaches to the
 * settings and copies destination and path from them, while level checks read the shared object
 * directly. A message passes the level test, is collected in a stream from GetOutputStream and is
 * written and deleted by ReleaseOutputStream. theLog starts without settings and is attached the
 * first time anyone uses them. One global mutex guards the settings' lifetime; a mutex in each log
 * guards its stream list and format buffer.
 */
#include "device/log/DeviceLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "VarnixExpress/foundation/LogClock.h"
#include "VarnixExpress/foundation/Portability.h"
#include "platform/TempRoot.h"

CLogSettings* CLogSettings::s_Instance = nullptr;
int CLogSettings::s_RefCount = 0;

// One depth for the whole process, not one per thread: calls running at the same time in other
// threads also deepen the indentation.
std::atomic<DWORD> g_dwIncrement{0};
// The process and thread named in the latest banner, shared by all logs; AddProcessThreadInfo
// compares against them.
std::atomic<DWORD> g_dwLastProcessId{0};
std::atomic<DWORD> g_dwLastThreadId{0};

namespace {

// Guards the settings instance, its reference count and theLog's hold on it.
std::mutex g_settingsMutex;
// Set while theLog holds its single counted reference. The second flag is set by theLog's
// destructor and stops Acquire from attaching an object that no longer exists.
bool g_theLogAttached = false;
bool g_theLogGone = false;
// The default log file, "<temp root>tavro.log", worked out when the settings
// are loaded so that each log object only copies it.
char g_defaultPath[CLog::kPathSize] = {};

constexpr char kIndent[] = "     ";
constexpr char kBannerStars[] = "**********************************";

// Cuts the text to fit and always terminates it: with room 4, "abcdef" becomes "abc". The room
// must be at least 1.
void CopyText(char* out, std::size_t room, char const* in) {
  std::size_t n = std::strlen(in);
  if (n >= room) n = room - 1;
  std::memcpy(out, in, n);
  out[n] = '\0';
}

// Reads one 32-bit setting; a missing value, a text or any other kind keeps
// the default.
void ReadNumber(HKEY key, char const* name, DWORD* value) {
  unsigned char data[8] = {};
  DWORD type = 0;
  DWORD size = 4;
  if (RegQueryValueEx(key, name, nullptr, &type, data, &size) != 0) return;
  if (type == 4 && size == 4) {
    std::memcpy(value, data, 4);
  } else if (type == 4 && size == 2) {
    // Copied into an integer of its own width first, so that the assignment widens it and clears
    // the upper half of the setting.
    std::uint16_t v;
    std::memcpy(&v, data, 2);
    *value = v;
  } else if (type == 4 && size == 1) {
    *value = data[0];
  } else if (type == 0 && size == 1 && data[0] <= 1) {
    *value = data[0];  // a boolean
  }
}

// A write may take only part of the text, so the loop goes on from where it stopped. An error or a
// zero return drops the rest, as logging has no one to report to.
void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CLogSettings

CLogSettings::~CLogSettings() = default;

// Takes a counted reference that the caller gives back with Term. The class id plays no part in
// the choice of settings.
CLogSettings* CLogSettings::Instance(_GUID const& /*clsid*/) { return Acquire(nullptr, nullptr); }

// The name is stored only if this call creates the settings; later callers get the existing
// instance with its first name.
CLogSettings* CLogSettings::Instance(char const* name) { return Acquire(name ? name : "", nullptr); }

// Creates the settings if needed, attaches theLog on first use, then counts a reference for the
// caller. If the first user is another log, the count goes to 1 for theLog and 2 for that log;
// when that log is destroyed it falls back to 1 and the instance stays.
CLogSettings* CLogSettings::Acquire(char const* name, CLog* log) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  // Repeats the caller's unlocked test under the lock: another thread may have attached theLog in
  // the meantime, and a second count would keep the settings from being released.
  if (log == &theLog && (g_theLogGone || g_theLogAttached)) return s_Instance;
  if (!s_Instance) {
    s_Instance = new CLogSettings;
    if (name) CopyText(s_Instance->m_name, kNameSize, name);
    s_Instance->Load();
  }
  // theLog holds its reference from the first use of the settings on, so
  // balanced Instance/Term pairs of other users never destroy them.
  if (!g_theLogAttached && !g_theLogGone) {
    g_theLogAttached = true;
    ++s_RefCount;
    theLog.CopyFrom(s_Instance);
    // Stored after CopyFrom and with release order, so a thread that loads the pointer with
    // acquire also sees the copied destination and path.
    theLog.m_settings.store(s_Instance, std::memory_order_release);
  }
  if (log == &theLog) return s_Instance;  // theLog's own reference is the one above
  ++s_RefCount;
  if (log) {
    log->CopyFrom(s_Instance);
    log->m_settings.store(s_Instance, std::memory_order_release);
  }
  return s_Instance;
}

void CLogSettings::Term() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  // Surplus calls leave the count at 0. The last reference deletes the instance, so a pointer
  // obtained earlier must not be used after its matching Term.
  if (s_RefCount > 0) --s_RefCount;
  if (s_RefCount == 0 && s_Instance) {
    delete s_Instance;
    s_Instance = nullptr;
  }
}

int CLogSettings::RefCount() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return s_RefCount;
}

// Takes no reference: the pointer stays valid only while someone else holds one.
CLogSettings* CLogSettings::Current() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return s_Instance;
}

// Sets the defaults first, so values absent from the registry end up with them. It also rewrites
// g_defaultPath, which CopyFrom reads, so both callers hold g_settingsMutex.
int CLogSettings::Load() {
  m_enabled.store(0);
  m_level.store(kDefaultLevel);
  m_destination.store(0);
  m_file[0] = '\0';
  m_appLogger = nullptr;
  std::string def = vxplat::TempRoot() + "tavro.log";
  CopyText(g_defaultPath, sizeof g_defaultPath, def.c_str());
  return GetRegistrySettings();
}

int CLogSettings::GetRegistrySettings() {
  HKEY key = nullptr;
  RegOpenKeyEx(HKEY_LOCAL_MACHINE, "", 0, 1 /* query value */, &key);
  // The locals start with the current values because ReadNumber leaves its target alone when it
  // finds nothing usable.
  DWORD enabled = static_cast<DWORD>(m_enabled.load());
  DWORD level = m_level.load();
  DWORD destination = m_destination.load();
  ReadNumber(key, "LogEnabled", &enabled);
  ReadNumber(key, "LogLevel", &level);
  ReadNumber(key, "LogDestination", &destination);
  m_enabled.store(static_cast<int>(enabled));
  m_level.store(level);
  m_destination.store(destination);

  char file[kNameSize] = {};
  DWORD type = 0;
  DWORD size = kNameSize;
  // Type 0 is also how ReadNumber recognises a boolean, so a single byte of 0 or 1 is not taken as
  // a file name.
  if (RegQueryValueEx(key, "LogFile", nullptr, &type, reinterpret_cast<BYTE*>(file), &size) == 0 && type == 0 &&
      size > 0 && !(size == 1 && static_cast<unsigned char>(file[0]) <= 1)) {
    file[kNameSize - 1] = '\0';
    CopyText(m_file, kNameSize, file);
  }
  RegCloseKey(key);
  return 1;
}

int CLogSettings::SetLogEnabled(int enabled) {
  m_enabled.store(enabled);
  return 1;
}

int CLogSettings::SetLogLevel(DWORD level) {
  m_level.store(level);
  return 1;
}

// IsEnabled sees the new value at once, but logs already attached go on writing to the destination
// they copied until RetakeSettings.
int CLogSettings::SetLogDestination(DWORD destination) {
  m_destination.store(destination);
  return 1;
}

// Reports only a name that was configured or set; with the default path in use it returns 0 and
// leaves the buffer untouched.
int CLogSettings::GetLogFilename(char* buffer, unsigned short size) const {
  if (m_file[0] == '\0' || !buffer || size == 0) return 0;
  std::size_t n = std::min<std::size_t>(std::strlen(m_file), size);
  std::memcpy(buffer, m_file, n);
  if (n < size) buffer[n] = '\0';
  return 1;
}

int CLogSettings::SetLogFilename(char const* name) {
  // Like the destination, the new name reaches attached logs only when they copy the settings
  // again.
  if (!name || !*name) return 0;
  // Names longer than the 259 characters the settings hold are cut.
  CopyText(m_file, kNameSize, name);
  return 1;
}

int CLogSettings::IsEnabled() const { return GetLogEnabled() != 0 && GetLogDestination() != 0; }

// A level without class or detail bits is completed with defaults, so 0 is tested as
// LOG_CLASS_ORDINARY | LOG_DETAIL_8.
int CLogSettings::IsEnabled(DWORD level) const {
  if (GetLogEnabled() == 0 || GetLogDestination() == 0) return 0;
  if ((level & LOG_CLASS_MASK) == 0) level |= LOG_CLASS_ORDINARY;
  if ((level & LOG_DETAIL_MASK) == 0) level |= LOG_DETAIL_8;
  DWORD mask = GetLogLevel();
  if (mask == 0) return 0;
  // Errors pass whatever their detail bits, provided the mask has the error class. Without it they
  // fail the last test, because allowed lacks that bit; other levels need all their bits in the
  // mask.
  if ((level & LOG_CLASS_ERROR) && (mask & LOG_CLASS_ERROR)) return 1;
  DWORD allowed = mask & ~LOG_CLASS_ERROR;
  return (level & allowed) == level ? 1 : 0;
}

// ---------------------------------------------------------------------------
// CLog

constinit CLog theLog{CLog::Deferred{}};

CLog::CLog() { GetLogSettings(); }

CLog::~CLog() {
  {
    // Held during the whole walk. The argument 1 keeps ReleaseOutputStream from locking this mutex
    // a second time.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_streams) {
      // Written out as on an ordinary release; the list is not touched while
      // it is walked.
      for (std::stringstream* s : *m_streams) ReleaseOutputStream(s, 1);
      delete m_streams;
      m_streams = nullptr;
    }
  }
  // Gives back the reference by hand instead of through Term, because the flags and the count have
  // to change under one lock and Term would take that lock again.
  if (m_isTheLog) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_theLogGone = true;
    if (g_theLogAttached) {
      g_theLogAttached = false;
      m_settings.store(nullptr);
      if (CLogSettings::s_RefCount > 0) --CLogSettings::s_RefCount;
      if (CLogSettings::s_RefCount == 0 && CLogSettings::s_Instance) {
        delete CLogSettings::s_Instance;
        CLogSettings::s_Instance = nullptr;
      }
    }
  } else {
    DropSettings();
  }
  delete[] m_format;
}

// Runs with g_settingsMutex held by its callers. The copies let ReleaseOutputStream work without
// touching the settings; the application logger is fetched only if logging is enabled at this
// moment.
void CLog::CopyFrom(CLogSettings* settings) {
  m_destination = settings->GetLogDestination();
  CopyText(m_path, kPathSize, settings->m_file[0] ? settings->m_file : g_defaultPath);
  m_appLogger = (settings->IsEnabled() && (m_destination & LOG_DEST_APPLOGGER))
                    ? settings->GetApplicationLoggerInterface()
                    : nullptr;
}

// Tells whether any line could be written, whatever its level. The pointer can still be null after
// the attempt when theLog is already being destroyed.
bool CLog::CanWrite() {
  CLogSettings* s = m_settings.load(std::memory_order_acquire);
  if (!s) {
    GetLogSettings();
    s = m_settings.load(std::memory_order_acquire);
  }
  return s && s->IsEnabled();
}

void CLog::GetLogSettings() {
  if (m_settings.load(std::memory_order_acquire)) return;
  // theLog is attached by the first use of the settings (unless it is being
  // destroyed at exit); any other log takes a reference of its own.
  CLogSettings::Acquire(nullptr, this);
}

void CLog::DropSettings() {
  // The exchange hands the pointer to one caller only, so the reference is given back once.
  if (m_settings.exchange(nullptr)) CLogSettings::Term();
}

// theLog keeps its reference and just copies again. Other logs drop theirs and take a new one;
// theLog's hold keeps the instance alive in between, along with values set at run time.
void CLog::RetakeSettings() {
  if (m_isTheLog) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (g_theLogAttached && CLogSettings::s_Instance) CopyFrom(CLogSettings::s_Instance);
    return;
  }
  DropSettings();
  GetLogSettings();
}

int CLog::IsEnabled(DWORD level) {
  CLogSettings* s = m_settings.load(std::memory_order_acquire);
  if (!s) {
    GetLogSettings();
    s = m_settings.load(std::memory_order_acquire);
    if (!s) return 0;
  }
  return s->IsEnabled(level);
}

std::stringstream* CLog::GetOutputStream() { return GetOutputStream(LOG_CLASS_ORDINARY | LOG_DETAIL_DEVICE); }

// A null return means the level is filtered out. Otherwise the stream must go back through
// ReleaseOutputStream; it is listed so that the destructor can write out those still open.
std::stringstream* CLog::GetOutputStream(DWORD level) {
  if (!IsEnabled(level)) return nullptr;
  auto* stream = new std::stringstream(std::ios::in | std::ios::out);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_streams) m_streams = new std::vector<std::stringstream*>;
    m_streams->push_back(stream);
  }
  AddProcessThreadInfo(stream);
  return stream;
}

std::size_t CLog::OpenStreamCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_streams ? m_streams->size() : 0;
}

void CLog::ReleaseOutputStream(std::stringstream* stream, int fromDestructor) {
  if (!stream) return;
  // Taken off the list before it is deleted, or the log's destructor would release it a second
  // time.
  if (!fromDestructor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_streams) {
      auto it = std::find(m_streams->begin(), m_streams->end(), stream);
      if (it != m_streams->end()) m_streams->erase(it);
    }
  }
  std::string text = stream->str();
  if (m_destination & LOG_DEST_FILE) {
    // Opened for each message in append mode, so several logs can add to one file without
    // overwriting each other. If it cannot be opened, the other destinations still get the text.
    int fd = vxplat::OpenNoFollow(m_path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd >= 0) {
      WriteAll(fd, text);
      ::close(fd);
    }
  }
  if (m_destination & LOG_DEST_DEBUGGER) OutputDebugString(text.c_str());
  if ((m_destination & LOG_DEST_APPLOGGER) && m_appLogger) {
    m_appLogger->Log(vxlog::LogProcessId(), text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  delete stream;
}

// Writes a banner only when the process or thread differs from the latest one. Process 26 and
// thread 27, both new, give "**** PID=0x1a(No Module), TID=0x1b ****"; if only the process is new,
// the thread id goes on a line of its own.
void CLog::AddProcessThreadInfo(std::stringstream* stream) {
  if (!stream) return;
  DWORD pid = vxlog::LogProcessId();
  DWORD tid = vxlog::LogThreadId();
  DWORD lastPid = g_dwLastProcessId.load(std::memory_order_relaxed);
  DWORD lastTid = g_dwLastThreadId.load(std::memory_order_relaxed);
  if (pid == lastPid && tid == lastTid) return;
  std::stringstream& s = *stream;
  s << "\n" << kBannerStars << "\n";
  s << "**** " << "PID=0x" << std::hex << pid << "(" << "No Module" << ")";
  g_dwLastProcessId.store(pid, std::memory_order_relaxed);
  if (tid == lastTid) {
    s << " ****" << "\n" << "**** ";
  } else {
    s << ", ";
  }
  s << "TID=0x" << tid << " ****" << "\n";
  g_dwLastThreadId.store(tid, std::memory_order_relaxed);
  // Back to decimal, since the caller goes on writing to the same stream.
  s << kBannerStars << "\n" << std::dec << "\n";
}

void CLog::LogString(char const* text) { LogString(LOG_CLASS_ORDINARY | LOG_DETAIL_DEVICE, text); }

void CLog::LogString(DWORD level, char const* text) {
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  DWORD depth = g_dwIncrement.load(std::memory_order_relaxed);
  for (DWORD i = 0; i < depth; ++i) *s << kIndent;
  *s << (text ? text : "") << "\n" << '\0';
  ReleaseOutputStream(s, 0);
}

// Allocated on first use and kept until the destructor. The caller must hold m_mutex, as all
// threads using this log share the buffer.
char* CLog::FormatBuffer() {
  if (!m_format) m_format = new char[kFormatSize];
  return m_format;
}

void CLog::WriteFormatted(DWORD level, bool lineForm, char const* format, va_list args) {
  if (!IsEnabled(level)) return;
  std::string text;
  {
    // The lock ends once the text is copied out, because GetOutputStream below locks the same
    // mutex. Text beyond kFormatSize - 1 characters is cut.
    std::lock_guard<std::mutex> lock(m_mutex);
    char* buf = FormatBuffer();
    std::vsnprintf(buf, kFormatSize, format ? format : "", args);
    text = buf;
  }
  std::stringstream* s = GetOutputStream(level);
  if (!s) return;
  if (lineForm) {
    DWORD depth = g_dwIncrement.load(std::memory_order_relaxed);
    for (DWORD i = 0; i < depth; ++i) *s << kIndent;
    *s << text << "\n" << '\0';
  } else {
    *s << text << '\0';
  }
  ReleaseOutputStream(s, 0);
}

void CLog::LogPrintf(char const* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(LOG_CLASS_ORDINARY | LOG_DETAIL_DEVICE, true, format, args);
  va_end(args);
}

void CLog::LogPrintf(LONG level, char const* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(static_cast<DWORD>(level), true, format, args);
  va_end(args);
}

// Unlike LogPrintf, adds neither indentation nor a line end, so the format has to supply its own.
void CLog::LogPrintfN(char const* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(LOG_CLASS_ORDINARY | LOG_DETAIL_DEVICE, false, format, args);
  va_end(args);
}

void CLog::LogPrintfN(LONG level, char const* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(static_cast<DWORD>(level), false, format, args);
  va_end(args);
}

namespace vxdevlog {

void ResetDeviceLogForTests() {
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (CLogSettings::s_Instance) {
      // Reloads in place, so the reference count and pointers held elsewhere stay valid. Of the
      // logs, only theLog gets fresh copies here.
      CLogSettings::s_Instance->Load();
      if (g_theLogAttached) theLog.CopyFrom(CLogSettings::s_Instance);
    }
  }
  g_dwIncrement.store(0);
  g_dwLastProcessId.store(0);
  g_dwLastThreadId.store(0);
}

}  // namespace vxdevlog

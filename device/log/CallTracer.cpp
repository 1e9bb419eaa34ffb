/*
 * Implements two scoped tracers that log the start of a device operation and, when it ends, its
 * result, error name and duration. A constructor decides whether to read the clock, writes the
 * entry line and raises the nesting depth; the destructor lowers the depth and writes the exit
 * line from the result assigned in between. Each line is built in a stream obtained from a log and
 * handed back to it for output. The depth is shared by both tracers and by the log's own indented
 * lines, so it has to change on entry and exit even when no line is written.
 */
#include "device/log/CallTracer.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>

#include "VarnixExpress/foundation/LogClock.h"

// CKestaHRESULT::LogExit looks up the device result here. Numbers without a row, such as
// 0x8004000C, are printed with the kUndefined text. A new row goes before the end row, and the
// count asserted below has to rise with it.
const ErrorTableEntry KestaErrorTable[] = {
    {0x00000000, "S_OK"},
    {0x00040001, "KESTA_S_WAITING"},
    {0x80000002, "E_OUTOFMEMORY"},
    {0x80040001, "KESTA_E_PROGRAMMER"},
    {0x80040002, "KESTA_E_NOT_IMPLEMENTED"},
    {0x80040003, "KESTA_E_SCANNER_NOT_FOUND"},
    {0x80040004, "KESTA_E_SCANNER_HOME_FAILED"},
    {0x80040005, "KESTA_E_CALIBRATION_FAILED"},
    {0x80040006, "KESTA_E_SCANNER_IN_USE"},
    {0x80040007, "KESTA_E_SCANNER_COMMUNICATION_FAILED"},
    {0x80040008, "KESTA_E_INVALID_SCANNER_TOOLKIT"},
    {0x80040009, "KESTA_E_CANCEL_PRESSED"},
    {0x8004000A, "KESTA_E_ADF_JAMMED"},
    {0x8004000B, "KESTA_E_LAMP_FAILED"},
    {0x8004000D, "KESTA_E_UNKNOWN"},
    {0x8004000E, "KESTA_E_ADF_HATCH_OPEN"},
    {0x8004000F, "KESTA_E_ADF_EMPTY"},
    {0x80040010, "KESTA_E_APF_JAMMED"},
    {0x80040011, "KESTA_E_APF_GENERAL_ERROR"},
    {0x80040012, "KESTA_E_NEEDS_PAPER"},
    {0x80040013, "KESTA_E_NETWORK_SCANNER_IN_USE"},
    {0x80040014, "KESTA_E_ADF_DUPLEX_PAGE_TOO_LONG"},
    {0x80040015, "KESTA_E_ADF_PICK_FAILED"},
    {0x80040016, "KESTA_E_ADF_JAMMED_INPUT_TRAY"},
    {0x80040017, "KESTA_E_ADF_JAMMED_OUTPUT_TRAY"},
    {0x80040018, "KESTA_E_ADF_JAMMED_CLEANOUT"},
    {0x80040019, "KESTA_E_XPA_ALIGN_FAILED"},
    {0x8004001A, "KESTA_E_BACKING_NOT_REMOVED"},
    {0x8004001B, "KESTA_E_BOD_FAILURE"},
    {0x8004001C, "KESTA_E_CCI_TAVRO"},
    {0x8004001D, "KESTA_E_INVALID_SCAN_DATA"},
    {0x8004001E, "KESTA_E_RESERVE_FAILED"},
    {0x8004001F, "KESTA_E_DEVICE_ABORT"},
    {0x80040028, "KESTA_E_SCANNER_NOT_FOUND_REDISCOVERY"},
    {0x80040032, "KESTA_E_SCONF_REJECTED"},
    {0x80040033, "KESTA_E_SCONF_REDISCOVERY_BADNAME"},
    {0x80040034, "KESTA_E_SCONF_SCL_ERROR"},
    {0x80040035, "KESTA_E_SCONF_FIREWALL"},
    {kErrorTableEnd, nullptr},
};

// The rows are not in numeric order (140 is followed by 120, and 323 by 301), so they suit a
// linear search but not a binary one.
const ErrorTableEntry ErrorTable[] = {
    {0, "none"},
    {1, "TERR_INVALID_SESSION"},
    {2, "TERR_INVALID_PARAMETER"},
    {3, "TERR_SCANNER_NOT_FOUND"},
    {4, "TERR_SCANNER_NOT_LOCKED"},
    {5, "TERR_SCANNER_LOCK_FAILED"},
    {6, "TERR_SCANNER_LAMP_OFF"},
    {7, "TERR_CALIBRATION_FAILED"},
    {8, "TERR_OUT_OF_MEMORY"},
    {9, "TERR_UNKNOWN"},
    {10, "TERR_NOT_IMPLEMENTED"},
    {11, "TERR_SCANNER_HOME_FAILED"},
    {12, "TERR_SCANNER_COMMUNICATION_FAILED"},
    {13, "TERR_INVALID_TOOLKIT"},
    {14, "TERR_INVALID_PROPERTY"},
    {15, "TERR_SCANNER_END_OF_PAGE"},
    {16, "TERR_CANCEL_PRESSED"},
    {17, "TERR_SCANNER_LAMP_FAILED"},
    {18, "TERR_NET_SOCKET_BUSY"},
    {19, "TERR_THERMAL_FAN_FAILED"},
    {20, "TERR_BACKGROUND_COLOR_CHANGE_FAILED"},
    {21, "TERR_ROTATION_BYTES_EXCEEDED"},
    {100, "TERR_ADF_JAMMED"},
    {101, "TERR_ADF_EMPTY"},
    {102, "TERR_ADF_END_OF_PAGE"},
    {103, "TERR_ADF_HATCH_OPEN"},
    {104, "TERR_APF_JAMMED"},
    {105, "TERR_APF_GENERAL_ERROR"},
    {106, "DTERR_ADF_DUPLEX_PAGE_TOO_SHORT"},
    {107, "DTERR_ADF_DUPLEX_PAGE_TOO_LONG"},
    {108, "TERR_ADF_PICK_FAILED"},
    {109, "TERR_ADF_MPD"},
    {110, "TERR_ADF_MPD_SENSOR_FAILED"},
    {111, "TERR_ADF_INPUT_TRAY_FAILED"},
    {112, "TERR_ADF_INPUT_TRAY_OVERLOADED"},
    {130, "TERR_JAM_INPUT_TRAY"},
    {131, "TERR_JAM_OUTPUT_TRAY"},
    {132, "TERR_JAM_CLEANOUT"},
    {133, "TERR_JAM_DOOR1"},
    {134, "TERR_JAM_DOOR2"},
    {135, "TERR_JAM_DOOR3"},
    {136, "TERR_OPEN_DOOR1"},
    {137, "TERR_OPEN_DOOR2"},
    {138, "TERR_OPEN_DOOR3"},
    {139, "TERR_OPEN_INPUT_TRAY"},
    {140, "TERR_OPEN_ADF_PLATEN"},
    {120, "TERR_DIAG_NO_ADF"},
    {121, "TERR_DIAG_MOVE_FAILED"},
    {200, "TERR_STRINGTABLE_NO_RESDLL"},
    {201, "TERR_STRINGTABLE_NO_STRINGS"},
    {300, "TERR_XPA_LAMP_FAILED"},
    {320, "TERR_BACKING_NOT_REMOVED (TMA)"},
    {321, "TERR_TEMPLATE (TMA)"},
    {322, "TERR_UNPLUGGED (TMA)"},
    {323, "TERR_BUSY (TMA)"},
    {301, "TERR_XPA_ALIGN_FAILED"},
    {400, "TERR_RESERVE_BUSY"},
    {401, "TERR_RESERVE_FAILED"},
    {500, "TERR_SPF_NOT_SUPPORTED"},
    {600, "TERR_NO_DESTINATIONS"},
    {700, "TERR_IMPRINTER_NO_PAPER"},
    {701, "TERR_IMPRINTER_NO_CARTRIDGE"},
    {kErrorTableEnd, nullptr},
};

// The added 1 is the end row, which LookupErrorName needs in order to stop.
static_assert(sizeof(KestaErrorTable) / sizeof(KestaErrorTable[0]) == 38 + 1);
static_assert(sizeof(ErrorTable) / sizeof(ErrorTable[0]) == 62 + 1);

namespace {

constexpr char kIndent[] = "     ";
constexpr char kUndefined[] = "error string not defined";

struct CustomResult {
  DWORD code;
  char const* name;
};

// Kept apart from KestaErrorTable because the two sets reuse numbers: 0x8004000A is
// KESTA_E_ADF_JAMMED there and TAVRO_E_SNF_REDISCOVERY here. The range loop knows the array's
// size, so there is no end row.
constexpr CustomResult kCustomResults[] = {
    {0x80040000, "TAVRO_E_DEVICE_ABORT"},
    {0x8004000A, "TAVRO_E_SNF_REDISCOVERY"},
    {0x8004000B, "TAVRO_E_SNF_REDISCOVERY_NO_DEVICE"},
    {0x8004000C, "TAVRO_E_SNF_REDISCOVERY_NO_NETWORK_DATA"},
    {0x8004000D, "TAVRO_E_SNF_REDISCOVERY_MUTEX"},
    {0x8004000E, "TAVRO_E_SNF_REDISCOVERY_LIBRARY"},
    {0x8004000F, "TAVRO_E_SNF_REDISCOVERY_CCI"},
    {0x8004001E, "TAVRO_E_SCONF_REJECTED"},
    {0x8004001F, "TAVRO_E_SCONF_REDISCOVERY_BADNAME"},
    {0x80040020, "TAVRO_E_SCONF_SCL_ERROR"},
    {0x80040021, "TAVRO_E_SCONF_BUSY"},
    {0x80040032, "TAVRO_E_BDR_GENERAL"},
    {0x80040033, "TAVRO_E_BDR_JPEG"},
    {0x80040034, "TAVRO_E_BDR_REALIGNMENT"},
    {0x80040035, "TAVRO_E_BDR_IP"},
    {0x80040046, "TAVRO_E_LAMP_FLATBED"},
    {0x80040047, "TAVRO_E_LAMP_ADF"},
    {0x80040048, "TAVRO_E_LAMP_TMA"},
    {0x80040222, "TAVRO_E_SCONF_FIREWALL"},
};

// The local time in the C library's asctime form, without its line end.
void WriteAscTime(std::stringstream& s) {
  static char const* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  vxlog::LogLocalTime(&tm);
  char const* day = (tm.tm_wday >= 0 && tm.tm_wday < 7) ? kDays[tm.tm_wday] : "???";
  char const* month = (tm.tm_mon >= 0 && tm.tm_mon < 12) ? kMonths[tm.tm_mon] : "???";
  char buf[64];
  // The width in %3d supplies the blank after the month as well as the padding: tm_wday 3, tm_mon
  // 0, tm_mday 3, tm_year 124 and a time of 04:05:06 give "Wed Jan  3 04:05:06 2024".
  std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", day, month, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec, 1900 + tm.tm_year);
  s << buf;
}

void WriteIndent(std::stringstream& s, DWORD depth) {
  for (DWORD i = 0; i < depth; ++i) s << kIndent;
}

// Lowers the shared depth by one and returns the depth before. An exit
// without its entry (depth already 0) leaves it at 0.
DWORD LowerDepth() {
  DWORD d = g_dwIncrement.load(std::memory_order_relaxed);
  // A failed exchange reloads d with the current depth, so the next try computes its new value
  // from what another thread has just stored.
  while (!g_dwIncrement.compare_exchange_weak(d, d ? d - 1 : 0, std::memory_order_relaxed)) {
  }
  return d;
}

// Text longer than room - 1 characters is cut, and a null format gives an empty string. The buffer
// is on the heap because the tracers ask for 16384 bytes, and it is freed when the caller's
// pointer goes out of scope.
std::unique_ptr<char[]> FormatDetail(char const* format, va_list args, int room) {
  std::unique_ptr<char[]> buf(new char[static_cast<std::size_t>(room)]);
  std::vsnprintf(buf.get(), static_cast<std::size_t>(room), format ? format : "", args);
  return buf;
}

}  // namespace

char const* LookupErrorName(const ErrorTableEntry* table, DWORD code) {
  // The end test comes before the comparison, so looking up 0xFFFF itself gives null. The table
  // must contain the end row.
  for (; table->code != kErrorTableEnd; ++table) {
    if (table->code == code) return table->name;
  }
  return nullptr;
}

char const* CustomHRESULTName(LONG code) {
  for (const auto& r : kCustomResults) {
    if (r.code == static_cast<DWORD>(code)) return r.name;
  }
  return nullptr;
}

void LogCustomHRESULT(std::stringstream* stream, LONG code) {
  if (!stream) return;
  // A code without a name writes nothing, so the caller's line simply continues.
  if (char const* name = CustomHRESULTName(code)) *stream << " (" << name << ")";
}

// ---------------------------------------------------------------------------
// CKestaHRESULT

CKestaHRESULT::CKestaHRESULT(char const* name, LONG* deviceResult, DWORD level)
    : m_name(name ? name : ""), m_deviceResult(deviceResult), m_level(level) {
  // m_log is a member and is fully constructed before this body runs, so StartClock and LogEntry
  // can already use it. The name and the result pointer are stored as pointers; both have to stay
  // valid until the destructor has written the exit line.
  StartClock();
  LogEntry(nullptr);
}

CKestaHRESULT::CKestaHRESULT(char const* name, LONG* deviceResult, DWORD level, char const* format, ...)
    : m_name(name ? name : ""), m_deviceResult(deviceResult), m_level(level) {
  StartClock();
  // The detail is formatted only when the entry line will be written.
  if (!m_log.IsEnabled(m_level | LOG_CLASS_ORDINARY | LOG_DETAIL_TRACE)) {
    // LogEntry is still called when nothing will be written, because it also raises the depth that
    // LogExit lowers.
    LogEntry(nullptr);
    return;
  }
  va_list args;
  va_start(args, format);
  auto detail = FormatDetail(format, args, kDetailSize);
  va_end(args);
  LogEntry(detail.get());
}

// The destructor body runs before the members are destroyed, so m_log still exists while the exit
// line is written.
CKestaHRESULT::~CKestaHRESULT() { LogExit(); }

// Reading the clock is the largest part of a call traced with logging off,
// and the elapsed time only ever appears in a written line.
void CKestaHRESULT::StartClock() {
  // Asks whether the log can write at all, not whether the trace level is enabled: a failed
  // operation's exit line can pass the level test as an error although its entry line was filtered
  // out, and it needs a start tick too.
  m_timed = m_log.CanWrite();
  if (m_timed) m_startTick = vxlog::LogTickCount();
}

void CKestaHRESULT::LogEntry(char const* detail) {
  // Read before the increment below: an outermost call is written without indent and leaves the
  // depth at 1.
  DWORD depth = g_dwIncrement.load(std::memory_order_relaxed);
  if (std::stringstream* s = m_log.GetOutputStream(m_level | LOG_CLASS_ORDINARY | LOG_DETAIL_TRACE)) {
    WriteIndent(*s, depth);
    *s << "+++" << m_name;
    if (detail) {
      *s << "(" << detail << ") : ";
    } else {
      *s << " : ";
    }
    WriteAscTime(*s);
    *s << "\n" << '\0';
    // The log writes the text out and deletes the stream, so s must not be used after this.
    m_log.ReleaseOutputStream(s, 0);
  }
  g_dwIncrement.fetch_add(1, std::memory_order_relaxed);
}

void CKestaHRESULT::LogExit() {
  // Lowered before the level test, since the early return below would otherwise leave the depth
  // raised for good. The value returned is the one from before lowering.
  DWORD depth = LowerDepth();
  // Either a negative result or a non-zero device result puts the line in the error class, which
  // the log may let through when ordinary trace lines are filtered out.
  bool error = m_result < 0 || (m_deviceResult && *m_deviceResult != 0);
  DWORD level = m_level | (error ? LOG_CLASS_ERROR : LOG_CLASS_ORDINARY) | LOG_DETAIL_TRACE;
  std::stringstream* s = m_log.GetOutputStream(level);
  if (!s) return;
  // Zero when the log could not write at entry and was enabled since. The subtraction is unsigned,
  // so a tick counter that wraps still gives the right span: 0x10 - 0xFFFFFFF0 is 0x20, or 32 ms.
  DWORD elapsed = m_timed ? vxlog::LogTickCount() - m_startTick : 0;
  WriteIndent(*s, depth);
  *s << "---" << m_name << " : ";
  // Tests for non-zero, not negative: 0x00040001 gets this mark too, though by itself it does not
  // put the line in the error class.
  if (m_result != 0) *s << " ERROR:";
  *s << " Returned 0x" << std::hex << static_cast<DWORD>(m_result);
  if (m_deviceResult) {
    // The stream is still in hex mode here, so the value is printed in hex; std::dec is restored
    // only before the elapsed time.
    DWORD value = static_cast<DWORD>(*m_deviceResult);
    char const* name = LookupErrorName(KestaErrorTable, value);
    *s << ", KestaError=" << (name ? name : kUndefined) << " (" << value << ")";
  }
  *s << std::dec << ": Elapsed Time = " << elapsed << " MS" << "\n\n" << '\0';
  m_log.ReleaseOutputStream(s, 0);
}

// ---------------------------------------------------------------------------
// CHRESULT

CHRESULT::CHRESULT(char const* name, DWORD sessionId, DWORD* ioError, DWORD level)
    : m_name(name ? name : ""),
      m_sessionId(sessionId),
      m_ioError(ioError),
      m_level(level) {
  // StartClock comes first so that the time spent writing the entry line counts as part of the
  // operation.
  StartClock();
  LogEntry();
}

CHRESULT::CHRESULT(char const* name, DWORD sessionId, DWORD* ioError, DWORD level, char const* format, ...)
    : m_name(name ? name : ""),
      m_sessionId(sessionId),
      m_ioError(ioError),
      m_level(level) {
  StartClock();
  if (!theLog.IsEnabled(m_level | LOG_CLASS_ORDINARY | LOG_DETAIL_TRACE)) {
    // Skips the formatting but still raises the depth, as LogExit expects.
    LogEntry();
    return;
  }
  va_list args;
  va_start(args, format);
  auto detail = FormatDetail(format, args, kDetailSize);
  va_end(args);
  LogEntry(detail.get());
}

// LogExit is virtual, but a call from this destructor reaches CHRESULT's own version, not an
// override in a derived class. The same holds for LogEntry in the constructors.
CHRESULT::~CHRESULT() { LogExit(); }

void CHRESULT::StartClock() {
  m_timed = theLog.CanWrite();
  if (m_timed) m_startTick = vxlog::LogTickCount();
}

void CHRESULT::LogEntry() { LogEntry(nullptr); }

void CHRESULT::LogEntry(char const* detail) {
  DWORD depth = g_dwIncrement.load(std::memory_order_relaxed);
  if (std::stringstream* s = theLog.GetOutputStream(m_level | LOG_CLASS_ORDINARY | LOG_DETAIL_TRACE)) {
    WriteIndent(*s, depth);
    *s << "+++" << m_name;
    if (detail) {
      *s << "(" << detail << ") : ";
    } else {
      *s << " : ";
    }
    // A session id of 0 is left out of both lines. std::dec is restored because the hex mode would
    // otherwise stay on the stream.
    if (m_sessionId != 0) *s << "SessionID=0x" << std::hex << m_sessionId << std::dec << " : ";
    WriteAscTime(*s);
    *s << "\n" << '\0';
    theLog.ReleaseOutputStream(s, 0);
  }
  g_dwIncrement.fetch_add(1, std::memory_order_relaxed);
}

void CHRESULT::LogExit() {
  DWORD depth = LowerDepth();
  bool error = m_result < 0 || (m_ioError && *m_ioError != 0);
  DWORD level = m_level | (error ? LOG_CLASS_ERROR : LOG_CLASS_ORDINARY) | LOG_DETAIL_TRACE;
  std::stringstream* s = theLog.GetOutputStream(level);
  if (!s) return;
  // Read even when there is no start tick, since the tick itself is printed in the line.
  DWORD now = vxlog::LogTickCount();
  DWORD elapsed = m_timed ? now - m_startTick : 0;
  WriteIndent(*s, depth);
  *s << "---" << m_name << " : ";
  if (m_sessionId != 0) *s << "SessionID=0x" << std::hex << m_sessionId << std::dec << " : ";
  if (m_result != 0) *s << " ERROR:";
  *s << " Returned 0x" << std::hex << static_cast<DWORD>(m_result) << std::dec;
  if (m_ioError) {
    // The result's own name is added only when the caller supplied a status pointer. A result of
    // 0x80040046 with status 17 gives "Returned 0x80040046 (TAVRO_E_LAMP_FLATBED),
    // TavroError=TERR_SCANNER_LAMP_FAILED (11)", where 11 is 17 in hex.
    LogCustomHRESULT(s, m_result);
    DWORD value = *m_ioError;
    char const* name = LookupErrorName(ErrorTable, value);
    *s << ", TavroError=" << (name ? name : kUndefined) << " (" << std::hex << value << std::dec << ")";
  }
  *s << ": LogTick(ms): " << now << ", Elapsed: " << elapsed << "ms" << "\n\n" << '\0';
  theLog.ReleaseOutputStream(s, 0);
}

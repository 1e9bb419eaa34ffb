/*
 * Writes text files in the temporary root by two routes. Log lines, from the analysis log or a
 * DebugLog, are built as one string and handed to AppendToFile; WriteDCF holds a complete text and
 * goes through ReplaceFile. The variadic functions pass their arguments to the V forms, which
 * format into a stack buffer and end in BaseWriteLog. That function looks up its slot and
 * LogfileName at each call, so SetLogfile has to come first, whereas a DebugLog settles whether it
 * is on once, in its constructor.
 */
#include "Dravik/config/AnalysisLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/LogClock.h"
#include "VarnixExpress/foundation/Portability.h"
#include "platform/TempRoot.h"

char LogfileName[260] = {};

namespace {

bool AnalysisLogOn() { return cDataCollab::CoGetValue(AnalysisSlot::logEnabled) != 0; }

// Says once per path that a file in the way is not used.
void ReportRefused(const std::string& path, const char* why) {
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> lock(mutex);
  // The set is keyed by path alone, so a second refusal of the same path for another reason stays
  // silent too.
  if (told.insert(path).second) std::fprintf(stderr, "varnix: %s %s, not used\n", path.c_str(), why);
}

// Whether the open file is a regular file of ours.
bool IsOurRegularFile(int fd, const std::string& path) {
  struct stat st;
  // Asks about the open descriptor rather than the path, so the answer holds for the very file
  // that will be written even if the name is changed meanwhile.
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    ReportRefused(path, "is not a regular file");
    return false;
  }
  if (st.st_uid != geteuid()) {
    ReportRefused(path, "belongs to another user");
    return false;
  }
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write is no failure: if 60 of 100 bytes were taken, the next round offers the other
    // 40. A result of 0 ends the loop, which could otherwise spin.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Appends to `path`: an existing file is opened without following a link
// (and only used when it is a regular file of ours), a missing one is
// created exclusively, mode 0600.
void AppendToFile(const std::string& path, const std::string& data) {
  int fd = -1;
  // The second round serves a race: when the file is missing at the open but exists at the create
  // (EEXIST), another writer made it in between, and it is opened like an existing one.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    // O_NONBLOCK keeps the open from waiting for a reader when a pipe has this name.
    fd = vxplat::OpenNoFollow(path, O_WRONLY | O_APPEND | O_NONBLOCK);
    if (fd >= 0 || errno != ENOENT) break;
    fd = vxplat::CreateExclusiveFile(path);
    if (fd < 0 && errno != EEXIST) break;
    if (fd >= 0) {
      // Puts the new descriptor in append mode as well, so lines that others add meanwhile are not
      // overwritten.
      int flags = fcntl(fd, F_GETFL);
      if (flags >= 0) fcntl(fd, F_SETFL, flags | O_APPEND);
    }
  }
  if (fd < 0) {
    if (errno == ELOOP) ReportRefused(path, "is a symbolic link");
    return;
  }
  if (IsOurRegularFile(fd, path)) WriteAll(fd, data.data(), data.size());
  ::close(fd);
}

// Replaces `path` by a new private file holding `data`: written under a
// fresh name in the same folder and renamed over the target, so a link in
// its place is replaced, never followed.
void ReplaceFile(const std::string& path, const char* data, std::size_t size) {
  std::string temp = path + ".XXXXXX";
  // mkstemp writes the chosen name over the X's in `temp`, which the rename and unlink below rely
  // on.
  int fd = mkstemp(temp.data());
  if (fd < 0) return;
  bool ok = WriteAll(fd, data, size);
  // close can report a late write error; the rename is then skipped and the earlier file stays.
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

std::string LogPath() { return vxplat::TempRoot() + LogfileName; }

std::string TimeStamp() {
  std::tm local{};
  vxlog::LogLocalTime(&local);
  char stamp[64] = {};
  std::strftime(stamp, sizeof stamp, "%b %d,%Y %H:%M:%S", &local);
  return stamp;
}

// Taking the array by reference keeps `sizeof out` at 1024; with a plain pointer it would be the
// size of the pointer. A null format gives an empty text.
void FormatText(char (&out)[kAnalysisLogTextMax + 1], const char* format, va_list args) {
  out[0] = 0;
  if (format) std::vsnprintf(out, sizeof out, format, args);
}

}  // namespace

void SetLogfile(const char* name) {
  // Cleared before the checks, so a refused name switches the log off instead of leaving the
  // former file in use.
  LogfileName[0] = 0;
  if (!name || !*name) return;
  if (!vxplat::IsSafePathComponent(name) || std::strlen(name) >= sizeof LogfileName) {
    std::fprintf(stderr, "varnix: analysis log name \"%s\" refused\n", name);
    return;
  }
  std::snprintf(LogfileName, sizeof LogfileName, "%s", name);
}

void ClearLog() {
  if (!AnalysisLogOn() || !LogfileName[0]) return;
  ::unlink(LogPath().c_str());
}

void BaseWriteLog(bool plain, const char* text) {
  if (!AnalysisLogOn() || !LogfileName[0]) return;
  if (!text) text = "";
  std::string line = plain ? std::string(text) : TimeStamp() + "   " + text;
  line += '\n';
  AppendToFile(LogPath(), line);
}

// `args` is used up by the formatting; the caller may only va_end it afterwards.
void WriteLogFmtV(const char* format, va_list args) {
  char text[kAnalysisLogTextMax + 1];
  FormatText(text, format, args);
  BaseWriteLog(false, text);
}

void WriteLogFmtXV(const char* format, va_list args) {
  char text[kAnalysisLogTextMax + 1];
  FormatText(text, format, args);
  BaseWriteLog(true, text);
}

void WriteLogFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogFmtV(format, args);
  va_end(args);
}

void WriteLogFmtX(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogFmtXV(format, args);
  va_end(args);
}

void WriteLogInt(const char* text, std::int32_t value) {
  WriteLogFmt("%s    %d", text ? text : "", static_cast<int>(value));
}

bool MyAssert(bool condition, const char* text, const char* file, int line) {
  if (condition) return true;
  if (!text) text = "";
  if (!file) file = "";
  WriteLogFmt("ANALYSIS ASSERT -  %s  Line%d  >>  %s", file, line, text);
  // This output does not depend on slot 34, so a failed check can be shown while the log is off.
  if (GetRegistryDWord("ShowAssertion") != 0) {
    char shown[kAnalysisLogTextMax + 1];
    std::snprintf(shown, sizeof shown,
                  "ANALYSIS ASSERT - Details in %%Temp%%\\AnalysisLog.txt -  %s  Line%d  >>  %s", file, line,
                  text);
    OutputDebugString(shown);
  }
  return false;
}

void WriteDCF(int) {
  if (!AnalysisLogOn()) return;
  const char* text = cDataCollab::CoGetText(AnalysisSlot::dcfText);
  if (!text) return;
  const char* name = cDataCollab::CoGetValue(AnalysisSlot::logStyle) == 2 ? "_QuobelDCF.dcf" : "_AnalysisDCF.dcf";
  ReplaceFile(vxplat::TempRoot() + name, text, std::strlen(text));
}

// ---- DebugLog ----------------------------------------------------------------

DebugLog::DebugLog(const char* name, const char* file) : m_on(0), m_path{} {
  if (!name || !file) return;
  if (GetRegistryDWord("DebugLog") == 0 || GetRegistryDWord(name) == 0) return;
  if (!vxplat::IsSafePathComponent(file)) {
    std::fprintf(stderr, "varnix: debug log name \"%s\" refused\n", file);
    return;
  }
  const std::string path = vxplat::TempRoot() + file;
  // The zero needs a place too: 259 characters fit, 260 do not. m_on is set last, so each early
  // return leaves the log off.
  if (path.size() >= sizeof m_path) return;
  std::memcpy(m_path, path.c_str(), path.size() + 1);
  m_on = 1;
}

void DebugLog::ClearLog() {
  if (m_on) ::unlink(m_path);
}

void DebugLog::WriteLog(const char* text) {
  if (!m_on) return;
  std::string line = text ? text : "";
  line += '\n';
  AppendToFile(m_path, line);
}

void DebugLog::WriteLogFmt(const char* format, ...) {
  // Tested here as well as in WriteLog to spare the formatting when off.
  if (!m_on) return;
  char text[kAnalysisLogTextMax + 1];
  va_list args;
  va_start(args, format);
  FormatText(text, format, args);
  va_end(args);
  WriteLog(text);
}

// The analysis log and its companions.
//
// The analysis keeps one log file of its own in the temporary root, named by
// SetLogfile and written only while slot 34 of the analysis parameter table
// is non-zero. DebugLog objects write single-purpose files there, each
// switched on by the preference "DebugLog" together with a preference of its
// own. MyAssert records failed checks; WriteDCF dumps the configuration text
// in use (slot 77).
//
// Every file is opened and closed for each write. Files are never reached
// through a symbolic link; a file is created private (0600) and an existing
// one is used only when it is a regular file of the current user. Failures
// are not reported to the caller (the line is lost).
//
// Where the engine log (EngineLog.h) is in view too, its
// WriteLogFmt(category, level, format, ...) wins the overload for calls such
// as WriteLogFmt("%d %s", n, text). Analysis classes (derived from
// cDataCollab) call the log unqualified, which there always means the class's
// forms of these functions; other code that sees both headers calls
// cDataCollab::WriteLogFmt and the like.
#pragma once

#include <cstdarg>
#include <cstdint>

// The longest text a formatted line keeps.
inline constexpr int kAnalysisLogTextMax = 1023;

// The analysis log's file name inside the temporary root; empty until
// SetLogfile.
extern char LogfileName[260];

// Stores the log's file name. A name that is not one plain path component
// ([A-Za-z0-9._-], not "." or "..") leaves the log without a file.
void SetLogfile(const char* name);

// While slot 34 is non-zero, deletes the log file.
void ClearLog();

// While slot 34 is non-zero appends "<time stamp>   <text>" (time stamp
// "%b %d,%Y %H:%M:%S", local time) or, when `plain`, the text alone, and a
// line end.
void BaseWriteLog(bool plain, const char* text);
inline void WriteLog(const char* text) { BaseWriteLog(false, text); }
inline void WriteLogX(const char* text) { BaseWriteLog(true, text); }

// Format into at most 1023 characters, then write with (Fmt) or without (FmtX)
// the time stamp.
void WriteLogFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLogFmtX(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLogFmtV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void WriteLogFmtXV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// "<text>    <value>" with the time stamp.
void WriteLogInt(const char* text, std::int32_t value);

// True when `condition` holds. Otherwise logs
// "ANALYSIS ASSERT -  <file>  Line<line>  >>  <text>" and returns false;
// with the preference "ShowAssertion" set, the longer text for display is
// handed to the debug output as well.
bool MyAssert(bool condition, const char* text, const char* file, int line);

// While slot 34 is non-zero and slot 77 holds the configuration text, writes
// the text to "_QuobelDCF.dcf" (slot 22 equal to 2) or "_AnalysisDCF.dcf" in
// the temporary root, replacing an earlier file. The argument is not used.
void WriteDCF(int unused);

// A single-purpose debug file in the temporary root.
class DebugLog {
 public:
  static constexpr int kPathSize = 260;  // 259 characters and a zero

  // On when the preferences "DebugLog" and `name` are both non-zero; the
  // path is then the temporary root followed by `file`. A file name that is
  // not one plain path component, or a path too long, keeps the log off.
  DebugLog(const char* name, const char* file);

  // Deletes the file when on.
  void ClearLog();
  // Appends "<text>\n" when on.
  void WriteLog(const char* text);
  // Formats into at most 1023 characters, then WriteLog.
  void WriteLogFmt(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool IsOn() const { return m_on != 0; }
  const char* Path() const { return m_path; }

 private:
  std::int32_t m_on;
  char m_path[kPathSize];
};

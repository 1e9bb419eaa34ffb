// The process-wide scanner profile: the text of named calibration sections,
// chosen from the device's own data and the model's ".spf" file (the newest
// version wins, the device's at equal versions), and the section readers.
//
// Profile text: lines end at LF or CR, a line is at most 512 characters (a
// longer one continues as the next line), lines starting with "//" or "#"
// are comments. A section starts with a line whose first token is its key;
// its numbers follow on the next lines, separated by blanks, commas, tabs and
// line ends. A raw block is a line holding just its key, the text, and a line
// holding "/" and the key, each line ended by CR LF.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "VarnixExpress/foundation/WinTypes.h"

class CLog;
struct _SCAN_DEV_INFO;

class CScannerProfile {
 public:
  static constexpr int kBaseNameSize = 260;  // 259 characters and a zero
  static constexpr int kLineSize = 513;      // 512 characters and a zero
  static constexpr int kMaxSteps = 10000;

  // The one instance. The first call keeps the base name and builds the
  // instance; later calls return it whatever they pass, until SelfDestruct.
  static CScannerProfile* Instance(const char* baseName, _SCAN_DEV_INFO* devInfo,
                                   const wchar_t* devicePath, const unsigned char* deviceData,
                                   DWORD deviceSize);
  // Deletes the instance and forgets the base name.
  static void SelfDestruct();

  // SEAM(support folder): the device bundle connection tells the profile
  // where the model's ".spf" files are (its Contents/Resources folder). With
  // no folder set the file source is skipped.
  static void SetSupportFolder(const std::string& folder);
  static std::string SupportFolder();

  virtual ~CScannerProfile();

  // Reads `count` numbers of section `key` (or key "_" variant when the
  // variant is not empty) from the instance's text; 1 when all were read.
  int ParseScannerProfile(const char* key, const char* variant, double* out,
                          unsigned short count);
  // The same over any text, scanning it from the start.
  static int ParseScannerProfile(const char* key, const char* variant, double* out,
                                 unsigned short count, const char* text);
  // Reads `count` numbers from the lines after the reader's position.
  static int GetTheMatrix(double* out, const char* delimiters, unsigned short count,
                          const char* text);
  // Copies the raw block `key` (cut to outSize - 1 bytes, always
  // zero-terminated) and gives its length; 1 on success.
  int ParseScannerProfileRaw(const char* key, char* out, DWORD outSize, DWORD* length);
  static int ParseScannerProfileRaw(const char* key, char* out, DWORD outSize, DWORD* length,
                                    const char* text);

  // The shared line reader: n of -1 resets the position to the start of
  // text; otherwise reads the next line (at most n - 1 characters, the line
  // end kept) into buf, or returns null at the end of the text.
  static char* sgets(char* buf, int n, const char* text);

  // The chosen text (null when no source had data) and its version.
  const char* Text() const { return m_text.get(); }
  double Version() const { return m_version; }
  std::size_t TextSize() const { return m_textSize; }

 private:
  CScannerProfile(const char* baseName, const unsigned char* deviceData, DWORD deviceSize);
  void Choose(const char* baseName, const unsigned char* deviceData, DWORD deviceSize);
  void DumpText(const char* fileName, const char* text);
  void BuildIndex();

  std::unique_ptr<char[]> m_text;
  std::size_t m_textSize = 0;
  double m_version = -1.0;
  std::unique_ptr<CLog> m_log;
  // First-token -> reader position after the first line starting with it,
  // built once: every section lookup then starts where a scan from the top
  // would have found it.
  std::unordered_map<std::string, std::size_t> m_index;
  bool m_indexed = false;
};

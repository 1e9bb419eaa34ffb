// One candidate source of a scanner profile text: the device's own data, a
// compressed ".spf" file, or the library source (never implemented, always
// empty).
#pragma once

#include <string>

#include "VarnixExpress/foundation/WinTypes.h"

class CSPFSrc {
 public:
  CSPFSrc() = default;
  virtual ~CSPFSrc();
  CSPFSrc(const CSPFSrc&) = delete;
  CSPFSrc& operator=(const CSPFSrc&) = delete;

  // Opens the file (never following a symlink) and decodes it; keeps the
  // text when the decoded size is not 0. 1 when the file opened, else 0.
  int LoadFromFile(std::string path);
  // Keeps a zero-terminated copy of plain text (encoded 0); 1 on success, 0
  // for a null buffer, a negative size or encoded data.
  int LoadFromBuffer(const char* data, LONG size, int encoded);
  int HuffParse(const char*, LONG) { return 0; }
  int LoadFromDLL(std::string, std::string) { return 0; }

  // Text length + 1, or 0 when empty.
  LONG Size() const;
  // Copies min(n, Size()) bytes; 1 on success, 0 when either side is null.
  int CopyDataTo(char* dst, LONG n) const;
  // The number of section "VERSION"; 0.0 when the text is empty or has none.
  double Version();

  const char* Text() const { return m_text; }

 private:
  void Reset();

  char* m_text = nullptr;
  double m_version = -1.0;
};

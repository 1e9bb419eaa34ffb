// A file-name value: the name as a wide string, and a copy of it in 16-bit
// characters for the host side (each character cut to 16 bits, at most 254
// of them and a terminating 0).
//
// The wide name is kept whole, however long: a path cut short would name
// another file. Only the 16-bit copy is limited.
#pragma once

#include <string>

#include "VarnixExpress/foundation/CString.h"

class TfileName {
 public:
  static constexpr int kCharNameSize = 255;  // 16-bit units, terminator included

  // Empty, or from a wide text: the constructors set the wide name only.
  TfileName();
  TfileName(const wchar_t* name);
  TfileName(const CStringW& name);
  // Copies the wide name and the whole 16-bit array.
  TfileName(const TfileName& other);
  TfileName& operator=(const TfileName& other);
  // Sets the wide name and refreshes the 16-bit copy.
  TfileName& operator=(const wchar_t* name);
  TfileName& operator=(const CStringW& name);

  // Refreshes the 16-bit copy from the wide name and returns it.
  unsigned short* charName();
  // The 16-bit copy as it stands (not refreshed).
  const unsigned short* charNameCopy() const { return m_charName; }

  const std::wstring& name() const { return m_name; }
  const wchar_t* c_str() const { return m_name.c_str(); }
  bool empty() const { return m_name.empty(); }
  // The name in narrow (UTF-8) form, as files are opened and removed.
  std::string narrow() const;

 private:
  std::wstring m_name;
  unsigned short m_charName[kCharNameSize];
};

namespace vxstore {

// The UTF-8 form of a wide text; characters without one become '?'.
std::string narrowText(const wchar_t* text);
std::string narrowText(const std::wstring& text);
// The wide form of a UTF-8 text; a byte that starts no character becomes
// U+FFFD.
std::wstring widenText(const std::string& text);

}  // namespace vxstore

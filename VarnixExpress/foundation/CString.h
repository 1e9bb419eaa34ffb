// Fixed-buffer strings: `CString` (narrow) and `CStringW` (wide, 32-bit
// characters). Each owns one buffer of 256 characters (255 and the
// terminator); every operation that would write beyond it stops at the
// capacity and keeps the terminator. Copies are independent.
//
// The buffer pointer is the only member, so the address of a string can be
// read as the address of its character pointer (the bus hands strings on
// that way).
#pragma once

#include <cstdarg>

// The storage and editing shared by both widths; `Self` is the string class
// built on it, so that Left and Right answer that class.
template <typename Ch, typename Self>
class TFixedString {
 public:
  static constexpr int kCapacity = 256;

  TFixedString();
  TFixedString(const TFixedString& other);
  TFixedString& operator=(const TFixedString& other);
  ~TFixedString();

  void Assign(const Ch* text);
  void Assign(const Self& other);
  void Assign(Ch c);
  void Assign(const void* text, int n);
  void Append(const Ch* text);
  void Append(const Self& other);
  void Append(Ch c);
  void Append(const void* text, int n);

  Self Left(int n) const;
  Self Right(int n) const;

  int GetLength() const;
  const Ch* GetString() const { return m_pszData; }
  Ch* GetBuffer() { return m_pszData; }
  operator const Ch*() const { return m_pszData; }

 protected:
  Ch* m_pszData;
};

class CString : public TFixedString<char, CString> {
 public:
  CString() = default;
  CString(char* text);
  CString(const char* text);
  CString(const unsigned char* text);
  CString(const CString& other) = default;
  CString(char c, int n);
  CString& operator=(const CString& other) = default;
  CString& operator=(const char* text);

  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
};

class CStringW : public TFixedString<wchar_t, CStringW> {
 public:
  CStringW() = default;
  CStringW(const wchar_t* text);
  CStringW(const unsigned int* text);
  // The narrow (UTF-8) text widened, at most 255 characters.
  CStringW(const char* text);
  CStringW(const CStringW& other) = default;
  CStringW(wchar_t c, int n);
  CStringW& operator=(const CStringW& other) = default;
  CStringW& operator=(const wchar_t* text);

  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, va_list args);
};

static_assert(sizeof(CString) == sizeof(char*));
static_assert(sizeof(CStringW) == sizeof(wchar_t*));

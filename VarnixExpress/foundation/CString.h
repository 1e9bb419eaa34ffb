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

class CString {
 public:
  static constexpr int kCapacity = 256;

  CString();
  CString(char* text);
  CString(const char* text);
  CString(const unsigned char* text);
  CString(const CString& other);
  CString(char c, int n);
  CString& operator=(const CString& other);
  CString& operator=(const char* text);
  ~CString();

  void Assign(const char* text);
  void Assign(const CString& other);
  void Assign(char c);
  void Assign(const void* text, int n);
  void Append(const char* text);
  void Append(const CString& other);
  void Append(char c);
  void Append(const void* text, int n);
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);

  CString Left(int n) const;
  CString Right(int n) const;

  int GetLength() const;
  const char* GetString() const { return m_pszData; }
  char* GetBuffer() { return m_pszData; }
  operator const char*() const { return m_pszData; }

 private:
  char* m_pszData;
};

class CStringW {
 public:
  static constexpr int kCapacity = 256;

  CStringW();
  CStringW(const wchar_t* text);
  CStringW(const unsigned int* text);
  // The narrow (UTF-8) text widened, at most 255 characters.
  CStringW(const char* text);
  CStringW(const CStringW& other);
  CStringW(wchar_t c, int n);
  CStringW& operator=(const CStringW& other);
  CStringW& operator=(const wchar_t* text);
  ~CStringW();

  void Assign(const wchar_t* text);
  void Assign(const CStringW& other);
  void Assign(wchar_t c);
  void Assign(const void* text, int n);
  void Append(const wchar_t* text);
  void Append(const CStringW& other);
  void Append(wchar_t c);
  void Append(const void* text, int n);
  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, va_list args);

  CStringW Left(int n) const;
  CStringW Right(int n) const;

  int GetLength() const;
  const wchar_t* GetString() const { return m_pszData; }
  wchar_t* GetBuffer() { return m_pszData; }
  operator const wchar_t*() const { return m_pszData; }

 private:
  wchar_t* m_pszData;
};

static_assert(sizeof(CString) == sizeof(char*));
static_assert(sizeof(CStringW) == sizeof(wchar_t*));

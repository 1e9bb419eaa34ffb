#include "VarnixExpress/foundation/CString.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "VarnixExpress/foundation/Portability.h"

namespace {

// Copies at most `n` characters of `src` (stopping at its terminator) to
// the end of the text in `buf`, within the capacity.
template <typename Ch>
void AppendChars(Ch* buf, int capacity, const Ch* src, int n) {
  if (!src || n <= 0) return;
  int len = 0;
  while (buf[len]) ++len;
  int i = 0;
  while (i < n && src[i] && len < capacity - 1) buf[len++] = src[i++];
  buf[len] = 0;
}

template <typename Ch>
int Length(const Ch* buf) {
  int n = 0;
  while (buf[n]) ++n;
  return n;
}

constexpr int kAll = 0x7FFFFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// CString

CString::CString() : m_pszData(new char[kCapacity]()) {}
CString::CString(char* text) : CString(static_cast<const char*>(text)) {}
CString::CString(const char* text) : CString() { Append(text); }
CString::CString(const unsigned char* text) : CString(reinterpret_cast<const char*>(text)) {}
CString::CString(const CString& other) : CString() { Assign(other); }

CString::CString(char c, int n) : CString() {
  for (int i = 0; i < n && i < kCapacity - 1; ++i) m_pszData[i] = c;
}

CString& CString::operator=(const CString& other) {
  Assign(other);
  return *this;
}

CString& CString::operator=(const char* text) {
  Assign(text);
  return *this;
}

CString::~CString() { delete[] m_pszData; }

void CString::Assign(const char* text) {
  if (text == m_pszData) return;
  m_pszData[0] = 0;
  Append(text);
}

void CString::Assign(const CString& other) { Assign(other.m_pszData); }

void CString::Assign(char c) {
  m_pszData[0] = c;
  m_pszData[1] = 0;
}

void CString::Assign(const void* text, int n) {
  if (text == m_pszData) {
    if (n >= 0 && n < kCapacity) m_pszData[n] = 0;
    return;
  }
  m_pszData[0] = 0;
  Append(text, n);
}

void CString::Append(const char* text) {
  if (text == m_pszData) {
    CString copy(*this);
    AppendChars(m_pszData, kCapacity, copy.m_pszData, kAll);
    return;
  }
  AppendChars(m_pszData, kCapacity, text, kAll);
}

void CString::Append(const CString& other) { Append(other.m_pszData); }

void CString::Append(char c) { AppendChars(m_pszData, kCapacity, &c, 1); }

void CString::Append(const void* text, int n) {
  if (text == m_pszData) {
    CString copy(*this);
    AppendChars(m_pszData, kCapacity, copy.m_pszData, n);
    return;
  }
  AppendChars(m_pszData, kCapacity, static_cast<const char*>(text), n);
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
  // Format into a scratch buffer: the arguments may be this string itself.
  char out[kCapacity];
  if (!format || std::vsnprintf(out, sizeof out, format, args) < 0) out[0] = 0;
  std::memcpy(m_pszData, out, sizeof out);
  m_pszData[kCapacity - 1] = 0;
}

CString CString::Left(int n) const {
  CString r;
  if (n > 0) r.Assign(m_pszData, n);
  return r;
}

CString CString::Right(int n) const {
  CString r;
  int len = GetLength();
  if (n >= len) {
    r.Assign(*this);
  } else if (n > 0) {
    r.Assign(m_pszData + (len - n));
  }
  return r;
}

int CString::GetLength() const { return Length(m_pszData); }

// ---------------------------------------------------------------------------
// CStringW

CStringW::CStringW() : m_pszData(new wchar_t[kCapacity]()) {}
CStringW::CStringW(const wchar_t* text) : CStringW() { Append(text); }

CStringW::CStringW(const unsigned int* text) : CStringW() {
  static_assert(sizeof(unsigned int) == sizeof(wchar_t));
  if (!text) return;
  int i = 0;
  for (; text[i] && i < kCapacity - 1; ++i) m_pszData[i] = static_cast<wchar_t>(text[i]);
  m_pszData[i] = 0;
}

CStringW::CStringW(const char* text) : CStringW() {
  if (text) Append(A2W(text));
}

CStringW::CStringW(const CStringW& other) : CStringW() { Assign(other); }

CStringW::CStringW(wchar_t c, int n) : CStringW() {
  for (int i = 0; i < n && i < kCapacity - 1; ++i) m_pszData[i] = c;
}

CStringW& CStringW::operator=(const CStringW& other) {
  Assign(other);
  return *this;
}

CStringW& CStringW::operator=(const wchar_t* text) {
  Assign(text);
  return *this;
}

CStringW::~CStringW() { delete[] m_pszData; }

void CStringW::Assign(const wchar_t* text) {
  if (text == m_pszData) return;
  m_pszData[0] = 0;
  Append(text);
}

void CStringW::Assign(const CStringW& other) { Assign(other.m_pszData); }

void CStringW::Assign(wchar_t c) {
  m_pszData[0] = c;
  m_pszData[1] = 0;
}

void CStringW::Assign(const void* text, int n) {
  if (text == m_pszData) {
    if (n >= 0 && n < kCapacity) m_pszData[n] = 0;
    return;
  }
  m_pszData[0] = 0;
  Append(text, n);
}

void CStringW::Append(const wchar_t* text) {
  if (text == m_pszData) {
    CStringW copy(*this);
    AppendChars(m_pszData, kCapacity, copy.m_pszData, kAll);
    return;
  }
  AppendChars(m_pszData, kCapacity, text, kAll);
}

void CStringW::Append(const CStringW& other) { Append(other.m_pszData); }

void CStringW::Append(wchar_t c) { AppendChars(m_pszData, kCapacity, &c, 1); }

void CStringW::Append(const void* text, int n) {
  if (text == m_pszData) {
    CStringW copy(*this);
    AppendChars(m_pszData, kCapacity, copy.m_pszData, n);
    return;
  }
  AppendChars(m_pszData, kCapacity, static_cast<const wchar_t*>(text), n);
}

void CStringW::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CStringW::FormatV(const wchar_t* format, va_list args) {
  // vswprintf fails outright (rather than cutting) when the result does not
  // fit, so format into a growing scratch buffer and keep the first 255.
  std::vector<wchar_t> out;
  bool done = false;
  if (format) {
    for (std::size_t room = kCapacity; room <= (1u << 20) && !done; room *= 4) {
      out.assign(room, 0);
      va_list copy;
      va_copy(copy, args);
      int n = std::vswprintf(out.data(), room, format, copy);
      va_end(copy);
      done = n >= 0;
    }
  }
  m_pszData[0] = 0;
  if (done) AppendChars(m_pszData, kCapacity, out.data(), kAll);
}

CStringW CStringW::Left(int n) const {
  CStringW r;
  if (n > 0) r.Assign(m_pszData, n);
  return r;
}

CStringW CStringW::Right(int n) const {
  CStringW r;
  int len = GetLength();
  if (n >= len) {
    r.Assign(*this);
  } else if (n > 0) {
    r.Assign(m_pszData + (len - n));
  }
  return r;
}

int CStringW::GetLength() const { return Length(m_pszData); }

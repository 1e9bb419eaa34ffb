/*
 * Implements the fixed-capacity strings of both widths on one shared template. Assigning text
 * empties the buffer and then appends, and appending goes through AppendChars, which finds the end
 * of the present text and copies until the source, the count or the room runs out. Text that does
 * not fit is cut without any report to the caller.
 */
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
  // With 250 characters held, an append of 10 copies 5 and stops at index 255, which is kept for
  // the terminator.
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
// Shared storage and editing

template <typename Ch, typename Self>
TFixedString<Ch, Self>::TFixedString() : m_pszData(new Ch[kCapacity]()) {}

// Delegates first, so the copy owns a zeroed buffer of its own before Assign fills it; a shared
// pointer would be deleted twice.
template <typename Ch, typename Self>
TFixedString<Ch, Self>::TFixedString(const TFixedString& other) : TFixedString() {
  Assign(other.m_pszData);
}

template <typename Ch, typename Self>
TFixedString<Ch, Self>& TFixedString<Ch, Self>::operator=(const TFixedString& other) {
  Assign(other.m_pszData);
  return *this;
}

template <typename Ch, typename Self>
TFixedString<Ch, Self>::~TFixedString() {
  delete[] m_pszData;
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Assign(const Ch* text) {
  // Emptying the buffer would lose the text when it is its own source.
  if (text == m_pszData) return;
  m_pszData[0] = 0;
  Append(text);
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Assign(const Self& other) {
  Assign(other.m_pszData);
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Assign(Ch c) {
  m_pszData[0] = c;
  m_pszData[1] = 0;
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Assign(const void* text, int n) {
  // Own text with a count is cut in place: 3 on "abcde" leaves "abc". A negative count changes
  // nothing here but gives an empty string from another source.
  if (text == m_pszData) {
    if (n >= 0 && n < kCapacity) m_pszData[n] = 0;
    return;
  }
  m_pszData[0] = 0;
  Append(text, n);
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Append(const Ch* text) {
  Append(static_cast<const void*>(text), kAll);
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Append(const Self& other) {
  Append(other.m_pszData);
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Append(Ch c) {
  AppendChars(m_pszData, kCapacity, &c, 1);
}

template <typename Ch, typename Self>
void TFixedString<Ch, Self>::Append(const void* text, int n) {
  if (text == m_pszData) {
    // Appending a string to itself reads a copy.
    TFixedString copy(*this);
    // Read directly, the first character copied would overwrite the terminator that ends the
    // source, and the text would repeat until n or the capacity stopped it.
    AppendChars(m_pszData, kCapacity, copy.m_pszData, n);
    return;
  }
  // n counts characters, not bytes: 3 takes 12 bytes of wide text.
  AppendChars(m_pszData, kCapacity, static_cast<const Ch*>(text), n);
}

template <typename Ch, typename Self>
Self TFixedString<Ch, Self>::Left(int n) const {
  Self r;
  if (n > 0) r.Assign(m_pszData, n);
  return r;
}

template <typename Ch, typename Self>
Self TFixedString<Ch, Self>::Right(int n) const {
  Self r;
  int len = GetLength();
  if (n >= len) {
    r.Assign(m_pszData);
  } else if (n > 0) {
    // For "scan.tif" and n = 3 the length is 8, so the copy starts at index 5 and gives "tif".
    r.Assign(m_pszData + (len - n));
  }
  return r;
}

template <typename Ch, typename Self>
int TFixedString<Ch, Self>::GetLength() const {
  return Length(m_pszData);
}

// The members are defined only here, so other source files link to these two instantiations;
// another character type needs its own line.
template class TFixedString<char, CString>;
template class TFixedString<wchar_t, CStringW>;

// ---------------------------------------------------------------------------
// CString

CString::CString(char* text) : CString(static_cast<const char*>(text)) {}
CString::CString(const char* text) { Append(text); }
CString::CString(const unsigned char* text) : CString(reinterpret_cast<const char*>(text)) {}

CString::CString(char c, int n) {
  // No terminator is written: the zero-filled buffer supplies it, and index 255 is left alone.
  for (int i = 0; i < n && i < kCapacity - 1; ++i) m_pszData[i] = c;
}

CString& CString::operator=(const char* text) {
  Assign(text);
  return *this;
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
  // Too long a result is cut to 255 characters; a null format or an error gives an empty string.
  if (!format || std::vsnprintf(out, sizeof out, format, args) < 0) out[0] = 0;
  std::memcpy(m_pszData, out, sizeof out);
  m_pszData[kCapacity - 1] = 0;
}

// ---------------------------------------------------------------------------
// CStringW

CStringW::CStringW(const wchar_t* text) { Append(text); }

CStringW::CStringW(const unsigned int* text) {
  static_assert(sizeof(unsigned int) == sizeof(wchar_t));
  if (!text) return;
  int i = 0;
  for (; text[i] && i < kCapacity - 1; ++i) m_pszData[i] = static_cast<wchar_t>(text[i]);
  m_pszData[i] = 0;
}

CStringW::CStringW(const char* text) {
  if (text) Append(A2W(text));
}

CStringW::CStringW(wchar_t c, int n) {
  for (int i = 0; i < n && i < kCapacity - 1; ++i) m_pszData[i] = c;
}

CStringW& CStringW::operator=(const wchar_t* text) {
  Assign(text);
  return *this;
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
    // Tries 256, 1024 and so on up to 1048576 characters; a result that still fails, for its
    // length or a character that cannot be converted, leaves the string empty.
    for (std::size_t room = kCapacity; room <= (1u << 20) && !done; room *= 4) {
      out.assign(room, 0);
      va_list copy;
      // A formatting call uses up its va_list, so each try gets a fresh copy.
      va_copy(copy, args);
      int n = std::vswprintf(out.data(), room, format, copy);
      va_end(copy);
      done = n >= 0;
    }
  }
  // Emptied only now, since the arguments may point into this string.
  m_pszData[0] = 0;
  if (done) AppendChars(m_pszData, kCapacity, out.data(), kAll);
}


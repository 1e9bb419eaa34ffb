/*
 * Converts file names between wide text, UTF-8 and a fixed array of 16-bit units. The wide string
 * is the authority: charName() derives the 16-bit array from it, and narrow() encodes it afresh at
 * each call. Both text converters put a replacement character where they cannot convert and go on,
 * so neither reports a failure.
 */
#include "VarnixExpress/store/TfileName.h"

#include <cstdint>
#include <cstring>

TfileName::TfileName() : m_charName{} {}

// A null pointer becomes an empty name, since a std::wstring must not be built from null.
TfileName::TfileName(const wchar_t* name) : m_name(name ? name : L""), m_charName{} {}

TfileName::TfileName(const CStringW& name) : m_name(name.GetString() ? name.GetString() : L""), m_charName{} {}

TfileName::TfileName(const TfileName& other) : m_name(other.m_name) {
  std::memcpy(m_charName, other.m_charName, sizeof m_charName);
}

TfileName& TfileName::operator=(const TfileName& other) {
  if (this != &other) {
    m_name = other.m_name;
    std::memcpy(m_charName, other.m_charName, sizeof m_charName);
  }
  return *this;
}

TfileName& TfileName::operator=(const wchar_t* name) {
  m_name = name ? name : L"";
  charName();
  return *this;
}

TfileName& TfileName::operator=(const CStringW& name) { return *this = name.GetString(); }

unsigned short* TfileName::charName() {
  std::size_t n = 0;
  for (; n < m_name.size() && n + 1 < static_cast<std::size_t>(kCharNameSize); ++n)
    m_charName[n] = static_cast<unsigned short>(static_cast<std::uint32_t>(m_name[n]) & 0xFFFFu);
  // A 300-character name gives its first 254 units and one zero. Clearing the whole remainder also
  // removes the tail of a longer earlier name.
  std::memset(m_charName + n, 0, (kCharNameSize - n) * sizeof m_charName[0]);
  return m_charName;
}

std::string TfileName::narrow() const { return vxstore::narrowText(m_name); }

namespace vxstore {

std::string narrowText(const wchar_t* text) { return text ? narrowText(std::wstring(text)) : std::string(); }

std::string narrowText(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Surrogates have no UTF-8 form of their own, so each half of a pair gives its own '?'.
      if (c >= 0xD800 && c <= 0xDFFF) {
        out += '?';
        continue;
      }
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += '?';
    }
  }
  return out;
}

std::wstring widenText(const std::string& text) {
  std::wstring out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    int more = 0;
    std::uint32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3;
      c = b & 0x07;
    } else {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    // All continuation bytes must lie inside the text. E2 82 AC has two of them, and c grows from
    // 0x02 to 0x82 to 0x20AC.
    bool ok = i + static_cast<std::size_t>(more) < n;
    for (int k = 1; ok && k <= more; ++k) {
      const unsigned char t = s[i + k];
      if ((t & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (t & 0x3F);
    }
    // The smallest value each length may carry: C0 80 would decode to 0, below 0x80, and is
    // refused.
    static const std::uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c < kMin[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<wchar_t>(0xFFFD);
      // Steps over one byte only, so a character right behind a broken sequence is still read: C3
      // 41 gives U+FFFD, then 'A'.
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(more) + 1;
  }
  return out;
}

}  // namespace vxstore

/*
 * Turns bytes of one 8-bit encoding into UTF-8, checks UTF-8, and rewrites text for showing on a
 * terminal. Decoding goes through a 128-entry table and a small encoder. Checking and escaping
 * both walk the text with Utf8CharAt, which alone decides what a well-formed character is. Nothing
 * here keeps state between calls.
 */
#include "platform/TextEncoding.h"

#include <cstddef>
#include <cstdint>

namespace vxplat {
namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::uint16_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Writes one, two or three bytes, enough for the 16-bit values of kHighHalf; there is no four-byte
// branch, so `cp` must stay below 0x10000. 0x20AC, for instance, gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string ClassicEncodingToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // A plain char may be signed; made unsigned first, the byte gives a table index within 0 to
    // 127.
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b < 0x80 ? b : kHighHalf[b - 0x80]);
  }
  return out;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
std::size_t Utf8CharAt(std::string_view s, std::size_t at, unsigned* code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // `at` must lie inside the text, as this byte is read without a check. It alone sets the length:
  // a continuation byte (0x80 to 0xBF) fits no pattern and gives 0.
  const unsigned b = byte(at);
  const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  // The mask drops the length bits of the lead byte: 0x1F is left for two bytes, 0x0F for three,
  // 0x07 for four.
  unsigned c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, but two bytes need at least 0x80, so it is refused; ED A0 80 would be the
  // surrogate 0xD800. `*code` is written only on success.
  if (c < kLeast[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  *code = c;
  return n;
}

bool IsUtf8(std::string_view text) {
  unsigned code = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharAt(text, i, &code);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

// Characters that change the order or the lines of what a terminal shows
// after them: the bidirectional marks, embeddings, overrides and isolates,
// the line and paragraph separators, and the byte-order mark.
bool reorders(unsigned c) {
  // All of these lie below 0x10000, so TerminalText can write them with four hex digits.
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

}  // namespace

std::string TerminalText(std::string_view text, bool backslashes, std::size_t most) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    // Tested while text is still left, so exactly `most` characters get no dots: with 3, "abc"
    // stays and "abcd" becomes "abc...". Characters read are counted, not the length of their
    // escapes.
    if (characters == most) return shown + "...";
    unsigned code = 0;
    const std::size_t n = Utf8CharAt(text, at, &code);
    if (n == 0) {
      // Only one byte is passed over, so a well-formed character right after it is still
      // recognised.
      const auto b = static_cast<unsigned char>(text[at++]);
      shown += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
      continue;
    }
    if ((code >= 0x80 && code < 0xA0) || reorders(code)) {
      shown += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) shown += kHex[(code >> shift) & 15];
    } else if (code < 0x20 || code == 0x7F) {
      switch (code) {
        case '\a': shown += "\\a"; break;
        case '\b': shown += "\\b"; break;
        case '\t': shown += "\\t"; break;
        case '\n': shown += "\\n"; break;
        case '\v': shown += "\\v"; break;
        case '\f': shown += "\\f"; break;
        case '\r': shown += "\\r"; break;
        default: shown += std::string("\\x") + kHex[code >> 4] + kHex[code & 15];
      }
    } else if (code == '\\' && backslashes) {
      shown += "\\\\";
    } else {
      shown.append(text, at, n);
    }
    at += n;
  }
  return shown;
}

}  // namespace vxplat

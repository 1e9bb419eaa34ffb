#include "framework/support/CharCodeUtils.h"

#include <cmath>
#include <cstdio>

#include "platform/TextEncoding.h"

int xtod(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string CharCodeUtils::stringFromFourCharCode(std::uint32_t code) {
  const char bytes[4] = {static_cast<char>((code >> 24) & 0xFF), static_cast<char>((code >> 16) & 0xFF),
                         static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
  return vxplat::ClassicEncodingToUtf8(std::string_view(bytes, 4));
}

std::uint32_t CharCodeUtils::fourCharCodeFromString(std::string_view text) {
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    code |= byte << (24 - 8 * i);
  }
  return code;
}

std::string CharCodeUtils::stringFromHexIntAsFourCharCode(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
  return text;
}

std::uint32_t CharCodeUtils::fourCharCodeFromHexIntAsFourCharCode(std::uint16_t value) {
  return fourCharCodeFromString(stringFromHexIntAsFourCharCode(value));
}

std::uint16_t CharCodeUtils::unsignedFromFourCharCode(std::uint32_t code) {
  // The code's bytes are scanned as they stand: every byte from 0x80 is a
  // character that is not a digit, except 0xCA, the no-break space, which is
  // white space like the ASCII ones.
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>((code >> (24 - 8 * i)) & 0xFF);
  auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xCA; };
  std::size_t i = 0;
  while (i < 4 && isSpace(bytes[i])) ++i;
  std::size_t digitsFrom = i;
  // "0x" counts only when a digit follows; alone, its "0" is the number.
  if (i + 2 < 4 && bytes[i] == '0' && (bytes[i + 1] == 'x' || bytes[i + 1] == 'X') && xtod(bytes[i + 2]) >= 0)
    digitsFrom = i + 2;
  std::uint32_t value = 0;
  std::size_t read = 0;
  for (std::size_t k = digitsFrom; k < 4 && xtod(bytes[k]) >= 0; ++k, ++read)
    value = (value << 4) | static_cast<std::uint32_t>(xtod(bytes[k]));
  return read == 0 ? 0 : static_cast<std::uint16_t>(value & 0xFFFF);
}

std::uint16_t CharCodeUtils::unsignedFromHexString(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  const std::size_t n = text.size();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const int digit = xtod(static_cast<unsigned char>(text[i]));
    if (digit < 0) return 0;
    // A zero digit adds nothing; skipping it also keeps 0 x infinity (a
    // power of 16 past the double range) out of the sum.
    if (digit == 0) continue;
    sum += digit * std::pow(16.0, static_cast<double>(n - 1 - i));
  }
  const std::uint32_t accumulator = sum >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
  return static_cast<std::uint16_t>(accumulator & 0xFFFF);
}

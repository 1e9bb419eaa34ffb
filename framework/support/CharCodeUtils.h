// Four-character codes (front-panel button events, file types) and
// hexadecimal product ids, turned into strings and back.
//
// A four-character code is an unsigned 32-bit value whose four bytes, most
// significant first, are its characters; codes are built and taken apart by
// shifts, never by copying bytes, so the host's byte order plays no part. A
// product id is an unsigned 16-bit value, usually written "%04x".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CharCodeUtils {
 public:
  CharCodeUtils() = delete;

  // The code's four bytes as a 4-character string, all four kept (a zero
  // byte too); bytes from 0x80 are decoded through the platform's classic
  // 8-bit encoding, so the answer is UTF-8 (of 4 to 12 bytes).
  static std::string stringFromFourCharCode(std::uint32_t code);
  // The first four bytes of the UTF-8 `text`, the first the most
  // significant; missing bytes are zero.
  static std::uint32_t fourCharCodeFromString(std::string_view text);
  // "%04x" of `value`: 0x0a42 gives "0a42".
  static std::string stringFromHexIntAsFourCharCode(std::uint16_t value);
  // The code whose characters are "%04x" of `value`.
  static std::uint32_t fourCharCodeFromHexIntAsFourCharCode(std::uint16_t value);
  // The code's characters read as a hexadecimal number (leading white space
  // skipped, an optional "0x" or "0X", reading stops at the first character
  // that is not a digit); 0 when no digit was read, else the low 16 bits.
  static std::uint16_t unsignedFromFourCharCode(std::uint32_t code);
  // `text` (one leading "0x" or "0X" dropped) as hexadecimal digits; any
  // other character makes the result 0. The sum saturates at 2^32 - 1 before
  // its low 16 bits are taken. "" and "0x" give 0.
  static std::uint16_t unsignedFromHexString(std::string_view text);
};

// The value of one hexadecimal digit ("0"-"9", "A"-"F", "a"-"f"), else -1.
// Takes an unsigned byte, so a byte from 0x80 is never a negative index.
int xtod(unsigned char c);

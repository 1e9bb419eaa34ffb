// The classic 8-bit text encoding of the desktop platform (its default
// C-string encoding), decoded into UTF-8, and the check of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace vxplat {

// Every byte of `bytes` as one character: 0x00 to 0x7F as they are (a zero
// byte included), 0x80 to 0xFF through the classic encoding's table. The
// answer is always valid UTF-8.
std::string ClassicEncodingToUtf8(std::string_view bytes);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, no
// code point above U+10FFFF).
bool IsUtf8(std::string_view text);

}  // namespace vxplat

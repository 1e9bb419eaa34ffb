// The classic 8-bit text encoding of the desktop platform (its default
// C-string encoding), decoded into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vxplat {

// Every byte of `bytes` as one character: 0x00 to 0x7F as they are (a zero
// byte included), 0x80 to 0xFF through the classic encoding's table. The
// answer is always valid UTF-8.
std::string ClassicEncodingToUtf8(std::string_view bytes);

}  // namespace vxplat

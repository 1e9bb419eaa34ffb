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

// The length (1 to 4) of the UTF-8 character at `at` of `text` and its code
// point; 0 when the bytes there are no well-formed character.
std::size_t Utf8CharAt(std::string_view text, std::size_t at, unsigned* code);

// `text` fit to be printed on a line of a terminal: the characters a
// terminal acts on (C0 and C1 controls, DEL), bytes that are no UTF-8, and
// the characters that reorder or break what follows (bidirectional marks,
// embeddings, overrides and isolates, U+2028, U+2029, U+FEFF) are written as
// escapes (\t, \n, \x1b, \u009b, \u202e, ...); with `backslashes` a
// backslash is written \\, so that an escape is told from the same text. A
// text of more than `most` characters is cut there and ends in "...".
std::string TerminalText(std::string_view text, bool backslashes, std::size_t most = static_cast<std::size_t>(-1));

}  // namespace vxplat

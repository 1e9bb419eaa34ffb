/*
 * Turns numbers into whole-number text and checks text as it is typed against a range from 1 to a
 * maximum. Only the partial check enforces that range: the conversion from text accepts everything
 * and keeps it as a string, and the conversion to text returns strings unchanged.
 */
#include "framework/support/ZQWholeNumberFormatter.h"

#include <cstdint>
#include <utility>

ZQWholeNumberFormatter::ZQWholeNumberFormatter(std::int64_t maximum, std::string defaultText)
    : maximum_(maximum), defaultText_(std::move(defaultText)) {}

std::optional<std::string> ZQWholeNumberFormatter::NumberText(const vxplat::PlistValue& object) {
  std::int64_t value;
  if (object.isBoolean()) {
    value = object.boolean() ? 1 : 0;
  } else if (object.isNumber()) {
    value = object.integer();
  } else {
    return std::nullopt;
  }
  // Values are held to the 32-bit range, so 3000000000 is written as 2147483647.
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return std::to_string(value);
}

// Gives the byte length of the white-space character at pos, or 0 for other text and at the end,
// so a caller can step forward until it gets 0.
std::size_t ZQWholeNumberFormatter::WhiteSpaceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(pos);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  const std::size_t left = text.size() - pos;
  if (c == 0xC2 && left >= 2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (left < 3) return 0;
  // The three UTF-8 bytes are packed into one number: U+2003 is E2 80 83 and becomes 0xE28083,
  // inside the range tested last.
  const std::uint32_t cp = (static_cast<std::uint32_t>(c) << 16) | (byte(pos + 1) << 8) | byte(pos + 2);
  switch (cp) {
    case 0xE19A80:  // U+1680
    case 0xE280A8:  // U+2028
    case 0xE280A9:  // U+2029
    case 0xE280AF:  // U+202F
    case 0xE2819F:  // U+205F
    case 0xE38080:  // U+3000
      return 3;
    default:
      return (cp >= 0xE28080 && cp <= 0xE2808A) ? 3 : 0;  // U+2000 to U+200A
  }
}

std::optional<std::string> ZQWholeNumberFormatter::stringForObjectValue(const vxplat::PlistValue& object) const {
  if (object.isString()) return object.string();
  return NumberText(object);
}

std::optional<std::string> ZQWholeNumberFormatter::attributedStringForObjectValue(
    const vxplat::PlistValue&, const vxplat::PlistValue&) const {
  return std::nullopt;
}

bool ZQWholeNumberFormatter::getObjectValue(vxplat::PlistValue* object, std::string_view text,
                                            std::string*) const {
  if (object) *object = vxplat::PlistValue::String(std::string(text));
  return true;
}

bool ZQWholeNumberFormatter::isPartialStringValid(std::string_view partial, std::string* newEditingString,
                                                  std::string*) const {
  std::size_t pos = 0;
  while (const std::size_t n = WhiteSpaceLength(partial, pos)) pos += n;
  // Empty or blank text is refused, but the default text is offered in its place.
  if (pos == partial.size()) {
    if (newEditingString) *newEditingString = defaultText_;
    return false;
  }
  std::int64_t value = 0;
  // The scan starts at the first byte again, so " 5" is refused: white space counts only when
  // nothing else is there.
  for (const char c : partial) {
    if (c < '0' || c > '9') return false;
    // Past the bound the text is rejected whatever follows.
    if (value <= maximum_) value = value * 10 + (c - '0');
  }
  // With a maximum of 50, "07" gives 7 and passes, "0" is too small, and "512" stops growing at 51
  // and fails.
  return value >= 1 && value <= maximum_;
}

#include "framework/destination/ZQPrintCopiesNumberFormatter.h"

#include <cstdint>

#include "platform/Bundle.h"

namespace {

// Reads `text` as the platform's scanner reads one int: none when it is not
// exactly one integer that fits in 32 bits.
std::optional<std::int32_t> ScanInt(std::string_view text, std::size_t (*whiteSpace)(std::string_view, std::size_t)) {
  std::size_t pos = 0;
  while (const std::size_t n = whiteSpace(text, pos)) pos += n;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const std::size_t digitsAt = pos;
  std::int64_t value = 0;
  bool tooLarge = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    // Held under a cap past the 32-bit range, so any number of digits is safe.
    if (!tooLarge) value = value * 10 + (text[pos] - '0');
    if (value > std::int64_t{INT32_MAX} + 1) tooLarge = true;
  }
  if (pos == digitsAt) return std::nullopt;
  while (const std::size_t n = whiteSpace(text, pos)) pos += n;
  if (pos != text.size() || tooLarge) return std::nullopt;
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

ZQPrintCopiesNumberFormatter::ZQPrintCopiesNumberFormatter() : ZQWholeNumberFormatter(100, "1") {}

std::optional<std::string> ZQPrintCopiesNumberFormatter::stringForObjectValue(
    const vxplat::PlistValue& object) const {
  return NumberText(object);
}

bool ZQPrintCopiesNumberFormatter::getObjectValue(vxplat::PlistValue* object, std::string_view text,
                                                  std::string* errorDescription) const {
  if (const auto value = ScanInt(text, &WhiteSpaceLength)) {
    if (object) *object = vxplat::PlistValue::Integer(*value);
    return true;
  }
  if (errorDescription) *errorDescription = vxplat::FrameworkBundle().localizedStringForKey(kCouldNotConvertToIntKey);
  return false;
}

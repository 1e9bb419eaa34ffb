// The number-of-copies field of a print destination: 1 to 100 copies, blank
// text replaced by "1".
//
// Only numbers have a text ("%d" of the integer value). Text is read as one
// 32-bit integer: leading white space and line ends skipped, an optional
// sign, ASCII digits, then nothing but white space; anything else, or a
// value outside 32 bits, answers false with the framework's localized
// "Couldn’t convert to int".
#pragma once

#include "framework/support/ZQWholeNumberFormatter.h"

inline constexpr const char* kCouldNotConvertToIntKey = "Couldn\u2019t convert to int";

class ZQPrintCopiesNumberFormatter : public ZQWholeNumberFormatter {
 public:
  ZQPrintCopiesNumberFormatter();

  std::optional<std::string> stringForObjectValue(const vxplat::PlistValue& object) const override;
  bool getObjectValue(vxplat::PlistValue* object, std::string_view text, std::string* errorDescription) const override;
};

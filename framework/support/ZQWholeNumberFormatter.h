// The ground of the settings views' number fields: text that is a positive
// whole number up to a bound.
//
// While a field is typed, text blank after trimming white space and line
// ends is rejected and replaced by the formatter's default text; otherwise
// every character must be an ASCII digit 0 to 9 (a sign, a space, a decimal
// point or a digit of another script rejects the text), and the value must
// lie between 1 and the bound. Digits are added up with a cap, so a long run
// of digits is rejected, never overflowed. The check never sets an error
// text.
//
// As it stands the formatter shows a number as "%d" of its integer value
// (truncated toward zero, held to 32 bits; a boolean is 0 or 1), a string as
// it is, and nothing for other objects; read back, the object is the text
// itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Formatter.h"

class ZQWholeNumberFormatter : public vxplat::NSFormatter {
 public:
  ZQWholeNumberFormatter(std::int64_t maximum, std::string defaultText);

  std::int64_t maximum() const { return maximum_; }
  const std::string& defaultText() const { return defaultText_; }

  std::optional<std::string> stringForObjectValue(const vxplat::PlistValue& object) const override;
  // Always none: there is no styled form.
  std::optional<std::string> attributedStringForObjectValue(const vxplat::PlistValue& object,
                                                            const vxplat::PlistValue& defaultAttributes) const override;
  bool getObjectValue(vxplat::PlistValue* object, std::string_view text, std::string* errorDescription) const override;
  bool isPartialStringValid(std::string_view partial, std::string* newEditingString,
                            std::string* errorDescription) const final;

 protected:
  // "%d" of a number's integer value; none for an object that is no number.
  static std::optional<std::string> NumberText(const vxplat::PlistValue& object);
  // The length in bytes of the white-space or line-end character that
  // starts at `pos` (ASCII or, in UTF-8, one of Unicode's); 0 for none.
  static std::size_t WhiteSpaceLength(std::string_view text, std::size_t pos);

 private:
  std::int64_t maximum_;
  std::string defaultText_;
};

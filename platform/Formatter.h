// Formatters in the manner of the desktop platform: they turn an object
// value into the text a field shows, read the text back, and check text
// while it is typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/PropertyList.h"

namespace vxplat {

class NSFormatter {
 public:
  virtual ~NSFormatter() = default;

  // The text for `object`; none when there is no text for it.
  virtual std::optional<std::string> stringForObjectValue(const PlistValue& object) const = 0;
  // The styled text for `object` (styled text is plain text here); none
  // when the formatter has no styled form.
  virtual std::optional<std::string> attributedStringForObjectValue(const PlistValue& object,
                                                                    const PlistValue& defaultAttributes) const = 0;
  // Reads `text` into `object`; false (and, where the formatter says one,
  // an error text in `errorDescription`) when it cannot.
  virtual bool getObjectValue(PlistValue* object, std::string_view text, std::string* errorDescription) const = 0;
  // Whether `partial`, the text so far, may stand; a rejection may give the
  // text to show instead in `newEditingString`.
  virtual bool isPartialStringValid(std::string_view partial, std::string* newEditingString,
                                    std::string* errorDescription) const = 0;
};

}  // namespace vxplat

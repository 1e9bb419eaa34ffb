// The resolution and scale formatters of the profile views.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/profile/ZQResolutionNumberFormatter.h"
#include "framework/profile/ZQScaleNumberFormatter.h"

namespace {

using vxplat::PlistValue;

// One row of the partial-text table: the formatter name goes to Make, and a null replacement means
// the editing text must come back unchanged.
struct Case {
  const char* formatter;
  std::string text;
  bool accepted;
  const char* replacement;  // the new editing text, or null for none
};

// Exactly "resolution" selects the resolution formatter; every other name yields the scale
// formatter.
std::unique_ptr<vxplat::NSFormatter> Make(const std::string& name) {
  if (name == "resolution") return std::make_unique<ZQResolutionNumberFormatter>();
  return std::make_unique<ZQScaleNumberFormatter>();
}

TEST(ProfileNumberFormatters, PartialTextStaysWithinEachBound) {
  // Blank text is refused but swapped for a default, 72 or 100, while other refused text gets no
  // replacement. The bounds sit between neighbouring rows: 999999 passes and 1000000 fails for
  // resolution, 9600000 passes and 9600001 fails for scale.
  const Case cases[] = {
      {"resolution", "", false, "72"},        {"resolution", " \n", false, "72"},
      {"resolution", "999999", true, nullptr}, {"resolution", "1000000", false, nullptr},
      {"resolution", "0", false, nullptr},    {"resolution", "300", true, nullptr},
      {"resolution", "3e2", false, nullptr},  {"resolution", "+300", false, nullptr},
      {"scale", "", false, "100"},            {"scale", "\t", false, "100"},
      {"scale", "9600000", true, nullptr},    {"scale", "9600001", false, nullptr},
      {"scale", "0", false, nullptr},         {"scale", "1", true, nullptr},
      {"scale", "99999999999999999999999999", false, nullptr},
      {"scale", "\xE0\xA5\xAB", false, nullptr},  // DEVANAGARI DIGIT FIVE
  };
  for (const auto& c : cases) {
    // Both outputs start with a marker, so a write shows up even if it stores an empty string.
    std::string edit = "untouched";
    std::string error = "untouched";
    EXPECT_EQ(c.accepted, Make(c.formatter)->isPartialStringValid(c.text, &edit, &error)) << c.formatter << " " << c.text;
    EXPECT_EQ(c.replacement ? c.replacement : "untouched", edit) << c.formatter << " " << c.text;
    EXPECT_EQ("untouched", error);
  }
}

TEST(ProfileNumberFormatters, TextAndObjectValues) {
  for (const char* name : {"resolution", "scale"}) {
    const auto f = Make(name);
    EXPECT_EQ("300", f->stringForObjectValue(PlistValue::Integer(300)).value_or("none")) << name;
    // The fraction is dropped: 72.5 reads "72".
    EXPECT_EQ("72", f->stringForObjectValue(PlistValue::Real(72.5)).value_or("none")) << name;
    EXPECT_EQ("as it is", f->stringForObjectValue(PlistValue::String("as it is")).value_or("none")) << name;
    EXPECT_FALSE(f->stringForObjectValue(PlistValue::Array()).has_value()) << name;
    EXPECT_FALSE(f->attributedStringForObjectValue(PlistValue::Integer(1), PlistValue()).has_value()) << name;
    // Read back, the object is the text itself, whatever it holds.
    for (const std::string& text : {std::string("600"), std::string("not a number"), std::string("a\0b", 3)}) {
      // A fresh object for each text keeps an earlier result from satisfying the comparison. The
      // third text is built with an explicit length of 3, since otherwise it would end at its zero
      // byte.
      PlistValue object;
      std::string error = "untouched";
      EXPECT_TRUE(f->getObjectValue(&object, text, &error)) << name;
      EXPECT_EQ(PlistValue::String(text), object) << name;
      EXPECT_EQ("untouched", error);
    }
  }
}

}  // namespace

/*
 * Checks the number formatter of the copies field at its two stages. While the user types,
 * isPartialStringValid() is strict: digits only, with a value from 1 to 100. When the text is
 * turned into a value, getObjectValue() is wider, taking signs, surrounding white space and the
 * full 32-bit range, so it does not enforce the limit of 100. The way back, from value to text,
 * cuts and clamps numbers to the same 32-bit range.
 */
#include "framework/destination/ZQPrintCopiesNumberFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Bundle.h"
#include "tests/support/TestEnv.h"

namespace {

using vxplat::PlistValue;

// The text is a std::string so that a row can hold a NUL byte or 100000 characters.
struct PartialCase {
  std::string text;
  bool accepted;
  const char* replacement;  // the new editing text, or null for none
};

// The value counts, not the length: "007" and 100000 zeros followed by 7 pass, while "000" fails
// as zero. Empty or blank text is refused but replaced by "1", so clearing the field leaves a
// usable number. Other refusals offer no replacement.
TEST(PrintCopiesFormatter, PartialTextIsOneToOneHundredInDigits) {
  const PartialCase cases[] = {
      {"0", false, nullptr},      {"1", true, nullptr},       {"100", true, nullptr},
      {"101", false, nullptr},    {"007", true, nullptr},     {"000", false, nullptr},
      {"", false, "1"},           {"   ", false, "1"},        {" \t\n\r", false, "1"},
      {"\xC2\xA0\xE3\x80\x80", false, "1"},  // no-break and ideographic spaces are white space too
      {"1a", false, nullptr},     {"+5", false, nullptr},     {"-5", false, nullptr},
      {" 5", false, nullptr},     {"5 ", false, nullptr},     {"5.0", false, nullptr},
      {"+", false, nullptr},      {"+-", false, nullptr},     {std::string("5\0", 2), false, nullptr},
      {"\xD9\xA5", false, nullptr},  // ARABIC-INDIC DIGIT FIVE is not read as a number
      {"\xEF\xBC\x95", false, nullptr},  // FULLWIDTH DIGIT FIVE
      {std::string(100000, '9'), false, nullptr},
      {std::string(100000, '0') + "7", true, nullptr},
  };
  const ZQPrintCopiesNumberFormatter f;
  for (const auto& c : cases) {
    std::string edit = "untouched";
    std::string error = "untouched";
    // Only the first 20 characters go into a failure message, since some rows are 100000 long.
    EXPECT_EQ(c.accepted, f.isPartialStringValid(c.text, &edit, &error)) << c.text.substr(0, 20);
    // A null in the table means that the caller's text must not be written to at all.
    EXPECT_EQ(c.replacement ? c.replacement : "untouched", edit) << c.text.substr(0, 20);
    EXPECT_EQ("untouched", error) << "the partial check never sets an error text";
  }
}

struct ScanCase {
  std::string text;
  bool read;
  std::int64_t value;
};

// The whole text has to be one number. White space may stand around it but not inside ("1 2"), one
// sign is allowed ("-+1" fails), and values one past either 32-bit limit are refused, not clamped.
// Leading zeros do not count towards the range.
TEST(PrintCopiesFormatter, ObjectValueIsOneThirtyTwoBitInteger) {
  const ScanCase cases[] = {
      {"12", true, 12},
      {"  \n12", true, 12},
      {"12  ", true, 12},
      {"+12", true, 12},
      {"-12", true, -12},
      {"0", true, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"000000000000000000000000000000042", true, 42},
      {"12a", false, 0},
      {"1 2", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-+1", false, 0},
      {"1.5", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {std::string(100000, '9'), false, 0},
      {std::string("12\0", 3), false, 0},
      {"\xD9\xA1\xD9\xA2", false, 0},
  };
  const ZQPrintCopiesNumberFormatter f;
  for (const auto& c : cases) {
    // The starting value shows whether a refused text leaves the caller's object alone.
    PlistValue object = PlistValue::String("untouched");
    std::string error;
    // Stops at a mismatch because the checks below read the object according to the expected
    // outcome.
    ASSERT_EQ(c.read, f.getObjectValue(&object, c.text, &error)) << c.text.substr(0, 20);
    if (c.read) {
      ASSERT_TRUE(object.isInteger());
      EXPECT_EQ(c.value, object.integer());
      EXPECT_EQ("", error);
    } else {
      EXPECT_EQ(PlistValue::String("untouched"), object);
      // From the framework bundle's own table.
      EXPECT_EQ("Couldn\u2019t convert to int", error);
    }
  }
}

// The formatter looks the message up under its key in the bundle named by an environment variable.
// The test points that variable at a bundle of its own and later puts the former value back for
// the tests that follow.
TEST(PrintCopiesFormatter, ErrorTextComesFromTheFrameworkBundle) {
  const std::string root = vxtest::makeTempDir("framework");
  const std::string lproj = root + "/Contents/Resources/en.lproj";
  ASSERT_EQ(0, vxtest::runCommand("mkdir -p '" + lproj + "'"));
  PlistValue table;
  table.set(kCouldNotConvertToIntKey, PlistValue::String("Not a whole number"));
  ASSERT_TRUE(vxplat::WritePropertyListFile(lproj + "/Localizable.strings", table));
  const char* before = std::getenv(vxplat::kFrameworkBundleVariable);
  // Copied because the pointer from getenv() may no longer be valid once setenv() has changed the
  // variable.
  const std::string saved = before ? before : "";
  ::setenv(vxplat::kFrameworkBundleVariable, root.c_str(), 1);
  PlistValue object;
  std::string translated;
  EXPECT_FALSE(ZQPrintCopiesNumberFormatter().getObjectValue(&object, "x", &translated));
  // A table without the entry answers the key itself.
  vxtest::writeFile(lproj + "/Localizable.strings", vxplat::ToXmlPropertyList(PlistValue::Dictionary()));
  std::string missing;
  // The same bundle path now gives a different answer, so the rewritten table is read and not an
  // earlier copy of it.
  EXPECT_FALSE(ZQPrintCopiesNumberFormatter().getObjectValue(&object, "x", &missing));
  ::setenv(vxplat::kFrameworkBundleVariable, saved.c_str(), 1);
  EXPECT_EQ("Not a whole number", translated);
  EXPECT_EQ("Couldn\u2019t convert to int", missing);
}

TEST(PrintCopiesFormatter, OnlyNumbersHaveText) {
  const ZQPrintCopiesNumberFormatter f;
  EXPECT_EQ("12", f.stringForObjectValue(PlistValue::Integer(12)).value_or("none"));
  // Fractions are cut towards zero, not rounded: 12.9 gives 12 and -3.7 gives -3.
  EXPECT_EQ("12", f.stringForObjectValue(PlistValue::Real(12.9)).value_or("none"));
  EXPECT_EQ("-3", f.stringForObjectValue(PlistValue::Real(-3.7)).value_or("none"));
  EXPECT_EQ("1", f.stringForObjectValue(PlistValue::Boolean(true)).value_or("none"));
  // 1LL << 40 is 1099511627776, beyond 32 bits, and is clamped to the largest value. Reading text
  // refuses such a number instead.
  EXPECT_EQ("2147483647", f.stringForObjectValue(PlistValue::Integer(1LL << 40)).value_or("none"));
  // NaN has no integer value, so zero is shown in its place.
  EXPECT_EQ("0", f.stringForObjectValue(PlistValue::Real(std::nan(""))).value_or("none"));
  // A string is refused even when it spells a number; the type decides, not the content.
  EXPECT_FALSE(f.stringForObjectValue(PlistValue::String("12")).has_value());
  EXPECT_FALSE(f.stringForObjectValue(PlistValue::Dictionary()).has_value());
  EXPECT_FALSE(f.attributedStringForObjectValue(PlistValue::Integer(12), PlistValue()).has_value());
}

}  // namespace

// A property-list value tree: dictionaries (keys kept in their order),
// arrays, strings, integers, reals, booleans, data and dates, read from and
// written to XML or binary property lists.
//
// The tree is independent of the parser: callers build, walk and compare
// values without touching libplist. Accessors never throw; asking a value
// for the wrong kind gives a neutral answer (empty string, 0, null).
//
// Dictionaries and arrays carry a mutability mark. Every container built
// here or parsed from bytes is mutable; immutableCopy() gives a tree whose
// containers are all marked immutable, mutableDeepCopy() one whose
// containers are all mutable again. The mark does not stop the C++ mutators
// (constness does that); it tells code that keeps the settings model's rule
// -- only mutable containers may be walked into or changed -- what the tree
// was made as. Comparison ignores it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PropertyListBounds.h"

namespace vxplat {

class PlistValue {
 public:
  enum class Kind { Dictionary, Array, String, Integer, Real, Boolean, Data, Date };
  using Entry = std::pair<std::string, PlistValue>;

  // An empty dictionary.
  PlistValue() = default;

  static PlistValue Dictionary();
  static PlistValue Array();
  static PlistValue String(std::string text);
  static PlistValue Integer(std::int64_t value);
  static PlistValue Real(double value);
  static PlistValue Boolean(bool value);
  static PlistValue Data(std::vector<std::uint8_t> bytes);
  // Seconds since 2001-01-01 00:00:00 UTC (the property-list epoch).
  static PlistValue Date(double seconds);

  Kind kind() const { return kind_; }
  bool isDictionary() const { return kind_ == Kind::Dictionary; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isString() const { return kind_ == Kind::String; }
  bool isInteger() const { return kind_ == Kind::Integer; }
  bool isReal() const { return kind_ == Kind::Real; }
  bool isBoolean() const { return kind_ == Kind::Boolean; }
  bool isData() const { return kind_ == Kind::Data; }
  bool isDate() const { return kind_ == Kind::Date; }
  // Integer or real.
  bool isNumber() const { return isInteger() || isReal(); }
  // A dictionary or array marked mutable (scalars are never mutable).
  bool isMutable() const { return (isDictionary() || isArray()) && mutable_; }
  bool isMutableDictionary() const { return isDictionary() && mutable_; }

  // The same tree with every dictionary and array marked immutable, or
  // marked mutable.
  PlistValue immutableCopy() const;
  PlistValue mutableDeepCopy() const;

  // Scalars. A number reads as integer (a real truncated toward zero) or as
  // real; other kinds read as 0 / false / empty.
  const std::string& string() const;
  std::int64_t integer() const;
  double real() const;
  bool boolean() const;
  const std::vector<std::uint8_t>& data() const;
  double date() const;

  // Array and dictionary: number of elements (0 for scalars).
  std::size_t size() const;

  // Arrays.
  const std::vector<PlistValue>& items() const { return items_; }
  std::vector<PlistValue>& items() { return items_; }
  // Null when out of range or not an array.
  const PlistValue* at(std::size_t index) const;
  // Appends (turns a non-array into an empty array first).
  PlistValue& append(PlistValue value);

  // Dictionaries, in key order of insertion (or of the file they came from).
  const std::vector<Entry>& entries() const { return entries_; }
  // Null when absent or not a dictionary.
  const PlistValue* find(std::string_view key) const;
  PlistValue* find(std::string_view key);
  // Replaces the value of an existing key in place, or appends the key.
  // Turns a non-dictionary into an empty dictionary first.
  PlistValue& set(std::string key, PlistValue value);
  bool erase(std::string_view key);

  // Equal kinds and contents; the mutability marks are not compared.
  bool operator==(const PlistValue& other) const;
  bool operator!=(const PlistValue& other) const { return !(*this == other); }

 private:
  void markTree(bool isMutable);

  Kind kind_ = Kind::Dictionary;
  bool mutable_ = true;
  std::string text_;
  std::int64_t int_ = 0;
  double real_ = 0.0;  // reals and dates
  bool bool_ = false;
  std::vector<std::uint8_t> bytes_;
  std::vector<PlistValue> items_;
  std::vector<Entry> entries_;
};

// Parses an XML or binary property list held to CheckPropertyListBounds. On
// failure returns false, leaves `out` unchanged and describes the fault in
// `error`.
bool ParsePropertyList(std::string_view bytes, PlistValue& out, std::string* error = nullptr);

// Writes the tree as an XML (or binary) property list. Empty on failure (a
// string or key holding a NUL character, for the binary form one that is not
// UTF-8, a tree nested too deeply).
std::string ToXmlPropertyList(const PlistValue& value);
std::string ToBinaryPropertyList(const PlistValue& value);

// Reads a property-list file (without following a symbolic link): a regular
// file of at most kMaxPropertyListBytes, opened without blocking.
bool ReadPropertyListFile(const std::string& path, PlistValue& out, std::string* error = nullptr);

// Writes an XML property-list file: to a new file beside it, renamed over the
// target on success, so a failed write never destroys the old file.
bool WritePropertyListFile(const std::string& path, const PlistValue& value, std::string* error = nullptr);

}  // namespace vxplat

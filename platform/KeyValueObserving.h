// Observable objects in the manner of the desktop platform's key-value
// observing, as far as the settings model and its choosers need it:
//
// - named properties: a class's table maps a property name to a getter and
//   (optionally) a setter over property-list values, so a bound control
//   reads and writes "finalResolutionString" without knowing the class;
// - change notices: an object's setter announces the key it changed
//   (didChangeValueForKey), and every observer of that key is called;
// - tables of dependent keys: a class declares that a property changes
//   with others ("blackWhiteImageType" with "imageType"), and a notice of a
//   key reaches the observers of every key that depends on it, directly or
//   through others, each once per notice.
//
// Everything runs on one thread (the host's main thread). Observers may add
// and remove observers from inside a notice: a notice calls the observers
// registered when it began, minus those removed meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/PropertyList.h"

namespace vxplat {

// Which keys change with which: registered once per class.
class DependentKeyTable {
 public:
  // Observers of `dependent` learn of a change of any of `affecting`.
  void setKeysTriggeringChangeNotifications(const std::vector<std::string>& affecting, const std::string& dependent);
  // The keys `dependent` was declared to change with, in declaration order.
  std::vector<std::string> keysAffecting(const std::string& dependent) const;
  // `key` first, then every key that changes with it, directly or through
  // others, breadth first, each once (a cycle ends where it closes).
  std::vector<std::string> keysChangedWith(const std::string& key) const;

 private:
  std::map<std::string, std::vector<std::string>> affecting_;   // dependent -> affecting
  std::map<std::string, std::vector<std::string>> dependents_;  // affecting -> dependents
};

class KeyValueObservable;

// The named properties of a class: getters and setters over property-list
// values (nullopt is nil).
class PropertyTable {
 public:
  using Getter = std::function<std::optional<PlistValue>(KeyValueObservable&)>;
  using Setter = std::function<void(KeyValueObservable&, const std::optional<PlistValue>&)>;

  // A property; a later entry of the same name replaces an earlier one. No
  // setter: the property is read-only.
  void add(const std::string& name, Getter getter, Setter setter = nullptr);
  bool has(const std::string& name) const { return properties_.count(name) != 0; }
  bool isWritable(const std::string& name) const;
  std::vector<std::string> names() const;

  DependentKeyTable& dependencies() { return dependencies_; }
  const DependentKeyTable& dependencies() const { return dependencies_; }

 private:
  friend class KeyValueObservable;
  struct Property {
    Getter getter;
    Setter setter;
  };
  std::map<std::string, Property> properties_;
  DependentKeyTable dependencies_;
};

class KeyValueObservable {
 public:
  // Called with the key whose value changed (the key observed, not the
  // key that was set).
  using Callback = std::function<void(const std::string& key)>;
  using ObserverId = std::uint64_t;

  // `table` is the class's (static) table, or null for an object with no
  // named properties and no dependent keys.
  explicit KeyValueObservable(const PropertyTable* table = nullptr) : table_(table) {}
  virtual ~KeyValueObservable() = default;
  KeyValueObservable(const KeyValueObservable&) = delete;
  KeyValueObservable& operator=(const KeyValueObservable&) = delete;

  ObserverId addObserver(const void* observer, const std::string& key, Callback callback);
  // Removes `observer`'s registrations for `key`, or for every key when
  // `key` is empty.
  void removeObserver(const void* observer, const std::string& key = std::string());
  void removeObserver(ObserverId id);
  std::size_t observerCount() const { return observers_.size(); }

  // Tells the observers of `key` and of every key that changes with it.
  void didChangeValueForKey(const std::string& key);

  // Named properties: nil for a name the class does not have; setting one
  // that is missing or read-only changes nothing and answers false.
  std::optional<PlistValue> valueForKey(const std::string& name);
  bool setValueForKey(const std::optional<PlistValue>& value, const std::string& name);
  // The class's table of named properties; null without one.
  const PropertyTable* propertyTable() const { return table_; }

 private:
  struct Observer {
    ObserverId id;
    const void* observer;
    std::string key;
    Callback callback;
  };
  const PropertyTable* table_;
  std::vector<Observer> observers_;
  ObserverId nextId_ = 1;
};

// Conversions between the property types of the settings model and
// property-list values, for filling property tables.
inline PlistValue ToPropertyValue(bool v) { return PlistValue::Boolean(v); }
inline PlistValue ToPropertyValue(signed char v) { return PlistValue::Boolean(v != 0); }
inline PlistValue ToPropertyValue(std::int32_t v) { return PlistValue::Integer(v); }
inline PlistValue ToPropertyValue(std::int64_t v) { return PlistValue::Integer(v); }
inline PlistValue ToPropertyValue(double v) { return PlistValue::Real(v); }
inline PlistValue ToPropertyValue(float v) { return PlistValue::Real(v); }
inline PlistValue ToPropertyValue(const std::string& v) { return PlistValue::String(v); }
PlistValue ToPropertyValue(const std::vector<std::string>& v);
inline const PlistValue& ToPropertyValue(const PlistValue& v) { return v; }
template <typename T>
std::optional<PlistValue> ToPropertyValue(const std::optional<T>& v) {
  if (!v) return std::nullopt;
  return ToPropertyValue(*v);
}

// Reads a value as the setter's type: a number or a boolean (or a string
// holding a number) as a number, anything else as 0 / false / "".
template <typename T>
T FromPropertyValue(const std::optional<PlistValue>& v);
template <> bool FromPropertyValue<bool>(const std::optional<PlistValue>& v);
template <> signed char FromPropertyValue<signed char>(const std::optional<PlistValue>& v);
template <> std::int32_t FromPropertyValue<std::int32_t>(const std::optional<PlistValue>& v);
template <> double FromPropertyValue<double>(const std::optional<PlistValue>& v);
template <> float FromPropertyValue<float>(const std::optional<PlistValue>& v);
template <> std::string FromPropertyValue<std::string>(const std::optional<PlistValue>& v);
// nil, and a value that is not a string, read as nil.
template <> std::optional<std::string> FromPropertyValue<std::optional<std::string>>(
    const std::optional<PlistValue>& v);

}  // namespace vxplat

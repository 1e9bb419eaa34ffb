#include "platform/KeyValueObserving.h"

#include <algorithm>
#include <cstdlib>

namespace vxplat {

void DependentKeyTable::setKeysTriggeringChangeNotifications(const std::vector<std::string>& affecting,
                                                             const std::string& dependent) {
  std::vector<std::string>& mine = affecting_[dependent];
  for (const std::string& key : affecting) {
    if (std::find(mine.begin(), mine.end(), key) != mine.end()) continue;
    mine.push_back(key);
    dependents_[key].push_back(dependent);
  }
}

std::vector<std::string> DependentKeyTable::keysAffecting(const std::string& dependent) const {
  auto it = affecting_.find(dependent);
  return it == affecting_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> DependentKeyTable::keysChangedWith(const std::string& key) const {
  std::vector<std::string> out{key};
  std::set<std::string> seen{key};
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto it = dependents_.find(out[i]);
    if (it == dependents_.end()) continue;
    for (const std::string& d : it->second)
      if (seen.insert(d).second) out.push_back(d);
  }
  return out;
}

void PropertyTable::add(const std::string& name, Getter getter, Setter setter) {
  properties_[name] = Property{std::move(getter), std::move(setter)};
}

bool PropertyTable::isWritable(const std::string& name) const {
  auto it = properties_.find(name);
  return it != properties_.end() && it->second.setter;
}

std::vector<std::string> PropertyTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, p] : properties_) out.push_back(name);
  return out;
}

KeyValueObservable::ObserverId KeyValueObservable::addObserver(const void* observer, const std::string& key,
                                                               Callback callback) {
  const ObserverId id = nextId_++;
  observers_.push_back(Observer{id, observer, key, std::move(callback)});
  return id;
}

void KeyValueObservable::removeObserver(const void* observer, const std::string& key) {
  std::erase_if(observers_, [&](const Observer& o) { return o.observer == observer && (key.empty() || o.key == key); });
}

void KeyValueObservable::removeObserver(ObserverId id) {
  std::erase_if(observers_, [&](const Observer& o) { return o.id == id; });
}

void KeyValueObservable::didChangeValueForKey(const std::string& key) {
  const std::vector<std::string> keys =
      table_ ? table_->dependencies().keysChangedWith(key) : std::vector<std::string>{key};
  // The registrations at the start of the notice; one removed meanwhile is
  // skipped.
  std::vector<std::pair<ObserverId, std::string>> due;
  for (const std::string& k : keys)
    for (const Observer& o : observers_)
      if (o.key == k) due.emplace_back(o.id, k);
  for (const auto& [id, k] : due) {
    auto it = std::find_if(observers_.begin(), observers_.end(), [id = id](const Observer& o) { return o.id == id; });
    if (it == observers_.end()) continue;
    Callback callback = it->callback;  // the vector may change inside the call
    callback(k);
  }
}

std::optional<PlistValue> KeyValueObservable::valueForKey(const std::string& name) {
  if (!table_) return std::nullopt;
  auto it = table_->properties_.find(name);
  if (it == table_->properties_.end() || !it->second.getter) return std::nullopt;
  return it->second.getter(*this);
}

bool KeyValueObservable::setValueForKey(const std::optional<PlistValue>& value, const std::string& name) {
  if (!table_) return false;
  auto it = table_->properties_.find(name);
  if (it == table_->properties_.end() || !it->second.setter) return false;
  it->second.setter(*this, value);
  return true;
}

PlistValue ToPropertyValue(const std::vector<std::string>& v) {
  PlistValue out = PlistValue::Array();
  for (const std::string& s : v) out.append(PlistValue::String(s));
  return out;
}

namespace {
double Number(const std::optional<PlistValue>& v) {
  if (!v) return 0.0;
  if (v->isBoolean()) return v->boolean() ? 1.0 : 0.0;
  if (v->isNumber()) return v->real();
  if (v->isString()) return std::strtod(v->string().c_str(), nullptr);
  return 0.0;
}
}  // namespace

template <> bool FromPropertyValue<bool>(const std::optional<PlistValue>& v) { return Number(v) != 0.0; }
template <> signed char FromPropertyValue<signed char>(const std::optional<PlistValue>& v) {
  return Number(v) != 0.0 ? 1 : 0;
}
template <> std::int32_t FromPropertyValue<std::int32_t>(const std::optional<PlistValue>& v) {
  const double d = Number(v);
  // Clamped before the conversion, so no value is out of the type's range.
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(d);
}
template <> double FromPropertyValue<double>(const std::optional<PlistValue>& v) { return Number(v); }
template <> float FromPropertyValue<float>(const std::optional<PlistValue>& v) {
  return static_cast<float>(Number(v));
}
template <> std::string FromPropertyValue<std::string>(const std::optional<PlistValue>& v) {
  return v && v->isString() ? v->string() : std::string();
}
template <> std::optional<std::string> FromPropertyValue<std::optional<std::string>>(
    const std::optional<PlistValue>& v) {
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

}  // namespace vxplat

/*
 * Reads, writes and removes values by splitting the key path, walking to the dictionary that holds
 * the last component and acting on that one key. Only writing creates levels on the way.
 */
#include "framework/support/ZQDictionaryExtensions.h"

#include <string>
#include <vector>

namespace {

// The result is never empty, so callers may use back(): an empty path gives one empty component.
// The parts are views into `path` and must not outlive it.
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

[[noreturn]] void RaiseInvalidSubDictionary() {
  throw vxplat::PlatformException(kInvalidSubDictionaryException, kInvalidSubDictionaryReason);
}

void RequireMutableReceiver(const vxplat::PlistValue& dict) {
  // WalkToParent checks the levels below the receiver but not the receiver itself, so writing and
  // removing test it here first.
  if (!dict.isMutableDictionary()) RaiseInvalidSubDictionary();
}

// The dictionary that holds the last component, walking every other one;
// null when a level is missing. With `Create` (writing), missing levels are
// made as new mutable dictionaries.
template <bool Create, class Value>
Value* WalkToParent(Value& dict, const std::vector<std::string_view>& parts) {
  Value* current = &dict;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Value* next = current->find(parts[i]);
    if (!next) {
      if constexpr (!Create) {
        return nullptr;
      } else {
        // A new level is empty, so each level below it is new as well. The walk can therefore
        // raise only before it has created anything, and a failed write leaves the tree unchanged.
        next = &current->set(std::string(parts[i]), vxplat::PlistValue::Dictionary());
      }
    } else if (!next->isMutableDictionary()) {
      RaiseInvalidSubDictionary();
    }
    current = next;
  }
  return current;
}

}  // namespace

const vxplat::PlistValue* valueForKeyPath(const vxplat::PlistValue& dict, std::string_view keyPath) {
  const std::vector<std::string_view> parts = SplitKeyPath(keyPath);
  const vxplat::PlistValue* parent = WalkToParent<false>(dict, parts);
  return parent ? parent->find(parts.back()) : nullptr;
}

void setValueForKeyPath(vxplat::PlistValue& dict, vxplat::PlistValue value, std::string_view keyPath) {
  RequireMutableReceiver(dict);
  const std::vector<std::string_view> parts = SplitKeyPath(keyPath);
  WalkToParent<true>(dict, parts)->set(std::string(parts.back()), std::move(value));
}

void removeValueForKeyPath(vxplat::PlistValue& dict, std::string_view keyPath) {
  RequireMutableReceiver(dict);
  const std::vector<std::string_view> parts = SplitKeyPath(keyPath);
  // Walking without Create means that removing "a.b" where "a" is missing does not leave an empty
  // "a" behind.
  if (vxplat::PlistValue* parent = WalkToParent<false>(dict, parts)) parent->erase(parts.back());
}

// Dotted key paths over nested property-list dictionaries.
//
// A key path is split at every "." into components, with no escaping; all
// but the last name nested dictionaries from the outside in, the last names
// the value's key. A path without a full stop is one plain key, and empty
// components are keys too ("a..b" is b inside the dictionary under "" inside
// a). Every dictionary walked into (all but the receiver) must be a mutable
// dictionary: anything else met on the way -- a string, an array, an
// immutable dictionary -- raises vxplat::PlatformException named
// kInvalidSubDictionaryException, for reading as for writing. The exception
// reaches the caller; nothing here catches it.
#pragma once

#include <string_view>

#include "platform/PlatformException.h"
#include "platform/PropertyList.h"

inline constexpr const char* kInvalidSubDictionaryException = "INVALID SUB DICTIONARY";
inline constexpr const char* kInvalidSubDictionaryReason =
    "In an attempt to do setValue:forKeyPath: a non-NSMutableDictionary entry was encountered";

// The value at `keyPath` inside the dictionary `dict`, or null when a level
// or the key is missing (or `dict` is not a dictionary).
const vxplat::PlistValue* valueForKeyPath(const vxplat::PlistValue& dict, std::string_view keyPath);

// Stores `value` at `keyPath` inside the mutable dictionary `dict`, creating
// a mutable dictionary for every missing level. A receiver that is not a
// mutable dictionary raises as a level on the path would, so an immutable
// tree is never changed.
void setValueForKeyPath(vxplat::PlistValue& dict, vxplat::PlistValue value, std::string_view keyPath);

// Removes the key at `keyPath` from the mutable dictionary `dict`; a missing
// level or key changes nothing and raises nothing.
void removeValueForKeyPath(vxplat::PlistValue& dict, std::string_view keyPath);

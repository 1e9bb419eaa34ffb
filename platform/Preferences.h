// Application preferences: values by name from a preferences domain.
//
// A domain's values are the top-level dictionary of an XML property list at
// $XDG_CONFIG_HOME/<domain>.plist (default ~/.config). The engine's domain
// (kEngineDomain) may be pointed at another file by VARNIX_PREFS. Tests can
// give a domain an in-memory store instead; it then replaces the file.
//
// The file is re-read when it changes on disk. A missing file is an empty
// domain; a file that is not a valid property list is logged once and also
// reads as empty.
#pragma once

#include <optional>
#include <string>

#include "platform/PropertyList.h"

namespace vxplat {

// The engine's preferences domain (the settings the engine calls "registry").
inline constexpr const char* kEngineDomain = "org.varnixexpress.engine";
// The scan framework's user defaults (the settings model and its sheets).
inline constexpr const char* kFrameworkDomain = "org.varnixscan.framework";

// The file that holds `domain`, or empty when the domain name is unsafe as a
// file name or no folder for it is known.
std::string PreferencesFilePath(const std::string& domain);

// A copy of the value `key` of `domain`, or nothing when absent.
std::optional<PlistValue> CopyAppValue(const std::string& key, const std::string& domain = kEngineDomain);

// All values of `domain` (a dictionary, empty when there are none).
PlistValue CopyDomain(const std::string& domain = kEngineDomain);

// Sets (or, with no value, removes) `key` in `domain`. An in-memory domain
// changes in memory; otherwise the file is rewritten (to a new file renamed
// over the old one). False when the file could not be written.
bool SetAppValue(const std::string& key, const std::optional<PlistValue>& value,
                 const std::string& domain = kEngineDomain);

// In-memory stores for tests: `values` (a dictionary) replaces the file of
// `domain` until cleared.
void SetMemoryDomain(const std::string& domain, const PlistValue& values);
void ClearMemoryDomain(const std::string& domain);
// Forgets every in-memory store and every cached file.
void ResetPreferences();

}  // namespace vxplat

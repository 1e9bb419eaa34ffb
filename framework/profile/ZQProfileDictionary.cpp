/*
 * Finds, selects, creates, changes and removes the scan profiles of one scanner at a time, working
 * in the product dictionary that the loader hands out for it. The selected scanner name picks the
 * dictionary and the selected profile key picks the entry in it, so a scanner has to be chosen
 * before a profile. Keys join a type letter, a product id and a number drawn from a counter kept
 * beside the profiles. Edits are made in place, and some methods then save or notify observers.
 * The static queries start from a profile key or device instead of the selection, and display
 * items look up their profile on each call.
 */
#include "framework/profile/ZQProfileDictionary.h"

#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "framework/profile/ZQProfileBindings.h"
#include "framework/profile/ZQProfileStrings.h"
#include "framework/support/IconBuilder.h"
#include "framework/support/ScannerInfo.h"
#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/Bundle.h"
#include "platform/PlatformException.h"

using vxplat::PlistValue;

// This container holds the counter, the sticky key, the product id and the units. The profiles
// themselves sit one level deeper, in an entry that is also named "Profiles", hence the doubled
// name in the dictionary path.
const char* const k_profiles_keypath = "kJDeviceExtras.Profiles";
const char* const k_profiles_sub_key = "Profiles";
const char* const k_profile_dictionary_path = "kJDeviceExtras.Profiles.Profiles";
const char* const k_profile_last_id_keypath = "kJDeviceExtras.Profiles.LastProfileID";
const char* const k_profile_sticky_profile_keypath = "kJDeviceExtras.Profiles.StickyProfileKey";
const char* const k_scanner_device_id_keypath = "kJDeviceExtras.Profiles.ProductID";
const char* const k_users_units_keypath = "kJDeviceExtras.Profiles.DefaultUnits";
const char* const k_profile_locked_key = "prLocked";
// Each profile can carry its own dictionary key under this entry, so that a copy taken out of the
// dictionary still tells which profile it came from. Code that hands out or copies profiles has to
// write it afresh.
const char* const k_profile_key_key = "__profileKey__";
const char* const k_scanner_profile_icons_key = "ZQProfileIconNames";
const char* const k_profile_units_list = "ZQProfileSizeUnitsList";

namespace {

// Reads hexadecimal digits as the platform's string scanner does: leading
// blanks skipped, an optional "0x", then digits up to the first other
// character; a value too large for 32 bits reads as the largest one.
std::uint16_t scanHex(const std::string& text) {
  // The index can reach the end of the text here. That is still a valid position for compare, so
  // an empty or blank text passes through and reads as 0.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) i += 2;
  std::uint64_t value = 0;
  // Tells whether a digit was seen. A text such as "0x" or "xyz" has none and reads as 0, the same
  // answer as a real zero.
  bool any = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    any = true;
    const char c = text[i];
    const unsigned digit = std::isdigit(static_cast<unsigned char>(c)) ? unsigned(c - '0')
                                                                        : unsigned(std::tolower(c) - 'a' + 10);
    value = value * 16 + digit;
    // Capping on every digit also keeps the 64-bit sum from overflowing on long input. "123456789"
    // is capped to 0xFFFFFFFF, so the result is 0xFFFF rather than its low digits 0x6789.
    if (value > std::numeric_limits<std::uint32_t>::max()) value = std::numeric_limits<std::uint32_t>::max();
  }
  // Just the low 16 bits are kept: "1001a" gives 0x001a.
  return any ? std::uint16_t(value & 0xFFFF) : 0;
}

// The value at a key path of a dictionary the caller may change.
PlistValue* MutableAt(PlistValue& dict, const std::string& path) {
  // The lookup returns a const pointer, but the dictionary itself came in as non-const, so the
  // cast merely restores the access the caller already had.
  return const_cast<PlistValue*>(valueForKeyPath(dict, path));
}

// Runs `body`; a damaged product dictionary (a value that is not a mutable
// dictionary on a key path) is logged and answered with `fallback`.
template <typename F, typename R = decltype(std::declval<F>()())>
R Guarded(const char* operation, F&& body, R fallback = R()) {
  // The result type is taken from the body, and the default fallback is that type's empty value:
  // no value for an optional, 0 for a number, false for a flag. Other kinds of exception pass
  // through to the caller.
  try {
    return body();
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQProfileDictionary %s: %s\n", operation, e.what());
    return fallback;
  }
}
template <typename F>
void GuardedVoid(const char* operation, F&& body) {
  try {
    body();
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQProfileDictionary %s: %s\n", operation, e.what());
  }
}

// For "D_001a000c" this gives "kJDeviceExtras.Profiles.Profiles.D_001a000c".
std::string ProfilePath(const std::string& key) { return std::string(k_profile_dictionary_path) + "." + key; }

// The keys of the dictionary entries of `all`, in its order.
std::vector<std::string> DictionaryKeys(const PlistValue& all) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : all.entries())
    if (value.isDictionary()) keys.push_back(key);
  return keys;
}

// Compares the number part of the keys and ignores the type letter. Two keys with the same number,
// such as "D_001a0003" and "P_001a0003", keep the order they came in, because the sort is stable.
void SortByProfileNumber(std::vector<std::string>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return ZQProfileDictionary::tagFromProfileKey(a) < ZQProfileDictionary::tagFromProfileKey(b);
  });
}

// Accepts a boolean or a number. A null pointer, a string or any other kind of value counts as
// false, so a missing entry needs no check by the caller.
bool IsTrue(const PlistValue* v) { return v && (v->isBoolean() || v->isNumber()) && v->boolean(); }

// Type "D", product id 0x1a and number 12 give "D_001a000c". Both numbers are padded to four hex
// digits, because the functions that read a key go by fixed positions.
std::string MakeKey(const std::string& type, std::uint16_t pid, std::uint16_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "_%04x%04x", unsigned(pid), unsigned(number));
  return type + text;
}

// The counter as stored: a number in 0 .. 2^32 - 2, else 0 (logged when
// present), so raising it never wraps.
std::uint32_t StoredCounter(const PlistValue& product) {
  const PlistValue* v = valueForKeyPath(product, k_profile_last_id_keypath);
  if (!v) return 0;
  const double value = v->isNumber() ? v->real() : -1.0;
  // Written as a negated range test so that a NaN, for which every comparison is false, is refused
  // as well. A value that is not a number arrives here as -1 and is refused the same way.
  if (!(value >= 0.0 && value <= 4294967294.0)) {
    std::fprintf(stderr, "ZQProfileDictionary: \"LastProfileID\" is not a counter, counting from 0\n");
    return 0;
  }
  return static_cast<std::uint32_t>(v->integer());
}

}  // namespace

// Reads the four characters after the letter and underscore: "D_001a000c" gives "001a", which is
// 26. The shape of the key is not checked, and a key of two characters or fewer gives 0.
std::uint16_t ZQProfileDictionary::pidFromProfileKey(const std::string& key) {
  return key.size() > 2 ? scanHex(key.substr(2, 4)) : 0;
}

// Reads from the seventh character on: "D_001a000c" gives "000c", which is 12. A key of six
// characters or fewer gives 0, which is also a valid profile number.
std::uint16_t ZQProfileDictionary::tagFromProfileKey(const std::string& key) {
  return key.size() > 6 ? scanHex(key.substr(6)) : 0;
}

std::string ZQProfileDictionary::profileTypeFromProfileKey(const std::string& key) { return key.substr(0, 1); }

// Writes the id with the "0x" prefix and four digits, 26 becoming "0x001a". scanHex reads this
// form back to the same number.
std::string ZQProfileDictionary::_keyForPID(std::uint16_t pid) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", unsigned(pid));
  return text;
}

// Checks the length, the type letter and the underscore. The eight characters after them are not
// tested for being hex digits.
bool ZQProfileDictionary::isSelectableProfileKey(const std::string& key) {
  return key.size() == 10 && std::string("DPSN").find(key[0]) != std::string::npos && key[1] == '_';
}

// --- The store ------------------------------------------------------------------

std::optional<PlistValue> ZQProfileDictionary::StoreRecords(bool onlyConnected) {
  // A new store reads every product dictionary from disk.
  KJProductLoader::sharedKJProductLoader()._reloadKJProductDictionaryForDevice(std::nullopt);
  // The records are asked for after the reload. An empty list is treated like a missing one, so
  // the constructor gets an array with at least one record.
  std::optional<PlistValue> records = ScannerInfo::connectedScanners(onlyConnected);
  if (!records || !records->isArray() || records->size() == 0) return std::nullopt;
  return records;
}

// Answers null when there is no scanner record to work with, so callers have to test the result
// before using the store.
std::unique_ptr<ZQProfileDictionary> ZQProfileDictionary::initWithOnlyConnectedScanners(bool onlyConnected) {
  std::optional<PlistValue> records = StoreRecords(onlyConnected);
  if (!records) return nullptr;
  return std::unique_ptr<ZQProfileDictionary>(new ZQProfileDictionary(onlyConnected, *records));
}

ZQProfileDictionary::ZQProfileDictionary(bool onlyConnected, const PlistValue& records)
    : vxplat::KeyValueObservable(&ZQProfileBindingsTable()),
      _dataManager(&KJProductLoader::sharedKJProductLoader()),
      _connectedScanners(records),
      _onlyConnectedScanners(onlyConnected) {
  // Keeps each key once, at the place where it first appeared, while a later record replaces its
  // value. The order matters because scannerNames selects the first entry when nothing is selected
  // yet.
  auto enter = [](std::vector<std::pair<std::string, std::string>>& map, const std::string& from,
                  const std::string& to) {
    for (auto& entry : map)
      if (entry.first == from) {
        entry.second = to;
        return;
      }
    map.emplace_back(from, to);
  };
  for (const PlistValue& record : records.items()) {
    if (!record.isDictionary()) continue;
    const PlistValue* hex = record.find(k_scanner_hex_pid_key);
    const PlistValue* model = record.find(k_scanner_model_name_key);
    // A record without both the hex id and the model name as strings is left out of both maps, and
    // cannot become the default scanner either.
    if (!hex || !hex->isString() || !model || !model->isString()) continue;
    // The first connected record wins. Later connected ones do not replace it.
    if (!_defaultScanner && IsTrue(record.find(k_scanner_connected_key))) _defaultScanner = hex->string();
    // The two maps are inverse to each other: the first leads from model name to hex id, the
    // second from hex id to model name.
    enter(_keyMapping, model->string(), hex->string());
    enter(_nameMapping, hex->string(), model->string());
  }
}

// The names returned are the hex ids, not the model names. The call is not a plain read: with no
// scanner selected it selects the first one and so notifies observers.
std::vector<std::string> ZQProfileDictionary::scannerNames() {
  std::vector<std::string> names;
  for (const auto& [name, display] : _nameMapping) names.push_back(name);
  if (!_selectedScannerName && !names.empty()) setSelectedScannerName(names.front());
  return names;
}

void ZQProfileDictionary::setSelectedScannerName(const std::optional<std::string>& name) {
  // Selecting the same scanner again must leave the selected profile alone, so it returns before
  // clear.
  if (_selectedScannerName && name && *_selectedScannerName == *name) return;
  // The profile key belongs to the scanner being left and must not be looked up in the next one's
  // dictionary. clear also resets the scanner name, so it has to run before the new name is
  // stored.
  clear();
  if (name) _selectedScannerName = *name;
  didChangeValueForKey("selectedScannerName");
}

void ZQProfileDictionary::clear() {
  _selectedScannerName.reset();
  _selectedProfileKeyValue.reset();
}

// Asks the loader on each call instead of keeping the dictionary, so a change of scanner takes
// effect at once. The answer may be null, and callers test for that first.
ProductDictionary ZQProfileDictionary::_dictionary() {
  if (!_selectedScannerName) return nullptr;
  return _dataManager->_KJProductDictionaryForDevice(*_selectedScannerName);
}

// Returns a copy of all profiles. Changing it has no effect on the store; in-place edits go
// through MutableAt or a key path.
std::optional<PlistValue> ZQProfileDictionary::profiles() {
  ProductDictionary d = _dictionary();
  if (!d) return std::nullopt;
  return Guarded("profiles", [&]() -> std::optional<PlistValue> {
    const PlistValue* all = valueForKeyPath(*d, k_profile_dictionary_path);
    if (!all) return std::nullopt;
    return *all;
  });
}

// The pointer leads into the product dictionary itself, so a write through it changes the stored
// profile. It must not be used after that entry has been replaced or erased.
PlistValue* ZQProfileDictionary::SelectedProfileInCache() {
  ProductDictionary d = _dictionary();
  if (!d || !_selectedProfileKeyValue) return nullptr;
  PlistValue* all = MutableAt(*d, k_profile_dictionary_path);
  if (!all || !all->isDictionary()) return nullptr;
  PlistValue* profile = all->find(*_selectedProfileKeyValue);
  return profile && profile->isDictionary() ? profile : nullptr;
}

std::optional<PlistValue> ZQProfileDictionary::selectedProfile() {
  return Guarded("selectedProfile", [&]() -> std::optional<PlistValue> {
    if (const PlistValue* p = SelectedProfileInCache()) return *p;
    return std::nullopt;
  });
}

// The value passed in is ignored. The call just announces that the selection changed, so that
// observers read selectedProfile again, and therefore it comes after the new key is in place.
void ZQProfileDictionary::setSelectedProfile(const std::optional<PlistValue>&) {
  didChangeValueForKey("selectedProfile");
}

// Two ids are accepted because they can differ: the one in the scanner's hex name and the
// "ProductID" entry that new keys are made with. With no scanner selected there is nothing to
// compare against, and any key passes.
bool ZQProfileDictionary::isProfileKeyOfSelectedScanner(const std::string& key) {
  if (!_selectedScannerName) return true;
  const std::uint16_t pid = pidFromProfileKey(key);
  return pid == ScannerProductID() || pid == _profileDeviceID();
}

std::uint16_t ZQProfileDictionary::ScannerProductID() const {
  return _selectedScannerName ? scanHex(*_selectedScannerName) : 0;
}

// A missing or badly formed key is ignored without a message and the current selection stays;
// passing no value does not deselect.
void ZQProfileDictionary::_setSelectedProfileKey(const std::optional<std::string>& key) {
  if (!key || !isSelectableProfileKey(*key)) return;
  // Another scanner's key (a stale one a host kept) would have this
  // scanner's file hold a profile of that one, and its sticky key name it.
  if (!isProfileKeyOfSelectedScanner(*key)) {
    // The scanner name can be dereferenced here, because the check above answers true when none is
    // selected.
    std::fprintf(stderr, "ZQProfileDictionary: the profile key %s is not one of the scanner %s\n", key->c_str(),
                 _selectedScannerName->c_str());
    return;
  }
  _selectedProfileKeyValue = *key;
  // The sticky key goes into the dictionary before observers are told, so one that reads it on the
  // notice gets the new key. The dictionary is not saved at this point.
  setStickyProfileKey(*key);
  setSelectedProfile(std::nullopt);
}

// The argument is a position in the list from _profileKeys, not the number inside a key. With keys
// numbered 3, 7 and 12, an index of 1 selects the profile numbered 7.
void ZQProfileDictionary::setSelectedProfileTag(std::int32_t index) {
  _selectedProfileIndex = index;
  const std::vector<std::string> keys = _profileKeys();
  // An index outside the list leaves the selected profile as it was, though the index is still
  // remembered and the change still announced.
  if (index >= 0 && static_cast<std::size_t>(index) < keys.size()) _setSelectedProfileKey(keys[index]);
  didChangeValueForKey("selectedProfileTag");
}

std::optional<std::string> ZQProfileDictionary::stickyProfileKey() {
  ProductDictionary d = _dictionary();
  if (!d) return std::nullopt;
  return Guarded("stickyProfileKey", [&]() -> std::optional<std::string> {
    const PlistValue* v = valueForKeyPath(*d, k_profile_sticky_profile_keypath);
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
  });
}

// Changes the dictionary in memory and leaves saving to a later _saveDictionary. No value means no
// change, so the old sticky key is kept rather than removed.
void ZQProfileDictionary::setStickyProfileKey(const std::optional<std::string>& key) {
  ProductDictionary d = _dictionary();
  if (!d || !key) return;
  GuardedVoid("setStickyProfileKey",
              [&] { setValueForKeyPath(*d, PlistValue::String(*key), k_profile_sticky_profile_keypath); });
}

// Answers 0 both when the sticky profile is the first one and when there is no sticky key or it
// names a profile that no longer exists.
std::int32_t ZQProfileDictionary::stickyProfileIndex() {
  const std::optional<std::string> sticky = stickyProfileKey();
  if (!sticky) return 0;
  const std::vector<std::string> keys = _profileKeys();
  auto it = std::find(keys.begin(), keys.end(), *sticky);
  return it == keys.end() ? 0 : static_cast<std::int32_t>(it - keys.begin());
}

// This order, by number across all types, is what the index-based methods count in. Changing the
// sort would change which profile an index means.
std::vector<std::string> ZQProfileDictionary::_profileKeys() {
  std::optional<PlistValue> all = profiles();
  if (!all || !all->isDictionary()) return {};
  std::vector<std::string> keys = DictionaryKeys(*all);
  SortByProfileNumber(keys);
  return keys;
}

// Returns the keys in dictionary order, unsorted, so a caller that depends on the lowest number
// has to sort them itself. An empty type matches every key.
std::vector<std::string> ZQProfileDictionary::_profileKeysOfType(const std::string& type) {
  std::optional<PlistValue> all = profiles();
  std::vector<std::string> keys;
  if (!all || !all->isDictionary()) return keys;
  for (const std::string& key : DictionaryKeys(*all))
    if (key.compare(0, type.size(), type) == 0) keys.push_back(key);
  return keys;
}

std::optional<ZQProfileDisplayItems> ZQProfileDictionary::_profileDisplayItemsForKeys(
    const std::optional<std::vector<std::string>>& keys) {
  ProductDictionary d = _dictionary();
  if (!d) return std::nullopt;
  return Guarded("_profileDisplayItemsForKeys", [&]() -> std::optional<ZQProfileDisplayItems> {
    PlistValue* all = MutableAt(*d, k_profile_dictionary_path);
    if (!all || !all->isDictionary()) return std::nullopt;
    ZQProfileDisplayItems items;
    items.reserve(10);
    // Without a list all profiles are shown in dictionary order. A given list sets the order
    // itself, and its keys that have no profile are skipped.
    const std::vector<std::string> list = keys ? *keys : DictionaryKeys(*all);
    for (const std::string& key : list) {
      PlistValue* profile = all->find(key);
      if (!profile || !profile->isDictionary()) continue;
      // Writes the key into the stored profile, not into a copy, so listing the profiles also
      // stamps each listed one with its own key.
      profile->set(k_profile_key_key, PlistValue::String(key));
      items.push_back(std::make_shared<ZQProfileDisplayItem>(d, key, _selectedScannerName.value_or("")));
    }
    return items;
  });
}

// No path is given unless the key is non-empty, a profile is selected and a dictionary is present.
// Callers that got a path can therefore dereference the dictionary.
std::optional<std::string> ZQProfileDictionary::_keyPathForKey(const std::string& key) {
  if (key.empty() || !_selectedProfileKeyValue || !_dictionary()) return std::nullopt;
  return ProfilePath(*_selectedProfileKeyValue) + "." + key;
}

std::optional<PlistValue> ZQProfileDictionary::_profileObjectForKey(const std::string& key) {
  const std::optional<std::string> path = _keyPathForKey(key);
  if (!path) return std::nullopt;
  ProductDictionary d = _dictionary();
  return Guarded("_profileObjectForKey", [&]() -> std::optional<PlistValue> {
    const PlistValue* v = valueForKeyPath(*d, *path);
    if (!v) return std::nullopt;
    return *v;
  });
}

void ZQProfileDictionary::_setProfileObject(const PlistValue& value, const std::string& key) {
  const std::optional<std::string> path = _keyPathForKey(key);
  if (!path) return;
  ProductDictionary d = _dictionary();
  bool stored = Guarded("_setProfileObject", [&] {
    setValueForKeyPath(*d, value, *path);
    return true;
  });
  // Each successful write saves the whole dictionary at once. After a failed write nothing is
  // saved.
  if (stored) _saveDictionary();
}

// Writes an entry just when it is missing or different, which avoids a save for a value already in
// place. Without an existing selected profile it does nothing, so no partial profile is created on
// the path.
void ZQProfileDictionary::FillInEntry(const PlistValue& value, const std::string& key) {
  if (!SelectedProfileInCache()) return;
  const std::optional<PlistValue> stored = _profileObjectForKey(key);
  if (!stored || *stored != value) _setProfileObject(value, key);
}

// Hands out the stored counter and raises it: a counter of 12 returns 12 and stores 13. The result
// is cut to 16 bits, so 65536 gives 0, which is also the answer without a dictionary or after an
// error.
std::uint16_t ZQProfileDictionary::_nextProfileID() {
  ProductDictionary d = _dictionary();
  if (!d) return 0;
  return Guarded("_nextProfileID", [&]() -> std::uint16_t {
    const std::uint32_t n = StoredCounter(*d);
    setValueForKeyPath(*d, PlistValue::Integer(std::int64_t(n) + 1), k_profile_last_id_keypath);
    _saveDictionary();
    return static_cast<std::uint16_t>(n & 0xFFFF);
  });
}

std::optional<std::string> ZQProfileDictionary::_newProfileKeyForType(const std::string& type,
                                                                      std::uint16_t deviceID) {
  ProductDictionary d = _dictionary();
  if (!d) return std::nullopt;
  return Guarded("_newProfileKeyForType", [&]() -> std::optional<std::string> {
    // A key another rule made, or a number that wrapped, may already be
    // taken: the counter is raised past it rather than the profile replaced.
    const PlistValue* all = valueForKeyPath(*d, k_profile_dictionary_path);
    std::uint32_t n = StoredCounter(*d);
    // Tries at most 65536 numbers, since a key has room for 16 bits, and so the loop ends even
    // when the keys are taken.
    for (std::uint32_t tries = 0; tries <= 0xFFFF; ++tries, ++n) {
      if (n > 4294967294u) n = 0;
      const std::string key = MakeKey(type, deviceID, static_cast<std::uint16_t>(n & 0xFFFF));
      // With the counter at 12 and "D_001a000c" taken, the next key is "D_001a000d" and the
      // counter is stored as 14. A "P" key with the same number does not block a "D" key, because
      // the whole key is compared.
      if (all && all->isDictionary() && all->find(key)) continue;
      // The counter is raised and saved before the caller has entered a profile, so a number is
      // used up even if no profile follows.
      setValueForKeyPath(*d, PlistValue::Integer(std::int64_t(n) + 1), k_profile_last_id_keypath);
      _saveDictionary();
      return key;
    }
    std::fprintf(stderr, "ZQProfileDictionary: every profile number of type %s is taken\n", type.c_str());
    return std::nullopt;
  });
}

std::uint16_t ZQProfileDictionary::_profileDeviceID() {
  ProductDictionary d = _dictionary();
  if (!d) return 0;
  return Guarded("_profileDeviceID", [&]() -> std::uint16_t {
    const PlistValue* v = valueForKeyPath(*d, k_scanner_device_id_keypath);
    // Without the entry new keys carry the scanner's own product id, so
    // that the key leads back to its scanner.
    if (!v || !v->isNumber()) return ScannerProductID();
    // Cut to the 16 bits that fit in a key, so 0x1001a is used as 0x001a.
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v->integer()) & 0xFFFF);
  });
}

// Selects directly through the fields, unlike _setSelectedProfileKey: the sticky key is not
// written and observers are not told. An index past the end is remembered but leaves the selected
// key unchanged.
std::optional<PlistValue> ZQProfileDictionary::_profileAtIndex(std::uint32_t index) {
  _selectedProfileIndex = static_cast<std::int32_t>(index);
  const std::vector<std::string> keys = _profileKeys();
  if (index >= keys.size()) return std::nullopt;
  _selectedProfileKeyValue = keys[index];
  return selectedProfile();
}

// Prefers a locked profile of the type and otherwise takes the one with the lowest number. The
// keys come from the dictionary entries of the same profiles, which is why the results of find are
// dereferenced without a test.
std::optional<PlistValue> ZQProfileDictionary::_defaultProfileOfType(const std::string& type) {
  std::optional<PlistValue> all = profiles();
  if (!all) return std::nullopt;
  std::vector<std::string> keys = _profileKeysOfType(type);
  // Of several locked templates the lowest profile number serves.
  SortByProfileNumber(keys);
  for (const std::string& key : keys)
    if (IsTrue(all->find(key)->find(k_profile_locked_key))) return *all->find(key);
  if (keys.empty()) return std::nullopt;
  return *all->find(keys.front());
}

// Starts from a copy of the template, or from an empty dictionary when the type has none. The new
// profile is neither selected nor saved here; the key is returned so that the caller can go on
// with it.
std::optional<std::string> ZQProfileDictionary::_newProfileOfType(const std::string& type) {
  std::optional<PlistValue> profile = _defaultProfileOfType(type);
  PlistValue copy = profile ? *profile : PlistValue::Dictionary();
  // The template is usually the locked one, so the flag has to be cleared or the new profile would
  // count as locked too.
  copy.set(k_profile_locked_key, PlistValue::Boolean(false));
  const std::optional<std::string> key = _newProfileKeyForType(type, _profileDeviceID());
  if (!key) return std::nullopt;
  copy.set(k_profile_key_key, PlistValue::String(*key));
  ProductDictionary d = _dictionary();
  GuardedVoid("_newProfileOfType", [&] {
    PlistValue* all = d ? MutableAt(*d, k_profile_dictionary_path) : nullptr;
    if (all && all->isMutableDictionary()) all->set(*key, std::move(copy));
  });
  return key;
}

// Works on a copy, so clearing the lock and writing the new key do not touch the original. The
// type letter comes from the profile's type entry, not from its key.
std::optional<std::string> ZQProfileDictionary::_duplicateSelectedProfile() {
  std::optional<PlistValue> profile = selectedProfile();
  if (!profile) return std::nullopt;
  const PlistValue* type = profile->find(k_profile_type_key);
  const std::string letter = type && type->isString() ? type->string() : std::string();
  profile->set(k_profile_locked_key, PlistValue::Boolean(false));
  const std::optional<std::string> key = _newProfileKeyForType(letter, _profileDeviceID());
  if (!key) return std::nullopt;
  // Overwrites the key copied along from the original; otherwise the duplicate would present
  // itself under the original's key.
  profile->set(k_profile_key_key, PlistValue::String(*key));
  ProductDictionary d = _dictionary();
  GuardedVoid("_duplicateSelectedProfile", [&] {
    PlistValue* all = d ? MutableAt(*d, k_profile_dictionary_path) : nullptr;
    if (all && all->isMutableDictionary()) all->set(*key, std::move(*profile));
  });
  return key;
}

void ZQProfileDictionary::_resetSelectedProfile() {
  if (!_selectedProfileKeyValue || !_selectedScannerName) return;
  OptValue factory = _dataManager->_defaultKJProductProfileWithKey(*_selectedProfileKeyValue, *_selectedScannerName);
  ProductDictionary d = _dictionary();
  bool replaced = Guarded("_resetSelectedProfile", [&] {
    const PlistValue* current = SelectedProfileInCache();
    // Just a locked profile is put back to its factory values. The current profile is null
    // whenever the dictionary is, so this test also protects the dereference in the next step.
    if (!factory || !factory->isDictionary() || !current || !IsTrue(current->find(k_profile_locked_key))) return false;
    // The factory profile is stored as a mutable deep copy, so that later edits of entries can be
    // made and do not reach back into the factory data.
    setValueForKeyPath(*d, factory->mutableDeepCopy(), ProfilePath(*_selectedProfileKeyValue));
    return true;
  });
  if (!replaced) return;
  setProfileChanged(true);
  _updateProfileIcons();
}

void ZQProfileDictionary::_removeSelectedProfile() {
  if (!_selectedProfileKeyValue) return;
  // Copied because selecting the neighbour below overwrites the member, while the old key is still
  // needed for the erase.
  const std::string key = *_selectedProfileKeyValue;
  const std::vector<std::string> keys = _profileKeys();
  std::optional<std::string> next;
  auto it = std::find(keys.begin(), keys.end(), key);
  // The profile after the removed one is selected next, or the one before it if it was the last.
  // With A, B and C, removing B selects C and removing C selects B. This has to be worked out
  // while the key is still in the list.
  if (it != keys.end() && it + 1 != keys.end()) next = *(it + 1);
  else if (keys.size() >= 2) next = keys[keys.size() - 2];
  if (next && *next != key) {
    _setSelectedProfileKey(next);
  } else {
    // The only profile: nothing is left to select.
    _selectedProfileKeyValue.reset();
    setSelectedProfile(std::nullopt);
  }
  ProductDictionary d = _dictionary();
  if (!d) return;
  bool removed = Guarded("_removeSelectedProfile", [&] {
    PlistValue* all = MutableAt(*d, k_profile_dictionary_path);
    // True just when an entry was really erased, so the dictionary is not saved for a key that was
    // not there.
    return all && all->isMutableDictionary() && all->erase(key);
  });
  if (removed) _saveDictionary();
}

// The edits are already in the loader's dictionary, so it gets the scanner's name and a null
// dictionary. Without a selected scanner or its dictionary the call does nothing.
void ZQProfileDictionary::_saveDictionary() {
  if (!_dataManager || !_selectedScannerName || !_dictionary()) return;
  _dataManager->_saveKJProductDictionary(nullptr, *_selectedScannerName);
}

// The flag is ignored. The icons are brought up to date before the notice goes out, so that
// observers reacting to it find the new ones.
void ZQProfileDictionary::setProfileChanged(bool) {
  _updateProfileIcons();
  didChangeValueForKey("profileChanged");
}

// --- Answers from a profile key alone ---------------------------------------

std::optional<PlistValue> ZQProfileDictionary::connectedScanners(bool onlyConnected) {
  return ScannerInfo::connectedScanners(onlyConnected);
}

// Searches all scanner records, connected or not, and compares the low 16 bits of the stored id,
// since a profile key holds no more than that. The first match gives the model name.
std::optional<std::string> ZQProfileDictionary::_deviceNameForPID(std::uint16_t pid) {
  std::optional<PlistValue> all = connectedScanners(false);
  if (!all) return std::nullopt;
  for (const PlistValue& record : all->items()) {
    const PlistValue* p = record.find(k_scanner_pid_key);
    const PlistValue* name = record.find(k_scanner_model_name_key);
    if (p && p->isNumber() && (static_cast<std::uint64_t>(p->integer()) & 0xFFFF) == pid && name && name->isString())
      return name->string();
  }
  return std::nullopt;
}

namespace {
// The "Profiles" entry of a device's cached product dictionary.
PlistValue* CachedProfilesOf(const ProductDictionary& d) {
  if (!d) return nullptr;
  PlistValue* all = MutableAt(*d, k_profile_dictionary_path);
  return all && all->isDictionary() ? all : nullptr;
}
}  // namespace

std::optional<PlistValue> ZQProfileDictionary::_dictionaryForDevice(const std::string& device) {
  ProductDictionary d = KJProductLoader::sharedKJProductLoader()._KJProductDictionaryForDevice(device);
  if (!d) return std::nullopt;
  return Guarded("_dictionaryForDevice", [&]() -> std::optional<PlistValue> {
    const PlistValue* container = valueForKeyPath(*d, k_profiles_keypath);
    if (!container || !container->isDictionary()) return std::nullopt;
    return *container;
  });
}

// Goes from the key to its product id, from there to the model name, and with that to the product
// dictionary, so it works without a selected scanner. A key whose id matches no record has no
// answer.
std::optional<PlistValue> ZQProfileDictionary::scanProfileDictionaryForProfileKey(const std::string& key) {
  const std::optional<std::string> name = _deviceNameForPID(pidFromProfileKey(key));
  if (!name) return std::nullopt;
  ProductDictionary d = KJProductLoader::sharedKJProductLoader()._KJProductDictionaryForDevice(*name);
  return Guarded("scanProfileDictionaryForProfileKey", [&]() -> std::optional<PlistValue> {
    PlistValue* all = CachedProfilesOf(d);
    PlistValue* profile = all ? all->find(key) : nullptr;
    if (!profile || !profile->isMutableDictionary()) return std::nullopt;
    // Both entries are written into the stored profile before it is copied out, so the caller's
    // copy names its key and scanner, and the stored one carries them from then on.
    profile->set(k_profile_key_key, PlistValue::String(key));
    profile->set(k_scanner_model_name_key, PlistValue::String(*name));
    return *profile;
  });
}

std::optional<PlistValue> ZQProfileDictionary::scanProfileForProfileKey(const std::string& key) {
  return scanProfileDictionaryForProfileKey(key);
}

std::optional<QImage> ZQProfileDictionary::iconForProfileKey(const std::string& key) {
  std::optional<PlistValue> profile = scanProfileDictionaryForProfileKey(key);
  if (!profile) return std::nullopt;
  // Returns the picture as loaded, without the IconBuilder step that displayIconImage adds for the
  // locked state.
  return ZQProfileDisplayItem::_imageForName(ZQProfileStrings::profileIconForProfile(&*profile));
}

std::string ZQProfileDictionary::localizedProfileDisplayNameForProfile(const PlistValue& profile,
                                                                      const std::string& device) {
  const PlistValue* name = profile.find(k_profile_display_name_key);
  // A profile without a usable name is looked up under the literal "nothing", the same fallback
  // that the display items use.
  return ZQProfileStrings::localizedProfileStringForKey(name && name->isString() ? name->string() : "nothing", device);
}

// Maps each profile key to its localized name. A device without profiles gives an empty dictionary
// rather than no value, so callers can go through it without a test.
PlistValue ZQProfileDictionary::profileKeyDictionaryForDevice(const std::string& device) {
  PlistValue names = PlistValue::Dictionary();
  std::optional<PlistValue> container = _dictionaryForDevice(device);
  const PlistValue* all = container ? container->find(k_profiles_sub_key) : nullptr;
  if (!all || !all->isDictionary()) return names;
  for (const auto& [key, profile] : all->entries())
    if (profile.isDictionary())
      names.set(key, PlistValue::String(localizedProfileDisplayNameForProfile(profile, device)));
  return names;
}

// The file is read again on each call, so a caller that needs several entries does better to keep
// the result.
std::optional<PlistValue> ZQProfileDictionary::_profileBundleDictionary() {
  const std::string path = vxplat::FrameworkBundle().pathForResource("ProfileInfo", "plist");
  if (path.empty()) return std::nullopt;
  PlistValue info;
  std::string error;
  if (!vxplat::ReadPropertyListFile(path, info, &error) || !info.isDictionary()) {
    // The error text is empty when the file could be read but its top level is something else than
    // a dictionary, and the message then says so.
    std::fprintf(stderr, "ZQProfileDictionary: %s: %s\n", path.c_str(), error.empty() ? "not a dictionary" : error.c_str());
    return std::nullopt;
  }
  return info;
}

std::optional<PlistValue> ZQProfileDictionary::_profileIconMappings() {
  std::optional<PlistValue> info = _profileBundleDictionary();
  const PlistValue* v = info ? info->find(k_scanner_profile_icons_key) : nullptr;
  if (!v) return std::nullopt;
  return *v;
}

std::optional<PlistValue> ZQProfileDictionary::_profileMeasurementUnitMappings() {
  std::optional<PlistValue> info = _profileBundleDictionary();
  const PlistValue* v = info ? info->find(k_profile_units_list) : nullptr;
  if (!v) return std::nullopt;
  return *v;
}

// --- Display items ------------------------------------------------------------

namespace {
// Built once on first use and shared by all display items, since the items hold a pointer to it
// for as long as they live.
const vxplat::PropertyTable& DisplayItemTable() {
  static const vxplat::PropertyTable table = [] {
    vxplat::PropertyTable t;
    auto item = [](vxplat::KeyValueObservable& o) -> ZQProfileDisplayItem& {
      // The cast is unchecked. It holds as long as this table is handed to ZQProfileDisplayItem
      // objects alone, as its constructor does.
      return static_cast<ZQProfileDisplayItem&>(o);
    };
    t.add("displayName", [item](vxplat::KeyValueObservable& o) {
      return std::optional(PlistValue::String(item(o).displayName()));
    });
    t.add("itemKey", [item](vxplat::KeyValueObservable& o) {
      return std::optional(PlistValue::String(item(o).itemKey()));
    });
    // A notice for "updateBindings" also counts as a change of the name and the icon, so one call
    // refreshes both in a bound view.
    t.dependencies().setKeysTriggeringChangeNotifications({"updateBindings"}, "displayName");
    t.dependencies().setKeysTriggeringChangeNotifications({"updateBindings"}, "displayIconImage");
    return t;
  }();
  return table;
}
}  // namespace

// Keeps the product dictionary and the key rather than a copy of the profile, so an item made
// earlier shows later edits.
ZQProfileDisplayItem::ZQProfileDisplayItem(ProductDictionary product, std::string key, std::string device)
    : vxplat::KeyValueObservable(&DisplayItemTable()),
      _product(std::move(product)),
      _key(std::move(key)),
      _device(std::move(device)) {}

// The lookup runs on each call and gives null once the profile has been removed. The pointer leads
// into the product dictionary, so it is meant for immediate use and not for keeping.
const PlistValue* ZQProfileDisplayItem::item() const {
  if (!_product) return nullptr;
  return Guarded("item", [&]() -> const PlistValue* {
    const PlistValue* all = valueForKeyPath(*_product, k_profile_dictionary_path);
    const PlistValue* profile = all && all->isDictionary() ? all->find(_key) : nullptr;
    return profile && profile->isDictionary() ? profile : nullptr;
  });
}

// Falls back to the key given at construction, so an item still has a key after its profile is
// gone.
std::string ZQProfileDisplayItem::itemKey() const {
  const PlistValue* profile = item();
  const PlistValue* key = profile ? profile->find(k_profile_key_key) : nullptr;
  return key && key->isString() ? key->string() : _key;
}

std::uint16_t ZQProfileDisplayItem::itemTag() const { return ZQProfileDictionary::tagFromProfileKey(itemKey()); }

std::string ZQProfileDisplayItem::displayName() const {
  const PlistValue* profile = item();
  const PlistValue* name = profile ? profile->find(k_profile_display_name_key) : nullptr;
  const std::string raw = name && name->isString() ? name->string() : "nothing";
  return ZQProfileStrings::localizedProfileStringForKey(raw, _device);
}

std::optional<QImage> ZQProfileDisplayItem::displayIconImage() const {
  const PlistValue* profile = item();
  // A missing profile counts as unlocked. The icon name is still asked for with a null profile,
  // and an empty name ends the search.
  const bool locked = profile && IsTrue(profile->find(k_profile_locked_key));
  const std::string name = ZQProfileStrings::profileIconForProfile(profile);
  if (name.empty()) return std::nullopt;
  std::optional<QImage> picture = _imageForName(name);
  if (!picture) return std::nullopt;
  return IconBuilder::iconWithImage(IconImage(*picture), locked);
}

std::optional<QImage> ZQProfileDisplayItem::_imageForName(const std::string& name) {
  const std::string path = vxplat::FrameworkBundle().pathForResource(name, "tif");
  // A resource that does not exist is answered quietly, while a file that is there but does not
  // load is logged below.
  if (path.empty()) return std::nullopt;
  QImage image;
  QImageReader reader(QString::fromStdString(path));
  if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0) {
    std::fprintf(stderr, "ZQProfileDisplayItem: %s does not load as an image\n", path.c_str());
    return std::nullopt;
  }
  return image;
}

// Three things count as equal: a profile with the same content, a dictionary carrying the same
// profile key, or the key itself as a string. An older copy of a profile thus still matches after
// the stored one was edited.
bool ZQProfileDisplayItem::isEqual(const PlistValue& other) const {
  const PlistValue* profile = item();
  if (profile && *profile == other) return true;
  if (other.isDictionary()) {
    const PlistValue* key = other.find(k_profile_key_key);
    if (key && key->isString() && key->string() == itemKey()) return true;
  }
  return other.isString() && other.string() == itemKey();
}

/*
 * Holds the destinations file as one mutable plist tree and serves reads and edits straight from
 * it, so the pointers it hands out lead into that tree. Access starts at _dictionary(), which
 * loads on demand or raises, and goes down through _destinations() to an entry; _currentKey()
 * settles which entry is current. Apart from resetCurrentDestination, edits change the tree and
 * then write the whole file, and observers are told last. Two maps, from display name and from tag
 * to key, run beside the tree and have to follow when entries are added or removed. Display items
 * share the same tree.
 */
#include "framework/destination/ZQDestinationDictionary.h"

#include <cstdio>

#include "framework/destination/ZQDestinationBundle.h"
#include "framework/destination/ZQDestinationStrings.h"
#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/PlatformException.h"

namespace {

constexpr const char* kLoadReason = "UNABLE TO LOAD THE DESTIONATION DICTIONARY";
constexpr std::int64_t kLastIndex = 9999;

[[noreturn]] void Raise(const std::string& reason) {
  throw vxplat::PlatformException(kDestinationDictionaryException, reason);
}

bool IsSubDictionaryFault(const vxplat::PlatformException& e) { return e.name() == kInvalidSubDictionaryException; }

// Runs `body`; a damaged level of the file is logged and answered with
// `fallback`. The store's own exception reaches the caller.
template <typename F, typename R = decltype(std::declval<F>()())>
R Guarded(const char* operation, F&& body, R fallback = R()) {
  try {
    return body();
  } catch (const vxplat::PlatformException& e) {
    if (!IsSubDictionaryFault(e)) throw;
    std::fprintf(stderr, "ZQDestinationDictionary %s: %s\n", operation, e.what());
    return fallback;
  }
}

std::string MakeKey(const std::string& letter, std::int64_t index) {
  char text[16];
  // Pads to four digits, so "F" with 7 gives F_0007. The indices come from _nextDestinationIndex
  // and stay within 1 to 9999, which keeps the key at the six characters setKey asks for.
  std::snprintf(text, sizeof text, "_%04d", static_cast<int>(index));
  return letter + text;
}

std::optional<std::string> StringOf(const PlistValue* v) {
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

}  // namespace

// --- Class operations -------------------------------------------------------------------

std::optional<PlistValue> ZQDestinationDictionary::destinationDictionaryForKey(const std::string& key) {
  try {
    // Building the store with a key also selects it and saves the file, if setKey accepts it. The
    // lookup below uses the key as given, whatever setKey decided, and returns a copy because the
    // store and its tree end with this block.
    ZQDestinationDictionary store(key);
    if (const PlistValue* d = store.destinationForKey(key)) return *d;
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQDestinationDictionary: %s\n", e.what());
  }
  std::fprintf(stderr, "\n\n%s   UNABLE TO LOCATE DESTINATION FOR KEY:[%s]   %s\n\n", std::string(25, '*').c_str(),
               key.c_str(), std::string(28, '*').c_str());
  return std::nullopt;
}

PlistValue ZQDestinationDictionary::destinationKeyDictionary() {
  PlistValue names = PlistValue::Dictionary();
  try {
    ZQDestinationDictionary store;
    for (const std::string& key : store._destinationKeys())
      if (OptText name = store.displayNameForKey(key)) names.set(key, PlistValue::String(*name));
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "ZQDestinationDictionary: %s\n", e.what());
  }
  return names;
}

// --- Loading and the current destination ------------------------------------------------

ZQDestinationDictionary::ZQDestinationDictionary() : vxplat::KeyValueObservable(&ZQDestinationBindingsTable()) {
  _loadDictionary();
}

ZQDestinationDictionary::ZQDestinationDictionary(const std::string& key) : ZQDestinationDictionary() { setKey(key); }

void ZQDestinationDictionary::_loadDictionary() {
  std::optional<PlistValue> file = dictionary();
  if (!file) return;
  // _file has to be set before the loop: _destinationKeys() goes through _dictionary(), which
  // would call this method again while _file is null.
  _file = std::make_shared<PlistValue>(std::move(*file));
  _displayNameToKeyMapping.clear();
  _tagToKeyMapping.clear();
  for (const std::string& key : _destinationKeys()) {
    const PlistValue* d = destinationForKey(key);
    if (OptText name = StringOf(d->find(k_destination_display_name_key))) _displayNameToKeyMapping[*name] = key;
    // The tag leaves out the type letter, so F_0007 and M_0007 both give 7, and the one met later
    // keeps the place in the map.
    _tagToKeyMapping[_tagForKey(key)] = key;
  }
}

PlistValue& ZQDestinationDictionary::_dictionary() {
  if (!_file) _loadDictionary();
  if (!_file) Raise(kLoadReason);
  return *_file;
}

PlistValue* ZQDestinationDictionary::_destinations() {
  PlistValue* all = _dictionary().find(k_destinations_dict_key);
  return all && all->isDictionary() ? all : nullptr;
}

std::vector<std::string> ZQDestinationDictionary::_destinationKeys() {
  std::vector<std::string> keys;
  if (const PlistValue* all = _destinations())
    for (const auto& [key, d] : all->entries())
      if (d.isDictionary()) keys.push_back(key);
  return keys;
}

OptText ZQDestinationDictionary::RootText(const char* key) { return StringOf(_dictionary().find(key)); }

const std::string& ZQDestinationDictionary::_currentKey() {
  // The choice is made once and cached: first the key named in the file, then the first
  // destination among the entries, and an exception when there is neither. A key named in the file
  // is not checked against the destinations, so it may have no entry.
  if (_currentKeyValue) return *_currentKeyValue;
  OptText key = RootText(k_scan_destination_current_destination);
  if (!key) {
    const std::vector<std::string> keys = _destinationKeys();
    if (!keys.empty()) key = keys.front();
  }
  if (!key) Raise(std::string(kLoadReason) + "." + k_scan_destination_current_destination + " VALUE");
  _currentKeyValue = key;
  return *_currentKeyValue;
}

PlistValue* ZQDestinationDictionary::currentDestinationDictionary() {
  const std::string& key = _currentKey();
  if (!_dictionary().find(k_destinations_dict_key)) Raise(std::string(kLoadReason) + " DESTINATIONS DICTIONARY");
  if (key.empty()) Raise(std::string(kLoadReason) + " CURRENT DESTINATION KEY");
  return destinationForKey(key);
}

std::string ZQDestinationDictionary::key() { return _currentKey(); }

void ZQDestinationDictionary::setKey(const OptText& key) {
  // Accepts six characters that begin with a known type letter and "_", such as F_0007; the last
  // four are not tested for digits. Other keys, and keys without an entry, are dropped with no
  // save and no notification.
  if (!key || key->size() != 6 || std::string("AFMP").find((*key)[0]) == std::string::npos || (*key)[1] != '_') return;
  const std::vector<std::string> keys = _destinationKeys();
  if (std::find(keys.begin(), keys.end(), *key) == keys.end()) return;
  _currentKeyValue = *key;
  if (PlistValue* d = destinationForKey(*key)) {
    // The key goes to two places: into the entry itself, where it also replaces a key that a
    // duplicate copied from its source, and to the top of the file, where _currentKey() of the
    // next store finds it.
    d->set(k_scan_destination_key, PlistValue::String(*key));
    _dictionary().set(k_scan_destination_current_destination, PlistValue::String(*key));
    _saveDictionary();
  }
  didChangeValueForKey("key");
}

std::int64_t ZQDestinationDictionary::keyTag() { return _tagForKey(_currentKey()); }

void ZQDestinationDictionary::setKeyTag(std::int64_t tag) {
  auto it = _tagToKeyMapping.find(tag);
  if (it == _tagToKeyMapping.end()) return;
  setKey(it->second);
  didChangeValueForKey("keyTag");
}

std::vector<std::string> ZQDestinationDictionary::keys() { return _destinationKeys(); }

PlistValue* ZQDestinationDictionary::destinationForKey(const std::string& key) {
  PlistValue* all = _destinations();
  PlistValue* d = all ? all->find(key) : nullptr;
  return d && d->isDictionary() ? d : nullptr;
}

OptText ZQDestinationDictionary::displayNameForKey(const std::string& key) {
  const PlistValue* d = destinationForKey(key);
  return d ? StringOf(d->find(k_destination_display_name_key)) : std::nullopt;
}

OptText ZQDestinationDictionary::destinationTypeForKey(const std::string& key) {
  const PlistValue* d = destinationForKey(key);
  return d ? StringOf(d->find(k_destination_type_key)) : std::nullopt;
}

OptText ZQDestinationDictionary::defaultFileDestination() { return RootText(k_scan_destination_default_file_destination); }
OptText ZQDestinationDictionary::defaultMailDestination() { return RootText(k_scan_destination_default_mail_destination); }
OptText ZQDestinationDictionary::defaultPrintDestination() { return RootText(k_scan_destination_default_print_destination); }
OptText ZQDestinationDictionary::defaultAppDestination() { return RootText(k_scan_destination_default_app_destination); }
OptText ZQDestinationDictionary::stickyDefaultDocumentFileDestination() {
  return RootText(k_destination_default_document_save_destination);
}
OptText ZQDestinationDictionary::stickyDefaultImageFileDestination() {
  return RootText(k_destination_default_image_save_destination);
}

std::optional<PlistValue> ZQDestinationDictionary::dictionary() { return ZQDestinationBundle::destinationDictionary(); }

std::int64_t ZQDestinationDictionary::_tagForKey(const std::string& key) const {
  return ZQDestinationStrings::destinationKeyNumber(key);
}

// --- New, duplicated, reset and deleted destinations ------------------------------------

std::int64_t ZQDestinationDictionary::_nextDestinationIndex() {
  PlistValue& file = _dictionary();
  const PlistValue* stored = file.find(k_scan_destination_next_index);
  std::int64_t n = 0;
  if (stored) {
    // The range is checked on the real value before integer() is used, so a negative, huge or
    // non-numeric counter ends in the branch that counts from 0.
    if (stored->isNumber() && stored->real() >= 0 && stored->real() <= 1e9) {
      n = stored->integer();
    } else {
      std::fprintf(stderr, "ZQDestinationDictionary: \"%s\" is not an index, counting from 0\n",
                   k_scan_destination_next_index);
    }
  }
  // An index a destination already has (the counter was edited or lost) is
  // passed over, so no destination is ever replaced.
  do ++n;
  while (_tagToKeyMapping.count(n) && n <= kLastIndex);
  // The counter holds the last index given out. With 7 stored and tag 8 taken, the loop stops at
  // 9, which is stored and returned. With 9999 stored it stops at 10000, and -1 is returned with
  // the counter left as it was.
  if (n > kLastIndex) return -1;
  // The counter is saved before the destination exists, so a failure in between leaves a gap and
  // not an index handed out twice. An index freed by a deletion is not given out again while the
  // counter stands.
  file.set(k_scan_destination_next_index, PlistValue::Integer(n));
  _saveDictionary();
  return n;
}

std::int64_t ZQDestinationDictionary::_addDestination(const PlistValue* source, const OptText& letter) {
  if (!source || !letter || !source->isDictionary()) return -1;
  PlistValue copy = source->mutableDeepCopy();
  copy.set(k_destination_locked_key, PlistValue::Boolean(false));
  if (!_destinations()) {
    std::fprintf(stderr, "ZQDestinationDictionary: the file has no \"%s\" dictionary\n", k_destinations_dict_key);
    return -1;
  }
  const std::int64_t index = _nextDestinationIndex();
  if (index < 0) {
    std::fprintf(stderr, "ZQDestinationDictionary: every destination index up to %lld is taken, nothing added\n",
                 static_cast<long long>(kLastIndex));
    return -1;
  }
  const std::string key = MakeKey(*letter, index);
  // A duplicate has its source's display name, so from here on that name leads to the new key. The
  // new destination is not made current; the returned index is the tag by which setKeyTag can
  // select it.
  if (OptText name = StringOf(copy.find(k_destination_display_name_key))) _displayNameToKeyMapping[*name] = key;
  _tagToKeyMapping[index] = key;
  // Looked up again because storing the counter may have moved the file's entries since the test
  // above.
  _destinations()->set(key, std::move(copy));
  _saveDictionary();
  return index;
}

std::int64_t ZQDestinationDictionary::_newDestinationOfType(const std::string& letter) {
  std::optional<PlistValue> prototypes = _destinationPrototypesDictionary();
  const PlistValue* prototype = prototypes ? prototypes->find(letter) : nullptr;
  if (!prototype || !prototype->isDictionary()) return -1;
  return _addDestination(prototype, letter);
}

std::int64_t ZQDestinationDictionary::duplicateCurrentDestination() {
  const PlistValue* current = currentDestinationDictionary();
  if (!current) return -1;
  const PlistValue copy = *current;  // the file's container may grow under it
  // The first character is the type letter, so a duplicate of M_0012 gets a key that starts with
  // M. The key cannot be empty here, as currentDestinationDictionary() raises on an empty one.
  return _addDestination(&copy, _currentKey().substr(0, 1));
}

bool ZQDestinationDictionary::canDeleteCurrentDestination() {
  const PlistValue* current = currentDestinationDictionary();
  return current && !destinationLocked(*current);
}

void ZQDestinationDictionary::resetCurrentDestination() {
  // Only a locked destination goes on. A missing current entry also answers false here, which is
  // why current is tested again below.
  if (canDeleteCurrentDestination()) return;
  PlistValue* current = currentDestinationDictionary();
  std::optional<PlistValue> factory = ZQDestinationBundle::destinationDefaultDictionary();
  if (!current || !factory) return;
  const PlistValue* all = factory->find(k_destinations_dict_key);
  const PlistValue* entry = all && all->isDictionary() ? all->find(_currentKey()) : nullptr;
  if (!entry || !entry->isDictionary()) return;
  const PlistValue factoryValues = entry->mutableDeepCopy();
  for (const auto& [key, value] : factoryValues.entries()) current->set(key, value);
}

void ZQDestinationDictionary::deleteCurrentDestination() {
  const PlistValue* current = currentDestinationDictionary();
  if (!current || destinationLocked(*current)) return;
  // The cached current key is not changed by the deletion, so currentDestinationDictionary()
  // returns null afterwards until another key is set.
  const std::string key = _currentKey();
  // The search goes by key and not by display name, so it still finds the place when the name was
  // edited after the map was filled. The break is needed because erase invalidates the iterator.
  for (auto it = _displayNameToKeyMapping.begin(); it != _displayNameToKeyMapping.end(); ++it)
    if (it->second == key) {
      _displayNameToKeyMapping.erase(it);
      break;
    }
  for (auto it = _tagToKeyMapping.begin(); it != _tagToKeyMapping.end(); ++it)
    if (it->second == key) {
      _tagToKeyMapping.erase(it);
      break;
    }
  _destinations()->erase(key);
  _saveDictionary();
}

void ZQDestinationDictionary::_saveDictionary() { ZQDestinationBundle::saveDestinationDictionary(&_dictionary()); }

std::optional<std::string> ZQDestinationDictionary::_destinationDictionaryPath() {
  return ZQDestinationBundle::destinationDictionaryPath();
}
std::optional<PlistValue> ZQDestinationDictionary::_destinationBundleDictionary() {
  return ZQDestinationBundle::destinationFrameworkInfoDictionary();
}
std::optional<PlistValue> ZQDestinationDictionary::_destinationPrototypesDictionary() {
  return ZQDestinationBundle::destinationPrototypesDictionary();
}

// --- Forwarding to the current destination ----------------------------------------------

std::optional<PlistValue> ZQDestinationDictionary::valueForKeyPath(const std::string& path) {
  if (ZQDestinationBindingsTable().has(path)) return valueForKey(path);
  PlistValue* current = currentDestinationDictionary();
  if (!current) return std::nullopt;
  // The return type is spelled out because the lambda returns both std::nullopt and a PlistValue.
  // The leading :: picks the free function; without it the member of the same name would be found
  // first. The result is a copy and outlasts later changes of the tree.
  return Guarded("valueForKeyPath", [&]() -> std::optional<PlistValue> {
    const PlistValue* v = ::valueForKeyPath(*current, path);
    if (!v) return std::nullopt;
    return *v;
  });
}

void ZQDestinationDictionary::setValueForKeyPath(const std::optional<PlistValue>& value, const std::string& path) {
  if (ZQDestinationBindingsTable().has(path)) {
    if (!currentDestinationDictionary() || !setValueForKey(value, path)) return;
  } else {
    PlistValue* current = currentDestinationDictionary();
    if (!current) return;
    // The lambda's true marks success. After a damaged level Guarded answers false, and then the
    // file is not written and observers are not told.
    const bool stored = Guarded("setValueForKeyPath", [&] {
      if (value) ::setValueForKeyPath(*current, *value, path);
      else removeValueForKeyPath(*current, path);
      return true;
    });
    if (!stored) return;
  }
  _saveDictionary();
  didChangeValueForKey(path);
}

std::vector<std::shared_ptr<ZQDestinationDisplayItem>> ZQDestinationDictionary::displayItems() {
  std::vector<std::shared_ptr<ZQDestinationDisplayItem>> items;
  // Makes sure _file is loaded, or raises, before it is handed on. Each item holds a share of the
  // tree and can outlive this store.
  _dictionary();
  for (const std::string& key : _destinationKeys()) items.push_back(std::make_shared<ZQDestinationDisplayItem>(_file, key));
  return items;
}

// --- Display items ----------------------------------------------------------------------

namespace {
const vxplat::PropertyTable& DisplayItemTable() {
  static const vxplat::PropertyTable table = [] {
    vxplat::PropertyTable t;
    t.add("displayName", [](vxplat::KeyValueObservable& o) {
      return std::optional(PlistValue::String(static_cast<ZQDestinationDisplayItem&>(o).displayName()));
    });
    // update() announces "updateBindings", and these two entries carry that on to observers of the
    // name and of the icon.
    t.dependencies().setKeysTriggeringChangeNotifications({"updateBindings"}, "displayName");
    t.dependencies().setKeysTriggeringChangeNotifications({"updateBindings"}, "displayIconImage");
    return t;
  }();
  return table;
}
}  // namespace

ZQDestinationDisplayItem::ZQDestinationDisplayItem(std::shared_ptr<PlistValue> file, std::string key)
    : vxplat::KeyValueObservable(&DisplayItemTable()), _file(std::move(file)), _key(std::move(key)) {}

// The entry is looked up on each call and not cached, since it may move or vanish when the store
// changes the set of destinations. An empty key makes the file value itself the destination, which
// is how displayItem() uses it.
const PlistValue* ZQDestinationDisplayItem::item() const {
  if (!_file) return nullptr;
  if (_key.empty()) return _file.get();
  const PlistValue* all = _file->find(k_destinations_dict_key);
  const PlistValue* d = all && all->isDictionary() ? all->find(_key) : nullptr;
  return d && d->isDictionary() ? d : nullptr;
}

std::string ZQDestinationDisplayItem::displayName() const {
  const PlistValue* d = item();
  return d ? destinationDisplayName(*d) : std::string();
}

std::optional<QImage> ZQDestinationDisplayItem::displayIconImage() const {
  const PlistValue* d = item();
  return d ? ::displayIconImage(*d) : std::nullopt;
}

// Compares contents, unlike the overload for items, which compares the addresses of the two
// entries.
bool ZQDestinationDisplayItem::isEqual(const PlistValue& other) const {
  const PlistValue* d = item();
  return d && *d == other;
}

std::shared_ptr<ZQDestinationDisplayItem> displayItem(const PlistValue& destination) {
  return std::make_shared<ZQDestinationDisplayItem>(std::make_shared<PlistValue>(destination));
}

/*
 * Turns scanner profile keys, paper keys and unit names into localized text for menus and back
 * again, through one shared object. Fixed texts are paired when that object is made, units on
 * first use, and profile names from the product dictionary of the device last set. Setting a
 * device or asking for the sorted menu reads that dictionary afresh, while the lookups by name or
 * key use the maps already built. Icon names, the default units and the OCR resolution are worked
 * out on each call and not kept.
 */
#include "framework/profile/ZQProfileStrings.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "framework/profile/ZQProfileDictionary.h"
#include "framework/support/KJProductLoader.h"
#include "framework/support/LocalizedMaps.h"
#include "framework/support/kJProductDictionaryExtensions.h"

// This key and the next stand for menu entries that are not profiles. They share the name maps
// with real profile keys, so a chosen title is turned back into a key by the same lookup.
const char* const k_profiles_no_profile_key = "__NO_PROFILE__";
const char* const k_open_scan_profile_chooser_key = "__SELECT_PROFILE__";
const char* const k_zqsp_units_inches = "pixels/inch";
const char* const k_zqsp_units_centimeters = "pixels/cm";
const char* const k_profile_display_name_key = "prDisplayName";
const char* const k_profile_type_key = "prScanType";
const char* const k_profile_image_type_key = "tImageType";

using localized_maps::KeysOf;
using localized_maps::Lookup;
using localized_maps::Pair;

namespace {

// This text and the next serve both as localization keys and as the titles shown when the lookup
// finds nothing.
constexpr const char* kWhenScanBegins = "Choose when scan begins";
constexpr const char* kChooser = "Scan Profile Chooser...";
constexpr const char* kUnknownIcon = "Profile_Unknown";

struct Paper {
  const char* key;
  float width, height;
};
// Sizes are in points, 72 to the inch: na-letter is 612 / 72 = 8.5 by 792 / 72 = 11 inches.
constexpr Paper kPapers[] = {{"na-letter", 612, 792}, {"na-legal", 612, 1008}, {"iso-a4", 594.99f, 841.98f}};

struct LanguageName {
  const char* name;
  const char* identifier;
};
// The names must match the framework's "Default Language" text exactly. Only Simplified Chinese
// carries a region in its identifier, and code comparing identifiers has to spell it "zh_CN".
constexpr LanguageName kLanguages[] = {
    {"English", "en"},  {"French", "fr"},     {"Italian", "it"},  {"German", "de"},
    {"Spanish", "es"},  {"Dutch", "nl"},      {"Swedish", "sv"},  {"Portuguese", "pt"},
    {"Japanese", "ja"}, {"Simplified Chinese", "zh_CN"}, {"Korean", "ko"}, {"Russian", "ru"},
};

std::mutex gLock;
std::unique_ptr<ZQProfileStrings> gShared;

// The current locale's name: the first of LC_ALL and LANG that is set and
// not empty, cut at "." and "@" ("ko_KR.UTF-8" → "ko_KR"). LC_MESSAGES
// picks the framework's localization only, as it picks the language of
// messages and not the region.
std::string currentLocaleName() {
  for (const char* var : {"LC_ALL", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      std::string name(v);
      return name.substr(0, name.find_first_of(".@"));
    }
  }
  return "en_US";
}

std::string languageOf(const std::string& locale) { return locale.substr(0, locale.find_first_of("_-")); }

// Metric use is decided from the region of the locale's name alone, so a
// machine without locale data answers the same. A name without a region
// takes its language's usual one (English: the United States).
bool usesMetricSystem(const std::string& locale) {
  const auto cut = locale.find_first_of("_-");
  // Two characters after the first separator are the region: "en_GB" gives "GB" and is metric,
  // "en_US" is not. A bare "de" falls to the language test and is metric, a bare "en" is not.
  std::string region = cut == std::string::npos ? std::string() : locale.substr(cut + 1, 2);
  if (region.empty()) return languageOf(locale) != "en";
  return region != "US" && region != "LR" && region != "MM";
}

}  // namespace

ZQProfileStrings& ZQProfileStrings::shared_ZQProfileStrings() {
  std::lock_guard<std::mutex> lock(gLock);
  // The constructor runs with gLock held and the mutex is not recursive, so nothing it calls may
  // come back through this method, the static lookups of this class included. The lock covers
  // making the object, not later use of the returned reference.
  if (!gShared) gShared.reset(new ZQProfileStrings());
  return *gShared;
}

void ZQProfileStrings::ResetForTests() {
  std::lock_guard<std::mutex> lock(gLock);
  // References obtained earlier dangle after this; the next call of the accessor makes a new
  // object with no device and no profile maps.
  gShared.reset();
}

ZQProfileStrings::ZQProfileStrings() : _bundle(vxplat::FrameworkBundle()) {
  for (const auto& p : kPapers) {
    const std::string name = _bundle.localizedStringForKey(p.key, p.key, _paperTable);
    _papers.emplace_back(p.key, name);
    _localizedPaperNamesToKeysMap[name] = p.key;
    _keysToPaperSizesMap[p.key] = ZQRect(0, 0, p.width, p.height);
  }
  localized_maps::PairLocalizedKeys(_keysToLocalizedSelectionsMap, _localizedSelectionsToKeysMap,
                                    {kWhenScanBegins, kChooser}, _bundle, _table);
}

std::string ZQProfileStrings::localizedStringForKey(const std::string& key) {
  auto& s = shared_ZQProfileStrings();
  return s._bundle.localizedStringForKey(key, key, s._table);
}

std::string ZQProfileStrings::_localizedProfileStringForKey(const std::string& key) const {
  // Profile texts are localized per device, so without one the key itself is the answer.
  if (!_device) return key;
  return localizedProfileStringForKey(key, *_device);
}

std::string ZQProfileStrings::localizedProfileStringForKey(const std::string& key) {
  return shared_ZQProfileStrings()._localizedProfileStringForKey(key);
}

std::string ZQProfileStrings::localizedProfileStringForKey(const std::string& key, const std::string& device) {
  return KJProductLoader::localizedStringForDevice(device, key).value_or(key);
}

std::vector<std::string> ZQProfileStrings::allLocalizedPaperNames() {
  return KeysOf(shared_ZQProfileStrings()._localizedPaperNamesToKeysMap);
}

std::vector<std::string> ZQProfileStrings::localizedPaperNamesFromList(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  // Keys of unknown papers are dropped, so the result can be shorter than the list and positions
  // need not match.
  for (const auto& key : keys)
    if (auto name = localizedPaperNameForKey(key)) out.push_back(*name);
  return out;
}

OptText ZQProfileStrings::keyForLocalizedPaperName(const OptText& name) {
  return Lookup(shared_ZQProfileStrings()._localizedPaperNamesToKeysMap, name);
}

OptText ZQProfileStrings::localizedPaperNameForKey(const OptText& key) {
  if (!key) return std::nullopt;
  for (const auto& [k, name] : shared_ZQProfileStrings()._papers)
    if (k == *key) return name;
  return std::nullopt;
}

std::optional<ZQRect> ZQProfileStrings::paperSizeForKey(const OptText& key) {
  return Lookup(shared_ZQProfileStrings()._keysToPaperSizesMap, key);
}

OptText ZQProfileStrings::localizedSelectionNameForKey(const OptText& key) {
  return Lookup(shared_ZQProfileStrings()._keysToLocalizedSelectionsMap, key);
}

OptText ZQProfileStrings::keyForLocalizedSelectionName(const OptText& name) {
  return Lookup(shared_ZQProfileStrings()._localizedSelectionsToKeysMap, name);
}

std::string ZQProfileStrings::localized_WHEN_SCAN_BEGINS() {
  return localizedSelectionNameForKey(std::string(kWhenScanBegins)).value_or(kWhenScanBegins);
}

std::string ZQProfileStrings::localized_CHOOSER() {
  return localizedSelectionNameForKey(std::string(kChooser)).value_or(kChooser);
}

void ZQProfileStrings::reloadProfilesForDevice(const OptText& device) { shared_ZQProfileStrings()._setDevice(device); }

void ZQProfileStrings::reloadProfiles() { shared_ZQProfileStrings()._buildProfileNameMaps(); }

void ZQProfileStrings::_setDevice(const OptText& device) {
  _device = device;
  _buildProfileNameMaps();
}

void ZQProfileStrings::_buildProfileNameMaps() {
  // Without a device nothing is rebuilt and maps from an earlier build stay as they are.
  if (!_device) return;
  ProductDictionary product = KJProductLoader::reloadKJProductDictionaryForDevice(*_device);
  OptValue all;
  if (product) {
    // Reading the profiles container of a damaged dictionary can throw. The error is logged and
    // `all` stays unset, so the steps below go on with the maps already held, if there are any.
    try {
      all = profiles(*product);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ZQProfileStrings: %s\n", e.what());
    }
  }
  if (all && all->isDictionary()) {
    // Both maps are filled as locals and moved in together, so the members are either both set or
    // both unset. The code after the move relies on this: it tests one and dereferences both.
    std::map<std::string, std::string> names, keys;
    std::vector<std::string> sorted;
    for (const auto& entry : all->entries())
      if (entry.second.isDictionary()) sorted.push_back(entry.first);
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return ZQProfileDictionary::tagFromProfileKey(a) < ZQProfileDictionary::tagFromProfileKey(b);
    });
    for (const auto& key : sorted) {
      const vxplat::PlistValue* stored = all->find(key)->find(k_profile_display_name_key);
      // A profile with no display name, or one that is not a string, is named by its key.
      const std::string raw = stored && stored->isString() ? stored->string() : key;
      Pair(names, keys, key, localizedProfileStringForKey(raw, *_device));
    }
    _profileKeysToProfileNamesMap = std::move(names);
    _profileNamesToProfileKeysMap = std::move(keys);
  }
  if (!_profileKeysToProfileNamesMap) return;
  // localized_CHOOSER goes through the shared accessor and takes gLock, so this method must not be
  // called with the lock held.
  Pair(*_profileKeysToProfileNamesMap, *_profileNamesToProfileKeysMap, std::string(k_open_scan_profile_chooser_key),
       localized_CHOOSER());
  Pair(*_profileKeysToProfileNamesMap, *_profileNamesToProfileKeysMap, std::string(k_profiles_no_profile_key),
       localized_WHEN_SCAN_BEGINS());
}

std::vector<std::string> ZQProfileStrings::_sortedProfileKeys() const {
  std::vector<std::string> out;
  if (!_profileKeysToProfileNamesMap) return out;
  for (const auto& [key, name] : *_profileKeysToProfileNamesMap)
    if (key != k_profiles_no_profile_key && key != k_open_scan_profile_chooser_key) out.push_back(key);
  // The map yields keys in text order, which would put each D before each P. Sorting by profile
  // number puts P_0a420002 before D_0a420003; equal numbers keep the text order.
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return ZQProfileDictionary::tagFromProfileKey(a) < ZQProfileDictionary::tagFromProfileKey(b);
  });
  return out;
}

std::vector<std::string> ZQProfileStrings::_sortedProfileNames() const {
  // "-" marks a separator. Two profiles give six entries: scan-begin title, "-", two names, "-",
  // chooser title. With no maps the key list is empty, so the map is not dereferenced and four
  // entries remain.
  std::vector<std::string> out{localized_WHEN_SCAN_BEGINS(), "-"};
  for (const auto& key : _sortedProfileKeys()) out.push_back(_profileKeysToProfileNamesMap->at(key));
  out.push_back("-");
  out.push_back(localized_CHOOSER());
  return out;
}

std::vector<std::string> ZQProfileStrings::sortedProfileNames() {
  reloadProfiles();
  return shared_ZQProfileStrings()._sortedProfileNames();
}

OptText ZQProfileStrings::profileKeyForLocalizedName(const OptText& name) {
  auto& s = shared_ZQProfileStrings();
  // A separator is no profile, so it is answered before the maps are built or searched.
  if (!name || *name == "-") return std::nullopt;
  if (!s._profileNamesToProfileKeysMap) s._buildProfileNameMaps();
  if (!s._profileNamesToProfileKeysMap) return std::nullopt;
  return Lookup(*s._profileNamesToProfileKeysMap, name);
}

OptText ZQProfileStrings::profileLocalizedNameForKey(const OptText& key) {
  auto& s = shared_ZQProfileStrings();
  if (!key) return std::nullopt;
  if (!s._profileKeysToProfileNamesMap) s._buildProfileNameMaps();
  if (!s._profileKeysToProfileNamesMap) return std::nullopt;
  return Lookup(*s._profileKeysToProfileNamesMap, key);
}

std::string ZQProfileStrings::_profileIconForProfile(const vxplat::PlistValue* profile) {
  if (!profile || !profile->isDictionary()) return kUnknownIcon;
  const vxplat::PlistValue* type = profile->find(k_profile_type_key);
  const vxplat::PlistValue* image = profile->find(k_profile_image_type_key);
  if (!type || !image || !type->isString()) return kUnknownIcon;
  const std::string& letter = type->string();
  const char* kind = letter == "D" ? "Documents" : letter == "N" ? "Negatives" : letter == "P" ? "Pictures"
                   : letter == "S" ? "Slides" : nullptr;
  if (!kind) return kUnknownIcon;
  // The image type may be stored as a number or as text. Type "P" with 5 or "5" gives
  // "Profile_Pictures-Gray", 6 gives "Profile_Pictures-BW", and other values give plain
  // "Profile_Pictures".
  const std::int64_t value = image->isNumber() ? image->integer() : std::atoll(image->string().c_str());
  return std::string("Profile_") + kind + (value == 5 ? "-Gray" : value == 6 ? "-BW" : "");
}

std::string ZQProfileStrings::profileIconForProfile(const vxplat::PlistValue* profile) {
  return shared_ZQProfileStrings()._profileIconForProfile(profile);
}

void ZQProfileStrings::buildUnitsMaps() {
  // Filled maps mark the work as done. Each method that reads the units maps calls this first, as
  // the constructor does not fill them.
  if (!_profileUnitsToLocalizedUnitsMap.empty()) return;
  localized_maps::PairLocalizedKeys(_profileUnitsToLocalizedUnitsMap, _profileLocalizedUnitsToUnitsMap,
                                    {k_zqsp_units_inches, k_zqsp_units_centimeters}, _bundle, _table);
}

std::vector<std::string> ZQProfileStrings::allLocalizedUnits() {
  auto& s = shared_ZQProfileStrings();
  s.buildUnitsMaps();
  return KeysOf(s._profileLocalizedUnitsToUnitsMap);
}

OptText ZQProfileStrings::localizedUnitsForUnits(const OptText& units) {
  auto& s = shared_ZQProfileStrings();
  s.buildUnitsMaps();
  return Lookup(s._profileUnitsToLocalizedUnitsMap, units);
}

OptText ZQProfileStrings::unitsForLocalizedUnits(const OptText& localized) {
  auto& s = shared_ZQProfileStrings();
  s.buildUnitsMaps();
  return Lookup(s._profileLocalizedUnitsToUnitsMap, localized);
}

OptText ZQProfileStrings::localizationIdentifier() const {
  const std::string text = _bundle.localizedStringForKey("Default Language", "", _table);
  for (const auto& l : kLanguages)
    if (text == l.name) return std::string(l.identifier);
  return std::nullopt;
}

std::string ZQProfileStrings::_defaultLocalizedUnits() {
  buildUnitsMaps();
  const std::string current = currentLocaleName();
  const OptText identifier = localizationIdentifier();
  // The locale decides when its language is that of the localization, since it also carries the
  // region: English text under en_GB gives centimeters. When they differ, the localization
  // decides: French text under en_US gives "fr", which has no region and counts as metric.
  const std::string deciding = (!identifier || *identifier == languageOf(current)) ? current : *identifier;
  const char* units = usesMetricSystem(deciding) ? k_zqsp_units_centimeters : k_zqsp_units_inches;
  return _profileUnitsToLocalizedUnitsMap.at(units);
}

std::string ZQProfileStrings::defaultLocalizedUnits() { return shared_ZQProfileStrings()._defaultLocalizedUnits(); }

std::string ZQProfileStrings::_recommendOCRResolutionForCurrrentSystemLanguage() {
  // Here the localization wins whenever it is known, and the locale only fills in for it: Japanese
  // text under en_US gives "400", and ko_KR without a known localization gives "ko" and also
  // "400".
  const std::string language = localizationIdentifier().value_or(languageOf(currentLocaleName()));
  return (language == "ko" || language == "ja" || language == "zh_CN") ? "400" : "300";
}

std::string ZQProfileStrings::optimalResolutionForOCR() {
  return shared_ZQProfileStrings()._recommendOCRResolutionForCurrrentSystemLanguage();
}

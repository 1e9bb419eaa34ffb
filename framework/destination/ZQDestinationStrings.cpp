/*
 * Translates between the fixed names stored in files and the localized texts shown in menus, in
 * both directions, through pairs of maps held by one shared object. The constructor fills the maps
 * for the menu selections, image types, TIFF compressions and text layering. Those for mail
 * programs, styles, languages and destinations are filled by their build methods when first asked
 * for, so each accessor has to call its builder before the lookup. Destination names come from the
 * destinations file and are the one group that can be reloaded. A missing or unknown name mostly
 * gives an empty result.
 */
#include "framework/destination/ZQDestinationStrings.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "VarnixExpress/macutil/UtilsCIP.h"
#include "framework/destination/ZQDestinationBindings.h"
#include "framework/destination/ZQDestinationBundle.h"
#include "platform/Workspace.h"

using vxplat::PlistValue;

// These two sit in the destination maps beside real keys and stand for the fixed menu entries.
// Their shape does not pass the test in ZQDestinationDictionary::setKey, so they cannot be
// selected there.
const char* const k_destinations_no_destination_key = "__NO_DESTINATION__";
const char* const k_open_scan_destination_chooser_key = "__SELECT_DESTINATION__";
const char* const k_ocrInfo_fileName = "fileName";
const char* const k_ocrInfo_langCode = "langCode";
const char* const k_ocrInfo_regCode = "regCode";
const char* const k_ocrInfo_riLangID = "riLangID";
const char* const k_ocrInfo_strIndex = "strIndex";

namespace {

constexpr const char* kAfterScanning = "Choose after scanning";
constexpr const char* kChooser = "Destination Chooser...";

struct ImageType {
  const char* type;
  const char* suffix;
  const char* tabLabel;
  const char* ocrOutput;  // null: none
};
// The first column is both the stored name and the key for localization. The suffix has no dot,
// and several types share a tab: HTML and RTF both use "Rich".
constexpr ImageType kImageTypes[] = {
    {"HTML", "html", "Rich", "HTML"}, {"JPEG", "jpg", "JPEG", nullptr}, {"JPEG-2000", "jp2", "JPEG", nullptr},
    {"PDF", "pdf", "PDF", "PDF"},     {"TXT", "txt", "Txt", "Unicode"}, {"PNG", "png", "-", nullptr},
    {"RTF", "rtf", "Rich", "RTF"},    {"TIFF", "tif", "TIF", nullptr},
};

struct Compression {
  const char* label;
  std::int64_t number;
};
// The numbers are the values of the Compression tag in TIFF files, so they must not be renumbered;
// only the labels are translated.
constexpr Compression kCompressions[] = {{"None", 1}, {"LZW", 5}, {"Packbits", 32773}};

constexpr std::pair<const char*, const char*> kLayering[] = {
    {"Text", "PDF_Text"}, {"Text Over Image", "PDF_Text_Image"}, {"Image Over Text", "PDF_Image_Text"},
    {"Image", "PDF_Image"}};

constexpr std::pair<const char*, const char*> kStyles[] = {{"source", "Framed Text"}, {"styled", "Flowed Text"}};

constexpr const char* kMailApps[] = {"Mail", "AOL", "Microsoft Entourage"};

// The name is the key of the language maps and is what gets localized. The other fields go
// unchanged into the record that LanguageRecord builds.
struct Language {
  const char* name;
  const char* fileName;
  std::uint32_t langCode, regCode, riLangID, strIndex;
};
// Portuguese has no lexicon of its own and uses the Swedish one.
constexpr Language kLanguages[] = {
    {"English", "Lexicons/eng.ytr", 0, 0, 1, 1},
    {"French", "Lexicons/frn.ytr", 1, 91, 6, 2},
    {"Italian", "Lexicons/itl.ytr", 3, 4, 8, 3},
    {"German", "Lexicons/grm.ytr", 2, 3, 7, 4},
    {"Spanish", "Lexicons/spn.ytr", 6, 8, 11, 5},
    {"Dutch", "Lexicons/dut.ytr", 4, 5, 4, 6},
    {"Swedish", "Lexicons/swd.ytr", 5, 7, 12, 7},
    {"Portuguese", "Lexicons/swd.ytr", 8, 10, 10, 8},
    {"Japanese", "Asian/jap/lang.dic", 11, 14, 65, 9},
    {"Simplified Chinese", "Asian/sch/lang.dic", 33, 52, 67, 10},
    {"Korean", "Asian/kor/lang.dic", 23, 51, 66, 11},
    {"Russian", "Lexicons/rus.ytr", 32, 49, 27, 12},
};

// Held only while gShared is created or dropped, not while its maps are filled or read.
std::mutex gLock;
std::unique_ptr<ZQDestinationStrings> gShared;

template <typename Map>
std::optional<typename Map::mapped_type> lookup(const Map& map, const OptText& key) {
  // An absent key and an unknown one give the same empty result. Hits are returned as copies, so
  // no reference into the shared maps gets out.
  if (!key) return std::nullopt;
  auto it = map.find(*key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

template <typename Map>
std::vector<std::string> keysOf(const Map& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : map) out.push_back(k);
  return out;
}

// The match is exact, including case: "PDF" is found, "pdf" is not.
const ImageType* FindType(const OptText& type) {
  if (!type) return nullptr;
  for (const auto& t : kImageTypes)
    if (*type == t.type) return &t;
  return nullptr;
}

// The format text with its one object placeholder filled; other "%" signs
// stay as they are.
std::string FillFormat(const std::string& format, const std::string& value) {
  // With "Save %@ now" and "PDF" the result is "Save PDF now"; the 2 skips the placeholder's two
  // characters. A second placeholder would stay as it is, and a text without one comes back
  // unchanged.
  const std::size_t at = format.find("%@");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + value + format.substr(at + 2);
}

PlistValue LanguageRecord(const Language& l) {
  PlistValue r = PlistValue::Dictionary();
  r.set(k_ocrInfo_fileName, PlistValue::String(l.fileName));
  r.set(k_ocrInfo_langCode, PlistValue::Integer(l.langCode));
  r.set(k_ocrInfo_regCode, PlistValue::Integer(l.regCode));
  r.set(k_ocrInfo_riLangID, PlistValue::Integer(l.riLangID));
  r.set(k_ocrInfo_strIndex, PlistValue::Integer(l.strIndex));
  return r;
}

}  // namespace

ZQDestinationStrings& ZQDestinationStrings::shared_ZQDestinationStrings() {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gShared) gShared.reset(new ZQDestinationStrings());
  return *gShared;
}

// References obtained earlier from shared_ZQDestinationStrings() are dead after this. The next
// call builds a new object, which also looks for the mail programs again.
void ZQDestinationStrings::ResetForTests() {
  std::lock_guard<std::mutex> lock(gLock);
  gShared.reset();
}

ZQDestinationStrings::ZQDestinationStrings() : _bundle(vxplat::FrameworkBundle()) {
  // Each text is entered in both directions. If two keys were translated to the same text, the
  // reverse map would lead to the later one only, so translations within a group need to differ.
  // The same holds for the image types and compressions below.
  for (const char* key : {kAfterScanning, kChooser}) {
    const std::string text = _bundle.localizedStringForKey(key, key, _table);
    _keysToLocalizedSelectionsMap[key] = text;
    _localizedSelectionsToKeysMap[text] = key;
  }
  for (const auto& t : kImageTypes) {
    const std::string name = _bundle.localizedStringForKey(t.type, t.type, _table);
    _imageTypeToLocalizedNameMap[t.type] = name;
    _localizedNameToImageTypeMap[name] = t.type;
  }
  for (const auto& c : kCompressions) {
    const std::string label = _bundle.localizedStringForKey(c.label, c.label, _table);
    _tiffCompressionLabelToConstantMap[label] = c.number;
    _tiffCompressionConstantToLabelMap[c.number] = label;
  }
  // Kept as a list of pairs, label first and code second, so that the table's order survives.
  for (const auto& [label, code] : kLayering)
    _ImageTextLayering.emplace_back(_bundle.localizedStringForKey(label, label, _table), code);
}

std::string ZQDestinationStrings::localizedStringForKey(const std::string& key) {
  auto& s = shared_ZQDestinationStrings();
  return s._bundle.localizedStringForKey(key, key, s._table);
}

OptText ZQDestinationStrings::localizedDisplayNameForObjectAtPath(const std::string& path) {
  std::string name;
  if (path.empty() || !UtilsCIP::GetDisplayNameCF(path, &name)) return std::nullopt;
  return name;
}

std::string ZQDestinationStrings::localizedDestinationStringForKey(const std::string& key) {
  return ZQDestinationBundle::localizedStringForKey(key);
}

// Replaces each folder name of an absolute path by its display name. The result is all or nothing:
// if one level has no display name, the original path is returned and not a half-translated one.
// Relative and empty paths also come back unchanged.
OptText ZQDestinationStrings::_localizedPathForPath(const OptText& path) const {
  if (!path) return std::nullopt;
  // The display components: the start-up volume, then each folder down to
  // the file, each as the file system names it; none when a level is
  // missing.
  if (path->empty() || path->front() != '/') return path;
  std::vector<std::string> components;
  const OptText volume = localizedDisplayNameForObjectAtPath("/");
  if (!volume) return path;
  components.push_back(*volume);
  std::string prefix;
  std::size_t i = 0;
  while (i < path->size()) {
    const std::size_t next = path->find('/', i);
    const std::string part = path->substr(i, next == std::string::npos ? std::string::npos : next - i);
    i = next == std::string::npos ? path->size() : next + 1;
    // Doubled or trailing slashes and "." add no level: "/a//./b/" is looked up as "/a" and then
    // "/a/b".
    if (part.empty() || part == ".") continue;
    // The prefix grows with the real names, because the lookup needs a path that exists on disk;
    // the display names are gathered separately.
    prefix += "/" + part;
    const OptText name = localizedDisplayNameForObjectAtPath(prefix);
    if (!name) return path;
    components.push_back(*name);
  }
  // The volume name was put in first and is taken out again, so "/" stays "/" and other paths
  // begin with their first folder.
  if (!components.empty() && components.front() == *volume) components.erase(components.begin());
  std::string out = "/";
  for (const std::string& c : components) out += (out.back() == '/' ? "" : "/") + c;
  return out;
}

OptText ZQDestinationStrings::localizedPathForPath(const OptText& path) {
  return shared_ZQDestinationStrings()._localizedPathForPath(path);
}

std::vector<std::string> ZQDestinationStrings::allLocalizedImageTypeNames() {
  return keysOf(shared_ZQDestinationStrings()._localizedNameToImageTypeMap);
}

OptText ZQDestinationStrings::localizedImageTypeNameForImageType(const OptText& type) {
  return lookup(shared_ZQDestinationStrings()._imageTypeToLocalizedNameMap, type);
}

OptText ZQDestinationStrings::imageTypeForLocalizedImageTypeName(const OptText& name) {
  return lookup(shared_ZQDestinationStrings()._localizedNameToImageTypeMap, name);
}

OptText ZQDestinationStrings::imageTabLabelForImageType(const OptText& type) {
  const ImageType* t = FindType(type);
  if (!t) return std::nullopt;
  return std::string(t->tabLabel);
}

std::string ZQDestinationStrings::imageExtensionForImageType(const OptText& type) {
  const ImageType* t = FindType(type);
  // Falls back to "jpg" for an absent or unknown type, so callers get a usable extension in any
  // case.
  return t ? t->suffix : "jpg";
}

OptText ZQDestinationStrings::ocrImageTypeForImageType(const OptText& type) {
  const ImageType* t = FindType(type);
  if (!t || !t->ocrOutput) return std::nullopt;
  return std::string(t->ocrOutput);
}

std::vector<std::string> ZQDestinationStrings::allLocalizedTiffCompressionLabels() {
  return keysOf(shared_ZQDestinationStrings()._tiffCompressionLabelToConstantMap);
}

std::optional<std::int64_t> ZQDestinationStrings::tiffCompressionConstantForLocalizedLabel(const OptText& label) {
  return lookup(shared_ZQDestinationStrings()._tiffCompressionLabelToConstantMap, label);
}

OptText ZQDestinationStrings::tiffCompressionLocalizedLabelForConstant(std::optional<std::int64_t> number) {
  if (!number) return std::nullopt;
  // Searched by hand because lookup() takes only text keys and this map is keyed by number.
  const auto& map = shared_ZQDestinationStrings()._tiffCompressionConstantToLabelMap;
  auto it = map.find(*number);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::vector<std::pair<std::string, std::string>> ZQDestinationStrings::localizedDictionaryForImageTextLayering() {
  return shared_ZQDestinationStrings()._ImageTextLayering;
}

OptText ZQDestinationStrings::localizedSelectionNameForKey(const OptText& key) {
  return lookup(shared_ZQDestinationStrings()._keysToLocalizedSelectionsMap, key);
}

OptText ZQDestinationStrings::keyForLocalizedSelectionName(const OptText& name) {
  return lookup(shared_ZQDestinationStrings()._localizedSelectionsToKeysMap, name);
}

std::string ZQDestinationStrings::localizedSaveFileStringWithFileType(const OptText& type) {
  return FillFormat(localizedStringForKey("Save File"), type.value_or(""));
}

std::string ZQDestinationStrings::localizedCreateAttachementStringWithFileType(const OptText& type) {
  return FillFormat(localizedStringForKey("Create Attachment"), type.value_or(""));
}

void ZQDestinationStrings::buildMailAppMaps() {
  // The optional records that the search was done, even when it found no program at all, so the
  // disk is asked only once. A program installed later shows up only after the shared object is
  // rebuilt.
  if (_MailAppNameToLocalizedMailAppNamesMap) return;
  _MailAppNameToLocalizedMailAppNamesMap.emplace();
  for (const char* app : kMailApps) {
    const std::optional<std::string> path = vxplat::FullPathForApplication(app);
    // A program that is not installed is left out of the maps, so its name gives an empty result
    // and it is missing from the list of names.
    if (!path) continue;
    const std::string display = localizedDisplayNameForObjectAtPath(*path).value_or(app);
    (*_MailAppNameToLocalizedMailAppNamesMap)[app] = display;
    _localizedMailAppNamesToMailAppNamesMap[display] = app;
    // The icon is optional: without one the program keeps its names and only the icon lookup comes
    // back empty.
    if (const auto picture = vxplat::PictureNameForFile(*path))
      if (auto icon = ZQDestinationBundle::imageForName(*picture)) _MailAppNameToAppIconMap[app] = *icon;
  }
}

std::vector<std::string> ZQDestinationStrings::allLocalizedMailAppNames() {
  auto& s = shared_ZQDestinationStrings();
  s.buildMailAppMaps();
  return keysOf(s._localizedMailAppNamesToMailAppNamesMap);
}

OptText ZQDestinationStrings::localizedMailAppNameForMailAppName(const OptText& name) {
  auto& s = shared_ZQDestinationStrings();
  s.buildMailAppMaps();
  return lookup(*s._MailAppNameToLocalizedMailAppNamesMap, name);
}

OptText ZQDestinationStrings::mailAppNameForLocalizedMailAppName(const OptText& name) {
  auto& s = shared_ZQDestinationStrings();
  s.buildMailAppMaps();
  return lookup(s._localizedMailAppNamesToMailAppNamesMap, name);
}

std::optional<IconImage> ZQDestinationStrings::mailAppIconForMailAppName(const OptText& name) {
  auto& s = shared_ZQDestinationStrings();
  s.buildMailAppMaps();
  return lookup(s._MailAppNameToAppIconMap, name);
}

std::string ZQDestinationStrings::localized_AFTER_SCANNING() {
  return localizedSelectionNameForKey(std::string(kAfterScanning)).value_or(kAfterScanning);
}

std::string ZQDestinationStrings::localized_CHOOSER() {
  return localizedSelectionNameForKey(std::string(kChooser)).value_or(kChooser);
}

void ZQDestinationStrings::buildStyleMaps() {
  if (!_OCRStyleToNamesMap.empty() && !_NamesToOCRStyleMap.empty()) return;
  for (const auto& [style, label] : kStyles) {
    const std::string name = _bundle.localizedStringForKey(label, label, _table);
    _OCRStyleToNamesMap[style] = name;
    _NamesToOCRStyleMap[name] = style;
  }
}

std::vector<std::string> ZQDestinationStrings::OCRStyleNames() {
  auto& s = shared_ZQDestinationStrings();
  s.buildStyleMaps();
  return keysOf(s._NamesToOCRStyleMap);
}

OptText ZQDestinationStrings::OCRStyleNameForOCRStyle(const OptText& style) {
  auto& s = shared_ZQDestinationStrings();
  s.buildStyleMaps();
  return lookup(s._OCRStyleToNamesMap, style);
}

OptText ZQDestinationStrings::OCRStyleForOCRStyleName(const OptText& name) {
  auto& s = shared_ZQDestinationStrings();
  s.buildStyleMaps();
  return lookup(s._NamesToOCRStyleMap, name);
}

void ZQDestinationStrings::buildLanguageMaps() {
  if (!_ocrLanguagesMap.empty()) return;
  for (const auto& l : kLanguages) {
    // Records are filed under the untranslated name, so a stored language stays valid when the
    // interface language changes.
    _ocrLanguagesMap[l.name] = LanguageRecord(l);
    const std::string name = _bundle.localizedStringForKey(l.name, l.name, _table);
    _ocrLanguageToLocalizedLanguageNameMap[l.name] = name;
    _ocrLocalizedLanguageNameToLanguageMap[name] = l.name;
  }
}

std::optional<PlistValue> ZQDestinationStrings::ocrLanguageDataForLanguage(const OptText& language) {
  auto& s = shared_ZQDestinationStrings();
  s.buildLanguageMaps();
  return lookup(s._ocrLanguagesMap, language);
}

std::vector<std::string> ZQDestinationStrings::ocrLocalizedLanguageNames() {
  auto& s = shared_ZQDestinationStrings();
  s.buildLanguageMaps();
  return keysOf(s._ocrLocalizedLanguageNameToLanguageMap);
}

OptText ZQDestinationStrings::ocrLocalizedLanguageNameForLanguage(const OptText& language) {
  auto& s = shared_ZQDestinationStrings();
  s.buildLanguageMaps();
  return lookup(s._ocrLanguageToLocalizedLanguageNameMap, language);
}

OptText ZQDestinationStrings::ocrLanguageForLocalizedLanguageName(const OptText& name) {
  auto& s = shared_ZQDestinationStrings();
  s.buildLanguageMaps();
  return lookup(s._ocrLocalizedLanguageNameToLanguageMap, name);
}

std::string ZQDestinationStrings::defaultOcrLanguageName() { return localizedStringForKey("Default Language"); }

OptText ZQDestinationStrings::defaultOcrLocalizedLanguageName() {
  // The default is itself a text in the localization table, so each translation can name its own
  // language. It has to be one of the names in kLanguages, untranslated; otherwise the result is
  // empty.
  return ocrLocalizedLanguageNameForLanguage(defaultOcrLanguageName());
}

// --- The destination menu -------------------------------------------------------

std::int64_t ZQDestinationStrings::destinationKeyNumber(const std::string& key) {
  std::int64_t n = 0;
  // Starts at the third character, past the type letter and "_", and stops at the first character
  // that is not a digit: F_0007 gives 7 and M_12x gives 12. A key that is too short or has no
  // digits there gives 0.
  for (std::size_t i = 2; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    n = n * 10 + (key[i] - '0');
    if (n > (std::int64_t{1} << 40)) break;  // far beyond any key; keeps the sum in range
  }
  return n;
}

void ZQDestinationStrings::_buildDestinationNameMaps() {
  // The new maps are built aside and moved in at the end, so the old ones stay whole until then.
  // With no readable file only the two fixed entries remain.
  std::map<std::string, std::string> names, keys;
  std::optional<PlistValue> file = ZQDestinationBundle::destinationDictionary();
  const PlistValue* all = file ? file->find(k_destinations_dict_key) : nullptr;
  if (all && all->isDictionary()) {
    for (const auto& [key, destination] : all->entries()) {
      if (!destination.isDictionary()) continue;
      const std::string name = localizedDestinationStringForKey(destinationDisplayName(destination));
      names[key] = name;
      // Destinations that share a name each keep their own entry in names, but here the name leads
      // to the last one met.
      keys[name] = key;
    }
  }
  const std::string chooser = localized_CHOOSER(), none = localized_AFTER_SCANNING();
  // The fixed entries go in after the destinations, so a destination that happens to bear the same
  // text cannot take their place in the reverse lookup.
  names[k_open_scan_destination_chooser_key] = chooser;
  keys[chooser] = k_open_scan_destination_chooser_key;
  names[k_destinations_no_destination_key] = none;
  keys[none] = k_destinations_no_destination_key;
  _destinationKeysToDestinationNamesMap = std::move(names);
  _destinationNamesToDestinationKeysMap = std::move(keys);
}

std::vector<std::string> ZQDestinationStrings::_sortedDestinationNames() const {
  std::vector<std::string> keys;
  if (_destinationKeysToDestinationNamesMap)
    for (const auto& [key, name] : *_destinationKeysToDestinationNamesMap)
      if (key != k_destinations_no_destination_key && key != k_open_scan_destination_chooser_key) keys.push_back(key);
  // Sorts by number alone, whatever the type letter: M_0002, F_0007, A_0010. Because the sort is
  // stable, keys with equal numbers keep the order they had in the map.
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return destinationKeyNumber(a) < destinationKeyNumber(b);
  });
  // The menu runs: after scanning, separator, destinations, separator, chooser. Both separators
  // are there even when no destinations lie between them.
  std::vector<std::string> out{localized_AFTER_SCANNING(), "-"};
  for (const std::string& key : keys) out.push_back(_destinationKeysToDestinationNamesMap->at(key));
  out.push_back("-");
  out.push_back(localized_CHOOSER());
  return out;
}

void ZQDestinationStrings::reloadDestinations() { shared_ZQDestinationStrings()._buildDestinationNameMaps(); }

std::vector<std::string> ZQDestinationStrings::sortedDestinationNames() {
  // Each request for the menu reads the file again, which also refreshes the maps used by the two
  // lookups below.
  reloadDestinations();
  return shared_ZQDestinationStrings()._sortedDestinationNames();
}

OptText ZQDestinationStrings::destinationKeyForLocalizedName(const OptText& name) {
  auto& s = shared_ZQDestinationStrings();
  // "-" is the separator in the menu list and is turned away before the lookup, so choosing it
  // never yields a key.
  if (!name || *name == "-") return std::nullopt;
  // Builds the maps only if that has not happened yet. Otherwise the answer reflects the last
  // reload, so after a change of the file reloadDestinations() or sortedDestinationNames() has to
  // run first.
  if (!s._destinationNamesToDestinationKeysMap) s._buildDestinationNameMaps();
  return lookup(*s._destinationNamesToDestinationKeysMap, name);
}

OptText ZQDestinationStrings::destinationLocalizedNameForKey(const OptText& key) {
  auto& s = shared_ZQDestinationStrings();
  if (!key) return std::nullopt;
  if (!s._destinationKeysToDestinationNamesMap) s._buildDestinationNameMaps();
  return lookup(*s._destinationKeysToDestinationNamesMap, key);
}

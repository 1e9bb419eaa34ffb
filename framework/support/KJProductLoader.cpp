/*
 * Finds product bundles in an ordered list of folders, reads their Info.plist into dictionaries
 * cached by device name, and answers questions about tasks, shortcuts and settings from them. Most
 * static operations go to one shared loader, whose underscore-named methods do the work, and turn
 * a PlatformException into a logged fallback value. Changes are made in the cached dictionary and
 * then saved. Saving a bundle that lies outside the first search folder copies it there, and since
 * folders are searched in order, the copy is found before the original. Saving is refused while
 * editing is on.
 */
#include "framework/support/KJProductLoader.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "framework/support/CharCodeUtils.h"
#include "framework/support/ScannerInfo.h"
#include "platform/Bundle.h"
#include "platform/FileRead.h"
#include "platform/InstallPaths.h"
#include "platform/PlatformException.h"
#include "platform/SettingsFile.h"

const char* const k_kJProduct_bundle_extension = "kJProduct";
const char* const k_kJProduct_search_paths_key = "ZQScannerKJProductSearchPaths";
const char* const k_kJProduct_pid_key = "kJDevicePID";
// Set by the reload to the path of the Info.plist a dictionary came from, and read by the save to
// learn where to write. It is part of the dictionary, so it is written to the file too; the next
// load replaces it with the current path.
const char* const k_kJProduct_file_path = "kJProductFilePath";
const char* const k_kJProduct_StringsFile = "InfoPlist";
const char* const k_ButtonIDKey = "ExecuteEventID";
const char* const k_kJTask_name_key = "DisplayName";
const char* const k_kJTask_description_key = "DisplayDescription";
const char* const k_kJTask_icon_key = "DisplayIcon";
const char* const k_kJTask_lcd_name_key = "LCDName";

using vxplat::IsFolder;

namespace {

constexpr std::size_t kMaxProductBytes = 16u << 20;
// Limits a task archive before it is parsed. An archive holds one task and its shortcut data, so
// it gets far less room than a product file: 1 MiB against 16 MiB.
constexpr std::size_t kMaxArchiveBytes = 1u << 20;

// Expands a lone ~ or a leading ~/ and leaves forms such as ~name/x unchanged. With HOME set to
// /home/u, ~/Products becomes /home/u/Products. Without a HOME the result is empty, not a path
// relative to the current folder.
std::string ExpandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  return home + path.substr(1);
}

// Follows symbolic links, as stat does; a missing or unreadable path counts as no file.
bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A device name used as a path component: one component, not hidden.
bool SafeDeviceName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
         name != "." && name != ".." && name[0] != '.';
}

// `path` resolves to a place inside the folder `root`.
bool Inside(const std::string& path, const std::string& root) {
  // Both paths are resolved first, so links and .. are judged by where they lead. A path that does
  // not exist cannot be resolved and counts as outside.
  char a[PATH_MAX], b[PATH_MAX];
  if (!::realpath(path.c_str(), a) || !::realpath(root.c_str(), b)) return false;
  std::string p = a, r = b;
  // The closing slash makes the comparison stop at a component boundary: /a/products2/x is not
  // inside /a/products. The root itself is not inside itself either.
  if (r.back() != '/') r += '/';
  return p.compare(0, r.size(), r) == 0;
}

// A product's files lie in its bundle's "Contents": the bundle folder,
// that folder and the file are settings files' places, reached without
// following a link.
constexpr int kProductFileLevels = 3;

// The file as a dictionary with mutable containers, or none (logged when it
// is there but unusable). A product's file is read as a settings file; a
// resource of the framework as a plain file.
std::optional<vxplat::PlistValue> ReadDictionary(const std::string& path, bool settings = true) {
  std::string bytes, error;
  if (!(settings ? vxplat::ReadSettingsFile(path, kProductFileLevels, kMaxProductBytes, bytes, &error)
                 : vxplat::ReadRegularFile(path, kMaxProductBytes, bytes, &error))) {
    // A missing file is an ordinary answer and stays silent; other read failures are logged.
    if (errno != ENOENT) std::fprintf(stderr, "KJProductLoader: %s\n", error.c_str());
    return std::nullopt;
  }
  vxplat::PlistValue value;
  if (!vxplat::ParsePropertyList(bytes, value, &error) || !value.isDictionary()) {
    std::fprintf(stderr, "KJProductLoader: %s: %s\n", path.c_str(),
                 error.empty() ? "the root is not a dictionary" : error.c_str());
    return std::nullopt;
  }
  // Callers change the dictionary in place, so containers at every depth have to be mutable.
  return value.mutableDeepCopy();
}

// Gives bundle names, not paths, and an empty list for a folder that cannot be opened. The suffix
// comparison is case-sensitive.
std::vector<std::string> ProductEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  const std::string ext = std::string(".") + k_kJProduct_bundle_extension;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // The name must be longer than the extension, so an entry called just .kJProduct is passed
    // over.
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0 &&
        SafeDeviceName(name))
      names.push_back(name);
  }
  ::closedir(dir);
  // Listing order is the folder's; sorted, so every run sees the same.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a public operation, answering `fallback` when the dictionary holds a
// value of the wrong kind mid-path.
template <typename F, typename R>
R Guarded(const char* what, R fallback, F&& f) {
  // Other exception types pass through to the caller. The result type is taken from the fallback,
  // so operations without a result return a dummy 0 from their lambda.
  try {
    return f();
  } catch (const vxplat::PlatformException& e) {
    std::fprintf(stderr, "KJProductLoader: %s: %s\n", what, e.what());
    return fallback;
  }
}

}  // namespace

// The loader is created on first use and never destroyed, so references to it stay valid while the
// program shuts down.
KJProductLoader& KJProductLoader::sharedKJProductLoader() {
  static KJProductLoader* shared = new KJProductLoader();
  return *shared;
}

// Empties the shared loader without replacing it, so references already handed out remain usable.
// Nothing on disk is touched.
void KJProductLoader::ResetForTests() {
  KJProductLoader& l = sharedKJProductLoader();
  l._deviceNameToDeviceDictionaryMap.clear();
  l._editing = false;
}

bool KJProductLoader::isEditing() const { return _editing; }
// A plain flag, not a counter: one endEditing ends it however often startEditing was called. It
// blocks saving, while reads and changes to the cached dictionaries go on.
void KJProductLoader::startEditing() { _editing = true; }
void KJProductLoader::endEditing() { _editing = false; }

// The order is the search priority, and the first entry has a second role as the user's own
// folder, into which bundles are copied before they are written.
std::vector<std::string> KJProductLoader::_searchPaths() const {
  std::vector<std::string> paths;
  // A non-empty variable replaces the configured list completely; the two are not merged.
  if (const char* env = std::getenv(kDevicesPathVariable); env && *env) {
    std::string list = env;
    size_t start = 0;
    // Empty parts are skipped, so a::b gives a and b. After the last part start becomes size + 1,
    // which ends the loop.
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) paths.push_back(ExpandTilde(list.substr(start, end - start)));
      start = end + 1;
    }
    return paths;
  }
  const vxplat::Bundle framework = vxplat::FrameworkBundle();
  std::string info = framework.pathForResource("ProfileInfo", "plist");
  if (info.empty()) return paths;
  // This file is a resource of the framework and not a product's settings, so it is read as a
  // plain file.
  std::optional<vxplat::PlistValue> dict = ReadDictionary(info, false);
  const vxplat::PlistValue* list = dict ? dict->find(k_kJProduct_search_paths_key) : nullptr;
  if (!list || !list->isArray()) return paths;
  for (const auto& p : list->items())
    if (p.isString() && !p.string().empty()) paths.push_back(ExpandTilde(p.string()));
  return paths;
}

// Accepts two kinds of device string. One starting with 0x is an ID and is compared with the ID in
// each bundle's Info.plist; anything else is a bundle name without its extension. In both cases
// the first match in search order wins, which lets a user's copy take the place of the installed
// bundle.
std::optional<std::string> KJProductLoader::_KJProductBundlePathForDevice(const std::string& device) {
  const std::vector<std::string> paths = _searchPaths();
  // The two characters of the prefix alone do not make an ID, so a bare 0x is looked up as a name.
  if (device.size() > 2 && device[0] == '0' && (device[1] == 'x' || device[1] == 'X')) {
    const std::string bare = device.substr(2);
    for (const std::string& folder : paths) {
      if (!IsFolder(folder)) continue;
      for (const std::string& name : ProductEntries(folder)) {
        std::string bundle = folder + "/" + name;
        // A bundle that is a link to somewhere outside its search folder is passed over.
        if (!IsFolder(bundle) || !Inside(bundle, folder)) continue;
        std::optional<vxplat::PlistValue> info = ReadDictionary(bundle + "/Contents/Info.plist");
        const vxplat::PlistValue* pid = info ? info->find(k_kJProduct_pid_key) : nullptr;
        // A textual comparison, case included: 0x1A2B matches a stored 1A2B or 0x1A2B but not
        // 1a2b. An ID stored as a number is not matched.
        if (pid && pid->isString() && (pid->string() == bare || pid->string() == device)) return bundle;
      }
    }
    return std::nullopt;
  }
  // The name is about to become part of a path, so separators and leading dots are refused before
  // any folder is looked at.
  if (!SafeDeviceName(device)) {
    std::fprintf(stderr, "KJProductLoader: refused the device name \"%s\"\n", device.c_str());
    return std::nullopt;
  }
  for (const std::string& folder : paths) {
    std::string candidate = folder + "/" + device + "." + k_kJProduct_bundle_extension;
    if (IsFolder(candidate) && Inside(candidate, folder)) return candidate;
  }
  return std::nullopt;
}

// Answers only when the file exists, so callers can take a value to mean that the bundle has live
// settings.
std::optional<std::string> KJProductLoader::_KJProductInfoPathForDevice(const std::string& device) {
  std::optional<std::string> bundle = _KJProductBundlePathForDevice(device);
  if (!bundle || !IsFile(*bundle + "/Contents/Info.plist")) return std::nullopt;
  return *bundle + "/Contents/Info.plist";
}

// The factory settings are optional: a bundle without DefaultInfo.plist gives none, and a reset is
// then refused.
std::optional<std::string> KJProductLoader::_KJProductDefaultInfoPathForDevice(const std::string& device) {
  std::optional<std::string> bundle = _KJProductBundlePathForDevice(device);
  if (!bundle || !IsFile(*bundle + "/Contents/DefaultInfo.plist")) return std::nullopt;
  return *bundle + "/Contents/DefaultInfo.plist";
}

// Reads the live file again and puts the result in the cache. Without a device it empties the
// whole cache instead. On failure it returns null but leaves an older cached dictionary in place,
// so a later cached lookup can still succeed.
ProductDictionary KJProductLoader::_reloadKJProductDictionaryForDevice(const std::optional<std::string>& device) {
  if (!device) {
    _deviceNameToDeviceDictionaryMap.clear();
    return nullptr;
  }
  std::optional<std::string> live = _KJProductInfoPathForDevice(*device);
  if (!live) return nullptr;
  std::optional<vxplat::PlistValue> dict = ReadDictionary(*live);
  // A dictionary without extras does not count as a product, even if it parsed well.
  if (!dict || !hasExtras(*dict)) return nullptr;
  dict->set(k_kJProduct_file_path, vxplat::PlistValue::String(*live));
  auto shared = std::make_shared<vxplat::PlistValue>(std::move(*dict));
  // The entry is replaced, not updated: holders of the earlier dictionary keep that object and do
  // not see the new contents.
  _deviceNameToDeviceDictionaryMap[*device] = shared;
  return shared;
}

// Returns the cached object itself, so a change made through it is seen by later callers at once,
// saved or not. Failures are not cached, so each call for an unknown device looks on disk again.
// The key is the string as given: an ID and a name for one bundle get separate entries.
ProductDictionary KJProductLoader::_KJProductDictionaryForDevice(const std::string& device) {
  auto it = _deviceNameToDeviceDictionaryMap.find(device);
  if (it != _deviceNameToDeviceDictionaryMap.end()) return it->second;
  return _reloadKJProductDictionaryForDevice(device);
}

// Gives a bundle that may be written: the one found, if it already lies in the first search
// folder, or else a fresh copy of it there.
std::optional<std::string> KJProductLoader::UserCopyOf(const std::string& device) {
  std::optional<std::string> bundle = _KJProductBundlePathForDevice(device);
  const std::vector<std::string> paths = _searchPaths();
  if (!bundle || paths.empty()) return std::nullopt;
  const std::string& user = paths.front();
  if (IsFolder(user) && Inside(*bundle, user)) return bundle;
  std::error_code ec;
  // An error here is not checked by itself; if the folder is still missing, the copy below fails
  // and reports it.
  std::filesystem::create_directories(user, ec);
  std::string copy = user + "/" + std::filesystem::path(*bundle).filename().string();
  // No overwrite option is given, so a file already present at the target makes the copy fail
  // instead of being replaced.
  std::filesystem::copy(*bundle, copy, std::filesystem::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "KJProductLoader: could not copy %s to %s: %s\n", bundle->c_str(), copy.c_str(),
                 ec.message().c_str());
    return std::nullopt;
  }
  return copy;
}

// Writes the dictionary to its live file and announces the change. A null dictionary means the one
// cached for the device. Most callers ignore the result; when the write fails, their change stays
// in the cached dictionary but not on disk.
bool KJProductLoader::_saveKJProductDictionary(ProductDictionary dictionary, const std::string& device) {
  if (_editing) return false;
  if (!dictionary) {
    auto it = _deviceNameToDeviceDictionaryMap.find(device);
    if (it == _deviceNameToDeviceDictionaryMap.end()) return false;
    dictionary = it->second;
  }
  const vxplat::PlistValue* path = dictionary->find(k_kJProduct_file_path);
  std::string live = path && path->isString() ? path->string() : std::string();
  // The live file of an installed bundle is written in the user's copy.
  if (!live.empty() && !_searchPaths().empty() && !(IsFolder(_searchPaths().front()) && Inside(live, _searchPaths().front()))) {
    std::optional<std::string> copy = UserCopyOf(device);
    live = copy ? *copy + "/Contents/Info.plist" : std::string();
    // Moves the dictionary to the copy, so the next save writes there without copying again. For
    // example, /opt/p/X.kJProduct/Contents/Info.plist with the user folder /home/u/p becomes
    // /home/u/p/X.kJProduct/Contents/Info.plist.
    if (!live.empty()) dictionary->set(k_kJProduct_file_path, vxplat::PlistValue::String(live));
  }
  std::string error;
  // Reached when the dictionary carries no live path or when the user's copy could not be made.
  if (live.empty()) {
    std::fprintf(stderr,
                 "\n\n********  _saveKJProductDictionary error:%s  ************\n%s\n"
                 "*****************************************************************************\n",
                 "no live file", device.c_str());
    return false;
  }
  const std::string xml = vxplat::ToXmlPropertyList(*dictionary);
  // An empty text means the dictionary could not be converted. Writing it would leave an empty
  // settings file, so the save stops here.
  if (xml.empty()) error = live + ": the dictionary cannot be written as a property list";
  if (xml.empty() || !vxplat::WriteSettingsFile(live, kProductFileLevels, xml, &error)) {
    std::fprintf(stderr, "KJProductLoader: %s\n", error.c_str());
    return false;
  }
  // Posted after the write has succeeded, so observers that read the file find the new contents.
  PostProductNotification(k_kJProduct_Task_Changed, std::nullopt);
  return true;
}

// Puts the factory settings back as the live ones. Both files must exist beforehand, so nothing is
// copied or written for a product that has no factory settings.
bool KJProductLoader::_resetKJProductDictionaryForDevice(const std::optional<std::string>& device) {
  if (!device || !_KJProductInfoPathForDevice(*device) || !_KJProductDefaultInfoPathForDevice(*device)) return false;
  // Holds off saves while the file is replaced; a save now could put the old cached settings back
  // over the factory ones.
  startEditing();
  bool ok = false;
  if (std::optional<std::string> bundle = UserCopyOf(*device)) {
    std::string factory, error;
    // The factory file replaces the live one through a new file renamed
    // over it: a failed copy leaves the settings as they were.
    if (vxplat::ReadSettingsFile(*bundle + "/Contents/DefaultInfo.plist", kProductFileLevels, kMaxProductBytes,
                                 factory, &error) &&
        vxplat::WriteSettingsFile(*bundle + "/Contents/Info.plist", kProductFileLevels, factory, &error)) {
      ok = true;
    } else {
      std::fprintf(stderr, "KJProductLoader: reset of %s failed: %s\n", device->c_str(), error.c_str());
    }
  }
  // The cache still holds the settings from before the reset, so it is refreshed from the new
  // file. This comes before editing ends, so that the next save starts from the factory values.
  if (ok) _reloadKJProductDictionaryForDevice(*device);
  endEditing();
  return ok;
}

// Reads the factory file on every call and leaves the cache alone, so the answer does not depend
// on changes to the live settings.
OptValue KJProductLoader::_defaultKJProductProfileWithKey(const std::string& key, const std::string& device) {
  std::optional<std::string> factory = _KJProductDefaultInfoPathForDevice(device);
  if (!factory) return std::nullopt;
  std::optional<vxplat::PlistValue> dict = ReadDictionary(*factory);
  return dict ? profileForKey(*dict, key) : std::nullopt;
}

// Tells two empty cases apart: none when no search folder exists, and an empty list when folders
// exist but hold no usable product. The files are read afresh, so changes that are only in the
// cache do not show here.
std::optional<std::vector<PlistValue>> KJProductLoader::_loadAllKJProducts() {
  std::optional<std::vector<PlistValue>> all;
  std::set<std::string> seen;
  for (const std::string& folder : _searchPaths()) {
    if (!IsFolder(folder)) continue;
    if (!all) all.emplace();
    for (const std::string& name : ProductEntries(folder)) {
      std::string bundle = folder + "/" + name;
      // The name is recorded last, after the folder checks, so a stray file does not hide a bundle
      // of that name in a later folder. A real bundle does hide later ones, even if its Info.plist
      // then proves unusable.
      if (!IsFolder(bundle) || !Inside(bundle, folder) || !seen.insert(name).second) continue;
      std::optional<vxplat::PlistValue> dict = ReadDictionary(bundle + "/Contents/Info.plist");
      if (dict && hasExtras(*dict)) all->push_back(std::move(*dict));
    }
  }
  return all;
}

// Joins the tasks of all products into one flat array, in search order and then by bundle name.
// None means no search folder exists; an empty array means no tasks were found.
OptValue KJProductLoader::_loadAllKJTasks() {
  auto all = _loadAllKJProducts();
  if (!all) return std::nullopt;
  PlistValue tasks = PlistValue::Array();
  for (const auto& p : *all)
    if (OptValue t = kJDeviceTasks(p))
      for (const auto& task : t->items()) tasks.append(task);
  return tasks;
}

// Works like _loadAllKJTasks on the preference tasks; a value that is not an array is skipped.
OptValue KJProductLoader::_loadAllKJPrefsTasks() {
  auto all = _loadAllKJProducts();
  if (!all) return std::nullopt;
  PlistValue tasks = PlistValue::Array();
  for (const auto& p : *all)
    if (OptValue t = prefsTasks(p); t && t->isArray())
      for (const auto& task : t->items()) tasks.append(task);
  return tasks;
}

// Tasks store their event class and ID as four-character strings, so the two numbers are turned
// into text before comparing. Both have to match, and the first matching task wins. Each call
// reads all products from disk.
OptValue KJProductLoader::_taskForVirtualEventClass(uint32_t eventClass, uint32_t eventID) {
  OptValue tasks = _loadAllKJTasks();
  if (!tasks) return std::nullopt;
  const std::string cls = CharCodeUtils::stringFromFourCharCode(eventClass);
  const std::string id = CharCodeUtils::stringFromFourCharCode(eventID);
  for (const auto& task : tasks->items()) {
    const PlistValue* c = task.find(k_EventClassKey);
    const PlistValue* e = task.find(k_ButtonIDKey);
    if (c && e && c->isString() && e->isString() && c->string() == cls && e->string() == id) return task;
  }
  return std::nullopt;
}
// Hardware events are looked up in the same tasks by the same two keys as virtual ones.
OptValue KJProductLoader::_taskForHardwareEventClass(uint32_t eventClass, uint32_t eventID) {
  return _taskForVirtualEventClass(eventClass, eventID);
}

std::optional<std::string> KJProductLoader::_kJTaskArchiveForDevice(const std::string& device, int32_t index) {
  ProductDictionary d = _KJProductDictionaryForDevice(device);
  if (!d) return std::nullopt;
  OptValue task = kJTaskForTaskIndex(*d, index);
  if (!task) return std::nullopt;
  PlistValue pair = PlistValue::Array();
  pair.append(*task);
  // An empty dictionary stands in for missing shortcut data, because _restoreTaskFromArchive
  // accepts exactly two dictionaries.
  pair.append(shortcutDataForKJTaskIndex(*d, index).value_or(PlistValue::Dictionary()));
  return vxplat::ToBinaryPropertyList(pair);
}

// The counterpart of _kJTaskArchiveForDevice. The archive is checked completely before the product
// is touched, so a malformed one changes nothing.
void KJProductLoader::_restoreTaskFromArchive(const std::optional<std::string>& archive, const std::string& device,
                                              int32_t index) {
  if (!archive || archive->size() > kMaxArchiveBytes) return;
  PlistValue pair;
  std::string error;
  if (!vxplat::ParsePropertyList(*archive, pair, &error) || !pair.isArray() || pair.size() != 2 ||
      !pair.items()[0].isDictionary() || !pair.items()[1].isDictionary()) {
    std::fprintf(stderr, "KJProductLoader: refused a task archive that is not [task, shortcut data]\n");
    return;
  }
  ProductDictionary d = _KJProductDictionaryForDevice(device);
  // The task at this index must already exist: an archive replaces a task and does not add one.
  if (!d || !kJTaskForTaskIndex(*d, index)) return;
  ::setKJDeviceTask(*d, pair.items()[0].mutableDeepCopy(), index);
  // Task and shortcut data are saved separately, so a successful restore posts two change
  // notifications, the first while the old shortcut data is still in place.
  _saveKJProductDictionary(d, device);
  ::setShortcutData(*d, pair.items()[1].mutableDeepCopy(), index);
  _saveKJProductDictionary(d, device);
}

OptString KJProductLoader::_localizedStringForDevice(const std::string& device, const std::string& text) {
  std::optional<std::string> bundle = _KJProductBundlePathForDevice(device);
  if (!bundle) return std::nullopt;
  // The text is both the key and the default value, so callers can pass readable English and still
  // have something to show when a bundle has no translation.
  return vxplat::Bundle(*bundle).localizedStringForKey(text, text, k_kJProduct_StringsFile);
}

// The two marker strings stand for a profile and a destination not yet chosen; name and tooltip
// come from the bundle's own strings. No save is made here.
OptString KJProductLoader::_newShortcutForDevice(const std::string& device) {
  ProductDictionary d = _KJProductDictionaryForDevice(device);
  if (!d) return std::nullopt;
  return newShortcutForProfile(*d, std::string("__NO_PROFILE__"), std::string("__NO_DESTINATION__"),
                               _localizedStringForDevice(device, "New Shortcut"),
                               _localizedStringForDevice(device, "kJShortcut-Tooltip"));
}

// The numeric device code becomes text and then a scanner name, which is the key for the cache.
// The button code becomes the shortcut's key in the same way.
OptValue KJProductLoader::_loadShortcutForDevice(uint32_t device, uint32_t virtualButton) {
  const std::string key = CharCodeUtils::stringFromFourCharCode(virtualButton);
  const std::string pid = CharCodeUtils::stringFromFourCharCode(device);
  std::optional<std::string> name = ScannerInfo::scannerNameForHexPID(pid.c_str());
  if (!name) return std::nullopt;
  ProductDictionary d = _KJProductDictionaryForDevice(*name);
  if (!d) return std::nullopt;
  if (OptValue s = shortcutForKey(*d, key)) return s;
  // A miss may mean that the file has changed since it was loaded, so it is read once more before
  // giving up. The fresh dictionary replaces the cached one, along with any changes there that
  // were not saved.
  d = _reloadKJProductDictionaryForDevice(*name);
  return d ? shortcutForKey(*d, key) : std::nullopt;
}

OptValue KJProductLoader::_loadShortcutForDeviceAndHardwareButtonIndex(uint32_t device, int32_t index) {
  const std::string pid = CharCodeUtils::stringFromFourCharCode(device);
  std::optional<std::string> name = ScannerInfo::scannerNameForHexPID(pid.c_str());
  // A negative index is refused before the cast below, which would turn -1 into 4294967295.
  if (!name || index < 0) return std::nullopt;
  ProductDictionary d = _KJProductDictionaryForDevice(*name);
  if (!d) return std::nullopt;
  // Two steps: the button's position gives a shortcut key, and the key gives the shortcut. Unlike
  // _loadShortcutForDevice, a miss does not cause a reload.
  OptValue key = shortcutForFrontPanelButtonIndex(*d, static_cast<uint32_t>(index));
  return key && key->isString() ? shortcutForKey(*d, key->string()) : std::nullopt;
}

// Looks in the cached dictionary without a reload on a miss, so a preference task added to the
// file later appears after the next reload.
OptValue KJProductLoader::_loadPrefsTaskForDevice(uint32_t device, uint32_t virtualButton) {
  const std::string pid = CharCodeUtils::stringFromFourCharCode(device);
  std::optional<std::string> name = ScannerInfo::scannerNameForHexPID(pid.c_str());
  if (!name) return std::nullopt;
  ProductDictionary d = _KJProductDictionaryForDevice(*name);
  return d ? prefsTaskForKey(*d, CharCodeUtils::stringFromFourCharCode(virtualButton)) : std::nullopt;
}

// Needs just the bundle folder. A product can exist by this test and still give no dictionary, for
// example when its Info.plist is missing.
bool KJProductLoader::_kJProductExistsForDevice(const std::string& device) {
  return _KJProductBundlePathForDevice(device).has_value();
}

// --- Forwarders over the product dictionary -----------------------------------

#define WITH_DICT(fallback)                                   \
  ProductDictionary d = _KJProductDictionaryForDevice(device); \
  if (!d) return fallback

bool KJProductLoader::_frontPanelButtonsEnabledForDevice(const std::string& device) {
  WITH_DICT(false);
  return frontPanelButtonsEnabled(*d);
}
bool KJProductLoader::_scannerSettingsChangedForDevice(const std::string& device) {
  WITH_DICT(false);
  return scannerSettingsChanged(*d);
}
// Saves even if the flag was already clear, so a call can create the user's copy of an installed
// bundle.
void KJProductLoader::_clearScannerSettingsChangedForDevice(const std::string& device) {
  WITH_DICT();
  setScannerSettingsChanged(*d, false);
  _saveKJProductDictionary(d, device);
}
// Hands out the cached dictionary and not a copy, so changes by the caller reach the loader too.
ProductDictionary KJProductLoader::_scannerSettingsForDevice(const std::string& device) {
  return _KJProductDictionaryForDevice(device);
}
bool KJProductLoader::_scannerHasConfigurableFrontPanelLCDForDevice(const std::string& device) {
  WITH_DICT(false);
  return scannerHasConfigurableFrontPanelLCD(*d);
}
// 0 also stands for a device without a product.
int32_t KJProductLoader::_scannerFrontPanelLCDMaxCharsForDevice(const std::string& device) {
  WITH_DICT(0);
  return scannerFrontPanelLCDMaxChars(*d);
}
int32_t KJProductLoader::_scannerFrontPanelLCDMaxLinesForDevice(const std::string& device) {
  WITH_DICT(0);
  return scannerFrontPanelLCDMaxLines(*d);
}
// None if the product's LCD cannot be configured, even when it has shortcuts with short names.
OptValue KJProductLoader::_scannerFrontPanelLCDMenuItemsForDevice(const std::string& device) {
  WITH_DICT(std::nullopt);
  return scannerHasConfigurableFrontPanelLCD(*d) ? allShortcutShortNames(*d) : std::nullopt;
}
OptValue KJProductLoader::_taskForDevice(const std::string& device, int32_t index) {
  WITH_DICT(std::nullopt);
  return kJTaskForTaskIndex(*d, index);
}
// Replaces an existing task and ignores an index without one. The task is copied deeply, so the
// caller's value and the cached dictionary do not share containers.
void KJProductLoader::_setTask(const PlistValue& task, const std::string& device, int32_t index) {
  WITH_DICT();
  if (!kJTaskForTaskIndex(*d, index)) return;
  ::setKJDeviceTask(*d, task.mutableDeepCopy(), index);
  _saveKJProductDictionary(d, device);
}
OptValue KJProductLoader::_shortcutDataForDevice(const std::string& device, int32_t index) {
  WITH_DICT(std::nullopt);
  return shortcutDataForKJTaskIndex(*d, index);
}
// The index counts tasks, not shortcuts; if the task there has no shortcut, nothing is stored or
// saved.
void KJProductLoader::_setShortcutData(const PlistValue& data, const std::string& device, int32_t index) {
  WITH_DICT();
  if (!shortcutForKJTaskIndex(*d, index)) return;
  ::setShortcutData(*d, data.mutableDeepCopy(), index);
  _saveKJProductDictionary(d, device);
}
// Called on the loader itself, so it does its own guarding. A missing value is ignored, which
// means a key cannot be removed this way. The setter inside needs its leading :: because this
// method has the same name and would be found first.
void KJProductLoader::setKJTaskValue(const OptValue& value, const std::string& device, int32_t index,
                                     const std::string& key) {
  Guarded("setKJTaskValue", 0, [&] {
    ProductDictionary d = _KJProductDictionaryForDevice(device);
    if (!d || !value || !kJTaskForTaskIndex(*d, index)) return 0;
    ::setKJTaskValue(*d, value->mutableDeepCopy(), index, key);
    _saveKJProductDictionary(d, device);
    return 0;
  });
}
// Prepares some values for display: an icon name becomes the path of the image file, and name,
// description and LCD name are translated with the bundle's strings. Other values come back as
// stored.
OptValue KJProductLoader::_kJTaskValueForDevice(const std::string& device, int32_t index, const std::string& key) {
  return Guarded("kJTaskValueForDevice", OptValue(), [&]() -> OptValue {
    std::optional<std::string> bundle = _KJProductBundlePathForDevice(device);
    ProductDictionary d = bundle ? _KJProductDictionaryForDevice(device) : nullptr;
    if (!d) return std::nullopt;
    OptValue raw = kJTaskValueForTaskIndex(*d, index, key);
    if (!raw) return std::nullopt;
    if (key == k_kJTask_icon_key) {
      // An icon that is not a string, or whose image is not found, gives none and not the raw
      // name, so a result for this key is a path.
      if (!raw->isString()) return std::nullopt;
      std::optional<ZQLoadedImage> image = findImageForName(raw->string(), device);
      return image ? OptValue(PlistValue::String(image->path)) : std::nullopt;
    }
    // A value of these keys that is not a string cannot be translated and falls through to the raw
    // return.
    if ((key == k_kJTask_name_key || key == k_kJTask_description_key || key == k_kJTask_lcd_name_key) &&
        raw->isString())
      return PlistValue::String(
          vxplat::Bundle(*bundle).localizedStringForKey(raw->string(), raw->string(), k_kJProduct_StringsFile));
    return raw;
  });
}

// Looks in the product's own resources first and then in two installed places, so a product can
// supply its own image under a shared name. A device without a usable dictionary gets none, even
// if the shared folders hold the image.
std::optional<ZQLoadedImage> KJProductLoader::findImageForName(const std::string& name, const std::string& device) {
  std::optional<std::string> bundle = _KJProductBundlePathForDevice(device);
  if (!bundle || !_KJProductDictionaryForDevice(device)) return std::nullopt;
  const std::string folders[] = {
      *bundle + "/Contents/Resources",
      std::string(VX_INSTALL_PREFIX) + "/Library/PreferencePanes/ZQ Lumora.prefPane/Contents/Resources",
      std::string(VX_INSTALL_PREFIX) + "/Applications/Quexlund/ZQ Device Manager.app/Contents/Resources",
  };
  for (const std::string& folder : folders)
    if (std::optional<ZQLoadedImage> image = ZQImageForName(folder, name)) return image;
  return std::nullopt;
}

// --- Class operations ----------------------------------------------------------

#define FORWARD(type, fallback, call) \
  return Guarded(#call, static_cast<type>(fallback), [&]() -> type { return sharedKJProductLoader().call; })

bool KJProductLoader::frontPanelButtonsEnabledForDevice(const std::string& device) {
  FORWARD(bool, false, _frontPanelButtonsEnabledForDevice(device));
}
bool KJProductLoader::scannerSettingsChangedForDevice(const std::string& device) {
  FORWARD(bool, false, _scannerSettingsChangedForDevice(device));
}
// Written out because FORWARD needs a result to return; the 0 is there for Guarded and is dropped.
void KJProductLoader::clearScannerSettingsChangedForDevice(const std::string& device) {
  Guarded("clearScannerSettingsChangedForDevice", 0, [&] {
    sharedKJProductLoader()._clearScannerSettingsChangedForDevice(device);
    return 0;
  });
}
// The pointer leads to the shared cached dictionary. The guard covers the lookup, not what the
// caller does with the dictionary afterwards.
ProductDictionary KJProductLoader::scannerSettingsForDevice(const std::string& device) {
  FORWARD(ProductDictionary, nullptr, _scannerSettingsForDevice(device));
}
bool KJProductLoader::scannerHasConfigurableFrontPanelLCDForDevice(const std::string& device) {
  FORWARD(bool, false, _scannerHasConfigurableFrontPanelLCDForDevice(device));
}
int32_t KJProductLoader::scannerFrontPanelLCDMaxCharsForDevice(const std::string& device) {
  FORWARD(int32_t, 0, _scannerFrontPanelLCDMaxCharsForDevice(device));
}
int32_t KJProductLoader::scannerFrontPanelLCDMaxLinesForDevice(const std::string& device) {
  FORWARD(int32_t, 0, _scannerFrontPanelLCDMaxLinesForDevice(device));
}
OptValue KJProductLoader::scannerFrontPanelLCDMenuItemsForDevice(const std::string& device) {
  FORWARD(OptValue, std::nullopt, _scannerFrontPanelLCDMenuItemsForDevice(device));
}
OptValue KJProductLoader::taskForDevice(const std::string& device, int32_t index) {
  FORWARD(OptValue, std::nullopt, _taskForDevice(device, index));
}
// If an exception ends the operation partway, it is logged and the caller is not told; changes
// made in the cached dictionary before that point remain.
void KJProductLoader::setTask(const PlistValue& task, const std::string& device, int32_t index) {
  Guarded("setTask", 0, [&] {
    sharedKJProductLoader()._setTask(task, device, index);
    return 0;
  });
}
OptValue KJProductLoader::shortcutDataForDevice(const std::string& device, int32_t index) {
  FORWARD(OptValue, std::nullopt, _shortcutDataForDevice(device, index));
}
void KJProductLoader::setShortcutData(const PlistValue& data, const std::string& device, int32_t index) {
  Guarded("setShortcutData", 0, [&] {
    sharedKJProductLoader()._setShortcutData(data, device, index);
    return 0;
  });
}
// The bytes suit restoreTaskFromArchive, for the same device or another one that has a task at the
// chosen index.
std::optional<std::string> KJProductLoader::kJTaskArchiveForDevice(const std::string& device, int32_t index) {
  FORWARD(std::optional<std::string>, std::nullopt, _kJTaskArchiveForDevice(device, index));
}
void KJProductLoader::restoreTaskFromArchive(const std::optional<std::string>& archive, const std::string& device,
                                             int32_t index) {
  Guarded("restoreTaskFromArchive", 0, [&] {
    sharedKJProductLoader()._restoreTaskFromArchive(archive, device, index);
    return 0;
  });
}
OptValue KJProductLoader::taskForHardwareEventClass(uint32_t eventClass, uint32_t eventID) {
  FORWARD(OptValue, std::nullopt, _taskForHardwareEventClass(eventClass, eventID));
}
OptValue KJProductLoader::taskForVirtualEventClass(uint32_t eventClass, uint32_t eventID) {
  FORWARD(OptValue, std::nullopt, _taskForVirtualEventClass(eventClass, eventID));
}
OptValue KJProductLoader::loadAllKJTasks() { FORWARD(OptValue, std::nullopt, _loadAllKJTasks()); }
OptValue KJProductLoader::loadAllKJPrefsTasks() { FORWARD(OptValue, std::nullopt, _loadAllKJPrefsTasks()); }
OptString KJProductLoader::localizedStringForDevice(const std::string& device, const std::string& text) {
  FORWARD(OptString, std::nullopt, _localizedStringForDevice(device, text));
}
OptString KJProductLoader::newShortcutForDevice(const std::string& device) {
  FORWARD(OptString, std::nullopt, _newShortcutForDevice(device));
}
OptValue KJProductLoader::loadShortcutForDevice(uint32_t device, uint32_t virtualButton) {
  FORWARD(OptValue, std::nullopt, _loadShortcutForDevice(device, virtualButton));
}
OptValue KJProductLoader::loadShortcutForDeviceAndHardwareButtonIndex(uint32_t device, int32_t index) {
  FORWARD(OptValue, std::nullopt, _loadShortcutForDeviceAndHardwareButtonIndex(device, index));
}
OptValue KJProductLoader::loadPrefsTaskForDevice(uint32_t device, uint32_t virtualButton) {
  FORWARD(OptValue, std::nullopt, _loadPrefsTaskForDevice(device, virtualButton));
}
// False can also mean that the lookup failed with a logged exception.
bool KJProductLoader::kJProductExistsForDevice(const std::string& device) {
  FORWARD(bool, false, _kJProductExistsForDevice(device));
}
// Passing no device empties the cache and returns null, so null is not a sign of failure in that
// case.
ProductDictionary KJProductLoader::reloadKJProductDictionaryForDevice(const std::optional<std::string>& device) {
  FORWARD(ProductDictionary, nullptr, _reloadKJProductDictionaryForDevice(device));
}
bool KJProductLoader::resetKJProductDictionaryForDevice(const std::optional<std::string>& device) {
  FORWARD(bool, false, _resetKJProductDictionaryForDevice(device));
}
// Reads the factory file, so it can be used to compare a live profile with its original values.
OptValue KJProductLoader::defaultKJProductProfileWithKey(const std::string& key, const std::string& device) {
  FORWARD(OptValue, std::nullopt, _defaultKJProductProfileWithKey(key, device));
}

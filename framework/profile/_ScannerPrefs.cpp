/*
 * Answers which scanner is active through a chain of lookups: the static calls go to the shared
 * object, _dictionary() picks and parses a candidate file, StoredID() takes the number from it,
 * and that number in decimal finds the scanner's own entry. A lookup that finds nothing ends the
 * chain with none, or with 0 for the id. Parsed data is handed on by value; the only state kept
 * between calls is the path last tried, guarded by the mutex.
 */
#include "framework/profile/_ScannerPrefs.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/Bundle.h"
#include "platform/SettingsFile.h"

const char* const k_scanner_prefs_name = "ZQScannerPrefs";
const char* const k_active_scanner_id = "activeScannerID";
const char* const k_active_product_name = "_ProductName_";
const char* const k_path_to_scanner_prefs = "~/.config/org.varnixscan.ZQScannerPrefs.plist";

namespace {

constexpr std::size_t kMaxPrefsBytes = 4u << 20;

// "~" or "~/..." with the home folder; other paths as they stand ("~user"
// is not expanded). Empty when the home folder is unknown.
std::string ExpandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) return path;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  // The slash stays in the remainder: with HOME "/home/u", "~/a.plist" gives "/home/u/a.plist",
  // and "~" alone gives "/home/u".
  return home + path.substr(1);
}

// The stored id's unsigned value; none when it is missing or not a number.
std::optional<unsigned> StoredID(const vxplat::PlistValue& prefs) {
  const vxplat::PlistValue* id = prefs.find(k_active_scanner_id);
  if (!id) return std::nullopt;
  if (!id->isNumber()) {
    std::fprintf(stderr, "ScannerPrefs: \"%s\" is not a number\n", k_active_scanner_id);
    return std::nullopt;
  }
  // Keeps the low 32 bits, so a stored -1 becomes 4294967295 and its entry is looked up under that
  // text.
  return static_cast<unsigned>(static_cast<uint64_t>(id->integer()));
}

}  // namespace

ScannerPrefs& ScannerPrefs::sharedScannerPrefs() {
  // Never deleted, so the object stays usable while other static objects are being destroyed at
  // exit.
  static ScannerPrefs* shared = new ScannerPrefs();
  return *shared;
}

unsigned short ScannerPrefs::activeScannerID() { return sharedScannerPrefs()._activeScannerID(); }

std::optional<std::string> ScannerPrefs::activeScannerProductName() {
  return sharedScannerPrefs()._activeScannerProductName();
}

std::string ScannerPrefs::_scannerPrefsPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return scannerPrefsPath_;
}

std::optional<vxplat::PlistValue> ScannerPrefs::_dictionary() {
  const vxplat::Bundle bundle = vxplat::FrameworkBundle();
  const vxplat::PlistValue* candidates = bundle.infoDictionary().find(k_scanner_prefs_name);
  if (!candidates || !candidates->isArray()) return std::nullopt;
  for (const vxplat::PlistValue& candidate : candidates->items()) {
    if (!candidate.isString()) continue;
    std::string path = ExpandTilde(candidate.string());
    if (path.empty()) continue;
    {
      // Held for the assignment alone, not for the file read. The path is recorded before reading,
      // so it also names a candidate that is then skipped.
      std::lock_guard<std::mutex> lock(mutex_);
      scannerPrefsPath_ = path;
    }
    std::string bytes, error;
    // A link in the preferences folder could point the read anywhere.
    if (!vxplat::ReadSettingsFile(path, 1, kMaxPrefsBytes, bytes, &error)) {
      // An absent candidate is normal and passes silently. The test uses errno as the read left
      // it, so no other call may come between.
      if (errno != ENOENT) std::fprintf(stderr, "ScannerPrefs: skipped %s\n", error.c_str());
      continue;
    }
    vxplat::PlistValue prefs;
    if (!vxplat::ParsePropertyList(bytes, prefs, &error) || !prefs.isDictionary()) {
      std::fprintf(stderr, "ScannerPrefs: skipped %s: %s\n", path.c_str(),
                   error.empty() ? "the root is not a dictionary" : error.c_str());
      continue;
    }
    return prefs;
  }
  return std::nullopt;
}

unsigned short ScannerPrefs::_activeScannerID() {
  std::optional<vxplat::PlistValue> prefs = _dictionary();
  // The cast below keeps 16 bits: a stored 70000 is answered as 4464, while the dictionary lookup
  // still uses "70000".
  if (!prefs) return 0;
  // Product ids are 16-bit.
  return static_cast<unsigned short>(StoredID(*prefs).value_or(0));
}

std::optional<vxplat::PlistValue> ScannerPrefs::_activeScannerDictionary() {
  std::optional<vxplat::PlistValue> prefs = _dictionary();
  if (!prefs) return std::nullopt;
  std::optional<unsigned> id = StoredID(*prefs);
  if (!id) return std::nullopt;
  // The entry is keyed by the stored unsigned value in decimal.
  char key[16];
  std::snprintf(key, sizeof key, "%u", *id);
  const vxplat::PlistValue* entry = prefs->find(key);
  if (!entry || !entry->isDictionary()) return std::nullopt;
  // The entry points into the local prefs, so it must be copied out here before prefs is
  // destroyed.
  return *entry;
}

std::optional<std::string> ScannerPrefs::_activeScannerProductName() {
  std::optional<vxplat::PlistValue> scanner = _activeScannerDictionary();
  if (!scanner) return std::nullopt;
  const vxplat::PlistValue* name = scanner->find(k_active_product_name);
  if (!name || !name->isString()) return std::nullopt;
  return name->string();
}

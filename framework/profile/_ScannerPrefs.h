// The scanner preferences file: which scanner is the active one, and its
// product name.
//
// The file is a property list whose root is a dictionary: "activeScannerID"
// holds the active scanner's USB product id as a number, and the entry keyed
// by that id in decimal is the active scanner's dictionary, whose
// "_ProductName_" is its product name. The candidate files are the
// "ZQScannerPrefs" array of the framework bundle's Info.plist, tried in
// order (a leading "~" is the home folder); the first that reads is used. It
// is read again on every call: nothing is cached.
//
// One instance per process (`sharedScannerPrefs`).
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

extern const char* const k_scanner_prefs_name;
extern const char* const k_active_scanner_id;
extern const char* const k_active_product_name;
// The conventional location of the file (the framework bundle lists it).
extern const char* const k_path_to_scanner_prefs;

class ScannerPrefs {
 public:
  static ScannerPrefs& sharedScannerPrefs();

  // The active scanner's product id, 0 when the file, the key or a number
  // there is missing.
  static unsigned short activeScannerID();
  static std::optional<std::string> activeScannerProductName();

  // The first candidate file that reads as a dictionary. A candidate that is
  // a symbolic link, not a regular file, not a property list or not a
  // dictionary is skipped (and logged when it exists).
  std::optional<vxplat::PlistValue> _dictionary();
  unsigned short _activeScannerID();
  std::optional<vxplat::PlistValue> _activeScannerDictionary();
  std::optional<std::string> _activeScannerProductName();

  // The path of the candidate last tried (empty before any).
  std::string _scannerPrefsPath() const;

  ScannerPrefs(const ScannerPrefs&) = delete;
  ScannerPrefs& operator=(const ScannerPrefs&) = delete;

 private:
  ScannerPrefs() = default;

  mutable std::mutex mutex_;
  std::string scannerPrefsPath_;
};

// The device-support bundles: one folder "<name>.kJProduct" per scanner
// model, holding its live product dictionary ("Contents/Info.plist"), a
// factory copy ("Contents/DefaultInfo.plist") and its resources.
//
// The loader finds a device's bundle in the search paths (VARNIX_DEVICES_PATH,
// ":"-separated, else the "ZQScannerKJProductSearchPaths" of the framework's
// "ProfileInfo.plist"; a missing folder is skipped), loads and caches its
// product dictionary, saves it after each change and resets it to the
// factory copy. A device is named by its device name (one path component,
// spaces allowed), or by its product id with a leading "0x" or "0X".
//
// Installed bundles are read-only: before the first save or reset of a
// bundle outside the first search path (the user's folder), the bundle is
// copied there, and the copy hides the installed one from then on.
//
// Callers share the cached dictionaries (shared ownership): a reload
// replaces the cache entry but never frees a dictionary a caller holds. A
// malformed dictionary ("INVALID SUB DICTIONARY" mid-path) is caught at the
// public operations, logged, and answered as none.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/support/ZQImageLookup.h"
#include "framework/support/kJProductDictionaryExtensions.h"

extern const char* const k_kJProduct_bundle_extension;
extern const char* const k_kJProduct_search_paths_key;
extern const char* const k_kJProduct_pid_key;
extern const char* const k_kJProduct_file_path;
extern const char* const k_kJProduct_StringsFile;
extern const char* const k_ButtonIDKey;
extern const char* const k_kJTask_name_key;
extern const char* const k_kJTask_description_key;
extern const char* const k_kJTask_icon_key;
extern const char* const k_kJTask_lcd_name_key;
// The environment variable replacing the search paths.
inline constexpr const char* kDevicesPathVariable = "VARNIX_DEVICES_PATH";

using ProductDictionary = std::shared_ptr<vxplat::PlistValue>;

class KJProductLoader {
 public:
  static KJProductLoader& sharedKJProductLoader();
  // Tests: empties the cache and ends editing.
  static void ResetForTests();

  static bool frontPanelButtonsEnabledForDevice(const std::string& device);
  static bool scannerSettingsChangedForDevice(const std::string& device);
  static void clearScannerSettingsChangedForDevice(const std::string& device);
  static ProductDictionary scannerSettingsForDevice(const std::string& device);
  static bool scannerHasConfigurableFrontPanelLCDForDevice(const std::string& device);
  static int32_t scannerFrontPanelLCDMaxCharsForDevice(const std::string& device);
  static int32_t scannerFrontPanelLCDMaxLinesForDevice(const std::string& device);
  static OptValue scannerFrontPanelLCDMenuItemsForDevice(const std::string& device);
  static OptValue taskForDevice(const std::string& device, int32_t index);
  static void setTask(const PlistValue& task, const std::string& device, int32_t index);
  static OptValue shortcutDataForDevice(const std::string& device, int32_t index);
  static void setShortcutData(const PlistValue& data, const std::string& device, int32_t index);
  // A binary property list of [task, shortcut data]; none without the task.
  static std::optional<std::string> kJTaskArchiveForDevice(const std::string& device, int32_t index);
  // Takes only a property list of exactly two dictionaries; anything else
  // changes nothing.
  static void restoreTaskFromArchive(const std::optional<std::string>& archive, const std::string& device,
                                     int32_t index);
  static OptValue taskForHardwareEventClass(uint32_t eventClass, uint32_t eventID);
  static OptValue taskForVirtualEventClass(uint32_t eventClass, uint32_t eventID);
  static OptValue loadAllKJTasks();
  static OptValue loadAllKJPrefsTasks();
  static OptString localizedStringForDevice(const std::string& device, const std::string& text);
  static OptString newShortcutForDevice(const std::string& device);
  static OptValue loadShortcutForDevice(uint32_t device, uint32_t virtualButton);
  static OptValue loadShortcutForDeviceAndHardwareButtonIndex(uint32_t device, int32_t index);
  static OptValue loadPrefsTaskForDevice(uint32_t device, uint32_t virtualButton);
  static bool kJProductExistsForDevice(const std::string& device);
  static ProductDictionary reloadKJProductDictionaryForDevice(const std::optional<std::string>& device);
  static bool resetKJProductDictionaryForDevice(const std::optional<std::string>& device);
  static OptValue defaultKJProductProfileWithKey(const std::string& key, const std::string& device);

  bool isEditing() const;
  void startEditing();
  void endEditing();
  // The image `name` from the bundle's resources, else from the two further
  // task-image folders (the preference pane's and the device manager's
  // resources, roots under the install prefix); none without the bundle
  // and its product dictionary.
  std::optional<ZQLoadedImage> findImageForName(const std::string& name, const std::string& device);
  // "DisplayIcon" answers through `image` (the value is then the path of the
  // image that loaded); the three texts through the "InfoPlist" table.
  void setKJTaskValue(const OptValue& value, const std::string& device, int32_t index, const std::string& key);
  OptValue _kJTaskValueForDevice(const std::string& device, int32_t index, const std::string& key);

  bool _frontPanelButtonsEnabledForDevice(const std::string& device);
  bool _scannerSettingsChangedForDevice(const std::string& device);
  void _clearScannerSettingsChangedForDevice(const std::string& device);
  ProductDictionary _scannerSettingsForDevice(const std::string& device);
  bool _scannerHasConfigurableFrontPanelLCDForDevice(const std::string& device);
  int32_t _scannerFrontPanelLCDMaxCharsForDevice(const std::string& device);
  int32_t _scannerFrontPanelLCDMaxLinesForDevice(const std::string& device);
  OptValue _scannerFrontPanelLCDMenuItemsForDevice(const std::string& device);
  OptValue _taskForDevice(const std::string& device, int32_t index);
  void _setTask(const PlistValue& task, const std::string& device, int32_t index);
  OptValue _shortcutDataForDevice(const std::string& device, int32_t index);
  void _setShortcutData(const PlistValue& data, const std::string& device, int32_t index);
  std::optional<std::string> _kJTaskArchiveForDevice(const std::string& device, int32_t index);
  void _restoreTaskFromArchive(const std::optional<std::string>& archive, const std::string& device, int32_t index);
  // A task matches when its "ExecuteEventClass" is the class code's four
  // characters and its "ExecuteEventID" is exactly the event code's, so a
  // key of five characters (ZQ100) never answers the event of ZQ10.
  OptValue _taskForVirtualEventClass(uint32_t eventClass, uint32_t eventID);
  OptValue _taskForHardwareEventClass(uint32_t eventClass, uint32_t eventID);
  OptValue _loadAllKJTasks();
  OptValue _loadAllKJPrefsTasks();
  // Every product dictionary with extras in the search paths, in search
  // order; a bundle name met again in a later path is hidden. Not cached.
  std::optional<std::vector<PlistValue>> _loadAllKJProducts();
  OptString _localizedStringForDevice(const std::string& device, const std::string& text);
  OptString _newShortcutForDevice(const std::string& device);
  OptValue _loadShortcutForDevice(uint32_t device, uint32_t virtualButton);
  OptValue _loadShortcutForDeviceAndHardwareButtonIndex(uint32_t device, int32_t index);
  OptValue _loadPrefsTaskForDevice(uint32_t device, uint32_t virtualButton);
  bool _kJProductExistsForDevice(const std::string& device);
  ProductDictionary _reloadKJProductDictionaryForDevice(const std::optional<std::string>& device);
  bool _resetKJProductDictionaryForDevice(const std::optional<std::string>& device);
  OptValue _defaultKJProductProfileWithKey(const std::string& key, const std::string& device);

  ProductDictionary _KJProductDictionaryForDevice(const std::string& device);
  // Writes the dictionary (null: the cached one) to its live file, through a
  // new file renamed over the old one, and posts "kJProduct_Task_Renamed".
  // Nothing while editing. False when nothing was written.
  bool _saveKJProductDictionary(ProductDictionary dictionary, const std::string& device);
  std::optional<std::string> _KJProductBundlePathForDevice(const std::string& device);
  std::optional<std::string> _KJProductInfoPathForDevice(const std::string& device);
  std::optional<std::string> _KJProductDefaultInfoPathForDevice(const std::string& device);
  std::vector<std::string> _searchPaths() const;

  KJProductLoader(const KJProductLoader&) = delete;
  KJProductLoader& operator=(const KJProductLoader&) = delete;

 private:
  KJProductLoader() = default;
  std::optional<std::string> UserCopyOf(const std::string& device);

  std::map<std::string, ProductDictionary> _deviceNameToDeviceDictionaryMap;
  bool _editing = false;
};

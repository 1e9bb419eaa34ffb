// The product dictionary of a device-support bundle: what a scanner model
// has, its tasks, the user's shortcuts, the front-panel buttons bound to
// them, its power settings and its scan profiles.
//
// Readers work on any dictionary; writers on a mutable one and change it in
// memory only (the loader saves). Every nested access goes through dotted key
// paths, so a value that is not a dictionary in the middle of a path raises
// "INVALID SUB DICTIONARY" (vxplat::PlatformException); nothing here catches
// it. Task indexes are checked everywhere: one outside the task array answers
// none and changes nothing.
//
// Four changes are announced to other processes at once: through the
// session bus's DistributedNotificationCenter, or through the poster set
// with SetProductNotificationPoster (tests, hosts with a bus of their own).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

// Key paths of the product dictionary.
extern const char* const k_kjprod_bundle_name;
extern const char* const k_kjproduct_device_pid;
extern const char* const k_kjproduct_features_configurable_lcd_keypath;
extern const char* const k_kjproduct_features_configurable_lcd_max_chars_keypath;
extern const char* const k_kjproduct_features_configurable_lcd_max_lines_keypath;
extern const char* const k_kjprod_capabilities_path;
extern const char* const k_kjprod_capabilities_paper_sizes_path;
extern const char* const k_kjprod_capabilities_adf_path;
extern const char* const k_kjprod_capabilities_duplexadf_path;
extern const char* const k_kjprod_capabilities_hwdustnscratch_path;
extern const char* const k_kjprod_capabilities_deep_pixel_path;
extern const char* const k_kjprod_capabilities_enhanced_color_path;
extern const char* const k_kjprod_capabilities_tma_path;
extern const char* const k_kjprod_capabilities_kodachrome_path;
extern const char* const k_kjproduct_device_tasks;
extern const char* const k_kjproduct_prefs_array_keypath;
extern const char* const k_kjprod_extras_path;
extern const char* const k_kjproduct_scanner_settings_keypath;
extern const char* const k_kjproduct_scanner_settings_changed_keypath;
extern const char* const k_kjproduct_scanner_settings_energySave_keypath;
extern const char* const k_kjproduct_scanner_settings_includeWeekends_keypath;
extern const char* const k_kjproduct_scanner_settings_onTime_keypath;
extern const char* const k_kjproduct_scanner_settings_duration_keypath;
extern const char* const k_kjproduct_front_panel_buttons_enabled_keypath;
extern const char* const k_kjproduct_front_panel_buttons_keypath;
extern const char* const k_kjprod_uber_shortcuts_keypath;
extern const char* const k_kjprod_shortcuts_key;
extern const char* const k_kjprod_next_id_key;
extern const char* const k_kjprod_shortcuts_path;
extern const char* const k_kjprod_next_id_path;
extern const char* const k_kjproduct_profiles_path;
extern const char* const k_kjproduct_profiles_last_id_path;
// Keys of tasks, shortcuts, buttons and profiles.
extern const char* const k_kjprod_title_key;
extern const char* const k_kjprod_description_key;
extern const char* const k_kjprod_icon_key;
extern const char* const k_EventClassKey;
extern const char* const k_shortcut_key_key;
extern const char* const k_kjproduct_kJTask_shortcut_key;
extern const char* const k_de_kJTask_lcd_name_key;
extern const char* const k_de_kJTask_lcd_include_key;
extern const char* const k_kjprod_profile_key;
extern const char* const k_kjprod_destination_key;
extern const char* const k_kjproduct_front_panel_button_name_key;
extern const char* const k_kjproduct_front_panel_button_shortcut_key;
extern const char* const k_kjproduct_profile_scan_type_key;
// Names of the distributed notifications.
extern const char* const k_kJProduct_Scanner_Settings_Changed;
extern const char* const k_kJProduct_Task_Added;
extern const char* const k_kJProduct_Task_Removed;
extern const char* const k_kJProduct_Task_Changed;

using ProductNotificationPoster =
    std::function<void(const std::string& name, const std::optional<vxplat::PlistValue>& userInfo)>;
void SetProductNotificationPoster(ProductNotificationPoster poster);
void PostProductNotification(const std::string& name, const std::optional<vxplat::PlistValue>& userInfo);

using vxplat::PlistValue;
using OptValue = std::optional<PlistValue>;
using OptString = std::optional<std::string>;

// --- Readers ----------------------------------------------------------------
bool scannerHasConfigurableFrontPanelLCD(const PlistValue& d);
int32_t scannerFrontPanelLCDMaxChars(const PlistValue& d);
int32_t scannerFrontPanelLCDMaxLines(const PlistValue& d);
const PlistValue& scannerSettings(const PlistValue& d);
bool scannerSettingsChanged(const PlistValue& d);
bool scannerEnergySave(const PlistValue& d);
bool scannerIncludeWeekends(const PlistValue& d);
OptValue scannerOnTime(const PlistValue& d);
float scannerOnDuration(const PlistValue& d);
OptString deviceName(const PlistValue& d);
bool hasExtras(const PlistValue& d);
OptValue kJDeviceTasks(const PlistValue& d);
OptValue kJDeviceTaskAtIndex(const PlistValue& d, int32_t index);
OptValue kJTaskForTaskIndex(const PlistValue& d, int32_t index);
OptValue kJTaskValueForTaskIndex(const PlistValue& d, int32_t index, const std::string& keyPath);
OptString shortcutForKJTaskIndex(const PlistValue& d, int32_t index);
OptValue shortcutDataForKJTaskIndex(const PlistValue& d, int32_t index);
OptValue _kJTaskForShortcutKey(const PlistValue& d, const OptString& key);
OptString keyForShorcutAtIndex(const PlistValue& d, int32_t index);
int32_t indexOfShortcutWithKey(const PlistValue& d, const OptString& key);
OptString titleForShorcutAtIndex(const PlistValue& d, int32_t index);
OptString titleForShortcutKey(const PlistValue& d, const OptString& key);
OptString descriptionForShortcutKey(const PlistValue& d, const OptString& key);
// A task without "DisplayName" gives "", so titles stay aligned with tasks.
OptValue allShortcutTitles(const PlistValue& d);
OptValue allShortcutShortNames(const PlistValue& d);
OptValue shortcutForKey(const PlistValue& d, const std::string& key);
OptValue profileKeyForShortcutKey(const PlistValue& d, const std::string& key);
OptValue destinationKeyForShortcutKey(const PlistValue& d, const std::string& key);
OptValue prefsTasks(const PlistValue& d);
OptValue prefsTaskForKey(const PlistValue& d, const std::string& key);
bool frontPanelButtonsEnabled(const PlistValue& d);
OptValue frontPanelButtons(const PlistValue& d);
uint32_t frontPanelButtonCount(const PlistValue& d);
OptValue frontPanelObjectForIndex(const PlistValue& d, uint32_t index, const OptString& key);
OptValue shortcutForFrontPanelButtonIndex(const PlistValue& d, uint32_t index);
OptValue frontPanelButtonShortcutForButtonIndex(const PlistValue& d, uint32_t index);
PlistValue _frontPanelButtonsWithShortcut(const PlistValue& d, const OptString& key);
OptValue profiles(const PlistValue& d);
OptValue profileForKey(const PlistValue& d, const std::string& key);

// --- Writers ----------------------------------------------------------------
void setScannerSettingsChanged(PlistValue& d, bool changed);
void setScannerEnergySave(PlistValue& d, bool on);
void setScannerIncludeWeekends(PlistValue& d, bool on);
void setScannerOnTime(PlistValue& d, const PlistValue& onTime);
void setScannerOnDuration(PlistValue& d, float duration);
void notifyScannerSettingsChanged(const PlistValue& d);
void setScannerSettings(PlistValue& d, const PlistValue& settings);
void setShortcutKeyOrdering(PlistValue& d, const PlistValue& ordering);
void updateKJdeviceTasks(PlistValue& d);
void _updateProfileIconForShortcutKey(PlistValue& d, const std::string& key);
void setKJDeviceTasks(PlistValue& d, const PlistValue& tasks);
void setKJDeviceTask(PlistValue& d, const PlistValue& task, int32_t index);
void setKJTaskValue(PlistValue& d, const OptValue& value, int32_t index, const std::string& key);
void setShortcut(PlistValue& d, const std::string& key, int32_t index);
void setShortcutData(PlistValue& d, const PlistValue& data, int32_t index);
void setDestinationKey(PlistValue& d, const PlistValue& destination, const std::string& shortcutKey);
void setProfileKey(PlistValue& d, const PlistValue& profile, const OptString& shortcutKey);
void setTitle(PlistValue& d, const std::string& title, const OptString& shortcutKey);
void setDescription(PlistValue& d, const std::string& description, const OptString& shortcutKey);
OptString newShortcut(PlistValue& d);
OptString duplicateShortcutWithKey(PlistValue& d, const std::string& key);
OptString newShortcutForProfile(PlistValue& d, const OptString& profile, const OptString& destination,
                                const OptString& name, const OptString& description);
PlistValue _buildKJDeviceTaskForShortcutKey(const PlistValue& d, const std::string& key, const std::string& name,
                                            const std::string& description);
void removeShortcutForKey(PlistValue& d, const std::string& key);
void _removeKJTaskForShortcutKey(PlistValue& d, const std::string& key);
void setFrontPanelButtonsEnabled(PlistValue& d, bool enabled);
void setFrontPanelObject(PlistValue& d, const PlistValue& value, uint32_t index, const OptString& key);
void setFrontPanelButtonShortcut(PlistValue& d, const PlistValue& shortcut, uint32_t index);
void setProfile(PlistValue& d, const PlistValue& profile, const std::string& key);
// Raises "LastProfileID" and stores the profile under "<type>_<pid><n:04d>";
// a key already present is skipped by raising the counter again. A counter
// that is not a number in 0..2^31-2 changes nothing.
void addProfile(PlistValue& d, const PlistValue& profile);

std::string _targetPreferredPath();
std::string _targetSignature();
OptValue _uberShortcutsDictionary(const PlistValue& d);

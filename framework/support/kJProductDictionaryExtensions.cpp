#include "framework/support/kJProductDictionaryExtensions.h"

#include <cstdio>
#include <limits>
#include <mutex>

#include "framework/support/ZQDictionaryExtensions.h"
#include "platform/dbus/DistributedNotificationCenter.h"

const char* const k_kjprod_bundle_name = "CFBundleName";
const char* const k_kjproduct_device_pid = "kJDevicePID";
const char* const k_kjproduct_features_configurable_lcd_keypath = "kJDeviceFeatures.configurableFrontPanelLCD";
const char* const k_kjproduct_features_configurable_lcd_max_chars_keypath = "kJDeviceFeatures.LCDMaxChars";
const char* const k_kjproduct_features_configurable_lcd_max_lines_keypath = "kJDeviceFeatures.LCDMaxLines";
const char* const k_kjprod_capabilities_path = "kJDeviceCapabilities";
const char* const k_kjprod_capabilities_paper_sizes_path = "kJDeviceCapabilities.paperSizes";
const char* const k_kjprod_capabilities_adf_path = "kJDeviceCapabilities.adfSupported";
const char* const k_kjprod_capabilities_duplexadf_path = "kJDeviceCapabilities.duplexADFSupported";
const char* const k_kjprod_capabilities_hwdustnscratch_path = "kJDeviceCapabilities.hardwareDustAndScratchSupported";
const char* const k_kjprod_capabilities_deep_pixel_path = "kJDeviceCapabilities.deepPixelSupported";
const char* const k_kjprod_capabilities_enhanced_color_path = "kJDeviceCapabilities.enhancedColorSupported";
const char* const k_kjprod_capabilities_tma_path = "kJDeviceCapabilities.tmaSupported";
const char* const k_kjprod_capabilities_kodachrome_path = "kJDeviceCapabilities.kodachromeSlidesSupported";
const char* const k_kjproduct_device_tasks = "kJDeviceTasks";
const char* const k_kjproduct_prefs_array_keypath = "kJDevicePrefs";
const char* const k_kjprod_extras_path = "kJDeviceExtras";
const char* const k_kjproduct_scanner_settings_keypath = "kJDeviceExtras.ScannerSettings";
const char* const k_kjproduct_scanner_settings_changed_keypath = "kJDeviceExtras.ScannerSettings.changed";
const char* const k_kjproduct_scanner_settings_energySave_keypath = "kJDeviceExtras.ScannerSettings.energySave";
const char* const k_kjproduct_scanner_settings_includeWeekends_keypath =
    "kJDeviceExtras.ScannerSettings.includeWeekends";
const char* const k_kjproduct_scanner_settings_onTime_keypath = "kJDeviceExtras.ScannerSettings.onTime";
const char* const k_kjproduct_scanner_settings_duration_keypath = "kJDeviceExtras.ScannerSettings.duration";
const char* const k_kjproduct_front_panel_buttons_enabled_keypath = "kJDeviceExtras.FrontPanelButtonsEnabled";
const char* const k_kjproduct_front_panel_buttons_keypath = "kJDeviceExtras.FrontPanelButtons";
const char* const k_kjprod_uber_shortcuts_keypath = "kJDeviceExtras.Shortcuts";
const char* const k_kjprod_shortcuts_key = "Shortcuts";
const char* const k_kjprod_next_id_key = "Next ID";
const char* const k_kjprod_shortcuts_path = "kJDeviceExtras.Shortcuts.Shortcuts";
const char* const k_kjprod_next_id_path = "kJDeviceExtras.Shortcuts.Next ID";
const char* const k_kjproduct_profiles_path = "kJDeviceExtras.Profiles.Profiles";
const char* const k_kjproduct_profiles_last_id_path = "kJDeviceExtras.Profiles.LastProfileID";
const char* const k_kjprod_title_key = "DisplayName";
const char* const k_kjprod_description_key = "DisplayDescription";
const char* const k_kjprod_icon_key = "DisplayIcon";
const char* const k_EventClassKey = "ExecuteEventClass";
const char* const k_shortcut_key_key = "ExecuteEventID";
const char* const k_kjproduct_kJTask_shortcut_key = "ExecuteEventID";
const char* const k_de_kJTask_lcd_name_key = "LCDName";
const char* const k_de_kJTask_lcd_include_key = "LCDInclude";
const char* const k_kjprod_profile_key = "Profile";
const char* const k_kjprod_destination_key = "Destination";
const char* const k_kjproduct_front_panel_button_name_key = "HWButtonName";
const char* const k_kjproduct_front_panel_button_shortcut_key = "Shortcut";
const char* const k_kjproduct_profile_scan_type_key = "prScanType";
const char* const k_kJProduct_Scanner_Settings_Changed = "kJProduct_Scanner_Settings_Changed";
const char* const k_kJProduct_Task_Added = "kJProduct_Task_Added";
const char* const k_kJProduct_Task_Removed = "kJProduct_Task_Removed";
const char* const k_kJProduct_Task_Changed = "kJProduct_Task_Renamed";

namespace {

constexpr const char* kNoProfile = "__NO_PROFILE__";
constexpr const char* kNoDestination = "__NO_DESTINATION__";
constexpr const char* kNewShortcut = "New Shortcut";

std::mutex& PosterMutex() {
  static std::mutex m;
  return m;
}
ProductNotificationPoster& Poster() {
  static ProductNotificationPoster poster;
  return poster;
}

const PlistValue* At(const PlistValue& d, const std::string& path) { return valueForKeyPath(d, path); }
// The value at `path` inside the mutable tree `d` (owned by it, so it may be
// changed in place).
PlistValue* MutableAt(PlistValue& d, const std::string& path) {
  return const_cast<PlistValue*>(valueForKeyPath(d, path));
}
OptValue Copy(const PlistValue* v) { return v ? OptValue(*v) : std::nullopt; }
OptString StringAt(const PlistValue* v) {
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}
// A number's value, or none for anything else.
const PlistValue* NumberAt(const PlistValue& d, const std::string& path) {
  const PlistValue* v = At(d, path);
  return v && (v->isNumber() || v->isBoolean()) ? v : nullptr;
}
bool BoolAt(const PlistValue& d, const std::string& path) {
  const PlistValue* v = NumberAt(d, path);
  return v && (v->isBoolean() ? v->boolean() : v->integer() != 0);
}

const PlistValue* Tasks(const PlistValue& d) {
  const PlistValue* t = At(d, k_kjproduct_device_tasks);
  return t && t->isArray() ? t : nullptr;
}
PlistValue* MutableTasks(PlistValue& d) { return const_cast<PlistValue*>(Tasks(d)); }
const PlistValue* TaskAt(const PlistValue& d, int64_t index) {
  const PlistValue* t = Tasks(d);
  if (!t || index < 0 || static_cast<uint64_t>(index) >= t->size()) return nullptr;
  const PlistValue* task = t->at(static_cast<size_t>(index));
  return task && task->isDictionary() ? task : nullptr;
}
const PlistValue* TaskWithKey(const PlistValue& d, const OptString& key) {
  if (!key) return nullptr;
  const PlistValue* t = Tasks(d);
  if (!t) return nullptr;
  for (const PlistValue& task : t->items()) {
    const PlistValue* id = task.find(k_shortcut_key_key);
    if (id && id->isString() && id->string() == *key) return &task;
  }
  return nullptr;
}
const PlistValue* Buttons(const PlistValue& d) {
  const PlistValue* b = At(d, k_kjproduct_front_panel_buttons_keypath);
  return b && b->isArray() ? b : nullptr;
}
std::string ShortcutPath(const std::string& key) { return std::string(k_kjprod_shortcuts_path) + "." + key; }
std::string ProfilePath(const std::string& key) { return std::string(k_kjproduct_profiles_path) + "." + key; }

// A stored counter in [0, limit), or none.
std::optional<int64_t> Counter(const PlistValue& d, const std::string& path, int64_t limit) {
  const PlistValue* v = At(d, path);
  if (!v) return 0;
  if (!v->isInteger() || v->integer() < 0 || v->integer() >= limit) {
    std::fprintf(stderr, "product dictionary: \"%s\" is not a counter in range\n", path.c_str());
    return std::nullopt;
  }
  return v->integer();
}

}  // namespace

void SetProductNotificationPoster(ProductNotificationPoster poster) {
  std::lock_guard<std::mutex> lock(PosterMutex());
  Poster() = std::move(poster);
}

void PostProductNotification(const std::string& name, const OptValue& userInfo) {
  ProductNotificationPoster poster;
  {
    std::lock_guard<std::mutex> lock(PosterMutex());
    poster = Poster();
  }
  if (poster) {
    poster(name, userInfo);
    return;
  }
  // Other processes learn of the change at once, over the session bus.
  if (vxbus::DistributedNotificationCenter* center = vxbus::DistributedNotificationCenter::defaultCenter()) {
    std::string error;
    if (!center->post(name, userInfo, &error)) std::fprintf(stderr, "product dictionary: %s\n", error.c_str());
  }
}

// --- Readers ----------------------------------------------------------------

bool scannerHasConfigurableFrontPanelLCD(const PlistValue& d) {
  return BoolAt(d, k_kjproduct_features_configurable_lcd_keypath);
}
int32_t scannerFrontPanelLCDMaxChars(const PlistValue& d) {
  const PlistValue* v = NumberAt(d, k_kjproduct_features_configurable_lcd_max_chars_keypath);
  return v ? static_cast<int32_t>(v->integer()) : 0;
}
int32_t scannerFrontPanelLCDMaxLines(const PlistValue& d) {
  const PlistValue* v = NumberAt(d, k_kjproduct_features_configurable_lcd_max_lines_keypath);
  return v ? static_cast<int32_t>(v->integer()) : 0;
}
const PlistValue& scannerSettings(const PlistValue& d) { return d; }
bool scannerSettingsChanged(const PlistValue& d) { return BoolAt(d, k_kjproduct_scanner_settings_changed_keypath); }
bool scannerEnergySave(const PlistValue& d) { return BoolAt(d, k_kjproduct_scanner_settings_energySave_keypath); }
bool scannerIncludeWeekends(const PlistValue& d) {
  return BoolAt(d, k_kjproduct_scanner_settings_includeWeekends_keypath);
}
OptValue scannerOnTime(const PlistValue& d) { return Copy(At(d, k_kjproduct_scanner_settings_onTime_keypath)); }
float scannerOnDuration(const PlistValue& d) {
  const PlistValue* v = NumberAt(d, k_kjproduct_scanner_settings_duration_keypath);
  return v && v->isNumber() ? static_cast<float>(v->real()) : 8.0f;
}
OptString deviceName(const PlistValue& d) { return StringAt(At(d, k_kjprod_bundle_name)); }
bool hasExtras(const PlistValue& d) { return d.isDictionary() && d.find(k_kjprod_extras_path) != nullptr; }
OptValue kJDeviceTasks(const PlistValue& d) { return Copy(Tasks(d)); }
OptValue kJDeviceTaskAtIndex(const PlistValue& d, int32_t index) { return Copy(TaskAt(d, index)); }
OptValue kJTaskForTaskIndex(const PlistValue& d, int32_t index) { return Copy(TaskAt(d, index)); }
OptValue kJTaskValueForTaskIndex(const PlistValue& d, int32_t index, const std::string& keyPath) {
  const PlistValue* task = TaskAt(d, index);
  return task ? Copy(valueForKeyPath(*task, keyPath)) : std::nullopt;
}
OptString shortcutForKJTaskIndex(const PlistValue& d, int32_t index) {
  const PlistValue* task = TaskAt(d, index);
  return task ? StringAt(task->find(k_shortcut_key_key)) : std::nullopt;
}
OptValue shortcutDataForKJTaskIndex(const PlistValue& d, int32_t index) {
  OptString key = shortcutForKJTaskIndex(d, index);
  return key ? shortcutForKey(d, *key) : std::nullopt;
}
OptValue _kJTaskForShortcutKey(const PlistValue& d, const OptString& key) { return Copy(TaskWithKey(d, key)); }
OptString keyForShorcutAtIndex(const PlistValue& d, int32_t index) {
  const PlistValue* task = TaskAt(d, static_cast<uint32_t>(index));
  return task ? StringAt(task->find(k_shortcut_key_key)) : std::nullopt;
}
int32_t indexOfShortcutWithKey(const PlistValue& d, const OptString& key) {
  const PlistValue* t = Tasks(d);
  if (!key || !t) return -1;
  for (size_t i = 0; i < t->size() && i <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); ++i) {
    const PlistValue* id = t->items()[i].find(k_shortcut_key_key);
    if (id && id->isString() && id->string() == *key) return static_cast<int32_t>(i);
  }
  return -1;
}
OptString titleForShorcutAtIndex(const PlistValue& d, int32_t index) {
  const PlistValue* task = TaskAt(d, static_cast<uint32_t>(index));
  return task ? StringAt(task->find(k_kjprod_title_key)) : std::nullopt;
}
OptString titleForShortcutKey(const PlistValue& d, const OptString& key) {
  const PlistValue* task = TaskWithKey(d, key);
  return task ? StringAt(task->find(k_kjprod_title_key)) : std::nullopt;
}
OptString descriptionForShortcutKey(const PlistValue& d, const OptString& key) {
  const PlistValue* task = TaskWithKey(d, key);
  return task ? StringAt(task->find(k_kjprod_description_key)) : std::nullopt;
}
OptValue allShortcutTitles(const PlistValue& d) {
  const PlistValue* t = Tasks(d);
  if (!t) return std::nullopt;
  PlistValue titles = PlistValue::Array();
  for (const PlistValue& task : t->items())
    titles.append(PlistValue::String(StringAt(task.find(k_kjprod_title_key)).value_or("")));
  return titles;
}
OptValue allShortcutShortNames(const PlistValue& d) {
  const PlistValue* t = Tasks(d);
  if (!t) return std::nullopt;
  PlistValue names = PlistValue::Array();
  for (const PlistValue& task : t->items()) {
    OptString name = StringAt(task.find(k_de_kJTask_lcd_name_key));
    const PlistValue* include = task.find(k_de_kJTask_lcd_include_key);
    bool included = include && (include->isBoolean() ? include->boolean()
                                                     : include->isNumber() && include->integer() != 0);
    if (name && included) names.append(PlistValue::String(*name));
  }
  return names;
}
OptValue shortcutForKey(const PlistValue& d, const std::string& key) { return Copy(At(d, ShortcutPath(key))); }
OptValue profileKeyForShortcutKey(const PlistValue& d, const std::string& key) {
  return Copy(At(d, ShortcutPath(key) + "." + k_kjprod_profile_key));
}
OptValue destinationKeyForShortcutKey(const PlistValue& d, const std::string& key) {
  return Copy(At(d, ShortcutPath(key) + "." + k_kjprod_destination_key));
}
OptValue prefsTasks(const PlistValue& d) { return Copy(At(d, k_kjproduct_prefs_array_keypath)); }
OptValue prefsTaskForKey(const PlistValue& d, const std::string& key) {
  const PlistValue* t = At(d, k_kjproduct_prefs_array_keypath);
  if (!t || !t->isArray()) return std::nullopt;
  for (const PlistValue& task : t->items()) {
    const PlistValue* id = task.find(k_shortcut_key_key);
    if (id && id->isString() && id->string() == key) return task;
  }
  return std::nullopt;
}
bool frontPanelButtonsEnabled(const PlistValue& d) {
  const PlistValue* v = At(d, k_kjproduct_front_panel_buttons_enabled_keypath);
  if (!v) return true;
  return v->isBoolean() ? v->boolean() : v->isNumber() ? v->integer() != 0 : false;
}
OptValue frontPanelButtons(const PlistValue& d) { return Copy(Buttons(d)); }
uint32_t frontPanelButtonCount(const PlistValue& d) {
  const PlistValue* b = Buttons(d);
  return b ? static_cast<uint32_t>(b->size()) : 0;
}
OptValue frontPanelObjectForIndex(const PlistValue& d, uint32_t index, const OptString& key) {
  const PlistValue* b = Buttons(d);
  if (!b || index >= b->size() || !key) return std::nullopt;
  const PlistValue& button = b->items()[index];
  if (*key == k_kjproduct_front_panel_button_name_key || *key == k_kjproduct_front_panel_button_shortcut_key)
    return Copy(button.find(*key));
  // Any other key is the bound task's: a button's "DisplayName" is the name
  // of the task it starts.
  OptString shortcut = StringAt(button.find(k_kjproduct_front_panel_button_shortcut_key));
  if (!shortcut) return std::nullopt;
  const PlistValue* task = TaskWithKey(d, shortcut);
  return task ? Copy(task->find(*key)) : std::nullopt;
}
OptValue shortcutForFrontPanelButtonIndex(const PlistValue& d, uint32_t index) {
  return frontPanelObjectForIndex(d, index, std::string(k_kjproduct_front_panel_button_shortcut_key));
}
OptValue frontPanelButtonShortcutForButtonIndex(const PlistValue& d, uint32_t index) {
  return shortcutForFrontPanelButtonIndex(d, index);
}
PlistValue _frontPanelButtonsWithShortcut(const PlistValue& d, const OptString& key) {
  PlistValue found = PlistValue::Array();
  const PlistValue* b = Buttons(d);
  if (!key || !b) return found;
  for (const PlistValue& button : b->items()) {
    OptString s = StringAt(button.find(k_kjproduct_front_panel_button_shortcut_key));
    if (s && *s == *key) found.append(button);
  }
  return found;
}
OptValue profiles(const PlistValue& d) { return Copy(At(d, k_kjproduct_profiles_path)); }
OptValue profileForKey(const PlistValue& d, const std::string& key) { return Copy(At(d, ProfilePath(key))); }

// --- Writers ----------------------------------------------------------------

void setScannerSettingsChanged(PlistValue& d, bool changed) {
  setValueForKeyPath(d, PlistValue::Boolean(changed), k_kjproduct_scanner_settings_changed_keypath);
}
void setScannerEnergySave(PlistValue& d, bool on) {
  setValueForKeyPath(d, PlistValue::Boolean(on), k_kjproduct_scanner_settings_energySave_keypath);
  setScannerSettingsChanged(d, true);
}
void setScannerIncludeWeekends(PlistValue& d, bool on) {
  setValueForKeyPath(d, PlistValue::Boolean(on), k_kjproduct_scanner_settings_includeWeekends_keypath);
  setScannerSettingsChanged(d, true);
}
void setScannerOnTime(PlistValue& d, const PlistValue& onTime) {
  setValueForKeyPath(d, onTime, k_kjproduct_scanner_settings_onTime_keypath);
  setScannerSettingsChanged(d, true);
}
void setScannerOnDuration(PlistValue& d, float duration) {
  setValueForKeyPath(d, PlistValue::Real(duration), k_kjproduct_scanner_settings_duration_keypath);
  setScannerSettingsChanged(d, true);
}
void notifyScannerSettingsChanged(const PlistValue&) {
  PostProductNotification(k_kJProduct_Scanner_Settings_Changed, std::nullopt);
}
void setScannerSettings(PlistValue&, const PlistValue&) {}
void setShortcutKeyOrdering(PlistValue&, const PlistValue&) {}
void updateKJdeviceTasks(PlistValue&) {}
void _updateProfileIconForShortcutKey(PlistValue&, const std::string&) {}
void setKJDeviceTasks(PlistValue& d, const PlistValue& tasks) { setValueForKeyPath(d, tasks, k_kjproduct_device_tasks); }
void setKJDeviceTask(PlistValue& d, const PlistValue& task, int32_t index) {
  PlistValue* t = MutableTasks(d);
  if (!t || index < 0 || static_cast<size_t>(index) >= t->size()) return;
  t->items()[static_cast<size_t>(index)] = task;
}
void setKJTaskValue(PlistValue& d, const OptValue& value, int32_t index, const std::string& key) {
  if (!value || !TaskAt(d, index)) return;
  MutableTasks(d)->items()[static_cast<size_t>(index)].set(key, *value);
}
void setShortcut(PlistValue&, const std::string&, int32_t) {}
void setShortcutData(PlistValue& d, const PlistValue& data, int32_t index) {
  OptString key = shortcutForKJTaskIndex(d, index);
  if (key) setValueForKeyPath(d, data, ShortcutPath(*key));
}
void setDestinationKey(PlistValue& d, const PlistValue& destination, const std::string& shortcutKey) {
  setValueForKeyPath(d, destination, ShortcutPath(shortcutKey) + "." + k_kjprod_destination_key);
}
void setProfileKey(PlistValue& d, const PlistValue& profile, const OptString& shortcutKey) {
  if (!shortcutKey) return;
  setValueForKeyPath(d, profile, ShortcutPath(*shortcutKey) + "." + k_kjprod_profile_key);
  _updateProfileIconForShortcutKey(d, *shortcutKey);
}
void setTitle(PlistValue& d, const std::string& title, const OptString& shortcutKey) {
  if (PlistValue* task = const_cast<PlistValue*>(TaskWithKey(d, shortcutKey)))
    task->set(k_kjprod_title_key, PlistValue::String(title));
}
void setDescription(PlistValue& d, const std::string& description, const OptString& shortcutKey) {
  if (PlistValue* task = const_cast<PlistValue*>(TaskWithKey(d, shortcutKey)))
    task->set(k_kjprod_description_key, PlistValue::String(description));
}
OptString newShortcut(PlistValue& d) {
  return newShortcutForProfile(d, std::string(kNoProfile), std::string(kNoDestination), std::string(kNewShortcut),
                               std::string(kNewShortcut));
}
OptString duplicateShortcutWithKey(PlistValue& d, const std::string& key) {
  OptValue profile = profileKeyForShortcutKey(d, key);
  OptValue destination = destinationKeyForShortcutKey(d, key);
  auto text = [](const OptValue& v) { return v && v->isString() ? OptString(v->string()) : std::nullopt; };
  OptString title = titleForShortcutKey(d, key);
  return newShortcutForProfile(d, text(profile), text(destination), title ? OptString(*title + " Copy") : std::nullopt,
                               descriptionForShortcutKey(d, key));
}
OptString newShortcutForProfile(PlistValue& d, const OptString& profile, const OptString& destination,
                                const OptString& name, const OptString& description) {
  PlistValue* uber = MutableAt(d, k_kjprod_uber_shortcuts_keypath);
  PlistValue* shortcuts = MutableAt(d, k_kjprod_shortcuts_path);
  PlistValue* tasks = MutableTasks(d);
  if (!uber || !uber->isDictionary() || !shortcuts || !shortcuts->isDictionary() || !tasks) return std::nullopt;
  std::optional<int64_t> n = Counter(d, k_kjprod_next_id_path, std::numeric_limits<uint32_t>::max());
  if (!n) return std::nullopt;
  uber->set(k_kjprod_next_id_key, PlistValue::Integer(*n + 1));
  char key[16];
  std::snprintf(key, sizeof key, "ZQ%02u", static_cast<unsigned>(*n));
  PlistValue data = PlistValue::Dictionary();
  data.set(k_kjprod_destination_key, PlistValue::String(destination.value_or("")));
  data.set(k_kjprod_profile_key, PlistValue::String(profile.value_or("")));
  MutableAt(d, k_kjprod_shortcuts_path)->set(key, std::move(data));
  PlistValue task = _buildKJDeviceTaskForShortcutKey(d, key, name.value_or(""), description.value_or(""));
  MutableTasks(d)->append(task);
  PostProductNotification(k_kJProduct_Task_Added, task);
  return std::string(key);
}
PlistValue _buildKJDeviceTaskForShortcutKey(const PlistValue& d, const std::string& key, const std::string& name,
                                            const std::string& description) {
  PlistValue task = PlistValue::Dictionary();
  task.set(k_kjprod_description_key, PlistValue::String(description));
  task.set(k_kjprod_icon_key, PlistValue::String("ZQScan"));
  task.set(k_kjprod_title_key, PlistValue::String(name));
  if (const PlistValue* pid = d.find(k_kjproduct_device_pid)) task.set(k_EventClassKey, *pid);
  task.set(k_shortcut_key_key, PlistValue::String(key));
  task.set("ExecuteType", PlistValue::String("_SendEventToTarget_"));
  task.set("TargetBundle", PlistValue::String(""));
  task.set("TargetPreferredPath", PlistValue::String(_targetPreferredPath()));
  task.set("TargetSignature", PlistValue::String(_targetSignature()));
  return task;
}
void removeShortcutForKey(PlistValue& d, const std::string& key) {
  std::string replacement;
  if (PlistValue* shortcuts = MutableAt(d, k_kjprod_shortcuts_path); shortcuts && shortcuts->isDictionary()) {
    shortcuts->erase(key);
    if (!shortcuts->entries().empty()) replacement = shortcuts->entries().front().first;
  }
  _removeKJTaskForShortcutKey(d, key);
  if (PlistValue* buttons = const_cast<PlistValue*>(Buttons(d)))
    for (PlistValue& button : buttons->items()) {
      OptString s = StringAt(button.find(k_kjproduct_front_panel_button_shortcut_key));
      if (s && *s == key) button.set(k_kjproduct_front_panel_button_shortcut_key, PlistValue::String(replacement));
    }
}
void _removeKJTaskForShortcutKey(PlistValue& d, const std::string& key) {
  if (const PlistValue* found = TaskWithKey(d, key)) {
    PlistValue task = *found;
    std::vector<PlistValue>& items = MutableTasks(d)->items();
    std::erase(items, task);
  }
  PlistValue info = PlistValue::Dictionary();
  info.set("info", PlistValue::String(key));
  PostProductNotification(k_kJProduct_Task_Removed, info);
}
void setFrontPanelButtonsEnabled(PlistValue& d, bool enabled) {
  setValueForKeyPath(d, PlistValue::Boolean(enabled), k_kjproduct_front_panel_buttons_enabled_keypath);
  PostProductNotification(k_kJProduct_Task_Changed, std::nullopt);
}
void setFrontPanelObject(PlistValue& d, const PlistValue& value, uint32_t index, const OptString& key) {
  if (!key || *key != k_kjproduct_front_panel_button_shortcut_key) return;
  PlistValue* buttons = const_cast<PlistValue*>(Buttons(d));
  if (!buttons || index >= buttons->size()) return;
  buttons->items()[index].set(*key, value);
}
void setFrontPanelButtonShortcut(PlistValue& d, const PlistValue& shortcut, uint32_t index) {
  setFrontPanelObject(d, shortcut, index, std::string(k_kjproduct_front_panel_button_shortcut_key));
}
void setProfile(PlistValue& d, const PlistValue& profile, const std::string& key) {
  setValueForKeyPath(d, profile, ProfilePath(key));
}
void addProfile(PlistValue& d, const PlistValue& profile) {
  std::optional<int64_t> last = Counter(d, k_kjproduct_profiles_last_id_path, std::numeric_limits<int32_t>::max());
  if (!last) return;
  const std::string type = StringAt(profile.find(k_kjproduct_profile_scan_type_key)).value_or("");
  const std::string pid = StringAt(d.find(k_kjproduct_device_pid)).value_or("");
  // The profile store counts with another rule on the same counter, so a key
  // made here may already be taken: that number is skipped.
  int64_t n = *last;
  std::string key;
  do {
    if (n + 1 >= std::numeric_limits<int32_t>::max()) return;
    ++n;
    char number[16];
    std::snprintf(number, sizeof number, "%04d", static_cast<int>(n));
    key = type + "_" + pid + number;
  } while (At(d, ProfilePath(key)) != nullptr);
  setValueForKeyPath(d, PlistValue::Integer(n), k_kjproduct_profiles_last_id_path);
  setValueForKeyPath(d, profile, ProfilePath(key));
}

std::string _targetPreferredPath() {
  return "/Library/Application Support/Quexlund/ZQ Lumora Scanner/ZQShortcutManager.app";
}
std::string _targetSignature() { return "zqSM"; }
OptValue _uberShortcutsDictionary(const PlistValue& d) { return Copy(At(d, k_kjprod_uber_shortcuts_keypath)); }

// The scan profiles of the installed scanner models, kept in the profiles
// container "kJDeviceExtras.Profiles" of each model's product dictionary,
// and the store a host or the profile chooser sees them through: which
// scanner and which profile are selected, the profile keys in their fixed
// order, new, copied, reset and removed profiles, their numbering, and the
// saving of the product dictionary.
//
// A profile key is the type letter ("D" documents, "P" pictures, "S"
// slides, "N" negatives), "_", the product id as four lower-case
// hexadecimal digits and the profile number as four more (P_0a420003).
// The counter "LastProfileID" holds the number the next new key gets; it is
// shared by the four types.
//
// The store holds no product dictionary of its own: every operation asks
// the shared loader, so all stores and the loader see one cached
// dictionary per scanner. A damaged dictionary ("INVALID SUB DICTIONARY"
// on a key path) is caught at the public operations, logged, and answered
// as none; writes to it change nothing.
//
// The bindable properties of the selected profile (ZQProfileBindings.cpp)
// are members of the same class; observers learn of changes through the
// key-value layer of the platform: `setSelectedProfile`, `setProfileChanged`
// and every property setter announce their key, and the class's table of
// dependent keys passes the notice on.
//
// Main thread only.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/support/KJProductLoader.h"
#include "framework/support/ZQGeometry.h"
#include "platform/KeyValueObserving.h"

// Key paths and keys of the profiles container and of a profile.
extern const char* const k_profiles_keypath;                // "kJDeviceExtras.Profiles"
extern const char* const k_profiles_sub_key;                // "Profiles"
extern const char* const k_profile_dictionary_path;         // "kJDeviceExtras.Profiles.Profiles"
extern const char* const k_profile_last_id_keypath;         // "kJDeviceExtras.Profiles.LastProfileID"
extern const char* const k_profile_sticky_profile_keypath;  // "kJDeviceExtras.Profiles.StickyProfileKey"
extern const char* const k_scanner_device_id_keypath;       // "kJDeviceExtras.Profiles.ProductID"
extern const char* const k_users_units_keypath;             // "kJDeviceExtras.Profiles.DefaultUnits"
extern const char* const k_profile_locked_key;              // "prLocked"
extern const char* const k_profile_key_key;                 // "__profileKey__"
// Entries of the framework's "ProfileInfo" resource.
extern const char* const k_scanner_profile_icons_key;  // "ZQProfileIconNames"
extern const char* const k_profile_units_list;         // "ZQProfileSizeUnitsList"

// The plain switches of a profile: property, its setter's suffix, entry.
#define ZQ_PROFILE_SWITCHES(X)                                      \
  X(autoColorEnabled, AutoColorEnabled, "tAutoColor")                \
  X(enhancedColorEnabled, EnhancedColorEnabled, "tEnhancedColor")    \
  X(autoThresholdEnabled, AutoThresholdEnabled, "tAutoThreshold")    \
  X(retinexEnabled, RetinexEnabled, "tRetinex")                      \
  X(deepPixelEnabled, DeepPixelEnabled, "tDeepPixel")                \
  X(S3LEnabled, S3LEnabled, "t3SL")                                  \
  X(dustAndScratchEnabled, DustAndScratchEnabled, "tDustAndScratch") \
  X(hwDustAndScratchEnabled, HwDustAndScratchEnabled, "tHWDustAndScratch") \
  X(autoExposureEnabled, AutoExposureEnabled, "tAutoExpose")         \
  X(restoreFadedColorEnabled, RestoreFadedColorEnabled, "tFadedColor") \
  X(invertColorsEnabled, InvertColorsEnabled, "tInvertColors")       \
  X(demoireEnabled, DemoireEnabled, "tDemoire")                      \
  X(autoStraightenEnabled, AutoStraightenEnabled, "tAutoStraighten") \
  X(kodachromeEnabled, KodachromeEnabled, "tKodachrome")             \
  X(promptForMorePages, PromptForMorePages, "prPagePrompt")          \
  X(deleteBlankPages, DeleteBlankPages, "prDeleteBlankPages")        \
  X(autoOrientPages, AutoOrientPages, "tAutoOrientation")

class ZQProfileDisplayItem;
using ZQProfileDisplayItems = std::vector<std::shared_ptr<ZQProfileDisplayItem>>;

class ZQProfileDictionary : public vxplat::KeyValueObservable {
 public:
  // The store over the installed scanners (only the connected ones when
  // asked); none when there is no scanner record.
  static std::unique_ptr<ZQProfileDictionary> initWithOnlyConnectedScanners(bool onlyConnected);
  ~ZQProfileDictionary() override = default;

  // --- Scanners -------------------------------------------------------------
  // The scanner names ("0x0a42"), in record order; selects the first when
  // none is selected.
  std::vector<std::string> scannerNames();
  const std::optional<std::string>& selectedScannerName() const { return _selectedScannerName; }
  // Another scanner drops the selected profile key.
  virtual void setSelectedScannerName(const std::optional<std::string>& name);
  void clear();
  // The scanner records the store was made with.
  const vxplat::PlistValue& connectedScanners() const { return _connectedScanners; }

  // --- Profiles -------------------------------------------------------------
  // Copies of the profiles dictionary and of the selected profile.
  std::optional<vxplat::PlistValue> profiles();
  std::optional<vxplat::PlistValue> selectedProfile();
  // Stores nothing: tells the observers of "selectedProfile".
  void setSelectedProfile(const std::optional<vxplat::PlistValue>& = std::nullopt);
  const std::optional<std::string>& _selectedProfileKey() const { return _selectedProfileKeyValue; }
  // Ignores a key the store does not select (isSelectableProfileKey) and a
  // key of another scanner (logged); else selects it, whether or not a
  // profile has it, and makes it sticky.
  void _setSelectedProfileKey(const std::optional<std::string>& key);
  std::int32_t selectedProfileTag() const { return _selectedProfileIndex; }
  void setSelectedProfileTag(std::int32_t index);
  std::optional<std::string> stickyProfileKey();
  // Not saved: the key reaches the file with the next save.
  void setStickyProfileKey(const std::optional<std::string>& key);
  std::int32_t stickyProfileIndex();
  // Every profile key, in profile-number order (equal numbers keep the
  // dictionary's order); entries that are not dictionaries are left out.
  std::vector<std::string> _profileKeys();
  // The keys beginning with `type`, in the dictionary's order.
  std::vector<std::string> _profileKeysOfType(const std::string& type);
  // Items of the profiles under `keys` (all profiles when none); none
  // without a profiles dictionary.
  std::optional<ZQProfileDisplayItems> _profileDisplayItemsForKeys(
      const std::optional<std::vector<std::string>>& keys);
  std::optional<std::string> _keyPathForKey(const std::string& key);
  std::optional<vxplat::PlistValue> _profileObjectForKey(const std::string& key);
  // Stores the entry of the selected profile (creating the profile when
  // the key has none yet) and saves.
  void _setProfileObject(const vxplat::PlistValue& value, const std::string& key);
  // A key no profile has: the counter is raised past numbers taken; none
  // without a product dictionary or when every number is taken.
  std::optional<std::string> _newProfileKeyForType(const std::string& type, std::uint16_t deviceID);
  // The counter's value (low 16 bits) after raising it and saving; 0 and
  // nothing changed without a product dictionary.
  std::uint16_t _nextProfileID();
  // "ProductID" of the profiles container; the selected scanner's product
  // id without the entry, 0 without a product dictionary.
  std::uint16_t _profileDeviceID();
  std::optional<vxplat::PlistValue> _profileAtIndex(std::uint32_t index);
  // The first locked profile of the type in profile-number order, else the
  // first of the type; none when the type has none.
  std::optional<vxplat::PlistValue> _defaultProfileOfType(const std::string& type);
  std::optional<std::string> _newProfileOfType(const std::string& type);
  std::optional<std::string> _duplicateSelectedProfile();
  void _resetSelectedProfile();
  void _removeSelectedProfile();
  void _saveDictionary();
  bool profileChanged() const { return true; }
  void setProfileChanged(bool);

  // Hooks of the chooser.
  virtual void awakeFromNib() {}
  virtual void _updateProfileIcons() {}
  virtual void setSelectedCellTitle(const std::string&) {}

  // --- Answers from a profile key alone --------------------------------------
  static std::uint16_t pidFromProfileKey(const std::string& key);
  static std::uint16_t tagFromProfileKey(const std::string& key);
  static std::string profileTypeFromProfileKey(const std::string& key);
  static std::string _keyForPID(std::uint16_t pid);
  // 10 characters, the first one of "DPSN", the second "_".
  static bool isSelectableProfileKey(const std::string& key);
  // Whether the key's product id is the selected scanner's (that of its
  // scanner name, or the one its new keys are made with); true with no
  // scanner selected.
  bool isProfileKeyOfSelectedScanner(const std::string& key);
  // A copy of the profile, which carries its key and its scanner's display
  // name (written into the cached profile too); none for a key of no
  // installed scanner or profile.
  static std::optional<vxplat::PlistValue> scanProfileDictionaryForProfileKey(const std::string& key);
  static std::optional<vxplat::PlistValue> scanProfileForProfileKey(const std::string& key);
  // The picture named for the profile's type and image type.
  static std::optional<QImage> iconForProfileKey(const std::string& key);
  // Profile key -> localized display name, in the dictionary's order.
  static vxplat::PlistValue profileKeyDictionaryForDevice(const std::string& device);
  static std::string localizedProfileDisplayNameForProfile(const vxplat::PlistValue& profile,
                                                           const std::string& device);
  static std::optional<vxplat::PlistValue> connectedScanners(bool onlyConnected);
  // The display name of the first installed scanner with the product id.
  static std::optional<std::string> _deviceNameForPID(std::uint16_t pid);
  // A copy of the device's profiles container.
  static std::optional<vxplat::PlistValue> _dictionaryForDevice(const std::string& device);
  static std::optional<vxplat::PlistValue> _profileBundleDictionary();
  static std::optional<vxplat::PlistValue> _profileIconMappings();
  static std::optional<vxplat::PlistValue> _profileMeasurementUnitMappings();

  // --- The bindable properties of the selected profile (ZQProfileBindings) ---
  std::vector<std::string> scannerDisplayNames() const;
  std::optional<std::string> selectedScannerDisplayName() const;
  void setSelectedScannerDisplayName(const std::optional<std::string>& name);
  std::string profileType();
  void setProfileType(const std::string&);
  bool profileIsPicture();
  bool profileIsDocument();
  bool profileIsSlide();
  bool profileIsNegative();
  bool _profileLocked();
  std::string profileDisplayName();
  void setProfileDisplayName(const std::optional<std::string>& name);
  std::string profileDescription();
  void setProfileDescription(const std::string& text);
  std::int32_t imageType();
  void setImageType(std::int32_t type);
  bool blackWhiteImageType();
  std::int32_t finalResolution();
  void setFinalResolution(std::int32_t resolution);
  std::string finalResolutionString();
  void setFinalResolutionString(const std::string& text);
  std::vector<std::string> resolutionsList();
  bool ocrOptimized();
  void setOcrOptimized(bool on);
  std::vector<std::string> unitsList();
  std::string userUnits();
  void setUserUnits(const std::optional<std::string>& localized);
  std::vector<std::string> scalesList();
  double percentScale();
  void setPercentScale(double scale);
  std::string percentScaleString();
  void setPercentScaleString(const std::optional<std::string>& text);
  bool autoSharpenEnabled();
  void setAutoSharpenEnabled(bool on);
  std::int32_t sharpenLevel();
  void setSharpenLevel(std::int32_t level);
  bool detectImageBorders();
  void setDetectImageBorders(bool on);
  std::int32_t detectionAlgorithm();
  void setDetectionAlgorithm(std::int32_t algorithm);
  std::int32_t analysisMode();
  void setAnalysisMode(std::int32_t);
  std::string imagePathForAnalysisMode();
  std::optional<QImage> imageForAnalysisMode();
  bool crop();
  void setCrop(bool on);
  bool usingPaperSize();
  void setUsingPaperSize(bool on);
  ZQSize _paperSize();
  void _setPaperSize(ZQSize size);
  float _conversion();
  float paperWidth();
  void setPaperWidth(float width);
  float paperHeight();
  void setPaperHeight(float height);
  std::vector<std::string> allPaperSizeUnits();
  std::string paperSizeUnits();
  void setPaperSizeUnits(const std::optional<std::string>& units);
  std::vector<std::string> allPaperNames();
  std::optional<std::string> paperName();
  void setPaperName(const std::optional<std::string>& name);
  bool adfDuplexEnabled();
  void setAdfDuplexEnabled(bool on);
  bool blackWhiteScanChannelEnabled();
  void setBlackWhiteScanChannelEnabled(bool on);
  std::int32_t blackWhiteScanChannelSelection();
  void setBlackWhiteScanChannelSelection(std::int32_t selection);
  std::int32_t blackWhiteScanChannel();
  void setBlackWhiteScanChannel(std::int32_t);
  // Capabilities of the product.
  bool deepPixelSupported();
  bool S3LSupported();
  bool hwDustAndScratchSupported();
  bool kodachromeSupported();
  bool adfDuplexSupported();
  // The snapping list entry within 1 of `resolution`, else `resolution`.
  static std::int32_t _pinToBaseResolution(std::int32_t resolution);
  // The plain switches: the entry read as a boolean (false when missing),
  // stored as one.
#define ZQ_SWITCH_ACCESSORS(name, Name, entry) \
  bool name();                                \
  void set##Name(bool on);
  ZQ_PROFILE_SWITCHES(ZQ_SWITCH_ACCESSORS)
#undef ZQ_SWITCH_ACCESSORS

 protected:
  ZQProfileDictionary(bool onlyConnected, const vxplat::PlistValue& records);
  // The scanner records a new store is made with (every product dictionary
  // read afresh); none when there is no record.
  static std::optional<vxplat::PlistValue> StoreRecords(bool onlyConnected);
  using NameMap = std::vector<std::pair<std::string, std::string>>;
  const NameMap& keyMapping() const { return _keyMapping; }    // display name -> scanner name
  const NameMap& nameMapping() const { return _nameMapping; }  // scanner name -> display name
  // The cached product dictionary of the selected scanner; null without.
  ProductDictionary _dictionary();
  // The selected profile inside the cached dictionary; null without.
  vxplat::PlistValue* SelectedProfileInCache();
  // Reads a stored entry (nil without a dictionary, a selected key or the
  // entry), stores one and tells the observers of `property`.
  std::optional<vxplat::PlistValue> Entry(const std::string& key) { return _profileObjectForKey(key); }
  void SetEntry(const vxplat::PlistValue& value, const std::string& key, const std::string& property);
  // What a getter fills in: stored (and saved) only when the selected
  // profile exists and holds another value, so showing a profile never
  // makes one.
  void FillInEntry(const vxplat::PlistValue& value, const std::string& key);
  // The product id of the selected scanner's name ("0x0a42"); 0 without.
  std::uint16_t ScannerProductID() const;
  float UnitsFactor();

 private:
  KJProductLoader* _dataManager;
  std::optional<std::string> _selectedScannerName;
  std::int32_t _selectedProfileIndex = 0;
  std::optional<std::string> _selectedProfileKeyValue;
  vxplat::PlistValue _connectedScanners;
  std::vector<std::pair<std::string, std::string>> _keyMapping;   // display name -> scanner name
  std::vector<std::pair<std::string, std::string>> _nameMapping;  // scanner name -> display name
  std::optional<std::string> _defaultScanner;
  bool _onlyConnectedScanners;
};

// One profile for a list cell: its display name and icon. Items are shared
// (a copy is the same item); the profile itself stays in the product
// dictionary, so the item sees every change of it.
class ZQProfileDisplayItem : public vxplat::KeyValueObservable {
 public:
  ZQProfileDisplayItem(ProductDictionary product, std::string key, std::string device);

  // The profile in the product dictionary (valid until the dictionary next
  // changes); null once it is gone.
  const vxplat::PlistValue* item() const;
  // The profile's "__profileKey__" (the key the item was made for once
  // the profile is gone).
  std::string itemKey() const;
  std::uint16_t itemTag() const;
  std::string displayName() const;
  void setDisplayName(const std::string&) {}
  // The cell icon of the profile's picture, with the lock badge for a
  // locked profile; none when the picture does not load.
  std::optional<QImage> displayIconImage() const;
  // The picture "<name>.tif" of the framework bundle's resources.
  static std::optional<QImage> _imageForName(const std::string& name);
  // An item equals itself, its profile, any dictionary carrying its key as
  // "__profileKey__", and its key string.
  bool isEqual(const ZQProfileDisplayItem& other) const { return &other == this; }
  bool isEqual(const vxplat::PlistValue& other) const;
  bool isEqual(const std::string& key) const { return key == itemKey(); }
  // Tells the observers of "displayName" and "displayIconImage".
  void update() { setUpdateBindings(true); }
  bool updateBindings() const { return true; }
  void setUpdateBindings(bool) { didChangeValueForKey("updateBindings"); }

 private:
  ProductDictionary _product;
  std::string _key;
  std::string _device;
};

// The profile chooser: the sheet (or free-standing modal window) in which a
// user picks the scan profile of a scanner, makes, copies, resets and
// deletes profiles and edits the settings of the profile picked. The chooser
// is itself the profile store its settings controls bind to; its window
// ("ProfileInspector") comes from the installed nib factories and shows the
// profiles of the selected scanner in a list beside the settings pane.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/profile/ChooserWindow.h"
#include "framework/profile/ZQProfileDictionary.h"
#include "platform/NotificationCenter.h"

extern const char* const k_scanner_device_id_key;                // "ProductID"
extern const char* const k_profile_chooser_split_view_collapsed;  // "ZQProfileChooserSplitViewIsCollapsed"

// One profile of the list: a cell's owner, equal to its profile's key and
// to any dictionary carrying that key.
class ZQProfileLayoutItem : public ZQLayoutItem {
 public:
  explicit ZQProfileLayoutItem(std::shared_ptr<ZQProfileDisplayItem> item) : m_item(std::move(item)) {}
  bool isEqual(const ZQLayoutObject& object) const override;
  ZQProfileDisplayItem& displayItem() const { return *m_item; }

 private:
  std::shared_ptr<ZQProfileDisplayItem> m_item;
};

class ScanProfile : public ZQProfileDictionary, public ZQNibOwner {
 public:
  // A new chooser each call (connected scanners only for the first); none
  // when the store cannot be made.
  static std::unique_ptr<ScanProfile> sharedScanProfile();
  static std::unique_ptr<ScanProfile> sharedScanProfileForOnlyConnectedScanners(bool onlyConnected);
  static std::unique_ptr<ScanProfile> initWithOnlyConnectedScanners(bool onlyConnected);
  ~ScanProfile() override;

  // Run a new chooser once. A product id becomes the scanner name
  // "0x%04x"; the forms without `onlyConnected` use connected scanners
  // only. Raise "PROFILE CHOOSER ERROR" when the window does not load.
  using Profile = std::optional<vxplat::PlistValue>;
  using Key = std::optional<std::string>;
  static Profile returnProfileDictionaryForDeviceWithPID(std::uint16_t pid, ZQWindow* window);
  static Profile returnProfileDictionaryForDeviceWithPID(std::uint16_t pid, ZQWindow* window, bool onlyConnected);
  static Profile returnProfileDictionaryForDeviceWithName(const Key& name, ZQWindow* window);
  static Profile returnProfileDictionaryForDeviceWithName(const Key& name, ZQWindow* window, bool onlyConnected);
  static Key returnProfileKeyForDeviceWithPID(std::uint16_t pid, ZQWindow* window);
  static Key returnProfileKeyForDeviceWithPID(std::uint16_t pid, ZQWindow* window, bool onlyConnected);
  static Key returnProfileKeyForDeviceWithName(const Key& name, ZQWindow* window);
  static Key returnProfileKeyForDeviceWithName(const Key& name, ZQWindow* window, bool onlyConnected);
  static Key returnProfileKeyForDeviceWithName(const Key& name, ZQWindow* window, bool onlyConnected,
                                               const Key& selectedKey);

  // One run: choose the scanner, preselect `key`, load the window, run it
  // as a sheet over `window` (none: a modal session) and answer a copy of
  // the chosen profile (with its key, model name and product id, which the
  // stored profile gets too), or none.
  Profile _openProfilesForDeviceWithPID(std::uint16_t pid, ZQWindow* window);
  Profile _openProfilesForDeviceWithName(const Key& name, ZQWindow* window, const Key& key = std::nullopt);
  // Loads "ProfileInspector" and wakes it (step 3 of a run); raises on failure.
  void _loadProfileNib();

  bool scannerSelectionEnabled() const;
  void setSelectedScannerName(const std::optional<std::string>& name) override;
  void setSelectedProfileKey(const std::optional<std::string>& key);
  void setSelectedCellTitle(const std::string&) override { _updateProfileIcons(); }
  void _updateProfileIcons() override;
  static std::optional<QImage> _imageForName(const std::string& name);

  // Actions.
  void chooseSheetProfile();
  void endSheet();
  void runProfileCreatePopup();
  void runProfileActionsPopup();
  void newPictureProfile() { NewProfile("P"); }
  void newDocumentProfile() { NewProfile("D"); }
  void newSlideProfile() { NewProfile("S"); }
  void newNegativeProfile() { NewProfile("N"); }
  void duplicateCurrentProfile();
  void resetCurrentProfile();
  void deleteCurrentProfile();
  void toggleSettingsView();
  void _profileSelectAction();
  void sheetDidEnd(int returnCode);

  // Menu delegate and validation: tag 1 (reset) only for a locked
  // profile, tag 3 (delete) only for an unlocked one.
  bool validateMenuItem(const ZQMenuItem& item) override;
  void awakeFromNib() override;
  void _populateProfileMatrixWithProfiles();
  void _updateMatrixButtons();

  // ZQNibOwner
  vxplat::KeyValueObservable& bindingTarget() override { return *this; }
  void performAction(const std::string& action) override;
  // The settings of the selected profile, grouped, only those of its type
  // and of what the scanner supports; disabled while no profile is there.
  std::optional<ZQSettingsPane> settingsPane() override;
  // Whether the selected key names a profile that exists.
  bool hasSelectedProfile();
  // How the photos are found: one photo (0), several (1), one area around
  // all (2) or the whole bed (3).
  void setAutoFindMode(std::int32_t mode);

  // State, open for the views and tests.
  ZQChooserWindow* profileSheet() const { return _profileSheet.get(); }
  SplitViewController* splitViewController() const { return _splitViewController.get(); }
  std::uint16_t selectedPID() const { return _selectedPID; }
  bool allowScannerSelection() const { return _allowScannerSelection; }
  std::uint32_t returnCode() const { return _returnCode; }

 private:
  ScanProfile(bool onlyConnected, const vxplat::PlistValue& records);
  void NewProfile(const std::string& type);
  void ExpandSettings();
  // The list highlights the selected profile, or nothing when the list
  // holds no profile of the selected key.
  void SelectInList();
  void EndRun();
  void StopObserving();
  ZQButtonLayoutView* Selector() const { return _profileSheet ? _profileSheet->selector() : nullptr; }

  std::unique_ptr<ZQChooserWindow> _profileSheet;
  std::unique_ptr<SplitViewController> _splitViewController;
  std::uint16_t _selectedPID = 0;
  bool _session = false;
  std::uint32_t _returnCode = 0;
  bool _allowScannerSelection = false;
  bool _returnSelectedProfile = false;
  vxplat::NotificationCenter::ObserverId _resizeObserver = 0;
};

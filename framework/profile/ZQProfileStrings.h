// The words a user sees for the scan-profile side of the settings model,
// and the way back to the stored, language-neutral keys: profile display
// names of one scanner, the two special entries of the profile menu, paper
// names and sizes, resolution units, the icon name of a profile, and two
// defaults that follow the language (the units a new user sees, the
// resolution recommended for text recognition).
//
// One shared object per process; the class methods forward to it. Texts
// come from the framework bundle's "Localizable" and "PaperSizes" tables
// and from the "InfoPlist" table of the scanner's device-support bundle.
// Only the creation of the shared object is locked; the rest runs on the
// host's main thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/support/ZQGeometry.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

extern const char* const k_profiles_no_profile_key;        // "__NO_PROFILE__"
extern const char* const k_open_scan_profile_chooser_key;  // "__SELECT_PROFILE__"
extern const char* const k_zqsp_units_inches;              // "pixels/inch"
extern const char* const k_zqsp_units_centimeters;         // "pixels/cm"
extern const char* const k_profile_display_name_key;       // "prDisplayName"
extern const char* const k_profile_type_key;               // "prScanType"
extern const char* const k_profile_image_type_key;         // "tImageType"

using OptText = std::optional<std::string>;

class ZQProfileStrings {
 public:
  static ZQProfileStrings& shared_ZQProfileStrings();
  // Drops the shared object, so the next call reads the framework bundle
  // and the locale again (tests only).
  static void ResetForTests();

  static std::string localizedStringForKey(const std::string& key);
  static std::string localizedProfileStringForKey(const std::string& key);
  static std::string localizedProfileStringForKey(const std::string& key, const std::string& device);
  static std::vector<std::string> allLocalizedPaperNames();
  static std::vector<std::string> localizedPaperNamesFromList(const std::vector<std::string>& keys);
  static OptText keyForLocalizedPaperName(const OptText& name);
  static OptText localizedPaperNameForKey(const OptText& key);
  static std::optional<ZQRect> paperSizeForKey(const OptText& key);
  static OptText localizedSelectionNameForKey(const OptText& key);
  static OptText keyForLocalizedSelectionName(const OptText& name);
  static std::string localized_WHEN_SCAN_BEGINS();
  static std::string localized_CHOOSER();
  static void reloadProfilesForDevice(const OptText& device);
  static void reloadProfiles();
  static std::vector<std::string> sortedProfileNames();
  static OptText profileKeyForLocalizedName(const OptText& name);
  static OptText profileLocalizedNameForKey(const OptText& key);
  static std::string profileIconForProfile(const vxplat::PlistValue* profile);
  static std::vector<std::string> allLocalizedUnits();
  static OptText localizedUnitsForUnits(const OptText& units);
  static OptText unitsForLocalizedUnits(const OptText& localized);
  static std::string defaultLocalizedUnits();
  static std::string optimalResolutionForOCR();

  // Instance side.
  std::string _localizedProfileStringForKey(const std::string& key) const;
  void _setDevice(const OptText& device);
  void _buildProfileNameMaps();
  std::vector<std::string> _sortedProfileKeys() const;
  std::vector<std::string> _sortedProfileNames() const;
  std::string _profileIconForProfile(const vxplat::PlistValue* profile);
  std::string _defaultLocalizedUnits();
  std::string _recommendOCRResolutionForCurrrentSystemLanguage();

 private:
  ZQProfileStrings();
  void buildUnitsMaps();
  // The localization's identifier from its "Default Language" text, or
  // none when the text is not one of the known language names.
  OptText localizationIdentifier() const;

  vxplat::Bundle _bundle;
  std::string _table = "Localizable";
  std::string _paperTable = "PaperSizes";
  OptText _device;
  std::vector<std::pair<std::string, std::string>> _papers;  // key, localized name, in table order
  std::map<std::string, std::string> _localizedPaperNamesToKeysMap;
  std::map<std::string, ZQRect> _keysToPaperSizesMap;
  std::map<std::string, std::string> _keysToLocalizedSelectionsMap;
  std::map<std::string, std::string> _localizedSelectionsToKeysMap;
  std::map<std::string, std::string> _profileUnitsToLocalizedUnitsMap;
  std::map<std::string, std::string> _profileLocalizedUnitsToUnitsMap;
  std::optional<std::map<std::string, std::string>> _profileKeysToProfileNamesMap;
  std::optional<std::map<std::string, std::string>> _profileNamesToProfileKeysMap;
};

// The words a user sees for scan destinations, and the way back to the
// stored, language-neutral values: image types with their file suffixes and
// settings-panel labels, TIFF compressions, PDF layering, text-recognition
// styles and languages, mail applications, the special entries of the
// destination menu, display forms of paths, and the destination names of
// the menu with their keys.
//
// One shared object per process; the class methods forward to it. Texts
// come from the framework bundle's "Localizable" table, destination names
// from the destination bundle's "InfoPlist" table. The tables are built on
// first use and kept (a mail application installed later is not seen); the
// destination-name maps are rebuilt on request. Only the creation of the
// shared object is locked; the rest runs on the host's main thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/support/IconBuilder.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

extern const char* const k_destinations_no_destination_key;      // "__NO_DESTINATION__"
extern const char* const k_open_scan_destination_chooser_key;    // "__SELECT_DESTINATION__"
extern const char* const k_ocrInfo_fileName;                     // "fileName"
extern const char* const k_ocrInfo_langCode;                     // "langCode"
extern const char* const k_ocrInfo_regCode;                      // "regCode"
extern const char* const k_ocrInfo_riLangID;                     // "riLangID"
extern const char* const k_ocrInfo_strIndex;                     // "strIndex"

using OptText = std::optional<std::string>;

class ZQDestinationStrings {
 public:
  static ZQDestinationStrings& shared_ZQDestinationStrings();
  // Drops the shared object (tests only).
  static void ResetForTests();

  static std::string localizedStringForKey(const std::string& key);
  // The display name of the file at `path`; none when nothing is there.
  static OptText localizedDisplayNameForObjectAtPath(const std::string& path);
  static std::string localizedDestinationStringForKey(const std::string& key);
  static OptText localizedPathForPath(const OptText& path);
  static std::vector<std::string> allLocalizedImageTypeNames();
  static OptText localizedImageTypeNameForImageType(const OptText& type);
  static OptText imageTypeForLocalizedImageTypeName(const OptText& name);
  static OptText imageTabLabelForImageType(const OptText& type);
  static std::string imageExtensionForImageType(const OptText& type);
  static OptText ocrImageTypeForImageType(const OptText& type);
  static std::vector<std::string> allLocalizedTiffCompressionLabels();
  static std::optional<std::int64_t> tiffCompressionConstantForLocalizedLabel(const OptText& label);
  static OptText tiffCompressionLocalizedLabelForConstant(std::optional<std::int64_t> number);
  // Localized label -> code, in the order Text, Text Over Image, Image Over
  // Text, Image (the first is the default layering).
  static std::vector<std::pair<std::string, std::string>> localizedDictionaryForImageTextLayering();
  static OptText localizedSelectionNameForKey(const OptText& key);
  static OptText keyForLocalizedSelectionName(const OptText& name);
  static std::string localizedSaveFileStringWithFileType(const OptText& type);
  static std::string localizedCreateAttachementStringWithFileType(const OptText& type);
  static std::vector<std::string> allLocalizedMailAppNames();
  static OptText localizedMailAppNameForMailAppName(const OptText& name);
  static OptText mailAppNameForLocalizedMailAppName(const OptText& name);
  static std::optional<IconImage> mailAppIconForMailAppName(const OptText& name);
  static std::string localized_AFTER_SCANNING();
  static std::string localized_CHOOSER();
  static std::vector<std::string> OCRStyleNames();
  static OptText OCRStyleNameForOCRStyle(const OptText& style);
  static OptText OCRStyleForOCRStyleName(const OptText& name);
  static std::optional<vxplat::PlistValue> ocrLanguageDataForLanguage(const OptText& language);
  static std::vector<std::string> ocrLocalizedLanguageNames();
  static OptText ocrLocalizedLanguageNameForLanguage(const OptText& language);
  static OptText ocrLanguageForLocalizedLanguageName(const OptText& name);
  static std::string defaultOcrLanguageName();
  static OptText defaultOcrLocalizedLanguageName();
  // The destination menu.
  static void reloadDestinations();
  static std::vector<std::string> sortedDestinationNames();
  static OptText destinationKeyForLocalizedName(const OptText& name);
  static OptText destinationLocalizedNameForKey(const OptText& key);

  // The number of a destination key: the decimal value of its characters
  // from position 2 on (leading digits; 0 without).
  static std::int64_t destinationKeyNumber(const std::string& key);

  void _buildDestinationNameMaps();
  std::vector<std::string> _sortedDestinationNames() const;
  OptText _localizedPathForPath(const OptText& path) const;

 private:
  ZQDestinationStrings();
  void buildMailAppMaps();
  void buildLanguageMaps();
  void buildStyleMaps();

  vxplat::Bundle _bundle;
  std::string _table = "Localizable";
  std::map<std::string, std::string> _imageTypeToLocalizedNameMap;
  std::map<std::string, std::string> _localizedNameToImageTypeMap;
  std::map<std::string, std::int64_t> _tiffCompressionLabelToConstantMap;
  std::map<std::int64_t, std::string> _tiffCompressionConstantToLabelMap;
  std::vector<std::pair<std::string, std::string>> _ImageTextLayering;
  std::map<std::string, std::string> _keysToLocalizedSelectionsMap;
  std::map<std::string, std::string> _localizedSelectionsToKeysMap;
  std::optional<std::map<std::string, std::string>> _MailAppNameToLocalizedMailAppNamesMap;
  std::map<std::string, std::string> _localizedMailAppNamesToMailAppNamesMap;
  std::map<std::string, IconImage> _MailAppNameToAppIconMap;
  std::map<std::string, vxplat::PlistValue> _ocrLanguagesMap;
  std::map<std::string, std::string> _ocrLocalizedLanguageNameToLanguageMap;
  std::map<std::string, std::string> _ocrLanguageToLocalizedLanguageNameMap;
  std::map<std::string, std::string> _OCRStyleToNamesMap;
  std::map<std::string, std::string> _NamesToOCRStyleMap;
  std::optional<std::map<std::string, std::string>> _destinationKeysToDestinationNamesMap;
  std::optional<std::map<std::string, std::string>> _destinationNamesToDestinationKeysMap;
};

// Where the scan destinations live: the destination bundle, found through
// the search paths of the framework's "DestinationInfo" resource, holds the
// destinations file and its factory copy in its "Contents" folder and the
// destinations' localized names in its "InfoPlist" table; the templates of
// new destinations are the framework's "DestinationPrototypes" resource.
// This class also gives the icons of destinations.
//
// No state: every operation works the paths out afresh and reads from
// disk. A search path in the user's home folder ("~...") is the user's own
// bundle: when it does not exist and a later search path does (the
// installed bundle), the installed one is first copied there (into a new
// folder beside it, then renamed into place), so a save never targets the
// installed files.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "framework/support/IconBuilder.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

extern const char* const k_scan_destination_dict_info_rsrc_name;           // "DestinationInfo"
extern const char* const k_scan_destination_dict_search_paths_key;         // "ZQScanDestinationSearchPaths"
extern const char* const k_scan_destination_dict_file_name_key;            // "ZQScanDestinationName"
extern const char* const k_scan_default_destination_dict_file_name_key;    // "ZQScanDefaultDestinationName"
extern const char* const k_scan_destination_prototypes_rsrc_name;          // "DestinationPrototypes"
extern const char* const k_destinations_dict_key;                          // "ZQSDDestinations"
extern const char* const k_scan_destination_current_destination;           // "currentDestination"
extern const char* const k_scan_destination_next_index;                    // "Next_Destination_Index"
extern const char* const k_scan_destination_default_file_destination;      // "Default File Destination"
extern const char* const k_scan_destination_default_mail_destination;      // "Default Mail Destination"
extern const char* const k_scan_destination_default_print_destination;     // "Default Print Destination"
extern const char* const k_scan_destination_default_app_destination;       // "Default App Destination"
extern const char* const k_destination_default_document_save_destination;  // "StickyDocumentSaveDestination"
extern const char* const k_destination_default_image_save_destination;     // "StickyPictureSaveDestination"
extern const char* const k_destination_type_application;                   // "Application"
extern const char* const k_destination_type_finder;                        // "Finder"
extern const char* const k_destination_type_mail;                          // "Mail"
extern const char* const k_destination_type_print;                         // "Print"
extern const char* const k_destination_type_workflow;                      // "Workflow"

// A picture with the size it is shown at, in points.
struct ZQDestinationIcon {
  IconImage image;
  float width = 0, height = 0;
};

// "~" alone or "~/..." with $HOME; anything else unchanged ("~user" too).
std::string ZQExpandTilde(const std::string& path);
// The home folder at the start of `path` abbreviated to "~".
std::string ZQAbbreviateWithTilde(const std::string& path);

class ZQDestinationBundle {
 public:
  ZQDestinationBundle() = delete;

  static vxplat::Bundle destinationFrameworkBundle();
  static std::optional<vxplat::PlistValue> destinationFrameworkInfoDictionary();
  static std::optional<std::string> destinationBundlePath();
  static std::optional<vxplat::Bundle> destinationBundle();
  static std::optional<std::string> destinationDictionaryPath();
  static std::optional<std::string> destinationDefaultDictionaryPath();
  // Fresh reads; none for a missing file (silently) or one that does not
  // parse as a dictionary (logged).
  static std::optional<vxplat::PlistValue> destinationDictionary();
  static std::optional<vxplat::PlistValue> destinationDefaultDictionary();
  static std::optional<vxplat::PlistValue> destinationPrototypesDictionary();
  // Writes the destinations file atomically; a null dictionary is ignored.
  // Failures are logged; true when the file was written.
  static bool saveDestinationDictionary(const vxplat::PlistValue* dictionary);
  static std::string localizedStringForKey(const std::string& key);
  // "<name>" with "icns", "tif", "tiff", "png", "gif" from the framework's
  // resources, the first that loads.
  static std::optional<IconImage> imageForName(const std::string& name);
  // The 48 × 48 icon of a destination; for none, "Destination_Unknown" at
  // its own size.
  static std::optional<ZQDestinationIcon> cellIconForDestination(const vxplat::PlistValue* destination);
  static std::optional<ZQDestinationIcon> iconForDestinationKey(const std::string& key);
};

// The application-chooser panel's delegate and the bundles of
// applications: an application's bundle from a path or a bare name, a
// bundle's icon, and whether an application opens the standard image types.
#pragma once

#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include "platform/Bundle.h"

// The delegate of the panel in which the user picks an application.
class ApplicationChooserDelegate {
 public:
  static bool panelShouldShowFilename(const std::string& path) { return (void)path, true; }
  static std::vector<std::string> _standardImageTypes();
  // Whether the bundle at `path` declares a document type among `types`
  // (by content type where an entry has them, else by extension).
  static bool _appAtPath(const std::string& path, const std::vector<std::string>& types);
};

// Bundles of applications; nothing here loads code or follows a link.
std::optional<QImage> bundleIcon(const vxplat::Bundle& bundle);
// Searches the folder of a path for the application's name, then asks the
// workspace for it by name.
std::optional<vxplat::Bundle> bundleForApplication(const std::string& application);
std::optional<vxplat::Bundle> _findBundleAtPath(const std::string& folder, const std::string& name);

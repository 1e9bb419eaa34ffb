// A bundle over a folder, shaped like the device bundles:
//
//   NAME/Contents/Info.plist
//   NAME/Contents/Resources/<resource files>
//   NAME/Contents/Resources/<lang>.lproj/<Table>.strings
//
// A strings table is an XML (or binary) property list whose root is a
// dictionary of strings; entries that are not strings are ignored, a table
// that is not a dictionary reads as empty. Names are matched exactly.
//
// The bundle's localization is chosen once, when it is made: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty, cut at "." and "@"
// ("de_DE.UTF-8" -> "de_DE"), then its language alone ("de"); the first of
// these that the bundle has a "<lang>.lproj" folder for wins, else "en". A
// language that is not one safe path component (a "/", "..", spaces) is
// never used as a folder name.
//
// Nothing here raises: a missing or unreadable Info.plist is an empty
// dictionary, a missing resource an empty path, a missing key its fallback.
#pragma once

#include <memory>
#include <string>

#include "platform/PropertyList.h"

namespace vxplat {

class Bundle {
 public:
  // A bundle over the folder `path` (which need not exist).
  explicit Bundle(std::string path);

  const std::string& bundlePath() const;
  // Whether the bundle folder exists.
  bool exists() const;
  // The chosen localization ("en", "fr", "zh_CN", ...).
  const std::string& localization() const;

  // The content of Contents/Info.plist (read once; an empty dictionary when
  // it is missing, unreadable or not a dictionary).
  const PlistValue& infoDictionary() const;
  // Contents/Resources (whether or not it exists).
  std::string resourcePath() const;
  // The path of the existing regular file "<name>.<type>" (or "<name>"
  // when `type` is empty) in Contents/Resources, else in the chosen
  // localization's folder; empty when there is none or either name is not
  // one safe path component.
  std::string pathForResource(const std::string& name, const std::string& type) const;
  // The text of `key` in the strings table `table` ("Localizable" when
  // empty) of the chosen localization (the "en" table when the chosen one
  // has none). Missing: `value`, or the key itself when `value` is empty.
  std::string localizedStringForKey(const std::string& key, const std::string& value = std::string(),
                                    const std::string& table = std::string()) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The environment variable that names the framework's own bundle folder.
inline constexpr const char* kFrameworkBundleVariable = "VARNIX_FRAMEWORK_BUNDLE";

// The framework bundle's folder: VARNIX_FRAMEWORK_BUNDLE when set and not
// empty, else the installed "VarnixScan.framework" under the data folder of
// the install prefix.
std::string FrameworkBundlePath();
// The framework's own bundle (a new object over FrameworkBundlePath(); a
// missing folder is reported once on standard error and reads as a bundle
// without resources).
Bundle FrameworkBundle();

}  // namespace vxplat

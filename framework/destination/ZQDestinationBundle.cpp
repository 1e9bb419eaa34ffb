/*
 * Finds the destination bundle on disk, reads and writes the property lists inside it, and picks
 * icons for destinations. A file request starts at the info resource, which supplies search paths
 * and file names: destinationBundlePath turns the paths into a folder, ContentsPath adds the file
 * name, and ReadDictionary or saveDestinationDictionary does the disk work. Looking up a path can
 * itself create folders and copy a bundle, so even a plain read may write to disk. Missing pieces
 * travel upward as empty optionals, which the icon code replaces with a fallback picture where it
 * can.
 */
#include "framework/destination/ZQDestinationBundle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/support/ZQDictionaryExtensions.h"
#include "framework/support/ZQImageLookup.h"
#include "platform/AtomicWrite.h"
#include "platform/FileRead.h"
#include "platform/SettingsFile.h"
#include "platform/Workspace.h"

using vxplat::PlistValue;

const char* const k_scan_destination_dict_info_rsrc_name = "DestinationInfo";
const char* const k_scan_destination_dict_search_paths_key = "ZQScanDestinationSearchPaths";
const char* const k_scan_destination_dict_file_name_key = "ZQScanDestinationName";
const char* const k_scan_default_destination_dict_file_name_key = "ZQScanDefaultDestinationName";
const char* const k_scan_destination_prototypes_rsrc_name = "DestinationPrototypes";
// Top-level key of the destinations file; its value is a dictionary from destination key to
// destination, as iconForDestinationKey walks it.
const char* const k_destinations_dict_key = "ZQSDDestinations";
const char* const k_scan_destination_current_destination = "currentDestination";
const char* const k_scan_destination_next_index = "Next_Destination_Index";
const char* const k_scan_destination_default_file_destination = "Default File Destination";
const char* const k_scan_destination_default_mail_destination = "Default Mail Destination";
const char* const k_scan_destination_default_print_destination = "Default Print Destination";
const char* const k_scan_destination_default_app_destination = "Default App Destination";
const char* const k_destination_default_document_save_destination = "StickyDocumentSaveDestination";
const char* const k_destination_default_image_save_destination = "StickyPictureSaveDestination";
// The five type names are compared exactly, case included, with a destination's ZQSDType in
// cellIconForDestination; any other spelling ends at the unknown icon.
const char* const k_destination_type_application = "Application";
const char* const k_destination_type_finder = "Finder";
const char* const k_destination_type_mail = "Mail";
const char* const k_destination_type_print = "Print";
const char* const k_destination_type_workflow = "Workflow";

namespace {

constexpr const char* kUnknownIcon = "Destination_Unknown";
constexpr const char* kPrintIcon = "PrintFaxPref";
constexpr float kCellIconSize = 48;
// A bundle copied for the user is small; a deeper or larger tree is refused.
constexpr int kMaxCopyDepth = 16;
// The root folder counts as an entry, so at most 4095 items can lie beneath it. Links and special
// files that are left out of the copy still use up the count.
constexpr int kMaxCopyEntries = 4096;

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) : std::string();
}

// Uses lstat, so a link counts as existing even when its target is gone. A path that cannot be
// examined, for instance below an unsearchable folder, counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Returns a copy, so the result may outlive `dict`. A missing key and a value of another type look
// the same to the caller.
std::optional<std::string> StringEntry(const PlistValue& dict, const char* key) {
  const PlistValue* v = dict.find(key);
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

// Copies the tree at `from` to the new folder `to`: folders and regular
// files only (a link or a special file is left out, logged).
bool CopyTree(const std::string& from, const std::string& to, int depth, int& entries) {
  // The root has depth 0, so items down to 16 levels below it pass and level 17 is refused. One
  // refusal fails the whole copy instead of leaving out a branch, because false is passed up
  // through every level.
  if (depth > kMaxCopyDepth || ++entries > kMaxCopyEntries) {
    std::fprintf(stderr, "ZQDestinationBundle: %s is too large to copy\n", from.c_str());
    return false;
  }
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    // EEXIST has to be accepted because CopyForUser has already made the root with mkdtemp.
    // Folders stay private to the user while they are being filled.
    if (::mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) return false;
    DIR* dir = ::opendir(from.c_str());
    if (!dir) return false;
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // Following "." would enter the same folder again until the depth limit stopped it, and ".."
      // would climb out of the tree.
      if (name == "." || name == "..") continue;
      if (!CopyTree(from + "/" + name, to + "/" + name, depth + 1, entries)) {
        ok = false;
        break;
      }
    }
    ::closedir(dir);
    // The mode is widened only after the contents are complete. An explicit chmod is used because
    // the mode given to mkdir is narrowed by the umask.
    return ok && ::chmod(to.c_str(), 0755) == 0;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "ZQDestinationBundle: %s is not a regular file, not copied\n", from.c_str());
    return true;
  }
  std::string bytes, error;
  // The size bound is 64 × 1,048,576 = 67,108,864 bytes. The lstat above and this read are
  // separate steps, so a final link is refused here too, in case the entry was replaced in
  // between.
  if (!vxplat::ReadRegularFile(from, std::size_t{64} << 20, bytes, &error, vxplat::FinalLink::Refuse) ||
      !vxplat::WriteFileAtomically(to, bytes, &error)) {
    std::fprintf(stderr, "ZQDestinationBundle: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Deletes contents before their folder, since rmdir works only on an empty one. lstat makes a link
// be unlinked itself, leaving its target alone. Failures are ignored: this is best-effort cleanup.
void RemoveTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      ::closedir(dir);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// Makes the folders above the last component, not that component: "/a/b/c" makes "/a" and "/a/b".
// Starting at index 1 skips the leading slash, which would give an empty name. On failure errno is
// left for the caller's message.
int MakeParents(const std::string& path) {
  for (std::size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    }
  return 0;
}

// Copies the installed bundle to the user's place: into a new folder beside
// it, renamed into place once complete. True when the user's bundle exists
// afterwards.
bool CopyForUser(const std::string& installed, const std::string& user) {
  if (MakeParents(user) != 0) {
    std::fprintf(stderr, "ZQDestinationBundle: cannot make the folders of %s: %s\n", user.c_str(), std::strerror(errno));
    return false;
  }
  // Being a sibling of the target keeps the temporary folder on the same file system, which rename
  // needs. mkdtemp overwrites the six X characters in the string's own buffer, hence the writable
  // data().
  std::string temp = user + ".new-XXXXXX";
  if (!::mkdtemp(temp.data())) {
    std::fprintf(stderr, "ZQDestinationBundle: cannot copy %s to %s: %s\n", installed.c_str(), user.c_str(),
                 std::strerror(errno));
    return false;
  }
  int entries = 0;
  // rename cannot replace a folder that has contents, so a filled user bundle that appeared during
  // the copy is kept and the temporary tree is dropped.
  if (!CopyTree(installed, temp, 0, entries) || ::rename(temp.c_str(), user.c_str()) != 0) {
    RemoveTree(temp);
    if (Exists(user)) return true;  // another process made it meanwhile
    std::fprintf(stderr, "ZQDestinationBundle: cannot copy %s to %s\n", installed.c_str(), user.c_str());
    return false;
  }
  return true;
}

// The name must be a single component, or the result could point outside "Contents". It is checked
// before the bundle is looked up, so a bad name never sets off the copy into the home folder.
std::optional<std::string> ContentsPath(const char* fileNameKey) {
  std::optional<PlistValue> info = ZQDestinationBundle::destinationFrameworkInfoDictionary();
  if (!info) return std::nullopt;
  const std::optional<std::string> name = StringEntry(*info, fileNameKey);
  if (!name) return std::nullopt;
  if (name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") {
    std::fprintf(stderr, "ZQDestinationBundle: \"%s\" is not a file name\n", name->c_str());
    return std::nullopt;
  }
  const std::optional<std::string> bundle = ZQDestinationBundle::destinationBundlePath();
  if (!bundle) return std::nullopt;
  return *bundle + "/Contents/" + *name;
}

// The destination files lie in the bundle's "Contents": the bundle folder,
// that folder and the file are reached without following a link.
constexpr int kDestinationFileLevels = 3;

std::optional<PlistValue> ReadDictionary(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  std::string bytes, refusal;
  // The ENOENT test below depends on errno as this call leaves it, so nothing that may change
  // errno can go between the two.
  if (!vxplat::ReadSettingsFile(*path, kDestinationFileLevels, vxplat::kMaxPropertyListBytes, bytes, &refusal)) {
    // A file not made yet is no fault.
    if (errno != ENOENT) std::fprintf(stderr, "ZQDestinationBundle: not read: %s\n", refusal.c_str());
    return std::nullopt;
  }
  PlistValue value;
  std::string error;
  if (!vxplat::ParsePropertyList(bytes, value, &error) || !value.isDictionary()) {
    // An empty error here is taken to mean that parsing succeeded but gave a root of another type,
    // so a message is made up for it.
    if (error.empty()) error = *path + ": the root is not a dictionary";
    std::fprintf(stderr, "[ZQDestinationBundle destinationDictionary] failed with error:%s\n", error.c_str());
    return std::nullopt;
  }
  return value;
}

// A resource that cannot be located gives nothing silently, while one that is found but unusable
// is logged.
std::optional<PlistValue> Resource(const char* name) {
  const std::string path = ZQDestinationBundle::destinationFrameworkBundle().pathForResource(name, "plist");
  if (path.empty()) return std::nullopt;
  PlistValue value;
  std::string error;
  if (!vxplat::ReadPropertyListFile(path, value, &error) || !value.isDictionary()) {
    std::fprintf(stderr, "ZQDestinationBundle: %s: %s\n", path.c_str(), error.empty() ? "not a dictionary" : error.c_str());
    return std::nullopt;
  }
  return value;
}

// A string at a dotted key path; none for anything else, a damaged level too.
std::optional<std::string> StringAtPath(const PlistValue& dict, const char* path) {
  try {
    const PlistValue* v = valueForKeyPath(dict, path);
    if (v && v->isString()) return v->string();
  } catch (const vxplat::PlatformException&) {
  }
  return std::nullopt;
}

// Goes in two steps, from file to picture name and from that name to a framework image; either may
// come up empty. Taking an optional lets callers pass ResolveApplication's result straight in.
std::optional<IconImage> WorkspaceIcon(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  const std::optional<std::string> picture = vxplat::PictureNameForFile(*path);
  if (!picture) return std::nullopt;
  return ZQDestinationBundle::imageForName(*picture);
}

// An application given as one name is looked up by name.
std::optional<std::string> ResolveApplication(const std::string& app) {
  // "Mail" is looked up, while "/Applications/Mail.app" comes back unchanged and without a check
  // that it exists.
  if (app.find('/') == std::string::npos) return vxplat::FullPathForApplication(app);
  return app;
}

}  // namespace

std::string ZQExpandTilde(const std::string& path) {
  if (path == "~") return Home();
  // substr(1) keeps the slash: with HOME at /home/al, "~/Documents" becomes "/home/al/Documents".
  if (path.compare(0, 2, "~/") == 0) return Home() + path.substr(1);
  return path;
}

std::string ZQAbbreviateWithTilde(const std::string& path) {
  const std::string home = Home();
  if (home.empty() || home == "/") return path;
  if (path == home) return "~";
  // The slash test keeps the match on whole components: with home "/home/al", "/home/alice" must
  // not turn into "~ice".
  if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
    return "~" + path.substr(home.size());
  return path;
}

vxplat::Bundle ZQDestinationBundle::destinationFrameworkBundle() { return vxplat::FrameworkBundle(); }

std::optional<PlistValue> ZQDestinationBundle::destinationFrameworkInfoDictionary() {
  return Resource(k_scan_destination_dict_info_rsrc_name);
}

std::optional<std::string> ZQDestinationBundle::destinationBundlePath() {
  std::optional<PlistValue> info = destinationFrameworkInfoDictionary();
  if (!info) return std::nullopt;
  const PlistValue* paths = info->find(k_scan_destination_dict_search_paths_key);
  if (!paths || !paths->isArray() || !StringEntry(*info, k_scan_destination_dict_file_name_key)) return std::nullopt;
  std::optional<std::string> userPlace;  // the first search path in the home folder
  // Order decides: the first existing path wins. With "~/Library/D" missing and "/Library/D"
  // present, the first is remembered as userPlace, the second is copied there, and the home path
  // is returned. If the copy fails, the path that was found is returned instead.
  for (const PlistValue& entry : paths->items()) {
    if (!entry.isString() || entry.string().empty()) continue;
    const std::string& raw = entry.string();
    // Judged from the text before expansion, so an absolute path that happens to lie inside the
    // home folder does not count as the user's place.
    const bool inHome = raw == "~" || raw.compare(0, 2, "~/") == 0;
    const std::string path = ZQExpandTilde(raw);
    if (Exists(path)) {
      if (userPlace && !inHome && CopyForUser(path, *userPlace)) return userPlace;
      return path;
    }
    // Without HOME, "~/Library/D" expands to "/Library/D", which must not be taken for a user's
    // place and become the target of a copy.
    if (inHome && !userPlace && !Home().empty()) userPlace = path;
  }
  return std::nullopt;
}

std::optional<vxplat::Bundle> ZQDestinationBundle::destinationBundle() {
  const std::optional<std::string> path = destinationBundlePath();
  if (!path) return std::nullopt;
  return vxplat::Bundle(*path);
}

std::optional<std::string> ZQDestinationBundle::destinationDictionaryPath() {
  return ContentsPath(k_scan_destination_dict_file_name_key);
}

std::optional<std::string> ZQDestinationBundle::destinationDefaultDictionaryPath() {
  return ContentsPath(k_scan_default_destination_dict_file_name_key);
}

std::optional<PlistValue> ZQDestinationBundle::destinationDictionary() { return ReadDictionary(destinationDictionaryPath()); }

std::optional<PlistValue> ZQDestinationBundle::destinationDefaultDictionary() {
  return ReadDictionary(destinationDefaultDictionaryPath());
}

std::optional<PlistValue> ZQDestinationBundle::destinationPrototypesDictionary() {
  return Resource(k_scan_destination_prototypes_rsrc_name);
}

bool ZQDestinationBundle::saveDestinationDictionary(const PlistValue* dictionary) {
  if (!dictionary) return false;
  const std::string xml = ToXmlPropertyList(*dictionary);
  const std::string error = xml.empty() ? "the dictionary cannot be written as a property list" : "";
  const std::optional<std::string> path = destinationDictionaryPath();
  // Two failures share this branch. If there is no path, the whole XML goes to the log and the
  // error text is blank; if conversion failed, only the entry count can be shown.
  if (xml.empty() || !path) {
    const std::string description =
        xml.empty() ? "(a dictionary of " + std::to_string(dictionary->size()) + " entries)" : xml;
    std::fprintf(stderr, "\n\n%s  %s  %s\n%s\n%s\n\n", std::string(21, '*').c_str(), error.c_str(),
                 std::string(23, '*').c_str(), description.c_str(), std::string(73, '*').c_str());
    return false;
  }
  std::string why;
  if (!vxplat::WriteSettingsFile(*path, kDestinationFileLevels, xml, &why)) {
    std::fprintf(stderr, "\n\n%s   unable to write destination data %s\n\n", std::string(27, '*').c_str(),
                 std::string(35, '*').c_str());
    std::fprintf(stderr, "ZQDestinationBundle: %s\n", why.c_str());
    return false;
  }
  return true;
}

std::string ZQDestinationBundle::localizedStringForKey(const std::string& key) {
  std::optional<vxplat::Bundle> bundle = destinationBundle();
  // Without a bundle the key itself is returned, so the caller still has text to show.
  if (!bundle) return key;
  return bundle->localizedStringForKey(key, key, "InfoPlist");
}

std::optional<IconImage> ZQDestinationBundle::imageForName(const std::string& name) {
  std::optional<ZQLoadedImage> image = ZQImageForName(destinationFrameworkBundle().resourcePath(), name);
  if (!image) return std::nullopt;
  return IconImage(std::move(image->representations));
}

// Chooses a picture by destination type, with defaults for missing settings, such as "Preview" for
// an application or "~/Documents" for a folder. A missing type becomes an empty string and falls
// to the last branch.
std::optional<ZQDestinationIcon> ZQDestinationBundle::cellIconForDestination(const PlistValue* destination) {
  if (!destination || !destination->isDictionary()) {
    std::optional<IconImage> unknown = imageForName(kUnknownIcon);
    if (!unknown) return std::nullopt;
    const QImage& first = unknown->representations.front();
    return ZQDestinationIcon{std::move(*unknown), float(first.width()), float(first.height())};
  }
  const std::string type = StringAtPath(*destination, "ZQSDType").value_or("");
  std::optional<IconImage> image;
  if (type == k_destination_type_application) {
    const std::string app = StringAtPath(*destination, "ZQSDApplicationPath").value_or("Preview");
    const std::optional<std::string> path = ResolveApplication(app);
    // Existence is tested here because ResolveApplication does not check a path that contains a
    // slash.
    if (path && Exists(*path)) image = WorkspaceIcon(path);
    else image = imageForName(kUnknownIcon);
  } else if (type == k_destination_type_finder) {
    image = WorkspaceIcon(ZQExpandTilde(
        StringAtPath(*destination, "ZQSDSaveToFileConfigData.ZQSDFilePath").value_or("~/Documents")));
  } else if (type == k_destination_type_mail) {
    image = WorkspaceIcon(
        ResolveApplication(StringAtPath(*destination, "ZQSDMailConfigData.ZQSDMailApplication").value_or("Mail")));
  } else if (type == k_destination_type_print) {
    image = imageForName(kPrintIcon);
  } else if (type == k_destination_type_workflow) {
    const std::optional<std::string> path = vxplat::FullPathForApplication("Automator");
    image = path ? WorkspaceIcon(path) : imageForName(kUnknownIcon);
  } else {
    image = imageForName(kUnknownIcon);
  }
  // Second chance for branches whose lookup gave no picture. Nothing is returned only when the
  // unknown icon cannot be loaded either.
  if (!image) image = imageForName(kUnknownIcon);
  if (!image) return std::nullopt;
  return ZQDestinationIcon{std::move(*image), kCellIconSize, kCellIconSize};
}

std::optional<ZQDestinationIcon> ZQDestinationBundle::iconForDestinationKey(const std::string& key) {
  std::optional<PlistValue> file = destinationDictionary();
  // `all` and `destination` point into `file`, which must stay alive until the icon is built. A
  // key that is not found gives a null pointer, which cellIconForDestination answers with the
  // unknown icon.
  const PlistValue* all = file ? file->find(k_destinations_dict_key) : nullptr;
  if (!all || !all->isDictionary()) return cellIconForDestination(nullptr);
  const PlistValue* destination = all->find(key);
  return cellIconForDestination(destination);
}

// The desktop's workspace as far as the settings model asks it: where the
// application of a name is, and which of the framework's pictures shows a
// file.
//
// Applications are found in the desktop entries ("*.desktop") of the
// "applications" folders of the XDG data folders ($XDG_DATA_HOME, default
// ~/.local/share, then $XDG_DATA_DIRS, default /usr/local/share:/usr/share):
// an entry of type "Application" whose "Name" or whose file name (without
// ".desktop") is the name answers the program its "Exec" line starts, found
// on PATH when it is a bare name. Entries that do not parse, are hidden, or
// name a program that is missing or not executable are skipped. When no
// entry answers, an executable of that name on PATH is the application.
//
// Pictures: a folder shows "Workspace_Folder", an executable file
// "Workspace_Application"; other files and missing paths show none.
//
// Tests install a table in place of the desktop.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vxplat {

// Picture names of the framework bundle.
inline constexpr const char* kWorkspaceFolderPicture = "Workspace_Folder";
inline constexpr const char* kWorkspaceApplicationPicture = "Workspace_Application";

struct WorkspaceTable {
  std::map<std::string, std::string> applications;  // name -> full path
  std::map<std::string, std::string> pictures;      // path -> picture name
};

// The folder applications are looked for in by path ("/Applications" on
// the desktop the settings model was written for): VARNIX_APPLICATIONS_ROOT
// when set and not empty, else "Applications" in the installed data folder.
std::string ApplicationsRoot();
// Whether `path` is a package: a folder (not a link to one) with one of the
// package extensions ("app", "bundle", "framework", "plugin", "kJProduct")
// or holding "Contents/Info.plist".
bool IsFilePackageAtPath(const std::string& path);

// The full path of the application called `name` (a bare name, no "/");
// none when there is none.
std::optional<std::string> FullPathForApplication(const std::string& name);
// The picture name for the file at `path`; none when nothing shows it.
std::optional<std::string> PictureNameForFile(const std::string& path);
// Replaces the desktop by `table` (none: the desktop again).
void SetWorkspaceForTests(std::optional<WorkspaceTable> table);

}  // namespace vxplat

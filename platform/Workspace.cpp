/*
 * Answers where a named application's program is, which picture stands for a path, and whether a
 * folder is a package. A name is looked for in the desktop entries first, folder by folder, then
 * on PATH; each candidate must be an executable regular file before it is returned. Results are
 * not cached, so each call sees the environment and the file system as they are then. A table set
 * through SetWorkspaceForTests takes the place of the application and picture lookups, but not of
 * the package check.
 */
#include "platform/Workspace.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/FileRead.h"

namespace vxplat {
namespace {

// While this holds a table, a name or path missing from it is simply not found; there is no
// falling back to the desktop.
std::optional<WorkspaceTable> gTable;

// A desktop entry is small; anything larger is not one.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;
// Folders of thousands of entries are read no further.
constexpr int kMaxEntriesPerFolder = 4096;

// A variable that is set but empty counts as unset.
std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Empty parts are dropped, so callers may look at the first character of a part without a check:
// "/a::/b" split at ':' gives "/a" and "/b".
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep))
    if (!part.empty()) out.push_back(part);
  return out;
}

bool Executable(const std::string& path) {
  struct stat st;
  // Folders usually carry execute bits too, hence the regular-file test. stat follows links, so a
  // link to a program counts.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> OnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  for (const std::string& dir : Split(Env("PATH", "/usr/local/bin:/usr/bin:/bin"), ':')) {
    if (dir.front() != '/') continue;  // a relative PATH entry depends on the working folder
    const std::string path = dir + "/" + name;
    if (Executable(path)) return path;
  }
  return std::nullopt;
}

// The program of an "Exec" line: its first word, quotes removed.
std::optional<std::string> ProgramOf(const std::string& exec) {
  std::size_t i = exec.find_first_not_of(" \t");
  if (i == std::string::npos) return std::nullopt;
  std::string word;
  if (exec[i] == '"') {
    const std::size_t end = exec.find('"', i + 1);
    if (end == std::string::npos) return std::nullopt;
    word = exec.substr(i + 1, end - i - 1);
  } else {
    // Without a blank after the word, find_first_of gives npos and the count is huge; substr cuts
    // it to the rest of the line. "foo %U" gives "foo".
    word = exec.substr(i, exec.find_first_of(" \t", i) - i);
  }
  if (word.empty()) return std::nullopt;
  // An absolute path is taken as it stands or not at all; its last part is not tried on PATH. A
  // relative word with a slash is refused by OnPath.
  if (word.front() == '/') return Executable(word) ? std::optional(word) : std::nullopt;
  return OnPath(word);
}

// The program of the desktop entry `text` when it is called `name` (or
// the file is `stem`); none otherwise.
std::optional<std::string> EntryProgram(const std::string& text, const std::string& stem, const std::string& name) {
  std::istringstream in(text);
  std::string line, entryName, type, exec;
  bool inMain = false, hidden = false, sawMain = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Keys count only inside this group, so a Name or Exec in a later group cannot replace the
      // main one.
      inMain = line == "[Desktop Entry]";
      sawMain = sawMain || inMain;
      continue;
    }
    if (!inMain) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;  // not a desktop entry
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    // For a value of spaces only, find_first_not_of gives npos; min brings that down to the size,
    // and the value becomes empty.
    value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
    if (key == "Name") entryName = value;
    else if (key == "Type") type = value;
    else if (key == "Exec") exec = value;
    else if (key == "Hidden") hidden = value == "true";
  }
  // Judged only after the whole text is read, because the keys may come in any order. When a key
  // is repeated, its last value holds.
  if (!sawMain || hidden || type != "Application" || exec.empty()) return std::nullopt;
  if (entryName != name && stem != name) return std::nullopt;
  return ProgramOf(exec);
}

std::optional<std::string> FromDesktopEntries(const std::string& name) {
  // The user's own folder comes first, so an entry there wins over one in the shared folders.
  std::vector<std::string> folders{Env("XDG_DATA_HOME", Env("HOME", "") + "/.local/share")};
  for (const std::string& d : Split(Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':')) folders.push_back(d);
  for (const std::string& folder : folders) {
    if (folder.empty() || folder.front() != '/') continue;
    const std::string apps = folder + "/applications";
    DIR* dir = ::opendir(apps.c_str());
    if (!dir) continue;
    std::vector<std::string> files;
    while (dirent* e = ::readdir(dir)) {
      const std::string file = e->d_name;
      // ".desktop" has 8 characters; asking for more leaves out a file with nothing before the
      // ending, so the stem cut off below is never empty.
      if (file.size() > 8 && file.compare(file.size() - 8, 8, ".desktop") == 0) files.push_back(file);
      if (static_cast<int>(files.size()) >= kMaxEntriesPerFolder) break;
    }
    ::closedir(dir);
    // readdir promises no order; sorting decides which of the collected files wins when several
    // answer to the same name.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      std::string text;
      if (!ReadRegularFile(apps + "/" + file, kMaxEntryBytes, text, nullptr)) continue;
      // An entry that matches but whose program cannot be found gives none, and the search goes on
      // with the next file.
      if (auto program = EntryProgram(text, file.substr(0, file.size() - 8), name)) return program;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FullPathForApplication(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  if (gTable) {
    auto it = gTable->applications.find(name);
    if (it == gTable->applications.end()) return std::nullopt;
    return it->second;
  }
  if (auto program = FromDesktopEntries(name)) return program;
  return OnPath(name);
}

std::optional<std::string> PictureNameForFile(const std::string& path) {
  if (gTable) {
    auto it = gTable->pictures.find(path);
    if (it == gTable->pictures.end()) return std::nullopt;
    return it->second;
  }
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // stat was used above, so a link to a folder shows the folder picture. Folders must be told
  // apart by type, as they can pass an execute check too.
  if (S_ISDIR(st.st_mode)) return std::string(kWorkspaceFolderPicture);
  if (S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) return std::string(kWorkspaceApplicationPicture);
  return std::nullopt;
}

std::string ApplicationsRoot() {
  const char* root = std::getenv("VARNIX_APPLICATIONS_ROOT");
  if (root && *root) return root;
  return VX_APPLICATIONS_ROOT;
}

bool IsFilePackageAtPath(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A dot at the start makes a hidden name, not an extension: "Foo.app" gives "app", while ".app"
  // goes on to the Info.plist test. The comparison is case-sensitive.
  if (dot != std::string::npos && dot > 0) {
    const std::string ext = name.substr(dot + 1);
    for (const char* package : {"app", "bundle", "framework", "plugin", "kJProduct"})
      if (ext == package) return true;
  }
  struct stat info;
  return ::stat((path + "/Contents/Info.plist").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void SetWorkspaceForTests(std::optional<WorkspaceTable> table) { gTable = std::move(table); }

}  // namespace vxplat

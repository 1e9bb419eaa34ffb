#include "framework/destination/ZQBundleExtensions.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/Workspace.h"

using vxplat::Bundle;
using vxplat::PlistValue;

std::vector<std::string> ApplicationChooserDelegate::_standardImageTypes() {
  return {"public.jpeg", "jpeg", "public.tiff", "tiff", "tif", "com.compuserve.gif", "gif", "public.png", "png"};
}

bool ApplicationChooserDelegate::_appAtPath(const std::string& path, const std::vector<std::string>& types) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  const Bundle bundle(path);  // holds the information read
  const PlistValue* documents = bundle.infoDictionary().find("CFBundleDocumentTypes");
  if (!documents || !documents->isArray()) return false;
  auto listed = [&types](const PlistValue* list) {
    if (!list || !list->isArray()) return false;
    for (const PlistValue& entry : list->items())
      if (entry.isString())
        for (const std::string& type : types)
          if (entry.string() == type) return true;
    return false;
  };
  for (const PlistValue& entry : documents->items()) {
    if (!entry.isDictionary()) continue;
    // Content types, where an entry names them, decide alone.
    if (const PlistValue* content = entry.find("LSItemContentTypes")) {
      if (listed(content)) return true;
      continue;
    }
    if (listed(entry.find("CFBundleTypeExtensions"))) return true;
  }
  return false;
}

std::optional<QImage> bundleIcon(const Bundle& bundle) {
  const PlistValue* file = bundle.infoDictionary().find("CFBundleIconFile");
  if (!file || !file->isString() || file->string().empty()) return std::nullopt;
  const std::string& name = file->string();
  const std::size_t dot = name.find_last_of('.');
  std::string base = name, extension = "icns";
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  } else if (dot != std::string::npos && dot > 0) {
    base = name.substr(0, dot);
  }
  const std::string path = bundle.pathForResource(base, extension);
  if (path.empty()) return std::nullopt;
  QImage image(QString::fromStdString(path));
  if (image.isNull()) return std::nullopt;
  return image;
}

std::optional<Bundle> _findBundleAtPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return std::nullopt;
  // Depth first, in name order; links are neither matched nor entered.
  std::function<std::optional<Bundle>(const std::string&, int)> search =
      [&](const std::string& dir, int depth) -> std::optional<Bundle> {
    if (depth > 64) return std::nullopt;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> entries;
    while (dirent* e = ::readdir(d)) {
      const std::string entry = e->d_name;
      if (entry != "." && entry != "..") entries.push_back(entry);
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
      const std::string path = dir + "/" + entry;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
      if (entry == name) return Bundle(path);
      if (!S_ISDIR(st.st_mode)) continue;
      const std::size_t dot = entry.find_last_of('.');
      if (vxplat::IsFilePackageAtPath(path) || (dot != std::string::npos && entry.substr(dot + 1) == "app")) continue;
      if (std::optional<Bundle> found = search(path, depth + 1)) return found;
    }
    return std::nullopt;
  };
  return search(folder, 0);
}

std::optional<Bundle> bundleForApplication(const std::string& application) {
  if (application.empty()) return std::nullopt;
  const std::size_t slash = application.find_last_of('/');
  if (slash != std::string::npos) {
    const std::string folder = application.substr(0, slash);
    std::string name = application.substr(slash + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    if (!folder.empty())
      if (std::optional<Bundle> found = _findBundleAtPath(folder, name)) return found;
  }
  std::optional<std::string> path = vxplat::FullPathForApplication(application);
  if (!path) return std::nullopt;
  return Bundle(*path);
}

#include "device/access/BundleLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "device/access/AccessLog.h"
#include "platform/PropertyList.h"
#include "platform/TempRoot.h"

#ifndef VX_BUNDLE_ROOT_DEFAULT
#define VX_BUNDLE_ROOT_DEFAULT "/usr/local/lib/varnixscan/Bundles"
#endif

namespace vxdev {
namespace {

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return {};
  return buffer;
}

bool Inside(const std::string& path, const std::string& root) {
  if (root.empty() || path.size() <= root.size()) return false;
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Owner root or the current user, not writable by group or others.
bool SafeOwnerAndMode(const std::string& path, bool wantDirectory, std::string* why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    *why = "cannot inspect " + path;
    return false;
  }
  if (wantDirectory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    *why = path + (wantDirectory ? " is not a folder" : " is not a regular file");
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    *why = path + " belongs to another user";
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    *why = path + " is group- or world-writable";
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> BundleRoots() {
  std::vector<std::string> roots;
  const char* env = std::getenv("VARNIX_BUNDLE_PATH");
  std::string list = env && *env ? env : VX_BUNDLE_ROOT_DEFAULT;
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string root = list.substr(at, end - at);
    if (!root.empty() && root[0] == '~') {
      const char* home = std::getenv("HOME");
      root = std::string(home ? home : "") + root.substr(1);
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!root.empty()) roots.push_back(root);
    at = end + 1;
  }
  return roots;
}

std::string FindBundle(const std::string& bundleName) {
  if (bundleName.empty() || bundleName.find('/') != std::string::npos || bundleName == "." || bundleName == "..")
    return {};
  for (const auto& root : BundleRoots()) {
    std::string path = root + "/" + bundleName;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  }
  return {};
}

std::string BundleExecutableName(const std::string& bundlePath) {
  vxplat::PlistValue info;
  if (!vxplat::ReadPropertyListFile(bundlePath + "/Contents/Info.plist", info) || !info.isDictionary()) return {};
  const vxplat::PlistValue* exe = info.find("CFBundleExecutable");
  return exe && exe->isString() ? exe->string() : std::string();
}

std::string CheckBundle(const std::string& bundlePath, std::string* reason) {
  std::string scratch;
  std::string& why = reason ? *reason : scratch;
  std::string real = RealPath(bundlePath);
  if (real.empty()) {
    why = "bundle " + bundlePath + " does not exist";
    return {};
  }
  std::string root;
  for (const auto& r : BundleRoots()) {
    std::string rr = RealPath(r);
    if (Inside(real, rr)) {
      root = rr;
      break;
    }
  }
  if (root.empty()) {
    why = "bundle " + bundlePath + " (" + real + ") lies outside the configured bundle roots";
    return {};
  }
  std::string exeName = BundleExecutableName(real);
  if (exeName.empty()) {
    why = "bundle " + bundlePath + " has no readable CFBundleExecutable";
    return {};
  }
  if (!vxplat::IsSafePathComponent(exeName)) {
    why = "bundle " + bundlePath + " names an unsafe executable \"" + exeName + "\"";
    return {};
  }
  std::string exe = RealPath(real + "/Contents/Linux/" + exeName + ".so");
  if (exe.empty()) {
    why = "bundle " + bundlePath + " has no executable Contents/Linux/" + exeName + ".so";
    return {};
  }
  if (!Inside(exe, real)) {
    why = "bundle " + bundlePath + ": executable " + exe + " lies outside the bundle (symlink)";
    return {};
  }
  if (!SafeOwnerAndMode(exe, false, &why)) return {};
  // Every folder from the executable's up to the bundle itself.
  std::string dir = exe.substr(0, exe.rfind('/'));
  while (true) {
    if (!SafeOwnerAndMode(dir, true, &why)) return {};
    if (dir == real) break;
    dir = dir.substr(0, dir.rfind('/'));
    if (dir.size() < real.size()) break;
  }
  return exe;
}

LoadedBundle::~LoadedBundle() { Unload(); }

bool LoadedBundle::Load(const std::string& bundlePath, std::string* reason) {
  Unload();
  std::string why;
  std::string exe = CheckBundle(bundlePath, &why);
  if (exe.empty()) {
    AccessLog(true, "Bundle refused: %s", why.c_str());
    if (reason) *reason = why;
    return false;
  }
  dlerror();
  handle_ = ::dlopen(exe.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* err = dlerror();
    why = "cannot load " + exe + ": " + (err ? err : "unknown error");
    AccessLog(true, "Bundle refused: %s", why.c_str());
    if (reason) *reason = why;
    return false;
  }
  executable_ = exe;
  return true;
}

void LoadedBundle::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  executable_.clear();
}

void* LoadedBundle::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace vxdev

#include "platform/InstallPaths.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#ifndef VX_INSTALL_LIBDIR
#define VX_INSTALL_LIBDIR "lib"
#endif

namespace vxplat {
namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LoadedObjectFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&LoadedObjectFolder), &info) || !info.dli_fname || !*info.dli_fname)
    return {};
  char buffer[PATH_MAX];
  if (!realpath(info.dli_fname, buffer)) return {};
  return Parent(buffer);
}

std::string FindBelowLibraryFolder(const std::string& relative) {
  const std::string folder = LoadedObjectFolder();
  if (folder.empty() || relative.empty()) return {};
  std::string candidate = folder + "/" + relative;
  if (IsFolder(candidate)) return candidate;
  // A program linked statically: <prefix>/bin/program finds
  // <prefix>/<libdir>/<relative> (and <prefix>/lib/<relative>, the build
  // tree's layout, when the installed library folder is another).
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, "bin") != 0) return {};
  const std::string prefix = Parent(folder);
  for (const char* libdir : {VX_INSTALL_LIBDIR, "lib"}) {
    candidate = prefix + "/" + libdir + "/" + relative;
    if (IsFolder(candidate)) return candidate;
  }
  return {};
}

}  // namespace vxplat

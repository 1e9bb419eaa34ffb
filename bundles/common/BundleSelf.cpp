#include "bundles/common/BundleSelf.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace vxbundle {

std::string ResourcesFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ResourcesFolder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;  // .../NAME.bundle/Contents/Linux/NAME.so
  // The loader maps a bundle from the descriptor it checked, which it keeps
  // open; the descriptor tells where the file lies.
  if (path.compare(0, 14, "/proc/self/fd/") == 0) {
    char target[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    path.assign(target, static_cast<size_t>(n));
    static const std::string kDeleted = " (deleted)";
    if (path[0] != '/' || (path.size() > kDeleted.size() &&
                           path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0))
      return {};
  }
  for (int i = 0; i < 2; ++i) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
  }
  return path + "/Resources/";
}

bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (!end || *end != 0 || v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace vxbundle

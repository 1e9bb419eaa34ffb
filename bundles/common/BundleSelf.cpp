#include "bundles/common/BundleSelf.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vxbundle {

std::string ResourcesFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ResourcesFolder), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;  // .../NAME.bundle/Contents/Linux/NAME.so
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

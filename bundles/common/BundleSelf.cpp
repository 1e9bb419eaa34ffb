/*
 * Finds the bundle's resource folder from the path of its own loaded code, and looks for a product
 * id in a text list. The search hands each entry to the number parser; a malformed one is passed
 * over and the rest still count.
 */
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
    // readlink adds no terminator, so n alone gives the length.
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    path.assign(target, static_cast<size_t>(n));
    static const std::string kDeleted = " (deleted)";
    if (path[0] != '/' || (path.size() > kDeleted.size() &&
                           path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0))
      return {};
  }
  // Two cuts turn .../Contents/Linux/NAME.so into .../Contents; with fewer than two slashes the
  // result is empty.
  for (int i = 0; i < 2; ++i) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
  }
  return path + "/Resources/";
}

bool ParseNumber(const std::string& text, uint32_t* value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::size_t first = hex ? 2 : 0;
  if (text.size() <= first) return false;
  unsigned long long v = 0;
  for (std::size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    // Checking after each digit keeps v within 32 bits, so the next step, at most 0xFFFFFFFF * 16
    // + 15, cannot overflow.
    if (v > 0xFFFFFFFFull) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

bool ListsProductId(const char* list, uint32_t productId) {
  if (!list || productId == 0) return false;
  const std::string text(list);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of(", \t", at);
    if (end == std::string::npos) end = text.size();
    uint32_t pid = 0;
    // In "12, 0x10" the blank after the comma leaves an empty piece (end == at), which is skipped;
    // 0x10 then matches id 16.
    if (end > at && ParseNumber(text.substr(at, end - at), &pid) && pid == productId) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace vxbundle

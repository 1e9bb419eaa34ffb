// The bus-access bundle: answers whether a device with a product id is
// attached. Its setting is the environment variable VARNIX_ATTACHED_PIDS, a
// list of product ids (decimal or 0x-hex) separated by commas or blanks;
// without it no device is attached.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bundles/common/BundleSelf.h"

extern "C" __attribute__((visibility("default"))) int32_t zqUSBFindScanner(uint16_t productId) {
  if (productId == 0) return 0;
  const char* list = std::getenv("VARNIX_ATTACHED_PIDS");
  if (!list) return 0;
  std::string text(list);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(", \t", at);
    if (end == std::string::npos) end = text.size();
    uint32_t pid = 0;
    if (end > at && vxbundle::ParseNumber(text.substr(at, end - at), &pid) && pid == productId) return 1;
    at = end + 1;
  }
  return 0;
}

// The bus-access bundle: answers whether a device with a product id is
// attached. Its setting is the environment variable VARNIX_ATTACHED_PIDS, a
// list of product ids (decimal or 0x-hex) separated by commas or blanks;
// without it no device is attached.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bundles/common/BundleSelf.h"

extern "C" __attribute__((visibility("default"))) int32_t zqUSBFindScanner(uint16_t productId) {
  return vxbundle::ListsProductId(std::getenv("VARNIX_ATTACHED_PIDS"), productId) ? 1 : 0;
}

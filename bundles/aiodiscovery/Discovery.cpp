// The all-in-one discovery bundle: reports the all-in-one device present.
// Its settings are the environment variables VARNIX_AIO_DEVICE (the device's
// name; without it no device is present) and VARNIX_AIO_FAMILY (its second
// text, default "Lumora AiO"). Texts are cut to fit their fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/abi/TavroBundle.h"

namespace {
void CopyBounded(char* to, size_t width, const char* from) {
  size_t n = std::strlen(from);
  if (n > width - 1) n = width - 1;
  std::memcpy(to, from, n);
  std::memset(to + n, 0, width - n);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t GetAiOTavroDevice(TavroDeviceID* device) {
  if (!device) return 0;
  const char* name = std::getenv("VARNIX_AIO_DEVICE");
  if (!name || !*name) return 0;
  const char* family = std::getenv("VARNIX_AIO_FAMILY");
  CopyBounded(device->text, TAVRO_DEVICEID_NAME_OFFSET, family && *family ? family : "Lumora AiO");
  CopyBounded(device->text + TAVRO_DEVICEID_NAME_OFFSET, TAVRO_DEVICEID_SIZE - TAVRO_DEVICEID_NAME_OFFSET, name);
  return 1;
}

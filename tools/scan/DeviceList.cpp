#include "tools/scan/DeviceList.h"

#include <cctype>

#include "framework/support/ScannerInfo.h"

namespace vxscan {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<DeviceEntry> InstalledDevices() {
  std::vector<DeviceEntry> devices;
  const auto list = ScannerInfo::connectedScanners(false);
  if (!list || !list->isArray()) return devices;
  for (const auto& scanner : list->items()) {
    const vxplat::PlistValue* pid = scanner.find(k_scanner_pid_key);
    const vxplat::PlistValue* model = scanner.find(k_scanner_model_name_key);
    const vxplat::PlistValue* connected = scanner.find(k_scanner_connected_key);
    if (!pid || !pid->isInteger() || pid->integer() < 0 || pid->integer() > 0xFFFF) continue;
    DeviceEntry d;
    d.pid = static_cast<unsigned short>(pid->integer());
    static const char kHex[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4) d.id += kHex[(d.pid >> shift) & 0xF];
    d.model = model && model->isString() ? model->string() : "";
    d.connected = connected && connected->isBoolean() && connected->boolean();
    devices.push_back(d);
  }
  return devices;
}

bool ListDevices(std::FILE* out, std::string* error) {
  const std::vector<DeviceEntry> devices = InstalledDevices();
  if (devices.empty()) return *error = "no scanners are installed (are the device bundles in place?)", false;
  for (const DeviceEntry& d : devices)
    std::fprintf(out, "%s\t%s\t%s\n", d.id.c_str(), d.model.c_str(), d.connected ? "connected" : "not connected");
  return true;
}

bool FindDevice(const std::string& id, DeviceEntry* device, std::string* error) {
  std::string digits = lower(id);
  if (digits.size() > 2 && digits.compare(0, 2, "0x") == 0) digits.erase(0, 2);
  for (const DeviceEntry& d : InstalledDevices())
    if (d.id == digits) return *device = d, true;
  return *error = "--device " + id + " names no installed scanner (varnix-scan -L lists them)", false;
}

}  // namespace vxscan

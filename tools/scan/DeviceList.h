// The scanners the front end can scan with: the installed-scanner list
// (-L) and the choice of one by its id (--device).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vxscan {

struct DeviceEntry {
  unsigned short pid = 0;
  std::string id;     // four lower-case hexadecimal digits, as -L shows it
  std::string model;  // the model name
  bool connected = false;
};

// The installed scanners, in the detection's order.
std::vector<DeviceEntry> InstalledDevices();

// Prints one line per scanner ("ID<TAB>model<TAB>connected|not connected");
// false with `error` when none is installed.
bool ListDevices(std::FILE* out, std::string* error);

// The scanner `id` names (its hexadecimal product id, with or without "0x",
// in any case); false with `error` when none does.
bool FindDevice(const std::string& id, DeviceEntry* device, std::string* error);

}  // namespace vxscan

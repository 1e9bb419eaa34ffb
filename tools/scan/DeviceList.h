// The scanners the front end can scan with: the installed-scanner list
// (-L) and the choice of one by its id (--device).
#pragma once

#include <cstddef>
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

// Prints one line per scanner ("ID<TAB>model<TAB>connected|not connected",
// the model as ShownName gives it), and on `notes` one line for each bundle
// or device that was skipped and why; false with `error` when none is
// installed.
bool ListDevices(std::FILE* out, std::FILE* notes, std::string* error);

// A name that came from a device's files, fit to be printed on one line of a
// terminal: the characters a terminal acts on (C0 and C1 controls, DEL), the
// bidirectional and line-breaking ones and bytes that are no UTF-8 are
// written as escapes (\t, \n, \x1b, \u009b, \u202e, ...; a backslash as
// \\; see vxplat::TerminalText), and a name of more than `most` characters is cut
// there and ends in "...". Messages that carry such names (reasons naming
// paths) are shown the same way, with a longer bound.
inline constexpr std::size_t kMaxShownName = 64;
inline constexpr std::size_t kMaxShownReason = 1024;
std::string ShownName(const std::string& name, std::size_t most = kMaxShownName);

// The scanner `id` names (its hexadecimal product id, with or without "0x",
// in any case); false with `error` when none does (naming what was skipped). `*notConnected` (when
// given) is set when the scanner is installed but not connected, so that it
// cannot be scanned with.
bool FindDevice(const std::string& id, DeviceEntry* device, std::string* error, bool* notConnected = nullptr);

}  // namespace vxscan

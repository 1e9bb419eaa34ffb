#include "tools/scan/DeviceList.h"

#include <cctype>

#include "device/access/AccessLog.h"
#include "device/access/ScannerDetection.h"
#include "framework/support/ScannerInfo.h"

namespace vxscan {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The length of the UTF-8 character at `at` (1 to 4 bytes) and its code
// point; 0 when the bytes there are no well-formed character.
std::size_t utf8At(const std::string& s, std::size_t at, unsigned* code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned b = byte(at);
  std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  unsigned c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  *code = c;
  return n;
}

// Why bundles or devices were left out of the list.
std::vector<std::string> Skipped() { return ScannerDetection().Problems(); }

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

std::string ShownName(const std::string& name, std::size_t most) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < name.size(); ++characters) {
    if (characters == most) return shown + "...";
    unsigned code = 0;
    const std::size_t n = utf8At(name, at, &code);
    if (n == 0) {
      const auto b = static_cast<unsigned char>(name[at++]);
      shown += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
      continue;
    }
    if (code >= 0x80 && code < 0xA0) {  // C1 controls
      shown += std::string("\\u00") + kHex[code >> 4] + kHex[code & 15];
    } else if (code < 0x20 || code == 0x7F) {
      switch (code) {
        case '\a': shown += "\\a"; break;
        case '\b': shown += "\\b"; break;
        case '\t': shown += "\\t"; break;
        case '\n': shown += "\\n"; break;
        case '\v': shown += "\\v"; break;
        case '\f': shown += "\\f"; break;
        case '\r': shown += "\\r"; break;
        default: shown += std::string("\\x") + kHex[code >> 4] + kHex[code & 15];
      }
    } else if (code == '\\') {
      shown += "\\\\";
    } else {
      shown.append(name, at, n);
    }
    at += n;
  }
  return shown;
}

bool ListDevices(std::FILE* out, std::FILE* notes, std::string* error) {
  const std::vector<DeviceEntry> devices = InstalledDevices();
  const std::vector<std::string> skipped = Skipped();
  if (devices.empty()) {
    *error = "no scanners are installed (are the device bundles in place?)";
    if (!skipped.empty()) *error += "; skipped: " + ShownName(vxdev::FirstFewReasons(skipped), kMaxShownReason);
    return false;
  }
  for (const DeviceEntry& d : devices)
    std::fprintf(out, "%s\t%s\t%s\n", d.id.c_str(), ShownName(d.model).c_str(),
                 d.connected ? "connected" : "not connected");
  for (const std::string& why : skipped)
    std::fprintf(notes, "varnix-scan: skipped: %s\n", ShownName(why, kMaxShownReason).c_str());
  return true;
}

bool FindDevice(const std::string& id, DeviceEntry* device, std::string* error, bool* notConnected) {
  if (notConnected) *notConnected = false;
  std::string digits = lower(id);
  if (digits.size() > 2 && digits.compare(0, 2, "0x") == 0) digits.erase(0, 2);
  for (const DeviceEntry& d : InstalledDevices()) {
    if (d.id != digits) continue;
    *device = d;
    if (d.connected) return true;
    // As a host offers only the scanners that are there, a scanner the list
    // shows as not connected is not scanned with.
    if (notConnected) *notConnected = true;
    return *error = "--device " + d.id + ": " + ShownName(d.model) +
                    " is not connected (the bus access reports attached the product ids VARNIX_ATTACHED_PIDS lists)",
           false;
  }
  *error = "--device " + ShownName(id) + " names no installed scanner (varnix-scan -L lists them)";
  const std::vector<std::string> skipped = Skipped();
  if (!skipped.empty()) *error += "; skipped: " + ShownName(vxdev::FirstFewReasons(skipped), kMaxShownReason);
  return false;
}

}  // namespace vxscan

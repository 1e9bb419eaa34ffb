/*
 * Lists the installed scanners and picks one by its product id. InstalledDevices turns the
 * detection's property list into DeviceEntry records, and ListDevices and FindDevice each ask for
 * it afresh. When no scanner fits, both add the reasons why bundles or devices were skipped, and
 * FindDevice also works out why an installed scanner is not connected. Model names, reasons and
 * unmatched ids pass through ShownName before they reach a message or the terminal.
 */
#include "tools/scan/DeviceList.h"

#include <cctype>
#include <cstdlib>

#include "bundles/common/BundleSelf.h"
#include "device/access/AccessLog.h"
#include "device/access/BundleLoader.h"
#include "device/access/ScannerDetection.h"
#include "framework/support/ScannerInfo.h"
#include "platform/TextEncoding.h"

namespace vxscan {

namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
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
    // An entry without a usable 16-bit product id is dropped, since it could not be chosen; a
    // missing model or connected flag only falls back to empty or false.
    if (!pid || !pid->isInteger() || pid->integer() < 0 || pid->integer() > 0xFFFF) continue;
    DeviceEntry d;
    d.pid = static_cast<unsigned short>(pid->integer());
    static const char kHex[] = "0123456789abcdef";
    // Takes four bits at a time from the top and keeps leading zeros: 0x1a becomes "001a".
    // FindDevice compares ids as text, so the fixed width matters.
    for (int shift = 12; shift >= 0; shift -= 4) d.id += kHex[(d.pid >> shift) & 0xF];
    d.model = model && model->isString() ? model->string() : "";
    d.connected = connected && connected->isBoolean() && connected->boolean();
    devices.push_back(d);
  }
  return devices;
}

std::string ShownName(const std::string& name, std::size_t most) { return vxplat::TerminalText(name, true, most); }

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
  // Reasons go to their own stream, which keeps `out` to one tab-separated line per scanner.
  for (const std::string& why : skipped)
    std::fprintf(notes, "varnix-scan: skipped: %s\n", ShownName(why, kMaxShownReason).c_str());
  return true;
}

bool FindDevice(const std::string& id, DeviceEntry* device, std::string* error, bool* notConnected) {
  // Cleared first, so the flag is defined on each way out.
  if (notConnected) *notConnected = false;
  std::string digits = lower(id);
  // "0x1A2B" becomes "1a2b" to match DeviceEntry::id; a bare "0x" is left as it is.
  if (digits.size() > 2 && digits.compare(0, 2, "0x") == 0) digits.erase(0, 2);
  for (const DeviceEntry& d : InstalledDevices()) {
    if (d.id != digits) continue;
    *device = d;
    if (d.connected) return true;
    // As a host offers only the scanners that are there, a scanner the list
    // shows as not connected is not scanned with.
    if (notConnected) *notConnected = true;
    // From here the call fails, though `device` is already filled; the steps below only find the
    // most useful reason, from the variable's list to the access bundle.
    const std::string head = "--device " + d.id + ": " + ShownName(d.model) + " is not connected";
    const char* attached = std::getenv("VARNIX_ATTACHED_PIDS");
    if (!vxbundle::ListsProductId(attached, d.pid))
      return *error = head + " (the bus access reports attached only the product ids VARNIX_ATTACHED_PIDS lists; " +
                      (attached && *attached ? "it lists no 0x" + d.id : std::string("it is not set")) + ")",
             false;
    // Listed, yet not reported: the bus access bundle that reports it was
    // not found or not taken.
    std::vector<std::string> refusals;
    // Loaded just to learn whether it can be and, if not, why: the first refusal goes into the
    // message, and an empty list is reported as the bundle not being found.
    vxdev::LoadedBundle access;
    if (!access.LoadNamed("zqAccess.bundle", vxdev::BusAccessBundleKind(), &refusals))
      return *error = head + ": VARNIX_ATTACHED_PIDS lists it, but the bus access bundle zqAccess.bundle " +
                      (refusals.empty() ? std::string("is in none of the bundle folders (VARNIX_BUNDLE_PATH)")
                                        : "was not used: " + ShownName(refusals.front(), kMaxShownReason)),
             false;
    return *error = head + ": VARNIX_ATTACHED_PIDS lists it, but the bus access did not report it attached", false;
  }
  *error = "--device " + ShownName(id) + " names no installed scanner (varnix-scan -L lists them)";
  const std::vector<std::string> skipped = Skipped();
  if (!skipped.empty()) *error += "; skipped: " + ShownName(vxdev::FirstFewReasons(skipped), kMaxShownReason);
  return false;
}

}  // namespace vxscan

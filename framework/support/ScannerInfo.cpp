#include "framework/support/ScannerInfo.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "device/access/ScannerDetection.h"

const char* const k_scanner_pid_key = "pid";
const char* const k_scanner_connected_key = "connected";
const char* const k_scanner_kodachrome_key = "kodachromeSlideSupport";
const char* const k_scanner_model_number_key = "modelNumber";
const char* const k_scanner_hex_pid_key = "hexpid";
const char* const k_scanner_model_name_key = "modelName";
const char* const k_scanner_button_count_key = "buttonCount";
const char* const k_scanner_button_list_key = "buttonList";
const char* const k_bmp_driver_name = "ZQ Lumora BMP Driver";

namespace {

constexpr size_t kMaxButtonNames = sizeof(InstalledDevice::buttons) / sizeof(InstalledDevice::buttons[0]);

// A text field of a record, read within its width even when unterminated.
template <size_t N>
std::string Field(const char (&text)[N]) {
  return std::string(text, ::strnlen(text, N));
}

vxplat::PlistValue ScannerDictionary(const InstalledDevice& d, bool connected) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04x", static_cast<unsigned>(d.pid));
  vxplat::PlistValue buttons = vxplat::PlistValue::Array();
  for (size_t i = 0; i < d.buttonCount && i < kMaxButtonNames; ++i)
    buttons.append(vxplat::PlistValue::String(Field(d.buttons[i])));
  vxplat::PlistValue dict = vxplat::PlistValue::Dictionary();
  dict.set(k_scanner_pid_key, vxplat::PlistValue::Integer(d.pid));
  dict.set(k_scanner_connected_key, vxplat::PlistValue::Boolean(connected));
  dict.set(k_scanner_kodachrome_key, vxplat::PlistValue::Boolean(d.kodachromeSlideSupport != 0));
  dict.set(k_scanner_model_number_key, vxplat::PlistValue::String(Field(d.modelNumber)));
  dict.set(k_scanner_hex_pid_key, vxplat::PlistValue::String(hex));
  dict.set(k_scanner_model_name_key, vxplat::PlistValue::String(Field(d.modelName)));
  dict.set(k_scanner_button_count_key, vxplat::PlistValue::Integer(d.buttonCount));
  dict.set(k_scanner_button_list_key, std::move(buttons));
  return dict;
}

// Sets the re-entry flag for one listing; `held` is false when it was set.
class ListingFlag {
 public:
  explicit ListingFlag(std::atomic<bool>& flag) : flag_(flag), held_(!flag.exchange(true)) {}
  ~ListingFlag() {
    if (held_) flag_.store(false);
  }
  bool held() const { return held_; }

 private:
  std::atomic<bool>& flag_;
  bool held_;
};

std::mutex& SharedMutex() {
  static std::mutex m;
  return m;
}
std::unique_ptr<ScannerInfo>& SharedSlot() {
  static std::unique_ptr<ScannerInfo> shared;
  return shared;
}

}  // namespace

ScannerInfo::ScannerInfo(DetectionFactory detection) : detection_(std::move(detection)) {}

ScannerInfo& ScannerInfo::shared_ScannerInfo() {
  std::lock_guard<std::mutex> lock(SharedMutex());
  auto& slot = SharedSlot();
  if (!slot) slot.reset(new ScannerInfo(nullptr));
  return *slot;
}

void ScannerInfo::ResetForTests(DetectionFactory detection) {
  std::lock_guard<std::mutex> lock(SharedMutex());
  SharedSlot().reset(new ScannerInfo(std::move(detection)));
}

std::unique_ptr<ScannerDetection> ScannerInfo::Detect() const {
  return detection_ ? detection_() : std::make_unique<ScannerDetection>();
}

std::optional<vxplat::PlistValue> ScannerInfo::connectedScanners(bool onlyConnected) {
  return shared_ScannerInfo()._connectedScanners(onlyConnected);
}
std::optional<std::string> ScannerInfo::scannerNameForDecimalPID(unsigned short pid) {
  return shared_ScannerInfo()._scannerNameForDecimalPID(pid);
}
std::optional<std::string> ScannerInfo::scannerNameForHexPID(const char* hex) {
  return shared_ScannerInfo()._scannerNameForHexPID(hex);
}
bool ScannerInfo::isScannerConnected(unsigned short pid) { return shared_ScannerInfo()._isScannerConnected(pid); }

std::optional<vxplat::PlistValue> ScannerInfo::_connectedScanners(bool onlyConnected) {
  ListingFlag flag(_lock);
  if (!flag.held()) return std::nullopt;
  std::unique_ptr<ScannerDetection> detection = Detect();
  vxplat::PlistValue list = vxplat::PlistValue::Array();
  if (!detection) return list;
  for (const auto& d : detection->GetInstalledDevices()) {
    // The pseudo device is always there to scan from.
    bool connected = d->connected != 0 || Field(d->modelName) == k_bmp_driver_name;
    if (onlyConnected && !connected) continue;
    list.append(ScannerDictionary(*d, connected));
  }
  return list;
}

std::optional<std::string> ScannerInfo::_scannerNameForDecimalPID(unsigned short pid) {
  if (pid == 0) return std::nullopt;
  std::optional<vxplat::PlistValue> all = _connectedScanners(false);
  if (!all) return std::nullopt;
  for (const auto& s : all->items()) {
    const vxplat::PlistValue* p = s.find(k_scanner_pid_key);
    if (p && p->integer() == pid) return s.find(k_scanner_model_name_key)->string();
  }
  return std::nullopt;
}

std::optional<std::string> ScannerInfo::_scannerNameForHexPID(const char* hex) {
  if (!hex) return std::nullopt;
  std::optional<vxplat::PlistValue> all = _connectedScanners(false);
  if (!all) return std::nullopt;
  for (const auto& s : all->items()) {
    std::string digits = s.find(k_scanner_hex_pid_key)->string();
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    if (digits == hex) return s.find(k_scanner_model_name_key)->string();
  }
  return std::nullopt;
}

bool ScannerInfo::_isScannerConnected(unsigned short pid) {
  if (pid == 0) return false;
  ListingFlag flag(_lock);
  if (!flag.held()) return false;
  std::unique_ptr<ScannerDetection> detection = Detect();
  if (!detection) return false;
  for (const auto& d : detection->GetInstalledDevices())
    if (d->pid == pid) return d->connected != 0;
  return false;
}

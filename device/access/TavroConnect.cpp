/*
 * Connects to a scanner by loading its device bundle and keeping the interface table that the
 * bundle fills. A load by product id gathers candidate bundle paths and hands each to the load by
 * path until one succeeds. Load then swaps in a fresh shared connection and resets the device
 * record, after which the caller fills in the names. The connection, record and failure text are
 * shared state under one recursive mutex, because the public methods call each other while holding
 * it. The all-in-one id 0x4211 takes its names from a separate discovery module.
 */
#include "device/access/TavroConnect.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "device/access/AccessLog.h"
#include "device/access/BundleCatalog.h"
#include "device/access/ScannerDetection.h"

namespace {

constexpr const char* kAiOBundle = "ZQAiOScan.bundle";
constexpr const char* kDiscoveryBundle = "ZQ AiO Discovery.bundle";

bool IsAiOProductId(unsigned short pid) {
  switch (pid) {
    case 0x4111: case 0x4211: case 0x4311: case 0x4511: case 0x4611:
    case 0x4811: case 0x4911: case 0x4B11: case 0x4C11: case 0x4D11:
      return true;
    default:
      return false;
  }
}

// Widens 8-bit text into a fixed wide field, cut to fit.
void Widen(wchar_t* to, size_t count, const char* from) {
  // A null source counts as empty text. The unsigned char cast keeps byte 0xE9 at 0xE9 instead of
  // sign-extending it, and the tail is zeroed: "AiODevice" in a 16-wide field is 9 characters and
  // 7 zeros.
  size_t i = 0;
  for (; from && from[i] && i + 1 < count; ++i) to[i] = static_cast<unsigned char>(from[i]);
  for (; i < count; ++i) to[i] = 0;
}

std::unique_ptr<ICATavroConnect>& Holder() {
  static std::unique_ptr<ICATavroConnect> instance;
  return instance;
}

}  // namespace

// ---------------------------------------------------------------------------

ICATavroAccess::~ICATavroAccess() { CloseTavroConnection(); }

int ICATavroAccess::InitTavroFromPath(unsigned short pid, const char* path) {
  // The old bundle is closed before anything can fail, so a refused path also leaves this object
  // without a loaded bundle.
  CloseTavroConnection();
  m_refusal.clear();
  if (!path || !*path) return 0;
  if (!m_bundle.Load(path, vxdev::DeviceBundleKind(pid == 0x4211 ? 0 : pid), &m_refusal)) return 0;
  m_open = reinterpret_cast<TavroOpenFn>(m_bundle.Symbol(TAVRO_ENTRY_OPEN));
  m_close = reinterpret_cast<TavroCloseFn>(m_bundle.Symbol(TAVRO_ENTRY_CLOSE));
  auto setPid = reinterpret_cast<TavroSetProductIdFn>(m_bundle.Symbol(TAVRO_ENTRY_SET_PRODUCT_ID));
  // The product id goes in before the open call, so the bundle already knows the model when it
  // fills the table.
  if (setPid) setPid(pid);
  std::memset(&m_table, 0, sizeof m_table);
  m_open(&m_table);  // its result is not looked at
  return 1;
}

int ICATavroAccess::GetInterfaces(TavroInterfaceTable* table) const {
  // m_open doubles as the sign that a bundle is loaded; CloseTavroConnection clears it.
  if (!m_open || !table) return 0;
  std::memcpy(table, &m_table, sizeof m_table);
  return 1;
}

void ICATavroAccess::CloseTavroConnection() {
  // The close entry lives in the bundle's code, so it must run before Unload. Clearing both
  // pointers makes a second call, such as the one from the destructor, skip it.
  if (m_close) m_close();
  m_open = nullptr;
  m_close = nullptr;
  std::memset(&m_table, 0, sizeof m_table);
  m_bundle.Unload();
}

// ---------------------------------------------------------------------------

CAiOTavroDevice::CAiOTavroDevice() { LoadAiODiscoveryModule(); }
CAiOTavroDevice::~CAiOTavroDevice() = default;

// Safe to call repeatedly: a failed load is tried again next time, while a loaded module without
// the entry point keeps answering false.
bool CAiOTavroDevice::LoadAiODiscoveryModule() {
  if (!m_bundle.IsLoaded()) {
    if (!m_bundle.LoadNamed(kDiscoveryBundle, vxdev::DiscoveryBundleKind())) return false;
    m_get = reinterpret_cast<TavroGetAiODeviceFn>(m_bundle.Symbol(TAVRO_ENTRY_GET_AIO_DEVICE));
  }
  return m_get != nullptr;
}

int CAiOTavroDevice::GetAiOTavroDevice(TavroDeviceID* device) {
  if (!device || !LoadAiODiscoveryModule()) return 0;
  std::memset(device, 0, sizeof *device);
  int found = m_get(device);
  // Whatever the module wrote, both texts end inside their fields.
  device->text[TAVRO_DEVICEID_NAME_OFFSET - 1] = 0;
  device->text[TAVRO_DEVICEID_SIZE - 1] = 0;
  // Any result other than exactly 1 is reported as no device.
  return found == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------

ICATavroConnect::ICATavroConnect() = default;
ICATavroConnect::~ICATavroConnect() = default;

ICATavroConnect* ICATavroConnect::Instance() {
  auto& holder = Holder();
  if (!holder) holder.reset(new ICATavroConnect());
  return holder.get();
}

void ICATavroConnect::ResetForTests() { Holder().reset(); }

// Returns 0 so that a caller can record the reason, log it and leave in one statement.
int ICATavroConnect::Fail(std::string why) {
  m_lastFailure = std::move(why);
  vxdev::AccessLog(true, "ICATavroConnect: %s", m_lastFailure.c_str());
  return 0;
}

std::string ICATavroConnect::LastFailure() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_lastFailure;
}

int ICATavroConnect::InitializeScannerFromPID(unsigned short pid) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_lastFailure.clear();
  if (pid == 0) return Fail("product id 0 is never connected");
  char id[8];
  // Four hex digits with the prefix take 6 characters plus the terminator, which fits the 8 bytes;
  // 0x4B11 prints as "0x4B11".
  std::snprintf(id, sizeof id, "0x%04X", pid);
  // Every bundle that may serve the id, in the order of the roots: one that
  // fails any step is passed over for the next.
  std::vector<std::string> candidates;
  std::shared_ptr<const vxdev::BundleCatalog> catalog = vxdev::BundleCatalog::Get();
  // What was skipped, so that a device that vanished says why: bundles
  // that failed the checks or whose Info.plist could not be used, and for a
  // scanner family's device the device lists that could not.
  std::vector<std::string> skipped;
  if (IsAiOProductId(pid)) {
    for (const auto& entry : catalog->Entries())
      if (entry.usable() && entry.relative == kAiOBundle) candidates.push_back(entry.path);
    skipped = catalog->Refusals();
  } else {
    ScannerDetection detection;
    candidates = detection.BundlePathsFromPID(pid);
    skipped = detection.Problems();
  }
  std::vector<std::string> refused;
  for (const auto& path : candidates) {
    // The first bundle that loads wins. A failed attempt leaves its reason in m_lastFailure, which
    // must be collected now because the next attempt clears it.
    if (InitializeScannerFromPath(pid, path.c_str())) return 1;
    refused.push_back(m_lastFailure);
  }
  std::string why = std::string(candidates.empty() ? "no installed device with product id "
                                                  : "no bundle could be loaded for product id ") + id;
  if (!refused.empty()) why += "; refused: " + vxdev::FirstFewReasons(refused);
  if (!skipped.empty()) why += "; skipped: " + vxdev::FirstFewReasons(skipped);
  return Fail(why);
}

int ICATavroConnect::Load(unsigned short pid, const std::string& path) {
  // A new connection replaces the old one; a device model still holding the
  // old one keeps that bundle loaded until it lets go.
  auto next = std::make_shared<Connection>();
  // The old state is dropped before the new bundle is tried, so after a failure IsConnected is 0,
  // the table is null and the device record is all zeros.
  m_connected = 0;
  m_connection.reset();
  std::memset(&m_info, 0, sizeof m_info);
  if (!next->access.InitTavroFromPath(pid, path.c_str())) {
    m_lastFailure = next->access.LastRefusal();  // logged by the loader
    return 0;
  }
  next->access.GetInterfaces(&next->table);
  // The connection is published only after its table has been copied, so AcquireConnection never
  // hands out a half-filled one.
  m_connection = std::move(next);
  m_info.productId = pid;
  m_info.ioType = 6;
  SetSupportFolderWithPath(path.c_str());
  m_connected = 1;
  return 1;
}

int ICATavroConnect::InitializeScannerFromPath(unsigned short pid, const char* path) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!path || !*path) return 0;
  std::string p = path;
  // This comes before the zero check on purpose: a path naming the all-in-one bundle is accepted
  // even with pid 0, since the id is replaced here.
  if (p.find(kAiOBundle) != std::string::npos) pid = 0x4211;
  m_lastFailure.clear();
  if (pid == 0) return Fail("product id 0 is never connected (" + p + ")");
  if (!Load(pid, p)) return 0;
  if (pid == 0x4211) {
    CAiOTavroDevice discovery;
    TavroDeviceID id;
    // Finding no device does not undo the load. The call still returns 1, with the name, family
    // and model number left empty.
    if (discovery.GetAiOTavroDevice(&id) == 1) {
      Widen(m_info.name, 256, id.text + TAVRO_DEVICEID_NAME_OFFSET);
      Widen(m_info.family, 256, id.text);
      Widen(m_info.modelNumber, 16, "AiODevice");
    }
  } else {
    ScannerDetection detection;
    Widen(m_info.name, 256, detection.ModelNameFromPID(pid));
    char family[32];
    // The id is printed in decimal, so 0x1234 gives a family ending in 4660.
    std::snprintf(family, sizeof family, "Lumora %d", pid);
    Widen(m_info.family, 256, family);
    Widen(m_info.modelNumber, 16, detection.ModelNumberFromPID(pid));
  }
  return m_connected;
}

int ICATavroConnect::InitializeScannerFromPathAndData(unsigned short pid, const char* path, const void* data) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  (void)pid;
  if (!path || !*path) return 0;
  // Loads as the all-in-one id whatever pid was passed, and takes the names from the caller's data
  // instead of asking the discovery module.
  if (!Load(0x4211, path)) return 0;
  Widen(m_info.name, 256, "AiODevice");
  // `data` is the caller's 8-bit model name; read at most one field's worth.
  char family[256] = {};
  if (data) {
    const char* text = static_cast<const char*>(data);
    // At most 255 bytes are copied into the zeroed buffer, so longer text is cut and the last byte
    // stays zero.
    size_t n = strnlen(text, sizeof family - 1);
    std::memcpy(family, text, n);
  }
  Widen(m_info.family, 256, family);
  Widen(m_info.modelNumber, 16, "AiODevice");
  return m_connected;
}

TavroInterfaceTable* ICATavroConnect::GetInterfaceTable() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_connection ? &m_connection->table : nullptr;
}

std::shared_ptr<ICATavroConnect::Connection> ICATavroConnect::AcquireConnection() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_connection;
}

int ICATavroConnect::GetScanDevInfo(_SCAN_DEV_INFO& info) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The record is copied even when nothing is connected; the return value tells whether it
  // describes a device.
  info = m_info;
  return m_connected;
}

void ICATavroConnect::GetSupportFolder(char* folder, size_t size) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (!folder || size == 0) return;
  std::snprintf(folder, size, "%s", m_supportFolder);
}

void ICATavroConnect::SetSupportFolderWithPath(const char* path) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_supportFolder[0] = 0;
  if (!path) return;
  std::string folder = std::string(path) + "/Contents/Resources/";
  // The terminator needs a byte too, so 255 characters is the longest folder that fits. A longer
  // one leaves the folder empty rather than cut to a wrong path.
  if (folder.size() >= sizeof m_supportFolder) {
    vxdev::AccessLog(true, "ICATavroConnect: support folder path too long: %s", folder.c_str());
    return;
  }
  std::memcpy(m_supportFolder, folder.c_str(), folder.size() + 1);
}

// The device connection: loads the device bundle of the connected scanner
// (by product id or by path), keeps its scan device record and the interface
// table the bundle fills; and the all-in-one discovery module.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "device/abi/TavroBundle.h"
#include "device/access/BundleLoader.h"
#include "device/access/ScanDevInfo.h"

// One loaded device bundle: its code and the interface table it filled.
class ICATavroAccess {
 public:
  ICATavroAccess() = default;
  virtual ~ICATavroAccess();
  ICATavroAccess(const ICATavroAccess&) = delete;
  ICATavroAccess& operator=(const ICATavroAccess&) = delete;

  // Loads the bundle at `path` (checked: see BundleLoader.h; it must be a
  // device bundle that lists `pid`, any pid for the all-in-one id 0x4211),
  // looks up its entry points, passes the product id when it takes one and
  // lets it fill its table. 1 on success, 0 otherwise (the reason in
  // LastRefusal).
  int InitTavroFromPath(unsigned short pid, const char* path);
  const std::string& LastRefusal() const { return m_refusal; }
  // Copies the table; 0 without a loaded bundle.
  int GetInterfaces(TavroInterfaceTable* table) const;
  void CloseTavroConnection();

 private:
  vxdev::LoadedBundle m_bundle;
  std::string m_refusal;
  TavroOpenFn m_open = nullptr;
  TavroCloseFn m_close = nullptr;
  TavroInterfaceTable m_table{};
};

// The all-in-one discovery module, "ZQ AiO Discovery.bundle" in the bundle roots.
class CAiOTavroDevice {
 public:
  CAiOTavroDevice();
  virtual ~CAiOTavroDevice();
  CAiOTavroDevice(const CAiOTavroDevice&) = delete;
  CAiOTavroDevice& operator=(const CAiOTavroDevice&) = delete;

  bool LoadAiODiscoveryModule();
  // 1 when a device was found; the identifier's two texts are then
  // zero-terminated within their fields.
  int GetAiOTavroDevice(TavroDeviceID* device);

 private:
  vxdev::LoadedBundle m_bundle;
  TavroGetAiODeviceFn m_get = nullptr;
};

// A loaded bundle with its table; shared by the connection and the device
// models that use it, so a reload never pulls a bundle from under a model.
// (A namespace-level type, so the framework's public headers can hold it
// without including this one.)
struct TavroConnection {
  ICATavroAccess access;
  TavroInterfaceTable table{};
};

class ICATavroConnect {
 public:
  using Connection = TavroConnection;

  static ICATavroConnect* Instance();
  // Tests: drops the connection and starts again.
  static void ResetForTests();

  virtual ~ICATavroConnect();

  int InitializeScannerFromPID(unsigned short pid);
  int InitializeScannerFromPath(unsigned short pid, const char* path);
  int InitializeScannerFromPathAndData(unsigned short pid, const char* path, const void* data);

  // The current table (null before a load). A device model that keeps using
  // the table across calls holds it with AcquireConnection for as long as it
  // is open; a later load then leaves that bundle loaded until it lets go.
  TavroInterfaceTable* GetInterfaceTable();
  std::shared_ptr<Connection> AcquireConnection();

  int GetScanDevInfo(_SCAN_DEV_INFO& info);
  void GetSupportFolder(char* folder, size_t size = 256);
  void SetSupportFolderWithPath(const char* path);
  int IsConnected() const { return m_connected; }
  // Why the last load failed: the candidates refused and why (the first
  // few), and what was skipped in the bundle roots. Empty after a success.
  std::string LastFailure();

 private:
  ICATavroConnect();
  int Load(unsigned short pid, const std::string& path);
  int Fail(std::string why);

  std::recursive_mutex m_mutex;
  std::shared_ptr<Connection> m_connection;
  _SCAN_DEV_INFO m_info{};
  int m_connected = 0;
  char m_supportFolder[256] = {};
  std::string m_lastFailure;
};

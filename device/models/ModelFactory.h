// The device-model factory: the class of each USB product id, the model
// object a scanner source drives, and the lookup of the scan device record.
#pragma once

#include <memory>
#include <mutex>

#include "device/access/ScanDevInfo.h"
#include "device/kesta/Kesta.h"

// The class name of the model that drives `productId`, null when none does.
const char* KestaModelClassName(unsigned int productId);
// A new model object for `productId`, null when no model drives it.
std::unique_ptr<CKesta> CreateKestaModel(unsigned int productId);

// One device model per process: OpenMacKesta makes the model for a product id
// and keeps it as the current one. The caller shares ownership of what it is
// handed, so a model replaced by a later call (or released) lives on for as
// long as the source that drives it, and nothing leaks.
class TScanMacKesta {
 public:
  TScanMacKesta() = default;
  // Releases the current model (a source still holding it keeps it alive).
  ~TScanMacKesta();
  TScanMacKesta(const TScanMacKesta&) = delete;
  TScanMacKesta& operator=(const TScanMacKesta&) = delete;

  // Always 0. `device` receives the new model, or null for a product id no
  // model drives (the earlier model is then no longer the current one).
  static int OpenMacKesta(unsigned int productId, std::shared_ptr<IKesta>* device);
  static std::shared_ptr<IKesta> Current();
  static void ReleaseCurrent();

 private:
  static std::mutex s_mutex;
  static std::shared_ptr<IKesta> s_pCKesta;
};

class MacKesta {
 public:
  // Fills `record` for the device named `name` (null or empty: the first
  // connected one; a name starting "ZQ Lumora": that installed model; any
  // other name: an all-in-one device from the discovery module). 1 when
  // filled, 0 (and a zeroed record) when no such device is present.
  static int GetScanningDevice(const wchar_t* name, _SCAN_DEV_INFO* record);
};

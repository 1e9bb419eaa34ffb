#include "device/source/ScannerSource.h"

#include <cstring>
#include <new>

#include "VarnixExpress/foundation/Portability.h"

namespace {
// The class id handed to every source; the source does not look at it.
constexpr _GUID kKestaClassId = {0x5A4B4553, 0x5441, 0x0001, {0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB}};
}  // namespace

TScannerModelKesta* CTavroClassFactory::GetKestaScanModel(cCollaborationDictionary* dict, short&, CErrorTriplet&,
                                                          wchar_t** deviceName) {
  CComBSTR name(deviceName && *deviceName ? *deviceName : L"");
  _SCAN_DEV_INFO record;
  std::memset(&record, 0, sizeof record);
  const ScanSourceDevices& d = GetScanSourceDevices();
  if (!d.getScanningDevice || !d.getScanningDevice(name.m_str, &record)) return nullptr;
  return new (std::nothrow) TScannerModelKesta(dict, record, kKestaClassId);
}

Tsource* TscanSrc::findScanner(short& error, CErrorTriplet& triplet, wchar_t** deviceName) {
  error = 0;
  CTavroClassFactory factory;
  TScannerModelKesta* source = factory.GetKestaScanModel(m_dictionary, error, triplet, deviceName);
  if (!source) return nullptr;
  error = static_cast<short>(source->initDriver());
  if (error != 0) {
    // Nobody else holds the source: it goes here, closing its device.
    delete source;
    return nullptr;
  }
  return source;
}

// Which scanners are installed: read from the property lists of the device
// bundles in the bundle roots (as the bundle catalog read them once for the
// process), without loading any bundle code; and whether one is attached,
// asked of the bus-access bundle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/WinTypes.h"

namespace vxdev {
struct BundleEntry;
}

struct InstalledDevice {
  WORD pid;                        // 0xFFFF = bitmap pseudo device
  WORD buttonCount;
  char modelNumber[32];
  char modelName[32];
  char bundle[32];                 // the bundle's file name
  BYTE connected;
  BYTE kodachromeSlideSupport;
  WORD defaultResolutionDocument, defaultResolutionFilm, defaultResolutionPhoto;
  WORD defaultScalingDocument, defaultScalingFilm, defaultScalingPhoto;
  char buttons[10][64];
};
static_assert(sizeof(InstalledDevice) == 754);

class ScannerDetection {
 public:
  ScannerDetection();
  virtual ~ScannerDetection();
  ScannerDetection(const ScannerDetection&) = delete;
  ScannerDetection& operator=(const ScannerDetection&) = delete;

  // Bundle file name, model name, model number of the first record with
  // `pid`; null when none. Valid while this object lives.
  const char* TavroLibFromPID(unsigned short pid) const;
  const char* ModelNameFromPID(unsigned short pid) const;
  const char* ModelNumberFromPID(unsigned short pid) const;
  int GetFirstScanner(InstalledDevice* out) const;
  int GetScannerFromModelNameW(const wchar_t* name, InstalledDevice* out) const;
  const std::vector<std::unique_ptr<InstalledDevice>>& GetInstalledDevices() const { return m_list; }
  // The folders of the bundles that list `pid`, in the order of the list
  // (so of the roots), each once.
  std::vector<std::string> BundlePathsFromPID(unsigned short pid) const;
  // Why devices may be missing from the list: the bundles the catalog
  // skipped (a root or bundle failing the loader's checks, an unusable
  // Info.plist), then the scanner family's bundles and devices left out
  // here (a Tavro.plist that cannot be read or has no device list, a device
  // with an unusable value), each logged as it was found.
  const std::vector<std::string>& Problems() const { return m_problems; }

  // Names of the items of `folder` ending with `suffix`, sorted.
  static std::vector<std::string> GetDirectoryItemNamesWithSuffix(const std::string& folder, const std::string& suffix);
  // `pid` when the bus-access bundle says it is attached, else 0 (always 0
  // for pid 0).
  static unsigned short FindScannerOnBus(unsigned short pid);

 private:
  void GenerateDeviceList();
  void ReadBundle(const vxdev::BundleEntry& bundle);
  void Problem(const std::string& why);
  const InstalledDevice* First(unsigned short pid) const;

  std::vector<std::unique_ptr<InstalledDevice>> m_list;
  std::vector<std::string> m_paths;  // the bundle folder of each record
  std::vector<std::string> m_problems;
};

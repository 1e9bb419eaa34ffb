// The installed scanners, as scanner dictionaries built from the device
// layer's scanner detection, and whether one is attached now.
//
// One instance per process (`shared_ScannerInfo`). `_lock` guards against a
// listing re-entered from inside the detection on the same thread; it is no
// lock between threads: callers use the object from one thread at a time.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

class ScannerDetection;

// Keys of a scanner dictionary, and the model name of the bitmap pseudo device.
extern const char* const k_scanner_pid_key;
extern const char* const k_scanner_connected_key;
extern const char* const k_scanner_kodachrome_key;
extern const char* const k_scanner_model_number_key;
extern const char* const k_scanner_hex_pid_key;
extern const char* const k_scanner_model_name_key;
extern const char* const k_scanner_button_count_key;
extern const char* const k_scanner_button_list_key;
extern const char* const k_bmp_driver_name;

class ScannerInfo {
 public:
  using DetectionFactory = std::function<std::unique_ptr<ScannerDetection>()>;

  static ScannerInfo& shared_ScannerInfo();
  // Tests: a fresh instance, and the detection it asks (null: the real one).
  static void ResetForTests(DetectionFactory detection = nullptr);

  // An array of scanner dictionaries (only the connected ones when asked),
  // in the detection's order; nullopt while a listing runs on this object.
  static std::optional<vxplat::PlistValue> connectedScanners(bool onlyConnected);
  // The model name of the first installed scanner with that product id.
  static std::optional<std::string> scannerNameForDecimalPID(unsigned short pid);
  // `hex` is four hexadecimal digits without prefix, compared exactly with
  // the "hexpid" digits (lower case); null answers none.
  static std::optional<std::string> scannerNameForHexPID(const char* hex);
  static bool isScannerConnected(unsigned short pid);

  std::optional<vxplat::PlistValue> _connectedScanners(bool onlyConnected);
  std::optional<std::string> _scannerNameForDecimalPID(unsigned short pid);
  std::optional<std::string> _scannerNameForHexPID(const char* hex);
  bool _isScannerConnected(unsigned short pid);

  ScannerInfo(const ScannerInfo&) = delete;
  ScannerInfo& operator=(const ScannerInfo&) = delete;

 private:
  explicit ScannerInfo(DetectionFactory detection);
  std::unique_ptr<ScannerDetection> Detect() const;

  std::atomic<bool> _lock{false};
  DetectionFactory detection_;
};

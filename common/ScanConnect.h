// The framework's connection to a scanner's device bundle through the device
// connector, and the front-panel button that was pressed.
//
// The connection is process-wide: every ScanConnect object shares the last
// connection a successful initialisation made. It holds the connector's
// connection (not a bare table pointer), so a later load by anyone never
// unloads the bundle under getButtonStatus. A failed initialisation leaves
// the previous connection in place.
//
// An application connects its device here before ScanControl::startup():
// the bitmap pseudo device is kPseudoDevicePID. The connection ends with the
// process (or when another one is made). Calls may come from any thread.
#pragma once

#include <memory>

// The device layer's connection record (held, never looked into, here).
struct TavroConnection;

class ScanConnect {
 public:
  // The product id of the bitmap pseudo device.
  static constexpr unsigned short kPseudoDevicePID = 0xFFFF;

  ScanConnect() = default;

  // Loads the device bundle that lists `pid` from the bundle folders
  // (VARNIX_BUNDLE_PATH, else those installed beside the library) and makes
  // it the connection; false when none loads (the reasons go to the device
  // log), the earlier connection then stays. Blocks while the bundle loads.
  bool InitializeScannerWithPID(unsigned short pid);
  // The same with the bundle at `path`.
  bool InitializeScannerWithPathAndPID(const char* path, unsigned short pid);
  // With null data, the same as InitializeScannerWithPathAndPID.
  bool InitializeScannerWithPathPIDAndData(const char* path, unsigned short pid, void* data);

  // The 1-based number of the last front-panel button reported pressed, each
  // press acknowledged; 0 when none was, before any initialisation, without
  // a button interface, or when the interface fails or reports no buttons.
  unsigned char getButtonStatus();

  // The connection in use (null before any successful initialisation).
  static std::shared_ptr<TavroConnection> CurrentConnection();
  // Tests: forgets the connection.
  static void ResetForTests();

 private:
  static bool Adopt(int result);
};

// The framework's connection to a scanner's device bundle through the device
// connector, and the front-panel button that was pressed.
//
// The connection is process-wide: every ScanConnect object shares the last
// connection a successful initialisation made. It holds the connector's
// connection (not a bare table pointer), so a later load by anyone never
// unloads the bundle under getButtonStatus. A failed initialisation leaves
// the previous connection in place.
#pragma once

#include <memory>

#include "device/access/TavroConnect.h"

class ScanConnect {
 public:
  ScanConnect() = default;

  bool InitializeScannerWithPID(unsigned short pid);
  bool InitializeScannerWithPathAndPID(const char* path, unsigned short pid);
  // With null data, the same as InitializeScannerWithPathAndPID.
  bool InitializeScannerWithPathPIDAndData(const char* path, unsigned short pid, void* data);

  // The 1-based number of the last front-panel button reported pressed, each
  // press acknowledged; 0 when none was, before any initialisation, without
  // a button interface, or when the interface fails or reports no buttons.
  unsigned char getButtonStatus();

  // The connection in use (null before any successful initialisation).
  static std::shared_ptr<ICATavroConnect::Connection> CurrentConnection();
  // Tests: forgets the connection.
  static void ResetForTests();

 private:
  static bool Adopt(int result);
};

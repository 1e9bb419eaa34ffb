// The bitmap pseudo device for tests that run whole scans: a 24-bit chart
// for it to serve (2 x 2.67 inches at 300 dpi; red grows to the right, green
// downwards, blue both ways), the bundle roots of the build, and the device
// connected as a host connects it.
// Needs VX_TEST_BUNDLE_ROOT and the device access and model libraries.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device/access/TavroConnect.h"
#include "device/models/ModelFactory.h"
#include "tests/support/TestEnv.h"

namespace vxtest {

inline constexpr unsigned short kPseudoDevicePid = 0xFFFF;

// Writes the chart into `dir`, points the device at it and connects it;
// a failure is reported as a test failure.
inline void ConnectPseudoDevice(const std::string& dir) {
  const std::string bmp = dir + "bed.bmp";
  ASSERT_EQ(runCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                       "im = Image.new('RGB', (600, 800))\n"
                       "im.putdata([(x * 255 // 599, y * 255 // 799, (x + y) * 255 // 1398)"
                       " for y in range(800) for x in range(600)])\n"
                       "im.save('" + bmp + "', dpi=(300, 300))\""),
            0);
  setenv("VARNIX_BMP_FILE", bmp.c_str(), 1);
  setenv("VARNIX_BUNDLE_PATH", VX_TEST_BUNDLE_ROOT, 1);
  ICATavroConnect::ResetForTests();
  ASSERT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(kPseudoDevicePid), 1);
}

// Ends the device model and the connection.
inline void DisconnectPseudoDevice() {
  TScanMacKesta::ReleaseCurrent();
  ICATavroConnect::ResetForTests();
  unsetenv("VARNIX_BMP_FILE");
}

}  // namespace vxtest

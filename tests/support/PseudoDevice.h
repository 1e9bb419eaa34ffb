// The bitmap pseudo device for tests that run whole scans: a 24-bit chart
// (240 x 320 pixels, a gradient per channel) for it to serve, the bundle
// roots of the build, and the device connected as a host connects it.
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
                       "im = Image.new('RGB', (240, 320))\n"
                       "im.putdata([(x % 256, y % 256, (x + y) % 256) for y in range(320) for x in range(240)])\n"
                       "im.save('" + bmp + "')\""),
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

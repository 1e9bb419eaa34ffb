// The calibration set writes its record dumps into the device log: each
// loaded record under its section name with its range, list entries with
// their index, the DCF text block; only when the log mask lets detail 0x10
// through.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/calibration/ScanAttrib.h"
#include "device/calibration/ScannerProfile.h"
#include "tests/device/log/LogFixture.h"

using namespace devlogtest;

namespace {

class CalibrationLogTest : public DeviceLogFixture {
 protected:
  std::unique_ptr<CScanAttrib> Build(const std::string& text) {
    CScannerProfile::SetSupportFolder("");
    return std::make_unique<CScanAttrib>(reinterpret_cast<const unsigned char*>("lmtest"), "", nullptr, nullptr,
                                         reinterpret_cast<const unsigned char*>(text.data()),
                                         DWORD(text.size()));
  }
  bool Has(const std::string& s) { return Text().find(s) != std::string::npos; }
};

const std::string kProfile =
    "VERSION 1\n"
    "SOFTEN_CENTER\n1 2 3 4 5\n"
    "JPEG_QFACTOR_24\n1 300 1 80\n";

TEST_F(CalibrationLogTest, RecordDumpsReachTheDeviceLogWithTheRecordBit) {
  LogTo(0x10000050);
  auto attrib = Build(kProfile);
  EXPECT_TRUE(Has(" <<< SOFTEN_CENTER >>> min val = 0, max val = 5000\ninitialized = TRUE\nredStrength = 1\n"
                  "greenStrength = 2\nblueStrength = 3\nskipPixRight = 5\nskipPixLeft = 4\n<NUL>"));
  EXPECT_TRUE(Has(" JPEG_QFACTOR_24 0: iResolution = 300, bUseJpeg = TRUE, iJpegQFactor = 80\n<NUL>"));
  // A record replaced by its defaults is dumped as well.
  EXPECT_TRUE(Has(" <<< DEFAULTS >>> min val = 0, max val = 2000\ninitialized = TRUE\n"));
}

TEST_F(CalibrationLogTest, WithoutTheRecordBitNoDumpIsWritten) {
  LogTo(0x10000040);
  auto attrib = Build(kProfile);
  EXPECT_FALSE(Has("SOFTEN_CENTER >>>"));
  EXPECT_FALSE(Has("JPEG_QFACTOR_24 0:"));
}

}  // namespace

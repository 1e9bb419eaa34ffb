// The scanner source over the stand-in devices: the pseudo device serving a
// BMP file through the real device model, pulled by a test sink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "device/access/TavroConnect.h"
#include "device/control/ScanControl.h"
#include "device/hwstages/HardwareStages.h"
#include "device/models/ModelFactory.h"
#include "device/source/ScannerSource.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

const std::string kBundleRoot = VX_TEST_BUNDLE_ROOT;
// The Python script in SetUp() repeats these as w and h, so both places have to change together.
constexpr int kW = 40, kH = 30;

// The three formulas must match the script's. Red can pass 255: at x = 39, y = 29 it is 263 and
// wraps to 7, just as the script's & 255 does. Green reaches 232 and blue 205 at most.
unsigned char R(int x, int y) { return static_cast<unsigned char>(x * 6 + y); }
unsigned char G(int, int y) { return static_cast<unsigned char>(y * 8); }
unsigned char B(int x, int y) { return static_cast<unsigned char>((x + y) * 3 + 1); }

// A software stage that asks the scanner for the BMP's own resolution and
// takes the tone curve over from it: it folds the geometry block (300 dpi)
// and the scanner's tone block (made the identity).
class ToneTakeover : public TransformSW {
 public:
  explicit ToneTakeover(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("ToneTakeover"); }
  int delegateToHW(TscanControl* c) override {
    if (auto* geom = dynamic_cast<TgeomControl*>(c)) {
      geom->m_geom.resX = geom->m_geom.resY = 300;
      return 1;
    }
    auto* lut = dynamic_cast<TlutControl*>(c);
    if (!lut) return 2;
    // A channel's map may be missing, so null pointers are passed over. The identity curves leave
    // the tone values as they are, which allows an exact pixel comparison.
    for (Ttonemap* m : {lut->m_red, lut->m_green, lut->m_blue})
      if (m) m->identity();
    // Counts tone blocks alone, since the geometry block has returned earlier.
    ++folded;
    return 1;
  }
  int folded = 0;
};

class PseudoDeviceSource : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vxtest::makeTempDir("source-e2e");
    const std::string script = dir_ + "bmp.py";
    // Writes a 24-bit BMP: rows from the bottom up, each pixel as blue, green, red. A row is 40 *
    // 3 = 120 bytes, already a multiple of 4, so no padding is added. The 11811 pixels per metre
    // are 300 dpi, and the pixels start at 14 + 40 = 54.
    vxtest::writeFile(script,
                      "import struct, sys\n"
                      "w, h = 40, 30\n"
                      "row = (w * 3 + 3) // 4 * 4\n"
                      "px = bytearray()\n"
                      "for y in range(h - 1, -1, -1):\n"
                      "    line = bytearray()\n"
                      "    for x in range(w):\n"
                      "        line += bytes([((x + y) * 3 + 1) & 255, (y * 8) & 255, (x * 6 + y) & 255])\n"
                      "    px += line + bytes(row - len(line))\n"
                      "hdr = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(px), 11811, 11811, 0, 0)\n"
                      "f = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(px), 0, 0, 54)\n"
                      "open(sys.argv[1], 'wb').write(f + hdr + px)\n");
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + script + "' '" + dir_ + "card.bmp'"), 0);
    // The file and bundle paths are set before the connection is reset, so that the next instance
    // finds them.
    setenv("VARNIX_BMP_FILE", (dir_ + "card.bmp").c_str(), 1);
    setenv("VARNIX_BUNDLE_PATH", kBundleRoot.c_str(), 1);
    ICATavroConnect::ResetForTests();
    ResetScanSourceDevices();
    for (COLLAB_MSG m : {CM_SCANNER_USE_XPA, CM_CANCEL_STATE, CM_ERROR_TRIPLET, CM_SHUTTING_DOWN,
                         CM_USER_INTERFACE_ENABLE, CM_CURRENT_IMAGE_ID, CM_IMAGE_TYPE})
      values.set(m, 0);
    values.set(CM_USER_INTERFACE_ENABLE, 1);
    values.set(CM_IMAGE_TYPE, 3);
  }
  void TearDown() override {
    ICATavroConnect::ResetForTests();
    TScanMacKesta::ReleaseCurrent();
    unsetenv("VARNIX_BMP_FILE");
    dict.deleteTree(dict.root());
  }
  std::string dir_;
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
};

TEST_F(PseudoDeviceSource, ChainDeliversTheBmpPixels) {
  ASSERT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(0xFFFF), 1);
  // Covers the full BMP at its own resolution. The bus keeps the address, so the rectangle is
  // declared ahead of the source that reads it.
  TimRect whole(0, 0, kW, kH, 300.0);
  values.set(CM_SOURCE_RECT_BOUNDING_BOX, reinterpret_cast<CoValue>(&whole));
  TscanSrc finder(&dict);
  short error = -1;
  CErrorTriplet triplet;
  std::unique_ptr<Tsource> source(finder.findScanner(error, triplet, nullptr));
  ASSERT_EQ(error, 0);
  ASSERT_NE(source, nullptr);
  {
    // The inner block ends the sink and the stage before the source is released, so neither is
    // left connected to a destroyed input.
    ToneTakeover tone(&dict);
    tone.connectInput(source.get());
    vxtest::CollectingSink sink(&dict);
    sink.connectInput(&tone);
    // Thirty lines in sevens make four full blocks and one of two, so the short last block is
    // covered too.
    const vxtest::PullResult res = vxtest::pullChain(&sink, 7);
    EXPECT_EQ(res.initCode, 0);
    EXPECT_EQ(res.code, 0);
    EXPECT_EQ(res.termCode, 0);
    EXPECT_EQ(tone.folded, 1);
    const TransformMap* map = source->getOutputMap();
    EXPECT_EQ(map->m_width, kW);
    ASSERT_EQ(res.lines, kH);
    // Mismatches are counted and reported as one number rather than as up to 1200 separate
    // failures.
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // The sink's rows hold three bytes per pixel in the order red, green, blue, the reverse of
        // the BMP's order.
        const unsigned char* p = &sink.rows[y][x * 3];
        if (p[0] != R(x, y) || p[1] != G(x, y) || p[2] != B(x, y)) ++bad;
      }
    EXPECT_EQ(bad, 0) << "pixels differing from the BMP";
  }
  source.reset();
}

}  // namespace

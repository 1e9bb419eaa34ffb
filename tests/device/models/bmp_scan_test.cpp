// The bitmap pseudo device: its model over the pseudo-device bundle, the
// calibration-set name it builds, and scans that reproduce the BMP's pixels.
#include <cstdlib>
#include <vector>

#include "device/models/KestaBmp.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

// At 24 bits a row takes 40 * 3 = 120 bytes, already a multiple of four, so the file's rows carry
// no padding; the whole card is 3600 bytes.
constexpr int kW = 40, kH = 30;

// The cast wraps at 256 just as the script's "& 255" does: R(39, 29) is 263 and becomes 7. These
// three functions and the script's formulas must change together.
uint8_t R(int x, int y) { return static_cast<uint8_t>(x * 6 + y); }
uint8_t G(int, int y) { return static_cast<uint8_t>(y * 8); }
uint8_t B(int x, int y) { return static_cast<uint8_t>((x + y) * 3 + 1); }

class BmpScanTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    // A 24-bit bottom-up BMP at 300 dpi whose pixels follow R, G, B above.
    const std::string script = dir_ + "bmp.py";
    // The script writes rows from the last to the first and each pixel as blue, green, red, which
    // is how a BMP with a positive height stores them. 11811 pixels per metre are 300 dpi, and 54
    // is the pixel offset behind the 14-byte and 40-byte headers.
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
    // The variable is set before the shared connection is reset, so whatever is opened afterwards
    // finds this test's card.
    setenv("VARNIX_BMP_FILE", (dir_ + "card.bmp").c_str(), 1);
    ICATavroConnect::ResetForTests();
  }
  void TearDown() override {
    // The environment belongs to the whole process, so the path would otherwise reach later tests.
    unsetenv("VARNIX_BMP_FILE");
    ModelFixture::TearDown();
  }
  // 0xFFFF is the product id of the bitmap model. The check is an EXPECT because ASSERT cannot be
  // used in a function that returns a value; a failed initialisation is reported and the model is
  // still returned.
  std::unique_ptr<Probe<CKestaBmp>> Open() {
    auto m = std::make_unique<Probe<CKestaBmp>>();
    EXPECT_EQ(InitModel(*m, 0xFFFF), S_OK);
    return m;
  }
  // Expects rows from top to bottom, pixels as red, green, blue and no padding, the reverse of the
  // file's row and channel order. Pixel (1, 2) starts at byte (2 * 40 + 1) * 3 = 243. The size
  // check comes first because the loop indexes without further bounds checks.
  void ExpectCard(const std::vector<uint8_t>& data) {
    ASSERT_EQ(data.size(), static_cast<size_t>(kW * kH * 3));
    // Mismatches are counted, so a wrong channel order gives one failure and not up to 1200.
    int bad = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = &data[(y * kW + x) * 3];
        if (p[0] != R(x, y) || p[1] != G(x, y) || p[2] != B(x, y)) ++bad;
      }
    EXPECT_EQ(bad, 0) << "pixels differing from the BMP";
  }
};

TEST_F(BmpScanTest, ModelOverThePseudoDevice) {
  auto m = Open();
  EXPECT_TRUE(m->DriverInitialised());
  EXPECT_EQ(m->CalibrationBaseName(), "lmBMPDEV") << "model number BMPDEV01 without its last two characters";
  EXPECT_EQ(m->CalibrationDataSize(), 0u) << "the bundle supplies no calibration data";
  ASSERT_NE(m->ScanAttrib(), nullptr);
  BYTE needs = 0;
  m->SetBits(16);
  EXPECT_EQ(m->needsGammaTable(&needs), S_OK);
  EXPECT_EQ(needs, 1);
  EXPECT_EQ(m->needsGammaTable(nullptr), KESTA_E_POINTER);
  LONG maxX = 0, maxY = 0;
  EXPECT_EQ(m->maxExtentX(0, 0, &maxX), S_OK);
  EXPECT_EQ(m->maxExtentY(0, 0, &maxY), S_OK);
  // At 300 dpi one pixel covers one 1/300 inch unit, so the extents equal the pixel counts.
  EXPECT_EQ(maxX, kW);
  EXPECT_EQ(maxY, kH);
}

// The reads the pseudo-device model makes once its scan has started.
TEST_F(BmpScanTest, BundleReadsReproduceThePixels) {
  auto m = Open();
  TavroInterfaceTable* table = ICATavroConnect::Instance()->GetInterfaceTable();
  ASSERT_NE(table, nullptr);
  auto* sc = static_cast<TavroInterface*>(table->entry[TAVRO_IF_SCANNER]);
  auto* v = static_cast<const TavroScannerVtbl*>(sc->vtbl);
  SCANNER_PARAMETERS p;
  p.PixelWidth = kW;
  p.PixelLength = kH;
  p.ScanMode = TAVRO_MODE_COLOR;
  p.ScanOptions = TAVRO_OPT_PIXEL_COORDINATES;
  p.BitsPerChannel = 8;
  p.XResolution = p.YResolution = 300;
  uint8_t params[TAVRO_SCANNER_PARAMETERS_SIZE];
  p.ToBytes(params);
  DWORD status = 0;
  const DWORD h = m->Handle();
  // The calls below depend on their order: lock, buffer information, scan start, transfer start,
  // reads, scan end, unlock.
  ASSERT_GE(v->Lock(sc, h, 0, 30000, &status), 0);
  uint8_t info[TAVRO_BUFFER_INFO_SIZE];
  ASSERT_GE(v->GetBufferInfo(sc, h, params, info, sizeof info, &status), 0);
  EXPECT_EQ(tavro_get_u32(info, TAVRO_BI_WIDTH), static_cast<uint32_t>(kW));
  EXPECT_EQ(tavro_get_u32(info, TAVRO_BI_BYTES_PER_LINE), static_cast<uint32_t>(kW * 3));
  ASSERT_GE(v->StartScan(sc, h, params, &status), 0);
  ASSERT_GE(v->StartTransfer(sc, h, &status), 0);
  std::vector<uint8_t> data;
  // 1000 bytes are eight rows and a third of the ninth, so block borders fall inside rows and the
  // data must join up without gaps.
  uint8_t block[1000];
  // The guard ends a read loop that never reports its end; the size check in ExpectCard then
  // fails.
  for (int guard = 0; guard < 1000; ++guard) {
    DWORD got = 0;
    ASSERT_GE(v->ReadScanData(sc, h, block, sizeof block, &got, &status), 0);
    // The bytes are stored before the end is tested, because the block that reports the end of the
    // page may still carry data.
    data.insert(data.end(), block, block + got);
    if (got == 0 || status == TAVRO_STATUS_END_OF_PAGE) break;
  }
  // An EXPECT here lets Unlock run even when EndScan fails.
  EXPECT_GE(v->EndScan(sc, h, &status), 0);
  EXPECT_GE(v->Unlock(sc, h, &status), 0);
  ExpectCard(data);
}

// The whole scan through the device interface, as the scanner source drives
// it: scan properties, image type, geometry, the two scan starts, the blocks
// and the end.
TEST_F(BmpScanTest, DeviceInterfaceScanReproducesThePixels) {
  auto m = Open();
  _SCAN_PROPS_4 props{};
  ASSERT_EQ(m->firstScanInit4(&props), S_OK);
  _IMAGE_TYPE type{0, 8, 128};
  ASSERT_EQ(m->initImtyp(&type), S_OK);
  _GEOM_CONTROL g{};
  // This call fills in the record's limits, so the window is written only afterwards. 40 pixels
  // over 40 units give 40 * 300 / 40 = 300 dpi.
  ASSERT_EQ(m->getGeomControl(&g), S_OK);
  g.originX = g.originY = 0;
  g.extentX = kW;
  g.extentY = kH;
  g.width = kW;
  g.height = kH;
  g.resX = g.resY = 300;
  BYTE scaled = 0, high = 0;
  ASSERT_EQ(m->initGeom(&g, 0, &scaled, &high), S_OK);
  EXPECT_EQ(g.resX, 300);
  DWORD width = 0, height = 0;
  ASSERT_EQ(m->secondScanInit(&width, &height), S_OK);
  EXPECT_EQ(width, static_cast<DWORD>(kW));
  EXPECT_EQ(height, static_cast<DWORD>(kH));
  ASSERT_EQ(m->finalScanInit(), S_OK);
  std::vector<uint8_t> data(kW * kH * 3);
  DWORD done = 0;
  for (int guard = 0; guard < 1000 && done < data.size(); ++guard) {
    DWORD got = 0;
    // Up to seven rows are asked for at a time: four blocks of 840 bytes and a last one of 240.
    // The minimum keeps the last request inside the buffer.
    const DWORD want = std::min<DWORD>(kW * 3 * 7, static_cast<DWORD>(data.size()) - done);
    // Only the first call passes 2. The guard also counts waiting answers, so a retry after an
    // initial wait passes 0.
    HRESULT r = m->scan(guard == 0 ? 2 : 0, data.data() + done, want, &got, kW * 3);
    ASSERT_GE(r, 0);
    // This must come before the test for zero bytes, or a wait without data would end the scan
    // early.
    if (r == KESTA_S_WAITING) continue;
    done += got;
    if (got == 0) break;
  }
  EXPECT_EQ(m->scanTerm(), S_OK);
  // Cutting the buffer to the bytes received makes a short scan fail on its size, not on the zeros
  // left at the end.
  data.resize(done);
  ExpectCard(data);
}

}  // namespace

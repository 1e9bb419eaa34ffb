// Device set-up of the Kelto and Nimbrel models: the ordered-dither tables
// and their choice, the convolution kernel, and the identity hardware matrix.
#include <cstring>
#include <set>

#include "device/models/DitherTables.h"
#include "device/models/FlatbedModels.h"
#include "device/models/KestaKelto.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

// Dither capabilities that Kelto accepts; turning the middle entry's 1 into a 2 is enough to have
// them refused further down.
const std::string kDither = ", 'Dither': {'Set': [[0, 4, 2], [4, 4, 1], [8, 4, 255]]}";
// Announces one kernel of nine taps, the only shape these tests see accepted.
const std::string kConvolution = ", 'Convolution': {'Set': [[0, 2, 1], [2, 2, 9]]}";

// Turns each pair of hex digits into a byte. A lone last digit is ignored, and text that is not
// hex makes stoi() throw.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Reads the payload as 32-bit numbers, four bytes each; leftover bytes at the end are dropped.
// Copying with memcpy avoids any alignment demand on the byte buffer.
std::vector<uint32_t> Thresholds(const std::string& hex) {
  std::vector<uint8_t> b = Bytes(hex);
  std::vector<uint32_t> out(b.size() / 4);
  std::memcpy(out.data(), b.data(), out.size() * 4);  // host order
  return out;
}

TEST(DitherTables, RanksAndFirstRows) {
  const auto& ranks = vxmodels::DitherRanks();
  EXPECT_EQ(std::set<int>(ranks.begin(), ranks.end()).size(), 64u) << "every rank once";
  const std::vector<uint32_t> t0(vxmodels::DitherTable(0).begin(), vxmodels::DitherTable(0).begin() + 8);
  const std::vector<uint32_t> t1(vxmodels::DitherTable(1).begin(), vxmodels::DitherTable(1).begin() + 8);
  EXPECT_EQ(t0, (std::vector<uint32_t>{0, 108, 2, 190, 0, 130, 3, 190}));
  EXPECT_EQ(t1, (std::vector<uint32_t>{0, 96, 24, 120, 6, 102, 30, 126}));
  // The second cell has rank 48. Table 1 holds twice the rank there, 96, and table 3 four times,
  // 192.
  EXPECT_EQ(vxmodels::DitherTable(3)[1], 4u * 48);
  EXPECT_EQ(vxmodels::DitherTable(4)[1], 159u) << "T4 at rank 48";
  // Both ends of each threshold range are tested: up to 125 gives table 0, 126 to 150 table 1, 151
  // to 175 table 2, 176 to 200 table 3, and from 201 table 4.
  const int thresholds[] = {0, 125, 126, 150, 151, 175, 176, 200, 201, 255};
  const int tables[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(vxmodels::DitherTableFor(thresholds[i]), tables[i]) << thresholds[i];
}

using SetupTest = ModelFixture;

TEST_F(SetupTest, KeltoDithersOnlyDeviceDitheredLineArt) {
  auto m = MakeAndInit<CKestaKelto>(Scanner("K1", kDither));
  // The first three rows each miss one condition: the mode is not line art, the dither option is
  // missing as well, or the scan is a preview. The others meet all of them and differ only in the
  // threshold, on both sides of a table's limits.
  struct Row {
    DWORD mode, options;
    int32_t threshold;
    int table;  // -1: nothing sent
  } rows[] = {
      {TAVRO_MODE_GREYSCALE, TAVRO_OPT_BW_DITHER, 128, -1},
      {TAVRO_MODE_COLOR, 0, 128, -1},
      {TAVRO_MODE_BW, TAVRO_OPT_BW_DITHER | TAVRO_OPT_PREVIEW, 128, -1},
      {TAVRO_MODE_BW, TAVRO_OPT_BW_DITHER, 125, 0},
      {TAVRO_MODE_BW, TAVRO_OPT_BW_DITHER, 126, 1},
      {TAVRO_MODE_BW, TAVRO_OPT_BW_DITHER, 200, 3},
      {TAVRO_MODE_BW, TAVRO_OPT_BW_DITHER, 201, 4},
  };
  for (const Row& r : rows) {
    // The payload log is a file that outlives one pass, so without removing it the count of sent
    // tables would include those of earlier rows.
    std::remove(PayloadLogPath().c_str());
    ClearCalls();
    m->Params().ScanMode = r.mode;
    m->Params().ScanOptions = r.options;
    m->SetDitherThreshold(r.threshold);
    // Having nothing to send also counts as success.
    EXPECT_EQ(m->setDitherMatrix(), S_OK);
    auto sent = Payloads("DitherSetMatrix");
    if (r.table < 0) {
      EXPECT_TRUE(sent.empty());
      EXPECT_FALSE(Called("DitherGetCapabilities")) << "the dither interface is not touched";
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << r.threshold;
    const auto& table = vxmodels::DitherTable(r.table);
    EXPECT_EQ(Thresholds(sent[0]), std::vector<uint32_t>(table.begin(), table.end())) << r.threshold;
  }
}

TEST_F(SetupTest, KeltoDitherFailures) {
  struct Row {
    const char* note;
    std::string extra;
    HRESULT result;
  } rows[] = {
      {"no dither interface", "", KESTA_E_INVALIDARG},
      {"other capabilities", ", 'Dither': {'Set': [[0, 4, 2], [4, 4, 2], [8, 4, 255]]}", KESTA_E_PROGRAMMER},
      {"failed capability read", kDither + ", 'Failures': {'DitherGetCapabilities': {'Status': 12}}",
       KESTA_E_SCANNER_COMMUNICATION_FAILED},
      {"failed send", kDither + ", 'Failures': {'DitherSetMatrix': {'Status': 12}}", KESTA_E_SCANNER_COMMUNICATION_FAILED},
  };
  for (const Row& r : rows) {
    auto m = MakeAndInit<CKestaKelto>(Scanner("K1", r.extra));
    // Line art with device dithering is what makes setDitherMatrix() go to the dither interface at
    // all; in another mode it would return S_OK and hide these failures.
    m->Params().ScanMode = TAVRO_MODE_BW;
    m->Params().ScanOptions = TAVRO_OPT_BW_DITHER;
    EXPECT_EQ(m->setDitherMatrix(), r.result) << r.note;
    // Capabilities that do not match are refused before a table goes out.
    if (r.result == KESTA_E_PROGRAMMER) {
      EXPECT_TRUE(Payloads("DitherSetMatrix").empty()) << r.note;
    }
  }
}

TEST_F(SetupTest, KeltoConvolutionKernel) {
  auto m = MakeAndInit<CKestaKelto>(Scanner("K1", kConvolution));
  for (LONG width : {2000, 1000}) {  // 2400 dpi sharpens, 1200 dpi passes through
    _GEOM_CONTROL g{};
    g.maxExtentX = g.maxExtentY = g.extentX = g.extentY = 300;
    // No resolution is given here. initGeom() works it out from the width and the extent, and the
    // kernel choice depends on it, so it must run before setConvolutionMatrix().
    g.width = g.height = width;
    g.minResX = g.minResY = 50;
    g.maxResX = g.maxResY = 4800;
    BYTE scaled = 0, high = 0;
    ASSERT_EQ(m->initGeom(&g, 0, &scaled, &high), S_OK);
    std::remove(PayloadLogPath().c_str());
    ASSERT_EQ(m->setConvolutionMatrix(), S_OK);
    auto sent = Payloads("ConvolutionSetKernels");
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t> b = Bytes(sent[0]);
    // Stops the test before the fixed offsets below could read past a shorter record: four bytes
    // of header, then 11 bytes for each of three channels.
    ASSERT_EQ(b.size(), CKestaKelto::kKernelRecordSize);
    // The header repeats what the device announced, one kernel of nine taps.
    EXPECT_EQ(tavro_get_u16(b.data(), 0), 1u);
    EXPECT_EQ(tavro_get_u16(b.data(), 2), 9u);
    // The sharpening taps add up to 4 and the pass-through taps to 1. The 16-bit number after each
    // channel's taps equals that sum, so even areas keep their brightness.
    const std::vector<int> want = width == 2000 ? std::vector<int>{0, 0, -1, 1, 4, 1, -1, 0, 0}
                                                : std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0};
    for (int channel = 0; channel < 3; ++channel) {
      const uint8_t* at = b.data() + 4 + channel * 11;
      std::vector<int> taps;
      // Taps are signed bytes: 0xFF has to read as -1 and not as 255.
      for (int i = 0; i < 9; ++i) taps.push_back(static_cast<int8_t>(at[i]));
      EXPECT_EQ(taps, want) << width << " channel " << channel;
      EXPECT_EQ(tavro_get_u16(at, 9), width == 2000 ? 4u : 1u);
    }
  }
}

// A device that wants two kernels or 25 taps is refused without sending anything. A device with no
// convolution interface gives a different error, KESTA_E_INVALIDARG.
TEST_F(SetupTest, KeltoConvolutionRefusesOtherKernels) {
  const std::string twoKernels = ", 'Convolution': {'Set': [[0, 2, 2], [2, 2, 9]]}";
  const std::string fiveByFive = ", 'Convolution': {'Set': [[0, 2, 1], [2, 2, 25]]}";
  for (const std::string& extra : {twoKernels, fiveByFive}) {
    auto m = MakeAndInit<CKestaKelto>(Scanner("K1", extra));
    EXPECT_EQ(m->setConvolutionMatrix(), KESTA_E_PROGRAMMER);
    EXPECT_FALSE(Called("ConvolutionSetKernels"));
  }
  auto none = MakeAndInit<CKestaKelto>(Scanner("K1"));
  EXPECT_EQ(none->setConvolutionMatrix(), KESTA_E_INVALIDARG);
}

TEST_F(SetupTest, NimbrelIdentityMatrixAndNoDither) {
  auto m = MakeAndInit<CKestaNimbrel>(Scanner("N1", ", 'HWMatrix': {'Available': 1}" + kDither));
  // A matrix far from identity, so the identity sent to the device below cannot have come from it.
  const double engine[9] = {1.5, -0.25, 0, 0, 1.2, 0, 0.1, 0, 0.9};
  EXPECT_EQ(m->initHWMatrix(const_cast<double*>(engine)), S_OK);
  BYTE avail = 9;
  EXPECT_EQ(m->HWMatrixAvail(&avail), S_OK);
  EXPECT_EQ(avail, 0) << "colour correction runs in software";
  ASSERT_EQ(m->setRGBMatrix(), S_OK);
  EXPECT_EQ(Payloads("HWMatrixSetMatrix"), std::vector<std::string>{"1,0,0,0,1,0,0,0,1"});
  // Indices 0, 4 and 8 are the diagonal of the 3x3 matrix.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m->HWMatrix()[i], (i % 4 == 0) ? 1.0 : 0.0);

  // The description does offer dithering, yet line art fails because the model holds no dither
  // interface. Greyscale succeeds because that interface is not needed there.
  m->Params().ScanMode = TAVRO_MODE_BW;
  m->Params().ScanOptions = TAVRO_OPT_BW_DITHER;
  EXPECT_EQ(m->setDitherMatrix(), KESTA_E_INVALIDARG) << "its dither interface is never obtained";
  m->Params().ScanMode = TAVRO_MODE_GREYSCALE;
  EXPECT_EQ(m->setDitherMatrix(), S_OK);
  m.reset();  // one open device at a time

  auto failing = MakeAndInit<CKestaNimbrel>(Scanner("N1", ", 'HWMatrix': {'Available': 1},"
                                                          " 'Failures': {'HWMatrixSetMatrix': {'Status': 12}}"));
  EXPECT_EQ(failing->setRGBMatrix(), KESTA_E_SCANNER_COMMUNICATION_FAILED);
  failing.reset();
  auto without = MakeAndInit<CKestaNimbrel>(Scanner("N1"));
  // Unlike the dither and convolution steps, a missing matrix interface is no error; nothing is
  // sent and the step succeeds.
  EXPECT_EQ(without->setRGBMatrix(), S_OK);
  EXPECT_FALSE(Called("HWMatrixSetMatrix"));
}

}  // namespace

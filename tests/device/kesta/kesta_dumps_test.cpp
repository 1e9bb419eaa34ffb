// Record dumps of the device log: the device-interface and calibration
// records, the capability records read from big-endian byte fixtures, and
// the scan parameter record on the wire.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/kesta/CapabilityDumps.h"
#include "device/kesta/KestaLog.h"
#include "tests/device/log/LogFixture.h"

using namespace devlogtest;

namespace {

// Strips newlines and nothing else, so a fixture may be wrapped over several lines but must not
// hold spaces. The digits keep their case, which matters where the string is compared directly.
std::string FixtureHex(const std::string& name) {
  std::string text = vxtest::readFile(vxtest::sourceDir() + "/tests/device/kesta/fixtures/" + name + ".hex");
  std::string hex;
  for (char c : text)
    if (c != '\n') hex += c;
  return hex;
}

std::vector<uint8_t> FixtureBytes(const std::string& name) {
  std::string hex = FixtureHex(name);
  std::vector<uint8_t> out;
  // Takes two digits per byte; an odd digit at the end is dropped, so "1f00a" gives 1f 00. A pair
  // without hex digits makes stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Fills a capability record from its fixture, for types that keep their wire form in a bytes
// array. A fixture of the wrong size fails the test, but the copy is cut to the smaller size, so
// it stays in bounds and the rest of the record is zero.
template <class R>
R Load(const std::string& name) {
  R r{};
  auto bytes = FixtureBytes(name);
  EXPECT_EQ(bytes.size(), sizeof r.bytes) << name;
  std::memcpy(r.bytes, bytes.data(), std::min(bytes.size(), sizeof r.bytes));
  return r;
}

std::string KestaGolden(const std::string& name) {
  return vxtest::readFile(vxtest::sourceDir() + "/tests/device/kesta/golden/" + name);
}

class DumpsTest : public DeviceLogFixture {
 protected:
  // Compares the whole log text with the golden file, so the order of the dumps in a test is part
  // of the expectation. With VX_UPDATE_GOLDEN set the file is first rewritten from the current
  // output; that run then compares the text with itself and proves nothing about it.
  void ExpectGolden(const std::string& name) {
    std::string got = Text();
    if (std::getenv("VX_UPDATE_GOLDEN")) vxtest::writeFile(vxtest::sourceDir() + "/tests/device/kesta/golden/" + name, got);
    EXPECT_EQ(got, KestaGolden(name)) << name;
  }
  // Searches the whole log text, so a match may stem from an earlier dump in the same test. Checks
  // that something is absent belong before the call that would write it.
  bool Has(const std::string& line) { return Text().find(line) != std::string::npos; }
};

TEST_F(DumpsTest, ScannerParametersTravelAsEightyFourBigEndianBytes) {
  SCANNER_PARAMETERS p;
  // Four different bytes, so a wrong byte order shows up in the hex text.
  p.PixelLeft = 0x11223344;
  p.PixelTop = 2;
  p.PixelWidth = 2550;
  p.PixelLength = 3300;
  p.ScanMode = TAVRO_MODE_COLOR;
  p.ScanOptions = TAVRO_OPT_PREVIEW | TAVRO_OPT_INFRARED | TAVRO_OPT_BW_THRESHOLD;
  p.BitsPerChannel = 16;
  p.XResolution = 600;
  p.YResolution = 1200;
  p.GreyChannel = TAVRO_GREY_NTSC;
  p.ScanMethod = TAVRO_METHOD_XPA_NEGATIVE;
  p.BWThreshold = 128;
  p.FeedEdge = 2;
  uint8_t bytes[TAVRO_SCANNER_PARAMETERS_SIZE];
  // Bytes that ToBytes leaves unwritten would appear as ee and fail the comparison.
  std::memset(bytes, 0xEE, sizeof bytes);
  p.ToBytes(bytes);
  // Lower case, because the fixture is compared as text.
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  EXPECT_EQ(hex, FixtureHex("scanner_parameters"));
  SCANNER_PARAMETERS back = SCANNER_PARAMETERS::FromBytes(bytes);
  EXPECT_EQ(back.PixelLeft, p.PixelLeft);
  EXPECT_EQ(back.YResolution, 1200);
  EXPECT_EQ(back.FeedEdge, 2u);
}

TEST_F(DumpsTest, RecordDumpsNeedTheRecordBit) {
  // This mask and the one used below differ in 0x10, the bit that lets records through. Without it
  // the lamp line is still written but the record is not.
  LogTo(0x10000040);
  CKestaLog log;
  _SOFTEN_CENTER_COEFFS s{1, 10, 10, 10, 2, 3};
  log.LogType(LAMP_FLATBED, LOG_DETAIL_DEVICE);
  log.LogKestaStruct(&s, "SOFTEN_CENTER", 0, 5000, 0);
  EXPECT_TRUE(Has("Current Lamp = Flatbed Lamp\n"));
  EXPECT_FALSE(Has("SOFTEN_CENTER"));
  LogTo(0x10000050);
  CKestaLog log2;
  log2.LogKestaStruct(&s, "SOFTEN_CENTER", 0, 5000, 0);
  // The right margin is written before the left, the reverse of the record: its closing 2, 3 come
  // out as skipPixRight = 3, then skipPixLeft = 2.
  EXPECT_TRUE(Has(" <<< SOFTEN_CENTER >>> min val = 0, max val = 5000\ninitialized = TRUE\nredStrength = 10\n"
                  "greenStrength = 10\nblueStrength = 10\nskipPixRight = 3\nskipPixLeft = 2\n<NUL>"));
}

TEST_F(DumpsTest, DeviceInterfaceRecords) {
  LogTo(0x10000050);
  CKestaLog log;
  _GEOM_CONTROL g{};
  g.resX = 300;
  g.mirrorX = 1;
  g.xResListSize = 3;
  g.xResList[0] = 75;
  g.xResList[1] = 150;
  g.xResList[2] = 300;
  log.LogKestaStruct(&g, 0);
  EXPECT_TRUE(Has(" <<< GEOM_CONTROL >>> \noriginX = 0\n"));
  EXPECT_TRUE(Has("minResY = 0\nmirrorX = 1\ncan scale above optical = FALSE\n"));
  // A list prints as many slots as its count says, each followed by a comma and a space; a count
  // of 0 leaves nothing after the colon.
  EXPECT_TRUE(Has("X resolution list size = 3 : 75, 150, 300, \nY resolution list size = 0 : \n"));
  EXPECT_FALSE(Has("maxExtentX"));
  g.yResListSize = 1000;  // a count past the slots writes the 25 slots only
  log.LogKestaStruct(&g, 0);
  // The count is printed as given, 1000, although the listing stops after 25 slots.
  EXPECT_TRUE(Has("Y resolution list size = 1000 : 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                  "0, 0, 0, 0, \n"));

  _TAVRO_ERROR_INFO e{1, static_cast<int32_t>(0x80004005u), 5};
  log.LogKestaStruct(&e, 0);
  // The result code is written in hex without a prefix, the error code in decimal.
  EXPECT_TRUE(Has(" TAVRO_ERROR_INFO bInitialized = 1\nhr = 80004005\ndwErrorCode = 5\n"));

  _IMAGE_TYPE t{6, 16, 0};
  log.LogKestaStruct(&t, 0);
  EXPECT_TRUE(Has(" IMAGE_INFO bitsPerChannel = 16\nditherThreshold = 0\ncolorChannel = RGBi\n"));
  t.colorChannel = 1;
  log.LogKestaStruct(&t, 0);
  // Channel 6 has a name in the dump, channel 1 has none and falls back to this text.
  EXPECT_TRUE(Has("colorChannel = unknown type\n"));

  _SCAN_PROPS_4 p{};
  p.XPATemplate = 3;
  log.LogKestaStruct(&p, 0);
  EXPECT_TRUE(Has(" <<< SCAN_PROPS_4 >>> \nlowResPreview = FALSE\n"));
  // The field is written as a truth value, so 3 comes out as TRUE and the number itself is lost.
  EXPECT_TRUE(Has("XPATemplate = TRUE\nXPATemplateType = FALSE\n"));

  log.LogType(static_cast<CURRENT_LAMP>(3), LOG_DETAIL_DEVICE);
  // A lamp value without a name leaves the line open after the equals sign, with no newline.
  EXPECT_TRUE(Has("Current Lamp = <NUL>"));
  log.LogType(COMPRESS_YCC, LOG_DETAIL_DEVICE);
  EXPECT_TRUE(Has("Compression Type = COMPRESS_YCC\n"));
  log.LogType(COMPRESS_PASSTHRU, LOG_DETAIL_DEVICE);
  EXPECT_TRUE(Has("Compression Longevity = COMPRESS PASSTHRU\n"));
}

TEST_F(DumpsTest, CalibrationRecordsAndEntries) {
  LogTo(0x10000050);
  CKestaLog log;
  _HW_DUSTNSCRATCH_COEFFS hw{static_cast<DWORD>(-5), 3, 0.5, 1234567.0};
  log.LogKestaStruct(2, &hw, "HW_DUST", 0, 9, 0);
  // The resolution is written unsigned, so -5 becomes 4294967291, which is 2^32 - 5. Doubles get
  // six significant digits, turning 1234567 into 1.23457e+06. The 2 in the heading is the entry
  // index passed as first argument.
  EXPECT_TRUE(Has(" HW_DUSTNSCRATCH_COEFFS 2: minResolution = 4294967291, kernelSize = 3, IRdevThreshT1 = 0.5, "
                  "IRdevThreshT2 = 1.23457e+06\n"));
  _JPEG_QFACTOR q{300, 1, 80};
  log.LogKestaStruct(0, &q, "JPEG_24", 0.0, 1.0, 0);
  EXPECT_TRUE(Has(" JPEG_24 0: iResolution = 300, bUseJpeg = TRUE, iJpegQFactor = 80\n"));
  _EXCLUSION_AREAS x{1, 2, 3, 4, 5};
  log.LogKestaStruct(1, &x, 0.0, 1.0, 0);
  EXPECT_TRUE(Has(" EXCLUSION_AREA 1: usage = 1, top = 2, left = 3, bottom = 4, right = 5\n"));
  _GRAY_MATRIX_COEFFS gm{1, {0.3, 0.59, 0.11}, 0, 1, 2.2};
  log.LogKestaStruct(&gm, "GRAY_MATRIX", -1.5, 0.0001, 0);
  // Dumps of a whole record put the range in the heading, unlike the single entries above, which
  // leave it out.
  EXPECT_TRUE(Has(" <<< GRAY_MATRIX >>> min val = -1.5, max val = 0.0001\ninitialized = TRUE\n"
                  "matrix[3] = 0.3, 0.59, 0.11\noffset = 0\nslope = 1\ngamma = 2.2\n"));
  _SELECTION_AREA sel{1, 2, 3, 4};
  log.LogKestaStruct(&sel, "SLIDE_SELECTION", 0, 100, 0);
  EXPECT_TRUE(Has(" <<< SLIDE_SELECTION >>> min val = 0, max val = 100\ntop = 1, left = 2, bottom = 3, right = 4\n"));
  _DARK_VALUES_FIX dv{1, 1.0, 0.59, 2, 3, 327, 1};
  log.LogKestaStruct(&dv, "DARK_FIX", 0, 10, 0);
  EXPECT_TRUE(Has("initialized = TRUE\nuseFixAlgorithm = TRUE\ndarkAchromMidpointDensity = 1\n"));
  // The dump runs to the terminating null and not to the length of 3 passed below, so callers need
  // a terminated string.
  const char text[] = "line one\nline two";
  log.LogKestaStruct("DCF", text, 3, 0);
  EXPECT_TRUE(Has(" <<< DCF >>> \nline one\nline two\n<NUL>")) << "the whole text whatever the length";
}

TEST_F(DumpsTest, NothingIsReadWithLoggingOff) {
  LogTo(0x10000040);
  CKestaLog log;
  // The null records are the check itself: reading a field before testing the record bit, which
  // this mask lacks, would crash here.
  vxkesta::LogStruct(&log, static_cast<const SCANNER_CAPABILITIES*>(nullptr), 0);
  vxkesta::LogStruct(&log, 0, static_cast<const RESCCD_CAPABILITIES*>(nullptr), 0);
  log.LogKestaStruct(static_cast<const _GEOM_CONTROL*>(nullptr), 0);
  EXPECT_EQ(Text().find("CAPABILITIES"), std::string::npos);
}

TEST_F(DumpsTest, CapabilityRecordsFromBigEndianFixtures) {
  LogTo(0x10000050);
  CKestaLog log;
  auto sc = Load<SCANNER_CAPABILITIES>("scanner_caps");
  vxkesta::LogStruct(&log, &sc, 0);
  auto res = Load<RES_CAPABILITIES>("res_caps");
  vxkesta::LogStruct(&log, &res, 0);
  auto ccd = Load<RESCCD_CAPABILITIES>("resccd_caps");
  vxkesta::LogStruct(&log, 1, &ccd, 0);
  // The same record under a second index, so the golden text holds the heading for both numbers.
  vxkesta::LogStruct(&log, 7, &ccd, 0);
  auto comp = Load<COMPRESSION_CAPABILITIES>("compression_caps");
  vxkesta::LogStruct(&log, &comp, 0);
  auto sensors = Load<SENSOR_CAPABILITIES>("sensor_caps");
  vxkesta::LogStruct(&log, &sensors, 0);
  auto events = Load<EVENT_CAPABILITIES>("event_caps");
  vxkesta::LogStruct(&log, &events, 0);
  auto adf2 = Load<ADF2_CAPABILITIES>("adf2_caps");
  vxkesta::LogStruct(&log, &adf2, 0);
  auto tmpl = Load<TEMPLATE_CAPABILITIES>("template_caps");
  vxkesta::LogStruct(&log, &tmpl, 0);
  auto panel = Load<CONTROL_PANEL_CAPABILITIES>("control_panel_caps");
  vxkesta::LogStruct(&log, &panel, 0);
  SCANNER_PARAMETERS params;
  {
    auto bytes = FixtureBytes("scanner_parameters");
    // FromBytes reads a fixed 84 bytes, so a shorter fixture has to stop the test before the call.
    ASSERT_EQ(bytes.size(), size_t{TAVRO_SCANNER_PARAMETERS_SIZE});
    params = SCANNER_PARAMETERS::FromBytes(bytes.data());
  }
  vxkesta::LogStruct(&log, &params, 0);
  // Three fields change and the rest stay, so the golden text also shows how these other values
  // are written.
  params.ScanMode = 0x40;
  params.GreyChannel = 0;
  params.FeedEdge = 9;
  vxkesta::LogStruct(&log, &params, 0);
  ExpectGolden("capability_dumps.txt");
}

TEST_F(DumpsTest, FeederTransparencyAndSmallRecordsFromBigEndianFixtures) {
  LogTo(0x10000050);
  CKestaLog log;
  auto buffer = Load<BUFFER_INFO>("buffer_info");
  vxkesta::LogStruct(&log, &buffer, 0);
  auto spf = Load<SPF_CAPABILITIES>("spf_caps");
  vxkesta::LogStruct(&log, &spf, 0);
  auto xpa = Load<XPA_CAPABILITIES>("xpa_caps");
  vxkesta::LogStruct(&log, &xpa, 0);
  auto xpa3 = Load<XPA3_CAPABILITIES>("xpa3_caps");
  vxkesta::LogStruct(&log, &xpa3, 0);
  auto media = Load<MEDIA_CAPABILITIES>("media_caps");
  vxkesta::LogStruct(&log, &media, 0);
  auto dropout = Load<COLORDROPOUT_CAPABILITIES>("colordropout_caps");
  vxkesta::LogStruct(&log, &dropout, 0);
  auto imprinter = Load<IMPRINTER_CAPABILITIES>("imprinter_caps");
  vxkesta::LogStruct(&log, &imprinter, 0);
  auto params = Load<IMPRINTER_PARAMETERS>("imprinter_params");
  vxkesta::LogStruct(&log, &params, 0);
  auto strings = Load<STRINGTABLE_CAPABILITIES>("stringtable_caps");
  vxkesta::LogStruct(&log, &strings, 0);
  auto adf = Load<ADF_CAPABILITIES>("adf_caps");
  vxkesta::LogStruct(&log, &adf, 0);
  auto adf3 = Load<ADF3_CAPABILITIES>("adf3_caps");
  vxkesta::LogStruct(&log, &adf3, 0);
  auto adf4 = Load<ADF4_CAPABILITIES>("adf4_caps");
  vxkesta::LogStruct(&log, &adf4, 0);
  auto intray = Load<ADF_INTRAY_CAPABILITIES>("adf_intray_caps");
  vxkesta::LogStruct(&log, &intray, 0);
  // The log text accumulates over the thirteen dumps above, so adding or moving one changes the
  // golden file.
  ExpectGolden("feeder_and_small_dumps.txt");
}

TEST_F(DumpsTest, ResolutionCountsPastTheSlotsAreCut) {
  LogTo(0x10000050);
  CKestaLog log;
  RES_CAPABILITIES res{};
  // The lists hold 30 slots. 0xFFFF is the largest count the field can carry and 31 the first one
  // too many; both have to end at index 29.
  tavro_put_u16(res.bytes, TAVRO_RL_DISCRETE_COUNT, 0xFFFF);
  tavro_put_u16(res.bytes, TAVRO_RL_CONTINUOUS_COUNT, 31);
  vxkesta::LogStruct(&log, &res, 0);
  EXPECT_TRUE(Has("DISCRETE_RESOLUTION2 [29]: "));
  EXPECT_FALSE(Has("DISCRETE_RESOLUTION2 [30]: "));
  EXPECT_TRUE(Has("CONTINUOUS_RESOLUTION2 [29]: "));
  EXPECT_FALSE(Has("CONTINUOUS_RESOLUTION2 [30]: "));
  RESCCD_CAPABILITIES ccd{};
  tavro_put_u16(ccd.bytes, TAVRO_CL_DISCRETE_COUNT, 1000);
  vxkesta::LogStruct(&log, 0, &ccd, 0);
  std::string t = Text();
  size_t at = t.find("Discrete resolutions [x,y,CCD] = ");
  // Without the heading there is no position to count from, so the test stops here.
  ASSERT_NE(at, std::string::npos);
  size_t n = 0;
  // Counts the zero triples up to the end of the heading's line, so triples elsewhere in the log
  // do not add to it. The record is zeroed, so each slot written prints as [0,0,0], and a count of
  // 1000 has to yield 30.
  for (size_t p = t.find("[0,0,0], ", at); p != std::string::npos && p < t.find('\n', at); p = t.find("[0,0,0], ", p + 1))
    ++n;
  EXPECT_EQ(n, 30u);
}

}  // namespace

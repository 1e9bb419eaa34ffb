// The stand-in bundles answered through their raw interface tables.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/abi/TavroBundle.h"
#include "device/access/BundleLoader.h"
#include "tests/support/PlistBytes.h"
#include "tests/support/TestEnv.h"

using namespace vxtest;

namespace {

const std::string kRoot = VX_TEST_BUNDLE_ROOT;

// Loads one bundle, calls its open entry to fill the interface table and keeps the scanner
// interface with its function table. The interfaces belong to the bundle and are good only while
// this object lives.
struct Bundle {
  vxdev::LoadedBundle code;
  TavroInterfaceTable table{};
  TavroInterface* scanner = nullptr;
  const TavroScannerVtbl* vt = nullptr;

  explicit Bundle(const std::string& name) {
    // Set again for each bundle, since one test points the variable at a folder of its own.
    setenv("VARNIX_BUNDLE_PATH", kRoot.c_str(), 1);
    // The checks here are EXPECTs because an ASSERT returns from its function and cannot be used
    // in a constructor.
    EXPECT_TRUE(code.Load(kRoot + "/" + name));
    auto open = reinterpret_cast<TavroOpenFn>(code.Symbol(TAVRO_ENTRY_OPEN));
    EXPECT_NE(open, nullptr);
    // vt stays null in this case, which is what the ASSERT_NE on vt in the tests catches.
    if (!open) return;
    open(&table);
    scanner = static_cast<TavroInterface*>(table.entry[TAVRO_IF_SCANNER]);
    vt = static_cast<const TavroScannerVtbl*>(scanner->vtbl);
  }
  ~Bundle() {
    // The destructor body runs before the members are destroyed, so the close entry is called
    // while the code is still loaded.
    if (auto close = reinterpret_cast<TavroCloseFn>(code.Symbol(TAVRO_ENTRY_CLOSE))) close();
  }
};

// Fills a parameter record with one resolution for both directions. Width and height count in
// 1/300 inch, or in pixels once the caller adds TAVRO_OPT_PIXEL_COORDINATES.
void Params(uint8_t* p, uint32_t w300, uint32_t h300, uint32_t mode, uint8_t bits, uint16_t res, uint16_t grey = 0) {
  // Fields not set below become 0, and options from an earlier use of the same record are cleared,
  // so callers add options and scan method after this call.
  std::memset(p, 0, TAVRO_SCANNER_PARAMETERS_SIZE);
  tavro_put_u32(p, TAVRO_SP_PIXEL_WIDTH, w300);
  tavro_put_u32(p, TAVRO_SP_PIXEL_LENGTH, h300);
  tavro_put_u32(p, TAVRO_SP_SCAN_MODE, mode);
  p[TAVRO_SP_BITS_PER_CHANNEL] = bits;
  tavro_put_u16(p, TAVRO_SP_RES_X, res);
  tavro_put_u16(p, TAVRO_SP_RES_Y, res);
  tavro_put_u16(p, TAVRO_SP_GREY_CHANNEL, grey);
}

// Runs a whole scan through the raw calls; returns the bytes and the sizes.
std::string Scan(Bundle& b, const uint8_t* params, uint32_t* width, uint32_t* height, uint32_t* bpl) {
  // The calls follow a fixed order: open, lock, ask for the sizes, start the scan and the
  // transfer, read, then undo it in reverse. Failures are EXPECTs, because a function that returns
  // a value cannot use ASSERT.
  uint32_t handle = 0, status = 0;
  EXPECT_EQ(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
  EXPECT_EQ(b.vt->Lock(b.scanner, handle, 0, 30000, &status), 0);
  uint8_t caps[TAVRO_SCANNER_CAPS_SIZE];
  EXPECT_EQ(b.vt->GetCapabilities(b.scanner, handle, caps, sizeof caps, &status), 0);
  uint8_t info[TAVRO_BUFFER_INFO_SIZE];
  EXPECT_EQ(b.vt->GetBufferInfo(b.scanner, handle, params, info, sizeof info, &status), 0);
  *width = tavro_get_u32(info, TAVRO_BI_WIDTH);
  *height = tavro_get_u32(info, TAVRO_BI_HEIGHT);
  *bpl = tavro_get_u32(info, TAVRO_BI_BYTES_PER_LINE);
  EXPECT_EQ(b.vt->StartScan(b.scanner, handle, params, &status), 0);
  EXPECT_EQ(b.vt->StartTransfer(b.scanner, handle, &status), 0);
  std::string data;
  // For a row of 111 bytes the block is 111 * 7 + 3 = 780 bytes, so a read can end 3 bytes into
  // the eighth row and the next one must go on from there.
  std::string block(static_cast<size_t>(*bpl) * 7 + 3, '\0');  // blocks that split lines
  // The count bounds the loop, so a device that keeps sending data without an end still lets the
  // test finish.
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t got = 0;
    EXPECT_EQ(b.vt->ReadScanData(b.scanner, handle, reinterpret_cast<uint8_t*>(block.data()),
                                 static_cast<uint32_t>(block.size()), &got, &status), 0);
    // The bytes are kept before the end is tested, because the last read may bring data together
    // with the end of page status.
    data.append(block.data(), got);
    if (got == 0 || status == TAVRO_STATUS_END_OF_PAGE) break;
  }
  EXPECT_EQ(b.vt->EndScan(b.scanner, handle, &status), 0);
  EXPECT_EQ(b.vt->Unlock(b.scanner, handle, &status), 0);
  EXPECT_EQ(b.vt->Close(b.scanner, handle, &status), 0);
  return data;
}

// A BMP made by PIL and its pixels as raw RGB (or L) bytes.
std::string MakeBmp(const std::string& dir, const std::string& mode, int w, int h, int dpi, const char* rawMode) {
  // The file names come from the mode alone, so a second call with the same folder and mode writes
  // over the first pair.
  std::string bmp = dir + mode + ".bmp", raw = dir + mode + ".raw";
  // Pixel (x, y) is (7x, 11y, xy), each modulo 256, so (2, 3) is (14, 33, 6). The raw bytes are
  // taken from the saved BMP and not from the image in memory, since a palette mode changes the
  // colours on the way.
  std::string script =
      "from PIL import Image\n"
      "im = Image.new('RGB', (" + std::to_string(w) + ", " + std::to_string(h) + "))\n"
      "im.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256) for y in range(im.height) for x in range(im.width)])\n"
      "im = im.convert('" + mode + "') if '" + mode + "' != 'RGB' else im\n"
      "im.save('" + bmp + "', dpi=(" + std::to_string(dpi) + ", " + std::to_string(dpi) + "))\n"
      "open('" + raw + "', 'wb').write(Image.open('" + bmp + "').convert('" + rawMode + "').tobytes())\n";
  writeFile(dir + mode + ".py", script);
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + dir + mode + ".py'"), 0);
  return readFile(raw);
}

TEST(BmpDeviceBundle, ReadsWholeImagesThroughTheRawCalls) {
  std::string dir = makeTempDir("bmp");
  struct Case { const char* mode; int w, h, dpi; };
  for (Case c : {Case{"RGB", 37, 23, 150}, Case{"P", 19, 11, 300}}) {
    std::string expected = MakeBmp(dir, c.mode, c.w, c.h, c.dpi, "RGB");
    // The variable has to be set before the device is opened, as it names the image to serve.
    setenv("VARNIX_BMP_FILE", (dir + c.mode + ".bmp").c_str(), 1);
    Bundle b("ZQBmpDevice.bundle");
    ASSERT_NE(b.vt, nullptr);
    // Bed size and resolution follow the file.
    uint32_t handle = 0, status = 0;
    ASSERT_EQ(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
    uint8_t caps[TAVRO_SCANNER_CAPS_SIZE];
    b.vt->GetCapabilities(b.scanner, handle, caps, sizeof caps, &status);
    EXPECT_EQ(tavro_get_u16(caps, TAVRO_SC_OPTICAL_RES), c.dpi);
    uint32_t w300 = tavro_get_u32(caps, TAVRO_SC_MAX_WIDTH), h300 = tavro_get_u32(caps, TAVRO_SC_MAX_HEIGHT);
    // The bed is given in 1/300 inch: 37 pixels at 150 dpi make 74 units, and 19 pixels at 300 dpi
    // make 19.
    EXPECT_EQ(w300, static_cast<uint32_t>(c.w * 300 / c.dpi));
    b.vt->Close(b.scanner, handle, &status);

    uint8_t params[TAVRO_SCANNER_PARAMETERS_SIZE];
    // With pixel coordinates the sizes are passed as they are; the same numbers in 1/300 inch
    // would cover half the width at 150 dpi.
    Params(params, c.w, c.h, TAVRO_MODE_COLOR, 8, static_cast<uint16_t>(c.dpi));
    tavro_put_u32(params, TAVRO_SP_SCAN_OPTIONS, TAVRO_OPT_PIXEL_COORDINATES);
    uint32_t width, height, bpl;
    std::string got = Scan(b, params, &width, &height, &bpl);
    EXPECT_EQ(width, static_cast<uint32_t>(c.w));
    EXPECT_EQ(height, static_cast<uint32_t>(c.h));
    EXPECT_EQ(bpl, static_cast<uint32_t>(3 * c.w));
    // Compared with == inside EXPECT_TRUE, so a failure prints the mode and not thousands of raw
    // bytes.
    EXPECT_TRUE(got == expected) << c.mode << ": pixels differ";

    // The same area in 1/300 inch, grey from the green channel.
    Params(params, w300, h300, TAVRO_MODE_GREYSCALE, 8, static_cast<uint16_t>(c.dpi), TAVRO_GREY_GREEN);
    std::string grey = Scan(b, params, &width, &height, &bpl);
    ASSERT_EQ(grey.size(), static_cast<size_t>(width) * height);
    // Every 13th grey byte is compared with the green byte of the same pixel. At width 37, i = 39
    // is row 1, column 2, so the green byte is at 3 * 39 + 1 = 118.
    for (uint32_t i = 0; i < width * height; i += 13) EXPECT_EQ(grey[i], expected[3 * (i / width * c.w + i % width) + 1]);
  }
  unsetenv("VARNIX_BMP_FILE");
}

TEST(BmpDeviceBundle, BadFileFailsOpen) {
  std::string dir = makeTempDir("badbmp");
  // The text starts with the BM mark of a bitmap, so the file gets past a look at the first two
  // bytes and must be refused for what follows.
  writeFile(dir + "bad.bmp", "BM not really a bitmap");
  setenv("VARNIX_BMP_FILE", (dir + "bad.bmp").c_str(), 1);
  Bundle b("ZQBmpDevice.bundle");
  uint32_t handle = 0, status = 0;
  // A negative result means failure, and the status word tells which one.
  EXPECT_LT(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
  EXPECT_EQ(status, TAVRO_STATUS_NOT_FOUND);
  unsetenv("VARNIX_BMP_FILE");
}

// Loads `bundle` with `variable` naming `file`; the device's Open must fail
// at once (the test program's TIMEOUT fails a hang) with a message naming the
// file and `reason`.
void ExpectOpenFails(const char* bundle, const char* variable, const std::string& file, const char* reason) {
  // Names the file in each failure message, since the callers run this in loops over many files.
  SCOPED_TRACE(file);
  setenv(variable, file.c_str(), 1);
  // Starts before the bundle is loaded, so that the message written during Open is caught.
  testing::internal::CaptureStderr();
  {
    // The block ends the bundle before the captured text is fetched, so text written while closing
    // is caught too.
    Bundle b(bundle);
    ASSERT_NE(b.vt, nullptr);
    uint32_t handle = 0, status = 0;
    EXPECT_LT(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
    EXPECT_EQ(status, TAVRO_STATUS_NOT_FOUND);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  // The message must hold the path followed by a colon, so one that gives the reason alone does
  // not pass.
  EXPECT_NE(said.find(file + ": "), std::string::npos) << said;
  EXPECT_NE(said.find(reason), std::string::npos) << said;
  unsetenv(variable);
}

// Files that are not plain files: a FIFO (no writer: a blocking open would
// never return), a folder, /dev/zero (a read would never end).
std::vector<std::string> NotPlainFiles(const std::string& dir) {
  // The names are fixed and mkfifo fails on a name that exists, so each call needs a new folder.
  EXPECT_EQ(0, mkfifo((dir + "fifo").c_str(), 0600));
  EXPECT_EQ(0, mkdir((dir + "folder").c_str(), 0700));
  return {dir + "fifo", dir + "folder", "/dev/zero"};
}

TEST(BmpDeviceBundle, ImageThatIsNotAPlainFileFailsOpen) {
  for (const std::string& file : NotPlainFiles(makeTempDir("bmpodd")))
    ExpectOpenFails("ZQBmpDevice.bundle", "VARNIX_BMP_FILE", file, "not a regular file");
}

// The device has one resolution for both directions: a bitmap that gives
// two is not served (neither as the one across nor as the one down).
TEST(BmpDeviceBundle, ImageOfTwoResolutionsFailsOpen) {
  const std::string dir = makeTempDir("bmpaniso");
  ASSERT_EQ(runCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                       "Image.new('RGB', (30, 60)).save('" + dir + "aniso.bmp', dpi=(150, 300))\""),
            0);
  ExpectOpenFails("ZQBmpDevice.bundle", "VARNIX_BMP_FILE", dir + "aniso.bmp",
                  "its resolutions differ (150 dpi across, 300 dpi down)");
}

// A resolution field the device cannot serve fails the open with the
// reason; it is never served as 300 dpi.
TEST(BmpDeviceBundle, ImageOfAResolutionNotServedFailsOpen) {
  const std::string dir = makeTempDir("bmpdpi");
  // Pixels per metre times 0.0254 gives dpi: 39 gives 0.99, rounded to 1, and 2147483647 gives
  // 54546085. In the negative case the field across is 0, and the message must still be about the
  // one down.
  const struct {
    const char* name;
    int xppm, yppm;
    const char* reason;
  } cases[] = {{"one.bmp", 39, 39, "its resolution across of 1 dpi (39 pixels per metre) lies outside"},
               {"negative.bmp", 0, -3937, "its resolution down is negative (-3937 pixels per metre)"},
               {"huge.bmp", 2147483647, 0, "of 54546085 dpi (2147483647 pixels per metre) lies outside"}};
  for (const auto& c : cases) {
    // The header is packed by hand so that the resolution fields can hold any number. The pixel
    // data starts at 14 + 40 = 54, and a row of 4 pixels takes 12 bytes, which needs no padding.
    ASSERT_EQ(runCommand("/usr/bin/python3 -c \"import struct\n"
                         "w, h = 4, 2\n"
                         "pix = bytes(12 * h)\n"
                         "head = b'BM' + struct.pack('<IHHI', 54 + len(pix), 0, 0, 54)\n"
                         "info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pix), " +
                             std::to_string(c.xppm) + ", " + std::to_string(c.yppm) + ", 0, 0)\n"
                         "open('" + dir + c.name + "', 'wb').write(head + info + pix)\""),
              0);
    ExpectOpenFails("ZQBmpDevice.bundle", "VARNIX_BMP_FILE", dir + c.name, c.reason);
  }
}

TEST(SimScannerBundle, DescriptionBeyondTheBoundsFailsOpen) {
  const std::string dir = makeTempDir("simodd");
  for (const std::string& file : NotPlainFiles(dir))
    ExpectOpenFails("ZQSimScanner.bundle", "VARNIX_SIM_DESCRIPTION", file, "not a regular file");
  // The bytes are std::string because some of the descriptions hold a NUL, which would end a C
  // string. The last case is one byte more than 16 MiB.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"nulkey.plist", NulKeyXmlPlist(), "NUL"},
      {"nulstring.plist", NulStringXmlPlist(), "NUL"},
      {"nulkey.bplist", NulKeyBinaryPlist(), "NUL"},
      {"nulstring.bplist", NulStringBinaryPlist(), "NUL"},
      {"deep.plist", DeepXmlPlist(200000), "nested more than 256 levels"},
      {"deep.bplist", DeepBinaryPlist(200000), "nested more than 256 levels"},
      {"big.plist", std::string((16 << 20) + 1, ' '), "larger than"},
  };
  for (const Case& c : cases) {
    writeFile(dir + c.name, c.bytes);
    ExpectOpenFails("ZQSimScanner.bundle", "VARNIX_SIM_DESCRIPTION", dir + c.name, c.reason);
  }
}

// A bundle whose Info.plist would crash or stall a reader is simply not
// loaded, and the reason names the file and what is wrong with it.
TEST(BundleInfo, HostileInfoPlistIsNotLoaded) {
  const std::string root = makeTempDir("evilroot");
  setenv("VARNIX_BUNDLE_PATH", root.c_str(), 1);
  // 300 levels are enough to pass the limit of 256. With 200000 levels the reason is the size,
  // while the same bytes as a scanner description are refused for their nesting: the bound on the
  // size of an Info.plist is lower and is met first.
  struct Case {
    const char* name;
    std::string bytes;  // empty: a FIFO
    const char* reason;
  } cases[] = {
      {"NulKey", NulKeyXmlPlist(), "NUL"},
      {"NulString", NulStringBinaryPlist(), "NUL"},
      {"DeepXml", DeepXmlPlist(300), "nested more than 256 levels"},
      {"DeepBinary", DeepBinaryPlist(300), "nested more than 256 levels"},
      {"HugeXml", DeepXmlPlist(200000), "larger than"},
      {"Fifo", "", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bundle = root + c.name + ".bundle";
    ASSERT_EQ(0, mkdir(bundle.c_str(), 0755));
    ASSERT_EQ(0, mkdir((bundle + "/Contents").c_str(), 0755));
    const std::string info = bundle + "/Contents/Info.plist";
    // Nothing writes to this FIFO, so a reader that opened it in blocking mode would hang here.
    if (c.bytes.empty())
      ASSERT_EQ(0, mkfifo(info.c_str(), 0600));
    else
      writeFile(info, c.bytes);
    // Loaded directly and not through the Bundle struct, which expects the load to succeed.
    vxdev::LoadedBundle code;
    std::string reason;
    EXPECT_FALSE(code.Load(bundle, &reason));
    EXPECT_NE(reason.find(info), std::string::npos) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  // Later tests look for their bundles under the usual root again.
  setenv("VARNIX_BUNDLE_PATH", kRoot.c_str(), 1);
}

TEST(SimScannerBundle, AnswersFromItsDescription) {
  std::string dir = makeTempDir("sim");
  std::string expected = MakeBmp(dir, "RGB", 30, 20, 100, "RGB");
  // The description is written by plistlib. Its less obvious entries are tested below: Set puts 4
  // bytes at offset 100 of the XPA record, EndOfPageAfterLines ends the page early, and Failures
  // lets one Calibrate call pass and makes the next one fail.
  writeFile(dir + "desc.py",
            "import plistlib\n"
            "plistlib.dump({'Scanner': {'ModelNumber': 'SIMX', 'OpticalResolution': 100, 'ScanModes': 7,"
            "  'ColorDepths': [8, 16], 'GammaEntries': 256},"
            " 'XPA': {'Present': 1, 'ModelNumber': 'XP1', 'Set': [[100, 4, 0x01020304]]},"
            " 'ADF': {'Present': 0},"
            " 'ResCCD': {'Flatbed': {'Discrete': [[50, 50, 1], [100, 100, 2]]}},"
            " 'Properties': {'CCD Type': 'Sony', 'CurrentLampOn': 2},"
            " 'NVRAMCapabilities': {'Flags': 9}, 'NVRAMItems': {'1': 4294967295},"
            " 'Image': '" + dir + "RGB.bmp', 'EndOfPageAfterLines': 12,"
            " 'Failures': {'Calibrate': {'Status': 11, 'Skip': 1, 'Times': 1}},"
            " 'CallLog': '" + dir + "calls.txt'}, open('" + dir + "desc.plist', 'wb'))\n");
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "desc.py'"), 0);
  setenv("VARNIX_SIM_DESCRIPTION", (dir + "desc.plist").c_str(), 1);
  Bundle b("ZQSimScanner.bundle");
  ASSERT_NE(b.vt, nullptr);
  EXPECT_NE(b.table.entry[TAVRO_IF_XPA], nullptr);
  // The ADF is described as not present but still has an interface, and its record says that it is
  // absent. ADF2 is not described at all and has no entry.
  EXPECT_NE(b.table.entry[TAVRO_IF_ADF], nullptr);
  EXPECT_EQ(b.table.entry[TAVRO_IF_ADF2], nullptr);
  uint32_t handle = 0, status = 0;
  ASSERT_EQ(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
  uint8_t rec[TAVRO_XPA_CAPS_SIZE];
  auto* xpa = static_cast<TavroInterface*>(b.table.entry[TAVRO_IF_XPA]);
  ASSERT_EQ(static_cast<const TavroXPAVtbl*>(xpa->vtbl)->GetCapabilities(xpa, handle, rec, sizeof rec, &status), 0);
  EXPECT_EQ(rec[0], 1);
  EXPECT_STREQ(reinterpret_cast<char*>(rec + 1), "XP1");
  // Written by the Set entry of the description over whatever the record holds at offset 100.
  EXPECT_EQ(tavro_get_u32(rec, 100), 0x01020304u);
  auto* adf = static_cast<TavroInterface*>(b.table.entry[TAVRO_IF_ADF]);
  uint8_t adfRec[TAVRO_ADF_CAPS_SIZE];
  static_cast<const TavroADFVtbl*>(adf->vtbl)->GetCapabilities(adf, handle, adfRec, sizeof adfRec, &status);
  EXPECT_EQ(adfRec[0], 0) << "the record marks the ADF absent";
  auto* hp = static_cast<TavroInterface*>(b.table.entry[TAVRO_IF_HW_PROPERTY]);
  wchar_t* text = nullptr;
  ASSERT_EQ(static_cast<const TavroHWPropertyVtbl*>(hp->vtbl)->GetString(hp, handle, L"CCD Type", &text, &status), 0);
  EXPECT_STREQ(text, L"Sony");
  // GetString hands over memory that the caller has to release with free.
  free(text);
  int32_t lamp = 0;
  static_cast<const TavroHWPropertyVtbl*>(hp->vtbl)->GetNumber(hp, handle, L"CurrentLampOn", &lamp, &status);
  EXPECT_EQ(lamp, 2);
  auto* nv = static_cast<TavroInterface*>(b.table.entry[TAVRO_IF_NVRAM_WRAPPER]);
  uint32_t count = 0;
  static_cast<const TavroNVRAMWrapperVtbl*>(nv->vtbl)->ReadItem(nv, handle, 1, &count, &status);
  // The largest 32-bit value must come through unsigned and uncut.
  EXPECT_EQ(count, 0xFFFFFFFFu);
  auto* res = static_cast<TavroInterface*>(b.table.entry[TAVRO_IF_RES_CCD]);
  uint8_t list[TAVRO_RESCCD_LIST_SIZE];
  static_cast<const TavroResolutionVtbl*>(res->vtbl)->GetList(res, handle, 0, list, sizeof list, &status);
  EXPECT_EQ(tavro_get_u16(list, TAVRO_CL_DISCRETE_COUNT), 2);
  // Entries follow one another, so the second one starts one entry size after the first. It holds
  // two 16-bit resolutions and then, at offset 4, the third number of the description.
  EXPECT_EQ(tavro_get_u16(list, TAVRO_CL_DISCRETE + TAVRO_CL_DISCRETE_SIZE), 100);
  EXPECT_EQ(list[TAVRO_CL_DISCRETE + TAVRO_CL_DISCRETE_SIZE + 4], 2);
  // Injected failure: the second calibration fails with status 11, the third works.
  EXPECT_EQ(b.vt->Calibrate(b.scanner, handle, &status), 0);
  EXPECT_LT(b.vt->Calibrate(b.scanner, handle, &status), 0);
  EXPECT_EQ(status, 11u);
  EXPECT_EQ(b.vt->Calibrate(b.scanner, handle, &status), 0);
  // Closed here because Scan opens the device again and gets its own handle.
  b.vt->Close(b.scanner, handle, &status);

  uint8_t params[TAVRO_SCANNER_PARAMETERS_SIZE];
  // At 100 dpi a pixel is 3/300 inch wide, so 30 x 20 pixels are 90 x 60 units.
  Params(params, 30 * 3, 20 * 3, TAVRO_MODE_COLOR, 8, 100);
  uint32_t width, height, bpl;
  std::string got = Scan(b, params, &width, &height, &bpl);
  // The announced height stays 20 although the page ends early, so a caller cannot rely on it for
  // the number of rows. What arrives is 12 * 90 = 1080 of the 1800 bytes.
  EXPECT_EQ(height, 20u);
  EXPECT_EQ(got, expected.substr(0, 12 * 90)) << "the page ends after 12 lines";
  std::string calls = readFile(dir + "calls.txt");
  // Searched for inside the log, because the calls made before the scan are listed first.
  EXPECT_NE(calls.find("Open\nLock\nGetCapabilities\nGetBufferInfo\nStartScan\nStartTransfer\nReadScanData\n"),
            std::string::npos);
  unsetenv("VARNIX_SIM_DESCRIPTION");
}

// A scan reads the image of the source it is made through: the adapter's
// negatives their own image (named beside the description), everything
// else the one "Image"; the profile file is named beside the description
// too. Without any image the adapter shows its own slides and negatives,
// the flatbed its test card.
TEST(SimScannerBundle, EachSourceServesItsImage) {
  std::string dir = makeTempDir("simsources");
  const std::string shared = MakeBmp(dir, "RGB", 30, 20, 100, "RGB");
  ASSERT_EQ(runCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                       "Image.new('RGB', (30, 20), (200, 100, 50)).save('" + dir + "neg.bmp', dpi=(100, 100))\""),
            0);
  writeFile(dir + "profile.txt", "VERSION\n4\n");
  // The text in keys is put into a Python dictionary after the last entry, so it must be empty or
  // start with a comma. Call this before a Bundle opens the device, which reads the description
  // named by the variable.
  auto describe = [&](const std::string& keys) {
    writeFile(dir + "desc.py", "import plistlib\nplistlib.dump({'Scanner': {'ModelNumber': 'SIMX', 'ScanModes': 7,"
                               " 'ColorDepths': [8, 16], 'GammaEntries': 256}, 'XPA': {'ModelNumber': 'XP1'}" + keys +
                               "}, open('" + dir + "desc.plist', 'wb'))\n");
    ASSERT_EQ(runCommand("cd / && /usr/bin/python3 '" + dir + "desc.py'"), 0);
    setenv("VARNIX_SIM_DESCRIPTION", (dir + "desc.plist").c_str(), 1);
  };
  auto scan = [](Bundle& b, uint16_t method, uint32_t w300, uint32_t h300, uint16_t res) {
    uint8_t params[TAVRO_SCANNER_PARAMETERS_SIZE];
    Params(params, w300, h300, TAVRO_MODE_COLOR, 8, res);
    // Must come after Params, which sets the whole record to 0.
    tavro_put_u16(params, TAVRO_SP_SCAN_METHOD, method);
    uint32_t width, height, bpl;
    return Scan(b, params, &width, &height, &bpl);
  };
  {
    describe(", 'Image': '" + dir + "RGB.bmp', 'XPANegativeImage': 'neg.bmp', 'SPF': {'File': 'profile.txt'}");
    Bundle b("ZQSimScanner.bundle");
    ASSERT_NE(b.vt, nullptr);
    std::string orange;
    // The colour (200, 100, 50) of neg.bmp in hex, repeated for its 600 pixels.
    for (int i = 0; i < 30 * 20; ++i) orange += "\xC8\x64\x32";
    // The negative is scanned twice with a positive in between, so one open bundle has to choose
    // the image anew for each scan. The expected strings are held by reference and outlive the
    // loop.
    const struct {
      uint16_t method;
      const std::string& expected;
    } scans[] = {{TAVRO_METHOD_FLATBED, shared}, {TAVRO_METHOD_XPA_NEGATIVE, orange},
                 {TAVRO_METHOD_XPA_POSITIVE, shared}, {TAVRO_METHOD_XPA_NEGATIVE, orange}, {TAVRO_METHOD_ADF, shared}};
    for (const auto& c : scans) EXPECT_EQ(scan(b, c.method, 90, 60, 100), c.expected) << c.method;
    auto* spf = static_cast<TavroInterface*>(b.table.entry[TAVRO_IF_SPF]);
    ASSERT_NE(spf, nullptr);
    uint32_t handle = 0, status = 0;
    ASSERT_EQ(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
    uint8_t info[TAVRO_SPF_INFO_SIZE];
    ASSERT_EQ(static_cast<const TavroSPFVtbl*>(spf->vtbl)->GetInfo(spf, handle, info, sizeof info, &status), 0);
    ASSERT_EQ(tavro_get_u32(info, TAVRO_SPF_SIZE), 10u);
    uint8_t text[10];
    ASSERT_EQ(static_cast<const TavroSPFVtbl*>(spf->vtbl)->ReadData(spf, handle, 10, text, &status), 0);
    // The text has no closing NUL, so the string is built from its length: 7 letters, a line feed,
    // a digit and a line feed make 10.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 10), "VERSION\n4\n");
    b.vt->Close(b.scanner, handle, &status);
  }
  {
    // The whole 4.5 x 9 inch adapter at 20 dpi: 90 x 180 pixels.
    describe("");
    Bundle b("ZQSimScanner.bundle");
    ASSERT_NE(b.vt, nullptr);
    // Cuts the 3 bytes of one pixel out of an image 90 pixels wide: pixel (23, 36) starts at (36 *
    // 90 + 23) * 3 = 9789.
    auto pixel = [](const std::string& img, int x, int y) { return img.substr((static_cast<std::size_t>(y) * 90 + x) * 3, 3); };
    const std::string slides = scan(b, TAVRO_METHOD_XPA_POSITIVE, 1350, 2700, 20);
    const std::string negatives = scan(b, TAVRO_METHOD_XPA_NEGATIVE, 1350, 2700, 20);
    const std::string card = scan(b, TAVRO_METHOD_FLATBED, 1350, 2700, 20);
    ASSERT_EQ(slides.size(), 90u * 180 * 3);
    ASSERT_EQ(negatives.size(), slides.size());
    EXPECT_EQ(pixel(slides, 0, 0), "\x03\x03\x03") << "the holder lets no light through";
    // The cast matters where char is signed, because bytes from 0x80 up would then compare as
    // negative.
    EXPECT_GT(static_cast<unsigned char>(pixel(slides, 23, 36)[0]), 40) << "the first slide's picture";
    EXPECT_EQ(pixel(negatives, 0, 0), "\x03\x03\x03");
    EXPECT_EQ(pixel(negatives, 29, 8), "\xDC\x87\x4B") << "the orange film base";
    // The length is given because a plain literal would end at its first NUL byte.
    EXPECT_EQ(pixel(card, 0, 0), std::string("\x00\x00\x20", 3)) << "the flatbed's test card";
  }
  unsetenv("VARNIX_SIM_DESCRIPTION");
}

// A description whose numbers no scanner could have fails the open with a
// message naming the field; so does an image the device cannot serve.
TEST(SimScannerBundle, NumbersNoScannerCouldHaveFailOpenNamingTheField) {
  const std::string dir = makeTempDir("simnumbers");
  MakeBmp(dir, "RGB", 30, 20, 100, "RGB");
  // A row of 90 bytes is padded to 92, so the whole file has 54 + 20 * 92 = 1894 bytes, and 1000
  // leave out the later rows.
  ASSERT_EQ(runCommand("head -c 1000 '" + dir + "RGB.bmp' >'" + dir + "short.bmp'"), 0);
  ASSERT_EQ(mkfifo((dir + "fifo.bmp").c_str(), 0600), 0);
  // The keys stand inside a double-quoted shell argument, so they use single quotes only. False is
  // stored as a boolean and must be refused as 0.
  struct Case {
    const char* keys;  // the description, as Python
    const char* says;
  } cases[] = {
      {"{'Scanner': {'MaxResolutionX': 0}}", "Scanner.MaxResolutionX: 0 cannot describe a scanner"},
      {"{'Scanner': {'MaxResolutionY': 0}}", "Scanner.MaxResolutionY: 0"},
      {"{'Scanner': {'OpticalResolution': 0}}", "Scanner.OpticalResolution: 0"},
      {"{'Scanner': {'MinResolution': False}}", "Scanner.MinResolution: 0"},
      {"{'Scanner': {'MaxWidth': 0, 'MaxHeight': 3300}}", "Scanner.MaxWidth: 0"},
      {"{'Scanner': {'MaxHeight': 0}}", "Scanner.MaxHeight: 0"},
      {"{'Scanner': {'MinResolution': 600, 'MaxResolutionX': 300}}",
       "Scanner.MinResolution: 600 cannot describe a scanner (above Scanner.MaxResolutionX, 300)"},
      {"{'Scanner': {'MinWidth': 100, 'MaxWidth': 99}}", "Scanner.MinWidth: 100"},
      {"{'Scanner': {'GammaEntries': 0}}", "Scanner.GammaEntries: 0 cannot describe a scanner"},
      {"{'Scanner': {'GammaEntries': 65537}}", "Scanner.GammaEntries: 65537"},
      {"{'Scanner': {'GammaMaxValue': 0}}", "Scanner.GammaMaxValue: 0"},
      {"{'Scanner': {'GammaBytes': 3}}", "Scanner.GammaBytes: 3 cannot describe a scanner (an entry takes 1 or 2 bytes)"},
      {"{'XPA': {'Present': 1, 'MaxResolutionX': 0}}", "XPA.MaxResolutionX: 0"},
      {"{'ADF': {'Present': 1, 'MaxHeight': 0}}", "ADF.MaxHeight: 0"},
      {"{'ResCCD': {'Flatbed': {'Discrete': [[300, 0, 1]]}}}", "ResCCD.Flatbed.Discrete: 300 x 0 dpi"},
      {"{'ResCCD': {'Flatbed': {'Continuous': [[300, 75, 75, 300, 1, 1]]}}}", "ResCCD.Flatbed.Continuous: 300-75"},
      {"{'TestCardDPI': 5}", "TestCardDPI: 5 is outside 10 to 4800 dpi"},
      {"{'TestCardDPI': 9600}", "TestCardDPI: 9600"},
      {"{'ProductID': -1}", "ProductID: -1 is no product id"},
      {"{'ProductID': 65536}", "ProductID: 65536"},
      {"{'Image': 7}", "Image: not a string"},
      {"{'Image': '/nonexistent/x.bmp'}", "Image: /nonexistent/x.bmp: No such file or directory"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The counter runs on through the second loop, so no description is written over an earlier
    // one.
    const std::string file = dir + "d" + std::to_string(n++) + ".plist";
    ASSERT_EQ(runCommand("/usr/bin/python3 -c \"import plistlib; plistlib.dump(" + std::string(c.keys) + ", open('" +
                         file + "', 'wb'))\""),
              0);
    ExpectOpenFails("ZQSimScanner.bundle", "VARNIX_SIM_DESCRIPTION", file, c.says);
  }
  // An image named by the description that the device cannot serve.
  for (const auto& [image, says] : {std::pair<std::string, const char*>{dir + "fifo.bmp", "not a regular file (a FIFO)"},
                                    {dir + "short.bmp", "file shorter than its pixel data"}}) {
    const std::string file = dir + "d" + std::to_string(n++) + ".plist";
    ASSERT_EQ(runCommand("/usr/bin/python3 -c \"import plistlib; plistlib.dump({'Image': '" + image + "'}, open('" +
                         file + "', 'wb'))\""),
              0);
    // The message leads from the description to the field and then to the image. The joined string
    // is a temporary that lives until the call returns, so its c_str may be passed.
    ExpectOpenFails("ZQSimScanner.bundle", "VARNIX_SIM_DESCRIPTION", file, (": Image: " + image + ": " + says).c_str());
  }
  // The numbers a scanner has are taken.
  const std::string good = dir + "good.plist";
  // These values lie right on the bounds: 65536 gamma entries and product id 0xFFFF are taken,
  // where 65537 and 65536 were refused, and a smallest resolution equal to the largest is allowed.
  ASSERT_EQ(runCommand("/usr/bin/python3 -c \"import plistlib; plistlib.dump({'Scanner': {'OpticalResolution': 10, "
                       "'MaxResolutionX': 10, 'MaxResolutionY': 10, 'MinResolution': 10, 'MaxWidth': 1, 'MinWidth': 1, "
                       "'GammaEntries': 65536, 'GammaBytes': 2}, 'TestCardDPI': 10, 'ProductID': 0xFFFF, 'Image': '" +
                       dir + "RGB.bmp'}, open('" + good + "', 'wb'))\""),
            0);
  setenv("VARNIX_SIM_DESCRIPTION", good.c_str(), 1);
  {
    Bundle b("ZQSimScanner.bundle");
    ASSERT_NE(b.vt, nullptr);
    uint32_t handle = 0, status = 0;
    EXPECT_EQ(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
    b.vt->Close(b.scanner, handle, &status);
  }
  unsetenv("VARNIX_SIM_DESCRIPTION");
}

TEST(SimScannerBundle, BadDescriptionFailsOpen) {
  std::string dir = makeTempDir("simbad");
  // A key that the scanner does not know is an error and is not skipped, so a misspelt name in a
  // description shows up at Open.
  writeFile(dir + "d.py", "import plistlib\nplistlib.dump({'Scanner': {'Bogus': 1}}, open('" + dir + "d.plist', 'wb'))\n");
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + dir + "d.py'"), 0);
  setenv("VARNIX_SIM_DESCRIPTION", (dir + "d.plist").c_str(), 1);
  Bundle b("ZQSimScanner.bundle");
  uint32_t handle = 0, status = 0;
  EXPECT_LT(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
  EXPECT_EQ(status, TAVRO_STATUS_NOT_FOUND);
  unsetenv("VARNIX_SIM_DESCRIPTION");
}

}  // namespace

namespace {

// The served file cut short while a scan reads it: the read that reaches
// the missing rows fails with an error instead of serving made-up rows.
TEST(BmpDeviceBundle, AFileCutShortDuringAScanFailsTheRead) {
  std::string dir = makeTempDir("cutbmp");
  // Larger than the device's read-ahead block, so rows are still to be read
  // from the file when it is cut.
  const int w = 400, h = 2000;
  MakeBmp(dir, "RGB", w, h, 150, "RGB");
  const std::string file = dir + "RGB.bmp";
  setenv("VARNIX_BMP_FILE", file.c_str(), 1);
  Bundle b("ZQBmpDevice.bundle");
  ASSERT_NE(b.vt, nullptr);
  uint32_t handle = 0, status = 0;
  ASSERT_EQ(b.vt->Open(b.scanner, L"dev", 1, &handle, &status), 0);
  uint8_t params[TAVRO_SCANNER_PARAMETERS_SIZE];
  Params(params, w, h, TAVRO_MODE_COLOR, 8, 150);
  tavro_put_u32(params, TAVRO_SP_SCAN_OPTIONS, TAVRO_OPT_PIXEL_COORDINATES);
  ASSERT_EQ(b.vt->StartScan(b.scanner, handle, params, &status), 0);
  ASSERT_EQ(b.vt->StartTransfer(b.scanner, handle, &status), 0);
  // Room for five rows of 1200 bytes, so each read moves on by five rows.
  std::string line(3 * w * 5, '\0');
  uint32_t got = 0;
  // One good read before the cut shows that the scan was running and that the later error comes
  // from the missing rows.
  ASSERT_EQ(b.vt->ReadScanData(b.scanner, handle, reinterpret_cast<uint8_t*>(line.data()),
                               static_cast<uint32_t>(line.size()), &got, &status), 0);
  EXPECT_EQ(got, line.size());
  // The file keeps its header and the bottom ten rows (stored first).
  const long stride = (3 * w + 3) & ~3;
  ASSERT_EQ(truncate(file.c_str(), 54 + 10 * stride), 0);
  int32_t hr = 0;
  testing::internal::CaptureStderr();
  // Rows read ahead before the cut may still be served, so the loop goes on until a read fails. It
  // is bounded by the 400 reads that the whole image would take.
  for (int i = 0; i < h / 5 && hr == 0 && status != TAVRO_STATUS_END_OF_PAGE; ++i)
    hr = b.vt->ReadScanData(b.scanner, handle, reinterpret_cast<uint8_t*>(line.data()),
                            static_cast<uint32_t>(line.size()), &got, &status);
  EXPECT_LT(hr, 0);
  EXPECT_EQ(status, TAVRO_STATUS_COMMUNICATION_FAILED);
  // The status word carries no reason: the device says it.
  const std::string said = testing::internal::GetCapturedStderr();
  // The row number is left out of the comparison, since it depends on how far the device had read
  // ahead.
  EXPECT_EQ(said.rfind("ZQBmpDevice: " + file + ": cut short while it was served (it no longer holds row ", 0), 0u)
      << said;
  b.vt->EndScan(b.scanner, handle, &status);
  b.vt->Close(b.scanner, handle, &status);
  unsetenv("VARNIX_BMP_FILE");
}

}  // namespace

// The scanner front end: its options, the direct scan and the host scan
// through the scan-control object from the pseudo device into files, and the
// bitmap-to-TIFF conversion, judged by libtiff's tiffinfo and ImageMagick.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"
#include "tools/scan/BmpToTiff.h"
#include "tools/scan/HostJob.h"
#include "tools/scan/SampleImage.h"
#include "tools/scan/ScanJob.h"
#include "tools/scan/ScanOptions.h"

namespace {

using vxscan::OutputFormat;
using vxscan::ScanOptions;

bool parse(std::initializer_list<const char*> args, ScanOptions* o, std::string* error) {
  std::vector<char*> argv{const_cast<char*>("varnix-scan")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  bool help = false;
  return vxscan::ParseScanOptions(static_cast<int>(argv.size()), argv.data(), o, error, &help);
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool haveTools() {
  return vxtest::runCommand("command -v tiffinfo identify compare > /dev/null 2>&1") == 0;
}

// How far an image's 8-bit samples are from a reference's, as ImageMagick
// reads both (optionally a crop of the reference, "WxH+X+Y").
struct Tone {
  bool read = false;
  int worst = 0;         // largest difference of one sample
  double mean = 0;       // mean absolute difference
  double newlyClipped = 0;  // share of samples at 0 or 255 that were not
};

std::string samples8(const std::string& path, const std::string& crop = "") {
  std::string raw;
  const std::string cut = crop.empty() ? "" : " -crop " + crop + " +repage";
  vxtest::runCommand("convert '" + path + "'" + cut + " -depth 8 rgb:- 2>/dev/null", &raw);
  return raw;
}

Tone toneAgainst(const std::string& reference, const std::string& image, const std::string& crop = "") {
  const std::string a = samples8(reference, crop), b = samples8(image);
  Tone t;
  if (a.empty() || a.size() != b.size()) return t;
  t.read = true;
  long long sum = 0, clipped = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    const int d = std::abs(x - y);
    t.worst = std::max(t.worst, d);
    sum += d;
    if ((y == 0 || y == 255) && y != x) ++clipped;
  }
  t.mean = static_cast<double>(sum) / static_cast<double>(a.size());
  t.newlyClipped = static_cast<double>(clipped) / static_cast<double>(a.size());
  return t;
}

// The engine path at the tool's defaults (no automatic exposure, no
// sharpening): every sample within 2 levels of the served one, on average
// within 3, and next to nothing newly clipped.
void expectServedTone(const std::string& reference, const std::string& image, const std::string& crop = "") {
  const Tone t = toneAgainst(reference, image, crop);
  ASSERT_TRUE(t.read) << image << " and " << reference << " do not compare";
  EXPECT_LE(t.worst, 2) << image;
  EXPECT_LE(t.mean, 3.0) << image;
  EXPECT_LE(t.newlyClipped, 0.001) << image;
}

// Of the 16-bit samples of `path`, how many are no 8-bit value widened.
long long notWidened(const std::string& path, long long* total) {
  std::string raw;
  vxtest::runCommand("convert '" + path + "' -depth 16 rgb:- 2>/dev/null", &raw);
  *total = static_cast<long long>(raw.size() / 2);
  long long n = 0;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    const unsigned v = static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
    if (v % 257 != 0) ++n;
  }
  return n;
}

// Files in `dir` other than the listed ones (no partial file may be left).
int strayFiles(const std::string& dir) {
  return vxtest::runCommand("test -z \"$(ls -A '" + dir + "' | grep -v -e '^in.bmp$' -e '^out' -e '^ro$' -e '^info.txt$')\"");
}

TEST(ScanOptions, ValuesAndRefusals) {
  struct Case {
    std::initializer_list<const char*> args;
    bool ok;
  } cases[] = {
      {{}, true},
      {{"-o", "x.bmp"}, true},
      {{"-o", "x.tif", "-f", "tiff-lzw", "-d", "16", "-r", "600", "-a", "0,0,8.5,11"}, true},
      {{"-d", "12"}, false},
      {{"-f", "jpeg"}, false},
      {{"-r", "5"}, false},
      {{"-r", "300dpi"}, false},
      {{"-a", "1,2,3"}, false},
      {{"-a", "1,2,0,4"}, false},
      {{"-a", "-1,2,3,4"}, false},
      {{"-o", "x.bmp", "-d", "16"}, false},
      {{"-o"}, false},
      {{"--bogus"}, false},
      {{"extra"}, false},
      {{"--direct"}, true},
      {{"-o", "x.tif", "--preview", "p.png"}, true},
      {{"--direct", "--preview", "p.png"}, false},
      {{"-o", "x.bmp", "--preview", "x.bmp"}, false},
      {{"--preview", ""}, false},
      // Numbers are plain decimals: no white space on either side, no sign,
      // exponent or other base.
      {{"-r", " 150"}, false},
      {{"-r", "150 "}, false},
      {{"-r", "+150"}, false},
      {{"-r", "0150"}, true},
      {{"-d", " 8"}, false},
      {{"-d", "16\n"}, false},
      {{"-a", " 1,1,1,1"}, false},
      {{"-a", "1,1,1,1 "}, false},
      {{"-a", "1, 1,1,1"}, false},
      {{"-a", "1,1,1e0,1"}, false},
      {{"-a", "0x1,1,1,1"}, false},
      {{"-a", "1,1,inf,1"}, false},
      {{"-a", ".5,1.,1.25,0.5"}, true},
  };
  for (const Case& c : cases) {
    ScanOptions o;
    std::string error;
    EXPECT_EQ(parse(c.args, &o, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  ScanOptions o;
  std::string error;
  ASSERT_TRUE(parse({"-o", "scan.BMP"}, &o, &error));
  EXPECT_EQ(o.format, OutputFormat::Bmp);
  ASSERT_TRUE(parse({"-o", "x.tif", "-f", "lzw", "-a", "0.5,1,2,3"}, &o, &error));
  EXPECT_EQ(o.format, OutputFormat::TiffLzw);
  EXPECT_DOUBLE_EQ(o.area[0], 0.5);
  EXPECT_DOUBLE_EQ(o.area[3], 3.0);
  EXPECT_FALSE(o.direct);
  ASSERT_TRUE(parse({"--direct"}, &o, &error));
  EXPECT_TRUE(o.direct);
}

TEST(ScanOptions, PreviewBesideTheOutput) {
  struct Case {
    const char* output;
    const char* preview;  // given with --preview, or null
    const char* expected;
  } cases[] = {{"scan.tif", nullptr, "scan.preview.png"},
               {"out/photo.scan.bmp", nullptr, "out/photo.scan.preview.png"},
               {"dir.v2/scan", nullptr, "dir.v2/scan.preview.png"},
               {".hidden", nullptr, ".hidden.preview.png"},
               {"scan.tif", "look.png", "look.png"}};
  for (const Case& c : cases) {
    ScanOptions o;
    o.output = c.output;
    if (c.preview) o.preview = c.preview;
    EXPECT_EQ(vxscan::PreviewPath(o), c.expected) << c.output;
  }
}

// The direct scan: the served pixels, exactly.
class ScanJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this process the bundles are not beside the program.
    setenv("VARNIX_BUNDLE_PATH", VX_SCAN_BUNDLE_ROOT, 0);
    dir_ = vxtest::makeTempDir("scanjob");
    input_ = dir_ + "in.bmp";
    std::string error;
    ASSERT_TRUE(vxscan::WriteSampleBmp(input_, 100, 2.0, 1.5, &error)) << error;
  }
  ScanOptions options(const std::string& out) {
    ScanOptions o;
    o.input = input_;
    o.output = dir_ + out;
    o.quiet = true;
    o.wholeBed = true;  // one file of the whole bed unless a case marks an area
    return o;
  }
  std::string dir_, input_;
};

TEST_F(ScanJob, FilesMatchTheServedImage) {
  struct Case {
    const char* name;
    OutputFormat format;
    int depth;
    const char* compression;  // as tiffinfo prints it; null for a bitmap
  } cases[] = {{"out.tif", OutputFormat::Tiff, 8, "None"},
               {"out-lzw.tif", OutputFormat::TiffLzw, 8, "LZW"},
               {"out16.tif", OutputFormat::Tiff, 16, "None"},
               {"out.bmp", OutputFormat::Bmp, 8, nullptr}};
  for (const Case& c : cases) {
    ScanOptions o = options(c.name);
    o.format = c.format;
    o.depth = c.depth;
    vxscan::ScanReport report;
    std::string error;
    ASSERT_TRUE(vxscan::RunScan(o, &report, &error)) << c.name << ": " << error;
    EXPECT_EQ(report.width, 200);
    EXPECT_EQ(report.height, 150);
    EXPECT_EQ(report.resolution, 100);
    if (c.compression) {
      std::string info;
      ASSERT_EQ(vxtest::runCommand("tiffinfo '" + o.output + "' > '" + dir_ + "info.txt' 2>&1"), 0) << c.name;
      info = vxtest::readFile(dir_ + "info.txt");
      EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info;
      EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.depth)), std::string::npos) << info;
    }
    // ImageMagick compares at its own quantum: an 8-bit value v and its
    // 16-bit form v × 257 are the same colour.
    EXPECT_EQ(vxtest::runCommand("compare -metric AE '" + input_ + "' '" + o.output + "' null: 2>/dev/null"), 0)
        << c.name << " differs from the served image";
  }
  EXPECT_EQ(strayFiles(dir_), 0);
}

TEST_F(ScanJob, AreaAndResolution) {
  ScanOptions o = options("out-area.tif");
  o.areaGiven = true;
  o.area[0] = 0.5;
  o.area[1] = 0.25;
  o.area[2] = 1.0;
  o.area[3] = 2.0;  // runs past the bed's bottom: clipped
  o.resolution = 50;
  vxscan::ScanReport report;
  std::string error;
  ASSERT_TRUE(vxscan::RunScan(o, &report, &error)) << error;
  // 1.25 inch left on the bed at 50 dpi: 62.5 pixels, the nearest 63.
  EXPECT_EQ(report.width, 50);
  EXPECT_EQ(report.height, 63);
  EXPECT_EQ(vxtest::runCommand("identify '" + o.output + "' | grep -q ' 50x63 '"), 0);

  ScanOptions outside = options("out-none.tif");
  outside.areaGiven = true;
  outside.area[0] = 5;
  outside.area[1] = 0;
  outside.area[2] = outside.area[3] = 1;
  EXPECT_FALSE(vxscan::RunScan(outside, &report, &error));
  EXPECT_NE(error.find("outside the bed"), std::string::npos) << error;
  EXPECT_FALSE(exists(outside.output));
}

TEST_F(ScanJob, FailuresLeaveNothingBehind) {
  std::string error;
  vxscan::ScanReport report;
  struct Bad {
    const char* content;
    const char* message;
  } bad[] = {{"hello", "not a Windows bitmap"}, {nullptr, "cut short"}};
  for (const Bad& b : bad) {
    const std::string path = dir_ + "broken.bmp";
    if (b.content) {
      vxtest::writeFile(path, b.content);
    } else {
      const std::string whole = vxtest::readFile(input_);
      vxtest::writeFile(path, whole.substr(0, whole.size() / 2));
    }
    ScanOptions o = options("out-bad.tif");
    o.input = path;
    EXPECT_FALSE(vxscan::RunScan(o, &report, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_FALSE(exists(o.output));
    unlink(path.c_str());
  }

  // An unwritable folder: a clear error, nothing half-written.
  ASSERT_EQ(vxtest::runCommand("mkdir -p '" + dir_ + "ro' && chmod 500 '" + dir_ + "ro'"), 0);
  ScanOptions o = options("ro/out.tif");
  if (access((dir_ + "ro").c_str(), W_OK) != 0) {  // root may write anyway
    EXPECT_FALSE(vxscan::RunScan(o, &report, &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  }
  vxtest::runCommand("chmod 700 '" + dir_ + "ro'");

  // An existing output is replaced whole.
  ScanOptions again = options("out-again.tif");
  vxtest::writeFile(again.output, "old contents");
  ASSERT_TRUE(vxscan::RunScan(again, &report, &error)) << error;
  EXPECT_EQ(vxtest::runCommand("tiffinfo '" + again.output + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(strayFiles(dir_), 0);
}

// The program scans the whole sample bed the build made through the
// scan-control object; --direct gives the served pixels exactly.
TEST(ScanProgram, ScansTheBuiltSample) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo or ImageMagick missing";
  const std::string dir = vxtest::makeTempDir("scanprogram");
  const std::string out = dir + "scan.tif";
  const std::string log = dir + "log.txt";
  ASSERT_EQ(vxtest::runCommand(std::string(VX_SCAN_PROGRAM) + " -q --whole-bed -o '" + out + "' > '" + log + "' 2>&1"),
            0)
      << vxtest::readFile(log);
  const std::string printed = vxtest::readFile(log);
  EXPECT_NE(printed.find("1275 x 1650 pixels, 8-bit RGB, 150 dpi, TIFF"), std::string::npos) << printed;
  EXPECT_NE(printed.find("preview: " + dir + "scan.preview.png"), std::string::npos) << printed;
  std::string info;
  EXPECT_EQ(vxtest::runCommand("identify -format '%m %w %h\\n' '" + out + "' '" + dir + "scan.preview.png'", &info), 0);
  EXPECT_EQ(info.substr(0, 14), "TIFF 1275 1650") << info;
  EXPECT_NE(info.find("PNG "), std::string::npos) << info;

  const std::string direct = dir + "direct.tif";
  ASSERT_EQ(vxtest::runCommand(std::string(VX_SCAN_PROGRAM) + " -q --direct -o '" + direct + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(vxtest::runCommand("compare -metric AE '" VX_SCAN_SAMPLE_FILE "' '" + direct + "' null: 2>/dev/null"), 0);
  EXPECT_FALSE(exists(dir + "direct.preview.png"));
  // The engine path keeps the tone of what it scanned.
  expectServedTone(direct, out);
  EXPECT_NE(vxtest::runCommand(std::string(VX_SCAN_PROGRAM) + " -d 12 > /dev/null 2>&1"), 0);
}

// The image the job adds for the area is made with the scan's type and
// resolution: no setting is put on it afterwards, when each put would make
// the engine render its preview pictures again and the job wait for them;
// and it is added while the engine shows no images, so that the add waits
// for no render. The engine's interface log (switched on by the engine's
// preferences) tells what was put when.
TEST(ScanProgram, TheAddedImageIsMadeWithTheScanSettings) {
  const std::string dir = vxtest::makeTempDir("addedsettings");
  ASSERT_EQ(vxtest::runCommand("printf '%s' '<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                               "<key>LogEnable</key><integer>1</integer><key>LogLevel</key><integer>3</integer>"
                               "<key>Interface</key><integer>1</integer></dict></plist>' > '" +
                               dir + "prefs.plist' && mkdir '" + dir + "tmp'"),
            0);
  struct Case {
    const char* options;
    const char* type;  // the type the added image must have been made with
  } cases[] = {{" -r 100", "0"}, {" -r 120 -m gray", "5"}};
  for (const Case& c : cases) {
    const std::string log = dir + "tmp/VarnixExpressLog/Interface.txt";
    std::string printed;
    ASSERT_EQ(vxtest::runCommand("rm -f '" + log + "'; VARNIX_PREFS='" + dir + "prefs.plist' VARNIX_TMPDIR='" + dir +
                                     "tmp' " + VX_SCAN_PROGRAM + c.options + " -q -a 0,0,2,2 -o '" + dir +
                                     "out.tif' 2>&1",
                                 &printed),
              0)
        << c.options << ": " << printed;
    const std::string text = vxtest::readFile(log);
    const std::size_t added = text.find("AddImage ");
    const std::size_t saved = text.find("tFinalFileName", added);
    ASSERT_NE(added, std::string::npos) << c.options << ": " << text;
    ASSERT_NE(saved, std::string::npos) << c.options << ": " << text;
    const std::string before = text.substr(0, added), after = text.substr(added, saved - added);
    EXPECT_NE(before.find("PutProp  DefLong 25 tFinalResolution"), std::string::npos) << c.options << ": " << before;
    EXPECT_NE(before.rfind(std::string("PutProp  DefLong  1 tImageType                     ") + c.type + "\n"),
              std::string::npos)
        << c.options << ": " << before;
    EXPECT_EQ(after.find("PutProp  Long     1 tImageType"), std::string::npos) << c.options << ": " << after;
    EXPECT_EQ(after.find("PutProp  Long    25 tFinalResolution"), std::string::npos) << c.options << ": " << after;
    // It is added while the engine shows no images, and they are shown again
    // before the final scan.
    const std::size_t hidden = before.rfind("PutProp  Enable  59 tUserInterface                 0");
    const std::size_t shown = after.find("PutProp  Enable  59 tUserInterface                 1");
    EXPECT_NE(hidden, std::string::npos) << c.options << ": " << before;
    EXPECT_NE(shown, std::string::npos) << c.options << ": " << after;
  }
}

// A bundle root that others may write to is not used, and the error says so.
TEST(ScanProgram, RefusedRootIsNamedInTheError) {
  const std::string dir = vxtest::makeTempDir("openroot");
  ASSERT_EQ(vxtest::runCommand("cp -r '" VX_SCAN_BUNDLE_ROOT "' '" + dir + "root' && chmod 0777 '" + dir + "root'"), 0);
  for (const char* mode : {"", " --direct"}) {
    std::string printed;
    EXPECT_NE(vxtest::runCommand("VARNIX_BUNDLE_PATH='" + dir + "root' " + VX_SCAN_PROGRAM + mode + " -q -o '" + dir +
                                     "out.tif' 2>&1", &printed), 0) << mode;
    EXPECT_NE(printed.find(dir + "root is group- or world-writable (mode 0777)"), std::string::npos) << printed;
    EXPECT_FALSE(exists(dir + "out.tif")) << mode;
  }
}

// The host scan: preview and final scan through the scan-control object.
class HostScan : public ScanJob {};

TEST_F(HostScan, FilesOfTheAreaAtTheResolution) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo or ImageMagick missing";
  struct Case {
    const char* name;
    OutputFormat format;
    int depth;
    bool area;       // 0.5, 0.25 inch in, 1 inch square; else the whole bed
    int resolution;  // 0: the device's own (the bitmap's 100 dpi)
    int width, height;
    const char* compression;  // as tiffinfo prints it; null for a bitmap
  } cases[] = {{"out-host.tif", OutputFormat::Tiff, 8, false, 0, 200, 150, "None"},
               {"out-host.bmp", OutputFormat::Bmp, 8, false, 0, 200, 150, nullptr},
               {"out-host16.tif", OutputFormat::TiffLzw, 16, true, 50, 50, 50, "LZW"},
               {"out-host-area.tif", OutputFormat::Tiff, 16, true, 0, 100, 100, "None"}};
  for (const Case& c : cases) {
    ScanOptions o = options(c.name);
    o.format = c.format;
    o.depth = c.depth;
    o.resolution = c.resolution;
    if (c.area) {
      o.wholeBed = false;
      o.areaGiven = true;
      o.area[0] = 0.5;
      o.area[1] = 0.25;
      o.area[2] = o.area[3] = 1.0;
    }
    vxscan::ScanReport report;
    std::string error;
    ASSERT_TRUE(vxscan::RunHostScan(o, &report, &error)) << c.name << ": " << error;
    EXPECT_EQ(report.width, c.width) << c.name;
    EXPECT_EQ(report.height, c.height) << c.name;
    EXPECT_EQ(report.samples, 3) << c.name;
    EXPECT_EQ(report.resolution, c.resolution ? c.resolution : 100) << c.name;
    EXPECT_EQ(report.preview, vxscan::PreviewPath(o));
    std::string info;
    if (c.compression) {
      ASSERT_EQ(vxtest::runCommand("tiffinfo '" + o.output + "' 2>&1", &info), 0) << c.name;
      EXPECT_NE(info.find("Image Width: " + std::to_string(c.width) + " Image Length: " + std::to_string(c.height)),
                std::string::npos)
          << info;
      EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info;
      EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.depth)), std::string::npos) << info;
    } else {
      ASSERT_EQ(vxtest::runCommand("identify -format '%m %w %h' '" + o.output + "'", &info), 0) << c.name;
      EXPECT_EQ(info, "BMP3 " + std::to_string(c.width) + " " + std::to_string(c.height));
    }
    ASSERT_EQ(vxtest::runCommand("identify -format '%m' '" + report.preview + "'", &info), 0) << report.preview;
    EXPECT_EQ(info, "PNG");
  }
  // The TIFF carries exactly the pixels the engine saved.
  EXPECT_EQ(
      vxtest::runCommand("compare -metric AE '" + dir_ + "out-host.bmp' '" + dir_ + "out-host.tif' null: 2>/dev/null"),
      0);
  // Both keep the served pixels' tone, the whole bed and the area alike
  // (0.5, 0.25 inch at the bitmap's 100 dpi).
  expectServedTone(input_, dir_ + "out-host.bmp");
  expectServedTone(input_, dir_ + "out-host.tif");
  expectServedTone(input_, dir_ + "out-host-area.tif", "100x100+50+25");
  // 16-bit output holds the engine's 16-bit samples: scaled to 50 dpi, most
  // are no 8-bit value widened (an 8-bit save would make every one so).
  long long total = 0;
  const long long deep = notWidened(dir_ + "out-host16.tif", &total);
  EXPECT_EQ(total, 50 * 50 * 3);
  EXPECT_GT(deep, total / 4);
  EXPECT_EQ(strayFiles(dir_), 0);
}

// The TIFF is converted while the engine saves its bitmap: it holds the very
// bytes of that bitmap converted once saved, in every mode and depth, at
// odd resolutions and areas, and over several of the save's write blocks.
TEST_F(HostScan, TiffHoldsTheBytesOfItsBitmapConverted) {
  const std::string input = dir_ + "in600.bmp";
  std::string error;
  ASSERT_TRUE(vxscan::WriteSampleBmp(input, 600, 2.0, 1.5, &error)) << error;
  struct Case {
    vxscan::ScanMode mode;
    int depth;
    bool lzw;
    int resolution;  // 0: the bitmap's 600 dpi
    bool area;       // 0.33, 0.21 inch in, 1.1 x 0.77 inch
  } cases[] = {{vxscan::ScanMode::Color, 8, false, 0, false},    {vxscan::ScanMode::Color, 8, true, 1200, false},
               {vxscan::ScanMode::Color, 16, false, 0, false},   {vxscan::ScanMode::Color, 16, true, 487, true},
               {vxscan::ScanMode::Gray, 8, false, 333, false},   {vxscan::ScanMode::Gray, 16, false, 0, true},
               {vxscan::ScanMode::Lineart, 8, true, 0, false},   {vxscan::ScanMode::Color, 8, false, 97, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    const std::string name = "out-bytes" + std::to_string(n++);
    ScanOptions o = options(name + ".bmp");
    o.input = input;
    o.mode = c.mode;
    o.depth = c.depth;
    o.resolution = c.resolution;
    if (c.area) {
      o.areaGiven = true;
      o.area[0] = 0.33;
      o.area[1] = 0.21;
      o.area[2] = 1.1;
      o.area[3] = 0.77;
    }
    o.format = OutputFormat::Bmp;
    vxscan::ScanReport report;
    ASSERT_TRUE(vxscan::RunHostScan(o, &report, &error)) << error;
    const std::string bmp = o.output;
    o.output = dir_ + name + ".tif";
    o.format = c.lzw ? OutputFormat::TiffLzw : OutputFormat::Tiff;
    ASSERT_TRUE(vxscan::RunHostScan(o, &report, &error)) << error;
    const std::string reference = dir_ + name + "-ref.tif";
    ASSERT_TRUE(vxscan::ConvertBmpToTiff(bmp, reference, {c.lzw, c.depth, c.mode != vxscan::ScanMode::Color}, nullptr, &error)) << error;
    const std::string made = vxtest::readFile(o.output);
    EXPECT_GT(made.size(), 1000u);
    EXPECT_TRUE(made == vxtest::readFile(reference)) << o.output << " differs from " << reference;
  }
  unlink(input.c_str());
  EXPECT_EQ(strayFiles(dir_), 0);
}

TEST_F(HostScan, FailuresLeaveNothingBehind) {
  struct Bad {
    const char* output;
    double left;  // of a 1-inch square area; negative: the whole bed
    const char* message;
  } bad[] = {{"out-outside.tif", 5.0, "outside the bed"},
             {"out-outside.bmp", 2.5, "outside the bed"},
             {"missing/out.tif", -1, "cannot create"},
             {"missing/out.bmp", -1, "cannot create"}};
  for (const Bad& b : bad) {
    ScanOptions o = options(b.output);
    if (b.left >= 0) {
      o.areaGiven = true;
      o.area[0] = b.left;
      o.area[2] = o.area[3] = 1.0;
    }
    if (!std::string(b.output).ends_with(".tif")) o.format = OutputFormat::Bmp;
    vxscan::ScanReport report;
    std::string error;
    EXPECT_FALSE(vxscan::RunHostScan(o, &report, &error)) << b.output;
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_FALSE(exists(o.output)) << b.output;
    EXPECT_FALSE(exists(vxscan::PreviewPath(o))) << b.output;
  }
  ScanOptions o = options("out-bad.tif");
  o.input = dir_ + "absent.bmp";
  vxscan::ScanReport report;
  std::string error;
  EXPECT_FALSE(vxscan::RunHostScan(o, &report, &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  EXPECT_EQ(strayFiles(dir_), 0);
}

// Bitmaps of every layout the engine may save become TIFFs of the same
// pixels; broken ones give a clear error and no file.
TEST(BmpToTiff, SamePixelsEveryLayout) {
  if (!haveTools()) GTEST_SKIP() << "tiffinfo or ImageMagick missing";
  const std::string dir = vxtest::makeTempDir("bmptotiff");
  // An odd width, so that rows carry padding.
  ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                               "im = Image.new('RGB', (33, 21))\n"
                               "im.putdata([(x * 7 % 256, y * 11 % 256, (x * y) % 256)\n"
                               "            for y in range(21) for x in range(33)])\n"
                               "im.save('" + dir + "rgb.bmp')\n"
                               "im.convert('L').save('" + dir + "grey.bmp')\n"
                               "im.quantize(16).save('" + dir + "palette.bmp')\n"
                               "im.transpose(Image.FLIP_TOP_BOTTOM).save('" + dir + "topdown.bmp')\"") ,
            0);
  // A top-down file: the same rows stored top row first (negative height).
  std::string topdown = vxtest::readFile(dir + "topdown.bmp");
  ASSERT_GT(topdown.size(), 54u);
  const std::int32_t negative = -21;
  std::memcpy(topdown.data() + 22, &negative, 4);
  vxtest::writeFile(dir + "topdown.bmp", topdown);
  struct Case {
    const char* bmp;
    bool lzw;
    int depth;
    int samples;
  } cases[] = {{"rgb.bmp", false, 8, 3},  {"rgb.bmp", true, 16, 3},     {"grey.bmp", false, 8, 1},
               {"grey.bmp", true, 16, 1}, {"palette.bmp", true, 8, 3}, {"topdown.bmp", false, 8, 3}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = dir + "out" + std::to_string(n++) + ".tif";
    vxscan::BmpLayout layout;
    std::string error;
    ASSERT_TRUE(vxscan::ConvertBmpToTiff(dir + c.bmp, out, {c.lzw, c.depth}, &layout, &error)) << c.bmp << ": " << error;
    EXPECT_EQ(layout.width, 33);
    EXPECT_EQ(layout.height, 21);
    EXPECT_EQ(layout.samples(), c.samples) << c.bmp;
    std::string info;
    ASSERT_EQ(vxtest::runCommand("tiffinfo '" + out + "' 2>&1", &info), 0);
    EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.depth)), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(c.samples)), std::string::npos) << info;
    const std::string reference = c.bmp == std::string("topdown.bmp") ? "rgb.bmp" : c.bmp;
    EXPECT_EQ(vxtest::runCommand("compare -metric AE '" + dir + reference + "' '" + out + "' null: 2>/dev/null"), 0)
        << c.bmp << " -> " << out;
  }

  const std::string whole = vxtest::readFile(dir + "rgb.bmp");
  struct Broken {
    std::string bytes;
    const char* message;
  } broken[] = {{"BM not really", "not a Windows bitmap"}, {whole.substr(0, whole.size() - 40), "cut short"}};
  for (const Broken& b : broken) {
    vxtest::writeFile(dir + "broken.bmp", b.bytes);
    std::string error;
    EXPECT_FALSE(vxscan::ConvertBmpToTiff(dir + "broken.bmp", dir + "broken.tif", {false, 8}, nullptr, &error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
    EXPECT_FALSE(exists(dir + "broken.tif"));
  }
  EXPECT_EQ(vxtest::runCommand("ls -A '" + dir + "' | grep -q partial"), 1);
}

}  // namespace

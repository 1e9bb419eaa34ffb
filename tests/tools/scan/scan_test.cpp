// The scanner front end: its options, and scans from the pseudo device into
// files judged by libtiff's tiffinfo and ImageMagick.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/TestEnv.h"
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
}

class ScanJob : public ::testing::Test {
 protected:
  void SetUp() override {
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
  EXPECT_EQ(report.width, 50);
  EXPECT_EQ(report.height, 62);
  EXPECT_EQ(vxtest::runCommand("identify '" + o.output + "' | grep -q ' 50x62 '"), 0);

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

// The README's main job: the program scans the sample the build made.
TEST(ScanProgram, ScansTheBuiltSample) {
  const std::string dir = vxtest::makeTempDir("scanprogram");
  const std::string out = dir + "scan.tif";
  ASSERT_EQ(vxtest::runCommand(std::string(VX_SCAN_PROGRAM) + " -q -o '" + out + "' > '" + dir + "log.txt' 2>&1"), 0)
      << vxtest::readFile(dir + "log.txt");
  EXPECT_EQ(vxtest::runCommand("tiffinfo '" + out + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(vxtest::runCommand("compare -metric AE '" VX_SCAN_SAMPLE_FILE "' '" + out + "' null: 2>/dev/null"), 0);
  EXPECT_NE(vxtest::runCommand(std::string(VX_SCAN_PROGRAM) + " -d 12 > /dev/null 2>&1"), 0);
}

}  // namespace

// varnix-scan follows the conventions of the usual scanner tools, driven as
// a script drives it: the device list and choice, the scan modes, the image
// streamed to standard output, the version and the exit codes in --help.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

const std::string kScan = VX_SCAN_PROGRAM;

// Runs varnix-scan with `args` in a shell; its status, and what it wrote to
// standard output and standard error (kept apart).
struct Outcome {
  int status = -1;
  std::string out, err;
};
Outcome run(const std::string& dir, const std::string& args, const std::string& env = "") {
  Outcome r;
  const std::string err = dir + "stderr.txt";
  r.status = vxtest::runCommand(env + " " + kScan + " " + args + " 2>'" + err + "'", &r.out);
  r.err = vxtest::readFile(err);
  return r;
}

std::string identify(const std::string& path, const char* format) {
  std::string text;
  vxtest::runCommand("identify -format '" + std::string(format) + "' '" + path + "' 2>&1", &text);
  return text;
}

class ScanConventions : public ::testing::Test {
 protected:
  void SetUp() override { dir = vxtest::makeTempDir("conventions"); }
  std::string dir;
};

TEST_F(ScanConventions, DevicesAreListedAndChosen) {
  Outcome r = run(dir, "-L");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ffff\tZQ Lumora BMP Driver\tconnected\n"), std::string::npos) << r.out;
  EXPECT_EQ(run(dir, "--list-devices").out, r.out);

  // The pseudo device by its id, in any spelling, is the default device.
  for (const char* id : {"ffff", "0xFFFF", "FfFf"}) {
    r = run(dir, std::string("-q --whole-bed -r 50 --device ") + id + " -o '" + dir + "chosen.bmp'");
    EXPECT_EQ(r.status, 0) << id << ": " << r.err;
  }
  EXPECT_EQ(identify(dir + "chosen.bmp", "%w %h"), "425 550");
  // The simulated scanner, through the same engine road, once the bus
  // access reports it attached.
  r = run(dir, "-q --whole-bed -r 50 --device 2505 -o '" + dir + "simulated.tif'", "VARNIX_ATTACHED_PIDS=0x2505");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(identify(dir + "simulated.tif", "%m"), "TIFF");

  struct Refusal {
    const char* args;
    const char* env;
    int status;
    const char* says;
  } refusals[] = {
      {"--device 1234 -o x.tif", "", 2, "--device 1234 names no installed scanner"},
      {"--device zz -o x.tif", "", 2, "names no installed scanner"},
      {"-L", "VARNIX_BUNDLE_PATH=/nonexistent", 1, "no scanners are installed"},
      {"--device 2505 -i x.bmp -o x.tif", "VARNIX_ATTACHED_PIDS=0x2505", 2, "read the pseudo device only"},
      {"--device 2505 --direct -o x.tif", "VARNIX_ATTACHED_PIDS=0x2505", 2, "read the pseudo device only"},
      {"--device 2505 -o x.tif", "", 1, "--device 2505: ZQ Lumora Simulated Scanner is not connected"},
  };
  for (const Refusal& c : refusals) {
    r = run(dir, c.args, c.env);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
}

TEST_F(ScanConventions, ModesGiveTheirImageKinds) {
  // A grey scan is one grey sample a pixel at every depth, and the summary
  // says what the file holds.
  struct Case {
    const char* mode;
    const char* depth;
    const char* file;
    const char* kind;     // ImageMagick's colour space and depth
    const char* samples;  // tiffinfo's samples per pixel; null for a bitmap
    const char* summary;
  } cases[] = {
      {"color", "8", "c.tif", "sRGB 8", "3", "8-bit RGB"},
      {"color", "16", "c16.tif", "sRGB 16", "3", "16-bit RGB"},
      {"gray", "8", "g.tif", "Gray 8", "1", "8-bit grey"},
      {"gray", "16", "g16.tif", "Gray 16", "1", "16-bit grey"},
      {"lineart", "8", "l.tif", "Gray 8", "1", "8-bit line art"},
      {"lineart", "8", "l.bmp", "sRGB 1", nullptr, "1-bit line art"},  // a two-colour palette
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.depth + " " + c.file);
    const std::string out = dir + c.file;
    const Outcome r =
        run(dir, std::string("-q --whole-bed -r 50 --mode ") + c.mode + " -d " + c.depth + " -o '" + out + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(identify(out, "%[colorspace] %z"), c.kind);
    EXPECT_NE(r.out.find(std::string(", ") + c.summary + ", "), std::string::npos) << r.out;
    if (!c.samples) continue;
    std::string info;
    ASSERT_EQ(vxtest::runCommand("tiffinfo '" + out + "' 2>&1", &info), 0) << info;
    const std::string samples = c.samples;
    EXPECT_NE(info.find("Samples/Pixel: " + samples + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Bits/Sample: ") + c.depth + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find(samples == "1" ? "min-is-black" : "RGB color"), std::string::npos) << info;
  }
  // Line art holds black and white only.
  EXPECT_EQ(identify(dir + "l.tif", "%k"), "2");

  Outcome r = run(dir, "--mode sepia -o x.tif");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown mode \"sepia\""), std::string::npos) << r.err;
  r = run(dir, "--mode lineart -d 16 -o x.tif");
  EXPECT_EQ(r.status, 2) << r.err;
}

TEST_F(ScanConventions, TheImageStreamsToStandardOutput) {
  for (const char* format : {"tiff", "bmp"}) {
    const std::string out = dir + "streamed." + format;
    const Outcome r = run(dir, std::string("-r 50 -f ") + format + " -o - >'" + out + "'");
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
    // Standard output holds the image alone; the summary is on standard error.
    EXPECT_EQ(identify(out, "%m %w %h"), std::string(format[0] == 't' ? "TIFF" : "BMP3") + " 425 550");
    EXPECT_NE(r.err.find("-> -: 425 x 550 pixels"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("preview:"), std::string::npos) << "no preview unless asked for";
  }
  std::string tiffinfo;
  ASSERT_EQ(vxtest::runCommand("tiffinfo '" + dir + "streamed.tiff'", &tiffinfo), 0);
  EXPECT_NE(tiffinfo.find("Image Width: 425 Image Length: 550"), std::string::npos) << tiffinfo;
  // No file named "-" and nothing left in the folder but what was asked for.
  std::string listing;
  vxtest::runCommand("ls -A '" + dir + "'", &listing);
  EXPECT_EQ(listing, "stderr.txt\nstreamed.bmp\nstreamed.tiff\n");

  // A terminal as standard output is refused (script gives the tool one).
  std::string shown;
  const int status =
      vxtest::runCommand("script -qec '" + kScan + " -r 50 -o -' /dev/null </dev/null 2>&1", &shown);
  EXPECT_EQ(status, 2) << shown;
  EXPECT_NE(shown.find("would write the image to a terminal"), std::string::npos) << shown;
}

TEST_F(ScanConventions, VersionAndHelp) {
  Outcome r = run(dir, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "varnix-scan (VarnixScan) " VX_PROJECT_VERSION "\n");
  EXPECT_EQ(run(dir, "-V").out, r.out);
  r = run(dir, "--help");
  EXPECT_EQ(r.status, 0);
  for (const char* says : {"Exit status:", "0 the scan", "1 it failed", "2 a usage error", "128 + N", "-L, --list-devices",
                           "--device ID", "--mode MODE", "-o -", "--version"})
    EXPECT_NE(r.out.find(says), std::string::npos) << says;
}

}  // namespace

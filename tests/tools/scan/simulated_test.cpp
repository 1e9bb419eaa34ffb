// varnix-scan with the simulated scanner: a description that cannot describe
// a scanner, an image the scanner cannot serve, or a bed the engine cannot
// scan at its own resolution fails before any file is written, and the
// messages name the real cause.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

const std::string kScan = VX_SCAN_PROGRAM;

TEST(SimulatedScanner, EachFailureNamesItsCause) {
  const std::string dir = vxtest::makeTempDir("simulated");
  ASSERT_EQ(mkfifo((dir + "fifo.bmp").c_str(), 0600), 0);
  struct Case {
    const char* change;  // Python on the default description `d` (its scanner record `s`)
    const char* args;
    int status;
    const char* says;     // on standard error
    const char* notSays;  // what the old messages said instead
  } cases[] = {
      {"s['MaxResolutionX'] = 0", "--whole-bed", 1, "Scanner.MaxResolutionX: 0 cannot describe a scanner", nullptr},
      {"s['GammaEntries'] = 0", "--whole-bed", 1, "Scanner.GammaEntries: 0 cannot describe a scanner",
       "ran out of memory"},
      {"d['Image'] = DIR + 'fifo.bmp'", "--whole-bed", 1, "Image: DIR/fifo.bmp: not a regular file (a FIFO)", nullptr},
      {"d['Image'] = DIR + 'short.bmp'", "--whole-bed", 1, "Image: DIR/short.bmp: file shorter than its pixel data",
       nullptr},
      // A 10-dpi bed: without -r the scan would be made at 10 dpi, which the
      // engine's scaler refuses whatever the area.
      {"s.update(OpticalResolution=10, MaxResolutionX=10, MaxResolutionY=10, MinResolution=10); "
       "d['ResCCD']['Flatbed']['Discrete'] = [[10, 10, 1]]; d['TestCardDPI'] = 10",
       "-a 0,0,1,1", 2, "ZQ Lumora Simulated Scanner scans at 10 dpi, below the 12 dpi a scan can be made at",
       "too small for the scaler"},
      // With -r, below the 75 dpi the engine previews at: refused, where
      // the scan was made 100 x 9 pixels a square inch.
      {"s.update(OpticalResolution=10, MaxResolutionX=10, MaxResolutionY=10, MinResolution=10); "
       "d['ResCCD']['Flatbed']['Discrete'] = [[10, 10, 1]]; d['TestCardDPI'] = 10",
       "-a 0,0,1,1 -r 100", 2,
       "ZQ Lumora Simulated Scanner scans at most 10 dpi, less than the 75 dpi the engine previews at", nullptr},
      {"s.update(OpticalResolution=74, MaxResolutionX=74, MaxResolutionY=74, MinResolution=74)", "-r 300", 2,
       "scans at most 74 dpi, less than the 75 dpi", nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const std::string description = dir + "d" + std::to_string(n) + ".plist";
    const std::string out = dir + "scan" + std::to_string(n++) + ".tif";
    vxtest::writeFile(dir + "d.py",
                      "import plistlib, sys\n"
                      "DIR = '" + dir.substr(0, dir.size() - 1) + "/'\n"
                      "d = plistlib.load(open('" + vxtest::sourceDir() + "/bundles/simscanner/Simulation.plist', 'rb'))\n"
                      "s = d['Scanner']\n"
                      "import shutil\n"
                      "shutil.copy('" + vxtest::sourceDir() + "/bundles/simscanner/SimulationProfile.txt', DIR)\n"
                      "from PIL import Image\n"
                      "Image.new('RGB', (300, 300)).save(DIR + 'whole.bmp')\n"
                      "open(DIR + 'short.bmp', 'wb').write(open(DIR + 'whole.bmp', 'rb').read()[:2000])\n" +
                          std::string(c.change) + "\n"
                      "plistlib.dump(d, open(sys.argv[1], 'wb'))\n");
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir + "d.py' '" + description + "'"), 0);
    std::string stdoutText;
    const int status = vxtest::runCommand("VARNIX_ATTACHED_PIDS=0x2505 VARNIX_SIM_DESCRIPTION='" + description + "' " +
                                              kScan + " -q --device 2505 " + c.args + " -o '" + out + "' 2>'" + dir +
                                              "err.txt'",
                                          &stdoutText);
    std::string said = vxtest::readFile(dir + "err.txt");
    EXPECT_EQ(status, c.status) << said;
    std::string says = c.says;
    if (says.find("DIR/") != std::string::npos) says.replace(says.find("DIR/"), 4, dir);
    EXPECT_NE(said.find(says), std::string::npos) << said;
    if (c.notSays) {
      EXPECT_EQ(said.find(c.notSays), std::string::npos) << said;
    }
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0) << "no image is written";
  }
}

// A scanner whose highest resolution is the preview's is scanned at the
// size asked, above it and below (its preview was made with rows at
// 2400 dpi, and the scans cut from it came out a twelfth as high).
TEST(SimulatedScanner, AScannerAtThePreviewsResolutionGivesTheSizeAsked) {
  if (vxtest::runCommand("command -v identify > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  const std::string dir = vxtest::makeTempDir("lowres");
  const std::string description = dir + "d.plist";
  vxtest::writeFile(dir + "d.py",
                    "import plistlib, shutil, sys\n"
                    "src = '" + vxtest::sourceDir() + "/bundles/simscanner/'\n"
                    "d = plistlib.load(open(src + 'Simulation.plist', 'rb'))\n"
                    "shutil.copy(src + 'SimulationProfile.txt', '" + dir + "')\n"
                    "d['Scanner'].update(OpticalResolution=75, MaxResolutionX=75, MaxResolutionY=75, MinResolution=75)\n"
                    "d['ResCCD']['Flatbed']['Discrete'] = [[75, 75, 1]]\n"
                    "plistlib.dump(d, open(sys.argv[1], 'wb'))\n");
  ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir + "d.py' '" + description + "'"), 0);
  const struct {
    const char* args;
    const char* size;
  } cases[] = {{"--whole-bed -r 100", "850 x 1100"}, {"--whole-bed -r 50", "425 x 550"},
               {"--whole-bed -r 12", "102 x 132"}, {"-a 1,1,2,3 -r 150", "300 x 450"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir + "scan.tif";
    std::string said;
    ASSERT_EQ(vxtest::runCommand("VARNIX_ATTACHED_PIDS=0x2505 VARNIX_SIM_DESCRIPTION='" + description + "' " + kScan +
                                     " -q --device 2505 " + c.args + " -o '" + out + "' 2>&1",
                                 &said),
              0)
        << said;
    std::string size;
    ASSERT_EQ(vxtest::runCommand("identify -format '%w x %h' '" + out + "'", &size), 0);
    EXPECT_EQ(size, c.size);
  }
}

}  // namespace

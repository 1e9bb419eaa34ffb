// varnix-scan says on standard error when a slide mount that lets light
// through shows no window the finder could find, and saves the whole mount;
// a mount whose window shows says nothing of the kind.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestEnv.h"

namespace {

const std::string kScan = VX_SCAN_PROGRAM;
const char kSaid[] = "no window could be found in its mount, which lets light through; the whole mount is saved";

TEST(MountWindow, AMountWithoutAWindowIsSaid) {
  const std::string dir = vxtest::makeTempDir("mount");
  for (bool picture : {false, true}) {
    SCOPED_TRACE(picture);
    // The adapter's 4.5 x 9 inches at 150 dpi: the dark holder, one white
    // plastic mount, with or without a picture in its window.
    vxtest::writeFile(dir + "bed.py",
                      "import plistlib, random\n"
                      "from PIL import Image\n"
                      "random.seed(3)\n"
                      "img = Image.new('RGB', (675, 1350), (5, 5, 5))\n"
                      "px = img.load()\n"
                      "for y in range(75, 375):\n"
                      "    for x in range(45, 345):\n"
                      "        v = 150 + random.randint(-3, 3)\n"
                      "        px[x, y] = (v, v, v)\n" +
                          std::string(picture ? "for y in range(156, 294):\n"
                                                "    for x in range(92, 298):\n"
                                                "        px[x, y] = (40 + (x - 92) // 2, 80, 200 - (y - 156))\n"
                                              : "") +
                          "img.save('" + dir + "bed.bmp', dpi=(150, 150))\n"
                          "d = plistlib.load(open('" + vxtest::sourceDir() +
                          "/bundles/simscanner/Simulation.plist', 'rb'))\n"
                          "d['XPAPositiveImage'] = '" + dir + "bed.bmp'\n"
                          "d['SPF']['File'] = '" + vxtest::sourceDir() +
                          "/bundles/simscanner/SimulationProfile.txt'\n"
                          "plistlib.dump(d, open('" + dir + "sim.plist', 'wb'))\n");
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir + "bed.py'"), 0);
    std::string out;
    const int status = vxtest::runCommand("VARNIX_ATTACHED_PIDS=0x2505 VARNIX_SIM_DESCRIPTION='" + dir + "sim.plist' " +
                                              kScan + " -q --device 2505 --media slide -r 75 -o '" + dir +
                                              "slide.tif' 2>'" + dir + "err.txt'",
                                          &out);
    const std::string said = vxtest::readFile(dir + "err.txt");
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(out.find("slide 1:"), std::string::npos) << out;
    EXPECT_EQ(said.find(kSaid) != std::string::npos, !picture) << said;
  }
}

}  // namespace

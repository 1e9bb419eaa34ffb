// The stage's debug output under "DNSDebug": its own folder, the text log
// with the phase lines and statistics, and the per-pixel dumps.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>

#include "VarnixExpress/tiff/StageDumps.h"
#include "platform/TempRoot.h"
#include "tests/VarnixExpress/irdust/IrDustFixtures.h"

using namespace irtest;

namespace {

// Names are copied into a sorted set, so two listings compare equal whatever order the directory
// returns. A folder that cannot be opened gives an empty set, the same as an empty folder.
std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

}  // namespace

class IrDustDebug : public IrDustTest {};

TEST_F(IrDustDebug, DumpsAndTextLogUnderDNSDebug) {
  vxtiff::InstallStageDumps();
  // Set before the stage is constructed. setPrefs replaces the whole preferences domain, so the
  // log settings are written again along with this one.
  setPrefs({{"DNSDebug", 0x7F}});
  const Image in = Image::make(40, 30, 3, [](int x, int y, int c) { return 8000 + 300 * x + 50 * y + c; });
  // The fixture's record serves image 3, so the stage below must use the same index to find this
  // plane.
  record.infrared(Image(40, 30, 1, 50000));
  std::string folder;
  {
    // The folder name outlives the stage, and the files are examined only after its destructor has
    // run.
    ThwDustnScratchnSmooth st(&dict, 3);
    folder = st.debugFolder();
    // debugFolder carries no trailing slash, which is why the paths below add their own.
    EXPECT_EQ(folder + "/", vxplat::MakePrivateDir(vxplat::TempRoot() + "DNSDebug"));
    StageRun r = runStage(st, in);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, 30);
  }
  const std::set<std::string> files = filesIn(folder);
  for (const char* f : {"ThwDustnScratchnSmooth.txt", "ThwDustnScratchnSmooth_Src0000.tif",
                        "ThwDustnScratchnSmooth_Dst0000.tif", "ThwDustnScratchnSmooth_Sigma0000.tif",
                        "ThwDustnScratchnSmooth_Med0000.tif", "ThwDustnScratchnSmooth_IR0000.tif"})
    EXPECT_TRUE(files.count(f)) << f;
  // Even with the preference at 0x7F, no confidence dump under this name may appear.
  for (const std::string& f : files) EXPECT_EQ(f.find("IRConf"), std::string::npos) << f;

  // The per-pixel dumps hold one 16-bit sample per pixel, one line per
  // smoothed line; the destination dump the delivered image.
  std::string out;
  // The tool has to be installed, as a non-zero exit ends the test. Error output is merged in so
  // that a failure shows the reason.
  ASSERT_EQ(vxtest::runCommand("tiffinfo " + folder + "/ThwDustnScratchnSmooth_IR0000.tif 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("Image Width: 40 Image Length: 30"), std::string::npos) << out;
  EXPECT_NE(out.find("Samples/Pixel: 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Bits/Sample: 16"), std::string::npos) << out;
  ASSERT_EQ(vxtest::runCommand("tiffinfo " + folder + "/ThwDustnScratchnSmooth_Dst0000.tif 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("Samples/Pixel: 3"), std::string::npos) << out;
  // Full confidence everywhere: the "IR" dump is 255 throughout.
  ASSERT_EQ(vxtest::runCommand("identify -format '%[min] %[max]' " + folder + "/ThwDustnScratchnSmooth_IR0000.tif 2>&1",
                               &out),
            0)
      << out;
  // The format string ends without a newline, so the output can be compared whole; equal minimum
  // and maximum mean a flat image.
  EXPECT_EQ(out, "255 255");

  const std::string log = vxtest::readFile(folder + "/ThwDustnScratchnSmooth.txt");
  // The level of 2 is the record's default dust setting. The edge lies one pixel inside the 40 x
  // 30 image: rows 0 to 29 become 1 to 28, columns 0 to 39 become 1 to 38.
  for (const char* text :
       {"m_y_threshConst = 1.0000, m_cc_threshConst = 1.0000", "m_wsize         =      5, m_sigma          = 1.0000",
        "Initiate scan start time", "ThwDustnScratchnSmooth: level = 2", "dnsDecorrelateImage start time",
        "dnsDecorrelateImage end time", "Fit parameters:", "IR statistics Background=", "dnsComputeIRConfidence end time",
        "findImageEdge end time", "Image edge found: top=1, bottom=28, left=1, right=38", "dnsErodeSmDiamond start time",
        "end time"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
}

TEST_F(IrDustDebug, NoDumpsWithoutDNSDebug) {
  // The dump hooks are installed here as well, so the missing preference is the only thing that
  // can keep the files away.
  vxtiff::InstallStageDumps();
  const Image in = Image::make(20, 12, 3, [](int x, int y, int c) { return 8000 + 300 * x + 50 * y + c; });
  record.infrared(Image(20, 12, 1, 50000));
  ThwDustnScratchnSmooth st(&dict, 3);
  const std::string folder = st.debugFolder();
  // The folder may already hold files from another test, so the listing is compared with this
  // snapshot instead of being expected empty.
  const std::set<std::string> before = filesIn(folder);
  ASSERT_EQ(runStage(st, in).code, 0);
  EXPECT_EQ(filesIn(folder), before);
  EXPECT_FALSE(st.m_debugText);
}

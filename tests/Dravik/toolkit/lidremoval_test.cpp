/*
 * Runs CLidRemoval on generated images and compares the result pixel by pixel or through the log.
 * A reference bitmap of the bare lid goes into a temporary launch folder, and in most tests a bed
 * is painted from the same pattern with a dark photo on it. The remover takes its inputs from
 * cDataCollab slots, so a test sets slots, selector and reference before it calls doLidRemoval,
 * which rewrites the image in place. Pixels are expected to end up in the lid colour, tone-mapped,
 * or untouched when no usable reference is found. The launch path and the model table outlive a
 * test and are reset after it.
 */
#include "Dravik/toolkit/LidRemoval.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/ModelTable.h"
#include "Dravik/toolkit/Tonemap.h"
#include "tests/Dravik/config/AnalysisFixture.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace {

using dravik_test::AnalysisTest;
using dravik_test::BedPainter;
namespace S = AnalysisSlot;

// A row of 120 pixels takes 360 bytes, already a multiple of four, so bitmap rows of this width
// carry no padding.
constexpr int kW = 120, kH = 90;
constexpr unsigned char kLid = 230;
const char* const kModel = "LX9";

// The lid's pattern, as the image shows it before the tone map.
dravik_test::Rgb Pattern(int x, int y) {
  // The remainder runs from 0 to 39, so red stays within 170 to 209, green within 158 to 197 and
  // blue within 178 to 217. These values fit a byte and stay well apart from the dark photo.
  const int v = 170 + (x * 7 + y * 13) % 40;
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v - 12), static_cast<std::uint8_t>(v + 8)};
}

class LidRemovalTest : public AnalysisTest {
 protected:
  // File names are appended to m_folder without a separator, so it has to end with a slash. With
  // model LX9 and 75 dpi the reference looked for is lidLX975.bmp; tests that need another name
  // overwrite single slots afterwards.
  void SetUp() override {
    AnalysisTest::SetUp();
    m_folder = vxtest::makeTempDir("lid");
    CConfigFileBase::SetLaunchPath(m_folder.c_str());
    Scan(kW, kH, 75);
    cDataCollab::CoPutValue(S::depth, 24);
    cDataCollab::CoPutValue(S::scannerLidColor, kLid);
    // The slot carries the address, not the text, so the string has to outlive the removal call.
    // The literal behind kModel lasts for the whole run.
    cDataCollab::CoPutPtr(S::modelString, reinterpret_cast<long long>(kModel));
    cDataCollab::CoPutValue(S::adfType, 1);
    Select(0, "");
  }
  // Without these resets a listed model or the path of a deleted folder would carry over into the
  // next test.
  void TearDown() override {
    SetAnalysisModelTable({});
    CConfigFileBase::SetLaunchPath(nullptr);
    vxtest::runCommand("rm -rf '" + m_folder + "'");
    AnalysisTest::TearDown();
  }
  static void Scan(int w, int h, int res) {
    cDataCollab::CoPutValue(S::analysisWidth, w);
    cDataCollab::CoPutValue(S::analysisHeight, h);
    cDataCollab::CoPutValue(S::analysisResolution, res);
  }
  // Publishes the address of m_setting, so the object must stay alive while the slot is in use,
  // and a second call changes what is read through it. Text longer than the field is cut, but
  // still ends with a zero.
  void Select(int selector, const char* text) {
    m_setting.selector = selector;
    std::snprintf(m_setting.text, sizeof m_setting.text, "%s", text);
    cDataCollab::CoPutPtr(S::lidRemovalSetting, reinterpret_cast<long long>(&m_setting));
  }
  // Returns a copy of the 256 entries, so the result does not depend on the local CTonemap after
  // the return.
  static std::vector<unsigned char> Table() {
    CTonemap t;
    t.MakeCurrentTonemap();
    return std::vector<unsigned char>(t.Table(), t.Table() + 256);
  }
  // Writes the reference `name` with ImageMagick: the tone-mapped pattern,
  // stored so that file row y holds pattern row y; `edit` may change pixels.
  std::string Reference(const std::string& name, int w, int h,
                        void (*edit)(std::vector<unsigned char>&, int) = nullptr) {
    const std::vector<unsigned char> table = Table();
    std::vector<unsigned char> raw(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const dravik_test::Rgb c = Pattern(x, y);
        unsigned char* p = &raw[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = table[c.r], p[1] = table[c.g], p[2] = table[c.b];
      }
    if (edit) edit(raw, w);
    const std::string rawPath = m_folder + "pattern.rgb", path = m_folder + name;
    vxtest::writeFile(rawPath, std::string(raw.begin(), raw.end()));
    // A BMP stores its bottom row first, so without -flip file row 0 would hold the last pattern
    // row. TrueColor keeps ImageMagick from writing a palette, and BMP3 gives the 14 + 40 = 54
    // header bytes that the byte offsets in these tests count on.
    const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                            " -depth 8 'rgb:" + rawPath + "' -flip -type TrueColor 'BMP3:" + path + "'";
    EXPECT_EQ(vxtest::runCommand(cmd), 0) << cmd;
    const std::string bytes = vxtest::readFile(path);
    EXPECT_GE(bytes.size(), 54u);
    // EXPECT does not stop the test, so the size is checked again before byte 28, the low byte of
    // the bits-per-pixel field, is read.
    if (bytes.size() >= 54) {
      EXPECT_EQ(bytes[28], 24) << "ImageMagick wrote 24 bits a pixel";
    }
    ::unlink(rawPath.c_str());
    return path;
  }
  // The bed: the lid's pattern shifted by (2, 1), with a dark photo on it.
  static BedPainter Bed(int w = kW, int h = kH) {
    BedPainter bed(w, h, 0, 5);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Bed pixel (0, 0) takes pattern pixel (2, 1), so removal has to find the match at a small
        // offset and not at the same position.
        const dravik_test::Rgb c = Pattern(x + 2, y + 1);
        bed.Rect(x, y, x + 1, y + 1, c);
      }
    // Drawn last, because the loop above covers the whole bed.
    bed.Rect(40, 30, 80, 60, {40, 60, 90}).Texture(40, 30, 80, 60, 8);
    return bed;
  }
  // Gives the expected samples where removal changes nothing but the tone. It has to be taken
  // before doLidRemoval, which overwrites the bed.
  static std::vector<unsigned char> Mapped(const BedPainter& bed) {
    const std::vector<unsigned char> table = Table();
    std::vector<unsigned char> out = bed.Pixels();
    for (unsigned char& v : out) v = table[v];
    return out;
  }
  std::string m_folder;
  sLidRemovalDescr m_setting{};
};

// Half-open like the rectangle drawn in Bed: columns 40 to 79 and rows 30 to 59.
bool InPhoto(int x, int y) { return x >= 40 && x < 80 && y >= 30 && y < 60; }

TEST_F(LidRemovalTest, LegacyRemovalPaintsTheLidAndKeepsThePhoto) {
  Reference("lidLX975.bmp", kW, kH);
  CLidRemoval lid;
  EXPECT_EQ(lid.CheckForRemoval(), 1);
  BedPainter bed = Bed();
  const std::vector<unsigned char> mapped = Mapped(bed);
  lid.doLidRemoval(bed.Data(), kH);
  // Lid pixels are counted inside a rim of 10 columns and 9 rows; nothing is claimed about the rim
  // itself. Inside it each lid pixel must have the lid colour in all three channels, or the two
  // counts differ.
  int painted = 0, lidPixels = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const unsigned char* p = bed.At(x, y);
      const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 3;
      if (InPhoto(x, y)) {
        ASSERT_EQ(p[0], mapped[i]) << x << "," << y;
        ASSERT_EQ(p[2], mapped[i + 2]);
      } else if (x >= 10 && x < kW - 10 && y >= 9 && y < kH - 9) {
        ++lidPixels;
        painted += p[0] == kLid && p[1] == kLid && p[2] == kLid;
      }
    }
  EXPECT_EQ(painted, lidPixels);
  EXPECT_NE(Log().find("Model string: LX9"), std::string::npos);
  EXPECT_NE(Log().find("Do lid removal"), std::string::npos);
  EXPECT_NE(Log().find("Using Legacy Lid Removal Algorithm"), std::string::npos);
}

TEST_F(LidRemovalTest, APixelOffByTheToleranceIsPainted) {
  struct Case {
    const char* name;
    bool tallFeeder;
    int tolerance;
  };
  for (const Case& c : {Case{"flatbed", false, 28}, Case{"tall feeder page", true, 33}}) {
    SCOPED_TRACE(c.name);
    const int h = c.tallFeeder ? 430 : kH;  // 430 rows at 75 dpi: taller than 5.7 inches
    Scan(kW, h, 75);
    cDataCollab::CoPutValue(S::ADFScan, c.tallFeeder);
    cDataCollab::CoPutValue(S::adfType, c.tallFeeder ? 0 : 1);
    // The tall feeder page reads another reference name than the flatbed, so the bitmap changed
    // below has to be the one this case loads.
    const std::string path = Reference(c.tallFeeder ? "lid75wnd.ovk" : "lidLX975.bmp", kW, h);
    // Rim pixels are compared with their own reference pixel only: (3, 3)
    // off by the tolerance in every sample, (5, 3) by one more.
    const std::vector<unsigned char> table = Table();
    BedPainter bed(kW, h, 0);
    bed.Rect(3, 3, 4, 4, {100, 100, 100}).Rect(5, 3, 6, 4, {100, 100, 100});
    {
      std::string bytes = vxtest::readFile(path);
      // Row 3 starts at 54 + 3 * 360 = 1134, as file row y holds image row y. Pixel (3, 3) then
      // lies 9 bytes further on and pixel (5, 3) 15 bytes.
      const std::size_t offset = 54 + static_cast<std::size_t>(3) * ((kW * 3 + 3) & ~3);
      for (int k = 0; k < 3; ++k) {
        // On the flatbed the first pixel differs by exactly 28 and is painted, while the second
        // differs by 29 the other way and keeps its tone. The limit therefore belongs to the
        // match.
        bytes[offset + 3 * 3 + k] = static_cast<char>(table[100] + c.tolerance);
        bytes[offset + 5 * 3 + k] = static_cast<char>(table[100] - c.tolerance - 1);
      }
      vxtest::writeFile(path, bytes);
    }
    CLidRemoval lid;
    lid.doLidRemoval(bed.Data(), h);
    EXPECT_EQ(bed.At(3, 3)[1], kLid) << Log();
    EXPECT_EQ(bed.At(5, 3)[1], table[100]);
  }
}

TEST_F(LidRemovalTest, GrayImagesCompareWithTheReferenceLuma) {
  cDataCollab::CoPutValue(S::depth, 8);
  Reference("lidLX975.bmp", kW, kH);
  std::vector<unsigned char> gray(static_cast<std::size_t>(kW) * kH);
  const std::vector<unsigned char> table = Table();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The luma of the tone-mapped lid, less the tone map (an 8-bit image
      // goes through the same table).
      const dravik_test::Rgb c = Pattern(x + 2, y + 1);
      // The weights add up to 256, so the shift by 8 brings the sum back to the range of a byte;
      // three equal samples of 200 give 200 again.
      const int luma = (77 * table[c.r] + 150 * table[c.g] + 29 * table[c.b]) >> 8;
      // Looks the table up backwards: the lowest input whose mapped value reaches the luma, or 255
      // if none does. The tone map inside doLidRemoval then brings the pixel back close to the
      // reference luma.
      int v = 0;
      while (v < 255 && table[v] < luma) ++v;
      gray[static_cast<std::size_t>(y) * kW + x] = static_cast<unsigned char>(InPhoto(x, y) ? 40 : v);
    }
  CLidRemoval lid;
  lid.doLidRemoval(gray.data(), kH);
  EXPECT_EQ(gray[15 * kW + 60], kLid);
  EXPECT_EQ(gray[40 * kW + 50], table[40]);
}

TEST_F(LidRemovalTest, NoReferenceAtThisResolutionLeavesTheImageAlone) {
  Reference("lidLX975.bmp", kW, kH);
  // At 100 dpi the 75-dpi bitmap no longer has the right name, and without a reference the image
  // does not even get the tone map.
  Scan(kW, kH, 100);
  BedPainter bed = Bed();
  const std::vector<unsigned char> before = bed.Pixels();
  CLidRemoval lid;
  lid.doLidRemoval(bed.Data(), kH);
  EXPECT_EQ(bed.Pixels(), before);
  // A model of a reference family has its 100-dpi file.
  SetAnalysisModelTable({{AnalysisModelList::kLidFamilyTqa, kModel, ""}});
  Reference("lid100.tqa", kW, kH);
  // The same bed can be used again because the first call left it unchanged. The same remover has
  // to pick the new reference up on its second call.
  lid.doLidRemoval(bed.Data(), kH);
  EXPECT_STREQ(lid.FileName(), (m_folder + "lid100.tqa").c_str());
  EXPECT_EQ(bed.At(60, 15)[0], kLid);
}

TEST_F(LidRemovalTest, NarrowerReferenceProcessesOnlyItsWidth) {
  // The reference is 20 columns narrower than the bed: columns 0 to 99 can be compared, while 100
  // to 119 get the tone map alone.
  Reference("lidLX975.bmp", 100, kH);
  BedPainter bed = Bed();
  const std::vector<unsigned char> mapped = Mapped(bed);
  CLidRemoval lid;
  lid.doLidRemoval(bed.Data(), kH);
  EXPECT_EQ(lid.Width(), 100);
  EXPECT_EQ(lid.WidthExcess(), 20);
  for (int y = 0; y < kH; ++y) {
    EXPECT_EQ(bed.At(50, 15)[0], kLid);
    for (int x = 100; x < kW; ++x) ASSERT_EQ(bed.At(x, y)[1], mapped[(y * kW + x) * 3 + 1]) << x << "," << y;
  }
}

TEST_F(LidRemovalTest, SubtractiveRemovalWithoutNumbersUsesTwoForty) {
  Select(1, "");
  Reference("lidLX975.bmp", kW, kH);
  BedPainter bed(kW, kH, 0);
  const std::vector<unsigned char> table = Table();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const dravik_test::Rgb c = Pattern(x, y);
      // The bed is painted with mapped values because this algorithm subtracts the image samples
      // as they come from the reference. The lid then differs by 0, inverts to 255 and stays
      // white.
      bed.Rect(x, y, x + 1, y + 1, {table[c.r], table[c.g], table[c.b]});
    }
  bed.Rect(40, 30, 80, 60, {40, 60, 90});
  CLidRemoval lid;
  lid.doLidRemoval(bed.Data(), kH);
  // The run overwrites the slot, which SetUp had filled with 230.
  EXPECT_EQ(cDataCollab::CoGetValue(S::scannerLidColor), 240);
  EXPECT_EQ(bed.At(10, 10)[0], 255);
  // Levels 0..240 to 0..255 of 255 − (reference − photo).
  const int ref = table[Pattern(50, 40).r];
  // With a reference sample of 190, for example, the photo's 40 inverts to 255 - 150 = 105, and
  // 255 + 1.0625 * (105 - 240) = 111.56 is cut to 111. An inverted 0 gives 0 and 240 gives 255;
  // anything brighter is clamped.
  const int inverted = 255 - (ref - 40);
  const int want = std::clamp(static_cast<int>(255 + 255.0 / 240.0 * (inverted - 240)), 0, 255);
  EXPECT_EQ(bed.At(50, 40)[0], want);
  EXPECT_NE(Log().find("Using Subtractive Lid Removal Algorithm"), std::string::npos);
  EXPECT_NE(Log().find(" Level 0 240 240"), std::string::npos);
}

TEST_F(LidRemovalTest, FeederPageUsesTheFeederReference) {
  cDataCollab::CoPutValue(S::ADFScan, 1);
  cDataCollab::CoPutValue(S::adfType, 0);
  cDataCollab::CoPutValue(S::pageFedFromADF, 1);
  Reference("lid75wnd.ovk", kW, kH);
  CLidRemoval lid;
  EXPECT_EQ(lid.CheckForRemoval(), 0) << "no model bitmap, and the page was fed";
  BedPainter bed = Bed();
  // doLidRemoval does its work although CheckForRemoval has just returned 0, so a caller that
  // wants the check obeyed has to act on it itself.
  lid.doLidRemoval(bed.Data(), kH);
  EXPECT_STREQ(lid.FileName(), (m_folder + "lid75wnd.ovk").c_str());
  EXPECT_EQ(bed.At(60, 15)[0], kLid);
}

TEST_F(LidRemovalTest, SelectorsAboveOneNeedNoReference) {
  CLidRemoval lid;
  // No reference is written here, yet the check still answers 1 for both selectors.
  for (int selector : {2, 3}) {
    SCOPED_TRACE(selector);
    Select(selector, "");
    EXPECT_EQ(lid.CheckForRemoval(), 1);
    BedPainter bed = Bed();
    const std::vector<unsigned char> mapped = Mapped(bed);
    lid.doLidRemoval(bed.Data(), kH);
    EXPECT_EQ(bed.Pixels(), mapped) << "the tone map only";
  }
  EXPECT_NE(Log().find("Brightness Bood Lid Removal not implemented - doing standard tonemapping"), std::string::npos);
  EXPECT_NE(Log().find("no lid reference loaded, nothing compared"), std::string::npos);
}

// Pins which condition wins. A listed model is decided by its list: never beats an existing
// bitmap, always needs no bitmap and ignores a fed page. An unlisted model needs its bitmap, a
// page that was not fed and no transparency scan.
TEST_F(LidRemovalTest, CheckForRemoval) {
  struct Case {
    const char* name;
    bool file;
    int xpa, fed;
    std::vector<AnalysisModelEntry> table;
    int want;
  };
  const std::vector<Case> cases = {
      {"model bitmap", true, 0, 0, {}, 1},
      {"no bitmap", false, 0, 0, {}, 0},
      {"fed page", true, 0, 1, {}, 0},
      {"transparency scan", true, 1, 0, {}, 0},
      {"never", true, 0, 0, {{AnalysisModelList::kLidNever, kModel, ""}}, 0},
      {"always", false, 0, 1, {{AnalysisModelList::kLidAlways, kModel, ""}}, 1},
      {"always unless fed, fed", false, 0, 1, {{AnalysisModelList::kLidAlwaysUnlessFed, kModel, ""}}, 0},
      {"always unless fed", false, 0, 0, {{AnalysisModelList::kLidAlwaysUnlessFed, kModel, ""}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((m_folder + "lidLX975.bmp").c_str());
    // A bitmap of 16 by 16 is enough although the scan is 120 by 90, so the check does not depend
    // on matching sizes.
    if (c.file) Reference("lidLX975.bmp", 16, 16);
    cDataCollab::CoPutValue(S::scannerUseXPA, c.xpa);
    cDataCollab::CoPutValue(S::pageFedFromADF, c.fed);
    SetAnalysisModelTable(c.table);
    CLidRemoval lid;
    EXPECT_EQ(lid.CheckForRemoval(), c.want);
  }
}

TEST_F(LidRemovalTest, UnsafeModelStringIsRefused) {
  // With a folder named lid in place, a name such as lid/../x75.bmp can be resolved by the file
  // system, so the lookup does not already fail for want of that folder.
  vxtest::runCommand("mkdir -p '" + m_folder + "lid'");
  for (const char* model : {"/../x", "a/b", "..", ""}) {
    SCOPED_TRACE(model);
    cDataCollab::CoPutPtr(S::modelString, reinterpret_cast<long long>(model));
    CLidRemoval lid;
    EXPECT_EQ(lid.CheckForRemoval(), 0);
    BedPainter bed = Bed();
    const std::vector<unsigned char> before = bed.Pixels();
    lid.doLidRemoval(bed.Data(), kH);
    EXPECT_EQ(bed.Pixels(), before);
  }
  EXPECT_NE(Log().find("Lid removal refused: the model string is not one plain file name"), std::string::npos);
}

// Each unusable reference is logged and leaves the image as it was, without
// the tone map.
TEST_F(LidRemovalTest, BadReferencesLeaveTheImageUnchanged) {
  struct Case {
    const char* name;
    void (*spoil)(std::string&);
    const char* logged;
  };
  // Writes the value lowest byte first, as BMP headers store their numbers, whatever the byte
  // order of the machine.
  auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xff);
  };
  // A static copy can be used without a capture, and only lambdas without captures convert to the
  // plain function pointer in Case.
  static decltype(put32) s_put = put32;
  // The header offsets used are 10 for the start of the pixel data, 22 for the height, 28 for the
  // bits per pixel and 30 for the compression. A negative height marks a top-down bitmap. The rows
  // should end at 54 + 90 * 360 = 32454, so cutting 100 bytes leaves the last one short.
  const std::vector<Case> cases = {
      {"truncated", [](std::string& b) { b.resize(40); }, "not a regular file of a bitmap's size"},
      {"not BM", [](std::string& b) { b[0] = 'X'; }, "is not a bitmap"},
      {"8-bit", [](std::string& b) { b[28] = 8; }, "8 bits"},
      {"compressed", [](std::string& b) { s_put(b, 30, 1); }, "compression 1"},
      {"top-down", [](std::string& b) { s_put(b, 22, static_cast<std::uint32_t>(-kH)); }, "refused"},
      {"data offset past the end", [](std::string& b) { s_put(b, 10, static_cast<std::uint32_t>(b.size() + 10)); },
       "past the end"},
      {"rows past the end", [](std::string& b) { b.resize(b.size() - 100); }, "past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so the damage of the previous one is gone.
    const std::string path = Reference("lidLX975.bmp", kW, kH);
    std::string bytes = vxtest::readFile(path);
    c.spoil(bytes);
    vxtest::writeFile(path, bytes);
    BedPainter bed = Bed();
    const std::vector<unsigned char> before = bed.Pixels();
    CLidRemoval lid;
    lid.doLidRemoval(bed.Data(), kH);
    EXPECT_EQ(bed.Pixels(), before);
    EXPECT_NE(Log().find(c.logged), std::string::npos);
  }
  // A link in the reference's place is not followed.
  const std::string target = Reference("elsewhere.bmp", kW, kH);
  ::unlink((m_folder + "lidLX975.bmp").c_str());
  // The target is a good bitmap of the right size, so the link itself is the one reason left for
  // refusal. The old file has to be unlinked first, as symlink fails on an existing name.
  ASSERT_EQ(::symlink(target.c_str(), (m_folder + "lidLX975.bmp").c_str()), 0);
  BedPainter bed = Bed();
  const std::vector<unsigned char> before = bed.Pixels();
  CLidRemoval lid;
  lid.doLidRemoval(bed.Data(), kH);
  EXPECT_EQ(bed.Pixels(), before);
}

// Hue is a fraction of a full turn, so magenta at 300 degrees gives 5/6. Grays have neither hue
// nor saturation, black included, where the maximum is 0 and cannot serve as a divisor; 51 / 255
// gives brightness 0.2.
TEST_F(LidRemovalTest, RgbToHsb) {
  struct Case {
    float r, g, b, hue, saturation, brightness;
  };
  for (const Case& c : {Case{255, 0, 0, 0, 1, 1}, Case{0, 255, 0, 1.0f / 3, 1, 1}, Case{0, 0, 255, 2.0f / 3, 1, 1},
                        Case{255, 0, 255, 5.0f / 6, 1, 1}, Case{0, 0, 0, 0, 0, 0}, Case{51, 51, 51, 0, 0, 0.2f}}) {
    float h, s, v;
    rgbtohsb(c.r, c.g, c.b, h, s, v);
    EXPECT_NEAR(h, c.hue, 1e-6);
    EXPECT_NEAR(s, c.saturation, 1e-6);
    EXPECT_NEAR(v, c.brightness, 1e-6);
  }
}

}  // namespace

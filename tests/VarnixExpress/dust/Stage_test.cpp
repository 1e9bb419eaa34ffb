// The software dust stage in a chain: when it works, the whole-image pass
// with its line delivery, the directional repair, cancel, and the debug
// folder with its dumps.
#include <dirent.h>

#include <set>

#include "VarnixExpress/tiff/StageDumps.h"
#include "platform/TempRoot.h"
#include "tests/VarnixExpress/dust/DustFixtures.h"

using namespace dusttest;

namespace {

struct StageRun {
  int code = 0;
  int termCode = 0;
  int lines = 0;
  bool bypass = false;
  Image out;
};

StageRun runStage(Tdustnscratch& st, ArraySource& src, const Image& in, int block) {
  vxtest::CollectingSink sink(st.CoMyDictionary());
  st.connectInput(&src);
  sink.connectInput(&st);
  st.setDefaults(IM_TASK_RENDER);
  const vxtest::PullResult res = vxtest::pullChain(&sink, block);
  StageRun r;
  r.code = res.initCode != 0 ? res.initCode : res.code;
  r.termCode = res.termCode;
  r.lines = res.lines;
  r.bypass = st.m_bypass != 0;
  r.out = Image(in.width, static_cast<int>(sink.rows.size()), in.spp);
  for (std::size_t y = 0; y < sink.rows.size(); ++y)
    std::memcpy(r.out.s.data() + y * in.width * in.spp, sink.rows[y].data(),
                std::min(sink.rows[y].size(), static_cast<std::size_t>(in.width) * in.spp * 2));
  st.connectInput(nullptr);
  return r;
}

StageRun runStage(Tdustnscratch& st, const Image& in, int block = 7, MapSpec spec = {}) {
  ArraySource src(st.CoMyDictionary(), in, spec);
  return runStage(st, src, in, block);
}

// A head that asks for cancel once it has delivered its last line.
class CancellingSource : public ArraySource {
 public:
  CancellingSource(cCollaborationDictionary* d, const Image& im, vxtest::BusValues* bus)
      : ArraySource(d, im), m_bus(bus), m_height(im.height) {}
  int getImage(int* lines, Tbuffer* buffer) override {
    const int r = ArraySource::getImage(lines, buffer);
    m_given += *lines;
    if (m_given >= m_height) m_bus->set(CM_CANCEL_STATE, 1);
    return r;
  }

 private:
  vxtest::BusValues* m_bus;
  int m_height;
  int m_given = 0;
};

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

Image specks() {
  return Image::make(48, 36, 3, [](int x, int y, int c) {
    const int base = 20000 + 40 * x + 30 * y + 500 * c;
    return (x == 20 && y == 15) || (x == 30 && y == 25) ? base + 12000 : base;
  });
}

}  // namespace

class DustStage : public DustTest {};

// The stage works only when software removal is wanted and the infrared
// stage will not run, and only on 16-bit lines of one or three samples.
TEST_F(DustStage, EnableMatrixAndInputs) {
  struct Case {
    int software, infrared, kodachrome;
    bool enabled;
  };
  const Image im = Image::make(20, 16, 3, [](int x, int y, int c) { return 1000 * x + 37 * y + c; });
  for (const Case& c : {Case{0, 0, 0, false}, Case{1, 0, 0, true}, Case{1, 1, 0, false}, Case{1, 1, 1, true},
                        Case{0, 1, 1, false}, Case{1, 0, 1, true}}) {
    bus.set(CM_DUST_AND_SCRATCH_ENABLE, c.software);
    bus.set(CM_HW_DUST_AND_SCRATCH_ENABLE, c.infrared);
    bus.set(CM_KODACHROME_ENABLE, c.kodachrome);
    Tdustnscratch st(&dict, 2);
    st.setDefaults(IM_TASK_RENDER);
    EXPECT_EQ(st.m_enabled, c.enabled) << c.software << c.infrared << c.kodachrome;
    const StageRun r = runStage(st, im);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.bypass, !c.enabled);
    EXPECT_EQ(r.out.s, im.s);
  }
  bus.set(CM_HW_DUST_AND_SCRATCH_ENABLE, 0);
  // 8-bit colour, 8-bit grey, 1-bit: passed through untouched.
  for (auto [type, format] : {std::pair{0, 9}, std::pair{12, 9}, std::pair{22, 1}}) {
    Tdustnscratch st(&dict, 0);
    MapSpec spec;
    spec.type = type;
    spec.format = format;
    const Image bytes = Image::make(20, 16, 3, [](int x, int y, int c) { return 0x0101 * ((x + y + c) & 0x7F); });
    const StageRun r = runStage(st, bytes, 5, spec);
    EXPECT_EQ(r.code, 0) << type;
    EXPECT_TRUE(r.bypass) << type;
    EXPECT_EQ(r.lines, 16);
  }
}

// Specks are repaired from their surround; every other pixel comes out as
// it went in, whatever the block size; the input chain is ended as soon as
// the image is read.
TEST_F(DustStage, RepairsSpecksAcrossBlocks) {
  const Image in = specks();
  for (int block : {1, 5, 36, 100}) {
    Tdustnscratch st(&dict, 0);
    const StageRun r = runStage(st, in, block);
    ASSERT_EQ(r.code, 0) << block;
    EXPECT_EQ(r.termCode, 0);
    EXPECT_FALSE(r.bypass);
    ASSERT_EQ(r.lines, 36);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 48; ++x)
        for (int c = 0; c < 3; ++c) {
          const bool speck = (x == 20 && y == 15) || (x == 30 && y == 25);
          if (speck) {
            EXPECT_NEAR(r.out.at(x, y, c), 20000 + 40 * x + 30 * y + 500 * c, 60) << x << "," << y;
          } else {
            ASSERT_EQ(r.out.at(x, y, c), in.at(x, y, c)) << block << ": " << x << "," << y;
          }
        }
    EXPECT_EQ(st.m_wholeImage->data(), nullptr);  // freed with the last block
  }
  // A request of 0 lines reads nothing.
  Tdustnscratch st(&dict, 0);
  ArraySource src(&dict, in);
  st.connectInput(&src);
  st.setDefaults(IM_TASK_RENDER);
  ASSERT_EQ(st.init(), 0);
  Tbuffer out(st.getOutputMap());
  ASSERT_TRUE(out.resize(4));
  int lines = 0;
  EXPECT_EQ(st.getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_FALSE(st.m_wholeImageRead);
  // The pass ends without the image ever being read: the input is ended too.
  EXPECT_EQ(st.term(), 0);
}

// An input that ends early gives a shorter image, not a stall; a failing
// input pull is returned and the input is ended by term.
TEST_F(DustStage, ShortAndFailingInput) {
  const Image in = specks();
  {
    Tdustnscratch st(&dict, 0);
    ArraySource src(&dict, in, {}, 30);
    const StageRun r = runStage(st, src, in, 8);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, 30);
    EXPECT_EQ(st.imageHeight(), 30);
  }
  Tdustnscratch st(&dict, 0);
  vxtest::SyntheticSource::Config cfg;
  cfg.type = static_cast<IMAGE_TYPE>(9);
  cfg.format = static_cast<IMAGE_FORMAT>(2);
  cfg.width = 30;
  cfg.height = 30;
  cfg.failAtCall = 2;
  cfg.failCode = 16;
  vxtest::EventLog events;
  cfg.events = &events;
  vxtest::SyntheticSource src(&dict, cfg);
  st.connectInput(&src);
  st.setDefaults(IM_TASK_RENDER);
  vxtest::CollectingSink sink(&dict);
  sink.connectInput(&st);
  const vxtest::PullResult res = vxtest::pullChain(&sink, 4);
  EXPECT_EQ(res.code, 16);
  EXPECT_EQ(st.m_readError, 16);
  EXPECT_EQ(std::count(events.begin(), events.end(), "postTerm:Src"), 1);
}

// A cancel that arrives once the image is read stops detection in the
// median and leaves no plane allocated.
TEST_F(DustStage, CancelFreesThePlanes) {
  const Image in = specks();
  Tdustnscratch st(&dict, 0);
  CancellingSource src(&dict, in, &bus);
  const StageRun r = runStage(st, src, in, 36);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines, 0);
  EXPECT_EQ(st.m_lumPlane->data(), nullptr);
  EXPECT_EQ(st.m_medPlane->data(), nullptr);
  EXPECT_EQ(st.m_wholeImage->data(), nullptr);
  EXPECT_EQ(st.m_defectMap, nullptr);
}

// The repair follows the edge through the defect: on a horizontal edge it
// takes the pixels of the defect's row, on a vertical one those of its
// column; without usable neighbours the pixel stays, without a clear
// gradient it becomes the neighbours' mean.
TEST_F(DustStage, EdgeDirectionFills) {
  struct Case {
    bool vertical;
    int spp;
  };
  for (const Case& c : {Case{false, 1}, Case{true, 3}, Case{false, 3}}) {
    const Image im = Image::make(15, 15, c.spp, [&](int x, int y, int ch) {
      const int p = c.vertical ? x : y;
      return (p < 7 ? 10000 : (p == 7 ? 20000 : 40000)) + 100 * ch;
    });
    Tdustnscratch st(&dict, 0);
    prepare(st, im);
    load(st, im);
    st.m_defectMap = new unsigned char[15 * 15]();
    st.m_defectMap[7 * 15 + 7] = Tdustnscratch::kDefect;
    unsigned short v[3] = {0, 0, 0};
    st.directionalLocalRecons(st.m_wholeImage->buf16(0, 0), 2, 7, 7, 15, v);
    for (int ch = 0; ch < c.spp; ++ch) EXPECT_EQ(v[ch], 20000 + 100 * ch) << c.vertical;
  }
  // Usable neighbours without a clear gradient: their mean.
  const Image soft = Image::make(15, 15, 1, [](int x, int y, int) { return x == 7 && y == 7 ? 60000 : 1000 + 10 * x; });
  Tdustnscratch st(&dict, 0);
  prepare(st, soft);
  load(st, soft);
  st.m_defectMap = new unsigned char[15 * 15]();
  st.m_defectMap[7 * 15 + 7] = Tdustnscratch::kDefect;
  unsigned short v[3] = {0, 0, 0};
  st.directionalLocalRecons(st.m_wholeImage->buf16(0, 0), 2, 7, 7, 15, v);
  EXPECT_EQ(v[0], 1070);  // mean of 24 pixels, columns 5 ... 9
  // No usable pixel in the window: unchanged.
  std::fill(st.m_defectMap, st.m_defectMap + 225, Tdustnscratch::kDefect);
  st.directionalLocalRecons(st.m_wholeImage->buf16(0, 0), 2, 7, 7, 15, v);
  EXPECT_EQ(v[0], 60000);
  // The reconstruction marks repaired pixels and leaves the border band.
  std::fill(st.m_defectMap, st.m_defectMap + 225, Tdustnscratch::kClean);
  st.m_defectMap[7 * 15 + 7] = st.m_defectMap[2 * 15 + 7] = Tdustnscratch::kDefect;
  auto* img = st.m_wholeImage->buf16(0, 0);
  ASSERT_EQ(st.directionalReconstruct(15, 15, 2, img, img), 0);
  EXPECT_EQ(mark(st, 7, 7), Tdustnscratch::kRepaired);
  EXPECT_EQ(mark(st, 7, 2), Tdustnscratch::kDefect);
  EXPECT_EQ(st.m_wholeImage->buf16(7, 7)[0], 1070);
  // A cancel stops the repair before its next row.
  st.m_defectMap[8 * 15 + 8] = Tdustnscratch::kDefect;
  bus.set(CM_CANCEL_STATE, 1);
  EXPECT_EQ(st.directionalReconstruct(15, 15, 2, img, img), 1);
  EXPECT_EQ(mark(st, 8, 8), Tdustnscratch::kDefect);
  EXPECT_EQ(st.m_wholeImage->buf16(8, 8)[0], 1080);
  bus.set(CM_CANCEL_STATE, 0);
  EXPECT_DOUBLE_EQ(st.diffWeight(3 * 256 - 1), 0.0);
  EXPECT_DOUBLE_EQ(st.diffWeight(16.5 * 256), 0.5);
  EXPECT_DOUBLE_EQ(st.diffWeight(31 * 256), 1.0);
}

// With "DNSDebug" the stage keeps a text log and the dumps its bits ask for
// in its private debug folder; the dumps are big-endian 16-bit TIFF files,
// numbered from 000 and starting again at 000 when 500 exist.
TEST_F(DustStage, DebugDumps) {
  vxtiff::InstallStageDumps();
  {
    Tdustnscratch st(&dict, 0);
    EXPECT_STREQ(st.debugFolder(), "");
    EXPECT_EQ(st.m_debugImage, nullptr);
    EXPECT_FALSE(st.DebugCheck("dns_src"));
  }
  setPrefs({{"DNSDebug", 2 | 4 | 8 | 16 | 32 | 64}});
  const Image in = specks();
  std::string folder;
  {
    Tdustnscratch st(&dict, 0);
    folder = st.debugFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder + "/", vxplat::MakePrivateDir(vxplat::TempRoot() + "DNSDebug"));
    EXPECT_TRUE(st.DebugCheck("dns_marked"));
    EXPECT_FALSE(st.DebugCheck("Src"));
    const StageRun r = runStage(st, in, 10);
    ASSERT_EQ(r.code, 0);
  }
  const std::set<std::string> files = filesIn(folder);
  for (const char* f : {"Tdustnscratch.txt", "dns_src000.tif", "dns_graylum000.tif", "dns_median000.tif",
                        "dns_marked000.tif", "dns_reconstruct000.tif", "dns_dst000.tif"})
    EXPECT_TRUE(files.count(f)) << f;
  struct Dump {
    const char* file;
    int spp;
  };
  for (const Dump& d : {Dump{"dns_src000.tif", 3}, Dump{"dns_graylum000.tif", 1}, Dump{"dns_median000.tif", 1},
                        Dump{"dns_marked000.tif", 3}, Dump{"dns_dst000.tif", 3}}) {
    std::string out;
    ASSERT_EQ(vxtest::runCommand("tiffinfo " + folder + "/" + d.file + " 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("Bits/Sample: 16"), std::string::npos) << out;
    ASSERT_EQ(vxtest::runCommand("tiffdump " + folder + "/" + d.file + " 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("<big-endian>"), std::string::npos) << out;
    ASSERT_EQ(vxtest::runCommand("tiffinfo " + folder + "/" + d.file + " 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("Image Width: 48 Image Length: 36"), std::string::npos) << out;
    EXPECT_NE(out.find("Bits/Sample: 16"), std::string::npos) << out;
    EXPECT_NE(out.find("Samples/Pixel: " + std::to_string(d.spp)), std::string::npos) << out;
  }
  // The two specks are red in the marked image.
  std::string px;
  ASSERT_EQ(vxtest::runCommand("convert " + folder + "/dns_marked000.tif -format '%[pixel:p{20,15}]' info:- 2>/dev/null", &px),
            0);
  EXPECT_EQ(px, "srgb(255,0,0)") << px;
  const std::string log = vxtest::readFile(folder + "/Tdustnscratch.txt");
  for (const char* text : {"kernel size      =     3 (range 3..15)", "volume thresh    = 4.0000",
                           "gray diff thresh = 2560.0000", "Tdustnscratch: level = 2", "begin detect",
                           "end applyMedianFilter", "end markCandidatePixels", "end reconstruct", "end time",
                           "src file:", "median file:", "marked file:", "reconstructed file:", "dst file:"})
    EXPECT_NE(log.find(text), std::string::npos) << text;

  // Numbers run up to 499, then 000 is written again.
  for (int n = 1; n < 500; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/dns_median%.3d.tif", n);
    vxtest::writeFile(folder + name, "x");
  }
  setPrefs({{"DNSDebug", 16}});
  {
    Tdustnscratch st(&dict, 0);
    ASSERT_EQ(runStage(st, in, 36).code, 0);
  }
  std::string out;
  EXPECT_EQ(vxtest::runCommand("tiffinfo " + folder + "/dns_median000.tif 2>&1", &out), 0) << out;
  EXPECT_EQ(filesIn(folder).count("dns_median500.tif"), 0u);
  EXPECT_EQ(filesIn(folder).count("dns_src001.tif"), 0u);
  for (const std::string& f : filesIn(folder)) std::remove((folder + "/" + f).c_str());
}

// Images smaller than the window or the border band, every kernel, both
// media: the pass completes and delivers every line; nothing is repaired
// that has no room for its window.
TEST_F(DustStage, TinyAndNarrowImages) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 20}, {20, 1}, {3, 3}, {7, 5}, {16, 16}, {31, 9}};
  for (unsigned kernel : {3u, 7u, 15u})
    for (int xpa : {0, 1})
      for (auto [w, h] : sizes)
        for (int spp : {1, 3}) {
          coeffs = {{0, kernel, 1, 2}};
          publishCoeffs();
          bus.set(CM_SCANNER_USE_XPA, xpa);
          const Image in = Image::make(w, h, spp, [](int x, int y, int c) {
            return sharptest::hashNoise(x, y, c, 4) == 0 ? 65000 - 64000 * (x & 1) : 20000 + 97 * x + 31 * y;
          });
          Tdustnscratch st(&dict, 0);
          const StageRun r = runStage(st, in, 4);
          ASSERT_EQ(r.code, 0) << w << "x" << h << " k " << kernel;
          ASSERT_EQ(r.lines, h);
          EXPECT_EQ(r.termCode, 0);
          const int band = 2 * static_cast<int>(kernel / 2) + 2;
          if (w <= band || h <= band) {
            EXPECT_EQ(r.out.s, in.s) << w << "x" << h;
          }
        }
}

// Stage debug dumps: per-stage TIFF files of the lines a stage receives and
// delivers, switched on by preference values.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>

#include "VarnixExpress/tiff/StageDumps.h"
#include "platform/Preferences.h"
#include "tests/VarnixExpress/tiff/TiffTestUtil.h"
#include "tests/support/SyntheticStages.h"

using namespace tifftest;

namespace {

// A stage that dumps what passes through it, as a stage that wants dumps does.
class DumpStage : public TransformSW {
 public:
  DumpStage(cCollaborationDictionary* dict, const char* name) : TransformSW(dict) { WhoAmI(name); }
  int postInit() override { return DebugInit(); }
  // The base call runs first, so the buffer already holds the lines when they are dumped. Both
  // dumps take that same buffer, which is why the source and destination files are expected to
  // hold the same rows. A nonzero code skips whatever is left and goes back to the caller.
  int postGetImage(int* lines, Tbuffer* buffer) override {
    int r = TransformSW::postGetImage(lines, buffer);
    if (r == 0) r = DebugGetImageSrc(lines, buffer);
    if (r == 0) r = DebugGetImageDst(lines, buffer);
    return r;
  }
  int postTerm() override { return DebugTerm(); }
};

// The dump folder is known only through a stage, so SetUp makes a short-lived one to ask for it;
// m_folder must be set before files() can list anything. Preferences are emptied first and cleared
// at the end, so no test sees the masks of another.
class StageDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    vxtiff::InstallStageDumps();
    setPrefs({});
    // Every test starts with an empty dump folder.
    DumpStage probe(&m_bus, "probe");
    m_folder = probe.debugFolder();
    for (const std::string& f : files()) std::remove((m_folder + "/" + f).c_str());
  }
  void TearDown() override { vxplat::ClearMemoryDomain(vxplat::kEngineDomain); }

  static void setPrefs(std::initializer_list<std::pair<const char*, vxplat::PlistValue>> values) {
    vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
    for (auto& [k, v] : values) prefs.set(k, v);
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  }
  static vxplat::PlistValue Int(int v) { return vxplat::PlistValue::Integer(v); }

  // Names starting with a dot are left out, which drops the . and .. entries. A folder that cannot
  // be opened gives an empty set, the same result as a folder with no files.
  std::set<std::string> files() const {
    std::set<std::string> out;
    if (DIR* d = opendir(m_folder.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.insert(e->d_name);
      closedir(d);
    }
    return out;
  }

  // Runs source -> stage(s) -> sink in blocks of 7 lines.
  vxtest::PullResult run(const std::vector<const char*>& stages, vxtest::SyntheticSource::Config cfg,
                         vxtest::CollectingSink* sinkOut = nullptr) {
    vxtest::SyntheticSource src(&m_bus, cfg);
    // The stages are held by pointer because each one is connected to the address of the one
    // before it, and that address must stay valid while the vector grows.
    std::vector<std::unique_ptr<DumpStage>> chain;
    Transform* last = &src;
    for (const char* name : stages) {
      chain.push_back(std::make_unique<DumpStage>(&m_bus, name));
      chain.back()->connectInput(last);
      last = chain.back().get();
    }
    vxtest::CollectingSink local(&m_bus);
    vxtest::CollectingSink& sink = sinkOut ? *sinkOut : local;
    sink.connectInput(last);
    // A config that sets deliver is pulled for that many lines, not for its height: height 40 with
    // deliver 17 asks for 17.
    return vxtest::pullChain(&sink, 7, cfg.deliver >= 0 ? cfg.deliver : cfg.height);
  }

  static vxtest::SyntheticSource::Config config(int type, int width, int height) {
    vxtest::SyntheticSource::Config c;
    c.type = static_cast<IMAGE_TYPE>(type);
    c.width = width;
    c.height = height;
    c.pattern.kind = vxtest::Pattern::Noise;
    return c;
  }

  cCollaborationDictionary m_bus;
  std::string m_folder;
};

}  // namespace

TEST_F(StageDumps, NothingWithoutPreferences) {
  DumpStage s(&m_bus, "A");
  for (const char* kind : {"Src", "Dst", "Delta", "Sigma", "RtxOut", "DstComp", "DeltaComp", "txt", "Med", "bogus"})
    EXPECT_FALSE(s.DebugCheck("A", kind, true)) << kind;
  auto r = run({"A"}, config(9, 16, 20));
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(files().empty());
}

TEST_F(StageDumps, MasksByKindStageAndDustStages) {
  DumpStage s(&m_bus, "A");
  struct Case {
    std::vector<std::pair<const char*, vxplat::PlistValue>> prefs;
    const char* stage;
    const char* kind;
    bool enabled;
    bool expect;
  };
  // In ImageDebugAll, Src is 1 and Dst is 2, so 3 turns on both. DNSDebug numbers them
  // differently: there 2 is Src. With both keys at 2, Tdustnscratch is judged by the general mask,
  // where 2 means Dst, and so Src is refused.
  const std::vector<Case> cases = {
      {{{"ImageDebugAll", Int(3)}}, "A", "Src", true, true},
      {{{"ImageDebugAll", Int(3)}}, "A", "Dst", true, true},
      {{{"ImageDebugAll", Int(3)}}, "A", "Src", false, false},
      {{{"ImageDebugAll", Int(3)}}, "A", "Mask", true, false},
      {{{"ImageDebugAll", Int(4)}}, "A", "SrcRot", true, true},
      {{{"ImageDebugAll", Int(256)}}, "A", "txt", true, true},
      {{{"ImageDebugAll", vxplat::PlistValue::String("3")}}, "A", "Src", true, false},  // not a number
      {{{"A", Int(2)}}, "A", "Dst", true, true},                                         // the stage's own
      {{{"A", Int(2)}}, "B", "Dst", true, false},
      {{{"ImageDebugAll", Int(1)}, {"A", Int(2)}}, "A", "Dst", true, true},              // added to the mask
      {{{"DNSDebug", Int(2)}}, "Tdustnscratch", "Src", true, true},
      {{{"DNSDebug", Int(2)}}, "ThwDustnScratchnSmoothHW", "Src", true, true},
      {{{"DNSDebug", Int(2)}}, "Tdustnscratch", "Dst", true, false},
      {{{"DNSDebug", Int(2)}}, "A", "Src", true, false},
      {{{"DNSDebug", Int(64)}}, "Tdustnscratch", "IRConf", true, true},
      {{{"DNSDebug", Int(2)}, {"ImageDebugAll", Int(2)}}, "Tdustnscratch", "Src", true, false},  // general mask wins
  };
  // One stage object serves all cases while the preferences change under it, so DebugCheck has to
  // go by the current values and by the stage name it is given, not by the name of s.
  for (const Case& c : cases) {
    vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
    for (auto& [k, v] : c.prefs) prefs.set(k, v);
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
    EXPECT_EQ(s.DebugCheck(c.stage, c.kind, c.enabled), c.expect) << c.stage << " " << c.kind;
  }
}

// "ImageDebugAll" 3: every stage dumps its source and destination lines,
// numbered per run; the files are judged by libtiff and hold the lines.
TEST_F(StageDumps, SourceAndDestinationFilesForEveryStage) {
  setPrefs({{"ImageDebugAll", Int(3)}});
  for (int type : {9, 12, 22, 13}) {  // 13: gray rows padded to 4 bytes
    SCOPED_TRACE(type);
    // Clearing the folder brings the run number back to 0000 for each type; files left from the
    // type before would shift the names expected below.
    for (const std::string& f : files()) std::remove((m_folder + "/" + f).c_str());
    vxtest::CollectingSink sink(&m_bus);
    auto cfg = config(type, 19, 23);
    ASSERT_EQ(run({"A", "B"}, cfg, &sink).code, 0);
    EXPECT_EQ(files(), (std::set<std::string>{"A_Src0000.tif", "A_Dst0000.tif", "B_Src0000.tif", "B_Dst0000.tif"}));
    for (const std::string& f : files()) {
      std::string path = m_folder + "/" + f;
      EXPECT_EQ(ToolComplaints(path), "") << f;
      std::vector<unsigned char> px;
      cTiffLibrary* t = nullptr;
      ASSERT_EQ(ReadImage(path, &px, &t), 0) << f;
      std::unique_ptr<cTiffLibrary> keep(t);
      EXPECT_EQ(t->byteOrder(), kTiffBigEndian);
      EXPECT_EQ(t->ImageWidth, 19u);
      EXPECT_EQ(t->ImageLength, 23u);
      EXPECT_EQ(t->PhotometricInterpretation, type == 9 ? 2 : 1);
      // The file holds the rows without their padding.
      std::vector<unsigned char> rows;
      for (auto& r : sink.rows) rows.insert(rows.end(), r.begin(), r.begin() + t->bytesPerLine());
      EXPECT_TRUE(px == rows) << f;
    }
    // 16-bit samples are big-endian in the file: ImageMagick reads the values.
    if (type == 9) {
      // MagickRaw returns samples low byte first, and the sink rows are in host order, so the two
      // match only if the dump swapped the bytes for its big-endian file. A row is 19 * 3 * 2 =
      // 114 bytes.
      std::string raw = MagickRaw(m_folder + "/A_Src0000.tif", 3, 16);
      std::string rows;
      for (auto& r : sink.rows) rows.append(r.begin(), r.end());
      EXPECT_TRUE(raw == rows);
    }
  }
  // The files of the last type are still there, so one more run takes the next number, 0001.
  ASSERT_EQ(run({"A"}, config(12, 5, 5)).code, 0);
  EXPECT_TRUE(files().count("A_Src0001.tif") && files().count("A_Dst0001.tif"));
}

// A chain cut short keeps the lines it had when short images count as
// complete, and leaves no file when they count as incomplete.
TEST_F(StageDumps, ShortChainKeepsTrueHeightOrIsDeleted) {
  setPrefs({{"ImageDebugAll", Int(1)}});
  for (int incomplete : {0, 1}) {
    for (const std::string& f : files()) std::remove((m_folder + "/" + f).c_str());
    vxtest::BusValues flags(&m_bus);
    flags.set(CM_SHORT_IMAGE_IS_INCOMPLETE, incomplete);
    auto cfg = config(12, 10, 40);
    cfg.deliver = 17;
    vxtest::CollectingSink sink(&m_bus);
    ASSERT_EQ(run({"A"}, cfg, &sink).code, 0);
    if (incomplete) {
      EXPECT_TRUE(files().empty());
      continue;
    }
    ASSERT_EQ(files(), std::set<std::string>{"A_Src0000.tif"});
    std::string path = m_folder + "/A_Src0000.tif";
    EXPECT_EQ(ToolComplaints(path), "");
    std::vector<unsigned char> px;
    ASSERT_EQ(ReadImage(path, &px), 0);
    // ReadImage sizes the buffer as bytesPerLine times the ImageLength in the file, so 170 bytes
    // prove that the height was set to 17 and not left at 40.
    EXPECT_EQ(px.size(), 17u * 10);
  }
}

// No chain runs here: the input map is filled by hand, and DebugInit and DebugTerm are called
// directly. 60000 * 6000 pixels at 6 bytes each is more than a signed 32-bit int can hold (2 147
// 483 647). The refusal shows as code 2 from both calls, a line in the text log and no file.
TEST_F(StageDumps, ImageTooLargeIsNotDumped) {
  setPrefs({{"ImageDebugAll", Int(1)}});
  DumpStage s(&m_bus, "Big");
  s.m_textDumpOn = 1;
  std::string log = vxtest::makeTempDir() + "dump.txt";
  std::snprintf(s.m_textDumpPath, sizeof s.m_textDumpPath, "%s", log.c_str());
  s.getInputMap()->type(static_cast<IMAGE_TYPE>(9));
  s.getInputMap()->width(60000);
  s.getInputMap()->height(6000);  // 2 160 000 000 bytes
  EXPECT_EQ(s.DebugInit(), 2);
  EXPECT_TRUE(files().empty());
  EXPECT_NE(vxtest::readFile(log).find("Out of disk space to write "), std::string::npos);
  EXPECT_EQ(s.DebugTerm(), 2);
}

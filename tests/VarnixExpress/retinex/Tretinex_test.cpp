// The retinex stage: its logarithm tables, the mask build in the retinex
// pipe through the image record's file-backed buffer, and the applying
// pipes that read the mask back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/retinex/Tretinex.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "platform/Preferences.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"
#include "tests/support/TestEnv.h"

using sharptest::ArraySource;
using sharptest::Image;
using sharptest::MapSpec;

namespace {

// The image record of image 0: its retinex buffer and per-image settings.
class Record : public cCollaborator {
 public:
  explicit Record(cCollaborationDictionary* dict) : cCollaborator(dict) {
    for (COLLAB_MSG m : {CM_IMAGE_BUFFER, CM_BUFFER_COMPLETE, CM_RETINEX_ENABLE, CM_RETINEX}) CoPublish(m, 0);
  }
  ~Record() {
    for (COLLAB_MSG m : {CM_IMAGE_BUFFER, CM_BUFFER_COMPLETE, CM_RETINEX_ENABLE, CM_RETINEX}) CoUnPublish(m, 0);
  }
  TImageRecDest* dest = nullptr;
  bool complete = false;
  std::map<COLLAB_MSG, CoValue> values;
  std::vector<IM_BUFFER_TYPE> asked;

  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return values[m]; }
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL, int) override {
    asked.push_back(type);
    if (m == CM_IMAGE_BUFFER) return dest ? dest->busValue() : 0;
    if (m == CM_BUFFER_COMPLETE) return complete ? 1 : 0;
    return 0;
  }
};

struct Outcome {
  int code = 0;
  int termCode = 0;
  bool bypass = false;
  Image out;
};

class RetinexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = vxtest::makeTempDir("retinex");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    m_folder = CStringW(folder.c_str());
    bus.set(CM_TEMP_DIRECTORY, reinterpret_cast<CoValue>(&m_folder));
    dest = std::make_unique<TImageRecDest>(&dict, 0, FullRes);
    record.dest = dest.get();
    record.values[CM_RETINEX_ENABLE] = 1;
    strength(1.0);
  }
  void strength(double s) { record.values[CM_RETINEX] = DoubleToFix(s); }

  // Pulls one pipe of the given task over `in` and ends it.
  Outcome run(IM_PIPELINE_TASK task, const Image& in, int resLevel = 2, int block = 5) {
    Tretinex stage(&dict, 0);
    EXPECT_STREQ(stage.name(), "Tretinex");
    stage.setDefaults(task);
    MapSpec spec;
    spec.resLevel = resLevel;
    ArraySource src(&dict, in, spec);
    vxtest::CollectingSink sink(&dict);
    stage.connectInput(&src);
    sink.connectInput(&stage);
    const vxtest::PullResult res = vxtest::pullChain(&sink, block);
    Outcome o;
    o.code = res.initCode != 0 ? res.initCode : res.code;
    o.termCode = res.termCode;
    o.bypass = stage.m_bypass != 0;
    EXPECT_EQ(stage.m_maskStore, nullptr);
    EXPECT_EQ(stage.m_linesProcessed, 0);
    o.out = Image(in.width, static_cast<int>(sink.rows.size()), in.spp);
    for (std::size_t y = 0; y < sink.rows.size(); ++y)
      std::memcpy(o.out.s.data() + y * in.width * in.spp, sink.rows[y].data(), sink.rows[y].size());
    return o;
  }

  // The mask the buffer holds, row after row.
  std::vector<std::uint16_t> storedMask() {
    TbufferBacked* c = dest->Cache();
    const int W = c->map().m_width, H = c->map().m_height;
    std::vector<std::uint16_t> m(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y) EXPECT_EQ(c->ReadSingleLine(m.data() + static_cast<std::size_t>(y) * W, y), 0);
    c->Close();
    return m;
  }

  // Puts a mask into the buffer as the retinex pipe would have.
  void writeMask(int W, int H, const std::vector<std::uint16_t>& mask) {
    TransformMap map;
    map.m_format = static_cast<IMAGE_FORMAT>(2);
    map.type(static_cast<IMAGE_TYPE>(18));
    map.width(W);
    map.height(H);
    map.m_xRes = map.m_yRes = 300;
    map.m_resLevel = FullRes;
    dest->Cache()->setMap(map, ML_PHOTO_MODE);
    std::vector<std::uint16_t> copy = mask;
    ASSERT_EQ(dest->Cache()->WriteLines(reinterpret_cast<unsigned char*>(copy.data()), static_cast<unsigned long>(H)), 0);
    record.complete = true;
  }

  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};
  Record record{&dict};
  std::unique_ptr<TImageRecDest> dest;

 private:
  CStringW m_folder;
};

std::uint16_t applied(std::uint16_t v, int g) {
  return Tretinex::antiloga16()[std::clamp(Tretinex::loga16()[v] + g, 0, 65535)];
}

}  // namespace

TEST(RetinexTables, EndsAndMonotony) {
  const std::uint16_t* lg = Tretinex::loga16();
  const std::uint16_t* ex = Tretinex::antiloga16();
  EXPECT_EQ(lg[0], 0);
  EXPECT_EQ(lg[1], 0);
  EXPECT_EQ(lg[65535], 65535);
  EXPECT_EQ(ex[0], 1);
  EXPECT_EQ(ex[65535], 65535);
  const double k = 65535.0 / std::log(65535.0);
  EXPECT_EQ(lg[1000], static_cast<int>(std::lround(k * std::log(1000.0))));
  EXPECT_EQ(ex[30000], static_cast<int>(std::lround(std::exp(30000.0 / k))));
  for (int i = 1; i < 65536; ++i) {
    ASSERT_GE(lg[i], lg[i - 1]);
    ASSERT_GE(ex[i], ex[i - 1]);
  }
}

// A white image gives a mask of 0 everywhere; a dark patch in a bright image
// gets a positive mask, and the built mask lightens the patch when applied.
TEST_F(RetinexTest, BuildThenApplyThroughTheBackedBuffer) {
  const Image white(24, 13, 3, 65535);
  Outcome b = run(IM_TASK_RETINEX, white);
  ASSERT_EQ(b.code, 0);
  ASSERT_EQ(b.termCode, 0);
  EXPECT_FALSE(b.bypass);
  EXPECT_EQ(b.out.s, white.s);  // building never changes the lines
  EXPECT_TRUE(dest->Cache()->isComplete());
  EXPECT_TRUE(dest->cacheValid());
  for (std::uint16_t m : storedMask()) ASSERT_EQ(m, 0);

  const Image scene = Image::make(32, 20, 3, [](int x, int y, int c) {
    return (x >= 8 && x < 16 && y >= 6 && y < 14) ? 3000 + 100 * c : 60000 - 1000 * c;
  });
  b = run(IM_TASK_ANALYSIS_HIGHRES, scene);
  ASSERT_EQ(b.code, 0);
  ASSERT_EQ(b.termCode, 0);
  const std::vector<std::uint16_t> mask = storedMask();
  ASSERT_EQ(mask.size(), 32u * 20u);
  EXPECT_GT(mask[10 * 32 + 12], 1000);
  EXPECT_EQ(mask[2 * 32 + 28], 0);
  for (IM_BUFFER_TYPE t : record.asked) EXPECT_EQ(t, IM_BUFFER_RETINEX);

  record.complete = true;
  strength(0.5);
  const Outcome a = run(IM_TASK_RENDER, scene, 2, 3);
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(a.termCode, 0);
  EXPECT_FALSE(a.bypass);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 32; ++x) {
      const int g = static_cast<int>(mask[y * 32 + x] * 0.5 + 0.5);
      for (int c = 0; c < 3; ++c) ASSERT_EQ(a.out.at(x, y, c), applied(scene.at(x, y, c), g)) << x << "," << y;
    }
  EXPECT_GT(a.out.at(12, 10, 0), 2 * scene.at(12, 10, 0));
}

// Strength 0 still maps each sample through both tables; a mask of 4096 at
// strength 1 raises a sample by one step of 4096 in the logarithmic scale.
TEST_F(RetinexTest, AppliesAHandWrittenMask) {
  const int W = 6, H = 4;
  std::vector<std::uint16_t> mask(W * H, 0);
  for (int x = 0; x < W; ++x) mask[2 * W + x] = 4096;
  writeMask(W, H, mask);
  const Image grey = Image::make(W, H, 1, [](int x, int y, int) { return x == 0 ? 0 : 5000 * x + 37 * y; });

  strength(0.0);
  Outcome o = run(IM_TASK_CAPTURE, grey);
  ASSERT_EQ(o.code, 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const std::uint16_t v = grey.at(x, y);
      EXPECT_EQ(o.out.at(x, y), applied(v, 0));
      if (v == 0) EXPECT_EQ(o.out.at(x, y), 1);
      else EXPECT_NEAR(o.out.at(x, y), v, v * 0.002 + 1);
    }

  strength(1.0);
  o = run(IM_TASK_ANALYSIS, grey);
  ASSERT_EQ(o.code, 0);
  for (int x = 1; x < W; ++x) {
    EXPECT_EQ(o.out.at(x, 2), applied(grey.at(x, 2), 4096));
    EXPECT_EQ(o.out.at(x, 1), applied(grey.at(x, 1), 0));
  }
  const double k = 65535.0 / std::log(65535.0);
  EXPECT_NEAR(static_cast<double>(o.out.at(1, 2)) / applied(grey.at(1, 2), 0), std::exp(4096.0 / k), 0.01);
}

// Where the stage stands aside: conversions, the spare level, no complete
// buffer in a render pipe, the setting off; a scan pipe without a complete
// buffer passes its lines with a logged line; no buffer object is error 2.
TEST_F(RetinexTest, PassThroughAndFailures) {
  const Image im = Image::make(9, 7, 3, [](int x, int y, int c) { return 1000 * x + 300 * y + c; });
  writeMask(9, 7, std::vector<std::uint16_t>(63, 8000));
  struct Case {
    IM_PIPELINE_TASK task;
    int resLevel;
    bool enabled;
    bool complete;
  };
  for (const Case& c : {Case{IM_TASK_CONVERT, 2, true, true}, Case{IM_TASK_RENDER, 4, true, true},
                        Case{IM_TASK_RETINEX, 4, true, true}, Case{IM_TASK_RENDER, 2, true, false},
                        Case{IM_TASK_RENDER, 2, false, true}}) {
    record.values[CM_RETINEX_ENABLE] = c.enabled;
    record.complete = c.complete;
    const Outcome o = run(c.task, im, c.resLevel);
    EXPECT_EQ(o.code, 0);
    EXPECT_TRUE(o.bypass) << c.task;
    EXPECT_EQ(o.out.s, im.s) << c.task;
  }
  record.values[CM_RETINEX_ENABLE] = 1;

  vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
  for (const char* k : {"LogEnable", "Pipelines", "LogNoDateTime"}) prefs.set(k, vxplat::PlistValue::Integer(1));
  prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  vxlog::ResetEngineLogForTests();
  WriteLogInit();
  ClearLog("Pipelines");
  record.complete = false;
  Outcome o = run(IM_TASK_CAPTURE, im);
  EXPECT_EQ(o.code, 0);
  EXPECT_FALSE(o.bypass);
  EXPECT_EQ(o.out.s, im.s);
  EXPECT_NE(vxtest::readFile(std::string(LogFolder()) + "Pipelines.txt")
                .find("TRetinex - Ignoring error: no kRetinexBuffer for id=0 res=2 pipe=2"),
            std::string::npos);
  vxlog::ResetEngineLogForTests();
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);

  record.dest = nullptr;
  o = run(IM_TASK_RETINEX, im);
  EXPECT_EQ(o.code, 2);
  o = run(IM_TASK_RENDER, im);
  EXPECT_EQ(o.code, 0);  // no complete buffer: passes before asking for one
  record.complete = true;
  o = run(IM_TASK_RENDER, im);
  EXPECT_EQ(o.code, 2);
}

// The iteration on a known plane: a dark pixel in white gets the estimate's
// excess as its mask, and each pass averages with the partner's estimate.
TEST_F(RetinexTest, PassArithmetic) {
  Tretinex st(&dict, 0);
  st.m_retinexMap.m_format = static_cast<IMAGE_FORMAT>(2);
  st.m_retinexMap.type(static_cast<IMAGE_TYPE>(18));
  st.m_retinexMap.width(3);
  st.m_retinexMap.height(1);
  for (Tbuffer* b : {st.m_R, st.m_N, st.m_P, st.m_M}) ASSERT_TRUE(b->resize(1));
  const std::uint16_t R[3] = {65535, 20000, 65535};
  std::copy(R, R + 3, st.m_R->buf16(0, 0));
  Tretinex::formWhiteImage(st.m_N, 1);
  Tretinex::formWhiteImage(st.m_P, 1);
  st.calculateRetinexPass(3, 1, 1, 0);
  // x=0: r = clamp(65535-20000) = 8192, v = 63695+8192 -> 65535, N = (65535+63695+1)>>1
  EXPECT_EQ(st.m_N->buf16(0, 0)[0], (65535 + 63695 + 1) >> 1);
  // x=1: r = -8192, v = 55503
  EXPECT_EQ(st.m_N->buf16(0, 0)[1], (55503 + 63695 + 1) >> 1);
  EXPECT_EQ(st.m_N->buf16(0, 0)[2], 63695);  // no partner
  st.copyRetinexImage(1);
  st.calculateRetinexMask(3, 1);
  EXPECT_EQ(st.m_M->buf16(0, 0)[0], 0);
  EXPECT_EQ(st.m_M->buf16(0, 0)[1], ((55503 + 63695 + 1) >> 1) - 20000);
  EXPECT_EQ(st.m_M->buf16(0, 0)[2], 0);
}

// Tiny and narrow images build and apply a mask like any other.
TEST_F(RetinexTest, TinyAndNarrowImages) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 3}})
    for (int spp : {1, 3}) {
      const Image im = Image::make(w, h, spp, [](int x, int y, int c) { return 500 + 7000 * ((x + y + c) % 3); });
      record.complete = false;
      const Outcome b = run(IM_TASK_RETINEX, im, 2, 2);
      ASSERT_EQ(b.code, 0) << w << "x" << h;
      ASSERT_EQ(b.termCode, 0);
      EXPECT_TRUE(dest->Cache()->isComplete());
      record.complete = true;
      const Outcome a = run(IM_TASK_RENDER, im, 2, 2);
      ASSERT_EQ(a.code, 0);
      EXPECT_EQ(a.out.height, h);
    }
}

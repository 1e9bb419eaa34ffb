// Device data expansion: negotiation of the compression curve with the
// stages downstream, the straight start of the curve, and expansion through
// its inverse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/control/ScanControl.h"
#include "device/expand/TunCompress.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"
#include "platform/Preferences.h"

using vxtest::SyntheticSource;

namespace {

IMAGE_TYPE T(int t) { return static_cast<IMAGE_TYPE>(t); }

std::uint16_t Sample(const std::vector<unsigned char>& row, std::size_t i) {
  std::uint16_t v;
  std::memcpy(&v, row.data() + 2 * i, 2);
  return v;
}

// A head that folds blocks into the software stages as the scanner source
// does during its init: first the image-type block, then the LUT block, each
// offered stage by stage until a stage keeps it (1) or stops delegation (3).
// The scanner then delivers data of the negotiated type.
class DelegatingSource : public SyntheticSource {
 public:
  DelegatingSource(cCollaborationDictionary* dict, const Config& cfg, int deviceType)
      : SyntheticSource(dict, cfg), imtyp(deviceType) {}

  int postInit() override {
    stopped = false;
    imtypAnswer = offer(&imtyp);
    if (!stopped) lutAnswer = offer(&lut);
    config().type = static_cast<IMAGE_TYPE>(imtyp.m_imageType);
    return SyntheticSource::postInit();
  }

  TimtypControl imtyp;
  TlutControl lut;
  int imtypAnswer = 0;
  int lutAnswer = 0;
  bool stopped = false;

 private:
  int offer(TscanControl* block) {
    int answer = 2;
    for (Transform* t = m_output; t; t = t->output()) {
      answer = t->delegateToHW(block);
      if (answer == 3) stopped = true;
      if (answer != 2) break;
    }
    return answer;
  }
};

// Downstream stages as the engine's stages answer the negotiation.
class NegotiatingStage : public vxtest::PassStage {
 public:
  enum Kind { Gray, Threshold, Curve, Plain };
  NegotiatingStage(cCollaborationDictionary* dict, Kind kind, std::vector<std::string>* asked, const char* name)
      : PassStage(dict, name), m_kind(kind), m_asked(asked), m_curve(65536, GAMMA_POWER) {}

  Ttonemap& curve() { return m_curve; }

  int compressionSpecs(TcompressionControl* control) override {
    if (m_asked) m_asked->push_back(m_name);
    switch (m_kind) {
      case Gray:
        if (control->m_imageType == 6 || control->m_imageType == 7) control->m_imageType = 19;
        return 2;
      case Threshold:
        control->m_uncompressed = 1;
        return 3;
      case Curve:
        *control->m_toneMap *= m_curve;
        return 2;
      case Plain:
      default:
        return 2;
    }
  }

 private:
  Kind m_kind;
  std::vector<std::string>* m_asked;
  Ttonemap m_curve;
};

struct Chain {
  explicit Chain(int deviceType, int height = 6, int width = 5)
      : bus(&dict), src(&dict, config(height, width), deviceType), tun(&dict, 0), sink(&dict) {}
  static SyntheticSource::Config config(int height, int width) {
    SyntheticSource::Config cfg;
    cfg.width = width;
    cfg.height = height;
    cfg.pattern.kind = vxtest::Pattern::Noise;
    cfg.pattern.value = 3;
    return cfg;
  }
  // src -> tun -> stages... -> sink
  void link(std::vector<Transform*> stages = {}) {
    tun.connectInput(&src);
    Transform* last = &tun;
    for (Transform* s : stages) {
      s->connectInput(last);
      last = s;
    }
    sink.connectInput(last);
  }
  cCollaborationDictionary dict;
  vxtest::BusValues bus;
  DelegatingSource src;
  TunCompress tun;
  vxtest::CollectingSink sink;
};

bool SameEntries(const Ttonemap& a, const Ttonemap& b) {
  return a.size() == b.size() && std::memcmp(a.map(), b.map(), sizeof(unsigned short) * a.size()) == 0;
}

Ttonemap Identity() { return Ttonemap(65536, GAMMA_POWER); }
Ttonemap Srgb() { return Ttonemap(65536, GAMMA_SRGB); }

}  // namespace

// The negotiation as the device sees it: which type it delivers and which
// curve its three tables carry.
TEST(TunCompress, NegotiatesTypeAndCurveWithTheStagesDownstream) {
  struct Case {
    const char* name;
    int deviceType;
    std::vector<NegotiatingStage::Kind> stages;
    bool srgb;
    int imtypAnswer, typeAfter, lutAnswer;
    bool lutIsSrgb;
    bool expands;
  } cases[] = {
      {"no stage downstream", 6, {}, false, 1, 6, 3, false, true},
      {"gray stage", 6, {NegotiatingStage::Gray}, false, 1, 19, 3, false, true},
      {"gray stage, BGR", 7, {NegotiatingStage::Gray}, false, 1, 19, 3, false, true},
      // The destination behind the threshold answers last (2).
      {"threshold", 19, {NegotiatingStage::Threshold}, false, 2, 12, 2, false, false},
      {"threshold, RGB", 6, {NegotiatingStage::Threshold}, false, 2, 0, 2, false, false},
      {"threshold, BGR", 7, {NegotiatingStage::Threshold, NegotiatingStage::Plain}, false, 2, 2, 2, false, false},
      {"sRGB", 6, {}, true, 1, 6, 3, true, true},
      {"sRGB and threshold", 19, {NegotiatingStage::Threshold}, true, 2, 12, 3, true, false},
      {"plain device type", 0, {NegotiatingStage::Gray}, false, 2, 0, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain(c.deviceType);
    chain.bus.set(CM_SRGB_GAMMA, c.srgb ? 1 : 0);
    std::vector<std::unique_ptr<NegotiatingStage>> stages;
    std::vector<Transform*> links;
    for (auto k : c.stages) {
      stages.push_back(std::make_unique<NegotiatingStage>(&chain.dict, k, nullptr, "Stage"));
      links.push_back(stages.back().get());
    }
    chain.link(links);
    ASSERT_EQ(chain.sink.init(), 0);
    EXPECT_EQ(chain.src.imtypAnswer, c.imtypAnswer);
    EXPECT_EQ(chain.src.imtyp.m_imageType, c.typeAfter);
    EXPECT_EQ(chain.src.lutAnswer, c.lutAnswer);
    const Ttonemap* tables[] = {chain.src.lut.m_red, chain.src.lut.m_green, chain.src.lut.m_blue};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(tables[i], nullptr);
      EXPECT_TRUE(SameEntries(*tables[i], c.lutIsSrgb ? Srgb() : Identity())) << "table " << i;
    }
    EXPECT_EQ(chain.tun.delegationAllowed(), c.expands);
    // Uncompressed device data is only widened.
    vxtest::PullResult r = vxtest::pullChain(&chain.sink, 4);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(chain.sink.rows.size(), 6u);
    if (!c.expands && !c.srgb) {
      const auto in = vxtest::syntheticRow(*chain.src.getOutputMap(), chain.src.config().pattern, 2);
      for (std::size_t i = 0; i < in.size(); ++i) {
        const std::size_t j = (c.typeAfter == 2) ? (i / 3) * 3 + (2 - i % 3) : i;  // BGR turns into RGB
        EXPECT_EQ(Sample(chain.sink.rows[2], j), in[i] * 256) << i;
      }
    }
  }
}

// Every stage downstream is asked in chain order whatever the earlier
// answers were; the last answer is the one kept.
TEST(TunCompress, AsksEveryDownstreamStageInOrder) {
  cCollaborationDictionary dict;
  SyntheticSource::Config cfg;
  SyntheticSource src(&dict, cfg);
  TunCompress tun(&dict, 0);
  std::vector<std::string> asked;
  NegotiatingStage a(&dict, NegotiatingStage::Threshold, &asked, "A");
  NegotiatingStage b(&dict, NegotiatingStage::Plain, &asked, "B");
  NegotiatingStage c(&dict, NegotiatingStage::Threshold, &asked, "C");
  tun.connectInput(&src);
  a.connectInput(&tun);
  b.connectInput(&a);
  c.connectInput(&b);
  ASSERT_EQ(tun.preInit(), 0);
  TimtypControl block(19);
  EXPECT_EQ(tun.delegateToHW(&block), 3);  // C answered last
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(block.m_imageType, 12);
  EXPECT_FALSE(tun.delegationAllowed());
  // Ending with a stage that passes on keeps its answer.
  NegotiatingStage d(&dict, NegotiatingStage::Plain, &asked, "D");
  d.connectInput(&c);
  ASSERT_EQ(tun.preInit(), 0);
  TimtypControl again(19);
  EXPECT_EQ(tun.delegateToHW(&again), 2);
  EXPECT_EQ(tun.delegateToHW(nullptr), 2);
  TscanControl other;
  EXPECT_EQ(tun.delegateToHW(&other), 2);
}

// The straight start: from the end of the run of 0 (or 65535) entries to the
// first entry whose slope from there is at most 4.
TEST(TunCompress, StraightensTheStartOfTheCurve) {
  auto riseFrom300 = [](int i) {
    if (i <= 300) return 0;
    const int d = i - 300;
    return d <= 1000 ? 20 * d : std::min(65535, 20000 + (d - 1000) / 2);
  };
  auto fallFrom10 = [](int i) { return i <= 10 ? 65535 : std::max(0, 65535 - 9 * (i - 10)); };
  struct Case {
    const char* name;
    int (*entry)(int);
    bool rising;
  } cases[] = {{"rising after 300 zeros", +riseFrom300, true}, {"falling after 10 tops", +fallFrom10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ttonemap map(65536, GAMMA_POWER);
    for (int i = 0; i < 65536; ++i) map[i] = static_cast<unsigned short>(c.entry(i));
    map.entriesChanged();
    Ttonemap before(map);
    TunCompress::straightenStart(map);
    // Where the run ends and the first entry no steeper than 4 from there.
    int start = 0;
    const int top = c.rising ? 0 : 65535;
    while (start < 65535 && c.entry(start + 1) == top) ++start;
    int end = 65535;
    for (int i = start + 1; i < 65536; ++i) {
      const double rise = c.rising ? c.entry(i) : 65535.0 - c.entry(i);
      if (rise / (i - start) <= 4.0) {
        end = i;
        break;
      }
    }
    EXPECT_EQ(start, c.rising ? 300 : 10);
    if (c.rising) {
      EXPECT_EQ(end, 300 + 5572);
    }
    for (int i = 0; i < 65536; ++i) {
      if (i < start || i > end) {
        ASSERT_EQ(map[i], before[i]) << i;
        continue;
      }
      const double line = top + (static_cast<double>(before[end]) - top) * (i - start) / (end - start);
      ASSERT_NEAR(map[i], line, 2.0) << i;  // the line is drawn in fixed point
    }
  }
  // An identity map ends at index 1 and keeps every entry.
  Ttonemap id(65536, GAMMA_POWER);
  TunCompress::straightenStart(id);
  EXPECT_TRUE(SameEntries(id, Identity()));
}

// A curve composed downstream reaches the device straightened, and the
// expansion map inverts it: a device level expanded and put back through
// the curve lands within one 8-bit level.
TEST(TunCompress, ExpansionInvertsTheNegotiatedCurveWithinOneLevel) {
  for (double g : {2.2, 1.8, 0.6}) {
    SCOPED_TRACE(g);
    Chain chain(6, 4, 256);
    NegotiatingStage curveStage(&chain.dict, NegotiatingStage::Curve, nullptr, "Lut");
    curveStage.curve().gamma(g);
    chain.link({&curveStage});
    chain.src.config().pattern.kind = vxtest::Pattern::Ramp;
    ASSERT_EQ(chain.sink.init(), 0);
    Ttonemap expect(curveStage.curve());
    TunCompress::straightenStart(expect);
    ASSERT_NE(chain.src.lut.m_red, nullptr);
    const Ttonemap& device = *chain.src.lut.m_red;
    EXPECT_TRUE(SameEntries(*chain.src.lut.m_blue, expect));
    EXPECT_TRUE(SameEntries(device, expect));
    const Ttonemap* expansion = chain.tun.expansionMap();
    ASSERT_NE(expansion, nullptr);
    for (int level = 0; level < 256; ++level) {
      const int back = device[(*expansion)[level * 256]];
      EXPECT_LE(std::abs(back - level * 256), 256) << level;
    }
    // The scanner's data comes out through the expansion map.
    Tbuffer out(chain.tun.getOutputMap());
    ASSERT_TRUE(out.resize(4));
    int lines = 4;
    ASSERT_EQ(chain.tun.getImage(&lines, &out), 0);
    ASSERT_EQ(lines, 4);
    const auto in = vxtest::syntheticRow(*chain.src.getOutputMap(), chain.src.config().pattern, 1);
    for (std::size_t i = 0; i < in.size(); ++i) {
      std::uint16_t v;
      std::memcpy(&v, out.data() + out.bytesPerRow() + 2 * i, 2);
      ASSERT_EQ(v, (*expansion)[in[i] * 256]) << i;
    }
    EXPECT_EQ(chain.sink.term(), 0);
  }
}

// Four 8-bit samples come out as three 16-bit samples, inside the lines.
TEST(TunCompress, FourSampleInputBecomesThreeSixteenBitSamples) {
  Chain chain(0, 3, 4);
  chain.src.config().type = T(3);
  // The device type stays as the source says: no image-type block folds it.
  chain.src.imtyp.m_imageType = 3;
  chain.link();
  vxtest::PullResult r = vxtest::pullChain(&chain.sink, 3);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(static_cast<int>(chain.tun.getOutputMap()->m_type), 9);
  ASSERT_EQ(chain.sink.rows.size(), 3u);
  for (int y = 0; y < 3; ++y) {
    const auto in = vxtest::syntheticRow(*chain.src.getOutputMap(), chain.src.config().pattern, y);
    ASSERT_EQ(chain.sink.rows[y].size(), 24u);
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(Sample(chain.sink.rows[y], 3 * x + c), in[4 * x + c] * 256);
  }
}

// Requests beyond the image end are cut; at the end nothing is asked of the
// input.
TEST(TunCompress, RequestsAreClippedAtTheImageEnd) {
  Chain chain(6, 5, 3);
  chain.link();
  ASSERT_EQ(chain.tun.init(), 0);
  Tbuffer out(chain.tun.getOutputMap());
  ASSERT_TRUE(out.resize(8));
  int lines = 8;
  ASSERT_EQ(chain.tun.getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 5);
  const int calls = chain.src.calls();
  lines = 8;
  ASSERT_EQ(chain.tun.getImage(&lines, &out), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(chain.src.calls(), calls);
  EXPECT_EQ(chain.tun.term(), 0);
}

TEST(TunCompress, MissingCompressionCurveFailsTheInit) {
  Chain chain(6);
  chain.link();
  TcompressionControl* control = chain.tun.compressionControl();
  ASSERT_NE(control, nullptr);
  delete control->m_toneMap;
  control->m_toneMap = nullptr;
  EXPECT_EQ(chain.sink.init(), 2);
  chain.sink.term();
}

// The capture of the expansion stage writes what it delivers.
TEST(TunCompress, CapturesTheExpandedLines) {
  const std::string root = vxtest::makeTempDir("root");
  const std::string old = std::getenv("VARNIX_TMPDIR");
  setenv("VARNIX_TMPDIR", root.c_str(), 1);
  vxplat::PlistValue d = vxplat::PlistValue::Dictionary();
  d.set("RawFile", vxplat::PlistValue::Integer(1));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, d);
  {
    Chain chain(19, 6, 11);
    chain.link();
    vxtest::PullResult r = vxtest::pullChain(&chain.sink, 4);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.termCode, 0);
  }
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
  setenv("VARNIX_TMPDIR", old.c_str(), 1);
  std::string info;
  ASSERT_EQ(vxtest::runCommand("tiffinfo '" + root + "RawFiles/Tconv16dat000.tif' 2>&1", &info), 0) << info;
  EXPECT_NE(info.find("Image Width: 11 Image Length: 6"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
}

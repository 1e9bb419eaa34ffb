// The band filters, the measure over sampled rows and columns, and the stage
// that publishes one sharpness value per resolution level.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/sharpen/SharpMeasure.h"
#include "VarnixExpress/sharpen/TsharpMeasure.h"
#include "platform/Preferences.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"
#include "tests/support/TestEnv.h"

using sharptest::Image;
using sharptest::ImageRecord;
using sharptest::MapSpec;
using sharptest::runStage;

namespace {

// Tests the sharpness measurement from the inside out: first the filter against a Python model,
// then the sampling interval, then the whole stage. The stage tests build a synthetic image, pull
// it through runStage and read the result from the ImageRecord on the bus, where puts counts the
// publications. Stage and record must share this index, or the stage would not meet the record's
// settings. The record has one entry per resolution level, and MapSpec defaults to level 2, which
// is why most tests look at record()[2].
constexpr int kIndex = 2;

// Samples of a row with soft and hard edges and some texture.
int rowSample(int k) { return 20000 + ((k / 16) % 2) * 24000 + (k * 37 % 700) + ((k / 40) % 3) * 3000; }

// The filter written again in Python, rounding every operation to single
// precision as the filter computes it.
const char kModel[] = R"(import struct
def f(x): return struct.unpack('f', struct.pack('f', x))[0]
def s(k): return 20000 + ((k // 16) % 2) * 24000 + (k * 37 % 700) + ((k // 40) % 3) * 3000
C = [f(v) for v in (0.0317, 0.0951, 1.459, 0.9104, 0.1978, 0.0028982, 0.0086946, -2.3741, 1.9294, 0.5321)]
def high(d, dh, h):
    t = f(f(C[0] * f(d - dh[0])) - f(C[1] * f(dh[2] - dh[1])))
    return f(t - f(f(f(C[2] * h[2]) + f(C[3] * h[1])) + f(C[4] * h[0])))
def low(d, dl, l):
    t = f(f(C[5] * f(d + dl[0])) + f(C[6] * f(dl[2] + dl[1])))
    return f(t - f(f(f(C[7] * l[2]) + f(C[8] * l[1])) - f(C[9] * l[0])))
p = [float(s(k)) for k in range(7)]
d = [0.0] + [f(p[k - 1] - p[k]) for k in range(1, 7)]
dh, h = [0.0] * 3, [0.0] * 3
for k in range(1, 7):
    v = high(d[k], dh, h); dh = dh[1:] + [d[k]]; h = h[1:] + [v]
dl, l = [0.0] * 3, [0.0] * 3
for k in range(4, 7):
    v = low(d[k], dl, l); dl = dl[1:] + [d[k]]; l = l[1:] + [v]
prev, total, n, above = p[6], 0.0, 0, 0
for k in range(7, 400):
    x = float(s(k)); dd = f(prev - x); prev = x
    hv = high(dd, dh, h); lv = low(dd, dh, l)
    dh = dh[1:] + [dd]; h = h[1:] + [hv]; l = l[1:] + [lv]
    hv, lv = abs(hv), abs(lv)
    n += 1
    if lv > 2560.0:
        above += 1
        if hv < f(lv * f(1.4142135)):
            r = f(hv / lv); total = f(total + f(r * r))
        else:
            total = f(total + 2.0)
print(n, above, repr(total))
)";

}  // namespace

// Both sides see the same 400 samples: seven prime the filter, the other 393 are accumulated. The
// C++ rowSample and the script's s(k) must therefore be changed together, as must the bounds 7 and
// 400.
TEST(IIRfilt, AgreesWithAnIndependentSinglePrecisionModel) {
  IIRfilt filter;
  filter.init(static_cast<unsigned short>(rowSample(0)), static_cast<unsigned short>(rowSample(1)),
              static_cast<unsigned short>(rowSample(2)), static_cast<unsigned short>(rowSample(3)),
              static_cast<unsigned short>(rowSample(4)), static_cast<unsigned short>(rowSample(5)),
              static_cast<unsigned short>(rowSample(6)));
  EXPECT_EQ(filter.m_count, 0);  // priming accumulates nothing
  for (int k = 7; k < 400; ++k) filter.accumulate(static_cast<unsigned short>(rowSample(k)));

  const std::string dir = vxtest::makeTempDir("iir");
  vxtest::writeFile(dir + "/model.py", kModel);
  std::string out;
  // The test needs python3 on the path; a failing script stops it here and shows the script's
  // output.
  ASSERT_EQ(vxtest::runCommand("python3 " + dir + "/model.py", &out), 0) << out;
  int n = 0, above = 0;
  double sum = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %lf", &n, &above, &sum), 3) << out;
  EXPECT_EQ(filter.m_count, n);
  EXPECT_EQ(filter.m_countAbove, above);
  // Guards against an empty agreement: if no sample passed the script's 2560 threshold, both sums
  // would be zero and match without testing the ratio.
  EXPECT_GT(above, 10);
  // Exact equality is intended. The script rounds each step to single precision and prints the
  // total with repr, which reads back without loss, so a changed order of operations in the filter
  // can already fail here.
  EXPECT_EQ(filter.m_sum, static_cast<float>(sum));
}

// In each row the column count is w' / interval - 1. For 600 x 400, w' is 600 - 200 = 400, and 400
// / 2 - 1 = 199. For 6000 x 3000, w' / 10 is 400 but h' / 10 is only 200, so the interval stays
// below 10 and 4000 / 8 - 1 gives 499 columns.
TEST(sharpMeasure, TheIntervalShrinksForSmallImages) {
  struct Case {
    int w, h;
    int interval, columns;
  };
  // Central part w' = w - 2 (w / 6); interval 10 only when both w' / 10 and
  // h' / 10 pass 255.
  const Case cases[] = {{35, 35, 1, 24}, {600, 400, 2, 199}, {6000, 6000, 10, 399}, {6000, 3000, 8, 499}};
  for (const Case& c : cases) {
    TransformMap map;
    map.m_format = static_cast<IMAGE_FORMAT>(2);
    map.type(static_cast<IMAGE_TYPE>(18));
    map.width(c.w);
    map.height(c.h);
    sharpMeasure m(1);
    m.init(map);
    EXPECT_EQ(m.interval(), c.interval) << c.w << "x" << c.h;
    EXPECT_EQ(m.columnFilters(), c.columns) << c.w << "x" << c.h;
  }
}

// ---------------------------------------------------------------------------

namespace {

// An image with sharp edges in both directions, or the same blurred.
Image blocks(int w, int h, int spp, bool soft) {
  // Checks of 7 x 9 pixels alternate between about 8000 and 48000. With the channel offset and
  // noise the largest value is 49299 for three channels, so nothing wraps in 16 bits.
  Image sharp = Image::make(w, h, spp, [](int x, int y, int c) {
    return 8000 + (((x / 7) + (y / 9)) & 1) * 40000 + c * 500 + sharptest::hashNoise(x, y, c, 300);
  });
  if (!soft) return sharp;
  Image out = sharp;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < spp; ++c) {
        // The blur is a 7 x 7 mean read from the untouched copy, so finished pixels do not feed
        // later ones. At the border the window is clipped and n counts only what was added: 49
        // samples inside, 16 in a corner of a large image. The pixel itself is always included, so
        // n is never zero.
        int s = 0, n = 0;
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            s += sharp.at(xx, yy, c);
            ++n;
          }
        out.at(x, y, c) = static_cast<std::uint16_t>(s / n);
      }
  return out;
}

// The dictionary is declared before the record because the record publishes on it when constructed
// and unpublishes when destroyed. A stage returned by measure works on this dictionary too, so the
// bus has to outlive it.
struct MeasureBus {
  cCollaborationDictionary dict;
  ImageRecord image{&dict, kIndex};
  explicit MeasureBus(int autosharp = 1) { image.set(CM_AUTOSHARP_ENABLE, autosharp); }
};

// Runs a measuring stage in the image-analysis task; answers the stage.
std::unique_ptr<TsharpMeasure> measure(MeasureBus& bus, const Image& im, MapSpec spec = {},
                                       IM_PIPELINE_TASK task = IM_TASK_ANALYSIS, sharptest::Run* run = nullptr) {
  auto stage = std::make_unique<TsharpMeasure>(&bus.dict, kIndex);
  stage->setDefaults(task);
  auto r = runStage(*stage, im, spec, 16);
  EXPECT_EQ(r.code, 0);
  // Only images in their natural 16-bit layout are compared. With an explicit type a row may hold
  // fewer bytes than the image's samples, and the source then copies just the part that fits.
  if (spec.type < 0) {
    EXPECT_EQ(r.out.s, im.s);  // lines pass unchanged
  }
  if (run) *run = r;
  return stage;
}

}  // namespace

// The size limit is tried on both sides and in each direction: 34 fails in width or height alone,
// 35 x 35 passes. Every other row changes one condition of a 40 x 40 image that would otherwise be
// measured.
TEST(TsharpMeasure, MeasuresOnlyWhatItCan) {
  struct Case {
    const char* what;
    int w, h, spp, type, format;
    IM_PIPELINE_TASK task;
    int autosharp;
    bool measures;
  };
  const Case cases[] = {
      {"34 wide", 34, 100, 1, -1, 2, IM_TASK_ANALYSIS, 1, false},
      {"34 high", 100, 34, 1, -1, 2, IM_TASK_ANALYSIS, 1, false},
      {"35 x 35", 35, 35, 1, -1, 2, IM_TASK_ANALYSIS, 1, true},
      {"colour", 40, 40, 3, -1, 2, IM_TASK_ANALYSIS, 1, true},
      {"8-bit grey", 40, 40, 1, 12, 9, IM_TASK_ANALYSIS, 1, false},
      {"render task", 40, 40, 1, -1, 2, IM_TASK_RENDER, 1, false},
      {"automatic sharpening off", 40, 40, 1, -1, 2, IM_TASK_ANALYSIS, 0, false},
  };
  for (const Case& c : cases) {
    // A new bus per case starts puts at zero, so the count below belongs to this run alone.
    MeasureBus bus(c.autosharp);
    MapSpec spec;
    spec.type = c.type;
    spec.format = c.format;
    sharptest::Run run;
    measure(bus, blocks(c.w, c.h, c.spp, false), spec, c.task, &run);
    // Bypassing and publishing are checked separately: a skipped image must also leave the record
    // untouched.
    EXPECT_EQ(!run.bypass, c.measures) << c.what;
    EXPECT_EQ(bus.image.puts, c.measures ? 1 : 0) << c.what;
  }
}

// The preferences go in before the log is reset and initialised, so that the stage's message is
// written under these settings.
TEST(TsharpMeasure, AFlatImagePublishesTheFudgedTinyValueAndLogsIt) {
  vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
  prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
  prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
  prefs.set("Pipelines", vxplat::PlistValue::Integer(1));
  prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  vxlog::ResetEngineLogForTests();
  WriteLogInit();
  ClearLog("Pipelines");
  {
    MeasureBus bus;
    MapSpec spec;
    spec.resLevel = 2;
    measure(bus, Image(60, 50, 3, 30000), spec);
    ASSERT_TRUE(bus.image.hasRecord());
    // The stored value is 0.00000001 + 0.025. EXPECT_FLOAT_EQ accepts four float steps, about
    // 0.0000000075 here, so a plain 0.025 without the tiny value would fail.
    EXPECT_FLOAT_EQ(bus.image.record()[2], 0.02500001f);
    EXPECT_EQ(bus.image.record()[0], 1.0f);
  }
  const std::string log = vxtest::readFile(std::string(LogFolder()) + "Pipelines.txt");
  // Four decimals hide the tiny value, so the log shows 0.0000 although the measurement is not
  // zero.
  EXPECT_NE(log.find("TsharpMeasure: res level = 2, sharpness (0.0000) + fudge factor (0.0250) = 0.0250"),
            std::string::npos)
      << log;
  // The log state and preferences are global to the process; without this, later tests would run
  // with logging switched on.
  vxlog::ResetEngineLogForTests();
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
}

TEST(TsharpMeasure, ASharpImageMeasuresHigherThanItsBlurAndColourUsesTheLuma) {
  MeasureBus bus;
  auto sharp = measure(bus, blocks(120, 110, 1, false));
  // Copied at once, because the next measurement overwrites the same record entry.
  const float s = bus.image.record()[2];
  measure(bus, blocks(120, 110, 1, true));
  const float soft = bus.image.record()[2];
  // The records hold values after the fudge factor, which does not keep the order near its limit:
  // 0.059 is stored as 0.084, above a stored 0.06. The two images must differ clearly for this
  // comparison to hold.
  EXPECT_GT(s, soft);
  EXPECT_GT(sharp->m_measured, 0.0f);

  // Equal channels have the grey image's luma: the same measurement.
  const Image grey = blocks(90, 80, 1, false);
  const Image rgb = Image::make(90, 80, 3, [&](int x, int y, int) { return grey.at(x, y); });
  auto a = measure(bus, grey);
  auto b = measure(bus, rgb);
  // No tolerance: the luma of three equal channels has to reproduce the grey sample exactly, or
  // the filters would see other input.
  EXPECT_EQ(a->m_measured, b->m_measured);
  EXPECT_EQ(a->m_measureA.countAbove(), b->m_measureA.countAbove());
}

// Adding 0.025 applies strictly below 0.06: 0.059 becomes 0.084, while 0.06 itself is stored as it
// is.
TEST(TsharpMeasure, TheFudgeFactorLiftsOnlyValuesBelow006) {
  struct Case {
    float measured, stored;
  };
  const Case cases[] = {{0.059f, 0.084f}, {0.06f, 0.06f}, {0.3f, 0.3f}, {0.00000001f, 0.02500001f}};
  for (const Case& c : cases) {
    MeasureBus bus;
    TsharpMeasure stage(&bus.dict, kIndex);
    sharptest::ArraySource src(&bus.dict, Image(40, 40, 1, 100));
    stage.connectInput(&src);
    stage.setDefaults(IM_TASK_ANALYSIS);
    ASSERT_EQ(stage.init(), 0);
    ASSERT_FALSE(stage.m_bypass);
    // No lines are pulled. Setting the measurement between init and term gives term an exact value
    // to publish, which an image could hardly be tuned to produce.
    stage.m_measured = c.measured;
    EXPECT_EQ(stage.term(), 0);
    EXPECT_FLOAT_EQ(bus.image.record()[2], c.stored) << c.measured;
  }
}

// One stage runs several times, so its entries must survive both setDefaults and the next run:
// level 1 is still filled after level 3 was measured, and levels 0 and 2 keep their initial 1.0.
TEST(TsharpMeasure, EachResolutionLevelFillsItsOwnEntry) {
  MeasureBus bus;
  TsharpMeasure stage(&bus.dict, kIndex);
  for (int level : {1, 3}) {
    MapSpec spec;
    spec.resLevel = level;
    stage.setDefaults(IM_TASK_ANALYSIS);
    runStage(stage, Image(40, 40, 1, 5000), spec);
  }
  EXPECT_EQ(stage.m_sharpness[0], 1.0f);
  EXPECT_FLOAT_EQ(stage.m_sharpness[1], 0.02500001f);
  EXPECT_EQ(stage.m_sharpness[2], 1.0f);
  EXPECT_FLOAT_EQ(stage.m_sharpness[3], 0.02500001f);
  EXPECT_EQ(bus.image.puts, 2);
  // The spare level has no entry: nothing is measured or published.
  MapSpec spare;
  spare.resLevel = 4;
  stage.setDefaults(IM_TASK_ANALYSIS);
  const auto run = runStage(stage, Image(40, 40, 1, 5000), spare);
  // The same stage measured twice before, so this also shows that bypassing is decided anew for
  // each run.
  EXPECT_TRUE(run.bypass);
  EXPECT_EQ(bus.image.puts, 2);
}

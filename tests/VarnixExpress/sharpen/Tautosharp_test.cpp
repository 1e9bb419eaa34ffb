// Automatic sharpening: its set-up from the measured sharpness and the
// sharpen level, its pass-through rules, and the robust mask on images.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/sharpen/Tautosharp.h"
#include "VarnixExpress/sharpen/TsharpMeasure.h"
#include "platform/Preferences.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"
#include "tests/support/SliceThreads.h"
#include "tests/support/TestEnv.h"

using sharptest::Image;
using sharptest::ImageRecord;
using sharptest::MapSpec;
using sharptest::runStage;

namespace {

// The record and the stages under test are built with the same index, so a stage reads the values
// of that record.
constexpr int kIndex = 4;

// What the pipes put on the bus for one image.
struct AutoBus {
  // Must stay ahead of image, which takes its address: members are built in this order and
  // destroyed in reverse, so the dictionary outlives the record.
  cCollaborationDictionary dict;
  ImageRecord image{&dict, kIndex};
  // Puts only the switch and the level on the bus. Without a later measurement() call the stage
  // works with its default sharpness of 0.1.
  AutoBus(int strength, int enable = 1) {
    image.set(CM_AUTOSHARP_ENABLE, enable);
    image.set(CM_SHARPEN_LEVEL, strength);
  }
};

// A configured stage for a grey 100 x 100 image.
std::unique_ptr<Tautosharp> configured(cCollaborationDictionary* dict, float sharpness, int strength) {
  // Fills in the input map, sharpness and strength by hand and calls Configure() directly, so the
  // results depend on the arguments and not on bus values. The stage keeps working with dict, so
  // the caller declares the dictionary first.
  auto s = std::make_unique<Tautosharp>(dict, kIndex);
  s->m_inMap.m_format = static_cast<IMAGE_FORMAT>(2);
  s->m_inMap.type(static_cast<IMAGE_TYPE>(18));
  s->m_inMap.width(100);
  s->m_inMap.height(100);
  s->m_sharpness = sharpness;
  s->m_strength = strength;
  // An ASSERT would not compile here, because it returns without a value; a failed Configure() is
  // reported and the stage is still handed back.
  EXPECT_EQ(s->Configure(), 0);
  return s;
}

// Soft vertical bars with some noise, 16-bit grey or colour.
Image bars(int w, int h, int spp) {
  // Each 24-column period climbs from 12000 to 14200 in steps of 200, jumps to 44000 and falls
  // back to 41800. Channels lie 300 apart. The tests that compare runs build the image anew each
  // time, so equal arguments must give equal samples.
  return Image::make(w, h, spp, [](int x, int y, int c) {
    const int phase = x % 24;
    const int v = phase < 12 ? 12000 + phase * 200 : 44000 - (phase - 12) * 200;
    return v + c * 300 + sharptest::hashNoise(x, y, c, 64);
  });
}

}  // namespace

TEST(Tautosharp, SharpnessAndStrengthChooseKernelsGainAndMode) {
  struct Case {
    float sharpness;
    int strength;
    int k, mode;
    float lambda;
  };
  // The cap is 0.2 x strength + 1.1, which is 1.3, 1.5, 1.7 and 1.9 for strengths 1 to 4.
  // Sharpness 0.2 at strength 3 stays below it: 0.6 / 0.2 x 0.31428573 = 0.94285715.
  const Case cases[] = {
      {0.2f, 2, 0, 0, 0.62857146f},                    // max(0.5, min(0.4 / 0.2 x 0.31428573, 1.5))
      {0.2f, 1, 0, 1, 0.5f},                           // 0.2 / 0.2 x 0.314 lifted to 0.5
      {0.04f, 2, 1, 1, 1.5f},                          // capped at 0.2 x 2 + 1.1
      {0.008f, 2, 2, 2, 1.5f},
      {0.004f, 2, 3, 3, 1.5f},
      {0.0005f, 2, 4, 3, 1.5f},
      {0.04f, 1, 0, 1, 1.3f},                          // strength 1 lowers k
      {0.2f, 3, 1, 1, 0.94285715f},                    // strength 3 raises k
      {0.0005f, 3, 4, 3, 1.7f},                        // but not past 4
      {0.2f, 4, 1, 1, 1.9f},                           // strength 4: the cap, whatever the sharpness
      {0.003f, 4, 3, 1, 1.9f},                        // k 3 is not raised; mode stays 1
  };
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    auto s = configured(&dict, c.sharpness, c.strength);
    EXPECT_EQ(s->kernelIndex(), c.k) << c.sharpness << " " << c.strength;
    EXPECT_EQ(s->mode(), c.mode) << c.sharpness << " " << c.strength;
    EXPECT_FLOAT_EQ(s->lambda(), c.lambda) << c.sharpness << " " << c.strength;
    // The limit follows the final k, after the strength has raised or lowered it: sharpness 0.04
    // gives 4096 or 8192 by its k, not by its own value.
    EXPECT_EQ(s->limit(), c.k <= 1 ? 8192.0f : 4096.0f);
    const auto& kt = Tautosharp::kKernelTable[c.k];
    EXPECT_EQ(s->kernels().h1, kt.h1);
    // The window is as tall as h1 but never below 5 lines.
    EXPECT_EQ(s->windowHeight(), kt.h1 > 5 ? kt.h1 : 5);
    // These two factors are the same for every sharpness and strength in the table, unlike the
    // weight below.
    EXPECT_EQ(s->m_sameFactor, 384);
    EXPECT_EQ(s->m_oppFactor, 192);
    // The product is cut off, not rounded: lambda 1.5 gives 192 / 9 = 21.33 and so 21, lambda 0.5
    // gives 7.
    EXPECT_EQ(s->m_weight2, static_cast<int>(static_cast<double>(c.lambda) * 128 / 9));
  }
}

TEST(Tautosharp, PassesThroughWhenItCannotOrNeedNotSharpen) {
  struct Case {
    const char* what;
    int strength, enable;
    IM_PIPELINE_TASK task;
    int w, h, type, format;
    bool filters;
  };
  // The size limit is 35 both ways, the height of the largest window. It holds whatever kernel is
  // chosen: no measurement is set here, so the window is only 7 lines, and 34 lines still pass
  // through.
  const Case cases[] = {
      {"on", 2, 1, IM_TASK_RENDER, 40, 40, -1, 2, true},
      {"scan task", 2, 1, IM_TASK_CAPTURE, 40, 40, -1, 2, true},
      {"analysis task", 2, 1, IM_TASK_ANALYSIS, 40, 40, -1, 2, false},
      {"switched off", 2, 0, IM_TASK_RENDER, 40, 40, -1, 2, false},
      {"strength 0", 0, 1, IM_TASK_RENDER, 40, 40, -1, 2, false},
      {"34 lines", 2, 1, IM_TASK_RENDER, 40, 34, -1, 2, false},
      {"34 wide", 2, 1, IM_TASK_RENDER, 34, 40, -1, 2, false},
      {"35 x 35", 2, 1, IM_TASK_RENDER, 35, 35, -1, 2, true},
      {"8-bit", 2, 1, IM_TASK_RENDER, 40, 40, 12, 9, false},
      {"black and white", 2, 1, IM_TASK_RENDER, 40, 40, 22, 2, false},
  };
  for (const Case& c : cases) {
    AutoBus bus(c.strength, c.enable);
    Tautosharp stage(&bus.dict, kIndex);
    stage.setDefaults(c.task);
    MapSpec spec;
    spec.type = c.type;
    spec.format = c.format;
    const Image in = bars(c.w, c.h, 1);
    const auto run = runStage(stage, in, spec);
    // Passing through is a normal outcome, not an error, so the code is 0 in every row.
    ASSERT_EQ(run.code, 0) << c.what;
    EXPECT_EQ(!run.bypass, c.filters) << c.what;
    // Rows that name an image type check only the bypass decision; line count and samples are
    // compared where the type is left at -1.
    if (c.type < 0) {
      EXPECT_EQ(run.lines, c.h) << c.what;
      // Works in both directions: a bypass must return the input sample for sample, and a
      // filtering pass must change at least one sample.
      EXPECT_EQ(run.out.s == in.s, !c.filters) << c.what;
    }
  }
}

TEST(Tautosharp, AnUnmeasuredRecordSkipsWithBothLogLines) {
  // The preferences go in before the log is reset and initialised, and both logs are cleared
  // before the first stage runs, so the searches below see lines from this test.
  vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
  prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
  prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
  prefs.set("Pipelines", vxplat::PlistValue::Integer(1));
  prefs.set("Interface", vxplat::PlistValue::Integer(1));
  prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
  vxlog::ResetEngineLogForTests();
  WriteLogInit();
  ClearLog("Pipelines");
  ClearLog("Interface");
  struct Case {
    int level;
    bool filters;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{4, false}}) {
    AutoBus bus(2);
    // One value per resolution level, counted from 0. Level 1 finds 1.0, which stands for "not
    // computed", and passes through; level 2 finds 0.03 and filters; level 4 has no value among
    // these four and passes through too.
    bus.image.measurement(0.2f, 1.0f, 0.03f, 1.0f);
    Tautosharp stage(&bus.dict, kIndex);
    stage.setDefaults(IM_TASK_RENDER);
    MapSpec spec;
    spec.resLevel = c.level;
    const auto run = runStage(stage, bars(40, 40, 3), spec);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(!run.bypass, c.filters) << c.level;
    if (c.filters) {
      EXPECT_FLOAT_EQ(stage.sharpness(), 0.03f);
      EXPECT_EQ(stage.kernelIndex(), 1);
    }
  }
  // Read once after all three levels have run, so each file holds the lines of every case and the
  // searches do not depend on their order.
  const std::string pipes = vxtest::readFile(std::string(LogFolder()) + "Pipelines.txt");
  const std::string iface = vxtest::readFile(std::string(LogFolder()) + "Interface.txt");
  EXPECT_NE(pipes.find("Tautosharp: res level = 1, applying sharpness = 1.0000"), std::string::npos) << pipes;
  EXPECT_NE(pipes.find("Tautosharp: sharpness estimate not computed (def val is 1.0), skipping sharpening"),
            std::string::npos);
  // The wording differs between the logs, "def val" in Pipelines and "dev val" in Interface, so
  // the two search strings are not interchangeable.
  EXPECT_NE(iface.find("Tautosharp: sharpness estimate not computed (dev val is 1.0), skipping sharpening"),
            std::string::npos)
      << iface;
  EXPECT_NE(pipes.find("Tautosharp: getImage, m_skipTransform = true, skipping auto sharpening!"), std::string::npos);
  EXPECT_NE(pipes.find("Tautosharp: res level = 2, applying sharpness = 0.0300"), std::string::npos);
  // The target is 0.2 x strength = 0.4; divided by 0.03 it drives lambda past the cap, hence
  // 1.5000.
  EXPECT_NE(pipes.find("TautoSharp: res level = 2, Sharpness=0.0300, targetSharpness = 0.4000, m_strength = 2, "
                       "Lambda = 1.5000, Th0 =      2, kernels = {7 x 11, 3 x 5}, k = 1"),
            std::string::npos)
      << pipes;
  // Log state and preferences outlive the test, so they are put back for the tests that follow in
  // the same process.
  vxlog::ResetEngineLogForTests();
  vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
}

TEST(Tautosharp, FlatImagesStayFlatAndBorderColumnsAreKept) {
  struct Case {
    float sharpness;
    int strength;
  };
  for (const Case& c : {Case{0.1f, 2}, Case{0.03f, 2}, Case{0.008f, 3}, Case{0.002f, 2}, Case{0.0005f, 4}}) {
    for (int spp : {1, 3}) {
      AutoBus bus(c.strength);
      // All levels get the same value, so the chosen kernels do not depend on the resolution level
      // of the run.
      bus.image.measurement(c.sharpness, c.sharpness, c.sharpness, c.sharpness);
      Tautosharp flat(&bus.dict, kIndex);
      flat.setDefaults(IM_TASK_RENDER);
      // On equal samples any error in kernel weights or rounding would show as a shift from 23456.
      const Image level(50, 45, spp, 23456);
      // Lines are pulled 6 at a time; 45 is no multiple of 6, so the last request runs past the
      // end of the image.
      const auto r1 = runStage(flat, level, {}, 6);
      ASSERT_EQ(r1.code, 0);
      ASSERT_FALSE(r1.bypass);
      EXPECT_EQ(r1.out.s, level.s) << c.sharpness << " " << spp;

      Tautosharp stage(&bus.dict, kIndex);
      stage.setDefaults(IM_TASK_RENDER);
      const Image in = bars(60, 47, spp);
      const auto r2 = runStage(stage, in, {}, 5);
      ASSERT_EQ(r2.code, 0);
      ASSERT_EQ(r2.lines, 47);
      // Half of h1 columns at each side come through unchanged, on the top and bottom lines as
      // well. With h1 = 35 that is 17 a side, leaving 26 of the 60 columns to be filtered.
      const int b1 = stage.kernels().h1 / 2;
      for (int y = 0; y < 47; ++y)
        for (int x = 0; x < b1; ++x)
          for (int ch = 0; ch < spp; ++ch) {
            ASSERT_EQ(r2.out.at(x, y, ch), in.at(x, y, ch)) << x << "," << y;
            ASSERT_EQ(r2.out.at(59 - x, y, ch), in.at(59 - x, y, ch)) << x << "," << y;
          }
    }
  }
}

TEST(Tautosharp, ASharpImageGetsSteeperEdges) {
  // Without a record the default sharpness 0.1 holds: k = 0, mode 0, the
  // two smallest kernels and no limits.
  AutoBus bus(2);
  Tautosharp stage(&bus.dict, kIndex);
  stage.setDefaults(IM_TASK_RENDER);
  const Image in = Image::make(64, 40, 1, [](int x, int, int) { return x < 32 ? 20000 : 40000; });
  const auto run = runStage(stage, in);
  ASSERT_EQ(run.code, 0);
  ASSERT_FALSE(run.bypass);
  EXPECT_EQ(stage.kernelIndex(), 0);
  for (int y = 0; y < 40; ++y) {
    EXPECT_LT(run.out.at(31, y), 20000) << y;  // the dark side darkens at the edge
    EXPECT_GT(run.out.at(32, y), 40000) << y;  // the bright side brightens
    // Columns 20 and 45 lie 12 or more from the step, well beyond half of the 7-line kernel used
    // at k = 0.
    EXPECT_EQ(run.out.at(20, y), 20000) << y;  // far from it nothing moves
    EXPECT_EQ(run.out.at(45, y), 40000) << y;
  }
}

TEST(Tautosharp, AnInputThatEndsEarlyDeliversWhatItHas) {
  // The smallest window (7 lines) and the largest (35), each starved while
  // it fills and later on.
  for (float sharpness : {0.0f, 0.0005f}) {
    for (int deliver : {1, 3, 20, 36, 39}) {
      AutoBus bus(2);
      if (sharpness > 0) bus.image.measurement(sharpness, sharpness, sharpness, sharpness);
      Tautosharp stage(&bus.dict, kIndex);
      stage.setDefaults(IM_TASK_RENDER);
      const Image in = bars(40, 40, 3);
      const auto run = runStage(stage, in, {}, 8, nullptr, deliver);
      // An early end is not an error: the code stays 0 and exactly the delivered lines come out.
      EXPECT_EQ(run.code, 0) << deliver;
      EXPECT_EQ(run.lines, deliver) << sharpness << " " << deliver;
      EXPECT_EQ(stage.windowHeight(), sharpness > 0 ? 35 : 7);
    }
  }
}

TEST(Tautosharp, ReadsTheMeasurementAfterTheMeasuringStageIsGone) {
  // The image record keeps its own copy of what the measuring stage put.
  AutoBus bus(2);
  {
    TsharpMeasure measure(&bus.dict, kIndex);
    measure.setDefaults(IM_TASK_ANALYSIS);
    ASSERT_EQ(runStage(measure, Image(40, 40, 1, 5000)).code, 0);
  }
  ASSERT_TRUE(bus.image.hasRecord());
  {
    Tautosharp stage(&bus.dict, kIndex);
    stage.setDefaults(IM_TASK_RENDER);
    const auto run = runStage(stage, bars(40, 40, 1));
    ASSERT_EQ(run.code, 0);
    // Differs from both the default 0.1 and the "not computed" 1.0, so it can only come from the
    // measurement.
    EXPECT_FLOAT_EQ(stage.sharpness(), 0.02500001f);
  }
  // A bus that hands out the measuring stage's own array: the reader takes
  // the values when it reads its settings and never touches the array again.
  cCollaborationDictionary dict;
  vxtest::BusValues raw(&dict);
  raw.set(CM_AUTOSHARP_ENABLE, 1);
  raw.set(CM_SHARPEN_LEVEL, 2);
  // Held by pointer so that it can be destroyed at a chosen moment while the dictionary and the
  // reading stage live on.
  auto measure = std::make_unique<TsharpMeasure>(&dict, kIndex);
  measure->m_sharpness[2] = 0.03f;
  // The bus now holds a bare pointer into the measuring stage, valid only until measure.reset().
  raw.set(CM_SHARPNESS_MEASUREMENT, reinterpret_cast<CoValue>(measure->m_sharpness));
  Tautosharp stage(&dict, kIndex);
  // Must come before measure.reset(): this is where the values are copied, and afterwards the
  // pointer on the bus leads to freed memory.
  stage.setDefaults(IM_TASK_RENDER);
  measure.reset();
  const auto run = runStage(stage, bars(40, 40, 1));
  ASSERT_EQ(run.code, 0);
  EXPECT_FLOAT_EQ(stage.sharpness(), 0.03f);
  EXPECT_EQ(stage.kernelIndex(), 1);
}

// A line wide enough to be shared out over several threads by columns gives
// the very samples of one thread's pass, for every mode and kernel set.
TEST(Tautosharp, SharingALineOutChangesNoSample) {
  for (float sharpness : {0.1f, 0.03f, 0.008f, 0.002f, 0.0005f})
    for (int spp : {1, 3}) {
      SCOPED_TRACE(std::to_string(sharpness) + " " + std::to_string(spp));
      auto run = [&](int threads) {
        // Sets the thread count for this scope, so it has to stay alive until the stage has
        // finished.
        vxtest::SliceThreadsFor slicing(threads);
        AutoBus bus(3);
        bus.image.measurement(sharpness, sharpness, sharpness, sharpness);
        Tautosharp stage(&bus.dict, kIndex);
        stage.setDefaults(IM_TASK_RENDER);
        // 1203 columns do not divide evenly by 6, so the shares differ in width; 40 lines in
        // blocks of 7 leave a last block of 5.
        const auto r = runStage(stage, bars(1203, 40, spp), {}, 7);
        EXPECT_EQ(r.code, 0);
        // Without this check a bypass would make all runs equal and the comparison would prove
        // nothing.
        EXPECT_FALSE(r.bypass);
        return r.out.s;
      };
      const auto one = run(1);
      EXPECT_TRUE(run(6) == one);
      EXPECT_TRUE(run(3) == one);
    }
}

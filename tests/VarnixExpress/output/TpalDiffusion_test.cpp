/*
 * Runs the colour-indexing stage on small synthetic 16-bit RGB images and checks the palettes it
 * builds, receives and applies. The settings go on a bus first, because setDefaults picks the
 * palette and the bypass state from them. An analysis pass collects colours and leaves an
 * optimised palette in the stage. A render pass on that same stage then writes palette indexes, so
 * the two passes must share one object. Gamma and custom palettes arrive as bus messages, outside
 * a pass.
 */
#include "VarnixExpress/output/TpalDiffusion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/VarnixExpress/output/OutputStages.h"
#include "tests/support/SyntheticStages.h"

using vxout::Bytes;
using vxout::le16;
using vxout::RowSource;
using vxtest::BusValues;

namespace {

constexpr int kImage = 5;

// One row of 16-bit RGB pixels given as 8-bit colours (value * 256 + low).
Bytes rgbRow(const std::vector<std::array<int, 3>>& px, int low = 0) {
  Bytes row;
  for (const auto& p : px) {
    Bytes b = le16({static_cast<unsigned>(p[0] * 256 + low), static_cast<unsigned>(p[1] * 256 + low),
                    static_cast<unsigned>(p[2] * 256 + low)});
    row.insert(row.end(), b.begin(), b.end());
  }
  return row;
}

struct Bus {
  // Must stay ahead of values, whose initialiser takes its address; members are built in
  // declaration order.
  cCollaborationDictionary dict;
  BusValues values{&dict};
  explicit Bus(int paletteType) {
    values.set(CM_IMAGE_TYPE, 4);
    values.set(CM_PALETTE_TYPE, paletteType);
    values.set(CM_DIFFUSION_SERPENTINE, 1);
    values.set(CM_DIFFUSION_NOISE_MASK, 0);
  }
};

// Runs one pass of `rows` through the stage with the given task.
void pass(TpalDiffusion& stage, RowSource& src, IM_PIPELINE_TASK task, int lines, Bytes* out = nullptr) {
  // Source first, then settings, then init, which the pull needs. A failed ASSERT here leaves this
  // helper only: the calling test carries on, so its later checks may fail as a consequence.
  stage.connectInput(&src);
  stage.setDefaults(task);
  ASSERT_EQ(stage.init(), 0);
  ASSERT_EQ(vxout::pullBlock(&stage, lines, out), 0);
  ASSERT_EQ(stage.term(), 0);
}

TEST(TpalDiffusion, OptimisedPaletteHoldsTheMeansOfFewColours) {
  Bus bus(3);
  bus.values.listen(CM_PALETTE_CHANGED);
  TpalDiffusion stage(&bus.dict, kImage);
  EXPECT_EQ(std::string(stage.name()), "TpalDiffusion");
  // Three colours, each spread over two values of one cubelet: 6 pixels of
  // (16|18, 32, 48), 4 of (200, 100|104, 50), 2 of (240, 240, 240).
  std::vector<Bytes> rows = {
      rgbRow({{16, 32, 48}, {18, 32, 48}, {16, 32, 48}, {200, 100, 50}, {200, 104, 50}, {240, 240, 240}}),
      rgbRow({{18, 32, 48}, {16, 32, 48}, {18, 32, 48}, {200, 100, 50}, {200, 104, 50}, {240, 240, 240}}),
  };
  RowSource src(&bus.dict, 9, 6, rows);
  pass(stage, src, IM_TASK_ANALYSIS, 2);
  // The palette crosses the bus as an integer holding a pointer. It is the stage's own object, so
  // it may be read only while the stage lives.
  auto* opt = reinterpret_cast<ThtPalette*>(bus.values.CoGetValue(CM_OPTIMIZED_PALETTE, kImage));
  ASSERT_EQ(opt, stage.m_optimizedPalette);
  EXPECT_EQ(stage.m_paletteSize, 3);
  // The means are weighted by pixels: red of the first colour is (3 * 16 + 3 * 18) / 6 = 17, green
  // of the second (2 * 100 + 2 * 104) / 4 = 102.
  const int expected[3][3] = {{17, 32, 48}, {200, 102, 50}, {240, 240, 240}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(opt->m_entries[i].index, i);
    EXPECT_EQ(opt->m_entries[i].red, expected[i][0]) << i;
    EXPECT_EQ(opt->m_entries[i].green, expected[i][1]) << i;
    EXPECT_EQ(opt->m_entries[i].blue, expected[i][2]) << i;
  }
  // Completed by fillPalette: black, white and silver follow.
  EXPECT_EQ(opt->m_entries[3].red, 0);
  EXPECT_EQ(opt->m_entries[4].red, 255);
  EXPECT_EQ(opt->m_entries[5].red, 192);
  // m_paletteSize stays at the 3 colours found, while m_count also takes in the entries added
  // after them.
  EXPECT_GT(opt->m_count, 3);
  // The stage's palette is the new one and the bus was told.
  EXPECT_EQ(std::memcmp(stage.m_palette, opt, ThtPalette::kBytes), 0);
  EXPECT_EQ(bus.values.received(CM_PALETTE_CHANGED), 1);
  EXPECT_EQ(stage.m_collecting, 0);
  EXPECT_EQ(stage.m_histogram[0].count, 0u);

  // The next pass quantises with it: the first colour maps to entry 0.
  Bytes out;
  RowSource again(&bus.dict, 9, 6, rows);
  pass(stage, again, IM_TASK_RENDER, 2, &out);
  // With one index byte per pixel, out[1] is the second pixel (18, 32, 48), close to entry 0 at
  // (17, 32, 48), and out[5] is the 240 grey, which equals entry 2.
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[5], 2);
}

TEST(TpalDiffusion, UniformImageAndManyColours) {
  {
    Bus bus(3);
    TpalDiffusion stage(&bus.dict, kImage);
    std::vector<Bytes> rows(4, rgbRow(std::vector<std::array<int, 3>>(8, {90, 10, 170})));
    RowSource src(&bus.dict, 9, 8, rows);
    pass(stage, src, IM_TASK_ANALYSIS, 4);
    EXPECT_EQ(stage.m_paletteSize, 1);
    EXPECT_EQ(stage.m_palette->m_entries[0].red, 90);
    EXPECT_EQ(stage.m_palette->m_entries[0].green, 10);
    EXPECT_EQ(stage.m_palette->m_entries[0].blue, 170);
  }
  {
    // Every cubelet once (4096 colours): clusters merge down to 240, and
    // no palette completion follows.
    Bus bus(3);
    TpalDiffusion stage(&bus.dict, kImage);
    std::vector<Bytes> rows;
    for (int r = 0; r < 16; ++r) {
      std::vector<std::array<int, 3>> px;
      // One row holds a single red level with all 16 * 16 = 256 green and blue pairs. The values
      // 8, 24, ... 248 sit in the middle of steps of 16, so no two pixels share a cubelet.
      for (int g = 0; g < 16; ++g)
        for (int b = 0; b < 16; ++b) px.push_back({r * 16 + 8, g * 16 + 8, b * 16 + 8});
      rows.push_back(rgbRow(px));
    }
    RowSource src(&bus.dict, 9, 256, rows);
    pass(stage, src, IM_TASK_ANALYSIS, 16);
    EXPECT_EQ(stage.m_paletteSize, 240);
    EXPECT_EQ(stage.m_optimizedPalette->m_count, 240);
  }
}

TEST(TpalDiffusion, PaletteKindsAndCustomPalette) {
  Bus bus(2);
  TpalDiffusion stage(&bus.dict, kImage);
  // No init or pull is needed here: setDefaults alone selects the palette, and calling it again
  // picks up a changed type.
  stage.setDefaults(IM_TASK_RENDER);
  EXPECT_EQ(stage.m_palette->m_count, 216);
  EXPECT_EQ(stage.m_outputType, 20);

  bus.values.set(CM_PALETTE_TYPE, 4);  // custom, none put yet: the system palette
  stage.setDefaults(IM_TASK_RENDER);
  EXPECT_EQ(stage.m_palette->m_count, 256);
  EXPECT_EQ(stage.m_palette->m_entries[223].red, 192);

  ThtPalette custom;
  custom.setGrayPalette(4);
  EXPECT_TRUE(bus.values.CoPutValue(CM_CUSTOM_PALETTE, reinterpret_cast<CoValue>(&custom), kImage));
  stage.setDefaults(IM_TASK_RENDER);
  EXPECT_EQ(stage.m_palette->m_count, 4);
  // Four greys split 0..255 into three steps, so entry 1 is 255 / 3 = 85.
  EXPECT_EQ(stage.m_palette->m_entries[1].red, 85);

  custom.m_count = 999;  // kept to 256
  bus.values.CoPutValue(CM_CUSTOM_PALETTE, reinterpret_cast<CoValue>(&custom), kImage);
  // The count is limited when the message arrives, before another setDefaults.
  EXPECT_EQ(stage.m_customPalette->m_count, 256);
  bus.values.CoPutValue(CM_CUSTOM_PALETTE, 0, kImage);  // null: nothing
  EXPECT_EQ(stage.m_customPalette->m_count, 256);

  // Not an indexed image: the stage passes through.
  bus.values.set(CM_IMAGE_TYPE, 2);
  stage.setDefaults(IM_TASK_RENDER);
  EXPECT_EQ(stage.m_bypass, 1);
}

// Palettes handed over the bus are outside input: counts, indexes and
// colours out of range must neither crash nor write past the tables.
TEST(TpalDiffusion, HostilePalettesAreSafe) {
  // A fixed seed gives the same palettes and pixels on every run, so a failure can be repeated.
  // The unsigned multiplication wraps by definition.
  std::uint32_t h = 2024;
  auto next = [&h] {
    h = h * 1664525u + 1013904223u;
    return static_cast<std::uint16_t>(h >> 13);
  };
  for (int round = 0; round < 20; ++round) {
    Bus bus(4);
    TpalDiffusion stage(&bus.dict, kImage);
    std::vector<std::uint16_t> raw(ThtPalette::kBytes / 2);
    for (auto& v : raw) v = next();
    // The first word overlays the count. Rounds cycle through 0x8000, which is -32768 as a signed
    // 16-bit number, then 2, then 300, which is above the 256 entries allowed.
    raw[0] = static_cast<std::uint16_t>(round % 3 == 0 ? 0x8000 : (round % 3 == 1 ? 2 : 300));  // count
    bus.values.CoPutValue(CM_CUSTOM_PALETTE, reinterpret_cast<CoValue>(raw.data()), kImage);
    std::vector<Bytes> rows;
    for (int y = 0; y < 6; ++y) {
      Bytes row;
      for (int x = 0; x < 9 * 3; ++x) {
        Bytes s = le16({next()});
        row.insert(row.end(), s.begin(), s.end());
      }
      rows.push_back(row);
    }
    RowSource src(&bus.dict, 9, 9, rows);
    Bytes out;
    pass(stage, src, IM_TASK_RENDER, 6, &out);
    EXPECT_GE(stage.m_palette->m_count, 0);
    EXPECT_LE(stage.m_palette->m_count, 256);
  }
}

TEST(TpalDiffusion, GammaMessages) {
  Bus bus(1);
  TpalDiffusion stage(&bus.dict, kImage);
  struct Case {
    int midtone;
    double gamma;
  };
  // The three inner points fit 1 / (2.5 + 1.5 * midtone / 100): -100 gives 1 / 1, 0 gives 1 / 2.5
  // and 100 gives 1 / 4. 500 and -900 give the same results as the ends 100 and -100.
  const Case cases[] = {{-100, 1.0}, {100, 0.25}, {0, 1.0 / 2.5}, {500, 0.25}, {-900, 1.0}};
  for (const Case& c : cases) {
    bus.values.set(CM_MIDTONE_GAMMA, c.midtone);
    // The message carries an id and no value, so the new setting has to be on the bus before it is
    // sent.
    stage.CoReceiveMessage(CM_MIDTONE_GAMMA, kImage);
    EXPECT_NEAR(stage.m_gammaMap->getGamma(), c.gamma, 1e-9) << c.midtone;
  }
  bus.values.set(CM_PALETTE_GAMMA, DoubleToFix(2.0));
  stage.CoReceiveMessage(CM_PALETTE_GAMMA, kImage);
  EXPECT_NEAR(stage.m_gammaMap->getGamma(), 0.5, 1e-9);
  // Gamma is stored as a reciprocal, 2.0 becoming 0.5. Zero has none and yields 1.0.
  bus.values.set(CM_PALETTE_GAMMA, 0);
  stage.CoReceiveMessage(CM_PALETTE_GAMMA, kImage);
  EXPECT_NEAR(stage.m_gammaMap->getGamma(), 1.0, 1e-9);

  int lines = -1;
  Tbuffer buffer(stage.getInputMap());
  // Both arguments are checked on a stage that was never initialised: first a negative line count,
  // then a null buffer with a valid count.
  EXPECT_EQ(stage.postGetImage(&lines, &buffer), kTransformBadArgument);
  lines = 1;
  EXPECT_EQ(stage.postGetImage(&lines, nullptr), kTransformBadArgument);
}

}  // namespace

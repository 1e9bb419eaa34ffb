// The three softening filters on the five-line window: the document
// smoother, the noise-selective smoother and the descreening blur; and the
// layouts that no window stage filters.
#include <gtest/gtest.h>

#include <string>

#include "VarnixExpress/sharpen/TbiselSmooth5.h"
#include "VarnixExpress/sharpen/Tdescreen.h"
#include "VarnixExpress/sharpen/TsharpMap.h"
#include "VarnixExpress/sharpen/Tsmooth5.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"

using sharptest::Image;
using sharptest::ImageRecord;
using sharptest::MapSpec;
using sharptest::runStage;

namespace {

constexpr int kIndex = 3;

Image spike(int w, int h, int spp, int x0, int y0, int v = 65535) {
  return Image::make(w, h, spp, [&](int x, int y, int) { return x == x0 && y == y0 ? v : 0; });
}

// Settings of the document smoother as the bus would give them.
struct SmoothBus {
  cCollaborationDictionary dict;
  vxtest::BusValues plain{&dict};
  ImageRecord image{&dict, kIndex};
  SmoothBus(int limit, int noiseReduction, int minimum) {
    plain.set(CM_SHARP_SMOOTH_COEFF_6, limit);
    plain.set(CM_SHARP_SMOOTH_COEFF_7, minimum);
    image.set(CM_NOISE_REDUCTION, noiseReduction);
  }
};

}  // namespace

TEST(Tsmooth5, SettingsAndInputDecideWhetherItFilters) {
  struct Case {
    int limit, noiseReduction, minimum, type, format;
    bool filters;
  };
  const Case cases[] = {
      {0, 1, 5, -1, 2, false},   // no limit: never
      {4, 0, 0, -1, 2, false},   // noise reduction off, no minimum
      {4, 0, 1, -1, 2, true},    // the minimum alone
      {4, 1, 0, -1, 2, true},
      {4, 1, 0, 22, 2, false},   // black and white
      {4, 1, 0, 24, 2, false},
      {4, 1, 0, 20, 2, false},   // 8-bit samples under the working format
      {4, 1, 0, 12, 9, false},   // 8-bit grey
  };
  for (const Case& c : cases) {
    SmoothBus bus(c.limit, c.noiseReduction, c.minimum);
    Tsmooth5 stage(&bus.dict, kIndex);
    ASSERT_EQ(stage.setDefaults(IM_TASK_RENDER), 0);
    MapSpec spec;
    spec.type = c.type;
    spec.format = c.format;
    const Image in = spike(9, 9, 1, 4, 4, 200);
    const auto run = runStage(stage, in, spec);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(!run.bypass, c.filters) << c.limit << " " << c.noiseReduction << " " << c.minimum << " " << c.type;
  }
}

TEST(Tsmooth5, GrayPixelsMoveTowardTheirNeighboursByAtMostTheLimit) {
  struct Case {
    int limit, noiseReduction, minimum;
    int centre, neighbour;  // the spike and each of its eight neighbours
  };
  // Limit 4 is 4 x 65535 / 4095 = 64 in 16 bits; the minimum 1 alone is 16;
  // full scale lets the spike fall to the mean of its neighbours.
  const Case cases[] = {{4, 1, 0, 65535 - 64, 64}, {4, 0, 1, 65535 - 16, 16}, {4095, 1, 0, 0, 8191}};
  for (const Case& c : cases) {
    SmoothBus bus(c.limit, c.noiseReduction, c.minimum);
    Tsmooth5 stage(&bus.dict, kIndex);
    stage.setDefaults(IM_TASK_RENDER);
    const auto run = runStage(stage, spike(9, 8, 1, 4, 4), {}, 3);
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.lines, 8);
    EXPECT_EQ(run.out.at(4, 4), c.centre) << c.limit;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dx || dy) {
          EXPECT_EQ(run.out.at(4 + dx, 4 + dy), c.neighbour) << c.limit << " " << dx << dy;
        }
    EXPECT_EQ(run.out.at(6, 6), 0);
  }
}

TEST(Tsmooth5, ColourSamplesMoveThreeQuartersOfTheWayBoundedBy384) {
  struct Case {
    int limit;
    int step;  // change of the spike and of each neighbour
  };
  // K = L x 524280 / 4095: 512 for limit 4 (step 512 x 3 / 32 = 48); a large
  // limit leaves the table bound of 4096 x 3 / 32 = 384.
  const Case cases[] = {{4, 48}, {1000, 384}};
  for (const Case& c : cases) {
    SmoothBus bus(c.limit, 1, 0);
    Tsmooth5 stage(&bus.dict, kIndex);
    stage.setDefaults(IM_TASK_RENDER);
    const Image in = Image::make(9, 7, 3, [](int x, int y, int ch) { return x == 4 && y == 3 && ch == 1 ? 65535 : 1000; });
    const auto run = runStage(stage, in);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.out.at(4, 3, 1), 65535 - c.step);
    EXPECT_EQ(run.out.at(3, 2, 1), 1000 + c.step);
    EXPECT_EQ(run.out.at(4, 3, 0), 1000);  // the other channels see a flat area
    EXPECT_EQ(run.out.at(4, 3, 2), 1000);
  }
}

TEST(Tsmooth5, EdgesFlatAreasAndNarrowLinesStayUnchanged) {
  SmoothBus bus(4, 1, 0);
  for (int spp : {1, 3}) {
    Tsmooth5 stage(&bus.dict, kIndex);
    stage.setDefaults(IM_TASK_RENDER);
    // Spikes in the two border columns on each side are never touched.
    Image in = Image::make(10, 6, spp, [](int x, int, int) { return x < 2 || x > 7 ? 50000 : 7000; });
    const auto run = runStage(stage, in);
    ASSERT_EQ(run.code, 0);
    for (int y = 0; y < 6; ++y)
      for (int c = 0; c < spp; ++c) {
        EXPECT_EQ(run.out.at(0, y, c), 50000);
        EXPECT_EQ(run.out.at(1, y, c), 50000);
        EXPECT_EQ(run.out.at(8, y, c), 50000);
        EXPECT_EQ(run.out.at(9, y, c), 50000);
        EXPECT_EQ(run.out.at(4, y, c), 7000);
        EXPECT_EQ(run.out.at(5, y, c), 7000);
      }
    Tsmooth5 narrow(&bus.dict, kIndex);
    narrow.setDefaults(IM_TASK_RENDER);
    const Image thin = Image::make(3, 5, spp, [](int x, int y, int c) { return (x * 977 + y * 131 + c) * 40; });
    const auto r2 = runStage(narrow, thin);
    EXPECT_EQ(r2.out.s, thin.s) << spp;
  }
}

// ---------------------------------------------------------------------------

namespace {

// A checkerboard of noisy amplitude on a base level: every pair across a
// pixel stays well inside the noise band the estimator finds.
int checker(int x, int y, int c, int base = 30000) {
  const int amp = 400 + sharptest::hashNoise(x, y, c, 80);
  return ((x + y) & 1) ? base + amp : base - amp;
}

int mean3x3(const Image& im, int x, int y, int c) {
  const int v = im.at(x, y, c);
  int s = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) s += im.at(x + dx, y + dy, c);
  return v + (s - 8 * v) / 9;
}

}  // namespace

TEST(TbiselSmooth5, NeedsTheEnableFlagAndSixteenBitSamples) {
  struct Case {
    bool enable;
    int type, format;
    bool filters;
  };
  const Case cases[] = {{false, -1, 2, false}, {true, -1, 2, true}, {true, 12, 9, false},
                        {true, 22, 2, false},  {true, 24, 2, false}, {true, 20, 2, false}};
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    TbiselSmooth5 stage(&dict, 0);
    stage.setDefaults(IM_TASK_RENDER);
    if (c.enable) stage.enable(1);
    MapSpec spec;
    spec.type = c.type;
    spec.format = c.format;
    const auto run = runStage(stage, Image::make(12, 12, 1, [](int x, int y, int c) { return checker(x, y, c); }), spec);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(!run.bypass, c.filters) << c.enable << " " << c.type << " " << c.format;
  }
}

TEST(TbiselSmooth5, NoiseIsAveragedAndStepEdgesAreKept) {
  // Left half dark, right half bright (a step of 40000, far beyond five
  // thresholds), both with checkerboard noise.
  const int w = 24, h = 16, edge = 12;
  const Image in = Image::make(w, h, 1, [&](int x, int y, int c) { return checker(x, y, c, x < edge ? 10000 : 50000); });
  cCollaborationDictionary dict;
  TbiselSmooth5 stage(&dict, 0);
  stage.enable(1);
  const auto run = runStage(stage, in, {}, 5);
  ASSERT_EQ(run.code, 0);
  ASSERT_EQ(run.lines, h);
  for (int y = 3; y < h - 3; ++y) {
    for (int x = 3; x < w - 3; ++x) {
      if (x == edge - 1 || x == edge) {
        // Across the edge only the vertical pair, along it, counts.
        const int c = in.at(x, y);
        EXPECT_EQ(run.out.at(x, y), c + (in.at(x, y - 1) + in.at(x, y + 1) - 2 * c) / 9) << x << "," << y;
      } else {
        EXPECT_EQ(run.out.at(x, y), mean3x3(in, x, y, 0)) << x << "," << y;
      }
    }
  }
  // The first and last pixel of every line are the input's.
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(run.out.at(0, y), in.at(0, y));
    EXPECT_EQ(run.out.at(w - 1, y), in.at(w - 1, y));
  }
}

TEST(TbiselSmooth5, FlatAreasStayFlatInBothModes) {
  for (int mode : {0, 1}) {
    for (int spp : {1, 3}) {
      cCollaborationDictionary dict;
      TbiselSmooth5 stage(&dict, static_cast<unsigned char>(mode));
      stage.enable(1);
      const Image in(16, 10, spp, 32768);
      const auto run = runStage(stage, in);
      ASSERT_EQ(run.code, 0);
      // The luma/chroma round trip of a neutral grey lands a few steps off.
      const int slack = mode && spp == 3 ? 40 : 0;
      for (std::size_t i = 0; i < in.s.size(); ++i) {
        ASSERT_NEAR(run.out.s[i], 32768, slack) << mode << " " << spp << " " << i;
        ASSERT_EQ(run.out.s[i], run.out.s[i % 3]) << "not flat at " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------

TEST(Tdescreen, SwitchAndInputDecideWhetherItFilters) {
  struct Case {
    CoValue demoire;  // only the low byte counts
    int type;
    bool filters;
  };
  const Case cases[] = {{0, -1, false}, {1, -1, true}, {0x100, -1, false}, {1, 22, false}, {1, 24, false}};
  for (const Case& c : cases) {
    cCollaborationDictionary dict;
    ImageRecord image(&dict, kIndex);
    image.set(CM_DEMOIRE_ENABLE, c.demoire);
    Tdescreen stage(&dict, kIndex);
    stage.setDefaults(IM_TASK_RENDER);
    MapSpec spec;
    spec.type = c.type;
    const auto run = runStage(stage, spike(8, 8, 1, 3, 3, 1600), spec);
    EXPECT_EQ(!run.bypass, c.filters) << c.demoire << " " << c.type;
  }
  cCollaborationDictionary dict;
  Tdescreen stage(&dict, kIndex);
  stage.enable(1);  // its own switch, not the window's
  EXPECT_FALSE(runStage(stage, spike(8, 8, 1, 3, 3, 1600)).bypass);
}

TEST(Tdescreen, BlursWithTheBinomialKernelAndKeepsConstantLines) {
  for (int spp : {1, 3}) {
    cCollaborationDictionary dict;
    Tdescreen stage(&dict, kIndex);
    stage.enable(1);
    const Image in = Image::make(8, 8, spp, [](int x, int y, int c) { return x == 3 && y == 3 && c == 0 ? 1600 : 0; });
    const auto run = runStage(stage, in);
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.out.at(3, 3), 400);
    EXPECT_EQ(run.out.at(3, 2), 200);
    EXPECT_EQ(run.out.at(4, 3), 200);
    EXPECT_EQ(run.out.at(2, 2), 100);
    EXPECT_EQ(run.out.at(4, 4), 100);
    EXPECT_EQ(run.out.at(5, 3), 0);
    if (spp == 3) {
      EXPECT_EQ(run.out.at(3, 3, 1), 0);
    }

    Tdescreen flat(&dict, kIndex);
    flat.enable(1);
    const Image level(9, 6, spp, 65535);
    EXPECT_EQ(runStage(flat, level).out.s, level.s);
  }
  // The first and the last pixel are copied.
  cCollaborationDictionary dict;
  Tdescreen stage(&dict, kIndex);
  stage.enable(1);
  const Image in = Image::make(6, 6, 1, [](int x, int, int) { return x == 0 || x == 5 ? 60000 : 0; });
  const auto run = runStage(stage, in);
  EXPECT_EQ(run.out.at(0, 2), 60000);
  EXPECT_EQ(run.out.at(5, 2), 60000);
  EXPECT_EQ(run.out.at(1, 2), (4 * 60000) >> 4);
}

// ---------------------------------------------------------------------------

TEST(WindowStages, LayoutsTheyDoNotFilterGoOnUnchanged) {
  // Four 16-bit samples per pixel reach the filters but are not theirs to
  // change; 8-bit layouts under the working format (indexed, 4 x 8-bit) are
  // never read as 16-bit samples.
  struct Layout {
    int type, spp;
    bool bypass;
  };
  for (const Layout& l : {Layout{11, 4, false}, Layout{20, 1, true}, Layout{3, 4, true}, Layout{14, 1, true}}) {
    cCollaborationDictionary dict;
    vxtest::BusValues plain(&dict);
    plain.set(CM_SHARP_SMOOTH_COEFF_6, 4);
    plain.set(CM_SHARP_SMOOTH_COEFF_1, 100);
    ImageRecord image(&dict, kIndex);
    image.set(CM_NOISE_REDUCTION, 1);
    image.set(CM_DEMOIRE_ENABLE, 1);
    image.set(CM_SHARPEN_LEVEL, 0);
    Tsmooth5 smooth(&dict, kIndex);
    TbiselSmooth5 bisel(&dict, 1);
    bisel.enable(1);
    Tdescreen descreen(&dict, kIndex);
    TsharpMap sharp(&dict, kIndex);
    Transform* stages[] = {&smooth, &bisel, &descreen, &sharp};
    const Image in = Image::make(12, 9, l.spp, [](int x, int y, int c) { return ((x * 5 + y * 3 + c) % 7) * 9000; });
    MapSpec spec;
    spec.type = l.type;
    for (Transform* s : stages) {
      s->setDefaults(IM_TASK_RENDER);
      const auto run = runStage(*s, in, spec);
      ASSERT_EQ(run.code, 0) << s->name() << " " << l.type;
      EXPECT_EQ(run.bypass, l.bypass) << s->name() << " " << l.type;
      if (l.type == 11) {
        EXPECT_EQ(run.out.s, in.s) << s->name();
      }
    }
  }
}

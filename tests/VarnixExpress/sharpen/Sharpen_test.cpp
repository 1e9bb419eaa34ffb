// Kernel sharpening by level and media, and the unsharp mask driven by the
// scanner's sharpen coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "VarnixExpress/sharpen/Tsharp.h"
#include "VarnixExpress/sharpen/TsharpMap.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"

using sharptest::Image;
using sharptest::ImageRecord;
using sharptest::MapSpec;
using sharptest::runStage;

namespace {

// Compares filtered pixels with values worked out by hand or by a small formula. Most cases use
// cross, an image with one differing centre pixel, so the result at (3, 3) depends on just a
// centre and a neighbour value. Tsharp gets its media and level directly through ActiveSharp, and
// kernel gives the expected answer; TsharpMap reads its settings from the bus that MapBus fills.
// Stage and ImageRecord share this index so that the settings reach the stage.
constexpr int kIndex = 1;

// Tsharp filters only under a subclass that clears the pass-through flag.
class ActiveSharp : public Tsharp {
 public:
  ActiveSharp(cCollaborationDictionary* d, int media, int level) : Tsharp(d, kIndex) {
    m_media = media;
    m_sharpenLevel = level;
  }
  // The flag is cleared before the base call, so the base class can still set it again, as the 4 x
  // 9 and 9 x 4 images expect. Clearing it afterwards would override that decision.
  int postInit() override {
    m_bypass = 0;
    return Tsharp::postInit();
  }
};

// The value of a kernel for centre c and neighbour sum s.
int kernel(const std::string& k, int c, int s) {
  // Any name without a formula, such as I, leaves the centre as it is. For each kernel the weights
  // add up to 1 over a flat area, since s is then 4c: S1 gives (12c - 4c) / 8 = c. With c = 30000
  // and s = 100000, S1 gives 260000 / 8 = 32500 and B gives 220000 / 8 = 27500.
  int v = c;
  if (k == "S1") v = (12 * c - s) >> 3;
  if (k == "S2") v = (8 * c - s) >> 2;
  if (k == "S3") v = (6 * c - s) >> 1;
  if (k == "S4") v = 5 * c - s;
  if (k == "B") v = (4 * c + s) >> 3;
  if (k == "A") v = s >> 2;
  // Limiting comes after the shift, so negative results of the sharpening kernels end at 0 rather
  // than wrapping.
  return v < 0 ? 0 : (v > 65535 ? 65535 : v);
}

// A 7 x 7 image, centre c, every other pixel n.
Image cross(int spp, int c, int n) {
  return Image::make(7, 7, spp, [&](int x, int y, int) { return x == 3 && y == 3 ? c : n; });
}

}  // namespace

TEST(Tsharp, EveryVariantAndLevelChoosesItsKernelByTheCentreValue) {
  // Centre values, one per band: at or above the first threshold, the two
  // bands below it, 1 up to the third threshold, and 0. Each neighbour is
  // five sixths of the centre (600 at a zero centre), so that every kernel
  // gives a different answer.
  const int printCentres[5] = {30000, 600, 300, 100, 0};
  const int slideCentres[5] = {30000, 1300, 1000, 400, 0};
  // Each string belongs to one level and names five kernels, from the brightest band down to a
  // zero centre. In the grey print row for level 2, "S2 S1 I I I", a centre of 30000 takes S2, 600
  // takes S1 and the darker ones stay unchanged.
  struct Variant {
    int media;
    const char* name;
    const int* centres;
    const char* grey[4];
    const char* colour[4];
  };
  const Variant variants[] = {
      {Tsharp::kNormal, "normal", printCentres,
       {"S1 S1 S1 S1 S1", "S2 S2 S2 S2 S2", "S3 S3 S3 S3 S3", "S4 S4 S4 S4 S4"},
       {"S1 S1 S1 S1 S1", "S2 S2 S2 S2 S2", "S3 S3 S3 S3 S3", "S4 S4 S4 S4 S4"}},
      {Tsharp::kNegative, "negative", printCentres,
       {"S1 S1 S1 S1 S1", "S2 S2 S2 S2 S2", "S3 S3 S3 S3 S3", "S4 S4 S4 S4 S4"},
       {"S1 S1 S1 S1 S1", "S2 S2 S2 S2 S2", "S3 S3 S3 S3 S3", "S4 S4 S4 S4 S4"}},
      {Tsharp::kPrint, "print", printCentres,
       {"S1 I I I I", "S2 S1 I I I", "S3 S2 S1 I I", "S4 S3 S2 S1 I"},
       {"S1 B B B B", "S2 S1 B B B", "S3 S2 S1 B B", "S4 S3 S2 S1 I"}},
      {Tsharp::kSlide, "slide", slideCentres,
       {"S1 I I I I", "S2 S1 I I I", "S3 S2 S1 I I", "S4 S3 S2 S1 I"},
       {"S1 B A A A", "S2 S1 B A A", "S3 S2 S1 A A", "S4 S3 S2 S1 B"}},
  };
  for (const Variant& v : variants) {
    for (int spp : {1, 3}) {
      for (int level = 1; level <= 4; ++level) {
        std::istringstream row((spp == 1 ? v.grey : v.colour)[level - 1]);
        for (int band = 0; band < 5; ++band) {
          std::string k;
          row >> k;
          const int c = v.centres[band];
          // A zero centre needs a fixed neighbour, as five sixths of 0 would make the image flat
          // and every kernel return 0. With 600 around it, B gives 300 and A gives 600, while S1
          // to S4 are limited to 0, the same answer as I.
          const int n = c ? c - c / 6 : 600;
          cCollaborationDictionary dict;
          ActiveSharp stage(&dict, v.media, level);
          const auto run = runStage(stage, cross(spp, c, n));
          ASSERT_EQ(run.code, 0);
          ASSERT_FALSE(run.bypass);
          for (int ch = 0; ch < spp; ++ch)
            EXPECT_EQ(run.out.at(3, 3, ch), kernel(k, c, 4 * n))
                << v.name << " spp " << spp << " level " << level << " centre " << c << " kernel " << k;
        }
      }
    }
  }
}

// The neighbour sum is 2 x 20000 + 2 x 1000 = 42000, so S2 would give (160000 - 42000) / 4 =
// 29500. Negative media leaves the pixel at 20000 because the mean of left and right equals it,
// however dark the lines above and below are.
TEST(Tsharp, NegativeMediaSkipsSamplesOnTheirHorizontalMean) {
  // Left and right equal the centre, above and below are dark.
  const Image in = Image::make(7, 7, 1, [](int, int y, int) { return y == 3 ? 20000 : 1000; });
  for (int media : {Tsharp::kNormal, Tsharp::kNegative}) {
    cCollaborationDictionary dict;
    ActiveSharp stage(&dict, media, 2);
    const auto run = runStage(stage, in);
    EXPECT_EQ(run.out.at(3, 3), media == Tsharp::kNegative ? 20000 : kernel("S2", 20000, 42000)) << media;
  }
}

// Covers what the kernels leave alone: the outer columns, levels outside the range, images too
// small in either direction, and the class without its subclass.
TEST(Tsharp, EdgesOddLevelsAndSmallImages) {
  // The first and the last pixel are copied; a level outside 1 to 4 keeps
  // the line.
  const Image in = Image::make(8, 6, 3, [](int x, int y, int c) { return 1000 + ((x * 7 + y * 5 + c) % 4) * 9000; });
  for (int level : {0, 2, 5}) {
    cCollaborationDictionary dict;
    ActiveSharp stage(&dict, Tsharp::kPrint, level);
    const auto run = runStage(stage, in);
    ASSERT_EQ(run.code, 0);
    for (int y = 0; y < 6; ++y)
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(run.out.at(0, y, c), in.at(0, y, c));
        EXPECT_EQ(run.out.at(7, y, c), in.at(7, y, c));
      }
    if (level != 2) {
      EXPECT_EQ(run.out.s, in.s) << level;
    }
    // Proves that level 2 really filters; otherwise the checks of the copied edge pixels would
    // also pass for a stage that does nothing.
    if (level == 2) {
      EXPECT_NE(run.out.s, in.s);
    }
  }
  // The class alone never filters; images under 5 x 5 pass through.
  struct Size {
    int w, h;
    bool filters;
  };
  for (const Size& s : {Size{4, 9, false}, Size{9, 4, false}, Size{5, 5, true}}) {
    const Image im = Image::make(s.w, s.h, 1, [](int x, int y, int) { return (x * 31 + y * 17) % 5 * 10000; });
    cCollaborationDictionary dict;
    ActiveSharp active(&dict, Tsharp::kNormal, 3);
    const auto run = runStage(active, im);
    EXPECT_EQ(!run.bypass, s.filters) << s.w << "x" << s.h;
    if (!s.filters) {
      EXPECT_EQ(run.out.s, im.s);
    }
    // The level is valid and 5 x 5 is large enough, so for that size only the flag that
    // ActiveSharp clears can explain the bypass.
    Tsharp plain(&dict, kIndex);
    plain.m_sharpenLevel = 3;
    EXPECT_TRUE(runStage(plain, im).bypass);
  }
}

// ---------------------------------------------------------------------------

namespace {

// Only the coefficient of the chosen level is nonzero. A stage that picked another level's entry
// would find no gain and pass the image through, which the tests notice as a bypass.
struct MapBus {
  cCollaborationDictionary dict;
  vxtest::BusValues plain{&dict};
  ImageRecord image{&dict, kIndex};
  explicit MapBus(int level, int coefficient = 100) {
    for (COLLAB_MSG m : {CM_SHARP_SMOOTH_COEFF_1, CM_SHARP_SMOOTH_COEFF_2, CM_SHARP_SMOOTH_COEFF_3,
                         CM_SHARP_SMOOTH_COEFF_4, CM_SHARP_SMOOTH_COEFF_5})
      plain.set(m, 0);
    image.set(CM_SHARPEN_LEVEL, level);
    // The cast relies on the coefficient messages having consecutive values: level 0 maps to
    // CM_SHARP_SMOOTH_COEFF_1 and level 4 to CM_SHARP_SMOOTH_COEFF_5. Other levels are left out,
    // so they set no coefficient.
    if (level >= 0 && level <= 4) plain.set(static_cast<COLLAB_MSG>(CM_SHARP_SMOOTH_COEFF_1 + level), coefficient);
  }
};

}  // namespace

// The Laplacian is four times the centre minus the four neighbours: 44000 - 40000 = 4000 for the
// first case. For a centre of 10000 among 11000 it is -4000, which takes entry 3999 and gives
// 10000 - 3999 = 6001. Coefficient 50 has a gain of 0.5 to the power 1.5, about 0.354, so 1414 is
// added after truncation.
TEST(TsharpMap, TheCoefficientSetsTheGainOfTheMask) {
  struct Case {
    int coefficient;
    int centre, neighbour;
    int expected;
  };
  const Case cases[] = {
      {100, 11000, 10000, 15000},   // gain 1: Laplacian 4000 added
      {-100, 11000, 10000, 9000},   // gain 0.5 toward the mean
      {100, 64000, 60000, 65535},   // limited at the top
      {100, 30000, 20000, 46384},   // the correction stops at 16384
      {100, 10000, 11000, 6001},    // a negative Laplacian d takes the entry of -d - 1
      {-100, 10000, 11000, 11999},  // half of 3999
      {50, 11000, 10000, 11000 + static_cast<int>(std::pow(0.5, 1.5) * 4000)},
      {100, 20000, 20000, 20000},   // flat
  };
  for (const Case& c : cases) {
    for (int spp : {1, 3}) {
      // The expected value is the same for all five levels, because the level only selects which
      // coefficient is used.
      for (int level = 0; level <= 4; ++level) {
        MapBus bus(level, c.coefficient);
        TsharpMap stage(&bus.dict, kIndex);
        stage.setDefaults(IM_TASK_RENDER);
        const auto run = runStage(stage, cross(spp, c.centre, c.neighbour));
        ASSERT_EQ(run.code, 0);
        ASSERT_FALSE(run.bypass);
        for (int ch = 0; ch < spp; ++ch)
          EXPECT_EQ(run.out.at(3, 3, ch), c.expected) << c.coefficient << " " << c.centre << " level " << level;
        // Edge pixels are copied.
        EXPECT_EQ(run.out.at(0, 3), c.neighbour);
        EXPECT_EQ(run.out.at(6, 3), c.neighbour);
      }
    }
  }
}

// Each row that must pass through has a single reason for it, and the two smooth flag rows differ
// only in the image type, which shows that the flag counts for type 0 but not for type 1.
TEST(TsharpMap, PassesThroughWithoutGainOrOnSmallImages) {
  struct Case {
    const char* what;
    int level, coefficient;
    CoValue smoothFlag, imageType;
    int w, h;
    bool filters;
  };
  const Case cases[] = {
      {"zero coefficient", 2, 0, 0, 1, 9, 9, false},
      {"level without coefficient", 5, 100, 0, 1, 9, 9, false},
      {"smooth flag on type 0", 1, 100, 1, 0, 9, 9, false},
      {"smooth flag on type 1", 1, 100, 1, 1, 9, 9, true},
      {"narrow", 1, 100, 0, 1, 4, 9, false},
      {"short", 1, 100, 0, 1, 9, 4, false},
      {"5 x 5", 1, 100, 0, 1, 5, 5, true},
  };
  for (const Case& c : cases) {
    MapBus bus(c.level, c.coefficient);
    bus.plain.set(CM_SHARP_SMOOTH_FLAG, c.smoothFlag);
    bus.image.set(CM_IMAGE_TYPE, c.imageType);
    TsharpMap stage(&bus.dict, kIndex);
    stage.setDefaults(IM_TASK_RENDER);
    // Neighbouring pixels alternate between 1000 and 31000, so there is no flat area where
    // filtering could go unnoticed.
    const Image in = Image::make(c.w, c.h, 1, [](int x, int y, int) { return ((x + y) & 1) * 30000 + 1000; });
    const auto run = runStage(stage, in);
    ASSERT_EQ(run.code, 0) << c.what;
    EXPECT_EQ(!run.bypass, c.filters) << c.what;
    if (!c.filters) {
      EXPECT_EQ(run.out.s, in.s) << c.what;
    }
  }
}

TEST(TsharpMap, ScaledImagesMeetTheMiddleCoefficientAndTheScale) {
  // Level 0 is used because its own coefficient is not the middle one; with level 2 both would be
  // the same message and the average could not be seen.
  MapBus bus(0, 60);
  bus.plain.set(CM_SHARP_SMOOTH_COEFF_3, 100);
  TsharpMap stage(&bus.dict, kIndex);
  stage.setDefaults(IM_TASK_RENDER);
  MapSpec spec;
  spec.scaled = true;
  spec.scale = 0.25;
  const auto run = runStage(stage, cross(1, 11000, 10000), spec);
  ASSERT_EQ(run.code, 0);
  // (60 + 100) / 2 = 80, times the root of the scale.
  const double g = std::pow(0.8, 1.5) * 0.5;
  EXPECT_DOUBLE_EQ(stage.gain(), g);
  // The gain is about 0.7155 x 0.5 = 0.358. Times the Laplacian of 4000 that is 1431 after
  // truncation, so the centre becomes 12431.
  EXPECT_EQ(run.out.at(3, 3), 11000 + static_cast<int>(g * 4000));
}

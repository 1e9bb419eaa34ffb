/*
 * Pushes hand-computed pixels through the 3 × 3 colour matrix stage and its TmatrixSW variant and
 * compares exact 16-bit results. A rig supplies the dictionary the stage is built on and the bus
 * its settings come from, so bus values are in place before setDefaults reads them. Lines go
 * through postGetImage after preInit, setLayout and postInit, where m_bypass is settled for the
 * layout; single pixels go through getPixel and may give other results. Coefficients act as whole
 * numbers with 1.0 at 16384, and that rounding shows in the expected values.
 */
#include "VarnixExpress/colour/TmatrixMult.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "device/control/ScanControl.h"
#include "tests/VarnixExpress/colour/ColourFixtures.h"
#include "tests/support/SyntheticStages.h"

using colourtest::diagonal;
using colourtest::FixedMatrix;
using colourtest::Px;
using colourtest::runPixel;
using tonetest::Lines;
using vxtest::BusValues;

namespace {

constexpr int kImage = 5;

struct MatrixRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
};

}  // namespace

TEST(TmatrixMult, IdentityWithoutDarkFixOrLogNeverTouchesTheBuffer) {
  MatrixRig rig;
  FixedMatrix s(&rig.dict);
  EXPECT_EQ(s.m_bypass, 1);
  // The lines lie in a read-only page: a single write would fault.
  const long page = sysconf(_SC_PAGESIZE);
  void* mem = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* samples = static_cast<std::uint16_t*>(mem);
  for (int i = 0; i < 12; ++i) samples[i] = static_cast<std::uint16_t>(1000 * i);
  ASSERT_EQ(mprotect(mem, static_cast<std::size_t>(page), PROT_READ), 0);
  TransformMap map = tonetest::map16(3, 2, 2);
  Tbuffer buffer(&map, 2, static_cast<unsigned char*>(mem));
  s.preInit();
  tonetest::setLayout(s, map);
  s.postInit();
  EXPECT_EQ(s.m_bypass, 1);
  int n = 2;
  EXPECT_EQ(s.postGetImage(&n, &buffer), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(samples[5], 5000);
  munmap(mem, static_cast<std::size_t>(page));
}

TEST(TmatrixMult, DifferenceFormSeesAtLeast255InTheCrossTerms) {
  MatrixRig rig;
  FixedMatrix s(&rig.dict);
  s.setRows(diagonal(1.2, -0.1));
  struct Case {
    const char* name;
    Px in;
    Px out;
  };
  const std::vector<Case> cases = {
      // Below 255 the cross terms see 255 − 255: the row sum alone acts.
      {"dark_grey_stays", {100, 100, 100}, {100, 100, 100}},
      {"dark_colour_keeps_its_values", {100, 200, 50}, {100, 200, 50}},
      // Above 255 the form is the ordinary product.
      {"bright_colour_is_the_product", {30000, 20000, 10000}, {33002, 20003, 7004}},
      {"clamped_at_both_ends", {65535, 0, 0}, {65535, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runPixel(s, c.in[0], c.in[1], c.in[2]), c.out);
  }
  // 1.2 × 16384 is 19660.8 and becomes 19661; −0.1 × 16384 is −1638.4 and becomes −1637, as adding
  // 0.5 and cutting toward zero gives. The row therefore sums to 16387, not 16384, which is why
  // bright red above is 33002 where exact arithmetic gives 33000.
  EXPECT_EQ(s.m_fixedMatrix[0], 19661);
  EXPECT_EQ(s.m_fixedMatrix[1], -1637);
}

TEST(TmatrixMult, RowSumsNear3x198DoNotWrap) {
  MatrixRig rig;
  FixedMatrix s(&rig.dict);
  struct Case {
    const char* name;
    double e;
    Px in;
    Px out;
  };
  // r × (x00 + x01 + x02) passes 2^31 here; the result clamps instead.
  const std::vector<Case> cases = {
      {"positive_rows", 1.98, {40000, 40000, 40000}, {65535, 65535, 65535}},
      {"negative_rows", -1.98, {40000, 40000, 40000}, {0, 0, 0}},
      {"positive_rows_white", 1.98, {65535, 65535, 65535}, {65535, 65535, 65535}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 1.98 is stored as 32440, three of them make 97320, and 40000 × 97320 is 3892800000. The
    // white case reaches 6377866200, past 2^32 as well, so unsigned 32-bit arithmetic would wrap
    // too.
    s.setRows(std::vector<double>(9, c.e));
    EXPECT_EQ(runPixel(s, c.in[0], c.in[1], c.in[2]), c.out);
  }
}

TEST(TmatrixMult, KneeFadesTheMatrixInOverTheDarkRange) {
  MatrixRig rig;
  FixedMatrix s(&rig.dict);
  s.setRows(diagonal(1.2, -0.1));
  // Both settings count in steps of 256, with half the width on each side of the centre: (16 − 4)
  // × 256 = 3072 and (16 + 4) × 256 = 5120.
  s.m_kneeCentre = 16;  // bottom 3072, top 5120
  s.m_kneeWidth = 8;
  struct Case {
    const char* name;
    Px in;
    Px out;
  };
  // The move starts from the bottom of the knee, not from the input. Green 4000 lies (4000 − 3072)
  // / 2048 = 0.453 of the way up, so it becomes 3072 + 0.453 × (4050 − 3072) = 3515. Once one
  // channel reaches 5120 the whole pixel takes the plain product, so red 3000, kept in the first
  // case, drops to 2688.
  const std::vector<Case> cases = {
      // Red at or below the bottom is kept; green and blue move toward the
      // product (4050 and 4700) in proportion to their place in the knee.
      {"inside_the_knee", {3000, 4000, 4500}, {3000, 3515, 4207}},
      {"below_the_bottom_kept", {1000, 2000, 3072}, {1000, 2000, 3072}},
      // One channel at the top: the plain matrix.
      {"one_channel_at_the_top", {3000, 4000, 5120}, {2688, 3988, 5444}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runPixel(s, c.in[0], c.in[1], c.in[2]), c.out);
  }
}

TEST(TmatrixMult, PastelMapPullsDenseColoursTowardTheirGrey) {
  MatrixRig rig;
  rig.bus.set(CM_DARK_VALUES_FIX_ENABLE, 1);
  rig.bus.set(CM_PASTEL_DENSITY, DoubleToFix(1.2));
  rig.bus.set(CM_PASTEL_SLOPE, DoubleToFix(2.0));
  FixedMatrix s(&rig.dict);
  ASSERT_NE(s.m_pastelMap, nullptr);
  ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
  EXPECT_EQ(s.m_darkFix, 1);
  // setDefaults leaves the map pending; the first runPixel below clears the flag, so the map's
  // entries are read only after the cases have run.
  EXPECT_EQ(s.m_pastelPending, 1);
  struct Case {
    const char* name;
    Px in;
    Px out;
  };
  // The dense pixel has its differences cut to a tenth: red minus green goes from 1000 to 100 and
  // green minus blue from 500 to 50, while the sum stays 3500. The light pixel keeps about 98% of
  // its differences, and a grey has none to lose.
  const std::vector<Case> cases = {
      {"dense_colour_desaturated", {2000, 1000, 500}, {1250, 1150, 1100}},
      {"light_colour_nearly_kept", {60000, 30000, 15000}, {59401, 30117, 15475}},
      {"grey_kept", {8000, 8000, 8000}, {8000, 8000, 8000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runPixel(s, c.in[0], c.in[1], c.in[2]), c.out);
  }
  EXPECT_EQ(s.m_bypass, 0);  // the identity runs for the pastel map
  EXPECT_EQ(s.m_pastelPending, 0);
  EXPECT_DOUBLE_EQ(s.m_pastelMap[0], 0.66667);
  // At the pastel density the weight is half the ceiling.
  const int atDensity = static_cast<int>(196605 * std::pow(10.0, -1.2) + 0.5);
  EXPECT_NEAR(s.m_pastelMap[atDensity], 0.66667 / 2, 1e-4);

  // Other tasks switch the map off and restore the standard shape.
  ASSERT_EQ(s.setDefaults(IM_TASK_ANALYSIS), 0);
  EXPECT_EQ(s.m_darkFix, 0);
  EXPECT_DOUBLE_EQ(s.m_pastelDensity, 1.2);
  EXPECT_DOUBLE_EQ(s.m_pastelSlope, 2.0);
  EXPECT_EQ(s.m_pastelPending, 0);
  EXPECT_EQ(runPixel(s, 2000, 1000, 500), (Px{2000, 1000, 500}));
}

TEST(TmatrixMult, LogStepPushesDensitiesApart) {
  MatrixRig rig;
  FixedMatrix s(&rig.dict);
  ASSERT_TRUE(Tdensity::buildTables());
  // The trip through density and back need not return v itself, so expectations are taken from the
  // same tables instead of from the input.
  auto roundTrip = [](int v) { return Tdensity::m_toRadiance[Tdensity::m_toDensity[v]]; };
  s.m_logMatrix.mat(0, 1, 0.5);  // red against green
  Px grey = runPixel(s, 20000, 20000, 20000);
  EXPECT_EQ(s.m_logActive, 1);
  EXPECT_EQ(s.m_bypass, 0);
  EXPECT_EQ(grey, (Px{roundTrip(20000), roundTrip(20000), roundTrip(20000)}));
  // Red denser than green gets denser still; green and blue only round-trip.
  Px colour = runPixel(s, 10000, 20000, 20000);
  EXPECT_LT(colour[0], roundTrip(10000));
  EXPECT_EQ(colour[1], roundTrip(20000));
  EXPECT_EQ(colour[2], roundTrip(20000));

  // A log matrix whose off-diagonals round to 0 is no log step.
  s.m_logMatrix.zero();
  s.m_logMatrix.mat(1, 0, 0.00001);
  runPixel(s, 1, 2, 3);
  EXPECT_EQ(s.m_logActive, 0);
  EXPECT_EQ(s.m_bypass, 1);
}

TEST(TmatrixMult, OnlyThreeChannel16BitColourIsProcessed) {
  MatrixRig rig;
  FixedMatrix s(&rig.dict);
  s.setRows(diagonal(1.2, -0.1));
  struct Case {
    const char* name;
    int format;
    int type;
    bool bypass;
  };
  const std::vector<Case> cases = {
      {"rgb16", 2, 9, false},       {"rgb16_without_format_2", 1, 9, true}, {"grey16", 2, 18, true},
      {"rgb8", 1, 0, true},         {"bilevel", 1, 22, true},               {"thresholded", 1, 24, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformMap map;
    map.m_format = static_cast<IMAGE_FORMAT>(c.format);
    map.type(static_cast<IMAGE_TYPE>(c.type));
    map.width(4);
    map.height(1);
    s.preInit();
    tonetest::setLayout(s, map);
    s.postInit();
    EXPECT_EQ(s.m_bypass, c.bypass ? 1 : 0);
  }
}

TEST(TmatrixMult, LinesBeyondTheImageHeightAreCut) {
  MatrixRig rig;
  FixedMatrix s(&rig.dict);
  s.setRows(diagonal(1.2, -0.1));
  Lines lines(3, 1, 3, {30000, 20000, 10000, 30000, 20000, 10000, 30000, 20000, 10000});
  // The height is lowered after the buffer was filled, so the buffer holds three lines while the
  // layout admits two; setLayout must come later to see it.
  lines.map.height(2);
  s.preInit();
  tonetest::setLayout(s, lines.map);
  s.postInit();
  int n = 3;
  ASSERT_EQ(s.postGetImage(&n, &lines.buffer), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(s.m_lineCount, 2);
  EXPECT_EQ(lines.samples(), (Px{33002, 20003, 7004, 33002, 20003, 7004, 30000, 20000, 10000}));
  n = 1;
  ASSERT_EQ(s.postGetImage(&n, &lines.buffer), 0);
  EXPECT_EQ(n, 0);
  int bad = -1;
  EXPECT_EQ(s.postGetImage(&bad, &lines.buffer), kTransformBadArgument);
}

TEST(TmatrixMult, FoldsIntoTheScannerMatrixUnlessBypassedOrOnTheAdapter) {
  struct Case {
    const char* name;
    double diagonal;
    int xpa;
    bool matrixBlock;
    bool folds;
  };
  const std::vector<Case> cases = {
      {"folds", 1.5, 0, true, true},
      {"limited_to_198", 2.5, 0, true, true},
      {"transparency_adapter", 1.5, 1, true, false},
      {"bypassed_identity", 1.0, 0, true, false},
      {"other_block", 1.5, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixRig rig;
    rig.bus.set(CM_SCANNER_USE_XPA, c.xpa);
    FixedMatrix s(&rig.dict);
    s.setRows(diagonal(c.diagonal, 0.0));
    Lines lines(3, 1, 1, {30000, 20000, 10000});
    s.preInit();
    tonetest::setLayout(s, lines.map);
    s.postInit();
    TmatrixControl block;
    // The off-diagonal entry shows that the stage multiplies into the block's matrix; a plain
    // overwrite would lose the 0.25.
    block.m_matrix.mat(0, 1, 0.25);
    TlutControl other;
    // The cast gives both arms of the conditional one common pointer type. The return value is the
    // same for every case, so m_delegated tells whether the matrix was folded.
    EXPECT_EQ(s.delegateToHW(c.matrixBlock ? static_cast<TscanControl*>(&block) : &other), kDelegatePassOn);
    EXPECT_EQ(s.m_delegated, c.folds ? 1 : 0);
    if (c.folds) {
      // A diagonal above 1.98 scales the whole product: for 2.5, k = 0.792, so the diagonal
      // becomes 1.98 and the cross term 0.25 × 2.5 × 0.792 = 0.495, keeping their ratio.
      const double k = c.diagonal > 1.98 ? 1.98 / c.diagonal : 1.0;
      EXPECT_NEAR(block.m_matrix.mat(0, 0), c.diagonal * k, 1e-12);
      EXPECT_NEAR(block.m_matrix.mat(0, 1), 0.25 * c.diagonal * k, 1e-12);
      unsigned char bytes[9];
      block.m_matrix.scannerFormat(bytes);
      EXPECT_LE(bytes[0], 127);  // within the scanner's magnitudes
      // A delegated stage passes its lines through.
      int n = 1;
      ASSERT_EQ(s.postGetImage(&n, &lines.buffer), 0);
      EXPECT_EQ(lines.samples(), (Px{30000, 20000, 10000}));
    } else {
      EXPECT_DOUBLE_EQ(block.m_matrix.mat(0, 0), 1.0);
    }
  }
}

TEST(TmatrixMult, GetPixelUsesTheOrdinaryProduct) {
  MatrixRig rig;
  tonetest::PixelHead head(&rig.dict);
  head.value[0] = 100;
  head.value[1] = 200;
  head.value[2] = 50;
  FixedMatrix s(&rig.dict);
  s.connectInput(&head);
  s.setRows(diagonal(1.2, -0.1));
  runPixel(s, 0, 0, 0);
  Tpixel p{};
  EXPECT_EQ(s.getPixel(p), 1);
  // No difference form for single pixels: the cross terms act in the dark too.
  EXPECT_EQ(p.result[0], 95);
  // Red is 1.2 × 100 − 0.1 × (200 + 50) = 95 and green 1.2 × 200 − 0.1 × 150 = 225, while the line
  // path leaves this same pixel at 100, 200, 50.
  EXPECT_EQ(p.result[1], 225);
  EXPECT_EQ(p.result[2], 30);
  head.answer = 0;
  // q starts at zero, so the 100 below came from the head: when the input answers 0, the stage
  // passes on that answer and leaves the head's value uncorrected.
  Tpixel q{};
  EXPECT_EQ(s.getPixel(q), 0);
  EXPECT_EQ(q.result[0], 100);
}

// ---------------------------------------------------------------------------
// TmatrixSW

namespace {

struct SWRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  void image(int mode, double saturation, bool enhanced) {
    bus.set(CM_CHANNEL_MATRIX_MODE, mode);
    bus.set(CM_SATURATION, DoubleToFix(saturation));
    bus.set(CM_ENHANCED_COLOR_ENABLE, enhanced ? 1 : 0);
  }
};

Tmatrix saturationMatrix(double s) {
  Tmatrix t;
  t.saturation(s);
  return t;
}

void expectMatrix(const Tmatrix& got, const Tmatrix& want) {
  for (short r = 0; r < 3; ++r)
    for (short c = 0; c < 3; ++c) EXPECT_NEAR(got.mat(r, c), want.mat(r, c), 1e-9) << r << "," << c;
}

Tmatrix rows(double a, double b, double c) {
  const double nine[9] = {a, b, c, a, b, c, a, b, c};
  return Tmatrix(nine);
}

}  // namespace

TEST(TmatrixSW, ChannelModesChooseTheMatrix) {
  struct Case {
    const char* name;
    int mode;
    double saturation;
    bool enhanced;
    Tmatrix want;
  };
  // The wanted matrix takes 1.2 through the same fixed-point trip as the bus value, since the loss
  // may exceed the 1e-9 tolerance of expectMatrix. With enhancement 1.2 becomes 1.35, and 1.4 +
  // 0.15 = 1.55 is held at 1.5.
  const std::vector<Case> cases = {
      {"mode0_saturation", 0, 1.2, false, saturationMatrix(FixToDouble(DoubleToFix(1.2)))},
      {"mode0_enhanced_adds_015", 0, 1.2, true, saturationMatrix(FixToDouble(DoubleToFix(1.2)) + 0.15)},
      {"mode0_enhanced_capped_at_15", 0, 1.4, true, saturationMatrix(1.5)},
      {"mode1_grey", 1, 1.0, false, rows(0.3, 0.59, 0.11)},
      {"mode2_red", 2, 1.0, false, rows(1, 0, 0)},
      {"mode3_green", 3, 1.0, false, rows(0, 1, 0)},
      {"mode4_blue", 4, 1.0, false, rows(0, 0, 1)},
      {"mode5_identity", 5, 1.6, false, Tmatrix()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SWRig rig;
    rig.image(c.mode, c.saturation, c.enhanced);
    TmatrixSW s(&rig.dict, kImage);
    EXPECT_STREQ(s.name(), "TmatrixSW");
    // Set by hand to show that setDefaults clears it; a stage left delegated would pass its lines
    // through without the matrix.
    s.m_delegated = 1;
    ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
    expectMatrix(s.m_matrix, c.want);
    EXPECT_EQ(s.m_delegated, 0);
  }
}

TEST(TmatrixSW, UnknownModeLeavesTheMatrixAndMode1MakesGrey) {
  SWRig rig;
  rig.image(7, 1.0, false);
  TmatrixSW s(&rig.dict, kImage);
  s.m_matrix.mat(0, 0, 0.5);
  ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
  EXPECT_DOUBLE_EQ(s.m_matrix.mat(0, 0), 0.5);

  rig.image(1, 1.0, false);
  ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
  // The weights 0.3, 0.59 and 0.11 are stored as 4915, 9667 and 1802, which sum to exactly 16384.
  // The weighted sum is 407960000, and dividing by 16384 and cutting gives 24899 rather than the
  // exact 24900.
  EXPECT_EQ(runPixel(s, 40000, 20000, 10000), (Px{24899, 24899, 24899}));
  EXPECT_EQ(runPixel(s, 1000, 60000, 3000), runPixel(s, 1000, 60000, 3000));
  const Px grey = runPixel(s, 1000, 60000, 3000);
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
}

TEST(TmatrixSW, SaturationResetTakesEffectAtTheNextDefaults) {
  SWRig rig;
  rig.image(0, 1.8, false);
  TmatrixSW s(&rig.dict, kImage);
  ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
  // The member keeps the requested 1.8; only the matrix is held at 1.5, as the last check shows.
  EXPECT_NEAR(s.m_saturation, 1.8, 1e-4);
  rig.bus.CoPostMessage(CM_SATURATION_RESET, kImage + 1);  // another image
  EXPECT_NEAR(s.m_saturation, 1.8, 1e-4);
  rig.bus.CoPostMessage(CM_SATURATION_RESET, kImage);
  EXPECT_DOUBLE_EQ(s.m_saturation, 1.0);
  expectMatrix(s.m_saturationMatrix, saturationMatrix(1.5));  // not rebuilt yet
}

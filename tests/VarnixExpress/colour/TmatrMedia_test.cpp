/*
 * Checks how the slide and print matrix stages choose their colour matrix, log matrix and knee
 * from device data and image settings. MediaRig publishes both on one dictionary; a stage reads
 * device data at construction and follows later puts, while setDefaults settles the matrix for the
 * image's mode, saturation and film setting. The dark values fix couples several fields: it clears
 * the knee, requests the pastel map, and is itself limited by the pipeline mode.
 */
#include "VarnixExpress/colour/TmatrMedia.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/VarnixExpress/colour/ColourFixtures.h"
#include "tests/support/SyntheticStages.h"

using colourtest::Px;
using colourtest::runPixel;
using vxtest::BusValues;

namespace {

constexpr int kImage = 2;

// The nine values are in row order, so the entry at row r and column c is nine[3 * r + c].
void expectRows(const Tmatrix& got, const std::vector<double>& nine) {
  for (short r = 0; r < 3; ++r)
    for (short c = 0; c < 3; ++c) EXPECT_NEAR(got.mat(r, c), nine[3 * r + c], 1e-9) << r << "," << c;
}

// The device's colour data and the image's settings on one dictionary.
struct MediaRig {
  cCollaborationDictionary dict;
  BusValues bus{&dict};
  double slide[9] = {1.1, -0.05, -0.05, -0.1, 1.2, -0.1, 0.0, -0.2, 1.2};
  // The six values fill the places off the diagonal, row by row: the first goes to (0, 1), the
  // third to (1, 0), the last to (2, 1). The diagonal stays 0.
  double slideLog[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  double kodachrome[9] = {0.9, 0.05, 0.05, 0.0, 1.0, 0.0, 0.1, 0.1, 0.8};
  double kodachromeLog[6] = {-0.1, -0.2, -0.3, -0.4, -0.5, -0.6};
  double print[9] = {1.3, -0.2, -0.1, -0.1, 1.3, -0.2, -0.2, -0.1, 1.3};
  double printLog[6] = {0.05, 0.0, 0.0, 0.0, 0.0, 0.07};
  // One row of weights with the sum 1; in grey mode it is used for all three output channels,
  // which makes them equal.
  double grey[3] = {0.25, 0.5, 0.25};

  MediaRig() {
    bus.set(CM_SLIDE_MATRIX_1, reinterpret_cast<CoValue>(slide));
    bus.set(CM_SLIDE_MATRIX_2, reinterpret_cast<CoValue>(slideLog));
    bus.set(CM_SLIDE_MATRIX_3, reinterpret_cast<CoValue>(kodachrome));
    bus.set(CM_SLIDE_MATRIX_4, reinterpret_cast<CoValue>(kodachromeLog));
    // The slide knee, 12 and 6, differs on purpose from the shared 16 and 8 below, so a test can
    // tell which pair a stage has read.
    bus.set(CM_SLIDE_MATRIX_5, 12);
    bus.set(CM_SLIDE_MATRIX_6, 6);
    bus.set(CM_PRINT_MATRIX_1, reinterpret_cast<CoValue>(print));
    bus.set(CM_PRINT_MATRIX_2, reinterpret_cast<CoValue>(printLog));
    bus.set(CM_PRINT_MATRIX_3, reinterpret_cast<CoValue>(grey));
    bus.set(CM_DARK_TUNING_COEFF_3, 16);
    bus.set(CM_DARK_TUNING_COEFF_4, 8);
    bus.set(CM_DARK_VALUES_FIX_ENABLE, 0);
    bus.set(CM_PIPELINE_MODE, 0);
    bus.set(CM_NEGATIVE_RENDER, 0);
    image(0, false);
  }
  // Sets the image's mode and film with neutral saturation. It has to be called before the stage
  // is built, because it only places values for reading.
  void image(int mode, bool kodachromeOn) {
    bus.set(CM_CHANNEL_MATRIX_MODE, mode);
    bus.set(CM_SATURATION, DoubleToFix(1.0));
    bus.set(CM_KODACHROME_ENABLE, kodachromeOn ? 1 : 0);
  }
};

std::vector<double> nine(const double* p) { return std::vector<double>(p, p + 9); }

}  // namespace

TEST(TmatrSlide, StartsWithTheDeviceMatricesAndKnee) {
  MediaRig rig;
  TmatrSlide s(&rig.dict, kImage);
  EXPECT_STREQ(s.name(), "TmatrSlide");
  expectRows(s.m_slideMatrix, nine(rig.slide));
  expectRows(s.m_kodachromeMatrix, nine(rig.kodachrome));
  EXPECT_DOUBLE_EQ(s.m_slideLog.mat(0, 1), 0.1);
  EXPECT_DOUBLE_EQ(s.m_slideLog.mat(2, 1), 0.6);
  EXPECT_DOUBLE_EQ(s.m_slideLog.mat(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(s.m_kodachromeLog.mat(1, 0), -0.3);
  EXPECT_EQ(s.m_kneeCentre, 12);
  EXPECT_EQ(s.m_kneeWidth, 6);
  expectRows(s.m_matrix, nine(rig.slide));  // saturation identity at construction
}

TEST(TmatrSlide, KodachromeMatrixOnlyInMode0) {
  struct Case {
    const char* name;
    int mode;
    bool kodachrome;
    std::vector<double> matrix;
    double log01;
  };
  // Used just for its arrays, as the source of the expected numbers; each case runs on a rig of
  // its own.
  MediaRig probe;
  const std::vector<double> greyRows = {0.3, 0.59, 0.11, 0.3, 0.59, 0.11, 0.3, 0.59, 0.11};
  const std::vector<Case> cases = {
      {"slide_mode0", 0, false, nine(probe.slide), 0.1},
      {"kodachrome_mode0", 0, true, nine(probe.kodachrome), -0.1},
      {"kodachrome_mode1_is_grey", 1, true, greyRows, 0.0},
      {"slide_mode1_is_grey", 1, false, greyRows, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaRig rig;
    rig.image(c.mode, c.kodachrome);
    TmatrSlide s(&rig.dict, kImage);
    // Clears what construction left behind, so a value found at (0, 1) afterwards was written by
    // setDefaults.
    s.m_logMatrix.zero();
    ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
    // The film setting is remembered in mode 1 too, although the grey matrix is in use there.
    EXPECT_EQ(s.m_kodachrome, c.kodachrome ? 1 : 0);
    expectRows(s.m_matrix, c.matrix);
    EXPECT_DOUBLE_EQ(s.m_logMatrix.mat(0, 1), c.log01);
  }
}

TEST(TmatrSlide, SaturationPreMultipliesTheMediaMatrix) {
  MediaRig rig;
  rig.bus.set(CM_SATURATION, DoubleToFix(0.5));
  TmatrSlide s(&rig.dict, kImage);
  ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
  Tmatrix want(rig.slide);
  Tmatrix sat;
  sat.saturation(0.5);
  // Matrix products depend on their order, so the expected value starts from the slide matrix and
  // takes in saturation second.
  want *= sat;
  expectRows(s.m_matrix, std::vector<double>(want.mat(), want.mat() + 9));
}

TEST(TmatrSlide, NegativeRenderNormalisesTheRowsOfNewMatrices) {
  MediaRig rig;
  rig.bus.set(CM_NEGATIVE_RENDER, 1);
  // The rows add up to 1.2, 2.0 and 2.0, and each is divided by its own sum: 0.5, 0.5, 1.0 becomes
  // 0.25, 0.25, 0.5. A neutral input then stays neutral.
  double m[9] = {1.2, 0.0, 0.0, 0.5, 0.5, 1.0, 0.0, 0.0, 2.0};
  rig.bus.set(CM_SLIDE_MATRIX_1, reinterpret_cast<CoValue>(m));
  TmatrSlide s(&rig.dict, kImage);
  expectRows(s.m_slideMatrix, {1.0, 0.0, 0.0, 0.25, 0.25, 0.5, 0.0, 0.0, 1.0});
  // A null payload is ignored.
  rig.bus.CoPutValue(CM_SLIDE_MATRIX_1, 0);
  expectRows(s.m_slideMatrix, {1.0, 0.0, 0.0, 0.25, 0.25, 0.5, 0.0, 0.0, 1.0});
  // Knee messages set the knee directly.
  rig.bus.CoPutValue(CM_SLIDE_MATRIX_5, 20);
  EXPECT_EQ(s.m_kneeCentre, 20);
}

TEST(TmatrPrint, StartsWithoutLogCorrectionAndGreyRows) {
  cCollaborationDictionary dict;
  BusValues bus(&dict);  // the image's saturation only
  // Saturation is the one value present. With no device matrices on the bus, the stage has to fall
  // back on settings that change nothing.
  bus.set(CM_SATURATION, DoubleToFix(1.0));
  TmatrPrint s(&dict, kImage);
  EXPECT_STREQ(s.name(), "TmatrPrint");
  expectRows(s.m_grayMatrix, {0.3, 0.59, 0.11, 0.3, 0.59, 0.11, 0.3, 0.59, 0.11});
  for (short r = 0; r < 3; ++r)
    for (short c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(s.m_logMatrix.mat(r, c), 0.0);
  // Without device data the print stage changes nothing and is bypassed.
  ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
  // Runs the pixel through preInit and postInit as well, so the two fields checked next have been
  // decided by then.
  EXPECT_EQ(runPixel(s, 30000, 20000, 10000), (Px{30000, 20000, 10000}));
  EXPECT_EQ(s.m_logActive, 0);
  EXPECT_EQ(s.m_bypass, 1);
}

TEST(TmatrPrint, ModesUseThePrintAndGreyMatrices) {
  struct Case {
    const char* name;
    int mode;
    std::vector<double> matrix;
  };
  MediaRig probe;
  // Mode 1 takes the device's weights 0.25, 0.5, 0.25 instead of the built-in 0.3, 0.59, 0.11.
  // Mode 3 copies green to all three channels.
  const std::vector<Case> cases = {
      {"mode0_print_matrix", 0, nine(probe.print)},
      {"mode1_grey_from_the_device", 1, {0.25, 0.5, 0.25, 0.25, 0.5, 0.25, 0.25, 0.5, 0.25}},
      {"mode3_green", 3, {0, 1, 0, 0, 1, 0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaRig rig;
    rig.image(c.mode, false);
    TmatrPrint s(&rig.dict, kImage);
    ASSERT_EQ(s.setDefaults(IM_TASK_RENDER), 0);
    expectRows(s.m_matrix, c.matrix);
    // The print log matrix is expected in every one of these modes, the grey and green ones
    // included.
    EXPECT_DOUBLE_EQ(s.m_logMatrix.mat(0, 1), 0.05);
    EXPECT_DOUBLE_EQ(s.m_logMatrix.mat(2, 1), 0.07);
    EXPECT_EQ(s.m_kneeCentre, 16);
    EXPECT_EQ(s.m_kneeWidth, 8);
  }
}

TEST(TmatrPrint, DarkValuesFixSwapsTheKneeForThePastelMap) {
  MediaRig rig;
  TmatrPrint s(&rig.dict, kImage);
  ASSERT_EQ(s.m_darkValuesFix, 0);
  struct Step {
    const char* name;
    COLLAB_MSG msg;
    CoValue value;
    int fix;
    int darkFix;
    int centre;
    int width;
    int pending;
  };
  // The steps run in sequence on one stage, each starting from the state the last one left. In the
  // third, the pipeline mode switches the pastel map off while the fix stays on; in the fourth,
  // the fix goes off and the knee returns as 16 and 8.
  const std::vector<Step> steps = {
      {"fix_on", CM_DARK_VALUES_FIX_ENABLE, 1, 1, 1, 0, 0, 1},
      {"repeat_changes_nothing", CM_DARK_VALUES_FIX_ENABLE, 1, 1, 1, 0, 0, 0},
      {"documents_switch_the_pastel_map_off", CM_PIPELINE_MODE, 1, 1, 0, 0, 0, 0},
      {"fix_off_reads_the_knee", CM_DARK_VALUES_FIX_ENABLE, 0, 0, 0, 16, 8, 1},
      {"documents_leave_the_knee", CM_PIPELINE_MODE, 1, 0, 0, 16, 8, 0},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    // Reset before each put, so that a 1 afterwards comes from this step. The repeated put must
    // leave it at 0.
    s.m_pastelPending = 0;
    rig.bus.CoPutValue(st.msg, st.value);
    EXPECT_EQ(s.m_darkValuesFix, st.fix);
    EXPECT_EQ(s.m_darkFix, st.darkFix);
    EXPECT_EQ(s.m_kneeCentre, st.centre);
    EXPECT_EQ(s.m_kneeWidth, st.width);
    EXPECT_EQ(s.m_pastelPending, st.pending);
  }
}

TEST(TmatrSlide, DarkValuesFixReadsTheSharedKneeCoefficients) {
  MediaRig rig;
  TmatrSlide s(&rig.dict, kImage);
  rig.bus.CoPutValue(CM_DARK_VALUES_FIX_ENABLE, 1);
  EXPECT_EQ(s.m_kneeCentre, 0);
  EXPECT_EQ(s.m_darkFix, 1);
  // Switching the fix off loads the shared 16 and 8, not the slide stage's first knee of 12 and 6,
  // so going on and off again does not restore the starting state.
  rig.bus.CoPutValue(CM_DARK_VALUES_FIX_ENABLE, 0);
  EXPECT_EQ(s.m_kneeCentre, 16);
  EXPECT_EQ(s.m_kneeWidth, 8);
}

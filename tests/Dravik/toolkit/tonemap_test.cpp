/*
 * Checks the 256-entry byte table of CTonemap: a straight line from 0 that hands over to a gamma
 * curve, the choice of gamma and slope from the analysis parameters, and the mapping of image
 * lines through the table. The parameter test fills the slots and the model table first, lets
 * MakeCurrentTonemap read them, and compares the result with a table built from explicit numbers.
 * The model table is shared between tests, so the fixture empties it after each one.
 */
#include "Dravik/toolkit/Tonemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/toolkit/ModelTable.h"
#include "tests/Dravik/config/AnalysisFixture.h"

namespace {

using dravik_test::AnalysisTest;

// The pure gamma curve on bytes, rounded to nearest by the added 0.5: i = 21 at gamma 2.2 gives
// 81.97, hence 82.
int Curve(int i, double gamma) { return static_cast<int>(255.0 * std::pow(i / 255.0, 1.0 / gamma) + 0.5); }

class TonemapTest : public AnalysisTest {
 protected:
  void TearDown() override {
    // Cleared before the base class tears down, so that an entry set here does not reach a later
    // test.
    SetAnalysisModelTable({});
    AnalysisTest::TearDown();
  }
};

TEST_F(TonemapTest, LimitedSlopeMeetsTheCurve) {
  CTonemap map;
  map.MakeTonemap(2.2, 4.0);
  // Fetched once and read again after later MakeTonemap calls, so the table has to stay at the
  // same address.
  const unsigned char* t = map.Table();
  // At slope 4 the line gives 80 at 20, as the curve does, but 84 at 21, where the curve gives 82;
  // from there the curve takes over.
  for (int j = 0; j <= 20; ++j) EXPECT_EQ(t[j], 4 * j) << j;
  EXPECT_EQ(t[21], 82);
  EXPECT_EQ(t[255], 255);
  for (int i = 21; i < 256; ++i) EXPECT_EQ(t[i], Curve(i, 2.2)) << i;
  EXPECT_NE(Log().find("Gamma = 2.200000"), std::string::npos);

  // At this slope the line is already above the curve at 1, so the curve holds from the first step
  // and 0 alone comes from the line.
  map.MakeTonemap(2.2, 1000.0);
  EXPECT_EQ(t[0], 0);
  for (int i = 1; i < 256; ++i) EXPECT_EQ(t[i], Curve(i, 2.2)) << i;

  // A slope no value comes down to leaves the straight line through 0 up to 255.
  map.MakeTonemap(2.2, 0.5);
  for (int j = 0; j < 256; ++j) EXPECT_EQ(t[j], j) << j;
  // A broken gamma still gives bytes.
  map.MakeTonemap(0.0, 4.0);
  map.MakeTonemap(-1.0, 4.0);
}

TEST_F(TonemapTest, CurrentTonemapFollowsTheParameterTable) {
  // Their addresses are stored in the slots as integers, so the arrays are static and outlive the
  // test body.
  static const char kModel[] = "ModelN", kVariant[] = "VariantN", kOther[] = "Other";
  struct Case {
    bool listed;
    int negative;
    const char* model2;
    int adf, adfType;
    double gamma;
    double slope;
  };
  const Case cases[] = {
      {false, 1, kVariant, 0, 0, 2.2, 4.0},     // empty table: no model is special
      {true, 1, kVariant, 0, 0, 1.6, 4.0},      // negatives of the listed pair
      {true, 0, kVariant, 0, 0, 2.2, 4.0},      // positives
      {true, 1, kOther, 0, 0, 2.2, 4.0},        // only the first string matches
      {false, 0, kVariant, 1, 0, 2.2, 1000.0},  // feeder of type 0
      {false, 0, kVariant, 1, 2, 2.2, 4.0},     // feeder of another type
      {false, 0, kVariant, 0, 0, 2.2, 4.0},     // type 0 but no feeder
  };
  for (const Case& c : cases) {
    // Set on every pass, also when empty, so that the entry of an earlier case does not linger.
    SetAnalysisModelTable(c.listed
                              ? std::vector<AnalysisModelEntry>{{AnalysisModelList::kNegativeGamma16, kModel, kVariant}}
                              : std::vector<AnalysisModelEntry>{});
    cDataCollab::CoPutValue(AnalysisSlot::photoNegative, c.negative);
    cDataCollab::CoPutPtr(AnalysisSlot::modelString, reinterpret_cast<long long>(kModel));
    cDataCollab::CoPutPtr(AnalysisSlot::modelString2, reinterpret_cast<long long>(c.model2));
    cDataCollab::CoPutValue(AnalysisSlot::adfAvailable, c.adf);
    cDataCollab::CoPutValue(AnalysisSlot::adfType, c.adfType);
    cDataCollab::CoPutValue(AnalysisSlot::analysisWidth, 100);
    cDataCollab::CoPutValue(AnalysisSlot::depth, 24);
    CTonemap current, expected;
    current.MakeCurrentTonemap();
    expected.MakeTonemap(c.gamma, c.slope);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(current.Table()[i], expected.Table()[i]) << c.gamma << " " << i;
    // 100 pixels of 24 bits are 300 bytes; at depth 8 below, the same width gives 100.
    EXPECT_EQ(current.BytesPerLine(), 300);
  }
  cDataCollab::CoPutValue(AnalysisSlot::depth, 8);
  CTonemap gray;
  gray.MakeCurrentTonemap();
  EXPECT_EQ(gray.BytesPerLine(), 100);
}

TEST_F(TonemapTest, ApplyMapsWholePixelsOfTheLines) {
  CTonemap map;
  map.MakeManualTonemap(2.2, 2);  // 6 bytes a line
  EXPECT_EQ(map.BytesPerLine(), 6);
  // Two lines of 6 bytes, then two bytes past the end that must stay 9; mapping them would give
  // 36.
  std::vector<unsigned char> image = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60, 9, 9};
  map.ApplyTonemap(image.data(), 2);
  const std::vector<unsigned char> want = {4,
                                           8,
                                           12,
                                           16,
                                           20,
                                           24,
                                           40,
                                           80,
                                           static_cast<unsigned char>(Curve(30, 2.2)),
                                           static_cast<unsigned char>(Curve(40, 2.2)),
                                           static_cast<unsigned char>(Curve(50, 2.2)),
                                           static_cast<unsigned char>(Curve(60, 2.2)),
                                           9,
                                           9};
  EXPECT_EQ(image, want);
  // Zero lines and a null image are both accepted and leave the pixels as they were.
  map.ApplyTonemap(image.data(), 0);
  map.ApplyTonemap(nullptr, 2);
  EXPECT_EQ(image, want);
}

}  // namespace

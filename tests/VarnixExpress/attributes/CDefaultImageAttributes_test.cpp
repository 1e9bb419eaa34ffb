#include "VarnixExpress/attributes/CDefaultImageAttributes.h"

#include <gtest/gtest.h>

#include "tests/support/SyntheticStages.h"

namespace {

class DefaultsTest : public ::testing::Test {
 protected:
  cCollaborationDictionary dict;
  vxtest::BusValues device{&dict};
  CDefaultImageAttributes defaults{&dict};
  cCollaborator client{&dict};

  double validateDouble(COLLAB_MSG m, double d) { return client.CoValidateDouble(m, d); }
  CoValue validate(COLLAB_MSG m, CoValue v) { return client.CoValidateValue(m, v); }
};

TEST_F(DefaultsTest, InitialValues) {
  struct Case {
    COLLAB_MSG m;
    CoValue v;
  };
  const Case cases[] = {
      {CM_DEFAULT_IMAGE_TYPE, 3},          {CM_DEFAULT_PALETTE_TYPE, 1},
      {CM_DEFAULT_AUTO_THRESHOLD_ENABLE, 1}, {CM_DEFAULT_BLACK_WHITE_THRESHOLD, 28160},
      {CM_DEFAULT_NOISE_REDUCTION, 2},     {CM_DEFAULT_HIGHLIGHT, 27},
      {CM_DEFAULT_BLACK_IS_ZERO, 1},       {CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 1},
      {CM_DEFAULT_SHARPEN_LEVEL, 2},       {CM_DEFAULT_DUST_AND_SCRATCH, 2},
      {CM_DEFAULT_FINAL_RESOLUTION, 200},  {CM_DEFAULT_S3L_ENABLE, 0},
      {CM_HUE_COORDINATE_RANGE, 0},        {CM_TONE_LEVEL_RANGE, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v, client.CoGetValue(c.m)) << c.m;
  // 2.2 has no exact binary fraction and gets the wider tolerance; 1.0 and 0.25 have one and must
  // come back almost unchanged.
  EXPECT_NEAR(2.2, client.CoGetDouble(CM_DEFAULT_GAMMA), 1e-4);
  EXPECT_NEAR(1.0, client.CoGetDouble(CM_DEFAULT_SATURATION), 1e-9);
  EXPECT_NEAR(0.25, client.CoGetDouble(CM_DEFAULT_RETINEX), 1e-9);
  EXPECT_NEAR(1.0, client.CoGetDouble(CM_DEFAULT_SCALE), 1e-9);
}

// A device with display-encoded samples starts at highlight 0; a default put
// on purpose wins; other devices keep 27.
TEST_F(DefaultsTest, DisplayEncodedDeviceStartsAtHighlightZero) {
  device.set(CM_SCANNER_DISPLAY_ENCODED, 0);
  EXPECT_EQ(27, client.CoGetValue(CM_DEFAULT_HIGHLIGHT));
  device.set(CM_SCANNER_DISPLAY_ENCODED, 1);
  // The flag changed after the defaults were built, so the starting highlight is not settled at
  // construction.
  EXPECT_EQ(0, client.CoGetValue(CM_DEFAULT_HIGHLIGHT));
  EXPECT_TRUE(client.CoPutValue(CM_DEFAULT_HIGHLIGHT, 12));
  EXPECT_EQ(12, client.CoGetValue(CM_DEFAULT_HIGHLIGHT));
}

// Bad input meets one of three rules. Most messages here clamp to the nearest limit: resolution 12
// to 999999, sharpening 0 to 4, dust and scratch 1 to 3. Noise reduction and the scan channel fall
// back to a fixed value instead, so a noise reduction of -1 becomes 2, not 0. Contrast passes
// through as it is.
TEST_F(DefaultsTest, IntegerValidationTable) {
  struct Case {
    COLLAB_MSG m;
    CoValue in;
    CoValue out;
  };
  const Case cases[] = {
      {CM_DEFAULT_FINAL_RESOLUTION, 5, 12},         {CM_DEFAULT_FINAL_RESOLUTION, 1000000, 999999},
      {CM_DEFAULT_FINAL_RESOLUTION, 300, 300},      {CM_DEFAULT_BLACK_WHITE_THRESHOLD, -1, 0},
      {CM_DEFAULT_BLACK_WHITE_THRESHOLD, 70000, 65535}, {CM_DEFAULT_SHARPEN_LEVEL, -3, 0},
      {CM_DEFAULT_SHARPEN_LEVEL, 9, 4},             {CM_DEFAULT_SHARPEN_LEVEL, 3, 3},
      {CM_DEFAULT_DUST_AND_SCRATCH, 0, 1},          {CM_DEFAULT_DUST_AND_SCRATCH, 4, 3},
      {CM_DEFAULT_NOISE_REDUCTION, 7, 2},           {CM_DEFAULT_NOISE_REDUCTION, 0, 0},
      {CM_DEFAULT_NOISE_REDUCTION, -1, 2},          {CM_DEFAULT_HIGHLIGHT, 150, 100},
      {CM_DEFAULT_SHADOW, -150, -100},              {CM_DEFAULT_MIDTONE_GAMMA, 50, 50},
      {CM_TONE_LEVEL_RANGE, 250, 100},              {CM_DEFAULT_CONTRAST, 12345, 12345},
      {CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 0, 1},  {CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 5, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, validate(c.m, c.in)) << c.m << " " << c.in;
}

// Saturation runs from 0 to 1.5 and snaps to 1 when it is very near: 0.996 and 1.003 become 1.0,
// while 0.99 is kept. The others clamp: retinex 0 to 1, scale 0.1 to 6, hue -1 to 1.
TEST_F(DefaultsTest, DoubleValidationTable) {
  struct Case {
    COLLAB_MSG m;
    double in;
    double out;
  };
  const Case cases[] = {
      {CM_DEFAULT_SATURATION, 1.003, 1.0}, {CM_DEFAULT_SATURATION, 0.99, 0.99},
      {CM_DEFAULT_SATURATION, 2.0, 1.5},   {CM_DEFAULT_SATURATION, -0.5, 0.0},
      {CM_DEFAULT_SATURATION, 0.996, 1.0}, {CM_DEFAULT_RETINEX, 1.5, 1.0},
      {CM_DEFAULT_RETINEX, -0.1, 0.0},     {CM_DEFAULT_SCALE, 0.05, 0.1},
      {CM_DEFAULT_SCALE, 7.0, 6.0},        {CM_HUE_COORDINATE_RANGE, 1.2, 1.0},
      {CM_HUE_COORDINATE_RANGE, -3.0, -1.0}, {CM_HUE_COORDINATE_RANGE, 0.5, 0.5},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.out, validateDouble(c.m, c.in), 1e-4) << c.m << " " << c.in;
  // Compared without tolerance, because the table's 1e-4 would also accept a value that is merely
  // close to one.
  EXPECT_EQ(1.0, validateDouble(CM_DEFAULT_SATURATION, 1.003));  // exactly one
}

TEST_F(DefaultsTest, ScanChannelDependsOnColour) {
  EXPECT_EQ(1, validate(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 3));  // no colour publisher: reads 0
  device.set(CM_SCANNER_HAS_COLOR, 1);
  // Channel 3 needs a colour scanner; 5 is out of range even then and falls back to 1.
  EXPECT_EQ(3, validate(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 3));
  EXPECT_EQ(1, validate(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 5));
}

TEST_F(DefaultsTest, PutsStoreValidatedOrRaw) {
  client.CoPutDouble(CM_DEFAULT_SATURATION, 1.2);
  EXPECT_NEAR(1.2, client.CoGetDouble(CM_DEFAULT_SATURATION), 1e-4);
  // Validation would turn 7 into 2, but this put does not run it. The resolution and highlight
  // puts below do: 5 becomes 12 and 500 becomes 100.
  client.CoPutValue(CM_DEFAULT_NOISE_REDUCTION, 7);
  EXPECT_EQ(7, client.CoGetValue(CM_DEFAULT_NOISE_REDUCTION));  // stored without validation
  client.CoPutValue(CM_DEFAULT_FINAL_RESOLUTION, 5);
  EXPECT_EQ(12, client.CoGetValue(CM_DEFAULT_FINAL_RESOLUTION));
  client.CoPutValue(CM_DEFAULT_HIGHLIGHT, 500);
  EXPECT_EQ(100, client.CoGetValue(CM_DEFAULT_HIGHLIGHT));
  client.CoPutValue(CM_DEFAULT_AUTO_EXPOSE_ENABLE, 42);
  EXPECT_EQ(1, client.CoGetValue(CM_DEFAULT_AUTO_EXPOSE_ENABLE));
  // This switch keeps the low byte, 0x1FE & 0xFF = 0xFE, whereas the one above reduces 42 to 1.
  client.CoPutValue(CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE, 0x1FE);
  EXPECT_EQ(0xFE, client.CoGetValue(CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE));
  client.CoPutDouble(CM_DEFAULT_GAMMA, 9.0);
  EXPECT_NEAR(9.0, client.CoGetDouble(CM_DEFAULT_GAMMA), 1e-4);
}

TEST_F(DefaultsTest, FeatureDefaultsNeedTheFeature) {
  client.CoPutValue(CM_DEFAULT_S3L_ENABLE, 1);
  client.CoPutValue(CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE, 1);
  EXPECT_EQ(0, client.CoGetValue(CM_DEFAULT_S3L_ENABLE));
  EXPECT_EQ(0, client.CoGetValue(CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE));
  device.set(CM_S3L_AVAILABLE, 1);
  device.set(CM_HW_DUST_AND_SCRATCH_AVAILABLE, 1);
  // The puts are repeated once the features exist; the test does not count on the refused ones
  // being remembered.
  client.CoPutValue(CM_DEFAULT_S3L_ENABLE, 1);
  client.CoPutValue(CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE, 1);
  EXPECT_EQ(1, client.CoGetValue(CM_DEFAULT_S3L_ENABLE));
  EXPECT_EQ(1, client.CoGetValue(CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE));
}

TEST_F(DefaultsTest, MediaDefaultsFollowTheSource) {
  // Without device defaults a post keeps the present value.
  client.CoPostMessage(CM_DEFAULT_FINAL_RESOLUTION);
  client.CoPostMessage(CM_DEFAULT_SCALE);
  EXPECT_EQ(200, client.CoGetValue(CM_DEFAULT_FINAL_RESOLUTION));
  EXPECT_NEAR(1.0, client.CoGetDouble(CM_DEFAULT_SCALE), 1e-9);

  device.set(CM_FLATBED_DEFAULT_FINAL_RESOLUTION, 150);
  device.set(CM_XPA_DEFAULT_FINAL_RESOLUTION, 2400);
  device.set(CM_ADF_DEFAULT_FINAL_RESOLUTION, 5);
  // The bus carries integers, so the scales are published in fixed point.
  device.set(CM_FLATBED_DEFAULT_SCALE, DoubleToFix(2.0));
  device.set(CM_XPA_DEFAULT_SCALE, DoubleToFix(9.0));
  device.set(CM_ADF_DEFAULT_SCALE, DoubleToFix(1.5));
  device.set(CM_SCANNER_USE_XPA, 0);
  device.set(CM_ADF_SCANNER, 0);
  struct Case {
    int xpa, adf;
    CoValue res;
    double scale;
  };
  // The adapter wins when both flags are set, as the last row shows. Device values are validated
  // too: the feeder's 5 becomes 12 and the adapter's scale of 9.0 becomes 6.0.
  const Case cases[] = {{0, 0, 150, 2.0}, {1, 0, 2400, 6.0}, {0, 1, 12, 1.5}, {1, 1, 2400, 6.0}};
  for (const Case& c : cases) {
    device.set(CM_SCANNER_USE_XPA, c.xpa);
    device.set(CM_ADF_SCANNER, c.adf);
    client.CoPostMessage(CM_DEFAULT_FINAL_RESOLUTION);
    client.CoPostMessage(CM_DEFAULT_SCALE);
    EXPECT_EQ(c.res, client.CoGetValue(CM_DEFAULT_FINAL_RESOLUTION)) << c.xpa << c.adf;
    EXPECT_NEAR(c.scale, client.CoGetDouble(CM_DEFAULT_SCALE), 1e-4) << c.xpa << c.adf;
  }
}

TEST_F(DefaultsTest, DeviceDefaultsArriveBySubscription) {
  device.set(CM_SCANNER_ENHANCED_COLOR, 1);
  device.set(CM_BW_THRESHOLD_DEFAULT_1, 70000);
  device.set(CM_BW_THRESHOLD_DEFAULT_4, 0);
  device.CoPutValue(CM_SCANNER_ENHANCED_COLOR, 1);
  device.CoPutValue(CM_BW_THRESHOLD_DEFAULT_1, 70000);
  device.CoPutValue(CM_BW_THRESHOLD_DEFAULT_4, 0);
  EXPECT_EQ(1, client.CoGetValue(CM_DEFAULT_ENHANCED_COLOR_ENABLE));
  // The device's 70000 is clamped to 65535 on its way in, and its 0 in the fourth threshold
  // default turns the automatic threshold off.
  EXPECT_EQ(65535, client.CoGetValue(CM_DEFAULT_BLACK_WHITE_THRESHOLD));
  EXPECT_EQ(0, client.CoGetValue(CM_DEFAULT_AUTO_THRESHOLD_ENABLE));
}

// Uses locals instead of the fixture, because the device value has to be published before the
// defaults are constructed. They must pick it up at once, in place of the built-in 28160.
TEST(DefaultsLifecycle, SubscribeWithUpdateReadsTheDevice) {
  cCollaborationDictionary dict;
  vxtest::BusValues device(&dict);
  device.set(CM_BW_THRESHOLD_DEFAULT_1, 1234);
  CDefaultImageAttributes defaults(&dict);
  cCollaborator client(&dict);
  EXPECT_EQ(1234, client.CoGetValue(CM_DEFAULT_BLACK_WHITE_THRESHOLD));
}

}  // namespace

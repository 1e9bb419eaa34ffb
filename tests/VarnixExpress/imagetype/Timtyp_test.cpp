/*
 * Drives one image type stage through a private message bus and checks what it makes of the image
 * settings. Each test puts a setting for its image, changes the scanner's values, and then reads
 * the result from the stage, the bus, a pulled image or a hardware control block. The stage lives
 * in an inner block throughout, so it is gone before the bus deletes its dictionary tree.
 */
#include "VarnixExpress/imagetype/Timtyp.h"

#include <gtest/gtest.h>

#include <cstring>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "device/control/ScanControl.h"
#include "tests/support/SyntheticStages.h"

namespace {

constexpr int kImage = 4;

// The defaults describe an idle 16-bit colour scanner with deep pixels off; tests override only
// what they examine. dict comes first because values is built on its address.
struct Bus {
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  Bus() {
    values.set(CM_MAX_PIXEL_DEPTH, 16);
    values.set(CM_SCANNER_HAS_COLOR, 1);
    values.set(CM_DEEP_PIXEL_ENABLE, 0);
    values.set(CM_BLACK_WHITE_SCAN_CHANNEL, 1);
    values.set(CM_ACTIVITY_STATE, 0);
  }
  ~Bus() { dict.deleteTree(dict.root()); }
};

// Deep mode matters only for settings 2 to 4 here: setting 2 gives type 12 without it, but 16, 17
// or 18 at depths 10, 12 and 16. Setting 1 stays at 12 even with it on.
TEST(Timtyp, OutputTypeBySettingAndDepth) {
  struct Case {
    int setting, deep, depth, type;
  } cases[] = {
      {0, 0, 16, 12}, {1, 1, 16, 12}, {2, 0, 16, 12}, {2, 1, 10, 16}, {2, 1, 12, 17}, {2, 1, 16, 18},
      {3, 0, 16, 0},  {4, 0, 12, 0},  {3, 1, 10, 5},  {3, 1, 14, 8},  {4, 1, 16, 9},
  };
  for (const Case& c : cases) {
    Bus bus;
    {
      Timtyp stage(&bus.dict, kImage);
      // Changed after the stage was built, so the expected type can only come from values the
      // stage picks up later, by the end of setDefaults.
      bus.values.set(CM_DEEP_PIXEL_ENABLE, c.deep);
      bus.values.set(CM_MAX_PIXEL_DEPTH, c.depth);
      bus.values.CoPutValue(CM_IMAGE_TYPE, c.setting, kImage);
      stage.setDefaults(static_cast<IM_PIPELINE_TASK>(0));
      EXPECT_EQ(stage.outputType(), c.type) << c.setting << " " << c.deep << " " << c.depth;
      const int bits = static_cast<int>(bus.values.CoGetValue(CM_IMAGE_TYPE_BITS, kImage));
      // The reported bits follow the setting, not the deep type: setting 4 at depth 16 gives type
      // 9 but still reports 8.
      EXPECT_EQ(bits, c.setting == 2 || c.setting == 4 ? 8 : c.setting <= 1 ? 1 : 24);
    }
  }
}

TEST(Timtyp, BilevelTypeRefusesChangesAndColourNeedsAColourScanner) {
  Bus bus;
  {
    Timtyp stage(&bus.dict, kImage);
    // Forced directly, since no row of the table above yields 24. Neither setupType nor putType
    // may then replace it, although setting 4 would otherwise select a colour type.
    stage.m_outputType = static_cast<IMAGE_TYPE>(24);
    bus.values.CoPutValue(CM_IMAGE_TYPE, 4, kImage);
    stage.setupType();
    stage.putType(static_cast<IMAGE_TYPE>(0));
    EXPECT_EQ(stage.outputType(), 24);

    // Here the setting is put after colour is gone, so the 3 must already read back as 2 without
    // any scanner message being posted.
    bus.values.set(CM_SCANNER_HAS_COLOR, 0);
    bus.values.CoPutValue(CM_IMAGE_TYPE, 3, kImage);
    EXPECT_EQ(bus.values.CoGetValue(CM_IMAGE_TYPE, kImage), 2);
  }
}

TEST(Timtyp, LosingColourMovesTheSettingToGrey) {
  Bus bus;
  bus.values.listen(CM_IMAGE_TYPE);
  {
    Timtyp stage(&bus.dict, kImage);
    bus.values.CoPutValue(CM_IMAGE_TYPE, 3, kImage);
    // Counted after the put, so that only the message caused by losing colour is measured.
    int before = bus.values.received(CM_IMAGE_TYPE);
    bus.values.set(CM_SCANNER_HAS_COLOR, 0);
    bus.values.CoPostMessage(CM_SCANNER_HAS_COLOR);
    EXPECT_EQ(stage.setting(), 2);
    EXPECT_EQ(bus.values.received(CM_IMAGE_TYPE), before + 1);

    // While a scan runs the post waits for its end.
    bus.values.set(CM_SCANNER_HAS_COLOR, 1);
    // Colour has to be back on before this put, because a colour setting put without it turns
    // grey, as the test above shows for 3.
    bus.values.CoPutValue(CM_IMAGE_TYPE, 4, kImage);
    bus.values.set(CM_ACTIVITY_STATE, 2);
    bus.values.set(CM_SCANNER_HAS_COLOR, 0);
    before = bus.values.received(CM_IMAGE_TYPE);
    bus.values.CoPostMessage(CM_SCANNER_HAS_COLOR);
    EXPECT_EQ(bus.values.received(CM_IMAGE_TYPE), before);
    bus.values.set(CM_ACTIVITY_STATE, 5);
    // The held message goes out here, once, after the activity state has left 2.
    stage.postTerm();
    EXPECT_EQ(bus.values.received(CM_IMAGE_TYPE), before + 1);
  }
}

// Setting 1 mixes the three samples into luminance; settings 2 to 4 copy sample 0, 1 or 2
// unchanged.
TEST(Timtyp, ColourLinesBecomeGrey) {
  struct Case {
    int channelSetting;
    int channel;  // -1 luminance
  } cases[] = {{1, -1}, {2, 0}, {3, 1}, {4, 2}};
  for (const Case& c : cases) {
    Bus bus;
    bus.values.set(CM_BLACK_WHITE_SCAN_CHANNEL, c.channelSetting);
    vxtest::SyntheticSource::Config config;
    config.type = static_cast<IMAGE_TYPE>(9);
    config.format = static_cast<IMAGE_FORMAT>(2);
    config.width = 7;
    config.height = 9;
    config.pattern.kind = vxtest::Pattern::Noise;
    config.pattern.value = 77;
    {
      vxtest::SyntheticSource src(&bus.dict, config);
      Timtyp stage(&bus.dict, kImage);
      vxtest::CollectingSink sink(&bus.dict);
      stage.connectInput(&src);
      sink.connectInput(&stage);
      // Even for a bilevel setting the lines leave as 16-bit grey, type 18, with one sample per
      // pixel.
      bus.values.CoPutValue(CM_IMAGE_TYPE, 0, kImage);
      stage.setDefaults(static_cast<IM_PIPELINE_TASK>(0));
      // Nine lines do not divide by blocks of 4, so a short last block is covered too.
      const vxtest::PullResult r = vxtest::pullChain(&sink, 4);
      ASSERT_EQ(r.code, 0);
      ASSERT_EQ(sink.rows.size(), 9u);
      EXPECT_EQ(stage.getOutputMap()->m_samplesPerPixel, 1);
      EXPECT_EQ(stage.getOutputMap()->type(), 18);
      for (int y = 0; y < 9; ++y) {
        const auto in = vxtest::syntheticRow(*src.getOutputMap(), config.pattern, y);
        for (int x = 0; x < 7; ++x) {
          std::uint16_t px[3], out;
          std::memcpy(px, in.data() + 6 * x, 6);
          std::memcpy(&out, sink.rows[y].data() + 2 * x, 2);
          // Adding 0.5 before the cast rounds to nearest: 100, 200, 300 gives 30 + 118 + 33 + 0.5
          // = 181.5, stored as 181. The weights add up to 1, so full scale still fits 16 bits.
          const std::uint16_t want =
              c.channel < 0 ? static_cast<std::uint16_t>(0.3 * px[0] + 0.59 * px[1] + 0.11 * px[2] + 0.5) : px[c.channel];
          ASSERT_EQ(out, want) << c.channelSetting << " " << x << "," << y;
        }
      }
    }
  }
}

TEST(Timtyp, FoldsIntoTheScannerUnlessGeometryNeedsColour) {
  Bus bus;
  bus.values.set(CM_ORIENTATION, 0);
  bus.values.set(CM_SMALL_ANGLE_ROTATION, 0);
  bus.values.set(CM_FINAL_RESOLUTION, 300);
  {
    Timtyp stage(&bus.dict, kImage);
    bus.values.CoPutValue(CM_IMAGE_TYPE, 2, kImage);
    stage.preInit();
    // The same lookup table control is offered twice: it gets 1 before the type block has been
    // folded and 2 afterwards.
    TlutControl other;
    EXPECT_EQ(stage.delegateToHW(&other), 1);
    TimtypControl block(6);
    EXPECT_EQ(stage.delegateToHW(&block), 2);
    EXPECT_EQ(block.m_imageType, 12);
    EXPECT_TRUE(stage.folded());
    EXPECT_EQ(stage.delegateToHW(&other), 2);

    // A bilevel image rotated by a small angle must be thresholded after the
    // rotation, on the host.
    bus.values.CoPutValue(CM_IMAGE_TYPE, 0, kImage);
    bus.values.set(CM_SMALL_ANGLE_ROTATION, 3);
    TimtypControl again(6);
    EXPECT_EQ(stage.delegateToHW(&again), 1);
    // A refusal leaves the block's type at the 6 it was built with, whereas the accepted block
    // above was rewritten to 12.
    EXPECT_EQ(again.m_imageType, 6);
    bus.values.set(CM_SMALL_ANGLE_ROTATION, 0);
    bus.values.set(CM_FINAL_RESOLUTION, 2400);
    EXPECT_EQ(stage.delegateToHW(&again), 1);

    TcompressionControl compression;
    // 7 is a marker that shows whether the stage wrote the field: output type 17 replaces it with
    // 19, output type 0 leaves it alone.
    compression.m_imageType = 7;
    stage.m_outputType = static_cast<IMAGE_TYPE>(17);
    EXPECT_EQ(stage.compressionSpecs(&compression), 2);
    EXPECT_EQ(compression.m_imageType, 19);
    compression.m_imageType = 7;
    stage.m_outputType = static_cast<IMAGE_TYPE>(0);
    stage.compressionSpecs(&compression);
    EXPECT_EQ(compression.m_imageType, 7);
  }
}

}  // namespace

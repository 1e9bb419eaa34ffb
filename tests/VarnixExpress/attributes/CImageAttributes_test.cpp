/*
 * Drives CImageAttributes through the collaboration bus: a test puts a value or posts a message as
 * a client, then reads back what was stored and which follow-up work was requested. That work
 * shows in three flags, for rendering, analysis and retinex, which stay set until someone puts 0,
 * so a test clears them just before the step it measures. Defaults are read while the attributes
 * are being built and have to be on the bus before make(). Values that belong to the device, such
 * as image type, gamma and scan resolution, are set and read through a second party, which also
 * counts the messages it listens for.
 */
#include "VarnixExpress/attributes/CImageAttributes.h"

#include <gtest/gtest.h>

#include <memory>

#include "VarnixExpress/store/TImageRecDest.h"
#include "tests/VarnixExpress/attributes/AttributeTestUtil.h"

namespace {

// Puts, gets and posts meant for the image under test carry this id; kId + 1 serves as an image
// that must not be affected.
constexpr int kId = 7;

// The helpers go through client rather than calling the attributes directly, so a setting is
// tested together with its routing by message and id. Tests keep the result of make() in a local,
// which is destroyed before the fixture's dictionary that it was given.
class ImageAttributesTest : public attrtest::BusFixture {
 protected:
  std::unique_ptr<CImageAttributes> make() { return std::make_unique<CImageAttributes>(&dict, nullptr, kId); }
  CoValue get(COLLAB_MSG m) { return client.CoGetValue(m, kId); }
  void put(COLLAB_MSG m, CoValue v) { client.CoPutValue(m, v, kId); }
  // The flags are ordinary bus values and can be put back to 0. Construction already leaves an
  // analysis pending, and preparing puts may raise more, so without this a later check could pass
  // on an old flag.
  void clearFlags() {
    put(CM_RENDER_PENDING, 0);
    put(CM_ANALYSIS_PENDING, 0);
    put(CM_RETINEX_PENDING, 0);
  }
};

TEST_F(ImageAttributesTest, NewImageTakesTheDefaults) {
  // Has to come before make(): the image copies the defaults once, at construction, as the later
  // change to 10 shows.
  client.CoPutValue(CM_DEFAULT_HIGHLIGHT, 40);
  client.CoPutValue(CM_DEFAULT_AUTO_THRESHOLD_ENABLE, 0);
  auto attrs = make();
  EXPECT_EQ(40, get(CM_HIGHLIGHT));
  EXPECT_EQ(0, get(CM_AUTO_THRESHOLD_ENABLE));
  EXPECT_EQ(28160, get(CM_BLACK_WHITE_THRESHOLD));
  EXPECT_EQ(2, get(CM_SHARPEN_LEVEL));
  EXPECT_EQ(1, get(CM_CLIP_ALARM_CHANNEL));
  EXPECT_EQ(20, get(CM_RENDER_PARAMETER));
  EXPECT_EQ(1, get(CM_AUTOSHARP_ENABLE));
  EXPECT_EQ(1, get(CM_DIFFUSION_SERPENTINE));
  EXPECT_NEAR(0.25, client.CoGetDouble(CM_RETINEX, kId), 1e-9);
  // Later changes of the defaults do not reach the image.
  client.CoPutValue(CM_DEFAULT_HIGHLIGHT, 10);
  EXPECT_EQ(40, get(CM_HIGHLIGHT));
  // Auto-sharpening starts enabled, so a new image needs an analysis.
  EXPECT_EQ(1, get(CM_ANALYSIS_PENDING));
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  // Another id reads nothing.
  EXPECT_EQ(0, client.CoGetValue(CM_HIGHLIGHT, kId + 1));
  // Both buffer values must be non-zero and different from each other, so the two buffers cannot
  // share one address.
  EXPECT_NE(0, get(CM_ATTRIBUTE_BUFFER_1));
  EXPECT_NE(get(CM_ATTRIBUTE_BUFFER_1), get(CM_ATTRIBUTE_BUFFER_2));
  // The automatic variant reads as 0 although the highlight itself is 40; its stored effect has to
  // be read through CM_HIGHLIGHT.
  EXPECT_EQ(0, get(CM_AUTO_HIGHLIGHT));
}

// The render (R) and analysis (A) flags of every kind of put.
TEST_F(ImageAttributesTest, FlagTable) {
  // One put and its expected result. Because 0 in first means no preparing put, a real starting
  // value of 0 cannot be written there; the sharpen row uses 100 as a marker for it.
  struct Case {
    const char* what;
    COLLAB_MSG m;
    CoValue first;  // put before the flags are cleared (0 = none)
    CoValue v;
    CoValue stored;
    int render, analysis;
  };
  // A flag depends on the stored value, not on the one sent. Highlight 150 is stored as 100;
  // sending 150 again gives 100 again, so nothing is requested. Byte-wide settings keep the low
  // byte: 0x102 becomes 2, a change from 0, while 0x100 becomes 0 and leaves a zero setting as it
  // was. For the serpentine setting, which starts at 1, the same 0x100 is a change and asks for a
  // render.
  const Case cases[] = {
      {"highlight clamps", CM_HIGHLIGHT, 0, 150, 100, 1, 0},
      {"same highlight", CM_HIGHLIGHT, 150, 150, 100, 0, 0},
      {"midtone", CM_MIDTONE_GAMMA, 0, -120, -100, 1, 0},
      {"shadow", CM_SHADOW, 0, 30, 30, 1, 0},
      {"clip channel high", CM_CLIP_ALARM_CHANNEL, 0, 9, 4, 1, 0},
      {"clip channel low", CM_CLIP_ALARM_CHANNEL, 0, -3, 0, 1, 0},
      {"clip channel same", CM_CLIP_ALARM_CHANNEL, 0, 1, 1, 0, 0},
      {"clip enable low byte", CM_HIGHLIGHT_CLIP_ALARM_ENABLE, 0, 0x102, 2, 1, 0},
      {"clip enable same byte", CM_SHADOW_CLIP_ALARM_ENABLE, 0, 0x100, 0, 0, 0},
      {"auto expose on", CM_AUTO_EXPOSE_ENABLE, 0, 1, 1, 0, 1},
      {"auto expose off", CM_AUTO_EXPOSE_ENABLE, 1, 0, 0, 0, 0},
      {"do auto colour", CM_DO_AUTO_COLOR, 0, 5, 1, 0, 1},
      {"enhanced colour", CM_ENHANCED_COLOR_ENABLE, 0, 1, 1, 0, 1},
      {"enhanced colour off", CM_ENHANCED_COLOR_ENABLE, 1, 0, 0, 0, 1},
      {"faded colour", CM_FADED_COLOR_ENABLE, 0, 1, 1, 0, 1},
      {"kodachrome", CM_KODACHROME_ENABLE, 0, 1, 1, 1, 0},
      {"matrix mode", CM_CHANNEL_MATRIX_MODE, 0, 3, 3, 1, 0},
      {"auto threshold off", CM_AUTO_THRESHOLD_ENABLE, 0, 0, 0, 0, 1},
      {"do auto threshold off", CM_DO_AUTO_THRESHOLD, 1, 0, 0, 0, 0},
      {"threshold clamps", CM_BLACK_WHITE_THRESHOLD, 0, 70000, 65535, 1, 0},
      {"scan channel", CM_BLACK_WHITE_SCAN_CHANNEL, 0, 5, 1, 0, 0},
      {"auto sharpen off", CM_AUTOSHARP_ENABLE, 0, 0, 0, 0, 1},
      {"sharpen 2 to 3", CM_SHARPEN_LEVEL, 0, 3, 3, 1, 0},
      {"sharpen 0 to 3", CM_SHARPEN_LEVEL, 0 + 100, 3, 3, 1, 1},
      {"sharpen clamps", CM_SHARPEN_LEVEL, 0, 9, 4, 1, 0},
      {"demoire", CM_DEMOIRE_ENABLE, 0, 1, 1, 1, 0},
      {"deep pixel", CM_DEEP_PIXEL_ENABLE, 0, 1, 1, 0, 0},
      {"noise reduction", CM_NOISE_REDUCTION, 0, 7, 2, 0, 0},
      {"noise reduction off", CM_NOISE_REDUCTION, 0, 0, 0, 0, 0},
      {"hires filter", CM_HIRES_FILTER_MODE, 0, 1, 1, 1, 0},
      {"dust enable", CM_DUST_AND_SCRATCH_ENABLE, 0, 1, 1, 1, 0},
      {"dust level 1", CM_DUST_AND_SCRATCH, 0, 1, 1, 0, 0},
      {"dust level 3", CM_DUST_AND_SCRATCH, 0, 3, 3, 1, 0},
      {"dust level clamps", CM_DUST_AND_SCRATCH, 0, 0, 1, 0, 0},
      {"s3l", CM_S3L_ENABLE, 0, 1, 1, 1, 0},
      {"noise mask", CM_DIFFUSION_NOISE_MASK, 0, 0x10005, 5, 1, 0},
      {"serpentine", CM_DIFFUSION_SERPENTINE, 0, 0x100, 0, 1, 0},
      {"invert", CM_INVERT_COLORS, 0, 1, 1, 0, 1},
      {"black is zero off", CM_BLACK_IS_ZERO, 0, 0, 0, 1, 0},
      {"render parameter", CM_RENDER_PARAMETER, 0, 21, 21, 1, 0},
      {"render parameter same", CM_RENDER_PARAMETER, 0, 20, 20, 0, 0},
      {"lifted changed", CM_LIFTED_IMAGE_CHANGED, 0, 3, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so every row starts from the defaults and no row depends on the
    // ones before it.
    auto attrs = make();
    // The marker row starts from sharpen level 0. Going from 0 to 3 switches sharpening on and
    // needs an analysis as well as a render, while going from the default 2 to 3 needs the render
    // alone.
    if (c.first == 100)
      put(CM_SHARPEN_LEVEL, 0);
    else if (c.first != 0)
      put(c.m, c.first);
    // Comes after the preparing put, which may raise flags of its own, so that the checks below
    // see the second put alone.
    clearFlags();
    put(c.m, c.v);
    EXPECT_EQ(c.stored, get(c.m)) << c.what;
    EXPECT_EQ(c.render, get(CM_RENDER_PENDING)) << c.what;
    EXPECT_EQ(c.analysis, get(CM_ANALYSIS_PENDING)) << c.what;
  }
}

// These settings are sent as doubles but kept with limited precision, hence the tolerance of 1e-4
// on values read back.
TEST_F(ImageAttributesTest, FixedSettings) {
  auto attrs = make();
  clearFlags();
  // The difference from the stored 1.0 is 0.003, too small to count as a change, so neither the
  // value nor the render flag moves.
  client.CoPutDouble(CM_SATURATION, 1.003, kId);
  EXPECT_EQ(1.0, client.CoGetDouble(CM_SATURATION, kId));  // within the dead band: unchanged
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  // Clamped to the upper limit of 1.5, and still a change from 1.0, so a render is requested.
  client.CoPutDouble(CM_SATURATION, 2.0, kId);
  EXPECT_NEAR(1.5, client.CoGetDouble(CM_SATURATION, kId), 1e-4);
  EXPECT_EQ(1, get(CM_RENDER_PENDING));

  client.CoPutDouble(CM_RETINEX, 0.5, kId);
  clearFlags();
  // Going from 0.5 to 0 stores the value without asking for a render. The next put, 3.0, is
  // clamped to 1.0 and does ask for one.
  client.CoPutDouble(CM_RETINEX, 0.0, kId);
  EXPECT_EQ(0.0, client.CoGetDouble(CM_RETINEX, kId));
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  client.CoPutDouble(CM_RETINEX, 3.0, kId);
  EXPECT_NEAR(1.0, client.CoGetDouble(CM_RETINEX, kId), 1e-4);
  EXPECT_EQ(1, get(CM_RENDER_PENDING));

  clearFlags();
  client.CoPutDouble(CM_HUE_X, 2.0, kId);
  EXPECT_NEAR(1.0, client.CoGetDouble(CM_HUE_X, kId), 1e-4);
  EXPECT_EQ(1, get(CM_RENDER_PENDING));
  // Reading the pair message yields the address of two doubles, x first. The single put of
  // CM_HUE_X is therefore visible in pair[0].
  const auto* pair = reinterpret_cast<const double*>(get(CM_HUE_XY_Y));
  EXPECT_NEAR(1.0, pair[0], 1e-4);
}

TEST_F(ImageAttributesTest, AutomaticVariantsPostInsteadOfRender) {
  auto attrs = make();
  // Listening has to start before the puts, since the test counts the posts that arrive from here
  // on.
  device.listen(CM_HIGHLIGHT);
  device.listen(CM_HUE_XY_Y);
  clearFlags();
  // An automatic put stores the same setting as the manual message but announces it with a post
  // and leaves the render flag alone.
  put(CM_AUTO_HIGHLIGHT, 20);
  EXPECT_EQ(20, get(CM_HIGHLIGHT));
  EXPECT_EQ(1, device.received(CM_HIGHLIGHT));
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  put(CM_AUTO_HIGHLIGHT, 20);  // unchanged: nothing posted
  EXPECT_EQ(1, device.received(CM_HIGHLIGHT));

  double hue[2] = {0.25, -0.5};
  // The bus value is the address of the caller's array, so hue must stay alive during the put.
  // Both halves are then read back separately.
  put(CM_AUTO_HUE_XY, reinterpret_cast<CoValue>(hue));
  EXPECT_EQ(1, device.received(CM_HUE_XY_Y));
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  EXPECT_NEAR(0.25, client.CoGetDouble(CM_HUE_X, kId), 1e-4);
  EXPECT_NEAR(-0.5, client.CoGetDouble(CM_HUE_Y, kId), 1e-4);
}

// A pair is accepted or refused as a whole. Each half may exceed the range of -1 to 1 by less than
// 0.01 and is then clamped: -1.0099 is stored as -1.0. At -1.01 the pair is refused, and the valid
// 0.1 beside it is not stored either.
TEST_F(ImageAttributesTest, PairRule) {
  struct Case {
    double x, y;
    bool stored;
    double sx, sy;
  };
  const Case cases[] = {
      {0.5, 1.2, false, 0.0, 0.0},     // refused whole
      {0.5, 1.005, true, 0.5, 1.0},    // within 0.01: clamped
      {-1.0099, 0.1, true, -1.0, 0.1},
      {-1.01, 0.1, false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    auto attrs = make();
    clearFlags();
    double pair[2] = {c.x, c.y};
    put(CM_HUE_XY_Y, reinterpret_cast<CoValue>(pair));
    const auto* stored = reinterpret_cast<const double*>(get(CM_HUE_XY_Y));
    EXPECT_NEAR(c.sx, stored[0], 1e-4) << c.x << "," << c.y;
    EXPECT_NEAR(c.sy, stored[1], 1e-4) << c.x << "," << c.y;
    // A refused pair must leave the flag clear too, so a caller sees no request for work when
    // nothing was stored.
    EXPECT_EQ(c.stored ? 1 : 0, get(CM_RENDER_PENDING)) << c.x << "," << c.y;
  }
  auto attrs = make();
  put(CM_NEGATIVE_HUE_XY, 0);  // a null address is ignored
  double same[2] = {0.0, 0.0};
  clearFlags();
  // CM_HUE_XY_X carries the whole pair, just like CM_HUE_XY_Y, and is compared with the stored
  // pair in the same way.
  put(CM_HUE_XY_X, reinterpret_cast<CoValue>(same));  // equal to the stored pair
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  double shadow[2] = {0.1, 0.2};
  put(CM_NEGATIVE_HUE_XY, reinterpret_cast<CoValue>(shadow));
  EXPECT_NEAR(0.2, client.CoGetDouble(CM_NEGATIVE_HUE_Y, kId), 1e-4);
  // The negative and the transparency hues are stored separately, so the put above must not show
  // up here.
  EXPECT_NEAR(0.0, client.CoGetDouble(CM_TRANSPARENCY_HUE_Y, kId), 1e-9);
}

TEST_F(ImageAttributesTest, AddressPuts) {
  auto attrs = make();
  clearFlags();
  // Both messages carry an address, so a 0 has to be ignored before anything is read through it.
  put(CM_CLIP_ALARM_RANGE, 0);
  put(CM_SHARPNESS_MEASUREMENT, 0);
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  std::int32_t range[2] = {3, 250};
  put(CM_CLIP_ALARM_RANGE, reinterpret_cast<CoValue>(range));
  // The last element is checked, which shows that the whole array was taken over and not just its
  // first entry. The same goes for the fourth float below.
  EXPECT_EQ(250, reinterpret_cast<const std::int32_t*>(get(CM_CLIP_ALARM_RANGE))[1]);
  float sharp[4] = {1.0f, 2.0f, 3.0f, 4.5f};
  put(CM_SHARPNESS_MEASUREMENT, reinterpret_cast<CoValue>(sharp));
  EXPECT_EQ(4.5f, reinterpret_cast<const float*>(get(CM_SHARPNESS_MEASUREMENT))[3]);
  EXPECT_EQ(1, get(CM_RENDER_PENDING));
}

TEST_F(ImageAttributesTest, DustRescanAndScanbed) {
  auto attrs = make();
  device.listen(CM_RESCAN_PASSES_NEEDED);
  // The hardware request is remembered but reads as 0 while dust removal is off. Switching dust
  // removal on makes it read 1 without a second put, and posts the rescan message again. The
  // repeated put at the end changes nothing, so the count stays at 2.
  put(CM_HW_DUST_AND_SCRATCH_ENABLE, 1);
  EXPECT_EQ(0, get(CM_HW_DUST_AND_SCRATCH_ENABLE));  // dust removal itself is off
  EXPECT_EQ(1, device.received(CM_RESCAN_PASSES_NEEDED));
  put(CM_DUST_AND_SCRATCH_ENABLE, 1);
  EXPECT_EQ(1, get(CM_HW_DUST_AND_SCRATCH_ENABLE));
  put(CM_HW_DUST_AND_SCRATCH_ENABLE, 1);  // unchanged
  EXPECT_EQ(2, device.received(CM_RESCAN_PASSES_NEEDED));

  // Colour inversion is switched on first so that its reset can be seen. That put asks for an
  // analysis itself, which is why the flags are cleared after it.
  put(CM_INVERT_COLORS, 1);
  clearFlags();
  // Marking the image as a scanbed image switches inversion and dust removal off, without the
  // render or analysis request that putting those settings directly would raise.
  put(CM_IS_SCANBED_IMAGE, 1);
  EXPECT_EQ(1, get(CM_IS_SCANBED_IMAGE));
  EXPECT_EQ(0, get(CM_INVERT_COLORS));
  EXPECT_EQ(0, get(CM_DUST_AND_SCRATCH_ENABLE));
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  EXPECT_EQ(0, get(CM_ANALYSIS_PENDING));
}

TEST_F(ImageAttributesTest, PaletteTypeMakesAPaletteImage) {
  device.set(CM_IMAGE_TYPE, 2);
  auto attrs = make();
  clearFlags();
  // Putting a palette type turns an image of type 2 into type 4 on the device and asks for both an
  // analysis and a render.
  put(CM_PALETTE_TYPE, 3);
  EXPECT_EQ(1, get(CM_ANALYSIS_PENDING));
  EXPECT_EQ(4, device.get(CM_IMAGE_TYPE));
  EXPECT_EQ(1, get(CM_RENDER_PENDING));
  clearFlags();
  // The type changes from 3 to 2, yet no flag is raised: the work follows from becoming a palette
  // image, not from the palette type itself.
  put(CM_PALETTE_TYPE, 2);  // already a palette image
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  EXPECT_EQ(0, get(CM_ANALYSIS_PENDING));
}

TEST_F(ImageAttributesTest, RetinexWaitsForTheFirstAnalysis) {
  client.CoPutValue(CM_DEFAULT_RETINEX_ENABLE, 1);
  auto attrs = make();
  EXPECT_TRUE(attrs->retinexAwaitingAnalysis());
  // The end of the analysis turns the waiting state into a retinex request. It does so once: after
  // the request is cleared, a second report of a finished analysis raises nothing.
  put(CM_FULLRES_ANALYSIS_DONE, 1);
  EXPECT_EQ(1, get(CM_RETINEX_PENDING));
  put(CM_RETINEX_PENDING, 0);
  put(CM_FULLRES_ANALYSIS_DONE, 1);
  EXPECT_EQ(0, get(CM_RETINEX_PENDING));

  // Once analysed, enabling asks for a retinex pass, disabling for a render.
  put(CM_RETINEX_ENABLE, 0);
  EXPECT_EQ(1, get(CM_RENDER_PENDING));
  put(CM_RETINEX_ENABLE, 1);
  EXPECT_EQ(1, get(CM_RETINEX_PENDING));

  // A new rectangle needs a new analysis before the retinex.
  clearFlags();
  client.CoPostMessage(CM_IMAGE_RECT, kId);
  EXPECT_EQ(1, get(CM_ANALYSIS_PENDING));
  EXPECT_TRUE(attrs->retinexAwaitingAnalysis());
  // Disabling here asks for no render, unlike the same put above, because the retinex was still
  // waiting for its analysis.
  put(CM_RETINEX_ENABLE, 0);
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
}

TEST_F(ImageAttributesTest, ReceivedMessages) {
  device.set(CM_PIPELINE_MODE, 1);
  device.set(CM_IMAGE_TYPE, 1);
  // A gamma of 0 to begin with proves that the 2.2 read below was written in response to the post.
  device.set(CM_GAMMA, 0);
  auto attrs = make();
  clearFlags();
  client.CoPostMessage(CM_IMAGE_TYPE, kId);
  EXPECT_NEAR(2.2, FixToDouble(static_cast<std::int32_t>(device.get(CM_GAMMA))), 1e-4);
  EXPECT_EQ(1, get(CM_ANALYSIS_PENDING));
  EXPECT_EQ(1, get(CM_RENDER_PENDING));  // through the neuron
  clearFlags();
  // For type 3 the gamma comes from the default put on the next line instead of 2.2, and no
  // analysis is requested.
  device.set(CM_IMAGE_TYPE, 3);
  client.CoPutDouble(CM_DEFAULT_GAMMA, 1.8);
  client.CoPostMessage(CM_IMAGE_TYPE, kId);
  EXPECT_NEAR(1.8, FixToDouble(static_cast<std::int32_t>(device.get(CM_GAMMA))), 1e-4);
  EXPECT_EQ(0, get(CM_ANALYSIS_PENDING));

  // Render-trigger messages of other images leave this one alone.
  clearFlags();
  client.CoPostMessage(CM_TRANSPARENCY_LINEARIZE_20, kId + 1);
  EXPECT_EQ(0, get(CM_RENDER_PENDING));
  // Each message of the class's own table is posted alone with cleared flags, so an entry that has
  // lost its handling is reported by its number.
  for (int i = 0; i < CImageAttributes::kRenderMessageCount; ++i) {
    clearFlags();
    client.CoPostMessage(CImageAttributes::kRenderMessages[i], kId);
    EXPECT_EQ(1, get(CM_RENDER_PENDING)) << CImageAttributes::kRenderMessages[i];
  }
}

TEST_F(ImageAttributesTest, RescanPassesNeeded) {
  device.set(CM_FULL_RES_RESOLUTION, 200);
  device.set(CM_REQUIRED_SCAN_RESOLUTION, 300);
  device.set(CM_PREVIEW_HW_FEATURES, 0);
  auto attrs = make();
  EXPECT_EQ(0, get(CM_RESCAN_PASSES_NEEDED));  // no image buffer published

  // A stand-in record publishing the full-resolution buffer.
  struct Record : cCollaborator {
    // Publishing in the constructor makes the record visible at once, so the count of passes
    // changes as soon as a Record exists.
    Record(cCollaborationDictionary* d, TImageRecDest* b) : cCollaborator(d), buffer(b) {
      CoPublish(CM_IMAGE_BUFFER, kId);
    }
    // Answers for the image buffer at full resolution and gives 0 for any other type or level,
    // which means no buffer.
    CoValue CoPublisherGetBufferValue(COLLAB_MSG, IM_BUFFER_TYPE type, IM_RESLEVEL level, int) override {
      return (type == IM_BUFFER_IMAGE && level == FullRes) ? buffer->busValue() : 0;
    }
    TImageRecDest* buffer;
  };
  // Record keeps a bare pointer to this buffer, so the buffer is declared first and destroyed
  // last.
  TImageRecDest buffer(&dict, kId, FullRes);
  buffer.m_capturedS3L = 0;
  buffer.m_capturedHwDust = 0;
  Record record(&dict, &buffer);
  EXPECT_EQ(1, get(CM_RESCAN_PASSES_NEEDED));  // 200 dpi below the required 300
  device.set(CM_REQUIRED_SCAN_RESOLUTION, 200);
  EXPECT_EQ(0, get(CM_RESCAN_PASSES_NEEDED));
  // The resolution is sufficient by now, so the count of 2 comes from S3L and hardware dust
  // removal, both wanted but not captured. The second needs both dust settings, since the hardware
  // one reads as 0 alone.
  put(CM_S3L_ENABLE, 1);
  put(CM_DUST_AND_SCRATCH_ENABLE, 1);
  put(CM_HW_DUST_AND_SCRATCH_ENABLE, 1);
  EXPECT_EQ(2, get(CM_RESCAN_PASSES_NEEDED));
  buffer.m_capturedS3L = 1;
  EXPECT_EQ(1, get(CM_RESCAN_PASSES_NEEDED));
  // With S3L captured, the hardware dust pass is the one left; Kodachrome removes it and the count
  // drops to 0.
  put(CM_KODACHROME_ENABLE, 1);
  EXPECT_EQ(0, get(CM_RESCAN_PASSES_NEEDED));
  // S3L is again enabled but not captured, which counted as a pass earlier. With the hardware
  // features in the preview the answer must still be 0.
  buffer.m_capturedS3L = 0;
  device.set(CM_PREVIEW_HW_FEATURES, 1);  // the preview is the final scan
  EXPECT_EQ(0, get(CM_RESCAN_PASSES_NEEDED));
}

TEST_F(ImageAttributesTest, LogLines) {
  // Has to exist before the post, because the attributes write their lines while handling it.
  attrtest::AttributesLog log;
  auto attrs = make();
  double hue[2] = {0.5, -0.25};
  put(CM_HUE_XY_X, reinterpret_cast<CoValue>(hue));
  client.CoPostMessage(CM_LOG_IMAGE_ATTRIBUTES, kId);
  const std::string text = log.text();
  // Each text is searched for separately, so the order of the lines is not checked, but the
  // labels, the spacing and the number of decimals are. No default highlight was put here, and the
  // image starts with 27.
  for (const char* line : {"ImageAtributes - ImageID 7\n", " ---- Enables ----\n", "AutoSharpen   1\n",
                           "Highlight     27\n", "HueHighlight  (x)0.500000   (y)-0.250000\n",
                           "Saturation    1.000000\n", "SharpnessEstimate\n", " HighRes    0.000000\n",
                           "ClipAlarmSens  1\n", "PaletteType    1\n"})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
}

}  // namespace

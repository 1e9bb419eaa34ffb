#include "VarnixExpress/attributes/CCommonAttributes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VarnixExpress/attributes/AttributeValues.h"
#include "VarnixExpress/attributes/CImageAttributes.h"
#include "VarnixExpress/attributes/CScanAttributes.h"
#include "tests/VarnixExpress/attributes/AttributeTestUtil.h"

namespace {

// Adds the scan attributes and the object under test to the bus of the base fixture. Members are
// destroyed in reverse order, so common goes before scan, and both go before the dictionary in the
// base class.
class CommonTest : public attrtest::BusFixture {
 protected:
  CommonTest() {
    // Zeros stand for a plain flatbed: no error, no transparency adapter, no feeder. A test then
    // switches on just the parts it needs.
    for (COLLAB_MSG m : {CM_ADF_SCANNER, CM_SCANNER_USE_ADF_DUPLEX, CM_MEDIA_PHYSICAL_FORMAT, CM_MEDIA_TYPE,
                         CM_ERROR_CODE, CM_HW_SCANNER_TYPE, CM_XPA_AVAILABLE, CM_XPA_NEGATIVES_CAPABLE, CM_ADF_READY,
                         CM_ADF_SIMPLEX_AVAILABLE, CM_ADF_DUPLEX_AVAILABLE, CM_XPA_ROTATION, CM_XPA_MIRROR,
                         CM_ADF_ROTATION, CM_SOURCE_MAX_RESOLUTION})
      device.set(m, 0);
    device.set(CM_PREVIEW_RESOLUTION_MIN, 75);
    device.set(CM_PREVIEW_RESOLUTION_MAX, 150);
    // Built in the constructor body and held by pointer, so that the device values above are
    // already published when it starts. A plain member would be constructed before them.
    common = std::make_unique<CCommonAttributes>(&dict);
  }
  CoValue get(COLLAB_MSG m) { return client.CoGetValue(m); }
  void put(COLLAB_MSG m, CoValue v) { client.CoPutValue(m, v); }
  // Makes source 2 ready, and source 4 as well when negatives is true.
  void transparencyAdapter(bool negatives) {
    device.set(CM_XPA_AVAILABLE, 1);
    device.set(CM_XPA_NEGATIVES_CAPABLE, negatives ? 1 : 0);
  }
  // Reports a loaded feeder; the two arguments decide whether sources 8 and 16 are ready.
  void feeder(int simplex, int duplex) {
    device.set(CM_ADF_READY, 1);
    device.set(CM_ADF_SIMPLEX_AVAILABLE, simplex);
    device.set(CM_ADF_DUPLEX_AVAILABLE, duplex);
  }

  CScanAttributes scan{&dict};
  std::unique_ptr<CCommonAttributes> common;
};

TEST_F(CommonTest, InitialValues) {
  EXPECT_EQ(200, get(CM_CAPTURE_RESOLUTION));
  EXPECT_EQ(200, get(CM_FULL_RES_RESOLUTION));
  EXPECT_EQ(1, get(CM_AUTO_STRAIGHTEN_ENABLE));
  EXPECT_EQ(1, get(CM_USER_INTERFACE_ENABLE));
  EXPECT_EQ(1, get(CM_NETWORK_MODE));
  // Asked from the object directly, because reading CM_SCAN_SOURCE_SELECTION over the bus would
  // itself select the flatbed.
  EXPECT_EQ(0, common->scanSource());
  // Element 2 is the height and element 3 the width of a window that starts at zero: LogLines
  // prints this same default as W-400 H-300.
  const auto* render = reinterpret_cast<const std::int32_t*>(get(CM_RENDER_RECT));
  EXPECT_EQ(300, render[2]);
  EXPECT_EQ(400, render[3]);
  EXPECT_EQ(100, reinterpret_cast<const std::int32_t*>(get(CM_THUMBNAIL_RECT))[3]);
  EXPECT_EQ(2, get(CM_SRC_RES_LEVEL));
}

// The mask adds one bit per ready source: 1 flatbed, 2 transparency, 4 negatives, 8 feeder
// one-sided, 16 feeder two-sided. A full feeder beside the flatbed gives 1 + 8 + 16 = 25. Hardware
// type 1 drops the flatbed bit (7 becomes 6), a ready feeder that reports neither side mode still
// counts as one-sided (9), and an error code clears the whole mask.
TEST_F(CommonTest, ReadyMaskTable) {
  struct Case {
    int error, hwType, xpa, xpaNeg, adfReady, simplex, duplex;
    int mask;
  };
  const Case cases[] = {
      {0, 0, 1, 1, 0, 0, 0, 7},   {0, 1, 1, 1, 0, 0, 0, 6},   {0, 0, 1, 0, 0, 0, 0, 3},
      {0, 0, 0, 0, 1, 1, 1, 25},  {0, 0, 0, 0, 1, 1, 0, 9},   {0, 0, 0, 0, 1, 0, 1, 17},
      {0, 0, 0, 0, 1, 0, 0, 9},   {0, 0, 0, 0, 0, 1, 1, 1},   {5, 0, 1, 1, 1, 1, 1, 0},
  };
  // One object serves all rows, so the mask has to follow the present device values. A row sets
  // all seven inputs and inherits nothing from the row before.
  for (const Case& c : cases) {
    device.set(CM_ERROR_CODE, c.error);
    device.set(CM_HW_SCANNER_TYPE, c.hwType);
    device.set(CM_XPA_AVAILABLE, c.xpa);
    device.set(CM_XPA_NEGATIVES_CAPABLE, c.xpaNeg);
    device.set(CM_ADF_READY, c.adfReady);
    device.set(CM_ADF_SIMPLEX_AVAILABLE, c.simplex);
    device.set(CM_ADF_DUPLEX_AVAILABLE, c.duplex);
    EXPECT_EQ(c.mask, get(CM_SCAN_SOURCE_READY)) << c.error << c.hwType << c.xpa << c.xpaNeg << c.adfReady
                                                 << c.simplex << c.duplex;
  }
}

TEST_F(CommonTest, SelectionTable) {
  struct Case {
    int source;
    // These are the settings expected after the selection; a duplex of -1 means that the value is
    // not compared.
    int format, type, photNeg, useXpa, adf, duplex, autoColor;
  };
  const Case cases[] = {
      {1, 3, 17, 0, 0, 0, -1, 0}, {2, 1, 11, 0, 1, 0, -1, 0}, {4, 2, 1, 1, 1, 0, -1, 1},
      {8, 3, 17, 0, 0, 1, 0, 0},  {16, 3, 17, 0, 0, 1, 1, 0},
  };
  // With the adapter and both feeder modes present, all five sources of the table are ready; a
  // source that is not ready would be refused.
  transparencyAdapter(true);
  feeder(1, 1);
  for (const Case& c : cases) {
    CCommonAttributes fresh(&dict);
    put(CM_SCAN_SOURCE_SELECTION, c.source);
    EXPECT_EQ(c.source, get(CM_SCAN_SOURCE_SELECTION));
    EXPECT_EQ(c.format, device.get(CM_MEDIA_PHYSICAL_FORMAT)) << c.source;
    EXPECT_EQ(c.type, device.get(CM_MEDIA_TYPE)) << c.source;
    EXPECT_EQ(c.photNeg, get(CM_PHOT_NEG)) << c.source;
    EXPECT_EQ(c.useXpa, get(CM_SCANNER_USE_XPA)) << c.source;
    EXPECT_EQ(c.adf, device.get(CM_ADF_SCANNER)) << c.source;
    if (c.duplex >= 0) {
      EXPECT_EQ(c.duplex, device.get(CM_SCANNER_USE_ADF_DUPLEX)) << c.source;
    }
    EXPECT_EQ(c.autoColor, get(CM_DEFAULT_AUTO_COLOR_ENABLE)) << c.source;
    // Back to the flatbed for the next case (a fresh object starts unselected).
    put(CM_SCANNER_USE_XPA, 0);
    put(CM_PHOT_NEG, 0);
    device.set(CM_ADF_SCANNER, 0);
  }
}

TEST_F(CommonTest, SelectingTheCurrentSourcePutsNothing) {
  transparencyAdapter(true);
  put(CM_SCAN_SOURCE_SELECTION, 4);
  // The number of media type writes is the evidence: if the repeated selection ran the set-up
  // again, the count would grow.
  const size_t writes = device.writes(CM_MEDIA_TYPE).size();
  put(CM_SCAN_SOURCE_SELECTION, 4);
  EXPECT_EQ(writes, device.writes(CM_MEDIA_TYPE).size());
  // Not ready, or not a source: the current one stays.
  put(CM_SCAN_SOURCE_SELECTION, 8);
  // The mask is 7 here, so 8 fails because no feeder is ready. 3 lies inside the mask but joins
  // two sources, so a plain test against the mask would not be enough to refuse it.
  put(CM_SCAN_SOURCE_SELECTION, 3);
  EXPECT_EQ(4, get(CM_SCAN_SOURCE_SELECTION));
  device.set(CM_ERROR_CODE, 9);
  EXPECT_EQ(0, get(CM_SCAN_SOURCE_READY));
  // With an error even the flatbed is refused, yet the earlier choice is kept although it is no
  // longer ready itself.
  put(CM_SCAN_SOURCE_SELECTION, 1);
  EXPECT_EQ(4, get(CM_SCAN_SOURCE_SELECTION));
}

TEST_F(CommonTest, FirstReadSelectsTheFlatbed) {
  EXPECT_EQ(1, get(CM_SCAN_SOURCE_SELECTION));
  // The device held 0 before, so the read made a real selection, with the same media type as an
  // explicit put of source 1.
  EXPECT_EQ(17, device.get(CM_MEDIA_TYPE));
}

TEST_F(CommonTest, TransparencyOrientationAndMirror) {
  transparencyAdapter(false);
  device.set(CM_XPA_ROTATION, 270);
  device.set(CM_XPA_MIRROR, 1);
  put(CM_SCAN_SOURCE_SELECTION, 2);
  // Degrees from the device become quarter turns: 270 / 90 = 3, and 180 / 90 = 2 for the feeder
  // below.
  EXPECT_EQ(3, get(CM_SOURCE_ORIENTATION));
  EXPECT_EQ(1, get(CM_SOURCE_MIRROR));
  feeder(1, 0);
  device.set(CM_ADF_ROTATION, 180);
  put(CM_SCAN_SOURCE_SELECTION, 8);
  EXPECT_EQ(2, get(CM_SOURCE_ORIENTATION));
  // The adapter still publishes mirror 1, so the mirror must belong to the selected source.
  EXPECT_EQ(0, get(CM_SOURCE_MIRROR));
  EXPECT_EQ(1, get(CM_PREVIEW_HW_FEATURES));  // the feeder never rescans
  put(CM_SOURCE_ORIENTATION, 1);  // read only
  EXPECT_EQ(2, get(CM_SOURCE_ORIENTATION));
}

// With a rescan to come, the capture uses final resolution times scale if that lies within lo to
// hi (100 * 1.5 = 150), and otherwise lo, even for values above hi: 200 gives 75, not 150. Without
// a rescan the capture must serve the final image. Document mode then takes the smallest of final
// resolution, 600 and the source maximum, while network mode 2 is bounded by the source maximum
// alone.
TEST_F(CommonTest, CaptureResolutionTable) {
  struct Case {
    const char* what;
    int finalRes;
    double scale;
    int lo, hi, sourceMax;
    int pipelineMode, uiEnable, networkMode;
    int noRescan, capture;
  };
  const Case cases[] = {
      {"above the preview maximum", 200, 1.0, 75, 150, 2400, 0, 1, 1, 0, 75},
      {"within the limits", 100, 1.0, 75, 150, 2400, 0, 1, 1, 0, 100},
      {"below the minimum", 50, 1.0, 75, 150, 2400, 0, 1, 1, 0, 75},
      {"scaled", 100, 1.5, 75, 300, 2400, 0, 1, 1, 0, 150},
      {"document mode", 1200, 1.0, 75, 150, 1200, 1, 1, 1, 1, 600},
      {"document, source limit", 2400, 1.0, 75, 150, 500, 1, 1, 1, 1, 500},
      {"no interface, low final", 300, 1.0, 75, 150, 2400, 0, 0, 1, 1, 300},
      {"no interface, high final", 400, 1.0, 75, 150, 2400, 0, 0, 1, 0, 75},
      {"network mode 2", 1200, 1.0, 75, 150, 2400, 0, 1, 2, 1, 1200},
      {"network mode 2, source limit", 1200, 1.0, 75, 150, 800, 0, 1, 2, 1, 800},
  };
  for (const Case& c : cases) {
    CCommonAttributes fresh(&dict);
    device.set(CM_PREVIEW_RESOLUTION_MIN, c.lo);
    device.set(CM_PREVIEW_RESOLUTION_MAX, c.hi);
    device.set(CM_SOURCE_MAX_RESOLUTION, c.sourceMax);
    // The scale and the device limits go in first, since the set-up that the next put starts has
    // to find them.
    client.CoPutDouble(CM_DEFAULT_SCALE, c.scale);
    put(CM_DEFAULT_FINAL_RESOLUTION, c.finalRes);  // reruns the capture set-up
    put(CM_NETWORK_MODE, c.networkMode);
    put(CM_USER_INTERFACE_ENABLE, c.uiEnable);
    // The modes are put after the resolution, so the expected values also show that a later change
    // of mode is taken up.
    put(CM_PIPELINE_MODE, c.pipelineMode);
    EXPECT_EQ(c.noRescan, get(CM_PREVIEW_HW_FEATURES)) << c.what;
    EXPECT_EQ(c.capture, get(CM_CAPTURE_RESOLUTION)) << c.what;
    EXPECT_EQ(c.capture, get(CM_FULL_RES_RESOLUTION)) << c.what;
  }
}

TEST_F(CommonTest, HostSetsTheCaptureResolutionInMode1) {
  put(CM_CAPTURE_RESOLUTION, 100);
  EXPECT_EQ(200, get(CM_CAPTURE_RESOLUTION));  // ignored outside mode 1
  put(CM_CAPTURE_RES_MODE, 1);
  put(CM_CAPTURE_RESOLUTION, 1000);
  // In mode 1 the host's value is held between 75 and 600: 1000 becomes 600 and 10 becomes 75. The
  // preview maximum of 150 does not apply, nor does the source maximum, which is 0 in this
  // fixture.
  EXPECT_EQ(600, get(CM_CAPTURE_RESOLUTION));
  put(CM_CAPTURE_RESOLUTION, 10);
  EXPECT_EQ(75, get(CM_CAPTURE_RESOLUTION));
  EXPECT_EQ(75, get(CM_FULL_RES_RESOLUTION));
  put(CM_DEFAULT_FINAL_RESOLUTION, 100);  // no automatic set-up in this mode
  EXPECT_EQ(75, get(CM_CAPTURE_RESOLUTION));
}

TEST_F(CommonTest, CoefficientsAndRectangles) {
  put(CM_HW_DUST_AND_SCRATCH_COEFF_1, -4);
  put(CM_HW_DUST_AND_SCRATCH_COEFF_2, -4);
  put(CM_DUST_AND_SCRATCH_COEFF_1, -1);
  EXPECT_EQ(0, get(CM_HW_DUST_AND_SCRATCH_COEFF_1));
  // The second hardware coefficient keeps its sign, while negative values of the two others become
  // 0.
  EXPECT_EQ(-4, get(CM_HW_DUST_AND_SCRATCH_COEFF_2));
  EXPECT_EQ(0, get(CM_DUST_AND_SCRATCH_COEFF_1));
  // A null rectangle must do no harm; the put after it shows that the message still works.
  put(CM_THUMBNAIL_RECT, 0);
  std::int32_t thumb[4] = {0, 0, 64, 48};
  put(CM_THUMBNAIL_RECT, reinterpret_cast<CoValue>(thumb));
  EXPECT_EQ(48, reinterpret_cast<const std::int32_t*>(get(CM_THUMBNAIL_RECT))[3]);
}

TEST_F(CommonTest, RenderRectMarksEveryLiftedImage) {
  CImageAttributes bedImage(&dict, nullptr, 1);
  CImageAttributes lifted(&dict, nullptr, 2);
  CImageAttributes other(&dict, nullptr, 3);
  client.CoPutValue(CM_IS_SCANBED_IMAGE, 1, 1);
  // The list is published by its address, so it has to outlive the puts below.
  vxattr::ImageIdList ids{1, 2, 3};
  device.set(CM_IMAGE_ID_LIST, reinterpret_cast<CoValue>(&ids));
  // Clears the flags first, so that a 1 can come from the window put alone. Image 1 is the scan
  // bed and must stay at 0.
  for (int id : ids) client.CoPutValue(CM_RENDER_PENDING, 0, id);
  put(CM_RENDER_RECT, 0);  // a null window still marks the renders
  EXPECT_EQ(0, client.CoGetValue(CM_RENDER_PENDING, 1));
  EXPECT_EQ(1, client.CoGetValue(CM_RENDER_PENDING, 2));
  EXPECT_EQ(1, client.CoGetValue(CM_RENDER_PENDING, 3));
  std::int32_t window[4] = {0, 0, 480, 640};
  put(CM_RENDER_RECT, reinterpret_cast<CoValue>(window));
  EXPECT_EQ(640, reinterpret_cast<const std::int32_t*>(get(CM_RENDER_RECT))[3]);
}

TEST_F(CommonTest, ScanAttributes) {
  put(CM_SCAN_S3L, 5);
  // One put drives both the flatbed and the transparency switch, and any nonzero value such as 5
  // reads back as 1.
  EXPECT_EQ(1, get(CM_SCAN_S3L_FLATBED));
  EXPECT_EQ(1, get(CM_SCAN_S3L_TRANSPARENCY));
  put(CM_PHOT_NEG, 0x101);
  EXPECT_EQ(1, get(CM_PHOT_NEG));
  put(CM_SRC_RES_LEVEL, 3);
  EXPECT_EQ(3, get(CM_SRC_RES_LEVEL));

  CImageAttributes image(&dict, nullptr, 4);
  client.CoPutValue(CM_DEEP_PIXEL_ENABLE, 1, 4);
  // Deep pixels need two things at once: a scanner with more than 8 bits, and the flag set on the
  // image that is current, here 4.
  device.set(CM_CURRENT_IMAGE_ID, 4);
  device.set(CM_MAX_PIXEL_DEPTH, 8);
  EXPECT_EQ(0, get(CM_SCAN_DEEP_PIXEL));  // 8-bit scanner
  device.set(CM_MAX_PIXEL_DEPTH, 16);
  EXPECT_EQ(1, get(CM_SCAN_DEEP_PIXEL));
  client.CoPutValue(CM_DEEP_PIXEL_ENABLE, 0, 4);
  EXPECT_EQ(0, get(CM_SCAN_DEEP_PIXEL));
}

TEST_F(CommonTest, LogLines) {
  // Logging has to be on before the messages are posted, as the lines are written while they are
  // handled.
  attrtest::AttributesLog log;
  client.CoPostMessage(CM_LOG_COMMON_ATTRIBUTES);
  client.CoPostMessage(CM_LOG_CAPTURE_ATTRIBUTES);
  const std::string text = log.text();
  for (const char* line :
       {"Common Attributes\n", "CaptureRes      200\n", "AutoDskw enable 1\n", "Media Mode      2\n",
        "Window          W-400    H-300\n", "Thumbnail       W-100    H-100\n", "DefScnScale     1.00\n",
        "MaxPreviewRes   150\n", "ScanSource Attributes\n", "Scan Attributes\n", "ResLevel        2\n"})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
}

}  // namespace

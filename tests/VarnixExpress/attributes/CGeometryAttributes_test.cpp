#include "VarnixExpress/attributes/CGeometryAttributes.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/VarnixExpress/attributes/AttributeTestUtil.h"

namespace {

constexpr int kBed = 1;
constexpr int kId = 2;

// The device values are published before the two objects are built, and the bed gets its rectangle
// last, once both images name it as their scan bed.
class GeometryTest : public attrtest::BusFixture {
 protected:
  GeometryTest() {
    device.set(CM_FULL_RES_RESOLUTION, 300);
    device.set(CM_SOURCE_ORIENTATION, 0);
    device.set(CM_SOURCE_MIRROR, 0);
    bed = std::make_unique<CGeometryAttributes>(&dict, kBed);
    geo = std::make_unique<CGeometryAttributes>(&dict, kId);
    client.CoPutValue(CM_SCANBED_ID, kBed, kBed);
    client.CoPutValue(CM_SCANBED_ID, kBed, kId);
    TimRect glass(0, 0, 2550, 3300, 300.0);  // the whole bed, 8.5 x 11 inches
    putRect(CM_IMAGE_RECT, glass, kBed);
  }
  CoValue get(COLLAB_MSG m, int id = kId) { return client.CoGetValue(m, id); }
  void put(COLLAB_MSG m, CoValue v, int id = kId) { client.CoPutValue(m, v, id); }
  void putDouble(COLLAB_MSG m, double d) { client.CoPutDouble(m, d, kId); }
  double getDouble(COLLAB_MSG m) { return client.CoGetDouble(m, kId); }
  // The rectangle lives just as long as this call, so a receiver that wants to keep it has to copy
  // it.
  void putRect(COLLAB_MSG m, TimRect r, int id = kId) { client.CoPutValue(m, reinterpret_cast<CoValue>(&r), id); }
  // Returns a reference into storage that belongs to the attributes; take a copy if the value must
  // survive a later put.
  const TimRect& rect(COLLAB_MSG m, int id = kId) { return *reinterpret_cast<const TimRect*>(get(m, id)); }

  std::unique_ptr<CGeometryAttributes> bed;
  std::unique_ptr<CGeometryAttributes> geo;
};

TEST_F(GeometryTest, InitialValuesFromTheDefaults) {
  EXPECT_EQ(200, get(CM_FINAL_RESOLUTION));
  EXPECT_NEAR(1.0, getDouble(CM_SCALE), 1e-9);
  EXPECT_EQ(200, get(CM_REQUIRED_SCAN_RESOLUTION));
  EXPECT_EQ(0, get(CM_ORIENTATION));
  EXPECT_EQ(0, get(CM_GEOMETRY_CHANGED));
  // No object was made for this id, so the read gives 0 rather than the default scale of 1.
  EXPECT_EQ(0, get(CM_SCALE, kId + 5));
}

// What the analysis left on a found image, the kind of zone it saw, the
// orientation it decided for the page and the film base it measured beside
// it, is kept per image: -1 (marked by hand, or nothing decided; 0 for the
// film base) until the engine stores the finder's, and one image's never
// another's.
TEST_F(GeometryTest, TheAnalysisFindingsAreKeptPerImage) {
  struct Case {
    COLLAB_MSG message;
    std::int32_t none;
    // For the film base, three byte values (208, 144, 90) are packed below the flag that marks the
    // base as measured.
    CoValue found;
  } cases[] = {{CM_ZONE_TYPE, -1, 6},
               {CM_PAGE_ORIENTATION, -1, 90},
               {CM_FILM_BASE, 0, kFilmBaseMeasured | 208 << 16 | 144 << 8 | 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.none, static_cast<std::int32_t>(get(c.message)));
    put(c.message, c.found);
    EXPECT_EQ(c.found, get(c.message));
    EXPECT_EQ(c.none, static_cast<std::int32_t>(get(c.message, kBed)));
  }
}

TEST_F(GeometryTest, ScalarPuts) {
  device.listen(CM_RESCAN_PASSES_NEEDED);
  device.listen(CM_SCALE);
  put(CM_FINAL_RESOLUTION, 0);
  // A resolution of 0 is replaced by 150 and still counts as a change that asks for new rescan
  // passes.
  EXPECT_EQ(150, get(CM_FINAL_RESOLUTION));
  EXPECT_EQ(1, device.received(CM_RESCAN_PASSES_NEEDED));
  putDouble(CM_SCALE, 30.0);
  EXPECT_NEAR(24.0, getDouble(CM_SCALE), 1e-4);
  EXPECT_EQ(2, device.received(CM_RESCAN_PASSES_NEEDED));
  EXPECT_EQ(2, device.received(CM_SCALE));  // the put itself and the post
  putDouble(CM_SCALE, 24.005);  // within 0.01: nothing, not even a post
  EXPECT_EQ(2, device.received(CM_RESCAN_PASSES_NEEDED));
  putDouble(CM_SCALE, 0.01);
  EXPECT_NEAR(0.1, getDouble(CM_SCALE), 1e-4);

  put(CM_FINAL_RESOLUTION, 300);
  putDouble(CM_SCALE, 1.5);
  // The scan must supply the enlarged image's detail: 300 * 1.5 = 450.
  EXPECT_EQ(450, get(CM_REQUIRED_SCAN_RESOLUTION));

  putDouble(CM_SKEW_ANGLE, 50.0);
  EXPECT_NEAR(50.0, getDouble(CM_SKEW_ANGLE), 1e-4);
  // The skew angle is kept as measured, while the rotation derived from it is limited to 45
  // degrees either way.
  EXPECT_NEAR(45.0, getDouble(CM_SMALL_ANGLE_ROTATION), 1e-4);
  EXPECT_EQ(1, get(CM_GEOMETRY_CHANGED));
  putDouble(CM_SMALL_ANGLE_ROTATION, -60.0);
  EXPECT_NEAR(-45.0, getDouble(CM_SMALL_ANGLE_ROTATION), 1e-4);
  putDouble(CM_SMALL_ANGLE_DELTA, 5.0);
  // A delta is added to the present rotation: -45 + 5 = -40. With the mirror on it is subtracted,
  // which leads back to -45.
  EXPECT_NEAR(-40.0, getDouble(CM_SMALL_ANGLE_ROTATION), 1e-4);
  put(CM_MIRROR, 1);
  putDouble(CM_SMALL_ANGLE_DELTA, 5.0);  // mirrored: turns the other way
  EXPECT_NEAR(-45.0, getDouble(CM_SMALL_ANGLE_ROTATION), 1e-4);
  // The delta is used up by the put and not stored, so it reads 0.
  EXPECT_EQ(0, get(CM_SMALL_ANGLE_DELTA));

  put(CM_GEOMETRY_SCHEDULED, 9);
  EXPECT_EQ(1, get(CM_GEOMETRY_SCHEDULED));
}

// Orientation counts quarter turns and deltas wrap at four: 3 + 2 = 5 gives 1. A mirrored image
// turns the other way, so delta 1 from 0 gives 3; a half turn ends in the same place either way.
// Entering or leaving mirror 2 adds a half turn, 1 to 3 and back to 1, but putting the mode that
// is already set does not. A direct put of 6 is not wrapped.
TEST_F(GeometryTest, OrientationAndMirrorRules) {
  struct Case {
    const char* what;
    int orientation, mirror;  // before
    COLLAB_MSG m;
    int v;
    int expected;
  };
  const Case cases[] = {
      {"delta 2 from 3", 3, 0, CM_ORIENTATION_DELTA, 2, 1},
      {"delta 2 from 3 mirrored", 3, 1, CM_ORIENTATION_DELTA, 2, 1},
      {"delta 1 from 3", 3, 0, CM_ORIENTATION_DELTA, 1, 0},
      {"delta 1 from 0 mirrored", 0, 1, CM_ORIENTATION_DELTA, 1, 3},
      {"enter mirror 2", 1, 0, CM_MIRROR, 2, 3},
      {"leave mirror 2", 3, 2, CM_MIRROR, 1, 1},
      {"mirror 1 keeps", 1, 0, CM_MIRROR, 1, 1},
      {"mirror 2 from 2 keeps", 0, 2, CM_MIRROR, 2, 0},
      {"enter mirror 2 from 0", 0, 0, CM_MIRROR, 2, 2},
      {"orientation 6 stays", 0, 0, CM_ORIENTATION, 6, 6},
  };
  for (const Case& c : cases) {
    CGeometryAttributes g(&dict, 9);
    // The mirror goes first because putting mirror 2 turns the orientation; the next put then
    // fixes the starting orientation for the row.
    client.CoPutValue(CM_MIRROR, c.mirror, 9);
    client.CoPutValue(CM_ORIENTATION, c.orientation, 9);
    // The set-up puts may have raised these flags, so they are cleared before the put under test.
    client.CoPutValue(CM_CONVERT_PENDING, 0, 9);
    client.CoPutValue(CM_DOC_CONVERT_PENDING, 0, 9);
    client.CoPutValue(c.m, c.v, 9);
    EXPECT_EQ(c.expected, client.CoGetValue(CM_ORIENTATION, 9)) << c.what;
    // A delta leaves the conversion flags alone. Orientation and mirror puts raise them, even in
    // the rows where the orientation stays the same.
    const int pending = c.m == CM_ORIENTATION_DELTA ? 0 : 1;
    EXPECT_EQ(pending, client.CoGetValue(CM_CONVERT_PENDING, 9)) << c.what;
    EXPECT_EQ(pending, client.CoGetValue(CM_DOC_CONVERT_PENDING, 9)) << c.what;
  }
  // The sequence of the edge case: orientation 1, mirror 2 → 3, mirror 1 → 1.
  put(CM_ORIENTATION, 1);
  put(CM_MIRROR, 2);
  EXPECT_EQ(3, get(CM_ORIENTATION));
  put(CM_MIRROR, 1);
  EXPECT_EQ(1, get(CM_ORIENTATION));
}

// A side that is too short grows: 2 pixels beside 300 become 15, and 1 by 1 becomes 5 by 5. A
// rectangle that leaves the bed is cut at its edge: 2550 - 2400 = 150 pixels remain. When
// something was corrected, the message is posted again so that listeners learn the final
// rectangle.
TEST_F(GeometryTest, ImageRectIsCorrected) {
  device.listen(CM_IMAGE_RECT);
  struct Case {
    const char* what;
    int left, top, right, bottom;
    int width, height;
    bool posted;
  };
  const Case cases[] = {
      {"thin line", 100, 100, 400, 102, 300, 15, true},
      {"tall line", 100, 100, 102, 400, 15, 300, true},
      {"tiny", 10, 10, 11, 11, 5, 5, true},
      {"fits", 100, 100, 400, 400, 300, 300, false},
      {"off the bed", 2400, 100, 2700, 400, 150, 300, true},
  };
  for (const Case& c : cases) {
    // The counter runs on through the rows, so the difference is what is compared.
    const int before = device.received(CM_IMAGE_RECT);
    putRect(CM_IMAGE_RECT, TimRect(c.left, c.top, c.right, c.bottom, 300.0));
    EXPECT_EQ(c.width, rect(CM_IMAGE_RECT).width) << c.what;
    EXPECT_EQ(c.height, rect(CM_IMAGE_RECT).height) << c.what;
    // One delivery for the put itself, one more for the correction.
    EXPECT_EQ(before + (c.posted ? 2 : 1), device.received(CM_IMAGE_RECT)) << c.what;
  }
  // The rectangle takes the full-resolution resolution.
  device.set(CM_FULL_RES_RESOLUTION, 600);
  // The same area in inches is kept: 300 pixels at 300 dpi become 600 at 600 dpi.
  putRect(CM_IMAGE_RECT, TimRect(100, 100, 400, 400, 300.0));
  EXPECT_EQ(600.0, rect(CM_IMAGE_RECT).resolution);
  EXPECT_EQ(600, rect(CM_IMAGE_RECT).width);
  // A null address is ignored.
  put(CM_IMAGE_RECT, 0);
  put(CM_SOURCE_RECT, 0);
  put(CM_LIFT_RECT, 0);
  put(CM_REFERENCE_RECT, 0);
  EXPECT_EQ(600, rect(CM_IMAGE_RECT).width);
}

TEST_F(GeometryTest, FinalSizeAndBoundingBoxes) {
  putRect(CM_IMAGE_RECT, TimRect(0, 0, 600, 300, 300.0));
  put(CM_FINAL_RESOLUTION, 150);
  putDouble(CM_SCALE, 2.0);
  const TimRect& fs = rect(CM_FINAL_SIZE_RECT);
  EXPECT_EQ(0, fs.left);
  EXPECT_EQ(0, fs.top);
  EXPECT_EQ(600, fs.width);  // 2 inches, doubled, at 150 dpi
  EXPECT_EQ(300, fs.height);
  EXPECT_EQ(150.0, fs.resolution);
  put(CM_ORIENTATION, 1);
  // An odd number of quarter turns swaps width and height.
  EXPECT_EQ(300, rect(CM_FINAL_SIZE_RECT).width);
  EXPECT_EQ(600, rect(CM_FINAL_SIZE_RECT).height);

  // No rotation: the boxes are the rectangles themselves.
  EXPECT_EQ(600, rect(CM_LIFT_RECT).width);
  putDouble(CM_SMALL_ANGLE_ROTATION, 10.0);
  // Turned by 10 degrees, the image needs a larger upright box to hold it.
  EXPECT_GT(rect(CM_LIFT_RECT).width, 600);
  EXPECT_GT(rect(CM_SOURCE_RECT_BOUNDING_BOX).height, 300);
  putRect(CM_REFERENCE_RECT, TimRect(0, 0, 300, 300, 300.0));
  // The reference rectangle stays as it was put; its enclosing box is read under the separate
  // geometry message.
  EXPECT_EQ(300, rect(CM_REFERENCE_RECT).width);
  EXPECT_GT(rect(CM_REFERENCE_GEOMETRY).width, 300);

  // A lifted rectangle shrinks to the upright one inside the turned one.
  putRect(CM_LIFT_RECT, TimRect(0, 0, 600, 600, 300.0));
  EXPECT_LT(rect(CM_IMAGE_RECT).width, 600);
  EXPECT_EQ(rect(CM_IMAGE_RECT).width, rect(CM_SOURCE_RECT).width);
}

// Converts a source rectangle to image coordinates and back, and expects the same numbers. The
// last row combines a turn with a mirror, where the order of the two matters, so the way back has
// to undo them in reverse.
TEST_F(GeometryTest, SourceOrientationRoundTrip) {
  struct Case {
    int orientation, mirror;
  };
  const Case cases[] = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    // The bed is first put upright and then again under the row's orientation, so that a turn from
    // the previous row is not carried along.
    device.set(CM_SOURCE_ORIENTATION, 0);
    device.set(CM_SOURCE_MIRROR, 0);
    TimRect glass(0, 0, 2550, 3300, 300.0);
    putRect(CM_SOURCE_RECT, glass, kBed);
    device.set(CM_SOURCE_ORIENTATION, c.orientation);
    device.set(CM_SOURCE_MIRROR, c.mirror);
    putRect(CM_SOURCE_RECT, glass, kBed);
    putRect(CM_IMAGE_RECT, rect(CM_IMAGE_RECT, kBed), kBed);

    const TimRect source(100, 200, 400, 800, 300.0);
    putRect(CM_SOURCE_RECT, source);
    // A copy, because this rectangle is put back under the message it was read from.
    const TimRect image = rect(CM_IMAGE_RECT);
    if (c.orientation % 2 == 1) {
      // The source is 300 wide and 600 high, so an odd turn makes it 600 by 300.
      EXPECT_EQ(600, image.width) << c.orientation << c.mirror;
      EXPECT_EQ(300, image.height) << c.orientation << c.mirror;
    }
    if (c.mirror == 1 && c.orientation == 0) {
      // The mirror reflects across the bed's width: the right edge at 400 becomes the left edge at
      // 2550 - 400 = 2150.
      EXPECT_EQ(2550 - 400, image.left);
    }
    putRect(CM_IMAGE_RECT, image);  // and back
    const TimRect& back = rect(CM_SOURCE_RECT);
    EXPECT_EQ(source.left, back.left) << c.orientation << c.mirror;
    EXPECT_EQ(source.top, back.top) << c.orientation << c.mirror;
    EXPECT_EQ(source.width, back.width) << c.orientation << c.mirror;
    EXPECT_EQ(source.height, back.height) << c.orientation << c.mirror;
  }
}

TEST_F(GeometryTest, MissingScanbedImage) {
  // A plain publisher of the message answers no rectangle for the image.
  device.set(CM_IMAGE_RECT, 12345);
  device.set(CM_SOURCE_RECT, 12345);
  device.set(CM_SOURCE_ORIENTATION, 1);
  // No attributes exist for id 40, so there is no bed to clip to or to turn within.
  put(CM_SCANBED_ID, 40);
  putRect(CM_IMAGE_RECT, TimRect(0, 0, 300, 600, 300.0));
  EXPECT_EQ(300, rect(CM_IMAGE_RECT).width);  // not clipped
  EXPECT_EQ(600, rect(CM_SOURCE_RECT).width);  // turned within itself
  // The other direction: 600 by 300 in the source comes back as an image 300 wide.
  putRect(CM_SOURCE_RECT, TimRect(0, 0, 600, 300, 300.0));
  EXPECT_EQ(300, rect(CM_IMAGE_RECT).width);
}

}  // namespace

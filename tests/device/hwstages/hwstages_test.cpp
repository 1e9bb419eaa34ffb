/*
 * Drives the hardware stages with a scripted device and a dictionary filled by the test, and
 * compares what they propose, what they ask of the device and what they make of its answer. A test
 * sets dictionary values, builds a stage over the dictionary and the device, then calls getControl
 * or init. The device records a proposal before it overwrites the record with its own answer, so
 * both sides of the exchange can be checked. Stages hold a pointer to the shared dictionary, and
 * the tone stage publishes addresses of its own tables there, so a stage has to end before the
 * dictionary's tree is deleted.
 */
#include "device/hwstages/HardwareStages.h"

#include <gtest/gtest.h>

#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "device/kesta/Kesta.h"
#include "tests/support/SyntheticStages.h"

namespace {

// A device model that answers the hardware stages' calls from the test.
class FakeDevice : public CKesta {
 public:
  HRESULT loadScanAttrib() override { return S_OK; }
  HRESULT getGeomControl(_GEOM_CONTROL* g) override {
    *g = geom;
    return geomResult;
  }
  // Stores the request before changing it, so asked holds what the stage proposed and not the
  // answer. With a failing geomResult the request is still recorded, but g, scaled and filter stay
  // as the caller passed them.
  HRESULT initGeom2(_GEOM_CONTROL* g, BYTE quality, BYTE* scaled, HIGH_RES_FILTER* filter) override {
    asked.push_back(*g);
    lastQuality = quality;
    if (FAILED(geomResult)) return geomResult;
    // The device scans at its own resolution: pixels from the extent.
    g->resX = g->resY = 600;
    // Extents count 300 to the inch and the answer is 600 dpi, hence the factor of two: an extent
    // of 600 becomes 1200 pixels.
    g->width = g->extentX * 2;
    g->height = g->extentY * 2;
    *scaled = 0;
    *filter = HIGH_RES_FILTER_2CCD;
    return S_OK;
  }
  // Keeps the proposal, then with keepBits off changes the depth alone; channel and threshold go
  // back as they came. A one-bit request answered with 8 bits is how a test plays a device that
  // cannot threshold.
  HRESULT initImtyp(_IMAGE_TYPE* t) override {
    imtyps.push_back(*t);
    if (keepBits) return S_OK;
    t->bitsPerChannel = 8;  // this device always delivers 8 bits
    return S_OK;
  }
  HRESULT initHWMatrix(double* nine) override {
    matrix.assign(nine, nine + 9);
    return S_OK;
  }

  _GEOM_CONTROL geom{};
  // Shared by getGeomControl and initGeom2, so one assignment makes both fail.
  HRESULT geomResult = S_OK;
  std::vector<_GEOM_CONTROL> asked;
  BYTE lastQuality = 0;
  std::vector<_IMAGE_TYPE> imtyps;
  bool keepBits = true;
  std::vector<double> matrix;
};

// Ties the lifetimes together: dict comes first because values takes its address, and the
// destructor body deletes the tree while dict is still alive. Stages are declared after the Bus,
// mostly in an inner block, so they are gone by then.
struct Bus {
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  FakeDevice device;
  ~Bus() { dict.deleteTree(dict.root()); }
};

TEST(TimtypKestaHW, TypesBothWays) {
  Bus bus;
  bus.values.set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 1);
  // The threshold is on a 16-bit scale and the device takes 8 bits: 0x8000 / 256 gives the 128
  // expected for type 24.
  bus.values.set(CM_BLACK_WHITE_THRESHOLD, 0x8000);
  {
    TimtypKestaHW stage(&bus.dict, &bus.device);
    struct Case {
      int type, bits, channel, threshold;
    } cases[] = {{0, 8, 0, 0},   {3, 8, 0, 0},   {6, 8, 0, 0},   {12, 8, 5, 0},  {19, 8, 5, 0},
                 {5, 10, 0, 0},  {16, 10, 5, 0}, {8, 12, 0, 0},  {17, 12, 5, 0}, {9, 16, 0, 0},
                 {11, 16, 0, 0}, {18, 16, 5, 0}, {14, 4, 5, 0},  {22, 1, 5, 0},  {24, 1, 5, 128}};
    // Types expecting channel 5 take it from the scan channel setting, where 1 stands for the
    // device's 5; the others stay on channel 0 whatever the setting. Types 22 and 24 are both one
    // bit deep, but just 24 carries a threshold.
    for (const Case& c : cases) {
      _IMAGE_TYPE t{};
      ASSERT_TRUE(stage.getKestaImageType(static_cast<IMAGE_TYPE>(c.type), t)) << c.type;
      EXPECT_EQ(t.bitsPerChannel, c.bits) << c.type;
      EXPECT_EQ(t.colorChannel, c.channel) << c.type;
      EXPECT_EQ(t.ditherThreshold, c.threshold) << c.type;
    }
    _IMAGE_TYPE none{};
    EXPECT_FALSE(stage.getKestaImageType(static_cast<IMAGE_TYPE>(7), none));
    // Type 12 was accepted above with setting 1; a setting that maps to no device channel makes
    // the same type fail.
    bus.values.set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 9);
    EXPECT_FALSE(stage.getKestaImageType(static_cast<IMAGE_TYPE>(12), none));

    struct Back {
      int bits, channel, threshold, type;
    } back[] = {{1, 5, 3, 24}, {1, 5, 0, 22}, {8, 0, 0, 0},  {8, 6, 0, 3},  {8, 2, 0, 12}, {10, 0, 0, 5},
                {10, 3, 0, 16}, {12, 0, 0, 8}, {12, 5, 0, 17}, {16, 0, 0, 9}, {16, 6, 0, 11}, {16, 4, 0, 18}};
    // The way back is not an exact inverse. Types 0 and 6 both go out as 8 bits on channel 0, yet
    // that pair comes back as 0. At one bit the threshold decides: 3 gives type 24, 0 gives type
    // 22.
    for (const Back& b : back) {
      IMAGE_TYPE t{};
      // The record takes channel before bits, while the table above lists bits first.
      ASSERT_TRUE(TimtypKestaHW::getVarnixImageType(_IMAGE_TYPE{b.channel, b.bits, b.threshold}, t));
      EXPECT_EQ(t, b.type) << b.bits << "/" << b.channel;
    }
    IMAGE_TYPE t{};
    EXPECT_FALSE(TimtypKestaHW::getVarnixImageType(_IMAGE_TYPE{0, 7, 0}, t));
  }
}

TEST(TimtypKestaHW, ProposedTypeAndTheDevicesAnswer) {
  Bus bus;
  bus.values.set(CM_USER_INTERFACE_ENABLE, 1);
  bus.values.set(CM_PIPELINE_MODE, 1);
  bus.values.set(CM_DEFAULT_IMAGE_TYPE, 0);
  bus.values.set(CM_MAX_PIXEL_DEPTH, 16);
  bus.values.set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 1);
  {
    TimtypKestaHW stage(&bus.dict, &bus.device);
    auto* control = dynamic_cast<TimtypControl*>(stage.getControl());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->m_imageType, 6);
    bus.values.set(CM_USER_INTERFACE_ENABLE, 0);  // document mode
    EXPECT_EQ(dynamic_cast<TimtypControl*>(stage.getControl())->m_imageType, 19);
    // Deep pixels turn the 8-bit type 19 into the 16-bit type 18, which the depth limit of 16
    // allows. Under the limit of 10 set below, the colour proposal becomes the 10-bit type 5.
    stage.putDeepPixel(true);
    EXPECT_EQ(dynamic_cast<TimtypControl*>(stage.getControl())->m_imageType, 18);
    bus.values.set(CM_USER_INTERFACE_ENABLE, 1);
    bus.values.set(CM_MAX_PIXEL_DEPTH, 10);
    EXPECT_EQ(dynamic_cast<TimtypControl*>(stage.getControl())->m_imageType, 5);

    // A compressed grey proposal the device answers as plain 8-bit grey stays
    // the compressed type.
    vxtest::SyntheticSource::Config config;
    vxtest::SyntheticSource src(&bus.dict, config);
    stage.connectInput(&src);
    // The pointer from the first getControl is still good: it is the stage's own control, and init
    // reads the type written here.
    control->m_imageType = 19;
    bus.device.keepBits = true;
    ASSERT_EQ(stage.init(), 0);
    EXPECT_EQ(stage.getOutputMap()->type(), 19);
    ASSERT_FALSE(bus.device.imtyps.empty());
    EXPECT_EQ(bus.device.imtyps.back().colorChannel, 5);
    // A 16-bit proposal the device can only deliver in 8 bits.
    control->m_imageType = 9;
    bus.device.keepBits = false;
    ASSERT_EQ(stage.init(), 0);
    // The device turns 16 bits on channel 0 into 8 bits on channel 0, and that pair maps back to
    // type 0.
    EXPECT_EQ(stage.getOutputMap()->type(), 0);
    stage.term();
  }
}

TEST(TlutKestaHW, BilevelByTheDeviceOrToneTables) {
  Bus bus;
  bus.values.set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 3);
  bus.values.set(CM_BLACK_WHITE_THRESHOLD, 100);  // below one step of 256
  bus.values.set(CM_SCANNER_USE_XPA, 0);
  bus.values.set(CM_GAMMA_ENTRIES_PER_CHANNEL, 256);
  bus.values.set(CM_GAMMA_BYTES_PER_ENTRY, 1);
  {
    TlutKestaHW stage(&bus.dict, &bus.device);
    stage.putType(static_cast<IMAGE_TYPE>(24));
    // The device left the one-bit request as it was, so the stage hands out m_half and sets
    // m_deviceHalftones. The choice is made anew at each getControl, which is why changing
    // keepBits is enough to switch it.
    EXPECT_EQ(stage.getControl(), &stage.m_half);
    EXPECT_EQ(bus.device.imtyps.back().colorChannel, 3);
    // 100 / 256 is 0 in whole numbers, and one bit with threshold 0 would read back as type 22
    // instead of 24.
    EXPECT_EQ(bus.device.imtyps.back().ditherThreshold, 1);  // at least 1
    EXPECT_TRUE(stage.m_deviceHalftones);

    // The device cannot threshold: the tone tables take a 2.2 curve.
    bus.device.keepBits = false;
    EXPECT_EQ(stage.getControl(), &stage.m_lut);
    EXPECT_FALSE(stage.m_deviceHalftones);
    // An identity table would hold exactly 16384 here; the curve lifts the entry above its index.
    EXPECT_GT((*stage.m_lut.m_red)[16384], 16384);
    stage.putDeepPixel(true);
    // With deep pixels there is no control to offer, and the curve set before has to be gone: the
    // table is back to identity.
    EXPECT_EQ(stage.getControl(), nullptr);
    EXPECT_EQ((*stage.m_lut.m_green)[16384], 16384);

    // The dictionary holds the address of the stage's own map, not a copy, so the value is good
    // just as long as the stage lives.
    EXPECT_EQ(reinterpret_cast<Ttonemap*>(bus.values.CoGetValue(CM_LUT_TONEMAP_2)), stage.m_lut.m_green);
    EXPECT_EQ(TlutKestaHW::getExponent(1024), 10);
    EXPECT_EQ(TlutKestaHW::getExponent(1), 0);
    // A result of -1 means no usable exponent: 1000 is not a power of two, and 1 << 17 is one but
    // too large.
    EXPECT_EQ(TlutKestaHW::getExponent(1000), -1);
    EXPECT_EQ(TlutKestaHW::getExponent(1 << 17), -1);
  }
}

TEST(TlutKestaHW, ScannerTables) {
  Bus bus;
  bus.values.set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 1);
  bus.values.set(CM_BLACK_WHITE_THRESHOLD, 0x4000);
  bus.values.set(CM_GAMMA_ENTRIES_PER_CHANNEL, 256);
  bus.values.set(CM_GAMMA_BYTES_PER_ENTRY, 1);
  {
    TlutKestaHW stage(&bus.dict, &bus.device);
    // Bilevel by the device without a threshold of its own (type 22): the
    // tables make the step.
    stage.putType(static_cast<IMAGE_TYPE>(22));
    stage.getControl();
    stage.m_threshold = 64;
    stage.createScannerTonemap();
    auto* record = reinterpret_cast<ScannerTonemap*>(bus.values.CoGetValue(CM_SCANNER_TONEMAP));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->entries, 256);
    // The step lies just above the threshold: with 64, entry 64 is still 0 and entry 65 is already
    // 255.
    EXPECT_EQ(record->red[64], 0);
    EXPECT_EQ(record->red[65], 255);

    // Two-byte tables from the tone maps, big-endian.
    bus.values.set(CM_GAMMA_ENTRIES_PER_CHANNEL, 1024);
    bus.values.set(CM_GAMMA_BYTES_PER_ENTRY, 2);
    stage.putType(static_cast<IMAGE_TYPE>(0));
    stage.getControl();
    stage.createScannerTonemap();
    // 1024 entries over a 16-bit range stand 64 apart, so entry 512 comes from map index 32768 and
    // fills bytes 1024 and 1025. The record pointer is the one fetched earlier: the second call
    // refills the same record.
    const int v = (*stage.m_lut.m_blue)[512 * 64];
    EXPECT_EQ(record->blue[2 * 512], v >> 8);
    EXPECT_EQ(record->blue[2 * 512 + 1], v & 0xFF);
    stage.preTerm();
    EXPECT_EQ((*stage.m_lut.m_blue)[512 * 64], 512 * 64);
  }
}

TEST(TgeomKestaHW, AreaFromTheSourceRectangleAndTheDevicesAnswer) {
  Bus bus;
  TimRect box(150, 75, 450, 375, 150.0);  // at 150 dpi; 300..900 x 150..750 at 300 dpi
  bus.values.set(CM_CURRENT_IMAGE_ID, 3);
  bus.values.set(CM_SOURCE_RECT_BOUNDING_BOX, reinterpret_cast<CoValue>(&box));
  bus.values.set(CM_QUALITY_SCALE, 0x1234);
  bus.values.set(CM_HIRES_FILTER_MODE, 0);
  bus.values.listen(CM_GEOMETRY_CHANGED);
  {
    TgeomKestaHW stage(&bus.dict, &bus.device);
    EXPECT_NE(stage.getControl(), nullptr);
    ASSERT_EQ(bus.device.asked.size(), 1u);
    EXPECT_EQ(bus.device.asked[0].originX, 300);
    EXPECT_EQ(bus.device.asked[0].originY, 150);
    EXPECT_EQ(bus.device.asked[0].extentX, 600);
    EXPECT_EQ(bus.device.asked[0].extentY, 600);
    // The device takes the quality as one byte, so of 0x1234 only the low 0x34 arrives.
    EXPECT_EQ(bus.device.lastQuality, 0x34);

    vxtest::SyntheticSource::Config config;
    vxtest::SyntheticSource src(&bus.dict, config);
    stage.connectInput(&src);
    // Counted here because getControl may already have announced a change; init has to add exactly
    // one.
    const int before = bus.values.received(CM_GEOMETRY_CHANGED);
    ASSERT_EQ(stage.init(), 0);
    EXPECT_EQ(stage.getOutputMap()->m_width, 1200);
    EXPECT_EQ(stage.getOutputMap()->m_xRes, 600);
    // The right edge stays in 300 dpi units, origin 300 plus extent 600, although the output map
    // is in the device's pixels.
    EXPECT_EQ(stage.m_right, 900);
    EXPECT_EQ(bus.values.get(CM_HIRES_FILTER_MODE), 1);
    EXPECT_EQ(bus.values.received(CM_GEOMETRY_CHANGED), before + 1);
    stage.term();

    bus.device.geomResult = KESTA_E_FAIL;
    EXPECT_EQ(stage.getControl(), nullptr);
  }
}

// A preview asks for the capture resolution, a final scan for the image's
// required resolution; other work leaves the size the control had.
TEST(TgeomKestaHW, OutputSizeAsksForTheResolutionTheWorkNeeds) {
  Bus bus;
  TimRect box(0, 0, 600, 300, 300.0);  // 2 x 1 inch
  bus.values.set(CM_CURRENT_IMAGE_ID, 3);
  bus.values.set(CM_SOURCE_RECT_BOUNDING_BOX, reinterpret_cast<CoValue>(&box));
  bus.values.set(CM_CAPTURE_RESOLUTION, 75);
  bus.values.set(CM_REQUIRED_SCAN_RESOLUTION, 450);
  struct Case {
    int activity, width, height, res;
  };
  // The box is 2 x 1 inch, so 75 dpi gives 150 x 75 and 450 dpi gives 900 x 450. The last two
  // activities expect 612 x 792 at 72, the size a new control starts with.
  for (const Case& c : {Case{2, 150, 75, 75}, Case{3, 900, 450, 450}, Case{0, 612, 792, 72}, Case{6, 612, 792, 72}}) {
    bus.values.set(CM_ACTIVITY_STATE, c.activity);
    bus.device.asked.clear();
    TgeomKestaHW stage(&bus.dict, &bus.device);
    // getGeomControl overwrites the whole record, and a zeroed answer would wipe the starting size
    // that the last two cases expect to survive.
    bus.device.geom = stage.m_control.m_geom;
    ASSERT_NE(stage.getControl(), nullptr);
    ASSERT_EQ(bus.device.asked.size(), 1u);
    EXPECT_EQ(bus.device.asked[0].width, c.width) << c.activity;
    EXPECT_EQ(bus.device.asked[0].height, c.height) << c.activity;
    EXPECT_EQ(bus.device.asked[0].resX, c.res) << c.activity;
    EXPECT_EQ(bus.device.asked[0].resY, c.res) << c.activity;
  }
}

TEST(TmatrKestaHW, TheScannersMatrixUnlessTheAdapterIsInUse) {
  Bus bus;
  const double nine[9] = {1.2, -0.1, -0.1, -0.2, 1.3, -0.1, 0.0, -0.3, 1.3};
  bus.values.set(CM_SCANNER_HAS_RGB_MATRIX, 1);
  bus.values.set(CM_SCANNER_USE_XPA, 0);
  // The dictionary gets the array's address, so nine has to outlive the stage.
  bus.values.set(CM_SCANNER_RGB_MATRIX, reinterpret_cast<CoValue>(nine));
  {
    TmatrKestaHW stage(&bus.dict, &bus.device);
    auto* control = dynamic_cast<TmatrixControl*>(stage.getControl());
    ASSERT_NE(control, nullptr);
    EXPECT_DOUBLE_EQ(control->m_matrix.mat(1, 1), 1.3);
    vxtest::SyntheticSource::Config config;
    vxtest::SyntheticSource src(&bus.dict, config);
    stage.connectInput(&src);
    ASSERT_EQ(stage.init(), 0);
    ASSERT_EQ(bus.device.matrix.size(), 9u);
    // -0.3 occurs once, at index 7, so a transposed matrix would put it at index 5 and fail here.
    EXPECT_DOUBLE_EQ(bus.device.matrix[7], -0.3);
    stage.term();

    bus.values.set(CM_SCANNER_USE_XPA, 1);
    // The scanner still reports a matrix, but with the adapter in use the control carries
    // identity. Without a scanner matrix there is no control, even with the adapter setting still
    // on.
    EXPECT_TRUE(dynamic_cast<TmatrixControl*>(stage.getControl())->m_matrix.isIdentity());
    bus.values.set(CM_SCANNER_HAS_RGB_MATRIX, 0);
    EXPECT_EQ(stage.getControl(), nullptr);
  }
}

}  // namespace

// The engine's property tags and typed accessors against a bus whose
// publishers the test holds: which accessor serves which tag in which
// direction, the conversions on the way, and the checks of sizes, buffers
// and values.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/store/TfileName.h"
#include "VarnixExpress/transform/PixelRecords.h"
#include "tests/VarnixExpress/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;

// The id BusStore reports as the current image. It differs from both BusStore::kPlain (-1) and the
// 0 that stands for no current image, so a value put for the wrong index lands under another key
// and the lookup that follows misses it.
constexpr int kImage = 7;

// Every message the tags reach, published engine-wide and for image kImage.
// Values are kept per (message, index); pointer values are copied on a put,
// as the real publishers copy them.
class BusStore : public cCollaborator {
 public:
  // Index recorded for engine-wide traffic, the overloads without an index. CM_BRIGHTNESS put for
  // the image is stored under {CM_BRIGHTNESS, 7}, while {CM_BRIGHTNESS, -1} still reads 0.
  static constexpr int kPlain = -1;

  // Registers every listed message twice, plain and for kImage, so an accessor finds a publisher
  // whichever form it uses, and the tests learn from the index which form it chose. The current
  // image id is published in the plain form only.
  explicit BusStore(cCollaborationDictionary* dict) : cCollaborator(dict) {
    CoPublish(CM_CURRENT_IMAGE_ID);
    for (COLLAB_MSG m : messages()) {
      CoPublish(m);
      CoPublish(m, kImage);
    }
    CoSubscribe(CM_IDLE_TICK);
  }

  // The list that decides what this store answers for; a tag that starts to use another message
  // needs that message added here. CM_JPEG_QUALITY, CM_JPEG_PROGRESSIVE and CM_ENGINE_DEVICE_NAME
  // are not in it, which is why the tests read those through engine->CoGetValue.
  static const std::vector<COLLAB_MSG>& messages() {
    static const std::vector<COLLAB_MSG> all = {
        CM_IMAGE_TYPE, CM_DEFAULT_IMAGE_TYPE, CM_PALETTE_TYPE, CM_DEFAULT_PALETTE_TYPE, CM_SCANBED_ID,
        CM_HIGHLIGHT, CM_DEFAULT_HIGHLIGHT, CM_SHADOW, CM_DEFAULT_SHADOW, CM_MIDTONE_GAMMA,
        CM_DEFAULT_MIDTONE_GAMMA, CM_GAMMA, CM_DEFAULT_GAMMA, CM_WHITE_LEVEL, CM_DEFAULT_WHITE_LEVEL,
        CM_BLACK_LEVEL, CM_DEFAULT_BLACK_LEVEL, CM_BRIGHTNESS, CM_DEFAULT_BRIGHTNESS, CM_CONTRAST,
        CM_DEFAULT_CONTRAST, CM_SATURATION, CM_DEFAULT_SATURATION, CM_HUE_X, CM_HUE_Y, CM_TRANSPARENCY_HUE_X,
        CM_TRANSPARENCY_HUE_Y, CM_SCAN_SOURCE_SELECTION, CM_HISTOGRAM_ENABLE, CM_IMAGE_RECT,
        CM_GEOMETRY_SCHEDULED, CM_REFERENCE_RECT, CM_SCALE, CM_DEFAULT_SCALE, CM_MIRROR, CM_ORIENTATION,
        CM_ORIENTATION_DELTA, CM_SMALL_ANGLE_ROTATION, CM_SMALL_ANGLE_DELTA, CM_FINAL_RESOLUTION,
        CM_DEFAULT_FINAL_RESOLUTION, CM_AUTO_EXPOSE_ENABLE, CM_DEFAULT_AUTO_EXPOSE_ENABLE, CM_RETINEX_ENABLE,
        CM_DEFAULT_RETINEX_ENABLE, CM_RETINEX, CM_DEFAULT_RETINEX, CM_SHADOW_CLIP_ALARM_ENABLE,
        CM_DEFAULT_SHADOW_CLIP_ALARM_ENABLE, CM_HIGHLIGHT_CLIP_ALARM_ENABLE, CM_DEFAULT_HIGHLIGHT_CLIP_ALARM_ENABLE,
        CM_AUTO_COLOR_ENABLE, CM_DEFAULT_AUTO_COLOR_ENABLE, CM_ENHANCED_COLOR_ENABLE,
        CM_DEFAULT_ENHANCED_COLOR_ENABLE, CM_FADED_COLOR_ENABLE, CM_DEFAULT_FADED_COLOR_ENABLE,
        CM_AUTO_THRESHOLD_ENABLE, CM_DEFAULT_AUTO_THRESHOLD_ENABLE, CM_BLACK_IS_ZERO, CM_DEFAULT_BLACK_IS_ZERO,
        CM_BLACK_WHITE_THRESHOLD, CM_DEFAULT_BLACK_WHITE_THRESHOLD, CM_BLACK_WHITE_SCAN_CHANNEL,
        CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, CM_INVERT_COLORS, CM_DEFAULT_INVERT_COLORS, CM_SHARPEN_LEVEL,
        CM_DEFAULT_SHARPEN_LEVEL, CM_NOISE_REDUCTION, CM_DEFAULT_NOISE_REDUCTION, CM_DUST_AND_SCRATCH_ENABLE,
        CM_DEFAULT_DUST_AND_SCRATCH_ENABLE, CM_DUST_AND_SCRATCH, CM_DEFAULT_DUST_AND_SCRATCH,
        CM_KODACHROME_ENABLE, CM_DEFAULT_KODACHROME_ENABLE, CM_KODACHROME_AVAILABLE, CM_RESCAN_PASSES_NEEDED,
        CM_DEMOIRE_ENABLE, CM_DEFAULT_DEMOIRE_ENABLE, CM_DEEP_PIXEL_ENABLE, CM_DEFAULT_DEEP_PIXEL_ENABLE,
        CM_HW_DUST_AND_SCRATCH_ENABLE, CM_DEFAULT_HW_DUST_AND_SCRATCH_ENABLE, CM_HW_DUST_AND_SCRATCH_AVAILABLE,
        CM_S3L_ENABLE, CM_DEFAULT_S3L_ENABLE, CM_S3L_AVAILABLE, CM_CAPTURE_RESOLUTION, CM_CAPTURE_RES_MODE,
        CM_RENDER_RECT, CM_THUMBNAIL_RECT, CM_REFERENCE_MARGIN, CM_RENDER_MODE, CM_AUTO_FIND_GROUPING,
        CM_AUTO_FIND_ALGORITHM, CM_AUTO_TYPE_ENABLE, CM_AUTO_ORIENTATION_ENABLE, CM_AUTO_STRAIGHTEN_ENABLE,
        CM_PIPELINE_MODE, CM_USER_INTERFACE_ENABLE, CM_FINAL_FILE_TYPE, CM_SAVE_FILE_NAME, CM_DEVICE_NAME,
        CM_HW_SCANNER_TYPE, CM_HW_FIRMWARE_VERSION, CM_HW_MODEL_STRING, CM_BORN_ON_DATE, CM_SCAN_COUNT,
        CM_LAMP_TIMEOUT, CM_HW_OPTICAL_RESOLUTION, CM_HW_MAX_RESOLUTION, CM_HW_DETECT_END_OF_PAGE,
        CM_NETWORK_STATE, CM_SCAN_SOURCE_READY, CM_ADF_AVAILABLE, CM_ADF_DUPLEX_AVAILABLE,
        CM_XPA_TEMPLATE_NUMBER, CM_NETWORK_MODE, CM_FINAL_SIZE_RECT, CM_HUE_XY_X, CM_HUE_XY_Y,
        CM_HISTOGRAM_PIX_COUNT, CM_HISTOGRAM_DATA_RED, CM_HISTOGRAM_DATA_GREEN, CM_HISTOGRAM_DATA_BLUE,
        CM_HISTOGRAM_BW_PIX_COUNT, CM_HISTOGRAM_DATA_BW, CM_PIXEL_VALUE, CM_PIXEL_LOCATION,
        CM_AUTO_PUNCH_HOLE_REMOVAL_ENABLE, CM_AUTO_REMOVE_BLANK_PAGES_ENABLE, CM_BLANK_PAGE_STATUS,
        CM_MAX_X_EXTENT_PIX_FLATBED, CM_MAX_Y_EXTENT_PIX_FLATBED, CM_MAX_X_EXTENT_PIX_XPA,
        CM_MAX_Y_EXTENT_PIX_XPA, CM_MAX_X_EXTENT_PIX_ADF, CM_MAX_Y_EXTENT_PIX_ADF, CM_SOURCE_ORIENTATION,
    };
    return all;
  }

  // One recorded put, with the value exactly as the caller passed it. For pointer messages v is
  // still the caller's pointer, which may be dead once the accessor has returned: compare m and
  // index, and read the content from the store's copies instead.
  struct Put {
    COLLAB_MSG m;
    int index;
    CoValue v;
  };

  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  // The current image id comes from a field and not from the map, so a test switches images by
  // assigning currentId. Setting CM_CURRENT_IMAGE_ID in values would have no effect on this read.
  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    if (m == CM_CURRENT_IMAGE_ID) return currentId;
    return value(m, kPlain);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override { return value(m, index); }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v) override { store(m, kPlain, v); }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v, int index) override { store(m, index, v); }
  void CoReceiveMessage(COLLAB_MSG m) override {
    if (m == CM_IDLE_TICK) ++idleTicks;
  }
  using cCollaborator::CoReceiveMessage;

  // A key that was never stored reads as 0, the same as a stored 0. For pointer messages that 0 is
  // the null pointer, which the tests use as "nothing published".
  CoValue value(COLLAB_MSG m, int index) const {
    auto it = values.find({m, index});
    return it == values.end() ? 0 : it->second;
  }
  // Plays the publisher's side: it changes what later reads return but leaves puts alone, so
  // setting up a case does not disturb the put counts.
  void set(COLLAB_MSG m, int index, CoValue v) { values[{m, index}] = v; }
  // Keeps the bare pointer, unlike a put. The object must stay alive for as long as an accessor
  // may read the message.
  void setPointer(COLLAB_MSG m, int index, const void* p) { set(m, index, reinterpret_cast<CoValue>(p)); }
  // Stores a 16.16 fixed-point value, the form the double accessors expect on the bus: 0.75
  // becomes 49152.
  void setFix(COLLAB_MSG m, int index, double d) { set(m, index, DoubleToFix(d)); }
  // Puts of `m` (any index) since the last clear.
  int putsOf(COLLAB_MSG m) const {
    int n = 0;
    for (const Put& p : puts)
      if (p.m == m) ++n;
    return n;
  }

  std::map<std::pair<COLLAB_MSG, int>, CoValue> values;
  // Grows until a test clears it; a test that counts puts clears it just before the calls it
  // counts.
  std::vector<Put> puts;
  int currentId = kImage;
  int idleTicks = 0;
  // Backing storage for the copied pointer values. There is one slot per kind of data, not one per
  // message and index, so two messages of the same kind share it and the latest put shows through
  // both.
  TimRect imageRect;
  // Shared by the render and thumbnail windows. Element 2 holds the height and element 3 the
  // width, as the Rectangles test reads them: a 640 by 480 window is {0, 0, 480, 640}.
  std::int32_t windowRect[4] = {0, 0, 0, 0};
  TfileName fileName;
  // Shared by CM_HUE_XY_X and CM_HUE_XY_Y. Each of these messages carries a whole pair, so the
  // slot holds both coordinates whichever one was put.
  double huePair[2] = {0, 0};
  unsigned char location[8] = {};

 private:
  // Common end of both put overloads: logs the raw value, swaps a known pointer for one to the
  // store's own copy, then files the result under (message, index).
  void store(COLLAB_MSG m, int index, CoValue v) {
    // Logged before the switch below replaces v, and for zero values too, so that an empty puts
    // list proves that no put of any kind arrived.
    puts.push_back({m, index, v});
    // A zero is a null pointer for the messages below and must not be dereferenced; it is filed as
    // 0 and later reads as "nothing published".
    if (v != 0) {
      // Pointer values: the publisher keeps its own copy.
      switch (m) {
        // After the copy v points at the member, so a later read does not follow a pointer to a
        // rectangle that may have lived only during the put.
        case CM_IMAGE_RECT: imageRect = *reinterpret_cast<const TimRect*>(v); v = reinterpret_cast<CoValue>(&imageRect); break;
        case CM_RENDER_RECT:
        case CM_THUMBNAIL_RECT:
          // Reads 16 bytes from the caller's pointer: a putter of either window message has to
          // supply four 32-bit integers.
          std::memcpy(windowRect, reinterpret_cast<const void*>(v), sizeof windowRect);
          v = reinterpret_cast<CoValue>(windowRect);
          break;
        case CM_SAVE_FILE_NAME: fileName = *reinterpret_cast<const TfileName*>(v); v = reinterpret_cast<CoValue>(&fileName); break;
        case CM_HUE_XY_X:
        case CM_HUE_XY_Y:
          std::memcpy(huePair, reinterpret_cast<const void*>(v), sizeof huePair);
          v = reinterpret_cast<CoValue>(huePair);
          break;
        case CM_PIXEL_LOCATION:
          // Copies exactly 8 bytes, the one size the pixel location accessor accepts.
          std::memcpy(location, reinterpret_cast<const void*>(v), sizeof location);
          v = reinterpret_cast<CoValue>(location);
          break;
        default: break;
      }
    }
    values[{m, index}] = v;
  }
};

// Gives each test a fresh facade, engine and bus, so no values, puts or log lines are meant to
// carry over between cases. The tests call the facade and then look at the bus, or fill the bus
// and then read through the facade.
struct PropertiesTest : ::testing::Test {
  // The order matters: logging is on before the facade exists, and the bus can only be built once
  // the engine can hand over its dictionary.
  PropertiesTest() {
    switchLogOn();
    facade = std::make_unique<CIVarnixExpress>();
    engine = facade->Engine();
    bus = std::make_unique<BusStore>(engine->Dictionary());
  }
  // The bus goes first because it was registered with the dictionary obtained from the engine,
  // which must still exist while the collaborator is torn down.
  ~PropertiesTest() override {
    bus.reset();
    facade.reset();
  }
  // The engine exception's code of `f`, 0 when it returns.
  template <typename F>
  int codeOf(F&& f) {
    // Only the engine's own exception is turned into a number. Any other exception passes through
    // and fails the test instead of looking like a code.
    try {
      f();
    } catch (const CVNEException& e) {
      return static_cast<int>(e.Code());
    }
    return 0;
  }

  std::unique_ptr<CIVarnixExpress> facade;
  // Borrowed from the facade, not owned; valid only until facade is reset.
  CVarnixExpress* engine = nullptr;
  std::unique_ptr<BusStore> bus;
};

// Descriptions have a fixed width of 25 characters, padded with blanks, and out-of-range tags give
// 25 dashes. The log columns checked in LogLines depend on that width.
TEST(EnginePropertyTags, NamesAndValidity) {
  EXPECT_STREQ(TagDescr(0), "-------------------------");
  EXPECT_STREQ(TagDescr(106), "-------------------------");
  EXPECT_STREQ(TagDescr(-3), "-------------------------");
  EXPECT_STREQ(TagDescr(105), "tLastTag                 ");
  EXPECT_STREQ(TagDescr(1), "tImageType               ");
  // Tag 98 has a name although PropertyValid refuses it, and the same holds for 105: having a
  // description and being valid are separate questions.
  EXPECT_STREQ(TagDescr(98), "tHistogramBWDataThreshold");
  EXPECT_STREQ(TagDescr(70), "tDeviceName              ");
  for (LONG t = -1; t <= 107; ++t) EXPECT_EQ(std::strlen(TagDescr(t)), 25u) << t;

  // Valid tags come in three runs, 1 to 89, 93 to 97 and 99 to 104. The gaps 90 to 92 and 98 lie
  // inside the named range, so a plain bounds check would not give the right answer.
  std::set<LONG> valid;
  for (LONG t = 1; t <= 89; ++t) valid.insert(t);
  for (LONG t = 93; t <= 97; ++t) valid.insert(t);
  for (LONG t = 99; t <= 104; ++t) valid.insert(t);
  // Starts and ends outside the tag range so that both edges are covered, for example -1 and 0
  // below, 105 to 107 above.
  for (LONG t = -1; t <= 107; ++t) EXPECT_EQ(PropertyValid(t), valid.count(t) == 1) << t;
}

TEST(EnginePropertyTags, Conversions) {
  struct TypeCase {
    // host is the caller's type code, bus and palette are what MapTypeMLtoUI yields for it, and
    // back is what MapTypeUItoML makes of that pair. back differs from host where the mapping
    // loses information.
    int host, bus, palette, back;
  };
  // Host 1 and 4 both store palette kind 3 and read back as 1.
  const TypeCase types[] = {{0, 3, 0, 0}, {1, 4, 3, 1}, {2, 4, 2, 2}, {3, 4, 1, 3}, {4, 4, 3, 1},
                            {5, 2, 0, 5}, {6, 0, 0, 6}, {7, 1, 0, 7}, {8, 3, 0, 0}, {-1, 3, 0, 0}};
  // Hosts 1 to 4 all become bus type 4 and are told apart only by the palette kind: 3 gives (4,
  // 1), which reads back as 3. Codes outside the known range, 8 and -1, fall back to bus type 3
  // and read back as 0.
  for (const TypeCase& c : types) {
    // Starts at a value that no case expects, so a conversion that leaves the palette unwritten
    // fails the check.
    int palette = -1;
    EXPECT_EQ(MapTypeMLtoUI(c.host, &palette), c.bus) << c.host;
    EXPECT_EQ(palette, c.palette) << c.host;
    EXPECT_EQ(MapTypeUItoML(c.bus, c.palette), c.back) << c.host;
  }
  // Palette kind 0 with type 4 is not produced by any case above; it still has to map to a usable
  // host type, here 2.
  EXPECT_EQ(MapTypeUItoML(4, 0), 2);
  EXPECT_EQ(MapTypeUItoML(9, 0), 0);
  // Channels outside 1 to 5 collapse to 0 instead of passing through or raising; those inside the
  // range are unchanged.
  for (int ch : {-1, 0, 6, 99}) EXPECT_EQ(MapChannelToML(ch), 0);
  for (int ch = 1; ch <= 5; ++ch) EXPECT_EQ(MapMLtoChannel(ch), ch);
  // Only 1, 2 and 3 are known bus states. Everything else tried, including 0 and negative values,
  // becomes 5, and 4 is the host code for bus state 3, so bus 4 must not pass through as 4.
  const std::pair<int, int> network[] = {{1, 1}, {2, 2}, {3, 4}, {0, 5}, {4, 5}, {-1, 5}};
  for (auto [bus, host] : network) EXPECT_EQ(MapNetworkToML(bus), host) << bus;
}

// The access column of the tag table: which accessor serves which tag, in
// which direction ("g" get only, "p" put only).
const std::map<LONG, std::set<std::string>>& accessTable() {
  // Built once on first use, then shared. The family is E for enable, L long, D double, R
  // rectangle, S string, X sized structure, G data and A availability; a leading D in DE, DL and
  // DD marks the default accessors. No suffix means both directions.
  static const std::map<LONG, std::set<std::string>> t = [] {
    std::map<LONG, std::set<std::string>> m;
    // Adds to what a tag already has, so a tag may appear in several rows: 41 collects E and DE
    // from one row and A from another.
    auto add = [&](std::initializer_list<LONG> tags, std::initializer_list<const char*> access) {
      for (LONG tag : tags)
        for (const char* a : access) m[tag].insert(a);
    };
    add({1, 3, 4, 5, 7, 8, 9, 10, 25, 34, 35, 36, 37, 38, 39}, {"L", "DL"});
    add({2, 42, 60, 61, 62, 71, 74, 75, 77, 78, 80, 81, 93, 97, 101, 104}, {"Lg"});
    add({6, 11, 18}, {"D", "DD"});
    add({12, 13, 22, 51}, {"D"});
    add({14, 15}, {"DE"});
    add({16, 49, 50}, {"R"});
    add({17, 86, 88}, {"Rg"});
    add({19, 20, 47, 48, 52, 53, 54, 58, 63, 66, 67, 69, 76, 82, 85, 87}, {"L"});
    add({21}, {"Lp"});
    add({23}, {"Dp"});
    add({24}, {"Dg"});
    add({26, 28, 29, 30, 31, 32, 33, 41, 43, 44, 45, 46}, {"E", "DE"});
    // Tag 27 is served both as an enable and as a double, each with its default form; 40 in the
    // next row pairs enable with long in the same way.
    add({27}, {"E", "DE", "D", "DD"});
    add({40}, {"E", "DE", "L", "DL"});
    add({41, 45, 46, 79, 83, 84}, {"A"});
    add({55, 56, 57, 59, 64, 65, 102, 103}, {"E"});
    add({68, 70}, {"S"});
    add({72, 73}, {"Sg"});
    add({89}, {"X"});
    add({100}, {"Xp"});
    // 98 belongs here even though PropertyValid is false for it: the data accessor serves it all
    // the same.
    add({94, 95, 96, 98, 99}, {"Gg"});
    return m;
  }();
  return t;
}

// Looks for the bare family first, then for the family with the direction's suffix. Tag 23 holds
// only "Dp", so it serves a double put but not a double get. A tag without a row, such as 90,
// serves nothing.
bool serves(LONG tag, const std::string& family, bool put) {
  auto it = accessTable().find(tag);
  if (it == accessTable().end()) return false;
  const auto& a = it->second;
  return a.count(family) || a.count(family + (put ? "p" : "g"));
}

TEST_F(PropertiesTest, EveryTagEveryAccessorEveryDirection) {
  // The histogram messages need a published buffer here; without one GetPropData raises 22 and a
  // served tag would look refused.
  std::vector<unsigned char> histogram(kHistogramBytes, 0x5A);
  for (COLLAB_MSG m : {CM_HISTOGRAM_DATA_RED, CM_HISTOGRAM_DATA_GREEN, CM_HISTOGRAM_DATA_BLUE, CM_HISTOGRAM_DATA_BW})
    bus->setPointer(m, kImage, histogram.data());
  wchar_t text[] = L"name";
  const double pair[2] = {0.25, 0.5};
  const unsigned char location[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<unsigned char> buffer(kHistogramBytes);

  // One row per call form. Rows may share a family, as the plain and Ex string calls do, and are
  // then held to the same expectation.
  struct Accessor {
    const char* family;
    bool put;
    std::function<void(CIVarnixExpress&, LONG)> call;
  };
  // A well-formed rectangle, since the put checks its values and a bad one would raise 22 in place
  // of the expected 0.
  const sRect rect{10, 10, 20, 20, 300};
  const std::vector<Accessor> accessors = {
      {"E", false, [](CIVarnixExpress& f, LONG t) { f.GetPropEnable(t); }},
      {"E", true, [](CIVarnixExpress& f, LONG t) { f.PutPropEnable(t, 1); }},
      {"DE", false, [](CIVarnixExpress& f, LONG t) { f.GetPropDefaultEnable(t); }},
      {"DE", true, [](CIVarnixExpress& f, LONG t) { f.PutPropDefaultEnable(t, 1); }},
      {"L", false, [](CIVarnixExpress& f, LONG t) { f.GetPropLong(t); }},
      {"L", true, [](CIVarnixExpress& f, LONG t) { f.PutPropLong(t, 1); }},
      {"DL", false, [](CIVarnixExpress& f, LONG t) { f.GetPropDefaultLong(t); }},
      {"DL", true, [](CIVarnixExpress& f, LONG t) { f.PutPropDefaultLong(t, 1); }},
      {"D", false, [](CIVarnixExpress& f, LONG t) { f.GetPropDouble(t); }},
      {"D", true, [](CIVarnixExpress& f, LONG t) { f.PutPropDouble(t, 1.0); }},
      {"DD", false, [](CIVarnixExpress& f, LONG t) { f.GetPropDefaultDouble(t); }},
      {"DD", true, [](CIVarnixExpress& f, LONG t) { f.PutPropDefaultDouble(t, 1.0); }},
      {"R", false, [](CIVarnixExpress& f, LONG t) { f.GetPropRect(t); }},
      {"R", true, [&](CIVarnixExpress& f, LONG t) { f.PutPropRect(t, rect); }},
      {"S", false, [](CIVarnixExpress& f, LONG t) {
         wchar_t* out = nullptr;
         f.GetPropStr(t, &out);
       }},
      {"S", false, [](CIVarnixExpress& f, LONG t) { f.GetPropStrEx(t); }},
      {"S", true, [&](CIVarnixExpress& f, LONG t) { f.PutPropStr(t, text); }},
      {"S", true, [&](CIVarnixExpress& f, LONG t) { f.PutPropStrEx(t, text); }},
      {"X", false, [](CIVarnixExpress& f, LONG t) {
         LONG size = 0;
         f.GetPropStructEx(t, &size);
       }},
      {"X", true, [&](CIVarnixExpress& f, LONG t) {
         // Each structure has its own exact size: the pixel location raises 22 for anything but 8
         // bytes, while the hue pair wants 16 and quietly ignores another size.
         if (t == tPixelLocation) f.PutPropStructEx(t, 8, location);
         else f.PutPropStructEx(t, 16, pair);
       }},
      {"G", false, [&](CIVarnixExpress& f, LONG t) {
         // The pixel read accepts one exact size, the histograms need at least kHistogramBytes, so
         // the size has to follow the tag.
         f.GetPropData(t, t == tPixel ? kPixelColorBytes : kHistogramBytes, buffer.data());
       }},
      {"A", false, [](CIVarnixExpress& f, LONG t) { f.PropertyAvailable(t); }},
      // No accessor serves plain structures.
      {"none", true, [](CIVarnixExpress& f, LONG t) { f.PutPropStruct(t, 0, nullptr); }},
  };
  for (LONG tag = 0; tag <= 106; ++tag) {
    for (const Accessor& a : accessors) {
      // Serving is asked before validity. A valid tag on the wrong accessor gives 50, an invalid
      // one 49. Tag 98 shows why the order counts: GetPropData expects 0 there, while the other
      // accessors expect 49 because the tag is not valid.
      const int expected = serves(tag, a.family, a.put) ? 0 : PropertyValid(tag) ? 50 : 49;
      EXPECT_EQ(codeOf([&] { a.call(*facade, tag); }), expected)
          << "tag " << tag << " " << a.family << (a.put ? " put" : " get");
    }
    // Never raises, never writes.
    LONG size = 123;
    // Points at a known non-null address, so a write to either output parameter would show in the
    // two checks below.
    void* data = &size;
    EXPECT_EQ(codeOf([&] { facade->GetPropStruct(tag, &size, &data); }), 0);
    EXPECT_EQ(size, 123);
    EXPECT_EQ(data, &size);
  }
}

TEST_F(PropertiesTest, LongAndEnableConversions) {
  // Image type: the palette kind goes to the image, the type comes back in host codes.
  facade->PutPropLong(tImageType, 3);
  // Bus type 4 alone could mean host 1, 2, 3 or 4; the palette kind stored beside it lets the read
  // return 3.
  EXPECT_EQ(bus->value(CM_IMAGE_TYPE, kImage), 4);
  EXPECT_EQ(bus->value(CM_PALETTE_TYPE, kImage), 1);
  EXPECT_EQ(facade->GetPropLong(tImageType), 3);
  facade->PutPropLong(tImageType, 4);
  EXPECT_EQ(bus->value(CM_PALETTE_TYPE, kImage), 3);
  EXPECT_EQ(facade->GetPropLong(tImageType), 1);
  facade->PutPropLong(tImageType, 7);
  EXPECT_EQ(bus->value(CM_IMAGE_TYPE, kImage), 1);
  EXPECT_EQ(facade->GetPropLong(tImageType), 7);
  // The default type stores its palette engine-wide but reads the image's.
  facade->PutPropDefaultLong(tImageType, 2);
  EXPECT_EQ(bus->value(CM_DEFAULT_IMAGE_TYPE, BusStore::kPlain), 4);
  EXPECT_EQ(bus->value(CM_DEFAULT_PALETTE_TYPE, BusStore::kPlain), 2);
  // Now the two palettes differ, 2 engine-wide and 1 for the image. The default read gives 3, from
  // (4, 1), and not the 2 that was put, so this pair does not round-trip unless both palettes
  // agree.
  bus->set(CM_PALETTE_TYPE, kImage, 1);
  EXPECT_EQ(facade->GetPropDefaultLong(tImageType), 3);

  // Threshold × 128, read back shifted.
  facade->PutPropLong(tBlackWhiteThreshold, 200);
  // 200 × 128 = 25600.
  EXPECT_EQ(bus->value(CM_BLACK_WHITE_THRESHOLD, kImage), 25600);
  // 25600 + 127, the largest bus value that still shifts down to 200; 25728 would read as 201. The
  // read truncates and does not round.
  bus->set(CM_BLACK_WHITE_THRESHOLD, kImage, 25727);
  EXPECT_EQ(facade->GetPropLong(tBlackWhiteThreshold), 200);
  facade->PutPropDefaultLong(tBlackWhiteThreshold, 100);
  EXPECT_EQ(bus->value(CM_DEFAULT_BLACK_WHITE_THRESHOLD, BusStore::kPlain), 12800);
  EXPECT_EQ(facade->GetPropDefaultLong(tBlackWhiteThreshold), 100);

  // Scan channel.
  facade->PutPropLong(tBlackWhiteScanChannel, 6);
  EXPECT_EQ(bus->value(CM_BLACK_WHITE_SCAN_CHANNEL, kImage), 0);
  facade->PutPropLong(tBlackWhiteScanChannel, 5);
  EXPECT_EQ(bus->value(CM_BLACK_WHITE_SCAN_CHANNEL, kImage), 5);
  // Set on the bus directly, because a put would already have turned 9 into 0; this way the
  // conversion on the read side is what gets tested.
  bus->set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, BusStore::kPlain, 9);
  EXPECT_EQ(facade->GetPropDefaultLong(tBlackWhiteScanChannel), 0);

  // Network: read converted, mode put unchanged.
  bus->set(CM_NETWORK_STATE, BusStore::kPlain, 3);
  EXPECT_EQ(facade->GetPropLong(tNetworkState), 4);
  // The put stores 3 as given, but the read runs it through the network mapping and returns 4.
  // Writing back a value that was read therefore changes the setting.
  facade->PutPropLong(tNetworkMode, 3);
  EXPECT_EQ(bus->value(CM_NETWORK_MODE, BusStore::kPlain), 3);
  EXPECT_EQ(facade->GetPropLong(tNetworkMode), 4);

  // Per image and engine-wide messages; engine fields; constants.
  facade->PutPropLong(tBrightness, -12);
  EXPECT_EQ(bus->value(CM_BRIGHTNESS, kImage), -12);
  // Proves that the put went to the image alone and did not also reach the engine-wide slot.
  EXPECT_EQ(bus->value(CM_BRIGHTNESS, BusStore::kPlain), 0);
  facade->PutPropLong(tRenderMode, 2);
  EXPECT_EQ(bus->value(CM_RENDER_MODE, BusStore::kPlain), 2);
  // 2 is the value before any put. Quality is held by the engine and not by BusStore, so nothing
  // in the fixture has supplied it.
  EXPECT_EQ(facade->GetPropLong(tJPEGQuality), 2);
  facade->PutPropLong(tJPEGQuality, 9);
  EXPECT_EQ(engine->CoGetValue(CM_JPEG_QUALITY), 9);
  facade->PutPropLong(tFinalDestination, 1);
  facade->PutPropLong(tFinalDC, 44);
  EXPECT_EQ(facade->GetPropLong(tFinalDestination), 1);
  EXPECT_EQ(facade->GetPropLong(tFinalDC), 44);
  EXPECT_EQ(facade->GetPropLong(tMinResolution), 12);
  EXPECT_EQ(facade->GetPropLong(tMaxResolution), 9600);
  EXPECT_EQ(facade->GetPropLong(tActivity), 0);
  bus->set(CM_SCANBED_ID, kImage, 3);
  EXPECT_EQ(facade->GetPropLong(tScanbedID), 3);

  // Enables: any non-zero reads as 1; fields served on the bus.
  for (auto [held, read] : {std::pair<CoValue, int>{5, 1}, {-1, 1}, {0, 0}, {256, 1}}) {
    bus->set(CM_AUTO_EXPOSE_ENABLE, kImage, held);
    EXPECT_EQ(facade->GetPropEnable(tAutoExpose), read) << held;
  }
  facade->PutPropEnable(tJPEGProgressive, 1);
  EXPECT_EQ(engine->CoGetValue(CM_JPEG_PROGRESSIVE), 1);
  EXPECT_EQ(facade->GetPropEnable(tJPEGProgressive), 1);
  facade->PutPropEnable(tAutoStraighten, 0);
  EXPECT_EQ(bus->value(CM_AUTO_STRAIGHTEN_ENABLE, BusStore::kPlain), 0);
  // Put through one tag and read through the other: both defaults share the engine-wide
  // CM_HISTOGRAM_ENABLE, so changing one changes the other.
  facade->PutPropDefaultEnable(tHistogramDataBW, 1);
  EXPECT_EQ(bus->value(CM_HISTOGRAM_ENABLE, BusStore::kPlain), 1);
  EXPECT_EQ(facade->GetPropDefaultEnable(tHistogramData), 1);

  // Availability: the low byte of the engine-wide message.
  bus->set(CM_ADF_AVAILABLE, BusStore::kPlain, 0x101);
  EXPECT_EQ(facade->PropertyAvailable(tADF), 1);
  bus->set(CM_ADF_AVAILABLE, BusStore::kPlain, 0x100);
  EXPECT_EQ(facade->PropertyAvailable(tADF), 0);
}

// Of the puts tried, only the plain long and double ones send CM_IDLE_TICK, once per call. The
// enable put, the default puts and the read send none.
TEST_F(PropertiesTest, IdleTickOnlyAfterLongAndDoublePuts) {
  struct Case {
    const char* what;
    std::function<void()> call;
    int ticks;
  };
  const std::vector<Case> cases = {
      {"PutPropLong", [&] { facade->PutPropLong(tHighlight, 200); }, 1},
      {"PutPropDouble", [&] { facade->PutPropDouble(tGamma, 1.8); }, 1},
      {"PutPropEnable", [&] { facade->PutPropEnable(tAutoExpose, 1); }, 0},
      {"PutPropDefaultLong", [&] { facade->PutPropDefaultLong(tHighlight, 200); }, 0},
      {"PutPropDefaultDouble", [&] { facade->PutPropDefaultDouble(tGamma, 1.8); }, 0},
      {"GetPropLong", [&] { facade->GetPropLong(tHighlight); }, 0},
  };
  for (const Case& c : cases) {
    // Reset for each case, so the count belongs to a single call and the order of the rows does
    // not matter.
    bus->idleTicks = 0;
    c.call();
    EXPECT_EQ(bus->idleTicks, c.ticks) << c.what;
  }
}

TEST_F(PropertiesTest, DoubleConversionsAndChecks) {
  facade->PutPropDouble(tSmallAngleRotation, 1.5);
  // The angle changes sign on its way to the bus: 1.5 is stored as -98304, which is -1.5 × 65536.
  // Both tags that read this message turn the sign back.
  EXPECT_EQ(bus->value(CM_SMALL_ANGLE_ROTATION, kImage), DoubleToFix(-1.5));
  EXPECT_DOUBLE_EQ(facade->GetPropDouble(tSkewAngle), 1.5);
  EXPECT_DOUBLE_EQ(facade->GetPropDouble(tSmallAngleRotation), 1.5);
  facade->PutPropDouble(tSmallAngleDelta, 0.5);
  // The delta keeps its sign, unlike the rotation itself: 0.5 is stored as 32768.
  EXPECT_EQ(bus->value(CM_SMALL_ANGLE_DELTA, kImage), DoubleToFix(0.5));
  facade->PutPropDouble(tBorderSize, 0.25);
  EXPECT_EQ(bus->value(CM_REFERENCE_MARGIN, BusStore::kPlain), DoubleToFix(0.25));
  facade->PutPropDefaultDouble(tRetinex, 2.0);
  EXPECT_DOUBLE_EQ(facade->GetPropDefaultDouble(tRetinex), 2.0);

  // The hue follows the source: transparency hue for source 2 only.
  for (CoValue source : {1, 2, 4}) {
    bus->set(CM_SCAN_SOURCE_SELECTION, BusStore::kPlain, source);
    const COLLAB_MSG x = source == 2 ? CM_TRANSPARENCY_HUE_X : CM_HUE_X;
    const COLLAB_MSG y = source == 2 ? CM_TRANSPARENCY_HUE_Y : CM_HUE_Y;
    bus->puts.clear();
    facade->PutPropDouble(tHueX, 0.125);
    facade->PutPropDouble(tHueY, -0.25);
    EXPECT_EQ(bus->putsOf(x), 1) << source;
    EXPECT_EQ(bus->putsOf(y), 1) << source;
    // Together with the two counts above this shows that the other hue pair was not touched.
    EXPECT_EQ(bus->puts.size(), 2u) << source;
    bus->setFix(x, kImage, 0.75);
    EXPECT_DOUBLE_EQ(facade->GetPropDouble(tHueX), 0.75) << source;
  }

  // A value 16.16 cannot hold is refused, and nothing is put.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    bus->puts.clear();
    EXPECT_EQ(codeOf([&] { facade->PutPropDouble(tGamma, bad); }), 22);
    EXPECT_EQ(codeOf([&] { facade->PutPropDefaultDouble(tGamma, bad); }), 22);
    EXPECT_TRUE(bus->puts.empty());
  }
}

TEST_F(PropertiesTest, Rectangles) {
  // The image rectangle: put for the image and lifted again; read at 300 dpi.
  bus->set(CM_GEOMETRY_SCHEDULED, kImage, 1);
  // Given at 600 dpi and read back at 300, so each number halves: centre (600, 400) becomes (300,
  // 200), size 300 × 200 becomes 150 × 100.
  facade->PutPropRect(tImageRect, sRect{600, 400, 300, 200, 600});
  EXPECT_EQ(bus->value(CM_GEOMETRY_SCHEDULED, kImage), 0);
  ASSERT_NE(bus->value(CM_IMAGE_RECT, kImage), 0);
  const sRect back = facade->GetPropRect(tImageRect);
  EXPECT_NEAR(back.cx, 300, 1e-6);
  EXPECT_NEAR(back.cy, 200, 1e-6);
  EXPECT_NEAR(back.width, 150, 1e-6);
  EXPECT_NEAR(back.height, 100, 1e-6);
  EXPECT_DOUBLE_EQ(back.resolution, 300);

  // Bad rectangles change nothing.
  const double nan = std::nan("");
  // One fault per row: NaN centre, zero resolution, negative resolution, infinite width, NaN
  // resolution. All three writable rectangles must refuse each with 22.
  const sRect bad[] = {{nan, 0, 10, 10, 300}, {0, 0, 10, 10, 0}, {0, 0, 10, 10, -300},
                       {0, 0, std::numeric_limits<double>::infinity(), 10, 300}, {0, 0, 10, 10, nan}};
  for (const sRect& r : bad) {
    bus->puts.clear();
    for (LONG tag : {tImageRect, tRenderRect, tThumbnailRect})
      EXPECT_EQ(codeOf([&] { facade->PutPropRect(tag, r); }), 22) << tag;
    EXPECT_TRUE(bus->puts.empty());
  }
  // The window has limits of its own: a negative width is refused, and so is 1e12, which does not
  // fit the 32-bit integers the window is stored in.
  EXPECT_EQ(codeOf([&] { facade->PutPropRect(tRenderRect, sRect{0, 0, -5, 10, 300}); }), 22);
  EXPECT_EQ(codeOf([&] { facade->PutPropRect(tRenderRect, sRect{0, 0, 1e12, 10, 300}); }), 22);

  // Render window: only the size, truncated.
  facade->PutPropRect(tRenderRect, sRect{77, 88, 640.9, 480.2, 72});
  EXPECT_EQ(bus->windowRect[0], 0);
  EXPECT_EQ(bus->windowRect[1], 0);
  EXPECT_EQ(bus->windowRect[2], 480);
  EXPECT_EQ(bus->windowRect[3], 640);
  const sRect window = facade->GetPropRect(tRenderRect);
  EXPECT_NEAR(window.width, 640, 1e-6);
  EXPECT_NEAR(window.height, 480, 1e-6);
  EXPECT_DOUBLE_EQ(window.resolution, 300);

  // No current image: the image rectangle cannot be read.
  bus->currentId = 0;
  EXPECT_EQ(codeOf([&] { facade->GetPropRect(tImageRect); }), 52);
  // Restored because the reads below look up messages under kImage.
  bus->currentId = kImage;

  // Unpublished rectangles read empty at 300 dpi.
  const sRect none = facade->GetPropRect(tReferenceRect);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.resolution, 300);
  // The final size keeps the resolution of the published rectangle: 600 stays 600 and the width
  // stays 1200, with no conversion to 300 dpi as for the image rectangle.
  TimRect final(0, 0, 1200, 600, 600.0);
  bus->setPointer(CM_FINAL_SIZE_RECT, kImage, &final);
  EXPECT_DOUBLE_EQ(facade->GetPropRect(tFinalSize).resolution, 600);
  EXPECT_NEAR(facade->GetPropRect(tFinalSize).width, 1200, 1e-6);
}

TEST_F(PropertiesTest, ExtentFollowsTheSource) {
  // All six extents differ, so a read from the wrong source or the wrong axis cannot match by
  // chance.
  for (auto [m, v] : std::initializer_list<std::pair<COLLAB_MSG, CoValue>>{
           {CM_MAX_X_EXTENT_PIX_FLATBED, 2550}, {CM_MAX_Y_EXTENT_PIX_FLATBED, 3508},
           {CM_MAX_X_EXTENT_PIX_XPA, 600}, {CM_MAX_Y_EXTENT_PIX_XPA, 900},
           {CM_MAX_X_EXTENT_PIX_ADF, 2500}, {CM_MAX_Y_EXTENT_PIX_ADF, 4200}})
    bus->set(m, BusStore::kPlain, v);
  struct Case {
    CoValue source;
    double w, h;
  };
  // Sources 1 and 32 use the flatbed extent, 2 and 4 the XPA one, 8 and 16 the ADF one. A source
  // outside these, 64 or 0, gives an empty extent and no exception.
  const Case cases[] = {{1, 2550, 3508}, {32, 2550, 3508}, {2, 600, 900}, {4, 600, 900},
                        {8, 2500, 4200}, {16, 2500, 4200}, {64, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    bus->set(CM_SCAN_SOURCE_SELECTION, BusStore::kPlain, c.source);
    const sRect r = facade->GetPropRect(tExtent);
    EXPECT_NEAR(r.width, c.w, 1e-6) << c.source;
    EXPECT_NEAR(r.height, c.h, 1e-6) << c.source;
    EXPECT_DOUBLE_EQ(r.resolution, 300) << c.source;
  }
  // A source turned a quarter: width and height change places.
  bus->set(CM_SCAN_SOURCE_SELECTION, BusStore::kPlain, 2);
  bus->set(CM_SOURCE_ORIENTATION, BusStore::kPlain, 1);
  const sRect turned = facade->GetPropRect(tExtent);
  EXPECT_NEAR(turned.width, 900, 1e-6);
  EXPECT_NEAR(turned.height, 600, 1e-6);
}

TEST_F(PropertiesTest, Strings) {
  // The file name reaches the bus whole and comes back as the wide name.
  const std::wstring name = L"/scans/Bild\u00e4\U0001F600.bmp";
  facade->PutPropStrEx(tFinalFileName, name.c_str());
  EXPECT_EQ(bus->fileName.name(), name);
  wchar_t* out = nullptr;
  facade->GetPropStr(tFinalFileName, &out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::wstring(out), name);
  EXPECT_EQ(std::wstring(facade->GetPropStrEx(tFinalFileName)), name);

  // A name the host's copy cannot hold is refused, never cut.
  const std::wstring longest(254, L'a');
  std::wstring tooLong(255, L'b');
  facade->PutPropStr(tFinalFileName, const_cast<wchar_t*>(longest.c_str()));
  EXPECT_EQ(bus->fileName.name(), longest);
  bus->puts.clear();
  EXPECT_EQ(codeOf([&] { facade->PutPropStr(tFinalFileName, tooLong.data()); }), 22);
  EXPECT_EQ(codeOf([&] { facade->PutPropStrEx(tFinalFileName, tooLong.c_str()); }), 22);
  EXPECT_EQ(codeOf([&] { facade->PutPropStrEx(tFinalFileName, nullptr); }), 22);
  EXPECT_TRUE(bus->puts.empty());
  // The refused puts left the earlier name in place, neither cleared nor shortened.
  EXPECT_EQ(bus->fileName.name(), longest);

  // The device name is the engine's own field; the read is the scanner model's.
  facade->PutPropStrEx(tDeviceName, L"Scanner One");
  const auto* field = reinterpret_cast<const CStringW*>(engine->CoGetValue(CM_ENGINE_DEVICE_NAME));
  EXPECT_EQ(std::wstring(field->GetString()), L"Scanner One");
  const std::wstring deviceTooLong(256, L'd');
  EXPECT_EQ(codeOf([&] { facade->PutPropStrEx(tDeviceName, deviceTooLong.c_str()); }), 22);
  EXPECT_EQ(std::wstring(field->GetString()), L"Scanner One");
  const wchar_t* held = L"Held by the model";
  bus->setPointer(CM_DEVICE_NAME, BusStore::kPlain, held);
  // Compares addresses, not text: the accessor hands out the publisher's pointer without copying
  // it, so the caller must neither free it nor keep it longer than the publisher does.
  EXPECT_EQ(facade->GetPropStrEx(tDeviceName), held);
  out = nullptr;
  facade->GetPropStr(tDeviceName, &out);
  EXPECT_EQ(out, held);

  // Firmware and model only through the Ex form.
  const wchar_t* firmware = L"1.02";
  const wchar_t* model = L"Model 9";
  bus->setPointer(CM_HW_FIRMWARE_VERSION, BusStore::kPlain, firmware);
  bus->setPointer(CM_HW_MODEL_STRING, BusStore::kPlain, model);
  EXPECT_EQ(facade->GetPropStrEx(tHWFirmwareVersion), firmware);
  EXPECT_EQ(facade->GetPropStrEx(tHWModelString), model);
  // GetPropStr accepts the model tag without raising but leaves the output alone; the sentinel
  // tells "not written" from "written as null".
  wchar_t sentinel[] = L"x";
  out = sentinel;
  facade->GetPropStr(tHWModelString, &out);
  EXPECT_EQ(out, sentinel);
}

TEST_F(PropertiesTest, HuePairAndPixelLocation) {
  const double pair[2] = {0.25, -0.5};
  for (CoValue source : {1, 2}) {
    bus->set(CM_SCAN_SOURCE_SELECTION, BusStore::kPlain, source);
    bus->puts.clear();
    facade->PutPropStructEx(tHueXY, 16, pair);
    ASSERT_EQ(bus->puts.size(), 1u);
    // The final X or Y of these messages picks the source, not the axis: source 2 puts the whole
    // pair under CM_HUE_XY_X, the other one under CM_HUE_XY_Y.
    EXPECT_EQ(bus->puts[0].m, source == 2 ? CM_HUE_XY_X : CM_HUE_XY_Y);
    EXPECT_EQ(bus->puts[0].index, kImage);
    EXPECT_EQ(bus->huePair[0], 0.25);
    EXPECT_EQ(bus->huePair[1], -0.5);
  }
  // The wrong size or no data change nothing.
  bus->puts.clear();
  // A bad size or null data is ignored without an exception here, while the pixel location below
  // raises 22 for the same mistakes.
  facade->PutPropStructEx(tHueXY, 8, pair);
  facade->PutPropStructEx(tHueXY, 16, nullptr);
  EXPECT_TRUE(bus->puts.empty());

  // Reading: null size gives (0, 0) at once; no pair published gives size 0.
  const auto* field = static_cast<const double*>(facade->GetPropStructEx(tHueXY, nullptr));
  EXPECT_EQ(field[0], 0.0);
  EXPECT_EQ(field[1], 0.0);
  bus->set(CM_SCAN_SOURCE_SELECTION, BusStore::kPlain, 4);
  // Clears the pair left by the put under source 1; source 4 reads the same message and would
  // otherwise find it.
  bus->set(CM_HUE_XY_Y, kImage, 0);
  // A value other than 0 and 16, so each size the accessor reports must have been written by it.
  LONG size = 99;
  field = static_cast<const double*>(facade->GetPropStructEx(tHueXY, &size));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(field[0], 0.0);
  const double published[2] = {0.125, 0.375};
  bus->setPointer(CM_HUE_XY_Y, kImage, published);
  field = static_cast<const double*>(facade->GetPropStructEx(tHueXY, &size));
  EXPECT_EQ(size, 16);
  EXPECT_EQ(field[0], 0.125);
  EXPECT_EQ(field[1], 0.375);

  // The pixel location takes 8 bytes exactly.
  const unsigned char location[16] = {9, 8, 7, 6, 5, 4, 3, 2};
  EXPECT_EQ(codeOf([&] { facade->PutPropStructEx(tPixelLocation, 16, location); }), 22);
  EXPECT_EQ(codeOf([&] { facade->PutPropStructEx(tPixelLocation, 8, nullptr); }), 22);
  facade->PutPropStructEx(tPixelLocation, 8, location);
  EXPECT_EQ(std::memcmp(bus->location, location, 8), 0);
  EXPECT_NE(bus->value(CM_PIXEL_LOCATION, kImage), 0);
}

TEST_F(PropertiesTest, HistogramAndPixelData) {
  struct Case {
    LONG tag;
    COLLAB_MSG m;
  };
  const Case cases[] = {{tHistogramDataRed, CM_HISTOGRAM_DATA_RED},
                        {tHistogramDataGreen, CM_HISTOGRAM_DATA_GREEN},
                        {tHistogramDataBlue, CM_HISTOGRAM_DATA_BLUE},
                        {tHistogramBWDataThreshold, CM_HISTOGRAM_DATA_BW}};
  // The four extra bytes are a guard: they must still hold 0xEE after a read that offers the
  // larger size.
  std::vector<unsigned char> buffer(kHistogramBytes + 4, 0xEE);
  for (const Case& c : cases) {
    // No histogram published for the image yet.
    EXPECT_EQ(codeOf([&] { facade->GetPropData(c.tag, kHistogramBytes, buffer.data()); }), 22) << c.tag;
    std::vector<unsigned char> histogram(kHistogramBytes);
    // The pattern is shifted by the tag, so the channels hold different bytes and a read of the
    // wrong one fails the comparison.
    for (std::size_t i = 0; i < histogram.size(); ++i) histogram[i] = static_cast<unsigned char>(i * 7 + c.tag);
    bus->setPointer(c.m, kImage, histogram.data());
    EXPECT_EQ(codeOf([&] { facade->GetPropData(c.tag, kHistogramBytes - 1, buffer.data()); }), 22) << c.tag;
    EXPECT_EQ(codeOf([&] { facade->GetPropData(c.tag, kHistogramBytes, nullptr); }), 22) << c.tag;
    // More room than needed is accepted, one byte less is refused, and exactly kHistogramBytes are
    // written either way.
    facade->GetPropData(c.tag, kHistogramBytes + 4, buffer.data());
    EXPECT_EQ(std::memcmp(buffer.data(), histogram.data(), kHistogramBytes), 0) << c.tag;
    EXPECT_EQ(buffer[kHistogramBytes], 0xEE) << c.tag;
    // The histogram vector dies at the end of this pass, so its pointer is withdrawn from the bus
    // first.
    bus->set(c.m, kImage, 0);
  }

  // Three values are the result; the fourth is a guard that must still be 4 at the end.
  std::uint32_t rgb[4] = {1, 2, 3, 4};
  // Unlike the histograms, a larger size is refused too: the pixel takes exactly 12 bytes, three
  // 32-bit values.
  EXPECT_EQ(codeOf([&] { facade->GetPropData(tPixel, 16, rgb); }), 22);
  EXPECT_EQ(codeOf([&] { facade->GetPropData(tPixel, 12, nullptr); }), 22);
  // No location: untouched.
  facade->GetPropData(tPixel, 12, rgb);
  EXPECT_EQ(rgb[0], 1u);
  // A location but no pixel record: untouched.
  const unsigned char location[8] = {1};
  facade->PutPropStructEx(tPixelLocation, 8, location);
  facade->GetPropData(tPixel, 12, rgb);
  EXPECT_EQ(rgb[0], 1u);
  // The location is read for the image it was put for.
  EXPECT_EQ(bus->value(CM_PIXEL_LOCATION, BusStore::kPlain), 0);
  Tpixel pixel{};
  // Differs from result[0], so the check for 65535 also shows that the values come from result and
  // not from source.
  pixel.source[0] = 1;
  pixel.result[0] = 65535;
  pixel.result[1] = 32768;
  pixel.result[2] = 7;
  bus->setPointer(CM_PIXEL_VALUE, kImage, &pixel);
  facade->GetPropData(tPixel, 12, rgb);
  EXPECT_EQ(rgb[0], 65535u);
  EXPECT_EQ(rgb[1], 32768u);
  EXPECT_EQ(rgb[2], 7u);
  EXPECT_EQ(rgb[3], 4u);
}

TEST_F(PropertiesTest, LogLines) {
  facade->PutPropLong(tHighlight, 200);
  // No gamma has been published, so the read gives 0 and the log shows 0.0000.
  facade->GetPropDouble(tGamma);
  facade->PutPropRect(tRenderRect, sRect{0, 0, 10, 20, 300});
  // The expected lines fix the columns: direction, accessor, tag number, the description padded to
  // 25 characters, then the value, with four decimals for this double and two for each rectangle
  // field.
  const std::string log = logOf("Interface");
  EXPECT_NE(log.find("PutProp  Long     3 tHighlight                   200"), std::string::npos) << log;
  EXPECT_NE(log.find("GetProp  Double   6 tGamma                         0.0000"), std::string::npos) << log;
  EXPECT_NE(log.find("PutProp  Rect    49 tRenderRect              (x)   0.00 (y)   0.00 (w)  10.00 (h)  20.00 (res) 300.00"),
            std::string::npos)
      << log;
}

}  // namespace

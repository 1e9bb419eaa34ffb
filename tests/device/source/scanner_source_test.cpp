/*
 * Checks TScannerModelKesta against a fake device held in memory, with the message bus as a second
 * channel beside the direct calls. Fixture fills the bus, installs the device factories and builds
 * the source; a typical test then runs initDriver(), connects stages or a sink, and drives init(),
 * getImage() and term(). Image lines flow from the fake through the source to the sink, while
 * hardware blocks are offered downstream to the software stages during init(). Source, stages and
 * sink share one dictionary, and the fake's counters and records show what reached the device.
 */
#include "device/source/TScannerModelKesta.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/imagetype/Timtyp.h"
#include "device/control/ScanControl.h"
#include "device/hwstages/HardwareStages.h"
#include "device/source/ScannerSource.h"
#include "tests/device/source/SourceFakeDevice.h"
#include "tests/support/SyntheticStages.h"

namespace {

using vxtest::SourceFakeDevice;

// A bus with the engine's settings, a fake device behind the factory, and a
// source made for it.
struct Fixture {
  // Declared first because values takes its address and the source uses it: members are destroyed
  // in reverse order, so the dictionary goes last.
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  SourceFakeDevice device;
  std::unique_ptr<TScannerModelKesta> source;

  // With open false the device factory hands back an empty pointer; the source can still be built,
  // and its openStatus() then tells of the failure.
  explicit Fixture(bool open = true) {
    for (COLLAB_MSG m : {CM_SCANNER_USE_XPA, CM_PHOT_NEG, CM_CANCEL_STATE, CM_ERROR_TRIPLET, CM_SHUTTING_DOWN,
                         CM_ACTIVITY_STATE, CM_SEQUENCE_RUNNING, CM_CURRENT_IMAGE_ID, CM_SCAN_DEEP_PIXEL,
                         CM_USER_INTERFACE_ENABLE, CM_PIPELINE_MODE, CM_DEFAULT_IMAGE_TYPE, CM_PREVIEW_KIND,
                         CM_PAGE_ANALYSIS_RESULT, CM_IMAGE_TYPE, CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL,
                         CM_BLACK_WHITE_SCAN_CHANNEL, CM_DEEP_PIXEL_ENABLE})
      values.set(m, 0);
    // These three messages are in the list above as well, so they have to be written after the
    // loop or they would fall back to 0.
    values.set(CM_USER_INTERFACE_ENABLE, 1);
    values.set(CM_IMAGE_TYPE, 3);
    values.set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 1);
    ScanSourceDevices d;
    d.getScanningDevice = [](wchar_t*, _SCAN_DEV_INFO* record) {
      // Zeroes the whole record first, so that the fields not filled in below read as 0 instead of
      // stack contents.
      std::memset(record, 0, sizeof *record);
      record->productId = 0x1205;
      std::wcscpy(record->modelNumber, L"L4850");
      std::wcscpy(record->name, L"ZQ Lumora 4850");
      record->ioType = 6;
      return 1;
    };
    SourceFakeDevice* dev = &device;
    // The fake belongs to the fixture: the source's share does not own it.
    d.openMacKesta = [dev, open](unsigned) {
      // The aliasing constructor pairs dev with an empty owner: the pointer tests as non-null, yet
      // dropping the last copy deletes nothing. The fixture must therefore outlive the source.
      return open ? std::shared_ptr<IKesta>(std::shared_ptr<IKesta>(), dev) : std::shared_ptr<IKesta>();
    };
    // Has to come before the source is built: NoDeviceGivesErrorThree reads the open failure from
    // openStatus() before it calls initDriver().
    SetScanSourceDevices(d);
    _SCAN_DEV_INFO record{};
    d.getScanningDevice(nullptr, &record);
    source = std::make_unique<TScannerModelKesta>(&dict, record, _GUID{});
  }
  ~Fixture() {
    // The source goes first, while the fake, the factories and the bus still exist, because its
    // destruction unsubscribes from the device and closes the driver. The bus tree is deleted
    // last.
    source.reset();
    ResetScanSourceDevices();
    dict.deleteTree(dict.root());
  }
};

TEST(TScannerModelKesta, DeliversTheScannersLinesAndCutsToTheRemainder) {
  Fixture f;
  ASSERT_EQ(f.source->initDriver(), 0);
  vxtest::CollectingSink sink(&f.dict);
  sink.connectInput(f.source.get());
  const vxtest::PullResult res = vxtest::pullChain(&sink, 10);
  EXPECT_EQ(res.initCode, 0);
  EXPECT_EQ(res.code, 0);
  EXPECT_EQ(res.termCode, 0);
  ASSERT_EQ(res.lines, f.device.height);
  // The fake's 25 lines asked for in tens give two full blocks and a remainder of 5.
  EXPECT_EQ(sink.blocks, (std::vector<int>{10, 10, 5}));
  const int bpr = f.source->getOutputMap()->m_bytesPerRow;
  // A row length of 0 would let the pixel loop below pass without comparing a byte.
  ASSERT_GT(bpr, 0);
  for (int y = 0; y < f.device.height; ++y)
    for (int i = 0; i < bpr; ++i) ASSERT_EQ(sink.rows[y][i], SourceFakeDevice::pixel(y, i)) << y << "," << i;
  // The first read asks in phase 2 and finalises the scan once.
  EXPECT_EQ(f.device.phases.front(), 2);
  // Phase 2 belongs to the first request; the later ones go out with phase 0.
  EXPECT_EQ(f.device.phases.back(), 0);
  EXPECT_EQ(f.device.count("finalScanInit"), 1);
  EXPECT_EQ(f.device.count("scanTerm"), 1);
  EXPECT_EQ(f.source->linesDelivered(), 0);  // reset by term
  EXPECT_NE(f.device.sink, nullptr);          // device events subscribed

  // At the end of the image a request gives 0 lines without asking the device.
  ASSERT_EQ(sink.init(), 0);
  // term() put the line count back to 0, so after this second init() the image can be read again
  // from its first line.
  Tbuffer buffer(f.source->getOutputMap());
  ASSERT_TRUE(buffer.resize(30));
  // The line count is both request and answer: 30 are asked for, the image has 25, and getImage()
  // returns 0 with lines cut to 25.
  int lines = 30;
  ASSERT_EQ(f.source->getImage(&lines, &buffer), 0);
  EXPECT_EQ(lines, 25);
  // Taken after the read that reached the end of the image, so a difference could come only from
  // the next request.
  const int before = f.device.count("scan2");
  lines = 5;
  EXPECT_EQ(f.source->getImage(&lines, &buffer), 0);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(f.device.count("scan2"), before);
  sink.term();
}

// A software stage that records the blocks offered to it and answers from a
// table by block kind.
class RecordingStage : public TransformSW {
 public:
  // The log is borrowed and must outlive the stage. Two stages write to the same one, which makes
  // the order of offers across stages visible.
  RecordingStage(cCollaborationDictionary* dict, const char* name, std::vector<std::string>* log)
      : TransformSW(dict), m_log(log) {
    WhoAmI(name);
  }
  // A kind missing from the table is answered with 2, which sends the block on to the next stage.
  // An answer of 1 ends the walk for that block, and 3 ends it for the blocks after it too.
  int delegateToHW(TscanControl* c) override {
    const char* kind = dynamic_cast<TgeomControl*>(c)     ? "geom"
                       : dynamic_cast<TmatrixControl*>(c) ? "matrix"
                       : dynamic_cast<TimtypControl*>(c)  ? "imtyp"
                       : dynamic_cast<TlutControl*>(c)    ? "lut"
                                                          : "other";
    m_log->push_back(std::string(m_name) + ":" + kind);
    auto it = answers.find(kind);
    return it == answers.end() ? 2 : it->second;
  }
  // Read afresh at each offer, so a test can change an answer between two init() calls.
  std::map<std::string, int> answers;

 private:
  std::vector<std::string>* m_log;
};

TEST(TScannerModelKesta, FoldingWalkOffersEachBlockDownstream) {
  Fixture f;
  f.values.set(CM_GAMMA_ENTRIES_PER_CHANNEL, 0);
  ASSERT_EQ(f.source->initDriver(), 0);
  std::vector<std::string> log;
  RecordingStage a(&f.dict, "A", &log), b(&f.dict, "B", &log);
  // The chain is source, A, B. The walk starts at the stage next to the source, so A sees a block
  // before B does.
  a.connectInput(f.source.get());
  b.connectInput(&a);
  a.answers["geom"] = 1;  // stops at A
  // Traced through: A takes the geometry block with 1, so B never sees it; A passes the image-type
  // block with 2 and B takes it; the LUT block gets 2 from both.
  b.answers["imtyp"] = 1;
  ASSERT_EQ(b.init(), 0);
  // The matrix stage offers no block (no scanner matrix); the LUT block goes
  // past both stages.
  EXPECT_EQ(log, (std::vector<std::string>{"A:geom", "A:imtyp", "B:imtyp", "A:lut", "B:lut"}));
  b.term();

  // Stop-all ends the walk; the stages behind still make their blocks.
  log.clear();
  // Answers 1 and 3 both keep the geometry block from B, but 3 also keeps the image-type and LUT
  // blocks from being offered. The log was cleared so that it holds this init() alone.
  a.answers["geom"] = 3;
  ASSERT_EQ(b.init(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A:geom"}));
  EXPECT_FALSE(f.device.imtyps.empty());
  b.term();
}

TEST(TScannerModelKesta, ImageTypeFoldedIntoTheScannerSwitchesGreyToTheDevice) {
  Fixture f;
  f.values.set(CM_IMAGE_TYPE, 2);  // grey
  ASSERT_EQ(f.source->initDriver(), 0);
  Timtyp imtyp(&f.dict, 0);
  imtyp.connectInput(f.source.get());
  vxtest::CollectingSink sink(&f.dict);
  sink.connectInput(&imtyp);
  imtyp.setDefaults(IM_TASK_CAPTURE);
  // The fake has to serve one byte per pixel to match the grey type, and must be told before the
  // pull starts.
  f.device.bytesPerPixel = 1;
  const vxtest::PullResult res = vxtest::pullChain(&sink, 8);
  EXPECT_EQ(res.code, 0);
  // The grey type went into the image-type block and so to the device.
  EXPECT_EQ(f.source->imageTypeStage()->m_control.m_imageType, 12);
  // Stops the test here if nothing was recorded, since back() on an empty vector is undefined.
  ASSERT_FALSE(f.device.imtyps.empty());
  EXPECT_EQ(f.device.imtyps.back().colorChannel, 5);
  EXPECT_EQ(f.device.imtyps.back().bitsPerChannel, 8);
  EXPECT_EQ(res.lines, f.device.height);
}

// Five hundred strips of two lines: progress goes out once per whole
// percent of the lines, from 0 to 100, not once per strip.
TEST(TScannerModelKesta, StripProgressIsPostedOncePerPercent) {
  Fixture f;
  f.device.height = 1000;
  ASSERT_EQ(f.source->initDriver(), 0);
  f.values.listen(CM_THERMOMETER_UPDATE);
  vxtest::CollectingSink sink(&f.dict);
  sink.connectInput(f.source.get());
  const vxtest::PullResult res = vxtest::pullChain(&sink, 2);
  EXPECT_EQ(res.code, 0);
  EXPECT_EQ(res.lines, 1000);
  // With 1000 lines one percent is 10 lines, or five strips of two. Counting both 0 and 100 gives
  // 101 posts for 500 strips.
  EXPECT_EQ(f.values.received(CM_THERMOMETER_UPDATE), 101);
}

TEST(TScannerModelKesta, WaitsForDataWithProgressAndCancels) {
  {
    Fixture f;
    f.device.waitsBeforeData = 3;
    f.device.waitsLeft = 3;
    ASSERT_EQ(f.source->initDriver(), 0);
    f.values.listen(CM_THERMOMETER_UPDATE);
    f.values.listen(CM_MESSAGE_CALLBACK);
    f.values.listen(CM_SCANNER_PROGRESS_PERCENT);
    vxtest::CollectingSink sink(&f.dict);
    sink.connectInput(f.source.get());
    ASSERT_EQ(sink.init(), 0);
    Tbuffer buffer(f.source->getOutputMap());
    ASSERT_TRUE(buffer.resize(10));
    int lines = 10;
    ASSERT_EQ(f.source->getImage(&lines, &buffer), 0);
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(f.values.received(CM_THERMOMETER_UPDATE), 4);  // three waits and the data
    EXPECT_EQ(f.values.received(CM_SCANNER_PROGRESS_PERCENT), 4);
    // The message goes out once for the whole wait, although the percentage is posted at each of
    // the four polls.
    EXPECT_EQ(f.values.received(CM_MESSAGE_CALLBACK), 1);
    // One getImage() call made four requests: the first in phase 2 met a wait, two more waits
    // followed in phase 0, and the fourth brought the data.
    EXPECT_EQ(f.device.phases, (std::vector<SHORT>{2, 0, 0, 0}));
    sink.term();
  }
  // The cancel must end the read whether or not the device supports events; what differs is
  // whether the device is told.
  for (LONG supported : {1, 0}) {
    Fixture f;
    f.device.eventsSupported = supported;
    // Far more waits than the test allows, so the read can end only through the cancel raised in
    // onWait.
    f.device.waitsBeforeData = 1000;
    f.device.waitsLeft = 1000;
    int waits = 0;
    f.device.onWait = [&] {
      // Raised during the second wait. The count staying at 2 shows that the source looks at the
      // cancel state before it waits again.
      if (++waits == 2) f.values.set(CM_CANCEL_STATE, 1);
    };
    ASSERT_EQ(f.source->initDriver(), 0);
    vxtest::CollectingSink sink(&f.dict);
    sink.connectInput(f.source.get());
    ASSERT_EQ(sink.init(), 0);
    Tbuffer buffer(f.source->getOutputMap());
    ASSERT_TRUE(buffer.resize(10));
    int lines = 10;
    EXPECT_EQ(f.source->getImage(&lines, &buffer), 1);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(waits, 2);
    // cancelScan goes to the device only when it reports event support; without it the source
    // simply stops asking.
    EXPECT_EQ(f.device.count("cancelScan"), supported ? 1 : 0);
    f.values.set(CM_CANCEL_STATE, 0);
    sink.term();
  }
}

TEST(TScannerModelKesta, DeviceCancelAndMappedErrors) {
  Fixture f;
  ASSERT_EQ(f.source->initDriver(), 0);
  vxtest::CollectingSink sink(&f.dict);
  sink.connectInput(f.source.get());
  ASSERT_EQ(sink.init(), 0);
  f.device.scanResult = KESTA_E_CANCEL_PRESSED;
  // The cast is needed because 0x80040009 does not fit a signed 32-bit integer, and braces reject
  // a narrowing constant. The 77 comes back below as the device triplet's Error.
  f.device.errorInfo = _TAVRO_ERROR_INFO{1, static_cast<int32_t>(0x80040009u), 77};
  Tbuffer buffer(f.source->getOutputMap());
  ASSERT_TRUE(buffer.resize(4));
  int lines = 4;
  EXPECT_EQ(f.source->getImage(&lines, &buffer), 1);
  // A cancel that comes from the device is written to the bus as 3, which tells it apart from the
  // 1 the tests write for a software cancel.
  EXPECT_EQ(f.values.writes(CM_CANCEL_STATE), (std::vector<CoValue>{3}));
  // Two triplets: the device's own report, then the mapped one.
  const auto& triplets = f.values.writes(CM_ERROR_TRIPLET);
  ASSERT_EQ(triplets.size(), 2u);
  // The recorded bus value is the triplet's address cast to CoValue. Both objects must still be
  // alive here, and the second report must not reuse the storage of the first.
  auto* device = reinterpret_cast<const CErrorTriplet*>(triplets[0]);
  auto* mapped = reinterpret_cast<const CErrorTriplet*>(triplets[1]);
  EXPECT_EQ(device->ID, 0);
  EXPECT_EQ(device->Error, 77);
  EXPECT_EQ(device->HResult, 0x80040009u);
  EXPECT_EQ(mapped->ID, 2);
  EXPECT_EQ(mapped->Error, 1);
  EXPECT_EQ(mapped->HResult, 0x80040009u);
  sink.term();

  // Withdraws the device's own report, so the table below tests the result codes by themselves.
  f.device.errorInfo.bInitialized = 0;
  struct Case {
    uint32_t hr;
    short code;
  } cases[] = {{0x80000001u, 23}, {0x80000002u, 2},  {0x80040001u, 22}, {0x80040003u, 3},  {0x80040008u, 7},
               {0x8004000Au, 12}, {0x8004000Fu, 27}, {0x8004001Bu, 57}, {0x8004001Cu, 68}, {0x80040028u, 62},
               {0x80040034u, 7},  {0x80040035u, 69}, {0x8004000Cu, 25}, {0x80001234u, 25}};
  // Different results may share a code: 0x80040008 and 0x80040034 both give 7, and 0x8004000C and
  // 0x80001234 both give 25. The cast to LONG keeps the bit pattern.
  for (const Case& c : cases) EXPECT_EQ(f.source->mapError(static_cast<LONG>(c.hr)), c.code) << std::hex << c.hr;
  EXPECT_EQ(f.source->mapError(0), 0);
  EXPECT_EQ(f.source->mapError(KESTA_S_WAITING), 0);
  // The 25 stems from the last row of the table: the two calls that returned 0 left the stored
  // triplet alone.
  EXPECT_EQ(f.source->lastTriplet().Error, 25);
}

TEST(TScannerModelKesta, AdfReadyCountdownAndSelection) {
  Fixture f;
  f.device.adfPresent = 1;
  ASSERT_EQ(f.source->initDriver(), 0);
  // Twelve reads reach the device ten times; the last two are answered from the kept value.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f.values.CoGetValue(CM_ADF_READY), 1);
  EXPECT_EQ(f.device.count("adfReady"), 10);
  f.device.adfIsReady = 0;
  EXPECT_EQ(f.values.CoGetValue(CM_ADF_READY), 1);  // no longer asked
  // term() starts the countdown again, so the next read asks the device an eleventh time and sees
  // that the feeder is no longer ready.
  f.source->term();
  EXPECT_EQ(f.values.CoGetValue(CM_ADF_READY), 0);
  EXPECT_EQ(f.device.count("adfReady"), 11);

  // A failing query becomes the pending error, which the next init reports.
  f.device.adfReadyResult = KESTA_E_ADF_JAMMED;
  // Still inside the new countdown, so this read does reach the device. The bus gets a plain 0,
  // and the error itself waits for init().
  EXPECT_EQ(f.values.CoGetValue(CM_ADF_READY), 0);
  EXPECT_EQ(f.source->init(), 12);
  f.device.adfReadyResult = S_OK;

  // The ADF is selected only when present; a scroll-fed scanner always feeds.
  EXPECT_TRUE(f.values.CoPutValue(CM_ADF_SCANNER, 1));
  EXPECT_EQ(f.values.CoGetValue(CM_ADF_SCANNER), 1);
  f.values.CoPutValue(CM_ADF_SCANNER, 0);
  f.device.adfPresent = 0;
  f.values.CoPutValue(CM_ADF_SCANNER, 1);
  EXPECT_EQ(f.values.CoGetValue(CM_ADF_SCANNER), 0);
  // The fake still reports no ADF here, so the 1 read back after writing 0 comes from the scanner
  // type alone.
  f.device.scannerType = SCANNER_SCROLL_FED;
  f.values.CoPutValue(CM_ADF_SCANNER, 0);
  EXPECT_EQ(f.values.CoGetValue(CM_ADF_SCANNER), 1);
}

TEST(TScannerModelKesta, IdleUnlockAfterFiveMinutesLocked) {
  Fixture f;
  ASSERT_EQ(f.source->initDriver(), 0);
  // Starts above 0 because idleStart() uses 0 for no count running.
  DWORD now = 1000;
  f.source->SetTickSource([&] { return now; });
  f.device.locked = 1;
  f.source->idle();
  EXPECT_EQ(f.source->idleStart(), 1000u);
  // The count began at 1000, so at 19000 exactly 18000 ticks have passed and the lock stays; at
  // 19001 it is released. Five minutes for 18000 ticks means 60 ticks a second.
  now += 18000;
  f.source->idle();
  EXPECT_EQ(f.device.count("unlockScanner"), 0);  // not more than 18000 ticks yet
  now += 1;
  f.source->idle();
  EXPECT_EQ(f.device.count("unlockScanner"), 1);
  EXPECT_EQ(f.source->idleStart(), 0u);
  // A busy engine or an unlocked scanner stops the count.
  f.source->idle();
  f.values.set(CM_ACTIVITY_STATE, 2);
  f.source->idle();
  EXPECT_EQ(f.source->idleStart(), 0u);
}

TEST(TScannerModelKesta, DeviceEventsAndBusAnswers) {
  Fixture f;
  ASSERT_EQ(f.source->initDriver(), 0);
  // Enters through the callback interface, as the device does. The cast also adjusts the pointer
  // to that base.
  auto* sink = static_cast<Tavro::IEventCallback*>(f.source.get());
  sink->EventCallback(0, Tavro::T_EVENT_PROGRESS_PERCENT, 140, nullptr);
  EXPECT_EQ(f.values.CoGetValue(CM_SCANNER_PROGRESS_PERCENT), 100);
  sink->EventCallback(0, Tavro::T_EVENT_PROGRESS_PERCENT, -5, nullptr);
  EXPECT_EQ(f.values.CoGetValue(CM_SCANNER_PROGRESS_PERCENT), 0);
  sink->EventCallback(0, Tavro::T_EVENT_STATE_4, 0, nullptr);
  EXPECT_EQ(f.values.CoGetValue(CM_SCANNER_PROGRESS_ACTIVE), 4);
  // 128 is the bit just above the 0x7E mask the source unsubscribes with. Such an event returns 0
  // and leaves the earlier state 4 in place.
  EXPECT_EQ(sink->EventCallback(0, static_cast<Tavro::TAVRO_EVENT>(128), 0, nullptr), 0);
  EXPECT_EQ(f.values.CoGetValue(CM_SCANNER_PROGRESS_ACTIVE), 4);

  EXPECT_EQ(f.values.CoGetValue(CM_MAX_X_EXTENT_PIX_FLATBED), 2550);
  EXPECT_EQ(f.values.CoGetValue(CM_MAX_Y_EXTENT_PIX_ADF), 4200);
  // The extent in pixels divided by 300 per inch, here 8.5, passed over the bus as a fixed-point
  // number.
  EXPECT_EQ(f.values.CoGetValue(CM_MAX_X_EXTENT), DoubleToFix(2550 / 300.0));
  // The bus value is the address of an int32_t array, whose elements 2 and 3 hold the far edges.
  auto* rect = reinterpret_cast<const int32_t*>(f.values.CoGetValue(CM_MAX_DEVICE_RECT));
  EXPECT_EQ(rect[2], 2550);
  EXPECT_EQ(rect[3], 3508);
  f.source->SetInterfaceGeneration(5, false);
  EXPECT_EQ(f.values.CoGetValue(CM_MAX_X_EXTENT_PIX), 111);
  EXPECT_EQ(f.values.CoGetValue(CM_MAX_PIXEL_DEPTH), 16);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(f.values.CoGetValue(CM_HW_MODEL_STRING))), L"L4850");
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(f.values.CoGetValue(CM_HW_MODEL_STRING_2))), L"L4850");
  EXPECT_EQ(f.values.CoGetValue(CM_MEDIA_PHYSICAL_FORMAT), 3);
  EXPECT_EQ(f.values.CoGetValue(CM_MEDIA_TYPE), 17);
  f.values.set(CM_SCANNER_USE_XPA, 1);
  f.values.set(CM_PHOT_NEG, 1);
  EXPECT_EQ(f.values.CoGetValue(CM_MEDIA_PHYSICAL_FORMAT), 2);
  EXPECT_EQ(f.values.CoGetValue(CM_MEDIA_TYPE), 1);

  // Switching the adapter on and off drives the XPA lamp.
  f.values.set(CM_SCANNER_USE_XPA, 0);
  // CoPutValue reaches the source's handler, while set() stores the value without driving the
  // lamp: the set() to 1 further up is not in the count.
  f.values.CoPutValue(CM_SCANNER_USE_XPA, 1);
  EXPECT_EQ(f.device.count("lampOn1"), 1);
  f.values.CoPutValue(CM_SCANNER_USE_XPA, 0);
  EXPECT_EQ(f.device.count("lampOn0"), 1);
  f.device.xpaPresent = 0;
  f.values.CoPutValue(CM_SCANNER_USE_XPA, 1);
  EXPECT_EQ(f.values.get(CM_SCANNER_USE_XPA), 0);  // put back
}

TEST(TScannerModelKesta, NoDeviceGivesErrorThree) {
  Fixture f(false);
  EXPECT_EQ(f.source->openStatus(), 3);
  EXPECT_EQ(f.source->initDriver(), 3);
  TscanSrc finder(&f.dict);
  // Neither 0 nor 3, so the check proves that findScanner wrote the error.
  short error = -1;
  CErrorTriplet triplet;
  wchar_t name[] = L"";
  wchar_t* pname = name;
  EXPECT_EQ(finder.findScanner(error, triplet, &pname), nullptr);
  EXPECT_EQ(error, 3);
}

TEST(TScannerModelKesta, FinderOpensTheDriver) {
  Fixture f;
  TscanSrc finder(&f.dict);
  short error = -1;
  CErrorTriplet triplet;
  // The caller owns the source that is returned. It is declared after the fixture, so it is
  // destroyed while the fake and the bus still exist.
  std::unique_ptr<Tsource> found(finder.findScanner(error, triplet, nullptr));
  EXPECT_EQ(error, 0);
  ASSERT_NE(found, nullptr);
  // The fixture's own source was never initialised, so this one call comes from the finder, which
  // runs initDriver() itself.
  EXPECT_EQ(f.device.count("initDriver2"), 1);
}

TEST(TScannerModelKesta, DeviceEventsAreWithdrawnWithTheSource) {
  Fixture f;
  ASSERT_EQ(f.source->initDriver(), 0);
  vxtest::CollectingSink sink(&f.dict);
  sink.connectInput(f.source.get());
  ASSERT_EQ(sink.init(), 0);
  EXPECT_EQ(f.device.sink, static_cast<Tavro::IEventCallback*>(f.source.get()));
  sink.term();
  // The sink outlives the source in this test, so it must let go of its input before the source is
  // destroyed.
  sink.connectInput(nullptr);
  f.source.reset();
  EXPECT_EQ(f.device.sink, nullptr);
  // 0x7E is 2 + 4 + 8 + 16 + 32 + 64, so six event bits are withdrawn together.
  EXPECT_EQ(f.device.unsubscribed, 0x7E);
  EXPECT_EQ(f.device.count("closeDriver"), 1);
}

TEST(TScannerModelKesta, ScanPropertiesFromTheBus) {
  Fixture f;
  ASSERT_EQ(f.source->initDriver(), 0);
  vxtest::CollectingSink sink(&f.dict);
  sink.connectInput(f.source.get());
  // The first five columns are written to the bus; the last five are the properties the device
  // must then receive.
  struct Case {
    CoValue preview, xpa, neg, analysis, ui;
    BYTE lowRes, useXPA, negative, templateType, document;
  } cases[] = {
      {20234, 0, 1, 3, 1, 1, 0, 0, 0, 0},  // a preview never carries the template type
      {0, 0, 1, 3, 1, 0, 0, 0, 3, 0},      // negative only with the adapter
      {0, 1, 1, 6, 1, 0, 1, 1, 0, 0},      // analysis results beyond 5 are no template
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},      // document mode
  };
  f.values.set(CM_PIPELINE_MODE, 1);
  for (const Case& c : cases) {
    f.values.set(CM_PREVIEW_KIND, c.preview);
    f.values.set(CM_SCANNER_USE_XPA, c.xpa);
    f.values.set(CM_PHOT_NEG, c.neg);
    f.values.set(CM_PAGE_ANALYSIS_RESULT, c.analysis);
    f.values.set(CM_USER_INTERFACE_ENABLE, c.ui);
    // The properties are built anew from the bus at each init(), so the values have to be written
    // before it and each round is closed with term().
    ASSERT_EQ(sink.init(), 0);
    // The fake keeps a record per set-up and the newest is last. The reference is used up before
    // the next init(), which may move the vector's storage.
    const _SCAN_PROPS_4& p = f.device.props.back();
    EXPECT_EQ(p.lowResPreview, c.lowRes);
    EXPECT_EQ(p.useXPA, c.useXPA);
    EXPECT_EQ(p.photoNegative, c.negative);
    EXPECT_EQ(p.XPATemplateType, c.templateType);
    EXPECT_EQ(p.useGreySensor, c.document);
    sink.term();
  }
}

}  // namespace

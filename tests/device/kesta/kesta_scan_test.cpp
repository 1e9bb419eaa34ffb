// A whole scan on the device-model base against the simulated scanner:
// image type, second and final initialisation, reads through the reader
// task, end of page, feeder results, preview and scan end.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "device/kesta/ScanThread.h"
#include "tests/device/kesta/KestaFixture.h"

using namespace kestatest;

namespace {

// Holds reads of the scan data back until opened: the scanner interface of
// the model is swapped for one that forwards to the bundle's after the gate.
struct Gate {
  // Guards open, which the test's thread sets while the reader task waits on it.
  std::mutex mutex;
  std::condition_variable cv;
  // Goes from false to true once and never back, so after that reads pass without waiting.
  bool open = false;
  void Open() {
    {
      // Setting the flag under the mutex closes the gap between a reader's check and its wait.
      // Without it the wake-up could fall in between and be lost.
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};
// iface has to stay first: the driver holds a pointer to it, and the gated functions cast that
// pointer back to the whole struct. Neither inner nor gate is owned.
struct GatedScanner {
  TavroInterface iface;
  TavroInterface* inner;
  Gate* gate;
};
// Hands back both the real interface and its table. The forwarded call must pass the real
// interface as its self argument, not the gated one.
const TavroScannerVtbl* Inner(void* self, TavroInterface** in) {
  *in = static_cast<GatedScanner*>(self)->inner;
  return static_cast<const TavroScannerVtbl*>((*in)->vtbl);
}
int32_t GatedStart(void* self, uint32_t h, uint32_t* st) {
  TavroInterface* in;
  // Inner fills in before it is read as an argument. This order is guaranteed from C++17 on.
  return Inner(self, &in)->StartTransfer(in, h, st);
}
// Blocks the calling thread with no time limit until the gate opens. The inner scope drops the
// mutex before the real read, so a slow transfer does not hold it.
int32_t GatedRead(void* self, uint32_t h, uint8_t* d, uint32_t n, uint32_t* got, uint32_t* st) {
  Gate& g = *static_cast<GatedScanner*>(self)->gate;
  {
    std::unique_lock<std::mutex> lock(g.mutex);
    // The condition is tested before sleeping and again after each wake-up, so an already open
    // gate and a spurious wake-up are both handled.
    g.cv.wait(lock, [&] { return g.open; });
  }
  TavroInterface* in;
  return Inner(self, &in)->ReadScanData(in, h, d, n, got, st);
}
// Only the two calls made while data is read are filled in. All other slots are null, so the gated
// scanner may be installed only for the reading phase.
TavroScannerVtbl MakeGated() {
  TavroScannerVtbl v{};
  v.StartTransfer = GatedStart;
  v.ReadScanData = GatedRead;
  return v;
}
const TavroScannerVtbl kGated = MakeGated();

// The %s marks where Scanner adds extra keys. With WarmupSeconds at 3, a lamp lit during
// initialisation makes the first scan wait.
const std::string kWarmScanner =
    "{'ModelNumber': 'SIM2505', 'OpticalResolution': 600, 'MaxResolutionX': 1200, 'MaxResolutionY': 2400,"
    " 'MinResolution': 50, 'MaxWidth': 2550, 'MaxHeight': 3508, 'ScanModes': 7, 'ScanOptions': 1,"
    " 'GreyChannels': 15, 'ColorDepths': [8, 16], 'GreyDepths': [8], 'GammaEntries': 256,"
    " 'GammaMaxValue': 255, 'GammaBytes': 1, 'WarmupSeconds': 3%s}";

// The extra text must bring its own leading comma, as in ", 'PaperPath': 1". An empty one simply
// removes the marker, which the description could not contain.
std::string Scanner(const std::string& extra = "") {
  std::string s = kWarmScanner;
  s.replace(s.find("%s"), 2, extra);
  return s;
}

const std::string kADF = "{'Type': 0, 'Options': 0, 'MaxWidth': 2550, 'MaxHeight': 4200, 'MinResolution': 50,"
                         " 'MaxResolutionX': 600, 'MaxResolutionY': 600, 'ColorDepths': [8], 'GreyDepths': [8]}";

class ScanTest : public KestaFixture {
 protected:
  void SetUp() override {
    KestaFixture::SetUp();
    ticks_ = 1000;
  }
  // Takes a device from description to a geometry ready for secondScanInit. A failed assertion
  // ends only this helper, not the test that called it.
  void Ready(const std::string& dict, BYTE adf = 0, BYTE preview = 0, DWORD logMask = 0,
             const std::string& profile = "VERSION 1\n", WORD ioType = 1) {
    // Every description gets resolution lists holding the 100 dpi of the scans.
    auto list = [](const char* source) { return "'" + std::string(source) + "': {'Discrete': [[100, 100, 1]]}"; };
    // Cuts the closing brace and appends the lists, so dict must end in exactly that brace with
    // nothing after it.
    std::string withRes = dict.substr(0, dict.size() - 1) +
                          ", 'ResCCD': {" + list("Flatbed") + ", " + list("ADF") + ", " + list("XPAPositive") + ", " +
                          list("XPANegative") + "}}";
    Describe(withRes, logMask);
    // The profile has to be in place before Init and after Describe.
    kesta_->profile = profile;
    ASSERT_EQ(Init(ioType), S_OK);
    ticks_ = kesta_->LampOnTime();  // the fake clock starts where the lamp was lit
    // The warm-up wait runs on a fake clock, so no real time passes. Each sleep adds 60 ticks, one
    // second, so three seconds end after three sleeps.
    kesta_->SetWarmupClock([this] { return ticks_.load(); },
                           [this](DWORD ms) {
                             sleeps_.push_back(ms);
                             ticks_ += 60;  // a second passes per look
                           });
    Props(adf, preview);
  }
  // Also called on its own to prepare another scan on the same device without initialising again.
  // The order matters: the properties select the source, then come the image type and the
  // geometry.
  void Props(BYTE adf, BYTE preview) {
    _SCAN_PROPS_4 p{};
    p.useADF = adf;
    p.lowResPreview = preview;
    ASSERT_EQ(kesta_->firstScanInit4(&p), S_OK);
    // Channel 0 is colour at 8 bits with no dither, hence three bytes per pixel.
    _IMAGE_TYPE t{0, 8, 0};
    ASSERT_EQ(kesta_->initImtyp(&t), S_OK);
    _GEOM_CONTROL g{};
    ASSERT_EQ(kesta_->getGeomControl(&g), S_OK);
    g.originX = g.originY = 0;
    g.extentX = 300;  // one inch square at 100 dpi: 100 lines of 300 bytes
    g.extentY = 300;
    g.resX = g.resY = 100;
    BYTE boosted = 0, scaled = 0;
    ASSERT_EQ(kesta_->initGeom(&g, 0, &boosted, &scaled), S_OK);
  }
  // Reads the scan with scan2 until a read gives nothing; the total bytes.
  size_t ReadAll(DWORD chunk, HRESULT* last = nullptr) {
    std::vector<BYTE> buf(chunk);
    size_t total = 0;
    // Phase 2 marks the first read of a scan. It is kept while the answer is waiting and becomes 0
    // once data has arrived.
    SHORT phase = 2;
    // The limit turns a scan that never ends into a wrong total instead of a hang.
    for (int i = 0; i < 10000; ++i) {
      DWORD got = 0;
      HRESULT r = kesta_->scan2(phase, buf.data(), chunk, &got, 300, 5000);
      if (last) *last = r;
      // Waiting means no data yet, not the end, so the loop must ask again.
      if (r == KESTA_S_WAITING) continue;
      if (r != S_OK || got == 0) break;
      phase = 0;
      total += got;
    }
    return total;
  }
  // Counts exact matches since the last ClearCalls, so a test clears the list just before the step
  // it measures.
  size_t Count(const std::string& op) {
    auto c = Calls();
    return static_cast<size_t>(std::count(c.begin(), c.end(), op));
  }

  std::atomic<DWORD> ticks_{1000};
  // Holds one entry for each fake sleep, so its size is the number of looks at the lamp.
  std::vector<DWORD> sleeps_;
};

TEST_F(ScanTest, AFlatbedScanRunsEveryStageAndEndsReleased) {
  // The lamp is off, so initialisation lights it and the final
  // initialisation waits out the three-second warm-up.
  Ready("{'Scanner': " + Scanner() + "}");
  DWORD w = 0, h = 0;
  ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
  // 300 units are one inch, which at 100 dpi gives 100 pixels and 100 lines.
  EXPECT_EQ(w, 100u);
  EXPECT_EQ(h, 100u);
  BYTE locked = 0;
  kesta_->getScannerLocked(&locked);
  // secondScanInit takes the lock and keeps it through the whole scan. scanTerm gives it back.
  EXPECT_EQ(locked, 1);
  ClearCalls();
  ASSERT_EQ(kesta_->finalScanInit(), S_OK);
  EXPECT_EQ(sleeps_.size(), 3u) << "one look a second until the lamp is warm";
  // Cleared once the wait is over, which is why the second scan below does not sleep.
  EXPECT_EQ(kesta_->LampOnTime(), 0u);
  EXPECT_EQ(Count("Calibrate"), 1u);
  EXPECT_EQ(Count("StartScan"), 1u);
  // 4096 is not a multiple of the 300-byte line, so the total also shows that nothing is lost
  // where one read stops and the next begins.
  EXPECT_EQ(ReadAll(4096), 100u * 300u);
  EXPECT_EQ(Count("StartTransfer"), 1u);
  ClearCalls();
  ASSERT_EQ(kesta_->scanTerm(), S_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"EndScan", "Unlock"}));
  kesta_->getScannerLocked(&locked);
  EXPECT_EQ(locked, 0);
  DWORD count = 0;
  kesta_->getScanCount(&count);
  // The description stores no scan count, so it starts at 0 and this scan makes it 1.
  EXPECT_EQ(count, 1u);

  // A second scan needs neither warm-up nor calibration.
  sleeps_.clear();
  ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
  ClearCalls();
  ASSERT_EQ(kesta_->finalScanInit(), S_OK);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_EQ(Count("Calibrate"), 0u);
  // One read asks for more than the 30000 bytes of the image and must still stop at its end.
  EXPECT_EQ(ReadAll(100000), 100u * 300u);
  EXPECT_EQ(kesta_->scanTerm(), S_OK);
}

TEST_F(ScanTest, FirstReadWithoutDataAnswersNoDataYet) {
  Ready("{'Scanner': " + Scanner() + ", 'Lamps': {'Flatbed': True}}");
  DWORD w = 0, h = 0;
  ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
  ASSERT_EQ(kesta_->finalScanInit(), S_OK);
  // Declared before the gated scanner that points to it, so it is destroyed after it.
  Gate gate;
  GatedScanner gated{{&kGated}, kesta_->Scanner(), &gate};
  TavroInterface* real = kesta_->Scanner();
  // The swap comes after finalScanInit, which needs calls missing from the gated table, and before
  // the first read, which starts the transfer.
  kesta_->Scanner() = &gated.iface;
  std::vector<BYTE> buf(3000, 0xAB);
  DWORD got = 77;
  // With the gate shut no byte can arrive, so the 20 ms limit runs out. The answer is a waiting
  // result with a count of 0, which replaces the 77.
  EXPECT_EQ(kesta_->scan2(2, buf.data(), 3000, &got, 300, 20), KESTA_S_WAITING);
  EXPECT_EQ(got, 0u);
  gate.Open();
  // The transfer is already running, so this read uses phase 0 and gets ten whole lines.
  EXPECT_EQ(kesta_->scan2(0, buf.data(), 3000, &got, 300, 5000), S_OK);
  EXPECT_EQ(got, 3000u);
  // The reader task may still be inside the gated functions. It must have stopped before the
  // pointer is put back and the gated object goes out of scope.
  ASSERT_TRUE(kesta_->ScanThread()->Stop(1));
  // Needed before scanTerm, which ends the scan through a call that the gated table leaves null.
  kesta_->Scanner() = real;
  EXPECT_EQ(kesta_->scanTerm(), S_OK);
}

TEST_F(ScanTest, EndOfPageEndsTheReadWithTheBytesSoFar) {
  // The page ends after 40 of the 100 lines that were set up.
  Ready("{'Scanner': " + Scanner() + ", 'Lamps': {'Flatbed': True}, 'EndOfPageAfterLines': 40}");
  DWORD w = 0, h = 0;
  ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
  ASSERT_EQ(kesta_->finalScanInit(), S_OK);
  std::vector<BYTE> buf(100 * 300);
  DWORD got = 0;
  // Ask for the whole image: the page ends after 40 lines.
  size_t total = 0;
  SHORT phase = 2;
  HRESULT r = S_OK;
  for (int i = 0; i < 100; ++i) {
    r = kesta_->scan2(phase, buf.data(), DWORD(buf.size()), &got, 300, 5000);
    phase = 0;
    if (r != S_OK || got == 0) break;
    total += got;
  }
  // A short page is not an error: the last read still succeeds and only the byte count, 40 * 300 =
  // 12000, tells the caller.
  EXPECT_EQ(r, S_OK);
  EXPECT_EQ(total, 40u * 300u);
  EXPECT_EQ(kesta_->scanTerm(), S_OK);
}

TEST_F(ScanTest, AnEmptyFeederFailsBeforeTheLampIsTouched) {
  // The same empty feeder gives a different result when the scanner has a paper path, since the
  // user is then asked for paper.
  struct Case {
    int paperPath;
    HRESULT expected;
  } cases[] = {{0, KESTA_E_ADF_EMPTY}, {1, KESTA_E_NEEDS_PAPER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paperPath);
    Ready("{'Scanner': " + Scanner(", 'PaperPath': " + std::to_string(c.paperPath)) + ", 'ADF': " + kADF +
              ", 'ADFReady': False, 'ADFPages': 0}",
          1);
    DWORD w = 0, h = 0;
    ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
    ClearCalls();
    EXPECT_EQ(kesta_->finalScanInit(), c.expected);
    // The full list proves that no lamp, calibration or scan call was made. This lock pair is
    // nested inside the lock from secondScanInit, which scanTerm releases below.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Lock", "ADFReady", "Unlock"}));
    EXPECT_EQ(kesta_->scanTerm(), S_OK);
    BYTE locked = 1;
    kesta_->getScannerLocked(&locked);
    EXPECT_EQ(locked, 0);
  }
}

TEST_F(ScanTest, APreviewKeepsItsPageForTheFinalScanAndTheEmptyFeederEndsTheJob) {
  Ready("{'Scanner': " + Scanner() + ", 'Lamps': {'Flatbed': True}, 'ADF': " + kADF +
            ", 'ADF2': {'Type': 0}, 'ADFReady': True, 'ADFPages': 1, 'ADFPageLength': 110}",
        1, 1);
  DWORD w = 0, h = 0;
  ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
  ClearCalls();
  ASSERT_EQ(kesta_->finalScanInit(), S_OK);
  EXPECT_EQ(Count("ADF2StartJob"), 1u);
  EXPECT_EQ(Count("ADFPaperFeed"), 1u);
  EXPECT_EQ(Count("ADFSetFeedOption"), 1u);
  EXPECT_TRUE(kesta_->PageFed()) << "a preview leaves the page in place";
  // The device reports 110 and the driver keeps 110 * 30 = 3300, which is 11 inches in 300ths.
  EXPECT_EQ(kesta_->AdfPageLength(), 110u * 30u);
  EXPECT_EQ(ReadAll(8192), 100u * 300u);
  ClearCalls();
  ASSERT_EQ(kesta_->scanTerm(), S_OK);
  EXPECT_EQ(Count("ADF2EndJob"), 0u) << "the page is still fed: the job stays open";
  EXPECT_TRUE(kesta_->ADFJobOpen());

  // The final scan of the same page: no new feed, then the page is gone
  // and the empty feeder closes the job.
  Props(1, 0);
  // No new initialisation here: the fed page and the open job carry over from the preview, and
  // only the properties were set again.
  ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
  ClearCalls();
  ASSERT_EQ(kesta_->finalScanInit(), S_OK);
  EXPECT_EQ(Count("ADFPaperFeed"), 0u);
  EXPECT_EQ(Count("ADF2StartJob"), 0u);
  // Unlike a preview, a final scan does not keep the page, so the feeder is empty when scanTerm
  // looks and the job can be closed.
  EXPECT_FALSE(kesta_->PageFed());
  EXPECT_EQ(ReadAll(8192), 100u * 300u);
  ClearCalls();
  ASSERT_EQ(kesta_->scanTerm(), S_OK);
  EXPECT_EQ(Count("ADF2EndJob"), 1u);
  EXPECT_EQ(Count("ADFEndUse"), 1u);
  EXPECT_FALSE(kesta_->ADFJobOpen());
  BYTE locked = 1;
  kesta_->getScannerLocked(&locked);
  EXPECT_EQ(locked, 0);
}

TEST_F(ScanTest, JpegLevelFromTheQualityTable) {
  // Level 0 (no table) switches compression off; the table's entry for the
  // resolution gives the level, a preview takes level 1 (the minimum here).
  struct Case {
    // In the table line "1 300 1 80" the scan's 100 dpi falls within 1 to 300, and the last number
    // is the level. The third number switches the line on: with 0 there the result is level 0, as
    // without a table.
    const char* profile;
    BYTE preview;
    DWORD level;
    const char* logLine;
  } cases[] = {
      {"VERSION 1\n", 0, 0, "Setting compression type to T_COMPRESS_NONE"},
      {"VERSION 1\nJPEG_QFACTOR_24\n1 300 1 80\n", 0, 80, "Setting JPEG compression level 80"},
      {"VERSION 1\nJPEG_QFACTOR_24\n1 300 1 80\n", 1, 1, "Setting JPEG compression level 1"},
      {"VERSION 1\nJPEG_QFACTOR_24\n1 300 0 80\n", 0, 0, "Setting compression type to T_COMPRESS_NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.preview ? " preview" : ""));
    Ready("{'Scanner': " + Scanner() +
              ", 'Lamps': {'Flatbed': True}, 'Compression': {'Types': 5, 'DefaultType': 4, 'MinLevel': 1,"
              " 'MaxLevel': 100}}",
          0, c.preview, 0x10000040, c.profile);
    DWORD w = 0, h = 0;
    ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
    ClearCalls();
    ASSERT_EQ(kesta_->finalScanInit(), S_OK);
    EXPECT_EQ(kesta_->CompressionLevel(), c.level);
    // Level 0 skips both the level and the longevity call, but the type is still set once, to
    // none.
    EXPECT_EQ(Count("CompressionSetLevel"), c.level ? 1u : 0u);
    EXPECT_EQ(Count("CompressionSetType"), 1u);  // none, or the JPEG type with its level
    EXPECT_EQ(Count("CompressionSetLongevity"), c.level ? 1u : 0u);
    const std::string log = Text();
    EXPECT_NE(log.find("Compression Level: " + std::to_string(c.level)), std::string::npos);
    EXPECT_NE(log.find(c.logLine), std::string::npos);
    EXPECT_EQ(kesta_->scanTerm(), S_OK);
  }
}

TEST_F(ScanTest, TheReservationOfAUsbScannerEndsWithTheScanANetworkOneStays) {
  // Type 1 is the USB case and 5 the network one. Both reserve in secondScanInit and differ only
  // in what scanTerm gives back.
  struct Case {
    WORD ioType;
    bool released;
  } cases[] = {{1, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ioType);
    Ready("{'Scanner': " + Scanner() + ", 'Lamps': {'Flatbed': True}, 'JobReserve': True, 'UserReadyState': 3}", 0,
          0, 0, "VERSION 1\n", c.ioType);
    DWORD w = 0, h = 0;
    ClearCalls();
    ASSERT_EQ(kesta_->secondScanInit(&w, &h), S_OK);
    EXPECT_EQ(Count("JobReserveHW"), 1u);
    EXPECT_TRUE(kesta_->Reserved());
    ASSERT_EQ(kesta_->finalScanInit(), S_OK);
    EXPECT_EQ(ReadAll(30000), 100u * 300u);
    ClearCalls();
    ASSERT_EQ(kesta_->scanTerm(), S_OK);
    EXPECT_EQ(Count("JobReleaseHW"), c.released ? 1u : 0u);
    // A network reservation outlives the scan. It has to be released later, when the driver is
    // closed.
    EXPECT_EQ(kesta_->Reserved(), !c.released);
    // The scan's own lock always goes; the reservation's lock with it.
    EXPECT_EQ(Count("Unlock"), c.released ? 2u : 1u);
  }
}

TEST_F(ScanTest, ANetworkCancelFromTheDeviceRefusesTheScan) {
  Ready("{'Scanner': " + Scanner() + ", 'Lamps': {'Flatbed': True}, 'JobReserve': True, 'UserReadyState': 1}", 0,
        0, 0, "VERSION 1\n", 5);
  DWORD w = 0, h = 0;
  EXPECT_EQ(kesta_->secondScanInit(&w, &h), KESTA_E_NETWORK_SCANNER_IN_USE);
  // Ending a scan that was refused is allowed and succeeds.
  EXPECT_EQ(kesta_->scanTerm(), S_OK);
}

TEST_F(ScanTest, ImageTypesBecomeWhatTheHardwareDelivers) {
  // Unlike kADF, this feeder offers colour at 16 bits while grey stops at 8, which the deep grey
  // case depends on.
  const std::string adf = "{'Type': 0, 'MaxWidth': 2550, 'MaxHeight': 4200, 'MinResolution': 50,"
                          " 'MaxResolutionX': 600, 'MaxResolutionY': 600, 'ColorDepths': [8, 16], 'GreyDepths': [8]}";
  Ready("{'Scanner': " + Scanner() + ", 'Lamps': {'Flatbed': True}, 'ADF': " + adf +
        ", 'ADFReady': True, 'ADFPages': 1}");
  // Types are written as channel, bits and dither threshold. Flatbed grey (3) turns into colour
  // (0), while a feeder scan keeps it. Twelve bits rise to 16, the next depth in 8 and 16. Grey at
  // 16 bits exceeds the feeder's grey depths, so it becomes colour at 16.
  struct Case {
    const char* what;
    BYTE useADF, deepPixel;
    _IMAGE_TYPE in, out;
  } cases[] = {
      {"colour 8", 0, 0, {0, 8, 0}, {0, 8, 0}},
      {"colour 12 takes the next depth up", 0, 0, {0, 12, 0}, {0, 16, 0}},
      {"deep pixel takes the largest", 0, 1, {0, 8, 0}, {0, 16, 0}},
      {"flatbed grey is scanned in colour", 0, 0, {3, 8, 0}, {0, 8, 0}},
      {"document grey stays grey", 1, 0, {3, 8, 0}, {3, 8, 0}},
      {"deep grey above the grey depths becomes colour", 1, 0, {5, 16, 0}, {0, 16, 0}},
      {"one bit with dither but no hardware dither", 0, 0, {5, 1, 100}, {0, 8, 0}},
      {"document one bit", 1, 0, {5, 1, 0}, {5, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _SCAN_PROPS_4 p{};
    p.useADF = c.useADF;
    p.deepPixel = c.deepPixel;
    // Set anew for each case because the source and the deep pixel wish steer how initImtyp
    // converts the type.
    ASSERT_EQ(kesta_->firstScanInit4(&p), S_OK);
    _IMAGE_TYPE t = c.in;
    ASSERT_EQ(kesta_->initImtyp(&t), S_OK);
    EXPECT_EQ(t.colorChannel, c.out.colorChannel);
    EXPECT_EQ(t.bitsPerChannel, c.out.bitsPerChannel);
    EXPECT_EQ(t.ditherThreshold, c.out.ditherThreshold);
  }
}

TEST_F(ScanTest, TransparencyScansNeedSixteenBits) {
  Ready("{'Scanner': " + Scanner() + ", 'Lamps': {'Flatbed': True}, 'XPA': {'ColorDepths': [8]}}");
  _SCAN_PROPS_4 p{};
  p.useXPA = 1;
  ASSERT_EQ(kesta_->firstScanInit4(&p), S_OK);
  _IMAGE_TYPE t{0, 8, 0};
  // The request is for 8 bits, which this XPA offers, and is still refused because the XPA has no
  // 16-bit depth.
  EXPECT_EQ(kesta_->initImtyp(&t), KESTA_E_PROGRAMMER);
}

TEST_F(ScanTest, SetupNeedsGeometryAndPropertiesAndAStopThatFailsEndsScanTerm) {
  Describe("{'Scanner': " + kScanner + "}");
  ASSERT_EQ(Init(), S_OK);
  EXPECT_EQ(kesta_->setupScanParam(), KESTA_E_PROGRAMMER);
  DWORD w = 0, h = 0;
  // Fails for lack of properties and geometry but keeps the lock it has taken, so scanTerm is
  // needed even after a failed start.
  EXPECT_EQ(kesta_->secondScanInit(&w, &h), KESTA_E_PROGRAMMER);
  EXPECT_EQ(kesta_->scanTerm(), S_OK);  // releases the lock secondScanInit took
  BYTE locked = 1;
  kesta_->getScannerLocked(&locked);
  EXPECT_EQ(locked, 0);
  // A read without a started scan fails.
  BYTE b[10];
  DWORD got = 0;
  EXPECT_EQ(kesta_->scan2(0, b, 10, &got, 10, 10), KESTA_E_UNKNOWN);
}

}  // namespace

// A device model that scans from memory: the scan steps, the geometry and
// image-type answers and the device queries of the scanner source answer
// from the test, and each call is counted by name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "device/kesta/Kesta.h"
#include "device/source/TavroEvents.h"

namespace vxtest {

// Stands in for a real model under the scanner source. Tests set the public fields to choose the
// answers, and read back the counters and recorded arguments afterwards. Many overrides only count
// their call through note(), and no override here reaches for a device.
class SourceFakeDevice : public CKesta {
 public:
  std::map<std::string, int> calls;
  // Looks the name up with find(), so asking about a call that never happened does not add an
  // entry.
  int count(const std::string& n) const {
    auto it = calls.find(n);
    return it == calls.end() ? 0 : it->second;
  }
  // The byte at offset i of line y of the scan.
  static unsigned char pixel(int y, int i) { return static_cast<unsigned char>((y * 7 + i * 3) & 0xFF); }

  int width = 40, height = 25;  // pixels of the scan
  int waitsBeforeData = 0;      // "no data yet" answers before each block
  // Counts down in scan2() and is refilled from waitsBeforeData only when a block has been
  // delivered. It starts at 0, so a test that wants the very first block to wait has to set this
  // field too.
  int waitsLeft = 0;
  // Checked before the waiting answers, so a failure set here shows at once.
  HRESULT scanResult = S_OK;    // a failure to give instead of data
  LONG eventsSupported = 1;
  LONG eventsToSubscribe = 0x7E;
  // The event sink handed over on subscribing, null again after unsubscribing. It is only
  // remembered, neither called nor owned.
  void* sink = nullptr;
  SCANNER_TYPE scannerType = SCANNER_FLATBED;
  BYTE adfPresent = 0, adfIsReady = 1, xpaPresent = 1, locked = 0, needsGamma = 0;
  HRESULT adfReadyResult = S_OK;
  HRESULT finalResult = S_OK;
  _TAVRO_ERROR_INFO errorInfo{};
  std::vector<_IMAGE_TYPE> imtyps;
  std::vector<_SCAN_PROPS_4> props;
  std::vector<DWORD> gammaSizes;
  // Lines delivered so far in the current scan; firstScanInit4() sets it back to 0.
  int linesGiven = 0;
  int bytesPerPixel = 3;
  // Called when the source asks for data and is told to wait (the test may
  // set the cancel state there).
  std::function<void()> onWait;

  HRESULT loadScanAttrib() override { return S_OK; }
  // Counts the call and always returns S_OK, so an override can count and answer in one statement.
  HRESULT note(const char* n) {
    ++calls[n];
    return S_OK;
  }
  HRESULT initDriver2(_SCAN_DEV_INFO*) override { return note("initDriver2"); }
  HRESULT closeDriver() override { return note("closeDriver"); }
  HRESULT setLampTimeout(LAMP_STATE) override { return note("setLampTimeout"); }
  HRESULT getScannerType(SCANNER_TYPE* t) override {
    *t = scannerType;
    return S_OK;
  }
  HRESULT getGeomControl(_GEOM_CONTROL* g) override {
    *g = _GEOM_CONTROL{};
    g->extentX = width;
    g->extentY = height;
    return S_OK;
  }
  // Ignores the requested geometry: the answer is always 300 dpi with the width and height the
  // test chose.
  HRESULT initGeom2(_GEOM_CONTROL* g, BYTE, BYTE* scaled, HIGH_RES_FILTER* filter) override {
    g->resX = g->resY = 300;
    g->width = width;
    g->height = height;
    *scaled = 0;
    *filter = HIGH_RES_FILTER_NONE;
    return S_OK;
  }
  HRESULT initImtyp(_IMAGE_TYPE* t) override {
    imtyps.push_back(*t);
    return S_OK;
  }
  // Keeps a copy of the properties, so a test can check each scan's request later, and starts the
  // picture again from its first line.
  HRESULT firstScanInit4(_SCAN_PROPS_4* p) override {
    props.push_back(*p);
    linesGiven = 0;
    return note("firstScanInit4");
  }
  HRESULT getNotificationEvents(LONG* app, LONG* drv) override {
    *app = eventsSupported;
    *drv = eventsToSubscribe;
    return S_OK;
  }
  HRESULT subscribeDriverEvents(LONG, void* s) override {
    sink = s;
    return note("subscribeDriverEvents");
  }
  // The mask is kept so a test can compare it with the one subscribed.
  HRESULT unsubscribeDriverEvents(LONG mask) override {
    unsubscribed = mask;
    sink = nullptr;
    return note("unsubscribeDriverEvents");
  }
  LONG unsubscribed = 0;
  HRESULT secondScanInit(DWORD* w, DWORD* h) override {
    *w = static_cast<DWORD>(width);
    *h = static_cast<DWORD>(height);
    return note("secondScanInit");
  }
  // Counted before the result is returned, so a failing call shows up in the counter too.
  HRESULT finalScanInit() override {
    note("finalScanInit");
    return finalResult;
  }
  HRESULT scanTerm() override { return note("scanTerm"); }
  HRESULT cancelScan() override { return note("cancelScan"); }
  // One delivery step: record the call and its phase, then give the set failure, or a waiting
  // answer, or the next lines of the pattern. Failure and waiting leave both the buffer and *got
  // untouched.
  HRESULT scan2(SHORT phase, BYTE* buffer, DWORD wanted, DWORD* got, DWORD bpl, DWORD) override {
    note("scan2");
    phases.push_back(phase);
    if (FAILED(scanResult)) return scanResult;
    if (waitsLeft > 0) {
      --waitsLeft;
      // Runs before the waiting answer is returned, so a cancel state set here is already in place
      // when the source looks at it.
      if (onWait) onWait();
      return KESTA_S_WAITING;
    }
    waitsLeft = waitsBeforeData;
    // Delivers whole lines only, limited by the buffer and by what is left of the picture. With 25
    // lines, bpl 120 and wanted 1200 the calls give 10, 10 and 5 lines, and then S_OK with *got at
    // 0, which marks the end. bpl must not be zero.
    const int lines = std::min<int>(static_cast<int>(wanted / bpl), height - linesGiven);
    for (int y = 0; y < lines; ++y)
      for (DWORD i = 0; i < bpl; ++i) buffer[y * bpl + i] = pixel(linesGiven + y, static_cast<int>(i));
    linesGiven += lines;
    *got = static_cast<DWORD>(lines) * bpl;
    return S_OK;
  }
  HRESULT getTavroErrorInfo(_TAVRO_ERROR_INFO* info) override {
    *info = errorInfo;
    return S_OK;
  }
  HRESULT needsGammaTable(BYTE* n) override {
    *n = needsGamma;
    return S_OK;
  }
  // Only the table size is recorded; the three channel tables are not looked at.
  HRESULT setGammaTable(DWORD size, BYTE*, BYTE*, BYTE*) override {
    gammaSizes.push_back(size);
    return S_OK;
  }
  HRESULT adfAvailable(BYTE* b) override {
    *b = adfPresent;
    return S_OK;
  }
  HRESULT adfReady(BYTE* b) override {
    note("adfReady");
    *b = adfIsReady;
    // The ready flag is written even when the result is a failure.
    return adfReadyResult;
  }
  HRESULT xpaReady(BYTE* b) override {
    *b = xpaPresent;
    return S_OK;
  }
  // The lamp is part of the counted name: "lampOn1" for the XPA lamp and "lampOn0" for the flatbed
  // one.
  HRESULT lampOn(BYTE xpa) override { return note(xpa ? "lampOn1" : "lampOn0"); }
  HRESULT getScannerLocked(BYTE* b) override {
    *b = locked;
    return S_OK;
  }
  HRESULT unlockScanner() override { return note("unlockScanner"); }
  // The XPA answer takes precedence over the feeder's when both flags are set.
  HRESULT maxExtentX2(BYTE xpa, WORD, BYTE adf, LONG* v) override {
    *v = xpa ? 1000 : adf ? 2000 : 2550;
    return S_OK;
  }
  HRESULT maxExtentY2(BYTE xpa, WORD, BYTE adf, LONG* v) override {
    *v = xpa ? 1500 : adf ? 4200 : 3508;
    return S_OK;
  }
  // 111 differs from the three widths maxExtentX2() can give, so the result tells which of the two
  // methods was asked.
  HRESULT maxExtentX(BYTE, BYTE, LONG* v) override {
    *v = 111;
    return S_OK;
  }
  HRESULT maxPixelDepth(BYTE, BYTE, DWORD* d) override {
    *d = 16;
    return S_OK;
  }
  // With the two bytes per entry given below, a table has 512 bytes per channel.
  HRESULT getGammaEntriesPerChannel(DWORD* v) override {
    *v = 256;
    return S_OK;
  }
  HRESULT getGammaBytesPerEntry(DWORD* v) override {
    *v = 2;
    return S_OK;
  }
  HRESULT HWMatrixAvail(BYTE* b) override {
    *b = 0;
    return S_OK;
  }

  // The phase of every scan2() call in order, including the calls that failed or were told to
  // wait.
  std::vector<SHORT> phases;
};

}  // namespace vxtest

// Call tracers: entry and exit lines, nesting, result names, level classes.
#include <string>

#include "device/log/CallTracer.h"
#include "tests/device/log/LogFixture.h"

using namespace devlogtest;

namespace {

// Scripted tracers run under the fixture's fixed clock and ids, and the log text is compared with
// golden files. Nesting depth lives in the global g_dwIncrement, raised when a tracer is
// constructed and lowered when it is destroyed, so the braces around each tracer decide where its
// exit line falls and how deep it is.
class CallTracerTest : public DeviceLogFixture {
 protected:
  // No banner in the expected text: the ids are those of the last banner.
  void NoBanner() {
    g_dwLastProcessId.store(g_pid);
    g_dwLastThreadId.store(g_tid);
  }

  // A device-model call wrapping device-interface calls, then I/O-layer calls
  // with a session and an I/O error variable.
  void RunScenario() {
    {
      // Outlives the four blocks below, so their lines nest one level under it. The ticks add up
      // to 3 + 12 + 7 = 22 ms over its life.
      CHRESULT open("TScanModelKesta::open", 0, nullptr, 0);
      g_tick += 3;
      {
        LONG device = 0;
        CKestaHRESULT hr("CKesta::initDriver2", &device, 0);
        theLog.LogString("Max X Extent: 2550");
        g_tick += 12;
        hr = 0;
      }
      {
        CKestaHRESULT hr("CKesta::readScanData", nullptr, 0);
        // A positive code, yet for CKestaHRESULT anything like this still gives an exit line of
        // the ERROR form.
        hr = 0x00040001;  // no data yet
      }
      {
        LONG device = static_cast<LONG>(0x8004000Au);
        CKestaHRESULT hr("CKesta::startScan", &device, 0);
        g_tick += 7;
        hr = static_cast<LONG>(0x8004000Au);
      }
      {
        LONG device = 0x12345;
        CKestaHRESULT hr("CKesta::lampOn", &device, 0, "lamp=%d", 1);
        hr = static_cast<LONG>(0x80000003u);
      }
      open = 0;
    }
    {
      DWORD io = 0;
      CHRESULT hr("CScanner::Lock", 0x2f, &io, 0);
      hr = static_cast<LONG>(0x8004000Au);
    }
    {
      DWORD io = 320;
      // No result is assigned, so the exit line shows the tracer's starting value.
      CHRESULT hr("CScanner::Scan", 0, &io, 0, "page %d", 1);
    }
    {
      DWORD io = 999;
      CHRESULT hr("CScanner::Reserve", 0, &io, 0);
      hr = static_cast<LONG>(0x80040222u);
    }
  }
};

TEST_F(CallTracerTest, TraceLinesWithEverythingEnabled) {
  LogTo(0x90000042);
  NoBanner();
  RunScenario();
  EXPECT_EQ(Text(), Golden("trace_all.txt"));
  EXPECT_EQ(g_dwIncrement.load(), 0u);
}

// The mask lacks 0x10000000 and 0x2, which entry lines need. The depth still moves for lines that
// are not written, so a failing exit keeps its place.
TEST_F(CallTracerTest, DefaultMaskShowsOnlyFailingExitsAtTheirDepth) {
  LogTo(0x80000040);
  NoBanner();
  RunScenario();
  EXPECT_EQ(Text(), Golden("trace_errors_only.txt"));
  EXPECT_EQ(g_dwIncrement.load(), 0u);
}

TEST_F(CallTracerTest, LoggingOffStillKeepsTheDepth) {
  Prefs({});
  {
    CKestaHRESULT outer("CKesta::a", nullptr, 0);
    EXPECT_EQ(g_dwIncrement.load(), 1u);
    {
      CHRESULT inner("CModel::b", 0, nullptr, 0, "%s", "never formatted");
      EXPECT_EQ(g_dwIncrement.load(), 2u);
      inner = -1;
      EXPECT_EQ(static_cast<LONG>(inner), -1);
    }
    EXPECT_EQ(g_dwIncrement.load(), 1u);
  }
  EXPECT_EQ(g_dwIncrement.load(), 0u);
  // An exit without its entry does not wrap the depth round.
  g_dwIncrement.store(0);
  {
    LogTo(0x90000042);
    NoBanner();
    CKestaHRESULT hr("CKesta::x", nullptr, 0);
    // Clearing the count while hr is alive makes its destructor meet zero; a plain unsigned
    // decrement would give 0xFFFFFFFF.
    g_dwIncrement.store(0);
  }
  EXPECT_EQ(g_dwIncrement.load(), 0u);
}

TEST_F(CallTracerTest, LongDetailIsCut) {
  LogTo(0x90000042);
  NoBanner();
  std::string detail(20000, 'd');
  { CKestaHRESULT hr("CKesta::f", nullptr, 0, "%s", detail.c_str()); }
  std::string text = Text();
  std::string entry = "+++CKesta::f(" + std::string(16383, 'd') + ") : Tue Mar  5 14:03:09 2024\n<NUL>";
  // Compares the start alone, because the exit line follows. The cut applies to the detail, 20000
  // characters down to 16383, and the closing bracket and time survive.
  EXPECT_EQ(text.substr(0, entry.size()), entry);
}

TEST_F(CallTracerTest, ResultNameTables) {
  // The tables end with the 0xFFFF row; lookups stop there.
  int kesta = 0;
  while (KestaErrorTable[kesta].code != kErrorTableEnd) ++kesta;
  int io = 0;
  while (ErrorTable[io].code != kErrorTableEnd) ++io;
  EXPECT_EQ(kesta, 38);
  EXPECT_EQ(io, 62);

  std::string dump;
  for (int i = 0; i < kesta; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%08x %s\n", KestaErrorTable[i].code, KestaErrorTable[i].name);
    dump += line;
  }
  for (int i = 0; i < io; ++i) dump += std::to_string(ErrorTable[i].code) + " " + ErrorTable[i].name + "\n";
  // Probes the whole range, so a code that gains or loses a name changes the dump.
  for (DWORD code = 0x80040000; code <= 0x80040300; ++code) {
    if (char const* name = CustomHRESULTName(static_cast<LONG>(code))) {
      char line[96];
      std::snprintf(line, sizeof line, "%08x %s\n", code, name);
      dump += line;
    }
  }
  EXPECT_EQ(dump, Golden("result_names.txt"));

  // The end marker is not a findable row: looking up its own code gives null.
  EXPECT_EQ(LookupErrorName(KestaErrorTable, 0xFFFF), nullptr);
  EXPECT_EQ(LookupErrorName(ErrorTable, 0x80000003), nullptr);
  std::stringstream s;
  LogCustomHRESULT(&s, static_cast<LONG>(0x8004000Au));
  LogCustomHRESULT(&s, 0);
  LogCustomHRESULT(nullptr, 0);
  // One name from three calls: result 0 adds nothing, and a null stream is accepted.
  EXPECT_EQ(s.str(), " (TAVRO_E_SNF_REDISCOVERY)");
}

}  // namespace

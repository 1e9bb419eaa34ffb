// Cost of one traced device call: logging off (the usual case; target under
// 100 ns), logging on with only failures written (the default mask), and
// every trace line written to a file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "device/log/CallTracer.h"
#include "device/log/DeviceLog.h"
#include "platform/Preferences.h"

namespace {

// The static is initialised once, so all calls share one folder per process. mkdtemp overwrites
// the X's in place, which is why the template is a writable array; if it fails, the log goes
// straight into /tmp.
std::string BenchFolder() {
  static std::string folder = [] {
    char templ[] = "/tmp/vxbench-tracer-XXXXXX";
    char* made = mkdtemp(templ);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return folder;
}

// With enabled false the dictionary stays empty and the mask is ignored. Callers run this before
// their timed loop, so the setup is not measured.
void UsePrefs(bool enabled, DWORD mask) {
  auto dict = vxplat::PlistValue::Dictionary();
  if (enabled) {
    dict.set("LogEnabled", vxplat::PlistValue::Integer(1));
    dict.set("LogDestination", vxplat::PlistValue::Integer(1));
    dict.set("LogLevel", vxplat::PlistValue::Integer(mask));
    dict.set("LogFile", vxplat::PlistValue::String(BenchFolder() + "trace.log"));
  }
  vxplat::SetMemoryDomain(vxplat::kEngineDomain, dict);
  vxdevlog::ResetDeviceLogForTests();
}

// A positive value gives 0, any other the failure code. device is declared before hr, so it
// outlives the tracer that was handed its address.
LONG TracedKestaCall(int value) {
  LONG device = 0;
  CKestaHRESULT hr("CKesta::getMaxXExtent", &device, 0);
  hr = value > 0 ? 0 : static_cast<LONG>(0x80000005u);
  return hr;
}

// Follows the same result rule through the other tracer class, which gets a null pointer instead
// of a local's address.
LONG TracedModelCall(int value) {
  CHRESULT hr("TScanModel::getMaxXExtent", 0, nullptr, 0);
  hr = value > 0 ? 0 : static_cast<LONG>(0x80000005u);
  return hr;
}

void BM_KestaTrace_LoggingOff(benchmark::State& state) {
  UsePrefs(false, 0);
  for (auto _ : state) benchmark::DoNotOptimize(TracedKestaCall(1));
}
BENCHMARK(BM_KestaTrace_LoggingOff);

void BM_ModelTrace_LoggingOff(benchmark::State& state) {
  UsePrefs(false, 0);
  for (auto _ : state) benchmark::DoNotOptimize(TracedModelCall(1));
}
BENCHMARK(BM_ModelTrace_LoggingOff);

void BM_KestaTrace_ErrorsOnlySuccessfulCall(benchmark::State& state) {
  UsePrefs(true, 0x80000040u);
  for (auto _ : state) benchmark::DoNotOptimize(TracedKestaCall(1));
}
BENCHMARK(BM_KestaTrace_ErrorsOnlySuccessfulCall);

void BM_KestaTrace_AllLinesWritten(benchmark::State& state) {
  // This mask is the errors-only one, 0x80000040, with bits 0x10000000 and 0x2 added.
  UsePrefs(true, 0x90000042u);
  for (auto _ : state) benchmark::DoNotOptimize(TracedKestaCall(1));
  // Turns logging off again after the timed loop, so the file log does not carry over into the
  // next benchmark.
  UsePrefs(false, 0);
}
BENCHMARK(BM_KestaTrace_AllLinesWritten);

void BM_ModelTrace_AllLinesWritten(benchmark::State& state) {
  UsePrefs(true, 0x90000042u);
  for (auto _ : state) benchmark::DoNotOptimize(TracedModelCall(1));
  UsePrefs(false, 0);
}
BENCHMARK(BM_ModelTrace_AllLinesWritten);

}  // namespace

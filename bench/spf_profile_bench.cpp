// Decoding a large compressed scanner profile and building the calibration
// set from it; and section lookups by the once-built index against a scan
// of the text from the top for every lookup.
#include <benchmark/benchmark.h>

#include <string>

#include "device/calibration/Huff.h"
#include "device/calibration/ScanAttrib.h"
#include "device/calibration/ScannerProfile.h"
#include "tests/device/calibration/SpfTestEncoder.h"

namespace {

// A profile of every section the calibration set reads, behind `filler`
// lines of other sections (real profiles carry many the engine ignores).
std::string largeProfile(int filler) {
  std::string t = "VERSION\r\n2.5\r\n";
  for (int i = 0; i < filler; ++i)
    t += "OTHER_SECTION_" + std::to_string(i) + "\r\n1.25, 2.5, 3.75, 4.0, 5.5, 6.125\r\n";
  for (const char* m : {"SLIDE", "KODACHROME_SLIDE", "S3L_SLIDE", "FB", "ADF", "POST", "FB_MAXPIX"})
    t += std::string(m) + "\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n";
  t += "NEG6X3\r\n0.3 -0.1 0.1 -0.08 0 0 -0.07 -0.2 -0.1 -0.2 0 0 -0.06 -0.2 0.04 0.005 0 0\r\n";
  t += "NEGCOEFFS_FIX\r\n0 0 0 1 1 1 1 1 1 0.07\r\nSLIDECOEFFS\r\n0 0 0 1 1 1 1 1 1\r\n";
  t += "SHARP_SMOOTH\r\n10 20 30 40 50 2 9 0\r\nDEFAULTS\r\n300 300 1 0 1 1200 1000 0 0 235 235\r\n";
  t += "DARK_VALUES_2\r\n1 2 3 4 5 6 7 8 9 10 11 12 13\r\nGRAY\r\n0.3 0.59 0.11 0 1 1\r\n";
  t += "EXCLUSION_AREAS\r\n200";
  for (int i = 0; i < 200; ++i) t += " 1 10 20 30 40";
  t += "\r\nFB_DUSTNSCRATCH\r\n4 0 3 4 10 300 5 4 10 600 7 4 10 1200 9 5 10\r\n";
  t += "DCF\r\nDravikConfig 1\r\n" + std::string(3000, 'x') + "\r\n/DCF\r\n";
  return t;
}

void BM_DecodeAndBuild(benchmark::State& state) {
  const std::string spf = spftest::encodeSpf(largeProfile(int(state.range(0))));
  for (auto _ : state) {
    CHuff huff;
    huff.HuffDecodeBytes(reinterpret_cast<const BYTE*>(spf.data()), spf.size());
    CScanAttrib attrib(reinterpret_cast<const unsigned char*>("lmbench"), "", nullptr, nullptr,
                       reinterpret_cast<const unsigned char*>(huff.Text()), huff.GetSize());
    benchmark::DoNotOptimize(attrib.getKodachromeAvail());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(spf.size()));
}
BENCHMARK(BM_DecodeAndBuild)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

// The ~90 lookups of one construction, answered by scanning from the top.
void BM_LookupsByScan(benchmark::State& state) {
  const std::string text = largeProfile(int(state.range(0)));
  double v[32];
  for (auto _ : state)
    for (int i = 0; i < 90; ++i)
      benchmark::DoNotOptimize(
          CScannerProfile::ParseScannerProfile(i % 2 ? "GRAY" : "MISSING", "", v, 6, text.c_str()));
}
BENCHMARK(BM_LookupsByScan)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LookupsByIndex(benchmark::State& state) {
  const std::string text = largeProfile(int(state.range(0)));
  CScannerProfile::SelfDestruct();
  CScannerProfile* p =
      CScannerProfile::Instance("zqlmbench", nullptr, nullptr,
                                reinterpret_cast<const unsigned char*>(text.data()), DWORD(text.size()));
  double v[32];
  for (auto _ : state)
    for (int i = 0; i < 90; ++i)
      benchmark::DoNotOptimize(p->ParseScannerProfile(i % 2 ? "GRAY" : "MISSING", "", v, 6));
  CScannerProfile::SelfDestruct();
}
BENCHMARK(BM_LookupsByIndex)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

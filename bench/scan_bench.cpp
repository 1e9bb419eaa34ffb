// The main job end to end: a 600-dpi letter-size page (5100 × 6600 pixels,
// 24-bit) served by the bitmap pseudo device into an uncompressed TIFF,
// once through the scan-control object and the engine (preview, drawn
// image, final scan, conversion of the saved bitmap) and once by the direct
// transfer (device layer and scanner source straight into the file). Each
// scan runs in a child process so that its peak memory can be read on its
// own; the page itself is about 100 MB, and the pipelines stream it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/TempRoot.h"
#include "tools/scan/HostJob.h"
#include "tools/scan/SampleImage.h"
#include "tools/scan/ScanJob.h"

namespace {

using ScanFn = bool (*)(const vxscan::ScanOptions&, vxscan::ScanReport*, std::string*);

void scanLetter(benchmark::State& state, ScanFn scan) {
  const std::string dir = vxplat::MakePrivateDir(vxplat::TempRoot() + "scan-bench");
  const std::string page = dir + "page.bmp";
  const std::string out = dir + "page.tif";
  std::string error;
  if (dir.empty() || !vxscan::WriteSampleBmp(page, 600, 8.5, 11.0, &error)) {
    state.SkipWithError(("cannot make the page: " + error).c_str());
    return;
  }
  double peakMiB = 0, seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      vxscan::ScanOptions o;
      o.input = page;
      o.output = out;
      o.quiet = true;
      o.resolution = 600;
      vxscan::ScanReport report;
      std::string e;
      _exit(scan(o, &report, &e) ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the scan failed");
      break;
    }
    peakMiB = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  }
  const double pixels = 5100.0 * 6600.0;
  state.counters["Mpixel/s"] = pixels / 1e6 / seconds;
  state.counters["peak_MiB"] = peakMiB;
  state.counters["image_MiB"] = pixels * 3 / (1024.0 * 1024.0);
  unlink(page.c_str());
  unlink(out.c_str());
  unlink((dir + "page.preview.png").c_str());
}

void bench_scan_letter_600dpi(benchmark::State& state) { scanLetter(state, &vxscan::RunHostScan); }
void bench_direct_letter_600dpi(benchmark::State& state) { scanLetter(state, &vxscan::RunScan); }
BENCHMARK(bench_scan_letter_600dpi)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_direct_letter_600dpi)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

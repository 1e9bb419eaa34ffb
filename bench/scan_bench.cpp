// The main job end to end: a 600-dpi letter-size page (5100 × 6600 pixels,
// 24-bit) served by the bitmap pseudo device into an uncompressed TIFF,
// once through the scan-control object and the engine (preview, drawn
// image, final scan, conversion of the saved bitmap) and once by the direct
// transfer (device layer and scanner source straight into the file). Each
// scan runs in a child process, so that its processor time and peak memory
// can be read on their own from wait4: wall seconds, processor seconds
// (user + system), the share of the wall time the job spent off the
// processor, and peak MiB. The engine path also reports its 75-dpi preview
// (capture and PNG). The page itself is about 100 MB; the pipelines stream
// it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/TempRoot.h"
#include "tools/scan/HostJob.h"
#include "tools/scan/SampleImage.h"
#include "tools/scan/ScanJob.h"

namespace {

using ScanFn = bool (*)(const vxscan::ScanOptions&, vxscan::ScanReport*, std::string*);

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void scanLetter(benchmark::State& state, ScanFn scan) {
  const std::string dir = vxplat::MakePrivateDir(vxplat::TempRoot() + "scan-bench");
  const std::string page = dir + "page.bmp";
  const std::string out = dir + "page.tif";
  std::string error;
  if (dir.empty() || !vxscan::WriteSampleBmp(page, 600, 8.5, 11.0, &error)) {
    state.SkipWithError(("cannot make the page: " + error).c_str());
    return;
  }
  std::vector<double> wall, user, sys, preview;
  double peakMiB = 0;
  for (auto _ : state) {
    int link[2];
    if (pipe(link) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    // Every scan writes a new file: replacing the last one would add the
    // file system's flush of a replaced file to the figures.
    unlink(out.c_str());
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      close(link[0]);
      vxscan::ScanOptions o;
      o.input = page;
      o.output = out;
      o.quiet = true;
      o.resolution = 600;
      o.wholeBed = true;  // the whole page into one file
      vxscan::ScanReport report;
      std::string e;
      const bool ok = scan(o, &report, &e);
      const ssize_t sent = write(link[1], &report.previewSeconds, sizeof report.previewSeconds);
      _exit(ok && sent == static_cast<ssize_t>(sizeof report.previewSeconds) ? 0 : 1);
    }
    close(link[1]);
    double previewSeconds = 0;
    const bool heard = read(link[0], &previewSeconds, sizeof previewSeconds) == sizeof previewSeconds;
    close(link[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(w);
    if (!heard || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the scan failed");
      break;
    }
    wall.push_back(w);
    user.push_back(seconds(usage.ru_utime));
    sys.push_back(seconds(usage.ru_stime));
    preview.push_back(previewSeconds);
    peakMiB = std::max(peakMiB, usage.ru_maxrss / 1024.0);  // kilobytes on Linux
  }
  const double pixels = 5100.0 * 6600.0;
  const double w = median(wall), u = median(user), s = median(sys);
  state.counters["wall_s"] = w;
  state.counters["cpu_s"] = u + s;
  state.counters["user_s"] = u;
  state.counters["sys_s"] = s;
  // Wall time not covered by processor time; negative when threads overlap.
  state.counters["off_cpu_share"] = w > 0 ? (w - (u + s)) / w : 0;
  state.counters["wall_per_cpu"] = u + s > 0 ? w / (u + s) : 0;
  state.counters["peak_MiB"] = peakMiB;
  state.counters["Mpixel/s"] = w > 0 ? pixels / 1e6 / w : 0;
  if (scan == &vxscan::RunHostScan) state.counters["preview75_s"] = median(preview);
  unlink(page.c_str());
  unlink(out.c_str());
  unlink((dir + "page.preview.png").c_str());
  rmdir(dir.c_str());
}

void bench_scan_letter_600dpi(benchmark::State& state) { scanLetter(state, &vxscan::RunHostScan); }
void bench_direct_letter_600dpi(benchmark::State& state) { scanLetter(state, &vxscan::RunScan); }
BENCHMARK(bench_scan_letter_600dpi)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(bench_direct_letter_600dpi)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

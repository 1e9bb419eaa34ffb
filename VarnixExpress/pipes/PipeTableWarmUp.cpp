#include "VarnixExpress/pipes/PipeTableWarmUp.h"

#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "VarnixExpress/conv16/Tconv16.h"
#include "VarnixExpress/correct/TselDarkProcessing.h"
#include "VarnixExpress/retinex/Tretinex.h"
#include "VarnixExpress/spatial/NoiseEst.h"
#include "VarnixExpress/tone/Tdensity.h"
#include "VarnixExpress/tonestages/Tgamma.h"

namespace vxpipes {

void ComputePipeTables(PipeTableFamily family) {
  switch (family) {
    // The inverse is worked out from the forward curve, which it asks for
    // first: the one family covers both.
    case PipeTableFamily::StandardGamma: TremoveStandardGamma::sharedInverseSRGBCurve(); break;
    case PipeTableFamily::DarkCurve: TselDarkProcessing::sharedStartingCurve(); break;
    case PipeTableFamily::RetinexLog: Tretinex::loga16(); break;
    case PipeTableFamily::NoiseSqrt: NoiseEst::SqrtTableInitialize(); break;
    case PipeTableFamily::Density: Tdensity::buildTables(); break;
    case PipeTableFamily::DeviceExpansion: Tconv16::sharedExpansionCurve(); break;
  }
}

namespace {

Tdensity* g_userAtExit = nullptr;  // the warm-up's density user when the process ends

// The warm-up's threads. The tables they fill are kept for the life of the
// process, and the holder's destructor joins whatever still runs at exit.
//
// The density tables are freed when their last user goes; the warm-up holds
// a user of its own from its start until it is joined (when the engine's
// model goes), so that the tables it builds last for every pipe meanwhile.
// The other families stay for the life of the process once computed: a
// later start asks only for the density tables again.
struct WarmUp {
  std::mutex lock;
  std::vector<std::thread> threads;
  std::unique_ptr<Tdensity> densityUser;
  bool lastingDone = false;  // the families other than Density are computed

  std::mutex joining;  // one joiner at a time

  // Joins the threads; with releaseUser, then lets the density tables go
  // with their last user.
  void join(bool releaseUser) {
    std::lock_guard<std::mutex> serial(joining);
    std::vector<std::thread> running;
    {
      std::lock_guard<std::mutex> guard(lock);
      running.swap(threads);
    }
    for (std::thread& t : running)
      if (t.joinable()) t.join();
    std::unique_ptr<Tdensity> user;
    std::lock_guard<std::mutex> guard(lock);
    if (releaseUser) user.swap(densityUser);
  }
  // At exit only the threads are joined: the density lock may be gone
  // already, so the warm-up's user is left to the end of the process.
  ~WarmUp() {
    join(false);
    g_userAtExit = densityUser.release();
  }
};

WarmUp& warmUp() {
  static WarmUp w;
  return w;
}

}  // namespace

void StartPipeTableWarmUp() {
  WarmUp& w = warmUp();
  std::lock_guard<std::mutex> guard(w.lock);
  if (w.densityUser) return;  // running, or its tables still held
  w.densityUser.reset(new (std::nothrow) Tdensity);
  for (PipeTableFamily family : kPipeTableFamilies) {
    if (family != PipeTableFamily::Density && w.lastingDone) continue;
    if (family == PipeTableFamily::Density && !w.densityUser) continue;
    // The families computed in parts take more threads: the first pipe
    // needs them first, and they are the longest.
    const int threads = family == PipeTableFamily::StandardGamma ? 3 : family == PipeTableFamily::DarkCurve ? 2 : 1;
    for (int k = 0; k < threads; ++k) {
      try {
        w.threads.emplace_back(ComputePipeTables, family);
      } catch (const std::system_error&) {
        // No thread to be had: the stages compute this family when made.
      } catch (const std::bad_alloc&) {
      }
    }
  }
  // Once these threads end, the lasting families are there (or are being
  // computed by a stage, which any later asker waits for).
  w.lastingDone = true;
}

void JoinPipeTableWarmUp() { warmUp().join(true); }

}  // namespace vxpipes

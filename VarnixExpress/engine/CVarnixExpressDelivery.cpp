// Event delivery to the host's main thread: the bus entry of the messages
// the engine subscribes to, the callback port that carries them from other
// threads, and their handling on the main thread, where they become calls on
// the connected sinks in ascending cookie order.
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "VarnixExpress/engine/CVarnixExpress.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/store/TVarnixWindow.h"

namespace {

// The engine whose port receives the callbacks: the one that made its port
// last. Cleared when that engine lets its port go.
std::atomic<CVarnixExpress*> g_receiver{nullptr};

// The port's callback, on the thread whose run loop holds the port's source.
std::vector<std::uint8_t> ReceiveCallback(vxplat::CFMessagePortRef, std::int32_t msgid,
                                          const std::vector<std::uint8_t>&, void*) {
  if (CVarnixExpress* engine = g_receiver.load()) engine->UIThreadReceiveMessage(static_cast<COLLAB_MSG>(msgid));
  return {};
}

bool isWindowMessage(COLLAB_MSG m) {
  return m == CM_WINDOW_IMAGE_BEGIN || m == CM_WINDOW_BAND_READY || m == CM_WINDOW_IMAGE_END ||
         m == CM_WINDOW_WHOLE_IMAGE;
}

class Hold {
 public:
  explicit Hold(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
  ~Hold() { LeaveCriticalSection(m_cs); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CRITICAL_SECTION* m_cs;
};

}  // namespace

// ---- Sinks -------------------------------------------------------------------

template <typename F>
void CVarnixExpress::ForEachSink(F&& call) {
  // A sink may connect or disconnect sinks from inside its call: walk a copy
  // and skip the ones gone meanwhile.
  const std::vector<std::pair<LONG, CVarnixExpressEvents*>> sinks(m_sinks.begin(), m_sinks.end());
  for (const auto& [cookie, sink] : sinks) {
    auto it = m_sinks.find(cookie);
    if (it == m_sinks.end() || it->second != sink || !sink) continue;
    call(sink);
  }
}

void CVarnixExpress::FirePropertyChanged(LONG tag) {
  ForEachSink([&](CVarnixExpressEvents* s) { s->PropertyChanged(tag); });
}

void CVarnixExpress::FireErrorEvents() {
  ForEachSink([](CVarnixExpressEvents* s) { s->ErrorHandler(); });
}

void CVarnixExpress::FireCancel() {
  LONG word = 0;
  ForEachSink([&](CVarnixExpressEvents* s) { s->MessageCallback(kMessageCancel, &word); });
}

void CVarnixExpress::FireLampWarmup() {
  LONG word = 0;
  ForEachSink([&](CVarnixExpressEvents* s) { s->MessageCallback(kMessageLampWarmup, &word); });
}

LONG CVarnixExpress::MapMessageToTag(COLLAB_MSG m) {
  switch (m) {
    case CM_HUE_XY_X:
    case CM_HUE_XY_Y: return 89;
    case CM_IMAGE_RECT: return 16;
    case CM_BRIGHTNESS: return 9;
    case CM_CONTRAST: return 10;
    case CM_HIGHLIGHT: return 3;
    case CM_SHADOW: return 4;
    case CM_MIDTONE_GAMMA: return 5;
    case CM_BLACK_LEVEL: return 8;
    case CM_WHITE_LEVEL: return 7;
    case CM_HISTOGRAM_DATA: return 14;
    case CM_GAMMA: return 6;
    case CM_TRANSPARENCY_HUE_X:
    case CM_HUE_X: return 12;
    case CM_TRANSPARENCY_HUE_Y:
    case CM_HUE_Y: return 13;
    case CM_FINAL_RESOLUTION: return 25;
    case CM_RESCAN_PASSES_NEEDED: return 42;
    case CM_IMAGE_TYPE: return 1;
    case CM_NOISE_REDUCTION: return 39;
    case CM_RETINEX: return 27;
    case CM_SATURATION: return 11;
    case CM_INVERT_COLORS: return 37;
    case CM_SMALL_ANGLE_ROTATION: return 22;
    case CM_ORIENTATION: return 20;
    case CM_MIRROR: return 19;
    case CM_SCALE: return 18;
    case CM_SHARPEN_LEVEL: return 38;
    case CM_BLACK_WHITE_THRESHOLD: return 35;
    case CM_HISTOGRAM_DATA_BW: return 15;
    case CM_BLACK_WHITE_SCAN_CHANNEL: return 36;
    case CM_DUST_AND_SCRATCH: return 40;
    case CM_BLANK_PAGE_STATUS: return 104;
    default: return 0;
  }
}

// ---- The callback port -----------------------------------------------------------

void CVarnixExpress::CreateCallbackWindow() {
  g_receiver.store(this);
  std::lock_guard<std::mutex> hold(m_portMutex);
  if (m_portName.empty()) m_portName = std::string(kCallbackPortPrefix) + std::to_string(static_cast<long>(getpid()));
  vxplat::CFRunLoopRef loop = vxplat::CFRunLoopGetCurrent();
  // Made again (a second start-up): a port still open in this run loop
  // stays as it is.
  if (m_runLoopSource && m_remotePort && !m_portClosed && vxplat::CFMessagePortIsValid(m_remotePort) &&
      vxplat::CFRunLoopContainsSource(loop, m_runLoopSource, vxplat::kCFRunLoopDefaultMode))
    return;
  if (m_runLoopSource) {
    vxplat::CFRunLoopRemoveSource(loop, m_runLoopSource, vxplat::kCFRunLoopDefaultMode);
    vxplat::CFRelease(m_runLoopSource);
    m_runLoopSource = nullptr;
  }
  if (m_remotePort) vxplat::CFRelease(m_remotePort);
  m_remotePort = nullptr;
  if (m_localPort) vxplat::CFRelease(m_localPort);
  m_localPort = nullptr;

  // The port's name lives in this process's table only: no other process
  // can send to it.
  vxplat::CFMessagePortContext context;
  context.info = this;
  bool shouldFreeInfo = false;
  vxplat::CFMessagePortRef local =
      vxplat::CFMessagePortCreateLocal(m_portName.c_str(), ReceiveCallback, &context, &shouldFreeInfo);
  if (!local) {
    WriteLogFmt("Interface", 0, "Callback port %s cannot be made", m_portName.c_str());
    return;
  }
  // A port of that name already open (another engine of this process) is
  // shared; only the engine that made it may close it.
  m_ownsLocalPort = !shouldFreeInfo;
  m_runLoopSource = vxplat::CFMessagePortCreateRunLoopSource(local, 0);
  if (m_runLoopSource) vxplat::CFRunLoopAddSource(loop, m_runLoopSource, vxplat::kCFRunLoopDefaultMode);
  m_localPort = local;
  m_remotePort = vxplat::CFMessagePortCreateRemote(m_portName.c_str());
  m_portClosed = false;
}

void CVarnixExpress::ClosePort() {
  std::lock_guard<std::mutex> hold(m_portMutex);
  m_portClosed = true;
  if (m_localPort && m_ownsLocalPort) vxplat::CFMessagePortInvalidate(m_localPort);
}

void CVarnixExpress::ReleaseCallbackPort() {
  {
    std::lock_guard<std::mutex> hold(m_portMutex);
    if (m_runLoopSource) {
      vxplat::CFRunLoopRemoveSource(vxplat::CFRunLoopGetCurrent(), m_runLoopSource, vxplat::kCFRunLoopDefaultMode);
      vxplat::CFRelease(m_runLoopSource);
      m_runLoopSource = nullptr;
    }
    if (m_remotePort) vxplat::CFRelease(m_remotePort);
    m_remotePort = nullptr;
    if (m_localPort) vxplat::CFRelease(m_localPort);
    m_localPort = nullptr;
    m_portName.clear();
  }
  CVarnixExpress* self = this;
  g_receiver.compare_exchange_strong(self, nullptr);
}

bool CVarnixExpress::HasCallbackPort() {
  std::lock_guard<std::mutex> hold(m_portMutex);
  return m_remotePort != nullptr && !m_portClosed;
}

bool CVarnixExpress::PostToMainThread(COLLAB_MSG m) {
  if (GetCurrentThreadId() == m_mainThread.load()) {
    UIThreadReceiveMessage(m);
    return true;
  }
  vxplat::CFMessagePortRef remote = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_portMutex);
    if (g_receiver.load() && m_remotePort && !m_portClosed) {
      remote = m_remotePort;
      vxplat::CFRetain(remote);
    }
  }
  if (!remote) return false;
  const std::int32_t r = vxplat::CFMessagePortSendRequest(remote, static_cast<std::int32_t>(m), nullptr, 0.0,
                                                          kCallbackReceiveTimeout, vxplat::kCFRunLoopDefaultMode,
                                                          nullptr);
  vxplat::CFRelease(remote);
  // Not handled in time: the message stays queued and is handled whenever
  // the main thread next runs its run loop.
  if (r == vxplat::kCFMessagePortReceiveTimeout) {
    WriteLogFmt("Interface", 1, "Callback %d still waiting for the main thread", static_cast<int>(m));
    return true;
  }
  return r == vxplat::kCFMessagePortSuccess;
}

void CVarnixExpress::SafePostMessage(COLLAB_MSG m) { PostToMainThread(m); }

// ---- Transfer list -------------------------------------------------------------

std::unique_ptr<CTransferObject> CVarnixExpress::TakeOldestTransfer() {
  Hold hold(&m_lock);
  if (m_transferList.empty()) return nullptr;
  std::unique_ptr<CTransferObject> oldest = std::move(m_transferList.front());
  m_transferList.pop_front();
  return oldest;
}

void CVarnixExpress::AppendTransfer(std::unique_ptr<CTransferObject> object) {
  Hold hold(&m_lock);
  m_transferList.push_back(std::move(object));
}

void CVarnixExpress::DropTransfer(const CTransferObject* object) {
  std::unique_ptr<CTransferObject> dropped;
  Hold hold(&m_lock);
  for (auto it = m_transferList.begin(); it != m_transferList.end(); ++it) {
    if (it->get() != object) continue;
    dropped = std::move(*it);
    m_transferList.erase(it);
    break;
  }
}

std::size_t CVarnixExpress::TransferCount() {
  Hold hold(&m_lock);
  return m_transferList.size();
}

// ---- Bus entry (any thread) ----------------------------------------------------

void CVarnixExpress::CoReceiveMessage(COLLAB_MSG m, int /*index*/) { CoReceiveMessage(m); }

void CVarnixExpress::CoReceiveMessage(COLLAB_MSG m) {
  std::unique_ptr<CTransferObject> carried;
  bool tellCancel = false;
  // Values are read off the bus without the lock; the lock is held only
  // while the stored values and the transfer list change.
  switch (m) {
    case CM_SCANNER_PROGRESS_ACTIVE: {
      const auto v = static_cast<std::int32_t>(CoGetValue(m));
      Hold hold(&m_lock);
      m_scannerProgress.store(v);
      break;
    }
    case CM_THERMOMETER_UPDATE: {
      const auto v = static_cast<std::int32_t>(CoGetValue(m));
      Hold hold(&m_lock);
      m_thermometer.store(v);
      break;
    }
    case CM_CANCEL_DONE:
      // The sinks hear of a cancel that did not come from the host.
      tellCancel = m_cancelState.load() == kCancelScanner;
      break;
    case CM_SYNCHRONIZED: {
      Hold hold(&m_lock);
      m_cancelPending.store(0);
      break;
    }
    case CM_WINDOW_IMAGE_BEGIN:
    case CM_WINDOW_IMAGE_END: {
      const auto id = static_cast<int>(CoGetValue(CM_WINDOW_IMAGE_ID));
      const auto usage = static_cast<int>(CoGetValue(CM_RENDER_USAGE));
      const CDibHeader* header = m == CM_WINDOW_IMAGE_BEGIN
                                     ? reinterpret_cast<const CDibHeader*>(CoGetValue(CM_WINDOW_DIB_HEADER))
                                     : nullptr;
      carried = std::make_unique<CTransferObject>(id, header ? *header : m_emptyHeader, usage, 0, nullptr);
      break;
    }
    case CM_WINDOW_BAND_READY:
    case CM_WINDOW_WHOLE_IMAGE: {
      const auto id = static_cast<int>(CoGetValue(CM_WINDOW_IMAGE_ID));
      const auto usage = static_cast<int>(CoGetValue(CM_RENDER_USAGE));
      const auto* band = reinterpret_cast<const TVarnixWindow::BandInfo*>(CoGetValue(CM_WINDOW_BAND_INFO));
      const int lines = band ? band->nextLine - band->firstLine : 0;
      const CDibHeader* header = m == CM_WINDOW_WHOLE_IMAGE
                                     ? reinterpret_cast<const CDibHeader*>(CoGetValue(CM_WINDOW_DIB_HEADER))
                                     : nullptr;
      // Reading the band hands it over.
      auto* buffer = reinterpret_cast<Tbuffer*>(CoGetValue(CM_WINDOW_BAND_BUFFER));
      carried = std::make_unique<CTransferObject>(id, header ? *header : m_emptyHeader, usage, lines, buffer);
      break;
    }
    default: break;
  }
  const CTransferObject* object = carried.get();
  if (carried) AppendTransfer(std::move(carried));
  if (tellCancel) SafePostMessage(CM_CANCEL_STATE);
  // A message that never reaches the main thread takes its image data with
  // it, so that the next image message finds its own.
  if (!PostToMainThread(m) && object) DropTransfer(object);
}

// ---- Main thread -------------------------------------------------------------

void CVarnixExpress::DeliverThermometer(LONG kind, LONG value, bool watchCancel) {
  ForEachSink([&](CVarnixExpressEvents* s) {
    signed char cancel = 0;
    s->ThermometerUpdate(kind, value, &cancel);
    if (watchCancel && cancel != 0) {
      RaiseCancelState(kCancelUser);
      WriteLog("Interface", 0, "Cancel by User");
    }
  });
}

void CVarnixExpress::DeliverImageMessage(COLLAB_MSG m) {
  // Taken off the list under the lock; the sinks are called without it, so
  // a sink that waits for the pipe thread never waits on a thread that waits
  // for this lock.
  std::unique_ptr<CTransferObject> obj = TakeOldestTransfer();
  if (!obj) return;
  const LONG id = obj->m_imageId;
  const std::int64_t bytes = obj->DataBytes();
  unsigned char* data = obj->m_buffer ? obj->m_buffer->data() : nullptr;
  if (bytes > std::numeric_limits<LONG>::max()) {
    LogErrorLoc(kVnxErrImageTooLarge, "Image block too large for the host", "CVarnixExpressDelivery.cpp", __LINE__);
    data = nullptr;
  }
  switch (m) {
    case CM_WINDOW_IMAGE_BEGIN: {
      std::vector<unsigned char> block = PackDibInfo(obj->m_header);
      const LONG use = obj->m_usage != 0 ? kImageUseBandedBegin : kImageUsePreviewBegin;
      ForEachSink([&](CVarnixExpressEvents* s) {
        s->ImageCallback(use, id, static_cast<LONG>(block.size()), block.data(), 0, nullptr);
      });
      break;
    }
    case CM_WINDOW_BAND_READY:
      if (data) {
        ForEachSink([&](CVarnixExpressEvents* s) {
          s->ImageCallback(kImageUseBand, id, 0, nullptr, static_cast<LONG>(bytes), data);
        });
      }
      break;
    case CM_WINDOW_IMAGE_END:
      ForEachSink([&](CVarnixExpressEvents* s) { s->ImageCallback(kImageUseEnd, id, 0, nullptr, 0, nullptr); });
      break;
    case CM_WINDOW_WHOLE_IMAGE: {
      std::vector<unsigned char> block = PackDibInfo(obj->m_header);
      const LONG use = obj->m_usage == 2 ? kImageUseCropView : obj->m_usage == 3 ? kImageUseThumbnail : kImageUseWhole;
      if (data) {
        ForEachSink([&](CVarnixExpressEvents* s) {
          s->ImageCallback(use, id, static_cast<LONG>(block.size()), block.data(), static_cast<LONG>(bytes), data);
        });
      }
      WriteLogFmt("Interface", 1, "Callback Image ID %2d  Use %d     H %5d", static_cast<int>(id), static_cast<int>(use),
                  static_cast<int>(obj->m_lines));
      break;
    }
    default: break;
  }
}

void CVarnixExpress::UIThreadReceiveMessage(COLLAB_MSG m) {
  if (m_discardImageEvents) {
    // A capture is making a new scan-bed image: what was on its way for the
    // old one is thrown away.
    if (isWindowMessage(m)) TakeOldestTransfer();
    return;
  }
  switch (m) {
    case CM_CANCEL_STATE: FireCancel(); break;
    case CM_SCANNER_ENHANCED_COLOR: CoPutValue(CM_ENHANCED_COLOR_ENABLE, CoGetValue(CM_SCANNER_ENHANCED_COLOR)); break;
    case CM_THERMOMETER_UPDATE: DeliverThermometer(kThermometerPercent, m_thermometer.load(), true); break;
    case CM_SCANNER_PROGRESS_ACTIVE: DeliverThermometer(kThermometerMode, m_scannerProgress.load(), true); break;
    case CM_THERMOMETER_BEGIN:
    case CM_THERMOMETER_END: {
      // A cancel of the scanner or the engine outlives the end of a progress.
      std::int32_t now = m_cancelState.load();
      while (now < kCancelScanner && !m_cancelState.compare_exchange_weak(now, kCancelNone)) {
      }
      DeliverThermometer(m == CM_THERMOMETER_BEGIN ? kThermometerBegin : kThermometerEnd, 0, false);
      break;
    }
    case CM_SOURCE_CREATED: m_sourceReady = 1; break;
    case CM_SYNCHRONIZED: {
      m_syncPending = 0;
      // Synchronize() may be waiting inside a sink's timed pass of the run
      // loop: end that pass now rather than when its slice runs out.
      vxplat::CFRunLoopRef loop = vxplat::CFRunLoopGetCurrent();
      if (vxplat::CFRunLoopIsWaiting(loop)) vxplat::CFRunLoopStop(loop);
      WriteLogFmt("Pipelines", 1, "**** Synchronized ****  %d", static_cast<int>(m_synchronizeCount));
      WriteLogFmt("Sequence", 1, "**** Synchronized ****  %d", static_cast<int>(m_synchronizeCount));
      break;
    }
    case CM_MESSAGE_CALLBACK: {
      LONG word = 0;
      ForEachSink([&](CVarnixExpressEvents* s) { s->MessageCallback(kMessageEngine, &word); });
      break;
    }
    case CM_ERROR_CODE: FireErrorEvents(); break;
    case CM_WINDOW_IMAGE_BEGIN:
    case CM_WINDOW_BAND_READY:
    case CM_WINDOW_IMAGE_END:
    case CM_WINDOW_WHOLE_IMAGE: DeliverImageMessage(m); break;
    default: FirePropertyChanged(MapMessageToTag(m)); break;
  }
}

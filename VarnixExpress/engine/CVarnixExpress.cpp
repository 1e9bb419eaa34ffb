#include "VarnixExpress/engine/CVarnixExpress.h"

#include <new>

#include "VarnixExpress/engine/EngineImageModel.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/model/CImageModelBase.h"
#include "VarnixExpress/tiff/StageDumps.h"

namespace {

// Connection types of a network scanner (CM_DEVICE_CONNECTION_TYPE).

// The messages whose handling on the main thread reaches the host.
constexpr COLLAB_MSG kHostMessages[] = {
    CM_SOURCE_CREATED,       CM_MESSAGE_CALLBACK,     CM_SYNCHRONIZED,
    CM_WINDOW_IMAGE_BEGIN,   CM_WINDOW_BAND_READY,    CM_WINDOW_IMAGE_END,
    CM_WINDOW_WHOLE_IMAGE,   CM_THERMOMETER_BEGIN,    CM_THERMOMETER_END,
    CM_THERMOMETER_UPDATE,   CM_SCANNER_PROGRESS_ACTIVE, CM_IMAGE_TYPE,
    CM_HIGHLIGHT,            CM_SHADOW,               CM_MIDTONE_GAMMA,
    CM_HUE_X,                CM_HUE_Y,                CM_HUE_XY_Y,
    CM_TRANSPARENCY_HUE_X,   CM_TRANSPARENCY_HUE_Y,   CM_HUE_XY_X,
    CM_GAMMA,                CM_SATURATION,           CM_SHARPEN_LEVEL,
    CM_BLACK_WHITE_THRESHOLD, CM_WHITE_LEVEL,         CM_BLACK_LEVEL,
    CM_BRIGHTNESS,           CM_CONTRAST,             CM_HISTOGRAM_DATA,
    CM_HISTOGRAM_DATA_BW,    CM_IMAGE_RECT,           CM_SCALE,
    CM_MIRROR,               CM_ORIENTATION,          CM_BLANK_PAGE_STATUS,
    CM_SMALL_ANGLE_ROTATION, CM_FINAL_RESOLUTION,     CM_RETINEX,
    CM_BLACK_WHITE_SCAN_CHANNEL, CM_INVERT_COLORS,    CM_SHARPEN_LEVEL,
    CM_NOISE_REDUCTION,      CM_DUST_AND_SCRATCH,     CM_RESCAN_PASSES_NEEDED,
    CM_SCANNER_ENHANCED_COLOR,
};

constexpr COLLAB_MSG kWindowMessages[] = {CM_WINDOW_IMAGE_BEGIN, CM_WINDOW_BAND_READY, CM_WINDOW_IMAGE_END,
                                          CM_WINDOW_WHOLE_IMAGE};

}  // namespace

CVarnixExpress::CVarnixExpress() : cCollaborator(static_cast<cCollaborationDictionary*>(nullptr)) {
  InitializeCriticalSection(&m_lock);
  ClearErrorState();
  WriteLogInit();
  ClearAllLogs();
  // Stages may write their debug dumps from now on.
  vxtiff::InstallStageDumps();
  FinalConstruct();
}

CVarnixExpress::~CVarnixExpress() {
  // A sender still waiting on the port must not outlive what it reports to.
  ClosePort();
  delete m_pImageModel;
  m_pImageModel = nullptr;
  ReleaseCallbackPort();
  {
    // Image data nobody will take any more.
    EnterCriticalSection(&m_lock);
    m_transferList.clear();
    LeaveCriticalSection(&m_lock);
  }
  if (m_pDictionary) {
    // The engine withdraws from its bus before the bus goes; the base then
    // has nothing left to withdraw.
    m_pDictionary->deleteCollaborator(this);
    m_pDictionary->deleteTree(m_pDictionary->root());
    delete m_pDictionary;
    m_pDictionary = nullptr;
    m_dictionary = nullptr;
  }
  DeleteCriticalSection(&m_lock);
}

LONG CVarnixExpress::FinalConstruct() {
  // Registered once: a second registration would deliver every message twice.
  if (m_constructed) return m_pImageModel ? 0 : 1;
  if (!m_pDictionary) m_pDictionary = new (std::nothrow) cCollaborationDictionary;
  if (m_pDictionary) {
    m_dictionary = m_pDictionary;
    CoPublish(CM_ERROR_CODE);
    CoPublish(CM_ERROR_TRIPLET);
    CoPublish(CM_ENGINE_DEVICE_NAME);
    CoPublish(CM_CANCEL_STATE);
    CoSubscribe(CM_CANCEL_DONE);
    CoPublish(CM_JPEG_QUALITY);
    CoPublish(CM_JPEG_PROGRESSIVE);
    CoPublish(CM_MULTI_PAGE_FILE);
    CoPublish(CM_APPLY_ADF_ROTATION);
    CoPublish(CM_SHUTTING_DOWN);
    if (!m_pImageModel) m_pImageModel = CreateEngineImageModel(m_pDictionary);
    for (COLLAB_MSG m : kHostMessages) CoSubscribe(m);
    if (m_pImageModel) SetDefaults();
  }
  m_constructed = 1;
  return m_pImageModel ? 0 : 1;
}

void CVarnixExpress::SetDefaults() {
  CoPutValue(CM_LIFTED_IMAGES_FLAG, 1);
  CoPutValue(CM_AUTO_STRAIGHTEN_ENABLE, 1);
}

LONG CVarnixExpress::Startup() {
  WriteLog("Interface", 0, "Startup");
  if (!m_constructed) {
    CreateCallbackWindow();
  } else {
    CreateCallbackWindow();
    CoPostMessage(CM_OPEN_SCANNER_SOURCE);
    // A network scanner reconnecting while a sequence runs: nothing more.
    if (m_modelStarted && CoGetValue(CM_SEQUENCE_RUNNING) != 0 &&
        OnNetworkConnection())
      return 0;
    if (!m_modelStarted) {
      m_modelStarted = 1;
      CoPostMessage(CM_START_MODEL);
    }
  }
  m_mainThread.store(GetCurrentThreadId());
  return 0;
}

LONG CVarnixExpress::Shutdown() {
  WriteLog("Interface", 0, "Shutdown");
  m_cancelState.store(kCancelEngine);
  m_shuttingDown.store(1);
  // Messages of other threads are dropped from now on, and a sender waiting
  // for the main thread is let go at once: the model's stop below waits for
  // the pipe thread, which may be inside such a send.
  ClosePort();
  CoPostMessage(CM_STOP_MODEL);
  for (COLLAB_MSG m : kWindowMessages) CoCancelSubscription(m);
  ReleaseCallbackPort();
  return 0;
}

LONG CVarnixExpress::ConnectEvents(CVarnixExpressEvents* sink, LONG* cookie) {
  ++m_lastCookie;
  if (cookie) *cookie = m_lastCookie;
  WriteLogFmt("Interface", 0, "ConnectEvents    (Cookie)%d", static_cast<int>(m_lastCookie));
  m_sinks[m_lastCookie] = sink;
  return 0;
}

void CVarnixExpress::DisconnectEvents(LONG cookie) {
  WriteLogFmt("Interface", 0, "DisconnectEvents (Cookie)%d", static_cast<int>(cookie));
  if (cookie != 0) m_sinks.erase(cookie);
}

// ---- Bus -------------------------------------------------------------------------

CoValue CVarnixExpress::CoPublisherGetValue(COLLAB_MSG m) {
  switch (m) {
    case CM_ERROR_CODE: {
      EnterCriticalSection(&m_lock);
      const CoValue code = m_error.code;
      LeaveCriticalSection(&m_lock);
      return code;
    }
    case CM_CANCEL_STATE: return m_cancelState.load();
    case CM_ENGINE_DEVICE_NAME: return reinterpret_cast<CoValue>(&m_deviceName);
    case CM_JPEG_QUALITY: return m_jpegQuality;
    case CM_JPEG_PROGRESSIVE: return m_jpegProgressive;
    case CM_MULTI_PAGE_FILE: return m_multiPageFile;
    case CM_SHUTTING_DOWN: return m_shuttingDown.load();
    default: return 0;
  }
}

void CVarnixExpress::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  switch (m) {
    case CM_ERROR_TRIPLET: RecordTriplet(reinterpret_cast<const CErrorTriplet*>(value)); break;
    case CM_ERROR_CODE: RecordErrorCode(static_cast<std::int32_t>(value)); break;
    case CM_CANCEL_STATE: RaiseCancelState(static_cast<std::int32_t>(value)); break;
    default: break;
  }
}

void CVarnixExpress::RaiseCancelState(std::int32_t value) {
  // A cancel only escalates until someone resets it with 0.
  std::int32_t now = m_cancelState.load();
  while (value == 0 || value > now) {
    if (m_cancelState.compare_exchange_weak(now, value)) return;
  }
}

bool CVarnixExpress::OnNetworkConnection() {
  const CoValue connection = CoGetValue(CM_DEVICE_CONNECTION_TYPE);
  return connection == kConnectionNetwork || connection == kConnectionNetworkAlt;
}

std::int32_t CVarnixExpress::ErrorState() {
  EnterCriticalSection(&m_lock);
  const std::int32_t s = m_errorState;
  LeaveCriticalSection(&m_lock);
  return s;
}

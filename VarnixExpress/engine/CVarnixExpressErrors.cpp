// The engine's error record: codes and triplets put on the bus by any
// thread, told to the sinks on the main thread, read by the host.
#include <algorithm>
#include <vector>

#include "VarnixExpress/engine/CVarnixExpress.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/model/CImageModelBase.h"

namespace {

constexpr char kModule[] = "CVarnixExpressErrors.cpp";

// Engines whose put of CM_ERROR_CODE the calling thread is handling: a put
// made meanwhile on the same thread (from a sink's error handler, say) is
// dropped, while other threads still report.
thread_local std::vector<const CVarnixExpress*> t_errorGuard;

class ErrorGuard {
 public:
  explicit ErrorGuard(const CVarnixExpress* engine) : m_engine(engine) {
    m_entered = std::find(t_errorGuard.begin(), t_errorGuard.end(), engine) == t_errorGuard.end();
    if (m_entered) t_errorGuard.push_back(engine);
  }
  ~ErrorGuard() {
    if (!m_entered) return;
    auto it = std::find(t_errorGuard.begin(), t_errorGuard.end(), m_engine);
    if (it != t_errorGuard.end()) t_errorGuard.erase(it);
  }
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;
  bool entered() const { return m_entered; }

 private:
  const CVarnixExpress* m_engine;
  bool m_entered;
};

}  // namespace

CVNXError CVarnixExpress::LastError() {
  EnterCriticalSection(&m_lock);
  CVNXError copy = m_error;
  LeaveCriticalSection(&m_lock);
  return copy;
}

void CVarnixExpress::ClearError() {
  WriteLog("Interface", 0, "ClearError");
  ClearErrorState();
}

void CVarnixExpress::ClearErrorState() {
  EnterCriticalSection(&m_lock);
  m_error.code = 0;
  m_error.triplets.clear();
  m_cancelState.store(kCancelNone);
  m_errorState = kErrorNone;
  LeaveCriticalSection(&m_lock);
}

void CVarnixExpress::PostError() {
  std::int32_t before;
  std::int32_t code;
  EnterCriticalSection(&m_lock);
  before = m_errorState;
  code = m_error.code;
  // Posted before the sinks hear of it, so that a handler's ClearError()
  // is not undone afterwards.
  m_errorState = kErrorPosted;
  LeaveCriticalSection(&m_lock);
  if (before == kErrorPosted) LogErrorLoc(code, "Possibly Lost Error", kModule, __LINE__);
  // Never sent with the lock held: a worker waits here for the main thread,
  // which takes the lock for its image messages.
  SafePostMessage(CM_ERROR_CODE);
}

void CVarnixExpress::CheckError() {
  if (ErrorState() == kErrorPending) PostError();
}

void CVarnixExpress::InvalidOperation(LONG code, const char* file, int line) {
  LogErrorLoc(static_cast<int>(code), "", file, line);
  throw CVNEException(static_cast<double>(code));
}

void CVarnixExpress::RecordTriplet(const CErrorTriplet* triplet) {
  if (!triplet) return;
  const CErrorTriplet copy = *triplet;
  EnterCriticalSection(&m_lock);
  if (copy.ID == kTripletComponent) m_error.code = copy.Error;
  m_error.triplets.push_back(copy);
  const bool posted = m_errorState == kErrorPosted;
  if (!posted) m_errorState = kErrorPending;
  const std::int32_t code = m_error.code;
  LeaveCriticalSection(&m_lock);
  // A second error arrived before the host cleared the first.
  if (posted) LogErrorLoc(code, "Possibly Lost Error", kModule, __LINE__);
}

void CVarnixExpress::RecordErrorCode(std::int32_t code) {
  ErrorGuard guard(this);
  if (!guard.entered()) return;
  if (code == 0) return;
  LogErrorLoc(code, "", kModule, __LINE__);
  WriteLogFmt("Interface", 0, "Logging Error %5d", static_cast<int>(code));
  EnterCriticalSection(&m_lock);
  m_error.code = code;
  m_error.triplets.push_back(CErrorTriplet{kTripletEngine, code, 0});
  LeaveCriticalSection(&m_lock);
  PostError();
  if (CoGetValue(CM_ACTIVITY_STATE) == CImageModelBase::kActivityPreview) {
    // A document-feeder scanner keeps its capture on a device error.
    if (code == kVnxErrDevice) m_deleteCaptureAfterError.store(CoGetValue(CM_ADF_SCANNER) == 0 ? 1 : 0);
    else m_deleteCaptureAfterError.store(1);
  }
}

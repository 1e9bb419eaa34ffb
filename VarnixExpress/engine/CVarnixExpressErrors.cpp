// The engine's error record: codes and triplets put on the bus by any
// thread, told to the sinks on the main thread, read by the host.
#include <atomic>
#include <cstdint>

#include "VarnixExpress/engine/CVarnixExpress.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/model/CImageModelBase.h"

namespace {

constexpr char kModule[] = "CVarnixExpressErrors.cpp";

// Holds the engine's error guard for one put of CM_ERROR_CODE. The guard
// is one flag for the whole engine: while a put is handled (its message
// told to the sinks and waited for), a put from any thread is dropped,
// whether it comes from a sink's error handler on the host's thread or
// from a worker that failed meanwhile, so the host hears one error.
class ErrorGuard {
 public:
  explicit ErrorGuard(std::atomic<std::int32_t>& flag) : m_flag(flag) {
    std::int32_t clear = 0;
    m_entered = m_flag.compare_exchange_strong(clear, 1);
  }
  ~ErrorGuard() {
    if (m_entered) m_flag.store(0);
  }
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;
  bool entered() const { return m_entered; }

 private:
  std::atomic<std::int32_t>& m_flag;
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
  // Sent after the lock is left: on a worker the post waits until the main
  // thread has run the sinks' error handlers, and the main thread takes the
  // lock for its image messages and for LastError(); holding it here would
  // deadlock the two threads.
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
  if (code == 0) return;
  ErrorGuard guard(m_errorGuard);
  if (!guard.entered()) {
    LogErrorLoc(code, "Possibly Lost Error", kModule, __LINE__);
    return;
  }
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

// The scanning engine as the host-facing layer sees it: one object per
// engine lifetime that owns the collaboration dictionary and the image
// model, keeps the error record, and delivers events to the connected event
// sinks on the host's main thread.
//
// The engine is a member of its own bus: it publishes the error messages,
// the cancel state, the device name and a few file settings, subscribes to
// the messages that must reach the host, and posts the start and stop
// requests to the image model.
//
// Threads. The engine is created, driven and destroyed on the host's main
// thread (the thread that calls Startup()). The pipe thread and the scan
// thread reach it only through the bus: publisher reads and writes and
// received messages run on whichever thread posts them. A message received
// on another thread is sent to the main thread through the callback port, an
// in-process local message port whose source sits in the main run loop; the
// sender waits until the main thread has handled it (at most 20 s), so the
// pipe thread never runs more than one event ahead of the host.
//
// The engine lock guards the transfer list, the error state and the error
// record. Nothing is ever sent to the main thread while it is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/engine/TransferObject.h"
#include "VarnixExpress/engine/VNXError.h"
#include "VarnixExpress/engine/VarnixExpressEvents.h"
#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "platform/RunLoop.h"

class CImageModelBase;

class CVarnixExpress final : public cCollaborator {
 public:
  // Values of the cancel state (CM_CANCEL_STATE).
  enum : std::int32_t {
    kCancelNone = 0,
    kCancelRender = 1,   // a render cancelled by the preview window stage
    kCancelUser = 2,     // the user cancelled in a progress call
    kCancelScanner = 3,  // a cancel detected by the scanner
    kCancelEngine = 4,   // Cancel() or Shutdown()
  };
  // Values of the error state.
  enum : std::int32_t {
    kErrorNone = 0,
    kErrorPending = 1,  // recorded, not yet told
    kErrorPosted = 2,   // the sinks have been told, not yet cleared by the host
  };
  // How long a worker thread waits for the main thread to handle its message.
  static constexpr double kCallbackReceiveTimeout = 20.0;
  // "VARNIXEXPRESSCALLBACK." followed by the process id.
  static constexpr const char* kCallbackPortPrefix = "VARNIXEXPRESSCALLBACK.";

  CVarnixExpress();
  // Not virtual (the class is final). Does not shut down (the owner calls
  // Shutdown() first); a port still open is closed so that no thread waits
  // on it.
  ~CVarnixExpress();
  CVarnixExpress(const CVarnixExpress&) = delete;
  CVarnixExpress& operator=(const CVarnixExpress&) = delete;

  // 0 when the image model exists afterwards, 1 when it does not.
  LONG FinalConstruct();
  void SetDefaults();
  LONG Startup();
  LONG Shutdown();
  LONG ConnectEvents(CVarnixExpressEvents* sink, LONG* cookie);
  void DisconnectEvents(LONG cookie);

  // ---- Bus ----
  using cCollaborator::CoPublisherGetValue;
  using cCollaborator::CoPublisherPutValue;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoReceiveMessage(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // ---- Errors ----
  // A copy of the error record, taken under the lock.
  CVNXError LastError();
  void ClearError();
  void ClearErrorState();
  void PostError();
  void CheckError();
  // Logs the code with the caller's source location and throws CVNEException.
  [[noreturn]] void InvalidOperation(LONG code, const char* file = __builtin_FILE(), int line = __builtin_LINE());

  // ---- Event delivery ----
  void CreateCallbackWindow();
  // Delivers a message on the main thread: at once when called there, else
  // through the callback port (dropped while there is no port).
  void SafePostMessage(COLLAB_MSG m);
  // The main-thread handler of every message that reaches the host.
  void UIThreadReceiveMessage(COLLAB_MSG m);
  void FirePropertyChanged(LONG tag);
  void FireErrorEvents();
  void FireCancel();
  void FireLampWarmup();
  // The tag whose value a message carries, for property-changed events; 0
  // for any other message.
  static LONG MapMessageToTag(COLLAB_MSG m);

  // ---- Properties (tags of EngineProperties.h) ----
  // Raises 49 for a tag that is no property, 50 for a property that does
  // not take the access asked of it.
  [[noreturn]] void TagUsageCheck(LONG tag, const char* file = __builtin_FILE(), int line = __builtin_LINE());
  signed char PropertyAvailable(LONG tag);

  signed char GetPropEnable(LONG tag);
  void PutPropEnable(LONG tag, signed char value);
  signed char GetPropDefaultEnable(LONG tag);
  void PutPropDefaultEnable(LONG tag, signed char value);
  LONG GetPropLong(LONG tag);
  // The kind of zone the page analysis saw where image `id` was found
  // (CM_ZONE_TYPE); -1 for an image marked by hand or no image.
  LONG FoundZoneType(LONG id);
  // The orientation in degrees the page analysis decided for the page image
  // `id` was found on (CM_PAGE_ORIENTATION); -1 when it decided none, for an
  // image marked by hand or no image.
  LONG FoundPageOrientation(LONG id);
  void PutPropLong(LONG tag, LONG value);
  LONG GetPropDefaultLong(LONG tag);
  void PutPropDefaultLong(LONG tag, LONG value);
  double GetPropDouble(LONG tag);
  void PutPropDouble(LONG tag, double value);
  double GetPropDefaultDouble(LONG tag);
  void PutPropDefaultDouble(LONG tag, double value);
  void PutPropRect(LONG tag, sRect r);
  sRect GetPropRect(LONG tag);
  void PutPropStr(LONG tag, wchar_t* s);
  void PutPropStrEx(LONG tag, const wchar_t* s);
  void GetPropStr(LONG tag, wchar_t** out);
  // The string belongs to its publisher: copy it before the next engine call.
  const wchar_t* GetPropStrEx(LONG tag);
  void PutPropStruct(LONG tag, LONG size, void* data);
  void GetPropStruct(LONG tag, LONG* size, void** data);
  void PutPropStructEx(LONG tag, LONG size, const void* data);
  const void* GetPropStructEx(LONG tag, LONG* size);
  void GetPropData(LONG tag, unsigned long size, void* buffer);

  // Waits, serving the main run loop, until the pipe thread has done the
  // work asked of it so far. Main thread only.
  void Synchronize();
  // A limit in seconds for every later wait of Synchronize() and Cancel()
  // (0: none, the default). A wait that runs out logs it and leaves the
  // engine's activity at 1 (a cancel's state at 4); meant for tests, so that
  // a broken pipe thread cannot hang them.
  void SetSynchronizeLimit(double seconds) { m_synchronizeLimit = seconds; }
  bool SyncPending() const { return m_syncPending != 0; }
  std::int32_t SynchronizeCount() const { return m_synchronizeCount; }

  // ---- Operations ----
  // Work the host asks for besides properties. Main thread only; misuse
  // raises CVNEException (52 when the engine's state does not allow it).
  // Preview capture of the scan bed into a new scan-bed image; returns 0.
  LONG Capture();
  // Final scan and save of the current image to the file of tag 68.
  void Final();
  void SaveToFile();
  void RenderImage(LONG id, LONG level, LONG width, LONG height);
  // Aborts all queued and running work and waits until the pipe thread is
  // idle, serving the run loop meanwhile (no time limit).
  void Cancel();
  void EndSession();
  // Lifts an image of the rectangle from the scan-bed image; the new id.
  LONG AddImage(sRect r);
  void DeleteImage(LONG id);
  void DeleteAllImages();
  void ResetImage(LONG id);
  // The host's image list: the images lifted from a scan-bed image.
  LONG NumberOfImages();
  LONG GetImageID(LONG index);
  LONG GetCurrentImageID();
  void PutCurrentImageID(LONG id);
  void DoOperation(LONG tag);
  void SetupNetworkConnection();
  // Asks the sinks in cookie order whether paper has been loaded: 3, 4 or
  // 5 as the first sink answering one of them said, else 0.
  LONG FireLoadPaperDialog();
  void SetupDeepPixel(int on);
  // Diagnostics: log settings, attribute dumps, error simulation. The value
  // is not used.
  void RunEasterEgg(LONG code, LONG value);
  void TurnOffAutoStuff();
  void SetupXPAEnable(int on);

  // ---- State for the operations and for tests ----
  bool Captured() const { return m_captured != 0; }
  bool CancelPending() const { return m_cancelPending.load() != 0; }
  CImageModelBase* ImageModel() const { return m_pImageModel; }
  cCollaborationDictionary* Dictionary() const { return m_pDictionary; }
  std::int32_t CancelState() const { return m_cancelState.load(); }
  std::int32_t ErrorState();
  bool SourceReady() const { return m_sourceReady != 0; }
  bool ModelStarted() const { return m_modelStarted != 0; }
  bool Constructed() const { return m_constructed != 0; }
  DWORD MainThread() const { return m_mainThread.load(); }
  bool DeleteCaptureAfterError() const { return m_deleteCaptureAfterError.load() != 0; }
  void SetDeleteCaptureAfterError(bool on) { m_deleteCaptureAfterError.store(on ? 1 : 0); }
  // Set only while a capture posts the request for a new scan-bed image:
  // every event reaching the main thread meanwhile is dropped, and image
  // data waiting for it are discarded.
  void SetDiscardImageEvents(bool on) { m_discardImageEvents = on ? 1 : 0; }
  std::size_t TransferCount();
  bool HasCallbackPort();
  const std::string& PortName() const { return m_portName; }
  std::size_t SinkCount() const { return m_sinks.size(); }

 protected:
  // Fields, in their fixed order (the base's dictionary pointer first). The
  // run-loop source, the ports and the port name are guarded by m_portMutex;
  // fields read or written by the pipe thread are atomic.
  vxplat::CFRunLoopSourceRef m_runLoopSource = nullptr;
  vxplat::CFMessagePortRef m_remotePort = nullptr;
  std::string m_portName;
  std::atomic<std::int32_t> m_cancelState{0};
  std::int32_t m_captured = 0;
  std::int32_t m_modelStarted = 0;
  std::int32_t m_constructed = 0;
  std::int32_t m_sourceReady = 0;
  LONG m_lastCookie = 0;
  cCollaborationDictionary* m_pDictionary = nullptr;  // owned
  CImageModelBase* m_pImageModel = nullptr;           // owned
  std::int32_t m_errorState = kErrorNone;              // under m_lock
  CVNXError m_error;                                   // under m_lock
  std::int32_t m_jpegQuality = 2;
  std::uint8_t m_jpegProgressive = 0;
  std::uint8_t m_multiPageFile = 0;
  std::atomic<std::int32_t> m_errorGuard{0};  // 1 while a put of CM_ERROR_CODE is handled, on any thread
  std::atomic<std::int32_t> m_deleteCaptureAfterError{0};
  std::atomic<std::uint8_t> m_shuttingDown{0};
  std::uint8_t m_syncPending = 0;
  std::atomic<std::uint8_t> m_cancelPending{0};
  std::uint8_t m_discardImageEvents = 0;
  std::int32_t m_synchronizeCount = 0;
  std::list<std::unique_ptr<CTransferObject>> m_transferList;  // under m_lock, oldest first
  CDibHeader m_emptyHeader;
  std::atomic<std::int32_t> m_scannerProgress{0};
  std::atomic<std::int32_t> m_thermometer{0};
  CRITICAL_SECTION m_lock;
  std::atomic<DWORD> m_mainThread{0};
  std::map<LONG, CVarnixExpressEvents*> m_sinks;  // main thread only; not owned
  CStringW m_deviceName;
  std::int32_t m_finalDestination = 0;
  std::int32_t m_finalDC = 0;
  double m_hueXY[2] = {0.0, 0.0};

 private:
  // The local side of the callback port (kept so that closing it ends every
  // sender's wait) and whether this engine made it.
  vxplat::CFMessagePortRef m_localPort = nullptr;
  bool m_ownsLocalPort = false;
  bool m_portClosed = false;
  std::mutex m_portMutex;
  double m_synchronizeLimit = 0.0;

  // The workers of the typed accessors: one per value family, with a put flag.
  void PropEnable(LONG tag, bool put, signed char value, signed char* out);
  void PropDefaultEnable(LONG tag, bool put, signed char value, signed char* out);
  void PropLong(LONG tag, bool put, LONG value, LONG* out);
  void PropDefaultLong(LONG tag, bool put, LONG value, LONG* out);
  void PropDouble(LONG tag, bool put, double value, double* out);
  void PropDefaultDouble(LONG tag, bool put, double value, double* out);
  void PutFileName(LONG tag, const wchar_t* s);
  const wchar_t* FileNameText();
  sRect Extent();

  // Sends to the main thread; false when the message was dropped (no port,
  // port closed, failed send), true when it was handled or stays queued.
  bool PostToMainThread(COLLAB_MSG m);
  // Stops taking messages from other threads and ends every wait on the
  // port; the fields are released by ReleaseCallbackPort().
  void ClosePort();
  void ReleaseCallbackPort();
  void RecordTriplet(const CErrorTriplet* triplet);
  void RecordErrorCode(std::int32_t code);
  // Takes the oldest transfer object off the list (null when empty).
  std::unique_ptr<CTransferObject> TakeOldestTransfer();
  void AppendTransfer(std::unique_ptr<CTransferObject> object);
  // Removes `object` from the list if it is still there.
  void DropTransfer(const CTransferObject* object);
  void DeliverImageMessage(COLLAB_MSG m);
  void DeliverThermometer(LONG kind, LONG value, bool watchCancel);
  void RaiseCancelState(std::int32_t value);
  template <typename F>
  void ForEachSink(F&& call);
  // Connection types of a network scanner (CM_DEVICE_CONNECTION_TYPE).
  static constexpr CoValue kConnectionNetwork = 5;
  static constexpr CoValue kConnectionNetworkAlt = 8;
  bool OnNetworkConnection();
  // A copy of the image database's id list (ascending); empty when none.
  std::vector<std::int32_t> ImageIdList();
  bool IsScanBedImage(std::int32_t id);
  // What the analysis left on found image `id` under message `m`; -1 for
  // the scan-bed image or an unknown image.
  LONG FoundValue(LONG id, COLLAB_MSG m);
};

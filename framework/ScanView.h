// The framework's engine event sink. The engine calls it on the host's main
// thread; it turns image data into ScanCGImage objects for the image-object
// model, keeps the growing scan-bed preview, and tells the host what
// happened through the default notification centre (ScanNotifications.h).
// It also owns the engine facade: Init creates and starts the engine, the
// destructor stops and deletes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/VNXError.h"
#include "VarnixExpress/engine/VarnixExpressEvents.h"
#include "framework/ImageObjectModel.h"
#include "framework/ScanCGImage.h"
#include "framework/ScanControlLink.h"

// The engine's answers the sink needs besides its events. By default they
// come from the facade Init made; a test (or a host with an engine of its
// own) may give another source.
class ScanEngineLink {
 public:
  virtual ~ScanEngineLink() = default;
  virtual LONG GetCurrentImageID() = 0;
  virtual LONG NumberOfImages() = 0;
  virtual CVNXError LastError() = 0;
};

class ScanView : public CVarnixExpressEvents {
 public:
  // Waits at most `seconds` for the host's next user event and dispatches
  // it; true when one came.
  using HostEventHandler = std::function<bool(double seconds)>;
  // Where the error lines of ErrorHandler go (the system log by default).
  using SystemLog = std::function<void(const std::string& line)>;

  ScanView();
  virtual ~ScanView();
  ScanView(const ScanView&) = delete;
  ScanView& operator=(const ScanView&) = delete;

  // Creates the facade, names the device, connects this sink and starts the
  // engine. Returns the facade, or null when it could not be made or
  // started (the engine's code is then posted as an error).
  CIVarnixExpress* Init(ScanControlLink* owner, bool usedWithICA, const wchar_t* deviceName);

  // Posts "ErrorMessageNotification" with the error code.
  void SendError();
  // Resets the image-object model.
  void Reset();
  // An 8-character label for a property tag; an unknown tag is formatted
  // into one buffer that the next call overwrites.
  static const char* TagDescr(LONG tag);

  void PropertyChanged(LONG tag) override;
  void ImageCallback(LONG use, LONG imageId, LONG infoLength, unsigned char* info, LONG dataLength,
                     unsigned char* data) override;
  void MessageCallback(LONG message, LONG* data) override;
  void ThermometerUpdate(LONG kind, LONG value, signed char* cancel) override;
  void ErrorHandler() override;
  bool SystemProcessing() override;

  // Records the owner and the used-with-ICA flag as Init does, without
  // making an engine (for a host that gives its own engine link, and tests).
  void SetOwner(ScanControlLink* owner, bool usedWithICA) {
    m_pOwner = owner;
    m_bUsedWithICA = usedWithICA ? 1 : 0;
  }
  // Seams.
  void SetEngineLink(ScanEngineLink* link) { m_pEngineLink = link; }
  void SetHostEventHandler(HostEventHandler handler) { m_hostEvents = std::move(handler); }
  static void SetSystemLog(SystemLog log);

  // State, for the host and for tests.
  CIVarnixExpress* facade() const { return m_pFacade; }
  ScanControlLink* owner() const { return m_pOwner; }
  std::int32_t initialised() const { return m_bInitialised; }
  LONG errorCode() const { return m_nErrorCode; }
  std::int32_t previewActive() const { return m_bPreviewActive; }
  std::uint32_t previewBytesPerLine() const { return m_nPreviewBytesPerLine; }
  ScanCGImage* previewImage() const { return m_pPreviewImage.get(); }
  ImageObjectModel* model() const { return m_pModel; }

 private:
  ScanEngineLink* engine();
  void newImageFromHeader(LONG use, LONG imageId, LONG infoLength, unsigned char* info, LONG dataLength,
                          unsigned char* data);

  ScanControlLink* m_pOwner = nullptr;    // not retained
  std::int32_t m_bUsedWithICA = 0;
  std::int32_t m_bInitialised = 0;
  CIVarnixExpress* m_pFacade = nullptr;   // owned
  LONG m_nErrorCode = 0;
  std::int32_t m_bPreviewActive = 0;
  std::uint32_t m_nPreviewBytesPerLine = 0;
  LONG m_nSinkCookie = 0;
  LONG m_nLastProgress = -1;
  LONG m_nLastProgressMode = -1;
  LONG m_nPreviewLinesShown = 0;
  LONG m_nPreviewLinesPending = 0;
  std::unique_ptr<ScanCGImage> m_pPreviewImage;
  ImageObjectModel* m_pModel = nullptr;   // the process-wide model

  ScanEngineLink* m_pEngineLink = nullptr;  // not owned; overrides the facade's answers
  std::unique_ptr<ScanEngineLink> m_pFacadeLink;
  HostEventHandler m_hostEvents;
};

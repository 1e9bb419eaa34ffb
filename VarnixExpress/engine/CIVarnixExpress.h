// The engine facade the scan-control layer holds: it creates its engine in
// its constructor, deletes it in its destructor, and forwards every call one
// to one.
#pragma once

#include "VarnixExpress/engine/CVarnixExpress.h"

// The facade keeps no state besides the engine pointer. It adds no locking, checks or error
// handling, so a call runs on the caller's thread and behaves just as the engine's own method
// does.
class CIVarnixExpress {
 public:
  // If creating the engine throws, no facade comes into being; the forwarding calls can therefore
  // use the pointer without a null test.
  CIVarnixExpress();
  ~CIVarnixExpress();
  // A copy would hold the same engine pointer, and the second destructor would delete the engine
  // again. Declaring the copy operations also rules out an implicit move.
  CIVarnixExpress(const CIVarnixExpress&) = delete;
  CIVarnixExpress& operator=(const CIVarnixExpress&) = delete;

  // Neither the constructor nor the destructor calls Startup or Shutdown, so the holder has to
  // make both calls itself.
  LONG Startup() { return m_pEngine->Startup(); }
  LONG Shutdown() { return m_pEngine->Shutdown(); }
  // Sink and cookie go straight through; the facade remembers neither, so the caller must keep the
  // cookie for DisconnectEvents.
  LONG ConnectEvents(CVarnixExpressEvents* sink, LONG* cookie) { return m_pEngine->ConnectEvents(sink, cookie); }
  void DisconnectEvents(LONG cookie) { m_pEngine->DisconnectEvents(cookie); }
  void ClearError() { m_pEngine->ClearError(); }
  CVNXError LastError() { return m_pEngine->LastError(); }
  // Properties.
  signed char GetPropEnable(LONG tag) { return m_pEngine->GetPropEnable(tag); }
  void PutPropEnable(LONG tag, signed char v) { m_pEngine->PutPropEnable(tag, v); }
  signed char GetPropDefaultEnable(LONG tag) { return m_pEngine->GetPropDefaultEnable(tag); }
  void PutPropDefaultEnable(LONG tag, signed char v) { m_pEngine->PutPropDefaultEnable(tag, v); }
  LONG GetPropLong(LONG tag) { return m_pEngine->GetPropLong(tag); }
  void PutPropLong(LONG tag, LONG v) { m_pEngine->PutPropLong(tag, v); }
  LONG GetPropDefaultLong(LONG tag) { return m_pEngine->GetPropDefaultLong(tag); }
  void PutPropDefaultLong(LONG tag, LONG v) { m_pEngine->PutPropDefaultLong(tag, v); }
  double GetPropDouble(LONG tag) { return m_pEngine->GetPropDouble(tag); }
  void PutPropDouble(LONG tag, double v) { m_pEngine->PutPropDouble(tag, v); }
  double GetPropDefaultDouble(LONG tag) { return m_pEngine->GetPropDefaultDouble(tag); }
  void PutPropDefaultDouble(LONG tag, double v) { m_pEngine->PutPropDefaultDouble(tag, v); }
  void PutPropRect(LONG tag, sRect r) { m_pEngine->PutPropRect(tag, r); }
  sRect GetPropRect(LONG tag) { return m_pEngine->GetPropRect(tag); }
  // Strings and structures are passed on as bare pointers. The facade neither copies nor frees
  // them, so their lifetime and ownership are settled between caller and engine.
  void PutPropStr(LONG tag, wchar_t* s) { m_pEngine->PutPropStr(tag, s); }
  void PutPropStrEx(LONG tag, const wchar_t* s) { m_pEngine->PutPropStrEx(tag, s); }
  void GetPropStr(LONG tag, wchar_t** out) { m_pEngine->GetPropStr(tag, out); }
  const wchar_t* GetPropStrEx(LONG tag) { return m_pEngine->GetPropStrEx(tag); }
  void PutPropStruct(LONG tag, LONG size, void* data) { m_pEngine->PutPropStruct(tag, size, data); }
  void GetPropStruct(LONG tag, LONG* size, void** data) { m_pEngine->GetPropStruct(tag, size, data); }
  void PutPropStructEx(LONG tag, LONG size, const void* data) { m_pEngine->PutPropStructEx(tag, size, data); }
  const void* GetPropStructEx(LONG tag, LONG* size) { return m_pEngine->GetPropStructEx(tag, size); }
  // The size is handed on unchecked and must match the buffer the caller provides.
  void GetPropData(LONG tag, unsigned long size, void* buffer) { m_pEngine->GetPropData(tag, size, buffer); }
  signed char PropertyAvailable(LONG tag) { return m_pEngine->PropertyAvailable(tag); }
  void Synchronize() { m_pEngine->Synchronize(); }
  // Operations.
  LONG Capture() { return m_pEngine->Capture(); }
  void Final() { m_pEngine->Final(); }
  void SaveToFile() { m_pEngine->SaveToFile(); }
  void RenderImage(LONG id, LONG level, LONG width, LONG height) { m_pEngine->RenderImage(id, level, width, height); }
  void Cancel() { m_pEngine->Cancel(); }
  void EndSession() { m_pEngine->EndSession(); }
  LONG AddImage(sRect r) { return m_pEngine->AddImage(r); }
  // Image ids are not checked here either; what an unknown id does is up to the engine.
  void DeleteImage(LONG id) { m_pEngine->DeleteImage(id); }
  void DeleteAllImages() { m_pEngine->DeleteAllImages(); }
  void ResetImage(LONG id) { m_pEngine->ResetImage(id); }
  LONG NumberOfImages() { return m_pEngine->NumberOfImages(); }
  LONG GetImageID(LONG index) { return m_pEngine->GetImageID(index); }
  LONG GetCurrentImageID() { return m_pEngine->GetCurrentImageID(); }
  void PutCurrentImageID(LONG id) { m_pEngine->PutCurrentImageID(id); }
  void DoOperation(LONG tag) { m_pEngine->DoOperation(tag); }
  void SetupNetworkConnection() { m_pEngine->SetupNetworkConnection(); }
  LONG FireLoadPaperDialog() { return m_pEngine->FireLoadPaperDialog(); }
  void FireLampWarmup() { m_pEngine->FireLampWarmup(); }
  void SetupDeepPixel(int on) { m_pEngine->SetupDeepPixel(on); }
  void RunEasterEgg(LONG code, LONG value) { m_pEngine->RunEasterEgg(code, value); }
  void TurnOffAutoStuff() { m_pEngine->TurnOffAutoStuff(); }
  void SetupXPAEnable(int on) { m_pEngine->SetupXPAEnable(on); }

  // Kept for the host's sake; the engine has nothing to reset.
  void ResetControls() {}

  // Lends the engine out for direct calls. The pointer is valid only as long as this facade lives,
  // and the caller must not delete it.
  CVarnixExpress* Engine() const { return m_pEngine; }

 private:
  // Set once in the constructor and not replaced afterwards, so a pointer from Engine() stays the
  // same for the facade's whole life.
  CVarnixExpress* m_pEngine;  // owned
};

// The engine facade the scan-control layer holds: it creates its engine in
// its constructor, deletes it in its destructor, and forwards every call one
// to one.
#pragma once

#include "VarnixExpress/engine/CVarnixExpress.h"

class CIVarnixExpress {
 public:
  CIVarnixExpress();
  ~CIVarnixExpress();
  CIVarnixExpress(const CIVarnixExpress&) = delete;
  CIVarnixExpress& operator=(const CIVarnixExpress&) = delete;

  LONG Startup() { return m_pEngine->Startup(); }
  LONG Shutdown() { return m_pEngine->Shutdown(); }
  LONG ConnectEvents(CVarnixExpressEvents* sink, LONG* cookie) { return m_pEngine->ConnectEvents(sink, cookie); }
  void DisconnectEvents(LONG cookie) { m_pEngine->DisconnectEvents(cookie); }
  void ClearError() { m_pEngine->ClearError(); }
  CVNXError LastError() { return m_pEngine->LastError(); }
  // Kept for the host's sake; the engine has nothing to reset.
  void ResetControls() {}

  CVarnixExpress* Engine() const { return m_pEngine; }

 private:
  CVarnixExpress* m_pEngine;  // owned
};

/*
 * Creates the engine with the facade and deletes it with it.
 */
#include "VarnixExpress/engine/CIVarnixExpress.h"

CIVarnixExpress::CIVarnixExpress() : m_pEngine(new CVarnixExpress) {}

CIVarnixExpress::~CIVarnixExpress() {
  if (m_pEngine) delete m_pEngine;
}

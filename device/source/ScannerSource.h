// Finding the scanner: TscanSrc asks the class factory for the source of the
// named device and opens its driver.
#pragma once

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/ErrorTriplet.h"
#include "device/source/TScannerModelKesta.h"

class CTavroClassFactory {
 public:
  // The source of the named device (or of the first connected one for an
  // empty name), or null when no such device is present.
  TScannerModelKesta* GetKestaScanModel(cCollaborationDictionary* dict, short& error, CErrorTriplet& triplet,
                                        wchar_t** deviceName);
  long MapScnMgrError(long, CErrorTriplet&) { return 0; }
};

class TscanSrc {
 public:
  explicit TscanSrc(cCollaborationDictionary* dict) : m_dictionary(dict) {}
  explicit TscanSrc(short) {}
  ~TscanSrc() = default;

  // The opened source, or null with the reason in `error` (3 when the
  // device could not be opened).
  Tsource* findScanner(short& error, CErrorTriplet& triplet, wchar_t** deviceName);

 private:
  cCollaborationDictionary* m_dictionary = nullptr;
};

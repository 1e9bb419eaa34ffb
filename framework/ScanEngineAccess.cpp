/*
 * Static pass-throughs from a host to the engine facade gspVNX and to the device connection. The
 * calls that use the facade test it first, so without an engine the setters do nothing and the
 * queries return 0 or -1.
 */
#include "framework/ScanEngineAccess.h"

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineProperties.h"
#include "VarnixExpress/sequencer/TsaveToFileSequencer.h"
#include "device/access/TavroConnect.h"
#include "framework/ScanControl.h"

void ScanEngineAccess::setStepLimit(double seconds) {
  if (gspVNX) gspVNX->Engine()->SetSynchronizeLimit(seconds);
}

LONG ScanEngineAccess::opticalResolution() { return gspVNX ? gspVNX->GetPropLong(tHWOpticalResolution) : 0; }

void ScanEngineAccess::cancel() {
  if (gspVNX) gspVNX->Cancel();
}

std::string ScanEngineAccess::connectionFailure() { return ICATavroConnect::Instance()->LastFailure(); }

LONG ScanEngineAccess::zoneType(LONG imageID) { return gspVNX ? gspVNX->Engine()->FoundZoneType(imageID) : -1; }

LONG ScanEngineAccess::pageOrientation(LONG imageID) {
  return gspVNX ? gspVNX->Engine()->FoundPageOrientation(imageID) : -1;
}

void ScanEngineAccess::setShowsImages(bool shows) {
  if (gspVNX) gspVNX->PutPropEnable(tUserInterface, shows ? 1 : 0);
}

// The callback keeps the bare pointer, so the follower must stay alive until another call replaces
// it or passes null. Each report becomes one call, chosen by its ended flag.
void ScanEngineAccess::followSaves(SaveFollower* follower) {
  if (!follower) {
    TsaveToFileSequencer::followRows(nullptr);
    return;
  }
  TsaveToFileSequencer::followRows([follower](const TsaveToFileSequencer::RowsReport& r) {
    if (r.ended)
      follower->saveEnded(r.target, r.complete);
    else
      follower->rowsSaved(r.target, r.written, r.rows, r.height);
  });
}

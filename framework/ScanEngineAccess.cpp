#include "framework/ScanEngineAccess.h"

#include "VarnixExpress/engine/CIVarnixExpress.h"
#include "VarnixExpress/engine/EngineProperties.h"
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

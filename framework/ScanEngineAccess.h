// What a host may need of the engine and the device connection beyond the
// scan-control object's properties, without reaching into either: a bound
// on the engine's waits, the device's optical resolution, an immediate
// cancel, and why the last connection failed.
#pragma once

#include <string>

#include "framework/ScanTypes.h"

class ScanEngineAccess {
 public:
  // The longest one step of the engine (a synchronise, a preview, a final
  // scan) may wait, in seconds; a device that stops answering then ends the
  // step with an error instead of hanging it. 0: no bound (the default).
  // Engine thread; does nothing without an engine.
  static void setStepLimit(double seconds);
  // The device's optical resolution in dpi; 0 without an engine.
  static LONG opticalResolution();
  // Asks the engine to stop the step under way now, as a host's Cancel
  // button does together with ScanControl::cancelScan(). Engine thread
  // only (from inside a blocking call, e.g. a run-loop source); does not
  // block.
  static void cancel();
  // Why the last device connection (ScanConnect) failed: the bundles refused
  // and what was skipped in the bundle folders. Empty after a success.
  static std::string connectionFailure();
};

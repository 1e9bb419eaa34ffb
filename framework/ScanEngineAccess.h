// What a host may need of the engine and the device connection beyond the
// scan-control object's properties, without reaching into either: a bound
// on the engine's waits, the device's optical resolution, an immediate
// cancel, why the last connection failed, and the rows of a file being
// saved as they reach it.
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
  // The kind of zone the page analysis saw where image `imageID` was found:
  // 0 the whole bed, 1 text, 2 photo, 3 drawing, 4 table, 6 a document's
  // box; -1 for an image marked by hand, an unknown image or no engine.
  static LONG zoneType(LONG imageID);
  // The page orientation in degrees (0 or 90) the page analysis decided
  // where image `imageID` was found (documents only, and whether or not the
  // engine turns the image to it); -1 when it decided none, for an image
  // marked by hand, an unknown image or no engine.
  static LONG pageOrientation(LONG imageID);

  // Whether the host shows the engine's images (the default): while it
  // does, the engine renders an image's thumbnail and screen pictures anew
  // whenever the image changes. A host that shows an image nowhere may say
  // so while it sets the image up, and so wait for no render; it says it
  // shows images again before the final scan (one started while nothing is
  // shown is not scanned anew from the device but saved from the preview).
  // Engine thread; does nothing without an engine.
  static void setShowsImages(bool shows);

  // Told how far the engine's saves (ScanControl::saveToFile) have come, so
  // that a host can read a bitmap while it is written. Calls come on a
  // thread of the engine's and must return quickly.
  class SaveFollower {
   public:
    virtual ~SaveFollower() = default;
    // The top `rows` of the image's `height` rows are in `written`, the
    // file the save of `target` writes; it is renamed over `target` once
    // every row is in.
    virtual void rowsSaved(const std::string& target, const std::string& written, int rows, int height) = 0;
    // The save of `target` is over: `complete` when its file was put in
    // place, else nothing of it is left.
    virtual void saveEnded(const std::string& target, bool complete) = 0;
  };
  // Makes `follower` the one follower of saves (null: none). Once this
  // returns, the follower it replaced is called no more.
  static void followSaves(SaveFollower* follower);
};

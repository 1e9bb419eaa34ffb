// The event-sink interface: the host's object that the engine calls on the
// host's main thread. Every operation has an empty default, so a sink
// overrides only what it wants to hear.
#pragma once

#include "VarnixExpress/foundation/WinTypes.h"

// First argument of ImageCallback.
enum : LONG {
  kImageUseWhole = 1,          // a whole image (render usage other than 2 or 3)
  kImageUsePreviewBegin = 2,   // start of a preview delivered in bands (render usage 0)
  kImageUseBandedBegin = 3,    // start of any other image delivered in bands
  kImageUseBand = 4,           // a band of lines
  kImageUseEnd = 5,            // end of an image delivered in bands
  kImageUseCropView = 6,       // a whole image of render usage 2
  kImageUseThumbnail = 7,      // a whole image of render usage 3
};

// First argument of MessageCallback.
enum : LONG {
  kMessageLampWarmup = 1,
  kMessageEngine = 2,
  kMessageCancel = 3,
  kMessageLoadPaper = 5,
};

// First argument of ThermometerUpdate.
enum : LONG {
  kThermometerBegin = 1,
  kThermometerEnd = 2,
  kThermometerPercent = 3,
  kThermometerMode = 4,
};

// No virtual destructor: the engine never owns or deletes a sink.
class CVarnixExpressEvents {
 public:
  // The value of the tag changed; 0: something changed that has no tag.
  virtual void PropertyChanged(LONG /*tag*/) {}
  // Image data: `info` is the packed bitmap information block, `data` whole
  // lines in bitmap layout. Both stay valid only during the call.
  virtual void ImageCallback(LONG /*use*/, LONG /*imageId*/, LONG /*infoLength*/, unsigned char* /*info*/,
                             LONG /*dataLength*/, unsigned char* /*data*/) {}
  virtual void MessageCallback(LONG /*message*/, LONG* /*answer*/) {}
  // The sink sets *cancel to non-zero to cancel the work in progress.
  virtual void ThermometerUpdate(LONG /*kind*/, LONG /*value*/, signed char* /*cancel*/) {}
  // An engine error was recorded; the sink reads it through LastError().
  virtual void ErrorHandler() {}
  // Called while a synchronise waits; true when the sink has processed the
  // host's events for this pass.
  virtual bool SystemProcessing() { return false; }

 protected:
  ~CVarnixExpressEvents() = default;
};

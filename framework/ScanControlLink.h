// What the event sink and the image-object model ask of the scan-control
// object: its scan-state flags and the engine's image list as it shows
// them. The scan-control object implements it; tests give their own.
#pragma once

#include "framework/ScanTypes.h"

class ScanControlLink {
 public:
  virtual void setScanning(bool on) = 0;
  virtual bool scanning() = 0;
  virtual bool isScanCancelled() = 0;
  virtual void setScanComplete(bool on) = 0;
  // The engine forgets the image.
  virtual void deleteImage(LONG imageId) = 0;
  virtual LONG currentImageID() = 0;
  virtual void setCurrentImageID(LONG imageId) = 0;
  virtual bool documentModeEnabled() = 0;

 protected:
  ~ScanControlLink() = default;
};

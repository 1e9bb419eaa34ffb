// The process-wide model of what the host shows: the scan-bed image with its
// picture, and the list of output images in the host's order, each an
// ImageObjectData. It keeps the host's selection (the current output) in step
// with the engine's current image and tells the host, through the default
// notification centre, which view to refresh.
//
// Every image handed to the model becomes the model's. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "VarnixExpress/foundation/WinTypes.h"
#include "framework/ImageObjectData.h"
#include "framework/ScanCGImage.h"
#include "framework/ScanControlLink.h"
#include "platform/NotificationCenter.h"

// Kinds of image handed to updateImageType.
enum : int {
  kImageKindThumbnail = 0,
  kImageKindImage = 1,
  kImageKindExtended = 2,
};

class ImageObjectModel {
 public:
  // The process-wide model, made on first use.
  static ImageObjectModel& instance();
  // Destroys the process-wide model, so that the next instance() starts
  // afresh (for tests).
  static void resetInstanceForTests();

  // Empty; observes "CropToolStateNotification" and
  // "PropertyChangedNotification" on the default centre, from any sender.
  ImageObjectModel();
  ~ImageObjectModel();
  ImageObjectModel(const ImageObjectModel&) = delete;
  ImageObjectModel& operator=(const ImageObjectModel&) = delete;

  // Not owned.
  void setScanControl(ScanControlLink* scanControl) { m_pScanControl = scanControl; }
  ScanControlLink* scanControl() const { return m_pScanControl; }

  // Takes an image of the sink: for the scan-bed id only a thumbnail-kind
  // image counts (it becomes the scan-bed image); otherwise it goes to the
  // output with that id, which is made and appended when there is none.
  void updateImageType(int kind, std::unique_ptr<ScanCGImage> image, LONG imageId);

  int outputCount() const { return static_cast<int>(m_pImageObjectData.size()); }
  // Null when the index names no output.
  ImageObjectData* outputAtIndex(int index) const;
  // Tells the scan-control object to forget the output's image, then
  // removes it. An index that names no output is ignored.
  void deleteImage(int index);
  // Deletes every output (last first), drops the scan-bed image and posts
  // "ImageThumbnailUpdateNotification".
  void reset();

  // Stores the index; 0 or more also selects the view.
  void setOutputIndex(int index);
  int outputIndex() const { return m_nCurrentOutputIndex; }
  // 0 when no output is selected.
  LONG currentImageID() const;
  // Index of the first output with the id; 0 when there is none.
  int getIndexFromImageID(LONG imageId) const;
  // 0 when the index names no output.
  LONG getImageIDFromIndex(int index) const;
  const vxplat::NSImage* outputNSImageAtIndex(int index) const;
  // Moves one output; `to` counts positions before the removal.
  void reorderOutputFrom(int from, int to);

  bool scanbedAvail() const { return m_pScanbedRef != nullptr; }
  ScanCGImage* scanbedImage() const { return m_pScanbedRef.get(); }
  LONG scanbedID() const { return m_nScanbedID; }
  void setScanbedID(LONG imageId) { m_nScanbedID = imageId; }
  const vxplat::NSImage* scanbedNSImage() const { return m_pNSScanbedTN.get(); }

  char cropping() const { return m_bCropping; }
  bool documentModeEnabled() const;

  // Brings the engine's current image to the selected output and asks the
  // host to show it (output view, crop view, or a render of the crop view).
  void selectView();
  void setCroppingState(const vxplat::Notification& note);
  void UpdateUIControls(const vxplat::Notification& note);

 private:
  bool validIndex(int index) const { return index >= 0 && index < outputCount(); }
  static void post(const char* name, std::any object = {}, std::optional<vxplat::PlistValue> userInfo = {});

  std::vector<std::unique_ptr<ImageObjectData>> m_pImageObjectData;
  std::unique_ptr<ScanCGImage> m_pScanbedRef;
  std::unique_ptr<vxplat::NSImage> m_pNSScanbedTN;
  LONG m_nScanbedID = 0;
  int m_nCurrentOutputIndex = -1;
  ScanControlLink* m_pScanControl = nullptr;
  char m_bCropping = 0;
};

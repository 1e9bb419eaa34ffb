// One output image as the host shows it: the full image, the crop
// (extended) view, the thumbnail and the picture made from the thumbnail.
// Every image set here becomes the object's; it is released when replaced.
#pragma once

#include <memory>

#include "VarnixExpress/foundation/WinTypes.h"
#include "framework/ScanCGImage.h"
#include "platform/CoreGraphics.h"

class ImageObjectData {
 public:
  // All images nil, id 0, extended dirty.
  ImageObjectData() = default;

  void setImageID(LONG id) { m_imageID = id; }
  LONG imageID() const { return m_imageID; }

  // Takes the thumbnail and builds its picture (nil when it cannot be made).
  void setThumbnailImage(std::unique_ptr<ScanCGImage> image);
  ScanCGImage* thumbnailImage() const { return m_pThumbnail.get(); }
  const vxplat::NSImage* thumbnailNSImage() const { return m_pNSImageTN.get(); }

  void setImage(std::unique_ptr<ScanCGImage> image) { m_pImage = std::move(image); }
  ScanCGImage* image() const { return m_pImage.get(); }

  // Setting the extended image makes it up to date.
  void setExtendedImage(std::unique_ptr<ScanCGImage> image);
  ScanCGImage* extendedImage() const { return m_pExtended.get(); }

  void setExtendedDirty() { m_bExtendedDirty = 1; }
  char extendedDirty() const { return m_bExtendedDirty; }

  // A 32-bit RGBA picture of the image, pixel for pixel; null when there is
  // no image or the bitmap cannot be made. The caller owns it.
  static std::unique_ptr<vxplat::NSImage> generateNSImage(vxplat::CGImageRef image);

 private:
  std::unique_ptr<ScanCGImage> m_pThumbnail;
  std::unique_ptr<ScanCGImage> m_pExtended;
  std::unique_ptr<ScanCGImage> m_pImage;
  std::unique_ptr<vxplat::NSImage> m_pNSImageTN;
  LONG m_imageID = 0;
  char m_bExtendedDirty = 1;
};

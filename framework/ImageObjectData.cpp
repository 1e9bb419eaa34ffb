/*
 * Replaces the thumbnail and crop images of one output, and draws a thumbnail picture that is kept
 * in step with the thumbnail it was made from.
 */
#include "framework/ImageObjectData.h"

void ImageObjectData::setThumbnailImage(std::unique_ptr<ScanCGImage> image) {
  // Dropped first, so a null image or a failed drawing leaves no picture of the old thumbnail.
  m_pNSImageTN.reset();
  m_pThumbnail = std::move(image);
  if (m_pThumbnail) m_pNSImageTN = generateNSImage(m_pThumbnail->imageRef());
}

void ImageObjectData::setExtendedImage(std::unique_ptr<ScanCGImage> image) {
  m_pExtended = std::move(image);
  m_bExtendedDirty = 0;
}

std::unique_ptr<vxplat::NSImage> ImageObjectData::generateNSImage(vxplat::CGImageRef image) {
  if (!image) return nullptr;
  auto picture = std::make_unique<vxplat::NSImage>();
  if (!vxplat::DrawImageRGBA(*image, *picture)) return nullptr;
  return picture;
}

/*
 * Routes incoming images to the scan-bed slot or to the output with the matching id, and turns
 * selection, crop-tool and property changes into notifications for the host. Selecting an output
 * first moves the engine's current image to it, then posts one of three view requests, chosen by
 * the crop state and the dirty flag. A property change only marks a crop image stale; the new
 * render is requested at the next selectView. The scan control may be null, and the methods that
 * call it check for that.
 */
#include "framework/ImageObjectModel.h"

#include "framework/ScanNotifications.h"

namespace {

// Not freed at process exit; resetInstanceForTests is what deletes it.
ImageObjectModel* s_instance = nullptr;

// A missing number counts as 0 and only the low byte matters: 257 gives 1, 256 gives 0.
std::int64_t lowByte(std::optional<std::int64_t> v) { return v ? (*v & 0xFF) : 0; }

}  // namespace

ImageObjectModel& ImageObjectModel::instance() {
  if (!s_instance) s_instance = new ImageObjectModel();
  return *s_instance;
}

void ImageObjectModel::resetInstanceForTests() {
  delete s_instance;
  s_instance = nullptr;
}

ImageObjectModel::ImageObjectModel() {
  m_pImageObjectData.reserve(32);
  vxplat::NotificationCenter& center = vxplat::NotificationCenter::defaultCenter();
  center.AddObserver(this, kCropToolStateNotification,
                     [this](const vxplat::Notification& n) { setCroppingState(n); });
  center.AddObserver(this, kPropertyChangedNotification,
                     [this](const vxplat::Notification& n) { UpdateUIControls(n); });
}

// The registered lambdas capture this, so they have to leave the centre before the object does.
ImageObjectModel::~ImageObjectModel() { vxplat::NotificationCenter::defaultCenter().RemoveObserver(this); }

void ImageObjectModel::post(const char* name, std::any object, std::optional<vxplat::PlistValue> userInfo) {
  vxplat::NotificationCenter::defaultCenter().Post(name, std::move(object), std::move(userInfo));
}

void ImageObjectModel::updateImageType(int kind, std::unique_ptr<ScanCGImage> image, LONG imageId) {
  // Tested before the outputs, so an image whose id equals m_nScanbedID (0 until it is set) never
  // creates an output.
  if (imageId == m_nScanbedID) {
    if (kind != kImageKindThumbnail) return;
    m_pNSScanbedTN.reset();
    m_pScanbedRef = std::move(image);
    if (m_pScanbedRef) m_pNSScanbedTN = ImageObjectData::generateNSImage(m_pScanbedRef->imageRef());
    post(kSelectScanbedViewNotification);
    return;
  }
  ImageObjectData* data = nullptr;
  for (auto& d : m_pImageObjectData)
    if (d->imageID() == imageId) {
      data = d.get();
      break;
    }
  if (!data) {
    auto made = std::make_unique<ImageObjectData>();
    made->setImageID(imageId);
    // The pointer stays good after the move and after later growth, because the list holds owning
    // pointers and the objects themselves do not move.
    data = made.get();
    m_pImageObjectData.push_back(std::move(made));
  }
  // Only a new thumbnail is announced; a full or crop image is stored silently.
  switch (kind) {
    case kImageKindImage: data->setImage(std::move(image)); break;
    case kImageKindExtended: data->setExtendedImage(std::move(image)); break;
    case kImageKindThumbnail:
      data->setThumbnailImage(std::move(image));
      post(kImageThumbnailUpdateNotification);
      break;
    default: break;
  }
}

ImageObjectData* ImageObjectModel::outputAtIndex(int index) const {
  return validIndex(index) ? m_pImageObjectData[static_cast<std::size_t>(index)].get() : nullptr;
}

void ImageObjectModel::deleteImage(int index) {
  if (!validIndex(index)) return;
  // The id is read while the entry still exists; the erase below destroys it together with its
  // images.
  if (m_pScanControl) m_pScanControl->deleteImage(m_pImageObjectData[static_cast<std::size_t>(index)]->imageID());
  m_pImageObjectData.erase(m_pImageObjectData.begin() + index);
  // A selection that no longer names an output is no selection.
  if (m_nCurrentOutputIndex >= outputCount()) m_nCurrentOutputIndex = -1;
}

void ImageObjectModel::reset() {
  for (int i = outputCount() - 1; i >= 0; --i) deleteImage(i);
  m_pNSScanbedTN.reset();
  m_pScanbedRef.reset();
  post(kImageThumbnailUpdateNotification);
}

void ImageObjectModel::setOutputIndex(int index) {
  m_nCurrentOutputIndex = index;
  if (index >= 0) selectView();
}

LONG ImageObjectModel::currentImageID() const {
  if (!validIndex(m_nCurrentOutputIndex)) return 0;
  return m_pImageObjectData[static_cast<std::size_t>(m_nCurrentOutputIndex)]->imageID();
}

int ImageObjectModel::getIndexFromImageID(LONG imageId) const {
  for (int i = 0; i < outputCount(); ++i)
    if (m_pImageObjectData[static_cast<std::size_t>(i)]->imageID() == imageId) return i;
  return 0;
}

LONG ImageObjectModel::getImageIDFromIndex(int index) const {
  const ImageObjectData* d = outputAtIndex(index);
  return d ? d->imageID() : 0;
}

const vxplat::NSImage* ImageObjectModel::outputNSImageAtIndex(int index) const {
  const ImageObjectData* d = outputAtIndex(index);
  return d ? d->thumbnailNSImage() : nullptr;
}

void ImageObjectModel::reorderOutputFrom(int from, int to) {
  if (!validIndex(from) || to < 0 || to > outputCount()) return;
  // Taking the output out shifts everything behind it down by one. With A B C D, moving 0 to 3
  // inserts at 2 and gives B C A D; moving 3 to 1 needs no shift and gives A D B C.
  if (from < to) --to;
  std::unique_ptr<ImageObjectData> moved = std::move(m_pImageObjectData[static_cast<std::size_t>(from)]);
  m_pImageObjectData.erase(m_pImageObjectData.begin() + from);
  m_pImageObjectData.insert(m_pImageObjectData.begin() + to, std::move(moved));
}

bool ImageObjectModel::documentModeEnabled() const {
  return m_pScanControl ? m_pScanControl->documentModeEnabled() : false;
}

void ImageObjectModel::selectView() {
  ImageObjectData* d = outputAtIndex(m_nCurrentOutputIndex);
  if (!d) return;
  const LONG id = d->imageID();
  // Set only when it differs, so selecting the current image again does not disturb the engine.
  if (m_pScanControl && m_pScanControl->currentImageID() != id) m_pScanControl->setCurrentImageID(id);
  if (m_bCropping) {
    // A stale crop image is not shown: the host gets the id to render instead. The flag clears
    // when setExtendedImage receives the new one.
    if (d->extendedDirty())
      post(kRenderExtendedImageNotification, std::int64_t{id});
    else
      post(kCropViewUpdateNotification, d->extendedImage());
  } else {
    post(kOutputViewUpdateNotification, d->image(), vxplat::PlistValue::Integer(id));
  }
}

void ImageObjectModel::setCroppingState(const vxplat::Notification& note) {
  m_bCropping = static_cast<char>(lowByte(note.objectNumber()));
  // The new state is kept in either case; a nonzero low byte in the user info only suppresses the
  // refresh of the view.
  if (lowByte(note.userInfoNumber()) == 0) selectView();
}

void ImageObjectModel::UpdateUIControls(const vxplat::Notification&) {
  if (!m_pScanControl) return;
  const LONG current = m_pScanControl->currentImageID();
  // Outputs with another id keep their crop images as up to date.
  for (auto& d : m_pImageObjectData)
    if (d->imageID() == current) d->setExtendedDirty();
}

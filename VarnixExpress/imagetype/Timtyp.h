// The software image-type stage: holds the image type the user chose (the
// setting of CM_IMAGE_TYPE, 0..4), reduces 16-bit colour lines to grey when
// the scanner delivered colour, and folds its type into the scanner's
// image-type block when the device can deliver it directly.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/WinTypes.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"

class Timtyp : public TransformSW {
 public:
  // Engine error of a refused type change.
  static constexpr int kTypeLocked = 23;

  Timtyp(cCollaborationDictionary* dict, int imageId);
  ~Timtyp() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int preInit() override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;
  int delegateToHW(TscanControl* control) override;
  int compressionSpecs(TcompressionControl* control) override;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m) override;
  using TransformSW::CoReceiveMessage;

  // The output type for the current setting; a bilevel type stays.
  void setupType();
  // Sets the output type unless it is bilevel (error 23 logged).
  void putType(IMAGE_TYPE type);

  IMAGE_TYPE outputType() const { return m_outputType; }
  int setting() const { return m_setting; }
  bool folded() const { return m_folded != 0; }

  // Members, in their fixed order.
  IMAGE_TYPE m_outputType;
  std::int32_t m_setting;
  std::uint8_t m_deepPixel;
  std::uint8_t m_folded;
  std::uint8_t m_typeChangePending;
  std::int32_t m_imageId;
  std::int32_t m_greyMode;     // 1 luminance, 2..4 one channel
  std::int32_t m_channelIndex; // 0..2
  Tbuffer* m_buffer;           // owned
  tagRECT m_rect;
  std::int32_t m_lineCount;

 private:
  bool reducesToGrey() const;
  void reduce(int lines, Tbuffer* out);
};

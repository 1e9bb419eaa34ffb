// The histogram measuring stage: passes 16-bit lines through unchanged while
// it counts them into red, green and blue histograms of 4096 bins (16 levels
// per bin). When a whole image has passed it publishes copies of the three
// histograms and the pixel count for its image and announces them with
// CM_HISTOGRAM_DATA. It also trims the line count it passes on so that no
// more lines than the image height leave the stage.
//
// A pass that ends early publishes nothing; the previous histograms stay.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class ThistoTran : public TransformSW {
 public:
  static constexpr int kBins = 4096;

  ThistoTran(cCollaborationDictionary* dict, int imageId);
  ~ThistoTran() override;

  // True when all six arrays exist.
  bool histosExist() const;

  int setDefaults(IM_PIPELINE_TASK task) override;
  // Clears the counters; 2 when an array is missing.
  int preInit() override;
  // Clears the working histograms and measures the whole output image.
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  // Publishes the result of a complete pass.
  int postTerm() override;

  // Counts the first `lines` lines of the buffer (16-bit images only).
  void measureImage(int* lines, Tbuffer* buffer);

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;

  // Read access for the engine and tests.
  const std::uint32_t* publishedRed() const { return m_pubRed; }
  const std::uint32_t* publishedGreen() const { return m_pubGreen; }
  const std::uint32_t* publishedBlue() const { return m_pubBlue; }

  // Members, in their fixed order.
  std::int32_t m_imageId;
  std::uint32_t* m_red;  // working histograms, owned
  std::uint32_t* m_green;
  std::uint32_t* m_blue;
  std::uint32_t* m_pubRed;  // published histograms, owned
  std::uint32_t* m_pubGreen;
  std::uint32_t* m_pubBlue;
  std::int32_t m_row;  // lines seen in this pass
  std::int32_t m_pixelCount;
  std::int32_t m_pubPixelCount;
  std::int32_t m_channel;  // 0 pixel count, 1 red, 2 green, 3 blue
  // The measured rectangle, both ends inclusive.
  std::int32_t m_top;
  std::int32_t m_left;
  std::int32_t m_bottom;
  std::int32_t m_right;
  std::uint8_t m_created;
  std::uint8_t m_enabled;
  std::uint8_t m_inverted;

 private:
  void createHistos();
  void deleteHistos();
};

// Two small software stages of the film pipes.
//
//   Tnegative         inverts the image (every sample complemented, a palette
//                     inverted) when the user's colour inversion and the
//                     data's black-is-zero polarity call for it: both set or
//                     both clear.
//   TpaperInterImage  applies the inter-image colour correction of the
//                     negative path to 16-bit colour data. Each stage owns its
//                     own corrector, so stages of several images may live at
//                     the same time.
#pragma once

#include <cstdint>
#include <memory>

#include "VarnixExpress/correct/TinterImage.h"
#include "VarnixExpress/dib/ThtPalette.h"
#include "VarnixExpress/transform/PixelRecords.h"
#include "VarnixExpress/transform/Transform.h"

class Tnegative : public TransformSW {
 public:
  Tnegative(cCollaborationDictionary* dict, int imageId);
  ~Tnegative() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int preInit() override;
  // Hands the polarity on; a palette image gets the inverted palette.
  int postInit() override;
  int getPixel(Tpixel& pixel) override;
  int postGetImage(int* lines, Tbuffer* buffer) override;

  // Members, in their fixed order.
  std::int32_t m_imageId;
  std::uint8_t m_invert;       // CM_INVERT_COLORS
  std::uint8_t m_blackIsZero;  // CM_BLACK_IS_ZERO
  ThtPalette* m_palette;       // owned: the inverted output palette
};

class TpaperInterImage : public TransformSW {
 public:
  explicit TpaperInterImage(cCollaborationDictionary* dict);
  ~TpaperInterImage() override;

  // Creates and initialises the corrector; 2 when either fails.
  int preInit() override;
  int postInit() override;
  int getPixel(Tpixel& pixel) override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  TinterImage* corrector() const { return m_interImage.get(); }

 private:
  // Three-channel 16-bit data, the only data the corrector works on.
  bool colour16() const;

  std::unique_ptr<TinterImage> m_interImage;
};

// Mirrors every line left to right as it passes.
//
// The pipe builder sets the mirror switch before init, from the mirroring
// asked for and the mirroring the source already has. 16-bit grey and
// colour lines swap their pixels end for end; 1-bit lines (types 22 and 24)
// mirror their pixel bits, and the padding bits of a width that is not a
// multiple of 8 stay at the end of the line. Other layouts pass unchanged.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class Tmirror : public TransformSW {
 public:
  Tmirror(cCollaborationDictionary* dict, int imageIndex);
  ~Tmirror() override;

  void mirror(bool on) { m_mirrorOn = on ? 1 : 0; }
  bool mirror() const { return m_mirrorOn != 0; }

  int preInit() override;
  int postInit() override;
  int postTerm() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  // A pixel query at x is asked of the input at the mirrored column: across
  // the input height when the image's orientation (CM_ORIENTATION) is 1 or
  // 3, across its width otherwise. x is restored afterwards.
  int getPixel(Tpixel& pixel) override;

  // Mirrors one line of `width` pixels in place.
  static void mirrorBits(unsigned char* row, int width);
  static void mirror16(std::uint16_t* row, int width, int samples);

  // Fields, in their fixed order.
  std::int32_t m_imageIndex;
  std::uint8_t m_mirrorOn;
};

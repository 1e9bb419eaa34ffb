// Cuts a rectangle out of the image. The rectangle is given in physical
// measure (a TimRect) and taken at the input's x resolution; parts of it
// outside the image come out white.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/transform/Transform.h"

class Tcrop : public TransformSW {
 public:
  explicit Tcrop(cCollaborationDictionary* dict);
  ~Tcrop() override;

  void crop(TimRect const& rect);
  // Switches cropping on or off; off, the stage passes lines through.
  void cropOn(bool on) { m_cropOn = on ? 1 : 0; }

  int preInit() override;
  // 42 for an image of 4 pixels or less; 22 for an empty crop rectangle.
  int postInit() override;
  int getImage(int* lines, Tbuffer* out) override;
  int postTerm() override;

  // x mapped linearly from a0..a1 onto b0..b1, rounded half away from zero;
  // outside a0..a1 the nearer end; a0 == a1 gives b1.
  static int convRange(int x, int a0, int a1, int b0, int b1);

  const TimRect& cropRect() const { return m_rect; }

  std::uint8_t m_cropOn;
  TimRect m_rect;
  std::int32_t m_linesIn;
  std::int32_t m_linesOut;
  std::int32_t m_cropHeight;
  std::int32_t m_cropWidth;
  Tbuffer m_buffer;  // on the input map
};

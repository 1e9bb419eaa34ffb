// The tail of every chain: a software stage that delivers what it pulls and
// tells the stage in front of it which line layout it wants (the 8-bit
// conversion asks wantsFormat() before it starts).
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class Tdest : public TransformSW {
 public:
  explicit Tdest(cCollaborationDictionary* dict);
  ~Tdest() override;

  // Stores the flag and returns it.
  virtual unsigned char enable(unsigned char on);
  // The layout to deliver; 2 (the 16-bit working format) unless set.
  virtual IMAGE_FORMAT wantsFormat();
  // Stores the layout and returns it.
  virtual IMAGE_FORMAT wantsFormat(IMAGE_FORMAT format);
  virtual void resolution(int dpi);

  unsigned char enabled() const { return m_enable; }
  int resolution() const { return m_resolution; }

  // The answer the 8-bit conversion gets when it asks the stage behind it
  // for a layout: true, with the layout, when `out` is a destination.
  static bool formatProbe(Transform* out, IMAGE_FORMAT* format);

  // Members after the base, in their fixed order.
  std::uint8_t m_enable;
  IMAGE_FORMAT m_format;
  std::int32_t m_resolution;
};

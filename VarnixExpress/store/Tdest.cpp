/*
 * Keeps a destination's settings as plain stored values, with formatProbe() reading the layout
 * through the virtual wantsFormat(), so that an override answers.
 */
#include "VarnixExpress/store/Tdest.h"

Tdest::Tdest(cCollaborationDictionary* dict)
    : TransformSW(dict), m_enable(1), m_format(static_cast<IMAGE_FORMAT>(2)), m_resolution(0) {
  WhoAmI("Tdest");
}

Tdest::~Tdest() = default;

unsigned char Tdest::enable(unsigned char on) {
  m_enable = on;
  return m_enable;
}

IMAGE_FORMAT Tdest::wantsFormat() { return m_format; }

IMAGE_FORMAT Tdest::wantsFormat(IMAGE_FORMAT format) {
  m_format = format;
  return m_format;
}

void Tdest::resolution(int dpi) { m_resolution = dpi; }

bool Tdest::formatProbe(Transform* out, IMAGE_FORMAT* format) {
  auto* dest = dynamic_cast<Tdest*>(out);
  // dynamic_cast gives null for a null output too; the caller's format then stays untouched.
  if (!dest || !format) return false;
  *format = dest->wantsFormat();
  return true;
}

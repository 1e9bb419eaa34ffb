// The tone stage that renders scans of negative film on the second negative
// path. The photo stage before it leaves the scan scene-linear, divided by
// the render headroom this stage publishes; here the render curve (from log
// exposure to output density, placed by that headroom and shaped by the
// user's highlight and shadow) becomes the composite table of the lookup
// stage, which applies it to the lines, answers pixel queries and may fold
// it into the scanner. The curve is rebuilt only when highlight or shadow
// changed since the last build.
#pragma once

#include <cstdint>

#include "VarnixExpress/tonestages/Tlut.h"

class TphotoTonemap2;

class TnegRender : public Tlut {
 public:
  TnegRender(cCollaborationDictionary* dict, int imageId);
  ~TnegRender() override;

  using Tlut::CoPublisherGetValue;
  using Tlut::CoReceiveMessage;
  // CM_RENDER_HEADROOM: the curve's headroom in 16.16 fixed point.
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  int preInit() override;
  int postInit() override;

  TphotoTonemap2* renderCurve() const { return m_curve; }
  short highlight() const { return m_highlight; }
  short shadow() const { return m_shadow; }
  bool changed() const { return m_changed != 0; }
  int imageId() const { return m_imageId; }

 private:
  TphotoTonemap2* m_curve;  // owned
  std::int16_t m_highlight;
  std::int16_t m_shadow;
  std::uint8_t m_changed;
  std::int32_t m_imageId;
};

/*
 * Sets parameters on stages that a cScannerPipe already owns, taking most values from the messages
 * its neuron reads. Links between stages are left alone except in unlink(), which only clears
 * them. A missing stage is passed over rather than treated as an error, but the neuron has to
 * exist wherever messages are read.
 */
#include "VarnixExpress/pipes/MediaPipeSupport.h"

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/geometry/Tmirror.h"
#include "VarnixExpress/geometry/Trotate90.h"
#include "VarnixExpress/geometry/TsmallAngleRotate.h"
#include "VarnixExpress/photo/Tphoto.h"
#include "VarnixExpress/spatial/Tscale.h"
#include "VarnixExpress/spatial/TscaleBC.h"

namespace mediapipe {

void unlink(std::initializer_list<Transform*> stages) {
  for (Transform* t : stages)
    if (t) {
      t->m_input = nullptr;
      t->m_output = nullptr;
    }
}

void fitInto(cScannerPipe& pipe, Trect const& rect) {
  if (pipe.m_scaler) pipe.m_scaler->targetSize(rect.right - rect.left, rect.bottom - rect.top);
}

void saveScaling(cScannerPipe& pipe, Tpoint const& size, int resolution) {
  if (!pipe.m_scaler) return;
  pipe.m_scaler->targetResolution(resolution);
  pipe.m_scaler->targetSize(size.h, size.v);
  pipe.m_scaler->allowEnlargement(true);
}

void squareFinalScan(cScannerPipe& pipe) {
  if (!pipe.m_scaler) return;
  const auto asked = static_cast<std::int32_t>(pipe.m_neuron->CoGetValue(CM_REQUIRED_SCAN_RESOLUTION, pipe.imageId()));
  // Without a resolution asked, the finer of the two.
  pipe.m_scaler->squarePixels(asked > 0 ? asked : 32767);
}

void raiseAutoRequests(cScannerPipe& pipe, Tphoto* photo) {
  // A null photo returns before the messages are read, so a request stays pending for a later call
  // instead of being cleared unserved.
  if (!photo) return;
  const int id = pipe.imageId();
  if (pipe.m_neuron->CoGetValue(CM_DO_AUTO_EXPOSE, id) != 0) {
    photo->m_autoExposure = 1;
    pipe.m_neuron->CoPutValue(CM_DO_AUTO_EXPOSE, 0, id);
  }
  if (pipe.m_neuron->CoGetValue(CM_DO_AUTO_COLOR, id) != 0) {
    photo->m_autoColor = 1;
    pipe.m_neuron->CoPutValue(CM_DO_AUTO_COLOR, 0, id);
  }
}

void progressivePresets(cScannerPipe& pipe) {
  if (!pipe.m_scaler || !pipe.m_scaleX || !pipe.m_scaleY) return;
  auto* n = pipe.m_neuron;
  const int capture = static_cast<int>(n->CoGetValue(CM_CAPTURE_RESOLUTION));
  // The widest scan the device can make (left, top, right, bottom at 300
  // dpi), at the capture resolution.
  if (const auto* r = reinterpret_cast<const std::int32_t*>(n->CoGetValue(CM_MAX_DEVICE_RECT))) {
    const int width300 = r[2] - r[0];
    // A width of 2550 at a capture resolution of 600 gives 2550 * 600 / 300 = 5100; the product is
    // taken in 64 bits so that it can't overflow before the division.
    if (capture > 0) pipe.m_scaleX->targetWidth(static_cast<int>(static_cast<long long>(width300) * capture / 300));
  }
  if (capture > 0) pipe.m_scaleX->targetXResolution(capture);
  pipe.m_scaleY->scalePercent(100.0);
  // This rect is ordered top, left, bottom, right, unlike the device rect above, so its width is
  // rr[3] - rr[1].
  if (const auto* rr = reinterpret_cast<const std::int32_t*>(n->CoGetValue(CM_RENDER_RECT)))
    pipe.m_scaler->targetSize(rr[3] - rr[1], rr[2] - rr[0]);
}

double convertParameters(cScannerPipe& pipe) {
  if (!pipe.m_mirror || !pipe.m_rotate90 || !pipe.m_smallAngle) return 0.0;
  auto* n = pipe.m_neuron;
  pipe.m_mirror->mirror(n->CoGetValue(CM_SOURCE_MIRROR) != 0);
  pipe.m_rotate90->rotate(static_cast<short>(90 * static_cast<int>(n->CoGetValue(CM_SOURCE_ORIENTATION))));
  const double angle = n->CoGetDouble(CM_SMALL_ANGLE_ROTATION, pipe.imageId());
  pipe.m_smallAngle->setRotationAngle(angle);
  return angle;
}

}  // namespace mediapipe

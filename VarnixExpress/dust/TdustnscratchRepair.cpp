// Reconstruction of the software dust stage: every defect pixel of the
// interior is replaced from its usable neighbours, along the local edge
// direction where the window holds a clear edge, else by their mean.
#include <cmath>
#include <cstdlib>

#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "Tdustnscratch";

inline int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

// Turns a gradient into a weight from 0 to 1, so that noise under 3 gray steps has no say. With a
// step of 10, a gradient of 165 gives (165 - 30) / 270 = 0.5.
double Tdustnscratch::diffWeight(double magnitude) const {
  const double s = m_grayStep;
  if (magnitude < 3.0 * s) return 0.0;
  if (magnitude > 30.0 * s) return 1.0;
  return (magnitude - 3.0 * s) / (30.0 * s - 3.0 * s);
}

// Estimates the edge direction from the usable pixels of the window and averages along it. The
// window plus one more row above and column to the left must lie inside the image.
void Tdustnscratch::directionalLocalRecons(unsigned short* image, int radius, int y, int x, int width,
                                           unsigned short* result) {
  const int spp = m_inMap.m_samplesPerPixel == 3 ? 3 : 1;
  const int g = spp == 3 ? 1 : 0;
  const int r = radius;
  const std::size_t W = static_cast<std::size_t>(width);
  auto px = [&](int yy, int xx) { return image + (static_cast<std::size_t>(yy) * W + xx) * spp; };
  auto mark = [&](int yy, int xx) { return m_defectMap[static_cast<std::size_t>(yy) * W + xx]; };
  auto usable = [&](int yy, int xx) {
    const unsigned char m = mark(yy, xx);
    // Repaired pixels serve as neighbours too, so wide defects fill inward from the side scanned
    // first.
    return m == kClean || m == kRepaired;
  };
  const unsigned short* self = px(y, x);
  // The pixel's own value is the result if the window holds no usable neighbour.
  for (int c = 0; c < 3; ++c) result[c] = c < spp ? self[c] : 0;

  double sums[3] = {0, 0, 0};
  int count = 0;
  double gradTotal = 0.0, orientation = 0.0, vertical = 0.0, horizontal = 0.0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int qy = y + dy, qx = x + dx;
      if (!usable(qy, qx)) continue;
      const unsigned short* q = px(qy, qx);
      for (int c = 0; c < spp; ++c) sums[c] += q[c];
      ++count;
      // A difference against a defect would show the dust edge, not the picture. The pixel still
      // counts towards the mean.
      if (mark(qy - 1, qx) == kDefect || mark(qy, qx - 1) == kDefect) continue;
      const int gy = static_cast<int>(q[g]) - px(qy - 1, qx)[g];
      const int gx = static_cast<int>(q[g]) - px(qy, qx - 1)[g];
      const double m = std::sqrt(static_cast<double>(gx) * gx + static_cast<double>(gy) * gy);
      const double w = diffWeight(m);
      gradTotal += w;
      if (m > 0.0) {
        // Positive when brightness rises or falls along both axes together, negative when the axes
        // disagree. The absolute sums below lose this sign.
        orientation += sign(gx) * sign(gy) * w;
        vertical += std::abs(gy) * w / m;
        horizontal += std::abs(gx) * w / m;
      }
    }
  if (count == 0) return;
  double mean[3];
  for (int c = 0; c < spp; ++c) mean[c] = sums[c] / count;
  auto deliver = [&](const double* v) {
    for (int c = 0; c < spp; ++c) result[c] = static_cast<unsigned short>(v[c]);
  };
  // Too little gradient for a direction, so the plain mean is used.
  if (gradTotal < 2.0) return deliver(mean);
  const double ax = horizontal / gradTotal, ay = vertical / gradTotal;
  const double sigma = orientation < 0.0 ? -1.0 : 1.0;
  // Both components are zero here; going on would divide 0 by 0.
  if (ax <= ay && ay == 0.0) return deliver(mean);
  double wsum[3] = {0, 0, 0};
  double total = 0.0;
  const double spread = std::sqrt(2.0) * r;
  auto take = [&](int dy, int dx) {
    if (dy < -r || dy > r || dx < -r || dx > r) return;
    if (!usable(y + dy, x + dx)) return;
    // The weight falls with distance: a corner of the window gets exp(-1), about 0.37.
    const double w = std::exp(-std::sqrt(static_cast<double>(dx * dx + dy * dy)) / spread);
    const unsigned short* p = px(y + dy, x + dx);
    for (int c = 0; c < spp; ++c) wsum[c] += w * p[c];
    total += w;
  };
  if (ax <= ay) {
    // The edge runs at right angles to the gradient. Stepping along x while the slope is at most 1
    // keeps dy inside the window; with ax = ay and sigma = 1 the samples lie on dy = -dx.
    for (int dx = -r; dx <= r; ++dx) take(static_cast<int>(-(sigma * ax / ay) * dx), dx);
  } else {
    // The steeper case steps along y. For a purely horizontal gradient dx stays 0 and the pixel's
    // own column is averaged.
    for (int dy = -r; dy <= r; ++dy) take(dy, static_cast<int>(-(sigma * ay / ax) * dy));
  }
  // If each sample on the line is unusable, the window mean takes over.
  if (total > 1e-5) {
    for (int c = 0; c < spp; ++c) wsum[c] /= total;
    return deliver(wsum);
  }
  deliver(mean);
}

int Tdustnscratch::directionalReconstruct(int height, int width, int radius, unsigned short* source,
                                          unsigned short* destination) {
  if (!m_defectMap || !source || !destination) return 0;
  const int spp = m_inMap.m_samplesPerPixel == 3 ? 3 : 1;
  // The border is one pixel wider than the radius, because the gradients also read the pixel above
  // and to the left.
  for (int y = radius + 1; y < height - radius - 1; ++y) {
    if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
    for (int x = radius + 1; x < width - radius - 1; ++x) {
      unsigned char& m = m_defectMap[static_cast<std::size_t>(y) * width + x];
      if (m != kDefect) continue;
      unsigned short v[3];
      directionalLocalRecons(source, radius, y, x, width, v);
      unsigned short* d = destination + (static_cast<std::size_t>(y) * width + x) * spp;
      for (int c = 0; c < spp; ++c) d[c] = v[c];
      // Set only after the value is written, since later windows then read this pixel as a good
      // neighbour. This relies on source and destination being the same image, as reconstruct()
      // passes them.
      m = kRepaired;
    }
  }
  return 0;
}

int Tdustnscratch::reconstruct() {
  logPhase("begin reconstruct");
  const int H = m_height, W = m_inMap.m_width;
  auto* image = m_wholeImage ? reinterpret_cast<unsigned short*>(m_wholeImage->data()) : nullptr;
  int r = directionalReconstruct(H, W, m_kernelSize / 2, image, image);
  if (r == 0 && CoGetValue(CM_CANCEL_STATE) != 0) r = kTransformCancelled;
  // The map is freed on cancel as well; another repair needs a new detection run.
  delete[] m_defectMap;
  m_defectMap = nullptr;
  if (r != 0) return LogErrorLoc(r, "reconstruction cancelled", kModule, __LINE__);
  logPhase("end reconstruct");
  if (dumpImage("dns_reconstruct", m_wholeImage, &m_inMap, "\nreconstructed file: %s\n\n") != 0) return 21;
  return 0;
}

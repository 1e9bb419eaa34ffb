/*
 * Corrects a pixel in density rather than in linear samples: apply looks up three densities,
 * pushes each against the other two, converts back and mixes the results through the matrix. The
 * constructor loads the matrix, while initialize loads the push coefficients and builds the tables
 * shared through Tdensity. Until those tables exist, apply returns with the pixel untouched.
 */
#include "VarnixExpress/correct/TinterImage.h"

#include <algorithm>
#include <cmath>

TinterImage::TinterImage(cCollaborationDictionary* dict) : TransformSW(dict), m_k{}, m_m{} {
  WhoAmI("TinterImage");
  const double* matrix = reinterpret_cast<const double*>(CoGetValue(CM_INTER_IMAGE_MATRIX));
  if (matrix) {
    for (int i = 0; i < 9; ++i) m_m[i] = toFix13(matrix[i]);
  } else {
    // Without a published matrix the colours are not mixed.
    m_m[0] = m_m[4] = m_m[8] = 8192;
  }
}

TinterImage::~TinterImage() = default;

std::int32_t TinterImage::toFix13(double v) {
  const double f = v * 8192.0;
  // Only NaN differs from itself; it becomes 0 because converting it to an integer is undefined.
  if (!(f == f)) return 0;
  if (f >= 2147483647.0) return 2147483647;
  if (f <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(f);
}

int TinterImage::initialize() {
  const double* c = reinterpret_cast<const double*>(CoGetValue(CM_INTER_IMAGE_COEFFS));
  // With no coefficients published, m_k keeps its zeros and the pushes change nothing.
  if (c) {
    for (int i = 0; i < 18; ++i) m_k[i] = toFix13(c[i]);
    if (CoGetValue(CM_NEGATIVE_RENDER) != 0) {
      m_k[1] = m_k[0];
      // Read from c[1] again, since m_k[1] was just overwritten with m_k[0].
      m_k[2] = m_k[3] = toFix13(c[1]);
      m_k[7] = m_k[6];
      m_k[8] = m_k[9] = toFix13(c[7]);
      m_k[13] = m_k[12];
      m_k[14] = m_k[15] = toFix13(c[13]);
    }
  }
  return Tdensity::buildTables() ? 1 : 0;
}

namespace {

// One colour's density pushed against another: up by (D - E) * kUp when it
// is the denser, down by (E - D) * kDown otherwise. Densities times
// coefficients pass 32 bits, so the products are 64-bit.
std::int64_t push(std::int64_t value, std::int64_t d, std::int64_t e, std::int32_t kUp, std::int32_t kDown) {
  // With d 3000, e 2000 and kUp 819 (about 0.1), 819000 >> 13 adds 99.
  if (d > e) return value + (((d - e) * kUp) >> 13);
  return value - (((e - d) * kDown) >> 13);
}

unsigned short toSample(std::int64_t v) { return static_cast<unsigned short>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

}  // namespace

void TinterImage::apply(unsigned short* r, unsigned short* g, unsigned short* b) {
  const unsigned short* toD = Tdensity::m_toDensity;
  const unsigned short* toR = Tdensity::m_toRadiance;
  if (!toD || !toR || !r || !g || !b) return;
  const std::int64_t dR = toD[*r], dG = toD[*g], dB = toD[*b];
  // The floor serves comparisons only: densities 100 and 200 both count as 255 and do not push
  // each other.
  const std::int64_t DR = std::max<std::int64_t>(dR, 255), DG = std::max<std::int64_t>(dG, 255),
                     DB = std::max<std::int64_t>(dB, 255);
  std::int64_t r2 = push(push(dR, DR, DG, m_k[0], m_k[1]), DR, DB, m_k[2], m_k[3]);
  std::int64_t g2 = push(push(dG, DG, DR, m_k[6], m_k[7]), DG, DB, m_k[8], m_k[9]);
  std::int64_t b2 = push(push(dB, DB, DR, m_k[12], m_k[13]), DB, DG, m_k[14], m_k[15]);
  auto radiance = [&](std::int64_t d) -> std::int64_t {
    // A push can leave the table's index range, so clamp before the lookup.
    if (d < 0) d = 0;
    if (d > 65535) d = 65535;
    return toR[d];
  };
  const std::int64_t R = radiance(r2), G = radiance(g2), B = radiance(b2);
  *r = toSample((m_m[0] * R + m_m[1] * G + m_m[2] * B) >> 13);
  *g = toSample((m_m[3] * R + m_m[4] * G + m_m[5] * B) >> 13);
  *b = toSample((m_m[6] * R + m_m[7] * G + m_m[8] * B) >> 13);
}

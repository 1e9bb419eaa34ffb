// Inter-image colour correction of photographic images: each colour's
// density is pushed away from or towards the other two by amounts that
// depend on which is denser, then a 3x3 matrix mixes the corrected colours.
// Coefficients and matrix are fixed point with 13 fraction bits. The paper
// inter-image stage creates one, initialises it and calls apply per pixel.
#pragma once

#include <cstdint>

#include "VarnixExpress/tone/Tdensity.h"
#include "VarnixExpress/transform/Transform.h"

class TinterImage : public TransformSW {
 public:
  explicit TinterImage(cCollaborationDictionary* dict);
  ~TinterImage() override;

  // Loads the eighteen coefficients from CM_INTER_IMAGE_COEFFS (made
  // symmetric under CM_NEGATIVE_RENDER) and builds the density tables.
  // Non-zero when the tables are ready.
  int initialize();
  // Corrects one 16-bit pixel in place (unchanged before initialize).
  void apply(unsigned short* r, unsigned short* g, unsigned short* b);

  // A double in fixed point with 13 fraction bits, truncated toward zero
  // (held within the 32-bit range).
  static std::int32_t toFix13(double v);

  std::int32_t m_k[18];
  std::int32_t m_m[9];
  Tdensity m_density;
};

// The brightening tone map of the analysis image: a gamma curve whose dark
// end is a straight line through 0 of limited slope.
#pragma once

#include <cstdint>

#include "Dravik/config/DataCollab.h"

class CTonemap : public cDataCollab {
 public:
  // Builds the table and logs "Gamma = %f".
  void MakeTonemap(double gamma, double maxSlope);
  // MakeTonemap(gamma, 4.0) for an image of `width` 24-bit pixels a line.
  void MakeManualTonemap(double gamma, int width);
  // The tone map for the scan described by the parameter table.
  void MakeCurrentTonemap();
  // Maps R, G and B of lines × (bytes per line / 3) pixels in place.
  void ApplyTonemap(unsigned char* image, int lines) const;

  const unsigned char* Table() const { return m_table; }
  std::int32_t BytesPerLine() const { return m_bytesPerLine; }

 private:
  unsigned char m_table[256] = {};
  std::int32_t m_bytesPerLine = 0;
};

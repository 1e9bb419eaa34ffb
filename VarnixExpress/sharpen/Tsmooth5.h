// The document pipe's noise smoother: each pixel moves toward the mean of
// its eight neighbours, by no more than a limit on the 12-bit scale (4095 is
// full scale). Colour samples move three quarters of the way, through a
// table built once per run.
#pragma once

#include <cstdint>

#include "VarnixExpress/spatial/Tbuf5.h"

class Tsmooth5 : public Tbuf5 {
 public:
  Tsmooth5(cCollaborationDictionary* dict, int imageIndex);
  ~Tsmooth5() override;

  // Reads the noise reduction of the image and the two limits.
  int setDefaults(IM_PIPELINE_TASK task) override;
  // Decides pass-through and builds the colour table.
  int postInit() override;
  int processLine(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                  unsigned short* line3, unsigned short* line4) override;

  virtual void smoothingLimit(short limit);
  virtual void smoothingMin(short minimum);

  // The limit in force: the smoothing limit with noise reduction on, the
  // minimum otherwise.
  int strength() const { return m_noiseReduction ? m_smoothingLimit : m_smoothingMin; }

  static constexpr int kTableHalf = 4096;

  std::int16_t m_smoothingLimit;
  std::int16_t m_smoothingMin;
  std::uint8_t m_noiseReduction;
  std::int32_t m_imageIndex;
  std::int32_t m_colorTable[2 * kTableHalf + 1];  // indexed by Laplacian + 4096

 private:
  void buildColorTable();
};

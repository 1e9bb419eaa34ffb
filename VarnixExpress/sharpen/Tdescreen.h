// The photo pipe's descreening (moire removal) filter: a fixed 3 x 3
// binomial blur (1 2 1 / 2 4 2 / 1 2 1, over 16).
#pragma once

#include <cstdint>

#include "VarnixExpress/spatial/Tbuf5.h"

class Tdescreen : public Tbuf5 {
 public:
  Tdescreen(cCollaborationDictionary* dict, int imageIndex);
  ~Tdescreen() override;

  // Reads the descreen switch of the image.
  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  // The descreen switch (not the window's enable flag).
  void enable(unsigned char on) override;
  int processLine(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                  unsigned short* line3, unsigned short* line4) override;

  std::uint8_t m_descreenOn;
  std::int32_t m_imageIndex;
};

// Sharpening by fixed cross-shaped kernels on the four direct neighbours,
// chosen by a sharpening level (1 to 4) and a media (normal, print, slide,
// negative), with grey and colour variants. Print and slide media sharpen
// dark samples less (or blur them); negative media leaves samples alone
// where they sit on the mean of their left and right neighbours.
//
// A stage of this class alone always passes lines through: only a subclass
// that clears the pass-through flag in its own postInit filters.
#pragma once

#include <cstdint>

#include "VarnixExpress/spatial/Tbuf5.h"

class Tsharp : public Tbuf5 {
 public:
  enum Media : std::int32_t { kNormal = 1, kPrint = 2, kSlide = 3, kNegative = 4 };

  Tsharp(cCollaborationDictionary* dict, int imageIndex);
  ~Tsharp() override;

  // Reads the sharpen level of the image.
  int setDefaults(IM_PIPELINE_TASK task) override;
  // Passes through images under 5 x 5 and lines that are not 16-bit samples.
  int postInit() override;
  int processLine(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                  unsigned short* line3, unsigned short* line4) override;

  virtual int normalGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                         unsigned short* line3, unsigned short* line4);
  virtual int negativeGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                           unsigned short* line3, unsigned short* line4);
  virtual int printGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                        unsigned short* line3, unsigned short* line4);
  virtual int slideGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                        unsigned short* line3, unsigned short* line4);
  virtual int normalColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                          unsigned short* line3, unsigned short* line4);
  virtual int negativeColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                            unsigned short* line3, unsigned short* line4);
  virtual int printColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                         unsigned short* line3, unsigned short* line4);
  virtual int slideColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                         unsigned short* line3, unsigned short* line4);

  void media(int m) { m_media = m; }
  void sharpenLevel(int level) { m_sharpenLevel = level; }

  std::int32_t m_media;
  std::int32_t m_sharpenLevel;
  std::int32_t m_imageIndex;

 protected:
  // Copies the first and last pixel from the centre line and hands back the
  // range of samples a variant works on: [*first, *end).
  void edges(unsigned short* out, const unsigned short* line2, int spp, int* first, int* end) const;

 private:
  // Kernels chosen by bands of the centre value (see the source).
  int banded(unsigned short* out, unsigned short* line1, unsigned short* line2, unsigned short* line3, int spp,
             const int* thresholds, const std::uint8_t (*table)[5]);
  int uniform(unsigned short* out, unsigned short* line1, unsigned short* line2, unsigned short* line3, int spp,
              bool negative);
};

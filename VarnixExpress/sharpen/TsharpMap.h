// The photo pipe's sharpening: one table-driven unsharp mask for every media.
// The gain follows the scanner's sharpen coefficient for the sharpen level
// (a coefficient of 100 is gain 1; a negative one softens at half the gain),
// the correction of a sample is the gain times its Laplacian on the four
// direct neighbours, at most 16384, folded once per run into one table.
#pragma once

#include <cstdint>

#include "VarnixExpress/sharpen/Tsharp.h"

class Ttonemap;

class TsharpMap : public Tsharp {
 public:
  TsharpMap(cCollaborationDictionary* dict, int imageIndex);
  ~TsharpMap() override;

  // Builds the tables from the coefficient of the level; a gain of 0 passes
  // lines through.
  int postInit() override;
  // Frees the tables, then the window.
  int postTerm() override;

  int normalGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                 unsigned short* line3, unsigned short* line4) override;
  int negativeGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                   unsigned short* line3, unsigned short* line4) override;
  int printGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                unsigned short* line3, unsigned short* line4) override;
  int slideGray(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                unsigned short* line3, unsigned short* line4) override;
  int normalColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                  unsigned short* line3, unsigned short* line4) override;
  int negativeColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                    unsigned short* line3, unsigned short* line4) override;
  int printColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                 unsigned short* line3, unsigned short* line4) override;
  int slideColor(unsigned short* out, unsigned short* line0, unsigned short* line1, unsigned short* line2,
                 unsigned short* line3, unsigned short* line4) override;

  // The gain of the current run (0 before postInit).
  double gain() const { return m_gain; }

  static constexpr int kLimit = 16384;
  static constexpr int kCorrections = 131072;

  Ttonemap* m_gainTable;     // T: |gain| x i, at most 16384
  std::int32_t* m_correction;  // M: the correction of Laplacian d at 65536 + d
  std::int32_t m_imageIndex;

 private:
  void freeTables();
  int mask(unsigned short* out, unsigned short* line1, unsigned short* line2, unsigned short* line3, int spp);
  double m_gain = 0.0;
};

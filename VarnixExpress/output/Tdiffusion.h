// Error diffusion into a halftone palette: 16-bit gray or RGB lines become
// 8-bit palette indexes of an indexed image.
//
// Each pixel is quantised to the nearest palette entry through a
// precomputed inverse table (256 gray steps, or 4096 cells of 4 bits per
// channel), after a small pseudo-random noise is added; half of the
// quantisation error waits in an error row for the next line, the rest goes
// to the next pixel. With serpentine rows every second line runs right to
// left.
#pragma once

#include <cstdint>

#include "VarnixExpress/dib/ThtPalette.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"

class Tdiffusion : public TransformSW {
 public:
  // The inverse table: two 16-bit header fields, then one index per cell.
  static constexpr int kInvCells = 4096;
  static constexpr int kInvTableBytes = 4 + kInvCells;
  // The noise register's seed.
  static constexpr std::int16_t kNoiseSeed = 12354;

  Tdiffusion(cCollaborationDictionary* dict, int imageId);
  ~Tdiffusion() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  using TransformSW::CoPublisherGetValue;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int getImage(int* lines, Tbuffer* out) override;
  int calcMap() override;
  int postInit() override;
  int postTerm() override;

  virtual int buildWindowsPalette();
  virtual int displayMustDither();
  virtual void rollOutputTable(ThtPalette* palette);
  virtual int buildInvTable();
  virtual int grayBuildInvTable();
  virtual int sphereBuildInvTable();
  virtual void bruteForce(short* work);
  virtual int grayDiffusion(Tbuffer* in, Tbuffer* out, int lines);
  virtual void grayDiffFwd(unsigned short* in, unsigned char* out);
  virtual void grayDiffBwd(unsigned short* in, unsigned char* out);
  virtual int rgbDiffusion(Tbuffer* in, Tbuffer* out, int lines);
  virtual void rgbDiffFwd(unsigned short* in, unsigned char* out);
  virtual void rgbDiffBwd(unsigned short* in, unsigned char* out);
  virtual int spotColor(Tbuffer* in, Tbuffer* out, int lines);
  virtual void packImageData(unsigned char* buffer, int lines);

  // The palette index an inverse-table cell holds.
  unsigned char invCell(int cell) const { return m_invTable[4 + cell]; }
  std::int16_t invHeader(int i) const;

  // Members, in their fixed order.
  std::int32_t m_rowCounter;
  std::int32_t m_imageId;
  Tbuffer* m_inBuf;  // owned, bound to the input map
  IMAGE_TYPE m_outputType;
  std::int32_t m_paletteKind;
  ThtPalette* m_palette;      // owned: the palette offered to the destination
  ThtPalette* m_outputTable;  // owned: entry k is the palette entry of index k
  std::int32_t m_rowPeriod;
  std::uint16_t m_noiseMask;
  std::int16_t m_noise;
  std::int16_t* m_errorRow;  // owned, per column (three per column for colour)
  std::int16_t m_carry[3];
  unsigned char* m_invTable;  // owned, kInvTableBytes

 protected:
  // The serpentine value as setDefaults read it.
  std::int32_t m_serpentine = 1;
  // Positions of the output table that the last roll filled.
  bool m_outFilled[ThtPalette::kMaxEntries] = {};

 private:
  // Moves the output map to the indexed layout with the palette.
  void applyOutputMap();
};

// Bicubic scaling (cubic convolution of Keys, a = -0.5) with five taps and
// 14-bit fixed-point weights. The phase between source samples is quantised
// to fifths, so only six weight sets ever occur.
//
// TscaleBCX scales each line horizontally (samples beyond the line repeat
// the edge sample); TscaleBCY scales vertically over the five-line window,
// moving the window on by the source-row advance of each output row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "VarnixExpress/spatial/Tbuf5.h"
#include "VarnixExpress/spatial/TscaleX.h"

// The cubic convolution kernel with a = -0.5.
double BicubicKernel(double x);

// One output column (row): the source index c and the weights of the
// samples c-2 .. c+2, each the kernel value times 16384 truncated.
struct TscaleTap {
  std::int32_t c;
  std::int32_t w[5];
};
static_assert(sizeof(TscaleTap) == 24);

// The weights for a phase d (0 .. 1 in fifths).
void BicubicWeights(double d, std::int32_t w[5]);

class TscaleBCX : public TscaleX {
 public:
  explicit TscaleBCX(cCollaborationDictionary* dict);
  ~TscaleBCX() override;

  int postTerm() override;
  int buildTables() override;
  int scaleGray(Tbuffer* in, Tbuffer* out, int lines) override;
  int scaleColor(Tbuffer* in, Tbuffer* out, int lines) override;

  const TscaleTap* taps() const { return m_taps; }

 private:
  void scaleLines(Tbuffer* in, Tbuffer* out, int lines, int spp);
  TscaleTap* m_taps;  // owned, one per output column
  std::vector<std::size_t> m_tapOffsets;  // tap sample offsets, for m_tapOffsetsSpp samples a pixel
  int m_tapOffsetsSpp = 0;                 // 0: not worked out for the current table
  bool m_identity = false;                // the taps copy the line as it is
};

class TscaleBCY : public Tbuf5 {
 public:
  explicit TscaleBCY(cCollaborationDictionary* dict);
  ~TscaleBCY() override;

  // Scale-by-percent off, percent 100, explicit resolution off.
  void Reset();
  void targetHeight(int lines) { m_targetHeight = lines; }
  void targetYResolution(int dpi) {
    m_resolution = dpi;
    m_useResolution = 1;
  }
  void scalePercent(double percent) {
    m_percent = percent;
    m_usePercent = 1;
  }
  // With the test on (the default), a change of less than one point at the
  // input's resolution leaves the stage passing lines through.
  void minimumChangeTest(bool on) { m_minChangeTest = on ? 1 : 0; }
  int targetHeight() const { return m_targetHeight; }

  int preInit() override;
  int postInit() override;
  int postTerm() override;
  TransformMap* getOutputMap() override;
  int processLine(unsigned short* out, unsigned short* l2m, unsigned short* l1m, unsigned short* l0,
                  unsigned short* l1p, unsigned short* l2p) override;

  virtual int buildTables();
  // Both answer the line advance of the current output row.
  virtual int scaleGray(unsigned short* out, unsigned short* l2m, unsigned short* l1m, unsigned short* l0,
                        unsigned short* l1p, unsigned short* l2p);
  virtual int scaleColor(unsigned short* out, unsigned short* l2m, unsigned short* l1m, unsigned short* l0,
                         unsigned short* l1p, unsigned short* l2p);

  const TscaleTap* taps() const { return m_taps; }
  const std::uint16_t* advances() const { return m_advance; }

  TscaleTap* m_taps;  // owned, one per output row
  std::int32_t m_targetHeight;
  std::uint8_t m_useResolution;
  std::int32_t m_resolution;
  std::uint8_t m_usePercent;
  double m_percent;
  std::uint8_t m_minChangeTest;
  std::uint16_t* m_advance;  // owned: input lines from each output row to the next

 private:
  int scaleRow(unsigned short* out, unsigned short* const rows[5], int samples);
  void freeTables();
};

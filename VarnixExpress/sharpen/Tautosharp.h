// Automatic sharpening of the photo pipe.
//
// The strength comes from the sharpness that the measuring stage found for
// the image at the current resolution level and from the user's sharpen
// level: they choose a gain and a pair of box kernels (a large and a small
// one). Each sample is then pushed away from those box means around it that
// differ from it by more than the local noise allows (a robust, noise- and
// edge-aware unsharp mask). The box means are read off a running summed-area
// table, so their cost does not depend on the kernel size; the noise comes
// from a NoiseEst. The stage runs H - 1 lines ahead of its output with the
// image edges mirrored (H the large kernel's height, at least 5).
//
// The measurement is copied when the stage reads its settings, so the stage
// never keeps the address the bus handed it.
#pragma once

#include <cstdint>
#include <vector>

#include "VarnixExpress/spatial/NoiseEst.h"
#include "VarnixExpress/transform/Transform.h"

class Tautosharp : public TransformSW {
 public:
  static constexpr int kLevels = 4;

  struct Kernels {
    std::int32_t w1, h1, w2, h2;
  };
  static const Kernels kKernelTable[5];

  Tautosharp(cCollaborationDictionary* dict, int imageIndex);
  ~Tautosharp() override;

  // Reads the switch, the sharpen level and the measurement of the image in
  // the render, save and scan tasks; switches off in every other task.
  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* out) override;
  int term() override;

  // Internal steps, open for tests.
  int Configure();
  int getImageLine(int y, unsigned short* out);
  void IntegrateLine(double* integral, double* previous, unsigned short* line);
  void Kernel_integral_dual(unsigned short** rows, double** integral, unsigned short* out, unsigned short* noise);
  void RobustConvolutionInit(int on);
  void RobustConvolutionInitPixel(unsigned short noise);

  // Results of Configure.
  float lambda() const { return m_lambda; }
  int kernelIndex() const { return m_k; }
  int mode() const { return m_mode; }
  float limit() const { return m_limit; }
  float sharpness() const { return m_sharpness; }
  int windowHeight() const { return m_windowHeight; }
  const Kernels& kernels() const { return m_kernels; }
  bool configured() const { return m_configured != 0; }

  Tbuffer* m_window;  // owned, H lines of the input map
  std::int16_t m_error;
  std::int32_t m_imageIndex;
  std::uint8_t m_enabled;
  std::uint8_t m_configured;
  std::int32_t m_strength;
  NoiseEst m_noise;
  // The measurement of the image, one value per resolution level, copied
  // from the bus; m_hasRecord is 0 when the image has none.
  float m_record[kLevels];
  std::uint8_t m_hasRecord;
  float m_sharpness;
  float m_thresholdFactor;
  float m_lambda;
  float m_limit;
  float m_limit2;
  std::int32_t m_sameFactor;  // thresholds in 1/256 of the noise
  std::int32_t m_oppFactor;
  std::int32_t m_weight1, m_halfWeight1;  // large kernel
  std::int32_t m_weight2, m_halfWeight2;  // small kernel
  std::int32_t m_tSame, m_tOpp;           // of the current pixel
  std::int32_t m_mode;
  std::int32_t m_windowHeight;
  std::int32_t m_integralCount;
  double** m_integral;       // H + 1 lines, oldest first, each one pixel in
  unsigned short** m_rows;   // H rows around the centre, top to bottom
  Kernels m_kernels;
  std::int32_t m_k;

 private:
  void release();
  unsigned short* windowRow(int row) const;
  int pullRow(int row, int* got);
  void addRow(unsigned short* row);
  int mirror(int row) const;
  // Moves the window and the sums on to line y (all of getImageLine but
  // the sharpening itself).
  void advanceTo(int y);
  // The pixels x in [first, end) of one line (first >= the left border).
  void sharpenPixels(const unsigned short* centre, double* const* integral, unsigned short* out,
                     const unsigned short* noise, int first, int end) const;
  // Lines are sharpened a batch at a time, shared out over the worker
  // threads: each keeps its centre row, its noise line and its sums (the
  // sums stay put, as a line leaving the window is reused only a batch of
  // lines later).
  void queueLine(unsigned short* out);
  void sharpenQueued();

  double* m_integralStore = nullptr;
  std::vector<double*> m_spare;  // sum lines out of the window, oldest first from m_spareNext
  std::size_t m_spareNext = 0;
  int m_batch = 1;  // lines of one batch
  int m_queued = 0;
  std::vector<unsigned short> m_queuedRows;
  std::vector<unsigned short> m_queuedNoise;
  std::vector<std::uint8_t> m_queuedHasNoise;
  std::vector<double*> m_queuedSums;  // m_integralCount per line
  std::vector<unsigned short*> m_queuedOut;
  std::int32_t m_height = 0;  // the input lines there are (fewer if it ends early)
  std::uint8_t m_skipLogged = 0;
};

// Software colour-matrix stages on 16-bit RGB lines.
//
//   TmatrixMult  applies a 3x3 matrix (2.14 fixed point), optionally after a
//                correction in the density domain (the log step), with two
//                treatments of dark colours: a pastel map that desaturates
//                dense colours, or a knee that fades the matrix in over a
//                dark range. When the scanner can apply a matrix itself, the
//                stage folds its matrix into the scanner's matrix block and
//                passes its lines through.
//   TmatrixSW    adds the matrix built from the saturation setting and the
//                channel-mixing mode of an image; the matrix stage of
//                negatives and the base of the media matrices.
//
// Lines that are not three-channel 16-bit colour pass untouched. All per-pixel
// arithmetic is integer, with 64-bit intermediates (products of 16-bit
// samples and coefficient sums near 3 x 1.98 pass 32 bits).
#pragma once

#include <cstdint>

#include "VarnixExpress/tone/Tdensity.h"
#include "VarnixExpress/tone/Tmatrix.h"
#include "VarnixExpress/transform/PixelRecords.h"
#include "VarnixExpress/transform/Transform.h"

class TmatrixMult : public TransformSW {
 public:
  // Entries of the pastel map: one per possible sum of three 16-bit samples.
  static constexpr int kPastelEntries = 3 * 65535 + 1;

  explicit TmatrixMult(cCollaborationDictionary* dict);
  ~TmatrixMult() override;

  // Derives the matrix of the run from the stage's settings.
  virtual void buildMatrixTables() = 0;
  virtual bool isIdentityMatrix();
  // Fills the pastel map from ceiling, density and slope; clears pending.
  virtual void buildPastelMap();

  int setDefaults(IM_PIPELINE_TASK task) override;
  // Always 2. Folds the matrix into a matrix block (stage . block) unless the
  // stage is bypassed or the transparency adapter is in use.
  int delegateToHW(TscanControl* control) override;
  int getPixel(Tpixel& pixel) override;
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;

  // The per-pixel steps, exposed for the benchmarks and tests: the log step
  // (with the dark cap) and the matrix step over `pixels` RGB pixels.
  void processPixels(std::uint16_t* rgb, std::size_t pixels) const;

  // Members, in their fixed order (the bypass flag is the stage's own).
  Tmatrix m_matrix;
  Tmatrix m_logMatrix;  // off-diagonals: density-domain coefficients
  std::uint8_t m_delegated;
  std::int32_t m_kneeCentre;  // 8-bit units
  std::int32_t m_kneeWidth;   // 8-bit units
  std::uint8_t m_darkFix;     // pastel map active
  std::uint8_t m_logActive;
  std::uint8_t m_pastelPending;
  double m_pastelCeiling;
  double m_pastelDensity;
  double m_pastelSlope;
  double* m_pastelMap;  // owned, kPastelEntries; null when it could not be had
  std::int32_t m_fixedMatrix[9];
  Tdensity m_density;
  std::int32_t m_fixedLog[6];  // (0,1), (0,2), (1,0), (1,2), (2,0), (2,1)

 protected:
  // A double in 2.14 fixed point: trunc(v * 16384 + 0.5), held in 32 bits.
  static std::int32_t toFixed14(double v);
  // The log step on one pixel; `cap` limits the cross densities at the
  // density of the value 255.
  void logStep(std::int64_t& r, std::int64_t& g, std::int64_t& b, bool cap) const;
};

class TmatrixSW : public TmatrixMult {
 public:
  TmatrixSW(cCollaborationDictionary* dict, int imageId);
  ~TmatrixSW() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  using TmatrixMult::CoReceiveMessage;
  void buildMatrixTables() override;

  // Members, in their fixed order.
  std::int32_t m_imageId;
  std::int32_t m_channelMode;  // CM_CHANNEL_MATRIX_MODE
  double m_saturation;
  double m_enhancedBoost;
  Tmatrix m_saturationMatrix;
  std::uint8_t m_enhancedColor;

 protected:
  // The matrices of the channel-mixing modes 2 (red), 3 (green), 4 (blue) and
  // 5 (identity); false for any other mode.
  static bool channelPick(int mode, Tmatrix& out);
  // Every row (a, b, c).
  static Tmatrix rows(double a, double b, double c);
};

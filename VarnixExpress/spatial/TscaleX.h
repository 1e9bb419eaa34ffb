// Horizontal scaling: every line is resampled to the target width by
// linear interpolation from a precomputed 16.16 table of source fractions
// and whole-pixel steps. Subclasses (the bicubic scaler) supply their own
// tables and per-line loops.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class TscaleX : public TransformSW {
 public:
  explicit TscaleX(cCollaborationDictionary* dict);
  ~TscaleX() override;

  // Clears the resolution and percentage settings.
  void Reset();
  void targetWidth(int pixels) { m_targetWidth = pixels; }
  // The output's x resolution is to be this value.
  void targetXResolution(int dpi) {
    m_targetXRes = dpi;
    m_useResolution = 1;
  }
  // The target width is to be the input width times percent / 100.
  void scalePercent(double percent) {
    m_percent = percent;
    m_usePercent = 1;
  }
  int targetWidth() const { return m_targetWidth; }

  int preInit() override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* out) override;
  int postTerm() override;

  virtual int buildTables();
  virtual int scaleGray(Tbuffer* in, Tbuffer* out, int lines);
  virtual int scaleColor(Tbuffer* in, Tbuffer* out, int lines);

  const std::uint32_t* fractions() const { return m_fraction; }
  const std::int32_t* steps() const { return m_steps; }

  std::int32_t m_unused72;
  std::int32_t m_targetWidth;
  Tbuffer m_buffer;  // on the input map
  std::uint32_t* m_fraction;
  // Whole source pixels to advance after each output pixel (kept in 32 bits
  // so that a very large reduction cannot wrap).
  std::int32_t* m_steps;
  std::int32_t m_targetXRes;
  std::uint8_t m_useResolution;
  std::int32_t m_usePercent;
  double m_percent;

 protected:
  void freeTables();
};

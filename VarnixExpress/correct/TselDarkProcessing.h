// Limits how dense (dark) the image may get: every 16-bit sample goes
// through a curve that follows the identity in density up to a knee and then
// bends on a circular arc of radius R into a flat ceiling at the flare
// density D. Switched on by the device's dark-value record
// (CM_DARK_VALUES_FIX_ENABLE).
#pragma once

#include <cstdint>

#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/transform/Transform.h"

class TselDarkProcessing : public TransformSW {
 public:
  explicit TselDarkProcessing(cCollaborationDictionary* dict);
  ~TselDarkProcessing() override;

  // Reads D from CM_FLARE_DENSITY and R from CM_DARK_KNEE_RADIUS.
  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* block) override;
  int postTerm() override;
  int getPixel(Tpixel& pixel) override;

  void makeMap();
  void applyMap(Tbuffer* block, int lines);

  const Ttonemap* map() const { return m_map; }

  // The curve of a new stage's settings (D 0, R 2), drawn once per process
  // on first use and only read afterwards (each stage copies it); null when
  // its memory cannot be had. Safe from several threads at once.
  static const unsigned short* sharedStartingCurve();
  // The curve of D and R drawn afresh into map (65536 entries).
  static void drawCurve(double D, double R, unsigned short* map);

  std::int32_t m_linesProcessed;
  double m_flareDensity;  // D
  double m_kneeRadius;    // R
  Ttonemap* m_map;        // the curve, 65536 entries (points at m_curve)

 private:
  Ttonemap m_curve;
};

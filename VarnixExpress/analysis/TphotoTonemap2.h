// The render curve of the second negative path: a characteristic curve from
// log exposure to output density that turns the scene-linear values of the
// negative analysis into output values. Each of its 24 rows has three log
// exposures; the middle column is the neutral curve, and the highlight and
// shadow controls blend towards the outer columns (rows 15..23 by the
// highlight control, rows 0..14 by the shadow control; row 15 is the pivot
// where the columns meet). The curve also defines the render headroom by
// which the analysis divides its maps, so that scene values up to the
// headroom above full grey still reach the curve.
#pragma once

#include "VarnixExpress/tone/Ttonemap.h"

class TphotoTonemap2 : public Ttonemap {
 public:
  static constexpr int kRows = 24;
  static const double inLogExposure[kRows][3];  // left, middle, right
  static const double outDensity[kRows];

  explicit TphotoTonemap2(int size);

  // Builds the curve for an exposure offset and the two controls; returns 1.
  // Returns 0 without work when the three equal those of the last build and
  // `force` is 0.
  virtual unsigned char makeMap(double exposure, double highlight, double shadow, unsigned char force);

  // The log exposure of a row under the controls (each clamped to -1..1).
  static double curve(short row, double highlight, double shadow);
  // Fills the entries between the input indices of log exposures x0 and x1
  // with a straight line between the outputs of densities y0 and y1. With
  // `first` the span starts at index 0, with `last` it ends at the last one.
  void interpolateSegment(double x0, double x1, double y0, double y1, unsigned char first, unsigned char last);
  // 10 to the power of minus the left value of the last row, about 2.466.
  static double getRenderHeadroom();
  // Copies the other curve's entries, resampling when the sizes differ.
  void copyMap(const TphotoTonemap2& other);

  double lastHighlight() const { return m_highlight; }
  double lastShadow() const { return m_shadow; }
  double lastExposure() const { return m_exposure; }

 private:
  int indexOf(double v) const;

  double m_highlight = -2.0;
  double m_shadow = 0.0;
  double m_exposure = 0.0;
};

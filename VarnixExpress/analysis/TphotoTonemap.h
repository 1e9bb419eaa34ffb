// A tone map whose curve is given in optical density. A table of rows, one
// per step of input density, holds three output densities each: the base
// curve in the middle and two variants beside it. The shadow parameter
// blends the rows of the dark-output side toward one variant or the other,
// the highlight parameter the rows of the light-output side; an offset
// shifts the input density (the exposure) and an optional gamma bends the
// input first. The negative analysis draws its channel and grey maps from
// such curves.
//
// A map remembers the arguments of its last build and redraws only when
// they change, so callers may ask for it on every preview refresh.
#pragma once

#include "VarnixExpress/tone/Ttonemap.h"

class TphotoTonemap : public Ttonemap {
 public:
  // `table` holds `rows` rows of three densities (not owned; it must outlive
  // the map); rows below `split` follow the shadow parameter.
  TphotoTonemap(int size, const double* table, double step, short rows, short split);
  ~TphotoTonemap() override;
  TphotoTonemap(const TphotoTonemap&) = delete;
  TphotoTonemap& operator=(const TphotoTonemap&) = delete;

  // Density of a map entry: -log10(c / (size - 1)), c taken as 1 below 1.
  double density(int c) const;
  // The map entry of density d: 10^-d * (size - 1), clamped and truncated.
  int counts(double d) const;
  // Output density of a row; both parameters clamped to -1..1.
  double curve(short row, double highlight, double shadow) const;

  // Draws the map; 1 when it was rebuilt, 0 when the arguments equal those
  // of the last build.
  virtual int makeMap(double offset, double highlight, double shadow);
  // The same with the input first passed through the gamma curve `gamma`.
  virtual int makeMap(double offset, double highlight, double shadow, double gamma);
  // Copies the other map's entries (resampled when the sizes differ). The
  // map then holds no curve of its own arguments: the next makeMap redraws.
  void copyMap(const Ttonemap& other);

  double lastHighlight() const { return m_lastHighlight; }
  double lastShadow() const { return m_lastShadow; }
  double lastOffset() const { return m_lastOffset; }
  double lastGamma() const { return m_lastGamma; }
  const Ttonemap* inputGammaMap() const { return m_gammaMap; }

 private:
  // The drawing shared by both forms; `gammaMap` (or null) replaces every
  // input position x by its entry x.
  void draw(double offset, double highlight, double shadow, const Ttonemap* gammaMap);

  const double* m_table;
  double m_step;
  short m_rows;
  short m_split;
  double m_lastHighlight = -2.0;
  double m_lastShadow = 0.0;
  double m_lastOffset = 0.0;
  Ttonemap* m_gammaMap = nullptr;  // owned: the inverse of the input gamma curve
  double m_lastGamma = 0.0;
};

// The characteristic curves of colour negative film, inverted: three maps
// from raw scan values of the film to scene-linear values. They come from
// one generic curve of film density against log scene radiance, stretched
// per channel to the density range the scanner's regression found, and
// moved up when the base of the actual film is denser than that range.
//
// Densities here are base-10 logarithms of raw values on a 12-bit scale
// (0..4095): a density d stands for the raw level 10^d on that scale. The
// maps themselves have (largest + 1) entries, input and output on the scale
// of `largest`.
#pragma once

#include <cstdint>

class Ttonemap;

class TnegFilmOECF {
 public:
  static constexpr int kGenericPoints = 12;
  static constexpr int kGridPoints = 32;
  static const double kGenericFilmOECF[kGenericPoints];
  static const double kGenericLogSceneRadiance[kGenericPoints];
  static const double kDefaultRegression[6];

  // Makes the three maps; with `build` nonzero they are drawn at once.
  TnegFilmOECF(unsigned short largest, unsigned char build);
  ~TnegFilmOECF();
  TnegFilmOECF(const TnegFilmOECF&) = delete;
  TnegFilmOECF& operator=(const TnegFilmOECF&) = delete;

  // Six density limits: red low, red high, green low, green high, blue low,
  // blue high. Taken only when all six are above 0 and differ from the
  // current ones; the maps are then rebuilt.
  void regressionParameters(const double* p);
  // The film base: each channel's film term becomes log10(value x 4095 /
  // full) and the maps are rebuilt. A full scale of 0 is ignored.
  void filmTerms(unsigned short r, unsigned short g, unsigned short b, unsigned short full);
  // Replaces each value by its channel map's entry (the last entry for
  // values beyond the map).
  void toSceneSpace(unsigned short& r, unsigned short& g, unsigned short& b) const;

  // v mapped linearly from [a, b] onto [c, d], clamped to the ends in either
  // direction; d when a equals b.
  static double convRange(double v, double a, double b, double c, double d);

  void resampleTables();
  void makeTables();

  unsigned short largest() const { return m_largest; }
  Ttonemap* rMap() const { return m_r; }
  Ttonemap* gMap() const { return m_g; }
  Ttonemap* bMap() const { return m_b; }
  const double* regression() const { return m_regression; }
  double filmTerm(int channel) const { return m_filmTerm[channel]; }
  double gridDensity(int i) const { return m_gridDensity[i]; }
  double gridLogRadiance(int i) const { return m_gridLogRadiance[i]; }

 private:
  void makeChannel(Ttonemap* map, double low, double high, double term);

  std::uint16_t m_largest;
  Ttonemap* m_r;
  Ttonemap* m_g;
  Ttonemap* m_b;
  double m_regression[6];
  double m_filmTerm[3];
  double m_gridDensity[kGridPoints];
  double m_gridLogRadiance[kGridPoints];
};

// The automatic exposure and colour analysis of the second negative path.
// It does not draw the final tone curve (the render stage does that): it
// takes the raw film scan into scene-linear values through the film's
// characteristic curves, measures the scene histograms and gives three
// channel maps that are those curves times an exposure gain (bringing the
// scene's average to 18 % grey) and two grey-world colour gains, divided by
// the render headroom.
//
// The channel maps have 16384 entries: input is the raw 16-bit value shifted
// down by 2, output the scene value on the same 14-bit scale.
#pragma once

#include <cstdint>

#include "VarnixExpress/analysis/TautoAnalysis.h"

class TnegFilmOECF;
class TrgbMaxList;
class Ttonemap;

class TautoColorNegative3 : public TautoAnalysis {
 public:
  static constexpr int kMapEntries = 16384;
  static constexpr int kBrightest = 4;
  // -log10(8): a midtone of 0 is an exposure gain of 8.
  static const double kExposureControlDensityOffset;

  explicit TautoColorNegative3(cCollaborationDictionary* dict);
  ~TautoColorNegative3() override;

  virtual void highCorrectionAnalyze();
  virtual int isColorNegative();
  virtual void exposeColor();
  virtual void exposeBlackAndWhite();
  virtual void autoColor();

  using cCollaborator::CoReceiveMessage;
  void CoReceiveMessage(COLLAB_MSG m) override;
  int init() override;
  int analyze(ANALYSIS_TYPE type) override;
  int makeMaps(unsigned char dump) override;

  // Counts a raw pixel into the raw histograms (value / 16) and offers it to
  // the brightest-pixel list.
  void measure(unsigned short r, unsigned short g, unsigned short b);

  // The film base of the pass as measured on the film itself, raw 16-bit;
  // (0, 0, 0) when the pass saw none. The film curves move to it instead of
  // to the brightest pixels, which may be the lamp beside the film. init()
  // forgets it.
  void filmBase(unsigned short r, unsigned short g, unsigned short b);
  bool filmBaseGiven() const { return m_baseGiven != 0; }

  static double midtoneToGain(short m);
  // The gain that brings a scene average (14-bit scale) to 18 % grey:
  // 2949.12 / average, 8 for an average of 0, held inside 1..64.
  static double exposureGainFor(double average);
  // Stores the midtone of a gain; true when it lies in -100..100.
  bool gainToMidtone(double g);

  // Hue pair of the colour gains, and colour gains of a hue pair.
  ThueAuto hueXY(short index);
  void hueXY(short index, ThueAuto& h);

  // Assign the channel maps to `t` (resampled to its size).
  void rTonemap(Ttonemap* t);
  void gTonemap(Ttonemap* t);
  void bTonemap(Ttonemap* t);

  TrgbMaxList* brightestList() const { return m_brightest; }
  TnegFilmOECF* film() const { return m_film; }
  Ttonemap* redMap() const { return m_rMap; }
  Ttonemap* greenMap() const { return m_gMap; }
  Ttonemap* blueMap() const { return m_bMap; }
  Thistogram* rSceneHistogram() const { return m_sceneR; }
  Thistogram* gSceneHistogram() const { return m_sceneG; }
  Thistogram* bSceneHistogram() const { return m_sceneB; }
  double exposureGain() const { return m_exposureGain; }
  double redGain() const { return m_redGain; }
  double blueGain() const { return m_blueGain; }
  double hueStrength(int i) const { return m_hueStrength[pairIndex(i)]; }
  int filmKind() const { return m_filmKind; }
  void filmKind(int kind) { m_filmKind = kind; }

 private:
  void dumpMaps();

  TrgbMaxList* m_brightest;
  std::uint16_t m_base[3] = {0, 0, 0};
  unsigned char m_baseGiven = 0;
  TnegFilmOECF* m_film;
  Ttonemap* m_rMap;
  Ttonemap* m_gMap;
  Ttonemap* m_bMap;
  Thistogram* m_sceneR;
  Thistogram* m_sceneG;
  Thistogram* m_sceneB;
  double m_exposureGain;
  double m_redGain;
  double m_blueGain;
  double m_hueStrength[3];
  std::int32_t m_filmKind;
};

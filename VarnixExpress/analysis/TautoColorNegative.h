// The automatic exposure and colour analysis of colour and black-and-white
// negative film. The negative photo stage feeds it every sampled pixel of a
// measuring pass, asks it to analyse when the pass ends and uses its three
// channel maps as its lookup tables.
//
// The maps are density curves (TphotoTonemap) drawn from two fixed tables of
// film characteristic curves, one for colour and one for black-and-white
// film: the exposure shifts the input density, the highlight and shadow
// controls blend each row between its variants and the hue pair becomes a
// density shift per channel. The searches for colour balance and exposure
// set the controls, redraw the maps, pass the raw histograms through them
// and measure the result; they never read the image again.
#pragma once

#include <cstdint>

#include "VarnixExpress/analysis/TautoAnalysis.h"

class Thistogram;
class TphotoTonemap;
class TrgbMaxList;

class TautoColorNegative : public TautoAnalysis {
 public:
  // Density steps per curve row of the maps when none is given.
  static constexpr double kRedDensityStep = 0.069;
  static constexpr double kGreenDensityStep = 0.069;
  static constexpr double kBlueDensityStep = 0.069;
  static constexpr double kGrayDensityStep = 0.095;
  static constexpr short kCurveRows = 27;
  static constexpr short kCurveSplit = 15;
  // The film characteristic curves, 27 rows of (left, middle, right).
  static const double colorCurves[kCurveRows * 3];
  static const double grayCurves[kCurveRows * 3];

  // Film kinds: decided from the histograms for any other value.
  static constexpr std::int32_t kColorFilm = 2;
  static constexpr std::int32_t kBlackAndWhiteFilm = 3;

  // `densityStep` 0.0 gives the maps their own steps; any other value is
  // used by all four maps.
  TautoColorNegative(cCollaborationDictionary* dict, double densityStep);
  ~TautoColorNegative() override;
  TautoColorNegative(const TautoColorNegative&) = delete;
  TautoColorNegative& operator=(const TautoColorNegative&) = delete;

  int init() override;
  int analyze(ANALYSIS_TYPE type) override;
  // Redraws the maps when the changed flag is set (2 when the black-and-
  // white maps cannot get their working map; the maps then stay as they
  // were). A nonzero `dump` appends the maps to the debug text file.
  int makeMaps(unsigned char dump) override;

  virtual int highCorrectionAnalyze();
  virtual void estimateBlackPoint();
  virtual void estimateDarkPoint();
  virtual void estimateWhitePoint();
  virtual int isColorNegative();
  virtual void exposeColor();
  virtual void exposeBlackAndWhite();

  // Counts one raw 16-bit pixel into the histograms and the brightest list.
  void measure(unsigned short r, unsigned short g, unsigned short b);

  // The film base of the pass as measured on the film itself (between the
  // frames, on the rebates, on the film's own clear parts), on the raw
  // 16-bit scale: the colour balance is anchored to its colour instead of
  // to the brightest pixels, which may be the lamp beside the film or
  // through its sprocket holes. (0, 0, 0) says the pass saw no film base.
  // init() forgets it; without one the brightest pixels stand in.
  void filmBase(unsigned short r, unsigned short g, unsigned short b);
  bool filmBaseGiven() const { return m_baseGiven != 0; }
  const std::uint16_t* givenFilmBase() const { return m_base; }
  // The channel density shifts that render the measured film base neutral,
  // set by each analysis of colour film that was given a base (0 without
  // one) and kept for the renderings after it. The hue pair and the colour
  // balance then work on what is left: the hue's reach of 0.3 density is
  // less than a real mask's (blue 0.6 to 0.8 denser than red).
  const double* baseShift() const { return m_baseShift; }

  // The midtone is the exposure: density midtone / 100 + 0.35. Setting it
  // always marks the maps for a rebuild.
  void midtone(short v);
  short midtone() const { return m_midtone; }
  static double midtoneToDensity(short m) { return m / 100.0 + 0.35; }
  // Stores the midtone of density d (unclamped); true when it lies within
  // -100..100.
  bool densityToMidtone(double d);

  TphotoTonemap* rTonemap() { return m_map[0]; }
  TphotoTonemap* gTonemap() { return m_map[1]; }
  TphotoTonemap* bTonemap() { return m_map[2]; }
  TphotoTonemap* grayTonemap() { return m_grayMap; }
  TrgbMaxList* brightestList() { return m_brightest; }
  Thistogram* renderedHistogram(int c) { return m_rendered[c]; }

  double expTarg() const { return m_expTarg; }
  double redTarg() const { return m_redTarg; }
  double grnTarg() const { return m_grnTarg; }
  double bluTarg() const { return m_bluTarg; }
  void expTarg(double v);
  void redTarg(double v);
  void grnTarg(double v);
  void bluTarg(double v);
  static double grayAverage(double r, double g, double b) { return 0.3 * r + 0.59 * g + 0.11 * b; }

  // Colour points from a hue pair (0 white side, 1 mid gain, 2 black side)
  // and the hue pair of a colour point.
  void hueXY(short index, ThueAuto& pair);
  ThueAuto hueXY(short index);

  // ---- Colour balance and exposure searches ----
  // Grey error of the rendering that balance (r, g, b) gives; leaves hue
  // pair 1 and the maps set for it.
  double evaluateColor(double r, double g, double b);
  // Descent direction at (r, g, b) with probe size h; 0 when there is none.
  int Gradient3D(double r, double g, double b, double h, double& dr, double& dg, double& db, double& f);
  // Line search along (dr, dg, db); 1 when a minimum was bracketed and
  // placed, 0 when the point only moved.
  int VectorMinimum3D(double& r, double& g, double& b, double f0, double dr, double dg, double db);
  // The colour-balance search; with `stored` it starts from (and makes one
  // pass from) the stored balance.
  void analyzeColor(double& r, double& g, double& b, double step, unsigned char stored);
  void evaluateColorExposure(double e, double& highClip, double& lowClip, double& R, double& G, double& B);
  void setColorHighlightShadowFromExposure(double e);
  void evaluateBlackAndWhiteExposure(double e, double& highClip, double& lowClip, double& avg);

  // State read by the stage and tests.
  std::int32_t filmKind() const { return m_filmKind; }
  void filmKind(std::int32_t kind) { m_filmKind = kind; }
  unsigned char blackAndWhiteFilm() const { return m_bwFilm; }
  const std::int32_t* blackPoint() const { return m_blackPoint; }
  const std::int32_t* darkPoint() const { return m_darkPoint; }
  const std::int32_t* whitePoint() const { return m_whitePoint; }
  const std::int32_t* colorPoint(int index) const { return index == 0 ? m_point0 : index == 1 ? m_point1 : m_point2; }
  double hueStrength(int i) const { return m_hueStrength[i]; }
  void hueStrength(int i, double s) { m_hueStrength[i] = s; }
  double hueOffsetX() const { return m_hueOffsetX; }
  double hueOffsetY() const { return m_hueOffsetY; }
  const double* highlightColor() const { return m_highlightColor; }
  const double* storedBalance() const { return m_storedBalance; }
  void storedBalance(double r, double g, double b);
  // The channel density shifts the maps were last drawn with.
  const double* densityShift() const { return m_shift; }

 private:
  // Renders the three raw histograms through the channel maps; false when
  // there are no rendered histograms.
  bool renderHistograms();
  void dumpMaps();

  // The highlight colour: densities of the film base, made mean-free.
  void measureHighlightColor();
  // The base shifts of the given film base (0 without one).
  void settleBaseShift();

  TrgbMaxList* m_brightest = nullptr;
  std::uint16_t m_base[3] = {0, 0, 0};
  unsigned char m_baseGiven = 0;
  double m_baseShift[3] = {0.0, 0.0, 0.0};
  TphotoTonemap* m_map[3] = {nullptr, nullptr, nullptr};
  TphotoTonemap* m_grayMap = nullptr;
  Thistogram* m_rendered[3] = {nullptr, nullptr, nullptr};
  double m_expTarg = 0.0;
  double m_redTarg = 0.0;
  double m_grnTarg = 0.0;
  double m_bluTarg = 0.0;
  double m_hueOffsetX = 0.1;
  double m_hueOffsetY = -0.15;
  double m_highlightColor[3] = {0.0, 0.0, 0.0};
  std::int32_t m_blackPoint[3] = {0, 0, 0};
  std::int32_t m_darkPoint[3] = {0, 0, 0};
  std::int32_t m_whitePoint[3] = {65535, 65535, 65535};
  double m_hueStrength[3] = {0.0, 0.0, 0.0};
  std::int32_t m_point0[3] = {65535, 65535, 65535};
  std::int32_t m_point1[3] = {32768, 32768, 32768};
  std::int32_t m_point2[3] = {0, 0, 0};
  unsigned char m_bwFilm = 0;
  double m_storedBalance[3] = {0.0, 0.0, 0.0};
  std::int32_t m_filmKind = kColorFilm;
  double m_shift[3] = {0.0, 0.0, 0.0};
};

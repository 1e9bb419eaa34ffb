// The automatic analysis of positives (prints and slides) and the base of
// the print and slide analyses. Each hue pair becomes a per-channel colour
// point (white, grey or black), each exposure control a level, and makeMaps
// draws the red, green and blue maps of 65536 entries from them. The
// automatic searches evaluate candidate maps on the measured histograms
// alone, never on the image.
#pragma once

#include <cstdint>

#include "VarnixExpress/analysis/TautoAnalysis.h"

class Ttonemap;
class TrgbMaxNoclipList;
class TrgbMinList;

class TautoColorPositive : public TautoAnalysis {
 public:
  explicit TautoColorPositive(cCollaborationDictionary* dict);
  TautoColorPositive();
  ~TautoColorPositive() override;

  int init() override;
  int analyze(ANALYSIS_TYPE type) override;
  int makeMaps(unsigned char dump) override;

  virtual int lowCorrectionAnalyze(ANALYSIS_TYPE type);
  virtual int highCorrectionAnalyze();
  virtual void autoMatchesOriginal(unsigned char fixedLevels, int tightShadows);
  virtual void whitePoint(int& r, int& g, int& b);
  virtual void blackPoint(int& r, int& g, int& b);
  virtual double evaluateColor(double x, double y);
  virtual double evaluateExposure(double m, unsigned char applyGamma);
  virtual double grayWorld(double& x, double& y, double unused);
  virtual void grayAverage(double& m, short step, unsigned char applyGamma);
  virtual void applyMidtoneGammaToMaps();
  // The forms with an argument answer the control for a level; the forms
  // without store the control for the current level directly.
  virtual int setControlFromHighlight(int level);
  virtual void setControlFromHighlight();
  virtual int setControlFromWhiteLevel(int w);
  virtual void setHighlightFromControl();
  virtual void setControlFromShadow();
  virtual int setControlFromShadow(int level);
  virtual int setControlFromBlackLevel(int b);
  virtual void setShadowFromControl();
  virtual double defaultGamma();
  virtual void setHueFromControl();

  // Counts one 16-bit pixel into the histograms, the pixel lists and the
  // chromaticity map.
  void measure(unsigned short r, unsigned short g, unsigned short b);

  Ttonemap* rTonemap() { return m_map[0]; }
  Ttonemap* gTonemap() { return m_map[1]; }
  Ttonemap* bTonemap() { return m_map[2]; }
  TrgbMaxNoclipList* brightestList() { return m_brightest; }
  TrgbMinList* darkestList() { return m_darkest; }

  // Colour points from hue pairs (0 white, 1 grey, 2 black) and back.
  void hueXY(short index, ThueAuto& pair);
  ThueAuto hueXY(short index);

  // Descent direction of the colour cost; nonzero when the slope is
  // significant.
  int Gradient(double x, double y, double h, double& gx, double& gy, double& v);
  // Line search from (x, y) along (dx, dy).
  int VectorMinimum(double& x, double& y, double v, double dx, double dy);

  // The levels and points the maps are drawn from (exposed for the photo
  // stages and tests).
  int highlightLevel() const { return m_highlightLevel; }
  int shadowLevel() const { return m_shadowLevel; }
  unsigned short blackOutput() const { return m_blackOutput; }
  unsigned short whiteOutput() const { return m_whiteOutput; }
  int shadowRangeDivisor() const { return m_shadowDivisor; }
  const std::int32_t* whitePoints() const { return m_white; }
  const std::int32_t* greyPoints() const { return m_grey; }
  const std::int32_t* blackPoints() const { return m_black; }
  double hueScale(int i) const { return m_hueScale[i]; }
  void hueScale(int i, double s) { m_hueScale[i] = s; }
  unsigned char fixedLevels() const { return m_fixedLevels; }

 protected:
  // The parts of the high-correction analysis a derived analysis chooses:
  // the strength of the highlight hue, and the midtone search.
  virtual double highCorrectionHighlightScale() const { return 0.5; }
  virtual double highCorrectionMidtone();
  // Step 7 of the map build: the midtone gamma composed after the maps.
  void composeMidtoneGamma(Ttonemap& map);
  double midtoneGamma();
  bool feederScan();
  // Averages of the three histograms mapped through the current maps, on
  // the 16-bit scale; false when a temporary histogram cannot be made.
  bool mappedAverages(double a[3]);
  void dumpMaps();

  Ttonemap* m_map[3] = {nullptr, nullptr, nullptr};
  Ttonemap* m_mediaCorrection[3] = {nullptr, nullptr, nullptr};
  TrgbMaxNoclipList* m_brightest = nullptr;
  TrgbMinList* m_darkest = nullptr;
  double m_hueScale[3] = {0.5, 0.5, 0.03};
  std::int32_t m_white[3] = {65535, 65535, 65535};
  std::int32_t m_grey[3] = {32768, 32768, 32768};
  std::int32_t m_black[3] = {0, 0, 0};
  std::int32_t m_shadowDivisor = 30;
  std::int32_t m_highlightLevel = 65535;
  std::int32_t m_shadowLevel = 0;
  std::uint16_t m_blackOutput = 0;
  std::uint16_t m_whiteOutput = 65535;
  double m_gammaMultiplier = 1.0;
  double m_fixedHighlightFraction = 0.859;
  double m_fixedShadowFraction = 0.0;
  unsigned char m_fixedLevels = 0;

 private:
  void create();
};

// The common base of every automatic exposure and colour analysis. A photo
// stage owns one analysis, feeds it the pixels of a measuring pass, asks it
// to analyse, reads back its controls and hue pairs and takes its tone maps.
// The base keeps what all analyses share: the histograms of the measured
// image, the chromaticity map, the exposure controls, the three hue pairs,
// the copies of the last automatic result and the changed flag that tells
// the derived class when its maps must be rebuilt.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/Collaboration.h"

class Thistogram;
class TchromaticityMap;
struct Tcolor;

// A hue pair: a point in a plane of colour casts whose origin is neutral.
struct ThueAuto {
  double x = 0.0;
  double y = 0.0;

  // Differ when either coordinate differs by 0.001 or more.
  bool operator!=(const ThueAuto& o) const;
  bool operator==(const ThueAuto& o) const { return !(*this != o); }
};

// What an analysis may change.
enum ANALYSIS_TYPE : std::int32_t {
  ANALYSIS_EXPOSURE_AND_COLOR = 0,
  ANALYSIS_EXPOSURE_ONLY = 1,
  ANALYSIS_COLOR_ONLY = 2,
};

class TautoAnalysis : public cCollaborator {
 public:
  static constexpr int kLevels = 4096;

  explicit TautoAnalysis(cCollaborationDictionary* dict);
  TautoAnalysis();
  virtual ~TautoAnalysis();

  virtual int init() = 0;
  virtual void defaultColor();
  virtual void defaultExposure();
  virtual void resetToAutoExposure(unsigned char restore);
  virtual void resetToAutoHue(unsigned char restore);
  virtual int analyze(ANALYSIS_TYPE type) = 0;
  virtual int makeMaps(unsigned char force) = 0;
  virtual void highlightEyedropper(Tcolor* color);
  virtual void postAnalyze();

  // Exposure controls, clamped to -100..100.
  void highlight(short v);
  void shadow(short v);
  void midtone(short v);
  short highlight() const { return m_highlight; }
  short shadow() const { return m_shadow; }
  short midtone() const { return m_midtone; }

  // Stores a hue pair (index 0, 2, or 1 for any other), first scaling it
  // (also the caller's) to a length of at most 1. Nonzero when it changed.
  int hue(ThueAuto& h, int index);
  ThueAuto hue(int index) const;

  Thistogram* rHistogram() { return m_r; }
  Thistogram* gHistogram() { return m_g; }
  Thistogram* bHistogram() { return m_b; }
  Thistogram* lumHistogram() { return m_lum; }
  TchromaticityMap* chromaticityMap() { return m_chroma; }

  void highCorrection(unsigned char on);
  unsigned char highCorrection() const { return m_highCorrection; }
  void blackAndWhite(unsigned char on);
  unsigned char blackAndWhite() const { return m_blackAndWhite; }

  bool changed() const { return m_changed != 0; }
  void changed(bool on) { m_changed = on ? 1 : 0; }

  short autoHighlight() const { return m_autoHighlight; }
  short autoShadow() const { return m_autoShadow; }
  short autoMidtone() const { return m_autoMidtone; }
  ThueAuto autoHue(int index) const { return m_autoHue[pairIndex(index)]; }
  ANALYSIS_TYPE analysisType() const { return m_analysisType; }

  // Optical density of a 16-bit count: -log10(max(c, 1) / 65535).
  static double density(int c);
  // Maps v linearly from inA..inB to outA..outB, clamped to the output ends
  // and rounded by 0.499 away from zero.
  static int convRange(int v, int inA, int inB, int outA, int outB);

 protected:
  static int pairIndex(int index) { return index == 0 ? 0 : index == 2 ? 2 : 1; }
  void setControl(short& control, int v);

  Thistogram* m_r = nullptr;
  Thistogram* m_g = nullptr;
  Thistogram* m_b = nullptr;
  Thistogram* m_lum = nullptr;
  TchromaticityMap* m_chroma = nullptr;
  short m_highlight = 0;
  short m_shadow = 0;
  short m_midtone = 0;
  ThueAuto m_hue[3];
  unsigned char m_changed = 1;
  unsigned char m_blackAndWhite = 0;
  unsigned char m_highCorrection = 0;
  short m_autoHighlight = 0;
  short m_autoShadow = 0;
  short m_autoMidtone = 0;
  ThueAuto m_autoHue[3];
  ANALYSIS_TYPE m_analysisType = ANALYSIS_EXPOSURE_AND_COLOR;

 private:
  void create();
};

// Gamma stages: lookup-table stages (mode 1, one composite map on every
// sample) that put an image into or out of the standard output gamma.
//
//   TapplyStandardGamma   gives linear scanner data the output gamma of the
//                         image (the sRGB curve when that gamma is 2.2),
//                         publishes it, follows gamma changes and automatic-
//                         exposure requests, and subtracts scanner flare in
//                         linear space first; data a device delivers
//                         display-encoded counts as carrying the default
//                         gamma already, so only a different gamma changes it;
//   TremoveStandardGamma  turns sRGB-encoded data back into linear data;
//   Tgamma                a general gamma stage with sRGB and inversion
//                         options.
//
// Gammas that arrive as 0, negative or not finite are taken as 1.0; flare
// levels are clamped to the 16-bit sample range.
#pragma once

#include <cstdint>

#include "VarnixExpress/tonestages/Tlut.h"

class TapplyStandardGamma : public Tlut {
 public:
  TapplyStandardGamma(cCollaborationDictionary* dict, int imageId);
  ~TapplyStandardGamma() override;

  // The sRGB curve when |g - 2.2| < 0.05, else a power curve of g with its
  // dark end limited to slope 16. Returns 0.
  int putGamma(double g);

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index) override;
  void CoReceiveMessage(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;

  // Rebuilds the flare map from the flare level on the bus.
  void makeFlareMap();
  // Every 16-bit sample of the lines goes through the flare map.
  void compensateForFlare(int lines, Tbuffer* buffer);

  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int getPixel(Tpixel& pixel) override;
  int postTerm() override;

  // The flare level in use: CM_FLARE_LEVEL, or with CM_NEGATIVE_RENDER on the
  // level of CM_FLARE_DENSITY; clamped to 0 ... 65535.
  int flareLevel();

  // Members, in their fixed order.
  std::uint8_t m_alternateGamma;  // CM_GAMMA_18_MODE as last seen
  std::uint8_t m_flareDirty;
  Ttonemap* m_flareMap;  // owned; null when it could not be allocated
  std::int32_t m_imageId;

 private:
  // Flare and gamma composed into one table, so that a strip costs one
  // lookup per sample. Rebuilt whenever either curve changes (and at every
  // run); without memory for it the two lookups are made one after the other.
  Ttonemap* m_flareGammaMap = nullptr;  // owned
  const Ttonemap* m_flareGammaFrom = nullptr;  // the gamma map it was made from
  std::uint8_t m_flareGammaDirty = 1;
  const unsigned short* flareGammaTable();

  // The curve of the global default gamma.
  void defaultCurve();
  // The curve automatic exposure starts from, then the announcement.
  void standardCurveAndPost();
  void postGamma();
  void gammaCurve(double g);
  void sRGBCurve();
  // The sRGB curve or a power curve of g, as putGamma chooses.
  void toneCurve(double g);
  // The gamma the device's data already carries: the default gamma for
  // display-encoded data (CM_SCANNER_DISPLAY_ENCODED), else 1.0.
  double encodedGamma();
};

class TremoveStandardGamma : public Tlut {
 public:
  explicit TremoveStandardGamma(cCollaborationDictionary* dict);
  ~TremoveStandardGamma() override;

  // The inverse of the full-size sRGB curve, computed once per process on
  // first use and only read afterwards (each stage copies it into its own
  // map); null when its memory cannot be had. Safe from several threads.
  static const Ttonemap* sharedInverseSRGBCurve();
};

class Tgamma : public Tlut {
 public:
  explicit Tgamma(cCollaborationDictionary* dict);
  ~Tgamma() override;

  // Stores a new gamma; the map is rebuilt at the next preInit only when the
  // value changed. Returns 0.
  int putGamma(double g);
  double getGamma() const { return m_gamma; }
  // The options; each change rebuilds the map at the next preInit.
  void putSRGB(bool on);
  void putInvert(bool on);

  // Creates the map when missing (2 without memory) and rebuilds it when
  // asked; also makes the stage active for the run.
  int preInit() override;
  int postInit() override;

  // Members, in their fixed order.
  double m_gamma;
  std::uint8_t m_rebuild;
  std::uint8_t m_sRGB;
  std::uint8_t m_invert;
};

// A usable gamma: 0, negative and non-finite values become 1.0.
double SanitizeGamma(double g);

// The automatic analysis of prints and other reflective media: the positive
// analysis with a grey map for one-channel scans, brightness and contrast on
// a -127..128 scale kept as the highlight and shadow controls, a five-step
// exposure setting, and default highlight and shadow levels taken from the
// scanner's targets (the shadow default only for document-feeder scans).
#pragma once

#include <cstdint>

#include "VarnixExpress/analysis/TautoColorPositive.h"

class TautoColorPrint : public TautoColorPositive {
 public:
  explicit TautoColorPrint(cCollaborationDictionary* dict);
  ~TautoColorPrint() override;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int image) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value) override;
  void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int image) override;
  void CoReceiveMessage(COLLAB_MSG m) override;
  using TautoColorPositive::CoReceiveMessage;
  void defaultExposure() override;
  int makeMaps(unsigned char dump) override;
  double defaultGamma() override;

  virtual Ttonemap* grayTonemap();
  virtual void rMediaCorrection();
  virtual void gMediaCorrection();
  virtual void bMediaCorrection();
  virtual void brightness(int b);
  virtual void contrast(int c);
  virtual int getBrightness();
  virtual int getContrast();

  int defaultHighlightLevel() const { return m_defaultHighlight; }
  int defaultShadowLevel() const { return m_defaultShadow; }
  int exposureStep() const { return m_exposureStep; }
  bool feeder() const { return m_feeder != 0; }

  // The class-wide media-correction maps (identity; they enter no map).
  static Ttonemap* m_pRCorrector;
  static Ttonemap* m_pGCorrector;
  static Ttonemap* m_pBCorrector;
  static std::int32_t m_refCount;

 private:
  void setExposureStep(int step, int image);

  unsigned char m_feeder = 0;
  std::int32_t m_defaultHighlight = 52428;
  std::int32_t m_defaultShadow = 0;
  std::int32_t m_exposureStep = 3;
  Ttonemap* m_grayMap = nullptr;
};

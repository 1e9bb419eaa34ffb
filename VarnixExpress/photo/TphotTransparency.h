// The photo stage of slides. It owns a slide analysis and follows the pass
// protocol of the photo stages (publishing its hue on
// CM_AUTO_TRANSPARENCY_HUE_XY); it also answers the exposure and hue reset
// requests of its image. In every pass where neither the high correction nor
// the automatic exposure is on it applies the surround correction: each
// pixel goes through a density curve shaped by the midtone control, keeping
// the density differences between its channels, relative to the slide's
// white point.
#pragma once

#include <atomic>
#include <cstdint>

#include "VarnixExpress/photo/Tphoto.h"

class TautoColorTransparency;
class TtransparencySurround;
class Ttonemap;

class TphotTransparency : public Tphoto {
 public:
  TphotTransparency(cCollaborationDictionary* dict, int imageId);
  ~TphotTransparency() override;

  int getType() override;
  using Tphoto::highCorrection;
  void highCorrection(unsigned char on) override;
  virtual unsigned char highCorrection();
  virtual void makeMaps();
  virtual void buildHisto(int* lines, Tbuffer* buffer);

  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  using Tphoto::CoReceiveMessage;
  int getPixel(Tpixel& pixel) override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  TautoColorTransparency* slideAnalysis() const;
  TtransparencySurround* surround() const { return m_surround; }
  Ttonemap* densityCurve() const { return m_densityCurve; }

  // The number of live slide photo stages.
  static std::atomic<std::int32_t> m_refCount;

 private:
  void constructorInit();
  void postExposure();
  void surroundLines(int lines, Tbuffer* buffer);

  TtransparencySurround* m_surround;  // owned
  Ttonemap* m_densityCurve;           // owned; indexed and valued in density codes
};

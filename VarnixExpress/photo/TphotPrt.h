// The photo stage of reflective prints. It owns a print analysis: analysis
// passes measure the central three quarters of the image into it and
// publish the automatic highlight, midtone, shadow and hue (CM_AUTO_HUE_XY);
// rendering passes apply the analysis's red, green and blue maps to every
// 16-bit pixel.
#pragma once

#include "VarnixExpress/photo/Tphoto.h"

class TautoColorPrint;

class TphotPrt : public Tphoto {
 public:
  TphotPrt(cCollaborationDictionary* dict, int imageId);
  ~TphotPrt() override;

  int getType() override;
  void highCorrection(unsigned char on) override;
  unsigned char highCorrection();
  // Takes the analysis's maps (rebuilt when changed) as the stage's maps.
  void makeMaps();
  // The grey map's entries after makeMaps; null without analysis.
  unsigned short* getCurve();

  int setDefaults(IM_PIPELINE_TASK task) override;
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  void buildHisto(int* lines, Tbuffer* buffer);
  int postTerm() override;

  TautoColorPrint* printAnalysis() const;
};

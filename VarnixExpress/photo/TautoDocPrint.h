// Automatic levels of document scans of prints. On the analysis pass (task
// 1 at the screen resolution level) it feeds every pixel of the analysis
// window to a print analysis in its fixed-levels mode and, at the end of the
// pass, publishes the highlight, midtone, shadow and hue found; on the other
// passes it applies the analysis's red, green and blue maps to the 16-bit
// lines.
#pragma once

#include "VarnixExpress/photo/Tphoto.h"

class TautoColorPrint;

class TautoDocPrint : public Tphoto {
 public:
  TautoDocPrint(cCollaborationDictionary* dict, int imageId);
  ~TautoDocPrint() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int preInit() override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;
  // Documents have no faded-colour restoration.
  void highCorrection(unsigned char on) override;
  int getType() override;

  void makeMaps();
  unsigned short* getCurve();
  void buildHisto(int* lines, Tbuffer* buffer);

  TautoColorPrint* printAnalysis() const;
};

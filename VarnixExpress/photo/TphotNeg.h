// The photo stage of colour and black-and-white negatives: a photo stage
// whose three channel tables are the maps of a negative analysis. In
// analysis passes it samples the scanned 16-bit pixels into the analysis
// and, when the pass ends, runs the analysis and publishes the automatic
// highlight, midtone, shadow and hue; in rendering passes it takes the
// user's controls from the bus, redraws the maps and applies them.
// Black-and-white film is made grey before it is measured and rendered.
#pragma once

#include "VarnixExpress/analysis/TautoColorNegative.h"
#include "VarnixExpress/photo/TphotNegStage.h"

class TphotNeg : public TphotNegStage<TautoColorNegative> {
 public:
  TphotNeg(cCollaborationDictionary* dict, int imageId);
  ~TphotNeg() override;

  int getType() override;
  // The analysis's maps become the stage's channel tables.
  void makeMaps() override;
  // Every pixel becomes the grey (R + 2G + B) / 4.
  virtual void blendChannels(int* lines, Tbuffer* buffer);

  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;
};

// The photo stage of the second negative path. It follows the negative
// photo stage's protocol (analysis passes measure the raw film scan and
// publish the automatic controls; rendering passes take the user's controls
// from the bus), but its analysis converts the film into scene-linear values
// and its tables carry the scan only that far: the render stage further down
// the pipe applies the tone curve. The analysis decides the film kind, and
// after every pass the stage publishes whichever of the analysis's three hue
// pairs differ from the values on the bus.
#pragma once

#include "VarnixExpress/analysis/TautoColorNegative3.h"
#include "VarnixExpress/photo/TphotNegStage.h"

class TphotNeg2 : public TphotNegStage<TautoColorNegative3> {
 public:
  TphotNeg2(cCollaborationDictionary* dict, int imageId);
  ~TphotNeg2() override;

  int getType() override;
  // The analysis's maps, resampled into the stage's three tables.
  void makeMaps() override;
  // Black-and-white film renders its red channel in all three.
  virtual void blendChannels(int* lines, Tbuffer* buffer);

  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

 private:
  void publishHuePairs();

  ThueAuto m_publishedPairs[3];  // the pairs whose addresses the bus carries
};
